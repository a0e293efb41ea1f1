#pragma once
// The frozen state of tracks. A track is frozen exactly while the timeline holds
// an audio clip that is its freeze clip; the state is recomputed from the clips
// and applied to clip visibility, plug-in bypasses and header marks. The window
// supplies the clips and the mixer's answers. [[ gui_thread ]]

#include "model/ClipData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace freeze {

/** 20 log10 4: the freeze clip plays four times the render file's amplitude. */
inline constexpr double kFreezeGainDb = 12.041199826559248;

/** Turns the clips of pending renders (keyed by cleaned path) into freeze clips:
    on the track, no target channel, unmuted, +12.04 dB, named "Frozen". Pattern
    clips and clips that already are freeze clips are passed over; landed
    entries leave `pending`. Returns how many landed. */
int landRenders(const QList<morvellan::ClipData*>& clips, QHash<QString, int>& pending);

/** The tracks of the freeze clips (pattern clips never count). */
QSet<int> frozenTracks(const QList<morvellan::ClipData*>& clips);

/** What the frozen state needs from the mixer. */
struct MixerAnswers {
    std::function<std::int32_t(int track)> instrumentOf;            // 0 or less: none
    std::function<QList<std::int32_t>(int track)> insertsOf;
    std::function<int(std::int32_t plugin)> trackHosting;           // -1: none
    std::function<bool(std::int32_t plugin)> ownBypass;             // the user's bypass in the mixer
};

/** The record of the last application and the bypass changes of a new one. */
struct State {
    QSet<int> frozen;
    QSet<std::int32_t> bypassed;   // plug-ins bypassed for freezing

    struct Change {
        std::int32_t plugin = 0;
        bool bypass = false;
        bool operator==(const Change&) const = default;
    };
    /** Recomputes from the clips: sets each clip's hidden-by-freeze flag (its `heldOut`
        stays untouched; the window hides items through `hiddenByFreeze`), and returns
        the engine bypass calls, own bypasses first. `applied` is false when nothing
        is or was frozen. `mixer` may be absent: nothing is bypassed then. */
    QList<Change> apply(const QList<morvellan::ClipData*>& clips, const MixerAnswers* mixer, bool& applied);
    /** Clip ids hidden because their track is frozen. */
    QSet<std::int32_t> hiddenByFreeze;
};

} // namespace freeze
