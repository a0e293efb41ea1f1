/*
 * Runs one VST2 plug-in: loads its module, feeds it audio slots, answers its callbacks, and saves
 * and restores its state. load must succeed before process is called; unload closes the editor,
 * shuts the plug-in down and releases the module last. process runs on an audio thread, while
 * setSampleRate, getState and setState hold it off through the pauseRequest and inProcess flags.
 * Results such as latency, editor size and touched parameters go to the parent through the shared
 * block, each value stored before its sequence counter is raised.
 */
#include "hosts/vst2/Vst2Instance.h"

#include "hosts/common/HostCommon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace morvellan::vst2host {

using namespace hostproto;
using hostcommon::logLine;

namespace {

// Set only while the entry function runs. A plug-in may call the host back from there, before it
// has returned an effect whose user field could name the instance.
thread_local Vst2Instance* loadingInstance = nullptr;
// Silence for input channels that have no data. Per thread, so instances processed on different
// threads do not share it.
thread_local float scratchIn[kVst2SlotFrames];
// Takes the output channels beyond the slot; they all overwrite one another here and nobody reads
// them.
thread_local float scratchOut[kVst2SlotFrames];


std::string hex32(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// Writes at most 63 characters and a terminator, so ptr must have room for 64 bytes.
void copyBounded(void* ptr, const char* text)
{
    char* out = static_cast<char*>(ptr);
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 63);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The effect's user field comes first; the thread's loading instance serves calls made before load
// has set that field. The result can be null, so callers check it.
Vst2Instance* instanceOf(vst2::AEffect* effect)
{
    if (effect != nullptr && effect->user != nullptr)
        return static_cast<Vst2Instance*>(effect->user);
    return loadingInstance;
}

} // namespace

// Tries the VST 2.4 name first and the older ones after it; null when none is exported.
vst2::EntryProc findEntryPoint(platform::DynamicLibrary& module)
{
    for (const char* name : {"VSTPluginMain", "main", "MAIN"})
        if (void* p = module.symbol(name))
            return reinterpret_cast<vst2::EntryProc>(p);
    return nullptr;
}

// Returns 0 without an effect or dispatcher, which a plug-in's own answer of 0 looks the same as.
vst2::VstIntPtr Vst2Instance::dispatch(std::int32_t opcode, std::int32_t index, vst2::VstIntPtr value, void* ptr,
                                       float opt)
{
    if (m_effect == nullptr || m_effect->dispatcher == nullptr)
        return 0;
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

// On failure m_effect stays unset; a module that was opened stays open until unload closes it. A
// rate or block size of 0 selects 44100 or 2048.
bool Vst2Instance::load(const std::string& path, std::int32_t sampleRate, std::int32_t maxBlock,
                        Vst2SharedBlock* block)
{
    m_sampleRate = sampleRate == 0 ? 44100 : sampleRate;
    m_maxBlock = maxBlock == 0 ? 2048 : maxBlock;
    m_block = block;
    m_path = path;
    logLine("load: LoadLibrary " + path);
    if (!m_module.open(path)) {
        logLine("load: LoadLibrary FAILED gle=" + m_module.errorText());
        return false;
    }
    vst2::EntryProc entry = findEntryPoint(m_module);
    if (entry == nullptr) {
        logLine("load: no VSTPluginMain/main export");
        return false;
    }
    loadingInstance = this;
    vst2::AEffect* effect = entry(&Vst2Instance::vst2HostCallback);
    loadingInstance = nullptr;
    // The magic is checked before any other field is used, as it is the sign that the pointer
    // leads to a VST2 effect.
    if (effect == nullptr || effect->magic != vst2::kEffectMagic) {
        logLine("load: entry returned null / bad magic");
        return false;
    }
    m_effect = effect;
    // From here on callbacks find the instance through the effect, whatever thread they come from.
    effect->user = this;
    // The order matters: the plug-in is opened, learns rate and block size while switched off, and
    // only then is switched on and told that processing starts.
    dispatch(vst2::effOpen);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(m_sampleRate));
    dispatch(vst2::effSetBlockSize, 0, m_maxBlock);
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
    updateLatency();
    writeIoCounts();
    logLine("load: SUCCESS (params=" + std::to_string(effect->numParams) + " ins=" + std::to_string(effect->numInputs)
            + " outs=" + std::to_string(effect->numOutputs) + " latency=" + std::to_string(effect->initialDelay)
            + " flags=" + hex32(static_cast<std::uint32_t>(effect->flags)) + ")");
    return true;
}

void Vst2Instance::writeIoCounts()
{
    if (m_block == nullptr || m_effect == nullptr)
        return;
    Vst2Header& h = m_block->header;
    storeRelease(h.pluginInputs, std::max(0, m_effect->numInputs));
    storeRelease(h.pluginOutputs, std::max(0, m_effect->numOutputs));
    // 1 stands for a plug-in with an editor, 2 for one without.
    storeRelease(h.editorKind, (m_effect->flags & vst2::effFlagsHasEditor) != 0 ? 1 : 2);
}

void Vst2Instance::updateLatency()
{
    if (m_block == nullptr || m_effect == nullptr)
        return;
    const std::int32_t latency = std::max(0, m_effect->initialDelay);
    // The exchange compares and records in one step, so when two threads report the same new
    // latency only one of them publishes it.
    if (m_reportedLatency.exchange(latency) == latency)
        return;
    storeRelease(m_block->header.latency, latency);
    incrementShared(m_block->header.latencySeq);
}

// Undoes load in reverse. The editor goes first, while the plug-in can still answer effEditClose.
void Vst2Instance::unload()
{
    hideEditor();
    if (m_effect != nullptr && m_effect->dispatcher != nullptr) {
        dispatch(vst2::effStopProcess);
        dispatch(vst2::effMainsChanged, 0, 0);
        dispatch(vst2::effClose);
    }
    // The plug-in frees its effect during effClose, so the pointer is dropped; the module follows
    // last, because the dispatcher's code lives in it.
    m_effect = nullptr;
    m_module.close();
}

// Works from the transport values that process took from its slot. The returned pointer leads to a
// member that the next call overwrites.
vst2::VstTimeInfo* Vst2Instance::fillTimeInfo()
{
    const double t = tempo > 0 ? tempo : 120.0;
    // A negative ppqPosition means that none was given, and the position is derived from the
    // samples: 88200 samples at 44100 and tempo 120 are 2 s * 2 = 4 quarter notes.
    double q = 0;
    if (ppqPosition >= 0)
        q = ppqPosition;
    else if (m_sampleRate > 0)
        q = samplePosition / m_sampleRate * (t / 60.0);
    // Bar length in quarter notes: 6/8 gives 4 / 8 * 6 = 3. Without a given position, q = 7.5 then
    // puts the bar start at floor(7.5 / 3) * 3 = 6.
    const double barLength =
        timeSigDenominator == 0 ? 4.0 : 4.0 / timeSigDenominator * timeSigNumerator;
    std::memset(&m_timeInfo, 0, sizeof m_timeInfo);
    m_timeInfo.samplePos = samplePosition;
    m_timeInfo.sampleRate = m_sampleRate;
    m_timeInfo.ppqPos = q;
    m_timeInfo.tempo = t;
    m_timeInfo.barStartPos = ppqPosition >= 0 ? barStartPpq : (barLength > 0 ? std::floor(q / barLength) * barLength : 0);
    m_timeInfo.timeSigNumerator = timeSigNumerator;
    m_timeInfo.timeSigDenominator = timeSigDenominator;
    std::int32_t flags = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid | vst2::kVstTimeSigValid;
    if (playing != 0)
        flags |= vst2::kVstTransportPlaying;
    // Only the first query after a start or stop carries the changed flag, since the reported
    // state is updated at once.
    if (playing != playingReported) {
        flags |= vst2::kVstTransportChanged;
        playingReported = playing;
    }
    m_timeInfo.flags = flags;
    return &m_timeInfo;
}

// Called by the plug-in, possibly from inside entry, process or an editor call, so the cases that
// need the instance allow for none.
vst2::VstIntPtr Vst2Instance::vst2HostCallback(vst2::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                               vst2::VstIntPtr value, void* ptr, float opt)
{
    Vst2Instance* self = instanceOf(effect);
    switch (opcode) {
    case vst2::audioMasterAutomate:
        // Suppressed while the host itself sets parameters, so its own changes are not reported
        // back as the user's edits.
        if (self != nullptr && self->m_suppressAutomation.load() == 0 && self->m_block != nullptr) {
            if (index >= 0) {
                // Stored one higher than the index, so parameter 0 appears as 1. A negative index
                // raises only editSeq.
                storeRelease(self->m_block->header.lastTouched, index + 1);
                pushEditReport(self->m_block->edits, static_cast<std::uint32_t>(index), opt);
            }
            incrementShared(self->m_block->header.editSeq);
        }
        return 0;
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetTime:
        // The VST2 callback returns the time info's address as its integer result.
        return self == nullptr ? 0 : reinterpret_cast<vst2::VstIntPtr>(self->fillTimeInfo());
    case vst2::audioMasterIOChanged:
        if (self != nullptr) {
            self->updateLatency();
            self->writeIoCounts();
        }
        return 1;
    case vst2::audioMasterSizeWindow:
        if (self != nullptr) {
            // Width comes in index and height in value. The size is only recorded and published
            // here; no window is resized.
            self->m_editorWidth = index;
            self->m_editorHeight = static_cast<std::int32_t>(value);
            if (self->m_block != nullptr) {
                Vst2Header& h = self->m_block->header;
                storeRelease(h.editorWidth, std::max(0, index));
                storeRelease(h.editorHeight, std::max<std::int32_t>(0, static_cast<std::int32_t>(value)));
                incrementShared(h.editorSizeSeq);
            }
        }
        return 1;
    case vst2::audioMasterGetSampleRate:
        return self == nullptr ? 44100 : self->m_sampleRate;
    case vst2::audioMasterGetBlockSize:
        return self == nullptr ? 2048 : self->m_maxBlock;
    case vst2::audioMasterGetVendorString:
        if (ptr == nullptr)
            return 0;
        copyBounded(ptr, "Morvellan");
        return 1;
    case vst2::audioMasterGetProductString:
        if (ptr == nullptr)
            return 0;
        copyBounded(ptr, "MorvellanPluginHostVST2");
        return 1;
    case vst2::audioMasterGetVendorVersion:
        return 2;
    case vst2::audioMasterCanDo: {
        if (ptr == nullptr)
            return 0;
        const char* text = static_cast<const char*>(ptr);
        // An exact match with a listed ability gives 1; any other text gives 0.
        for (const char* can : {"sendVstEvents", "sendVstMidiEvents", "sendVstTimeInfo", "sizeWindow", "startStopProcess"})
            if (std::strcmp(text, can) == 0)
                return 1;
        return 0;
    }
    case vst2::audioMasterGetLanguage:
        return 1;
    default:
        return 0;
    }
}

// Handles one slot in the order transport, events, parameters, audio. m_effect must be set, as it
// is used here without a check.
void Vst2Instance::process(Vst2SharedBlock& block, Vst2Slot& slot)
{
    // Capped, because the slot and scratch buffers hold no more than kVst2SlotFrames per channel.
    const std::uint32_t frames = std::min<std::uint32_t>(slot.frames, kVst2SlotFrames);
    // Raised before pauseRequest is read, while pause() raises its flag before reading this one.
    // So at least one side sees the other; in the opposite order both could go ahead together.
    inProcess.exchange(1);
    if (pauseRequest.load() != 0) {
        inProcess.exchange(0);
        // While paused the plug-in is left alone and the slot gets silence; its events are not
        // delivered and the parameter ring stays unread.
        for (auto& ch : slot.output)
            std::fill_n(ch, frames, 0.0f);
        return;
    }
    Vst2Header& h = block.header;
    tempo = slot.tempo;
    samplePosition = slot.songFrame;
    playing = slot.playing != 0 ? 1 : 0;
    ppqPosition = slot.ppqPos;
    barStartPpq = slot.barStartPpq;
    const std::int32_t num = loadAcquire(h.timeSigNumerator);
    const std::int32_t den = loadAcquire(h.timeSigDenominator);
    timeSigNumerator = num == 0 ? 4 : num;
    timeSigDenominator = den == 0 ? 4 : den;

    // Events.
    m_events.numEvents = 0;
    m_events.reserved = 0;
    const std::uint32_t count = std::min<std::uint32_t>(slot.eventCount, kVst2SlotEvents);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Vst2SlotEvent& e = slot.events[i];
        vst2::VstMidiEvent& m = m_midi[m_events.numEvents];
        std::memset(&m, 0, sizeof m);
        m.type = vst2::kVstMidiType;
        m.byteSize = 24;
        // Keeps the offset inside the block: with 64 frames, 100 becomes 63 and -3 becomes 0. An
        // empty block is handled apart, because clamp needs an upper bound that is not below the
        // lower one.
        m.deltaFrames = frames == 0 ? 0 : std::clamp<std::int32_t>(e.frameOffset, 0, static_cast<std::int32_t>(frames) - 1);
        m.midiData[0] = static_cast<char>(e.bytes[0]);
        m.midiData[1] = static_cast<char>(e.bytes[1]);
        m.midiData[2] = static_cast<char>(e.bytes[2]);
        // The list holds pointers into m_midi, so both are members and outlast the dispatch call.
        m_events.events[m_events.numEvents++] = reinterpret_cast<vst2::VstEvent*>(&m);
    }
    // VST2 expects a block's events before the process call they belong to.
    if (m_events.numEvents > 0 && m_effect->dispatcher != nullptr)
        dispatch(vst2::effProcessEvents, 0, 0, &m_events);

    // Parameter changes from the ring.
    const std::uint8_t savedSuppress = m_suppressAutomation.exchange(1);
    const std::int32_t numParams = std::max(0, m_effect->numParams);
    std::uint32_t read = loadAcquire(h.paramRead);
    // The write count is read anew each turn, so entries added meanwhile are applied too. All
    // changes take effect at the start of the block.
    while (read != loadAcquire(h.paramWrite)) {
        const Vst2ParamEntry e = h.paramRing[read % kVst2ParamRing];
        ++read;
        // The entry has been copied, so its place is given back to the writer before the plug-in
        // is called. An entry with an index out of range is used up without effect.
        storeRelease(h.paramRead, read);
        if (m_effect->setParameter != nullptr && e.index >= 0 && e.index < numParams)
            m_effect->setParameter(m_effect, e.index, static_cast<float>(e.value));
    }
    m_suppressAutomation.store(savedSuppress);

    // Buffers.
    // Only the channels the parent filled and reads: inputs beyond those read silence,
    // and of the outputs it reads only those the plug-in does not write are cleared.
    const auto filled = static_cast<int>(slot.channels & 0xFFFFu);
    // The low 16 bits count the inputs filled, the high 16 the outputs read: 0x00020001 is one
    // input and two outputs. A value of 0 means all of the slot's channels.
    const auto wanted = static_cast<int>(slot.channels >> 16);
    const int inputsFilled = slot.channels == 0 ? kVst2SlotInputs : std::min(filled, kVst2SlotInputs);
    const int outputsRead = slot.channels == 0 ? kVst2SlotOutputs : std::min(wanted, kVst2SlotOutputs);
    // A plug-in with more channels than the slot still finds valid pointers, up to 128 each way.
    float* inputs[128];
    float* outputs[128];
    // Cleared for each block, so nothing a plug-in may have written into its inputs is heard
    // later.
    std::fill_n(scratchIn, frames, 0.0f);
    for (int c = 0; c < 128; ++c) {
        inputs[c] = c < inputsFilled ? slot.input[c] : scratchIn;
        outputs[c] = c < kVst2SlotOutputs ? slot.output[c] : scratchOut;
    }
    // processReplacing overwrites its outputs, so those need no clearing. With 1 plug-in output
    // and 2 read, only channel 1 is cleared. The older process adds to its outputs, so written is
    // 0 there and every output read is cleared first.
    const int written = m_effect->processReplacing != nullptr ? std::clamp(m_effect->numOutputs, 0, kVst2SlotOutputs) : 0;
    for (int c = written; c < outputsRead; ++c)
        std::fill_n(slot.output[c], frames, 0.0f);
    if (m_effect->processReplacing != nullptr)
        m_effect->processReplacing(m_effect, inputs, outputs, static_cast<std::int32_t>(frames));
    else if (m_effect->process != nullptr)
        m_effect->process(m_effect, inputs, outputs, static_cast<std::int32_t>(frames));
    else {
        // With neither function the first two inputs pass straight through.
        std::copy_n(inputs[0], frames, slot.output[0]);
        std::copy_n(inputs[1], frames, slot.output[1]);
    }
    // Lowered last, since from here pause() lets another thread use the plug-in.
    inProcess.exchange(0);
}

// Waits for a running block to end, in at most 500 sleeps of 1 ms, then returns either way. The
// caller must clear pauseRequest, which ResumeOnExit does.
void Vst2Instance::pause()
{
    pauseRequest.exchange(1);
    for (int i = 0; i < 500 && inProcess.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

/** Clears the pause flag when the scope ends, also when a fault unwinds past it. */
struct ResumeOnExit
{
    std::atomic<std::uint8_t>& flag;
    ~ResumeOnExit() { flag.exchange(0); }
};

} // namespace

// The test is written as !(rate > 0) so that NaN is refused as well as zero and negative rates.
bool Vst2Instance::setSampleRate(double rate)
{
    if (m_effect == nullptr || m_effect->dispatcher == nullptr || !(rate > 0))
        return false;
    pause();
    ResumeOnExit resume{pauseRequest};
    // The stored rate is rounded to the nearest integer, 47999.6 to 48000, while the plug-in gets
    // the unrounded value as a float.
    m_sampleRate = static_cast<std::int32_t>(rate + 0.5);
    // The plug-in is stopped and switched off around the change and started again after it, and
    // its latency is read anew, as it may depend on the rate.
    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
    updateLatency();
    return true;
}

// Takes the plug-in's own chunk when it supports chunks, otherwise builds a list of its parameter
// values. setState reads both forms.
bool Vst2Instance::getState(std::vector<std::uint8_t>& out)
{
    out.clear();
    if (m_effect == nullptr)
        return false;
    pause();
    ResumeOnExit resume{pauseRequest};
    if ((m_effect->flags & vst2::effFlagsProgramChunks) != 0 && m_effect->dispatcher != nullptr) {
        void* data = nullptr;
        // Index 0 asks for the whole bank, not just the current program.
        const vst2::VstIntPtr n = dispatch(vst2::effGetChunk, 0, 0, &data);
        if (n < 1 || data == nullptr)
            return false;
        // The chunk's memory belongs to the plug-in, so it is copied before any other call is
        // made.
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.assign(p, p + n);
        return true;
    }
    if (m_effect->getParameter == nullptr)
        return false;
    const std::uint32_t n = static_cast<std::uint32_t>(std::max(0, m_effect->numParams));
    // Layout: the tag, a 32-bit count, then one float per parameter in the machine's byte order; 3
    // parameters take 8 + 12 = 20 bytes.
    out.resize(8 + 4 * static_cast<std::size_t>(n));
    std::memcpy(out.data(), "MPF0", 4);
    std::memcpy(out.data() + 4, &n, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float v = m_effect->getParameter(m_effect, static_cast<std::int32_t>(i));
        std::memcpy(out.data() + 8 + 4 * i, &v, 4);
    }
    return true;
}

// The leading tag decides the form, before the plug-in's chunk flag is looked at. Other bytes are
// accepted only by a plug-in with chunk support.
bool Vst2Instance::setState(const std::uint8_t* bytes, std::size_t count)
{
    if (m_effect == nullptr || bytes == nullptr || count == 0)
        return false;
    pause();
    ResumeOnExit resume{pauseRequest};
    const std::uint8_t savedSuppress = m_suppressAutomation.exchange(1);
    // Declared after resume and therefore destroyed before it, so reporting is back to its former
    // setting before audio processing may continue.
    struct RestoreSuppress
    {
        std::atomic<std::uint8_t>& flag;
        std::uint8_t value;
        ~RestoreSuppress() { flag.store(value); }
    } restore{m_suppressAutomation, savedSuppress};
    if (count >= 8 && std::memcmp(bytes, "MPF0", 4) == 0) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes + 4, 4);
        // Computed in 64 bits: a count of 0x40000000 would make 4 * n wrap to 0 in 32 bits and let
        // a short buffer pass.
        if (count < 8 + 4 * static_cast<std::uint64_t>(n) || m_effect->setParameter == nullptr)
            return false;
        // Surplus values are ignored, and parameters beyond a shorter list keep their present
        // values.
        const std::uint32_t limit = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(std::max(0, m_effect->numParams)));
        for (std::uint32_t i = 0; i < limit; ++i) {
            float v = 0;
            std::memcpy(&v, bytes + 8 + 4 * i, 4);
            m_effect->setParameter(m_effect, static_cast<std::int32_t>(i), v);
        }
        return true;
    }
    if ((m_effect->flags & vst2::effFlagsProgramChunks) != 0 && m_effect->dispatcher != nullptr) {
        // The plug-in is switched off while it takes the chunk and on again afterwards.
        dispatch(vst2::effMainsChanged, 0, 0);
        dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(count), const_cast<std::uint8_t*>(bytes));
        dispatch(vst2::effMainsChanged, 0, 1);
        return true;
    }
    return false;
}

bool Vst2Instance::buildParameterList(std::string& out)
{
    out.clear();
    if (m_effect == nullptr)
        return false;
    const std::int32_t n = std::max(0, m_effect->numParams);
    for (std::int32_t i = 0; i < n; ++i) {
        char name[256];
        // Cleared first, so a plug-in that writes nothing yields an empty name.
        std::memset(name, 0, sizeof name);
        dispatch(vst2::effGetParamName, i, 0, name);
        name[255] = '\0';
        // Tabs and line breaks separate the fields and lines of the list, so a name must not
        // contain them. An entry looks like 0.500000, a tab, then the name.
        for (char& c : name)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        const float v = m_effect->getParameter != nullptr ? m_effect->getParameter(m_effect, i) : 0.0f;
        char line[600];
        int len = std::snprintf(line, sizeof line, "%.6f\t%s\n", static_cast<double>(v), name);
        if (len < 0)
            continue;
        len = std::min(len, 319);
        out.append(line, static_cast<std::size_t>(len));
    }
    return true;
}

// The idle calls go out only while the editor is open; a closed editor makes this a no-op.
void Vst2Instance::idle()
{
    if (m_editorOpen == 0)
        return;
    dispatch(vst2::effEditIdle);
    dispatch(vst2::effIdle);
}

} // namespace morvellan::vst2host
