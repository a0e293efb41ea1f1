// The roll as an editor: taking a pattern clip in, the notes the grid shows
// for it (step-lane hits on their rows), writing the grid back into the clip
// with the lanes and the clip's length, and one undo step per finished edit.
#include "ui/pianoroll/PianoRollView.h"

#include "app/core/WorkflowState.h"

#include "model/ClipData.h"
#include "model/PatternClipRules.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/shared/UndoCommands.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/RollAudition.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/pianoroll/RollUndoState.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using morvellan::ClipData;
using morvellan::MidiCcPoint;
using morvellan::PatternStepLane;

namespace {

// Plugin id carried by grid notes that stand for step-lane hits. gridNotesFor stamps it on each
// hit, and gridNotesToClip uses it to send those notes back to the lanes instead of storing them
// as ordinary notes.
constexpr std::int32_t kLaneMarker = std::int32_t(noteops::kStepLanePluginId);

int lengthOf(const ClipData& c)
{
    // A step count of zero or less reads as 1, so the window tests and scroll sums below have a
    // positive length to work with.
    return std::max(c.patternSteps, 1);
}

/** Where the clip's content ends, in whole steps: notes, events and active lane steps. */
int contentEndSteps(const ClipData& c)
{
    double end = 0.0;
    // A note's end is rounded up to a whole step: a start of 3.5 with length 1 ends at 4.5 and
    // counts as 5. Very short notes are measured with at least kMinLength.
    for (const NoteData& n : c.midiNotes)
        end = std::max(end, std::ceil(n.startStep + std::max(n.lengthSteps, noteops::kMinLength)));
    // An event counts as one step long: at step 7 the content ends at 8, at step 7.25 it ends at
    // 9.
    for (const MidiCcPoint& p : c.midiEvents)
        end = std::max(end, std::ceil(p.step + 1.0));
    for (const PatternStepLane& lane : c.stepLanes)
        for (int i = int(lane.steps.size()) - 1; i >= 0; --i)
            if (lane.steps[i].on) {
                end = std::max(end, double(i + 1));
                break;
            }
    // The cap comes before the cast because converting a double too large for int is undefined
    // behaviour.
    return int(std::min(end, 1e9));
}

// Lane names in lane order. They are what ties a lane to its grid row when lanes are added,
// removed or reordered, since the index alone would then point at another lane.
QStringList laneNamesOf(const ClipData& c)
{
    QStringList names;
    names.reserve(c.stepLanes.size());
    for (const PatternStepLane& lane : c.stepLanes)
        names.append(patternundo::laneName(lane));
    return names;
}

bool laneActive(const PatternStepLane& lane)
{
    return std::any_of(lane.steps.begin(), lane.steps.end(), [](const morvellan::LaneStep& s) { return s.on; });
}

} // namespace

PatternEditCommand::State rollundo::stateOf(const QList<NoteData>& notes, const QList<MidiCcPoint>& events)
{
    return { { notes.begin(), notes.end() }, { events.begin(), events.end() } };
}

// Callback handed to PatternEditCommand, which gives the roll back as a plain QObject.
// qobject_cast yields null for a null pointer or another type, and the call then does nothing.
void rollundo::applyRollState(QObject* roll, int clipId, const QString& patternId,
                              const PatternEditCommand::State& state)
{
    if (auto* view = qobject_cast<PianoRollView*>(roll))
        view->applyPatternState(clipId, patternId, QList<NoteData>(state.notes.begin(), state.notes.end()),
                                QList<MidiCcPoint>(state.events.begin(), state.events.end()));
}

// Tells whether a note starts inside the part of the pattern the clip plays, from the offset up to
// but not including offset plus length. With offset 4 and length 16, a start at 4 is in and a
// start at 20 is out; the small tolerance absorbs rounding. The note's tail may run past the end.
bool rollundo::inClipWindow(const ClipData& c, const NoteData& n)
{
    const double r = n.startStep - std::max(c.patternOffsetSteps, 0.0);
    return r >= -1e-9 && r < lengthOf(c) - 1e-9;
}

using rollundo::applyRollState;
using rollundo::inClipWindow;
using rollundo::stateOf;

// ---- showing a pattern ----

bool PianoRollView::isShowingPattern() const
{
    return clip && grid && isVisible();
}

// Makes a clip, or null for none, the one being edited. Lane rows are settled before the grid is
// filled, the side panels follow, and the undo baseline is taken last. Calling it again with the
// same clip reloads the notes but leaves the loop, the playhead and the scroll position alone.
void PianoRollView::showPattern(ClipData* shown, const QString& key)
{
    const bool same = shown && shown == clip;
    showKey = key;
    noteSet = key;
    if (!same) {
        clearLoop();
        clip = shown;
        if (!shown)
            setPlayhead(0.0, false, 0.0, false);
    }

    // Read before lastTrackIndex is overwritten below; it lets the roll tell a move to another
    // clip on the same track from a jump elsewhere.
    const int remembered = inContext ? lastTrackIndex : -1;
    refreshTrackContext(false);
    const bool sameTrack = inContext && clip && clip->trackIndex == remembered;
    lastTrackIndex = inContext && clip ? clip->trackIndex : -1;

    const int length = patternLengthSteps();
    grid->setLengthSteps(std::max(16, length));

    if (clip) {
        // Notes without a plugin take the clip's own. This writes into the clip, and because the
        // baseline is captured at the end of the function the change does not show up as a user
        // edit.
        if (clip->pluginId > 0)
            for (NoteData& n : clip->midiNotes)
                if (n.pluginId == 0)
                    n.pluginId = clip->pluginId;
        if (instrumentId != clip->pluginId) {
            instrumentId = clip->pluginId;
            grid->update();
        }
        grid->setCurrentInstrument(std::uint32_t(std::max(clip->pluginId, 0)));
        rebuildArticulationCombo();
        // Has to come before gridNotesFor, which places lane hits by reading the rows set here.
        assignStepLaneRows(same);
        const QList<NoteData> notes = gridNotesFor(clip);
        if (same || (sameTrack && multiClip))
            grid->replaceNotes(notes);
        else
            grid->setNotes(notes);
    } else {
        m_stepLaneRows.clear();
        stepLaneNames.clear();
        activeStepLanes.clear();
        if (instrumentId != 0) {
            instrumentId = 0;
            grid->update();
        }
        grid->setCurrentInstrument(0);
        rebuildArticulationCombo();
        grid->setNotes({});
    }
    buildInstrumentList();
    if (window)
        window->refreshPatternColors();

    if (!same) {
        // Scrolling is put off until control returns to the event loop. The view could be
        // destroyed before that, hence the guarded pointer.
        QPointer<PianoRollView> self(this);
        const bool sameTrackNow = sameTrack && clip;
        QTimer::singleShot(0, this, [self, sameTrackNow] {
            if (!self || !self->grid || !self->gridArea)
                return;
            PianoRollView& v = *self;
            QScrollBar* h = v.gridArea->horizontalScrollBar();
            const double pps = v.grid->pixelsPerStep();
            // On the same track the view moves only sideways, and only if the clip is not fully
            // visible. With an origin of 32, no offset, 16 steps and 10 pixels per step the clip
            // spans 320 to 480; a 400 pixel viewport at 0 cuts it off, so it scrolls to 320.
            if (sameTrackNow && v.clip) {
                const double a = (std::max(v.clip->patternOffsetSteps, 0.0) + v.contextOrigin) * pps;
                const double b = a + lengthOf(*v.clip) * pps;
                const int w = v.gridArea->viewport()->width();
                if (a < h->value() || b > h->value() + w)
                    h->setValue(int(std::lround(a)));
                return;
            }
            if (v.inContext && v.clip)
                h->setValue(int(std::lround(v.contextOrigin * pps)));
            int pitch = 60;
            // The vertical centre is the average pitch of the notes. A clip without notes uses the
            // middle between its first and last placed lane rows, and with neither the view
            // centres on 60.
            if (v.clip && !v.clip->midiNotes.isEmpty()) {
                long long sum = 0;
                for (const NoteData& n : v.clip->midiNotes)
                    sum += n.note;
                pitch = int(sum / v.clip->midiNotes.size());
            } else {
                QList<int> rows;
                for (int r : v.m_stepLaneRows)
                    if (r >= 0)
                        rows.append(r);
                if (!rows.isEmpty())
                    pitch = (rows.first() + rows.last()) / 2;
            }
            const auto centre = [self, pitch] {
                PianoRollView& r = *self;
                // Pitch 127 is the top row, so y grows as pitch falls. Pitch 60 at a row height of
                // 10 has its middle at 675, and a 400 pixel viewport scrolls to 475.
                const double y = (127 - pitch) * r.grid->rowHeight() + r.grid->rowHeight() * 0.5;
                r.gridArea->verticalScrollBar()->setValue(
                    int(std::lround(y - r.gridArea->viewport()->height() * 0.5)));
            };
            centre();
            if (v.isVisible())
                return;
            // A hidden roll's viewport has no height of its own yet: centre again once it shows.
            auto once = std::make_shared<QMetaObject::Connection>();
            // Remembered so that a late range change does not scroll the roll when another clip
            // has been opened in the meantime.
            const ClipData* shownClip = v.clip;
            *once = QObject::connect(v.gridArea->verticalScrollBar(), &QScrollBar::rangeChanged, self.data(),
                                     [self, shownClip, centre, once] {
                                         // Range changes while the roll is still hidden are passed
                                         // over with the connection kept; the first one after it
                                         // shows ends the connection, so the centring happens
                                         // once.
                                         if (!self || !self->isVisible())
                                             return;
                                         QObject::disconnect(*once);
                                         if (self->clip == shownClip && self->grid && self->gridArea)
                                             centre();
                                     });
        });
    }

    if (extendBar)
        extendBar->syncRange();
    if (ruler)
        ruler->update();
    if (eventLane)
        eventLane->update();
    if (effectsStrip)
        effectsStrip->refresh();
    if (patternColumn && patternColumn->list) {
        QListWidget* list = patternColumn->list;
        const QString id = clip ? clip->patternId : QString();
        int match = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == id) {
                match = i;
                break;
            }
        list->setCurrentRow(match);
        if (match >= 0)
            list->scrollToItem(list->item(match));
        else
            list->clearSelection();
        list->viewport()->update();
    }
    applyWorkflowHeader();
    // Everything above may have changed the clip or the rows, so the state left here is what the
    // next edit is compared with.
    captureEditBaseline();
}

// Gives a pattern that has no sound of its own the sample last picked in the window. It does
// nothing if the clip already has a plugin or a sample, if the note names its own plugin, or if no
// sample has been picked.
void PianoRollView::adoptLastSampleForFirstNote(const NoteData& note)
{
    if (!clip || !window || clip->pluginId > 0 || !clip->samplePath.isEmpty() || note.pluginId != 0)
        return;
    const QString path = window->lastPickedSamplePath();
    if (path.isEmpty())
        return;
    window->usePatternSample(clip, path);
    buildInstrumentList();
    emit sampleSelectionChanged(clip->samplePath);
    window->flashStatus(QStringLiteral("This pattern now plays %1").arg(QFileInfo(path).fileName()));
}

// Builds the notes the grid draws for a clip: its own notes plus one note per active lane step on
// that lane's row. Clip times count from the pattern's start, so in a track context they are moved
// by the clip's origin; gridNotesToClip undoes that move.
QList<NoteData> PianoRollView::gridNotesFor(const ClipData* k) const
{
    QList<NoteData> out;
    if (!k)
        return out;
    const bool shownK = k == clip;
    const double b = inContext && shownK ? contextOrigin : 0.0;
    auto laneNotes = [&](double shift) {
        // Only lanes that have an entry in the row table can be placed, so the shorter of the two
        // lists sets the limit.
        const int lanes = std::min<int>(k->stepLanes.size(), m_stepLaneRows.size());
        for (int i = 0; i < lanes; ++i) {
            const int row = m_stepLaneRows[i];
            if (row < 0)
                continue;
            const auto& steps = k->stepLanes[i].steps;
            for (int j = 0; j < steps.size(); ++j) {
                if (!steps[j].on)
                    continue;
                NoteData n;
                n.note = row;
                n.startStep = j + shift;
                n.lengthSteps = 1.0;
                // Lane velocity is a fraction and grid velocity a whole number from 1 to 127: 0.5
                // gives 63.5, which rounds to 64. The lower limit keeps a very quiet hit from
                // becoming velocity 0.
                n.velocity = std::clamp(int(std::lround(steps[j].velocity * 127.0)), 1, 127);
                n.ratchet = steps[j].ratchet;
                n.probability = steps[j].probability;
                n.pluginId = kLaneMarker;
                out.append(n);
            }
        }
    };
    if (multiClip && inContext && shownK) {
        for (const ClipData* other : contextClips()) {
            if (other == k)
                continue;
            const double o = clipOriginInContext(other);
            // The note is taken by value, so moving it into context time leaves the clip's own
            // note as it was. Notes that start outside their clip's window are left out.
            for (NoteData n : other->midiNotes)
                if (inClipWindow(*other, n)) {
                    n.startStep += o;
                    out.append(n);
                }
        }
        for (NoteData n : k->midiNotes)
            if (inClipWindow(*k, n)) {
                n.startStep += b;
                out.append(n);
            }
        laneNotes(b);
        return out;
    }
    out = k->midiNotes;
    // The row table belongs to the shown clip's lanes. Another clip may use it only when it shares
    // the same pattern id; an empty id does not count as shared.
    if (shownK || (clip && !k->patternId.isEmpty() && k->patternId == clip->patternId))
        laneNotes(0.0);
    // Lane hits were added without a shift, so notes and hits are moved together here, exactly
    // once.
    if (b != 0.0)
        for (NoteData& n : out)
            n.startStep += b;
    return out;
}

// Decides which pitch row each step lane occupies, with -1 for a lane that has none. With keep set
// and the same pattern, placed lanes stay where they are and only newly active ones look for a
// row. Otherwise all active lanes are laid out afresh as one block.
void PianoRollView::assignStepLaneRows(bool keep)
{
    if (!clip) {
        m_stepLaneRows.clear();
        activeStepLanes.clear();
        stepLaneNames.clear();
        return;
    }
    QList<int> active;
    for (int i = 0; i < clip->stepLanes.size(); ++i)
        if (laneActive(clip->stepLanes[i]))
            active.append(i);
    const QStringList names = laneNamesOf(*clip);
    // Clips that share a pattern share this key, so moving between them can keep the rows. A clip
    // without a pattern id goes by its own id.
    const QString key = !clip->patternId.isEmpty() ? clip->patternId : QString::number(clip->id);

    QSet<int> used;
    for (const NoteData& n : clip->midiNotes)
        if (n.pluginId != kLaneMarker)
            used.insert(n.note);

    if (keep && key == stepLaneKey) {
        // Rows follow names when the lane list has changed: Kick on 37 and Snare on 36 keep those
        // rows after the lanes swap places. Checking that the target is still -1 lets lanes with
        // equal names pair up in order.
        if (names != stepLaneNames) {
            QList<int> rows(names.size(), -1);
            for (int i = 0; i < std::min<int>(stepLaneNames.size(), m_stepLaneRows.size()); ++i) {
                if (m_stepLaneRows[i] < 0)
                    continue;
                for (int j = 0; j < names.size(); ++j)
                    if (rows[j] < 0 && names[j] == stepLaneNames[i]) {
                        rows[j] = m_stepLaneRows[i];
                        break;
                    }
            }
            m_stepLaneRows = rows;
            stepLaneNames = names;
        }
        int lowest = 128, highest = -1;
        for (int r : m_stepLaneRows)
            if (r >= 0) {
                used.insert(r);
                lowest = std::min(lowest, r);
                highest = std::max(highest, r);
            }
        for (int lane : active) {
            if (lane < m_stepLaneRows.size() && m_stepLaneRows[lane] >= 0)
                continue;
            int found = -1;
            // Looks for the nearest free pitch below the lowest lane row, or from 36 downwards if
            // no lane is placed yet, and then above the highest. If every pitch is taken the lane
            // stays without a row.
            for (int p = highest < 0 ? 36 : lowest - 1; p >= 0 && found < 0; --p)
                if (!used.contains(p))
                    found = p;
            for (int p = std::max(highest + 1, 0); p < 128 && found < 0; ++p)
                if (!used.contains(p))
                    found = p;
            if (found < 0)
                continue;
            while (m_stepLaneRows.size() <= lane)
                m_stepLaneRows.append(-1);
            m_stepLaneRows[lane] = found;
            used.insert(found);
            lowest = std::min(lowest, found);
            highest = std::max(highest, found);
        }
        activeStepLanes = active;
        return;
    }

    stepLaneKey = key;
    activeStepLanes = active;
    stepLaneNames = names;
    // Every lane starts without a row; the loop at the end fills in only the active ones.
    m_stepLaneRows = QList<int>(clip->stepLanes.size(), -1);
    const int n = int(active.size());
    if (n == 0)
        return;
    int lo = 128, hi = -1;
    for (int p : used) {
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    const bool hasNotes = hi >= 0;
    // A block starting at b fits if all n rows lie within 0 to 127 and none of them holds a note.
    auto fits = [&](int b) {
        if (b < 0 || b + n > 128)
            return false;
        for (int p = b; p < b + n; ++p)
            if (used.contains(p))
                return false;
        return true;
    };
    // Tries 36 upwards, then directly below the lowest note, then directly above the highest. With
    // 4 lanes and notes from 36 to 40, the block goes to 32 through 35. If nothing fits it falls
    // back to 36 or the highest start that stays in range, sharing rows with notes.
    int start = 0;
    if (fits(36))
        start = 36;
    else if (hasNotes && fits(lo - n))
        start = lo - n;
    else {
        start = std::max(std::min(128 - n, 36), 0);
        if (hasNotes && fits(hi + 1))
            start = hi + 1;
    }
    // The first active lane gets the top row: three lanes starting at 36 take 38, 37 and 36.
    for (int i = 0; i < n; ++i)
        m_stepLaneRows[active[i]] = start + n - 1 - i;
}

// Moves the known rows over to a changed lane list by name, without looking for rows for new
// lanes; those get -1. gridNotesToClip needs this so that row indexes match the clip's lanes
// before hits are written.
void PianoRollView::carryStepLaneRows(const QStringList& names)
{
    QList<int> rows(names.size(), -1);
    for (int i = 0; i < std::min<int>(m_stepLaneRows.size(), stepLaneNames.size()); ++i) {
        const int r = m_stepLaneRows[i];
        if (r < 0)
            continue;
        for (int j = 0; j < names.size(); ++j)
            if (rows[j] < 0 && names[j] == stepLaneNames[i]) {
                rows[j] = r;
                break;
            }
    }
    m_stepLaneRows = rows;
    stepLaneNames = names;
}

// ---- header ----

void PianoRollView::applyWorkflowHeader()
{
    const int workflow = window ? window->currentWorkflow() : 0;
    const bool w = workflow::linearOrSimple(workflow);
    if (patternColumn)
        patternColumn->setVisible(!w && docked);
    if (patternBox)
        patternBox->setVisible(!w && !docked);
    if (patternLabel)
        patternLabel->setVisible(!w && !docked);
    if (trackBox)
        trackBox->setVisible(w);
    if (trackLabel)
        trackLabel->setVisible(w);
    if (w)
        rebuildTrackCombo();
    if (chainButton) {
        chainButton->setVisible(w && docked && window && clip && clip->trackIndex >= 0);
        chainButton->setText(workflow == 2 ? QCoreApplication::translate("Workflow", "Sound and effects")
                                           : QCoreApplication::translate("Workflow", "Instrument and effects"));
    }
    if (loopClipButton) {
        const bool show = w && window && clip && clip->kind == QLatin1String("pattern") && clip->trackIndex >= 0;
        loopClipButton->setVisible(show);
        if (show) {
            // Setting the check mark from code must not fire the button's signals as if the user
            // had clicked it.
            const QSignalBlocker block(loopClipButton);
            loopClipButton->setChecked(window->isClipLooped(clip));
        }
    }
}

void PianoRollView::rebuildTrackCombo()
{
    if (!trackBox || !window)
        return;
    const int workflow = window->currentWorkflow();
    if (!workflow::linearOrSimple(workflow))
        return;
    const QList<PianoRollHost::RollTrackChoice> tracks = window->rollTrackChoices();
    const int current = clip && window->isClipOnTrack(clip) ? clip->trackIndex : -1;
    const QSignalBlocker block(trackBox);
    trackBox->clear();
    // The placeholder carries -1 as its data, so the findData call below selects it when the clip
    // is on no track.
    if (current == -1)
        trackBox->addItem(QStringLiteral("Choose a track") + QChar(0x2026), -1);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is made at a whole-number scale: a ratio of 1.5 rounds to 2 and gives 24 by 24
    // pixels. Drawing still uses 12 by 12 coordinates because the pixmap is told its ratio.
    const int s = std::max(1, int(std::lround(ratio)));
    for (const PianoRollHost::RollTrackChoice& t : tracks) {
        QPixmap pm(12 * s, 12 * s);
        pm.setDevicePixelRatio(s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colour.isValid() ? t.colour : QColor(128, 136, 146));
        p.drawRoundedRect(QRectF(1, 1, 10, 10), 3, 3);
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        trackBox->addItem(QIcon(pm), t.name, t.index);
    }
    const int row = trackBox->findData(current, Qt::UserRole, Qt::MatchExactly);
    trackBox->setCurrentIndex(row >= 0 ? row : 0);
}

// ---- after a grid change ----

void PianoRollView::onNotesChanged()
{
    // Read before the write-back, which may refit the pattern and change its step count.
    const int before = clip ? clip->patternSteps : 0;
    writeNotesToClip();
    emit noteStructuralChange();
    if (!noteGestureActive && window) {
        const bool g = grid && grid->gestureActive();
        window->notifyRollNotesChanged(g);
        if (clip && clip->patternSteps != before && !g)
            window->refreshZoomLimits();
    }
    if (ruler)
        ruler->update();
}

void PianoRollView::noteRollInteraction()
{
    if (window)
        window->markRollInFront();
}

void PianoRollView::auditionStepLane(int laneIndex, int velocity)
{
    if (window && clip)
        window->auditionStepLane(clip, laneIndex, velocity);
}

void PianoRollView::auditionPitch(int oldPitch, int newPitch, int velocity)
{
    // A pitch that is a lane's row plays that lane instead of a pitched note. Unplaced lanes are
    // stored as -1, so the test on newPitch keeps a pitch of -1 from matching one of them.
    const int lane = int(m_stepLaneRows.indexOf(newPitch));
    if (lane >= 0 && newPitch >= 0) {
        stopAuditionNotes();
        auditionStepLane(lane, velocity);
        return;
    }
    if (audition && clip && newPitch != oldPitch)
        audition->auditionRollNote(clip->pluginId, clip->samplePath, newPitch, velocity);
}

void PianoRollView::previewNote(int pitch, int velocity)
{
    if (windowPreviewNote && clip)
        windowPreviewNote(pitch, velocity);
}

void PianoRollView::windowAuditionPitch(int pitch, int velocity)
{
    if (audition && clip)
        audition->auditionPatternNote(clip->pluginId, clip->samplePath, pitch, velocity);
}

void PianoRollView::stopAuditionNotes()
{
    if (audition && audition->stopAuditionNotes)
        audition->stopAuditionNotes();
}

void PianoRollView::refreshGrid()
{
    if (grid && clip)
        grid->replaceNotes(gridNotesFor(clip));
}

// Reloads the grid after the pattern was changed elsewhere, for the shown clip or one sharing its
// pattern id. Taking a new baseline keeps that change out of the roll's next undo step.
void PianoRollView::onPatternEdited(ClipData* changed)
{
    if (!clip || !grid || !changed)
        return;
    if (changed != clip && (changed->patternId.isEmpty() || changed->patternId != clip->patternId))
        return;
    assignStepLaneRows(true);
    grid->replaceNotes(gridNotesFor(clip));
    if (eventLane)
        eventLane->update();
    captureEditBaseline();
}

// Stores the grid's notes and lane hits in the clip, then settles the pattern length. An unlocked
// pattern is refitted to its content. A locked one keeps its length except when new content runs
// past the end, and that growth is remembered so it can be taken back.
void PianoRollView::writeNotesToClip()
{
    if (!clip || !grid)
        return;
    ClipData& c = *clip;
    // Measured before notes and lanes are replaced; the growth test below needs to know whether
    // the old content still fitted.
    const int before = contentEndSteps(c);
    QList<NoteData> out;
    const bool lanesChanged = multiClip && inContext ? splitNotesAcrossClips(out) : gridNotesToClip(grid->notes(), out);
    const int lengthBefore = std::max(c.patternSteps, 1);
    c.midiNotes = out;

    const int num = window ? window->metreNumerator() : 4;
    const int den = window ? window->metreDenominator() : 4;
    const int len = c.patternSteps;
    bool open = true;
    if (!c.patternLengthLocked) {
        c.patternGrownFromSteps = 0;
        c.patternGrownToSteps = 0;
        c.patternSteps = morvellan::fittedStepCount(c, num, den);
        open = false;
    } else if (c.patternGrownFromSteps > 0) {
        // The growth is still adjustable only if nothing else has changed the length since. A
        // pattern locked at 16 and grown to 32 goes back to 16 once its content fits there again,
        // and the record is cleared; it does not shrink below the 16 it started from.
        if (c.patternGrownToSteps == len && c.patternOffsetSteps <= 0.0) {
            const int n = std::max(c.patternGrownFromSteps, morvellan::fittedStepCount(c, num, den));
            c.patternSteps = n;
            c.patternGrownToSteps = n;
            if (n == c.patternGrownFromSteps) {
                c.patternGrownFromSteps = 0;
                c.patternGrownToSteps = 0;
            }
            open = false;
        } else {
            // The length or offset was changed some other way, so the record is dropped and the
            // current length becomes the locked one. The growth test below may still apply to it.
            c.patternGrownFromSteps = 0;
            c.patternGrownToSteps = 0;
        }
    }
    // Growth needs content that used to fit and now does not. With 16 locked steps, a new one-step
    // note at 17 moves the end to 18 and the pattern grows; a pattern whose content already ran
    // past its end is left as it is.
    if (open && c.patternLengthLocked && before >= 0 && before <= len && c.patternOffsetSteps <= 0.0
        && contentEndSteps(c) > len) {
        const int n = std::max(len, morvellan::fittedStepCount(c, num, den));
        if (n != len) {
            c.patternGrownFromSteps = len;
            c.patternGrownToSteps = n;
            c.patternSteps = n;
        }
    }
    // A step is a quarter of a beat, so 16 steps make 4 beats; multiplying by 4 below turns beats
    // back into steps.
    c.patternBeats = c.patternSteps * 0.25;
    if (std::max(c.patternSteps, 1) != lengthBefore)
        grid->setLengthSteps(std::max(patternLengthSteps(), 16));
    if (window) {
        c.clipLengthSeconds = std::max(window->clipSecondsForSteps(c.timelinePositionSeconds, c.patternBeats * 4.0), 0.1);
        // Lane changes are not announced while applyPatternState is putting a state back.
        if (lanesChanged && !commitSuppressed)
            window->onRollStepLanesChanged(&c);
    }
}

// Splits grid notes into ordinary notes, returned in out, and lane hits, written straight into the
// clip's lanes; the result says whether any lane changed. The two lists must be different objects,
// since out is cleared before the notes are read.
bool PianoRollView::gridNotesToClip(const QList<NoteData>& notes, QList<NoteData>& out)
{
    QList<NoteData> shifted;
    const QList<NoteData>* work = &notes;
    if (inContext && contextOrigin != 0.0) {
        shifted = notes;
        // Back from context time to pattern time; a note placed before the clip's origin lands on
        // step 0.
        for (NoteData& n : shifted)
            n.startStep = std::max(n.startStep - contextOrigin, 0.0);
        work = &shifted;
    }
    out.clear();
    out.reserve(work->size());

    // Rows whose lane has gone from the clip. Hits still on them are dropped, because otherwise
    // they would turn into ordinary notes below.
    QSet<int> removedRows;
    if (clip) {
        const QStringList names = laneNamesOf(*clip);
        if (names != stepLaneNames) {
            for (int r : m_stepLaneRows)
                if (r >= 0)
                    removedRows.insert(r);
            carryStepLaneRows(names);
            for (int r : m_stepLaneRows)
                removedRows.remove(r);
        }
    }
    // Hits can be matched to lanes by index only when both lists are equally long. If they are
    // not, marked notes become ordinary ones and the lanes stay untouched.
    const bool consistent = clip && m_stepLaneRows.size() == clip->stepLanes.size();
    std::vector<std::map<int, const NoteData*>> hits(consistent ? std::size_t(clip->stepLanes.size()) : 0);

    for (const NoteData& n : *work) {
        if (n.pluginId != kLaneMarker) {
            out.append(n);
            continue;
        }
        if (removedRows.contains(n.note))
            continue;
        const int lane = consistent ? int(m_stepLaneRows.indexOf(n.note)) : -1;
        // A hit moved to a row that has no lane becomes an ordinary note. Its plugin id is reset
        // to 0 because the marker is no real instrument.
        if (lane < 0) {
            NoteData plain = n;
            plain.pluginId = 0;
            out.append(plain);
            continue;
        }
        // A start of 2.5 belongs to step 2, and the small allowance puts 2.9999999 on step 3.
        // emplace keeps the first hit on a step, so further ones on the same step are ignored.
        const int step = std::max(int(std::floor(n.startStep + 1e-6)), 0);
        hits[std::size_t(lane)].emplace(step, &n);
    }

    bool lanesChanged = false;
    if (!consistent)
        return false;
    for (int i = 0; i < clip->stepLanes.size(); ++i) {
        // A lane without a row has no hits in the grid; going on would read that as every step
        // switched off.
        if (m_stepLaneRows[i] < 0)
            continue;
        PatternStepLane& lane = clip->stepLanes[i];
        const auto& laneHits = hits[std::size_t(i)];
        const int g = laneHits.empty() ? -1 : laneHits.rbegin()->first;
        if (g >= lane.steps.size()) {
            // Lanes grow in blocks of 16 steps: a last hit on step 16 gives 32 steps. The added
            // steps start switched off.
            const int grown = (g + 16) / 16 * 16;
            while (lane.steps.size() < grown) {
                morvellan::LaneStep off;
                off.on = false;
                lane.steps.append(off);
            }
            lanesChanged = true;
        }
        for (int j = 0; j < lane.steps.size(); ++j) {
            morvellan::LaneStep& s = lane.steps[j];
            const auto it = laneHits.find(j);
            if (it == laneHits.end()) {
                if (s.on) {
                    s.on = false;
                    lanesChanged = true;
                }
                continue;
            }
            const NoteData& hit = *it->second;
            const int v = std::clamp(hit.velocity, 1, 127);
            const int r = std::clamp(hit.ratchet, 1, 4);
            const float p = std::clamp(hit.probability, 0.0f, 1.0f);
            if (!s.on) {
                s.on = true;
                s.velocity = float(v) / 127.0f;
                s.ratchet = r;
                s.probability = p;
                lanesChanged = true;
                continue;
            }
            // Compared in whole velocity units so that showing a lane and writing it back changes
            // nothing: a stored 0.5 appears as 64, still matches, and stays exactly 0.5.
            if (int(std::lround(s.velocity * 127.0)) != v) {
                s.velocity = float(v) / 127.0f;
                lanesChanged = true;
            }
            if (s.ratchet != r) {
                s.ratchet = r;
                lanesChanged = true;
            }
            if (std::abs(s.probability - hit.probability) > 1e-6f) {
                s.probability = p;
                lanesChanged = true;
            }
        }
    }
    return lanesChanged;
}

// ---- undo ----

void PianoRollView::captureEditBaseline()
{
    notesBaseline.clear();
    eventsBaseline.clear();
    if (inContext)
        for (const ClipData* c : contextClips()) {
            notesBaseline.insert(c->id, c->midiNotes);
            eventsBaseline.insert(c->id, c->midiEvents);
        }
    baselineNotes.clear();
    baselineEvents.clear();
    baselineStepLanes.clear();
    if (!clip) {
        baselineClipId = 0;
        return;
    }
    baselineClipId = clip->id;
    baselineNotes = clip->midiNotes;
    baselineEvents = clip->midiEvents;
    baselineStepLanes = clip->stepLanes;
}

void PianoRollView::recordGridEdit(const QString& text)
{
    commitEdit(text);
    if (ruler)
        ruler->update();
}

// Compares the clip with the baseline and pushes one undo step for whatever differs. The clip must
// already hold the edit. Calling it with nothing changed adds no step.
void PianoRollView::commitEdit(const QString& text)
{
    if (commitSuppressed || !clip || !window)
        return;
    // The baseline belongs to another clip, or the clip has no id to find it by later, so nothing
    // can be recorded and comparison starts again from here.
    if (clip->id == 0 || clip->id != baselineClipId) {
        captureEditBaseline();
        return;
    }
    if (multiClip && inContext) {
        commitContextEdit(text);
        return;
    }
    QUndoStack* stack = window->windowUndoStack();
    if (!stack) {
        captureEditBaseline();
        return;
    }
    const bool notesChanged = !patternundo::notesEqual(clip->midiNotes, baselineNotes);
    const bool eventsChanged = !patternundo::eventsEqual(clip->midiEvents, baselineEvents);
    const bool lanesChanged = !patternundo::stepLanesEqual(clip->stepLanes, baselineStepLanes);
    if (!notesChanged && !eventsChanged && !lanesChanged)
        return;
    const QString undoText = text.isEmpty() ? QStringLiteral("Edit Pattern") : text;
    // Notes and lanes need separate commands; when both changed, the macro makes them undo
    // together.
    const bool macro = (notesChanged || eventsChanged) && lanesChanged;
    if (macro)
        stack->beginMacro(undoText);
    if (notesChanged || eventsChanged)
        stack->push(new PatternEditCommand(this, &applyRollState, clip->id, clip->patternId,
                                           stateOf(baselineNotes, baselineEvents),
                                           stateOf(clip->midiNotes, clip->midiEvents), 0, undoText));
    if (lanesChanged)
        stack->push(new StepLanesEditCommand(window, clip->id, clip->patternId, baselineStepLanes, clip->stepLanes,
                                             undoText));
    if (macro)
        stack->endMacro();
    // The recorded state becomes the new baseline, so the next step holds only what changes after
    // it.
    baselineNotes = clip->midiNotes;
    baselineEvents = clip->midiEvents;
    baselineStepLanes = clip->stepLanes;
}

void PianoRollView::commitGridEdit(const QString& text)
{
    if (!clip)
        return;
    // The order matters: commitEdit looks at the clip, not the grid, so the grid has to be written
    // back first.
    writeNotesToClip();
    recordGridEdit(text);
    emit noteStructuralChange();
    if (window)
        window->afterPatternEdit(false);
    repaintEditedParts();
}

void PianoRollView::onEventsEdited(const QString& text)
{
    if (!clip)
        return;
    // The edited events must already be in the clip, since commitEdit finds them by comparing the
    // clip with the baseline. The write-back comes first so that the pattern length is settled as
    // well.
    writeNotesToClip();
    commitEdit(text);
    emit noteStructuralChange();
    if (window)
        window->notifyRollNotesChanged(false);
    repaintEditedParts();
}

void PianoRollView::repaintEditedParts()
{
    if (eventLane)
        eventLane->update();
    if (effectsStrip)
        effectsStrip->refresh();
    if (grid)
        grid->update();
}

void PianoRollView::refreshEffectsStrip()
{
    if (effectsStrip)
        effectsStrip->refresh();
    // Skipped while a state is being put back, because applyPatternState takes its own baseline
    // once it is done.
    if (!commitSuppressed)
        captureEditBaseline();
}

// Puts a given set of notes and events into a pattern, for undo and redo through applyRollState
// and for recordPatternEdit. The clip is looked up by its ids each time, and if it is not found
// nothing happens.
void PianoRollView::applyPatternState(int clipId, const QString& patternId, const QList<NoteData>& notes,
                                      const QList<MidiCcPoint>& events)
{
    if (!window)
        return;
    ClipData* target = window->patternClip(clipId, patternId);
    if (!target)
        return;
    // Keeps commitEdit from recording the restored state as a fresh edit until the flag is cleared
    // near the end.
    commitSuppressed = true;
    target->midiNotes = notes;
    target->midiEvents = events;
    const QMap<std::int32_t, std::int32_t>* table = window->pluginIdTable();
    for (NoteData& n : target->midiNotes)
        n.pluginId = patternundo::translatePluginId(n.pluginId, table);
    for (MidiCcPoint& e : target->midiEvents)
        e.pluginId = patternundo::translatePluginId(e.pluginId, table);
    const bool shown = target == clip || (inContext && multiClip && contextClipIds.contains(target->id));
    // The grid must take the restored notes before writeNotesToClip runs, since that call reads
    // the grid and would otherwise put the old notes back.
    if (shown && grid && clip) {
        grid->setNotes(gridNotesFor(clip));
        if (eventLane)
            eventLane->update();
        if (effectsStrip)
            effectsStrip->refresh();
    }
    if (shown && clip) {
        writeNotesToClip();
        if (ruler)
            ruler->update();
    }
    // After the write-back, so the clip's placements take the length it now has.
    window->refreshPatternClip(target);
    window->afterPatternEdit(false);
    window->refreshZoomLimits();
    window->publishSequencerSnapshot();
    commitSuppressed = false;
    if (shown)
        captureEditBaseline();
}

// Applies new notes, and events if given, to any pattern as one undoable edit, whether or not it
// is the shown one. A null newEvents leaves the events as they are, and an edit that changes
// nothing leaves no step behind.
void PianoRollView::recordPatternEdit(ClipData* target, const QList<NoteData>& newNotes, const QString& text,
                                      std::int64_t mergeKey, const QList<MidiCcPoint>* newEvents)
{
    if (!target || !window)
        return;
    // The old contents are copied first because applyPatternState overwrites them, and the undo
    // command needs them.
    const QList<NoteData> oldNotes = target->midiNotes;
    const QList<MidiCcPoint> oldEvents = target->midiEvents;
    const QList<MidiCcPoint> events = newEvents ? *newEvents : oldEvents;
    const bool eventsChanged = newEvents && !patternundo::eventsEqual(oldEvents, events);
    const bool notesChanged = !patternundo::notesEqual(oldNotes, newNotes);
    if (!eventsChanged && !notesChanged)
        return;
    const int id = target->id;
    const QString pattern = target->patternId;
    applyPatternState(id, pattern, newNotes, events);
    // The shown clip may be a different one that uses the same pattern; its grid and baseline are
    // then brought up to date here.
    if (clip && clip != target && !pattern.isEmpty() && clip->patternId == pattern && grid) {
        grid->setNotes(gridNotesFor(clip));
        captureEditBaseline();
    }
    QUndoStack* stack = window->windowUndoStack();
    if (!stack)
        return;
    auto* command = new PatternEditCommand(this, &applyRollState, id, pattern, stateOf(oldNotes, oldEvents),
                                           stateOf(newNotes, events), mergeKey,
                                           text.isEmpty() ? QStringLiteral("Edit Pattern") : text);
    // The new contents are already in place at this point; QUndoStack's push also calls the
    // command's redo at once and takes ownership of the command.
    stack->push(command);
}
