/*
 * Turns the slot catalogue into two texts for skin authors: a Markdown reference and a starter Lua
 * file in which the parts are commented out. Both walk slotCatalogue() in its own order, print the
 * catalogue's texts as they stand and add a size range from slotSizeRange, a table kept by hand in
 * this code. The reference sets one section per slot between an introduction and three closing
 * chapters. The Lua file gives each slot a block to uncomment, with its facts listed by
 * slotFactComments. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "ui/skin/SlotReference.h"

#include <QStringList>

namespace skinparts {

namespace {

// Wraps each entry of a comma-separated value list and joins the entries again: "on, off" with a
// backquote on both sides and ", " as joiner becomes "`on`, `off`". An empty text still counts as
// one empty entry, so the result is then just open followed by close.
QString words(const char* values, const QString& open, const QString& close, const QString& joiner)
{
    // The separator is a comma and a space together; entries with a bare comma between them stay
    // one entry.
    QStringList parts = QString::fromUtf8(values).split(QStringLiteral(", "));
    for (QString& part : parts)
        part = open + part + close;
    return parts.join(joiner);
}

// True for facts whose values text is a list of words to be split. A "number" fact carries a
// format or a range, such as "0xRRGGBB", which has to be printed whole.
bool listed(const FactDoc& fact)
{
    // The QByteArray makes the comparisons below go by content; comparing the const char pointers
    // with the literals would compare addresses.
    const QByteArray type(fact.type);
    return type == "string" || type == "boolean";
}

// Builds one Markdown table line with its line break. Cells are not escaped, so a vertical bar
// inside one would open an extra column, and the number of cells has to match the table's header
// line.
QString tableRow(const QStringList& cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

// Opens the reference. The slot numbers in this prose count from 1, like the headings, while
// slotSizeRange and SlotDoc::index count from 0: "slots 3 to 14" here are cases 2 to 13 there.
// Keep that shift in mind when a range is edited. The text is added to the document without
// passing through arg(), so percent signs in it need no care.
const char* const kIntro =
    "## Skin slots\n"
    "\n"
    "A skin is the part of a Look package that draws named PARTS of Morvellan's interface: one piece of a control, "
    "in one state, at one size. Morvellan asks the skin for a part, keeps the picture and from then on only copies "
    "it; it moves, reveals and stretches parts itself. A skin never draws a whole frame, never sees the mouse and "
    "never reads the project.\n"
    "\n"
    "A skin lives in the package's `skin/` folder beside `theme.json`, and the manifest lists \"skin\" in `provides` "
    "beside \"theme\".\n"
    "\n"
    "| File | Holds | Needs |\n"
    "|---|---|---|\n"
    "| `skin/skin.json` | DATA parts: a plate, an edge and the host's own mark, described in JSON | nothing: it is "
    "data like `theme.json` and installs with no prompt |\n"
    "| `skin/skin.lua` | LUA parts: `morvellan.skin.part(slot, function(g, q) ... end)` | it is code: the manifest "
    "declares `\"apiLevel\": 14`, a skin from anyone but Morvellan's makers passes the consent prompt when it is "
    "installed or linked, and it runs only while scripting is on (it is, unless `MORVELLAN_EXTENSIONS=0`); a Look "
    "that comes with Morvellan runs its skin either way |\n"
    "\n"
    "A skin is worn while its Look's theme is the theme in use. When a slot has both kinds of part, the Lua part is "
    "used when it can run and the data part when it cannot. Safe mode wears no skin. A slot the skin leaves out, or "
    "whose part failed, is drawn by the host as it always is.\n"
    "\n"
    "Each slot below says what it is asked for (`q` in a Lua part, the `when` facts of a data part), what the "
    "picture must be, what the host does with it and which host drawing it replaces. Sizes are in logical pixels. "
    "Rows count from 0 at the top; \"rows a to b\" starts at row a and stops before row b. The list only grows: a "
    "slot's number, name and the meaning of its facts never change.\n"
    "\n"
    "Slots 3 to 14 (the kit's controls, trays, popups and scroll bars): each picture is a NINE-SLICE written to a "
    "file and laid behind the control through its stylesheet (corners copied inset by inset, `q.insetLeft` and its "
    "siblings; edges stretched along their length; the middle both ways). The control keeps its size, text, icon and "
    "chevron; the picture replaces only its plate. These slots are drawn where the theme's look draws the kit "
    "(`controls.style`, `popups.style`, `scrollBars.style`), and a slot is used only when every one of its states "
    "draws: one failing state gives the whole slot back. A picture is made at the largest device pixel ratio among "
    "the screens, so draw in logical pixels.\n"
    "\n"
    "Slots 15 to 21 (faders, knobs, clips): pictures asked for and placed by their widgets; the host moves a fader's "
    "cap, turns a knob's pointer (drawn straight up, at twice the screen's ratio, so it stays sharp when turned), "
    "lights its ring, stretches a fader's track and repeats a clip's middle. A clip's picture is made once for every "
    "clip of the same colour, height and state, so its middle should be flat: when its 12 middle columns are alike "
    "and hold at most 8 runs of one colour, the host fills it as cheaply as its own. Waveform, notes, clip name, "
    "badges and the selection ring stay the host's, drawn over the picture. A knob is drawn from the skin only when "
    "every picture it needs is ready.\n"
    "\n"
    "Slots 22 to 31 (backgrounds of the browser's cards and rows, step cells, piano keys, painted scroll thumbs, the "
    "LCD's well and digits, the status well, the tool windows' frames and the playhead's handle): only the "
    "backgrounds are the skin's; everything that moves with the music stays the host's. A cell, a key set or the "
    "LCD's digits are used only when every picture they need is ready. `panel.frame` is laid behind its window "
    "through the stylesheet like slots 3 to 14. The LCD's digits are fetched once and only copied while the counter "
    "runs; the playhead's handle is made once and only moved.\n"
    "\n"
    "Every slot gives its SIZE RANGE: the smallest and largest picture asked for, and how the picture is fitted to "
    "what it covers.\n";

// Begins with a line break because it follows the last slot's fact table, and Markdown needs the
// blank line to end the table. The sample shows how rules stack. For a mute cap with wear
// "onPlate" and state "onHover" all four rules match: fill goes from buttonBg to capOnPlate to
// muteBg, ink becomes muteInk, lamp stays armRest, and lighter 108 is applied last to muteBg.
const char* const kDataParts =
    "\n## Data parts (`skin/skin.json`)\n"
    "\n"
    "A data part needs no code and no prompt: one PLATE, a rounded rectangle filled and then outlined with the pen "
    "inside it, with the host's own mark for the request drawn over it if asked.\n"
    "\n"
    "```json\n"
    "{\n"
    "  \"format\": \"morvellan.skin\",\n"
    "  \"formatVersion\": 1,\n"
    "  \"parts\": {\n"
    "    \"cap\": {\n"
    "      \"radius\": \"radius.chip\", \"radiusDefault\": 3, \"inset\": 0, \"edgeWidth\": 1, \"glyph\": \"host\",\n"
    "      \"rules\": [\n"
    "        { \"set\": { \"fill\": \"buttonBg\", \"ink\": \"textSecondary\", \"lamp\": \"armRest\" } },\n"
    "        { \"when\": { \"wear\": \"onPlate\" }, \"set\": { \"fill\": \"capOnPlate\" } },\n"
    "        { \"when\": { \"kind\": \"mute\", \"state\": [\"on\", \"onHover\"] },\n"
    "          \"set\": { \"fill\": \"muteBg\", \"ink\": \"muteInk\", \"edge\": \"muteFill\" } },\n"
    "        { \"when\": { \"state\": \"onHover\" }, \"set\": { \"lighter\": 108 } }\n"
    "      ]\n"
    "    }\n"
    "  }\n"
    "}\n"
    "```\n"
    "\n"
    "| Key | What | Default |\n"
    "|---|---|---|\n"
    "| `radius` | The plate's corner radius: a shape token (`radius.chip`, `radius.control`, `radius.field`, "
    "`radius.panel`, `radius.popup`, `radius.clip`, `border.width`) or a number of logical pixels | 0 |\n"
    "| `radiusDefault` | The radius when the theme leaves that token unset | 0 |\n"
    "| `inset` | How far the plate sits inside the picture: a number or `[left, top, right, bottom]` | 0 |\n"
    "| `edgeWidth` | The outline's width | 1 |\n"
    "| `glyph` | `\"host\"`: the host's own mark over the plate (for `cap` the letter M, S or FX in `ink` and the "
    "arm's lamp in `lamp`), or `\"none\"` | `\"none\"` |\n"
    "| `rules` | The rules below | required |\n"
    "\n"
    "Each rule is `{\"when\": {...}, \"set\": {...}}`. Rules run in order and a later rule overrides what an earlier "
    "one set. A rule applies when every fact in its `when` matches; a fact names a value, or a list of values of "
    "which any may match. A rule with no `when` always applies. `when` takes the slot's own facts, not `slot`, `w`, "
    "`h` or `dpr`.\n"
    "\n"
    "| Set key | What |\n"
    "|---|---|\n"
    "| `fill` | The plate's colour |\n"
    "| `edge` | The outline's colour; not drawn when it equals `fill` |\n"
    "| `ink` | The colour of the host's mark |\n"
    "| `lamp` | The second colour of the host's mark, the arm cap's lamp; `ink` when unset |\n"
    "| `lighter` | A percent applied to the fill last, as `QColor::lighter` does: 108 is 8% lighter |\n"
    "| `darker` | The same with `QColor::darker` |\n"
    "| `radius` | The plate's corner radius for the requests this rule matches, a shape token or a number |\n"
    "| `radiusDefault` | With a `radius` token: the radius when the theme leaves it unset |\n"
    "\n"
    "A colour is a colour-role name (a package made with New Theme Package... lists every role in its README), "
    "`\"#rrggbb\"`, `\"#aarrggbb\"`, `\"none\"`, or `@` and one of the request's colour facts (`@body`, `@band`, "
    "`@edge`, `@color` for a clip, `@line` for a bar line): the colour the host is about to draw that clip with; a "
    "name the slot has no colour fact for fails the part. Unknown keys are ignored; a rule whose `when` names a fact "
    "this build's slot lacks never applies (the console says so); a role or shape token this build lacks, or a "
    "malformed value, fails the part.\n";

// In the sample, g.role(fill) stands last in the argument list, so Lua passes on both of its
// results, the rgb value and the alpha. In the middle of a list only the first would be passed.
// The table lists calls with their defaults in words, so a changed default has to be edited here
// too.
const char* const kScriptParts =
    "\n## Lua parts (`skin/skin.lua`)\n"
    "\n"
    "```lua\n"
    "morvellan.skin.part(\"cap\", function(g, q)\n"
    "  local fill = q.state == \"rest\" and \"buttonBg\" or \"buttonHover\"\n"
    "  g.roundRect(0, 0, q.w, q.h, g.radius(\"radius.chip\", 3), g.role(fill))\n"
    "end)\n"
    "```\n"
    "\n"
    "`morvellan.skin.part(slot, fn)` registers `fn` for `slot` and returns true; registering a slot again replaces "
    "its part. For a slot this build lacks it returns false and warns in the console, so a skin for a newer build "
    "still loads. `fn(g, q)` gets the drawing object of a panel's draw handler and the request `q` with the slot's "
    "facts. In `skin/skin.lua` the `morvellan` table holds only `api`, `app` and `skin`, and `print` writes to the "
    "console.\n"
    "\n"
    "A part must be a pure function of `q` and the theme: the host keeps its picture and asks again only when the "
    "request, the theme or the skin changes. It must draw something. It never runs while the host paints: the first "
    "time a part is needed the host draws its own picture, builds the part straight after, and uses it from then "
    "on.\n"
    "\n"
    "| Call | What |\n"
    "|---|---|\n"
    "| `g.role(name)` | Two values, rgb and alpha (0xRRGGBB and 0 to 1), for a colour role; nil for a role this "
    "build lacks |\n"
    "| `g.radius(token, fallback)` | A shape token in logical pixels, or fallback (default 0) when unset or unknown |\n"
    "| `g.roundRectOutline(x, y, w, h, radius, rgb, width?, alpha?)` | A rounded outline, the pen centred on the "
    "edge |\n"
    "| `g.gradient(x, y, w, h, rgb1, rgb2, opts?)` | A two-stop linear gradient; opts `radius`, `alpha1`, `alpha2`, "
    "`direction` (`\"down\"` or `\"right\"`) |\n"
    "| `g.antialias(on)` | Smoothing for the following commands; a part starts with it on |\n"
    "\n"
    "`g.text` anchors on the text's baseline and its size is in points.\n";

// The limits are written out as text and not taken from constants, so a changed limit has to be
// repeated here. Both picture limits hold at once: a picture 4096 device pixels wide can be at
// most 256 high, since 4096 x 256 is 1,048,576.
const char* const kFailures =
    "\n## When a part fails\n"
    "\n"
    "A Lua error, a run over budget, a part that draws nothing or more than 20,000 commands, a picture over 4096 "
    "device pixels a side or 1,048,576 device pixels, or a data part naming something this build lacks: the slot is "
    "failed until the skin is reloaded or another Look is worn, the host draws its own picture, and Settings > "
    "Packages > Console says so once for that slot. The skin's other slots keep working.\n"
    "\n"
    "Budgets: each call of a Lua part runs under 500,000 instructions and 25 ms, and the top level of `skin/skin.lua` "
    "under 10,000,000 instructions and 250 ms, in a Lua state of its own with 64 MB of memory. While the package is "
    "linked with Settings > Packages > Load Folder..., saving any file under `skin/` reloads the skin.\n";

} // namespace

// Looks up the text by the slot number counted from 0. The cases are separate from the catalogue
// rows, so a new row needs a new case here; without one its "Size range" line is printed with
// nothing after the label, in the reference and in the Lua file alike.
QString slotSizeRange(int slot)
{
    switch (slot) {
    case 0: return QStringLiteral("22 x 20 to 28 x 20; blitted 1:1, never stretched");
    // The other figures are logical pixels, but this limit is in device pixels: at a ratio of 2,
    // 4096 of them are 2048 logical rows.
    case 1:
        return QStringLiteral("4 x 12 (three segments) to 10 x the window's height (4096 device px at most); never "
                              "stretched (its rows are revealed)");
    // Slot 5 is kept out of this group because its chips ask for a second size, 12 x 12.
    case 2: case 3: case 4: case 6: case 7: case 8:
        return QStringLiteral("always 24 x 24; nine-sliced to any control size");
    case 5: return QStringLiteral("24 x 24, or 12 x 12 for a chip; nine-sliced to any control size");
    case 9: return QStringLiteral("always 36 x 36; nine-sliced to any tray size");
    case 10: return QStringLiteral("always 24 x 24; nine-sliced to any popup size");
    case 11: return QStringLiteral("always 12 x 12; nine-sliced to any row");
    case 12: return QStringLiteral("6 x 12 or 12 x 6; nine-sliced along the handle");
    case 13: return QStringLiteral("10 x 24 or 24 x 10; nine-sliced along the groove");
    case 14: return QStringLiteral("30 x 24 (vertical) or 24 x 14 (horizontal); nine-sliced along the travel");
    case 15: return QStringLiteral("3 x 12 to 30 x 30; blitted 1:1, never stretched");
    // Twice the ratio applies to the indicator alone. On a screen with ratio 1.5 it is made at 3,
    // so a 22 x 22 indicator has 66 x 66 device pixels and stays sharp when it is turned.
    case 16: case 17:
        return QStringLiteral("22 x 22 to 40 x 40 (the indicator made at twice the ratio); never stretched (the "
                              "indicator is rotated)");
    case 18: return QStringLiteral("24 x 56 to 24 x 70; three-sliced across the clip");
    case 19: return QStringLiteral("24 x the band's height; three-sliced across the clip");
    case 20: return QStringLiteral("1 x 41 to 1 x 70; blitted 1:1 (or filled as runs)");
    case 21: return QStringLiteral("always 36 x 36; nine-sliced to cards 42 to 160 tall, any width");
    case 22: return QStringLiteral("always 24 x 24; nine-sliced to rows 22 to 46 tall, any width");
    case 23:
        return QStringLiteral("always 16 x 16; nine-sliced to cells 18 to 24 wide and 18 to 60 tall (ratchet pieces "
                              "from about 3 px wide, their ends squeezed in proportion)");
    case 24: return QStringLiteral("always 24 x 14; three-sliced to thumbs 18 px and wider, 14 tall");
    case 25:
        return QStringLiteral("white 32 x 24, black 24 x 12; nine-sliced to rows 10 to 56 tall, keys 48 to 128 wide");
    case 26: case 28: return QStringLiteral("always 36 x 36; nine-sliced to the whole well");
    case 27:
        return QStringLiteral("from the small size's narrowest cell to the big size's widest (about 26 x 48 at 30 "
                              "pt); blitted 1:1, never stretched");
    case 29: return QStringLiteral("always 24 x 24; nine-sliced to the whole window");
    case 30: return QStringLiteral("always 16 x 16; blitted 1:1");
    // Reached by negative numbers and by numbers above 30.
    default: return QString();
    }
}

// Joins the introduction, one section per catalogue row and the three closing chapters. Each block
// supplies its own blank lines: the introduction ends with a single line break, and the headings
// and chapters that follow start with another. Dropping either one would glue a heading to the
// text or table before it.
QString slotsMarkdown()
{
    QString md = QString::fromUtf8(kIntro);
    for (const SlotDoc& slot : slotCatalogue()) {
        const QString name = QString::fromUtf8(slot.name);
        // Headings count from 1, so index 0 becomes "## 1. `cap`" and index 30 becomes "## 31.
        // `playhead`".
        md += QStringLiteral("\n## %1. `%2`\n\n").arg(slot.index + 1).arg(name);
        md += QStringLiteral("**Sizes:** %1\n\n").arg(QString::fromUtf8(slot.size));
        md += QStringLiteral("**Size range:** %1\n\n").arg(slotSizeRange(slot.index));
        md += QStringLiteral("**The picture:** %1\n\n").arg(QString::fromUtf8(slot.picture));
        md += QStringLiteral("**What the host does with it:** %1\n\n").arg(QString::fromUtf8(slot.host));
        md += QStringLiteral("**The host's own drawing, which stays as the fallback:** %1\n\n")
                  .arg(QString::fromUtf8(slot.hostDrawing));
        // Four columns, so each tableRow call below has to pass four cells.
        md += QStringLiteral("| Fact | Type | Values | What |\n|---|---|---|---|\n");
        // The four facts common to every request (slot, w, h and dpr) are written here for each
        // slot, ahead of the slot's own facts. The `when` of a data part does not take these four,
        // as the data chapter says.
        md += tableRow({ QStringLiteral("`slot`"), QStringLiteral("string"), QLatin1Char('`') + name + QLatin1Char('`'),
                         QStringLiteral("the slot's name") });
        md += tableRow({ QStringLiteral("`w`"), QStringLiteral("number"), QStringLiteral("see Sizes"),
                         QStringLiteral("the picture's width") });
        md += tableRow({ QStringLiteral("`h`"), QStringLiteral("number"), QStringLiteral("see Sizes"),
                         QStringLiteral("the picture's height") });
        // The ratios listed are examples and the list is left open, so a part should not be
        // written for these values alone.
        md += tableRow({ QStringLiteral("`dpr`"), QStringLiteral("number"), QStringLiteral("1, 1.25, 1.5, 2, ..."),
                         QStringLiteral("the screen's device pixel ratio: draw in logical pixels, the picture is "
                                        "made at this ratio") });
        // Word lists get backquotes around each value and number texts go in untouched. The joiner
        // has to be ", " here, because the " | " used for the Lua comments would split the cell
        // into further columns.
        for (const FactDoc& fact : slot.facts)
            md += tableRow({ QLatin1Char('`') + QString::fromUtf8(fact.name) + QLatin1Char('`'),
                             QString::fromUtf8(fact.type),
                             listed(fact) ? words(fact.values, QStringLiteral("`"), QStringLiteral("`"),
                                                  QStringLiteral(", "))
                                          : QString::fromUtf8(fact.values),
                             QString::fromUtf8(fact.meaning) });
    }
    md += QString::fromUtf8(kDataParts);
    md += QString::fromUtf8(kScriptParts);
    md += QString::fromUtf8(kFailures);
    return md;
}

// Writes the facts as Lua comments for the starter file. A string fact "state" with the values
// "on, off" gives "--   q.state (string): on | off". A slot without facts gives an empty string,
// which leaves no gap in its block.
QString slotFactComments(const SlotDoc& slot)
{
    QString lines;
    // The three texts go through a single arg() call, which replaces all markers in one pass, so a
    // percent sign followed by a digit in a fact's text is not taken for a marker.
    for (const FactDoc& fact : slot.facts)
        lines += QStringLiteral("--   q.%1 (%2): %3\n")
                     .arg(QString::fromUtf8(fact.name), QString::fromUtf8(fact.type),
                          listed(fact) ? words(fact.values, QString(), QString(), QStringLiteral(" | "))
                                       : QString::fromUtf8(fact.values));
    return lines;
}

// Writes a file in which every line is blank or a Lua comment, so loading it registers no part and
// the host draws all slots. For each slot the descriptive lines come first and the sample call
// follows as one unbroken block, so removing the leading "-- " from that block alone gives a
// working call.
QString skinLuaTemplate()
{
    QString lua = QStringLiteral(
        "-- skin.lua -- this Look's Lua parts.\n"
        "--\n"
        "-- Every slot Morvellan lets a skin draw is below, COMMENTED OUT, so the host draws all of them\n"
        "-- and this Look looks exactly like the theme it was made from. To draw a part, uncomment its\n"
        "-- morvellan.skin.part(...) block and change the drawing. While this Look is worn, every save\n"
        "-- of this file redraws Morvellan at once (the folder is linked).\n"
        "--\n"
        "-- A part is a pure function of q (the request) and the theme: the host keeps each picture and\n"
        "-- only copies it afterwards. It must draw something; a part that errors, overruns its budget\n"
        "-- or draws nothing falls back to the host's drawing and is reported once in the Extension\n"
        "-- Console. README.md lists every slot, its facts and what the host does with the picture.\n"
        "--\n"
        "-- Every request has q.slot, q.w, q.h (logical pixels) and q.dpr. Draw in logical pixels.\n"
        "\n");
    for (const SlotDoc& slot : slotCatalogue()) {
        const QString name = QString::fromUtf8(slot.name);
        // Uses the same numbering from 1 as the reference, so an author can go from a block to its
        // section by number.
        lua += QStringLiteral("-- %1. %2\n").arg(slot.index + 1).arg(name);
        lua += QStringLiteral("--   picture: %1\n").arg(QString::fromUtf8(slot.size));
        lua += QStringLiteral("--   size range: %1\n").arg(slotSizeRange(slot.index));
        lua += slotFactComments(slot);
        // The name is the exact slot string that morvellan.skin.part expects as its first
        // argument.
        lua += QStringLiteral("-- morvellan.skin.part(\"%1\", function(g, q)\n").arg(name);
        // The sample body fits the kind of slot; the numbers compared here count from 0. Slot 27
        // draws q.char with its baseline at q.ascent, since g.text anchors on the baseline. Slot
        // 30 is a pointer aimed downwards: at 16 x 16 its corners are (0,0), (16,0), (16,8.8),
        // (8,16) and (0,8.8). Slot 20 fills with q.line, the colour sent in the request, where a
        // role would ignore the line being drawn. The remaining slots get a rounded plate. A
        // sample may use only facts its slot carries.
        if (slot.index == 27)
            lua += QStringLiteral("--     g.text(0, q.ascent, q.char, g.role(\"textBright\"), q.fontPx, \"left\")\n");
        else if (slot.index == 30)
            lua += QStringLiteral("--     g.polygon({ 0, 0, q.w, 0, q.w, q.h * 0.55, q.w * 0.5, q.h, 0, q.h * 0.55 },\n"
                                  "--               g.role(\"playhead\"))\n");
        else if (slot.index == 20)
            lua += QStringLiteral("--     g.rect(0, 0, q.w, q.h, q.line)\n");
        else
            lua += QStringLiteral("--     g.roundRect(0, 0, q.w, q.h, g.radius(\"radius.control\", 4), g.role(\"buttonBg\"))\n");
        // Closes both the Lua function and the call opened above; the blank line keeps the blocks
        // apart.
        lua += QStringLiteral("-- end)\n\n");
    }
    return lua;
}

} // namespace skinparts
