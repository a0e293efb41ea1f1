// The panel's lanes, counts, snapshot records, cell and sub-lane gestures,
// lane operations with undo, drops and the pattern choice.
#include "ui/stepseq/StepSequencerPanel.h"

#include "model/ProjectState.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/SeqWidgets.h"
#include "ui/stepseq/StepCells.h"

#include "tests/ui/stepseq/StepSeqTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The path is built from the name, so the same name in two calls means the same sample. The tests
// on bin changes rest on that, since lanes are matched by path.
QList<QPair<QString, QString>> bin(const QStringList& names)
{
    QList<QPair<QString, QString>> out;
    for (const QString& n : names)
        out.append({ QStringLiteral("/samples/%1.wav").arg(n), n });
    return out;
}

// Reads the lane's steps without a bounds check, so n must not exceed the grid; the callers stay
// within the 32 steps that a default panel has.
QString onPattern(const InstrumentLane* lane, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += lane->steps[i].on ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

// A shown panel, laid out, with the given sample lanes.
struct Shown {
    StepSequencerPanel panel;
    // The panel is shown and settled before a test touches it, because mouse positions come from
    // laid-out cells.
    explicit Shown(const QStringList& names, QSize size = QSize(1200, 316))
    {
        panel.resize(size);
        panel.setSampleSources(bin(names));
        panel.show();
        settle();
    }
    // Plain processEvents calls may leave deferred deletions waiting when no event loop is
    // running, so these are sent explicitly. Rows replaced by a rebuild vanish here, and pointers
    // to them, their cells or their menus are dead afterwards.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The pointer belongs to the current row. Fetch it again after anything that rebuilds the
    // rows.
    StepCellsWidget* cells(int row) { return panel.rows.at(row)->cells; }
    // In the cells widget's own coordinates, which is what the simulated mouse events sent to that
    // widget expect.
    QPoint cellCentre(int row, int step)
    {
        return cells(row)->cellRect(step).center().toPoint();
    }
};

// The window's undo path of lane operations, in small: redo skips its first call.
class LanesCommand : public QUndoCommand
{
public:
    // Holds complete lane lists from before and after the edit, so undo and redo each put back a
    // whole snapshot and need not know which operation made it.
    LanesCommand(StepSequencerPanel* p, QList<PatternStepLane> b, QList<PatternStepLane> a, const QString& text)
        : QUndoCommand(text), panel(p), before(std::move(b)), after(std::move(a))
    {
    }
    void undo() override { panel->rebuildLanes(before); }
    void redo() override
    {
        // QUndoStack::push calls redo at once, when the panel already shows the edit. Skipping
        // that call avoids a needless rebuild; std::exchange clears the flag, so later redos do
        // apply.
        if (std::exchange(first, false))
            return;
        panel->rebuildLanes(after);
    }
    // Not owned. The panel has to outlive any undo or redo, which is why the tests declare it
    // before the stack.
    StepSequencerPanel* panel;
    QList<PatternStepLane> before, after;
    bool first = true;
};

// The stack is captured by reference and must be alive whenever the panel reports an edit. It
// takes ownership of each command pushed. Lanes set directly by a test emit nothing and so leave
// the stack empty.
void recordInto(StepSequencerPanel& panel, QUndoStack& stack)
{
    QObject::connect(&panel, &StepSequencerPanel::bulkEdited, &panel,
                     [&](const QString& name, const QList<PatternStepLane>& b, const QList<PatternStepLane>& a) {
                         stack.push(new LanesCommand(&panel, b, a, name));
                     });
}

using stepseqtest::actionNamed;

} // namespace

TEST(StepPanelCounts, LengthAndGridFollowTheContentAndTheStepCount)
{
    // With count 0 the length is the content rounded up to 16: step 16 needs 17 steps, hence 32.
    // The grid adds 16 to whichever is larger, length or rounded content. Count 12 with step 20 on
    // keeps length 12 but needs 32 steps for the content, so the grid is 48; without content it is
    // 12 + 16 = 28.
    const struct {
        int stepCount;
        int onStep;
        int length, grid;
    } cases[] = {
        { 0, -1, 16, 32 }, { 0, 0, 16, 32 }, { 0, 15, 16, 32 }, { 0, 16, 32, 48 },
        { 12, 20, 12, 48 }, { 12, -1, 12, 28 }, { 40, 3, 40, 56 },
    };
    for (const auto& c : cases) {
        StepSequencerPanel panel;
        panel.setSampleSources(bin({ QStringLiteral("Kick") }));
        panel.setStepCount(c.stepCount);
        // An on step of -1 means an empty lane, so no pattern is loaded for it.
        if (c.onStep >= 0) {
            PatternStepLane p;
            p.assetPath = QStringLiteral("/samples/Kick.wav");
            // The list ends at its on step and is shorter than the grid; the panel has to fill it
            // up, as the size check on the lane below demands.
            p.steps = QList<LaneStep>(c.onStep + 1);
            p.steps[c.onStep].on = true;
            panel.rebuildLanes({ p });
        }
        EXPECT_EQ(panel.lengthSteps, c.length) << c.stepCount << "/" << c.onStep;
        EXPECT_EQ(panel.gridSteps, c.grid) << c.stepCount << "/" << c.onStep;
        EXPECT_EQ(panel.sampleLanes[0]->steps.size(), c.grid);
        EXPECT_EQ(panel.ruler->stepCount, c.grid);
    }
}

TEST(StepPanelCounts, ALongPatternLaneWidensTheGridFirst)
{
    StepSequencerPanel panel;
    panel.setSampleSources(bin({ QStringLiteral("Kick") }));
    PatternStepLane p;
    p.assetPath = QStringLiteral("/samples/Kick.wav");
    // The 64 stored steps do not set the length; the last one that is on does. Step 40 needs 41
    // steps, rounded up to 48, and the grid adds 16. Lanes are collected at the length of 48,
    // without the spare part of the grid.
    p.steps = QList<LaneStep>(64);
    p.steps[40].on = true;
    panel.rebuildLanes({ p });
    EXPECT_EQ(panel.lengthSteps, 48);
    EXPECT_EQ(panel.gridSteps, 64);
    EXPECT_EQ(panel.collectLanes().at(0).steps.size(), 48);
    panel.setStepCount(12);
    // Step 13 in a length of 12 is shown at 13 - 12 = 1. The -1 further down means that nothing
    // plays, and it must not be wrapped.
    panel.setPlayingStep(13);
    EXPECT_EQ(panel.ruler->playingStep, 1) << "the playing step wraps into the length";
    panel.setPlayingStep(-1);
    EXPECT_EQ(panel.ruler->playingStep, -1);
}

TEST(StepPanelLanes, CollectedEventsFollowMuteSoloAndTheCount)
{
    StepSequencerPanel panel;
    panel.setSampleSources(bin({ QStringLiteral("Kick"), QStringLiteral("Snare"), QStringLiteral("Hat") }));
    // Step 17 is there to fall outside a count of 16 and inside one of 32.
    for (InstrumentLane* lane : panel.sampleLanes)
        for (int i : { 0, 4, 17 })
            lane->steps[i].on = true;
    panel.sampleLanes[0]->volume = 0.5f;
    panel.sampleLanes[0]->mixerChannel = 3;
    panel.sampleLanes[1]->muted = true;
    QList<StepEvent> events;
    // Three lanes with steps 0 and 4 below the count, less the muted snare, leave four events.
    // They come lane by lane, so the hat's start at index 2.
    panel.collectStepEvents(16, events);
    ASSERT_EQ(events.size(), 4) << "two lanes, steps below 16";
    EXPECT_EQ(events[0].step, 0);
    EXPECT_EQ(events[0].path, QStringLiteral("/samples/Kick.wav"));
    EXPECT_FLOAT_EQ(events[0].volume, 0.5f);
    EXPECT_EQ(events[0].mixerChannel, 3);
    EXPECT_EQ(events[2].path, QStringLiteral("/samples/Hat.wav"));
    panel.sampleLanes[2]->soloed = true;
    // The list is replaced and not added to: four old events give way to the hat's steps 0, 4 and
    // 17.
    panel.collectStepEvents(32, events);
    ASSERT_EQ(events.size(), 3) << "only the soloed lane";
    EXPECT_EQ(events[2].step, 17);
    // Mute and solo apply to this query as well. All three lanes have step 4 on, but only the
    // soloed one sounds.
    EXPECT_EQ(panel.stepHitsAt(4).size(), 1);
    panel.sampleLanes[2]->muted = true;
    panel.collectStepEvents(32, events);
    EXPECT_TRUE(events.isEmpty()) << "a muted soloed lane plays nothing";
    panel.collectStepEvents(0, events);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(panel.stepHitsAt(99).isEmpty());
}

TEST(StepPanelLanes, CollectKeepsAStepLessLaneWithItsOwnRouting)
{
    StepSequencerPanel panel;
    panel.setSampleSources(bin({ QStringLiteral("Kick"), QStringLiteral("Snare"), QStringLiteral("Hat") }));
    EXPECT_TRUE(panel.collectLanes().isEmpty());
    // A mixer channel alone makes a lane worth saving, while the kick, with neither steps nor
    // routing, is left out. The hat's step 16 stretches the length to 32 for the lanes collected.
    panel.sampleLanes[1]->mixerChannel = 5;
    panel.sampleLanes[2]->steps[16].on = true;
    const QList<PatternStepLane> lanes = panel.collectLanes();
    ASSERT_EQ(lanes.size(), 2);
    EXPECT_EQ(lanes[0].assetPath, QStringLiteral("/samples/Snare.wav"));
    EXPECT_EQ(lanes[0].mixerChannel, 5) << "its routing survives a save";
    EXPECT_EQ(lanes[1].steps.size(), 32);
    // The result tells whether a lane was routed to that track, so a second call finds nothing,
    // and a negative track matches no lane. Without its routing the snare has nothing to save, and
    // one lane remains.
    EXPECT_TRUE(panel.detachTrack(5));
    EXPECT_FALSE(panel.detachTrack(5));
    EXPECT_FALSE(panel.detachTrack(-1));
    EXPECT_EQ(panel.collectLanes().size(), 1);
}

TEST(StepPanelLanes, BinChangesKeepLanesByPath)
{
    StepSequencerPanel panel;
    panel.setSampleSources(bin({ QStringLiteral("Kick"), QStringLiteral("Snare") }));
    panel.sampleLanes[1]->steps[3].on = true;
    // Copied before the bin changes, since the snare then moves from index 1 to index 0 and must
    // take its colour along.
    const QColor snare = panel.sampleLanes[1]->colour;
    EXPECT_EQ(panel.sampleLanes[0]->colour, QColor(0x00f2ff));
    panel.setSampleSources(bin({ QStringLiteral("Snare"), QStringLiteral("Clap") }));
    ASSERT_EQ(panel.sampleLanes.size(), 2);
    EXPECT_TRUE(panel.sampleLanes[0]->steps[3].on);
    EXPECT_EQ(panel.sampleLanes[0]->colour, snare);
    // Colours are handed out by the number of lanes made and not by position; otherwise the clap
    // at index 1 would get the snare's colour.
    EXPECT_EQ(panel.sampleLanes[1]->colour, QColor(0x3dd68c)) << "the third lane made takes the third colour";
}

TEST(StepPanelLanes, RoundTripThroughTheProjectFile)
{
    // A pattern with two sample lanes as the project file holds it.
    const QByteArray doc = R"({"patterns": [{"id": "p1", "name": "Beat", "stepLanes": [
        {"assetPath": "/samples/Kick.wav", "volume": 0.6, "steps": [{"on": true}, {"on": false}, {"on": false}, {"on": false}, {"on": true}]},
        {"assetPath": "/samples/Snare.wav", "mixerChannel": 2, "steps": [{"on": false}, {"on": false}, {"on": false}, {"on": false}, {"on": true, "velocity": 0.5}]}
    ]}]})";
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(doc, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(state.patterns.size(), 1);
    ASSERT_EQ(state.patterns[0].stepLanes.size(), 2);

    Shown s({ QStringLiteral("Kick"), QStringLiteral("Snare") });
    // The stored lanes hold only five steps each and find their sample lanes by path.
    s.panel.rebuildLanes(state.patterns[0].stepLanes);
    EXPECT_FLOAT_EQ(s.panel.sampleLanes[0]->volume, 0.6f);
    // Paint steps 8..11 of the snare lane in one drag.
    StepCellsWidget* cells = s.cells(1);
    // The press lands on an off step, so the drag paints steps on. The first move stays in the
    // pressed cell and must not undo it. Step 4 comes from the document, which gives
    // "....x...xxxx....".
    QTest::mousePress(cells, Qt::LeftButton, {}, s.cellCentre(1, 8));
    for (int step = 8; step <= 11; ++step)
        QTest::mouseMove(cells, s.cellCentre(1, step));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, s.cellCentre(1, 11));
    s.settle();
    EXPECT_EQ(onPattern(s.panel.sampleLanes[1], 16), QStringLiteral("....x...xxxx...."));

    // Only the step lanes are replaced in the copy; the rest of the project goes back out as it
    // was read.
    morvellan::ProjectState saved = state;
    saved.patterns[0].stepLanes = s.panel.collectLanes();
    bool ok2 = false;
    const morvellan::ProjectState back =
        morvellan::readProjectDocument(QJsonDocument(saved.toJson()).toJson(), &ok2);
    ASSERT_TRUE(ok2);
    ASSERT_EQ(back.patterns[0].stepLanes.size(), 2);
    // Compared with what the panel collected, not with the first document, whose five-step lists
    // have since grown to the panel's length.
    EXPECT_EQ(back.patterns[0].stepLanes, saved.patterns[0].stepLanes);
    EXPECT_EQ(back.patterns[0].stepLanes[1].mixerChannel, 2);
    // A new panel starts without any state of the first, so what it shows can only have come
    // through the file.
    StepSequencerPanel again;
    again.setSampleSources(bin({ QStringLiteral("Kick"), QStringLiteral("Snare") }));
    again.rebuildLanes(back.patterns[0].stepLanes);
    EXPECT_EQ(onPattern(again.sampleLanes[0], 16), QStringLiteral("x...x..........."));
    EXPECT_EQ(onPattern(again.sampleLanes[1], 16), QStringLiteral("....x...xxxx...."));
    EXPECT_FLOAT_EQ(again.sampleLanes[1]->steps[4].velocity, 0.5f);
}

TEST(StepCells, GesturesPerMode)
{
    // The height of the click sets velocity and chance: half a cell below the bottom clamps to
    // 0.05 for velocity and 0 for chance, above the top to 1. Ratchet ignores the height and steps
    // through 1 to 4, going back to 1 after 4.
    const struct {
        int mode;
        bool startOn;
        int startRatchet;
        double yFraction; // of the cell height, from its top
        bool on;
        float velocity, probability;
        int ratchet;
    } cases[] = {
        { Steps, false, 1, 0.5, true, 0.78f, 1.0f, 1 },
        { Steps, true, 1, 0.5, false, 0.78f, 1.0f, 1 },
        { Velocity, false, 1, 1.5, true, 0.05f, 1.0f, 1 },   // below the bottom: the floor
        { Velocity, false, 1, -1.0, true, 1.0f, 1.0f, 1 },
        { Chance, false, 1, 1.5, true, 0.78f, 0.0f, 1 },     // chance has no floor
        { Ratchet, false, 1, 0.5, true, 0.78f, 1.0f, 2 },
        { Ratchet, true, 4, 0.5, true, 0.78f, 1.0f, 1 },     // cycles back to 1
    };
    for (const auto& c : cases) {
        Shown s({ QStringLiteral("Kick") });
        s.panel.setEditMode(c.mode);
        InstrumentLane* lane = s.panel.sampleLanes[0];
        // Written straight into the lane, so the edited count below starts from zero.
        lane->steps[2].on = c.startOn;
        lane->steps[2].ratchet = c.startRatchet;
        const QRectF cell = s.cells(0)->cellRect(2);
        // The point can lie above or below the cell. The horizontal place still picks step 2, and
        // the value clamps.
        const QPoint at(int(cell.center().x()), int(cell.top() + cell.height() * c.yFraction));
        QSignalSpy edited(s.cells(0), &StepCellsWidget::cellEdited);
        const std::uint64_t gesture = s.panel.currentStepGesture();
        QTest::mouseClick(s.cells(0), Qt::LeftButton, {}, at);
        // A click is a press and a release, but it must report a single edit and open a single new
        // gesture.
        EXPECT_EQ(edited.count(), 1) << "mode " << c.mode;
        EXPECT_EQ(s.panel.currentStepGesture(), gesture + 1);
        EXPECT_EQ(lane->steps[2].on, c.on) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(lane->steps[2].velocity, c.velocity) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(lane->steps[2].probability, c.probability) << "mode " << c.mode;
        EXPECT_EQ(lane->steps[2].ratchet, c.ratchet) << "mode " << c.mode;
    }
}

TEST(StepCells, DragsPaintTheFirstCellsStateAndSmallMovesStayClicks)
{
    Shown s({ QStringLiteral("Kick") });
    InstrumentLane* lane = s.panel.sampleLanes[0];
    // Six steps are on and the drag covers 0 to 3. Its first cell goes off, so the others are
    // painted off too, which leaves steps 4 and 5.
    for (int i = 0; i < 6; ++i)
        lane->steps[i].on = true;
    StepCellsWidget* cells = s.cells(0);
    QTest::mousePress(cells, Qt::LeftButton, {}, s.cellCentre(0, 0));
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(cells, s.cellCentre(0, step));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, s.cellCentre(0, 3));
    EXPECT_EQ(onPattern(lane, 8), QStringLiteral("....xx..")) << "a drag from an on step turns cells off";
    QTest::mousePress(cells, Qt::LeftButton, {}, s.cellCentre(0, 6));
    // The pointer stays within step 6, and the small move must not toggle it a second time.
    QTest::mouseMove(cells, s.cellCentre(0, 6) + QPoint(3, 3));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, s.cellCentre(0, 6) + QPoint(3, 3));
    EXPECT_EQ(onPattern(lane, 8), QStringLiteral("....xxx.")) << "a move of 4 px or less is a click";
    // Painting a ratchet value across cells would turn steps on, so only the pressed cell goes
    // from 1 to 2, and the cells dragged over keep both value and off state.
    s.panel.setEditMode(Ratchet);
    QTest::mousePress(cells, Qt::LeftButton, {}, s.cellCentre(0, 8));
    for (int step = 9; step <= 10; ++step)
        QTest::mouseMove(cells, s.cellCentre(0, step));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, s.cellCentre(0, 10));
    EXPECT_EQ(lane->steps[8].ratchet, 2) << "a ratchet drag advances only the first cell";
    EXPECT_EQ(lane->steps[9].ratchet, 1);
    EXPECT_FALSE(lane->steps[9].on);
}

TEST(StepCells, SubLaneDrawsValuesAndTurnsStepsOn)
{
    // Ratchet spreads 1 to 4 over the height: the middle is 1 + 3 * 0.5 = 2.5, rounded to 3. In
    // Steps mode the sub-lane edits velocity, so its top gives 1.0.
    const struct {
        int mode;
        double v; // 1 top .. 0 bottom
        float velocity, probability;
        int ratchet;
    } cases[] = {
        { Velocity, 0.0, 0.05f, 1.0f, 1 }, { Chance, 0.0, 0.78f, 0.0f, 1 }, { Ratchet, 1.0, 0.78f, 1.0f, 4 },
        { Ratchet, 0.5, 0.78f, 1.0f, 3 },  { Ratchet, 0.0, 0.78f, 1.0f, 1 }, { Steps, 1.0, 1.0f, 1.0f, 1 },
    };
    for (const auto& c : cases) {
        Shown s({ QStringLiteral("Kick") });
        s.panel.setEditMode(c.mode);
        StepLaneRow* row = s.panel.rows[0];
        // The sub-lane must be open and laid out before its height is used to place the click.
        row->setExpanded(true);
        s.settle();
        SubLaneWidget* sub = row->subLane;
        const int top = LaneMetrics::of(false).topInset;
        // The drawing area leaves out the inset at both ends: v = 1 falls on the upper inset line
        // and v = 0 on the lower one, so both extremes can be hit exactly.
        const int y = int(std::round(top + (sub->height() - 2 * top) * (1.0 - c.v)));
        QSignalSpy changed(row, &StepLaneRow::laneChanged);
        // The horizontal position comes from the main cells, because the sub-lane uses the same
        // columns. The step starts off, and drawing a value has to switch it on.
        QTest::mouseClick(sub, Qt::LeftButton, {}, QPoint(int(row->cells->cellRect(5).center().x()), y));
        EXPECT_EQ(changed.count(), 1);
        const LaneStep& st = s.panel.sampleLanes[0]->steps[5];
        EXPECT_TRUE(st.on);
        EXPECT_FLOAT_EQ(st.velocity, c.velocity) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(st.probability, c.probability) << "mode " << c.mode;
        EXPECT_EQ(st.ratchet, c.ratchet) << "mode " << c.mode << " v " << c.v;
        EXPECT_EQ(row->subLaneLabel->text(), c.mode == Ratchet ? QStringLiteral("Ratchet")
                                             : c.mode == Chance ? QStringLiteral("Chance") : QStringLiteral("Velocity"));
    }
}

TEST(StepCells, ASampleLaneDragIsOneUndoStep)
{
    Shown s({ QStringLiteral("Kick"), QStringLiteral("Snare") });
    QUndoStack stack;
    recordInto(s.panel, stack);
    // Two signals with different jobs: laneEdited follows each cell as it is painted, bulkEdited
    // comes once for the gesture and is what the undo stack records.
    QSignalSpy edited(&s.panel, &StepSequencerPanel::laneEdited);
    StepCellsWidget* cells = s.cells(0);
    QTest::mousePress(cells, Qt::LeftButton, {}, s.cellCentre(0, 0));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(cells, s.cellCentre(0, step));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, s.cellCentre(0, 5));
    s.settle();
    // Steps 0 to 5 are six cells, the least number of reports.
    EXPECT_GE(edited.count(), 6) << "every cell reports";
    ASSERT_EQ(stack.count(), 1) << "the whole gesture is one step";
    EXPECT_EQ(stack.text(0), QStringLiteral("Edit Drum Steps"));
    stack.undo();
    s.settle();
    // The lane is looked up again through the panel after each undo or redo, so the check reads
    // what the panel holds now.
    EXPECT_EQ(onPattern(s.panel.sampleLanes[0], 8), QStringLiteral("........"));
    stack.redo();
    EXPECT_EQ(onPattern(s.panel.sampleLanes[0], 8), QStringLiteral("xxxxxx.."));
    QTest::mouseClick(s.panel.rows[0]->header->muteButton, Qt::LeftButton);
    s.settle();
    EXPECT_EQ(stack.count(), 1) << "header edits record nothing";
}

TEST(StepLaneMenu, EveryOperationUndoesAndRedoes)
{
    // The undo text names the kind of operation, so both shifts share one text and both plain
    // fills another. Left 4 takes step 0 round to step 12 of 16.
    const struct {
        const char* action;
        const char* undoText;
        const char* start;
        const char* after;
    } cases[] = {
        { "Every 4 steps (1/4)", "Fill Lane", "................", "x...x...x...x..." },
        { "Offbeat 8ths", "Fill Offbeats", "................", "..x...x...x...x." },
        { "Every step (1/16)", "Fill Lane", ".x..............", "xxxxxxxxxxxxxxxx" },
        { "Invert", "Invert Lane", "x...............", ".xxxxxxxxxxxxxxx" },
        { "Right 1", "Shift Lane", "x..............x", "xx.............." },
        { "Left 4", "Shift Lane", "x...............", "............x..." },
        { "Clear lane", "Clear Lane", "x.x.x...........", "................" },
    };
    for (const auto& c : cases) {
        Shown s({ QStringLiteral("Perc") });
        QUndoStack stack;
        recordInto(s.panel, stack);
        InstrumentLane* lane = s.panel.sampleLanes[0];
        // Set directly and so not recorded; the action is then the first and only entry on the
        // stack.
        for (int i = 0; i < 16; ++i)
            lane->steps[i].on = c.start[i] == 'x';
        // The menu is built but not shown, and its actions are triggered by hand. It belongs to
        // its row and can vanish with it, hence the QPointer.
        QPointer<QMenu> menu = s.cells(0)->buildLaneMenu();
        QAction* action = actionNamed(menu, QString::fromLatin1(c.action));
        ASSERT_TRUE(action) << c.action;
        action->trigger();
        s.settle();
        // Fetched after the action. The checks after undo and redo keep this pointer, so they also
        // count on rebuildLanes filling the same lane object again.
        lane = s.panel.sampleLanes[0];
        ASSERT_EQ(stack.count(), 1) << c.action;
        EXPECT_EQ(stack.text(0), QLatin1String(c.undoText));
        EXPECT_EQ(onPattern(lane, 16), QLatin1String(c.after)) << c.action;
        stack.undo();
        EXPECT_EQ(onPattern(lane, 16), QLatin1String(c.start)) << c.action << " undone";
        stack.redo();
        EXPECT_EQ(onPattern(lane, 16), QLatin1String(c.after)) << c.action << " redone";
        delete menu.data(); // null once its row went
    }
}

TEST(StepLaneMenu, ANoOpLeavesNoUndoEntryAndRandomizeOneIs)
{
    Shown s({ QStringLiteral("Kick") });
    QUndoStack stack;
    recordInto(s.panel, stack);
    QSignalSpy bulk(&s.panel, &StepSequencerPanel::bulkEdited);
    QPointer<QMenu> menu = s.cells(0)->buildLaneMenu();
    // The lane has no step on, so clearing it changes nothing, and neither the signal nor a stack
    // entry may follow.
    actionNamed(menu, QStringLiteral("Clear lane"))->trigger();
    EXPECT_EQ(bulk.count(), 0);
    EXPECT_EQ(stack.count(), 0);
    delete menu.data(); // null once its row went
    menu = s.cells(0)->buildLaneMenu();
    // The seed is not fixed here, so the check is limited to step 0, which a kick lane has on for
    // whatever seed.
    actionNamed(menu, QStringLiteral("Randomize this lane"))->trigger();
    s.settle();
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Randomize Lane"));
    EXPECT_TRUE(s.panel.sampleLanes[0]->steps[0].on) << "a kick lane keeps its downbeat";
    stack.undo();
    EXPECT_FALSE(s.panel.sampleLanes[0]->steps[0].on);
    delete menu.data(); // null once its row went
}

TEST(StepLaneMenu, ABinChangeUnderAPendingActionIsSafe)
{
    Shown s({ QStringLiteral("Kick"), QStringLiteral("Snare") });
    QPointer<QMenu> kick = s.cells(0)->buildLaneMenu();
    QPointer<QMenu> snare = s.cells(1)->buildLaneMenu();
    // The actions are picked while both rows exist. They stay valid after the bin change because
    // the old rows are deleted later, when settle() runs.
    QAction* fillKick = actionNamed(kick, QStringLiteral("Every 4 steps (1/4)"));
    QAction* fillSnare = actionNamed(snare, QStringLiteral("Every 4 steps (1/4)"));
    // The bin changes: the kick goes, the snare's lane stays; the old rows are still waiting to be deleted.
    s.panel.setSampleSources(bin({ QStringLiteral("Snare"), QStringLiteral("Hat") }));
    fillKick->trigger();  // its lane is gone: nothing happens
    fillSnare->trigger(); // finds the snare's lane by its path
    // The snare is now at index 0, so an action that remembered its old row number would have
    // filled the hat instead.
    EXPECT_EQ(onPattern(s.panel.sampleLanes[0], 8), QStringLiteral("x...x..."));
    EXPECT_EQ(onPattern(s.panel.sampleLanes[1], 8), QStringLiteral("........"));
    s.settle();
    EXPECT_FALSE(kick) << "the menu went with its row";
    EXPECT_FALSE(snare);
}

TEST(StepRandom, SampleLanesGetABeatAsOneStep)
{
    Shown s({ QStringLiteral("Kick"), QStringLiteral("Snare"), QStringLiteral("Closed HH"), QStringLiteral("Open HH") });
    QUndoStack stack;
    recordInto(s.panel, stack);
    // One seed serves the whole kit and is spread over the lanes. With seed 1 and these names in
    // this order, the patterns equal those in SeedOneGivesTheCommittedBeat, so a change to the
    // rules has to update both tests.
    s.panel.seedSource = [] { return 1u; };
    s.panel.randomizeAllLanes(0.5f);
    s.settle();
    // Four lanes change but share one entry, so a single undo takes the whole beat back.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Randomize Steps"));
    EXPECT_EQ(onPattern(s.panel.sampleLanes[0], 16), QStringLiteral("x.xx............"));
    EXPECT_EQ(onPattern(s.panel.sampleLanes[1], 16), QStringLiteral("..x.x.......x..."));
    EXPECT_EQ(onPattern(s.panel.sampleLanes[2], 16), QStringLiteral("xxxxxxx.x.x.xxxx"));
    EXPECT_EQ(onPattern(s.panel.sampleLanes[3], 16), QStringLiteral("..........x...x."));
    stack.undo();
    EXPECT_EQ(onPattern(s.panel.sampleLanes[0], 16), QStringLiteral("................"));
    stack.redo();
    EXPECT_EQ(onPattern(s.panel.sampleLanes[2], 16), QStringLiteral("xxxxxxx.x.x.xxxx"));

    StepSequencerPanel empty;
    QSignalSpy bulk(&empty, &StepSequencerPanel::bulkEdited);
    empty.randomizeAllLanes(0.5f);
    EXPECT_EQ(bulk.count(), 0) << "no lanes, nothing recorded";
}

TEST(StepRandom, SoundLanesPlayOneLanePerKind)
{
    StepSequencerPanel panel;
    panel.setSoundSources({ { 36, QStringLiteral("Kick A"), {} }, { 37, QStringLiteral("Kick B"), {} },
                            { 45, QStringLiteral("Tom"), {} } },
                          QStringLiteral("Kit"), QStringLiteral("Drums"));
    panel.useInstrumentSounds(true);
    // Steps are on in all three lanes beforehand, so the empty lanes below show that randomising
    // clears old steps as well as adding new ones.
    for (InstrumentLane* lane : panel.soundLanes)
        lane->steps[0].on = lane->steps[5].on = true;
    QSignalSpy notes(&panel, &StepSequencerPanel::noteLanesEdited);
    QSignalSpy bulk(&panel, &StepSequencerPanel::bulkEdited);
    panel.randomizeAllLanes(0.5f);
    // Sound lanes report through noteLanesEdited and sample lanes through bulkEdited. Sending both
    // would have one edit recorded twice by a listener to the two signals.
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), QStringLiteral("Randomize Steps"));
    EXPECT_EQ(bulk.count(), 0);
    EXPECT_TRUE(panel.soundLanes[0]->steps[0].on);
    // The second kick gives way to the first, so the two do not double each other; the tom ends up
    // empty as well.
    EXPECT_EQ(onPattern(panel.soundLanes[1], 16), QStringLiteral("................"));
    EXPECT_EQ(onPattern(panel.soundLanes[2], 16), QStringLiteral("................"));
    ASSERT_EQ(panel.soundLaneStates().size(), 3);
    EXPECT_EQ(panel.soundLaneStates()[2].note, 45);
}

TEST(StepSources, SoundListsAndTheSwitch)
{
    StepSequencerPanel panel;
    // Note 200 is out of range and the second 36 is a repeat, so only "Kick" on 36 and "Rim" on 8
    // become lanes.
    const QList<InstrumentSound> sounds { { 36, QStringLiteral("Kick"), {} }, { 200, QStringLiteral("Bad"), {} },
                                          { 36, QStringLiteral("Again"), {} }, { 8, QStringLiteral("Rim"), {} } };
    EXPECT_TRUE(panel.setSoundSources(sounds, QString(), QStringLiteral("Track 1")));
    ASSERT_EQ(panel.soundLanes.size(), 2) << "notes outside 0..127 and repeats are skipped";
    // Colours of sound lanes follow the note number modulo 8 and not the position: 36 gives entry
    // 4 and 8 gives entry 0.
    EXPECT_EQ(panel.soundLanes[0]->colour, laneTableColour(36 % 8));
    EXPECT_EQ(panel.soundLanes[1]->colour, laneTableColour(8 % 8));
    // The list without its rejected entries yields the same two lanes, so the call reports no
    // change.
    const QList<InstrumentSound> clean { sounds[0], sounds[3] };
    EXPECT_FALSE(panel.setSoundSources(clean, QString(), QStringLiteral("Track 1"))) << "the same lanes again";
    EXPECT_FALSE(panel.sourceSwitch->isHidden());
    EXPECT_EQ(panel.soundsSegment->title, QStringLiteral("Pads"));
    panel.soundLanes[0]->steps[2].on = true;
    // A new colour alone counts as a change, yet the lane is matched by its note and not made
    // again.
    QList<InstrumentSound> recoloured = clean;
    recoloured[0].colour = QColor(Qt::red);
    EXPECT_TRUE(panel.setSoundSources(recoloured, QString(), QString()));
    EXPECT_TRUE(panel.soundLanes[0]->steps[2].on) << "a reused lane keeps its steps";
    // Steps are matched by note: four default steps for 36 switch step 2 off, and the 8 in the
    // second list mutes the other lane.
    panel.setSoundSteps({ { 36, QList<LaneStep>(4) } }, { 8 }, {});
    EXPECT_FALSE(panel.soundLanes[0]->steps[2].on);
    EXPECT_TRUE(panel.soundLanes[1]->muted);
    panel.useInstrumentSounds(true);
    EXPECT_EQ(panel.rows.size(), 2);
    EXPECT_TRUE(panel.soundsSegment->isChecked());
}

TEST(StepPanelDrops, AudioSuffixesInAnyCaseLocalOnlyInOrder)
{
    QMimeData mime;
    QList<QUrl> urls;
    // Ten accepted suffixes in mixed case. The four addresses added after them must fail: two on
    // their suffix, one because it is not a local file, and one because only the last suffix
    // counts.
    for (const char* suffix : { "wav", "AIF", "aiff", "Mp3", "flac", "ogg", "M4A", "aac", "caf", "WMA" })
        urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/a.%1").arg(QLatin1String(suffix))));
    urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/b.oga")));
    urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt")));
    urls.append(QUrl(QStringLiteral("https://example.org/d.wav")));
    urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/e.wav.bak")));
    mime.setUrls(urls);
    const QStringList paths = StepSequencerPanel::droppedAudioPaths(&mime);
    ASSERT_EQ(paths.size(), 10);
    EXPECT_EQ(paths.first(), QStringLiteral("/tmp/a.wav"));
    EXPECT_EQ(paths.last(), QStringLiteral("/tmp/a.WMA"));
    QMimeData none;
    none.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/b.oga")) });
    EXPECT_TRUE(StepSequencerPanel::droppedAudioPaths(&none).isEmpty());
}

TEST(StepPanelDrops, ADropEmitsThePathsOnce)
{
    // Starts without lanes, the state in which a drop brings in the first ones.
    Shown s({});
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav")), QUrl::fromLocalFile(QStringLiteral("/tmp/y.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/z.FLAC")) });
    QSignalSpy dropped(&s.panel, &StepSequencerPanel::samplesDropped);
    // One usable file among the three is enough for the drag to be accepted; the text file is left
    // out only when the paths are gathered.
    QDragEnterEvent enter(QPoint(300, 150), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&s.panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    ASSERT_TRUE(s.panel.dropHint);
    EXPECT_EQ(s.panel.dropHint->title, QStringLiteral("Drop to add lanes"));
    EXPECT_TRUE(s.panel.dropHint->active);
    QDropEvent drop(QPointF(300, 150), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&s.panel, &drop);
    ASSERT_EQ(dropped.count(), 1);
    // All paths travel in one signal, in the order of the drop, so the receiver can treat them as
    // one change.
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), (QStringList { QStringLiteral("/tmp/x.wav"), QStringLiteral("/tmp/z.FLAC") }));
    QMimeData text;
    // Without a single audio file the drag is turned away at the start.
    text.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/y.txt")) });
    QDragEnterEvent refused(QPoint(300, 150), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&s.panel, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(StepPanelWidgets, PatternComboFillsWithoutSignals)
{
    StepSequencerPanel panel;
    QSignalSpy chosen(&panel, &StepSequencerPanel::patternSelected);
    // An empty list still gives one entry, a placeholder, so the box is never blank.
    panel.fillPatternCombo({}, QString());
    ASSERT_EQ(panel.patternCombo->count(), 1);
    EXPECT_EQ(panel.patternCombo->itemText(0), QStringLiteral("(No patterns)"));
    // The wanted id is not in the list, so the choice falls back to the first entry.
    panel.fillPatternCombo({ { QStringLiteral("a"), QStringLiteral("A") }, { QStringLiteral("b"), QStringLiteral("B") } },
                           QStringLiteral("zzz"));
    EXPECT_EQ(panel.patternCombo->currentIndex(), 0);
    panel.fillPatternCombo({ { QStringLiteral("a"), QStringLiteral("A") }, { QStringLiteral("b"), QStringLiteral("B") } },
                           QStringLiteral("b"));
    EXPECT_EQ(panel.patternCombo->currentIndex(), 1);
    // The three fills changed both entries and index, yet none of it may look like a choice by the
    // user. Only the change made next reports, and it carries the id "a", not the label "A".
    EXPECT_EQ(chosen.count(), 0);
    panel.patternCombo->setCurrentIndex(0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("a"));
}

TEST(StepPanelWidgets, WheelScrollsLanesAndGridAndGathersFractions)
{
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("Lane %1").arg(i);
    // Eight lanes are too tall for 316 pixels and the grid is too wide for 700, so both directions
    // can scroll.
    Shown s(names, QSize(700, 316));
    QScrollBar* v = s.panel.scrollArea->verticalScrollBar();
    // A range above 60 leaves room for the 61 reached below; a shorter one would clamp and hide
    // what is being tested.
    ASSERT_GT(v->maximum(), 60);
    EXPECT_TRUE(s.panel.scrollBy(0, 60, false));
    EXPECT_EQ(v->value(), 60);
    EXPECT_TRUE(s.panel.scrollBy(0, 0.4, true)) << "a fraction waits but is consumed";
    EXPECT_EQ(v->value(), 60);
    // The waiting 0.4 and this 0.7 make 1.1: one whole pixel is scrolled and the rest is kept for
    // the next event.
    s.panel.scrollBy(0, 0.7, true);
    EXPECT_EQ(v->value(), 61);
    // Panel, rows and ruler each hold a copy of the horizontal offset. They have to agree, or the
    // ruler's numbers would stand over the wrong cells.
    s.panel.scrollBy(60, 0, true);
    EXPECT_DOUBLE_EQ(s.panel.scrollX, 60.0);
    EXPECT_DOUBLE_EQ(s.panel.rows[0]->cells->scrollX, 60.0);
    EXPECT_DOUBLE_EQ(s.panel.ruler->scrollX, 60.0);
    // Far beyond the content, so it clamps to the right end. False from the next call tells the
    // caller that the scroll was not used.
    s.panel.setScrollX(1e6);
    EXPECT_FALSE(s.panel.scrollBy(30, 0, true)) << "at the right end a precise scroll cannot move";
}

TEST(StepPanelWidgets, CompactDensityNarrowsEverythingAndClosesSubLanes)
{
    Shown s({ QStringLiteral("Kick") });
    // Opened first, so that the switch to compact has something to close.
    s.panel.rows[0]->setExpanded(true);
    s.panel.setCompact(true);
    EXPECT_FALSE(s.panel.sampleLanes[0]->expanded);
    EXPECT_TRUE(s.panel.rows[0]->subLaneRow->isHidden());
    EXPECT_EQ(s.panel.rows[0]->header->width(), 181);
    // The spacer beside the ruler must be as wide as the lane headers, or the ruler would not line
    // up with the cells.
    EXPECT_EQ(s.panel.rulerSpacer->width(), 181);
    EXPECT_EQ(s.panel.ruler->compact, true);
    // The widths 718 and 982 are those of 32 steps in each density, the grid of a panel without
    // content.
    EXPECT_EQ(s.panel.hBar->contentWidth, 718);
    s.panel.setCompact(false);
    EXPECT_TRUE(s.panel.rows[0]->subLaneRow->isHidden()) << "back to regular does not reopen it";
    EXPECT_EQ(s.panel.hBar->contentWidth, 982);
}

TEST(StepHeader, DialsPanTextAndNotes)
{
    // The value is rounded to whole percent before the side is chosen: -0.004 becomes 0 and reads
    // "Centre", while 0.005 is half a percent and rounds away from zero to "1 R".
    const struct {
        double pan;
        const char* text;
    } pans[] = { { -0.004, "Centre" }, { -0.01, "1 L" }, { 0.25, "25 R" }, { 0.005, "1 R" }, { -1.0, "100 L" } };
    for (const auto& c : pans)
        EXPECT_EQ(InstrumentHeaderWidget::panText(c.pan), QLatin1String(c.text)) << c.pan;
    // The octave is the note divided by 12, less one: 60 / 12 - 1 = 4, and note 0 falls in octave
    // -1.
    EXPECT_EQ(noteNameFor(60), QStringLiteral("C4"));
    EXPECT_EQ(noteNameFor(61), QStringLiteral("C#4"));
    EXPECT_EQ(noteNameFor(0), QStringLiteral("C-1"));

    SeqMiniDial dial(nullptr, QStringLiteral("Vol"), 0, 1, 0.8, false);
    int calls = 0;
    dial.onChanged = [&](double) { ++calls; };
    // Setting the value from code stays silent; only changes by the user call onChanged. Otherwise
    // loading a lane would look like an edit.
    dial.setValue(0.5);
    EXPECT_EQ(calls, 0);
    // Qt counts 120 units as one wheel notch. Deltas of 40 have to be gathered, or fine-grained
    // wheels would move the dial too fast or not at all. One notch moves it from 0.5 to 0.525.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent small(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&dial, &small);
    }
    EXPECT_EQ(calls, 1) << "three 40-unit deltas make one notch";
    EXPECT_DOUBLE_EQ(dial.value, 0.525);
    dial.setValueFromUser(2.0);
    // Both calls clamp to 1.0. The first changes the value and reports it; the second finds it
    // unchanged and stays silent.
    dial.setValueFromUser(5.0);
    EXPECT_EQ(calls, 2) << "past the end once";
    EXPECT_DOUBLE_EQ(dial.value, 1.0);
}

TEST(StepHeader, SoundLanesAuditionAndSampleLanesDoNot)
{
    // The headers keep pointers to these lanes. Declared first, the lanes are destroyed last and
    // outlive the headers.
    InstrumentLane sound;
    sound.name = QStringLiteral("Snare");
    sound.soundKey = 61;
    InstrumentLane sample;
    sample.name = QStringLiteral("Kick");
    InstrumentHeaderWidget a(&sound, nullptr), b(&sample, nullptr);
    // isHidden works on a header that was never shown, since for a child widget it tells whether
    // it was hidden explicitly; isVisible would be false for the whole header.
    EXPECT_TRUE(a.knobs->isHidden());
    EXPECT_TRUE(a.fxButton->isHidden());
    EXPECT_EQ(a.findChild<QLabel*>(QStringLiteral("LaneNote"))->text(), QStringLiteral("C#4"));
    QSignalSpy heardA(&a, &InstrumentHeaderWidget::auditionRequested), heardB(&b, &InstrumentHeaderWidget::auditionRequested);
    // The headers sit in no layout, so they get a size by hand for the press to land inside them.
    a.resize(232, 48);
    b.resize(232, 48);
    QTest::mousePress(&a, Qt::LeftButton, {}, QPoint(120, 40));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(heardA.count(), 1);
    EXPECT_EQ(heardB.count(), 0);
    QSignalSpy muted(&b, &InstrumentHeaderWidget::muteToggled);
    // The lane changes first and the button is then brought into line. A signal from that step
    // would send the lane's own state back as if the user had clicked.
    sample.muted = true;
    b.syncFromLane();
    EXPECT_EQ(muted.count(), 0) << "syncing reports nothing";
    EXPECT_TRUE(b.muteButton->isChecked());
}

TEST(StepPanelWidgets, PinchesSwitchDensityOnceAndRestart)
{
    Shown s({ QStringLiteral("Kick") });
    QWidget* viewport = s.panel.scrollArea->viewport();
    auto pinch = [&](double delta) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50),
                              QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), delta, QPointF());
        QApplication::sendEvent(viewport, &e);
    };
    // Pinch amounts add up: -0.2 is not enough, and a further -0.1 makes -0.3, which switches to
    // compact and sets the sum to zero.
    pinch(-0.2);
    EXPECT_FALSE(s.panel.compact);
    pinch(-0.1);
    EXPECT_TRUE(s.panel.compact);
    EXPECT_DOUBLE_EQ(s.panel.pinchTotal, 0.0);
    // Together -1.6, beyond the 1.5 at which the sum restarts. Without the restart the 0.28 that
    // follows would only reach -1.32, and the user would have to undo the whole overshoot before
    // the panel opened up again.
    pinch(-0.9);
    pinch(-0.7);
    EXPECT_TRUE(s.panel.compact) << "pinching in further never switches";
    EXPECT_DOUBLE_EQ(s.panel.pinchTotal, 0.0) << "the sum restarts past 1.5";
    pinch(0.28);
    EXPECT_FALSE(s.panel.compact);
}

TEST(StepPanelWidgets, ThePlayheadIsFollowedUnlessTheUserJustScrolled)
{
    Shown s({ QStringLiteral("Kick") }, QSize(700, 316));
    s.panel.setStepCount(64);
    s.settle();
    // Clears the time of the last manual scroll, so the view is free to follow the playhead at
    // once.
    s.panel.lastManualScroll = 0;
    // Step 40 starts at 8 + 30 * 40 + 2 * 12 = 1232, well outside a panel 700 wide, so the view
    // has to move.
    s.panel.setPlayingStep(40);
    EXPECT_GT(s.panel.scrollX, 0.0) << "the view follows the playhead";
    const double followed = s.panel.scrollX;
    // The whole cell must be in view, its 24 pixels included, and not just its left edge.
    EXPECT_LE(stepLeftX(40, followed, false) + 24, s.panel.hBar->width());
    // Counts as a scroll by the user and so starts the pause in following. Neither the far step 60
    // nor the stop with -1 may move the view during it.
    s.panel.scrollBy(-200, 0, true);
    const double manual = s.panel.scrollX;
    s.panel.setPlayingStep(60);
    EXPECT_DOUBLE_EQ(s.panel.scrollX, manual) << "not for 2.5 s after a manual scroll";
    s.panel.setPlayingStep(-1);
    EXPECT_DOUBLE_EQ(s.panel.scrollX, manual);
}
