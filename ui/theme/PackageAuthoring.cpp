#include "ui/theme/PackageAuthoring.h"

#include "ui/theme/HeaderLayout.h"

#include <QStringList>

namespace packageauthoring {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

QString suggestPackageId(const QString& author, const QString& name)
{
    QString slug;
    bool dash = false;
    for (const QChar c : name.toLower()) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (keep) {
            if (dash && !slug.isEmpty())
                slug += QLatin1Char('-');
            slug += c;
            dash = false;
        } else {
            dash = true;
        }
    }
    if (slug.isEmpty())
        slug = QStringLiteral("my-extension");
    return QStringLiteral("com.%1.%2").arg(author, slug);
}

const Kind& layoutKind()
{
    static const Kind kind { QStringLiteral("layout"), QStringLiteral("layout"), QStringLiteral("layout.json"),
                             QStringLiteral("A Morvellan workspace layout."), layoutIntroMarkdown() };
    return kind;
}

QString layoutIntroMarkdown()
{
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
    for (const QString& zone : headerZoneKeys())
        md += QStringLiteral("| `%1` | A zone: the controls in it, in order (see below). `[]` empties it |\n").arg(zone);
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
    controls << QStringLiteral("separator") << QStringLiteral("transport");
    for (const QString& key : controls)
        md += QStringLiteral("| `%1` | %2 |\n").arg(key, topBarCellCatalogue(key));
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

} // namespace packageauthoring
