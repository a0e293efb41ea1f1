#pragma once
// The audio clip editor's control strip: Sync Tempo and stretch, the Pitch,
// Fine, Gain and Pan knobs, fades and flag chips, and (compact) a Keep speed
// column. Every control and every canvas request edits the live clip, found
// again by id through the timeline for each call, and becomes one undo step
// per changed clip when the gesture commits. [[ gui_thread ]]

#include "model/ClipProps.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "ui/browser/BeatGrid.h"

#include <QColor>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class ClipEditControls;
class ClipEditorHost;
class ClipItem;
class ClipWaveformCanvas;
class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QUndoStack;
class SwitchButton;
class TimelineView;
class TransportKnob;

namespace morvellan {
struct ClipData;
}

/** The text the status line shows for a detection result. */
QString tempoDetectionText(const beatgrid::BeatGridResult& result);
/** The undo text of a level change: "Silence", "Put Back as Recorded", "Make Quieter" or "Make Louder". */
QString levelUndoText(double gainDb);
namespace clipknobs {
/** The knobs' value texts: "+3 st", "-30 ct", "-6.0 dB", "C" / "L50" / "R100". */
QString formatSemitones(double v);
QString formatCents(double v);
QString formatDb(double v);
QString formatPan(double v);
} // namespace clipknobs
/** A warped clip's own tempo: its first to last marker's beats over their source seconds; 120 without a span. */
double warpOwnTempo(const morvellan::ClipWarp& warp);
/** A song tempo for the hint: a whole number within 0.005 of one, else two decimals. */
QString songTempoText(double bpm);
/** A 14 x 14 icon at pixel ratio 2 of a fade's curve, falling for a fade-out. */
QIcon fadeCurveIcon(int kind, bool fadeIn, const QColor& colour, double bend);
/** Appends (x, beat at x over the list) unless a point lies within 0.001 s of x. */
void warpInsertKnot(QList<morvellan::WarpMarker>& points, double x);

namespace cliplevel {
/** Puts one range (source time) into a level list, cutting what it overlaps; normalises. */
void setRange(QList<Level>& list, double a, double b, double gainDb, double fadeIn, double fadeOut);
/** Ends ordered, gains clamped to -100..24, empty and overlapping ranges removed, ramps fitted. */
void normalise(QList<Level>& list);
} // namespace cliplevel

/** A clip-time range stored in the clip's source time; negative ramps are unspecified. */
void setClipLevelRange(morvellan::ClipData& clip, QList<cliplevel::Level>& list, double a, double b, double gainDb,
                       double fadeIn, double fadeOut);
/** A clip's level ranges in clip time (mirrored for a reversed clip); empty for a pattern. */
QList<cliplevel::Level> clipLevelsInClipTime(const morvellan::ClipData& clip);
/** Seconds of the clip's sample buffer. */
double clipSourceSeconds(const morvellan::ClipData& clip);
/** The tempo of the clip's source audio from `from` to `to` (source seconds), mixed to mono;
    the file name's tempo as a hint when asked. */
beatgrid::BeatGridResult estimateClipGrid(const morvellan::ClipData& clip, double songBpm, double from, double to,
                                          bool useNameHint, bool loopAware, std::vector<float>* monoOut = nullptr);
/** Onset times of the clip's whole sample buffer in source seconds, kept for the last 8 buffers. */
std::vector<double> clipOnsets(const morvellan::ClipData& clip);
/** Source time where the clip's window ends. */
double clipSourceWindowEnd(const morvellan::ClipData& clip);

/** The "ClipApplyCopies" button: shown while the controls' clip has copies on the timeline,
    refreshed every 500 ms; a click gives the copies the clip's sound. */
QPushButton* makeApplyCopiesButton(ClipEditControls* controls, QWidget* parent,
                                   std::function<int()> clipIdSource = nullptr);
/** Text, tooltip and visibility of the button for a clip (-1: the controls' clip; 0 hides it). */
void refreshCopiesButton(QPushButton* button, ClipEditControls* controls, int clipId = -1);

/** The knob's context menu: automate the clip's target of the kind, or reset the knob. */
void attachAutomationMenu(ClipEditControls* strip, TransportKnob* knob, int kind);
/** The menu's first entry: "Automate %1", "%1 is automated", or empty when there is no menu. */
QString automationMenuTitle(ClipEditControls* strip, int kind);

class ClipEditControls : public QWidget
{
public:
    ClipEditControls(TimelineView* timeline, ClipEditorHost* host, int layoutMode, QWidget* parent = nullptr);
    /** Commits a gesture still open, while the undo stack exists. */
    ~ClipEditControls() override;

    std::function<void()> onChanged;
    std::function<void(double seconds)> onLengthChanged;
    std::function<void(double seconds)> onAuditionPosition;
    std::function<void()> onLevelsChanged;

    QPointer<TimelineView> timeline;
    ClipEditorHost* host = nullptr; // not owned
    int layoutMode = 2; // 1 compact, 2 wide
    int clipId = 0;
    bool syncing = false;
    bool editOpen = false;
    bool levelEditOpen = false;
    bool refreshPending = false;
    QList<int> linkedClipIds;
    std::vector<std::pair<int, morvellan::ClipProps>> linkedBefore;
    morvellan::ClipProps before;
    QString undoText = QStringLiteral("Edit Clip");
    QTimer* refreshTimer = nullptr;
    QTimer* commitTimer = nullptr;
    QTimer* relayoutTimer = nullptr;

    // Sync Tempo group.
    SwitchButton* syncSwitch = nullptr;
    QButtonGroup* modeGroup = nullptr;
    QWidget* modeRow = nullptr;
    QDoubleSpinBox* tempoField = nullptr;
    QLabel* tempoLabel = nullptr;
    QLabel* syncHint = nullptr;
    QPushButton* detectButton = nullptr;
    QPushButton* halfButton = nullptr;
    QPushButton* doubleButton = nullptr;
    // Pitch & Level group.
    TransportKnob* pitchKnob = nullptr;
    TransportKnob* fineKnob = nullptr;
    TransportKnob* gainKnob = nullptr;
    TransportKnob* panKnob = nullptr;
    QLabel* pitchCaption = nullptr;
    QLabel* pitchValue = nullptr;
    QLabel* fineValue = nullptr;
    QLabel* gainValue = nullptr;
    QLabel* panValue = nullptr;
    // Keep speed column (compact).
    SwitchButton* keepSpeedSwitch = nullptr;
    SwitchButton* reverseSwitch = nullptr;
    QLabel* keepSpeedLabel = nullptr;
    // Fades group.
    QToolButton* fadeInCurve = nullptr;
    QToolButton* fadeOutCurve = nullptr;
    QDoubleSpinBox* fadeInField = nullptr;
    QDoubleSpinBox* fadeOutField = nullptr;
    QPushButton* reverseChip = nullptr;
    QPushButton* invertChip = nullptr;
    QPushButton* normalizeChip = nullptr;

    // ---- What the owners call.
    void setClipId(int id);
    void setLinkedClips(const QList<int>& ids);
    /** Shows the clip in every control without making an edit. */
    void refreshFromClip();
    /** Rebuilds and re-places the edited items, relayouts, repaints, then onChanged. */
    void refreshItems();

    // ---- The edit protocol.
    void beginEdit();
    void commitEdit(const QString& text);
    /** The current clip's item first, then each linked clip's that still exists. */
    QList<ClipItem*> editedItems() const;
    ClipItem* currentItem() const;
    morvellan::ClipData* currentClip() const;
    void touchItems();
    void scheduleRefresh();
    /** Tape clips take their length from the window, the ratio and the tape pitch. */
    void retimeTapeClips();
    QUndoStack* undoStack() const;

    // ---- Level edits (clip time); they touch the current clip only.
    void applyLevelEdit(bool final, const QString& text, const std::function<void(morvellan::ClipData&)>& edit);
    void setLevelOnRange(double start, double end, double gainDb, bool final);
    void setLevelShape(double start, double end, double gainDb, double rampIn, double rampOut, bool final);
    void setLevelsMany(const QList<cliplevel::Level>& levels, bool final);
    void copyLevels(double start, double end, double target);
    QList<cliplevel::Level> levelsInClipTime() const;
    /** The pitch view's whole edit list for the current clip: one step when it changed. */
    void applyPitchEdits(const QList<pitchedit::Edit>& edits, const QString& text);

    // ---- Control handlers.
    void applyPitchFromKnobs();
    void applyGain(double value);
    void applyPan(double value);
    void applyFadeLength(bool fadeOut, double ms);
    void applyFadeCurve(bool fadeOut, int kind);
    void applyChip(const QString& text, const std::function<void(morvellan::ClipData&, bool)>& setter, bool checked);
    void applySyncTempo(bool checked);
    void applyStretchMode(int id);
    void applyTempoField(double value);
    void applyClipTempo(double value, const QString& text);
    void scaleClipTempo(double factor, const QString& text);
    void setKeepSpeed(bool on);

    // ---- Time structure.
    void addBeatMarker(double clipSeconds);
    void deleteBeatMarker(double sourceSeconds);
    void clearBeatMarkers();
    void moveBeatMarker(double markerSource, double clipSeconds, bool free, bool commit);
    void quantizeBeatMarkers();
    void syncFromHere(double markerSource);
    void applyClipRange(double start, double end);
    void detectTempo();
    void splitClip(double a, double b);

    struct MarkerInClipTime {
        double sourceSeconds = 0.0;
        double clipSeconds = 0.0;
        bool isAnchor = false;
    };
    QList<MarkerInClipTime> markersInClipTime() const;
    struct SoundInClipTime {
        double start = 0.0;
        double end = 0.0;
        std::int32_t kind = 0;
    };
    /** The clip's sound pieces already found for its samples, in clip time; empty until found. */
    QList<SoundInClipTime> soundsInClipTime() const;
    /** Shows those sound pieces on a canvas. */
    void showSoundsOn(ClipWaveformCanvas* canvas) const;
    struct BeatGrid {
        bool valid = false;
        double clipStart = 0.0;
        TempoMap tempo { 120.0 };
        MeterMap metre;
    };
    BeatGrid beatGrid() const;

    // ---- Copies of the same sample.
    /** The other audio clips of the timeline that play the same file. */
    QList<int> copiesOfClip(int id) const;
    /** Gives every copy the clip's sound in one undo step; how many changed. */
    int applySoundToCopies();

    // ---- Audition and background results (ClipEditControls_Audition.cpp).
    /** Plays clip seconds from..to through the engine's audition player; to at or before from plays to the end. */
    void audition(double from, double to);
    void playRange(double start, double end) { audition(start, end); }
    /** Stops a running audition; onAuditionPosition gets -1. */
    void stopAudition();
    void auditionTick();
    /** Asks the render service for the sound pieces of the clip's source; `done` runs while the strip lives. */
    void requestSounds(std::function<void()> done);
    /** The smallest progress (0..1) of the edited clips' pending renders; negative when none is pending. */
    double pendingRenderProgress() const;
    /** Polls the current clip's pending render through `pump`; fills "renderMs", "firstHeardMs", "pending". */
    void renderTiming(const std::function<void(int ms)>& pump, QJsonObject& out);
    QTimer* auditionTimer = nullptr;
    double auditionStart = 0.0;

    // ---- Snapshots for the shot runner.
    QJsonArray itemsSnapshot() const;
    void tempoSnapshot(double referenceSeconds, QUndoStack* stack, int baseIndex, QJsonObject& outer,
                       const QString& key) const;
    void setPitchKnobForProbe(double semitones);
    QJsonObject benchPitchDrag(int steps, int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGroups();
    QWidget* buildSyncGroup();
    QWidget* buildKnobGroup();
    QWidget* buildFadeGroup();
    QWidget* buildKeepSpeedGroup();
    void flashStatus(const QString& text);
    void relayoutNow();
};
