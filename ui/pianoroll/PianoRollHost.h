#pragma once
// What the piano roll asks of the main window: the window's clips and patterns,
// the song's metre and transport, the pattern-edit follow-ups, the instruments
// and samples, and the status line. The main window is its only
// implementation; a detached view holds none and skips these calls. The types
// the calls carry live here (MainWindow::RollTrackChoice and the others name
// them through the window). GUI thread only.

#include "model/PatternState.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

class AssetBinList;
class PluginController;
class QUndoStack;
class TimelineView;
struct PluginDescriptor;
namespace morvellan { struct ClipData; struct PatternStepLane; }
namespace patrow { struct RowInfo; }

class PianoRollHost
{
public:
    virtual ~PianoRollHost() = default;

    /** One pattern clip of a track on the song axis (steps): a clip tab or a region of the roll's context. */
    struct ClipTabSource {
        double start = 0.0;
        double end = 0.0;
        double offset = 0.0; // start minus the clip's source offset
        QString name;
        bool current = false;
        bool linked = false;
        QList<morvellan::Note> ghosts;
        morvellan::ClipData* clip = nullptr;
    };
    /** A track the roll's track chooser offers. */
    struct RollTrackChoice {
        int index = 0;
        QString name;
        QColor colour;
    };
    /** A time signature a MIDI file brings after its first one. */
    struct ImportedSignature {
        int denominator = 4;
        int numerator = 4;
        double beats = 0.0;
    };

    // The host's lifetime.
    /** The object whose destruction ends the host (what PianoRollHostGuard watches); never null. */
    virtual QObject* hostObject() = 0;

    // The status line and the undo stack.
    /** Makes `text` the status text and shows it as a toast. */
    virtual void flashStatus(const QString& text) = 0;
    /** The window's undo stack; null when it has none. */
    virtual QUndoStack* windowUndoStack() const = 0;

    // The song: timeline, metre and tempo.
    /** The window's timeline; null when it has none. */
    virtual TimelineView* timelineView() const = 0;
    /** The time signature the song shows. */
    virtual int timeSignatureNumerator() const = 0;
    virtual int timeSignatureDenominator() const = 0;
    /** The song metre pattern lengths fit to. */
    virtual int metreNumerator() const = 0;
    virtual int metreDenominator() const = 0;
    /** Seconds per step of the song. */
    virtual double patternStepSeconds() const = 0;
    /** Sets the song metre with its report, as one undo step; false for an invalid signature. */
    virtual bool setTimeSignature(int numerator, int denominator) = 0;
    /** A MIDI file's tempo points as (song beat, BPM); true when the file's tempo map was applied. */
    virtual bool applyImportedMidiTempo(const QList<QPair<double, double>>& points) = 0;
    /** A MIDI file's later signatures become metre markers. */
    virtual void applyImportedMidiSignatures(const QList<ImportedSignature>& records) = 0;

    // The ruler and the play position.
    /** Whether a click on the roll's ruler moves the song rather than the pattern's own playhead. */
    virtual bool rollRulerSeeksSong() const = 0;
    /** A ruler seek begins. */
    virtual void beginRulerSeek() = 0;
    virtual void seekSongToStep(double step) = 0;
    /** Seeks the song to pattern step x in a placement of the clip's pattern; false when none. */
    virtual bool seekToPatternPosition(const morvellan::ClipData* clip, double x, double* patternPosition) = 0;
    virtual void setPlayAt(double step, bool fromUser) = 0;
    /** "bar.beat" of a step counted from the clip's start; empty without a clip. */
    virtual QString positionInClipText(const morvellan::ClipData* clip, double step) const = 0;

    // Workspaces, windows and the roll's place in front.
    virtual void showSongWorkspace() = 0;
    virtual void showPadSamplerWorkspace() = 0;
    virtual void showPluginEditor(std::int32_t pluginId) = 0;
    virtual void openTrackChain(int trackIndex) = 0;
    virtual bool captureMidiWindowOpen() const = 0;
    virtual bool captureHasNew() const = 0;
    virtual void toggleCaptureMidi() = 0;
    virtual void markRollInFront() = 0;
    /** The active workflow (0 Morvellan, 1 linear, 2 simple); 0 when unknown. */
    virtual int currentWorkflow() const = 0;
    virtual void refreshZoomLimits() = 0;

    // The clips and patterns the roll shows.
    /** The pattern clip of that timeline id, else the first clip of the pattern id; null when none. */
    virtual morvellan::ClipData* patternClip(int clipId, const QString& patternId) const = 0;
    virtual void switchRollToClip(void* clip) = 0;
    /** Shows a pattern clip in the roll, which follows its track context. */
    virtual void showClipInRoll(morvellan::ClipData* clip) = 0;
    virtual void openPatternById(const QString& patternId) = 0;
    /** A new pattern, recorded for undo; its id, empty when none was made. */
    virtual QString createAndRecordPattern() = 0;
    virtual patrow::RowInfo patternPreview(const QString& patternId) const = 0;
    virtual void newClipAtPlayhead(int trackIndex) = 0;
    virtual void loopPatternClip(morvellan::ClipData* clip) = 0;
    virtual bool isClipLooped(const morvellan::ClipData* clip) const = 0;
    virtual bool isClipOnTrack(const morvellan::ClipData* clip) const = 0;
    virtual QList<RollTrackChoice> rollTrackChoices() const = 0;
    /** The pattern clips of the clip's track, for the roll's track context. */
    virtual bool trackContextFor(const morvellan::ClipData& clip, double& origin, double& end,
                                 QList<ClipTabSource>& regions, QColor& colour) = 0;
    virtual morvellan::ClipData* resizeClipToFit(morvellan::ClipData* clip, double songStep) = 0;
    virtual int patternStepCount(const morvellan::ClipData& clip) const = 0;
    virtual int clipLengthSteps(const morvellan::ClipData& clip) const = 0;
    virtual double clipSecondsForSteps(double seconds, double steps) const = 0;

    // What follows an edit of the pattern.
    /** After a pattern clip's notes or events changed: the library, the sequencer, the timeline follow. */
    virtual void finishPatternEdit(morvellan::ClipData* clip) = 0;
    virtual void afterPatternEdit(bool suppress) = 0;
    virtual void notifyRollNotesChanged(bool gestureActive) = 0;
    virtual void onRollStepLanesChanged(morvellan::ClipData* clip) = 0;
    /** Puts lanes into the clip of that id (else of that pattern) and follows up as after an edit. */
    virtual void applyStepLanes(int clipId, const QString& patternId,
                                const QList<morvellan::PatternStepLane>& lanes) = 0;
    virtual void refreshClipItem(morvellan::ClipData* clip) = 0;
    virtual void refreshPatternClip(morvellan::ClipData* clip) = 0;
    virtual void refreshPatternColors() = 0;
    virtual void syncPatternToLibrary(const morvellan::ClipData& clip) = 0;
    virtual void publishSequencerSnapshot() = 0;
    /** Placeholder ids of plug-ins being restored to their real ids; null when there is no table. */
    virtual const QMap<std::int32_t, std::int32_t>* pluginIdTable() const = 0;

    // The pattern's effects.
    virtual QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData& clip) const = 0;
    virtual void findPatternEffect(morvellan::ClipData* clip, int startStep, int lengthSteps) = 0;
    /** Puts a catalogue effect on the pattern for a range of steps (length below 1: open), one undo step. */
    virtual bool addEffectToPattern(morvellan::ClipData* clip, const PluginDescriptor& effect, int startStep,
                                    int lengthSteps) = 0;

    // Instruments and samples.
    /** Null while the window has none. */
    virtual PluginController* pluginController() = 0;
    /** The window's last added plug-in; 0 for none. */
    virtual std::int32_t latestAddedPluginId() const = 0;
    virtual bool isSingleInstrumentClip(const morvellan::ClipData* clip) const = 0;
    /** The project's audio files for the roll's instrument picker. */
    virtual QStringList rollSampleFiles() const = 0;
    /** Makes the clip's track play the instrument; the id used, 0 for none. */
    virtual std::int32_t pickPatternInstrument(morvellan::ClipData* clip, std::int32_t pluginId) = 0;
    virtual void rememberPatternInstrument(const morvellan::ClipData* clip) = 0;
    virtual void rememberProvisionalSound(const morvellan::ClipData* clip) = 0;
    virtual void forgetProvisionalSound(const QString& patternId) = 0;
    virtual void noteChosenInstrument(std::int32_t pluginId) = 0;
    virtual void noteChosenSample(const QString& path) = 0;
    /** The sample chosen last in the roll. */
    virtual QString lastPickedSamplePath() const = 0;
    virtual void usePatternSample(morvellan::ClipData* clip, const QString& path) = 0;
    virtual bool useSongSamplerSample(const QString& path) = 0;
    virtual void findInstrumentForPattern() = 0;
    virtual void releaseKeyboardFromSample() = 0;
    /** Plays a step lane's sample once on the lane's channel (velocity 1..127). */
    virtual void auditionStepLane(const morvellan::ClipData* clip, int laneIndex, int velocity) = 0;
    /** The window's asset bin; null when it has none. */
    virtual AssetBinList* assetBinList() const = 0;
    /** Adds the file to the asset bin unless it is there already. */
    virtual bool addAssetFileOnce(const QString& path) = 0;
};

/** A host pointer that reads null once the host's object is destroyed, as a
    QPointer on the window did; null for a null host. */
class PianoRollHostGuard
{
public:
    PianoRollHostGuard() = default;
    explicit PianoRollHostGuard(PianoRollHost* host)
        : m_host(host), m_object(host ? host->hostObject() : nullptr)
    {
    }
    PianoRollHost* get() const { return m_object ? m_host : nullptr; }
    PianoRollHost* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    PianoRollHost* m_host = nullptr;
    QPointer<QObject> m_object;
};
