// Costs on the plug-in call and block exchange paths: every call into plug-in
// code goes through the fault guard, every out-of-process block through two events.
#include "platform/FaultGuard.h"
#include "platform/SharedEvent.h"

#include <benchmark/benchmark.h>

namespace {

void emptyPluginCall(void* context)
{
    benchmark::DoNotOptimize(context);
}

void BM_GuardedCall(benchmark::State& state)
{
    int value = 0;
    std::uint32_t code = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::callGuarded(emptyPluginCall, &value, &code));
}
BENCHMARK(BM_GuardedCall);

void BM_GuardedCallThatFaults(benchmark::State& state)
{
    std::uint32_t code = 0;
    auto fault = [](void*) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::callGuarded(fault, nullptr, &code));
}
BENCHMARK(BM_GuardedCallThatFaults);

void BM_SharedEventSetAndTake(benchmark::State& state)
{
    alignas(4) std::uint32_t word = 0;
    platform::SharedEvent event = platform::SharedEvent::attach(&word);
    for (auto _ : state) {
        event.set();
        benchmark::DoNotOptimize(event.wait(0));
    }
}
BENCHMARK(BM_SharedEventSetAndTake);

} // namespace
