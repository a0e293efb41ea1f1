// The MIDI input callback: velocity rules, pad triggering, the monitor log and
// the bounded multi-producer ring of 1024 cells.

#include "engine/devices/midi/MidiEvents.h"
#include "engine/pads/PadSampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <type_traits>

namespace midiio {
namespace {

constexpr std::uint64_t kRingCells = 1024;
constexpr std::uint32_t kMonitorEntries = 256;

// A cell's sequence number tells who may touch its plain fields. For ticket p it equals p when
// free for the producer, p + 1 when filled for the consumer, and p + 1024 once drained, which is
// the free value one lap later.
struct Cell {
    std::atomic<std::uint64_t> sequence { 0 };
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t timeStamp = 0;
    std::uint32_t port = 0;
};

struct InputRing {
    Cell cells[kRingCells];
    // Separate 64-byte alignment keeps producers and the consumer from contending for one cache
    // line.
    alignas(64) std::atomic<std::uint64_t> enqueue { 0 };
    alignas(64) std::atomic<std::uint64_t> dequeue { 0 };
    std::atomic<int> initialised { 0 };
    std::atomic<bool> ready { false };
    std::atomic<std::uint64_t> monitor[kMonitorEntries] {};
    std::atomic<std::uint32_t> monitorCount { 0 };
    std::atomic<std::uint32_t> lastTick { 0 };
    // Settings: plain values read by the callback.
    std::atomic<bool> padsTakeInput { true };
    std::atomic<std::uint32_t> excludedMask { 0 };
    std::atomic<bool> fixedOn { false };
    std::atomic<int> fixedValue { 100 };
    std::atomic<double> curvePower { 1.0 };
};

InputRing g_ring;

// Milliseconds cut to 32 bits wrap after about 49.7 days, so compare two ticks only by unsigned
// subtraction.
std::uint32_t tickCount()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

} // namespace

namespace detail {
// The caller that changes initialised from 0 to 1 numbers the cells; others spin until ready is
// set, so nobody returns to a half-numbered ring.
void ensureInputRing()
{
    int expected = 0;
    if (g_ring.initialised.compare_exchange_strong(expected, 1)) {
        for (std::uint64_t i = 0; i < kRingCells; ++i)
            g_ring.cells[i].sequence.store(i, std::memory_order_relaxed);
        g_ring.ready.store(true, std::memory_order_release);
        return;
    }
    while (!g_ring.ready.load(std::memory_order_acquire)) {
    }
}
} // namespace detail

void inputCallback(void*, unsigned kind, std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t param2)
{
    if (kind != kMimData)
        return;
    // Status is in the low byte, followed by the two data bytes: 0x643C90 is status 0x90, note 60,
    // velocity 100.
    const std::uint32_t msg = static_cast<std::uint32_t>(param1);
    const std::uint8_t status = static_cast<std::uint8_t>(msg & 0xFF);
    if ((status & 0x80) == 0)
        return;
    const std::uint8_t type = status & 0xF0;
    if (type == 0xF0)
        return;
    if (!g_ring.ready.load(std::memory_order_acquire))
        return; // ports open only after the ring is set up
    const std::uint8_t data1 = (msg >> 8) & 0x7F;
    int velocity = (msg >> 16) & 0x7F;
    // A note-on with velocity 0 means note-off, so it skips the velocity rules and keeps its zero.
    if (type == 0x90 && velocity > 0) {
        if (g_ring.fixedOn.load(std::memory_order_relaxed)) {
            velocity = g_ring.fixedValue.load(std::memory_order_relaxed);
        } else {
            const double power = g_ring.curvePower.load(std::memory_order_relaxed);
            if (power != 1.0) {
                const double x = std::clamp(velocity / 127.0, 0.0, 1.0);
                // With power 2, velocity 64 becomes (64 / 127)^2 * 127, about 32.25, and rounds to
                // 32. The lower bound of 1 stops a soft note from turning into a note-off.
                velocity = std::clamp(static_cast<int>(std::round(std::pow(x, power) * 127.0)), 1, 127);
            }
        }
    }
    const std::uint8_t data2 = static_cast<std::uint8_t>(velocity & 0x7F);
    const std::uint32_t port = static_cast<std::uint32_t>(instance);

    g_ring.lastTick.store(tickCount(), std::memory_order_relaxed);

    // The mask holds 32 bits, so the port range is tested before the shift; ports from 32 up
    // cannot be excluded.
    if (g_ring.padsTakeInput.load(std::memory_order_relaxed)
        && (port >= 32 || (g_ring.excludedMask.load(std::memory_order_relaxed) & (1u << port)) == 0)) {
        if (type == 0x90 && data2 > 0) {
            const int pad = engine::padForNote(data1);
            if (pad >= 0)
                engine::padNoteOn(pad, data2);
        } else if (type == 0x90 || type == 0x80) {
            const int pad = engine::padForNote(data1);
            if (pad >= 0)
                engine::padNoteOff(pad);
        }
    }

    // The count rises before the slot is written, so a reader may see the new count first. The tag
    // n + 1 in the top 24 bits lets it detect that, and keeps an untouched zero slot from passing
    // as entry 0.
    const std::uint32_t n = g_ring.monitorCount.fetch_add(1);
    const std::uint64_t entry = static_cast<std::uint64_t>(data2) | (static_cast<std::uint64_t>(data1) << 8)
        | (static_cast<std::uint64_t>(status) << 16) | (static_cast<std::uint64_t>(port & 0xFF) << 32)
        | (static_cast<std::uint64_t>((n + 1) & 0xFFFFFF) << 40);
    g_ring.monitor[n % kMonitorEntries].store(entry, std::memory_order_release);

    std::uint64_t p = g_ring.enqueue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = g_ring.cells[p % kRingCells];
        const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
        // Zero means the cell is free for ticket p, negative that it still holds an event from the
        // previous lap, positive that another producer has already taken p.
        const std::int64_t diff = static_cast<std::int64_t>(seq - p);
        if (diff == 0) {
            // Winning this exchange gives sole ownership of the cell. A failed exchange reloads p,
            // and the loop tries again.
            if (g_ring.enqueue.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                cell.type = type;
                cell.channel = status & 0x0F;
                cell.data1 = data1;
                cell.data2 = data2;
                cell.timeStamp = static_cast<std::uint32_t>(param2);
                cell.port = port;
                // The release store publishes the fields written above; it must stay last, or the
                // consumer could read a half-filled cell.
                cell.sequence.store(p + 1, std::memory_order_release);
                return;
            }
        } else if (diff < 0) {
            return; // full: dropped, already counted and logged
        } else {
            p = g_ring.enqueue.load(std::memory_order_relaxed);
        }
    }
}

// Mirrors the producer side: ticket p is readable once its cell's sequence reaches p + 1. A lower
// value means the ring is empty or the producer has not finished writing.
bool popInputEvent(InputEvent* event)
{
    if (!event)
        return false;
    detail::ensureInputRing();
    std::uint64_t p = g_ring.dequeue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = g_ring.cells[p % kRingCells];
        const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
        const std::int64_t diff = static_cast<std::int64_t>(seq - (p + 1));
        if (diff == 0) {
            if (g_ring.dequeue.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                event->type = cell.type;
                event->channel = cell.channel;
                event->data1 = cell.data1;
                event->data2 = cell.data2;
                event->timeStamp = cell.timeStamp;
                event->port = cell.port;
                // Hands the cell to the producer of the next lap, so the fields must be copied out
                // before this store.
                cell.sequence.store(p + kRingCells, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            p = g_ring.dequeue.load(std::memory_order_relaxed);
        }
    }
}

// A reader more than 256 entries behind skips to the oldest one kept: with 300 written and the
// cursor at 10, it moves to 44. Each reader owns its cursor, so several can follow the log
// independently.
bool readMonitorEntry(std::uint32_t& cursor, MonitorEntry* out)
{
    const std::uint32_t w = g_ring.monitorCount.load(std::memory_order_acquire);
    if (w - cursor > kMonitorEntries)
        cursor = w - kMonitorEntries;
    if (cursor == w)
        return false;
    const std::uint64_t entry = g_ring.monitor[cursor % kMonitorEntries].load(std::memory_order_acquire);
    // A different tag means the slot is not written yet or has been overwritten; the cursor stays
    // put so that the next call can retry.
    if ((entry >> 40) != ((cursor + 1) & 0xFFFFFF))
        return false;
    ++cursor;
    if (out) {
        const std::uint8_t status = (entry >> 16) & 0xFF;
        out->type = status & 0xF0;
        out->channel = status & 0x0F;
        out->data1 = (entry >> 8) & 0xFF;
        out->data2 = entry & 0xFF;
        out->reserved = 0;
        out->port = (entry >> 32) & 0xFF;
    }
    return true;
}

std::uint32_t inputEventCount()
{
    return g_ring.monitorCount.load();
}

bool hadRecentInput()
{
    const std::uint32_t last = g_ring.lastTick.load();
    // Zero stands for no message so far; the unsigned difference stays right across a tick wrap.
    return last != 0 && tickCount() - last < 500u;
}

void setPadsTakeInput(bool on)
{
    g_ring.padsTakeInput.store(on);
}

void setPortExcludedFromPads(int index, bool excluded)
{
    if (index < 0 || index >= 32)
        return;
    const std::uint32_t bit = 1u << index;
    if (excluded)
        g_ring.excludedMask.fetch_or(bit);
    else
        g_ring.excludedMask.fetch_and(~bit);
}

void setFixedVelocity(bool on, int value)
{
    // The minimum is 1 because a fixed velocity of 0 would turn note-ons into note-offs.
    g_ring.fixedValue.store(std::clamp(value, 1, 127));
    g_ring.fixedOn.store(on);
}

void setVelocityCurvePower(double power)
{
    // NaN needs its own test, since clamp would let it through to the callback's pow.
    g_ring.curvePower.store(std::isnan(power) ? 1.0 : std::clamp(power, 0.02, 6.0));
}

int fixedVelocityValue()
{
    return g_ring.fixedValue.load();
}

double velocityCurvePower()
{
    return g_ring.curvePower.load();
}

} // namespace midiio
