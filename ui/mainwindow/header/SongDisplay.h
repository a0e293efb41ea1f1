#pragma once
// The song display's rules of the window's tick: the song end the engine gets,
// the repeat of a song that ended by itself, the smoothed playhead between
// audio blocks, and the voices of the notes the window plays through the song
// sampler. [[ gui_thread ]]

#include <QHash>

#include <cstdint>
#include <functional>

namespace songdisplay {

/** The content end (at least 0), raised to a day while anything records. */
double songEndSeconds(double contentEnd, bool recording);

/** Whether a song that stopped this tick starts again from 0: it stopped by
    itself (not the user, no scrub, no render) within 0.05 s of its end. */
bool repeatsSong(double contentEnd, bool playedLastTick, bool playsNow, bool userStopped, bool scrubHold,
                 bool rendering, double lastPosition);

/** The shown playhead: a prediction from the engine's average step, snapped
    to the engine after a gap of more than 0.25 s or an error over 0.08 s. */
struct PlayheadSmoother {
    double shown = -1.0;
    double engine = -1.0;
    double averageStep = 0.0;
    double step(double enginePosition, double dt);
};

/** One note the song sampler plays now: its voice is id x 256 + pitch. */
struct SamplerNote {
    int pitch = 60;
    std::int32_t pluginId = 0;
    int velocity = 100;
};

/** The sounding song-sampler notes by note key, and how they change each tick. */
struct SongSamplerNotes {
    QHash<quint64, SamplerNote> sounding;
    std::function<void(std::int32_t pluginId, int pitch)> stopVoice;
    std::function<void(quint64 key, const SamplerNote& note)> startVoice;

    /** Not playing stops all; a move back stops all first; then old voices not
        wanted stop and new or re-struck ones start. */
    void update(double previous, double position, bool playing, const QHash<quint64, SamplerNote>& wanted);
    void stopAll();
};

} // namespace songdisplay
