// MIDI output ports: listed on demand when no input scan can run at the same
// time, opened on first use, every handle call under the output lock.

#include "engine/devices/midi/MidiEvents.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace midiio {
namespace {

// The lock guards the port list and its handles. Clearing listed makes the next listIfNeeded call
// read the ports again.
struct OutputModule {
    std::mutex lock;
    std::vector<OutputPort> ports;
    std::atomic<bool> listed { false };
};

OutputModule& outMod()
{
    static OutputModule* m = new OutputModule; // lives until exit
    return *m;
}

// Lists only when no scan is pending and either the inputs have been listed or no scan was ever
// started; otherwise callers work with the list they have.
bool listingAllowed()
{
    return !isScanPending() && (detail::inputPortsListed() || !detail::scanStartedOnce());
}

// Output lock held.
void scanOutputPorts()
{
    OutputModule& m = outMod();
    // Set even if no port turns up, so an empty system is not listed again on each call.
    m.listed.store(true);
    MidiBackend& be = midiBackend();
    const int count = std::clamp(be.outputCount(), 0, kMaxPorts);
    std::vector<OutputPort> fresh(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name = be.outputName(i);
        fresh[i].name = name.empty() ? "MIDI Output " + std::to_string(i) : name;
    }
    // An open handle survives only if the same name is still at the same index. If A and B are
    // open and A disappears, B moves from 1 to 0, so both handles are closed and B opens again on
    // its next use.
    for (std::size_t i = 0; i < m.ports.size(); ++i) {
        if (i < fresh.size() && fresh[i].name == m.ports[i].name) {
            fresh[i].handle = m.ports[i].handle;
        } else if (m.ports[i].handle) {
            be.resetOutput(m.ports[i].handle);
            be.closeOutput(m.ports[i].handle);
        }
    }
    m.ports.swap(fresh);
}

void listIfNeeded()
{
    if (!outMod().listed.load() && listingAllowed())
        scanOutputPorts();
}

// Call with the output lock held. A failed open is not remembered, so the next call tries again.
void* outputHandle(int index)
{
    OutputModule& m = outMod();
    listIfNeeded();
    if (index < 0 || index >= static_cast<int>(m.ports.size()))
        return nullptr;
    if (m.ports[index].handle)
        return m.ports[index].handle;
    void* h = midiBackend().openOutput(index);
    if (h)
        m.ports[index].handle = h;
    return h;
}

// Expects the output lock to be held already; the mutex is not recursive, so silenceOutputPort
// must come here rather than to sendShortMessage.
bool sendShortMessageLocked(int index, int status, int data1, int data2)
{
    // Admits channel messages only; system messages start at 0xF0. Status 0x91 with data 60 and
    // 100 is packed as 0x643C91.
    if (status < 0x80 || status > 0xEF)
        return false;
    void* h = outputHandle(index);
    if (!h)
        return false;
    const std::uint32_t packed = static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8)
        | (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
    return midiBackend().sendShort(h, packed);
}

} // namespace

int outputPortCount()
{
    std::lock_guard g(outMod().lock);
    listIfNeeded();
    return static_cast<int>(outMod().ports.size());
}

bool outputPortName(int index, char* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return false;
    std::lock_guard g(outMod().lock);
    listIfNeeded();
    const auto& ports = outMod().ports;
    // A bad index still writes an empty string, so the buffer is terminated whenever it can hold a
    // byte.
    const bool valid = index >= 0 && index < static_cast<int>(ports.size());
    const std::string name = valid ? ports[index].name : std::string();
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return valid;
}

int findOutputPort(const char* utf8)
{
    if (!utf8 || !*utf8)
        return -1;
    std::lock_guard g(outMod().lock);
    listIfNeeded();
    const auto& ports = outMod().ports;
    // Names must match exactly; among duplicates the lowest index wins.
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].name == utf8)
            return static_cast<int>(i);
    return -1;
}

// Only looks at the present list, without listing or opening anything.
bool isOutputPortOpen(int index)
{
    std::lock_guard g(outMod().lock);
    const auto& ports = outMod().ports;
    return index >= 0 && index < static_cast<int>(ports.size()) && ports[index].handle != nullptr;
}

bool openOutputPort(int index)
{
    std::lock_guard g(outMod().lock);
    return outputHandle(index) != nullptr;
}

void refreshOutputPorts()
{
    std::lock_guard g(outMod().lock);
    if (listingAllowed())
        scanOutputPorts();
}

bool sendShortMessage(int index, int status, int data1, int data2)
{
    std::lock_guard g(outMod().lock);
    return sendShortMessageLocked(index, status, data1, data2);
}

void silenceOutputPort(int index)
{
    std::lock_guard g(outMod().lock);
    auto& ports = outMod().ports;
    // Leaves closed ports alone, since sending would otherwise open them.
    if (index < 0 || index >= static_cast<int>(ports.size()) || !ports[index].handle)
        return;
    // On each channel, releases the sustain pedal (64) before all notes off (123), because a held
    // pedal can keep notes sounding, then sends all sound off (120).
    for (int ch = 0; ch < 16; ++ch) {
        sendShortMessageLocked(index, 0xB0 | ch, 64, 0);
        sendShortMessageLocked(index, 0xB0 | ch, 123, 0);
        sendShortMessageLocked(index, 0xB0 | ch, 120, 0);
    }
}

void closeOutput()
{
    OutputModule& m = outMod();
    std::lock_guard g(m.lock);
    MidiBackend& be = midiBackend();
    for (OutputPort& p : m.ports) {
        if (p.handle) {
            be.resetOutput(p.handle);
            be.closeOutput(p.handle);
            p.handle = nullptr;
        }
    }
    // Dropping the list and the flag together makes the next use list the ports afresh.
    m.ports.clear();
    m.listed.store(false);
}

} // namespace midiio
