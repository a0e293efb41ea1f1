// The step sequencer's lane side: which lanes exist, their step counts, the
// rows that show them, what goes back into the pattern and the snapshot,
// and the undoable lane operations.
#include "ui/stepseq/StepSequencerPanel.h"

#include "ui/stepseq/LaneOps.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/SeqWidgets.h"
#include "ui/stepseq/StepCells.h"

#include <QDateTime>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lanes that rows may still point at: freed after those rows (deferred deletes run in order).
class LaneReaper : public QObject
{
public:
    explicit LaneReaper(QList<InstrumentLane*> lanes) : lanes(std::move(lanes)) {}
    ~LaneReaper() override { qDeleteAll(lanes); }
    QList<InstrumentLane*> lanes;
};

} // namespace

// Takes ownership of the given lanes and frees them on a later pass of the event loop. Callers
// first take the lanes out of their list and, if rows show them, run rebuildRows(), so that the
// old rows' deletes are queued ahead of this one.
void StepSequencerPanel::retireLanes(const QList<InstrumentLane*>& lanes)
{
    if (lanes.isEmpty())
        return;
    (new LaneReaper(lanes))->deleteLater();
}

// Length of the used part over sample and sound lanes together, as a multiple of 16, or 0 when no
// step is lit. Each lane is searched from its end and only down to the highest lit index found so
// far.
int StepSequencerPanel::contentSteps() const
{
    int highest = -1;
    for (const QList<InstrumentLane*>* list : { &sampleLanes, &soundLanes })
        for (const InstrumentLane* lane : *list)
            for (int i = int(lane->steps.size()) - 1; i > highest; --i)
                if (lane->steps[i].on) {
                    highest = i;
                    break;
                }
    if (highest < 0)
        return 0;
    // highest is an index, not a count: 15 gives 31 / 16 * 16 = 16, while 16 gives 32 / 16 * 16 =
    // 32.
    return ((highest + 16) / 16) * 16;
}

// Added steps are default ones; cut steps are lost for good. The result says whether the size
// changed, which updateStepCounts() uses to decide on a repaint.
bool StepSequencerPanel::resizeSteps(InstrumentLane* lane, int steps)
{
    if (lane->steps.size() == steps)
        return false;
    if (lane->steps.size() > steps)
        lane->steps.resize(steps);
    else
        while (lane->steps.size() < steps)
            lane->steps.append(LaneStep {});
    return true;
}

void StepSequencerPanel::repaintRowsFromLanes()
{
    for (StepLaneRow* row : rows) {
        row->cells->update();
        row->subLane->update();
        row->header->syncFromLane();
    }
}

// Derives lengthSteps and gridSteps from the lit steps and the chosen count, then brings lanes,
// rows and ruler into line. It has to run after an edit that lights, clears or replaces steps,
// because the grid grows and shrinks with the content.
void StepSequencerPanel::updateStepCounts()
{
    const int content = contentSteps();
    const int oldLength = lengthSteps;
    const int oldGrid = gridSteps;
    lengthSteps = stepCountChoice > 0 ? stepCountChoice : std::max(content, 16);
    // Leaves 16 spare steps after the used part. With the last lit step at index 20, content is
    // 32: an automatic length gives 32 and a grid of 48, and a chosen length of 8 still gives a
    // grid of 48. Trimming to this size therefore cannot cut a lit step.
    gridSteps = std::max(lengthSteps, content) + 16;
    bool resized = false;
    // Both lists are resized, shown or not, so switching source finds lanes of the right size. The
    // resize call stands left of ||, since the other way round it would be skipped after the first
    // lane that changed.
    for (QList<InstrumentLane*>* list : { &sampleLanes, &soundLanes })
        for (InstrumentLane* lane : *list)
            resized = resizeSteps(lane, gridSteps) || resized;
    if (gridSteps != oldGrid || resized)
        repaintRowsFromLanes();
    if (gridSteps != oldGrid)
        syncScrollRange();
    if (lengthSteps != oldLength || gridSteps != oldGrid)
        for (StepLaneRow* row : rows)
            if (row->cells->lengthSteps != lengthSteps) {
                row->cells->lengthSteps = lengthSteps;
                row->cells->update();
            }
    if (ruler && (ruler->stepCount != gridSteps || ruler->lengthSteps != lengthSteps)) {
        ruler->stepCount = gridSteps;
        ruler->lengthSteps = lengthSteps;
        ruler->update();
    }
}

// A count below 1 means automatic length and is stored as 0, so 0 and -3 are the same choice. A
// short choice does not delete lit steps beyond it.
void StepSequencerPanel::setStepCount(int n)
{
    if (n < 1)
        n = 0;
    if (n == stepCountChoice)
        return;
    stepCountChoice = n;
    updateStepCounts();
}

// Replaces the row widgets with new ones for the shown lanes; the lanes themselves are left alone,
// so their steps and settings survive. An open mouse gesture is dropped, as its widgets are going
// away.
void StepSequencerPanel::rebuildRows()
{
    gestureOpen = false;
    for (StepLaneRow* row : rows) {
        rowsLayout->removeWidget(row);
        // deleteLater() leaves the widget alive until the event loop runs, so it is hidden at once
        // to keep it from showing beside the new rows.
        row->hide();
        row->deleteLater();
    }
    rows.clear();
    for (InstrumentLane* lane : shownLanes()) {
        auto* row = new StepLaneRow(lane, rowsLayout->parentWidget());
        row->setEditMode(mode);
        row->setCompact(compact);
        row->subLaneRow->setVisible(lane->expanded);
        row->header->setExpanded(lane->expanded);
        row->setScrollX(scrollX);
        // Set here because updateStepCounts() hands the length to rows only when the length or the
        // grid has changed, which a plain rebuild need not cause.
        row->cells->lengthSteps = lengthSteps;
        connectRow(row);
        // Inserting before the layout's last item keeps that item at the end and the rows in lane
        // order.
        rowsLayout->insertWidget(rowsLayout->count() - 1, row);
        rows.append(row);
    }
    updateStepCounts();
    updateDropHint();
}

void StepSequencerPanel::connectRow(StepLaneRow* row)
{
    connect(row, &StepLaneRow::laneChanged, this, [this, row] {
        // Runs before the signals, so a listener that reads the lanes back finds them already
        // resized. Sample lanes report through laneEdited(), sound lanes through noteLanesEdited()
        // with an empty action name.
        updateStepCounts();
        if (!row->lane || row->lane->soundKey < 0)
            emit laneEdited();
        else
            emit noteLanesEdited(QString());
    });
    connect(row, &StepLaneRow::panRequested, this,
            [this](double dx, double dy, bool precise) { scrollBy(dx, dy, precise); });
    connect(row, &StepLaneRow::fxRequested, this, &StepSequencerPanel::laneFxRequested);
    connect(row, &StepLaneRow::auditionRequested, this, [this](InstrumentLane* lane) {
        if (lane && lane->soundKey >= 0)
            emit noteLaneAudition(lane->soundKey);
    });
    // Lets the panel's eventFilter() see the events of these two widgets before they do. New rows
    // need this each time, as the filter belongs to the widget.
    for (QWidget* w : { static_cast<QWidget*>(row->cells), static_cast<QWidget*>(row->subLane) }) {
        w->setProperty("morvellanStepGesture", true);
        w->installEventFilter(this);
    }
}

// Makes the sample lanes match the given list, in its order. A lane whose path is still listed is
// reused with its steps, settings and colour; only its name is refreshed. Lanes that dropped out
// are freed after the rows have been rebuilt.
void StepSequencerPanel::setSampleSources(const QList<QPair<QString, QString>>& pairs)
{
    QHash<QString, InstrumentLane*> byPath;
    for (InstrumentLane* lane : sampleLanes)
        if (!lane->path.isEmpty())
            byPath.insert(lane->path, lane);
    QList<InstrumentLane*> next;
    for (const auto& [path, name] : pairs) {
        // take() removes the match, so a path listed twice gets the old lane once and a new lane
        // the second time, instead of one pointer in two rows.
        InstrumentLane* lane = byPath.take(path);
        if (!lane) {
            lane = new InstrumentLane;
            lane->path = path;
            // Only new lanes advance the counter, so reused lanes keep their colours when the list
            // changes.
            lane->colour = laneTableColour(colourCounter++);
            lane->steps = QList<LaneStep>(gridSteps);
        }
        lane->name = name;
        next.append(lane);
    }
    QList<InstrumentLane*> old;
    for (InstrumentLane* lane : sampleLanes)
        if (!next.contains(lane))
            old.append(lane);
    sampleLanes = next;
    rebuildRows();
    retireLanes(old);
}

// Loads a pattern's steps and settings into the existing sample lanes, matched by path; it creates
// no lanes, so setSampleSources() must have run first. Pattern entries without a matching lane are
// ignored, and a lane without an entry gets blank steps.
void StepSequencerPanel::rebuildLanes(const QList<PatternStepLane>& patternLanes)
{
    QHash<QString, const PatternStepLane*> byPath;
    int steps = gridSteps;
    for (const PatternStepLane& p : patternLanes) {
        // Points into patternLanes, which outlives the map here. If two entries share a path, the
        // later one wins.
        byPath.insert(p.assetPath, &p);
        steps = std::max(steps, int(p.steps.size()));
    }
    for (InstrumentLane* lane : sampleLanes) {
        QList<LaneStep> fresh(steps);
        if (const PatternStepLane* p = byPath.value(lane->path)) {
            for (int i = 0; i < std::min<qsizetype>(steps, p->steps.size()); ++i)
                fresh[i] = p->steps[i];
            lane->volume = p->volume;
            lane->pan = p->pan;
            lane->muted = p->muted;
            lane->soloed = p->soloed;
            lane->mixerChannel = p->mixerChannel;
            lane->pitchCents = p->pitchCents;
            lane->flLevel = p->flLevel;
        }
        lane->steps = fresh;
    }
    // Set to the widest list first; updateStepCounts() then works out the real grid from the lit
    // steps and trims or extends the lanes.
    gridSteps = steps;
    updateStepCounts();
    repaintRowsFromLanes();
}

namespace {

// The floats are compared exactly, so a volume moved slightly off 0.8 already counts as a setting
// of its own. An flLevel of zero or below counts as unset.
bool isDefaultSetting(const InstrumentLane& lane)
{
    return lane.volume == 0.8f && lane.pan == 0.0f && !lane.muted && !lane.soloed && lane.mixerChannel == -1
        && lane.pitchCents == 0.0f && !(lane.flLevel > 0.0f);
}

} // namespace

QList<PatternStepLane> StepSequencerPanel::collectLanes() const
{
    // One step count serves the whole list: at least 16 if the grid allows, and without the spare
    // steps at the grid's end. contentSteps() also looks at sound lanes, so a long drum part
    // lengthens the sample lanes written here.
    const int count = std::min(gridSteps, std::max(contentSteps(), 16));
    QList<PatternStepLane> out;
    for (const InstrumentLane* lane : sampleLanes) {
        const bool anyOn = std::any_of(lane->steps.begin(), lane->steps.end(), [](const LaneStep& s) { return s.on; });
        // A stepless lane with its own settings stays, so its routing survives a save.
        if (!anyOn && isDefaultSetting(*lane))
            continue;
        out.append(toPatternLane(*lane, count));
    }
    return out;
}

// Makes the sound lanes match the instrument's sounds and returns true if the list was rebuilt,
// false if key, name, colour and order were already the same. Lanes are reused by note, so their
// steps, mute and solo survive a rename or a reorder.
bool StepSequencerPanel::setSoundSources(const QList<InstrumentSound>& sounds, const QString& name,
                                         const QString& subtitle)
{
    instrumentName = name;
    instrumentSubtitle = subtitle;
    bool same = soundLanes.size() == sounds.size();
    for (int i = 0; same && i < sounds.size(); ++i)
        same = soundLanes[i]->soundKey == sounds[i].note && soundLanes[i]->name == sounds[i].name
            && soundLanes[i]->colour == soundLaneColour(sounds[i]);
    if (same) {
        refreshSourceSwitch();
        return false;
    }
    QHash<int, InstrumentLane*> byKey;
    for (InstrumentLane* lane : soundLanes)
        byKey.insert(lane->soundKey, lane);
    QList<InstrumentLane*> next;
    QSet<int> seen;
    for (const InstrumentSound& s : sounds) {
        // Keeps one lane per note from 0 to 127, the first one listed: notes 36, 36, 38 give two
        // lanes. laneByKey() and setSoundSteps() find lanes by this key.
        if (s.note < 0 || s.note > 127 || seen.contains(s.note))
            continue;
        seen.insert(s.note);
        InstrumentLane* lane = byKey.take(s.note);
        if (!lane) {
            lane = new InstrumentLane;
            lane->soundKey = s.note;
            lane->steps = QList<LaneStep>(gridSteps);
        }
        lane->name = s.name;
        lane->colour = soundLaneColour(s);
        lane->note = s.note;
        next.append(lane);
    }
    const bool hadAny = !soundLanes.isEmpty();
    // What is left in the map are the lanes that were not taken over.
    QList<InstrumentLane*> old = byKey.values();
    soundLanes = next;
    // hadAny covers the list becoming empty: soundsShown() then turns false and the rows must go
    // back to the sample lanes.
    if (soundsChosen && (hadAny || !next.isEmpty()))
        rebuildRows();
    retireLanes(old);
    refreshSourceSwitch();
    // rebuildRows() may not have run, yet removed lanes can change the content length.
    updateStepCounts();
    return true;
}

// Replaces the steps, mute and solo of the existing sound lanes. A note missing from stepsByNote
// gets blank steps, and one missing from a set is switched off there, so callers pass the full
// state, not a change.
void StepSequencerPanel::setSoundSteps(const QHash<int, QList<LaneStep>>& stepsByNote, const QSet<int>& mutedNotes,
                                       const QSet<int>& soloedNotes)
{
    int steps = gridSteps;
    for (const QList<LaneStep>& list : stepsByNote)
        steps = std::max(steps, int(list.size()));
    for (InstrumentLane* lane : soundLanes) {
        QList<LaneStep> fresh(steps);
        const QList<LaneStep> given = stepsByNote.value(lane->soundKey);
        for (int i = 0; i < std::min<qsizetype>(steps, given.size()); ++i)
            fresh[i] = given[i];
        lane->steps = fresh;
        lane->muted = mutedNotes.contains(lane->soundKey);
        lane->soloed = soloedNotes.contains(lane->soundKey);
    }
    gridSteps = steps;
    updateStepCounts();
    if (soundsShown())
        repaintRowsFromLanes();
}

// The choice is remembered even while there are no sound lanes; soundsShown() stays false until
// some arrive. Rows are rebuilt only if the visible list really changes.
void StepSequencerPanel::useInstrumentSounds(bool on)
{
    const bool wasShown = soundsShown();
    soundsChosen = on;
    if (soundsShown() != wasShown)
        rebuildRows();
    refreshSourceSwitch();
}

void StepSequencerPanel::refreshSourceSwitch()
{
    sourceSwitch->setVisible(!soundLanes.isEmpty());
    if (soundLanes.isEmpty())
        return;
    soundsSegment->setTexts(instrumentName.isEmpty() ? QStringLiteral("Pads") : instrumentName, instrumentSubtitle);
    soundsSegment->setChecked(soundsShown());
    samplesSegment->setChecked(!soundsShown());
}

namespace {

// Mute beats solo: a lane with both is silent, yet anySoloed() still counts it, so it also
// silences the lanes that are not soloed.
bool audible(const InstrumentLane* lane, bool anySolo)
{
    return !lane->path.isEmpty() && !lane->muted && (!anySolo || lane->soloed);
}

bool anySoloed(const QList<InstrumentLane*>& lanes)
{
    return std::any_of(lanes.begin(), lanes.end(), [](const InstrumentLane* l) { return l->soloed; });
}

// What a lit step of a sample lane plays.
StepHit hitOf(const InstrumentLane* lane, const LaneStep& s)
{
    // The values are matched by position, so their order must follow the fields of StepHit.
    return { lane->path, s.velocity, s.ratchet, s.probability, lane->volume, lane->mixerChannel, lane->pitchCents,
             lane->flLevel };
}

} // namespace

QList<SoundLaneState> StepSequencerPanel::soundLaneStates() const
{
    QList<SoundLaneState> out;
    for (const InstrumentLane* lane : soundLanes)
        out.append({ lane->soundKey, lane->steps, lane->muted, lane->soloed });
    return out;
}

// Fills out with the audible sample hits of the first stepCount steps, lane by lane and not in
// time order: two lanes lit at 0 and 4 give 0, 4, 0, 4. Old content is cleared even when stepCount
// is below 1.
void StepSequencerPanel::collectStepEvents(int stepCount, QList<StepEvent>& out) const
{
    out.clear();
    if (stepCount < 1)
        return;
    const bool solo = anySoloed(sampleLanes);
    for (const InstrumentLane* lane : sampleLanes) {
        if (!audible(lane, solo))
            continue;
        const int n = std::min(stepCount, int(lane->steps.size()));
        for (int i = 0; i < n; ++i) {
            const LaneStep& s = lane->steps[i];
            if (s.on)
                out.append({ hitOf(lane, s), i });
        }
    }
}

QList<StepHit> StepSequencerPanel::stepHitsAt(int step) const
{
    QList<StepHit> out;
    const bool solo = anySoloed(sampleLanes);
    for (const InstrumentLane* lane : sampleLanes) {
        // step is not wrapped at lengthSteps; a value outside the lane simply yields no hit.
        if (!audible(lane, solo) || step < 0 || step >= lane->steps.size() || !lane->steps[step].on)
            continue;
        out.append(hitOf(lane, lane->steps[step]));
    }
    return out;
}

// Unroutes the sample lanes that use this mixer channel and returns whether there were any. It
// emits no signal, so the caller must act on the result.
bool StepSequencerPanel::detachTrack(int channel)
{
    if (channel < 0)
        return false;
    bool any = false;
    for (InstrumentLane* lane : sampleLanes)
        if (lane->mixerChannel == channel) {
            lane->mixerChannel = -1;
            any = true;
        }
    if (any)
        repaintRowsFromLanes();
    return any;
}

QString StepSequencerPanel::samplePathForChannel(int channel) const
{
    // -1 marks a lane without a channel, so a negative argument would otherwise match the first
    // unrouted lane.
    if (channel < 0)
        return {};
    for (const InstrumentLane* lane : sampleLanes)
        if (lane->mixerChannel == channel)
            return lane->path;
    return {};
}

// Moves the play marker in rows and ruler, and scrolls to keep it in view. A negative step skips
// the wrap and the scrolling.
void StepSequencerPanel::setPlayingStep(int step)
{
    // With a length of 16, step 18 is shown at 2.
    if (step >= 0 && !shownLanes().isEmpty() && lengthSteps > 0)
        step %= lengthSteps;
    for (StepLaneRow* row : rows)
        row->cells->setPlayingStep(step);
    if (ruler && ruler->playingStep != step) {
        const int old = ruler->playingStep;
        ruler->playingStep = step;
        // Repaints just the old and the new marker, each with a 2 pixel margin, instead of the
        // whole ruler on each step.
        if (old >= 0)
            ruler->update(ruler->markerRect(old).toAlignedRect().adjusted(-2, -2, 2, 2));
        if (step >= 0)
            ruler->update(ruler->markerRect(step).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    if (step < 0 || !hBar)
        return;
    const double w = hBar->width();
    if (hBar->contentWidth - std::max(1.0, w) <= 0)
        return;
    // Following pauses for 2.5 seconds after the time in lastManualScroll, so playback does not
    // pull the view away from the user.
    if (QDateTime::currentMSecsSinceEpoch() - lastManualScroll <= 2500)
        return;
    const double x = stepLeftX(step, 0.0, compact);
    const int cell = LaneMetrics::of(compact).cellWidth;
    // Scrolls just far enough, plus 8 pixels. With w 400, x 600 and a cell of 30, the new position
    // is 238, so the view ends at 638 and the cell at 630.
    if (x + cell > scrollX + w)
        setScrollX(x + cell - w + 8);
    else if (x < scrollX)
        setScrollX(x - 8);
}

InstrumentLane* StepSequencerPanel::laneByKey(const QString& path, int soundKey) const
{
    if (soundKey >= 0) {
        for (InstrumentLane* lane : soundLanes)
            if (lane->soundKey == soundKey)
                return lane;
        return nullptr;
    }
    for (InstrumentLane* lane : sampleLanes)
        if (lane->path == path)
            return lane;
    return nullptr;
}

// ---- lane operations ----

bool StepSequencerPanel::runBulkEdit(const QString& actionName, const std::function<bool()>& edit)
{
    if (!edit)
        return false;
    // Sound lanes are not part of collectLanes(), so this branch sends no before and after lists,
    // only the action name.
    if (soundsShown()) {
        if (!edit())
            return false;
        rebuildRows();
        updateStepCounts();
        emit noteLanesEdited(actionName.isEmpty() ? QStringLiteral("Edit Drum Steps") : actionName);
        return true;
    }
    // Taken as values before the edit, because the edit changes the lanes in place. If it returns
    // false, no signal is sent and the rows stay as they are.
    const QList<PatternStepLane> before = collectLanes();
    if (!edit())
        return false;
    const QList<PatternStepLane> after = collectLanes();
    rebuildRows();
    updateStepCounts();
    emit bulkEdited(actionName, before, after);
    emit laneEdited();
    return true;
}

void StepSequencerPanel::randomizeAllLanes(float density)
{
    if (shownLanes().isEmpty())
        return;
    runBulkEdit(QStringLiteral("Randomize Steps"), [this, density] { return generateBeat(density); });
}

// Writes a new beat straight into the shown lanes, without repainting or signalling;
// randomizeAllLanes() runs it inside runBulkEdit() for that.
bool StepSequencerPanel::generateBeat(float density)
{
    const int count = std::max(1, lengthSteps);
    const std::uint32_t seed = seedSource ? seedSource() : freshLaneSeed();
    const QList<InstrumentLane*>& lanes = shownLanes();
    if (!soundsShown()) {
        // Each lane gets its own seed, with unsigned wrap-around: lane 0 uses seed itself. The
        // same seedSource value and the same lanes therefore give the same seeds again.
        for (int k = 0; k < lanes.size(); ++k)
            randomizeSteps(lanes[k]->steps, drumClassForName(lanes[k]->name), 4, count,
                           seed + std::uint32_t(k) * 0x9E3779B9u, density);
        return true;
    }
    struct Pick {
        DrumClass cls;
        const char* word;
    };
    static const std::array<Pick, 5> picks { { { DrumClass::Kick, "kick" },
                                               { DrumClass::Snare, "snare" },
                                               { DrumClass::ClosedHat, "closed hat" },
                                               { DrumClass::OpenHat, "open hat" },
                                               { DrumClass::Percussion, "shaker" } } };
    // A kit can hold many sounds of one class, so at most one lane per class plays. A lane whose
    // name contains the word beats an earlier one of the class: if lanes 2 and 5 are both snares
    // and only 5 says "snare", 5 is taken.
    QList<int> chosen;
    for (const Pick& pick : picks) {
        int first = -1, named = -1;
        for (int k = 0; k < lanes.size(); ++k) {
            if (drumClassForName(lanes[k]->name) != pick.cls)
                continue;
            if (first < 0)
                first = k;
            if (named < 0 && lanes[k]->name.toLower().contains(QLatin1String(pick.word)))
                named = k;
        }
        const int k = named >= 0 ? named : first;
        if (k >= 0)
            chosen.append(k);
    }
    for (int k = 0; k < lanes.size(); ++k) {
        if (chosen.contains(k)) {
            randomizeSteps(lanes[k]->steps, drumClassForName(lanes[k]->name), 4, count,
                           seed + std::uint32_t(k) * 0x9E3779B9u, density);
        } else {
            const int n = laneOpLimit(lanes[k]->steps, count);
            // Lanes that were not picked are only switched off; the other values of their steps
            // stay.
            for (int i = 0; i < n; ++i)
                lanes[k]->steps[i].on = false;
        }
    }
    return true;
}
