#pragma once
// The files around comparing two project documents by ear: the render key
// and the cache of finished renders, the temporary project files written
// beside the project, the check that a render file is complete, and media
// paths of a received copy made to resolve from the user's project folder.
// [[ gui_thread ]]

#include "plugins/load/LoadProgress.h" // clockText

#include <QByteArray>
#include <QString>

#include <vector>

namespace morvellan {
struct ProjectState;
}

namespace versionab {

/** Name prefix of the temporary project files; project-file scans skip it. */
inline constexpr char kCompareTempPrefix[] = ".morvellan-compare-";

/** A cache file counts as a render only above this many bytes. */
inline constexpr qint64 kMinRenderBytes = 64;

/** Whether a file name is one of the comparison's temporary project files. */
bool isCompareTempName(const QString& fileName);

/** Deletes the comparison's temporary project files left in a folder; the
    number deleted. */
int removeStaleCompareProjects(const QString& folder);

/** True when the file is a RIFF WAVE whose RIFF size matches the file's
    length and whose fmt and data chunks lie inside it (a render cut short
    by a crash does not). */
bool compareWavComplete(const QString& path);

/** The file exists and is larger than kMinRenderBytes. */
bool compareRenderPresent(const QString& path);

/** Decodes a finished render into interleaved samples; false unless it gave
    samples with a positive channel count and rate. */
bool decodeCompareRender(const QString& path, std::vector<float>& samples, int& channels, int& rate);

} // namespace versionab

/** Lower-case hex MD5 of the bytes followed by "\nrender-method:2". */
QString compareRenderKey(const QByteArray& projectBytes);

/** Deletes every "*.wav" of the compare cache folder but the `keep` newest. */
void pruneCompareCache(int keep);
/** The same in a given folder. */
void pruneCompareCacheIn(const QString& folder, int keep);

/** For a received copy (non-empty copy folder): media paths that do not
    resolve under the project folder are looked for in the copy folder (an
    absolute one as "Audio/" + its name there) and made absolute when found. */
void rebaseVersionMediaPaths(morvellan::ProjectState& state, const QString& copyFolder, const QString& projectFolder);
