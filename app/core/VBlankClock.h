#pragma once
/*
 * The vertical-blank clock: one background thread that blocks on the display's
 * vertical blank and, after every blank, calls a tick with the time of the
 * wake-up, so that the interface can redraw in step with the display. When a
 * wait fails it sleeps about one refresh period instead and still ticks. It
 * also measures the refresh period, which the owner reads to choose how many
 * blanks make one interface frame.
 *
 * Threads: the owner (the GUI thread) calls start, stop, setMonitor and reads
 * periodMicros; the clock thread runs the loop and calls the tick. They share
 * a State that each holds by reference, so a thread that stop() had to leave
 * behind (still blocked in a wait) keeps its state until it ends; it never
 * ticks again, because stopRequested and the tick are ordered by the mutex.
 * The fields both sides touch are atomics.
 */

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vblank {

/** Where the clock waits: the display's blanks and the clock it reads. The
    back end in use waits on the display driver; tests script one. */
class WaitSource
{
public:
    virtual ~WaitSource() = default;
    /** Releases the current output and chooses the one of `monitor` (0: the
        primary display); there may be none, and wait() then fails. */
    virtual void choose(std::uint64_t monitor) = 0;
    /** Blocks until the next blank; false without an output or on failure. */
    virtual bool wait() = 0;
    /** Releases the chosen output. */
    virtual void release() = 0;
    /** The monotonic counter and its units per second. */
    virtual std::int64_t counter();
    virtual std::int64_t frequency();
    /** Sleeps the calling thread. */
    virtual void sleepMs(int milliseconds);
};

/** The display driver's back end, or null when it cannot be used (no libdrm,
    no display card): the clock then refuses to start. */
std::unique_ptr<WaitSource> makeDisplayWaitSource();

class Clock
{
public:
    using Tick = std::function<void(std::int64_t counter)>;

    struct State
    {
        std::atomic<bool> stopRequested { false }; // set by stop under the mutex
        std::atomic<bool> finished { false };      // set by the thread as its last action
        std::atomic<std::uint64_t> monitor { 0 };  // wanted display; 0 the primary one. Owner writes
        std::atomic<double> periodMicros { 0.0 };  // measured refresh period; 0 not yet known
        std::atomic<std::int32_t> missedWaits { 0 }; // consecutive failed waits
        std::mutex mutex;                          // orders stopRequested against the tick
        Tick tick;                                 // called on the clock thread under the mutex
        std::unique_ptr<WaitSource> source;        // owned by the loop
    };

    Clock() = default;
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    /** Stops any running thread, then starts one on the display back end.
        False (and the tick destroyed) when there is none. [[ gui_thread ]] */
    bool start(Tick tick);
    /** The same on a given wait source; false for none. [[ gui_thread ]] */
    bool start(Tick tick, std::unique_ptr<WaitSource> source);
    /** Asks the thread to end and waits up to 200 ms for it; a thread still
        blocked in a wait is left to end by itself. [[ gui_thread ]] */
    void stop();

    bool running() const { return state != nullptr; }
    /** The display whose blanks are wanted (0: the primary one). [[ gui_thread ]] */
    void setMonitor(std::uint64_t monitor);
    /** The measured period in microseconds; 0 while unknown or stopped. [[ any_thread ]] */
    double periodMicros() const;
    /** Consecutive failed waits of the running thread. [[ any_thread ]] */
    std::int32_t missedWaits() const;

    std::shared_ptr<State> state;
    std::thread thread;
};

/** The monitor value for a screen, by its name (QScreen::name); 0, the
    primary display, when no output of the display driver has that name. */
std::uint64_t monitorForScreenName(const std::string& screenName);

} // namespace vblank
