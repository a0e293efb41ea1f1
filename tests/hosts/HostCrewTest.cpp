// The crew of host audio threads: every ring is answered by exactly one worker,
// a member stuck in its call costs only itself, a finished member is left alone,
// and the lead's sleep on many doorbells wakes on any of them.

#include "hosts/common/HostCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using hostcommon::HostCrew;
using namespace std::chrono_literals;

template <class Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/** One instance as a host would have it: a doorbell, a request count the
    "parent" raises before ringing, and what the crew did with it. */
struct FakeInstance
{
    std::uint32_t word = 0;
    platform::SharedEvent doorbell = platform::SharedEvent::attach(&word);
    std::atomic<std::uint64_t> requested{0};
    std::atomic<std::uint64_t> answered{0};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> ticks{0};
    std::atomic<int> calls{0};
    std::atomic<bool> hang{false};
    std::atomic<bool> finishNext{false};
    int slot = -1;

    void request()
    {
        requested.fetch_add(1, std::memory_order_release);
        doorbell.set();
    }

    static HostCrew::Served serve(void* context)
    {
        auto* f = static_cast<FakeInstance*>(context);
        f->calls.fetch_add(1);
        if (f->inside.fetch_add(1) != 0)
            f->overlaps.fetch_add(1);
        while (f->hang.load())
            std::this_thread::sleep_for(1ms);
        HostCrew::Served result = HostCrew::Served::Idle;
        const std::uint64_t r = f->requested.load(std::memory_order_acquire);
        if (r != f->answered.load()) {
            f->answered.store(r);
            result = HostCrew::Served::Done;
        }
        if (f->finishNext.load())
            result = HostCrew::Served::Finished;
        f->inside.fetch_sub(1);
        return result;
    }
    static void tick(void* context) { static_cast<FakeInstance*>(context)->ticks.fetch_add(1); }
};

TEST(HostCrew, EveryRingIsAnsweredByOneWorkerAtATime)
{
    // Member counts on both sides of what one sleep can watch.
    for (const int count : {1, 8, 200}) {
        SCOPED_TRACE(count);
        HostCrew crew(2);
        std::vector<std::unique_ptr<FakeInstance>> fakes;
        for (int i = 0; i < count; ++i) {
            fakes.push_back(std::make_unique<FakeInstance>());
            fakes.back()->slot = crew.add(&fakes.back()->doorbell, FakeInstance::serve, FakeInstance::tick,
                                          fakes.back().get());
            ASSERT_GE(fakes.back()->slot, 0);
        }
        EXPECT_EQ(count == 1 ? 1 : 3, crew.liveWorkers());
        // Blocks as a parent sends them: every instance in turn, then the answers
        // awaited; some blocks come after the crew has gone to sleep.
        for (int block = 0; block < 30; ++block) {
            for (auto& f : fakes)
                f->request();
            for (auto& f : fakes)
                ASSERT_TRUE(waitUntil([&] { return f->answered.load() == f->requested.load(); }))
                    << "block " << block;
            if (block % 10 == 9)
                std::this_thread::sleep_for(30ms);
        }
        for (auto& f : fakes) {
            EXPECT_EQ(0, f->overlaps.load());
            crew.remove(f->slot);
        }
        EXPECT_EQ(0, crew.memberCount());
    }
}

TEST(HostCrew, TicksComeWithoutRingsAndRemovedMembersAreNeverCalled)
{
    HostCrew crew(1);
    FakeInstance a, b;
    a.slot = crew.add(&a.doorbell, FakeInstance::serve, FakeInstance::tick, &a);
    b.slot = crew.add(&b.doorbell, FakeInstance::serve, FakeInstance::tick, &b);
    EXPECT_TRUE(waitUntil([&] { return a.ticks.load() >= 3 && b.ticks.load() >= 3; }));
    crew.remove(a.slot);
    const int calls = a.calls.load(), ticks = a.ticks.load();
    a.request();
    b.request();
    EXPECT_TRUE(waitUntil([&] { return b.answered.load() == b.requested.load(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls, a.calls.load());
    EXPECT_EQ(ticks, a.ticks.load());
    // The slot is used again by the next member.
    FakeInstance c;
    c.slot = crew.add(&c.doorbell, FakeInstance::serve, FakeInstance::tick, &c);
    EXPECT_EQ(a.slot, c.slot);
    c.request();
    EXPECT_TRUE(waitUntil([&] { return c.answered.load() == c.requested.load(); }));
    crew.remove(b.slot);
    crew.remove(c.slot);
}

TEST(HostCrew, AMemberThatFinishesIsLeftAloneAndTheOthersGoOn)
{
    HostCrew crew(1);
    FakeInstance done, other;
    done.slot = crew.add(&done.doorbell, FakeInstance::serve, FakeInstance::tick, &done);
    other.slot = crew.add(&other.doorbell, FakeInstance::serve, FakeInstance::tick, &other);
    done.finishNext.store(true);
    done.request();
    ASSERT_TRUE(waitUntil([&] { return done.calls.load() == 1; }));
    const int ticks = done.ticks.load();
    for (int i = 0; i < 5; ++i) {
        done.request();
        other.request();
        ASSERT_TRUE(waitUntil([&] { return other.answered.load() == other.requested.load(); }));
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(1, done.calls.load());
    EXPECT_EQ(ticks, done.ticks.load());
    crew.remove(done.slot);
    crew.remove(other.slot);
}

TEST(HostCrew, AMemberStuckInItsCallCostsOnlyItself)
{
    // No helpers, so the stuck worker is the lead: only a new one serves the others.
    HostCrew crew(0);
    FakeInstance stuck;
    std::vector<std::unique_ptr<FakeInstance>> others;
    stuck.slot = crew.add(&stuck.doorbell, FakeInstance::serve, FakeInstance::tick, &stuck);
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::make_unique<FakeInstance>());
        others.back()->slot =
            crew.add(&others.back()->doorbell, FakeInstance::serve, FakeInstance::tick, others.back().get());
    }
    const int workers = crew.liveWorkers();
    EXPECT_EQ(1, workers);
    stuck.hang.store(true);
    stuck.request();
    ASSERT_TRUE(waitUntil([&] { return stuck.inside.load() == 1; }));
    // The host's main thread looks every 16 ms (here: while it waits).
    for (int block = 0; block < 20; ++block) {
        for (auto& f : others)
            f->request();
        for (auto& f : others)
            ASSERT_TRUE(waitUntil([&] {
                crew.watch();
                return f->answered.load() == f->requested.load();
            })) << "block " << block;
    }
    EXPECT_EQ(0u, stuck.answered.load());
    // Once it returns, the stuck worker leaves and the member is served again.
    stuck.hang.store(false);
    stuck.request();
    EXPECT_TRUE(waitUntil([&] { return stuck.answered.load() == stuck.requested.load(); }));
    EXPECT_EQ(workers, crew.liveWorkers());
    crew.remove(stuck.slot);
    for (auto& f : others)
        crew.remove(f->slot);
}

TEST(HostCrew, ASleepOnManyEventsWakesOnAnyAndTakesNoSignal)
{
    std::vector<std::uint32_t> words(platform::SharedEvent::kMaxWaitAny, 0);
    std::vector<platform::SharedEvent> events;
    std::vector<platform::SharedEvent*> pointers;
    for (auto& w : words)
        events.push_back(platform::SharedEvent::attach(&w));
    for (auto& e : events)
        pointers.push_back(&e);
    const int n = static_cast<int>(pointers.size());
    EXPECT_FALSE(platform::SharedEvent::waitAny(pointers.data(), n, 2000));
    for (std::uint32_t w : words)
        EXPECT_EQ(0u, w) << "marks are cleared after a time-out";
    for (const int which : {0, n / 2, n - 1}) {
        std::thread ringer([&] {
            std::this_thread::sleep_for(20ms);
            events[static_cast<std::size_t>(which)].set();
        });
        EXPECT_TRUE(platform::SharedEvent::waitAny(pointers.data(), n, 20'000'000));
        ringer.join();
        EXPECT_TRUE(events[static_cast<std::size_t>(which)].isSet());
        events[static_cast<std::size_t>(which)].reset();
        for (std::uint32_t w : words)
            EXPECT_EQ(0u, w);
    }
    // A signal already there: no sleep at all.
    events[3].set();
    EXPECT_TRUE(platform::SharedEvent::waitAny(pointers.data(), n, -1));
}

} // namespace
