#pragma once
// The main window's audition of pattern notes for the piano roll, and the
// table of lit keys the roll's keyboard reads. The engine and sampler steps
// are hooks under the window's names; until the transport side lands they
// hold stand-ins (an empty hook does nothing and answers false). GUI thread.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class RollAudition
{
public:
    struct Key
    {
        std::uint32_t flags = 0; // bit 4: sounding
        float level = 0.0f;
        int peakVelocity = 0;
    };
    static constexpr std::uint32_t kSounding = 1u << 4;

    /** Plays a note of a clip: its instrument, else its sample or the last picked one. */
    void auditionPatternNote(int instrumentId, const QString& samplePath, int note, int velocity);
    /** Nothing for a negative note; else stops held notes and auditions. */
    void auditionRollNote(int instrumentId, const QString& samplePath, int note, int velocity);
    /** Marks a key as sounding; the previous key goes dark. */
    void lightRollKey(int note, int instrumentId, int velocity);

    /** Takes a key's state from the window's key activity table; counts a change. */
    void showKey(int note, std::uint32_t flags, float level, int peakVelocity);

    const std::array<Key, 128>& keys() const { return m_keys; }
    std::uint64_t changeCounter() const { return m_counter; }

    // The window's steps, as hooks.
    std::function<bool()> refuseWhilePluginsLoad;
    std::function<void()> stopAuditionNotes;
    std::function<bool(int note, int instrumentId)> tryEngineAudition;
    std::function<void(int pluginId, int note, int velocity)> noteOnLive;
    std::function<QString()> notePickedSample;
    std::function<QString()> songSamplerSample;
    std::function<void(const QString& path)> useSongSamplerSample;
    std::function<void(int note, int velocity)> queueLiveNoteIfRunning;
    /** The window's side of a lit key: it holds the note for its stop and marks it in its own table. */
    std::function<void(int note, int instrumentId, int velocity)> keyLit;

private:
    std::array<Key, 128> m_keys {};
    std::uint64_t m_counter = 0;
    int m_litNote = -1;
    int m_litInstrument = 0;
};
