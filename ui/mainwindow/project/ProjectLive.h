#pragma once
// A project's tracks, clips, mixer strips, song settings, markers and lanes
// into the window's live parts and back out. The plug-ins come in their own way
// (the restore) and go out as the live instances are. [[ gui_thread ]]

#include "model/PatternInfo.h"
#include "model/ProjectState.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <functional>

class MainWindow;
class QListWidget;
class QListWidgetItem;
namespace morvellan {
struct ClipData;
}

namespace projectlive {

inline constexpr int kMinRows = 16;
inline constexpr int kMaxRows = 128;

/** The timeline rows a project needs: max(16, its active track count, each track
    and clip row + 1), at most 128. */
int rowsFor(const morvellan::ProjectState& state);

/** The notice for a project's retired global pitch (held to +-1200 cents); empty for 0. */
QString masterPitchNotice(int cents);

/** Ends the running plug-in restore ("plugin restore cancelled") and raises the load
    generation, so passes still posted for the old project find nothing to do. */
void cancelLoad(MainWindow& window);

/** Lets the project's plug-ins go (`releasePlugins`), empties the timeline and
    gives it `rows` fresh tracks "Track 1".. at unity. */
void clearLive(MainWindow& window, int rows = kMinRows);

/** What an apply made of the file's clips. */
struct Applied {
    QHash<int, int> clipIds;                                        // file clip id to live id
    QList<QPair<int, QList<morvellan::PluginState>>> clipEffects;   // live clip id to its saved effects
};

/** Clears the window, then builds its tracks, strips, clips, song settings,
    markers, loop and pattern table from the state. A clip beyond the last row
    lands on the last row. The clips' effects are left to `restoreClipEffects`. */
Applied applyLive(MainWindow& window, const morvellan::ProjectState& state);

/** Reads a live instance's saved record under a name; false when it cannot. */
using CaptureFn = std::function<bool(std::int32_t id, const QString& name, morvellan::PluginState& out)>;

/** Writes the live parts into the state: metadata song settings and track count,
    the tracks that differ from a fresh one or hold clips (clips numbered 1..n,
    comp clips left out, each with its effect chain read through `capture`),
    markers, the automation lanes and the pattern table. */
void writeLive(const MainWindow& window, morvellan::ProjectState& state, const CaptureFn& capture = {});

// ---- plug-ins ------------------------------------------------------------------

/** Reads every listed live instance, one record each, into `out`. */
using CaptureAllFn = std::function<void(QList<morvellan::PluginState>& out)>;

/** Writes `plugins` from the live instances read through `captureAll` (clip
    effects and the window's hidden helpers left out, pattern effects under role
    "patternEffect", also those the list leaves out, read through `capture`), then
    the records of instances still being restored, as opened under their
    placeholders, and those of plug-ins that did not load, as opened under their
    stand-in ids; all in id order. With a mixer, `effectRacks` are its racks. */
void writePlugins(const MainWindow& window, morvellan::ProjectState& state, const CaptureAllFn& captureAll,
                  const CaptureFn& capture);

/** Removes the instances `writePlugins` would write and empties the mixer's
    inserts, racks and instrument places: the project that goes takes them along. */
void releasePlugins(MainWindow& window);

// ---- patterns ------------------------------------------------------------------

struct SongKey {
    int root = 0;  // 0..11
    int scale = 0; // 1..12, 0 for none
    bool operator==(const SongKey&) const = default;
};

/** Root into 0..11, a scale outside 1..12 to none. */
SongKey normalizeSongKey(int root, int scale);

/** Steps in a bar of n/d: round(n * 4 / d * 4), at least 1. */
int stepsPerBar(int numerator, int denominator);

/** The sixteenth steps a pattern's notes, events and lit steps reach. */
int contentSteps(const morvellan::PatternInfo& pattern);

/** The live record of a stored pattern in the song's metre: an unlocked one grows
    to whole bars over its content (at most 4096 steps), never below a new pattern. */
morvellan::PatternInfo patternForWindow(const morvellan::PatternState& state, int numerator, int denominator);

/** The file's patterns into the window's pattern table, its bin order and counters;
    patterns sharing a name get free copy names. */
void applyPatterns(MainWindow& window, const morvellan::ProjectState& state);

/** The pattern table into `patterns`; `patternOrder` only when the bin order is not
    the natural one. */
void writePatterns(const MainWindow& window, morvellan::ProjectState& state);

/** The palette walked in steps of 2: 0, 2, 4, ..., then 1, 3, 5, ... */
QList<int> paletteWalkOrder(int paletteSize);

/** The palette index after which new tracks and patterns take their colour: of the
    used colours along the walk, the one followed by the longest run of unused ones
    (cyclically; the earlier on a tie); -1 when none is used. */
int colourCursorFor(const QList<bool>& usedByIndex);

/** Each pattern takes the instrument its first pattern clip plays (the tracks, then
    the arrangements' tracks), and so do its notes and events that name another one
    (switch events, kind -2, excepted). */
void bindPatternsToInstruments(morvellan::ProjectState& state);

// ---- the sounds bin -----------------------------------------------------------

/** A stored media path against a base folder (`winpath::resolve`): cleaned; a relative
    one joined to the base. */
QString resolvePathAgainst(const QString& path, const QString& base);

/** The files a clip or a pattern names (its audio, pattern sample and step lanes)
    resolved against a base folder. */
void resolveMediaAgainst(morvellan::ClipData& clip, const QString& base);
void resolveMediaAgainst(morvellan::PatternInfo& pattern, const QString& base);

/** A folder row of the bin for a group, at the position (else at the end); null without a bin. */
QListWidgetItem* insertFolderRow(QListWidget* bin, const QString& groupId, const QString& name, int position);

/** Empties the bin, its file set and the files' remembered sound edits. */
void clearAssets(MainWindow& window);

/** The file's groups and files into the bin: a folder row for each group a listed file
    names, the files that still exist under their names (made unique), the remembered
    sound edits. Missing files are left out with their groups, names and edits. */
void applyAssets(MainWindow& window, const morvellan::ProjectState& state);

/** The bin's folder rows into `assetGroups`, its files into `assetBin` (the bin edits
    they were applied with, their remembered sound edits). */
void writeAssets(const MainWindow& window, morvellan::ProjectState& state);

// ---- clip effects --------------------------------------------------------------

/** Loads each clip's saved effects as hidden instances of its chain; an effect that
    does not load is kept as saved and written back unchanged. */
void restoreClipEffects(MainWindow& window, const QList<QPair<int, QList<morvellan::PluginState>>>& chains);

/** A clip's effect records for the file: its chain's instances read through
    `capture` (else their last known record, else their back end's path and name
    with an empty state), then the ones that never loaded. */
QList<morvellan::PluginState> clipEffectStates(const MainWindow& window, const morvellan::ClipData& clip,
                                               const CaptureFn& capture);

} // namespace projectlive
