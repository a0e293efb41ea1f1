#pragma once
// Pattern clips on the window's arrangement: new and placed pattern clips, the
// free spot a placement takes, the active pattern clip, launcher slots made
// from clips, and the script actions that move and place clips, set a
// pattern's notes and fill launcher slots. [[ gui_thread ]]

#include "model/ClipData.h"

#include <QList>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class MainWindow;
class QUndoStack;
struct AudioFile;

namespace patternclips {

/** The shape the pencil places an armed pattern with. */
struct Shape {
    int steps = 16;
    double beats = 4.0;
    double offset = 0.0;
    double length = 2.0;
    bool locked = false;
};

/** Rows of the timeline, 16 without one. */
int rowCount(const MainWindow& w);
/** The row may carry clips (an ordinary track or a take lane inside the rows). */
bool trackAcceptsClips(const MainWindow& w, int track);

/** A start with 1.25 s of air beside the clips of the (clamped) track. */
double findGapForClip(const MainWindow& w, int track, double start, double length);
/** A new empty pattern clip "Pattern %1"; a start below 0 is the playhead. */
morvellan::ClipData* addMidiPatternClip(MainWindow& w, int track, double start, bool snap);
/** A placement of a library pattern, recorded as one undo step; null for an unknown id. */
morvellan::ClipData* placeClipAt(MainWindow& w, const QString& patternId, int track, double start, bool snap,
                                 const std::optional<Shape>& shape = std::nullopt);

/** The first timeline clip of the pattern, null when none. */
morvellan::ClipData* firstClipOfPattern(const MainWindow& w, const QString& patternId);
/** The pattern clip the pattern editors show; null when none. */
morvellan::ClipData* activeClip(const MainWindow& w);
void setActiveClip(MainWindow& w, morvellan::ClipData* clip);
/** A pattern clip left the timeline: its notes go into the library, and the active clip and the
    piano roll that held it move to another placement of its pattern, else to its definition clip. */
void onPatternClipRemoved(MainWindow& w, morvellan::ClipData* clip);

/** The workflow in force (0 default, 1 linear, 2 simple), as the window was told. */
int workflowNumber(const MainWindow& w);
/** A pattern clip whose copies get patterns of their own (linear and simple workflows). */
bool countsAsSharedPattern(const MainWindow& w, const morvellan::ClipData* clip);
/** Gives a new copy a library pattern of its own, recorded as "New Pattern for the Copy". */
bool forkPatternForCopy(MainWindow& w, morvellan::ClipData* clip);
/** Writes a clip's pattern id, name and step events back into the clip of that id. */
using UniqueApplyFn = std::function<void(int clipId, const QString& patternId, const QString& name,
                                         const QList<morvellan::MidiCcPoint>& events)>;
/** Forks the clip's pattern through `fork` and records "Make Clip Unique" (when a stack is given) whose
    redo and undo `apply` the snapshots after and before; false without a clip or when the fork fails. */
bool makeUniqueStep(morvellan::ClipData* clip, QUndoStack* undoStack,
                    const std::function<bool(morvellan::ClipData*)>& fork, const UniqueApplyFn& apply);
/** Replaces the fork the make-unique operations use (tests make it fail); empty: forkPatternForCopy. */
void setForkCall(MainWindow& w, std::function<bool(morvellan::ClipData*)> fork);
/** Forks one linked clip as "Make Clip Unique" with a status message. */
void makePatternClipUnique(MainWindow& w, morvellan::ClipData* clip);
/** Forks every linked clip but the earliest of each pattern. */
void makeEveryClipUnique(MainWindow& w);
/** Once per opened project: the offer to make every linked clip unique. */
void offerMakeClipsUnique(MainWindow& w);
/** Opening a project allows the offer again. */
void clearMakeUniqueOffer(MainWindow& w);

/** Arms the pencil with a clip: a pattern clip's pattern and shape, else an audio clip's file. */
void armClipForPlacement(MainWindow& w, morvellan::ClipData* clip);
/** The armed shape, none when the pencil is not armed with one. */
std::optional<Shape> armedShape(const MainWindow& w);
/** Whether the pencil is armed with a pattern or a sample. */
bool hasArmedSource(const MainWindow& w);
/** The pencil's placement of the armed pattern, else of the armed sample with the properties it was
    armed with, at a track and time (not before 0) as one undo step; null when nothing is armed. */
morvellan::ClipData* placeArmedAt(MainWindow& w, int track, double start);
/** The pattern clip to work on: the active one, a selected one, the first one, else a new one. */
morvellan::ClipData* resolvePatternClip(MainWindow& w);
/** Twelve pitch-class weights of the song's pattern notes and their total (index 12). */
std::array<double, 13> songPitchProfile(const MainWindow& w);

/** A drum lane as the step sequencer reports it. */
struct DrumLaneRow {
    int note = 36;
    QList<morvellan::LaneStep> cells;
    bool muted = false;
    bool soloed = false;
};
/** The step sequencer's drum lanes written back into the active clip: notes as one
    undo step ("Edit Drum Steps" merged by the press serial when unnamed), lane
    mutes and solos unrecorded, the length fitted. False when nothing changed. */
bool applyDrumLanes(MainWindow& w, const QList<DrumLaneRow>& lanes, const QString& actionName, int pressSerial);

/** A copy of a library pattern right after it, "Duplicate Pattern"; its id, empty when none. */
QString duplicatePattern(MainWindow& w, const QString& patternId);

/** Records a bulk edit of the active clip's sample lanes (already in the clip) as one undo step. */
void recordStepLanesEdit(MainWindow& w, const QString& actionName, const QList<morvellan::PatternStepLane>& before,
                         const QList<morvellan::PatternStepLane>& after);

/** Puts the clip into a launcher slot; false with the reason in `why`. */
bool defineLaunchSlotFromClip(MainWindow& w, int slot, int clipUid, QString* why = nullptr);
/** Whether the engine takes launcher slots; tests replace it. */
void setEngineReadyCheck(MainWindow& w, std::function<bool()> check);

/** The engine's sample slot of a path: the asset samples', else the pattern samples' (64..127); -1 when none. */
int sampleSlotForPath(const MainWindow& w, const QString& path);
/** True when the clean path holds one of the pattern samples' slots. */
bool holdsPatternSampleSlot(const MainWindow& w, const QString& cleanPath);
/** Enters a path of the asset samples with its engine slot. */
void setAssetSampleSlot(MainWindow& w, const QString& path, int slot);
/** Numbers the first 64 distinct paths of the bin rows 0..63 as the asset samples' slots; an
    uploaded slot whose file now has another slot loses its material (uploaded again when needed). */
void rebuildAssetSlots(MainWindow& w, const QStringList& binPaths);
/** Keeps decoded samples of a path for the uploads. */
void setDecodedSample(MainWindow& w, const QString& path, const morvellan::Pcm16Buffer& audio, int channels,
                      int sampleRate);
/** The path's engine slot holds its current audio; an unchanged buffer is not sent again. */
bool ensureSlotUploaded(MainWindow& w, const QString& path);
/** The engine slot (64..127) of the clip's own sample, -1 when it has none or no slot is free. */
int patternSampleSlot(MainWindow& w, const morvellan::ClipData* clip);
/** Replaces the engine's sample upload (tests count uploads). */
void setSampleUploader(MainWindow& w, std::function<bool(int slot, const AudioFile& audio)> upload);

/** The script actions "clip.move", "clip.placePattern", "pattern.create" and "launcher.setSlot". */
void registerArrangementActions(MainWindow& w);
void registerLauncherActions(MainWindow& w);
/** What "pattern.setNotes" works on: the clip's id, 0 when none. */
std::uint64_t patternNotesTarget(const MainWindow& w, const QString& patternId);
/** Replaces the pattern's notes from a script's list as one "Set Pattern Notes" step. */
bool setPatternNotesForScript(MainWindow& w, const QString& patternId, const QVariant& notes);

} // namespace patternclips
