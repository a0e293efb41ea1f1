/*
 * Gives notes of one instance their own MIDI channel and turns per-note expression into channel
 * messages. Note-on picks a member channel under mpeLock() and records it in the instance's
 * MpeSettings; note-off and expression look the channel up again by pitch. The lock is released
 * before messages go out through sendRawMidi, which routes by plugin id to the VST2 host or to the
 * in-process ring. The order of messages matters: zone setup comes first, then the note-off of a
 * stolen note, the expression reset and the note-on.
 */
#include "engine/mpe/Mpe.h"

#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace engine {

namespace {

std::unordered_map<PluginId, MpeSettings>& records()
{
    // An unordered_map keeps its elements in place when it grows, so a record found earlier stays
    // valid when another id is added. Clearing the map ends that.
    static std::unordered_map<PluginId, MpeSettings> map;
    return map;
}

} // namespace

std::mutex& mpeLock()
{
    static std::mutex m;
    return m;
}

std::atomic<std::int32_t>& mpeInstanceCount()
{
    static std::atomic<std::int32_t> count { 0 };
    return count;
}

MpeSettings* findMpeSettings(PluginId id)
{
    auto it = records().find(id);
    return it == records().end() ? nullptr : &it->second;
}

// Creates a default record for an unknown id, whereas findMpeSettings returns null and leaves the
// map alone.
MpeSettings& mpeSettingsFor(PluginId id) { return records()[id]; }

void clearMpeSettingsForTests()
{
    std::lock_guard<std::mutex> lock(mpeLock());
    records().clear();
    mpeInstanceCount().store(0);
}

// Translates a raw message into the ring's event form. Poly pressure (0xA0) and program change
// (0xC0) fall to the default case and return false.
bool pushRawMidiToRing(PluginId id, int status, int data1, int data2, std::uint64_t dueClock)
{
    const NoteBackend* b = noteBackend(BackendKind::InProcessVst3);
    if (!b || !b->pushRing)
        return false;
    InProcMidiEvent e;
    e.channel = static_cast<std::uint8_t>(status & 0x0F);
    e.dueClock = dueClock;
    // The in-process drain compares against its own ring generation, never
    // the live-event ring's.
    e.generation = inProcessRingGeneration();
    switch (status & 0xF0) {
    case 0x80:
        e.data1 = static_cast<std::uint8_t>(data1 & 0x7F);
        break;
    case 0x90:
        // A note-on with velocity 0 is a note-off in MIDI, so it is passed on as one.
        e.noteOn = data2 != 0 ? 1 : 0;
        e.data1 = static_cast<std::uint8_t>(data1 & 0x7F);
        e.data2 = static_cast<std::uint8_t>(data2 & 0x7F);
        break;
    case 0xB0:
        e.isControlChange = 1;
        e.data1 = static_cast<std::uint8_t>(data1 & 0x7F);
        e.data2 = static_cast<std::uint8_t>(data2 & 0x7F);
        break;
    case 0xD0:
        e.isChannelPressure = 1;
        // Channel pressure has a single data byte: it arrives in data1 but the event carries it in
        // data2.
        e.data2 = static_cast<std::uint8_t>(data1 & 0x7F);
        break;
    case 0xE0:
        e.isPitchBend = 1;
        // Joins two 7-bit halves, low one first: data1 0x00 and data2 0x40 give 8192, the centre.
        e.bend = ((data2 << 7) & 0x3FFF) | (data1 & 0x7F);
        break;
    default:
        return false;
    }
    if (b->pushRing(b->user, id, e))
        return true;
    return false;
}

bool sendRawMidi(PluginId id, int status, int data1, int data2, std::uint64_t dueClock)
{
    if (isVst2HostPluginId(id)) {
        const NoteBackend* b = noteBackend(BackendKind::Vst2);
        return b && b->rawMidi && b->rawMidi(b->user, id, status, data1, data2, dueClock);
    }
    if (!isInProcessPluginId(id))
        return false;
    return pushRawMidiToRing(id, status, data1, data2, dueClock);
}

// A pitch that is already held keeps its channel. Otherwise the free channel with the oldest stamp
// is taken, which leaves released notes the longest time to ring out: after 60 on channel 1 and 64
// on channel 2, releasing 60 and playing 67 picks channel 3, not 1.
bool mpeNoteOn(PluginId id, int pitch, int velocity, std::uint64_t dueClock)
{
    const int p = pitch & 0x7F;
    int channel = 0;
    bool wasConfigured = true;
    int stolen = -1;
    int range = 48;
    {
        std::lock_guard<std::mutex> lock(mpeLock());
        MpeSettings& r = mpeSettingsFor(id);
        wasConfigured = r.configured;
        r.configured = true;
        r.stolenPitch = -1;
        r.useCounter += 1;
        const int count = std::clamp(r.memberCount, 1, 15);
        for (int c = 1; c <= count; ++c)
            if (r.memberPitch[c].pitch == p) {
                channel = c;
                break;
            }
        if (channel != 0) {
            r.memberPitch[channel].stamp = r.useCounter;
        } else {
            int best = 0;
            for (int c = 1; c <= count; ++c)
                if (r.memberPitch[c].pitch < 0 && (best == 0 || r.memberPitch[c].stamp < r.memberPitch[best].stamp))
                    best = c;
            // With no free channel, the one with the oldest stamp is taken over, and its pitch is
            // kept so that its note-off can be sent below.
            if (best == 0) {
                best = 1;
                for (int c = 2; c <= count; ++c)
                    if (r.memberPitch[c].stamp < r.memberPitch[best].stamp)
                        best = c;
                r.stolenPitch = r.memberPitch[best].pitch;
            }
            channel = best;
            r.memberPitch[channel].pitch = p;
            r.memberPitch[channel].stamp = r.useCounter;
        }
        stolen = r.stolenPitch;
        r.pitchChannel[p] = static_cast<std::uint8_t>(channel);
        range = std::clamp(r.bendRange, 0, 96);
    }
    // Sent once per record, before its first note: the zone setup on channel 0, then the bend
    // range on channel 1. The -1 entry is replaced by the range, and the 0x7F pairs deselect the
    // parameter so that later data entry changes nothing.
    if (!wasConfigured) {
        static const int kConfig[11][3] = {
            { 0xB0, 0x65, 0x00 }, { 0xB0, 0x64, 0x06 }, { 0xB0, 0x06, 0x0F }, { 0xB0, 0x65, 0x7F },
            { 0xB0, 0x64, 0x7F }, { 0xB1, 0x65, 0x00 }, { 0xB1, 0x64, 0x00 }, { 0xB1, 0x06, -1 },
            { 0xB1, 0x26, 0x00 }, { 0xB1, 0x65, 0x7F }, { 0xB1, 0x64, 0x7F },
        };
        for (const auto& m : kConfig)
            sendRawMidi(id, m[0], m[1], m[2] < 0 ? range : m[2], dueClock);
    }
    if (stolen >= 0 && stolen != p)
        sendRawMidi(id, 0x80 | channel, stolen, 0, dueClock);
    // Bend, pressure and controller 74 belong to the channel, so values left by its previous note
    // are reset before the new note starts.
    sendRawMidi(id, 0xE0 | channel, 0x00, 0x40, dueClock);
    sendRawMidi(id, 0xD0 | channel, 0, 0, dueClock);
    sendRawMidi(id, 0xB0 | channel, 74, 64, dueClock);
    // Velocity is at least 1, since 0 would turn the message into a note-off.
    return sendRawMidi(id, 0x90 | channel, p, std::clamp(velocity, 1, 127), dueClock);
}

bool mpeNoteOff(PluginId id, int pitch, std::uint64_t dueClock)
{
    const int p = pitch & 0x7F;
    int channel = 0;
    {
        std::lock_guard<std::mutex> lock(mpeLock());
        MpeSettings& r = mpeSettingsFor(id);
        r.useCounter += 1;
        const int count = std::clamp(r.memberCount, 1, 15);
        for (int c = 1; c <= count; ++c)
            if (r.memberPitch[c].pitch == p) {
                channel = c;
                break;
            }
        if (channel != 0) {
            r.memberPitch[channel].pitch = -1;
            r.memberPitch[channel].stamp = r.useCounter;
        } else {
            // The pitch holds no channel, for example because it was stolen, so the note-off goes
            // to the channel it last used. That is 0 if it was never played.
            channel = r.pitchChannel[p];
        }
    }
    return sendRawMidi(id, 0x80 | channel, p, 0, dueClock);
}

bool sendMpeExpression(PluginId id, int soundingPitch, int kind, float value, std::uint64_t dueClock)
{
    int channel = 0;
    int range = 0;
    {
        std::lock_guard<std::mutex> lock(mpeLock());
        MpeSettings* r = findMpeSettings(id);
        if (!r || !r->enabled)
            return false;
        const int p = soundingPitch & 127;
        for (int c = 1; c <= std::clamp(r->memberCount, 1, 15); ++c)
            if (r->memberPitch[c].pitch == p) {
                channel = c;
                break;
            }
        // After a note-off the pitch still maps to its last channel, so expression can shape the
        // release. A pitch never played gives 0 and is refused below.
        if (channel == 0)
            channel = r->pitchChannel[p];
        range = r->bendRange;
    }
    if (channel <= 0)
        return false;
    switch (kind) {
    case 0: {
        int bend = 8192;
        // The value is in the units of bendRange. The two halves scale differently because 8192
        // steps lie below the centre and 8191 above: with range 48, +48 gives 16383, -48 gives 0
        // and +2 gives 8533. A range of 0 keeps the centre.
        if (range > 0)
            bend = static_cast<int>(std::lround(value / range * (value >= 0.0f ? 8191.0 : 8192.0) + 8192.0));
        bend = std::clamp(bend, 0, 16383);
        return sendRawMidi(id, 0xE0 | channel, bend & 0x7F, (bend >> 7) & 0x7F, dueClock);
    }
    case 1:
        return sendRawMidi(id, 0xD0 | channel, std::clamp(static_cast<int>(std::lround(value * 127.0)), 0, 127), 0,
                           dueClock);
    case 2:
        return sendRawMidi(id, 0xB0 | channel, 74, std::clamp(static_cast<int>(std::lround(value * 127.0)), 0, 127),
                           dueClock);
    default:
        return false;
    }
}

} // namespace engine
