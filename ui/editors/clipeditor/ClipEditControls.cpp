// The strip itself: construction and style, the edit protocol (gestures,
// commits, the three timers), filling the controls from the clip, linked
// clips, copies of the sample and the snapshots of the shot runner.
#include "ui/editors/clipeditor/ClipEditControls.h"

#include "ui/editors/clipeditor/ClipEditorHost.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/kit/TransportKnob.h"
#include "ui/shared/ClipEffectLimits.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;
using morvellan::ClipProps;
using namespace clipknobs;

namespace {

// Theme template with ${...} places for palette colours. The selectors go by object name, so a
// control built under another name loses its style.
const char* kStripSheet =
    "#ClipEditControls, QWidget#ClipCtlRow { background: transparent; }"
    "QLabel#ClipCtlHeading, QLabel#ClipCtlLabel, QLabel#ClipKnobCaption { color: ${textSecondary}; background: transparent; }"
    "QLabel#ClipKnobValue { color: ${textActive}; background: transparent; }"
    "QLabel:disabled { color: ${textMuted}; }"
    "QFrame#ClipCtlDivider { background: ${borderSubtle}; border: none; }"
    "QPushButton#ClipSegL, QPushButton#ClipSegM, QPushButton#ClipSegR { background: ${buttonBg}; color: ${textSecondary};"
    " border: 1px solid ${buttonBorder}; padding: 0px 6px; }"
    "QPushButton#ClipSegL { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
    "QPushButton#ClipSegR { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
    "QPushButton#ClipSegM, QPushButton#ClipSegR { border-left: none; }"
    "QPushButton#ClipSegL:hover, QPushButton#ClipSegM:hover, QPushButton#ClipSegR:hover { color: ${textStandard}; }"
    "QPushButton#ClipSegL:checked, QPushButton#ClipSegM:checked, QPushButton#ClipSegR:checked"
    " { background: ${buttonActiveBg}; color: ${accentBright}; }"
    "QPushButton#ClipMini, QPushButton#ClipChip { background: ${buttonBg}; color: ${textSecondary};"
    " border: 1px solid ${buttonBorder}; border-radius: 5px; padding: 0px 6px; }"
    "QPushButton#ClipMini:hover, QPushButton#ClipChip:hover { color: ${textStandard}; border-color: ${border}; }"
    "QPushButton#ClipChip:checked { background: ${buttonActiveBg}; color: ${accentBright}; border-color: ${accentDim}; }"
    "QPushButton:disabled { color: ${textMuted}; }"
    "QDoubleSpinBox { background: ${workspaceBg}; color: ${textActive}; border: 1px solid ${border}; border-radius: 5px;"
    " padding: 0px 6px; selection-background-color: ${accent}; selection-color: ${textOnAccent}; }"
    "QDoubleSpinBox:focus { border: 1px solid ${accentDim}; }"
    "QDoubleSpinBox:disabled { color: ${textMuted}; }"
    "QToolButton#ClipCurve { background: ${buttonBg}; border: 1px solid ${buttonBorder}; border-radius: 5px; }"
    "QToolButton#ClipCurve:hover { border-color: ${border}; }"
    "QToolButton#ClipCurve::menu-indicator { image: none; width: 0px; }";

// Added after kStripSheet in the constructor, so where both set the same property with an equally
// specific selector, these rules win.
const char* kKitSheet =
    "QPushButton#ClipSegL, QPushButton#ClipSegM, QPushButton#ClipSegR, QPushButton#ClipMini, QPushButton#ClipChip"
    " { background: ${buttonBg}; color: ${textStandard}; border-color: ${buttonBorder}; }"
    "QPushButton#ClipSegL { border-top-left-radius: ${radius.control|5px}; border-bottom-left-radius: ${radius.control|5px}; }"
    "QPushButton#ClipSegR { border-top-right-radius: ${radius.control|5px}; border-bottom-right-radius: ${radius.control|5px}; }"
    "QPushButton#ClipMini, QPushButton#ClipChip, QToolButton#ClipCurve { border-radius: ${radius.control|5px}; }"
    "QPushButton#ClipSegL:hover, QPushButton#ClipSegM:hover, QPushButton#ClipSegR:hover, QPushButton#ClipMini:hover,"
    " QPushButton#ClipChip:hover { background: ${buttonHover}; color: ${textBright}; }"
    "QPushButton#ClipSegL:checked, QPushButton#ClipSegM:checked, QPushButton#ClipSegR:checked, QPushButton#ClipChip:checked"
    " { background: ${buttonActiveBg}; color: ${buttonActiveText}; border-color: ${buttonActiveBg}; }"
    "QToolButton#ClipCurve:hover { background: ${buttonHover}; border-color: ${buttonHover}; }"
    "QDoubleSpinBox { background: ${fieldBg}; color: ${textStandard}; border: 1px solid ${fieldEdge};"
    " border-radius: ${radius.field|5px}; }"
    "QDoubleSpinBox:focus { border-color: ${borderActive}; }";

// True when a pitch change leaves the clip's length alone: a warped clip, or stretch mode 1 or 2.
// Otherwise pitch acts like tape and is held in repitchSemitones instead of pitchSemitones, so the
// callers use this to pick the field as well.
bool keepsLength(const ClipData& c)
{
    return c.warp.isActive() || c.stretchMode == 1 || c.stretchMode == 2;
}

// Makes different spellings of one path compare equal, such as "a//b.wav" and "a/b.wav". This
// works on the text alone and does not look at the disk.
QString cleanPath(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

} // namespace

// The average tempo between the first and the last marker: 8 beats over 5 source seconds give 8 *
// 60 / 5 = 96. Markers in between do not count. With fewer than two markers, or a span that is not
// above zero, it falls back to 120.
double warpOwnTempo(const morvellan::ClipWarp& warp)
{
    if (warp.markers.size() < 2)
        return 120.0;
    const double span = warp.markers.last().sourceSeconds - warp.markers.first().sourceSeconds;
    if (!(span > 0.0))
        return 120.0;
    return (warp.markers.last().beat - warp.markers.first().beat) * 60.0 / span;
}

// Sets up three single-shot timers, then builds and styles the controls. Starting a running timer
// again pushes it back, so a burst of changes ends in one refresh, one commit or one relayout. A
// mode other than 1 becomes 2.
ClipEditControls::ClipEditControls(TimelineView* view, ClipEditorHost* windowHost, int mode, QWidget* parent)
    : QWidget(parent), timeline(view), host(windowHost), layoutMode(mode == 1 ? 1 : 2)
{
    setObjectName(QStringLiteral("ClipEditControls"));
    refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(70);
    connect(refreshTimer, &QTimer::timeout, this, [this] { refreshItems(); });
    commitTimer = new QTimer(this);
    commitTimer->setSingleShot(true);
    commitTimer->setInterval(450);
    // A knob held still for 450 ms is still one gesture, so the commit waits until none is being
    // dragged. Without this, one long drag would split into several undo steps.
    connect(commitTimer, &QTimer::timeout, this, [this] {
        for (TransportKnob* k : { pitchKnob, fineKnob, gainKnob, panKnob })
            if (k && k->dragging) {
                commitTimer->start();
                return;
            }
        commitEdit(undoText);
    });
    relayoutTimer = new QTimer(this);
    relayoutTimer->setSingleShot(true);
    relayoutTimer->setInterval(33);
    connect(relayoutTimer, &QTimer::timeout, this, [this] {
        relayoutTimer->stop();
        if (timeline)
            timeline->relayoutClips();
    });
    buildGroups();
    applyThemeTemplate(this, QString::fromLatin1(kStripSheet)
                                 + controlsKitSwitch(QString::fromLatin1(kKitSheet), QString()));
    // Stays disabled until refreshFromClip finds a clip.
    setEnabled(false);
}

ClipEditControls::~ClipEditControls()
{
    // A gesture still open here has changed the clip already: record it
    // while the stack is there, so undo can take it back.
    if (editOpen && undoStack())
        commitEdit(undoText);
    // Cleared before the audition stops, so that stopping cannot call back into an owner while
    // this object is being destroyed.
    onAuditionPosition = nullptr;
    stopAudition();
}

// Null without a timeline; callers check for that before recording anything.
QUndoStack* ClipEditControls::undoStack() const
{
    return timeline ? timeline->undoStack() : nullptr;
}

void ClipEditControls::flashStatus(const QString& text)
{
    if (timeline && timeline->host())
        timeline->host()->flashStatus(text);
}

// Looks the item up by id at each call instead of keeping a pointer, so a clip that has left the
// timeline gives null. An id of 0 means no clip.
ClipItem* ClipEditControls::currentItem() const
{
    if (!timeline || clipId == 0)
        return nullptr;
    ClipItem* item = timeline->clipItemForId(clipId);
    return item && item->clip ? item : nullptr;
}

ClipData* ClipEditControls::currentClip() const
{
    ClipItem* item = currentItem();
    return item ? item->clip : nullptr;
}

// The items an edit applies to: the current clip first, then the linked ones that still exist and
// are not detached. beginEdit relies on this order.
QList<ClipItem*> ClipEditControls::editedItems() const
{
    QList<ClipItem*> out;
    if (!timeline)
        return out;
    if (ClipItem* item = currentItem())
        out.append(item);
    for (int id : linkedClipIds) {
        ClipItem* item = timeline->clipItemForId(id);
        if (item && item->clip && !item->clip->detached && !out.contains(item))
            out.append(item);
    }
    return out;
}

// ---- The edit protocol.

void ClipEditControls::beginEdit()
{
    // While syncing, controls are being filled from the clip, and their signals are not edits. An
    // edit already open keeps its first snapshot, so a whole drag undoes to the state before it
    // began.
    if (syncing || editOpen)
        return;
    ClipData* clip = currentClip();
    if (!clip)
        return;
    before = ClipProps::capture(*clip);
    linkedBefore.clear();
    const QList<ClipItem*> items = editedItems();
    // Starts at 1 because the current clip, at index 0, is already held in before.
    for (int i = 1; i < items.size(); ++i)
        linkedBefore.emplace_back(items[i]->clip->id, ClipProps::capture(*items[i]->clip));
    editOpen = true;
    undoText = QStringLiteral("Edit Clip");
}

// Closes the open edit and records it as one undo step, comparing the clips with the snapshots
// from beginEdit. It does nothing when no edit is open, so several paths may call it for the same
// gesture.
void ClipEditControls::commitEdit(const QString& text)
{
    if (!editOpen)
        return;
    // Cleared first, so that a callback reached from the refresh below cannot commit the same edit
    // twice.
    editOpen = false;
    commitTimer->stop();
    // Waiting refreshes and relayouts run now, before the final state is captured, so that the
    // commands hold the settled values and no timer fires for a finished edit.
    if (refreshTimer->isActive() || refreshPending) {
        refreshTimer->stop();
        refreshItems();
    }
    if (relayoutTimer->isActive())
        relayoutNow();
    // Takes the linked snapshots out of the member at once, so the early return below leaves none
    // behind for the next edit.
    const auto snapshots = std::exchange(linkedBefore, {});
    ClipData* clip = currentClip();
    QUndoStack* stack = undoStack();
    if (!clip || !stack)
        return;
    const QString label = text.isEmpty() ? QStringLiteral("Edit Clip") : text;
    struct Change {
        int id;
        ClipProps before, after;
    };
    std::vector<Change> changes;
    for (const auto& [id, then] : snapshots) {
        ClipItem* item = timeline->clipItemForId(id);
        if (!item || !item->clip)
            continue;
        const ClipProps now = ClipProps::capture(*item->clip);
        // Unchanged clips are left out. If nothing differs, as after a knob turned and brought
        // back, the undo stack stays as it is.
        if (!(now == then))
            changes.push_back({ id, then, now });
    }
    const ClipProps now = ClipProps::capture(*clip);
    if (!(now == before))
        changes.push_back({ clip->id, before, now });
    if (changes.empty())
        return;
    // Several clips share one macro, so a single undo reverts them together; with three clips
    // "Pitch" reads "Pitch (3 clips)".
    if (changes.size() > 1)
        stack->beginMacro(QStringLiteral("%1 (%2 clips)").arg(label).arg(changes.size()));
    // The stack owns the command from here on, and push runs its redo at once, on a clip that
    // already holds the new values.
    for (const Change& c : changes)
        stack->push(new ClipPropsCommand(timeline, c.id, c.before, c.after, label));
    if (changes.size() > 1)
        stack->endMacro();
}

// Stopping the timer first saves a second relayout for the same change.
void ClipEditControls::relayoutNow()
{
    relayoutTimer->stop();
    if (timeline)
        timeline->relayoutClips();
}

// The full update: rebuilds the content of the edited items, then their geometry, and only then
// lays out the timeline, which needs the new sizes. onChanged comes last, so a listener sees the
// finished state.
void ClipEditControls::refreshItems()
{
    refreshPending = false;
    const QList<ClipItem*> items = editedItems();
    if (items.isEmpty())
        return;
    for (ClipItem* item : items) {
        item->refreshContent();
        item->syncGeometry();
    }
    relayoutNow();
    for (ClipItem* item : items)
        item->update();
    if (onChanged)
        onChanged();
}

// The light update for changes that leave the content alone: repaints now and puts the relayout
// off by 33 ms.
void ClipEditControls::touchItems()
{
    for (ClipItem* item : editedItems())
        item->update();
    relayoutTimer->start();
}

// Repaints at once but leaves the costlier refreshItems until 70 ms have passed without a further
// call. Ignored while the controls are being filled.
void ClipEditControls::scheduleRefresh()
{
    if (syncing)
        return;
    for (ClipItem* item : editedItems())
        item->update();
    refreshTimer->start();
}

// Sets the length of tape-style clips from their speed; clips that keep their length are skipped.
void ClipEditControls::retimeTapeClips()
{
    for (ClipItem* item : editedItems()) {
        ClipData& c = *item->clip;
        if (keepsLength(c))
            continue;
        if (c.sourceWindowSeconds > 0.0) {
            // An octave up doubles the speed: a 4 s window at stretch ratio 1 becomes 2 s at +12
            // semitones and 8 s at -12. A value next to zero counts as exactly 1, so an untouched
            // pitch does not nudge the length.
            const double r = std::abs(c.repitchSemitones) < 1e-9 ? 1.0 : std::pow(2.0, c.repitchSemitones / 12.0);
            c.clipLengthSeconds = c.sourceWindowSeconds * c.timeStretchRatio / r;
        } else {
            // Without a source window there is no length to calculate from here, so the item fits
            // itself to its content.
            item->fitLengthToContent();
        }
        item->syncGeometry();
    }
    touchItems();
    // Reports the current clip's length, not those of linked clips.
    if (ClipData* clip = currentClip(); clip && onLengthChanged)
        onLengthChanged(clip->clipLengthSeconds);
}

// ---- Clip and linked clips.

void ClipEditControls::setClipId(int id)
{
    // Must come before the id changes: commitEdit finds its clip through clipId and would
    // otherwise compare the new clip with the old one's snapshot.
    if (id != clipId && editOpen)
        commitEdit(undoText);
    clipId = id;
    refreshFromClip();
}

void ClipEditControls::setLinkedClips(const QList<int>& ids)
{
    // The open edit took its snapshots from the old set of links, so it is recorded before the set
    // changes.
    if (editOpen)
        commitEdit(undoText);
    linkedClipIds.clear();
    // Drops 0, the current clip and repeats, so that no clip is edited twice in one gesture.
    for (int id : ids)
        if (id != 0 && id != clipId && !linkedClipIds.contains(id))
            linkedClipIds.append(id);
    refreshFromClip();
}

// Fills the controls from the current clip, or disables the strip when there is none. Controls are
// tested for null because a layout need not have them all.
void ClipEditControls::refreshFromClip()
{
    ClipData* clip = currentClip();
    if (!clip) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // While this is set, beginEdit and scheduleRefresh return at once, so setting a value below
    // does not open an edit. The old value is put back at the end, which keeps a nested call from
    // clearing it too soon.
    const bool was = std::exchange(syncing, true);
    const bool warped = clip->warp.isActive();
    const bool keeps = keepsLength(*clip);

    if (syncSwitch)
        syncSwitch->setChecked(warped);
    if (modeGroup) {
        // Modes other than 1 and 2 show as button 0.
        const int mode = clip->stretchMode == 1 || clip->stretchMode == 2 ? clip->stretchMode : 0;
        if (QAbstractButton* b = modeGroup->button(mode))
            b->setChecked(true);
    }
    // One field serves two purposes: the clip's own tempo when warped, the playback speed in
    // percent otherwise.
    if (tempoField) {
        if (warped) {
            tempoLabel->setText(QStringLiteral("BPM"));
            // Range and decimals go before the value, because the spin box clamps and rounds what
            // it is given to the settings of the moment.
            tempoField->setRange(20.0, 999.0);
            tempoField->setDecimals(2);
            tempoField->setSuffix(QString());
            tempoField->setToolTip(QStringLiteral(
                "The clip's OWN tempo: the tempo its recording was played at. The clip is\n"
                "stretched from it to the song's tempo, and follows every tempo change."));
            tempoField->setValue(warpOwnTempo(clip->warp));
        } else {
            tempoLabel->setText(QStringLiteral("Speed"));
            tempoField->setRange(25.0, 400.0);
            tempoField->setDecimals(1);
            tempoField->setSuffix(QStringLiteral("%"));
            tempoField->setToolTip(clip->stretchMode == 1 || clip->stretchMode == 2
                                       ? QStringLiteral("Playback speed with the pitch kept (Beats / Tones). 100% is the original length.")
                                       : QStringLiteral("Playback speed, pitch following it like tape. 100% is the original length."));
            // Speed is the inverse of the stretch ratio: a clip stretched to twice its length
            // (2.0) shows 50%. A ratio of zero or less shows 100%.
            tempoField->setValue(clip->timeStretchRatio > 0.0 ? 100.0 / clip->timeStretchRatio : 100.0);
        }
    }
    if (timeline && syncHint) {
        // The song's tempo can change along the timeline, so the one at the clip's start is shown.
        const QString song = songTempoText(timeline->tempoMap().bpmAt(clip->timelinePositionSeconds));
        const QString hint = warped
            ? QStringLiteral("Its own tempo. Plays in time with the song (%1 BPM) and follows tempo changes.").arg(song)
            : QStringLiteral("Turn on Sync Tempo to play it in time with the song (%1 BPM).").arg(song);
        syncHint->setText(hint);
        if (layoutMode == 2 && syncSwitch)
            syncSwitch->setToolTip(hint);
    }
    if (keepSpeedSwitch) {
        keepSpeedSwitch->setChecked(keeps);
        // A warped clip keeps its speed in any case, so the switch shows on and is locked.
        keepSpeedSwitch->setEnabled(!warped);
        keepSpeedLabel->setEnabled(!warped);
        const QString tip = warped
            ? QStringLiteral("Sync Tempo is on, so the clip always keeps its speed: it follows the song's tempo,\n"
                             "and Pitch / Fine change only the pitch.")
            : QStringLiteral("On: Pitch and Fine change only the pitch - the clip keeps its speed and length\n"
                             "(rendered in the background; a long file takes a moment).\n"
                             "Off: Pitch works like tape - higher is also faster and shorter, lower slower and longer.");
        keepSpeedSwitch->setToolTip(tip);
        keepSpeedLabel->setToolTip(tip);
    }
    if (pitchCaption)
        pitchCaption->setToolTip(keeps
            ? QStringLiteral("Pitch in semitones. The clip keeps its speed and length.\n"
                             "Shift-drag for fine control, double-click to reset. Right-click to automate.")
            : QStringLiteral("Pitch in semitones, like tape: the clip also plays faster (higher) or slower (lower).\n"
                             "Switch on Keep speed to change only the pitch.\n"
                             "Shift-drag for fine control, double-click to reset. Right-click to automate."));
    // The pitch knob stands for the whole group: the other knobs and their labels are used below
    // without a check, so they must be built together with it.
    if (pitchKnob) {
        const double u = keeps ? clip->pitchSemitones : clip->repitchSemitones;
        // Splits the pitch into a whole number and cents: 3.3 gives 3 and +30, 2.7 gives 3 and
        // -30. The fine part thus stays within 50 cents either way.
        const double whole = std::round(u);
        const double cents = std::round((u - whole) * 100.0);
        pitchKnob->setValue(whole);
        fineKnob->setValue(cents);
        gainKnob->setValue(clip->gainDb);
        panKnob->setValue(clip->pan);
        for (TransportKnob* k : { pitchKnob, fineKnob, gainKnob, panKnob })
            k->refreshText();
        pitchValue->setText(formatSemitones(pitchKnob->value));
        fineValue->setText(formatCents(fineKnob->value));
        gainValue->setText(formatDb(gainKnob->value));
        panValue->setText(formatPan(panKnob->value));
    }
    // As with the knobs, this one field vouches for the curve buttons and chips of its group.
    // Fades are stored in seconds and shown in milliseconds.
    if (fadeInField) {
        fadeInField->setValue(clip->fadeInSeconds * 1000.0);
        fadeOutField->setValue(clip->fadeOutSeconds * 1000.0);
        const QColor ink = currentPalette()[PaletteRole::textSecondary];
        // The curve index is limited to 0 to 4 for the icon alone; the clip keeps its stored
        // value.
        fadeInCurve->setIcon(fadeCurveIcon(std::clamp(clip->fadeInCurve, 0, 4), true, ink, clip->fadeInBend));
        fadeOutCurve->setIcon(fadeCurveIcon(std::clamp(clip->fadeOutCurve, 0, 4), false, ink, clip->fadeOutBend));
        reverseChip->setChecked(clip->reversed);
        invertChip->setChecked(clip->phaseInverted);
        normalizeChip->setChecked(clip->normalized);
    }
    if (reverseSwitch)
        reverseSwitch->setChecked(clip->reversed);
    syncing = was;
}

// Returning true swallows the wheel for a spin box without focus. A focused one still gets it, and
// other events pass through.
bool ClipEditControls::eventFilter(QObject* watched, QEvent* event)
{
    // Scrolling the strip never turns a field it passes over.
    if (event->type() == QEvent::Wheel)
        if (auto* box = qobject_cast<QAbstractSpinBox*>(watched); box && !box->hasFocus())
            return true;
    return QWidget::eventFilter(watched, event);
}

// ---- Copies of the same sample.

QList<int> ClipEditControls::copiesOfClip(int id) const
{
    QList<int> out;
    if (!timeline)
        return out;
    ClipItem* own = timeline->clipItemForId(id);
    if (!own || !own->clip || own->isPattern)
        return out;
    // Paths are compared after cleaning. A clip without a path has no copies; otherwise two clips
    // with empty paths would count as the same sample.
    const QString path = cleanPath(own->clip->filePath);
    if (path.isEmpty())
        return out;
    // Leaves out the clip itself, patterns, detached clips and those with a freezeOfTrack of 0 or
    // more.
    for (ClipItem* item : timeline->clipItems())
        if (item && item != own && item->clip && !item->isPattern && item->clip->freezeOfTrack < 0
            && !item->clip->detached && cleanPath(item->clip->filePath) == path)
            out.append(item->clip->id);
    return out;
}

// Gives the current clip's sound and effects to the other clips of the same sample and returns how
// many changed. Both lists of changes are worked out first and applied afterwards inside one
// macro, so a single undo takes back the lot.
int ClipEditControls::applySoundToCopies()
{
    ClipData* clip = currentClip();
    QUndoStack* stack = undoStack();
    if (!clip || !timeline || !stack)
        return 0;
    // An edit still open becomes its own undo step first, and the source captured below then
    // includes it.
    if (editOpen)
        commitEdit(undoText);
    const ClipProps source = ClipProps::capture(*clip);
    const QList<int> copies = copiesOfClip(clip->id);
    struct Change {
        int id;
        ClipProps then, now;
    };
    std::vector<Change> changes;
    for (int id : copies) {
        // Used without a null check: the ids come from copiesOfClip just above, and nothing in
        // between removes a clip.
        ClipItem* item = timeline->clipItemForId(id);
        const ClipProps then = ClipProps::capture(*item->clip);
        ClipProps now = ClipProps::withSoundOf(then, source);
        // Both fades keep their proportion when together they outgrow the copy.
        const double fades = now.fadeInSeconds + now.fadeOutSeconds;
        // The copy keeps its own length, so fades from a longer clip may not fit: 2 s in and 1 s
        // out on a copy of 1.5 s give k = 0.5, hence 1 s and 0.5 s. A negative length counts as 0
        // and removes both fades.
        if (fades > now.clipLengthSeconds && fades > 0.0) {
            const double k = std::max(now.clipLengthSeconds, 0.0) / fades;
            now.fadeInSeconds *= k;
            now.fadeOutSeconds *= k;
        }
        if (!(now == then))
            changes.push_back({ id, then, now });
    }
    // The clip effects go along; a copy without any stays so once 64 clips carry effects.
    struct EffectChange {
        int id;
        QList<morvellan::ClipEffectEntry> then, now;
    };
    std::vector<EffectChange> effectChanges;
    int leftOut = 0;
    if (host) {
        // Counts the clips on the whole timeline that carry effects, not just the copies, since
        // the limit covers them together.
        int carrying = 0;
        for (const ClipItem* item : timeline->clipItems())
            if (item && item->clip && !item->clip->clipEffects.isEmpty())
                ++carrying;
        for (int id : copies) {
            const ClipData* copy = timeline->clipItemForId(id)->clip;
            if (copy->clipEffects == clip->clipEffects)
                continue;
            // With one place left and two copies without effects, the first takes it and the
            // second is counted in leftOut. Such a copy still gets the other sound properties, and
            // copies that already carry effects are not held back.
            if (copy->clipEffects.isEmpty() && carrying >= audioclips::kMaxClipsWithEffects) {
                ++leftOut;
                continue;
            }
            if (copy->clipEffects.isEmpty())
                ++carrying;
            effectChanges.push_back({ id, copy->clipEffects, clip->clipEffects });
        }
    }
    // A set, because a clip can appear in both lists and should count once.
    QSet<int> changed;
    for (const Change& c : changes)
        changed.insert(c.id);
    for (const EffectChange& e : effectChanges)
        changed.insert(e.id);
    if (!changed.isEmpty()) {
        stack->beginMacro(QStringLiteral("Apply Sound to %1 Copies").arg(copies.size()));
        for (const Change& c : changes) {
            auto* command = new ClipPropsCommand(timeline, c.id, c.then, c.now, QStringLiteral("Apply Sound"));
            // Unlike in commitEdit, the clip does not hold the new values yet, so they are applied
            // before the command goes on the stack.
            command->apply(c.now);
            stack->push(command);
        }
        for (const EffectChange& e : effectChanges) {
            // The effects follow the same order: set on the clip first, then recorded with the old
            // and new lists.
            host->setClipEffects(e.id, e.now);
            stack->push(host->clipEffectsCommand(e.id, e.then, e.now, QStringLiteral("Apply Clip Effects")));
        }
        stack->endMacro();
        timeline->relayoutClips();
    }
    const int n = int(changed.size());
    // Shown even when nothing changed, so that a click gets an answer, and it tells how many
    // copies were left out.
    flashStatus(audioclips::appliedToCopiesText(n, leftOut));
    return n;
}

// Builds a button that starts hidden and looks after itself: it polls for copies of the clip and
// shows or hides to match. The clip id comes from clipIdSource when given, otherwise from the
// strip.
QPushButton* makeApplyCopiesButton(ClipEditControls* controls, QWidget* parent, std::function<int()> clipIdSource)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("ClipApplyCopies"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(makeUiFont(11, 500, true));
    button->setFixedHeight(20);
    button->hide();
    applyThemeTemplate(button, QStringLiteral(
        "QPushButton { background: transparent; color: ${accentBright}; border: 1px solid transparent;  border-radius: 4px;"
        " padding: 0px 8px; }QPushButton:hover { color: ${textBright}; border-color: ${accentDim}; }"));
    // The button may outlive the strip, so the callbacks hold a guarded pointer that turns null
    // with it.
    QPointer<ClipEditControls> strip(controls);
    auto* timer = new QTimer(button);
    // Polling finds copies that were added or removed elsewhere on the timeline. The timer is a
    // child of the button and ends with it.
    timer->setInterval(500);
    auto idOf = [strip, clipIdSource] { return clipIdSource ? clipIdSource() : strip ? strip->clipId : 0; };
    QObject::connect(timer, &QTimer::timeout, button, [button, strip, idOf] { refreshCopiesButton(button, strip, idOf()); });
    timer->start();
    // The first refresh waits for the event loop, so the caller can finish placing the button
    // before its window is looked up.
    QTimer::singleShot(0, button, [button, strip, idOf] { refreshCopiesButton(button, strip, idOf()); });
    QObject::connect(button, &QPushButton::clicked, button, [button, strip, idOf] {
        if (!strip || strip->clipId == 0 || idOf() == 0)
            return;
        strip->applySoundToCopies();
        // Refreshed at once instead of up to half a second later.
        refreshCopiesButton(button, strip, idOf());
    });
    return button;
}

// Sets the button's text and visibility from the number of copies. A negative clipId means the
// strip's own clip; 0 means none and hides the button. In a window that is not visible the button
// is left as it was.
void refreshCopiesButton(QPushButton* button, ClipEditControls* controls, int clipId)
{
    if (!button || !controls || !controls->timeline || !button->window()->isVisible())
        return;
    const int id = clipId < 0 ? controls->clipId : clipId;
    const int copies = id != 0 ? int(controls->copiesOfClip(id).size()) : 0;
    if (copies == 0) {
        button->hide();
        return;
    }
    const QString text = copies == 1 ? QStringLiteral("Apply to the other copy")
                                     : QStringLiteral("Apply to all %1 copies").arg(copies);
    // The text and the tooltip depend on the same count, so both are set when it changes, and the
    // regular polling costs nothing otherwise.
    if (button->text() != text) {
        button->setText(text);
        button->setToolTip(QStringLiteral("Give the other %1 of this sample on the timeline this clip's sound:\n"
                                          "gain, pan, pitch, stretch, fades, reverse and its clip effects.\n"
                                          "Each keeps its own start and end. One undo step; afterwards each clip is its own again.\n"
                                          "A new drag from the Samples bin always starts from the latest edit.")
                               .arg(copies == 1 ? QStringLiteral("clip") : QStringLiteral("%1 clips").arg(copies)));
    }
    // isHidden asks about the button's own flag; isVisible would also be false when just a parent
    // is hidden.
    if (button->isHidden())
        button->show();
}

// ---- Snapshots.

QJsonArray ClipEditControls::itemsSnapshot() const
{
    // The current clip comes first, as in editedItems. The pitch is read from whichever field
    // applies to the clip's mode, so it matches what the knobs show.
    QJsonArray out;
    for (ClipItem* item : editedItems()) {
        const ClipData& c = *item->clip;
        out.append(QJsonObject { { "uid", c.id },
                                 { "pitch", keepsLength(c) ? c.pitchSemitones : c.repitchSemitones },
                                 { "gainDb", c.gainDb },
                                 { "reversed", c.reversed },
                                 { "duration", c.clipLengthSeconds } });
    }
    return out;
}

// Writes the clip's tempo and pitch state into outer under key; without a current clip outer stays
// untouched.
void ClipEditControls::tempoSnapshot(double referenceSeconds, QUndoStack* stack, int baseIndex, QJsonObject& outer,
                                     const QString& key) const
{
    const ClipData* c = currentClip();
    if (!c)
        return;
    QJsonObject o;
    const bool warped = c->warp.isActive();
    o["warp"] = warped;
    if (warped)
        o["warpBpm"] = warpOwnTempo(c->warp);
    if (timeline)
        o["songBpm"] = timeline->tempoMap().bpmAt(c->timelinePositionSeconds);
    o["mode"] = c->stretchMode;
    o["pitch"] = c->pitchSemitones;
    o["repitch"] = c->repitchSemitones;
    // The length relative to the reference: 2 s against 4 s gives 0.5, and a reference of zero or
    // less gives 0.
    o["durRatio"] = referenceSeconds > 0.0 ? c->clipLengthSeconds / referenceSeconds : 0.0;
    o["keepSpeedChecked"] = keepSpeedSwitch && keepSpeedSwitch->isChecked();
    o["keepSpeedEnabled"] = keepSpeedSwitch && keepSpeedSwitch->isEnabled();
    // Puts whole semitones and cents back together: 3 and 30 read as 3.3.
    o["knobShows"] = (pitchKnob ? pitchKnob->value : 0.0) + (fineKnob ? fineKnob->value / 100.0 : 0.0);
    // Counted from baseIndex, so undoing past that point makes it negative.
    o["undoSteps"] = stack ? stack->index() - baseIndex : 0;
    o["undoText"] = stack ? stack->undoText() : QString();
    outer[key] = o;
}

// Plays through a knob gesture without a mouse: sets the value, reports the change, then reports
// the end of the edit.
void ClipEditControls::setPitchKnobForProbe(double semitones)
{
    if (!pitchKnob)
        return;
    pitchKnob->setValue(semitones);
    if (pitchKnob->onValueChanged)
        pitchKnob->onValueChanged(semitones);
    if (pitchKnob->onEditFinished)
        pitchKnob->onEditFinished();
}

// Imitates a pitch drag on the current clip and times the parts of each step. It works on the live
// clip, so the pitch really changes and is committed at the end. The result is empty without a
// clip or a connected pitch knob.
QJsonObject ClipEditControls::benchPitchDrag(int steps, int mode)
{
    ClipItem* item = currentItem();
    if (!timeline || !item || !pitchKnob || !pitchKnob->onValueChanged)
        return {};
    ClipData& c = *item->clip;
    // A mode of 0 or more is written straight to the clip, without beginEdit; the refresh then
    // brings the controls in line. A negative mode keeps the clip's own.
    if (mode >= 0) {
        c.stretchMode = mode;
        refreshFromClip();
    }
    QJsonObject o;
    const bool warped = c.warp.isActive();
    o["mode"] = c.stretchMode;
    o["warped"] = warped;
    o["lengthKept"] = warped || c.stretchMode == 1 || c.stretchMode == 2;
    o["clipSeconds"] = c.clipLengthSeconds;
    struct Stat {
        double sum = 0.0, max = 0.0;
        void add(double v) { sum += v, max = std::max(max, v); }
    } call, step, layout, canvasPaint, windowPaint, arrangement;
    int over16 = 0;
    ClipWaveformCanvas* canvas = window() ? window()->findChild<ClipWaveformCanvas*>() : nullptr;
    QElapsedTimer clock, part;
    for (int i = 0; i < steps; ++i) {
        clock.start();
        // Climbs in steps of 0.05 semitones from 0 to 3.95 and starts over every 80 steps, so a
        // long run stays in a small range.
        const double v = (i % 80) * 0.05;
        pitchKnob->setValue(v);
        part.start();
        pitchKnob->onValueChanged(v);
        call.add(part.nsecsElapsed() / 1e6);
        part.start();
        // Delivers the waiting layout requests by themselves, so their cost is not counted as
        // painting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout.add(part.nsecsElapsed() / 1e6);
        part.start();
        // repaint draws right away, whereas update would merely queue the work and leave nothing
        // to time. Without a canvas the step counts as 0.
        if (canvas)
            canvas->repaint();
        canvasPaint.add(canvas ? part.nsecsElapsed() / 1e6 : 0.0);
        part.start();
        if (window())
            window()->repaint();
        windowPaint.add(part.nsecsElapsed() / 1e6);
        part.start();
        timeline->viewport()->repaint();
        arrangement.add(part.nsecsElapsed() / 1e6);
        // Fills the step up to at least 8 ms while events run, which gives the refresh and
        // relayout timers their chance. This wait is part of the step total, so stepAvgMs does not
        // fall below about 8.
        while (clock.elapsed() < 8)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const double total = clock.nsecsElapsed() / 1e6;
        step.add(total);
        if (total > 16.0)
            ++over16;
    }
    part.start();
    // Timed as the release of the knob: it includes any refresh or relayout that was still
    // waiting.
    commitEdit(QStringLiteral("Pitch"));
    o["releaseMs"] = part.nsecsElapsed() / 1e6;
    // Keeps the averages from dividing by zero when no steps were run.
    const double n = steps < 2 ? 1.0 : double(steps);
    o["steps"] = steps;
    o["callAvgMs"] = call.sum / n;
    o["callMaxMs"] = call.max;
    o["stepAvgMs"] = step.sum / n;
    o["stepMaxMs"] = step.max;
    o["stepsOver16ms"] = over16;
    o["layoutAvgMs"] = layout.sum / n;
    o["layoutMaxMs"] = layout.max;
    o["canvasPaintAvgMs"] = canvasPaint.sum / n;
    o["canvasPaintMaxMs"] = canvasPaint.max;
    o["windowPaintAvgMs"] = windowPaint.sum / n;
    o["windowPaintMaxMs"] = windowPaint.max;
    o["arrangementPaintAvgMs"] = arrangement.sum / n;
    o["arrangementPaintMaxMs"] = arrangement.max;
    return o;
}
