// Test plug-ins for the CLAP host, built as .clap modules from this one source:
//   TESTCLAP_SYNTH  - a small sine instrument, a MIDI-only instrument, an effect,
//                     a note effect without audio inputs, a descriptor without a name
//   TESTCLAP_FAULT  - plug-ins that fault in init, process, state load or activate;
//                     the entry's init faults while TESTCLAP_ENTRY_FAULT is set
//   TESTCLAP_V0     - a module that declares CLAP major version 0
// The MIDI instrument's X11 editor sounds while pressed: a left press inside it
// starts a note (A4), the release stops it.

#include "TestClapProbe.h"

#include "plugins/clap/ClapDeclarations.h"

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/latency.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Builds small CLAP plug-ins that a test steers through one probe per module and that write down
// there what the host did. The entry hands out the factory, fCreate makes a Plug for a descriptor
// id, and plugin_data leads the C callbacks back to it. In a block, plProcess records the events,
// applies them at their frames and renders; prFlush records and applies them without audio. The
// editor's reader thread reaches the audio side through one atomic flag, and must be joined before
// its window or its Plug goes away.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Shared by the instances of a module, so counters add up over them and their events land in one
// list.
TestClapProbe gProbe;

// The kinds share one set of callbacks, which branch on this value where a plug-in has to differ.
enum Kind { Synth, MidiSynth, Effect, NoteEffect, Nameless, FaultProcess, FaultInit, InitFalse, FaultState, FaultActivate };

// A key below 0 marks a free slot. Releasing a voice only sets the key to -1, so the sound stops
// at once, without a decay.
struct Voice { int key = -1; double phase = 0.0; double amp = 0.0; bool fromEditor = false; };

// The editor's window, on a connection of its own; a thread reads its events.
struct EditorWindow
{
    xcb_connection_t* conn = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    // Atomic because guiSetSize writes the size while the reader thread may be drawing with it.
    std::atomic<std::uint32_t> width{0};
    std::atomic<std::uint32_t> height{0};
    // Must be joined before the struct is deleted: destroying a joinable std::thread ends the
    // program.
    std::thread reader;
    std::atomic<bool> stop{false};
};

struct Plug
{
    // The host is given a pointer to this member, so the Plug has to stay at its address until
    // plDestroy deletes it.
    clap_plugin_t clap{};
    Kind kind = Synth;
    const clap_host_t* host = nullptr;
    double rate = 44100.0;
    double cutoff = 1000.0; // id 1, 20..20000
    double gain = 0.0;      // id 2, -24..24 dB
    Voice voices[16];
    EditorWindow* editor = nullptr;
    std::atomic<bool> pressed{false}; // the editor is held down
    // The state of pressed that the audio side acted on last. Comparing the two finds the moment
    // of a press or a release.
    bool editorNote = false;          // audio thread: the editor's note sounds
};

Plug* self(const clap_plugin_t* p) { return static_cast<Plug*>(p->plugin_data); }

[[noreturn]] void crash()
{
    // An atomic store faults all the same; the thread sanitiser does not take two
    // plug-ins that fault at once on two mix workers for a race.
    static int* volatile bad = nullptr;
    // The pointer itself is volatile, so the compiler must load it and cannot reason from its null
    // value that the store may be dropped.
    __atomic_store_n(bad, 1, __ATOMIC_RELAXED);
    // Keeps the noreturn promise should the store ever come back.
    std::abort();
}

const char* const kInstrumentFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER, nullptr};
const char* const kEffectFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};

// Stores the pointers as they are, so callers must pass literals or arrays of static lifetime. A
// null id, name or feature list goes through unchanged.
clap_plugin_descriptor_t makeDesc(const char* id, const char* name, const char* const* features)
{
    clap_plugin_descriptor_t d{};
    d.clap_version = CLAP_VERSION_INIT;
    d.id = id;
    d.name = name;
    d.vendor = "Morvellan Tests";
    d.url = "";
    d.manual_url = "";
    d.support_url = "";
    d.version = "1.0";
    d.description = "";
    d.features = const_cast<const char**>(features);
    return d;
}

#if defined(TESTCLAP_SYNTH)
// Must keep the same order and length as kKinds, because fCreate uses one index for both. The
// entry without an id is listed but cannot be created; its place in kKinds only keeps the later
// entries aligned.
const clap_plugin_descriptor_t kDescs[] = {
    makeDesc("org.morvellan.test.synth", "Test Synth", kInstrumentFeatures),
    makeDesc("org.morvellan.test.midisynth", "Test MIDI Synth", kInstrumentFeatures),
    makeDesc("org.morvellan.test.fx", "Test Effect", kEffectFeatures),
    makeDesc("org.morvellan.test.noteeffect", "Test Note Effect", kEffectFeatures),
    makeDesc(nullptr, "No Id", kEffectFeatures),
    makeDesc("org.morvellan.test.nameless", nullptr, nullptr),
};
const Kind kKinds[] = {Synth, MidiSynth, Effect, NoteEffect, Effect, Nameless};
#else
// A build that sets only TESTCLAP_V0 gets this list too, since the condition looks at
// TESTCLAP_SYNTH alone.
const clap_plugin_descriptor_t kDescs[] = {
    makeDesc("org.morvellan.test.fault.process", "Fault Process", kEffectFeatures),
    makeDesc("org.morvellan.test.fault.init", "Fault Init", kEffectFeatures),
    makeDesc("org.morvellan.test.fault.initfalse", "Init False", kEffectFeatures),
    makeDesc("org.morvellan.test.fault.state", "Fault State", kEffectFeatures),
    makeDesc("org.morvellan.test.fault.activate", "Fault Activate", kEffectFeatures),
};
const Kind kKinds[] = {FaultProcess, FaultInit, InitFalse, FaultState, FaultActivate};
#endif
constexpr std::uint32_t kDescCount = sizeof(kDescs) / sizeof(kDescs[0]);

// Decides more than the port list: plProcess copies input to output for these kinds and renders
// voices for the others.
bool hasAudioInput(Kind k) { return k == Effect || k == FaultProcess || k == FaultState || k == FaultActivate; }
bool hasNoteInput(Kind k) { return k == Synth || k == MidiSynth || k == NoteEffect; }

// Notes an event for the test to inspect. The call number is 1 for the first process call and 0
// for a flush. Once 2048 events are held, further ones are not recorded, though the callers still
// apply them.
void record(const clap_event_header_t* h, int call)
{
    if (gProbe.eventCount >= 2048)
        return;
    TestClapEvent& e = gProbe.events[gProbe.eventCount++];
    // Cleared first, because each event type fills only its own fields and the others must read as
    // defaults.
    e = TestClapEvent{};
    e.type = h->type;
    e.time = h->time;
    e.call = call;
    switch (h->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
        // The cast is valid because a CLAP event struct begins with its header, and the type has
        // already been checked.
        auto* n = reinterpret_cast<const clap_event_note_t*>(h);
        e.key = n->key;
        e.port = n->port_index;
        e.channel = n->channel;
        e.value = n->velocity;
        break;
    }
    case CLAP_EVENT_NOTE_EXPRESSION: {
        auto* n = reinterpret_cast<const clap_event_note_expression_t*>(h);
        e.key = n->key;
        e.port = n->port_index;
        e.channel = n->channel;
        e.id = static_cast<std::uint32_t>(n->expression_id);
        e.value = n->value;
        break;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        auto* n = reinterpret_cast<const clap_event_param_value_t*>(h);
        e.id = n->param_id;
        e.value = n->value;
        break;
    }
    case CLAP_EVENT_MIDI: {
        auto* n = reinterpret_cast<const clap_event_midi_t*>(h);
        std::memcpy(e.midi, n->data, 3);
        break;
    }
    default:
        break;
    }
}

// Turns a CLAP note, a raw MIDI message or a parameter change into the plug-in's state. The time
// is ignored here; plProcess calls this at the right frame.
void applyEvent(Plug* s, const clap_event_header_t* h)
{
    // Type numbers have their known meaning only within the core event space.
    if (h->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;
    int key = -1;
    double vel = 0.0;
    bool on = false, off = false;
    if (h->type == CLAP_EVENT_NOTE_ON || h->type == CLAP_EVENT_NOTE_OFF) {
        auto* n = reinterpret_cast<const clap_event_note_t*>(h);
        key = n->key;
        vel = n->velocity;
        on = h->type == CLAP_EVENT_NOTE_ON;
        off = !on;
    } else if (h->type == CLAP_EVENT_MIDI) {
        auto* m = reinterpret_cast<const clap_event_midi_t*>(h);
        key = m->data[1];
        // The mask drops the MIDI channel. A note-on with velocity 0 counts as a release, as MIDI
        // has it: 0x93, 69, 0 lets go of key 69.
        on = (m->data[0] & 0xF0) == 0x90 && m->data[2] > 0;
        off = (m->data[0] & 0xF0) == 0x80 || ((m->data[0] & 0xF0) == 0x90 && m->data[2] == 0);
        vel = m->data[2] / 127.0;
    } else if (h->type == CLAP_EVENT_PARAM_VALUE) {
        auto* p = reinterpret_cast<const clap_event_param_value_t*>(h);
        if (p->param_id == 1)
            s->cutoff = p->value;
        else if (p->param_id == 2)
            s->gain = p->value;
    }
    // A note takes the first free voice and is dropped when all sixteen sound. The same key struck
    // twice holds two voices, and a single release frees both.
    if (on) {
        for (Voice& v : s->voices)
            if (v.key < 0) {
                v = Voice{key, 0.0, vel, false};
                break;
            }
    } else if (off) {
        // A key of -1 is CLAP's wildcard and releases the whole set of voices.
        for (Voice& v : s->voices)
            if (key < 0 || v.key == key)
                v.key = -1;
    }
}

// --- Extensions -------------------------------------------------------------------------

std::uint32_t apCount(const clap_plugin_t* p, bool isInput)
{
    const Kind k = self(p)->kind;
    if (isInput)
        return hasAudioInput(k) ? 2 : 0; // main and side-chain
    // Only the effect's output count follows the probe, so a test can give it aux ports without
    // changing the instruments.
    return k == Effect ? static_cast<std::uint32_t>(gProbe.outputPorts) : 1;
}

bool apGet(const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    // Bounded by apCount, so the valid indices move with the probe's port count.
    if (index >= apCount(p, isInput))
        return false;
    info->id = index;
    if (isInput) {
        std::snprintf(info->name, sizeof info->name, index == 0 ? "In" : "Sidechain");
        // The probe can withhold the main flag from the first input, to show how a host copes
        // without one.
        info->flags = index == 0 && !gProbe.noMainInputFlag ? CLAP_AUDIO_PORT_IS_MAIN : 0;
        info->channel_count = index == 0 ? gProbe.firstInputChannels : 2;
    } else {
        // Numbered from the port's place, so index 1 is called "Bus 2".
        std::snprintf(info->name, sizeof info->name, index == 0 ? "Main" : "Bus %u", index + 1);
        info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
        info->channel_count = index == 0 ? gProbe.mainOutputChannels : 2;
    }
    info->port_type = nullptr;
    // No input is paired with this port, so the host is not invited to process in place.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {&apCount, &apGet};

std::uint32_t npCount(const clap_plugin_t* p, bool isInput) { return isInput && hasNoteInput(self(p)->kind) ? 1 : 0; }
bool npGet(const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    if (!isInput || index != 0 || !hasNoteInput(self(p)->kind))
        return false;
    info->id = 0;
    // Each kind offers a single dialect, so the host has no choice: this one must be sent raw MIDI
    // bytes, the others CLAP note events.
    if (self(p)->kind == MidiSynth) {
        info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    } else {
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    }
    std::snprintf(info->name, sizeof info->name, "Notes");
    return true;
}
const clap_plugin_note_ports_t kNotePorts = {&npCount, &npGet};

std::uint32_t prCount(const clap_plugin_t*) { return 2; }
bool prInfo(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info)
{
    if (index > 1)
        return false;
    // Ids are 1 and 2 while indices are 0 and 1, so a host that mixes them up reaches the wrong
    // parameter.
    info->id = index + 1;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    std::snprintf(info->name, sizeof info->name, index == 0 ? "Cutoff" : "Gain");
    info->min_value = index == 0 ? 20.0 : -24.0;
    info->max_value = index == 0 ? 20000.0 : 24.0;
    info->default_value = index == 0 ? 1000.0 : 0.0;
    return true;
}
bool prValue(const clap_plugin_t* p, clap_id id, double* value)
{
    if (id == 1)
        *value = self(p)->cutoff;
    else if (id == 2)
        *value = self(p)->gain;
    else
        return false;
    return true;
}
bool prToText(const clap_plugin_t*, clap_id, double, char*, std::uint32_t) { return false; }
bool prFromText(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
// Applies the events at once, whatever their time, as there is no block to place them in.
void prFlush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*)
{
    ++gProbe.flushes;
    for (std::uint32_t i = 0; i < in->size(in); ++i) {
        record(in->get(in, i), 0);
        applyEvent(self(p), in->get(in, i));
    }
}
const clap_plugin_params_t kParams = {&prCount, &prInfo, &prValue, &prToText, &prFromText, &prFlush};

bool stSave(const clap_plugin_t* p, const clap_ostream_t* stream)
{
    // Saving faults only when the test asks for it, whereas loading in this kind faults each time.
    if (self(p)->kind == FaultState && gProbe.crashInSave)
        crash();
    if (gProbe.stateSaveFails)
        return false;
    // The layout is 4 bytes of tag, 8 of cutoff and 8 of gain, with the doubles in the machine's
    // own byte order.
    unsigned char buf[20];
    std::memcpy(buf, "TCS1", 4);
    std::memcpy(buf + 4, &self(p)->cutoff, 8);
    std::memcpy(buf + 12, &self(p)->gain, 8);
    // Written in one call; a stream that takes fewer than 20 bytes makes the save fail.
    return stream->write(stream, buf, sizeof buf) == static_cast<std::int64_t>(sizeof buf);
}
bool stLoad(const clap_plugin_t* p, const clap_istream_t* stream)
{
    if (self(p)->kind == FaultState)
        crash();
    unsigned char buf[20];
    std::uint64_t got = 0;
    // A stream may hand over less than was asked, for example 12 bytes and then 8, so reading goes
    // on until the buffer is full. End of data or an error leaves got short, and the check below
    // refuses the state.
    while (got < sizeof buf) {
        const std::int64_t n = stream->read(stream, buf + got, sizeof buf - got);
        if (n <= 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    // The fields are written only after this check, so a refused state leaves the sound as it was.
    if (got != sizeof buf || std::memcmp(buf, "TCS1", 4) != 0)
        return false;
    std::memcpy(&self(p)->cutoff, buf + 4, 8);
    std::memcpy(&self(p)->gain, buf + 12, 8);
    return true;
}
const clap_plugin_state_t kState = {&stSave, &stLoad};

std::uint32_t latGet(const clap_plugin_t*) { return gProbe.latency; }
const clap_plugin_latency_t kLatency = {&latGet};

void onTimer(const clap_plugin_t* p, clap_id)
{
    if (self(p)->kind == FaultProcess && gProbe.crashInCallbacks)
        crash();
    ++gProbe.timerFires;
}
const clap_plugin_timer_support_t kTimers = {&onTimer};

// The editor records what the host asks of it. Given a real parent window it puts
// its own window in: a dark panel with a light key along its lower part.
constexpr std::uint32_t kPanel = 0x303848;
constexpr std::uint32_t kKey = 0xE8E0C8;

// Runs on the reader thread and works the key out from the current size. A window of 300 by 100
// gets a key of 240 by 28 at 30, 70.
void drawEditor(EditorWindow* e)
{
    const auto w = static_cast<std::uint16_t>(e->width.load());
    const auto h = static_cast<std::uint16_t>(e->height.load());
    const xcb_rectangle_t key = {static_cast<std::int16_t>(w / 10), static_cast<std::int16_t>(h * 7 / 10),
                                 static_cast<std::uint16_t>(w * 8 / 10), static_cast<std::uint16_t>(h * 28 / 100)};
    xcb_poly_fill_rectangle(e->conn, e->window, e->gc, 1, &key);
    xcb_flush(e->conn);
}

void readEditorEvents(Plug* s, EditorWindow* e)
{
    pollfd fd = {xcb_get_file_descriptor(e->conn), POLLIN, 0};
    // The poll gives up after 30 ms, which bounds how long closeEditorWindow waits in its join.
    while (!e->stop.load()) {
        ::poll(&fd, 1, 30);
        // Takes out the whole queue, because xcb may have read several events from the socket at
        // once and poll would not wake for those already queued.
        while (xcb_generic_event_t* ev = xcb_poll_for_event(e->conn)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            switch (ev->response_type & 0x7f) {
            case XCB_BUTTON_PRESS:
                if (reinterpret_cast<xcb_button_press_event_t*>(ev)->detail == 1)
                    s->pressed.store(true);
                break;
            case XCB_BUTTON_RELEASE:
                if (reinterpret_cast<xcb_button_release_event_t*>(ev)->detail == 1)
                    s->pressed.store(false);
                break;
            case XCB_EXPOSE:
                drawEditor(e);
                break;
            default:
                break;
            }
            // xcb allocates each event with malloc and leaves freeing it to the caller.
            std::free(ev);
        }
        // On a broken connection poll would return at once each time and the loop would spin.
        if (xcb_connection_has_error(e->conn))
            break;
    }
}

// Does nothing without a window, so guiDestroy and plDestroy can both call it. The reader is
// stopped and joined before the window and connection go, because it uses both.
void closeEditorWindow(Plug* s)
{
    EditorWindow* e = s->editor;
    if (!e)
        return;
    s->editor = nullptr;
    e->stop.store(true);
    if (e->reader.joinable())
        e->reader.join();
    xcb_destroy_window(e->conn, e->window);
    xcb_flush(e->conn);
    xcb_disconnect(e->conn);
    delete e;
    // Cleared only after the join, when the reader can no longer set it. A note held while the
    // window closes is thereby released in the next block.
    s->pressed.store(false);
}

void openEditorWindow(Plug* s, std::uint32_t parent)
{
    // A second parent replaces the first window; without this its thread and connection would be
    // lost.
    closeEditorWindow(s);
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, which still
    // has to be disconnected.
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return; // no display: an editor without a window
    }
    const xcb_window_t window = xcb_generate_id(conn);
    // The values must stand in the order of their mask bits: the background pixel before the event
    // mask.
    const std::uint32_t values[] = {kPanel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS
                                                | XCB_EVENT_MASK_BUTTON_RELEASE};
    // The checked form waits for the server's answer, so a parent id that is no window is noticed
    // here and not later in the reader thread.
    xcb_generic_error_t* error = xcb_request_check(
        conn, xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, window, parent, 0, 0,
                                        static_cast<std::uint16_t>(gProbe.guiWidth),
                                        static_cast<std::uint16_t>(gProbe.guiHeight), 0,
                                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values));
    if (error) {
        std::free(error); // not a window: an editor without a window
        xcb_disconnect(conn);
        return;
    }
    auto* e = new EditorWindow;
    e->conn = conn;
    e->window = window;
    e->width.store(gProbe.guiWidth);
    e->height.store(gProbe.guiHeight);
    e->gc = xcb_generate_id(conn);
    const std::uint32_t gcValues[] = {kKey};
    xcb_create_gc(conn, e->gc, window, XCB_GC_FOREGROUND, gcValues);
    xcb_map_window(conn, window);
    xcb_flush(conn);
    s->editor = e;
    // Started last, because the thread uses the connection, graphics context and size at once. An
    // expose that arrives earlier waits on the connection until the thread reads it.
    e->reader = std::thread(readEditorEvents, s, e);
}

// Accepts only X11 windows embedded in a parent of the host's.
bool guiApi(const clap_plugin_t*, const char* api, bool floating) { return !std::strcmp(api, CLAP_WINDOW_API_X11) && !floating; }
bool guiPreferred(const clap_plugin_t*, const char**, bool*) { return false; }
bool guiCreate(const clap_plugin_t* p, const char*, bool)
{
    if (self(p)->kind == FaultProcess && gProbe.crashInGui)
        crash();
    ++gProbe.guiCreates;
    return true;
}
void guiDestroy(const clap_plugin_t* p)
{
    ++gProbe.guiDestroys;
    closeEditorWindow(self(p));
}
bool guiScale(const clap_plugin_t*, double) { return true; }
bool guiSize(const clap_plugin_t*, std::uint32_t* w, std::uint32_t* h)
{
    *w = gProbe.guiWidth;
    *h = gProbe.guiHeight;
    return true;
}
bool guiCanResize(const clap_plugin_t*) { return true; }
bool guiHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
// Rounds down, so 437 by 289 becomes 430 by 280.
bool guiAdjust(const clap_plugin_t*, std::uint32_t* w, std::uint32_t* h)
{
    *w -= *w % 10; // whole tens only
    *h -= *h % 10;
    return true;
}
bool guiSetSize(const clap_plugin_t* p, std::uint32_t w, std::uint32_t h)
{
    // Kept in the probe, so guiSize reports the new size and a window opened later starts with it,
    // even without a window now.
    gProbe.guiWidth = w;
    gProbe.guiHeight = h;
    if (EditorWindow* e = self(p)->editor) {
        // Stored before the clear below, so that the expose it causes draws with the new size.
        e->width.store(w);
        e->height.store(h);
        const std::uint32_t size[] = {w, h};
        xcb_configure_window(e->conn, e->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        // A width and height of 0 reach to the window's edges, and the 1 asks the server for an
        // expose event.
        xcb_clear_area(e->conn, 1, e->window, 0, 0, 0, 0); // redrawn on its expose
        xcb_flush(e->conn);
    }
    return true;
}
bool guiParent(const clap_plugin_t* p, const clap_window_t* window)
{
    // Recorded before the window is tried, so a test sees the value even when no window can be
    // made.
    gProbe.guiParent = window->x11;
    openEditorWindow(self(p), static_cast<std::uint32_t>(window->x11));
    return true;
}
bool guiTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void guiTitle(const clap_plugin_t*, const char*) {}
bool guiShow(const clap_plugin_t* p)
{
    ++gProbe.guiShows;
    if (EditorWindow* e = self(p)->editor) {
        xcb_map_window(e->conn, e->window);
        xcb_flush(e->conn);
    }
    return true;
}
bool guiHide(const clap_plugin_t* p)
{
    if (EditorWindow* e = self(p)->editor) {
        xcb_unmap_window(e->conn, e->window);
        xcb_flush(e->conn);
    }
    return true;
}
const clap_plugin_gui_t kGui = {&guiApi, &guiPreferred, &guiCreate, &guiDestroy, &guiScale, &guiSize,
                                &guiCanResize, &guiHints, &guiAdjust, &guiSetSize, &guiParent,
                                &guiTransient, &guiTitle, &guiShow, &guiHide};

void onFd(const clap_plugin_t*, int, clap_posix_fd_flags_t) { ++gProbe.fdCalls; }
const clap_plugin_posix_fd_support_t kFds = {&onFd};

// --- Plug-in ------------------------------------------------------------------------------

bool plInit(const clap_plugin_t* p)
{
    // Counted before the fault, so an init that crashes or returns false shows up as well.
    ++gProbe.inits;
    if (self(p)->kind == FaultInit)
        crash();
    return self(p)->kind != InitFalse;
}
void plDestroy(const clap_plugin_t* p)
{
    ++gProbe.destroys;
    // The reader thread writes to the Plug, so it has to end before the delete. The host's pointer
    // is invalid afterwards.
    closeEditorWindow(self(p));
    delete self(p);
}
bool plActivate(const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t maxFrames)
{
    // Faults before the count, unlike plInit, so activates holds only the calls that got through.
    if (self(p)->kind == FaultActivate)
        crash();
    ++gProbe.activates;
    gProbe.lastRate = rate;
    gProbe.lastMaxFrames = maxFrames;
    self(p)->rate = rate;
    return true;
}
void plDeactivate(const clap_plugin_t*) { ++gProbe.deactivates; }
bool plStart(const clap_plugin_t*)
{
    ++gProbe.starts;
    return true;
}
void plStop(const clap_plugin_t*) { ++gProbe.stops; }
void plReset(const clap_plugin_t*) {}

clap_process_status plProcess(const clap_plugin_t* p, const clap_process_t* pr)
{
    Plug* s = self(p);
    if (s->kind == FaultProcess && gProbe.crashInProcess)
        crash();
    // Numbered from 1 over the instances of the module; the first sixteen calls also leave their
    // steady time.
    const int call = ++gProbe.processCalls;
    if (call <= 16)
        gProbe.steadyTimes[call - 1] = pr->steady_time;
    // The host may pass no transport, in which case the probe keeps the previous one.
    if (pr->transport) {
        gProbe.lastTransportSize = pr->transport->header.size;
        // Copies as many bytes as lastTransport holds, which must not exceed the size of the
        // transport event.
        std::memcpy(gProbe.lastTransport, pr->transport, sizeof gProbe.lastTransport);
    }
    const std::uint32_t n = pr->in_events->size(pr->in_events);
    if (n == 0)
        ++gProbe.emptyEventCalls;
    // Recorded ahead of the error return, so a block that is made to fail still shows which events
    // it was given.
    for (std::uint32_t i = 0; i < n; ++i)
        record(pr->in_events->get(pr->in_events, i), call);
    if (gProbe.processStatusError)
        return CLAP_PROCESS_ERROR;

    // The editor's note: on while it is held, from the start of the block.
    const bool held = s->pressed.load(std::memory_order_relaxed);
    // Acts only on a change, so a held press starts one note and not one in each block.
    if (held != s->editorNote) {
        s->editorNote = held;
        for (Voice& v : s->voices) {
            if (held && v.key < 0) {
                // Takes one free voice for key 69, which is 440 Hz. If none is free, this press
                // stays silent, as editorNote is already set.
                v = Voice{69, 0.0, 0.8, true};
                break;
            }
            // Clears only voices the editor started, so a host note on the same key goes on
            // sounding.
            if (!held && v.fromEditor)
                v = Voice{};
        }
    }

    // Decibels to a factor: 0 dB gives 1, -24 dB about 0.063.
    const double g = std::pow(10.0, s->gain / 20.0);
    std::uint32_t next = 0;
    for (std::uint32_t f = 0; f < pr->frames_count; ++f) {
        // Applies events just before the frame they belong to: one at time 17 leaves frames 0 to
        // 16 untouched and is heard from frame 17. This relies on the list being sorted by time.
        while (next < n && pr->in_events->get(pr->in_events, next)->time <= f)
            applyEvent(s, pr->in_events->get(pr->in_events, next++));
        double sample = 0.0;
        if (hasAudioInput(s->kind) && pr->audio_inputs_count > 0) {
            for (std::uint32_t ch = 0; ch < pr->audio_outputs[0].channel_count; ++ch) {
                // An output channel without an input of its own takes the last input channel, so a
                // mono input feeds both sides of a stereo output.
                const std::uint32_t inCh = std::min(ch, pr->audio_inputs[0].channel_count - 1);
                pr->audio_outputs[0].data32[ch][f] = static_cast<float>(pr->audio_inputs[0].data32[inCh][f] * g);
            }
            // These kinds have no voices to render, so the rest of the frame is skipped.
            continue;
        }
        for (Voice& v : s->voices)
            if (v.key >= 0) {
                // Equal temperament around key 69, so key 81, an octave higher, gives 880 Hz.
                const double hz = 440.0 * std::pow(2.0, (v.key - 69) / 12.0);
                sample += 0.2 * v.amp * std::sin(v.phase);
                v.phase += 2.0 * M_PI * hz / s->rate;
            }
        for (std::uint32_t ch = 0; ch < pr->audio_outputs[0].channel_count; ++ch)
            pr->audio_outputs[0].data32[ch][f] = static_cast<float>(sample * g);
    }
    // Extra output ports carry a constant per port so routes can be told apart.
    for (std::uint32_t port = 1; port < pr->audio_outputs_count; ++port)
        for (std::uint32_t ch = 0; ch < pr->audio_outputs[port].channel_count; ++ch)
            for (std::uint32_t f = 0; f < pr->frames_count; ++f)
                pr->audio_outputs[port].data32[ch][f] = static_cast<float>(port * 10 + ch) / 100.0f;
    // Channels of the main port from the third on lose the sound written above and carry a
    // constant instead, 0.02 for channel index 2, so a test can tell them from the stereo pair.
    if (pr->audio_outputs[0].channel_count > 2)
        for (std::uint32_t ch = 2; ch < pr->audio_outputs[0].channel_count; ++ch)
            for (std::uint32_t f = 0; f < pr->frames_count; ++f)
                pr->audio_outputs[0].data32[ch][f] = static_cast<float>(ch) / 100.0f;
    return CLAP_PROCESS_CONTINUE;
}

const void* plGetExtension(const clap_plugin_t* p, const char* id)
{
    const Kind k = self(p)->kind;
    // The nameless kind has no audio ports extension, so the host must decide its layout without
    // one.
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS))
        return k == Nameless ? nullptr : &kAudioPorts;
    // Offered by kinds without note input too; npCount then answers 0.
    if (!std::strcmp(id, CLAP_EXT_NOTE_PORTS))
        return &kNotePorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS))
        return &kParams;
    if (!std::strcmp(id, CLAP_EXT_STATE))
        return &kState;
    if (!std::strcmp(id, CLAP_EXT_LATENCY))
        return &kLatency;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
        return &kTimers;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT))
        return &kFds;
    // Only two kinds have an editor: one for real use with a window, one to fault in guiCreate on
    // request.
    if (!std::strcmp(id, CLAP_EXT_GUI))
        return k == MidiSynth || k == FaultProcess ? &kGui : nullptr;
    return nullptr;
}
void plOnMainThread(const clap_plugin_t* p)
{
    if (self(p)->kind == FaultProcess && gProbe.crashInCallbacks)
        crash();
    ++gProbe.mainThreadCalls;
}

// --- Factory and entry ----------------------------------------------------------------------

std::uint32_t fCount(const clap_plugin_factory_t*) { return kDescCount; }
const clap_plugin_descriptor_t* fDesc(const clap_plugin_factory_t*, std::uint32_t index)
{
    return index < kDescCount ? &kDescs[index] : nullptr;
}
const clap_plugin_t* fCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    for (std::uint32_t i = 0; i < kDescCount; ++i) {
        // Passes over the descriptor without an id, because strcmp must not be given null.
        if (!kDescs[i].id || std::strcmp(kDescs[i].id, id) != 0)
            continue;
        ++gProbe.creates;
        // Holds the host of the latest creation only.
        gProbe.lastHost = host;
        auto* s = new Plug;
        s->kind = kKinds[i];
        s->host = host;
        s->clap.desc = &kDescs[i];
        s->clap.plugin_data = s;
        s->clap.init = &plInit;
        s->clap.destroy = &plDestroy;
        s->clap.activate = &plActivate;
        s->clap.deactivate = &plDeactivate;
        s->clap.start_processing = &plStart;
        s->clap.stop_processing = &plStop;
        s->clap.reset = &plReset;
        s->clap.process = &plProcess;
        s->clap.get_extension = &plGetExtension;
        s->clap.on_main_thread = &plOnMainThread;
        // The host now owns the instance and gives it back through destroy, where the Plug is
        // deleted.
        return &s->clap;
    }
    return nullptr;
}
const clap_plugin_factory_t kFactory = {&fCount, &fDesc, &fCreate};

bool entryInit(const char*)
{
    ++gProbe.entryInits;
    // The variable only has to exist; its value is not looked at.
    if (std::getenv("TESTCLAP_ENTRY_FAULT"))
        crash();
    return true;
}
void entryDeinit() { ++gProbe.entryDeinits; }
const void* entryFactory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; }

} // namespace

// Exported with C linkage, so that the fixture finds it through dlsym under this exact name; a
// rename has to be made there too.
EXPORT TestClapProbe* testclap_probe() { return &gProbe; }

#if defined(TESTCLAP_V0)
// Differs from the usual entry in its version alone, so a host that refuses the module can only be
// judging by that.
EXPORT const clap_plugin_entry_t clap_entry = {{0, 9, 0}, &entryInit, &entryDeinit, &entryFactory};
#else
EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, &entryInit, &entryDeinit, &entryFactory};
#endif
