#pragma once
// MPE: an instance with MPE on gets every note on a member channel of its
// own (1..15, lower zone), so per-note bend, pressure and timbre can follow
// it. Raw three-byte messages reach VST2 host instances and in-process rings.

#include "engine/instances/PluginId.h"

#include <cstdint>
#include <mutex>

namespace engine {

struct MpeMember {
    std::int32_t pitch = -1; // -1 = free
    std::uint64_t stamp = 0;
};

struct MpeSettings {
    bool enabled = false;
    std::int32_t bendRange = 48;
    bool configured = false;
    MpeMember memberPitch[16];
    std::int32_t memberCount = 15;
    std::uint64_t useCounter = 0;
    std::int32_t stolenPitch = -1;
    std::uint8_t pitchChannel[128] = {};
};

/** The MPE lock and the records (find or create under the lock). */
std::mutex& mpeLock();
MpeSettings* findMpeSettings(PluginId id);
MpeSettings& mpeSettingsFor(PluginId id);
std::atomic<std::int32_t>& mpeInstanceCount();
void clearMpeSettingsForTests();

bool mpeNoteOn(PluginId id, int pitch, int velocity, std::uint64_t dueClock);
bool mpeNoteOff(PluginId id, int pitch, std::uint64_t dueClock);
/** Per-note expression on the pitch's member channel. */
bool sendMpeExpression(PluginId id, int soundingPitch, int kind, float value, std::uint64_t dueClock);
/** Delivers one message by range: VST2 host connections, else the in-process ring. */
bool sendRawMidi(PluginId id, int status, int data1, int data2, std::uint64_t dueClock);
bool pushRawMidiToRing(PluginId id, int status, int data1, int data2, std::uint64_t dueClock);

} // namespace engine
