/*
 * Writes the texts for a new layout or theme package: a suggested id, an introduction for each
 * kind, and a Markdown reference of the keys in its JSON file. The references are built from top
 * to bottom in one string, fixed prose alternating with rows taken from tables such as
 * headerZoneKeys, paletteRoleTable and lookOptionTable. Many prose pieces end with the heading of
 * a table that the next loop fills, so the order of the appends is part of the format. The theme
 * reference also reads the given palette, to show each value as it stood when the text was made.
 */
#include "ui/theme/PackageAuthoring.h"

#include "ui/theme/HeaderLayout.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QStringList>

namespace packageauthoring {

// Built on the first call and returned by reference, so a change made through it is seen by later
// callers.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

QString suggestPackageId(const QString& author, const QString& name)
{
    // Builds the name's part of the id: "My Song  Map!" becomes "my-song-map". A run of other
    // characters just raises the dash flag, and the dash is written when the next kept character
    // arrives. That way a run gives a single dash, and no dash can end the slug.
    QString slug;
    bool dash = false;
    for (const QChar c : name.toLower()) {
        // Just ASCII letters and digits are kept, compared after lower-casing. An accented letter
        // counts as a break, so "Café 2" becomes "caf-2".
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (keep) {
            // The test for an empty slug drops a leading run: "--Map" gives "map", not "-map".
            if (dash && !slug.isEmpty())
                slug += QLatin1Char('-');
            slug += c;
            dash = false;
        } else {
            dash = true;
        }
    }
    // A name with no usable character, such as "!!!" or an empty one, would otherwise leave the id
    // ending in a dot.
    if (slug.isEmpty())
        slug = QStringLiteral("my-extension");
    // The author goes in unchanged, without the treatment the name gets. Both values are passed in
    // one arg call, so a "%2" inside the author's text is not taken for a placeholder.
    return QStringLiteral("com.%1.%2").arg(author, slug);
}

const Kind& layoutKind()
{
    // The values are matched to Kind's fields by position, here and in themeKind(), so both lists
    // must follow the order of that type. The introduction is fetched once, at the first call.
    static const Kind kind { QStringLiteral("layout"), QStringLiteral("layout"), QStringLiteral("layout.json"),
                             QStringLiteral("A Morvellan workspace layout."), layoutIntroMarkdown() };
    return kind;
}

const Kind& themeKind()
{
    // The introduction speaks of a reference below it but does not contain one; that text comes
    // from themeReferenceMarkdown. It ends with an empty line, so a heading placed after it starts
    // a new block.
    static const Kind kind { QStringLiteral("theme"), QStringLiteral("theme"), QStringLiteral("theme.json"),
                             QStringLiteral("A Morvellan colour theme."),
                             QStringLiteral("A Morvellan colour theme, written from the colours on screen when you "
                                            "made it.\n"
                                            "\n"
                                            "## Editing\n"
                                            "\n"
                                            "1. Edit `theme.json` (the reference below lists every key).\n"
                                            "2. While this theme is worn, every save recolours Morvellan. (It is "
                                            "linked from\n"
                                            "   **Settings > Packages > Load Folder**; wear it from **Browser > "
                                            "Extensions > Themes**.)\n"
                                            "3. To share it, select it in **Settings > Packages** and click **Export "
                                            ".mvpkg...**.\n"
                                            "\n") };
    return kind;
}

QString layoutIntroMarkdown()
{
    // Like the theme's introduction, this points to a reference that follows it and closes with an
    // empty line to keep the two apart. The menu paths and button names are plain text, so they
    // must be changed by hand when the interface changes.
    return QStringLiteral(
        "A Morvellan workspace layout, written from the workspace as it was when you made it.\n"
        "\n"
        "## Editing\n"
        "\n"
        "1. Edit `layout.json` (the reference below lists every key).\n"
        "2. While this is the active layout, every save applies it again. (It is linked from\n"
        "   **Settings > Packages > Load Folder**; apply it from **Browser > Extensions > Layouts**.)\n"
        "3. To share it, select it in **Settings > Packages** and click **Export .mvpkg...**.\n"
        "\n");
}

namespace {

// Makes one row of a two-column table. The keys mixerOpen and mixerPlacement with a text give "|
// `mixerOpen`, `mixerPlacement` | text |" and a line feed. The text goes in as it is, so a bar or
// a line break in it would split the row.
QString row(const QStringList& keys, const QString& text)
{
    QStringList cells;
    for (const QString& key : keys)
        cells << QLatin1Char('`') + key + QLatin1Char('`');
    return QStringLiteral("| %1 | %2 |\n").arg(cells.join(QStringLiteral(", ")), text);
}

} // namespace

QString layoutReferenceMarkdown()
{
    // The literal stops right after the table's divider line, so the rows must follow at once; an
    // empty line here would end the table before its first row.
    QString md = QStringLiteral(
        "## What `layout.json` can say\n"
        "\n"
        "Every key is optional. A key you leave out keeps whatever is on screen when the layout is applied; a key "
        "this version of Morvellan does not know is ignored, so a newer layout still opens in an older Morvellan.\n"
        "\n"
        "| Key | What it sets |\n"
        "|---|---|\n");
    md += row({ QStringLiteral("mainSplitterOrder") },
              QStringLiteral("The four main panes, left to right: `assets`, `trackHeaders`, `timeline`, `browser`"));
    md += row({ QStringLiteral("mainSplitterSizes") }, QStringLiteral("Their widths in pixels, in the same order"));
    md += row({ QStringLiteral("centerSplitterSizes") }, QStringLiteral("Arrangement / piano-roll drawer heights"));
    md += row({ QStringLiteral("outerSplitterSizes") }, QStringLiteral("Centre column / mixer dock heights"));
    md += row({ QStringLiteral("browserVisible") }, QStringLiteral("Show the right sidebar"));
    // Keys that describe the same part of the window share a row, as the drawer's open state and
    // height do here.
    md += row({ QStringLiteral("pianoRollDockOpen"), QStringLiteral("pianoRollDockHeight") },
              QStringLiteral("The piano-roll drawer under the arrangement"));
    md += row({ QStringLiteral("mixerOpen"), QStringLiteral("mixerPlacement") },
              QStringLiteral("The mixer, `\"docked\"` or `\"fullscreen\"`"));
    md += row({ QStringLiteral("stepSequencerOpen"), QStringLiteral("stepSequencerFloating") },
              QStringLiteral("The step sequencer drawer"));
    md += row({ QStringLiteral("workspacePage") }, QStringLiteral("`\"timeline\"`, `\"pianoRoll\"` or `\"mixer\"`"));
    md += row({ QStringLiteral("leftSidebarTab"), QStringLiteral("rightSidebarTab") },
              QStringLiteral("Which tab is showing (0 = first)"));
    md += row({ QStringLiteral("browserPath") },
              QStringLiteral("Where the Browser opens, as card titles, e.g. `[\"Audio Plugins\", \"Instruments\"]`"));
    // The zone rows follow headerZoneKeys(), so a new zone gets its row without a change here. The
    // prose under "Zones" names the zones by hand and has to be kept in step.
    for (const QString& zone : headerZoneKeys())
        md += QStringLiteral("| `%1` | A zone: the controls in it, in order (see below). `[]` empties it |\n").arg(zone);
    // The table is still open at this point, so the bareButtons row must come first in this piece;
    // the empty line after it closes the table. The piece ends with the heading of the controls
    // table, which the next loop fills.
    md += QStringLiteral(
        "| `bareButtons` | Buttons drawn without their tray, flat on the bar |\n"
        "\n"
        "## Zones\n"
        "\n"
        "`headerLeft`, `headerCenter` and `headerRight` are the three parts of the top bar. `patternsHeader` and "
        "`samplesHeader` are the bands above the Patterns and Samples lists, `filesHeader` is above the Files tree, "
        "and `mixerToolbar` is the mixer's top row. Any control can go in any zone. A control in no zone is hidden; a "
        "control named twice appears in the first zone that names it. Buttons next to each other share one tray.\n"
        "\n"
        "## Controls\n"
        "\n"
        "| Key | Control |\n"
        "|---|---|\n");
    QStringList controls = headerControlKeys();
    // These two can be placed in a zone as well and are added to a local copy of the control list,
    // so they get their rows last.
    controls << QStringLiteral("separator") << QStringLiteral("transport");
    for (const QString& key : controls)
        md += QStringLiteral("| `%1` | %2 |\n").arg(key, topBarCellCatalogue(key));
    // The leading line feed makes an empty line after the last control row. Without it the heading
    // would follow the table directly.
    md += QStringLiteral(
        "\n"
        "## Extension pages\n"
        "\n"
        "An extension page has a button too, keyed `page.` followed by the page's panel id, e.g. "
        "`page.com.you.songmap.map`. Place it like any other button. A page button you do not name is not hidden: it "
        "goes after the workspace buttons, so a layout cannot lose an extension it did not know about. Naming a page "
        "whose extension is not installed places nothing.\n");
    return md;
}

namespace {

// Opaque colours get the short form and others carry their alpha in front: black at alpha 128 is
// written "#80000000". These are the two notations that the row for the colors key describes.
QString colourText(const QColor& c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QString number(double v)
{
    // Six significant digits hide the noise of a float widened to double: 0.55f is about
    // 0.55000001 as a double and prints as "0.55", while 5 prints as "5". The decimal sign is a
    // point in any locale, as JSON needs.
    return QString::number(v, 'g', 6);
}

} // namespace

QString themeReferenceMarkdown(const ThemePalette& palette)
{
    // Opens the table of top-level keys. The rows down to trackColors belong to it, and the look,
    // shape and clipTone rows refer to the later tables as second, third and fourth, so moving a
    // section means changing those words too.
    QString md = QStringLiteral("## What `theme.json` can say\n\n| Key | What it sets |\n|---|---|\n");
    md += row({ QStringLiteral("name") }, QStringLiteral("The theme's name in the theme lists"));
    md += row({ QStringLiteral("colors") },
              QStringLiteral("Every colour role below, as `\"#rrggbb\"` (or `\"#aarrggbb\"` with alpha), or as a "
                             "reference to another role (see below)"));
    md += row({ QStringLiteral("base") },
              QStringLiteral("Optional: a built-in theme's name (`\"Onyx\"`, `\"Graphite\"`, `\"Morvellan Light\"`, "
                             "`\"Prototype\"`) -- the theme a role you leave out comes from. Without it, a missing role "
                             "comes from Varazuv Odid"));
    md += row({ QStringLiteral("dark") },
              QStringLiteral("Optional: `true` or `false`. Says outright whether this is a dark theme, which picks "
                             "Morvellan's icon variants. Without it Morvellan judges from how bright `workspaceBg` is"));
    md += row({ QStringLiteral("type") },
              QStringLiteral("Optional: the font family of a text role, e.g. `{ \"ui\": { \"family\": \"Segoe UI\" }, "
                             "\"numeric\": { \"family\": \"Consolas\" } }`. `ui` is all interface text, `numeric` the "
                             "big readouts. The family must be installed on the computer (a theme shipped with "
                             "Morvellan may bring font files in a `fonts/` folder); otherwise the role keeps Inter. A "
                             "change of family is complete after a restart"));
    md += row({ QStringLiteral("icons/") },
              QStringLiteral("Not in this file: a folder beside it. `icons/20/<glyph>.svg` and `icons/16/<glyph>.svg` "
                             "replace Morvellan's own glyphs by name while this theme is worn (add `\"icons\"` to the "
                             "manifest's `provides`). A one-colour drawing; Morvellan tints it"));
    md += row({ QStringLiteral("look") },
              QStringLiteral("Optional: which of Morvellan's own drawings a component uses, by name (the second table "
                             "below)"));
    md += row({ QStringLiteral("shape") },
              QStringLiteral("Optional: corner radii and the outline width, as numbers by name (the third table below)"));
    md += row({ QStringLiteral("clipTone") },
              QStringLiteral("Optional: how a banded clip is toned from its track's colour (the fourth table below)"));
    md += row({ QStringLiteral("trackColors") },
              QStringLiteral("Ignored: new tracks take their colours from Morvellan's colour wheel"));
    // Ends the key table, explains references between roles in a small table of its own, and then
    // opens the table of colour roles. The loop over paletteRoleTable() must therefore come
    // straight after it.
    md += QStringLiteral(
        "\n"
        "A role you leave out keeps the base theme's colour, so a theme can be as short as the colours it changes. "
        "Morvellan picks its dark or light ICONS from how bright `workspaceBg` is, so a light theme needs a light "
        "`workspaceBg`.\n"
        "\n"
        "## One role from another\n"
        "\n"
        "A colour may point at another role, so changing one colour moves everything built on it:\n"
        "\n"
        "| Written | Means |\n"
        "|---|---|\n"
        "| `\"@panelBg\"` | the same colour as `panelBg` |\n"
        "| `\"@panelBg +6\"` | `panelBg`, 6 points lighter (of 100); `-6` is darker |\n"
        "| `\"@accent 18% over @panelBg\"` | 18% of `accent` laid over `panelBg` |\n"
        "| `\"@accent 40%\"` | `accent` at 40% opacity |\n"
        "\n"
        "## Colour roles\n"
        "\n"
        "| Role | As made |\n"
        "|---|---|\n");
    // The palette holds finished colours, so the "As made" column shows a plain colour even for a
    // role that the theme file wrote as a reference to another.
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        md += QStringLiteral("| `%1` | `%2` |\n").arg(QString::fromLatin1(entry.name), colourText(palette[entry.role]));
    // Collected first because the sentence below takes the names as one list, each in backquotes
    // and joined with commas.
    QStringList derived;
    for (const DerivedRoleEntry& entry : derivedRoleTable())
        derived << QLatin1Char('`') + QString::fromLatin1(entry.name) + QLatin1Char('`');
    md += QStringLiteral("\nThese roles work themselves out from your other colours when you leave them out, so delete "
                         "one to let it follow the rest of the theme: %1.\n")
              .arg(derived.join(QStringLiteral(", ")));
    md += QStringLiteral(
        "\n## Look\n"
        "\n"
        "Colours say what a surface is painted with; `look` says which drawing paints it. Each key takes one of the "
        "listed words. The first word is the classic drawing, and it is what a key you leave out (or a word Morvellan "
        "does not know) means.\n"
        "\n"
        "| Key | Values | What it switches | As made |\n"
        "|---|---|---|---|\n");
    // One row per option, with its words in table order. The prose above calls the first word the
    // classic drawing, which holds because index 0 has that meaning in the look block.
    for (const LookOption& option : lookOptionTable()) {
        QStringList choices;
        for (const char* choice : option.choices)
            choices << QLatin1Char('`') + QString::fromLatin1(choice) + QLatin1Char('`');
        const int chosen = option.get(palette.look);
        // The look block stores a plain byte, which may be larger than the option's list of words.
        // With two words, 0 and 1 name a choice, while 2 leaves the made text empty instead of
        // reading past the end of the vector.
        const QString made = chosen >= 0 && chosen < int(option.choices.size())
                                 ? QString::fromLatin1(option.choices[std::size_t(chosen)])
                                 : QString();
        md += QStringLiteral("| `%1` | %2 | %3 | `%4` |\n")
                  .arg(QString::fromLatin1(option.key), choices.join(QStringLiteral(" / ")),
                       QString::fromUtf8(option.description), made);
    }
    md += QStringLiteral(
              "\n## Shape\n"
              "\n"
              "A few numbers, in pixels: `\"shape\": { \"radius.control\": 5 }`. They change how a control is drawn "
              "and never how big it is. A token you leave out is NOT SET, and then every control keeps the number its "
              "own drawing was made with, so a theme only names the tokens it wants to change. Values run from 0 to "
              "%1.\n"
              "\n"
              "| Token | What it shapes | As made |\n"
              "|---|---|---|\n")
              .arg(64);
    // The limit of 64 passed to the text above matches the range that readShapeTokens documents,
    // so the two must change together.
    for (const ShapeToken& token : shapeTokenTable()) {
        const float v = palette.shape[std::size_t(token.index)];
        // A negative value means that the token is not set. Zero is a real setting, a square
        // corner for instance, and is printed as `0`, so the test must be 0 or more.
        md += QStringLiteral("| `%1` | %2 | %3 |\n")
                  .arg(QString::fromLatin1(token.key), QString::fromUtf8(token.description),
                       v >= 0 ? QLatin1Char('`') + number(v) + QLatin1Char('`') : QStringLiteral("not set"));
    }
    md += QStringLiteral(
        "\n## Clip tones\n"
        "\n"
        "Used when `clip.style` is `banded`. A track's colour belongs to the project and a theme never changes it; "
        "these numbers say how a clip is toned FROM it: `\"clipTone\": { \"body.lightMax\": 0.55 }`. Each track "
        "colour keeps its hue; its lightness and chroma are held inside these numbers (OKLCH: lightness 0 black to 1 "
        "white, chroma 0 grey to about 0.3). A number you leave out keeps the value below.\n"
        "\n"
        "| Key | What it sets | Range | As made |\n"
        "|---|---|---|---|\n");
    // The range comes from the same table entry as the key, so the printed limits follow a change
    // there. The limits are doubles and the palette's value is a float; number() rounds both
    // alike, so a value equal to its limit looks the same in both columns.
    for (const ClipTone& tone : clipToneTable())
        md += QStringLiteral("| `%1` | %2 | %3 to %4 | `%5` |\n")
                  .arg(QString::fromLatin1(tone.key), QString::fromUtf8(tone.description), number(tone.low),
                       number(tone.high), number(palette.clipTone[std::size_t(tone.index)]));
    // The opening line feed closes the clip tone table. This last section has no loop after it, as
    // the text refers to no palette value.
    md += QStringLiteral(
        "\n## Track colours\n"
        "\n"
        "A theme does not choose track colours. A new track takes a random colour from Morvellan's colour wheel and "
        "each track after it the next one along; a colour a track already has, in a saved project or picked by hand, "
        "never changes. A `trackColors` list in older files is ignored.\n");
    return md;
}

} // namespace packageauthoring
