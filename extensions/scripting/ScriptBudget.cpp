// Instruction and time budgets of calls into script states.
//
// Debian's Lua checks its hook before every instruction while any count hook
// is set, which halves the speed of plain code. So a frame is counted exactly
// (a hook every 10,000 instructions, pattern steps 1024 at a time) only while
// it is short: a frame whose budget is at most kExactBudget throughout, a
// larger one for its first kExactLead instructions. After that its main
// thread runs without a hook, and a watchdog thread sends the GUI thread a
// signal every tick, whose handler arms a hook with count 1 (as the
// stand-alone Lua interpreter does for Ctrl-C). That hook charges the time
// since the last charge at the rate last measured, checks the
// budget and the deadline, and measures the rate again over the next
// kWindow instructions (counted exactly) before the hook goes off. A tick in
// which the main thread ran no instruction (host code, a pattern search, a
// coroutine) is not charged by time: pattern steps and coroutines, which keep
// a count hook of their own, are counted exactly instead.

#include "extensions/scripting/ScriptHost.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace Scripts {

namespace {

// The record whose frame runs uncounted on the GUI thread; only the signal
// handler (on that thread) and the GUI thread itself dereference it.
std::atomic<Extension*> g_sampled { nullptr };
std::atomic<pthread_t> g_guiThread {};

// How often an uncounted frame is charged.
constexpr int kTickUs = 2000;
// Instructions over which the rate is measured at every charge.
constexpr int kWindow = 1000;
// The highest charging rate, instructions per nanosecond.
constexpr double kMaxRate = 2.0;

int armSignal()
{
    return SIGRTMAX - 3;
}

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock of the charges: the steady clock (the thread CPU clock is a
// system call costing microseconds here). A tick in which the thread was not
// running at all counts as one without instructions and is not charged.
int64_t chargeNow()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The handler only reads and writes lock-free atomics, reads the clock, looks
// a bounded number of levels down the stack and calls lua_sethook, all safe in
// a signal handler. lua_sethook marks every level of the stack, so on a stack
// deeper than kSampledFrames it is called only once: the hook then has the
// frame counted exactly and no tick arms it again. Every other tick costs the
// same whatever the depth.
static_assert(std::atomic<Extension*>::is_always_lock_free && std::atomic<int>::is_always_lock_free
              && std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

void onArmSignal(int)
{
    const int saved = errno;
    Extension* r = g_sampled.load();
    if (r && r->L && r->hookMode.load() == HookSampled && !r->windowActive.load() && !r->deepArmed.load()) {
        lua_Debug level;
        if (lua_getstack(r->L, kSampledFrames, &level)) {
            r->deepArmed.store(true);
        } else {
            if (r->chargeDue.load())
                r->chargedUpTo.store(chargeNow());
            r->chargeDue.store(true);
        }
        lua_sethook(r->L, instructionHook, LUA_MASKCOUNT, 1);
    }
    errno = saved;
}

// Wakes while a frame runs uncounted and signals the GUI thread every
// millisecond. It never touches a record or a state.
class Watchdog
{
public:
    Watchdog()
    {
        struct sigaction action {};
        action.sa_handler = onArmSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(armSignal(), &action, nullptr);
        thread_ = std::thread([this] { run(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void watch(Extension* r)
    {
        {
            std::lock_guard lock(mutex_);
            g_guiThread.store(pthread_self());
            g_sampled.store(r);
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || g_sampled.load(); });
            if (quit_)
                return;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(kTickUs));
            if (g_sampled.load())
                pthread_kill(g_guiThread.load(), armSignal());
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

// The watchdog, started with the first state; null when no thread could be
// started (frames are then counted exactly throughout).
Watchdog* watchdog()
{
    static Watchdog* w = [] {
        try {
            static Watchdog running;
            return &running;
        } catch (...) {
            return static_cast<Watchdog*>(nullptr);
        }
    }();
    return w;
}

// Builds a message about the record into `out` (no Qt object outlives it, so
// the caller may raise right after).
void subjectText(const Extension& r, char* out, size_t size, const char* format, long long number = 0)
{
    const QByteArray subject = budgetSubject(r).toUtf8();
    std::snprintf(out, size, format, subject.constData(), number);
}

// After a stop the hook runs before every instruction of this thread and of
// the main thread, so no protected call lets the script continue.
void stopEverywhere(lua_State* L, Extension& r)
{
    r.budgetExceeded = true;
    r.hookMode.store(HookStopped);
    if (g_sampled.load() == &r)
        g_sampled.store(nullptr);
    lua_sethook(L, instructionHook, LUA_MASKCOUNT, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (main && main != L)
        lua_sethook(main, instructionHook, LUA_MASKCOUNT, 1);
}

[[noreturn]] void raiseStopped(lua_State* L, const Extension& r)
{
    char text[600];
    subjectText(r, text, sizeof text, "%s was stopped (instruction budget exceeded)");
    luaL_error(L, "%s", text);
    std::abort();
}

[[noreturn]] void stopForTime(lua_State* L, Extension& r)
{
    stopEverywhere(L, r);
    char text[600];
    subjectText(r, text, sizeof text, "%s was stopped: it ran past its %lld ms time budget", r.timeBudget);
    luaL_error(L, "%s", text);
    std::abort();
}

[[noreturn]] void stopForDepth(lua_State* L, Extension& r)
{
    stopEverywhere(L, r);
    char text[600];
    subjectText(r, text, sizeof text, "%s was stopped: script stack too deep");
    luaL_error(L, "%s", text);
    std::abort();
}

// Looks kMaxFrames levels down only when the stack is deeper than a thousand.
void checkDepth(lua_State* L, Extension& r)
{
    lua_Debug level;
    if (lua_getstack(L, 1000, &level) && lua_getstack(L, kMaxFrames, &level))
        stopForDepth(L, r);
}

[[noreturn]] void stopForInstructions(lua_State* L, Extension& r, bool pattern)
{
    stopEverywhere(L, r);
    char text[600];
    subjectText(r, text, sizeof text,
                pattern ? "%s was stopped: a string pattern (find, match, gmatch or gsub) ran past its "
                          "%lld-instruction budget"
                        : "%s was stopped after %lld instructions - it is probably stuck in an infinite loop",
                static_cast<long long>(r.currentBudget));
    luaL_error(L, "%s", text);
    std::abort();
}

// A long frame past its counted lead: from now on its main thread runs
// without a hook and the watchdog has it charged.
void startSampling(Extension& r)
{
    if (!r.L || r.busyDepth < 1 || r.exactOnly || r.currentBudget <= kExactBudget || r.instructionCount < kExactLead)
        return;
    Watchdog* w = watchdog();
    if (!w)
        return;
    const int64_t now = chargeNow();
    r.sampleRate = std::min(kMaxRate, double(r.instructionCount) / double(std::max<int64_t>(1, now - r.frameStart)));
    r.chargedUpTo.store(now);
    r.windowActive.store(false);
    r.chargeDue.store(false);
    r.hookMode.store(HookSampled);
    lua_sethook(r.L, nullptr, 0, 0);
    w->watch(&r);
}

// The main thread's hook while uncounted: armed by a tick, it charges the
// time since the last charge and opens a measuring window; at the window's
// end it takes the new rate and goes off.
void chargeSampled(lua_State* L, Extension& r)
{
    const int64_t now = chargeNow();
    if (r.deepArmed.load()) {
        // Too deep to be armed every tick: counted exactly for the rest of the frame.
        r.instructionCount += int64_t(double(std::max<int64_t>(0, now - r.chargedUpTo.load())) * r.sampleRate);
        r.exactOnly = true;
        r.hookMode.store(HookExact);
        if (g_sampled.load() == &r)
            g_sampled.store(nullptr);
        r.windowActive.store(false);
        r.chargeDue.store(false);
        r.deepArmed.store(false);
        lua_sethook(L, instructionHook, LUA_MASKCOUNT, kHookEvery);
        return;
    }
    if (r.windowActive.load()) {
        r.instructionCount += kWindow;
        r.sampleRate = std::min(kMaxRate, double(kWindow) / double(std::max<int64_t>(1, now - r.windowStart)));
        r.chargedUpTo.store(now);
        r.windowActive.store(false);
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    r.instructionCount += int64_t(double(std::max<int64_t>(0, now - r.chargedUpTo.load())) * r.sampleRate);
    r.windowStart = now;
    r.windowActive.store(true);
    r.chargeDue.store(false);
    lua_sethook(L, instructionHook, LUA_MASKCOUNT, kWindow);
}

// Stops the script past its budget or deadline; an exact count goes over to sampling.
void checkLimits(lua_State* L, Extension& r, bool pattern)
{
    if (r.instructionCount > r.currentBudget)
        stopForInstructions(L, r, pattern);
    if (r.deadline > 0 && steadyNow() > r.deadline)
        stopForTime(L, r);
    if (r.hookMode.load() == HookExact)
        startSampling(r);
}

} // namespace

void instructionHook(lua_State* L, lua_Debug*)
{
    Extension* r = recordOf(L);
    if (!r)
        return;
    if (r->budgetExceeded)
        raiseStopped(L, *r);
    reclaimRefusedMemory(L, *r);
    const bool sampledMain = r->hookMode.load() == HookSampled && L == r->L;
    if (sampledMain)
        chargeSampled(L, *r);
    else
        r->instructionCount += kHookEvery;
    checkDepth(L, *r);
    checkLimits(L, *r, false);
}

namespace {

void chargeWork(lua_State* L, int64_t work, bool pattern)
{
    Extension* r = recordOf(L);
    if (!r)
        return;
    if (r->budgetExceeded)
        raiseStopped(L, *r);
    r->instructionCount += std::min<int64_t>(work, INT64_MAX / 4);
    checkLimits(L, *r, pattern);
}

uint64_t memoryLeft(lua_State* L)
{
    const Extension* r = recordOf(L);
    return r && r->memoryLimit > r->memoryUsed ? r->memoryLimit - r->memoryUsed : 0;
}

} // namespace

const WorkMeter kExtensionMeter { chargeWork, memoryLeft };

BudgetFrame::BudgetFrame(Extension& record, int64_t budget)
    : r_(record)
    , outer_(record.busyDepth < 1)
{
    if (outer_) {
        previous_ = g_sampled.exchange(nullptr);
        if (r_.budgetExceeded) {
            // A state still loaded after a stop (a panel's draw) takes the next call afresh.
            r_.budgetExceeded = false;
            r_.hookMode.store(HookExact);
            if (r_.L)
                lua_sethook(r_.L, instructionHook, LUA_MASKCOUNT, kHookEvery);
        }
        r_.instructionCount = 0;
        r_.currentBudget = budget;
        r_.exactOnly = false;
        if (budget > kExactBudget)
            r_.frameStart = chargeNow();
    }
    ++r_.busyDepth;
}

BudgetFrame::~BudgetFrame()
{
    --r_.busyDepth;
    if (!outer_)
        return;
    if (g_sampled.load() == &r_)
        g_sampled.store(nullptr);
    if (r_.hookMode.load() == HookSampled) {
        r_.hookMode.store(HookExact);
        r_.windowActive.store(false);
        r_.chargeDue.store(false);
        r_.deepArmed.store(false);
        if (r_.L)
            lua_sethook(r_.L, instructionHook, LUA_MASKCOUNT, kHookEvery);
    }
    if (previous_) {
        // The outer frame is not charged for the time of this one.
        previous_->chargedUpTo.store(chargeNow());
        watchdog()->watch(previous_);
    }
}

void startBudgetWatchdog()
{
    watchdog();
}

void forgetBudgetRecord(Extension* record)
{
    if (g_sampled.load() == record)
        g_sampled.store(nullptr);
}

void countCoroutine(lua_State* co)
{
    lua_sethook(co, instructionHook, LUA_MASKCOUNT, kHookEvery);
}

} // namespace Scripts
