/*
 * Turns two project states into a list of described changes and then into text lines. Versions are
 * read through a small cache or straight from their files, compareProjectStates pairs the tracks
 * by id, and the mixer and clip comparisons append to the one Result it passes along. That result
 * is sorted by weight at the very end, so the order of appending decides only the order among
 * equals. Apart from the cache, which the caller owns, nothing is kept between calls.
 */
#include "ui/mainwindow/versions/ProjectDiff.h"

#include "services/diag/DiagnosticsFolder.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

using morvellan::ClipState;
using morvellan::ProjectState;
using morvellan::TrackState;

namespace projectdiff {

// Copies id and display name out of the track, so a change holds no pointer into the compared
// states and can outlive them. An empty trackName marks a project change for changeLines, because
// trackDisplayName gives even a nameless track some text.
void Result::add(int category, int weight, const TrackState* track, const QString& text, const QString& detail,
                 double seconds)
{
    Change c;
    c.category = category;
    c.weight = weight;
    c.trackId = track ? track->trackId : -1;
    c.trackName = track ? trackDisplayName(*track) : QString();
    c.text = text;
    c.detail = detail;
    c.seconds = seconds;
    changes.append(c);
}

QString trackDisplayName(const TrackState& track)
{
    return track.trackName.isEmpty() ? QStringLiteral("Track %1").arg(track.trackId + 1) : track.trackName;
}

double levelDb(double gain)
{
    // The floor keeps zero and negative gains away from log10, which would give minus infinity or
    // NaN. Two silent gains both become -144 and so count as equal; a gain of 0.5 gives about
    // -6.0.
    return gain <= 0.000001 ? -144.0 : 20.0 * std::log10(gain);
}

QString signedDbText(double db)
{
    // A negative number brings its own minus sign, so only the plus has to be added.
    const QString number = QString::number(db, 'f', 1);
    return db >= 0 ? QStringLiteral("+%1 dB").arg(number) : QStringLiteral("%1 dB").arg(number);
}

QString panText(double pan)
{
    // Half a percent is the limit below which the value would round to 0%. The sign goes into the
    // word: -0.5 reads "50% left" and 0.25 reads "25% right".
    if (std::abs(pan) < 0.005)
        return QStringLiteral("center");
    return QStringLiteral("%1%2").arg(std::lround(std::abs(pan) * 100.0)).arg(pan < 0 ? QStringLiteral("% left")
                                                                                       : QStringLiteral("% right"));
}

// Tries whole bars, then whole beats, then seconds. At 120 BPM a beat is 0.5 s, so 2.0 s is "moved
// 1 bar later", -0.5 s is "moved 1 beat earlier" and 0.3 s, being 0.6 beats, is "moved 0.300 s
// later".
QString moveText(double d, double tempo, int beatsPerBar)
{
    // Guards the divisions below; without a usable tempo the distance stays in signed seconds.
    if (tempo <= 0 || beatsPerBar <= 0)
        return QStringLiteral("%1 s").arg(QString::number(d, 'f', 3));
    const double beats = std::abs(d) / (60.0 / tempo);
    const double bars = beats / beatsPerBar;
    const QString direction = d >= 0 ? QStringLiteral("later") : QStringLiteral("earlier");
    // Gives 0 for "not a whole number", which makes the if statements below fall through.
    // Demanding at least 1 keeps a tiny shift from reading as "0 bars"; the tolerance is 0.02 of
    // the unit.
    auto whole = [](double v) {
        const double r = std::round(v);
        return r >= 1 && std::abs(v - r) <= 0.02 ? static_cast<long long>(r) : 0LL;
    };
    // Bars go first because a whole number of bars is a whole number of beats too.
    if (const long long n = whole(bars))
        return QStringLiteral("moved %1 bar%2 %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), direction);
    if (const long long n = whole(beats))
        return QStringLiteral("moved %1 beat%2 %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), direction);
    return QStringLiteral("moved %1 s %2").arg(QString::number(std::abs(d), 'f', 3), direction);
}

} // namespace projectdiff

namespace {

QString plural(qsizetype n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

const TrackState* findTrack(const QList<TrackState>& tracks, int32_t id)
{
    // The pointer returned points into the list, so it holds only while the list is alive and
    // unchanged.
    for (const TrackState& t : tracks) {
        if (t.trackId == id)
            return &t;
    }
    return nullptr;
}

QString sourceOf(const ClipState& c)
{
    // A pattern id takes precedence over the file path.
    return c.patternId.isEmpty() ? c.filePath : c.patternId;
}

bool sameSource(const ClipState& a, const ClipState& b)
{
    return a.kind == b.kind && sourceOf(a) == sourceOf(b) && a.name == b.name;
}

// A version or project file read into a state; false for empty bytes or no JSON object.
bool readStateFile(const QString& path, ProjectState& state)
{
    const QByteArray bytes = versions::readVersionFile(path);
    if (bytes.isEmpty())
        return false;
    bool ok = false;
    ProjectState read = morvellan::readProjectDocument(bytes, &ok);
    if (!ok)
        return false;
    // Assigned only after a successful parse, so on failure the caller's state is left as it was.
    state = std::move(read);
    return true;
}

QString threeDecimals(double v)
{
    return QString::number(v, 'f', 3);
}

} // namespace

void compareTrackMixer(projectdiff::Result& result, const TrackState& before, const TrackState& after)
{
    using namespace projectdiff;
    // Volumes are compared in decibels, not as gains: 0.5 to 1.0 gives "Volume +6.0 dB" with the
    // detail "-6.0 dB -> 0.0 dB".
    const double oldDb = levelDb(before.volumeLevel);
    const double newDb = levelDb(after.volumeLevel);
    if (std::abs(newDb - oldDb) > 0.1)
        result.add(3, 1, &after, QStringLiteral("Volume %1").arg(signedDbText(newDb - oldDb)),
                   QStringLiteral("%1 dB -> %2 dB").arg(QString::number(oldDb, 'f', 1), QString::number(newDb, 'f', 1)));
    if (std::abs(after.panLevel - before.panLevel) > 0.005)
        result.add(3, 0, &after, QStringLiteral("Pan %1 -> %2").arg(panText(before.panLevel), panText(after.panLevel)));
    if (before.isMuted != after.isMuted)
        result.add(3, 2, &after, after.isMuted ? QStringLiteral("MUTED") : QStringLiteral("Unmuted"));
    if (before.isSoloed != after.isSoloed)
        result.add(3, 2, &after, after.isSoloed ? QStringLiteral("SOLOED") : QStringLiteral("Un-soloed"));
    // The change is filed under the new name while the text quotes the old one, or its "Track"
    // number if it had none.
    if (before.trackName != after.trackName)
        result.add(4, 0, &after, QStringLiteral("Renamed from \"%1\"").arg(trackDisplayName(before)));
}

void compareTrackClips(projectdiff::Result& result, const TrackState& before, const TrackState& after, double tempo)
{
    // match[i] is the index of the new clip paired with old clip i, or -1; taken[j] marks new
    // clips already used, so no new clip is paired twice.
    const qsizetype n = before.clips.size();
    const qsizetype m = after.clips.size();
    std::vector<qsizetype> match(size_t(n), -1);
    std::vector<bool> taken(size_t(m), false);
    // One greedy pass: each old clip still unpaired takes the first free new clip that fits. Pairs
    // from earlier passes are never undone, so the passes must run from strictest to loosest.
    auto pair = [&](auto&& fits) {
        for (qsizetype i = 0; i < n; ++i) {
            if (match[size_t(i)] >= 0)
                continue;
            for (qsizetype j = 0; j < m; ++j) {
                if (!taken[size_t(j)] && fits(before.clips[i], after.clips[j])) {
                    match[size_t(i)] = j;
                    taken[size_t(j)] = true;
                    break;
                }
            }
        }
    };
    // Unchanged clips first, then clips of the same source, then ids.
    pair([](const ClipState& a, const ClipState& b) {
        // Settles duplicates correctly. With old copies at 0 s and 4 s and a new one at 4 s,
        // pairing by source alone would join the first copy to it and report a move and a wrong
        // removal; here the two at 4 s pair up and the one at 0 s is removed.
        return sameSource(a, b) && std::abs(a.timelinePositionSeconds - b.timelinePositionSeconds) <= 0.001
            && std::abs(a.clipLengthSeconds - b.clipLengthSeconds) <= 0.001;
    });
    pair([](const ClipState& a, const ClipState& b) { return sameSource(a, b); });
    // Keeps a clip whose name or source changed from being listed as removed and added.
    pair([](const ClipState& a, const ClipState& b) { return a.clipId == b.clipId; });

    for (qsizetype i = 0; i < n; ++i) {
        const ClipState& o = before.clips[i];
        if (match[size_t(i)] < 0) {
            result.add(7, 2, &before, QStringLiteral("Removed \"%1\"").arg(o.name), {}, o.timelinePositionSeconds);
            continue;
        }
        const ClipState& c = after.clips[match[size_t(i)]];
        // One pair can yield a move, a length and a pitch change; they quote the old name and
        // carry the new position.
        const double at = c.timelinePositionSeconds;
        // The same millisecond as in the first pass, so clips paired there report neither a move
        // nor a new length.
        if (std::abs(at - o.timelinePositionSeconds) > 0.001)
            result.add(8, 1, &after,
                       QStringLiteral("\"%1\" %2").arg(o.name, projectdiff::moveText(at - o.timelinePositionSeconds, tempo)),
                       QStringLiteral("%1 s -> %2 s").arg(threeDecimals(o.timelinePositionSeconds), threeDecimals(at)), at);
        if (std::abs(c.clipLengthSeconds - o.clipLengthSeconds) > 0.001)
            result.add(9, 1, &after,
                       QStringLiteral("\"%1\" %2").arg(o.name, c.clipLengthSeconds > o.clipLengthSeconds
                                                                   ? QStringLiteral("lengthened")
                                                                   : QStringLiteral("shortened")),
                       QStringLiteral("%1 s -> %2 s").arg(threeDecimals(o.clipLengthSeconds),
                                                          threeDecimals(c.clipLengthSeconds)),
                       at);
        const double dp = c.pitchSemitones - o.pitchSemitones;
        if (std::abs(dp) > 0.01)
            result.add(9, 1, &after,
                       QStringLiteral("\"%1\" pitch %2%3 semitones")
                           .arg(o.name, dp > 0 ? QStringLiteral("+") : QString(), QString::number(dp, 'f', 2)),
                       {}, at);
    }
    // New clips that no pass claimed are the added ones.
    for (qsizetype j = 0; j < m; ++j) {
        if (!taken[size_t(j)])
            result.add(6, 1, &after, QStringLiteral("Added \"%1\"").arg(after.clips[j].name), {},
                       after.clips[j].timelinePositionSeconds);
    }
}

projectdiff::Result compareProjectStates(const ProjectState& before, const ProjectState& after)
{
    using namespace projectdiff;
    Result result;
    const auto& a = before.metadata;
    const auto& b = after.metadata;
    if (std::abs(b.tempo - a.tempo) > 0.01)
        result.add(0, 2, nullptr,
                   QStringLiteral("Tempo %1 -> %2 BPM").arg(QString::number(a.tempo, 'f', 2), QString::number(b.tempo, 'f', 2)));
    const double masterDb = levelDb(b.masterVolumeLinear) - levelDb(a.masterVolumeLinear);
    if (std::abs(masterDb) > 0.1)
        result.add(0, 1, nullptr, QStringLiteral("Master volume %1").arg(signedDbText(masterDb)));
    if (a.projectName != b.projectName)
        result.add(0, 0, nullptr, QStringLiteral("Renamed from \"%1\"").arg(a.projectName));
    // The old tracks drive removals and pair comparisons; the second loop looks only for ids the
    // old state lacks. A renamed track keeps its id and is therefore still compared.
    for (const TrackState& t : before.tracks) {
        const TrackState* other = findTrack(after.tracks, t.trackId);
        if (!other) {
            result.add(2, 2, &t, QStringLiteral("Track removed (%1 clip%2)").arg(t.clips.size()).arg(plural(t.clips.size())));
            continue;
        }
        compareTrackMixer(result, t, *other);
        // Moves are counted in bars and beats of the newer tempo, even when the tempo itself
        // changed.
        compareTrackClips(result, t, *other, b.tempo);
    }
    for (const TrackState& t : after.tracks) {
        if (!findTrack(before.tracks, t.trackId))
            result.add(1, 1, &t, QStringLiteral("Track added (%1 clip%2)").arg(t.clips.size()).arg(plural(t.clips.size())));
    }
    // Stability matters: within one weight the project changes stay ahead of the track changes,
    // and those keep their track order.
    std::stable_sort(result.changes.begin(), result.changes.end(),
                     [](const Change& x, const Change& y) { return x.weight > y.weight; });
    return result;
}

QStringList changeLines(const projectdiff::Result& result)
{
    QStringList lines;
    for (const projectdiff::Change& c : result.changes)
        lines << (c.trackName.isEmpty() ? c.text : c.trackName + QStringLiteral(": ") + c.text);
    return lines;
}

namespace versionStateCache {

bool get(Cache& cache, const QString& versionPath, ProjectState& state)
{
    // The path alone is the key, so a hit returns the state as first read. A hit does not move its
    // entry, so entries leave in the order they were read, not by last use.
    for (const auto& entry : std::as_const(cache.entries)) {
        if (entry.first == versionPath) {
            state = entry.second;
            return true;
        }
    }
    ProjectState read;
    // A failed read is not remembered; the next call tries the file again.
    if (!readStateFile(versionPath, read))
        return false;
    // The cache takes its copy before the state is moved out to the caller; swapping the two would
    // store an emptied state.
    cache.entries.append({ versionPath, read });
    while (cache.entries.size() > kCapacity)
        cache.entries.removeFirst();
    state = std::move(read);
    return true;
}

} // namespace versionStateCache

QStringList versionChangeLines(versionStateCache::Cache& cache, const projectversions::Entry& older,
                               const projectversions::Entry& newer)
{
    ProjectState a;
    ProjectState b;
    // Going through the cache lets a walk over neighbouring versions read each shared file once:
    // comparing 1 with 2 and then 2 with 3 reads version 2 a single time.
    if (!versionStateCache::get(cache, older.path, a) || !versionStateCache::get(cache, newer.path, b))
        return {};
    return changeLines(compareProjectStates(a, b));
}

QStringList liveChangeLines(const projectversions::Entry& entry, const ProjectState& live)
{
    ProjectState version;
    if (!readStateFile(entry.path, version))
        return {};
    // Swapping the sides changes the wording: a track found only in a labelled copy reads as
    // added, one found only in an own version as removed.
    return changeLines(entry.label.isEmpty() ? compareProjectStates(version, live) : compareProjectStates(live, version));
}

QString projectContentHash(const ProjectState& state)
{
    // Works on a copy because the lineage is cleared before hashing; states that differ only there
    // get the same hash.
    ProjectState copy = state;
    copy.metadata.lineage.clear();
    const QByteArray json = QJsonDocument(copy.toJson()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex());
}

QString compareCacheFolder()
{
    return diag::diagnosticsFolder() + QStringLiteral("/compare-cache");
}
