#pragma once
// Two states of a project compared in words: tempo, master volume and name,
// tracks added and removed, each track's volume, pan, mute, solo and name,
// and each clip's position, length and pitch. The changes of kept versions
// as text lines, the cache of recently read version states and the content
// hash of a state. [[ gui_thread ]]

#include "model/ProjectState.h"
#include "ui/shared/KeptVersions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace projectdiff {

/** One described change. Categories: 0 project, 1 track added, 2 track
    removed, 3 track mixer setting, 4 track renamed, 6 clip added, 7 clip
    removed, 8 clip moved, 9 clip edited. Weights: 2 major, 1 notable, 0 minor. */
struct Change
{
    int category = 0;
    int weight = 0;
    int trackId = -1;
    QString trackName;
    QString text;
    QString detail;
    double seconds = -1.0;
};

struct Result
{
    QList<Change> changes;

    /** Appends a change; without a track its id is -1 and its name empty. */
    void add(int category, int weight, const morvellan::TrackState* track, const QString& text,
             const QString& detail = {}, double seconds = -1.0);
    bool isEmpty() const { return changes.isEmpty(); }
    qsizetype size() const { return changes.size(); }
    const Change& operator[](qsizetype i) const { return changes[i]; }
};

/** The track's name, or "Track %1" with its id plus one when it has none. */
QString trackDisplayName(const morvellan::TrackState& track);
/** 20 log10 of the gain; -144 at or below 0.000001. */
double levelDb(double gain);
/** "+%1 dB" for 0 or more, "%1 dB" below, one decimal. */
QString signedDbText(double db);
/** "center", or "%1% left" / "%1% right". */
QString panText(double pan);
/** How far a clip moved, in bars, beats or seconds at the tempo (4 beats to a bar). */
QString moveText(double seconds, double tempo, int beatsPerBar = 4);

} // namespace projectdiff

/** The changes from `before` to `after`, major ones first (stable by weight). */
projectdiff::Result compareProjectStates(const morvellan::ProjectState& before, const morvellan::ProjectState& after);
/** Appends the mixer and name changes of one matched pair of tracks. */
void compareTrackMixer(projectdiff::Result& result, const morvellan::TrackState& before,
                       const morvellan::TrackState& after);
/** Appends the clip changes of one matched pair of tracks. Builds renumber
    clip ids, so clips are paired by source, name, start and length first,
    then by source and name, and only then by id. */
void compareTrackClips(projectdiff::Result& result, const morvellan::TrackState& before,
                       const morvellan::TrackState& after, double tempo);

/** Each change as "track: text", or the text alone for project changes. */
QStringList changeLines(const projectdiff::Result& result);

namespace versionStateCache {

/** The recently read version states, oldest first, at most four. */
struct Cache
{
    QList<QPair<QString, morvellan::ProjectState>> entries;
};

inline constexpr int kCapacity = 4;

/** The state of a version file, from the cache or read (and then kept); false when it cannot be read. */
bool get(Cache& cache, const QString& versionPath, morvellan::ProjectState& state);

} // namespace versionStateCache

/** The lines between two kept versions (older to newer); empty when either cannot be read. */
QStringList versionChangeLines(versionStateCache::Cache& cache, const projectversions::Entry& older,
                               const projectversions::Entry& newer);
/** The lines between a kept version and the live project: own versions lead
    to the live state, a copy from someone else (a label) is compared against
    the live state as the old side. */
QStringList liveChangeLines(const projectversions::Entry& entry, const morvellan::ProjectState& live);

/** Lower-case hex MD5 of the state's compact JSON without its lineage. */
QString projectContentHash(const morvellan::ProjectState& state);

/** diagnostics folder + "/compare-cache". */
QString compareCacheFolder();
