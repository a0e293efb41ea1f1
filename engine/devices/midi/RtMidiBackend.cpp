// The system MIDI ports through RtMidi: its JACK API when a JACK server
// answers, else ALSA's sequencer. Port indices are those of the last listing;
// opening looks the port up again by name, since the system list may have moved.

#include "engine/devices/midi/MidiEvents.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace midiio::detail {
namespace {

// With an error callback installed, RtMidi reports errors to it instead of printing or throwing
// them, which is why the open methods also test isPortOpen.
void quietError(RtMidiError::Type, const std::string&, void*) {}

// Probes by opening a short-lived client. JackNoStartServer matters: without it, the probe itself
// could launch a server.
bool jackServerAnswers()
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open("morvellan-midi-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// RtMidi's callback holds a raw pointer to this object, so it must stay alive until the port is
// closed. The started flag gates delivery between the controlling thread and the callback.
struct InputHandle {
    std::unique_ptr<RtMidiIn> in;
    std::uintptr_t instance = 0;
    std::atomic<bool> started { false };
    std::chrono::steady_clock::time_point startTime;
};

// Drops messages that arrive before startInput or after stopInput, as well as empty ones and those
// over three bytes, which do not fit the packed form.
void onMessage(double, std::vector<unsigned char>* message, void* user)
{
    auto* h = static_cast<InputHandle*>(user);
    if (!h->started.load(std::memory_order_acquire) || !message || message->empty() || message->size() > 3)
        return;
    // Bytes go in from the lowest up, so 0x90, 60, 100 becomes 0x643C90; absent data bytes stay
    // zero.
    std::uint32_t packed = (*message)[0];
    if (message->size() > 1)
        packed |= static_cast<std::uint32_t>((*message)[1]) << 8;
    if (message->size() > 2)
        packed |= static_cast<std::uint32_t>((*message)[2]) << 16;
    // Time counts from startInput. The acquire load of started above makes the startTime written
    // before it visible here.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - h->startTime);
    inputCallback(h, kMimData, h->instance, packed, static_cast<std::uintptr_t>(ms.count()));
}

// The lock covers the name lists while they are replaced or read. Handles are raw pointers owned
// by the caller until closeInput or closeOutput deletes them.
class RtMidiBackend final : public MidiBackend {
public:
    int inputCount() override
    {
        std::lock_guard g(m_lock);
        m_inputs = listPorts<RtMidiIn>();
        return static_cast<int>(m_inputs.size());
    }
    std::string inputName(int index) override
    {
        std::lock_guard g(m_lock);
        return index >= 0 && index < static_cast<int>(m_inputs.size()) ? m_inputs[index] : std::string();
    }
    void* openInput(int index, std::uintptr_t instance) override
    {
        // inputName takes the lock itself, so it must not be held here.
        std::string name = inputName(index);
        if (name.empty())
            return nullptr;
        try {
            auto h = std::make_unique<InputHandle>();
            h->in = std::make_unique<RtMidiIn>(m_api, "Morvellan");
            h->in->setErrorCallback(&quietError, nullptr);
            // The index only selects a name from the last listing; the port number is looked up
            // again on this client. Equal names resolve to the first match.
            const int port = findPort(*h->in, name);
            if (port < 0)
                return nullptr;
            h->instance = instance;
            // Filters out SysEx, timing and active sensing messages.
            h->in->ignoreTypes(true, true, true);
            // Set before the port opens so that messages go to onMessage rather than RtMidi's own
            // queue; the started flag holds them back until startInput.
            h->in->setCallback(&onMessage, h.get());
            h->in->openPort(static_cast<unsigned>(port), "Morvellan In " + std::to_string(index));
            if (!h->in->isPortOpen())
                return nullptr;
            // Ownership passes to the caller only on success; the earlier returns let unique_ptr
            // free everything.
            return h.release();
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }
    bool startInput(void* handle) override
    {
        auto* h = static_cast<InputHandle*>(handle);
        // The time must be set before the flag, since the callback reads it as soon as it sees
        // started.
        h->startTime = std::chrono::steady_clock::now();
        h->started.store(true, std::memory_order_release);
        return true;
    }
    // Only mutes delivery; the port stays connected, and a later startInput resumes with time
    // counted from zero.
    void stopInput(void* handle) override { static_cast<InputHandle*>(handle)->started.store(false); }
    void resetInput(void*) override {}
    void closeInput(void* handle) override
    {
        auto* h = static_cast<InputHandle*>(handle);
        try {
            // The callback is detached and the port closed before the delete, because onMessage
            // uses the handle. Errors are swallowed so that the handle is still freed.
            h->in->cancelCallback();
            h->in->closePort();
        } catch (const RtMidiError&) {
        }
        delete h;
    }

    int outputCount() override
    {
        std::lock_guard g(m_lock);
        m_outputs = listPorts<RtMidiOut>();
        return static_cast<int>(m_outputs.size());
    }
    std::string outputName(int index) override
    {
        std::lock_guard g(m_lock);
        return index >= 0 && index < static_cast<int>(m_outputs.size()) ? m_outputs[index] : std::string();
    }
    void* openOutput(int index) override
    {
        std::string name = outputName(index);
        if (name.empty())
            return nullptr;
        try {
            auto out = std::make_unique<RtMidiOut>(m_api, "Morvellan");
            out->setErrorCallback(&quietError, nullptr);
            const int port = findPort(*out, name);
            if (port < 0)
                return nullptr;
            out->openPort(static_cast<unsigned>(port), "Morvellan Out " + std::to_string(index));
            if (!out->isPortOpen())
                return nullptr;
            return out.release();
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }
    bool sendShort(void* handle, std::uint32_t packed) override
    {
        const std::uint8_t status = packed & 0xFF;
        std::vector<unsigned char> msg { status, static_cast<unsigned char>((packed >> 8) & 0x7F) };
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so they go out as
        // two bytes and the others as three.
        if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0)
            msg.push_back(static_cast<unsigned char>((packed >> 16) & 0x7F));
        try {
            static_cast<RtMidiOut*>(handle)->sendMessage(&msg);
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }
    void resetOutput(void* handle) override
    {
        // Sends all notes off (123) and all sound off (120) on each channel; their value byte is
        // zero.
        for (int ch = 0; ch < 16; ++ch) {
            sendShort(handle, 0xB0u | ch | (123u << 8));
            sendShort(handle, 0xB0u | ch | (120u << 8));
        }
    }
    void closeOutput(void* handle) override
    {
        auto* out = static_cast<RtMidiOut*>(handle);
        try {
            out->closePort();
        } catch (const RtMidiError&) {
        }
        delete out;
    }

private:
    template <class Port>
    std::vector<std::string> listPorts()
    {
        std::vector<std::string> names;
        // The API is chosen anew at each listing and kept, so later opens use it. Call with the
        // lock held.
        m_api = jackServerAnswers() ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
        try {
            Port port(m_api, "Morvellan");
            port.setErrorCallback(&quietError, nullptr);
            const unsigned n = port.getPortCount();
            // Names are stored in port order, at most 64 of them; an exception ends the listing
            // with those gathered so far.
            for (unsigned i = 0; i < n && i < 64; ++i)
                names.push_back(port.getPortName(i));
        } catch (const RtMidiError&) {
        }
        return names;
    }

    template <class Port>
    static int findPort(Port& port, const std::string& name)
    {
        const unsigned n = port.getPortCount();
        for (unsigned i = 0; i < n; ++i)
            if (port.getPortName(i) == name)
                return static_cast<int>(i);
        return -1;
    }

    std::mutex m_lock;
    RtMidi::Api m_api = RtMidi::LINUX_ALSA;
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
};

} // namespace

MidiBackend& rtMidiBackend()
{
    static RtMidiBackend* backend = new RtMidiBackend; // lives until exit
    return *backend;
}

} // namespace midiio::detail
