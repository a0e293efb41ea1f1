/*
 * Sends an audition to one sound source and keeps the table of lit keys. auditionPatternNote tries
 * the engine hook, then a live instrument, then the song's sampler, and stops at the first that
 * applies. The last two light the key here; an engine hook that answers true ends the call without
 * doing so. The change counter lets a reader notice updates without comparing the table.
 */
#include "ui/pianoroll/RollAudition.h"

#include <algorithm>

void RollAudition::auditionPatternNote(int instrumentId, const QString& samplePath, int note, int velocity)
{
    if (refuseWhilePluginsLoad && refuseWhilePluginsLoad())
        return;
    if (stopAuditionNotes)
        stopAuditionNotes();
    if (note >= 0 && tryEngineAudition && tryEngineAudition(note, std::max(instrumentId, 0)))
        return;
    if (instrumentId > 0) {
        try {
            if (noteOnLive)
                noteOnLive(instrumentId, note, velocity);
        } catch (...) {
            // A failed engine audition is ignored; the key still lights.
        }
        lightRollKey(note, instrumentId, velocity);
        return;
    }
    QString sample = samplePath;
    if (sample.isEmpty() && notePickedSample)
        sample = notePickedSample();
    // The sampler is given the sample only if it differs from the one it already holds.
    if (!sample.isEmpty() && (!songSamplerSample || songSamplerSample() != sample) && useSongSamplerSample)
        useSongSamplerSample(sample);
    if (queueLiveNoteIfRunning)
        queueLiveNoteIfRunning(note, velocity);
    lightRollKey(note, 0, velocity);
}

void RollAudition::auditionRollNote(int instrumentId, const QString& samplePath, int note, int velocity)
{
    if (note < 0)
        return;
    if (stopAuditionNotes)
        stopAuditionNotes();
    auditionPatternNote(instrumentId, samplePath, note, velocity);
}

void RollAudition::lightRollKey(int note, int instrumentId, int velocity)
{
    if (m_litNote >= 0 && m_litNote < 128 && m_litNote != note) {
        // Only the sounding bit is cleared; the old key keeps its level and peak.
        m_keys[std::size_t(m_litNote)].flags &= ~kSounding;
        ++m_counter;
    }
    m_litNote = note;
    m_litInstrument = instrumentId;
    // Called before the range check, so the hook also hears of notes outside 0 to 127.
    if (keyLit)
        keyLit(note, instrumentId, velocity);
    if (note < 0 || note > 127)
        return;
    Key& key = m_keys[std::size_t(note)];
    const Key before = key;
    key.flags |= kSounding;
    key.level = 1.0f;
    // The peak only rises here: after 100, a velocity of 80 leaves 100. showKey may lower it.
    key.peakVelocity = std::max(key.peakVelocity, std::clamp(velocity, 1, 127));
    if (key.flags != before.flags || key.level != before.level || key.peakVelocity != before.peakVelocity)
        ++m_counter;
}

void RollAudition::showKey(int note, std::uint32_t flags, float level, int peakVelocity)
{
    if (note < 0 || note > 127)
        return;
    Key& key = m_keys[std::size_t(note)];
    if (key.flags == flags && key.level == level && key.peakVelocity == peakVelocity)
        return;
    key.flags = flags;
    key.level = level;
    key.peakVelocity = peakVelocity;
    ++m_counter;
}
