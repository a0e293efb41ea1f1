// Frame pieces of the window: the editors' frame pulse, the track-header
// selection look, the step-playback lights and the piano-roll notice of the
// linear and simple workflows.
#include "ui/mainwindow/layout/FrameSteps.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVariant>

#include <algorithm>
#include <cmath>

EditorFramePulse::EditorFramePulse(QObject* parent)
    : QTimer(parent)
{
    setObjectName(QStringLiteral("mvpHostFramePulse"));
}

bool EditorFramePulse::listened() const
{
    // QObject keeps isSignalConnected protected, so this question can only be asked from inside a
    // timer subclass.
    return isSignalConnected(QMetaMethod::fromSignal(&QTimer::timeout));
}

void EditorFramePulse::fire()
{
    // A stopped timer has no valid id to put in the event, so the pulse is dropped unless the
    // timer was started first.
    if (!isActive())
        return;
    // QTimer emits timeout when it receives a timer event carrying its own id. sendEvent delivers
    // at once, so the listeners have run by the time fire() returns.
    QTimerEvent tick(timerId());
    QCoreApplication::sendEvent(this, &tick);
}

namespace framesteps {

PulseCadence pulseCadence(double blankMicros, int capFps)
{
    PulseCadence c;
    // A zero, negative or NaN blank period falls back to 60 Hz.
    const double v = blankMicros > 0 ? blankMicros : 1e6 / 60.0;
    // Rounds up so that the pulse stays at or below the cap: at 144 Hz (6944 µs) a cap of 60 gives
    // 2.4 blanks, hence divider 3 and 48 pulses a second. The 0.02 absorbs measuring noise, so a
    // ratio of 2.002 gives 2 instead of 3. Without a cap the divider stays 1.
    if (capFps >= 1)
        c.divider = std::clamp(int(std::ceil(1e6 / capFps / v - 0.02)), 1, 12);
    c.periodMs = std::max(1, int(std::lround(c.divider * v / 1000.0)));
    return c;
}

void addStepPlaybackLevels(const QList<morvellan::PatternStepLane>& lanes, const QList<int>& laneNotes,
                           double position, int* levels)
{
    // Written as a negation so that NaN is turned away together with negative positions.
    if (!(position >= 0))
        return;
    const double e = std::floor(position);
    const int step = int(e);
    const bool anySolo = std::any_of(lanes.begin(), lanes.end(), [](const auto& l) { return l.soloed; });
    // The two lists are paired by index; a lane without a note, or a note without a lane, is left
    // out.
    const int n = std::min<int>(lanes.size(), laneNotes.size());
    for (int i = 0; i < n; ++i) {
        const morvellan::PatternStepLane& lane = lanes[i];
        const int note = laneNotes[i];
        // The note range check also guards the write into the 128 levels. A lane shorter than the
        // current step stays dark, as the step is not wrapped to the lane's length.
        if (note < 0 || note > 127 || lane.muted || (anySolo && !lane.soloed) || lane.steps.isEmpty()
            || step >= lane.steps.size() || !lane.steps[step].on)
            continue;
        const morvellan::LaneStep& s = lane.steps[step];
        const int hits = std::clamp(int(s.ratchet), 1, 4);
        // Counts repeats since the step began. With 2 hits, position 5.3 gives 0.6, the dark half
        // of the first repeat, and 5.6 gives 1.2, the lit half of the second.
        const double within = hits * (position - e);
        if (within - std::floor(within) >= 0.5)
            continue;
        // The lower bound of 1 keeps a step with velocity 0 visible; velocity 0.5 gives 64.
        const int level = std::clamp(int(std::lround(s.velocity * 127.0)), 1, 127);
        // Lanes that share a note show the loudest one, and a higher level already in the array is
        // kept.
        levels[note] = std::max(levels[note], level);
    }
}

// Example: a start at bar 2.25 with 16 steps to the bar is 4 steps into its bar; an offset of 6
// gives -2, which wraps to 14.
double rollBarPhase(double barsAtClipStart, int stepsPerBar, double patternOffsetSteps)
{
    const double s = std::max(stepsPerBar, 1);
    const double b = std::max(barsAtClipStart, 0.0);
    // The 1e-9 lets a start just short of a bar line, such as 2.9999999999, count as bar 3. The
    // tiny negative rest is then snapped to 0 below instead of wrapping to almost a whole bar.
    double x = (b - std::floor(b + 1e-9)) * s - std::max(patternOffsetSteps, 0.0);
    if (std::abs(x) < 1e-6)
        x = 0.0;
    double phase = std::fmod(x, s);
    // fmod keeps the sign of its first argument, so a negative rest needs one bar added to land in
    // the range from 0 to s.
    if (phase < 0)
        phase += s;
    // A phase of a whole bar is the same grid as phase 0, so rounding noise at either end settles
    // on 0.
    if (std::abs(phase) < 1e-6 || std::abs(phase - s) < 1e-6)
        phase = 0.0;
    return phase;
}

} // namespace framesteps

namespace {

constexpr int kLaneRowRole = Qt::UserRole + 61; // a lane row's lane id; track rows hold none

/** Keeps the roll notice in the middle of the viewport. */
class RollNoticeCentre : public QObject
{
public:
    // The label owns the filter, so the pointer kept here cannot outlive the label.
    explicit RollNoticeCentre(QLabel* label)
        : QObject(label)
        , label(label)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* viewport = qobject_cast<QWidget*>(watched))
                place(label, viewport);
        // The resize is only observed; the viewport still handles it itself.
        return false;
    }
    static void place(QLabel* label, QWidget* viewport)
    {
        label->ensurePolished(); // the sheet's padding counts in the height
        // Leaves 16 pixels on each side between the limits: a viewport 400 wide gives a notice 368
        // wide at x 16.
        const int w = std::clamp(viewport->width() - 32, 180, 460);
        const int h = std::max(label->heightForWidth(w), 24);
        label->setGeometry((viewport->width() - w) / 2, (viewport->height() - h) / 2, w, h);
    }

private:
    QLabel* label;
};

/** Swallows clicks, keys, drags and menus on the grid while it is blocked. */
class RollInputBlock : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter stays installed once added; this property on the grid switches it on and off.
        if (!watched->property("morvellanLinearBlocked").toBool())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            return true;
        // Events not listed, such as the wheel and painting, still reach the blocked grid.
        default:
            return false;
        }
    }
};

} // namespace

bool MainWindow::framePulseWanted() const { return framePulseTimer && framePulseTimer->listened(); }

void MainWindow::publishFramePulse(double blankMicros)
{
    if (!framePulseTimer) {
        framePulseTimer = new EditorFramePulse(this);
        // It has to run all the same, because fire() does nothing on an inactive timer.
        framePulseTimer->start(3600000); // never fires by itself
    }
    const framesteps::PulseCadence cadence = framesteps::pulseCadence(blankMicros, frameRateCapFps);
    pulseDivider = cadence.divider;
    // The pulse is shared through properties of the application object, so a listener can find the
    // timer and its period without knowing the window.
    qApp->setProperty("mvpHostFramePulse", QVariant::fromValue<QObject*>(framePulseTimer.data()));
    qApp->setProperty("mvpHostFramePulseMs", cadence.periodMs);
}

void MainWindow::syncTrackHeaderSelection()
{
    if (!trackHeaderList)
        return;
    for (int i = 0; i < trackHeaderList->count(); ++i) {
        QListWidgetItem* item = trackHeaderList->item(i);
        // A track row has no value under this role and reads as 0, so only lane rows are skipped.
        if (item->data(kLaneRowRole).toInt() > 0)
            continue;
        if (auto* header = qobject_cast<TrackHeaderWidget*>(trackHeaderList->itemWidget(item)))
            header->setSelected(item->isSelected());
    }
}

void MainWindow::addStepPlaybackGlow(int* levels)
{
    PianoRollView* roll = pianoRollView;
    if (!patternPlaying || !roll || !roll->clip)
        return;
    const double stepSeconds = roll->stepSeconds();
    // Also turns away NaN, and keeps the division below from a zero step length.
    if (!(stepSeconds > 0))
        return;
    // The playhead becomes a step position: 1.0 s with steps of 0.125 s is position 8.
    framesteps::addStepPlaybackLevels(roll->clip->stepLanes, roll->stepLaneRows(), roll->playheadSeconds / stepSeconds,
                                      levels);
}

// Sets the grid's bar phase first, then shows or withdraws the notice and the input block. Each
// change is guarded by a check of the present state, so repeated calls with nothing new leave the
// widgets alone.
void MainWindow::updateRollNotice(PianoRollView* panel, TimelineView* view)
{
    if (!panel || !view || !panel->gridArea || !panel->gridArea->viewport() || !panel->grid)
        return;
    PianoRollGridWidget* grid = panel->grid;
    QWidget* viewport = panel->gridArea->viewport();
    const morvellan::ClipData* clip = panel->clip;
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    const bool linear = workflow::linearOrSimple(workflow);
    bool placed = false;
    if (clip) {
        const ClipItem* item = view->clipItemForId(clip->id);
        // A matching id is not enough: the timeline item must hold the very clip object the roll
        // edits, else the clip counts as not placed.
        placed = item && item->clip == clip;
    }
    double phase = 0.0;
    // Everything but a placed pattern clip in these workflows keeps phase 0, which also resets a
    // phase left by an earlier clip.
    if (linear && placed && clip->kind == QLatin1String("pattern")) {
        phase = framesteps::rollBarPhase(view->barsAtSeconds(std::max(clip->timelinePositionSeconds, 0.0)),
                                         projectlive::stepsPerBar(timeSigNumerator, timeSigDenominator),
                                         clip->patternOffsetSteps);
    }
    if (std::abs(grid->barPhase() - phase) >= 1e-9)
        grid->setBarPhase(std::isfinite(phase) ? phase : 0.0);

    // The notice is only for a linear or simple workflow whose roll has no placed clip; in every
    // other case the block is lifted here.
    if (!(linear && !placed)) {
        if (rollNotice)
            rollNotice->hide();
        if (grid->property("morvellanLinearBlocked").toBool()) {
            grid->setProperty("morvellanLinearBlocked", false);
            grid->setEnabled(true);
        }
        return;
    }
    const bool created = !rollNotice;
    if (created) {
        rollNotice = new QLabel(QStringLiteral("Choose a track in the Track box above to write its notes\n"
                                               "or double-click an empty spot on a track"),
                                viewport);
        rollNotice->setObjectName(QStringLiteral("LinearRollNotice"));
        rollNotice->setAlignment(Qt::AlignCenter);
        rollNotice->setWordWrap(true);
        rollNotice->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        rollNotice->setFont(makeUiFont(15, 400, false));
        applyThemeTemplate(rollNotice, QStringLiteral("color: ${textSecondary}; background: ${panelBg}; border: 1px "
                                                      "solid ${border}; border-radius: 10px; padding: 14px 18px;"));
        // Installed only where the label is created, so the viewport gets one centring filter for
        // each label.
        viewport->installEventFilter(new RollNoticeCentre(rollNotice));
    }
    if (!grid->property("morvellanLinearBlocked").toBool()) {
        grid->setProperty("morvellanLinearBlocked", true);
        // Keys would be swallowed while the focus stayed on the blocked grid, so it moves to the
        // timeline.
        if (grid->hasFocus())
            view->setFocus();
        // A second property remembers that the filter is installed. Later blocks only flip the
        // first one, and filters do not pile up on the grid.
        if (!grid->property("morvellanLinearBlockFilter").toBool()) {
            grid->setProperty("morvellanLinearBlockFilter", true);
            grid->installEventFilter(new RollInputBlock(grid));
        }
    }
    // Placed and raised as it appears; the centring filter follows the viewport's resizes,
    // and the empty-roll hint stays away while the grid is blocked.
    if (created || rollNotice->isHidden()) {
        for (QLabel* hint : viewport->findChildren<QLabel*>(QStringLiteral("RollEmptyHint")))
            hint->hide();
        RollNoticeCentre::place(rollNotice, viewport);
        rollNotice->show();
        rollNotice->raise();
    }
}

void MainWindow::refreshPluginNoteNames()
{
    PianoRollView* roll = pianoRollView;
    const bool rollShown = roll && roll->isVisible();
    const bool stepsShown = stepseqwin::dockShown(*this);
    if (!rollShown && !stepsShown)
        return;
    QList<int> ids;
    if (rollShown && roll->clip && roll->clip->pluginId > 0)
        ids << roll->clip->pluginId;
    if (stepsShown)
        if (const morvellan::ClipData* clip = patternclips::activeClip(*this))
            if (clip->pluginId > 0 && !ids.contains(clip->pluginId))
                ids << clip->pluginId;
    // Order counts: the same names in another order are a change.
    auto same = [](const QList<patterncolors::KeyName>& a, const QList<patterncolors::KeyName>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.key == y.key && x.name == y.name && x.colour == y.colour;
        });
    };
    bool changed = false;
    for (int id : std::as_const(ids)) {
        // Asked again: the cached list goes, the instrument's answer takes its place.
        const QList<patterncolors::KeyName> before = noteNamesCache.take(id);
        // An id that was not cached compares as an empty list, so an instrument without names
        // causes no refresh. The loop goes on after a change, so every id is asked again.
        if (!same(before, instrumentNoteNames(id)))
            changed = true;
    }
    if (!changed)
        return;
    refreshPatternColors();
    stepseqwin::refreshSounds(*this);
}
