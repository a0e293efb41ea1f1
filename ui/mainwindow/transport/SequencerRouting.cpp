/*
 * Moves clips and step lanes off or onto a mixer channel by rewriting their stored channel number
 * in place, where -1 means none set. The channels collected by routeFileToChannel can be passed to
 * channelsLeftBehind, which has to run after the rewrite because it reads the clips' current
 * targets.
 */
#include "ui/mainwindow/transport/SequencerRouting.h"

#include <QDir>

namespace seqrouting {

using morvellan::ClipData;

namespace {

template <typename Lanes>
bool unroute(Lanes& lanes, int channel)
{
    bool changed = false;
    for (auto& lane : lanes) {
        if (lane.mixerChannel == channel) {
            lane.mixerChannel = -1;
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool unrouteStepLanes(const QList<ClipData*>& clips, morvellan::PatternTable& patterns,
                      std::map<QString, morvellan::PatternState>& library, int channel)
{
    // Lanes without a channel already hold -1, so letting -1 through would match them and report a
    // change.
    if (channel < 0)
        return false;
    bool changed = false;
    for (ClipData* clip : clips) {
        // The call stands left of || so that it still runs once changed is true; swapped,
        // short-circuiting would skip the remaining lanes.
        if (clip)
            changed = unroute(clip->stepLanes, channel) || changed;
    }
    for (auto& [id, entry] : patterns)
        changed = unroute(entry.stepLanes, channel) || changed;
    for (auto& [id, entry] : library)
        changed = unroute(entry.stepLanes, channel) || changed;
    return changed;
}

bool clearClipRouting(const QList<ClipData*>& clips, int channel)
{
    bool changed = false;
    for (ClipData* clip : clips) {
        if (clip && clip->targetMixerChannel == channel) {
            clip->targetMixerChannel = -1;
            changed = true;
        }
    }
    return changed;
}

FileRouting routeFileToChannel(const QList<ClipData*>& clips, int channel, const QString& path)
{
    FileRouting out;
    // Both sides are cleaned, so "a/./b.wav" equals "a/b.wav"; the comparison is textual and
    // case-sensitive.
    const QString wanted = QDir::cleanPath(path);
    for (ClipData* clip : clips) {
        if (!clip)
            continue;
        const bool same = !clip->filePath.isEmpty() && QDir::cleanPath(clip->filePath) == wanted;
        if (same && clip->targetMixerChannel != channel) {
            // With channel 5 and matching clips on 3, 3 and -1, all three move to 5 and the list
            // is just 3.
            if (clip->targetMixerChannel >= 0 && !out.previousChannels.contains(clip->targetMixerChannel))
                out.previousChannels.append(clip->targetMixerChannel);
            clip->targetMixerChannel = channel;
            out.changed = true;
        } else if (!same && clip->targetMixerChannel == channel) {
            clip->targetMixerChannel = -1;
            out.changed = true;
        }
    }
    return out;
}

QList<int> channelsLeftBehind(const QList<ClipData*>& clips, const QList<int>& previous)
{
    QList<int> out;
    for (int c : previous) {
        // For previous 3 and 4 with one clip still on 4, only 3 is returned.
        bool targeted = false;
        for (const ClipData* clip : clips)
            targeted = targeted || (clip && clip->targetMixerChannel == c);
        if (!targeted)
            out.append(c);
    }
    return out;
}

} // namespace seqrouting
