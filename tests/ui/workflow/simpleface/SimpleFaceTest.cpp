/*
 * Checks the simple face, first its buttons on their own and then inside a whole MainWindow. Most
 * window tests set the fixture's flow, which the window reads through its activeWorkflow hook, and
 * then call applySimpleFace or another refresh themselves; one test goes through
 * workflow::setActive instead and expects the window to follow unasked. Short waits between the
 * steps let layouts, timers and queued events run before anything is read. Several tests also save
 * pictures to the artefacts folder for looking at. The last test covers which of two clips leads a
 * pattern on its track.
 */
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "app/core/WorkflowState.h"
#include "ui/workflow/simpleface/SimpleFaceButtons.h"
#include "ui/workflow/simpleface/TutorialGuide.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QApplication>
#include <QGraphicsScene>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

TEST(SimpleFaceButtons, WidthsFollowTextIconAndDot)
{
    simpleface::PillButton pill;
    pill.setTextMuted(QStringLiteral("Add Track"), false);
    const int plain = pill.sizeHint().width();
    pill.icon = QStringLiteral("ui.add");
    EXPECT_EQ(pill.sizeHint().width(), plain + 22);
    // The icon has widened the size hint since the width was set, but setting the same text again
    // must leave the width alone.
    const int width = pill.width();
    pill.setTextMuted(QStringLiteral("Add Track"), false);
    EXPECT_EQ(pill.width(), width);

    // However long the title is, the button stops at 358 px.
    EXPECT_EQ(simpleface::SongButton::widthFor(QString(500, QLatin1Char('W')), QString(), false), 358);
    // Uses a short title and caption, far from that limit, so the 12 px for the dot of an unsaved
    // song show in full.
    const int saved = simpleface::SongButton::widthFor(QStringLiteral("a"), QStringLiteral("Not saved yet"), false);
    EXPECT_EQ(simpleface::SongButton::widthFor(QStringLiteral("a"), QStringLiteral("Not saved yet"), true), saved + 12);
}

// Puts the states side by side on one sheet. The checks cover only the width limit and the saving
// of the picture; the painting itself is judged by eye. The sheet is the parent of the buttons and
// deletes them.
TEST(SimpleFaceButtons, EveryStatePaints)
{
    QWidget sheet;
    sheet.resize(520, 200);
    sheet.setStyleSheet(QStringLiteral("background:#1b1f24;"));
    auto* accent = new simpleface::AccentButton(&sheet);
    accent->setText(QStringLiteral("Export"));
    accent->setGeometry(QRect(QPoint(10, 10), accent->sizeHint()));
    auto* accentDown = new simpleface::AccentButton(&sheet);
    accentDown->setText(QStringLiteral("Export"));
    // Set down in code, so the pressed look is painted without a mouse.
    accentDown->setDown(true);
    accentDown->setGeometry(QRect(QPoint(120, 10), accentDown->sizeHint()));
    auto* key = new simpleface::PillButton(&sheet);
    key->setTextMuted(QStringLiteral("Key?"), true);
    key->move(10, 60);
    auto* keySet = new simpleface::PillButton(&sheet);
    keySet->setTextMuted(QStringLiteral("C major"), false);
    keySet->move(100, 60);
    auto* add = new simpleface::PillButton(&sheet);
    add->icon = QStringLiteral("ui.add");
    add->setTextMuted(QStringLiteral("Add Track"), false);
    add->setDown(true);
    add->move(220, 60);
    auto* song = new simpleface::SongButton(&sheet);
    song->title = QStringLiteral("Untitled");
    song->caption = QStringLiteral("Not saved yet");
    song->unsaved = true;
    song->setGeometry(10, 110, song->sizeHint().width(), 48);
    auto* songSaved = new simpleface::SongButton(&sheet);
    songSaved->title = QStringLiteral("A long song title that will not fit in the button at all, not even close to it");
    songSaved->caption = QStringLiteral("Saved just now");
    songSaved->setGeometry(200, 110, songSaved->sizeHint().width(), 48);
    EXPECT_EQ(songSaved->width(), 358);
    EXPECT_TRUE(sheet.grab().save(artefact(QStringLiteral("simple-buttons.png"))));
}

struct Dump {
    QMap<QString, QString> rows;
    bool operator==(const Dump&) const = default;
};

// Notes which named widgets are visible, and the splitter's sizes, for comparing the window before
// and after. The simple face's own widgets, its undo and redo, the piano roll dock with all it
// holds and Qt's internal widgets are left out, since they may differ. Widgets that share a name
// add to the same row, so their number and order count too.
Dump dumpWindow(MainWindow& w)
{
    Dump d;
    for (QWidget* c : w.findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("Simple"))
            && c != w.simpleUndoRedo
            && !(w.pianoRollDock && (c == w.pianoRollDock || w.pianoRollDock->isAncestorOf(c)))
            && !c->objectName().startsWith(QLatin1String("qt_")))
            d.rows[c->objectName()] += QStringLiteral("%1 ").arg(c->isVisibleTo(&w));
    if (w.workspaceSplitter)
        for (int s : w.workspaceSplitter->sizes())
            d.rows[QStringLiteral("splitter")] += QString::number(s) + QLatin1Char(' ');
    return d;
}

// A shown window whose workflow is whatever flow says. Changing flow alone does nothing: the test
// then calls what makes the window read it again. flow is declared before the window, so it is
// still there while the window is destroyed.
class SimpleFaceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.activeWorkflow = [this] { return flow; };
        window.resize(1280, 800);
        window.show();
        QTest::qWait(50);
    }
    int flow = 0;
    MainWindow window;
};

TEST_F(SimpleFaceWindow, ApplyThenRemoveRestoresTheWindow)
{
    // Settles the header and the size before the baseline is taken, so later differences come from
    // the simple face and not from a first layout.
    window.reapplyHeaderLayout();
    QTest::qWait(20);
    window.resize(1920, 1080);
    QTest::qWait(50);
    const QRect geometry = window.geometry();
    const Dump before = dumpWindow(window);
    const bool browserBefore = window.simpleBrowserShown();
    QLabel* title = window.findChild<QLabel*>(QStringLiteral("TrackHeadersTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Master"));

    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(80);
    EXPECT_TRUE(window.simpleFaceOn);
    EXPECT_TRUE(window.simpleBrowserShown());
    EXPECT_TRUE(title->text().isEmpty());
    ASSERT_TRUE(window.simpleAddTrackPill);
    EXPECT_TRUE(window.simpleAddTrackPill->isVisibleTo(&window));
    EXPECT_FALSE(window.addTrackButton && window.addTrackButton->isVisibleTo(&window));
    ASSERT_TRUE(window.simpleSongButton && window.simpleKeyPill);
    EXPECT_EQ(window.simpleSongButton->caption, QStringLiteral("Not saved yet"));
    EXPECT_EQ(window.simpleKeyPill->text(), QStringLiteral("Key?"));
    EXPECT_TRUE(window.simpleKeyPill->muted);
    // Gives the song a key directly and has the label read it again: the pill changes from the
    // muted "Key?" to the key's name.
    window.songKeyRoot = 0;
    window.songKeyMode = 1;
    window.refreshKeyLabel();
    EXPECT_FALSE(window.simpleKeyPill->muted);
    EXPECT_FALSE(window.simpleKeyPill->text().isEmpty());
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("simple-face-empty-1920.png"))));
    window.resize(1280, 800);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("simple-face-empty.png"))));
    // Back to the size of the baseline, as the geometry and the splitter sizes are compared with
    // it below.
    window.resize(1920, 1080);
    QTest::qWait(50);

    flow = 0;
    window.applySimpleFace(false);
    QTest::qWait(400);
    EXPECT_FALSE(window.simpleFaceOn);
    EXPECT_EQ(title->text(), QStringLiteral("Master"));
    // The pill is hidden, not deleted, when the face goes off, so its pointer can still be used
    // here.
    EXPECT_FALSE(window.simpleAddTrackPill->isVisibleTo(&window));
    EXPECT_EQ(window.simpleBrowserShown(), browserBefore);
    EXPECT_EQ(window.geometry(), geometry);
    const Dump after = dumpWindow(window);
    // Goes through the names seen before. A name that has vanished reads as an empty string and so
    // fails; names that are new afterwards are not compared.
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it)
        EXPECT_EQ(after.rows.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("after-simple-face.png"))));
}

TEST_F(SimpleFaceWindow, AddTrackPillAddsAnUndoableTrack)
{
    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(50);
    ASSERT_TRUE(window.simpleAddTrackPill);
    // The pill adds a track; undo takes it away.
    const int tracks = window.trackCount();
    QTest::mouseClick(window.simpleAddTrackPill, Qt::LeftButton);
    EXPECT_EQ(window.trackCount(), tracks + 1);
    window.undoStack->undo();
    QTest::qWait(20);
    // The pill's track was the only command, so after one undo nothing is left to undo and "Add
    // Track" waits to be redone.
    EXPECT_EQ(window.undoStack->undoText(), QString());
    EXPECT_EQ(window.undoStack->redoText(), QStringLiteral("Add Track"));

}

TEST_F(SimpleFaceWindow, TutorialStepsFollowTheWorkflow)
{
    // Pairs of workflow number and expected step count. One window serves all three rounds, and
    // the guide's pointer is read afresh in each.
    for (const auto& [workflowNumber, count] : { std::pair { 0, 7 }, std::pair { 1, 6 }, std::pair { 2, 6 } }) {
        flow = workflowNumber;
        window.showFirstSoundTutorial();
        ASSERT_TRUE(window.tutorialGuide);
        TutorialGuide* guide = window.tutorialGuide;
        EXPECT_EQ(guide->steps.size(), count);
        EXPECT_FALSE(guide->backButton->isEnabled());
        // Every step's text fits its card, inside the border too.
        for (int step = 0; step < count; ++step) {
            guide->showStep(step);
            // Lets the layout take in the new text before the label is measured.
            QCoreApplication::processEvents();
            // heightForWidth tells how tall the wrapped text needs to be at the label's width; a
            // lower label would cut it off.
            EXPECT_GE(guide->textLabel->height(), guide->textLabel->heightForWidth(guide->textLabel->width()))
                << workflowNumber << " step " << step;
        }
        guide->showStep(0);
        if (workflowNumber == 1)
            EXPECT_TRUE(guide->grab().save(artefact(QStringLiteral("tutorial-first-linear.png"))));
        // On the last step the next button reads "Done", and clicking it closes the guide instead
        // of moving on.
        guide->showStep(count - 1);
        EXPECT_EQ(guide->nextButton->text(), QStringLiteral("Done"));
        if (workflowNumber == 0)
            EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("tutorial-last-default.png"))));
        guide->nextButton->click();
        EXPECT_FALSE(guide->isVisible());
    }
}

TEST_F(SimpleFaceWindow, ResizeBurstRepositionsOnce)
{
    window.showFirstSoundTutorial();
    TutorialGuide* guide = window.tutorialGuide;
    ASSERT_TRUE(guide && guide->isVisible());
    // Showing the guide may already have placed it, so only the change from here on counts.
    const int before = guide->repositionCount;
    for (int i = 0; i < 5; ++i)
        window.resize(1200 + i * 10, 800);
    // The second pass runs what the first one queued. Five resizes must end in a single
    // repositioning, neither one each nor none.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(guide->repositionCount, before + 1);
    guide->finish();
}

} // namespace

namespace {

// Makes clips and puts them on the timeline. The timeline gets a plain pointer, so owned keeps the
// data alive; moving the unique_ptr into the list does not move the clip itself, and the pointer
// stays good.
struct Clips {
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;
    ClipItem* add(MainWindow& w, const QString& kind, int track, double at)
    {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->kind = kind;
        clip->trackIndex = track;
        clip->timelinePositionSeconds = at;
        clip->clipLengthSeconds = 2.0;
        // A pattern clip needs a pattern that the window knows, so one is created for each; an
        // audio clip carries a file path instead.
        if (kind == QLatin1String("pattern")) {
            clip->patternId = w.createPattern(QColor(), QString());
            clip->patternSteps = 16;
        } else {
            clip->filePath = QStringLiteral("/none/loop.wav");
        }
        ClipItem* item = w.timeline->addClipItem(clip.get(), false);
        owned.push_back(std::move(clip));
        return item;
    }
};

TEST_F(SimpleFaceWindow, TheBottomPaneFollowsTheSelectionOnceTheMouseIsUp)
{
    window.resize(1600, 1000);
    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(80);
    Clips clips;
    ClipItem* note = clips.add(window, QStringLiteral("pattern"), 0, 0.0);
    ClipItem* audio = clips.add(window, QStringLiteral("audio"), 1, 0.0);
    clips.add(window, QStringLiteral("pattern"), 2, 2.0);
    ASSERT_TRUE(note && audio);

    Qt::MouseButtons held = Qt::LeftButton;
    // Stands in for the real mouse: the window asks here which buttons are held, and the test
    // presses or lets go by changing held.
    window.heldMouseButtons = [&] { return held; };
    window.timeline->scene()->clearSelection();
    note->setSelected(true);
    QTest::qWait(150);
    // The selection has changed but the button is still down, so after 150 ms the roll must not
    // show the note clip yet. The roll may not even exist at this point.
    EXPECT_NE(window.pianoRollView ? window.pianoRollView->clip : nullptr, note->clip);
    // Only the variable changes and no event is sent, so the window has to look at the buttons
    // again by itself within the wait.
    held = Qt::NoButton;
    QTest::qWait(120);
    ASSERT_TRUE(window.pianoRollView);
    EXPECT_EQ(window.pianoRollView->clip, note->clip);
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("simple-face-song.png"))));

    window.timeline->scene()->clearSelection();
    // With no button held, an audio clip brings up the clip editor in the bottom pane in place of
    // the roll.
    audio->setSelected(true);
    QTest::qWait(50);
    EXPECT_TRUE(window.clipEditorShown);
    EXPECT_EQ(window.bottomPanePage(), window.clipEditorPage.data());
}

TEST_F(SimpleFaceWindow, TheSongButtonTellsTheSaveState)
{
    QTemporaryDir dir;
    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(50);
    ASSERT_TRUE(window.simpleSongButton);
    EXPECT_EQ(window.simpleSongButton->caption, QStringLiteral("Not saved yet"));
    EXPECT_TRUE(window.simpleSongButton->unsaved);
    const QString path = dir.filePath(QStringLiteral("Song.morvellan"));
    ASSERT_TRUE(window.writeProjectToDisk(path, QString()));
    // The test writes the file directly, so it also sets the path itself and asks the header to
    // read the state again.
    window.currentProjectPath = path;
    window.refreshSimpleHeader();
    EXPECT_EQ(window.simpleSongButton->caption, QStringLiteral("Saved just now"));
    EXPECT_FALSE(window.simpleSongButton->unsaved);
    // Commands that do nothing, pushed only to be counted: three of them give "3 changes not
    // saved". The stack owns them.
    for (int i = 0; i < 3; ++i)
        window.undoStack->push(new QUndoCommand(QStringLiteral("edit")));
    window.refreshSimpleHeader();
    EXPECT_EQ(window.simpleSongButton->caption, QStringLiteral("3 changes not saved"));
    EXPECT_TRUE(window.simpleSongButton->unsaved);
    // Undoing all three leads back to the state that was saved, so the song counts as saved again
    // without another write.
    while (window.undoStack->canUndo())
        window.undoStack->undo();
    window.refreshSimpleHeader();
    // Only the start is compared, so the words after it may differ from the first time.
    EXPECT_TRUE(window.simpleSongButton->caption.startsWith(QStringLiteral("Saved ")));

    // The loop switch shows the timeline's loop, whatever the click did to it.
    ASSERT_TRUE(window.simpleLoopSwitch && window.timeline);
    const bool loop = window.timeline->loopEnabled();
    window.simpleLoopSwitch->setChecked(!loop);
    window.refreshSimpleHeader();
    EXPECT_EQ(window.simpleLoopSwitch->isChecked(), loop);

    window.resize(900, 700);
    QTest::qWait(50);
    if (QWidget* header = window.simpleSongButton->parentWidget())
        EXPECT_TRUE(header->grab().save(artefact(QStringLiteral("simple-header-900.png"))));
}

TEST_F(SimpleFaceWindow, TheMainMenuOpensRightAlignedUnderTheSongButton)
{
    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(50);
    ASSERT_TRUE(window.simpleSongButton);
    QRect menuRect;
    // Started before the menu opens, because showSimpleMenu returns only when the menu has closed.
    // The timer fires while it is open, notes its place and closes it.
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuRect = menu->geometry();
            menu->grab().save(artefact(QStringLiteral("simple-menu.png")));
            menu->close();
        }
    });
    window.showSimpleMenu();
    ASSERT_TRUE(menuRect.isValid());
    // Both this point and the screen edge below lie one past the last pixel, whereas
    // QRect::right() is the last pixel itself; hence the + 1 there and in the check.
    const QPoint buttonRight = window.simpleSongButton->mapToGlobal(QPoint(window.simpleSongButton->width(), 0));
    // The offscreen screen may be narrower than the window: the menu then keeps to its edge.
    const int screenRight = window.screen()->geometry().right() + 1;
    EXPECT_NEAR(menuRect.right() + 1, std::min(buttonRight.x(), screenRight), 2);
}

TEST_F(SimpleFaceWindow, EscapeClosesTheGuideAndFocusReturns)
{
    window.activateWindow();
    window.timeline->setFocus();
    QTest::qWait(20);
    QWidget* focusBefore = window.focusWidget();
    window.showFirstSoundTutorial();
    TutorialGuide* guide = window.tutorialGuide;
    ASSERT_TRUE(guide && guide->isVisible());
    // Moves the focus into the guide, so that closing it has something to give back.
    guide->nextButton->setFocus();
    QTest::keyClick(guide->nextButton, Qt::Key_Escape);
    EXPECT_FALSE(guide->isVisible());
    // Without a focus widget at the start there is nothing to compare, and the check is skipped.
    if (focusBefore)
        EXPECT_EQ(window.focusWidget(), focusBefore);
}

// Leaves activeWorkflow as the window sets it and never calls applySimpleFace: the change made
// through workflow::setActive has to arrive by itself.
TEST(SimpleFaceHooks, AWorkflowChangeReachesTheWindow)
{
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QTest::qWait(50);
    workflow::setActive(2);
    QTest::qWait(80);
    EXPECT_TRUE(window.simpleFaceOn);
    // Opens a track's chain under the simple workflow, so that leaving it has an open page to deal
    // with; afterwards the roll's dock must not be left showing.
    window.openTrackChain(0);
    QTest::qWait(20);
    ASSERT_TRUE(window.trackChainShown);
    workflow::setActive(0);
    QTest::qWait(600);
    EXPECT_FALSE(window.simpleFaceOn);
    EXPECT_FALSE(window.pianoRollDock && window.pianoRollDock->isVisible());

    // The roll filling the centre gives the song back under the linear workflow.
    window.showPianoRollWorkspace(true);
    ASSERT_EQ(window.centreStack->currentWidget(), window.pianoRoll);
    workflow::setActive(1);
    QTest::qWait(50);
    EXPECT_NE(window.centreStack->currentWidget(), window.pianoRoll);
    // The active workflow is global, so it is put back for later tests, with a wait for the window
    // to follow before it is destroyed.
    workflow::setActive(0);
    QTest::qWait(50);
}

} // namespace

namespace {

TEST(TrackPatternLead, TheEarlierOrLowerIdClipLeads)
{
    MainWindow window;
    ASSERT_TRUE(window.timeline);
    EXPECT_FALSE(window.hasUnsavedChanges());
    // All clips share pattern "p", so only track, start and id decide between them.
    const auto make = [](int id, int track, double at) {
        auto c = std::make_unique<morvellan::ClipData>();
        c->id = id;
        c->kind = QStringLiteral("pattern");
        c->patternId = QStringLiteral("p");
        c->trackIndex = track;
        c->timelinePositionSeconds = at;
        return c;
    };
    // The clip named later has the lowest id of all but starts at 2.0, which shows that the start
    // is compared before the id.
    auto a = make(5, 0, 1.0), b = make(3, 0, 1.0), later = make(1, 0, 2.0), elsewhere = make(9, 1, 0.0);
    // Only the data goes into the timeline's list, without any items; the unique_ptrs above still
    // own it.
    for (auto* c : { a.get(), b.get(), later.get(), elsewhere.get() })
        window.timeline->clips.append(c);
    const struct {
        morvellan::ClipData* clip;
        morvellan::ClipData* other;
        bool leads;
    } cases[] = {
        { b.get(), a.get(), true },        // same start: the lower id leads
        { a.get(), b.get(), false },
        { later.get(), a.get(), false },   // an earlier clip of the pattern leads
        { a.get(), elsewhere.get(), false }, // another track
        { a.get(), nullptr, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(window.clipLeadsTrackPattern(c.clip, c.other), c.leads) << (c.clip ? c.clip->id : -1);
    // The clips are declared after the window and so are destroyed before it. Emptying the list
    // keeps the timeline from holding pointers to deleted clips.
    window.timeline->clips.clear();
}

} // namespace
