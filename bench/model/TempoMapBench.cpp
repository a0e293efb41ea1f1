// Tempo and metre look-ups run for every painted frame of the ruler and timeline;
// the sampler blob is read and written on every save, load and media walk.
#include "model/MeterMap.h"
#include "model/SamplerState.h"
#include "model/TempoMap.h"

#include <benchmark/benchmark.h>

namespace {

// 1,000 tempo changes of every shape; curved ones expand to 32 or 64 segments.
std::vector<TempoPoint> manyPoints()
{
    std::vector<TempoPoint> points;
    // Points lie 4 beats apart, from 0 to 3996, with tempos from 60 to 239 and a last field from
    // -1 to 1. For i = 5: beat 20, tempo 65, shape 1, about 0.67.
    for (int i = 0; i < 1000; ++i)
        points.push_back({i * 4.0, 60.0 + (i * 37) % 180, std::uint8_t(i % 4), (i % 7 - 3) / 3.0});
    return points;
}

void TempoMapFromPoints(benchmark::State& state)
{
    const auto points = manyPoints();
    for (auto _ : state)
        benchmark::DoNotOptimize(TempoMap::fromPoints(120.0, points));
}
BENCHMARK(TempoMapFromPoints)->Unit(benchmark::kMillisecond);

void TempoMapSecondsAt(benchmark::State& state)
{
    const TempoMap map = TempoMap::fromPoints(120.0, manyPoints());
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.secondsAt(x));
        // The step of 1.37 doesn't divide the 4-beat spacing, so look-ups land at varying places
        // between points. A sweep takes about 2,920 look-ups and runs just past the last point
        // before starting over.
        x = x > 4000.0 ? 0.0 : x + 1.37;
    }
    state.counters["segments"] = double(map.segments.size());
}
BENCHMARK(TempoMapSecondsAt);

void TempoMapBeatsAt(benchmark::State& state)
{
    const TempoMap map = TempoMap::fromPoints(120.0, manyPoints());
    double t = 0.0;
    // The end is beat 4000 turned into seconds, so this sweep covers the same stretch of the map
    // as the one in TempoMapSecondsAt.
    const double end = map.secondsAt(4000.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.beatsAt(t));
        t = t > end ? 0.0 : t + 0.71;
    }
}
BENCHMARK(TempoMapBeatsAt);

void MeterMapBarAt(benchmark::State& state)
{
    std::vector<MeterChange> changes;
    // Changes start at 7, not 0, and the 4, 4 given to buildMeterMap is passed separately. Upper
    // numbers cycle through 3 to 7 and lower ones alternate: i = 2 gives 5 over 8 at position 14.
    for (int i = 1; i < 1000; ++i)
        changes.push_back({i * 7.0, 3 + i % 5, i % 2 ? 4 : 8});
    const MeterMap map = buildMeterMap(4, 4, changes);
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.barAt(x));
        x = x > 7000.0 ? 0.0 : x + 1.37;
    }
}
BENCHMARK(MeterMapBarAt);

void SamplerStateRoundTrip(benchmark::State& state)
{
    SamplerState s;
    for (int i = 0; i < state.range(0); ++i) {
        SamplerZone z;
        z.path = QByteArray("Samples/Multisample/Piano C") + QByteArray::number(i) + ".wav";
        // Every second zone has its own filter, so the blob mixes both kinds.
        z.hasOwnFilter = i % 2;
        s.zones.append(z);
    }
    const QByteArray blob = encodeSamplerState(s);
    for (auto _ : state) {
        // A fresh state each pass keeps zones decoded earlier from affecting this one.
        SamplerState out;
        benchmark::DoNotOptimize(decodeSamplerState(blob, out));
        benchmark::DoNotOptimize(encodeSamplerState(out));
    }
    // The blob's size is counted once per pass, although each pass both decodes and encodes it.
    state.SetBytesProcessed(state.iterations() * blob.size());
}
BENCHMARK(SamplerStateRoundTrip)->Arg(128)->Arg(16384)->Unit(benchmark::kMicrosecond);

} // namespace
