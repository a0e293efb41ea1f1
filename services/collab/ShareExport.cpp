/*
 * Replaces patterns that another computer can't play with audio, and turns them back later.
 * takeInventory lists the clips to render as jobs; placePatternRenders takes the jobs and the
 * finished renders, lays audio clips on added tracks and mutes the pattern clips. listStandIns
 * notes what was laid, and retireStandIns uses such notes to remove the audio and unmute the
 * patterns once they can be played. Jobs hold positions in the track and clip lists, so the order
 * of both must not change between inventory and placing.
 */
#include "services/collab/ShareExport.h"

#include "services/collab/PluginList.h"

#include "model/ProjectState.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace shareexport {

namespace {

constexpr int kMixerChannels = 128;
constexpr double kEps = 0.0001;

QString displayName(const morvellan::PluginState& p)
{
    return p.name.isEmpty() ? QFileInfo(p.path).completeBaseName() : p.name;
}

void addOnce(QList<QString>& list, const QString& name)
{
    // The first spelling stays: "Echo" followed by "ECHO" leaves "Echo".
    for (const QString& n : list)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return;
    list.append(name);
}

int clipChannel(const morvellan::ClipState& c)
{
    return c.targetMixerChannel >= 0 ? c.targetMixerChannel : c.trackIndex;
}

} // namespace

Inventory takeInventory(const morvellan::ProjectState& state, const Options& options)
{
    Inventory inv;
    QHash<int, const morvellan::PluginState*> byId;
    QSet<int> notLoadedIds;
    QSet<int> effectChannels;
    for (const morvellan::PluginState& p : state.plugins) {
        byId.insert(p.refId, &p);
        // Noted before the mode is looked at, so notLoaded is filled in mode 0 too.
        if (p.refId >= kNotLoadedFirst) {
            notLoadedIds.insert(p.refId);
            addOnce(inv.notLoaded, displayName(p));
        }
        // Plug-ins with a stockUid count as playable, and in mode 0 so do the others. Mode 1
        // counts each remaining one as unplayable; other modes look it up in theirPlugins, which
        // must already hold names from normalisePluginName.
        if (!p.stockUid.isEmpty() || options.mode == 0)
            continue;
        if (options.mode != 1 && options.theirPlugins.contains(normalisePluginName(p.name)))
            continue;
        inv.cantPlayIds.insert(p.refId);
        addOnce(inv.cantPlayNames, displayName(p));
        // An effect changes what passes through its channel, so clips heard there need a render
        // even when their instrument can be played.
        if (p.role != QLatin1String("instrument") && p.mixerChannel >= 0)
            effectChannels.insert(p.mixerChannel);
    }
    std::sort(inv.cantPlayNames.begin(), inv.cantPlayNames.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (inv.cantPlayIds.isEmpty())
        return inv;

    // Channels that are still heard without a render; an unplayable effect on one of them ends up
    // in notHeard.
    QSet<int> live;
    for (int t = 0; t < state.tracks.size(); ++t) {
        const auto& clips = state.tracks[t].clips;
        for (int c = 0; c < clips.size(); ++c) {
            const morvellan::ClipState& clip = clips[c];
            if (clip.isMuted)
                continue;
            const int channel = clipChannel(clip);
            if (clip.kind != QLatin1String("pattern")) {
                live.insert(channel);
                continue;
            }
            QList<int> plugins;
            int instrument = clip.pluginId;
            // With 0 the clip names no instrument and takes the pattern's; single notes may add
            // further plug-ins.
            if (instrument == 0)
                for (const morvellan::PatternState& pattern : state.patterns)
                    if (pattern.id == clip.patternId) {
                        instrument = pattern.pluginId;
                        break;
                    }
            if (instrument > 0)
                plugins.append(instrument);
            for (const morvellan::Note& n : clip.midiNotes)
                if (n.pluginId > 0)
                    plugins.append(n.pluginId);
            // The sound is followed to the plug-ins' channels as well: a clip on channel 2 whose
            // playable instrument sits on channel 7 needs audio if 7 has an unplayable effect.
            QList<int> channels{channel};
            for (int id : plugins)
                if (const morvellan::PluginState* p = byId.value(id); p && p->mixerChannel >= 0)
                    channels.append(p->mixerChannel);
            bool needsAudio = false;
            bool unrenderable = false;
            for (int id : plugins) {
                needsAudio |= inv.cantPlayIds.contains(id);
                unrenderable |= notLoadedIds.contains(id);
            }
            for (int ch : channels)
                needsAudio |= effectChannels.contains(ch);
            // A plug-in that isn't loaded can't be rendered here, so its clip gets no job and its
            // channels count as live.
            if (needsAudio && !unrenderable) {
                inv.jobs.append(RenderJob{t, c, clip.patternId});
                if (!inv.patternIds.contains(clip.patternId))
                    inv.patternIds.append(clip.patternId);
            } else {
                for (int ch : channels)
                    live.insert(ch);
            }
        }
    }

    for (const morvellan::PluginState& p : state.plugins) {
        if (!inv.cantPlayIds.contains(p.refId) || p.role == QLatin1String("instrument"))
            continue;
        if (p.mixerChannel < 0)
            inv.notHeard.append(QStringLiteral("%1 (master or unrouted)").arg(displayName(p)));
        else if (live.contains(p.mixerChannel))
            inv.notHeard.append(QStringLiteral("%1 on Track %2").arg(displayName(p)).arg(p.mixerChannel + 1));
    }
    return inv;
}

// Gives the trackId of the audio track that belongs to a source track. The table remembers it, so
// clips of one track share one audio track. Returns -1, with the state unchanged, when no id below
// kMixerChannels is left.
int audioTrackFor(morvellan::ProjectState& state, int trackPosition, QHash<int, int>& table, int& nextTrackId, int& added)
{
    const morvellan::TrackState source = state.tracks[trackPosition];
    if (const auto it = table.constFind(source.trackId); it != table.constEnd())
        return *it;
    if (nextTrackId >= kMixerChannels)
        return -1;
    morvellan::TrackState track;
    track.trackId = nextTrackId++;
    track.trackName = (source.trackName.isEmpty() ? QStringLiteral("Track %1").arg(source.trackId + 1) : source.trackName)
        + QStringLiteral(" (audio)");
    track.trackColorHex = source.trackColorHex;
    if (source.sortKey >= 0) {
        // Makes room right after the source: with the source at 2, a sibling at 3 moves to 4 and
        // the new track takes 3.
        for (morvellan::TrackState& t : state.tracks)
            if (t.parentTrack == source.parentTrack && t.sortKey > source.sortKey)
                ++t.sortKey;
        track.parentTrack = source.parentTrack;
        track.sortKey = source.sortKey + 1;
    }
    table.insert(source.trackId, track.trackId);
    state.tracks.append(track);
    ++added;
    return track.trackId;
}

PlaceCounts placePatternRenders(morvellan::ProjectState& state, const Inventory& inventory,
                                const QHash<QString, PatternRender>& renders, double secondsPerStep)
{
    PlaceCounts counts;
    int nextClipId = 1;
    int largestTrack = -1;
    for (const morvellan::TrackState& t : state.tracks) {
        largestTrack = std::max(largestTrack, t.trackId);
        for (const morvellan::ClipState& c : t.clips)
            nextClipId = std::max(nextClipId, c.clipId + 1);
    }
    // Above both the count and the ids in use: a count of 8 with a largest id of 10 starts at 11.
    int nextTrackId = std::max(std::max(state.metadata.activeTrackCount, 0), largestTrack + 1);
    QHash<int, int> table;
    int added = 0;
    QList<morvellan::ClipState> made;

    for (const RenderJob& job : inventory.jobs) {
        const auto found = renders.constFind(job.patternId);
        // The negated test also refuses NaN. The clip is left unmuted and goes on as a pattern.
        if (found == renders.constEnd() || !(found->loopSeconds > 0))
            continue;
        const PatternRender& render = *found;
        const int audioTrack = audioTrackFor(state, job.trackIndex, table, nextTrackId, added);
        if (audioTrack < 0) {
            ++counts.failed;
            continue;
        }
        // Fetched after audioTrackFor, whose append may move the track list and leave an earlier
        // reference dangling. Appending at the end keeps the positions in the jobs valid.
        morvellan::ClipState& clip = state.tracks[job.trackIndex].clips[job.clipIndex];
        const double H = std::max(0.0, clip.clipLengthSeconds);
        // N is where a piece starts in the render, S how much of the clip is covered. Only the
        // first piece starts at the pattern's offset. A looping clip of 10 s with a 4 s loop and
        // an offset of 1 s gets pieces of 3, 4 and 3 s, at 0, 3 and 7 s.
        double N = std::clamp(clip.patternOffsetSteps * secondsPerStep, 0.0, render.loopSeconds);
        if (H - kEps > 0) {
            double S = 0.0;
            while (true) {
                const double r = render.loopSeconds - N;
                const double m = H - S;
                const bool last = !clip.patternLoops || m <= r + kEps;
                double e = r;
                if (last) {
                    e = std::min(m, r);
                    // A clip that reaches the loop's end lets the render's tail ring out. With a 4
                    // s loop in a 5 s file, 4 s left give a piece of 5 s, but 3 s left are cut at
                    // 3 s.
                    if (m >= r - kEps)
                        e = std::max(e, render.fileSeconds - N);
                }
                if (e <= kEps)
                    break;
                morvellan::ClipState piece;
                piece.clipId = nextClipId++;
                piece.kind = QStringLiteral("audio");
                piece.name = render.name;
                piece.filePath = render.path;
                // This is a trackId, not a list position; the loop after the jobs finds the track
                // by it.
                piece.trackIndex = audioTrack;
                piece.timelinePositionSeconds = clip.timelinePositionSeconds + S;
                piece.clipLengthSeconds = e;
                piece.sourceWindowSeconds = e;
                piece.sourceWindowStartSeconds = N;
                piece.sourceSampleOffsetStart = std::llround(N * render.sampleRate);
                piece.sourceSampleOffsetEnd = std::llround((N + e) * render.sampleRate);
                piece.channels = 2;
                piece.sampleRate = render.sampleRate;
                // Fades soften an entry in the middle of the render and a cut before the loop's
                // end; joins at the loop point get none.
                piece.fadeInSeconds = N > kEps ? 0.003 : 0.0;
                piece.fadeOutSeconds = last && m < r - kEps ? 0.005 : 0.0;
                piece.bounceOfPattern = job.patternId;
                piece.bounceHash = render.hash;
                piece.bounceNeeds = render.needs;
                made.append(piece);
                ++counts.placed;
                if (last)
                    break;
                S += r;
                N = 0.0;
                if (!(S < H - kEps))
                    break;
            }
        }
        // Muted instead of removed, so that retireStandIns can bring the pattern back.
        clip.isMuted = true;
        clip.mutedUntilInstrument = false;
    }
    for (const morvellan::ClipState& c : made)
        for (morvellan::TrackState& t : state.tracks)
            if (t.trackId == c.trackIndex) {
                t.clips.append(c);
                break;
            }
    state.metadata.activeTrackCount = std::max(state.metadata.activeTrackCount, nextTrackId);
    return counts;
}

QJsonArray listStandIns(const morvellan::ProjectState& state, const QString& rendersFolder)
{
    QJsonArray out;
    const QString folder = QDir::cleanPath(rendersFolder).toLower();
    for (const morvellan::TrackState& t : state.tracks)
        for (const morvellan::ClipState& c : t.clips) {
            if (c.bounceOfPattern.isEmpty() || !QDir::cleanPath(c.filePath).toLower().startsWith(folder))
                continue;
            // Start and length are noted as they are now; retireStandIns compares them with the
            // clip to see whether it was moved or resized.
            out.append(QJsonObject{{QStringLiteral("file"), QFileInfo(c.filePath).fileName()},
                                   {QStringLiteral("patternId"), c.bounceOfPattern},
                                   {QStringLiteral("track"), c.trackIndex},
                                   {QStringLiteral("start"), c.timelinePositionSeconds},
                                   {QStringLiteral("length"), c.clipLengthSeconds}});
        }
    return out;
}

} // namespace shareexport

namespace collab {

StandInOutcome retireStandIns(morvellan::ProjectState& state, const QJsonArray& standIns,
                              const std::function<bool(const QString&)>& canPlay)
{
    constexpr double kNear = 0.002;
    StandInOutcome outcome;
    for (const QJsonValue& value : standIns) {
        const QJsonObject entry = value.toObject();
        const QString file = entry.value(QStringLiteral("file")).toString();
        const QString patternId = entry.value(QStringLiteral("patternId")).toString();
        const double start = entry.value(QStringLiteral("start")).toDouble();
        const double length = entry.value(QStringLiteral("length")).toDouble();
        if (file.isEmpty() || patternId.isEmpty())
            continue;
        int ti = -1;
        int ci = -1;
        for (int t = 0; t < state.tracks.size() && ti < 0; ++t)
            for (int c = 0; c < state.tracks[t].clips.size(); ++c) {
                const morvellan::ClipState& clip = state.tracks[t].clips[c];
                // The folder is left out, as it can differ between computers, and backslashes are
                // turned so that fileName() also splits Windows paths elsewhere. An entry without
                // a match is counted neither as retired nor as kept.
                if (clip.bounceOfPattern == patternId
                    && QFileInfo(QString(clip.filePath).replace(QLatin1Char('\\'), QLatin1Char('/')))
                               .fileName()
                               .compare(file, Qt::CaseInsensitive) == 0
                    && std::abs(clip.timelinePositionSeconds - start) <= kNear) {
                    ti = t;
                    ci = c;
                    break;
                }
            }
        if (ti < 0)
            continue;
        const morvellan::ClipState& standIn = state.tracks[ti].clips[ci];
        // A resized or muted clip was changed after placing, so it is kept even if its pattern can
        // be played.
        const bool untouched = std::abs(standIn.clipLengthSeconds - length) <= kNear && !standIn.isMuted;
        if (untouched && canPlay && canPlay(patternId)) {
            state.tracks[ti].clips.removeAt(ci);
            ++outcome.retired;
            // A point 2 ms into the piece avoids a pattern clip that ends where the piece starts.
            // For a piece at 14 s it is 14.002: a muted clip from 10 to 18 s is unmuted, one from
            // 6 to 14 s isn't.
            const double at = start + kNear;
            for (morvellan::TrackState& t : state.tracks)
                for (morvellan::ClipState& c : t.clips)
                    if (c.isMuted && c.patternId == patternId && at >= c.timelinePositionSeconds
                        && at < c.timelinePositionSeconds + c.clipLengthSeconds)
                        c.isMuted = false;
        } else {
            ++outcome.kept;
            if (!outcome.keptNames.contains(standIn.name))
                outcome.keptNames.append(standIn.name);
        }
    }
    return outcome;
}

} // namespace collab

QSet<QString> patternsUnplayableHere(morvellan::ProjectState project)
{
    // takeInventory skips muted clips, and placePatternRenders mutes those it replaces, so their
    // patterns would be missed. The project is a copy; the caller's clips stay muted.
    for (morvellan::TrackState& t : project.tracks)
        for (morvellan::ClipState& c : t.clips)
            if (!c.patternId.isEmpty())
                c.isMuted = false;
    shareexport::Options options;
    // Mode 2 compares by name, with this computer's plug-ins in the place of the other side's.
    options.mode = 2;
    for (const QString& name : collab::installedPluginNames())
        options.theirPlugins.insert(normalisePluginName(name));
    const shareexport::Inventory inventory = shareexport::takeInventory(project, options);
    return QSet<QString>(inventory.patternIds.begin(), inventory.patternIds.end());
}
