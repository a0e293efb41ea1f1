#pragma once
/*
 * The contract between the main program (parent) and the VST3 host program
 * (child), shared by both sides: command line, pipe commands, object names and
 * the per-instance shared block. Plain C++ without Qt; header only, so the parent
 * library and the host programs include it without linking each other.
 *
 * Transport on this platform:
 * - the pipe is a Unix-domain socket in the per-user private runtime folder; the
 *   child listens and accepts only the parent (same uid, pid = --host-pid);
 * - the block and both events are POSIX shared-memory objects (0600, O_EXCL). Their
 *   names carry, after the parent pid and instance id, a per-host random token that
 *   the parent hands to the child through the environment (kHostTokenEnv), which
 *   other users cannot read, so nobody can take a name before the parent does;
 * - state files and logs live in the private runtime folder, never in /tmp.
 *
 * Ordering: every counter is written after the values it announces, with release
 * stores; the reader uses acquire loads (std::atomic_ref at the fixed offsets).
 */

#include "platform/PrivateFolder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hostproto {

/** 'MBV3' as a four-character constant, 'M' in the most significant byte. */
constexpr std::uint32_t kVst3Magic = 0x4D425633u;
constexpr std::uint32_t kVst3Version = 6;
constexpr std::size_t kVst3BlockBytes = 299520;
constexpr int kMaxChannels = 8;
constexpr int kMaxFrames = 4096;
constexpr int kRingEntries = 1024;
/** Longest command line the parent sends (without its line feed); the child
    splits longer lines after 513 bytes. */
constexpr std::size_t kMaxCommandLine = 512;

/** Block state (offset 28). */
enum BlockState : std::int32_t { kStateLoading = 0, kStateReady = 1, kStateDead = 2 };

/** Header of the VST3 block; every field at its fixed offset, little-endian. */
struct SharedBlockHeader
{
    std::uint32_t magic;        ///< parent: kVst3Magic
    std::uint32_t version;      ///< parent: 6
    std::int32_t sampleRate;    ///< parent
    std::int32_t maxBlock;      ///< parent, informational
    std::int32_t numInputs;     ///< parent: at most 8 used
    std::int32_t numOutputs;    ///< parent: at most 8 used
    std::int32_t instanceId;    ///< parent: must equal the LOAD id
    std::int32_t state;         ///< both: BlockState
    std::uint32_t heartbeat;    ///< child: +1 at every audio-thread wake
    std::uint32_t faultCode;    ///< child: exception code of a processing fault
    std::uint32_t frames;       ///< parent: frames of the requested block (1 to 4096)
    std::uint32_t reserved44;
    std::uint64_t requestSeq;   ///< parent: grows by one per request
    std::uint64_t responseSeq;  ///< child: the requestSeq just answered
    std::int32_t editorWidth;   ///< child
    std::int32_t editorHeight;  ///< child
    std::uint32_t editorSizeSeq;///< child: +1 after each size write
    std::int32_t latency;       ///< child
    std::uint32_t latencySeq;   ///< child: +1 after each latency write
    std::uint32_t stateAck;     ///< child: +1 after SETRATE, SAVESTATE, LOADSTATE
    std::int32_t stateResult;   ///< child: 0 done, 1 failed; written before stateAck
    std::uint32_t editSeq;      ///< child: +1 per parameter edit in the open editor
    std::uint8_t reserved96[32];
};

/** Parameter-ring entry (24 bytes). */
struct ParamRingEntry
{
    std::uint32_t paramId;
    std::uint32_t reserved4;
    double value;
    std::int32_t sampleOffset;
    std::uint32_t reserved20;
};

/** MIDI-ring entry (8 bytes). */
struct MidiRingEntry
{
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    std::uint8_t zero;
    std::int32_t sampleOffset;
};

/** A parameter value the plug-in reported as its own edit (16 bytes); seq is the
    slot's claim count plus one, written last. */
struct EditReport
{
    std::uint32_t param;
    std::uint32_t seq;
    double value;
};

constexpr int kEditReports = 256;

/** The plug-in's own edits, child to parent: any thread of the child claims a slot,
    the parent alone reads. A full ring drops the report. */
struct EditReportRing
{
    std::uint32_t write;        ///< child: slots claimed
    std::uint8_t reserved4[60];
    std::uint32_t read;         ///< parent
    std::uint8_t reserved68[60];
    EditReport entries[kEditReports];
};

static_assert(sizeof(EditReport) == 16 && sizeof(EditReportRing) == 128 + 16 * kEditReports);

/** The whole VST3 block. */
struct Vst3SharedBlock
{
    SharedBlockHeader header;
    std::uint32_t paramWrite;   ///< parent
    std::uint8_t reserved132[60];
    std::uint32_t paramRead;    ///< child
    std::uint8_t reserved196[60];
    ParamRingEntry paramRing[kRingEntries];
    std::uint32_t midiWrite;    ///< parent
    std::uint8_t reserved24836[60];
    std::uint32_t midiRead;     ///< child
    std::uint8_t reserved24900[60];
    MidiRingEntry midiRing[kRingEntries];
    float input[kMaxChannels][kMaxFrames];
    float output[kMaxChannels][kMaxFrames];
    EditReportRing edits;
};

static_assert(sizeof(SharedBlockHeader) == 128);
static_assert(offsetof(SharedBlockHeader, version) == 4);
static_assert(offsetof(SharedBlockHeader, sampleRate) == 8);
static_assert(offsetof(SharedBlockHeader, maxBlock) == 12);
static_assert(offsetof(SharedBlockHeader, numInputs) == 16);
static_assert(offsetof(SharedBlockHeader, numOutputs) == 20);
static_assert(offsetof(SharedBlockHeader, instanceId) == 24);
static_assert(offsetof(SharedBlockHeader, state) == 28);
static_assert(offsetof(SharedBlockHeader, heartbeat) == 32);
static_assert(offsetof(SharedBlockHeader, faultCode) == 36);
static_assert(offsetof(SharedBlockHeader, frames) == 40);
static_assert(offsetof(SharedBlockHeader, requestSeq) == 48);
static_assert(offsetof(SharedBlockHeader, responseSeq) == 56);
static_assert(offsetof(SharedBlockHeader, editorWidth) == 64);
static_assert(offsetof(SharedBlockHeader, editorHeight) == 68);
static_assert(offsetof(SharedBlockHeader, editorSizeSeq) == 72);
static_assert(offsetof(SharedBlockHeader, latency) == 76);
static_assert(offsetof(SharedBlockHeader, latencySeq) == 80);
static_assert(offsetof(SharedBlockHeader, stateAck) == 84);
static_assert(offsetof(SharedBlockHeader, stateResult) == 88);
static_assert(offsetof(SharedBlockHeader, editSeq) == 92);
static_assert(sizeof(ParamRingEntry) == 24 && offsetof(ParamRingEntry, value) == 8
              && offsetof(ParamRingEntry, sampleOffset) == 16);
static_assert(sizeof(MidiRingEntry) == 8 && offsetof(MidiRingEntry, sampleOffset) == 4);
static_assert(offsetof(Vst3SharedBlock, paramWrite) == 128);
static_assert(offsetof(Vst3SharedBlock, paramRead) == 192);
static_assert(offsetof(Vst3SharedBlock, paramRing) == 256);
static_assert(offsetof(Vst3SharedBlock, midiWrite) == 24832);
static_assert(offsetof(Vst3SharedBlock, midiRead) == 24896);
static_assert(offsetof(Vst3SharedBlock, midiRing) == 24960);
static_assert(offsetof(Vst3SharedBlock, input) == 33152);
static_assert(offsetof(Vst3SharedBlock, output) == 164224);
static_assert(offsetof(Vst3SharedBlock, edits) == 295296);
static_assert(sizeof(Vst3SharedBlock) == kVst3BlockBytes);

// Atomic access to shared counters.
template <class T>
inline T loadAcquire(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}
template <class T>
inline void storeRelease(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}
template <class T>
inline T incrementShared(T& field)
{
    return std::atomic_ref<T>(field).fetch_add(1, std::memory_order_acq_rel) + 1;
}

/** Child: reports one edit; false when the ring is full. [[ any_thread ]] */
inline bool pushEditReport(EditReportRing& ring, std::uint32_t param, double value)
{
    std::atomic_ref<std::uint32_t> write(ring.write);
    std::uint32_t w = write.load(std::memory_order_acquire);
    do {
        if (w - loadAcquire(ring.read) >= static_cast<std::uint32_t>(kEditReports))
            return false;
    } while (!write.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel));
    EditReport& e = ring.entries[w % kEditReports];
    e.param = param;
    e.value = value;
    storeRelease(e.seq, w + 1);
    return true;
}

/** Parent: hands every complete report to fn(param, value) in order; a slot still
    being written ends the pass. */
template <class Fn>
inline void takeEditReports(EditReportRing& ring, Fn&& fn)
{
    std::uint32_t r = ring.read;
    const std::uint32_t w = loadAcquire(ring.write);
    for (; r != w; ++r) {
        const EditReport& e = ring.entries[r % kEditReports];
        if (loadAcquire(e.seq) != r + 1)
            break;
        fn(e.param, e.value);
    }
    storeRelease(ring.read, r);
}

/** Parent: empties the ring while no child uses it. */
inline void clearEditReports(EditReportRing& ring)
{
    ring.write = 0;
    ring.read = 0;
    for (EditReport& e : ring.entries)
        e.seq = 0;
}

/** Pipe commands. */
enum class Command { Load, Show, Hide, Unload, SetRate, SaveState, LoadState, ParamInfo };

/** The command's word as it starts a line ("LOAD" ...), for lines and logs. */
constexpr const char* commandWord(Command c)
{
    switch (c) {
    case Command::Load: return "LOAD";
    case Command::Show: return "SHOW";
    case Command::Hide: return "HIDE";
    case Command::Unload: return "UNLOAD";
    case Command::SetRate: return "SETRATE";
    case Command::SaveState: return "SAVESTATE";
    case Command::LoadState: return "LOADSTATE";
    case Command::ParamInfo: return "PARAMINFO";
    }
    return "";
}

// Command-line options of serve mode.
inline constexpr const char* kOptHostId = "--host-id";
inline constexpr const char* kOptHostPid = "--host-pid";
inline constexpr const char* kOptPipe = "--pipe";
inline constexpr const char* kOptSampleRate = "--sample-rate";
inline constexpr const char* kOptMaxBlock = "--max-block";

/** Environment variable that carries the per-host name token to the child. */
inline constexpr const char* kHostTokenEnv = "MORVELLAN_HOST_TOKEN";

inline constexpr const char* kVst3HostProgram = "MorvellanPluginHostVST3";
inline constexpr const char* kVst3PipePrefix = "MorvellanVST3Pipe_";
inline constexpr const char* kVst3ShmPrefix = "/MorvellanVST3Shm_";
inline constexpr const char* kVst3ReqPrefix = "/MorvellanVST3Req_";
inline constexpr const char* kVst3RespPrefix = "/MorvellanVST3Resp_";
inline constexpr const char* kVst3StatePrefix = "MorvellanVST3State_";

/** parent pid "_" instance id, then "_" token when there is one. */
inline std::string objectSuffix(std::uint32_t parentPid, std::int32_t id, const std::string& token)
{
    std::string s = std::to_string(parentPid) + "_" + std::to_string(id);
    if (!token.empty())
        s += "_" + token;
    return s;
}

/** True when token is usable in an object name (hex digits only, at most 64). */
inline bool isValidToken(const std::string& token)
{
    if (token.size() > 64)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

/** The folder for state files, logs and pipes, ending in '/': the per-user private
    runtime folder, or "./" when it cannot be had. */
inline std::string hostTempFolder()
{
    std::string folder = platform::privateRuntimeFolder();
    if (folder.empty() || folder.size() >= 260)
        return "./";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

/** A file of one instance in the host temporary folder: stem, parent pid, "_",
    instance id, ending. */
inline std::string instanceFile(const char* stem, std::uint32_t parentPid, std::int32_t id, const char* ending)
{
    return hostTempFolder() + stem + std::to_string(parentPid) + "_" + std::to_string(id) + ending;
}

/** The state file of an instance: "MorvellanVST3State_" pid "_" id ".bin". */
inline std::string vst3StateFile(std::uint32_t parentPid, std::int32_t id)
{
    return instanceFile(kVst3StatePrefix, parentPid, id, ".bin");
}

/** True when text can travel inside one command line: no line feed, carriage
    return or NUL, which would end the line early or start another command. */
inline bool isSafeLineText(const std::string& text)
{
    for (char c : text)
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

/** Writes the header as the parent creates (or resets) it. */
inline void initBlockHeader(Vst3SharedBlock& b, std::int32_t sampleRate, std::int32_t maxBlock, std::int32_t inputs,
                            std::int32_t outputs, std::int32_t id)
{
    SharedBlockHeader& h = b.header;
    h.magic = kVst3Magic;
    h.version = kVst3Version;
    h.sampleRate = sampleRate;
    h.maxBlock = maxBlock;
    h.numInputs = inputs;
    h.numOutputs = outputs;
    h.instanceId = id;
    h.heartbeat = 0;
    h.faultCode = 0;
    h.frames = 0;
    h.requestSeq = 0;
    h.responseSeq = 0;
    h.editorWidth = 0;
    h.editorHeight = 0;
    h.editorSizeSeq = 0;
    h.latency = 0;
    h.latencySeq = 0;
    h.stateAck = 0;
    h.stateResult = 0;
    h.editSeq = 0;
    b.paramWrite = 0;
    b.paramRead = 0;
    b.midiWrite = 0;
    b.midiRead = 0;
    clearEditReports(b.edits);
    storeRelease(h.state, std::int32_t{kStateLoading});
}

} // namespace hostproto
