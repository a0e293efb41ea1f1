/*
 * Recolours a base palette from a few seed values, working in OKLCH so that lightness, chroma and
 * hue can be changed separately. derivePalette() treats a role as neutral, accent or neither, and
 * fromOklch() brings the results back into RGB; inferSeeds() runs the same formulas backwards, so
 * the constants in the two must change together. Seeds travel to and from JSON with limits applied
 * on reading. The rest serves editing: labels and groups for the palette roles, lookup of a role
 * by key, and a contrast check that finds its colours through that lookup.
 */
#include "ui/themeeditor/ThemeDerive.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace themederive {

namespace {

constexpr double kPi = 3.14159265358979323846;

// sRGB transfer curve, from linear light to the encoded value. The clamp comes first because pow()
// of a negative number with a fractional exponent is not a number.
double encode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Linear light to an 8-bit channel: 0.5 encodes to about 0.735 and becomes 188. The clamps keep
// the result within the 0..255 that QColor accepts.
int channel(double linear)
{
    return int(std::lround(std::clamp(encode(linear), 0.0, 1.0) * 255.0));
}

// Shorter way round the hue circle: 350 and 10 differ by 340, so the gap is 20. Both hues must lie
// within 0..360, or the result can turn negative.
double hueGap(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// Lets neutral roles keep some of their differences in colourfulness: 0.6 for pure grey, 1.0 at
// chroma 0.015, 1.4 from 0.03 upwards. It never reaches 0, which inferSeeds() needs in order to
// divide by it.
double tintWeight(double chroma)
{
    return std::min(chroma / 0.03, 1.0) * 0.8 + 0.6;
}

// The position of a word is the value of Seeds::tracks, and the words are what gets saved.
// Reordering changes the meaning of the number; renaming makes saved seeds fall back to 0.
const char* const kTrackWords[] = {"bright", "soft", "matchTint", "themeOwn"};

// A missing key and a value of another type both give the fallback; the string "0.5" is not
// converted.
double numberOr(const QJsonObject& object, const char* key, double fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

// (value + 360) modulo 360, kept within 0..360 for any value.
double wrapHue(double value)
{
    // fmod keeps the sign of its first argument, so values below -360 need the second step: -400
    // becomes -40 and then 320.
    const double h = std::fmod(value + 360.0, 360.0);
    return h < 0.0 ? h + 360.0 : h;
}

} // namespace

Oklch toOklch(const QColor& colour)
{
    return oklchFromRgb(colour);
}

// Converts to RGB and, when the colour does not fit, gives up chroma while keeping lightness and
// hue, so a strong seed yields a paler colour and not a shifted one. Lightness is taken as it is;
// the callers here clamp it first.
QColor fromOklch(double lightness, double chroma, double hueDegrees, int alpha)
{
    const double h = hueDegrees * kPi / 180.0;
    const double ca = std::cos(h), sa = std::sin(h);
    double r = 0, g = 0, b = 0;
    for (int attempt = 1;; ++attempt) {
        linearFromOklab(lightness, chroma * ca, chroma * sa, r, g, b);
        // The small tolerance keeps colours on the very edge of the RGB range from losing chroma
        // to rounding.
        const bool inside = std::min({r, g, b}) >= -0.001 && std::max({r, g, b}) <= 1.001;
        // Ends when the colour fits, when it is practically grey, or after 40 tries. In the last
        // two cases a channel may still lie outside, and channel() cuts it off.
        if (inside || chroma < 0.0001 || attempt >= 40)
            break;
        // Takes 8 percent off per try: 0.2 becomes 0.184, then about 0.169.
        chroma *= 0.92;
    }
    return QColor(channel(r), channel(g), channel(b), std::clamp(alpha, 0, 255));
}

// Sorts the roles by their colour in the base palette. Nearly grey ones take the tint, ones with a
// hue near the base accent take the new accent, and the remaining ones, such as a signal colour
// far from the accent, keep their base colour. Alpha is carried over in both recoloured cases.
ThemePalette derivePalette(const ThemePalette& base, const Seeds& seeds, const QList<QColor>& ownTrackColours)
{
    // Starting from a copy keeps whatever the loop skips, including the fields that are not
    // colours.
    ThemePalette out = base;
    // Measured on the base and not on the seeds, so a role stays in the same class while the user
    // moves the accent hue.
    const double accentHue = toOklch(base[PaletteRole::accent]).h;
    for (int i = 0; i < kPaletteRoleCount; ++i) {
        const QColor& from = base.colors[i];
        if (!from.isValid())
            continue;
        const Oklch o = toOklch(from);
        const int alpha = from.alpha();
        if (o.c < 0.045) {
            // Turns light and dark round for a light theme: a panel at 0.2 goes to 0.938 and text
            // at 0.9 goes to 0.266.
            const double l = seeds.light ? 1.13 - 0.96 * o.l : o.l;
            // Contrast spreads lightness around the middle, then brightness shifts it: 0.2 with
            // contrast 1.2 and brightness 0.05 gives -0.36 + 0.5 + 0.05 = 0.19.
            const double lightness = std::clamp((l - 0.5) * seeds.contrast + 0.5 + seeds.brightness, 0.0, 1.0);
            // The old hue is dropped, and the old chroma counts only through the weight: a
            // strength of 0.02 gives chroma 0.012 for pure grey and at most 0.028.
            out.colors[i] = fromOklch(lightness, tintWeight(o.c) * seeds.tintStrength, seeds.tint, alpha);
        } else if (hueGap(o.h, accentHue) < 40.0) {
            // Accent roles keep their differences in lightness and chroma but all move to the one
            // seed hue.
            double lightness = o.l + seeds.accentLight;
            double chroma = o.c;
            if (seeds.light) {
                const auto role = PaletteRole(i);
                // In a light theme the focus edge and the lit plates get fixed lightness, so
                // accentLight has no effect on them. The plates also lose more than half their
                // chroma and become pale fills.
                if (role == PaletteRole::borderActive) {
                    lightness = 0.62;
                } else if (role == PaletteRole::iconOnPlate || role == PaletteRole::buttonActiveBg
                           || role == PaletteRole::selectionBg) {
                    lightness = 0.88;
                    chroma *= 0.45;
                } else {
                    // Limits the remaining accent roles to a middle lightness, darker than the
                    // white text that is set after the loop.
                    lightness = std::min(0.56, lightness);
                }
            }
            out.colors[i] = fromOklch(std::clamp(lightness, 0.0, 1.0), chroma * seeds.accentStrength, seeds.accentHue, alpha);
        }
    }
    // Has to follow the loop: as a neutral role, white text would have been turned dark there by
    // the light-theme formula.
    if (seeds.light)
        out[PaletteRole::textOnAccent] = QColor(255, 255, 255);
    out.dark = seeds.light ? 0 : 1;
    // Works from the base's track colours, not from the copy in out, so deriving again from the
    // same base does not add up.
    out.trackColors = deriveTrackColours(base, seeds, ownTrackColours);
    return out;
}

// The number in seeds.tracks selects the rule, in the order of kTrackWords. Zero and unknown
// numbers return the base list unchanged.
QList<QColor> deriveTrackColours(const ThemePalette& base, const Seeds& seeds, const QList<QColor>& ownTrackColours)
{
    switch (seeds.tracks) {
    case 1: {
        QList<QColor> out;
        out.reserve(base.trackColors.size());
        for (const QColor& c : base.trackColors) {
            const Oklch o = toOklch(c);
            // Softer versions of the base colours: slightly darker, 55 percent of the chroma, same
            // hue, and opaque whatever the alpha was.
            out << fromOklch(std::clamp(o.l - 0.04, 0.0, 1.0), o.c * 0.55, o.h, 255);
        }
        return out;
    }
    case 2: {
        // Keeps the number of colours the base has, or makes 16 if it has none.
        const int n = base.trackColors.isEmpty() ? 16 : int(base.trackColors.size());
        QList<QColor> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            // Fans the hues out on alternate sides of the accent. The integer division pairs the
            // indexes, giving steps of 0, +9.375, -9.375, +18.75, -18.75 and so on; with 16
            // colours the last lies at +75 degrees.
            const double step = ((i + 1) / 2) * 75 * 0.125 * (i % 2 ? 1.0 : -1.0);
            out << fromOklch(0.7, 0.1, std::fmod(step + seeds.accentHue + 360.0, 360.0), 255);
        }
        return out;
    }
    case 3:
        // An empty list of own colours falls back to the base, so the result is not left without
        // track colours.
        return ownTrackColours.isEmpty() ? base.trackColors : ownTrackColours;
    default:
        return base.trackColors;
    }
}

// Estimates seeds from two sample roles, the panel background and the accent, so a palette with
// unrelated colours is matched only roughly. Contrast is not estimated and keeps its default. The
// limits equal those in seedsFromJson(), so saving and reading back does not change the values.
Seeds inferSeeds(const ThemePalette& base, const ThemePalette& target)
{
    Seeds s;
    s.light = toOklch(target[PaletteRole::workspaceBg]).l > 0.6;
    const Oklch bp = toOklch(base[PaletteRole::panelBg]);
    const Oklch tp = toOklch(target[PaletteRole::panelBg]);
    s.tint = tp.h;
    // Reverses the tint step of derivePalette(): the target's chroma divided by the weight the
    // base panel would get.
    s.tintStrength = std::clamp(tp.c / tintWeight(bp.c), 0.0, 0.06);
    // Reverses the lightness step for a contrast of 1. In a dark theme a base panel at 0.2 and a
    // target at 0.25 give 0.05; in a light one 0.2 is first turned to 0.938.
    s.brightness = std::clamp(tp.l - (s.light ? 1.13 - 0.96 * bp.l : bp.l), -0.12, 0.22);
    const Oklch ba = toOklch(base[PaletteRole::accent]);
    const Oklch ta = toOklch(target[PaletteRole::accent]);
    s.accentHue = ta.h;
    // A grey base accent has no chroma to compare with, so the ratio is replaced by 1 and not
    // divided by nearly nothing.
    s.accentStrength = ba.c > 0.0001 ? std::clamp(ta.c / ba.c, 0.3, 1.6) : 1.0;
    // Light themes cap or fix the accent's lightness, so the difference from the base would not
    // measure this seed.
    s.accentLight = s.light ? 0.0 : std::clamp(ta.l - ba.l, -0.2, 0.2);
    // Track colours that differ from the base count as the theme's own; the softer and matching
    // rules are not recognised. To get them back, derivePalette() must be given the target's list
    // as ownTrackColours.
    s.tracks = target.trackColors.isEmpty() || target.trackColors == base.trackColors ? 0 : 3;
    return s;
}

// Returns false and leaves out untouched when there is no "tint" key. Other missing or mistyped
// values take their defaults, and numbers outside the limits are pulled in, so an edited file
// still gives usable seeds.
bool seedsFromJson(const QJsonObject& object, Seeds& out)
{
    if (object.isEmpty() || !object.contains(QStringLiteral("tint")))
        return false;
    // Holds the struct's own defaults, so they are not repeated as numbers here.
    const Seeds d;
    Seeds s;
    const QJsonValue light = object.value(QStringLiteral("light"));
    s.light = light.isBool() ? light.toBool() : d.light;
    s.tint = wrapHue(numberOr(object, "tint", d.tint));
    s.tintStrength = std::clamp(numberOr(object, "tintStrength", d.tintStrength), 0.0, 0.06);
    s.brightness = std::clamp(numberOr(object, "brightness", d.brightness), -0.12, 0.22);
    s.contrast = std::clamp(numberOr(object, "contrast", d.contrast), 0.7, 1.3);
    s.accentHue = wrapHue(numberOr(object, "accentHue", d.accentHue));
    s.accentStrength = std::clamp(numberOr(object, "accentStrength", d.accentStrength), 0.3, 1.6);
    s.accentLight = std::clamp(numberOr(object, "accentLight", d.accentLight), -0.2, 0.2);
    // A missing or unknown word, and "bright" itself, end as 0, which is why the search starts at
    // 1.
    s.tracks = 0;
    const QString tracks = object.value(QStringLiteral("tracks")).toString();
    for (int i = 1; i < 4; ++i)
        if (tracks == QLatin1String(kTrackWords[i]))
            s.tracks = i;
    out = s;
    return true;
}

// Uses the same keys that seedsFromJson() reads, so change them in both. Numbers are written as
// they are; the limits apply on reading.
QJsonObject seedsToJson(const Seeds& seeds)
{
    QJsonObject o;
    o.insert(QStringLiteral("light"), seeds.light);
    o.insert(QStringLiteral("tint"), seeds.tint);
    o.insert(QStringLiteral("tintStrength"), seeds.tintStrength);
    o.insert(QStringLiteral("brightness"), seeds.brightness);
    o.insert(QStringLiteral("contrast"), seeds.contrast);
    o.insert(QStringLiteral("accentHue"), seeds.accentHue);
    o.insert(QStringLiteral("accentStrength"), seeds.accentStrength);
    o.insert(QStringLiteral("accentLight"), seeds.accentLight);
    // The clamp guards the array read: a tracks value of 7 is written as "themeOwn".
    o.insert(QStringLiteral("tracks"), QLatin1String(kTrackWords[std::clamp(seeds.tracks, 0, 3)]));
    return o;
}

} // namespace themederive

namespace themeeditor {

// Per role: the key, a label, a short explanation and an index into colourGroupNames(). The
// compiler rejects too many rows but accepts too few, filling the end with empty ones, so a new
// role needs its row here.
const std::array<ColourRoleRow, kPaletteRoleCount>& colourRoleTable()
{
    static const std::array<ColourRoleRow, kPaletteRoleCount> table {{
        {"workspaceBg", "Workspace", "Behind everything", 0},
        {"panelBg", "Panels", "Sidebars, editors, this window", 0},
        {"panelBgAlt", "Panels, second", "Alternate rows and inner panels", 0},
        {"trackHeaderBg", "Track headers", "Behind track names", 0},
        {"trackHeaderTop", "Track header top", "Top of a track header's shading", 0},
        {"trackHeaderBottom", "Track header bottom", "Bottom of a track header's shading", 0},
        {"surfaceRaised", "Raised surfaces", "Cards and the project card", 0},
        {"titleBarBg", "Title bar", "The strip along the window's top", 0},
        {"transportBgTop", "Transport top", "Top of the transport bar", 0},
        {"transportBgBottom", "Transport bottom", "Bottom of the transport bar", 0},
        {"trayBg", "Trays", "Drawers that slide out", 0},
        {"trayEdge", "Tray edge", "The rim of a drawer", 0},
        {"popupBg", "Menus", "Menus and pop-ups", 0},
        {"popupEdge", "Menu edge", "The rim of menus and pop-ups", 0},
        {"popupHover", "Menu hover", "A menu item under the pointer", 0},
        {"fieldBg", "Fields", "Behind text you type", 0},
        {"fieldEdge", "Field edge", "The rim of text fields", 0},
        {"textBright", "Bright text", "Titles and names", 1},
        {"textStandard", "Main text", "Most labels", 1},
        {"textSecondary", "Second text", "Values and less important labels", 1},
        {"textMuted", "Quiet text", "Hints, captions, empty lists", 1},
        {"textActive", "Active text", "Labels of things switched on", 1},
        {"textOnAccent", "Text on accent", "Words on accent-coloured buttons", 1},
        {"accent", "Accent", "Selected things and the main button", 2},
        {"accentDim", "Accent, dim", "Quiet accent fills", 2},
        {"accentBright", "Accent, bright", "Lit values and highlights", 2},
        {"accentCyan", "Second accent", "Links and secondary highlights", 2},
        {"borderActive", "Focus edge", "The edge of the focused control", 2},
        {"border", "Borders", "Edges of panels and controls", 3},
        {"borderSubtle", "Quiet borders", "Dividers and faint edges", 3},
        {"selectionBg", "Selection", "Behind selected rows", 3},
        {"hoverBg", "Hover", "Behind things under the pointer", 3},
        {"headerStripe", "Header stripe", "The stripe along panel headers", 3},
        {"trackLane", "Lanes", "Behind the clips", 4},
        {"gridBar", "Bar lines", "Grid lines at each bar", 4},
        {"gridBeat", "Beat lines", "Grid lines at each beat", 4},
        {"gridTrackSep", "Track dividers", "Lines between tracks", 4},
        {"rulerTick", "Ruler ticks", "Marks along the time ruler", 4},
        {"rulerBeatTick", "Ruler beat ticks", "Small marks at each beat", 4},
        {"playhead", "Playhead", "The line that moves as it plays", 4},
        {"clipFill", "Clips", "The body of a clip", 4},
        {"clipWave", "Clip waveform", "The drawing inside audio clips", 4},
        {"clipSelected", "Selected clip", "A clip you picked", 4},
        {"waveTop", "Wave top", "Upper half of a waveform", 4},
        {"waveBottom", "Wave bottom", "Lower half of a waveform", 4},
        {"patternFill", "Patterns", "The body of a pattern clip", 4},
        {"patternBorder", "Pattern edge", "The rim of a pattern clip", 4},
        {"patternNote", "Pattern notes", "Notes drawn in pattern clips", 4},
        {"patternText", "Pattern names", "Names on pattern clips", 4},
        {"songMapThumb", "Song map", "The song overview's blocks", 4},
        {"rollKeyLine", "Key lines", "Lines between piano roll keys", 4},
        {"rollOctaveLine", "Octave lines", "Lines at each octave", 4},
        {"meterLow", "Meter, quiet", "Level meters at the bottom", 5},
        {"meterMid", "Meter, loud", "Level meters in the middle", 5},
        {"meterHigh", "Meter, too loud", "Level meters at the top", 5},
        {"trackMeterWell", "Meter well", "Behind a track's meter", 5},
        {"meterGhost", "Meter peak", "The held peak of a meter", 5},
        {"ledActive", "Lights", "Lit status lights", 5},
        {"ledGold", "Gold lights", "Warm status lights", 5},
        {"muteFill", "Mute, lit", "A lit Mute button", 6},
        {"muteBg", "Mute, behind", "Behind a lit Mute button", 6},
        {"muteInk", "Mute letter", "The letter on Mute", 6},
        {"soloFill", "Solo, lit", "A lit Solo button", 6},
        {"soloBg", "Solo, behind", "Behind a lit Solo button", 6},
        {"soloInk", "Solo letter", "The letter on Solo", 6},
        {"armFill", "Record, lit", "A lit Record button", 6},
        {"armBg", "Record, behind", "Behind a lit Record button", 6},
        {"armInk", "Record letter", "The dot on Record", 6},
        {"armRest", "Record at rest", "Record when it is off", 6},
        {"buttonBg", "Buttons", "Buttons at rest", 7},
        {"buttonHover", "Button hover", "A button under the pointer", 7},
        {"buttonPressed", "Button pressed", "A button held down", 7},
        {"buttonBorder", "Button edge", "The rim of buttons", 7},
        {"buttonActiveBg", "Lit button", "A switched-on button", 7},
        {"buttonActiveText", "Lit button label", "Words on a switched-on button", 7},
        {"capOnPlate", "Caps on plates", "Small caps on lit plates", 7},
        {"sliderGroove", "Slider groove", "The track a slider runs in", 7},
        {"sliderHandle", "Slider handle", "The part of a slider you drag", 7},
        {"sliderFill", "Slider fill", "The filled part of a slider", 7},
        {"knobBody", "Knobs", "The body of a knob", 7},
        {"knobIndicator", "Knob pointer", "The line that shows a knob's value", 7},
        {"iconInk", "Icons", "Icons at rest", 8},
        {"iconInkHover", "Icons, hover", "Icons under the pointer", 8},
        {"iconInkDisabled", "Icons, off", "Icons you cannot use now", 8},
        {"iconOnInk", "Icons, on", "Icons of things switched on", 8},
        {"iconOnPlate", "Icon plates", "Behind icons switched on", 8},
        {"iconHoverPlate", "Icon hover plate", "Behind icons under the pointer", 8},
        {"scrollHandle", "Scroll handle", "The part of a scroll bar you drag", 9},
        {"scrollTrough", "Scroll trough", "The track of a scroll bar", 9},
        {"scrollOutline", "Scroll outline", "The rim of a scroll handle", 9},
        {"scrollGradTop", "Scroll shading top", "Top of a scroll handle's shading", 9},
        {"scrollGradBottom", "Scroll shading bottom", "Bottom of a scroll handle's shading", 9},
        {"danger", "Danger", "Delete and other actions you cannot undo", 10},
        {"dangerBg", "Danger, behind", "Behind error messages", 10},
        {"warning", "Warning", "Warning signs and marks", 10},
        {"warningBg", "Warning, behind", "Behind warning messages", 10},
        {"statusPillBg", "Status badges", "The CPU, RAM and frame badges", 11},
        {"statusPillText", "Badge text", "Words on status badges", 11},
        {"navCardRest", "Browser cards", "Cards in the browser at rest", 11},
        {"navCardGradA", "Card shading top", "Top of a browser card's shading", 11},
        {"navCardGradB", "Card shading bottom", "Bottom of a browser card's shading", 11},
    }};
    return table;
}

// The position is the group number used in colourRoleTable(): "playhead" has 4 and falls under
// "Arrangement". A name inserted in the middle would shift the groups after it.
const std::array<const char*, kColourGroupCount>& colourGroupNames()
{
    static const std::array<const char*, kColourGroupCount> names {
        "Surfaces", "Text", "Accent", "Borders and selection", "Arrangement", "Meters and lights",
        "Mute, solo and record", "Controls", "Icons", "Scroll bars", "Warnings", "Browser and badges", "Other"};
    return names;
}

// Makes a readable label from a camel-case key: "trackHeaderBg" becomes "Track header bg". A
// capital that follows a digit or another capital is copied without a space.
QString wordsFromKey(const char* key)
{
    QString out;
    const QString text = QString::fromLatin1(key);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isUpper() && i > 0 && text.at(i - 1).isLetter() && !text.at(i - 1).isUpper()) {
            out += QLatin1Char(' ');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    // An empty key has no first character to raise, so it is returned as it is.
    if (!out.isEmpty())
        out[0] = out.at(0).toUpper();
    return out;
}

// Exact, case-sensitive search from the start of the table. The result points into that table and
// is null for an unknown key, so test it before use.
const PaletteRoleEntry* roleByKey(QAnyStringView key)
{
    for (const PaletteRoleEntry& e : paletteRoleTable())
        if (QAnyStringView::equal(key, QLatin1StringView(e.name)))
            return &e;
    return nullptr;
}

} // namespace themeeditor

namespace themecheck {

// Brightness as the WCAG contrast formula needs it: each channel is turned back into linear light
// and weighted, from 0 for black to 1 for white. Alpha is ignored, so a translucent colour is
// measured as if opaque.
double relativeLuminance(const QColor& colour)
{
    const auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// Returns the first pair below its minimum, or null when none is, so the order of the list decides
// which warning is shown. The pointer leads into a static array: it stays valid after the call and
// must not be deleted.
const ContrastPair* contrastWarnings(const ThemePalette& palette)
{
    static const std::array<ContrastPair, 7> pairs {{
        {"textStandard", "panelBg", 4.5, QStringLiteral("Main text is hard to read on panels")},
        {"textStandard", "trackHeaderBg", 4.5, QStringLiteral("Track names are hard to read")},
        {"textStandard", "workspaceBg", 4.5, QStringLiteral("Main text is hard to read on the background")},
        {"textSecondary", "panelBg", 4.5, QStringLiteral("Second text is hard to read on panels")},
        {"textMuted", "panelBg", 3.0, QStringLiteral("Quiet text is hard to read on panels")},
        {"textOnAccent", "accent", 3.0, QStringLiteral("Text on the accent colour is hard to read")},
        {"buttonActiveText", "buttonActiveBg", 3.0, QStringLiteral("A lit button's label is hard to read")},
    }};
    const auto colourOf = [&palette](const char* key) {
        // An unknown key yields an invalid colour, and the loop then skips the pair without a
        // warning.
        const PaletteRoleEntry* e = themeeditor::roleByKey(QLatin1String(key));
        return e ? palette[e->role] : QColor();
    };
    for (const ContrastPair& pair : pairs) {
        const QColor text = colourOf(pair.textKey);
        const QColor background = colourOf(pair.backgroundKey);
        if (!text.isValid() || !background.isValid())
            continue;
        const double a = relativeLuminance(text), b = relativeLuminance(background);
        // Lighter over darker, so the ratio is at least 1 and reaches 21 for black on white; the
        // 0.05 also keeps the divisor above 0. Luminances of 0.2 and 0.02 give 0.25 / 0.07, about
        // 3.57: enough for a minimum of 3.0 but not for 4.5.
        const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        // A ratio exactly at the minimum passes.
        if (pair.minimum > ratio)
            return &pair;
    }
    return nullptr;
}

} // namespace themecheck
