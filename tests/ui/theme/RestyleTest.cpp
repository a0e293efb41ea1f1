// Restyling widget trees after an appearance change: deferral of hidden
// widgets, catch-up on show, the statistics; and the kit gallery through the
// five built-in themes.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstdio>

namespace {

const QString kTemplate = QStringLiteral("QWidget { background: ${panelBg}; }");

// Expands with the palette current at the time of the call, so compare a widget's sheet with it
// before the theme changes again.
QString sheetOf(const QString& templ)
{
    return expandThemeTemplate(templ);
}

// A widget that was never marked has no such property; the invalid variant reads as false, so it
// counts as up to date.
bool stale(const QWidget& w)
{
    return w.property("morvellanThemeStale").toBool();
}

int g_glyphs = 0;
// Called once for each glyph placeholder expanded, so the counter shows how often a template was
// really expanded. The path returned need not exist.
QString countingGlyph(const QString&, const QColor&)
{
    ++g_glyphs;
    return QStringLiteral("/none.svg");
}

QStringList g_parseWarnings;
// Qt takes a plain function as its message handler, with no room for context, so the list is
// global. While it is installed, messages other than parse warnings are dropped.
void collectWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("Could not parse")))
        g_parseWarnings.append(message);
}

// Assigns into the existing object, so a reference taken from registry() earlier stays valid and
// sees the zeroed counts.
void resetStats()
{
    Theme::detail::registry() = Theme::detail::RestyleStats {};
}

QJsonObject statsJson()
{
    const auto& s = Theme::detail::registry();
    QJsonArray slowest;
    // The description goes in last, because a percent sign followed by a digit inside it would
    // otherwise be filled by a later arg call.
    for (const auto& e : s.slowest)
        slowest.append(QStringLiteral("%1 ms, %2 under, %3").arg(e.ms, 0, 'f', 1).arg(e.under).arg(e.what));
    return { { QStringLiteral("styled"), s.styled }, { QStringLiteral("applied"), s.applied },
             { QStringLiteral("deferred"), s.deferred }, { QStringLiteral("unchanged"), s.unchanged },
             { QStringLiteral("expandMs"), s.expandMs }, { QStringLiteral("applyMs"), s.applyMs },
             { QStringLiteral("slowest"), slowest } };
}

QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_TEST_BUILD_DIR) + QStringLiteral("/tests/ui/theme/artefacts");
    QDir().mkpath(dir);
    return dir;
}

// Every kit control, each with its kit template or its classic one.
struct Gallery
{
    // Owns the whole gallery: every control and the menu are its children and are deleted with it.
    QWidget root;
    QMenu* menu = nullptr;

    Gallery()
    {
        root.resize(640, 400);
        // The id selector keeps the background on the root itself. The scroll bar below gets no
        // template of its own, so its rules have to come down from this sheet.
        applyThemeTemplate(&root, QStringLiteral("QWidget#Gallery { background: ${workspaceBg}; }") + kit::scrollBars());
        root.setObjectName(QStringLiteral("Gallery"));
        auto* layout = new QVBoxLayout(&root);
        auto* action = new QPushButton(QStringLiteral("Action"), &root);
        applyThemeTemplate(action, controlsKitSwitch(kit::action(QStringLiteral("QPushButton"), QStringLiteral("padding: 5px 12px;"), QString()),
                                                     QStringLiteral("QPushButton { background: ${surfaceRaised}; color: ${textStandard}; border: 1px solid ${border}; padding: 5px 12px; }")));
        auto* toggle = new QPushButton(QStringLiteral("Toggle (on)"), &root);
        // A button that is not checkable ignores setChecked, so this has to come first for the
        // checked look to appear.
        toggle->setCheckable(true);
        toggle->setChecked(true);
        applyThemeTemplate(toggle, controlsKitSwitch(kit::toggle(QStringLiteral("QPushButton"), QStringLiteral("padding: 4px 10px;"), QStringLiteral("${radius.chip|3px}")),
                                                     QStringLiteral("QPushButton { color: ${textSecondary}; padding: 4px 10px; }QPushButton:checked { color: ${accent}; }")));
        auto* menuButton = makeInspectorMenuButton(&root, QStringLiteral("Output: Main"));
        auto* combo = new QComboBox(&root);
        combo->addItems({ QStringLiteral("Combo box"), QStringLiteral("Second") });
        applyThemeTemplate(combo, controlsKitSwitch(kit::combo(QStringLiteral("padding: 3px 8px;")),
                                                    QStringLiteral("QComboBox { background: ${panelBgAlt}; color: ${textStandard}; }")));
        // The list gets its own template because it follows the popup switch, while the combo box
        // follows the control switch.
        applyThemeTemplate(combo->view(), popupsKitSwitch(kit::comboList(), QStringLiteral("QAbstractItemView { background: ${panelBg}; }")));
        auto* toast = new QLabel(QStringLiteral("A toast: saved"), &root);
        // Has to match the id in the templates that follow, or none of their rules would apply.
        toast->setObjectName(QStringLiteral("Toast"));
        applyThemeTemplate(toast, popupsKitSwitch(kit::toast(QStringLiteral("QLabel#Toast"), QStringLiteral("padding: 6px 12px;")),
                                                  QStringLiteral("QLabel#Toast { background: ${surfaceRaised}; color: ${textStandard}; padding: 6px 12px; }")));
        auto* bar = new QScrollBar(Qt::Horizontal, &root);
        bar->setRange(0, 100);
        bar->setPageStep(30);
        // The pointers have different types, so the list's element type is spelled out; it could
        // not be deduced.
        for (QWidget* w : std::initializer_list<QWidget*> { action, toggle, menuButton, combo, toast, bar })
            layout->addWidget(w);
        layout->addStretch();
        // A menu is a popup window and would not appear in a grab of the root, so it stays out of
        // the layout and picture() draws it separately.
        menu = new QMenu(&root);
        menu->addAction(QStringLiteral("Menu item"));
        menu->addAction(QStringLiteral("Another item"))->setEnabled(false);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Last item"));
        applyThemeTemplate(menu, popupsKitSwitch(kit::menu(), QStringLiteral("QMenu { background: ${panelBg}; color: ${textStandard}; }")));
    }

    // Grabs the root, then paints the menu over it at 20, 220, without ever opening the menu on
    // screen.
    QImage picture()
    {
        QImage image = root.grab().toImage();
        // The menu is never shown, so its style has to be applied by hand, and before adjustSize,
        // which measures with the styled padding and fonts.
        menu->ensurePolished();
        menu->adjustSize();
        QPainter p(&image);
        menu->render(&p, QPoint(20, 220));
        return image;
    }
};

// Builds count templated widgets that cycle through six templates and puts every third under a
// hidden page. The hidden ones are returned in the list; with 2000 there are 666 of them. The two
// pages have no template, so they do not add to the styled count.
void buildKitTree(QWidget& root, int count, QList<QWidget*>& hidden)
{
    const QString templates[] = {
        controlsKitSwitch(kit::action(QStringLiteral("QPushButton"), QStringLiteral("padding: 5px 12px;"), QString()), QStringLiteral("QPushButton { color: ${textStandard}; }")),
        controlsKitSwitch(kit::toggle(QStringLiteral("QPushButton"), QStringLiteral("padding: 4px;"), QStringLiteral("${radius.control|5px}")), QStringLiteral("QPushButton { color: ${textSecondary}; }")),
        controlsKitSwitch(kit::menuButton(QStringLiteral("QPushButton"), QStringLiteral("padding: 4px 8px;")), QStringLiteral("QPushButton { border: 1px solid ${border}; }")),
        controlsKitSwitch(kit::combo(QStringLiteral("padding: 3px;")), QStringLiteral("QComboBox { color: ${textStandard}; }")),
        popupsKitSwitch(kit::toast(QStringLiteral("QLabel"), QStringLiteral("padding: 6px;")), QStringLiteral("QLabel { color: ${textMuted}; }")),
        popupsKitSwitch(kit::menu(), QStringLiteral("QMenu { background: ${panelBg}; }")) + kit::toolTip() + kit::comboList() + kit::scrollBars(),
    };
    auto* page = new QWidget(&root);
    auto* hiddenPage = new QWidget(&root);
    // Hidden explicitly, so showing the root later does not show this page or its children.
    hiddenPage->hide();
    for (int i = 0; i < count; ++i) {
        // A remainder of 2 by three means 2 or 5 by six, so the hidden widgets are the menu
        // buttons and the plain widgets with the popup rules.
        const bool hide = i % 3 == 2;
        QWidget* parent = hide ? hiddenPage : page;
        QWidget* w = nullptr;
        // The type has to fit the selector of the template with the same index: 3 is the combo
        // box, 4 the label, 5 the plain widget, and 0 to 2 are push buttons.
        switch (i % 6) {
        case 3: w = new QComboBox(parent); break;
        case 4: w = new QLabel(QStringLiteral("L"), parent); break;
        case 5: w = new QWidget(parent); break;
        default: w = new QPushButton(QStringLiteral("B"), parent); break;
        }
        w->setObjectName(QStringLiteral("w%1").arg(i));
        applyThemeTemplate(w, templates[i % 6]);
        if (hide)
            hidden.append(w);
    }
}

} // namespace

TEST(Restyle, visibleWidgetsAreRestyledAndHiddenOnesWaitForTheirShow)
{
    QWidget window;
    window.resize(200, 100);
    auto* shown = new QWidget(&window);
    auto* hiddenParent = new QWidget(&window);
    auto* hiddenChild = new QWidget(hiddenParent);
    auto* plain = new QWidget(&window);
    // Has a sheet but no template, so the restyle must neither count it nor touch it.
    plain->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
    for (QWidget* w : { shown, hiddenParent, hiddenChild })
        applyThemeTemplate(w, kTemplate);
    // The child has no hide of its own; it is invisible only because its parent is, and that has
    // to be enough to defer it.
    hiddenParent->hide();
    window.show();

    theme::applyBuiltInTheme(2);
    resetStats();
    Theme::restyleTree(&window); // the root has no template: only its children
    // A reference and not a copy, so the catch-up count checked at the end includes the show that
    // happens in between.
    const auto& stats = Theme::detail::registry();
    // Three templates: the visible widget is applied, and the hidden parent and its child are
    // deferred.
    EXPECT_EQ(stats.styled, 3);
    EXPECT_EQ(stats.applied, 1);
    EXPECT_EQ(stats.deferred, 2);
    EXPECT_EQ(shown->styleSheet(), sheetOf(kTemplate));
    EXPECT_TRUE(stale(*hiddenParent) && stale(*hiddenChild));
    // The child still wears the earlier theme's sheet; only the mark tells that it is behind.
    EXPECT_NE(hiddenChild->styleSheet(), sheetOf(kTemplate));
    EXPECT_EQ(plain->styleSheet(), QStringLiteral("QWidget { color: red; }"));

    hiddenParent->show(); // the child's Show comes too
    EXPECT_FALSE(stale(*hiddenParent) || stale(*hiddenChild));
    EXPECT_EQ(hiddenParent->styleSheet(), sheetOf(kTemplate));
    EXPECT_EQ(hiddenChild->styleSheet(), sheetOf(kTemplate));
    EXPECT_EQ(stats.caughtUp, 2);
}

// A child's look can depend on its parent's sheet, so bringing only the child up to date would
// leave it in mixed themes. The parent has to be handled in the same step.
TEST(Restyle, showingAStaleChildCatchesUpItsStaleParentFirst)
{
    QWidget window;
    auto* parent = new QWidget(&window);
    auto* child = new QWidget(parent);
    applyThemeTemplate(parent, kTemplate);
    applyThemeTemplate(child, QStringLiteral("QWidget { color: ${accent}; }"));
    parent->hide();
    window.show();
    theme::applyBuiltInTheme(3);
    Theme::restyleTree(&window);
    ASSERT_TRUE(stale(*parent) && stale(*child));
    // A Show for the child alone (as a stack page switch sends it).
    QShowEvent show;
    // Delivered before the call returns, so the checks can follow at once. The parent is still
    // hidden and gets no Show of its own, yet it must be current too.
    QCoreApplication::sendEvent(child, &show);
    EXPECT_FALSE(stale(*parent) || stale(*child));
    EXPECT_EQ(parent->styleSheet(), sheetOf(kTemplate));
    EXPECT_EQ(Theme::detail::registry().caughtUp, 2);
}

TEST(Restyle, oneExpansionPerTemplateAndNoCallForAnUnchangedSheet)
{
    // The glyph in the template makes each expansion visible to the counter.
    glyphHook = &countingGlyph;
    const QString templ = QStringLiteral("QWidget { image: url(\"${glyph ui.x}\"); color: ${accent}; }");
    QWidget window;
    auto* a = new QWidget(&window);
    auto* b = new QWidget(&window);
    applyThemeTemplate(a, templ);
    applyThemeTemplate(b, templ);
    window.show();
    theme::applyBuiltInTheme(4);
    // Applying the templates and changing the theme may have expanded glyphs already, so the count
    // starts again just before the pass being measured.
    g_glyphs = 0;
    resetStats();
    Theme::restyleTree(&window);
    // Two widgets share one template text, so a single expansion serves both, while each still
    // gets its own apply.
    EXPECT_EQ(g_glyphs, 1);
    EXPECT_EQ(Theme::detail::registry().applied, 2);
    EXPECT_EQ(Theme::detail::registry().slowest.size(), 2);
    resetStats();
    // The theme is the same as before, so the sheets come out equal and are not set again; that
    // spares Qt from styling the widgets anew.
    Theme::restyleTree(&window);
    EXPECT_EQ(Theme::detail::registry().unchanged, 2);
    EXPECT_EQ(Theme::detail::registry().applied, 0);
    EXPECT_TRUE(Theme::detail::registry().slowest.isEmpty());
    // The hook is shared by the whole process and has to be cleared for the tests that follow.
    glyphHook = nullptr;
}

TEST(Restyle, theSlowListKeepsTwelveSlowestFirst)
{
    QWidget window;
    // The margin makes thirty different templates, so thirty sheets are applied and the list has
    // to drop all but twelve.
    for (int i = 0; i < 30; ++i)
        applyThemeTemplate(new QWidget(&window), QStringLiteral("QWidget { margin: %1px; color: ${accent}; }").arg(i));
    window.show();
    theme::applyBuiltInTheme(0);
    resetStats();
    Theme::restyleTree(&window);
    const auto& slowest = Theme::detail::registry().slowest;
    EXPECT_EQ(Theme::detail::registry().applied, 30);
    // Stops the test if the size is wrong, since the first entry is read below.
    ASSERT_EQ(slowest.size(), 12);
    // Equal times are allowed, as several widgets may take the same measured time.
    for (int i = 1; i < slowest.size(); ++i)
        EXPECT_GE(slowest[i - 1].ms, slowest[i].ms);
    EXPECT_TRUE(slowest[0].what.startsWith(QLatin1String("QWidget ")));
}

TEST(RestyleNoDefer, theVariableAtZeroRestylesHiddenWidgetsAtOnce)
{
    ::setenv("MORVELLAN_THEME_DEFER_HIDDEN", "0", 1);
    // The window is never shown, so the widget is invisible twice over and would be deferred if
    // the variable did not prevent it.
    QWidget window;
    auto* hidden = new QWidget(&window);
    applyThemeTemplate(hidden, kTemplate);
    hidden->hide();
    theme::applyBuiltInTheme(2);
    resetStats();
    Theme::restyleTree(&window);
    EXPECT_EQ(Theme::detail::registry().deferred, 0);
    EXPECT_FALSE(stale(*hidden));
    EXPECT_EQ(hidden->styleSheet(), sheetOf(kTemplate));
}

namespace {

// First takes one large tree through the themes, then shows its hidden widgets, then saves a
// picture of the gallery for each theme in both looks. The variant goes only into the printed line
// and the file names; the caller sets the environment that makes the runs differ.
void runKitTreeThroughTheBuiltIns(const char* variant)
{
    g_parseWarnings.clear();
    // Kept so that the earlier handler can be put back at the end. It is installed before the
    // first template is applied, so warnings from building the tree are caught as well.
    const QtMessageHandler previous = qInstallMessageHandler(&collectWarnings);
    QWidget root;
    QList<QWidget*> hidden;
    buildKitTree(root, 2000, hidden);
    root.show();
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        // Set after the theme and before the restyle, because the expansion reads the palette.
        // Themes 0, 2 and 4 run with 0, and 1 and 3 with 1, so the switches flip at each step.
        currentPalette().look[10] = currentPalette().look[11] = currentPalette().look[12] = kind % 2;
        resetStats();
        Theme::restyleTree(&root);
        const auto& stats = Theme::detail::registry();
        EXPECT_EQ(stats.styled, 2000);
        // The hidden page stays hidden through the loop, so the same widgets are deferred again
        // with each theme.
        EXPECT_EQ(stats.deferred, int(hidden.size()));
        std::printf("restyle %s %s: %s\n", variant, qPrintable(builtInThemeName(kind)),
                    QJsonDocument(statsJson()).toJson(QJsonDocument::Compact).constData());
        // Qt may put off parsing a sheet until the widget is polished, so this forces it here and
        // any parse warning reaches the handler.
        for (QWidget* w : root.findChildren<QWidget*>())
            w->ensurePolished();
    }
    // Shown at last, every hidden one catches up.
    for (QWidget* w : hidden)
        w->parentWidget()->show();
    // The catch-up runs inside the Show event, so the marks can be checked straight away.
    for (QWidget* w : hidden)
        EXPECT_FALSE(stale(*w));
    glyphHook = &kit::glyphFile; // as the main window installs it: the chevrons show
    // Two looks for each of the five themes give ten pictures a run.
    for (int kit = 0; kit < 2; ++kit) {
        for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
            theme::applyBuiltInTheme(kind);
            currentPalette().look[10] = currentPalette().look[11] = currentPalette().look[12] = kit;
            // Built after the palette is set, so its templates expand with the right theme from
            // the start and no restyle is needed.
            Gallery gallery;
            gallery.root.show();
            const QImage image = gallery.picture();
            // A grabbed image is measured in device pixels, so this also needs a screen scale of
            // 1.
            EXPECT_EQ(image.size(), QSize(640, 400));
            const QString name = QStringLiteral("%1/kit-gallery-%2-%3%4.png")
                                     .arg(artefacts(), builtInThemeName(kind).toLower().remove(QLatin1Char(' ')),
                                          kit ? QStringLiteral("kit") : QStringLiteral("classic"),
                                          QString::fromLatin1(variant));
            EXPECT_TRUE(image.save(name));
        }
    }
    glyphHook = nullptr;
    // Both shared hooks are put back before the final check, so a failure there leaves nothing
    // installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_parseWarnings.isEmpty()) << g_parseWarnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(KitTree, twoThousandWidgetsThroughTheFiveBuiltInsParseCleanly)
{
    runKitTreeThroughTheBuiltIns("");
}

TEST(KitTree, withTheKitSwitchedOffTooTheSheetsParse)
{
    ::setenv("MORVELLAN_KIT_OFF", "1", 1);
    // The suffix keeps this run's pictures from overwriting those of the run above.
    runKitTreeThroughTheBuiltIns("-kitoff");
}
