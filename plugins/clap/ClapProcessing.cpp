// CLAP audio processing: port layout and buffers, the event ring and its conversion
// into CLAP input events, the transport, process calls and the instrument bus.
// Nothing on the audio path allocates: buffers are made at activation, event lists
// are fixed per-thread arrays.

#include "plugins/clap/ClapInternal.h"

#include "engine/ClapEngineHooks.h"
#include "engine/MvpEngineHooks.h"
#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvellan::plugins {

using namespace clapdetail;

namespace {

constexpr double kTimeFactor = 2147483648.0; // CLAP_BEATTIME_FACTOR, CLAP_SECTIME_FACTOR
constexpr std::uint32_t kPerfBit = 16;        // this back end's bit in the performance flags

// Serialises the threads that queue events, for all instances at once. The reading side in
// buildInputEvents never takes it, so the audio path does not wait here.
std::mutex gEventMutex;
// Written by setTransport and setBlockPosition and read while a block is prepared. The relaxed
// atomics carry single values and order nothing else, so the host has to set them before it starts
// the block they describe.
std::atomic<double> gTempo{120.0};
std::atomic<double> gPosition{0.0};
std::atomic<bool> gPlaying{false};
std::atomic<std::int64_t> gBlockStart{0};
std::atomic<std::int32_t> gBlockFrames{0};

// Each thread reuses one list for all the plugins it runs, which works because buildInputEvents
// resets the count at the start of every build.
thread_local ClapInputEventList tProcessEvents;
thread_local ClapInputEventList tFlushEvents;

// A list that reports no events, handed to the plugin for the extra first block in process so that
// real events wait for the block after it.
std::uint32_t emptySize(const clap_input_events_t*) { return 0; }
const clap_event_header_t* emptyGet(const clap_input_events_t*, std::uint32_t) { return nullptr; }
const clap_input_events_t kEmptyEvents = {nullptr, &emptySize, &emptyGet};

std::uint32_t listSize(const clap_input_events_t* list)
{
    return static_cast<const ClapInputEventList*>(list->ctx)->count;
}
const clap_event_header_t* listGet(const clap_input_events_t* list, std::uint32_t index)
{
    auto* l = static_cast<const ClapInputEventList*>(list->ctx);
    // The slots are raw bytes. Each push helper writes a struct that begins with its header, so a
    // slot can be handed out as a header pointer; an index past the count gives null.
    return index < l->count ? reinterpret_cast<const clap_event_header_t*>(l->slots[index]) : nullptr;
}

// push refuses anything larger than a slot and its callers then drop the event without notice, so
// an event struct that outgrows the slot has to stop the build here.
static_assert(sizeof(clap_event_param_value_t) <= ClapInputEventList::kSlotBytes);
static_assert(sizeof(clap_event_note_expression_t) <= ClapInputEventList::kSlotBytes);
static_assert(sizeof(clap_event_note_t) <= ClapInputEventList::kSlotBytes);
static_assert(sizeof(clap_event_midi_t) <= ClapInputEventList::kSlotBytes);
static_assert(sizeof(clap_event_transport_t) == 104);

void header(clap_event_header_t& h, std::size_t size, std::uint32_t time, std::uint16_t type)
{
    h.size = static_cast<std::uint32_t>(size);
    h.time = time;
    h.space_id = CLAP_CORE_EVENT_SPACE_ID;
    h.type = type;
    h.flags = 0;
}

// Like the other push helpers, this one drops the event when the list is full and reports nothing
// to the caller.
void pushMidi(ClapInputEventList& list, std::uint32_t time, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    auto* e = static_cast<clap_event_midi_t*>(list.push(sizeof(clap_event_midi_t)));
    if (!e)
        return;
    header(e->header, sizeof *e, time, CLAP_EVENT_MIDI);
    e->port_index = 0;
    e->data[0] = b0;
    e->data[1] = b1;
    e->data[2] = b2;
}

void pushNote(ClapInputEventList& list, std::uint16_t type, std::uint32_t time, int key, double velocity)
{
    auto* e = static_cast<clap_event_note_t*>(list.push(sizeof(clap_event_note_t)));
    if (!e)
        return;
    header(e->header, sizeof *e, time, type);
    // In CLAP, -1 is the wildcard. With no note id the plugin matches by port, channel and key,
    // and a key of -1 in a note-off addresses every key on that channel.
    e->note_id = -1;
    e->port_index = 0;
    e->channel = 0;
    e->key = static_cast<std::int16_t>(key);
    e->velocity = velocity;
}

void pushExpression(ClapInputEventList& list, std::uint32_t time, std::int32_t expression, int port, int channel,
                    int key, double value)
{
    auto* e = static_cast<clap_event_note_expression_t*>(list.push(sizeof(clap_event_note_expression_t)));
    if (!e)
        return;
    header(e->header, sizeof *e, time, CLAP_EVENT_NOTE_EXPRESSION);
    e->expression_id = expression;
    e->note_id = -1;
    e->port_index = static_cast<std::int16_t>(port);
    e->channel = static_cast<std::int16_t>(channel);
    e->key = static_cast<std::int16_t>(key);
    e->value = value;
}

void pushParam(ClapInputEventList& list, std::uint32_t time, std::uint32_t paramId, double value)
{
    auto* e = static_cast<clap_event_param_value_t*>(list.push(sizeof(clap_event_param_value_t)));
    if (!e)
        return;
    header(e->header, sizeof *e, time, CLAP_EVENT_PARAM_VALUE);
    e->param_id = paramId;
    // The cookie is an optional shortcut for the plugin, which must look the parameter up by id
    // when it is null. The -1 fields below make the value apply globally instead of to one note.
    e->cookie = nullptr;
    e->note_id = -1;
    e->port_index = -1;
    e->channel = -1;
    e->key = -1;
    e->value = value;
}

// Keeps one bad sample from spreading through the mix: infinities, NaNs and magnitudes under
// 1e-18, denormals included, become exact zero.
void clean(float* buf, std::uint32_t frames)
{
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &buf[i], 4);
        // An exponent field of all ones means infinity or NaN. Testing the bits finds both at
        // once, without relying on how floating-point comparisons treat NaN.
        if ((bits & 0x7F800000u) == 0x7F800000u || std::fabs(buf[i]) < 1e-18f)
            buf[i] = 0.0f;
    }
}

// Fills the transport for the start of the block. The engine's musical position is used when it
// was computed for exactly this sample position; otherwise bars and beats are derived from the
// current tempo and time signature.
void fillTransport(clap_event_transport_t& t)
{
    std::memset(&t, 0, sizeof t);
    header(t.header, sizeof t, 0, CLAP_EVENT_TRANSPORT);
    const bool playing = gPlaying.load(std::memory_order_relaxed);
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0);
    const double rate = hostSampleRate();
    const double position = gPosition.load(std::memory_order_relaxed);
    const double seconds = rate > 0 ? position / rate : 0.0;
    t.song_pos_seconds = static_cast<clap_sectime>(seconds * kTimeFactor);
    const double tempoIn = gTempo.load(std::memory_order_relaxed);
    // Falls back to 120 so that the beat position below and the tempo reported to the plugin are
    // always derived from a positive value.
    const double tempo = tempoIn > 0 ? tempoIn : 120.0;
    t.tempo = tempo;

    double beats, barStart;
    std::int32_t bar, num, den;
    const engine::BlockMusicalPosition mp = engine::blockMusicalPosition();
    if (mp.samplePosition == position) {
        beats = mp.beats;
        barStart = mp.barStartBeats;
        bar = mp.barNumber;
        num = mp.numerator;
        den = mp.denominator;
    } else {
        // Example: sample 96000 at 48000 Hz and tempo 120 is 2 seconds, so 4 beats. In 4/4 that
        // gives bar 1 with its start at beat 4.
        beats = seconds * tempo / 60.0;
        engine::projectTimeSignature(num, den);
        if (num < 1)
            num = 4;
        if (den < 1)
            den = 4;
        // Beats are quarter notes, so 6/8 gives a bar of 6 * 4 / 8 = 3 beats. The checks above
        // keep the divisor and the length positive.
        const double barLength = num * 4.0 / den;
        // The small offset puts a position that rounding left just short of a bar line, such as
        // beat 3.9999999999 in 4/4, into the bar it belongs to. floor rather than truncation sends
        // negative positions to bar -1 and below.
        bar = static_cast<std::int32_t>(std::floor(beats / barLength + 1e-9));
        barStart = bar * barLength;
    }
    t.song_pos_beats = static_cast<clap_beattime>(beats * kTimeFactor);
    t.bar_start = static_cast<clap_beattime>(barStart * kTimeFactor);
    t.bar_number = bar;
    t.tsig_num = static_cast<std::uint16_t>(num);
    t.tsig_denom = static_cast<std::uint16_t>(den);
}

} // namespace

// The interface points back to this object, so a list must stay at its address once it is set up.
void ClapInputEventList::setUp()
{
    iface.ctx = this;
    iface.size = &listSize;
    iface.get = &listGet;
    ready = true;
}

// Hands out the next slot, zeroed so that fields a caller leaves alone do not keep data from an
// earlier block. Slots are delivered in push order and CLAP wants events sorted by time, so
// callers must push with times that never go backwards.
void* ClapInputEventList::push(std::size_t size)
{
    if (count >= kSlots || size > kSlotBytes)
        return nullptr;
    void* slot = slots[count++];
    std::memset(slot, 0, kSlotBytes);
    return slot;
}

// Reads the plugin's ports, chooses the main and side-chain ports, lists the extra output pairs
// and builds the buffers process works on. It allocates and replaces those buffers, so it must not
// overlap a process call on the same instance.
void ClapInstance::configurePorts()
{
    inChannels.clear();
    outChannels.clear();
    auxRoutes.clear();
    mainInput = mainOutput = sidechainInput = -1;
    std::vector<std::string> outNames;

    const std::uint32_t nIn = audioPorts && audioPorts->count ? audioPorts->count(plugin, true) : 0;
    std::int32_t candidate = -1;
    for (std::uint32_t i = 0; i < nIn; ++i) {
        clap_audio_port_info_t info;
        std::memset(&info, 0, sizeof info);
        if (audioPorts->get && audioPorts->get(plugin, i, true, &info)) {
            inChannels.push_back(info.channel_count);
            if (mainInput < 0 && (info.flags & CLAP_AUDIO_PORT_IS_MAIN)) {
                mainInput = static_cast<std::int32_t>(i);
                // Skipping the rest of the loop body keeps the main port from becoming the
                // side-chain candidate, which is the first port that is not main.
                continue;
            }
        } else {
            // A port that cannot be described still needs an entry, because the channel lists are
            // indexed by port number. It is taken as stereo.
            inChannels.push_back(2);
        }
        if (candidate < 0)
            candidate = static_cast<std::int32_t>(i);
    }
    // A first port taken as main by default cannot also be the side-chain.
    if (mainInput < 0 && nIn > 0) {
        mainInput = 0;
        // With two unflagged inputs the loop above left the candidate at 0; it is cleared here and
        // the search below moves it to 1. With a single input it stays -1 and there is no
        // side-chain.
        if (candidate == 0)
            candidate = -1;
        for (std::uint32_t i = 1; i < nIn && candidate < 0; ++i)
            candidate = static_cast<std::int32_t>(i);
    }

    const std::uint32_t nOut = audioPorts && audioPorts->count ? audioPorts->count(plugin, false) : 0;
    for (std::uint32_t i = 0; i < nOut; ++i) {
        clap_audio_port_info_t info;
        std::memset(&info, 0, sizeof info);
        if (audioPorts->get && audioPorts->get(plugin, i, false, &info)) {
            outChannels.push_back(info.channel_count);
            // The length is bounded by the array size in case the plugin filled the name without a
            // terminator.
            outNames.emplace_back(info.name, strnlen(info.name, CLAP_NAME_SIZE));
            if (mainOutput < 0 && (info.flags & CLAP_AUDIO_PORT_IS_MAIN))
                mainOutput = static_cast<std::int32_t>(i);
        } else {
            outChannels.push_back(2);
            outNames.emplace_back();
        }
    }
    if (mainOutput < 0 && nOut > 0)
        mainOutput = 0;

    sidechainInput = candidate;
    if (sidechainInput < 0 && nIn >= 2)
        sidechainInput = mainInput == 0 ? 1 : 0;

    // A plugin without output ports is given one stereo port, so mainOutput is a valid index from
    // here on.
    if (outChannels.empty()) {
        outChannels.push_back(2);
        outNames.emplace_back();
        mainOutput = 0;
    }

    for (std::size_t p = 0; p < outChannels.size(); ++p) {
        const std::string portName = outNames[p].empty() ? "Out " + std::to_string(p + 1) : outNames[p];
        const std::int32_t channels = static_cast<std::int32_t>(outChannels[p]);
        // The first two channels of the main port are the normal output, so its routes begin at
        // channel 2; other ports start at 0. A six-channel main port called "Main" yields "Main
        // 3-4" and "Main 5-6", and a port with an odd count ends in a mono route.
        for (std::int32_t c = static_cast<std::int32_t>(p) == mainOutput ? 2 : 0;
             c < channels && auxRoutes.size() < static_cast<std::size_t>(ClapHost::kMaxAuxRoutes); c += 2) {
            ClapAuxRoute r;
            r.port = static_cast<std::int32_t>(p);
            r.firstChannel = c;
            r.channelCount = std::min(2, channels - c);
            if (channels <= 2)
                r.name = portName;
            else {
                r.name = portName + " " + std::to_string(c + 1);
                if (r.channelCount == 2)
                    r.name += "-" + std::to_string(c + 2);
            }
            auxRoutes.push_back(std::move(r));
        }
    }

    // Gives each port one block of storage with kMaxFrames samples per channel, plus pointers into
    // it. The vectors get their final size before any pointer is taken, and resizing the storage
    // later would leave those pointers dangling.
    auto makeBuffers = [](const std::vector<std::uint32_t>& counts, std::vector<ClapPortBuffer>& buffers,
                          std::vector<clap_audio_buffer_t>& clap) {
        buffers.assign(counts.size(), ClapPortBuffer{});
        clap.assign(counts.size(), clap_audio_buffer_t{});
        for (std::size_t p = 0; p < counts.size(); ++p) {
            // At least one channel is made even for a port that reports none, since process may
            // read channel 0.
            const std::uint32_t ch = std::max<std::uint32_t>(1, counts[p]);
            buffers[p].storage.assign(static_cast<std::size_t>(ch) * ClapHost::kMaxFrames, 0.0f);
            buffers[p].channels.resize(ch);
            for (std::uint32_t k = 0; k < ch; ++k)
                buffers[p].channels[k] = buffers[p].storage.data() + static_cast<std::size_t>(k) * ClapHost::kMaxFrames;
            clap[p].data32 = buffers[p].channels.data();
            clap[p].data64 = nullptr;
            clap[p].channel_count = ch;
            clap[p].latency = 0;
            clap[p].constant_mask = 0;
        }
    };
    makeBuffers(inChannels, inBuffers, inClap);
    makeBuffers(outChannels, outBuffers, outClap);
}

// Turns pending parameter values and the due part of the ring into a time-ordered event list, and
// leaves later events queued. It is the reading side of the ring and moves readIndex, so only one
// thread at a time may run it for an instance.
void ClapInstance::buildInputEvents(ClapInputEventList& list, std::uint32_t frames, bool allNotesOff)
{
    if (!list.ready)
        list.setUp();
    list.count = 0;
    // Goes first at time 0, so it ends notes from earlier blocks without cutting those that start
    // in this one.
    if (allNotesOff) {
        // 0xB0 with controller 0x7B (123) is the MIDI message All Notes Off on channel 1.
        if (notesAsMidi)
            pushMidi(list, 0, 0xB0, 0x7B, 0x00);
        else
            pushNote(list, CLAP_EVENT_NOTE_OFF, 0, -1, 0.0);
    }
    // Pending values precede the ring's events, so a queued change to the same parameter comes
    // later in the list and wins.
    for (int i = 0; i < pendingCount; ++i)
        pushParam(list, 0, pending[i].id, pending[i].value);
    pendingCount = 0;

    // Pairs with the release store in queueEvent, so every record below w is completely written.
    // Events queued after this load wait for the next build.
    const std::uint32_t w = writeIndex.load(std::memory_order_acquire);
    std::uint32_t r = readIndex.load(std::memory_order_relaxed);
    if (r == w)
        return;
    const std::int64_t blockStart = gBlockStart.load(std::memory_order_relaxed);
    const std::int64_t blockEnd = blockStart + frames;
    const std::int32_t generation = noteGeneration.load(std::memory_order_relaxed);
    // Time of the latest note-off per key in this block, with -1 for none. The note-on case uses
    // it to keep a repeated note apart from its release.
    std::int64_t lastOff[128];
    std::fill(std::begin(lastOff), std::end(lastOff), -1);
    // Time of the last event placed. It only grows, which is what keeps the list sorted.
    std::int64_t t = 0;
    ClapEventRecord kept[ClapHost::kRingSize];
    std::uint32_t keptCount = 0;
    const bool perf = engine::performanceLogOn();
    engine::PerformanceStats& stats = engine::performanceStats();

    for (; r != w; ++r) {
        const ClapEventRecord e = ring[r % ClapHost::kRingSize];
        // Notes queued before the last bumpNoteGeneration are dropped here. Note-offs are not
        // tested, so notes that are already sounding still get their release.
        if ((e.kind == kClapNoteOn || e.kind == kClapNoteExpression) && e.generation != generation) {
            if (perf)
                stats.staleNoteOnsDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Frame 0 marks a live event, due at once. With a block start of 48000 and 512 frames, an
        // event at 48512 is held back, one at 48100 lands at offset 100, and a late one at 47990
        // lands at 0.
        if (e.frame != 0 && e.frame >= blockEnd) {
            kept[keptCount++] = e;
            continue;
        }
        std::int64_t offset = e.frame > blockStart ? e.frame - blockStart : 0;
        if (offset > static_cast<std::int64_t>(frames) - 1)
            offset = static_cast<std::int64_t>(frames) - 1;
        // Queue order wins over frame order: if an event at offset 300 is followed by one at 100,
        // both go out at 300 and their sequence is kept.
        t = std::max(t, offset);
        const std::uint32_t time = static_cast<std::uint32_t>(t);
        switch (e.kind) {
        case kClapNoteOff:
            if (notesAsMidi)
                pushMidi(list, time, 0x80, e.data1, 0);
            else
                pushNote(list, CLAP_EVENT_NOTE_OFF, time, e.data1, 0.0);
            lastOff[e.data1 & 127] = t;
            if (perf) {
                stats.noteOffs.fetch_add(1, std::memory_order_relaxed);
                stats.backendsWithEvents.fetch_or(kPerfBit, std::memory_order_relaxed);
                // Taking the stored frame and leaving 0 makes each note-on count for one length
                // only; 0 means no start is on record.
                const std::int64_t on = stats.lastNoteOnFrame[e.data1 & 127].exchange(0, std::memory_order_relaxed);
                if (on != 0)
                    engine::recordNoteLength(blockStart + t - on);
            }
            break;
        case kClapNoteOn: {
            const std::int64_t off = lastOff[e.data1 & 127];
            if (perf) {
                stats.noteOns.fetch_add(1, std::memory_order_relaxed);
                stats.backendsWithEvents.fetch_or(kPerfBit, std::memory_order_relaxed);
                if (off >= 0) {
                    if (t > off)
                        stats.noteOnsAfterOff.fetch_add(1, std::memory_order_relaxed);
                    else
                        stats.backendsWithOnAtOrBeforeOff.fetch_or(kPerfBit, std::memory_order_relaxed);
                    if (t == off)
                        stats.noteOnsAtOff.fetch_add(1, std::memory_order_relaxed);
                    else if (t < off)
                        stats.noteOnsBeforeOff.fetch_add(1, std::memory_order_relaxed);
                }
            }
            // A note-on that meets the note-off of its own key on the same sample moves one sample
            // later, so 100 and 100 become 100 and 101. Later events follow because t itself
            // moves. On the last frame there is no room, and both share the time with the note-off
            // still first.
            if (off == t && t + 1 < static_cast<std::int64_t>(frames))
                ++t;
            const std::uint32_t onTime = static_cast<std::uint32_t>(t);
            if (perf)
                stats.lastNoteOnFrame[e.data1 & 127].store(blockStart + t, std::memory_order_relaxed);
            if (notesAsMidi)
                pushMidi(list, onTime, 0x90, e.data1, e.data2);
            else
                pushNote(list, CLAP_EVENT_NOTE_ON, onTime, e.data1, e.data2 / 127.0);
            break;
        }
        case kClapAllNotesOff:
            if (notesAsMidi)
                pushMidi(list, time, 0xB0, 0x7B, 0x00);
            else
                pushNote(list, CLAP_EVENT_NOTE_OFF, time, -1, 0.0);
            break;
        case kClapPitchBend:
            // Without MIDI input the bend becomes a tuning expression in semitones for all notes.
            // The 14-bit value is centred on 8192 and scaled to two semitones each way: 0 gives
            // -2, 8192 gives 0 and 16383 just under +2.
            if (midiSupported)
                pushMidi(list, time, 0xE0, e.data1, e.data2);
            else
                pushExpression(list, time, CLAP_NOTE_EXPRESSION_TUNING, -1, -1, -1,
                               ((e.data2 * 128 + e.data1) - 8192) / 4096.0);
            break;
        case kClapControlChange:
            // Controllers have no counterpart among the expressions used here, so they are dropped
            // when the plugin takes no MIDI.
            if (midiSupported)
                pushMidi(list, time, 0xB0, e.data1, e.data2);
            break;
        case kClapParamValue:
            pushParam(list, time, e.id, e.value);
            break;
        case kClapNoteExpression:
            // The expression names port 0, channel 0 and the key, the same address pushNote gives
            // its notes, so it reaches the note started there.
            if (!notesAsMidi)
                pushExpression(list, time, static_cast<std::int32_t>(e.id), 0, 0, e.data1, e.value);
            break;
        default:
            break;
        }
    }
    // Held-back events are packed in order right below w. With read index 10, w at 15 and two
    // kept, they go to 13 and 14 and reading resumes at 13. Producers write only from w upward
    // until readIndex moves, so these slots are still the reader's.
    const std::uint32_t first = w - keptCount;
    for (std::uint32_t k = 0; k < keptCount; ++k)
        ring[(first + k) % ClapHost::kRingSize] = kept[k];
    // The release store comes after the copies and hands the slots below first back to queueEvent,
    // which loads this index with acquire.
    readIndex.store(first, std::memory_order_release);
}

// Runs one block: wires the ports, builds transport and events, calls the plugin under guarded,
// then copies and scrubs the output. frames must not exceed kMaxFrames, the size of the port
// buffers. A false result means the output must not be used; it is not cleared on every such path.
bool ClapInstance::process(float* const* in, float* const* out, std::uint32_t frames, float* const* sidechainIn,
                           bool allNotesOff, ClapAuxOutputs* auxOutputs)
{
    if (outClap.empty() || mainOutput < 0)
        return false;
    for (std::size_t p = 0; p < inClap.size(); ++p) {
        float* const* source = nullptr;
        if (static_cast<std::int32_t>(p) == mainInput)
            source = in;
        else if (static_cast<std::int32_t>(p) == sidechainInput)
            source = sidechainIn;
        ClapPortBuffer& b = inBuffers[p];
        // A stereo port with both channels supplied reads the caller's memory directly. The
        // pointers are set again each block because the caller may pass different buffers.
        if (inChannels[p] == 2 && source && source[0] && source[1]) {
            b.direct[0] = source[0];
            b.direct[1] = source[1];
            inClap[p].data32 = b.direct;
        } else {
            inClap[p].data32 = b.channels.data();
            // Other layouts get a copy of up to two channels and silence in the rest. Clearing
            // every block matters, as the storage still holds the previous one.
            for (std::size_t k = 0; k < b.channels.size(); ++k) {
                if (source && k < 2 && source[k])
                    std::memcpy(b.channels[k], source[k], frames * sizeof(float));
                else
                    std::memset(b.channels[k], 0, frames * sizeof(float));
            }
        }
    }
    bool mainDirect = false;
    for (std::size_t p = 0; p < outClap.size(); ++p) {
        ClapPortBuffer& b = outBuffers[p];
        // Here the plugin writes straight into the caller's buffers, and mainDirect makes the copy
        // after the call unnecessary.
        if (static_cast<std::int32_t>(p) == mainOutput && outChannels[p] == 2 && out[0] && out[1]) {
            b.direct[0] = out[0];
            b.direct[1] = out[1];
            outClap[p].data32 = b.direct;
            mainDirect = true;
        } else {
            outClap[p].data32 = b.channels.data();
        }
    }

    clap_event_transport_t transport;
    fillTransport(transport);
    ClapInputEventList& events = tProcessEvents;
    buildInputEvents(events, frames, allNotesOff);

    clap_process_t proc;
    std::memset(&proc, 0, sizeof proc);
    proc.steady_time = steadyTime;
    steadyTime += frames;
    proc.frames_count = frames;
    proc.transport = &transport;
    proc.audio_inputs = inClap.empty() ? nullptr : inClap.data();
    proc.audio_outputs = outClap.data();
    proc.audio_inputs_count = static_cast<std::uint32_t>(inClap.size());
    proc.audio_outputs_count = static_cast<std::uint32_t>(outClap.size());
    proc.in_events = &events.iface;
    proc.out_events = &outEvents;

    auto zeroCaller = [&] {
        if (out[0])
            std::memset(out[0], 0, frames * sizeof(float));
        if (out[1])
            std::memset(out[1], 0, frames * sizeof(float));
    };
    // Checked only after the events were built, so the queue of a quarantined plugin still drains
    // while its output is silent.
    if (quarantined) {
        zeroCaller();
        return false;
    }
    clap_process_status status = CLAP_PROCESS_ERROR;
    const clap_plugin_t* p = plugin;
    if (!guarded([&] {
            // CLAP requires start_processing on the audio thread, so activation only leaves a flag
            // and the first block acts on it. The exchange makes this happen once per request.
            if (startPending.exchange(false)) {
                if (p->start_processing(p))
                    processing = true;
                // A plugin with note input and no audio inputs first runs one block without
                // events. Its output is overwritten by the real call. With 512 frames from time 0,
                // the extra block runs at 0, the real one at 512, and steadyTime ends at 1024.
                if (hasNoteInput && inChannels.empty()) {
                    clap_process_t warm = proc;
                    warm.in_events = &kEmptyEvents;
                    p->process(p, &warm);
                    proc.steady_time = steadyTime;
                    steadyTime += frames;
                }
            }
            status = p->process(p, &proc);
        })) {
        // The call did not complete, so the buffers may be half written. The instance is
        // quarantined and the caller gets silence.
        quarantine(kFaultProcessing);
        zeroCaller();
        return false;
    }
    if (status == CLAP_PROCESS_ERROR)
        return false;

    if (!mainDirect) {
        const ClapPortBuffer& b = outBuffers[static_cast<std::size_t>(mainOutput)];
        if (out[0])
            std::memcpy(out[0], b.channels[0], frames * sizeof(float));
        // A mono main port feeds both sides: the right output repeats channel 0.
        if (out[1])
            std::memcpy(out[1], b.channels[b.channels.size() > 1 ? 1 : 0], frames * sizeof(float));
    }
    if (out[0])
        clean(out[0], frames);
    if (out[1])
        clean(out[1], frames);

    if (auxOutputs) {
        const std::int32_t n = std::min<std::int32_t>(static_cast<std::int32_t>(auxRoutes.size()),
                                                      std::min(auxOutputs->requestedCount, ClapHost::kMaxAuxRoutes));
        for (std::int32_t j = 0; j < n; ++j) {
            float* left = auxOutputs->left[j];
            if (!left)
                continue;
            // Routes are numbered in the order configurePorts made them, and the caller's arrays
            // use the same index. A main port with extra channels is never wired directly, so its
            // own buffers hold all of them.
            const ClapAuxRoute& r = auxRoutes[static_cast<std::size_t>(j)];
            float* const* chans = outClap[static_cast<std::size_t>(r.port)].data32;
            std::memcpy(left, chans[r.firstChannel], frames * sizeof(float));
            clean(left, frames);
            if (float* right = auxOutputs->right[j]) {
                // A mono route is written to both left and right.
                const std::int32_t second = r.channelCount == 2 ? r.firstChannel + 1 : r.firstChannel;
                std::memcpy(right, chans[second], frames * sizeof(float));
                clean(right, frames);
            }
        }
    }
    return true;
}

// Delivers events without rendering audio, for bypassed plugins. Everything due leaves the ring,
// so old notes do not pile up and sound when the bypass ends.
void ClapInstance::flushParams(std::uint32_t frames)
{
    if (!params || !params->flush) {
        // With no way to deliver anything the whole ring is emptied, events meant for later blocks
        // included.
        readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
        pendingCount = 0;
        return;
    }
    ClapInputEventList& list = tFlushEvents;
    buildInputEvents(list, frames, false);
    if (list.count == 0 || quarantined)
        return;
    const clap_plugin_t* p = plugin;
    const clap_plugin_params_t* ext = params;
    if (!guarded([&] { ext->flush(p, &list.iface, &outEvents); }))
        quarantine(kFaultProcessing);
}

// --- Queueing ------------------------------------------------------------------------

bool ClapHost::queueEvent(PluginId id, int kind, int data1, int data2, std::int64_t frame, std::uint32_t paramId,
                          double value)
{
    // An acquired instance must be released on every path, so failures below only leave ok false
    // and fall through to the release at the end.
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return false;
    bool ok = false;
    if (!inst->quarantined) {
        std::lock_guard<std::mutex> lock(gEventMutex);
        const std::uint32_t w = inst->writeIndex.load(std::memory_order_relaxed);
        const std::uint32_t r = inst->readIndex.load(std::memory_order_acquire);
        // The indices count up freely and are reduced only when a slot is addressed, so the
        // unsigned difference is the fill level. When the ring is full the event is refused and
        // the caller gets false.
        if (w - r < kRingSize) {
            ClapEventRecord& e = inst->ring[w % kRingSize];
            e.kind = static_cast<std::uint8_t>(kind);
            e.data1 = static_cast<std::uint8_t>(std::clamp(data1, 0, 127));
            e.data2 = static_cast<std::uint8_t>(std::clamp(data2, 0, 127));
            // Stamped at queueing time, so a later bump makes this event stale if it is a note-on
            // or an expression.
            e.generation = inst->noteGeneration.load(std::memory_order_relaxed);
            e.frame = frame;
            e.id = paramId;
            e.value = value;
            // Published last: the reader may touch the record as soon as it sees the new index.
            inst->writeIndex.store(w + 1, std::memory_order_release);
            ok = true;
        }
    }
    releaseFromAudio(inst);
    return ok;
}

bool ClapHost::noteOnLive(PluginId id, int key, int velocity) { return queueEvent(id, kClapNoteOn, key, velocity, 0, 0, 0); }
bool ClapHost::noteOnSequenced(PluginId id, int key, int velocity, std::int64_t frame)
{
    // A frame of 0 is treated as live, so an event sequenced there plays at once.
    return queueEvent(id, kClapNoteOn, key, velocity, frame, 0, 0);
}
bool ClapHost::noteOffLive(PluginId id, int key) { return queueEvent(id, kClapNoteOff, key, 0, 0, 0, 0); }
bool ClapHost::noteOffSequenced(PluginId id, int key, std::int64_t frame)
{
    return queueEvent(id, kClapNoteOff, key, 0, frame, 0, 0);
}
bool ClapHost::controlChange(PluginId id, int controller, int value)
{
    return queueEvent(id, kClapControlChange, controller, value, 0, 0, 0);
}
bool ClapHost::pitchBend(PluginId id, int value)
{
    // Split into the low and high seven bits, as in a MIDI bend message: 8192 becomes 0 and 64.
    // buildInputEvents joins them again for the tuning expression.
    const int v = std::clamp(value, 0, 16383);
    return queueEvent(id, kClapPitchBend, v % 128, v / 128, 0, 0, 0);
}
bool ClapHost::noteExpression(PluginId id, int key, int type, double value, std::int64_t frame)
{
    // The caller's type 0, 1 or 2 is an index into this table.
    static const std::uint32_t ids[] = {CLAP_NOTE_EXPRESSION_TUNING, CLAP_NOTE_EXPRESSION_PRESSURE,
                                        CLAP_NOTE_EXPRESSION_BRIGHTNESS};
    if (type < 0 || type > 2)
        return false;
    return queueEvent(id, kClapNoteExpression, key, 0, frame, ids[type], value);
}
void ClapHost::allNotesOff(PluginId id) { queueEvent(id, kClapAllNotesOff, 0, 0, 0, 0, 0); }

void ClapHost::bumpNoteGeneration()
{
    // Invalidates waiting note-ons and expressions in all published instances without touching
    // their rings; buildInputEvents discards them when it next reads.
    for (const auto& [id, inst] : publishedEntries())
        inst->noteGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Discards live events and those due before the end of the current block, and keeps later ones. It
// moves readIndex as buildInputEvents does, so the two must not run at once on the same instance.
void ClapHost::dropDueEvents(PluginId id)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return;
    const std::int64_t limit = gBlockStart.load() + gBlockFrames.load();
    const std::uint32_t w = inst->writeIndex.load(std::memory_order_acquire);
    const std::uint32_t r = inst->readIndex.load(std::memory_order_relaxed);
    std::uint32_t keep = w; // next slot to fill, walking down
    // Walks from newest to oldest and packs survivors against w, which keeps their order. With
    // slots 10 to 13 holding due, later, due, later, the survivors end in 12 and 13 and reading
    // resumes at 12. The fill position never falls below the slot being read, so nothing unread is
    // overwritten.
    for (std::uint32_t i = w; i != r;) {
        --i;
        const ClapEventRecord e = inst->ring[i % kRingSize];
        if (e.frame != 0 && e.frame >= limit)
            inst->ring[--keep % kRingSize] = e;
    }
    inst->readIndex.store(keep, std::memory_order_release);
    releaseFromAudio(inst);
}

void ClapHost::setTransport(double rate, double tempo, double positionSamples, bool playing)
{
    // A rate of zero or less leaves the previous sample rate in force.
    if (rate > 0)
        setHostSampleRate(rate);
    gTempo.store(tempo, std::memory_order_relaxed);
    gPosition.store(positionSamples, std::memory_order_relaxed);
    gPlaying.store(playing, std::memory_order_relaxed);
}

void ClapHost::setBlockPosition(std::int64_t blockStartFrame, std::int32_t blockFrames)
{
    gBlockStart.store(blockStartFrame, std::memory_order_relaxed);
    gBlockFrames.store(blockFrames, std::memory_order_relaxed);
}

bool ClapHost::processInChain(PluginId id, float* const* in, float* const* out, std::int32_t frames, bool allNotesOff,
                              float* const* sidechainIn, ClapAuxOutputs* auxOutputs)
{
    // The frame limit protects the port buffers, which hold kMaxFrames samples per channel.
    if (id < kFirstId || id >= kIdLimit || !in || !out || frames < 1 || frames > static_cast<std::int32_t>(kMaxFrames))
        return false;
    markAudioThread();
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return false;
    bool result = false;
    if (inst->plugin && inst->activated) {
        // A bypassed plugin still receives its events, but the result stays false, which tells the
        // caller that no output was produced.
        if (inst->bypassed)
            inst->flushParams(static_cast<std::uint32_t>(frames));
        else
            result = inst->process(in, out, static_cast<std::uint32_t>(frames),
                                   inst->sidechainInput >= 0 ? sidechainIn : nullptr, allNotesOff, auxOutputs);
    }
    releaseFromAudio(inst);
    return result;
}

// Renders each active instrument into the scratch pair and adds it to the bus, so the bus must
// already hold valid samples. Ids in skipIds are left out, and a null list skips none.
void ClapHost::renderInstruments(float* const* bus, float* scratchLeft, float* scratchRight, std::int32_t frames,
                                 const PluginId* skipIds, int skipCount)
{
    if (!bus || !bus[0] || !bus[1] || !scratchLeft || !scratchRight || frames < 1 ||
        frames > static_cast<std::int32_t>(kMaxFrames))
        return;
    markAudioThread();
    for (const auto& [id, entry] : publishedEntries()) {
        bool skip = false;
        for (int i = 0; skipIds && i < skipCount; ++i)
            if (skipIds[i] == id) {
                skip = true;
                break;
            }
        if (skip)
            continue;
        ClapInstance* inst = acquireForAudio(id);
        if (!inst)
            continue;
        if (inst->plugin && inst->isInstrument && inst->activated) {
            if (inst->bypassed) {
                inst->flushParams(static_cast<std::uint32_t>(frames));
            } else {
                std::memset(scratchLeft, 0, static_cast<std::size_t>(frames) * sizeof(float));
                std::memset(scratchRight, 0, static_cast<std::size_t>(frames) * sizeof(float));
                // The same pair serves as input and output, so it is cleared for every instrument;
                // otherwise one could read what the previous one left there.
                float* pair[2] = {scratchLeft, scratchRight};
                if (inst->process(pair, pair, static_cast<std::uint32_t>(frames), nullptr, false, nullptr)) {
                    if (engine::performanceLogOn()) {
                        float peak = 0.0f;
                        for (std::int32_t i = 0; i < frames; ++i)
                            peak = std::max(peak, std::max(std::fabs(scratchLeft[i]), std::fabs(scratchRight[i])));
                        // Capped at 2.0e9 because a larger product would not fit the 32-bit
                        // integer.
                        engine::raiseAtomicMax(engine::performanceStats().peakOutputX1000,
                                               static_cast<std::int32_t>(std::min(peak * 1000.0f, 2.0e9f)));
                    }
                    float l0, r0, l1, r1;
                    if (engine::pluginOutputGains(id, frames, l0, r0, l1, r1)) {
                        // Gains move linearly over the block to avoid steps. From 0 to 1 over 512
                        // frames each sample adds 1/512, the last one uses 511/512, and the end
                        // value is due at the next block's first sample.
                        const float dl = (l1 - l0) / static_cast<float>(frames);
                        const float dr = (r1 - r0) / static_cast<float>(frames);
                        for (std::int32_t i = 0; i < frames; ++i) {
                            bus[0][i] += scratchLeft[i] * l0;
                            bus[1][i] += scratchRight[i] * r0;
                            l0 += dl;
                            r0 += dr;
                        }
                    } else {
                        for (std::int32_t i = 0; i < frames; ++i) {
                            bus[0][i] += scratchLeft[i];
                            bus[1][i] += scratchRight[i];
                        }
                    }
                }
            }
        }
        releaseFromAudio(inst);
    }
}

} // namespace morvellan::plugins
