/*
 * Keeps the list of MIDI input ports and opens, closes and names them through a replaceable
 * backend. A scan builds a fresh list, carries over the handles of ports that kept their place and
 * name, and closes the rest. Ports that reduce to the same display name count as one device with
 * one representative, which is the one openPreferredInputs opens. startInputThread runs the scan,
 * and if asked the opening, on a background thread; closeInputs waits for that thread before it
 * empties the list.
 */
#include "engine/devices/MidiIo.h"

#include "engine/devices/midi/MidiEvents.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace midiio {
namespace {

// Null selects the RtMidi backend. A handle has to be closed by the backend that opened it, so a
// change belongs at a time when no port is open.
MidiBackend* g_backend = nullptr;

// openLock serialises scanning, opening and closing, and stays held during backend calls. listLock
// guards ports and is released before those calls, so name queries do not wait for a driver. Where
// both are needed, openLock is taken first; closeInputs takes threadLock ahead of them. An open
// port's handle is owned by its entry in ports.
struct InputModule {
    std::vector<InputPort> ports;
    std::mutex listLock;
    std::mutex openLock;
    std::mutex preferredLock;
    std::string preferred;
    std::thread scanThread;
    std::mutex threadLock;
    std::atomic<bool> running { false };
    std::atomic<bool> pending { false };
    std::atomic<bool> startedOnce { false };
    std::atomic<bool> listed { false };
    std::atomic<std::uint32_t> generation { 0 };
};

InputModule& inMod()
{
    // Never destroyed, so a scan thread detached by closeInputs can still use it while the process
    // exits.
    static InputModule* m = new InputModule; // lives until exit
    return *m;
}

// Cuts the name to capacity - 1 bytes and ends it with a zero. A cut name still returns true; an
// invalid port leaves an empty string and returns false.
bool copyName(const std::string& name, bool valid, char* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return false;
    const std::size_t n = valid ? std::min(name.size(), static_cast<std::size_t>(capacity - 1)) : 0;
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return valid;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix)
{
    // A name that is nothing but the suffix does not match, so stripping cannot leave an empty
    // display name.
    if (s.size() <= suffix.size())
        return false;
    const std::size_t off = s.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[off + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

MidiBackend& midiBackend()
{
    return g_backend ? *g_backend : detail::rtMidiBackend();
}

void setMidiBackend(MidiBackend* backend)
{
    g_backend = backend;
}

// ---- Names ----

std::string portDisplayName(const InputPort& port, bool* primary)
{
    const std::string& name = port.name;
    if (primary)
        *primary = true;
    // Handles names such as "MIDIIN2 (Pad)", which gives "Pad" as a secondary port. At least one
    // digit must follow the prefix, hence the test for i above 6.
    if (name.size() > 9 && startsWith(name, "MIDIIN")) {
        std::size_t i = 6;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        while (i < name.size() && name[i] == ' ')
            ++i;
        if (i > 6 && i < name.size() && name[i] == '(' && name.back() == ')') {
            if (primary)
                *primary = false;
            return name.substr(i + 1, name.size() - i - 2);
        }
    }
    std::size_t d = 0;
    while (d < name.size() && name[d] >= '0' && name[d] <= '9')
        ++d;
    // Strips a leading number, so "2- Pad" becomes "Pad" and counts as secondary.
    if (d > 0 && d + 1 < name.size() && name[d] == '-' && name[d + 1] == ' ') {
        if (primary)
            *primary = false;
        return name.substr(d + 2);
    }
    static const char* const suffixes[] = { " MIDI Port", " DAW Port", " Software Port", " Control Port",
                                            " Plugin Port", " Editor Port", " Mackie Port" };
    // Removes one suffix at most. "Pad MIDI Port" and "Pad DAW Port" both become "Pad", but only
    // the first stays primary and is preferred as representative.
    for (const char* suffix : suffixes) {
        const std::string sfx(suffix);
        if (endsWithNoCase(name, sfx)) {
            if (primary)
                *primary = sfx == " MIDI Port";
            return name.substr(0, name.size() - sfx.size());
        }
    }
    return name;
}

int recogniseController(const InputPort& port)
{
    std::string lower = port.name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static const struct {
        const char* text;
        int kind;
    } table[] = { { "mpd2", 16 },     { "mpd218", 16 },  { "mpd226", 16 },    { "mpd232", 16 },
                  { "maschine", 16 }, { "mpc", 16 },     { "launchpad", 16 }, { "push", 16 },
                  { "beatstep", 16 }, { "atom", 16 },    { "mpk mini", 8 },   { "mpkmini", 8 },
                  { "mpk", 16 },      { "launchkey", 16 }, { "keylab", 8 },   { "minilab", 8 },
                  { "oxygen", 8 },    { "impulse", 8 },  { "arturia", 8 } };
    // The first match wins, so the order of the table matters: "MPK Mini" meets "mpk mini" and
    // gives 8 before the shorter "mpk" could give 16.
    for (const auto& entry : table)
        if (lower.find(entry.text) != std::string::npos)
            return entry.kind;
    return 0;
}

// Maps each port to the index of its representative. For "Pad DAW Port" and "Pad MIDI Port" the
// result is 1, 1, because the second is primary. Reads the list without locking, so callers hold
// listLock.
std::vector<std::int32_t> canonicalPortIndices()
{
    const std::vector<InputPort>& ports = inMod().ports;
    const std::size_t n = ports.size();
    std::vector<std::string> names(n);
    std::vector<bool> primary(n);
    for (std::size_t i = 0; i < n; ++i) {
        bool p = true;
        names[i] = portDisplayName(ports[i], &p);
        primary[i] = p;
    }
    std::vector<std::int32_t> canonical(n, -1);
    for (std::size_t b = 0; b < n; ++b) {
        if (canonical[b] != -1)
            continue;
        int rep = -1;
        for (std::size_t i = 0; i < n && rep < 0; ++i)
            if (names[i] == names[b] && primary[i])
                rep = static_cast<int>(i);
        // Without a primary port in the group, the first port with the name represents it.
        for (std::size_t i = 0; i < n && rep < 0; ++i)
            if (names[i] == names[b])
                rep = static_cast<int>(i);
        // Fills in the whole group at once, so its later members are skipped above.
        for (std::size_t i = 0; i < n; ++i)
            if (names[i] == names[b])
                canonical[i] = rep;
    }
    return canonical;
}

// ---- Scan, open, close ----

void scanInputPorts()
{
    detail::ensureInputRing();
    InputModule& m = inMod();
    // Held for the whole scan, so no port is opened or closed between reading the backend and
    // swapping the list.
    std::lock_guard openGuard(m.openLock);
    MidiBackend& be = midiBackend();
    const int count = std::min(be.inputCount(), kMaxPorts);
    m.listed.store(true);
    std::vector<InputPort> fresh(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        std::string name = be.inputName(i);
        fresh[i].name = name.empty() ? "MIDI Input " + std::to_string(i) : name;
        fresh[i].controllerKind = recogniseController(fresh[i]);
    }
    std::vector<void*> stale;
    {
        std::lock_guard listGuard(m.listLock);
        for (std::size_t i = 0; i < m.ports.size(); ++i) {
            // Ports are opened by index, so a handle is kept only if the same name is still at the
            // same index. A port that moved is closed and has to be opened again.
            if (i < fresh.size() && fresh[i].name == m.ports[i].name)
                fresh[i].handle = m.ports[i].handle;
            else if (m.ports[i].handle)
                stale.push_back(m.ports[i].handle);
        }
        m.ports.swap(fresh);
    }
    // Closed after listLock is released, so a slow driver does not hold up readers of the list.
    for (void* h : stale) {
        be.stopInput(h);
        be.closeInput(h);
    }
    m.generation.fetch_add(1);
}

int openPreferredInputs()
{
    InputModule& m = inMod();
    std::string preferred;
    {
        // Copied out under its own lock, so this lock is not held together with listLock.
        std::lock_guard g(m.preferredLock);
        preferred = m.preferred;
    }
    std::vector<int> chosen;
    {
        std::lock_guard g(m.listLock);
        const std::vector<std::int32_t> canonical = canonicalPortIndices();
        std::vector<int> all;
        for (std::size_t i = 0; i < canonical.size(); ++i) {
            // Skips ports that have another representative, so one device is not opened twice
            // under the same name.
            if (canonical[i] != static_cast<std::int32_t>(i))
                continue;
            all.push_back(static_cast<int>(i));
            if (!preferred.empty() && portDisplayName(m.ports[i]) == preferred)
                chosen.push_back(static_cast<int>(i));
        }
        // With no preference, or when the preferred name is not present, the representatives of
        // all names are opened.
        if (chosen.empty())
            chosen = all;
    }
    // Runs after listLock is released, because openInputDevice takes that lock itself and it is
    // not recursive. Ports that were already open count as well.
    int open = 0;
    for (int index : chosen)
        open += openInputDevice(index) ? 1 : 0;
    return open;
}

bool openInputDevice(int index)
{
    detail::ensureInputRing();
    InputModule& m = inMod();
    std::lock_guard openGuard(m.openLock);
    {
        std::lock_guard listGuard(m.listLock);
        if (index < 0 || index >= static_cast<int>(m.ports.size()))
            return false;
        // A port that is already open counts as success and keeps its handle.
        if (m.ports[index].handle)
            return true;
    }
    MidiBackend& be = midiBackend();
    void* h = be.openInput(index, static_cast<std::uintptr_t>(index));
    if (!h)
        return false;
    // A port that opened but will not start is closed here, since its handle is not yet in the
    // list and would be lost.
    if (!be.startInput(h)) {
        be.closeInput(h);
        return false;
    }
    std::lock_guard listGuard(m.listLock);
    if (index < static_cast<int>(m.ports.size()))
        m.ports[index].handle = h;
    return true;
}

void closeInputPort(int index)
{
    InputModule& m = inMod();
    std::lock_guard openGuard(m.openLock);
    void* h = nullptr;
    {
        std::lock_guard listGuard(m.listLock);
        if (index < 0 || index >= static_cast<int>(m.ports.size()))
            return;
        // The handle leaves the list before the backend closes it, so isInputPortOpen stops
        // reporting the port as open first.
        h = m.ports[index].handle;
        m.ports[index].handle = nullptr;
    }
    if (!h)
        return;
    MidiBackend& be = midiBackend();
    be.stopInput(h);
    be.resetInput(h);
    be.closeInput(h);
}

void closeAllInputPorts()
{
    for (int i = 0; i < inputPortCount(); ++i)
        closeInputPort(i);
}

void setPreferredInput(const char* utf8)
{
    std::lock_guard g(inMod().preferredLock);
    // Null clears the preference. Open ports are not touched; the name counts at the next
    // openPreferredInputs.
    inMod().preferred = utf8 ? utf8 : "";
}

void startInputThread(bool openAfterScan)
{
    InputModule& m = inMod();
    bool expected = false;
    // Lets one caller through; a call made while a scan thread runs returns without effect, and
    // its openAfterScan is ignored.
    if (!m.running.compare_exchange_strong(expected, true))
        return;
    std::lock_guard g(m.threadLock);
    // The previous thread has finished its work but may still be joinable, and assigning over a
    // joinable std::thread ends the program.
    if (m.scanThread.joinable())
        m.scanThread.join();
    m.startedOnce.store(true);
    // Set before the thread exists, so a caller polling right after the start does not see the
    // scan as done.
    m.pending.store(true);
    try {
        m.scanThread = std::thread([openAfterScan] {
            InputModule& mm = inMod();
            scanInputPorts();
            if (openAfterScan)
                openPreferredInputs();
            // Cleared after the optional opening too. The release order pairs with the acquire in
            // isScanPending, so whoever sees false also sees the results.
            mm.pending.store(false, std::memory_order_release);
            mm.running.store(false, std::memory_order_release);
        });
    } catch (...) {
        // If the thread could not be created, both flags go back so that a later call can try
        // again.
        m.pending.store(false);
        m.running.store(false);
        throw;
    }
}

bool isInputRunning()
{
    return inMod().running.load(std::memory_order_acquire);
}

bool isScanPending()
{
    return inMod().pending.load(std::memory_order_acquire);
}

namespace detail {
bool scanStartedOnce() { return inMod().startedOnce.load(); }
bool inputPortsListed() { return inMod().listed.load(); }
} // namespace detail

void closeInputs()
{
    InputModule& m = inMod();
    std::lock_guard g(m.threadLock);
    if (m.scanThread.joinable()) {
        // Waits up to about two seconds in steps of 10 ms.
        for (int waited = 0; m.running.load() && waited < 2000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m.running.load()) {
            // A thread still busy, for instance inside a driver, is let go instead of blocking the
            // caller; the ports stay as they are because it may still be using them.
            m.scanThread.detach();
            return;
        }
        m.scanThread.join();
    }
    // Must come before the list is cleared, since the handles are stored only there.
    closeAllInputPorts();
    std::lock_guard openGuard(m.openLock);
    std::lock_guard listGuard(m.listLock);
    m.ports.clear();
}

int inputPortCount()
{
    std::lock_guard g(inMod().listLock);
    return static_cast<int>(inMod().ports.size());
}

bool inputPortName(int index, char* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return false;
    std::lock_guard g(inMod().listLock);
    const auto& ports = inMod().ports;
    const bool valid = index >= 0 && index < static_cast<int>(ports.size());
    return copyName(valid ? portDisplayName(ports[index]) : std::string(), valid, buffer, capacity);
}

bool inputPortRawName(int index, char* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return false;
    std::lock_guard g(inMod().listLock);
    const auto& ports = inMod().ports;
    const bool valid = index >= 0 && index < static_cast<int>(ports.size());
    return copyName(valid ? ports[index].name : std::string(), valid, buffer, capacity);
}

int inputPortController(int index)
{
    std::lock_guard g(inMod().listLock);
    const auto& ports = inMod().ports;
    return index >= 0 && index < static_cast<int>(ports.size()) ? ports[index].controllerKind : 0;
}

int firstControllerPort()
{
    std::lock_guard g(inMod().listLock);
    const auto& ports = inMod().ports;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (recogniseController(ports[i]) != 0)
            return static_cast<int>(i);
    return -1;
}

bool isInputPortOpen(int index)
{
    std::lock_guard g(inMod().listLock);
    const auto& ports = inMod().ports;
    return index >= 0 && index < static_cast<int>(ports.size()) && ports[index].handle != nullptr;
}

bool isDuplicatePortName(int index)
{
    std::lock_guard g(inMod().listLock);
    if (index < 0 || index >= static_cast<int>(inMod().ports.size()))
        return false;
    // True for each port that another one represents: with "Pad DAW Port" and "Pad MIDI Port",
    // index 0 is the duplicate.
    return canonicalPortIndices()[index] != index;
}

// Goes up by one at the end of each scan, so a caller can compare it with a remembered value to
// learn that the list was rebuilt.
std::uint32_t inputOpenGeneration()
{
    return inMod().generation.load();
}

} // namespace midiio
