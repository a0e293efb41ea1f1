/*
 * Waits for the display's vertical blank on a background thread, measures the refresh period from
 * the gaps between wake-ups and hands each wake-up time to the tick. Starting builds a State
 * shared by the Clock handle and the thread; the loop reads the wanted monitor from it and
 * publishes the period and the missed waits into it. Stopping raises a flag under the mutex, polls
 * for the loop's end, then joins or detaches the thread.
 */
#include "app/core/VBlankClock.h"

#include "platform/MonotonicClock.h"
#include "platform/ThreadPriority.h"
#include "platform/VBlankWait.h"

#include <algorithm>
#include <chrono>

namespace vblank {

std::int64_t WaitSource::counter()
{
    return std::int64_t(platform::monotonicNanoseconds());
}

std::int64_t WaitSource::frequency()
{
    return 1000000000;
}

void WaitSource::sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
}

namespace {

class DisplayWaitSource final : public WaitSource
{
public:
    void choose(std::uint64_t monitor) override { m_wait.choose(std::uint32_t(monitor)); }
    bool wait() override { return m_wait.wait(); }
    void release() override { m_wait.release(); }

private:
    platform::VBlankWait m_wait;
};

constexpr double kDefaultPeriodMicros = 16667.0;

void runLoop(std::shared_ptr<Clock::State> state)
{
    platform::raiseThreadPriority(10);
    WaitSource& source = *state->source;
    const double microsPerCount = 1e6 / double(std::max<std::int64_t>(source.frequency(), 1));

    bool chosen = false;
    std::uint64_t chosenFor = 0;
    std::int64_t t = 0;
    std::int64_t lastWake = 0;
    bool haveLast = false;
    double e = 0.0;  // period estimate, microseconds
    int n = 0;       // samples taken before the estimate
    double m = 0.0;  // smallest of them

    while (!state->stopRequested.load(std::memory_order_acquire)) {
        const std::uint64_t wanted = state->monitor.load(std::memory_order_relaxed);
        if (!chosen || wanted != chosenFor) {
            source.choose(wanted);
            chosenFor = wanted;
            chosen = true;
        }

        // A failed wait drops the output so that the next pass chooses one again. The sleep keeps
        // ticks near the display rate: without an estimate, 16667 microseconds rounds to 17 ms.
        if (!source.wait()) {
            state->missedWaits.fetch_add(1, std::memory_order_relaxed);
            source.release();
            chosen = false;
            source.sleepMs(int((e > 0.0 ? e : kDefaultPeriodMicros) / 1000.0 + 0.5));
            t = source.counter();
        } else {
            state->missedWaits.store(0, std::memory_order_relaxed);
            t = source.counter();
            if (haveLast) {
                const double dt = double(t - lastWake) * microsPerCount;
                // With e = 16667, a wake-up after 300 microseconds sleeps 16 ms more, and the
                // short gap stays out of the estimate.
                if (e > 0.0 && dt < e * 0.5) {
                    // A second return for the same blank: wait out the rest of the period.
                    source.sleepMs(int((e - dt) / 1000.0));
                    t = source.counter();
                } else if (dt > 2000.0) {
                    // The smallest of six gaps seeds the estimate, because a skipped blank
                    // lengthens a gap.
                    if (e == 0.0) {
                        m = n == 0 ? dt : std::min(m, dt);
                        ++n;
                        if (n == 6)
                            e = m;
                    } else if (dt < e * 1.5) {
                        // Moves the estimate 1/32 of the way: a gap of 16699 against 16667 adds 1.
                        // A gap of 1.5 periods or more leaves it unchanged.
                        e += (dt - e) * 0.03125;
                    }
                }
                if (e > 0.0)
                    state->periodMicros.store(e, std::memory_order_relaxed);
            }
        }

        lastWake = t;
        haveLast = true;
        {
            // stop() sets the flag under this mutex, so once it has held the lock no further tick
            // starts. A tick must not call stop(), which would lock the same mutex on the same
            // thread.
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->stopRequested.load(std::memory_order_relaxed))
                break;
            if (state->tick)
                state->tick(t);
        }
    }

    source.release();
    state->finished.store(true, std::memory_order_release);
}

} // namespace

std::unique_ptr<WaitSource> makeDisplayWaitSource()
{
    if (!platform::vblankWaitAvailable())
        return nullptr;
    return std::make_unique<DisplayWaitSource>();
}

std::uint64_t monitorForScreenName(const std::string& screenName)
{
    return platform::vblankWaitAvailable() ? platform::crtcForScreenName(screenName) : 0;
}

Clock::~Clock()
{
    stop();
}

bool Clock::start(Tick tick)
{
    // Asks the old loop to end before a new display source is made; the stop() in the overload
    // then finds no state and returns.
    stop();
    return start(std::move(tick), makeDisplayWaitSource());
}

bool Clock::start(Tick tick, std::unique_ptr<WaitSource> source)
{
    stop();
    if (!source)
        return false;
    auto fresh = std::make_shared<State>();
    fresh->tick = std::move(tick);
    fresh->source = std::move(source);
    // The handle holds the state before the thread can read it through the handle.
    state = fresh;
    try {
        thread = std::thread(runLoop, std::move(fresh));
    } catch (...) {
        state.reset();
        throw;
    }
    return true;
}

void Clock::stop()
{
    if (!state)
        return;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopRequested.store(true, std::memory_order_release);
    }
    bool finished = false;
    for (int step = 0; step < 40; ++step) {
        if (state->finished.load(std::memory_order_acquire)) {
            finished = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Catches a loop that ended during the last 5 ms sleep.
    if (!finished)
        finished = state->finished.load(std::memory_order_acquire);
    if (thread.joinable()) {
        // Destroying a std::thread that is still joinable terminates the process, so a blocked one
        // is detached; its own State reference keeps the source alive.
        if (finished)
            thread.join();
        else
            thread.detach();
    }
    state.reset();
}

void Clock::setMonitor(std::uint64_t monitor)
{
    // The loop sees the value on its next pass, before it waits again. Each start makes a State
    // with monitor 0, so the choice must be repeated after a restart.
    if (state)
        state->monitor.store(monitor, std::memory_order_relaxed);
}

double Clock::periodMicros() const
{
    return state ? state->periodMicros.load(std::memory_order_relaxed) : 0.0;
}

std::int32_t Clock::missedWaits() const
{
    return state ? state->missedWaits.load(std::memory_order_relaxed) : 0;
}

} // namespace vblank
