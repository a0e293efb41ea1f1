#pragma once
// PluginId: one integer addresses every live plug-in instance; its range says
// which back end runs it. The back ends link above the engine, so each one
// registers a table of note and controller entry points here.

#include "engine/graph/PluginBackend.h"

#include <atomic>
#include <cstdint>

namespace engine {

using PluginId = std::int32_t;

inline constexpr PluginId kPadSamplerTarget = 800000;

inline bool isInProcessPluginId(PluginId id) { return id >= 1 && id <= 99999; }
inline bool isVst2HostPluginId(PluginId id) { return id >= 100000 && id <= 199999; }
inline bool isVst3HostPluginId(PluginId id) { return id >= 200000 && id <= 699999; }
inline bool isReservedPluginId(PluginId id) { return id >= 700000 && id <= 799999; }
inline bool isClapPluginId(PluginId id) { return id >= 810000 && id <= 899999; }
inline bool isInHousePluginId(PluginId id) { return id >= 900000; }

// Which back end answers for an id.
inline BackendKind backendKindOf(PluginId id)
{
    if (isInHousePluginId(id))
        return BackendKind::InHouse;
    if (isClapPluginId(id))
        return BackendKind::Clap;
    if (isVst2HostPluginId(id))
        return BackendKind::Vst2;
    if (isVst3HostPluginId(id))
        return BackendKind::OutOfProcessVst3;
    return BackendKind::InProcessVst3;
}

/** One event of an in-process instance's MIDI ring. */
struct InProcMidiEvent {
    std::uint8_t noteOn = 0;
    std::uint8_t isPitchBend = 0;
    std::uint8_t isControlChange = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int32_t bend = 8192;
    std::uint64_t dueClock = 0;   // 0 = start of the next block
    std::int32_t generation = 0;  // in-process ring generation at push time
    std::uint8_t channel = 0;
    std::uint8_t isChannelPressure = 0;
};

/** Note and controller entry points of one back end. Any entry may be null
    (the call is refused). `due` is an engine clock frame, 0 = at once. */
struct NoteBackend {
    void* user = nullptr;
    /** Host connections: the id is one of their live instances. */
    bool (*claims)(void* user, PluginId id) = nullptr;
    bool (*noteOn)(void* user, PluginId id, int pitch, int velocity, std::uint64_t due) = nullptr;
    bool (*noteOff)(void* user, PluginId id, int pitch, std::uint64_t due) = nullptr;
    bool (*controlChange)(void* user, PluginId id, int controller, int value) = nullptr;
    bool (*pitchBend)(void* user, PluginId id, int value) = nullptr;
    /** One raw three-byte message (VST2 host connections). */
    bool (*rawMidi)(void* user, PluginId id, int status, int data1, int data2, std::uint64_t due) = nullptr;
    /** In-process only: appends to the instance's ring; false without ring or when full. */
    bool (*pushRing)(void* user, PluginId id, const InProcMidiEvent& event) = nullptr;
    /** Raises the back end's event generation and silences its instances. */
    void (*allNotesOff)(void* user) = nullptr;
    /** All-notes-off of one instance (in-house and CLAP). */
    void (*instanceNotesOff)(void* user, PluginId id) = nullptr;
    /** Writes up to capacity live ids; returns the count written. */
    int (*liveIds)(void* user, PluginId* out, int capacity) = nullptr;
    bool (*noteExpression)(void* user, PluginId id, int pitch, int kind, float value, std::uint64_t due) = nullptr;
    /** In-house: a live plug-in object exists for the id (takes per-note expression). */
    bool (*takesExpression)(void* user, PluginId id) = nullptr;
    /** Pipelined blocks between the engine and the host connection's plug-ins. */
    int (*pipelineDepth)(void* user) = nullptr;
    /** Unloads the instance; false when the back end does not hold it. */
    bool (*unload)(void* user, PluginId id) = nullptr;
    /** Releases every instance of the back end (project clear). */
    void (*clearAll)(void* user) = nullptr;
};

/** Registers (null removes) the note entry points of a kind. Call while no notes flow. */
void setNoteBackend(BackendKind kind, const NoteBackend* backend);
const NoteBackend* noteBackend(BackendKind kind);

/** The in-process ring generation; raised by allBackEndsNotesOff. [[ any_thread ]] */
std::int32_t inProcessRingGeneration();
/** Raises every back end's event generation and sends their all-notes-off. [[ any_thread ]] */
void allBackEndsNotesOff();

/** True when a VST2 host connection or the VST3 host connection runs the id. */
bool isOutOfProcessPlugin(PluginId id);
/** The deepest pipeline among the host connections, in blocks. */
int hostPipelineDepth();

// Note and controller routing by range. [[ gui_thread ]] [[ sequencer_thread ]]
bool noteOnLive(PluginId id, int pitch, int velocity);
bool noteOffLive(PluginId id, int pitch);
bool noteOnSequenced(PluginId id, int pitch, int velocity, std::uint64_t dueClock);
bool noteOffSequenced(PluginId id, int pitch, std::uint64_t dueClock);
bool sendControlChange(PluginId id, int controller, int value);
void sendPitchBend(PluginId id, int value);

/** Sends all-notes-off (in-house, CLAP) or note-off for every pitch to each live instance. */
void silenceAllInstances();
/** Ids of every live instance of every back end; returns the count written. */
int collectLiveInstanceIds(PluginId* out, int capacity);

} // namespace engine
