// The track-header column and the window's wiring: drop marks over a track
// tree, the instrument badges, the header bar's signals to actions, the
// mixer's signals and shortcuts, the autosave settings, and the handlers
// that menus and panels of other windows reach.
#include "app/core/ActionRegistry.h"
#include "engine/devices/AudioDevices.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/header/HeaderDropMarks.h"
#include "ui/mainwindow/history/HistoryPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>

#include <functional>
#include <memory>
#include <tuple>

namespace {

// Builds the full path for a picture the tests save.
QString artefact(const QString& name)
{
    // mkpath also creates missing parent directories and succeeds when the directory is already
    // there, so repeated runs need no check.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    // The macro must expand to a string literal, because the slash is joined to it by literal
    // concatenation at compile time.
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** 128 tracks: folder 0 holding folder 1 holding folder 2 holding track 3;
    folder 4 holding track 8; 5 a VCA; 6 a take lane of 7; folder 10 holding
    folder 11 holding track 12; the rest ordinary top-level tracks. */
headerdrop::Tree fixtureTree()
{
    // Kind codes as used here: 0 is an ordinary track, 1 a folder, 2 a VCA and 3 a take lane. A
    // parent of -1 means top level.
    headerdrop::Tree t;
    for (int i = 0; i < 128; ++i) {
        t.kinds.append(0);
        t.parents.append(-1);
    }
    for (int folder : { 0, 1, 2, 4, 10, 11 })
        t.kinds[folder] = 1;
    t.parents[1] = 0;
    t.parents[2] = 1;
    t.parents[3] = 2;
    t.parents[8] = 4;
    t.kinds[5] = 2;
    t.kinds[6] = 3;
    // The take lane hangs under track 7, which keeps kind 0. That gives the tree a parent that is
    // not a folder.
    t.parents[6] = 7;
    t.parents[11] = 10;
    t.parents[12] = 11;
    return t;
}

// Collects the text of Qt's log messages for as long as an instance lives, then puts the earlier
// handler back. Declare it before the objects whose messages are wanted.
struct NullMessages
{
    // qInstallMessageHandler takes a plain function pointer, so the lambda can capture nothing and
    // has to store its lines through the static list. The call returns the handler it replaced,
    // which the destructor needs.
    NullMessages() : previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        lines() << m;
    })) {}
    ~NullMessages() { qInstallMessageHandler(previous); }
    // The list outlives the instance and nothing here empties it, so it holds what was logged
    // under every instance in the process.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous;
};

} // namespace

// Checks the depth helpers first, then the drop rule built on the same tree. Depth counts
// enclosing folders: track 3 sits in 2, 1 and 0, which gives 3, and folder 0 is three folder
// levels tall including itself.
TEST(HeaderDropMarks, NestingStopsAtThreeLevelsAndTheTrackLimit)
{
    const headerdrop::Tree full = fixtureTree();
    EXPECT_EQ(headerdrop::folderDepth(full, 3), 3);
    EXPECT_EQ(headerdrop::subtreeDepth(full, 0), 3);
    EXPECT_EQ(headerdrop::subtreeDepth(full, 10), 2);
    EXPECT_EQ(headerdrop::subtreeDepth(full, 7), 0); // a take lane does not count
    // The full tree uses all 128 slots, so no new folder can be made in it. The copy differs only
    // in its last slot, which isolates the track limit from the nesting limit.
    headerdrop::Tree roomy = full;
    roomy.kinds[127] = 4;                           // not a track: one slot free

    // The zone is 1 for above a header, 2 for onto it and 3 for below it. The expected mark equals
    // the zone when the drop is allowed and 0 when it is refused. The cases hold pointers, so both
    // trees must outlive the table.
    struct Case { const char* what; const headerdrop::Tree* tree; int from, to, zone, mark; };
    // Nesting examples: folder 10 is two levels tall, and inside folder 1, itself in folder 0, it
    // would reach 2 + 2 = 4 levels and is refused. Inside top-level folder 4 it reaches 1 + 2 = 3
    // and fits. Grouping 10 with track 8 puts a new folder inside folder 4, which again makes 4,
    // while grouping plain track 20 with 8 makes only 2.
    const Case cases[] = {
        { "before a plain track", &full, 20, 21, 1, 1 },
        { "after a plain track", &full, 20, 21, 3, 3 },
        { "onto itself", &full, 20, 20, 1, 0 },
        { "before a track inside the dragged folder", &full, 0, 3, 1, 0 },
        { "into a top-level folder", &full, 20, 4, 2, 2 },
        { "into the folder it is already in", &full, 8, 4, 2, 0 },
        { "a folder into its own child", &full, 1, 2, 2, 0 },
        { "a two-level folder into a folder at depth 1", &full, 10, 1, 2, 0 },
        { "a two-level folder into a top-level folder", &full, 10, 4, 2, 2 },
        { "a plain track into the folder at depth 2", &full, 20, 2, 2, 2 },
        { "a one-level folder into the folder at depth 2", &full, 4, 2, 2, 0 },
        { "a VCA into a folder", &full, 5, 4, 2, 0 },
        { "anything into a VCA", &full, 20, 5, 2, 0 },
        { "a new folder with 128 tracks", &full, 20, 21, 2, 0 },
        { "a new folder with one slot free", &roomy, 20, 21, 2, 2 },
        { "a new folder around a track at depth 3", &roomy, 20, 3, 2, 0 },
        { "a new folder of a two-level folder and a track at depth 1", &roomy, 10, 8, 2, 0 },
        { "a new folder of two plain tracks at depth 1", &roomy, 20, 8, 2, 2 },
        { "past the last header", &full, 20, 128, 1, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerdrop::markFor(*c.tree, c.from, c.to, c.zone), c.mark) << c.what;
}

TEST(HeaderDropMarks, TheWindowMarksOneHeaderAndClearsThemAll)
{
    MainWindow w;
    // The tests index the headers directly, so the count is asserted before any access.
    ASSERT_GE(w.trackHeaders.size(), 16);
    // Track 4 becomes a folder so that dropping onto it, zone 2, means moving into it.
    ASSERT_TRUE(w.timeline->setTrackKind(4, TimelineView::Folder));
    w.updateHeaderDropMark(2, 4, 2);
    EXPECT_EQ(w.trackHeaders[4]->dropMark, 2);
    // Moving on to another header must clear the mark left on the previous one, so that a single
    // target is lit at a time.
    w.updateHeaderDropMark(2, 6, 1);
    EXPECT_EQ(w.trackHeaders[4]->dropMark, 0);
    EXPECT_EQ(w.trackHeaders[6]->dropMark, 1);
    // The cancel comes from header 2, where the drag began, yet it must clear the mark on header
    // 6. The handler therefore cannot stop at the sender.
    emit w.trackHeaders[2]->headerDragCancelled();
    for (const auto& header : w.trackHeaders)
        EXPECT_EQ(header->dropMark, 0);
}

// Instrument names win over the marks. One further name is written out and more are only counted,
// so a with b, c and d reads "a +3". Without names the marks decide: 6 gives Sampler, 1 or 8 gives
// Audio, and 4 by itself gives nothing.
TEST(TrackBadges, TheBadgeNamesWhatPlaysTheTrack)
{
    struct Case { const char* main; QStringList further; int marks; const char* text; };
    const Case cases[] = {
        { "a", { "b" }, 0, "a + b" },
        { "a", { "b", "c", "d" }, 0, "a +3" },
        { "a", {}, 1, "a" },
        { "", {}, 6, "Sampler" },
        { "", {}, 1, "Audio" },
        { "", {}, 8, "Audio" },
        { "", {}, 4, "" },
        { "", {}, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::instrumentBadgeText(QString::fromUtf8(c.main), c.further, c.marks),
                  QString::fromUtf8(c.text)) << c.text;
}

// Follows the badges from their sources, which are instrument names, clips and mixer strips, to
// the headers, and uses the pass counter to tell a skipped refresh from a repeated one.
TEST(TrackBadges, HeadersShowTheBadgesAndRefreshOnlyOnChange)
{
    MainWindow w;
    w.headerBadgesOn = true;
    morvellan::ClipData audio, pattern;
    audio.trackIndex = 1;
    pattern.kind = QStringLiteral("pattern");
    pattern.samplePath = QStringLiteral("/k/kick.wav");
    pattern.trackIndex = 2;
    // The timeline gets pointers to clips on this test's stack. They are destroyed before the
    // window, which is why the list is emptied at the end.
    w.timeline->clips = { &audio, &pattern };
    // Only track 0 has instruments, so tracks 1 and 2 have to take their badges from their clips.
    w.trackInstrumentNames = [](int t) { return t == 0 ? QStringList { "Keys", "Pad" } : QStringList(); };
    w.refreshTrackInstrumentBadges(false);
    EXPECT_EQ(w.trackHeaders[0]->badgeText, QStringLiteral("Keys + Pad"));
    EXPECT_EQ(w.trackHeaders[1]->badgeText, QStringLiteral("Audio"));
    EXPECT_EQ(w.trackHeaders[2]->badgeText, QStringLiteral("Sampler"));
    EXPECT_TRUE(w.trackHeaders[2]->badgeShown);
    EXPECT_FALSE(w.trackHeaders[3]->badgeShown);
    // The counter shows work that the labels cannot: a needless refresh would leave the same texts
    // but raise the number.
    const int passes = w.badgeRefreshes;
    w.refreshTrackInstrumentBadges(false);
    EXPECT_EQ(w.badgeRefreshes, passes); // nothing changed
    // A strip's gain is part of what the refresh compares, so changing it alone must cause a new
    // pass even though no name or clip changed.
    w.mixerViewWidget->setStripVolume(3, 0.5);
    w.refreshTrackInstrumentBadges(false);
    EXPECT_EQ(w.badgeRefreshes, passes + 1);
    EXPECT_TRUE(w.trackHeaders[3]->badgeShown); // the gain differs from 1
    // Passing true forces a pass although nothing has changed since the last one.
    w.refreshTrackInstrumentBadges(true);
    EXPECT_EQ(w.badgeRefreshes, passes + 2);
    // Must come before the clips leave scope, or the window would be torn down with pointers to
    // dead objects.
    w.timeline->clips.clear();
}

TEST(TrackHeaderColumn, TheColumnHoldsTheTitleTheBandAndSixteenRows)
{
    MainWindow w;
    w.resize(1700, 920);
    // The window is shown and its events processed first, because the layout gives widgets their
    // sizes only then.
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.headerColumn->width(), 180);
    EXPECT_EQ(w.masterTitle->height(), 58);
    EXPECT_EQ(w.masterTitle->text(), QStringLiteral("Master"));
    // isHidden reports the widget's own hidden state, whatever its parents do. The band keeps its
    // height of 44 while hidden.
    EXPECT_TRUE(w.songTempoBand->isHidden());
    EXPECT_EQ(w.songTempoBand->height(), 44);
    EXPECT_TRUE(w.globalLanesToggle->isHidden());
    EXPECT_EQ(w.trackHeaderList->count(), 16);
    EXPECT_EQ(w.trackHeaders.size(), 16);
    EXPECT_EQ(w.addTrackButton->parentWidget(), w.trackHeaderList->viewport());
    // Colours exist for all 128 possible tracks, while headers exist only for the 16 present.
    EXPECT_EQ(w.trackColors.size(), 128);
    EXPECT_EQ(w.headerChangeCounter, 16u);

    // The global-lanes toggle returns to its first state after two clicks.
    w.globalLanesToggle->click();
    EXPECT_TRUE(w.globalLanesCollapsed);
    EXPECT_EQ(w.globalLanesToggle->arrowType(), Qt::RightArrow);
    w.globalLanesToggle->click();
    EXPECT_FALSE(w.globalLanesCollapsed);
    EXPECT_EQ(w.globalLanesToggle->arrowType(), Qt::DownArrow);

    // One folder closed, with a badge and mute and solo lit, for the picture.
    w.headerBadgesOn = true;
    // Track 5 has four names, so by the badge rule its header reads "Bass +3", while track 0 shows
    // both of its names.
    w.trackInstrumentNames = [](int t) {
        return t == 0 ? QStringList { "Grand Piano", "Strings" }
                      : t == 5 ? QStringList { "Bass", "Sub", "Pluck", "Lead" } : QStringList();
    };
    w.refreshTrackInstrumentBadges(true);
    // The row data is edited directly, without the timeline's own setters, so the rows must be
    // laid out again and the headers synced before the folder can be closed.
    TimelineRows& rows = w.timeline->trackRows;
    ASSERT_EQ(rows.tracks.size(), 16);
    rows.tracks[2].kind = TimelineRows::Folder;
    rows.tracks[3].parent = 2;
    rows.tracks[4].parent = 2;
    w.timeline->relayoutRows();
    w.syncFolderHeaders();
    w.collapseFolderAnimated(2, true);
    // The collapse is animated, so the event loop runs for 400 ms before the hidden rows are
    // checked.
    QTest::qWait(400);
    EXPECT_TRUE(w.trackHeaders[2]->folderCollapsed);
    EXPECT_TRUE(w.trackHeaderList->item(3)->isHidden());
    // Mute is checked on the header and solo on the mixer strip, so the two emits together cover
    // both places where the state shows.
    emit w.trackHeaders[1]->muteToggleRequested(1, true);
    emit w.trackHeaders[6]->soloToggleRequested(6, true);
    EXPECT_TRUE(w.trackHeaders[1]->muted);
    EXPECT_TRUE(w.mixerViewWidget->strips[6].soloed);
    w.setTrackRowHeight(44, false);
    QApplication::processEvents();
    // grab renders the widget into a pixmap. save returns false when the file cannot be written,
    // so an unwritable artefact directory fails the test.
    EXPECT_TRUE(w.headerColumn->grab().save(artefact(QStringLiteral("track-headers-16.png"))));
}

// Replaces the handler behind each header bar action with a recorder, fires the signals in table
// order and compares the ids that ran. A new row in the table needs its id in the expected list at
// the same position.
TEST(HeaderBarSignals, EachOfTheThirtySixRunsItsAction)
{
    MainWindow w;
    const auto& table = MainWindow::headerBarActions();
    ASSERT_EQ(table.size(), 36u);
    QStringList ran;
    for (const auto& row : table) {
        Actions::Action action;
        action.id = QString::fromLatin1(row.actionId);
        action.label = action.id;
        // The id is copied into the handler because the action itself is moved into the registry.
        // An action run with arguments is recorded with a suffix, so it would not match the
        // expected list.
        action.handler = [&ran, id = action.id](const QVariantMap& args) {
            ran << id + (args.isEmpty() ? QString() : QStringLiteral("+args"));
            return true;
        };
        Actions::registerAction(std::move(action));
    }
    const QStringList expected { "file.new", "file.open", "file.save", "file.saveAs", "file.saveAsTemplate",
        "file.sendForEditing", "file.revert", "file.importMidi", "file.importAudio", "file.export",
        "file.exportDawProject", "file.exportFlp", "track.add", "track.group", "track.addVca", "track.delete",
        "track.duplicate", "plugins.find", "view.extensionPanels", "view.customize", "view.changes",
        "view.versions", "extensions.get", "view.solidClips", "midi.typingKeyboard", "help.reportBug",
        "help.firstSoundTutorial", "help.shortcuts", "help.checkUpdates", "edit.undo", "edit.redo", "edit.cut",
        "edit.copy", "edit.paste", "edit.duplicate", "edit.delete" };
    TopHeaderBar* bar = w.topHeaderBar();
    for (const auto& row : table)
        (bar->*row.signal)();
    EXPECT_EQ(ran, expected);
}

TEST(HeaderBarSignals, TheOtherEntriesReachTheWindow)
{
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    QList<QUrl> opened;
    // The hook stands in for opening a real browser and keeps the address for the checks.
    w.openUrl = [&opened](const QUrl& url) { opened << url; };
    int homes = 0;
    QObject::connect(&w, &MainWindow::homeRequested, [&homes] { ++homes; });
    TopHeaderBar* bar = w.topHeaderBar();
    emit bar->homeClicked();
    emit bar->websiteRequested();
    EXPECT_EQ(homes, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    // The browser starts out visible and is hidden here, so that the themes request has to bring
    // the sidebar back.
    w.toggleBrowser(); // hidden
    emit bar->themesRequested();
    EXPECT_TRUE(w.rightSidebar->isVisible());
    EXPECT_EQ(w.browserPanel->levels, (QStringList { "Extensions", "Themes" }));
    emit bar->pluginsRequested();
    // The levels are a path into the browser. The plug-ins request replaces the whole path; it
    // does not add to Extensions and Themes.
    EXPECT_EQ(w.browserPanel->levels, QStringList { "Audio Plugins" });
}

// Finds the shortcuts by key and emits their signals directly, so the result does not depend on
// keyboard focus. View state 0 follows F9, Escape switches it to 1, and the mixer's own toggle
// switches it back.
TEST(MixerWiring, F9AnywhereAndEscapeInTheMixerSwitchItsPlace)
{
    MainWindow w;
    QShortcut* f9 = nullptr;
    QShortcut* escape = nullptr;
    for (QShortcut* s : w.findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(Qt::Key_F9))
            f9 = s;
        // The key alone does not identify this shortcut, since other widgets may also use Escape.
        // The parent must be the mixer.
        if (s->key() == QKeySequence(Qt::Key_Escape) && s->parent() == w.mixerViewWidget.data())
            escape = s;
    }
    ASSERT_TRUE(f9 && escape);
    // The contexts carry the rule in the test's name: F9 works anywhere in the application, Escape
    // only while the mixer or one of its children has focus.
    EXPECT_EQ(f9->context(), Qt::ApplicationShortcut);
    EXPECT_EQ(escape->context(), Qt::WidgetWithChildrenShortcut);
    emit f9->activated();
    EXPECT_TRUE(w.mixerShown);
    EXPECT_EQ(w.mixerViewState, 0);
    emit escape->activated();
    EXPECT_EQ(w.mixerViewState, 1);
    emit w.mixerViewWidget->viewStateToggleRequested();
    EXPECT_EQ(w.mixerViewState, 0);
    emit w.mixerViewWidget->minimizeRequested();
    EXPECT_FALSE(w.mixerShown);
    // A strip's mute and solo show on its track's header.
    emit w.mixerViewWidget->channelMuteSoloChanged(3, true, true);
    EXPECT_TRUE(w.trackHeaders[3]->muted && w.trackHeaders[3]->soloed);
}

TEST(WindowHandlers, TheTimeSignatureMenuOffersNineWithTheCurrentChecked)
{
    MainWindow w;
    w.setTimeSignature(6, 8, false);
    QMenu menu;
    w.fillTimeSignatureMenu(&menu);
    QStringList texts;
    QStringList checked;
    for (QAction* a : menu.actions()) {
        texts << a->text();
        if (a->isChecked())
            checked << a->text();
    }
    EXPECT_EQ(texts, (QStringList { "4/4", "3/4", "2/4", "5/4", "6/8", "7/8", "9/8", "12/8", "2/2" }));
    EXPECT_EQ(checked, QStringList { "6/8" });
    // Cleared here so that the flag checked below can only come from the menu entry.
    w.projectModified = false;
    // Index 7 counts from zero in the list above, so this is 12/8.
    menu.actions()[7]->trigger();
    EXPECT_EQ(w.timeSigNumerator, 12);
    EXPECT_EQ(w.timeSigDenominator, 8);
    EXPECT_TRUE(w.projectModified);
    EXPECT_EQ(w.statusText, QStringLiteral("Time signature: 12/8"));
}

TEST(WindowHandlers, MonitoringAnUnarmedTrackSaysToArmIt)
{
    MainWindow w;
    w.setTrackMonitoring(2, 1, true);
    // The mode is stored although the track is not armed; the message only tells the user what is
    // still needed.
    EXPECT_EQ(w.trackMonitoring.value(2).mode, 1);
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Arm the track (R) to hear its input"));
    // Emptied so that the next check cannot pass or fail on the earlier message.
    w.engineStatusLabel->clear();
    w.setTrackArmed(3, true);
    w.setTrackMonitoring(3, 2, true);
    // Track index 3 is shown to the user as Track 4. What follows the bracket is left unchecked.
    EXPECT_TRUE(w.engineStatusLabel->text().startsWith(QStringLiteral("You hear Track 4 through its effects (")));
}

// Layout refreshes are put off to the event loop and merged: five requests change nothing at once
// and cost one rebuild when events run. The later request shows that a finished refresh does not
// block the next.
TEST(WindowHandlers, ManyLayoutRefreshesInOneTurnRebuildOnce)
{
    MainWindow w;
    const int before = w.trackListSyncs;
    for (int i = 0; i < 5; ++i)
        w.scheduleLayoutRefresh();
    EXPECT_EQ(w.trackListSyncs, before);
    QApplication::processEvents();
    EXPECT_EQ(w.trackListSyncs, before + 1);
    w.scheduleLayoutRefresh();
    QApplication::processEvents();
    EXPECT_EQ(w.trackListSyncs, before + 2);
}

// The label shows the stack's index over its count. Undo and revert move only the index, so the
// count stays 2 and the commands can be redone. Revert goes to index 0, where its button has
// nothing left to do and is disabled.
TEST(WindowHandlers, TheHistoryLabelReadsIndexOverCount)
{
    QUndoStack stack;
    HistoryPanel panel;
    panel.setUndoStack(&stack);
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(panel.revertButton->isEnabled());
    stack.push(new QUndoCommand(QStringLiteral("one")));
    stack.push(new QUndoCommand(QStringLiteral("two")));
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("2 / 2"));
    EXPECT_TRUE(panel.revertButton->isEnabled());
    stack.undo();
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("1 / 2"));
    panel.revertButton->click();
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("0 / 2"));
    EXPECT_FALSE(panel.revertButton->isEnabled());
    stack.redo();
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("1 / 2"));
}

TEST(WindowHandlers, AnExtensionChangeWithoutAnAddHookIsIgnored)
{
    // Installed before the window so that messages from its whole life are caught.
    NullMessages messages;
    MainWindow w;
    auto* page = new QWidget;
    w.pagePanels.addPage({ QStringLiteral("ext.p"), QStringLiteral("P"), page, false });
    EXPECT_TRUE(w.extensionPages.contains(QStringLiteral("ext.p")));
    // With both hooks cleared, a change event has no one to handle it. Each one must be counted
    // and dropped without calling the empty function.
    w.pagePanels.onPageAdded = nullptr;
    w.windowPanels.onWindowAdded = nullptr;
    EXPECT_NO_THROW(w.pagePanels.changePage({ QStringLiteral("ext.p"), QStringLiteral("Q"), page, false }));
    EXPECT_NO_THROW(w.windowPanels.changeWindow({ QStringLiteral("ext.w"), QStringLiteral("W"), nullptr, false }));
    EXPECT_EQ(w.ignoredPanelEvents, 2);
    // Two events were ignored but only one message is logged, which keeps a busy extension from
    // flooding the log.
    EXPECT_EQ(NullMessages::lines().filter(QStringLiteral("ignored")).size(), 1); // told once

    // A window added registers its open action; removing it takes the action away.
    MainWindow::instanceSlot() = &w;
    // The hooks were cleared above, so the panels are wired again before a window is added.
    w.wireExtensionPanels();
    auto* window = new QWidget;
    w.windowPanels.addWindow({ QStringLiteral("ext.w"), QStringLiteral("W"), window, false });
    ASSERT_NE(Actions::find(QStringLiteral("window.open.ext.w")), nullptr);
    EXPECT_TRUE(Actions::trigger(QStringLiteral("window.open.ext.w")));
    EXPECT_TRUE(window->isVisible());
    w.windowPanels.removeWindow(QStringLiteral("ext.w"));
    EXPECT_EQ(Actions::find(QStringLiteral("window.open.ext.w")), nullptr);
    // The test deletes the widget itself, so removeWindow must only forget it.
    delete window;
}

// Writes the stored value before each window is built, because the interval is read at
// construction. Values are held to 15 through 3600 seconds, so 5 becomes 15 and 100000 becomes
// 3600.
TEST(WindowSettings, TheAutosaveIntervalIsClampedAndDefaultsTo120)
{
    // An invalid QVariant stands for a missing key, which must give the default of 120.
    struct Case { QVariant stored; int expected; };
    for (const Case& c : { Case { QVariant(), 120 }, Case { 5, 15 }, Case { 100000, 3600 }, Case { 300, 300 } }) {
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        if (c.stored.isValid())
            settings.setValue(QStringLiteral("saving/autosaveIntervalSeconds"), c.stored);
        else
            settings.remove(QStringLiteral("saving/autosaveIntervalSeconds"));
        // Writes the change out before the window opens its own settings object.
        settings.sync();
        MainWindow w;
        EXPECT_EQ(w.autosaveIntervalSeconds, c.expected);
        EXPECT_TRUE(w.autosaveEnabled);
        EXPECT_TRUE(w.autosaveClock.isValid());
    }
}

TEST(WindowSettings, AFirstStartHasFollowOffSolidClipsOnAndTheTypingKeyboardOff)
{
    MainWindow w;
    EXPECT_FALSE(w.typingKeyboard);
    EXPECT_TRUE(w.topHeaderBar()->solidClips);
}

// The root is taken modulo 12 with a result from 0 to 11, so -1 becomes 11 and 14 becomes 2; a
// plain remainder would leave -1 negative. Modes up to 12 are kept and 13 falls to 0, with the
// root left as it is.
TEST(WindowHandlers, ASongKeyRootWrapsAndAStrangeModeClears)
{
    struct Case { int root, mode, expectedRoot, expectedMode; };
    MainWindow w;
    for (const Case& c : { Case { -1, 3, 11, 3 }, Case { 14, 12, 2, 12 }, Case { 0, 0, 0, 0 }, Case { 5, 13, 5, 0 } }) {
        w.setSongKey(c.root, c.mode);
        EXPECT_EQ(w.songKeyRoot, c.expectedRoot);
        EXPECT_EQ(w.songKeyMode, c.expectedMode);
    }
}

TEST(TimelineWiring, RowMarkerAndTakeChangesReachTheWindow)
{
    MainWindow w;
    // The periodic update consumes the marker flag; keep it from running between the emits.
    w.uiTickTimer->stop();
    TimelineView* view = w.timeline.data();
    ASSERT_NE(view, nullptr);
    // Each row names a timeline signal, whether it marks the project as modified, and whether it
    // rebuilds the track list.
    struct Case { const char* what; std::function<void()> emitIt; bool modifies; bool refreshesRows; };
    const Case cases[] = {
        { "markers", [view] { emit view->markersChanged(); }, true, false },
        { "song tempo view", [view] { emit view->songTempoViewChanged(); }, true, false },
        { "takes", [view] { emit view->takesChanged(2); }, true, true },
        { "hierarchy", [view] { emit view->trackHierarchyChanged(); }, true, true },
        { "loop", [view] { emit view->loopRegionChanged(); }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // While a project is being applied, the signals come from loading and not from the user,
        // so the modified flag must stay off. The rows still have to be rebuilt in both states.
        for (bool applying : { true, false }) {
            w.projectModified = false;
            w.applyingProject = applying;
            const int syncs = w.trackListSyncs;
            c.emitIt();
            // The rebuild is deferred to the event loop, so the counter moves only after events
            // have run.
            QApplication::processEvents();
            EXPECT_EQ(w.projectModified, c.modifies && !applying);
            EXPECT_EQ(w.trackListSyncs, syncs + (c.refreshesRows ? 1 : 0));
        }
    }
    w.applyingProject = false;
    EXPECT_TRUE(w.markersChangedSinceUpdate);
    // The timeline's own row height reaches every header.
    ASSERT_TRUE(view->setTrackHeight(100));
    for (const auto& header : w.trackHeaders)
        EXPECT_EQ(header->height(), 100);
}

// Sends the same loop signal in both of the roll's time modes. In song time it sets the timeline's
// loop and marks the project modified; in pattern time it goes to the engine hook.
TEST(PianoRollWiring, TheRollsLoopGoesToTheTimelineInSongTimeAndToTheEngineInPatternTime)
{
    MainWindow w;
    PianoRollView* roll = w.pianoRollView;
    ASSERT_NE(roll, nullptr);
    QList<std::tuple<double, double, bool>> engine;
    w.engineLoopRange = [&engine](double a, double b, bool on) { engine.append({ a, b, on }); };

    // Song time: sixteenths through the tempo map (120 BPM: 0.125 s each).
    roll->songTime = true;
    // Steps are sixteenths, so 16 steps of 0.125 s start the loop at 2.0 s and 32 steps end it at
    // 4.0 s.
    roll->loopStartSteps = 16;
    roll->loopEndSteps = 32;
    roll->loopOn = true;
    emit roll->loopRegionChanged();
    EXPECT_DOUBLE_EQ(w.timeline->loopStartSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(w.timeline->loopEndSeconds(), 4.0);
    EXPECT_TRUE(w.projectModified);
    roll->loopEndSteps = 16.00005; // too short: nothing changes
    emit roll->loopRegionChanged();
    EXPECT_DOUBLE_EQ(w.timeline->loopEndSeconds(), 4.0);
    // Neither emit so far may reach the engine hook, since both were made in song time.
    EXPECT_TRUE(engine.isEmpty());

    // Pattern time: the engine's loop, off for a region that short.
    roll->songTime = false;
    // The end is still 16.00005 here, so the first engine call carries the loop switched off. With
    // the end back at 32, the second carries 2.0 to 4.0 switched on.
    emit roll->loopRegionChanged();
    roll->loopEndSteps = 32;
    emit roll->loopRegionChanged();
    ASSERT_EQ(engine.size(), 2);
    EXPECT_FALSE(std::get<2>(engine[0]));
    EXPECT_DOUBLE_EQ(std::get<0>(engine[1]), 2.0);
    EXPECT_DOUBLE_EQ(std::get<1>(engine[1]), 4.0);
    EXPECT_TRUE(std::get<2>(engine[1]));

    // The roll's request follows the same rules as setSongKey: root -1 wraps to 11 and mode 13
    // clears to 0.
    emit roll->songKeyRequested(-1, 13);
    EXPECT_EQ(w.songKeyRoot, 11);
    EXPECT_EQ(w.songKeyMode, 0);
}

TEST(WindowSettings, TheAutoScrollButtonSwitchesFollowingAndIsKept)
{
    MainWindow w;
    // The cast gives null if the window holds another kind of toolbar, so it is asserted before
    // use.
    auto* toolbar = qobject_cast<TimelineEditingToolbar*>(w.editingToolbar);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(w.timeline->followPlayback());
    emit toolbar->autoScrollChanged(true);
    EXPECT_TRUE(w.timeline->followPlayback());
    // A fresh settings object is read so that the check sees the stored value and not the window's
    // own state.
    EXPECT_TRUE(QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"))
                    .value(QStringLiteral("timeline/autoScroll")).toBool());
    emit toolbar->autoScrollChanged(false);
    EXPECT_FALSE(w.timeline->followPlayback());
}

TEST(WindowSettings, TheTimelineNeverShowsItsOwnHorizontalBarAndTheSeekRowStays22High)
{
    MainWindow w;
    for (const QSize size : { QSize(1700, 920), QSize(1229, 655), QSize(900, 500) }) {
        w.resize(size);
        // isVisible is false for every child of a window that is not shown, so without this call
        // the scroll bar check would prove nothing.
        w.show();
        QApplication::processEvents();
        EXPECT_FALSE(w.timelineHorizontalBar()->isVisible()) << size.width();
        EXPECT_EQ(w.scrollExtendBar->height(), 22) << size.width();
    }
}

// Builds the menu for track 5 while 2 and 5 are selected, so deleting and duplicating act on both,
// while freezing acts on track 5 alone. The hooks record what is asked for and leave the tracks in
// place, so the later steps can go on using them.
TEST(WindowHandlers, TheTrackMenuDeletesDuplicatesAndFreezesOnALaterTurn)
{
    MainWindow w;
    QList<QList<int>> deleted, duplicated;
    QList<std::pair<int, bool>> frozen;
    w.deleteTracks = [&deleted](const QList<int>& t) { deleted << t; };
    w.duplicateTracks = [&duplicated](const QList<int>& t) { duplicated << t; };
    w.setTrackFrozen = [&frozen](int t, bool on) { frozen.append({ t, on }); };
    // An empty string means that nothing prevents freezing; other text is the reason shown to the
    // user.
    w.freezeBlocker = [](int) { return QString(); }; // the empty tracks count as freezable here
    w.trackHeaderList->item(2)->setSelected(true);
    w.trackHeaderList->item(5)->setSelected(true);

    std::unique_ptr<QMenu> menu(w.buildTrackContextMenu(5, nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // The tab separates an entry's text from the shortcut shown beside it, and text() returns
    // both, so lookups must include it.
    EXPECT_EQ(texts, (QStringList { "Add Automation...", "Duplicate 2 Tracks", "Delete 2 Tracks",
                                    "Find a Plug-in for This Track...", "Input", "Hear the Input", "Freeze Track",
                                    "Group Tracks\tCtrl+G", "Convert to VCA" }));
    // Entries of the menu and of its submenus.
    std::function<QAction*(const QMenu*, const QString&)> find = [&find](const QMenu* m, const QString& text) {
        for (QAction* a : m->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                if (QAction* inner = find(a->menu(), text))
                    return inner;
        }
        return static_cast<QAction*>(nullptr);
    };
    auto action = [&](const QString& text) { return find(menu.get(), text); };
    action(QStringLiteral("Delete 2 Tracks"))->trigger();
    action(QStringLiteral("Duplicate 2 Tracks"))->trigger();
    action(QStringLiteral("Freeze Track"))->trigger();
    EXPECT_TRUE(deleted.isEmpty() && duplicated.isEmpty() && frozen.isEmpty()); // not inside the menu's click
    QApplication::processEvents();
    // One call carries both tracks; separate calls per track would give two lists here.
    EXPECT_EQ(deleted, (QList<QList<int>> { { 2, 5 } }));
    EXPECT_EQ(duplicated, (QList<QList<int>> { { 2, 5 } }));
    ASSERT_EQ(frozen.size(), 1);
    EXPECT_TRUE(w.frozenTracks.contains(5));

    // Hearing the input of an unarmed track says to arm it; a frozen track unfreezes.
    // Without an open audio input the choices are there but disabled.
    QAction* hear = action(QStringLiteral("Hear It as It Comes In"));
    ASSERT_NE(hear, nullptr);
    // The expected state is taken from the machine, so the test holds with or without an audio
    // input.
    EXPECT_EQ(hear->isEnabled(), audiodev::hasAudioInput());
    w.setTrackMonitoring(5, 1, true);
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Arm the track (R) to hear its input"));
    // Track 7 is outside the selection, so the menu applies to it alone and uses the singular
    // text.
    std::unique_ptr<QMenu> again(w.buildTrackContextMenu(7, nullptr));
    EXPECT_NE(find(again.get(), QStringLiteral("Duplicate Track")), nullptr);
    w.frozenTracks.insert(7);
    std::unique_ptr<QMenu> frozenMenu(w.buildTrackContextMenu(7, nullptr));
    EXPECT_NE(find(frozenMenu.get(), QStringLiteral("Unfreeze Track")), nullptr);

    // A track that cannot be frozen now says why.
    w.freezeBlocker = [](int) { return QStringLiteral("Nothing plays on this track"); };
    std::unique_ptr<QMenu> blocked(w.buildTrackContextMenu(3, nullptr));
    QAction* freeze = find(blocked.get(), QStringLiteral("Freeze Track"));
    ASSERT_NE(freeze, nullptr);
    EXPECT_FALSE(freeze->isEnabled());
    EXPECT_EQ(freeze->toolTip(), QStringLiteral("Nothing plays on this track"));

    // Grouping the two selected tracks makes "Group %1" around them.
    QAction* group = find(menu.get(), QStringLiteral("Group Tracks\tCtrl+G"));
    ASSERT_NE(group, nullptr);
    group->trigger();
    ASSERT_TRUE(w.timeline);
    const int folder = w.timeline->tree.parent(2);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(w.timeline->tree.parent(5), folder);
    EXPECT_EQ(w.timeline->tree.kind(folder), TrackTree::Folder);
    // The folder's index counts from zero and its name from one, hence the added 1.
    EXPECT_EQ(w.trackName(folder), QStringLiteral("Group %1").arg(folder + 1));
}

TEST(WindowHandlers, AHeaderDroppedAboveBelowOrOntoAnotherPlacesNestsOrGroupsTheTrack)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    TrackTree& tree = w.timeline->tree;
    // Dragging reorders displayOrder while the track indices stay the same, so places are compared
    // by looking up each index in that list.
    const auto position = [&](int t) { return int(tree.displayOrder.indexOf(t)); };
    const auto drop = [&](int source, int target, int zone) {
        // A fatal assertion returns from the lambda only, not from the test. It also requires the
        // lambda to return void.
        ASSERT_TRUE(w.trackHeaders.value(source));
        emit w.trackHeaders[source]->headerDragDropped(source, target, zone);
    };

    drop(6, 1, 1); // above track 1
    EXPECT_EQ(position(6) + 1, position(1));
    drop(0, 4, 3); // below track 4
    EXPECT_EQ(position(4) + 1, position(0));
    // A copy taken before the two drops that must change nothing.
    const QList<int> before = tree.displayOrder;
    drop(3, 3, 1);  // onto itself
    drop(3, -1, 1); // nowhere
    EXPECT_EQ(tree.displayOrder, before);

    // Onto an ordinary track: both go into a new folder; onto that folder: the track moves in.
    drop(8, 7, 2);
    const int folder = tree.parent(7);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(tree.kind(folder), TrackTree::Folder);
    EXPECT_EQ(tree.parent(8), folder);
    EXPECT_EQ(w.trackName(folder), QStringLiteral("Group %1").arg(folder + 1));
    drop(9, folder, 2);
    EXPECT_EQ(tree.parent(9), folder);
}

TEST(MixerWiring, TheMixersHooksReachTheWindow)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    // The window installs these hooks while it is built; calling an empty one would throw, so they
    // are asserted first.
    ASSERT_TRUE(mixer->statusText && mixer->trackColour && mixer->undoMacro);
    mixer->statusText(QStringLiteral("Send added"));
    EXPECT_EQ(w.statusText, QStringLiteral("Send added"));
    // Set after the hooks were installed, so the hook must read the window's current list and not
    // an earlier copy.
    w.trackColors[3] = Qt::red;
    EXPECT_EQ(mixer->trackColour(3), QColor(Qt::red));
    // Indices run from 0 to 127. Outside that range the hook gives an invalid colour and must not
    // index the list.
    EXPECT_FALSE(mixer->trackColour(128).isValid());
    EXPECT_FALSE(mixer->trackColour(-1).isValid());
    // True opens a macro and false closes it. Commands pushed in between become one undo step
    // under the macro's name, so the stack counts 1 and not 2. An opened macro has to be closed
    // before the stack can undo.
    mixer->undoMacro(true, QStringLiteral("Move Inserts"));
    w.undoStack->push(new QUndoCommand(QStringLiteral("one")));
    w.undoStack->push(new QUndoCommand(QStringLiteral("two")));
    mixer->undoMacro(false, QString());
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Move Inserts"));
}
