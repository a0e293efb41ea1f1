#pragma once
/*
 * The contract between the main program and the VST2 host programs (x64 and x86):
 * the per-instance shared block (magic 'MBV2', version 14, 4,012,992 bytes: a
 * 25,920-byte header, 24 request slots and the ring of the plug-in's own edits), its object names and the temporary
 * files. Header only, for both sides; the command line, the pipe, the line rules
 * and the name token are those of hosts/common/HostProtocol.h.
 *
 * The layout is the same in the 64-bit parent and a 32-bit host: every field has a
 * fixed width and offset (checked below in both builds), no field holds a pointer,
 * and every 64-bit sequence word sits on an 8-byte boundary so that it can be read
 * and written atomically by a 32-bit process too.
 */

#include "hosts/common/HostProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace hostproto {

/** 'MBV2', 'M' in the most significant byte. */
constexpr std::uint32_t kVst2Magic = 0x4D425632u;
constexpr std::uint32_t kVst2Version = 14;
constexpr std::size_t kVst2BlockBytes = 4012992;
constexpr int kVst2Slots = 24;
constexpr int kVst2SlotFrames = 2048;
constexpr int kVst2SlotInputs = 4;
constexpr int kVst2SlotOutputs = 16;
constexpr int kVst2SlotEvents = 256;
constexpr int kVst2ParamRing = 1024;
constexpr int kVst2KeyRing = 64;

struct Vst2SlotEvent
{
    std::uint8_t bytes[3];
    std::uint8_t reserved;
    std::int32_t frameOffset;
};
static_assert(sizeof(Vst2SlotEvent) == 8);

struct Vst2ParamEntry
{
    std::int32_t index;
    std::uint32_t reserved4;
    double value;
    std::int32_t frameOffset; ///< always 0; not read by the host
    std::uint32_t reserved20;
};
static_assert(sizeof(Vst2ParamEntry) == 24);

struct Vst2KeyEntry
{
    std::uint32_t key;
    std::uint32_t zero;
};

struct Vst2Header
{
    std::uint32_t magic;            ///< 0 parent
    std::uint32_t version;          ///< 4 parent
    std::uint32_t blockBytes;       ///< 8 parent
    std::int32_t sampleRate;        ///< 12 parent, not read by the host
    std::int32_t maxBlock;          ///< 16
    std::int32_t numInputs;         ///< 20
    std::int32_t numOutputs;        ///< 24
    std::int32_t instanceId;        ///< 28 parent
    std::int32_t state;             ///< 32 host 1/2; parent 2 when it marks a crash
    std::uint32_t heartbeat;        ///< 36 host
    std::uint32_t faultCode;        ///< 40 host
    std::int32_t timeSigNumerator;  ///< 44 parent (0 read as 4)
    std::int32_t timeSigDenominator;///< 48 parent (0 read as 4)
    std::int32_t editorWidth;       ///< 52 host
    std::int32_t editorHeight;      ///< 56 host
    std::uint32_t editorSizeSeq;    ///< 60 host
    std::int32_t latency;           ///< 64 host
    std::uint32_t latencySeq;       ///< 68 host
    std::uint32_t stateAck;         ///< 72 host: SETRATE, SAVESTATE, LOADSTATE
    std::int32_t stateResult;       ///< 76 host: 0 done, 1 failed
    std::uint32_t editSeq;          ///< 80 host
    std::int32_t lastTouched;       ///< 84 host: index + 1
    std::uint32_t paramInfoAck;     ///< 88 host
    std::int32_t paramInfoResult;   ///< 92 host
    std::int32_t pluginInputs;      ///< 96 host
    std::int32_t pluginOutputs;     ///< 100 host
    std::int32_t editorKind;        ///< 104 host: 1 editor, 2 none
    std::uint8_t reserved108[16];
    std::int32_t flags;             ///< 124 parent, not read by the host
    char busNames[7][48];           ///< 128
    std::uint32_t stretchSeq;       ///< 464 parent
    std::int32_t stretch[15];       ///< 468 parent
    std::uint8_t reserved528[48];
    std::uint32_t paramWrite;       ///< 576 parent
    std::uint8_t reserved580[60];
    std::uint32_t paramRead;        ///< 640 host
    std::uint8_t reserved644[60];
    Vst2ParamEntry paramRing[kVst2ParamRing]; ///< 704
    std::uint32_t keyWrite;         ///< 25280 host
    std::uint8_t reserved25284[60];
    std::uint32_t keyRead;          ///< 25344 parent
    std::uint8_t reserved25348[60];
    Vst2KeyEntry keyRing[kVst2KeyRing]; ///< 25408
};

struct Vst2Slot
{
    std::uint64_t submitSeq;        ///< 0 parent, written last
    std::uint64_t doneSeq;          ///< 8 host, written after the outputs
    std::uint32_t frames;           ///< 16
    std::uint32_t eventCount;       ///< 20
    double tempo;                   ///< 24
    double songFrame;               ///< 32
    std::int32_t playing;           ///< 40
    std::uint32_t channels;         ///< 44 parent: input channels filled (low 16 bits), output channels read (high 16); 0 all
    double ppqPos;                  ///< 48 negative: none given
    double barStartPpq;             ///< 56
    Vst2SlotEvent events[kVst2SlotEvents];           ///< 64
    float input[kVst2SlotInputs][kVst2SlotFrames];   ///< 2112
    float output[kVst2SlotOutputs][kVst2SlotFrames]; ///< 34880
};

struct Vst2SharedBlock
{
    Vst2Header header;
    Vst2Slot slots[kVst2Slots];
    EditReportRing edits;
};

static_assert(offsetof(Vst2Header, instanceId) == 28);
static_assert(offsetof(Vst2Header, state) == 32);
static_assert(offsetof(Vst2Header, heartbeat) == 36);
static_assert(offsetof(Vst2Header, timeSigNumerator) == 44);
static_assert(offsetof(Vst2Header, editorWidth) == 52);
static_assert(offsetof(Vst2Header, editorSizeSeq) == 60);
static_assert(offsetof(Vst2Header, latency) == 64);
static_assert(offsetof(Vst2Header, stateAck) == 72);
static_assert(offsetof(Vst2Header, stateResult) == 76);
static_assert(offsetof(Vst2Header, editSeq) == 80);
static_assert(offsetof(Vst2Header, paramInfoAck) == 88);
static_assert(offsetof(Vst2Header, pluginInputs) == 96);
static_assert(offsetof(Vst2Header, editorKind) == 104);
static_assert(offsetof(Vst2Header, flags) == 124);
static_assert(offsetof(Vst2Header, busNames) == 128);
static_assert(offsetof(Vst2Header, stretchSeq) == 464);
static_assert(offsetof(Vst2Header, stretch) == 468);
static_assert(offsetof(Vst2Header, paramWrite) == 576);
static_assert(offsetof(Vst2Header, paramRead) == 640);
static_assert(offsetof(Vst2Header, paramRing) == 704);
static_assert(offsetof(Vst2Header, keyWrite) == 25280);
static_assert(offsetof(Vst2Header, keyRead) == 25344);
static_assert(offsetof(Vst2Header, keyRing) == 25408);
static_assert(sizeof(Vst2Header) == 25920);
static_assert(offsetof(Vst2ParamEntry, value) == 8);
static_assert(offsetof(Vst2Slot, doneSeq) == 8);
static_assert(offsetof(Vst2Slot, frames) == 16);
static_assert(offsetof(Vst2Slot, tempo) == 24);
static_assert(offsetof(Vst2Slot, songFrame) == 32);
static_assert(offsetof(Vst2Slot, playing) == 40);
static_assert(offsetof(Vst2Slot, ppqPos) == 48);
static_assert(offsetof(Vst2Slot, barStartPpq) == 56);
static_assert(offsetof(Vst2Slot, events) == 64);
static_assert(offsetof(Vst2Slot, input) == 2112);
static_assert(offsetof(Vst2Slot, output) == 34880);
static_assert(sizeof(Vst2Slot) == 165952);
static_assert(offsetof(Vst2SharedBlock, slots) == 25920);
static_assert(offsetof(Vst2SharedBlock, edits) == 4008768);
static_assert(sizeof(Vst2SharedBlock) == kVst2BlockBytes);
// Slot starts and the sequence words stay on 8-byte boundaries (atomic in 32-bit).
static_assert(sizeof(Vst2Header) % 8 == 0 && sizeof(Vst2Slot) % 8 == 0);
static_assert(std::atomic_ref<std::uint64_t>::required_alignment <= 8);

inline constexpr const char* kVst2HostX64 = "MorvellanPluginHostVST2_x64";
inline constexpr const char* kVst2HostX86 = "MorvellanPluginHostVST2_x86";
inline constexpr const char* kVst2PipePrefix = "MorvellanVST2Pipe_";
inline constexpr const char* kVst2ShmPrefix = "/MorvellanVST2Shm_";
inline constexpr const char* kVst2ReqPrefix = "/MorvellanVST2Req_";
inline constexpr const char* kVst2RespPrefix = "/MorvellanVST2Resp_";

/** "MorvellanVST2State_" pid "_" id ".bin" in the host temporary folder. */
inline std::string vst2StateFilePath(std::uint32_t parentPid, std::int32_t id)
{
    return instanceFile("MorvellanVST2State_", parentPid, id, ".bin");
}

/** "MorvellanVST2Params_" pid "_" id ".txt" in the host temporary folder. */
inline std::string vst2ParamsFilePath(std::uint32_t parentPid, std::int32_t id)
{
    return instanceFile("MorvellanVST2Params_", parentPid, id, ".txt");
}

/** The block as the parent creates it and resets it for a reload: configuration,
    zeroed answers, 4/4, empty rings; every slot unused at tempo 120. Ring entries
    and audio are left as they are. */
inline void initVst2Block(Vst2SharedBlock& b, std::int32_t sampleRate, std::int32_t maxBlock, std::int32_t inputs,
                          std::int32_t outputs, std::int32_t id)
{
    Vst2Header& h = b.header;
    h.magic = kVst2Magic;
    h.version = kVst2Version;
    h.blockBytes = static_cast<std::uint32_t>(kVst2BlockBytes);
    h.sampleRate = sampleRate;
    h.maxBlock = maxBlock;
    h.numInputs = inputs;
    h.numOutputs = outputs;
    h.instanceId = id;
    std::memset(reinterpret_cast<char*>(&h) + 32, 0, 128 - 32);
    h.timeSigNumerator = 4;
    h.timeSigDenominator = 4;
    std::memset(h.busNames, 0, sizeof h.busNames);
    h.stretchSeq = 0;
    std::memset(h.stretch, 0, sizeof h.stretch);
    h.paramWrite = 0;
    h.paramRead = 0;
    h.keyWrite = 0;
    h.keyRead = 0;
    for (Vst2Slot& s : b.slots) {
        storeRelease(s.submitSeq, std::uint64_t{0});
        storeRelease(s.doneSeq, std::uint64_t{0});
        s.frames = 0;
        s.eventCount = 0;
        s.tempo = 120.0;
        s.songFrame = 0;
        s.playing = 0;
        s.ppqPos = 0;
        s.barStartPpq = 0;
    }
    clearEditReports(b.edits);
    std::atomic_thread_fence(std::memory_order_release);
}

} // namespace hostproto
