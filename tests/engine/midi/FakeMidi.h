/*
 * Plays the part of the MIDI system for tests, without hardware. Constructing the object installs
 * it as the midiio back end and destroying it removes it again, so it has to outlive the code that
 * uses it. A test fills the port lists and lets that code open and start ports; deliver then
 * pushes messages in through midiio::inputCallback, while outgoing messages and calls are recorded
 * for checking. The lists and logs have no lock; holdScan is atomic, so one thread can release a
 * scan that waits in another.
 */
#pragma once
// A scripted MIDI port back end: named input and output ports, a log of the
// calls, and delivery of packed messages to the input callback.

#include "engine/devices/MidiIo.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace miditest {

class FakeMidi final : public midiio::MidiBackend {
public:
    // The object behind the opaque input handle. The instance value is handed back with each
    // message, and started decides whether deliver reaches the handle.
    struct Handle {
        int index = 0;
        std::uintptr_t instance = 0;
        bool started = false;
    };

    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // Also receives "list out" for each outputCount call. Starting, stopping, resetting and
    // sending are not logged here.
    std::vector<std::string> calls;                 // "open in 0", "close in 0", "open out 1", ...
    std::vector<std::pair<int, std::uint32_t>> sent; // (output port, packed message)
    bool failStart = false;
    std::atomic<bool> holdScan { false }; // inputCount waits while set

    FakeMidi() { midiio::setMidiBackend(this); }
    ~FakeMidi() override { midiio::setMidiBackend(nullptr); }

    /** Sends a message into every open, started handle of input `index`. */
    void deliver(int index, std::uint32_t packed, std::uint32_t ms = 0)
    {
        // Closed inputs leave null slots behind, hence the check before the handle is used.
        for (auto& h : m_handles)
            if (h && h->index == index && h->started)
                midiio::inputCallback(h.get(), midiio::kMimData, h->instance, packed, ms);
    }
    // The status goes into the lowest byte, followed by the two data bytes: pack(0x90, 60, 100)
    // gives 0x643C90.
    static std::uint32_t pack(int status, int d1, int d2) { return status | (d1 << 8) | (d2 << 16); }

    int inputCount() override
    {
        while (holdScan.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return static_cast<int>(inputs.size());
    }
    // The range check goes through inputCount, so a name request waits on holdScan as well.
    std::string inputName(int i) override { return i >= 0 && i < inputCount() ? inputs[i] : std::string(); }
    void* openInput(int i, std::uintptr_t instance) override
    {
        calls.push_back("open in " + std::to_string(i));
        // Each handle has its own allocation, so the returned pointer stays valid when the vector
        // grows, until closeInput frees it.
        m_handles.push_back(std::make_unique<Handle>(Handle { i, instance, false }));
        return m_handles.back().get();
    }
    bool startInput(void* h) override
    {
        // A failed start leaves the handle open but not started, so it gets no messages and the
        // caller still has to close it.
        if (failStart)
            return false;
        static_cast<Handle*>(h)->started = true;
        return true;
    }
    void stopInput(void* h) override { static_cast<Handle*>(h)->started = false; }
    void resetInput(void*) override {}
    void closeInput(void* h) override
    {
        for (auto& owned : m_handles)
            if (owned.get() == h) {
                // Logged before the reset, because the index is read from the handle that the
                // reset destroys.
                calls.push_back("close in " + std::to_string(owned->index));
                owned.reset();
            }
    }

    int outputCount() override
    {
        calls.push_back("list out");
        return static_cast<int>(outputs.size());
    }
    // Reads the size directly instead of calling outputCount, so asking for a name adds no "list
    // out" to the log.
    std::string outputName(int i) override { return i >= 0 && i < static_cast<int>(outputs.size()) ? outputs[i] : ""; }
    void* openOutput(int i) override
    {
        calls.push_back("open out " + std::to_string(i));
        // The handle is just the port number in its own allocation. It is kept until the fake is
        // destroyed, even after closeOutput.
        m_outHandles.push_back(std::make_unique<int>(i));
        return m_outHandles.back().get();
    }
    bool sendShort(void* h, std::uint32_t packed) override
    {
        sent.emplace_back(*static_cast<int*>(h), packed);
        return true;
    }
    void resetOutput(void*) override {}
    void closeOutput(void* h) override { calls.push_back("close out " + std::to_string(*static_cast<int*>(h))); }

private:
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<std::unique_ptr<int>> m_outHandles;
};

} // namespace miditest
