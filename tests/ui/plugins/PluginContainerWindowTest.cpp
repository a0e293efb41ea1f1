// The editor window's tabs, titles, menus and pages (offscreen).
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginPages.h"
#include "ui/plugins/PluginTabMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

// UI_ARTEFACT_DIR has to expand to a string literal, since QStringLiteral takes nothing else.
// mkpath makes missing parent folders and succeeds when the folder is already there, so no case
// has to prepare it.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Reads the labels from the tab bar itself, left to right, so one comparison checks the count, the
// order, the numbers and the names together.
QStringList tabTexts(const PluginContainerWindow& w)
{
    QStringList texts;
    for (int i = 0; i < w.tabBar()->count(); ++i)
        texts << w.tabBar()->tabText(i);
    return texts;
}

// Separators become "---" instead of being skipped, so a position in the returned list is also the
// position in menu.actions(). The menu case below relies on that when it picks entries by index.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return texts;
}

/** A 900 x 640 picture of a widget, with a menu drawn over it when given. */
void saveShot(QWidget& w, const QString& name, QMenu* menu = nullptr)
{
    // The size is set before the grab because grab() renders the widget at its current size.
    // Windows passed in keep this size afterwards.
    w.resize(900, 640);
    QPixmap picture = w.grab();
    if (menu) {
        // The menu need not be open for its picture, so its style and size are settled by hand
        // before it is rendered.
        menu->ensurePolished();
        menu->adjustSize();
        // The painter lives only in this block. It has to end before the pixmap is saved below.
        QPainter p(&picture);
        p.drawPixmap(40, 40, menu->grab());
    }
    // The image format follows from the suffix in the name, and a picture that cannot be written
    // fails the case.
    EXPECT_TRUE(picture.save(artefact(name)));
}

} // namespace

// Track indexes count from zero and the title from one, so index 2 gives "Track 3". The name is
// trimmed, and a blank one drops the colon as well. Scope 1 is the track scope; for 0 and 2 the
// index and the name make no difference to the title.
TEST(PluginContainerWindow, TitlesForTrackAndGlobalWindows)
{
    struct Case
    {
        int scope, track;
        const char* name;
        const char* title;
    } cases[] = {
        {1, 2, "Bass", "Track 3: Bass"}, {1, 2, "  Bass  ", "Track 3: Bass"}, {1, 0, "", "Track 1"},
        {1, 4, "   ", "Track 5"},        {0, -1, "Bass", "Global Plugins"},  {2, 3, "x", "Global Plugins"},
    };
    for (const Case& c : cases) {
        PluginContainerWindow w;
        w.scopeKind = c.scope;
        w.trackIndex = c.track;
        w.trackName = QString::fromUtf8(c.name);
        // The fields above are plain values written from outside, so the title is worked out by
        // this explicit call, which has to come after all three.
        w.updateTitle();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(w.titleLabel()->text(), QString::fromUtf8(c.title));
    }
}

// Follows one window through a chain of changes, each step starting from the state the last one
// left. A tab's number is its position plus one, so every change of order has to relabel the tabs,
// while the plug-in id stays with its tab.
TEST(PluginContainerWindow, TabsRenumberAfterAddMoveRenameCloseAndReassign)
{
    PluginContainerWindow w;
    std::vector<int> closed;
    // Collects ids rather than positions, which shows below that a close by index is turned into
    // the right plug-in.
    w.tabClosed = [&](int id) { closed.push_back(id); };
    QWidget* synth = w.addTab(11, QStringLiteral("Synth"), false, nullptr, true);
    w.addTab(12, QStringLiteral("Delay"), false, nullptr, true);
    w.addTab(13, QStringLiteral("Reverb"), false, nullptr, true);
    EXPECT_EQ(tabTexts(w), (QStringList {"1 - Synth", "2 - Delay", "3 - Reverb"}));

    // An id that has a tab selects it and returns its page.
    EXPECT_EQ(w.addTab(11, QStringLiteral("Other"), false, nullptr, true), synth);
    EXPECT_EQ(w.tabBar()->count(), 3);
    EXPECT_EQ(w.activePluginId(), 11);

    // Reverb goes from index 2 to index 0 as if dragged. The move is made on the tab bar alone, so
    // the window has to notice it and bring its own list and its pages into line.
    w.tabBar()->moveTab(2, 0);
    EXPECT_EQ(tabTexts(w), (QStringList {"1 - Reverb", "2 - Synth", "3 - Delay"}));
    // The loop below indexes the list up to 2, so a wrong size must stop the case here.
    ASSERT_EQ(w.tabList().size(), 3);
    // Tab bar, page stack and tab list share one index. If the stack kept its old order after a
    // move, choosing a tab would show another plug-in's page.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.pageStack()->widget(i), w.tabList()[i].page) << i;

    // A custom name replaces the plug-in's title but not the number. The title is kept beside it,
    // so an empty custom name brings "Delay" back.
    w.setTabCustomName(12, QStringLiteral("Echo"));
    EXPECT_EQ(tabTexts(w).at(2), QStringLiteral("3 - Echo"));
    w.setTabCustomName(12, QString());
    EXPECT_EQ(tabTexts(w).at(2), QStringLiteral("3 - Delay"));

    // After the move, index 0 holds Reverb, so the id reported is 13 and not the 11 that was added
    // first. The two tabs left are numbered from 1 again.
    w.closeTabAt(0);
    EXPECT_EQ(closed, std::vector<int> {13});
    EXPECT_EQ(tabTexts(w), (QStringList {"1 - Synth", "2 - Delay"}));

    // The tab keeps its place and number while its id changes from 12 to 14 and its title from
    // Delay to Chorus.
    EXPECT_TRUE(w.reassignPluginId(12, 14, QStringLiteral("Chorus")));
    EXPECT_EQ(tabTexts(w), (QStringList {"1 - Synth", "2 - Chorus"}));
}

// Tabs with a negative id stand for plug-ins that have no real id yet. They have a page and a
// place in the list, but they are not offered as the active plug-in, have no tab menu and are not
// reported on closing, until reassignPluginId gives them a positive id.
TEST(PluginContainerWindow, PendingTabsAndReassignment)
{
    PluginContainerWindow w;
    int closedCalls = 0;
    w.tabClosed = [&](int) { ++closedCalls; };
    w.addTab(5, QStringLiteral("Live"), false, nullptr, true);
    // With the last argument true the window makes a loading page. The pointer is kept to check
    // later that the same page object survives the new id.
    auto* page = dynamic_cast<PluginLoadingPage*>(w.addTab(-3, QStringLiteral("Soon"), false, nullptr, true));
    ASSERT_NE(page, nullptr);
    // The pending tab is the current one, yet the answer is 0 and not -3, so callers of
    // activePluginId never get a placeholder id here.
    EXPECT_EQ(w.activePluginId(), 0);
    EXPECT_EQ(w.buildTabMenu(1), nullptr);

    // Refused: no such tab, a zero id, an id another tab has.
    EXPECT_FALSE(w.reassignPluginId(-9, 20, QString()));
    EXPECT_FALSE(w.reassignPluginId(-3, 0, QString()));
    EXPECT_FALSE(w.reassignPluginId(-3, 5, QString()));
    // A refused call must leave the tab as it was; otherwise the accepted call below would no
    // longer find -3.
    EXPECT_EQ(w.tabList()[1].pluginId, -3);

    // Taken before the call, so it is a lower bound for the time the window reads itself. If it is
    // 1000000, the deadline must be at least 1040000, which leaves the plug-in 40 seconds or more
    // from the reassignment.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(w.reassignPluginId(-3, 20, QStringLiteral("Named")));
    EXPECT_EQ(w.activePluginId(), 20);
    EXPECT_GE(w.tabList()[1].loadDeadline, before + 40000);
    // The name reaches the page that is already showing; no new page is made for it.
    EXPECT_EQ(page->name, QStringLiteral("Named"));
    EXPECT_NE(w.buildTabMenu(1), nullptr);

    // A pending tab closes without telling anyone.
    w.addTab(-4, QStringLiteral("Later"), false, nullptr, true);
    w.closeTabForPlugin(-4);
    EXPECT_EQ(closedCalls, 0);
}

// Closing the window as the desktop would also closes each tab, from the last to the first. Ids 1,
// 2 and 3 are therefore reported as 3, 2, 1, and the pending tab at the end is dropped without a
// report.
TEST(PluginContainerWindow, SystemCloseClosesEveryTabLastFirst)
{
    PluginContainerWindow w;
    std::vector<int> closed;
    w.tabClosed = [&](int id) { closed.push_back(id); };
    for (int id : {1, 2, 3})
        w.addTab(id, QStringLiteral("P%1").arg(id), false, nullptr, true);
    w.addTab(-7, QStringLiteral("Pending"), false, nullptr, true);
    // The window is shown first so that the visibility check at the end can tell a closed window
    // from one that never appeared.
    w.show();
    w.close();
    EXPECT_EQ(closed, (std::vector<int> {3, 2, 1}));
    EXPECT_TRUE(w.tabList().isEmpty());
    EXPECT_FALSE(w.isVisible());
}

// A page can be deleted by code other than the window, which then has to drop the tab that pointed
// to it. Such a loss is not a close by the user, so tabClosed stays silent, and losing the last
// page hides the window.
TEST(PluginContainerWindow, PageDestroyedFromOutsideRemovesItsTab)
{
    PluginContainerWindow w;
    int closedCalls = 0;
    w.tabClosed = [&](int) { ++closedCalls; };
    // The widget belongs to the case, and addTab is told so by its third argument. It is made on
    // the heap because it is deleted by hand below.
    auto* editor = new QWidget;
    w.addTab(8, QStringLiteral("Own"), true, editor, false);
    w.addTab(9, QStringLiteral("Other"), false, nullptr, true);
    w.show();
    // Other moves from second to first place, so its label changes from "2 - Other" to "1 -
    // Other". The window stays up because a tab is left.
    delete editor;
    EXPECT_EQ(tabTexts(w), QStringList {"1 - Other"});
    EXPECT_TRUE(w.isVisible());
    // This removes the entry the pointer was read from, so the list is asked afresh afterwards.
    delete w.tabList()[0].page;
    EXPECT_TRUE(w.tabList().isEmpty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closedCalls, 0);
}

// Builds the menu of the same tab twice, first without callbacks and then with all of them.
// Optional entries appear only when their callback is set, while the separators around Close Tab
// do not depend on any.
TEST(PluginContainerWindow, TabMenuItemsFollowTheCallbacks)
{
    PluginContainerWindow w;
    w.addTab(4, QStringLiteral("Comp"), false, nullptr, true);
    // The caller owns the menu. It is declared after the window and so goes before it.
    std::unique_ptr<QMenu> bare(w.buildTabMenu(0));
    EXPECT_EQ(actionTexts(*bare), (QStringList {"Rename Tab...", "---", "---", "Close Tab"}));

    std::vector<std::pair<int, bool>> toggles;
    // This filler and the next one fill submenus, so their entries do not turn up among the top
    // level texts compared below.
    w.trackMenuFiller = [](int, QMenu* m) { m->addAction(QStringLiteral("Not on a track (global)")); };
    w.automationMenuFiller = [](int, QMenu* m) { m->addAction(QStringLiteral("Threshold")); };
    w.separateProcessQuery = [](int id) { return id == 4; };
    w.separateProcessToggled = [&](int id, bool on) { toggles.push_back({id, on}); };
    // Called once for each of three places, told apart by the section number: 0 follows the
    // automation entry, 1 the separate process entry, and 2 comes after Close Tab.
    w.pluginMenuFiller = [](int, QMenu* m, int section) { m->addAction(QStringLiteral("section %1").arg(section)); };
    std::unique_ptr<QMenu> full(w.buildTabMenu(0));
    EXPECT_EQ(actionTexts(*full), (QStringList {"Rename Tab...", "---", "Assign to Track", "Create Automation",
                                                "section 0", "---", "Run in a separate process", "section 1", "---",
                                                "Close Tab", "section 2"}));
    // Index 6 counts the separators at 1 and 5 too.
    QAction* separate = full->actions().at(6);
    // The tick comes from separateProcessQuery, which says yes for id 4.
    EXPECT_TRUE(separate->isChecked());
    // Triggering a ticked entry unticks it first, so the callback hears the new state, false.
    separate->trigger();
    EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>> {{4, false}}));
    saveShot(w, QStringLiteral("editor-page-tab-menu.png"), full.get());

    full->actions().at(9)->trigger(); // Close Tab
    EXPECT_TRUE(w.tabList().isEmpty());
}

// Leading and trailing blanks are cut from what was typed. An empty result, or the plug-in's own
// title, means no custom name: the callback then gets an empty string and the tab shows the title
// again.
TEST(PluginContainerWindow, RenameClearsTheCustomNameForTheTitleOrBlanks)
{
    struct Case
    {
        const char* typed;
        const char* custom;
        const char* tab;
    } cases[] = {
        {"  Lead  ", "Lead", "1 - Lead"},
        {"Synth", "", "1 - Synth"},
        {"   ", "", "1 - Synth"},
    };
    for (const Case& c : cases) {
        PluginContainerWindow w;
        w.addTab(3, QStringLiteral("Synth"), false, nullptr, true);
        // Starting from a custom name shows both that the question is filled with it and that the
        // last two rows really remove it.
        w.setTabCustomName(3, QStringLiteral("Old"));
        // A start value that no row expects, so a callback that never ran is not taken for one
        // that passed an empty name.
        QString renamed = QStringLiteral("(none)");
        w.tabRenamed = [&](int, const QString& name) { renamed = name; };
        // Takes the place of the input dialog, which would wait for a user. The return value says
        // whether the answer was accepted.
        w.askTabName = [&](const QString& start, QString& answer) {
            EXPECT_EQ(start, QStringLiteral("Old"));
            answer = QString::fromUtf8(c.typed);
            return true;
        };
        w.renameTab(0);
        EXPECT_EQ(renamed, QString::fromUtf8(c.custom)) << c.typed;
        EXPECT_EQ(tabTexts(w).at(0), QString::fromUtf8(c.tab));
    }
    PluginContainerWindow w;
    w.addTab(3, QStringLiteral("Synth"), false, nullptr, true);
    bool called = false;
    w.tabRenamed = [&](int, const QString&) { called = true; };
    // Returning false is a cancelled question, after which nothing may be renamed or reported.
    w.askTabName = [](const QString&, QString&) { return false; };
    w.renameTab(0);
    EXPECT_FALSE(called);
}

// Checks the pitch texts in both directions. Below one semitone a value is shown in cents, whole
// semitones have no decimals and the rest have two. 0.004 semitones is 0.4 cents, which rounds to
// "0 cents" without a sign.
TEST(PluginTabTexts, PitchEntryTextsAndParser)
{
    const std::pair<double, const char*> entries[] = {
        {1.5, "+1.50 semitones"}, {-0.25, "-25 cents"}, {2.0, "+2 semitones"},
        {0.004, "0 cents"},       {-1.0, "-1 semitones"}, {0.99, "+99 cents"},
    };
    for (const auto& [v, text] : entries)
        EXPECT_EQ(pluginui::pitchEntryText(v), QString::fromUtf8(text)) << v;

    // Without a unit the size of the number decides: 12 and -24 are read as semitones, 50 and 150
    // as cents, giving 0.5 and 1.5. A unit settles it either way, so "30 st" is 30 semitones and
    // "-30 ct" is -0.3.
    const std::pair<const char*, double> parsed[] = {
        {"150", 1.5}, {"50", 0.5}, {"-24", -24.0}, {"-30 ct", -0.3}, {"150 cents", 1.5}, {"12", 12.0}, {"30 st", 30.0},
    };
    for (const auto& [text, v] : parsed) {
        // None of the rows expects 99, so a parser that reports success without writing a result
        // is caught.
        double out = 99.0;
        EXPECT_TRUE(pluginui::parsePitchText(QString::fromUtf8(text), out)) << text;
        EXPECT_DOUBLE_EQ(out, v) << text;
    }
    double out = 0.0;
    EXPECT_FALSE(pluginui::parsePitchText(QStringLiteral("cents"), out));

    // The knob text keeps two decimals even for whole values, unlike the entry text above.
    EXPECT_EQ(pluginui::pitchKnobText(1.5, 2), QStringLiteral("Pitch +1.50 st   (bend range +/-2, right-click to change)"));
    EXPECT_EQ(pluginui::pitchKnobText(-3.0, 12), QStringLiteral("Pitch -3.00 st   (bend range +/-12, right-click to change)"));
    EXPECT_EQ(pluginui::bendRangeText(1), QStringLiteral("+/- 1 semitone"));
    EXPECT_EQ(pluginui::bendRangeText(2), QStringLiteral("+/- 2 semitones  (MIDI default)"));
    EXPECT_EQ(pluginui::mpeRangeText(48), QStringLiteral("+/- 48 semitones  (MPE default)"));
}

// Drives the pitch menu from inside its own hook. Query callbacks say what the plug-in has now,
// and the setters record what the menu sends back, so both directions can be compared.
TEST(PluginContainerWindow, PitchBoxAndMenu)
{
    PluginContainerWindow w;
    w.addTab(6, QStringLiteral("Keys"), false, nullptr, true);
    std::vector<std::pair<int, int>> bends, pitches;
    std::vector<std::tuple<int, bool, int>> mpe;
    // The tab is already there, so setting the callbacks has to refresh the box for it at once:
    // the checks below find it shown with range 7.
    w.setPitchCallbacks([](int, int& cents, int& range) { cents = 150; range = 7; return true; },
                        [&](int id, int cents) { pitches.push_back({id, cents}); },
                        [&](int id, int n) { bends.push_back({id, n}); });
    EXPECT_FALSE(w.pitchBox()->isHidden());
    EXPECT_EQ(w.bendRange, 7);
    // 36 is none of the fixed MPE choices, which makes the submenu show it as an extra entry in
    // front of them.
    w.setMpeCallbacks([](int, bool& on, int& range) { on = true; range = 36; return true; },
                      [&](int id, bool on, int range) { mpe.push_back({id, on, range}); });
    QStringList texts, subTexts;
    bool subEnabled = false;
    // The menu is at hand only while this hook runs, so reading, triggering and the picture all
    // happen here and the results are kept for the checks after it.
    w.pitchMenuShown = [&](QMenu* menu) {
        texts = actionTexts(*menu);
        for (QAction* a : menu->actions()) {
            // The note goes to the end of the list that was already read. The tick on 7 is looked
            // at before the loop reaches 12 and changes the range.
            if (a->isChecked() && a->text().startsWith(QLatin1String("+/- 7")))
                texts << QStringLiteral("(7 checked)");
            if (a->text() == QLatin1String("+/- 12 semitones"))
                a->trigger();
            // In the submenu the first entry only states the plug-in's own range, ticked but not
            // selectable, so the choices start at index 1 and 48 is at index 3.
            if (QMenu* sub = a->menu()) {
                subEnabled = sub->isEnabled();
                subTexts = actionTexts(*sub);
                EXPECT_FALSE(sub->actions().at(0)->isEnabled());
                EXPECT_TRUE(sub->actions().at(0)->isChecked());
                sub->actions().at(3)->trigger(); // 48
            }
        }
        saveShot(w, QStringLiteral("editor-page-pitch-menu.png"), menu);
    };
    w.openPitchMenu(QPoint(0, 0));
    EXPECT_EQ(texts, (QStringList {"Pitch bend range of this plugin", "Set the same range inside the plugin", "---",
                                   "+/- 1 semitone", "+/- 2 semitones  (MIDI default)", "+/- 3 semitones",
                                   "+/- 4 semitones", "+/- 7 semitones", "+/- 12 semitones", "+/- 24 semitones", "---",
                                   "Play each note's own bend, pressure and slide (MPE)", "MPE bend range",
                                   "(7 checked)"}));
    EXPECT_TRUE(subEnabled);
    EXPECT_EQ(subTexts, (QStringList {"+/- 36 semitones  (set in the plug-in)", "+/- 12 semitones", "+/- 24 semitones",
                                      "+/- 48 semitones  (MPE default)", "+/- 96 semitones"}));
    EXPECT_EQ(bends, (std::vector<std::pair<int, int>> {{6, 12}}));
    // The window takes over the new range itself instead of waiting for the query, which would
    // still answer 7.
    EXPECT_EQ(w.bendRange, 12);
    EXPECT_EQ(mpe, (std::vector<std::tuple<int, bool, int>> {{6, true, 48}}));

    // A pending tab hides the box.
    w.addTab(-2, QStringLiteral("Pending"), false, nullptr, true);
    EXPECT_TRUE(w.pitchBox()->isHidden());
}

// With no expected wait the page shows a plain sentence; otherwise it counts down. At 8500 of
// 10000 ms, 1500 ms are left and shown as 2 seconds; one millisecond later it says "Almost there".
// A missing name becomes "Plugin" or "This plug-in", depending on the sentence.
TEST(PluginPages, LoadingMessages)
{
    struct Case
    {
        const char* name;
        qint64 expected, clock;
        const char* text;
    } cases[] = {
        {"", 0, 0, "Plugin is loading, its GUI will appear momentarily."},
        {"Dexed", 0, 0, "Dexed is loading, its GUI will appear momentarily."},
        {"Dexed", 10000, 0, "Morvellan was getting Dexed ready in the background.\nAbout 10 seconds left. You can keep working."},
        {"", 10000, 8500, "Morvellan was getting This plug-in ready in the background.\nAbout 2 seconds left. You can keep working."},
        {"Dexed", 10000, 8501, "Morvellan was getting Dexed ready in the background. Almost there."},
    };
    for (const Case& c : cases) {
        PluginLoadingPage page(nullptr, QString::fromUtf8(c.name));
        page.expectedWait = c.expected;
        // Sets the elapsed time by hand, so the exact change between 8500 and 8501 can be tested
        // without waiting.
        page.clockOverride = c.clock;
        EXPECT_EQ(page.message(), QString::fromUtf8(c.text)) << c.clock;
    }
}

// Replaces loading pages with the pages for a missing editor, a failed start and a crash. Ids 21
// to 25 sit at tab indexes 0 to 4, and the checks by index below count on that.
TEST(PluginPages, NoEditorAndCrashPagesOfferTheRightButtons)
{
    PluginContainerWindow w;
    w.addTab(21, QStringLiteral("Meter"), false, nullptr, true);
    w.addTab(22, QStringLiteral("Sleepy"), false, nullptr, true);
    w.addTab(23, QStringLiteral("Crashy"), false, nullptr, true);
    w.addTab(24, QStringLiteral("Alone"), false, nullptr, true);
    w.addTab(25, QStringLiteral("Bare"), false, nullptr, true);

    // Without an automation filler no button and no automation sentence.
    auto* bare = dynamic_cast<PluginNoEditorPage*>(w.showWithoutEditor(25, PluginNoEditorPage::NoWindow));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->automateButton(), nullptr);
    EXPECT_EQ(bare->bodyText(), QStringLiteral("It is loaded and works as usual; it just doesn't come with any controls "
                                               "to show here."));

    std::vector<int> filled;
    w.automationMenuFiller = [&](int id, QMenu*) { filled.push_back(id); }; // no settings: the menu stays empty
    auto* none = dynamic_cast<PluginNoEditorPage*>(w.showWithoutEditor(21, PluginNoEditorPage::NoWindow));
    ASSERT_NE(none, nullptr);
    // The tab now counts as a placeholder and no longer as loading, which is also why a second
    // request for it below returns the same page.
    EXPECT_TRUE(w.tabList()[0].placeholder);
    EXPECT_FALSE(w.tabList()[0].loading);
    EXPECT_EQ(none->titleText(), QStringLiteral("Meter has no window of its own"));
    ASSERT_NE(none->automateButton(), nullptr);
    EXPECT_TRUE(none->bodyText().endsWith(QLatin1String(" You can still change its settings with automation.")));
    none->automateButton()->click();
    EXPECT_EQ(filled, std::vector<int> {21});
    // A placeholder stays as it is.
    EXPECT_EQ(w.showWithoutEditor(21, PluginNoEditorPage::NotStarted), none);
    w.tabBar()->setCurrentIndex(0);
    saveShot(w, QStringLiteral("editor-page-no-editor.png"));

    auto* sleepy = dynamic_cast<PluginNoEditorPage*>(w.showWithoutEditor(22, PluginNoEditorPage::NotStarted));
    ASSERT_NE(sleepy, nullptr);
    // A plug-in that never started has nothing to automate, so the button is missing although the
    // filler is set by now.
    EXPECT_EQ(sleepy->automateButton(), nullptr);
    EXPECT_EQ(sleepy->titleText(), QStringLiteral("Sleepy did not finish starting"));
    w.tabBar()->setCurrentIndex(1);
    saveShot(w, QStringLiteral("editor-page-not-started.png"));

    int separate = 0, closes = 0;
    // The flag asks for the separate process button, and the two callbacks belong to that button
    // and to Close.
    ASSERT_TRUE(w.showCrashedPage(23, QStringLiteral("SIGSEGV (0xb) in libcrashy.so"), true, [&] { ++separate; },
                                  [&] { ++closes; }));
    auto* crashed = dynamic_cast<PluginCrashedPage*>(w.tabList()[2].page);
    ASSERT_NE(crashed, nullptr);
    EXPECT_EQ(crashed->titleText(), QStringLiteral("Crashy crashed while loading"));
    ASSERT_NE(crashed->separateButton(), nullptr);
    EXPECT_EQ(crashed->separateButton()->text(), QStringLiteral("Load in a Separate Process"));
    w.tabBar()->setCurrentIndex(2);
    // Button positions exist only after the layout has run, hence the resize, the show and one
    // round of events before they are compared.
    w.resize(900, 640);
    w.show();
    QApplication::processEvents();
    // QRect::right() is the last pixel inside, so adding 1 gives the edge and 8 the gap. A button
    // at x 100 with width 150 has right() 249, which puts Close at 258.
    EXPECT_EQ(crashed->closeButton()->x(), crashed->separateButton()->geometry().right() + 1 + 8);
    EXPECT_EQ(crashed->closeButton()->y(), crashed->separateButton()->y());
    crashed->separateButton()->click();
    // The button only calls back; the page does not close its tab. Index 3 is therefore still id
    // 24 further down.
    crashed->closeButton()->click();
    EXPECT_EQ(separate, 1);
    EXPECT_EQ(closes, 1);
    saveShot(w, QStringLiteral("editor-page-crashed-offer.png"));

    // An empty detail text and empty callbacks are accepted when nothing is offered.
    ASSERT_TRUE(w.showCrashedPage(24, QString(), false, {}, {}));
    auto* alone = dynamic_cast<PluginCrashedPage*>(w.tabList()[3].page);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->separateButton(), nullptr);
    EXPECT_EQ(alone->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(alone->bodyText().endsWith(QLatin1String("check with its maker for an update.")));
    w.tabBar()->setCurrentIndex(3);
    saveShot(w, QStringLiteral("editor-page-crashed.png"));

    // Unknown ids and own widgets get no page.
    EXPECT_FALSE(w.showCrashedPage(99, QString(), false, {}, {}));
    auto* own = new QWidget;
    w.addTab(26, QStringLiteral("Own"), true, own, false);
    EXPECT_FALSE(w.showCrashedPage(26, QString(), false, {}, {}));
    EXPECT_EQ(w.showWithoutEditor(26, PluginNoEditorPage::NoWindow), nullptr);
}

// Takes one picture for each state of the loading page. Elapsed 3000 of 10000 ms leaves 7 seconds
// to count down, and 9000 leaves 1000 ms, which is under the limit for "Almost there".
TEST(PluginPages, LoadingPagePictures)
{
    const std::pair<qint64, const char*> shots[] = {{0, "start"}, {3000, "10-seconds"}, {9000, "almost"}};
    for (const auto& [clock, name] : shots) {
        PluginContainerWindow w;
        auto* page = dynamic_cast<PluginLoadingPage*>(w.addTab(30, QStringLiteral("Dexed"), false, nullptr, true));
        ASSERT_NE(page, nullptr);
        page->expectedWait = clock ? 10000 : 0;
        page->clockOverride = clock ? clock : 1200;
        saveShot(w, QStringLiteral("editor-page-loading-%1.png").arg(QString::fromLatin1(name)));
    }
}

// With the last two arguments empty and false, addTab makes a native surface instead of a loading
// page. Offscreen it gets no cover to be revealed from under.
TEST(PluginContainerWindow, NoRevealCoverOffscreen)
{
    PluginContainerWindow w;
    QWidget* surface = w.addTab(40, QStringLiteral("Native"), false, nullptr, false);
    ASSERT_NE(dynamic_cast<NativePluginSurface*>(surface), nullptr);
    EXPECT_EQ(w.revealCoverFor(surface), nullptr);
}

// The picture is judged from a grid of sample points, not from every pixel, so something drawn
// between them goes unseen. A sampled colour value has to be above 10 to count as painted.
TEST(PluginPages, PaintedPictureSamples)
{
    const int w = 100, h = 60, stride = w * 4;
    std::vector<std::uint8_t> pixels(std::size_t(h) * stride, 0);
    auto at = [&](int x, int y) { return pixels.data() + std::size_t(y) * stride + std::size_t(x) * 4; };
    EXPECT_FALSE(pluginui::picturePainted(pixels.data(), w, h, stride));
    at(0, 0)[2] = 200; // between the sample points
    EXPECT_FALSE(pluginui::picturePainted(pixels.data(), w, h, stride));
    // Integer division gives x 900 / 24 = 37 and y 60 / 24 = 2. The factors 9 and 1 are twice the
    // column or row plus one, which puts each sample in the middle of its cell.
    const int sx = 9 * w / 24, sy = 1 * h / 24; // sample column 4, row 0
    at(sx, sy)[1] = 10;
    EXPECT_FALSE(pluginui::picturePainted(pixels.data(), w, h, stride));
    // 10 was still taken as blank just above; 11 is the first value that counts.
    at(sx, sy)[1] = 11;
    EXPECT_TRUE(pluginui::picturePainted(pixels.data(), w, h, stride));
    at(sx, sy)[3] = 0;
    EXPECT_FALSE(pluginui::picturePainted(pixels.data(), 7, h, stride)); // too narrow to judge
}
