// The stages of one out-of-process exchange, measured apart from any plug-in:
// the copy of a 128-frame stereo block into the shared block, the wake of a host
// thread that sleeps on its request event, and a whole round trip (request, the
// host thread's wake, its answer, the client's wait) with the host thread asleep
// between blocks as it is in a real host, and with it spinning.
// See OopVst3Bench.cpp for what these numbers say about the exchange.

#include "hosts/common/HostCrew.h"
#include "platform/SharedEvent.h"

#include "bench/BenchRealtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <immintrin.h>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 128;

void BM_OopStageCopyIn(benchmark::State& state)
{
    std::vector<float> in(2 * kFrames, 0.25f), block(2 * 4096);
    for (auto _ : state) {
        std::memcpy(block.data(), in.data(), sizeof(float) * kFrames);
        std::memcpy(block.data() + 4096, in.data() + kFrames, sizeof(float) * kFrames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OopStageCopyIn);

/** A stand-in host thread: answers each request on its own event. */
struct Partner
{
    alignas(64) std::uint32_t requestWord = 0;
    alignas(64) std::uint32_t responseWord = 0;
    alignas(64) std::atomic<std::uint64_t> requestSeq{0};
    alignas(64) std::atomic<std::uint64_t> responseSeq{0};
    std::atomic<bool> running{true};
    platform::SharedEvent request = platform::SharedEvent::attach(&requestWord);
    platform::SharedEvent response = platform::SharedEvent::attach(&responseWord);
    std::thread thread;

    explicit Partner(bool spin)
    {
        thread = std::thread([this, spin] {
            std::uint64_t last = 0;
            while (running.load()) {
                if (spin) {
                    if (requestSeq.load(std::memory_order_acquire) == last) {
                        _mm_pause();
                        continue;
                    }
                } else if (request.wait(10) != platform::SharedEvent::WaitResult::Signalled) {
                    continue;
                }
                last = requestSeq.load(std::memory_order_acquire);
                responseSeq.store(last, std::memory_order_release);
                response.set();
            }
        });
    }
    ~Partner()
    {
        running.store(false);
        request.set();
        thread.join();
    }
};

/** Round trips as the direct exchange makes them: spin 2000 times, then sleep. */
void roundTrips(benchmark::State& state, bool spinningPartner)
{
    Partner p(spinningPartner);
    std::uint64_t seq = 0;
    double wakeSeconds = 0, tripSeconds = 0;
    for (auto _ : state) {
        ++seq;
        p.response.reset();
        p.requestSeq.store(seq, std::memory_order_release);
        const auto t0 = std::chrono::steady_clock::now();
        p.request.set();
        wakeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int spins = 0;
        while (p.responseSeq.load(std::memory_order_acquire) != seq) {
            if (++spins < 2000) {
                _mm_pause();
                continue;
            }
            p.response.wait(10);
        }
        tripSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A block's worth of other work: the host thread goes back to sleep.
        if (!spinningPartner)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.counters["us_in_wake_call"] = wakeSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["us_round_trip"] = tripSeconds * 1e6 / static_cast<double>(state.iterations());
}

void BM_OopStageRoundTripSleepingHost(benchmark::State& state)
{
    roundTrips(state, false);
}
BENCHMARK(BM_OopStageRoundTripSleepingHost)->UseRealTime();

void BM_OopStageRoundTripSpinningHost(benchmark::State& state)
{
    roundTrips(state, true);
}
BENCHMARK(BM_OopStageRoundTripSpinningHost)->UseRealTime();

/** A crew member answering each request on its response event. */
struct CrewPartner
{
    std::uint32_t requestWord = 0;
    std::uint32_t responseWord = 0;
    platform::SharedEvent request = platform::SharedEvent::attach(&requestWord);
    platform::SharedEvent response = platform::SharedEvent::attach(&responseWord);
    std::atomic<std::uint64_t> requestSeq{0};
    std::atomic<std::uint64_t> responseSeq{0};

    static hostcommon::HostCrew::Served serve(void* context)
    {
        auto* p = static_cast<CrewPartner*>(context);
        const std::uint64_t seq = p->requestSeq.load(std::memory_order_acquire);
        if (seq == p->responseSeq.load(std::memory_order_relaxed))
            return hostcommon::HostCrew::Served::Idle;
        p->responseSeq.store(seq, std::memory_order_release);
        p->response.set();
        return hostcommon::HostCrew::Served::Done;
    }
};

void BM_OopStageRoundTripCrewAtDevicePace(benchmark::State& state)
{
    hostcommon::HostCrew crew(0);
    CrewPartner p;
    const int slot = crew.add(&p.request, CrewPartner::serve, nullptr, &p);
    const auto blockDuration = std::chrono::microseconds(state.range(0));
    const BenchRealtimeThread realtime;
    std::uint64_t seq = 0;
    double wakeSeconds = 0, tripSeconds = 0;
    for (auto _ : state) {
        ++seq;
        const auto t0 = std::chrono::steady_clock::now();
        p.response.reset();
        p.requestSeq.store(seq, std::memory_order_release);
        p.request.set();
        wakeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int spins = 0;
        while (p.responseSeq.load(std::memory_order_acquire) != seq) {
            if (++spins < 2000) {
                _mm_pause();
                continue;
            }
            p.response.wait(10);
        }
        tripSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::this_thread::sleep_until(t0 + blockDuration);
    }
    crew.remove(slot);
    state.counters["us_in_wake_call"] = wakeSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["us_round_trip"] = tripSeconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OopStageRoundTripCrewAtDevicePace)->Arg(1333)->Arg(2667)->ArgName("block_us")->UseRealTime();

} // namespace
