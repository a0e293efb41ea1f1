/*
 * Maps the text keys of a theme's look options, shape tokens and clip tones to stored values, and
 * back to text where needed. Three constant tables name the keys and what each accepts, and the
 * readers lay a JSON object over a set of defaults, ignoring entries that do not fit instead of
 * reporting them. The functions in namespace theme go the other way and look a key up in the
 * current palette. A negative shape value means unset throughout, so the reader, the writer and
 * the text lookup have to agree on it.
 */
#include "ui/theme/LookOptions.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. A word's position in its choices is the number that readLookOptions stores and
// lookTestHolds turns back into a word: in browserCard.style, photo is 0, flat 1 and shelf 2.
// Reordering the words therefore changes what a stored number means, and renaming one makes themes
// that use the old word fall back to the default.
const std::vector<LookOption>& lookOptionTable()
{
    static const std::vector<LookOption> table {
        { "browserCard.style", "The Browser's home cards: a photograph under each, flat fills, or flat cards with a line of counts under the title and a shelf of small pictures of what is inside (theme swatches, plug-in editors, folders and drives)", { "photo", "flat", "shelf" }, 0 },
        { "pianoKeys.style", "The piano roll's keys: modelled with light and shadow, or flat", { "modelled", "flat" }, 1 },
        { "scrollThumb.style", "The scroll-and-extend bar: a translucent glass thumb, or a flat one in a groove", { "glass", "flat" }, 2 },
        { "status.style", "The CPU / memory / frame-rate / version readouts: bold badges, quiet regular text, or one well with an Output meter (the master in stereo, its peak and a clip latch), CPU, memory and build, which becomes a single row in the title bar's corner when the strip has no room", { "badges", "quiet", "well" }, 3 },
        { "lcd.captions", "The captions under the tempo and time: spaced capitals, or plain words", { "caps", "plain" }, 4 },
        { "stateCap.glow", "The halo round a lit Mute or Solo button on a mixer strip", { "on", "off" }, 5 },
        { "stateCap.glyph", "A lit Mute / Solo / Arm glyph: as its icon file draws it, or in the state's ink colour", { "file", "ink" }, 6 },
        { "icons.set", "The icons of the top strip and the title bar: the shipped icon files, or one-colour line glyphs tinted from the icon roles", { "classic", "line" }, 7 },
        { "viewButtons.on", "A view button (arrangement, piano roll, mixer, browser ...) whose view is showing: unmarked, or lit on a plate", { "none", "plate" }, 8 },
        { "tray.style", "The transport capsule and the tool row: raised capsules, or recessed trays with a plate under the control that is on", { "capsule", "recessed" }, 9 },
        { "controls.style", "Buttons, fields and tabs in the main window's chrome: each surface's own classic styling, or one control kit (toggle, action button, primary button, field) on one radius ladder", { "classic", "kit" }, 10 },
        { "popups.style", "Menus, combo lists, tooltips and the status message: each site's own classic styling, or one flat popup style from the popup roles", { "classic", "kit" }, 11 },
        { "scrollBars.style", "Scroll bars of lists that have no styling of their own: the system style's, with arrow buttons, or the app's flat ones", { "classic", "flat" }, 12 },
        { "clip.style", "Clips on the arrangement: the app's own clip drawing (whichever one the View menu's clip setting picks), or banded clips - a name band in a darker tone of the track's colour over a mid-tone body, with the waveform and notes in a light tone of the same hue (the tones come from the clipTone numbers)", { "classic", "banded" }, 13 },
        { "clip.barLines", "Faint bar lines through the body of a banded clip, thinned with the grid as the view zooms out", { "off", "on" }, 14 },
        { "scrollBar.songMap", "The arrangement's scroll-and-extend bar: a plain thumb, or a miniature of the song drawn inside the bar (a row per track, each clip a block in its track's colour) with the thumb as the range on screen", { "off", "on" }, 15 },
        { "trackHeader.style", "The arrangement's track headers: the name over four buttons with a level line at the edge, or one painted header - track number, name and what plays the track on the first line; Mute / Solo / Arm / FX caps, a volume slider (the track's mixer fader) and a segmented stereo meter with a peak hold and a clip latch on the second", { "classic", "detailed" }, 16 },
        { "mixerStrip.style", "The mixer's channel strips: a glass panel with a colour bar down its side, an arrow button and Mute / Solo pills, or a flat strip with a name plate in the track's colour, what plays the channel and its first insert, a quiet fader beside a segmented stereo meter, the fader value with the peak value beside it, pan and width without captions, Mute / Solo / Arm caps, the output named only when it is not Main, and a clip latch cleared by a click", { "classic", "detailed" }, 17 },
        { "lcd.style", "The LCD: the tempo and time readouts beside a framed scope, or the readouts and the scope together in one dark well with a rule between its cells", { "classic", "well" }, 18 },
        { "bins.style", "The rows of the pattern and sample bins: each a rounded plate, or flat rows with a hairline between them and the colour strip at the row's edge", { "cards", "rows" }, 19 },
        { "activePlugins.style", "The Browser's Active Plug-ins rows: raised cards with the track's colour down the left edge and a format chip, or flat rows on the panel with the status dot, the name and where the instance sits in the mix", { "cards", "rows" }, 20 },
        { "stepSeq.cells", "The step sequencer's cells: one plain outlined box each, or flat cells grouped in fours (every other beat one value step lighter), a placed step a flat block of the lane's colour", { "classic", "grouped" }, 21 },
        { "mixerFader.cap", "The fader's cap in the detailed mixer strip (mixerStrip.style = detailed): a small flat cap drawn in the theme's colours, or Morvellan's fader artwork", { "drawn", "artwork" }, 22 },
    };
    return table;
}

// The number in each row is the token's slot in ShapeValues and is used as a subscript without a
// check, so it must be unique and below kShapeTokenCount. Adding a token means raising that count
// along with the row; a row too many does not compile.
const std::array<ShapeToken, kShapeTokenCount>& shapeTokenTable()
{
    static const std::array<ShapeToken, kShapeTokenCount> table { {
        { "radius.control", "Corner radius of buttons, toggles and the plate under a row", 0 },
        { "radius.field", "Corner radius of text fields and of buttons that open a list", 1 },
        { "radius.panel", "Corner radius of cards and the larger blocks inside a pane", 2 },
        { "radius.popup", "Corner radius of menus, tooltips and the status message", 3 },
        { "radius.chip", "Corner radius of small things: the plate under a menu row, a filter chip", 4 },
        { "border.width", "Outline width of a field, a popup and a bordered control", 5 },
        { "radius.clip", "Corner radius of a banded clip (clip.style = banded)", 6 },
    } };
    return table;
}

// The last two numbers of a row are the lowest and highest value readClipTones accepts, both
// included. Rows measured against the body run from -0.6 to 0.6 because they are offsets: -0.2 is
// accepted for band.light but refused for body.lightMin, which is a lightness from 0 to 1.
const std::array<ClipTone, kClipToneCount>& clipToneTable()
{
    static const std::array<ClipTone, kClipToneCount> table { {
        { "body.lightMin", "Clip body: the track colour's own lightness is kept, but not below this", 0, 0, 1 },
        { "body.lightMax", "Clip body: ...and not above this", 1, 0, 1 },
        { "body.chroma", "Clip body: the most chroma it may carry (a greyer track colour keeps its own)", 2, 0, 0.4 },
        { "band.light", "Name band: lightness against the body. Below zero is a darker band, above zero a lighter one", 3, -0.6, 0.6 },
        { "band.chroma", "Name band: the most chroma it may carry", 4, 0, 0.4 },
        { "content.light", "Waveform, note bars and drum hits: lightness", 5, 0, 1 },
        { "content.chroma", "Waveform, note bars and drum hits: the most chroma they may carry", 6, 0, 0.4 },
        { "name.light", "The clip's name on its band: lightness (a band lighter than mid grey takes a dark name instead)", 7, 0, 1 },
        { "name.chroma", "The clip's name: the most chroma it may carry", 8, 0, 0.4 },
        { "barLine.light", "A bar line through the body: lightness against the body", 9, -0.6, 0.6 },
        { "selected.light", "A selected clip's body: lightness against the body", 10, -0.6, 0.6 },
        { "muted.light", "A muted clip's body: lightness", 11, 0, 1 },
        { "muted.chroma", "A muted clip: the most chroma any part of it keeps", 12, 0, 0.4 },
        { "muted.contentLight", "A muted clip's waveform and notes: lightness", 13, 0, 1 },
        { "warm.lift", "Extra lightness for yellow and lime bodies, which read darker than other hues at the same number", 14, 0, 0.2 },
        { "map.light", "A clip's block in the song map, inside the range on screen: lightness", 15, 0, 1 },
        { "map.chroma", "A clip's block in the song map: the most chroma it may carry", 16, 0, 0.4 },
        { "warm.chroma", "Extra chroma those yellow and lime bodies and bands may keep, so they stay yellow instead of going olive", 17, 0, 0.2 },
    } };
    return table;
}

// Starts from a copy of the defaults and changes only options whose key and word both match
// exactly, including case. With "clip.style": "banded" the word is found at position 1 and 1 is
// stored; "Banded", an unknown key or a value that is not a string leaves the default in place.
LookBlock readLookOptions(const QJsonObject& object, const LookBlock& defaults)
{
    LookBlock look = defaults;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString word = it.value().toString();
        for (const LookOption& option : lookOptionTable()) {
            if (it.key() != QLatin1String(option.key))
                continue;
            for (std::size_t c = 0; c < option.choices.size(); ++c)
                if (word == QLatin1String(option.choices[c]))
                    option.set(look, static_cast<int>(c));
        }
    }
    return look;
}

// Walks the table, not the object, so unknown keys are never looked at, and a missing key yields a
// value that is not a number. Anything outside 0 to 64 is refused, not clamped: 70 keeps the
// default. Since no negative gets through, -1 in the defaults can still be recognised as unset
// afterwards.
ShapeValues readShapeTokens(const QJsonObject& object, const ShapeValues& defaults)
{
    ShapeValues values = defaults;
    for (const ShapeToken& token : shapeTokenTable()) {
        const QJsonValue v = object.value(QLatin1String(token.key));
        if (v.isDouble() && v.toDouble() >= 0.0 && v.toDouble() <= 64.0)
            values[token.index] = static_cast<float>(v.toDouble());
    }
    return values;
}

// The match is exact, so callers trim first, and they must test for -1 before using the result as
// a subscript.
int shapeTokenIndex(QStringView name)
{
    for (const ShapeToken& token : shapeTokenTable())
        if (name == QLatin1String(token.key))
            return token.index;
    return -1;
}

// Leaves unset tokens out instead of writing a negative number, so reading the object back with
// readShapeTokens gives them that call's defaults. A token at 0 is a real value and is written.
QJsonObject shapeTokensToJson(const ShapeValues& values)
{
    QJsonObject object;
    for (const ShapeToken& token : shapeTokenTable())
        if (values[token.index] >= 0.0f)
            object.insert(QLatin1String(token.key), double(values[token.index]));
    return object;
}

// Each tone is held to its own range from the table. There is no unset marker as with the shapes,
// because a negative such as -0.3 is a legal offset here, so the defaults must be a complete set.
ClipToneNumbers readClipTones(const QJsonObject& object, const ClipToneNumbers& defaults)
{
    ClipToneNumbers tones = defaults;
    for (const ClipTone& tone : clipToneTable()) {
        const QJsonValue v = object.value(QLatin1String(tone.key));
        if (v.isDouble() && v.toDouble() >= tone.low && v.toDouble() <= tone.high)
            tones[tone.index] = static_cast<float>(v.toDouble());
    }
    return tones;
}

namespace {

// Text that does not parse, or whose top level is an array, becomes an empty object, and the
// readers then return their defaults unchanged.
QJsonObject objectOfText(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

// The option keys must sit at the top level of the text; nested objects are not searched. Options
// the text does not set keep the value of a default-built LookBlock.
LookBlock lookOptionsFromJsonText(const QString& text)
{
    return readLookOptions(objectOfText(text), LookBlock {});
}

// Filling with -1 lets the caller tell a token the text left out from one it set to 0.
ShapeValues shapeTokensFromJsonText(const QString& text)
{
    ShapeValues unset;
    unset.fill(-1.0f);
    return readShapeTokens(objectOfText(text), unset);
}

namespace theme {

// Tests text such as "clip.style = banded" against the current palette. It splits at the first
// equals sign and trims both sides; a missing sign, an empty key or an unknown key gives false,
// the same answer as a choice that is not active.
bool lookTestHolds(QStringView test)
{
    const qsizetype eq = test.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    const QStringView key = test.left(eq).trimmed();
    const QStringView word = test.mid(eq + 1).trimmed();
    if (eq == 0)
        return false;
    const LookBlock& look = currentPalette().look;
    for (const LookOption& option : lookOptionTable()) {
        if (key != QLatin1String(option.key))
            continue;
        // A choice index the option does not have reads as the empty word.
        const int choice = option.get(look);
        const QLatin1String current(choice < int(option.choices.size()) ? option.choices[choice] : "");
        return word == current;
    }
    return false;
}

// Resolves "name|fallback": "radius.control|6px" gives "8px" when the palette holds 8, and "6px"
// when the token is unset or unknown. The name is trimmed but the fallback is returned exactly as
// written. Without a bar the result is a null string.
QString shapeTokenText(QStringView token)
{
    const qsizetype bar = token.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return QString();
    const QStringView fallback = token.mid(bar + 1);
    const int index = shapeTokenIndex(token.left(bar).trimmed());
    if (index < 0)
        return fallback.toString();
    const float value = currentPalette().shape[index];
    if (value < 0.0f)
        return fallback.toString();
    // Adding 0.5 and truncating rounds to the nearest whole pixel, which works because negatives
    // have already returned: 5.5 becomes "6px" and 0.4 becomes "0px".
    return QString::number(int(value + 0.5f)) + QStringLiteral("px");
}

} // namespace theme
