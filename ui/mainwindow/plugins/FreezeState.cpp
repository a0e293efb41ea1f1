/*
 * Keeps the frozen state of tracks in step with the timeline's clips. landRenders marks the clip
 * of a finished render by setting its freezeOfTrack, frozenTracks reads that mark back, and
 * State::apply turns it into hidden clip ids and a list of bypass changes. The caller carries the
 * changes out; State remembers the tracks and plug-ins the last run settled on, so a new run
 * returns just the difference.
 */
#include "ui/mainwindow/plugins/FreezeState.h"

#include <QDir>

#include <algorithm>

namespace freeze {

namespace {

bool isPattern(const morvellan::ClipData& clip) { return clip.kind == QLatin1String("pattern"); }

constexpr std::int32_t kPadSampler = 800'000;

} // namespace

int landRenders(const QList<morvellan::ClipData*>& clips, QHash<QString, int>& pending)
{
    int landed = 0;
    for (morvellan::ClipData* clip : clips) {
        if (pending.isEmpty())
            break;
        if (!clip || isPattern(*clip) || clip->freezeOfTrack >= 0)
            continue;
        // The clip's path is cleaned to the form of the keys, so "/a/../r.wav" finds the entry
        // "/r.wav".
        const auto it = pending.find(QDir::cleanPath(clip->filePath));
        if (it == pending.end())
            continue;
        const int track = it.value();
        clip->freezeOfTrack = track;
        clip->trackIndex = track;
        clip->targetMixerChannel = -1;
        clip->isMuted = false;
        clip->gainDb = kFreezeGainDb;
        clip->name = QStringLiteral("Frozen");
        // An entry serves one clip: a second clip that plays the same file stays an ordinary clip.
        pending.erase(it);
        ++landed;
    }
    return landed;
}

QSet<int> frozenTracks(const QList<morvellan::ClipData*>& clips)
{
    QSet<int> out;
    for (const morvellan::ClipData* clip : clips)
        if (clip && !isPattern(*clip) && clip->freezeOfTrack >= 0)
            out.insert(clip->freezeOfTrack);
    return out;
}

QList<State::Change> State::apply(const QList<morvellan::ClipData*>& clips, const MixerAnswers* mixer, bool& applied)
{
    QList<Change> changes;
    const QSet<int> f = frozenTracks(clips);
    // The sets of the last run count too: after the last freeze clip is gone, one more full pass
    // has to release the bypasses and clear the hidden ids.
    applied = !(f.isEmpty() && frozen.isEmpty() && bypassed.isEmpty());
    if (!applied)
        return changes;
    hiddenByFreeze.clear();
    for (const morvellan::ClipData* clip : clips) {
        if (!clip)
            continue;
        const bool freezeClip = !isPattern(*clip) && clip->freezeOfTrack >= 0;
        if (!freezeClip && f.contains(clip->trackIndex))
            hiddenByFreeze.insert(clip->id);
    }
    QSet<std::int32_t> b;
    // Without a mixer b stays empty, so plug-ins bypassed by an earlier run are released below.
    if (mixer) {
        for (int m : f) {
            if (mixer->instrumentOf) {
                const std::int32_t id = mixer->instrumentOf(m);
                if (id > 0)
                    b.insert(id);
            }
            if (mixer->insertsOf)
                for (std::int32_t id : mixer->insertsOf(m))
                    if (id >= 1)
                        b.insert(id);
            for (const morvellan::ClipData* clip : clips) {
                if (!clip || !isPattern(*clip) || clip->trackIndex != m || clip->midiNotes.isEmpty())
                    continue;
                for (const morvellan::Note& note : clip->midiNotes) {
                    // A note's own plug-in goes before the clip's. One that is hosted on another
                    // track is not bypassed through these notes, as that track may not be frozen.
                    const std::int32_t id = note.pluginId > 0 ? note.pluginId : clip->pluginId;
                    if (id >= 1 && id != kPadSampler && mixer->trackHosting && mixer->trackHosting(id) == m)
                        b.insert(id);
                }
            }
        }
    }
    // Hash sets have no fixed order, so both lists are sorted by id to give the changes a stable
    // one. With 3 and 5 bypassed before and 5 and 7 wanted now, 3 goes back to its own bypass, 5
    // is left alone and 7 is bypassed.
    QList<std::int32_t> released(bypassed.cbegin(), bypassed.cend());
    std::sort(released.begin(), released.end());
    for (std::int32_t id : std::as_const(released))
        if (!b.contains(id))
            changes.append({ id, mixer && mixer->ownBypass ? mixer->ownBypass(id) : false });
    QList<std::int32_t> added(b.cbegin(), b.cend());
    std::sort(added.begin(), added.end());
    for (std::int32_t id : std::as_const(added))
        if (!bypassed.contains(id))
            changes.append({ id, true });
    bypassed = b;
    frozen = f;
    return changes;
}

} // namespace freeze
