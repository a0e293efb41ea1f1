#pragma once
// MIDI input and output ports over a small port back end (RtMidi's ALSA or
// JACK API by default, a scripted one in tests).
//
// Input: the port list (at most 32 ports) with display names and pad-controller
// kinds, opening and closing, and the scan thread. Every open port delivers its
// short messages to inputCallback, which applies the velocity rules, may
// trigger pads, writes the monitor log and pushes the message into a lock-free
// ring of 1024 cells that the GUI thread drains with popInputEvent.
// Lock order: the port-open lock before the port-list lock; the preferred-input
// lock and the output lock are never held with another.
//
// Output: ports listed on demand (only while no input scan could run), opened
// on first use, sent short channel messages under the output lock.

#include <cstdint>
#include <string>
#include <vector>

namespace midiio {

// ---- Port back end ----

/** Packed short message kind delivered to inputCallback (winmm's MIM_DATA). */
constexpr unsigned kMimData = 0x3C3;

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    /** Re-reads the system's input port list; returns the count. */
    virtual int inputCount() = 0;
    /** Name of input port `index` of the last listing; empty when unknown. */
    virtual std::string inputName(int index) = 0;
    /** Opens input port `index`; its messages go to inputCallback with
        `instance`, once started. Null on failure. */
    virtual void* openInput(int index, std::uintptr_t instance) = 0;
    virtual bool startInput(void* handle) = 0;
    virtual void stopInput(void* handle) = 0;
    virtual void resetInput(void* handle) = 0;
    virtual void closeInput(void* handle) = 0;

    virtual int outputCount() = 0;
    virtual std::string outputName(int index) = 0;
    virtual void* openOutput(int index) = 0;
    /** Sends a packed short message; false on error. */
    virtual bool sendShort(void* handle, std::uint32_t packed) = 0;
    virtual void resetOutput(void* handle) = 0;
    virtual void closeOutput(void* handle) = 0;
};

/** The back end in use (RtMidi unless replaced). [[ any_thread ]] */
MidiBackend& midiBackend();
/** Replaces the back end (tests); null restores RtMidi. Call with no port open. */
void setMidiBackend(MidiBackend* backend);

// ---- Input ports ----

struct InputPort {
    std::string name;          ///< raw product name, "MIDI Input <n>" when unknown
    void* handle = nullptr;    ///< open port, null when closed
    std::int32_t controllerKind = 0; ///< pads per bank: 16, 8 or 0
};

constexpr int kMaxPorts = 32;

void scanInputPorts();
/** Opens the preferred input or every group representative; the count open afterwards. */
int openPreferredInputs();
bool openInputDevice(int index);
void closeInputPort(int index);
void closeAllInputPorts();
/** Null is empty (all ports). Opens nothing. */
void setPreferredInput(const char* utf8);
void startInputThread(bool openAfterScan);
/** True while the scan thread runs. [[ any_thread ]] */
bool isInputRunning();
/** True while a started scan has not finished. [[ any_thread ]] */
bool isScanPending();
void closeInputs();
int inputPortCount();
bool inputPortName(int index, char* buffer, int capacity);
bool inputPortRawName(int index, char* buffer, int capacity);
int inputPortController(int index);
int firstControllerPort();
bool isInputPortOpen(int index);
bool isDuplicatePortName(int index);
/** Call with the port-list lock held (internal use and tests through the public wrappers). */
std::vector<std::int32_t> canonicalPortIndices();
/** Display name of a port; *primary tells whether it is the primary form. */
std::string portDisplayName(const InputPort& port, bool* primary = nullptr);
int recogniseController(const InputPort& port);
std::uint32_t inputOpenGeneration();

// ---- Input callback, ring and monitor log ----

struct InputEvent {
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t timeStamp = 0;
    std::uint32_t port = 0;
};

struct MonitorEntry {
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t reserved = 0;
    std::uint32_t port = 0;
};

/** Called by the port back end for every message of an open port. [[ midi_callback ]] */
void inputCallback(void* handle, unsigned kind, std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t param2);
/** Takes the oldest event; false for null or an empty ring. [[ gui_thread ]] */
bool popInputEvent(InputEvent* event);
/** Reads the next monitor entry after `cursor`; false when none is ready. */
bool readMonitorEntry(std::uint32_t& cursor, MonitorEntry* entry);
/** Count of accepted messages. [[ any_thread ]] */
std::uint32_t inputEventCount();
/** True when a message was accepted less than 500 ms ago. */
bool hadRecentInput();
void setPadsTakeInput(bool on);
void setPortExcludedFromPads(int index, bool excluded);
void setFixedVelocity(bool on, int value);
void setVelocityCurvePower(double power);
/** Current settings (for pages and tests). */
int fixedVelocityValue();
double velocityCurvePower();

// ---- Output ports ----

struct OutputPort {
    std::string name;
    void* handle = nullptr;
};

int outputPortCount();
bool outputPortName(int index, char* buffer, int capacity);
int findOutputPort(const char* utf8);
bool isOutputPortOpen(int index);
bool openOutputPort(int index);
void refreshOutputPorts();
bool sendShortMessage(int index, int status, int data1, int data2);
void silenceOutputPort(int index);
void closeOutput();

} // namespace midiio
