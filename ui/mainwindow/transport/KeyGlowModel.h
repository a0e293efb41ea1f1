#pragma once

// The keyboard glow: per MIDI note a lit flag, a glow that fades over 170 ms
// after release and the peak velocity. One process-wide instance, shared by
// the live MIDI path and the piano-roll keyboard. GUI thread only.

#include <array>
#include <cstdint>

class KeyGlowModel
{
public:
    struct Key {
        std::int32_t flags = 0; // bit 0: lit
        float glow = 0.0f;      // 0..1
        std::int32_t peak = 0;  // velocity 0..127
    };

    std::array<Key, 128> keys {};
    std::array<std::int32_t, 128> levels {};
    std::int64_t lastUpdate = 0;    // ms since the epoch, 0 = never
    std::int64_t changeCounter = 0; // moves on every visible change

    void clearLevels();
    /** Lights the notes with a level, unlights the others. */
    void applyLevels();
    /** Fades unlit notes by the time since the last step (at most 260 ms). */
    void decay(std::int64_t nowMs);

    static KeyGlowModel& instance();
};
