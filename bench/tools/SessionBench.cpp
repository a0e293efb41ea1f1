// The matching session with a tiny proposal network on every core: the time until
// the first tracks are shown (budget 1 s) and the knob evaluations per second of
// the refining workers.
#include "tools/matching/IdentityBlock.h"
#include "tools/matching/KnobRender.h"
#include "tools/matching/KnobTable.h"
#include "tools/matching/Session.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

// Appends the four bytes of v as they lie in memory, so the file has the byte order of the machine
// running the benchmark.
void put(std::vector<char>& out, std::int32_t v)
{
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + 4);
}

// 25 x 64 input, three 4-channel convolutions, 16 and 16 hidden, 4 proposals, no self-tests.
std::vector<char> tinyNetwork()
{
    // The output layer is sized from the live parameter table, so the fixture follows when
    // parameters are added or removed.
    const int labels = static_cast<int>(a2ie::parameterTable().size());
    const int proposals = 4, k = 4, width = 3, hidden = 16;
    std::vector<char> out = {'A', '2', 'I', 'N'};
    // Fifteen integers after the four magic bytes bring the file to 64 bytes. The same constants
    // feed the weight count below, so change both together.
    for (std::int32_t v : {2, 64, 25, 4, labels, proposals, k, width, k, width, k, width, hidden, hidden, 0})
        put(out, v);
    put(out, 0x45493241); // "A2IE"
    put(out, 1);
    put(out, static_cast<std::int32_t>(a2ie::kEngineSpecVersion));
    put(out, labels);
    put(out, static_cast<std::int32_t>(a2ie::kMetricVersion));
    put(out, 0);
    const std::uint64_t hash = a2ie::engineSpecHash();
    // Low half first: on a little-endian machine the eight bytes then read back as one 64-bit
    // value.
    put(out, static_cast<std::int32_t>(hash & 0xffffffffu));
    put(out, static_cast<std::int32_t>(hash >> 32));
    // The fields so far end at byte 96 (64 + 6 x 4 + 8); zeros fill up to 112, where the weights
    // start.
    out.resize(112, 0);
    // Weights plus biases per layer: 304 for the first convolution, 2 x 52 for the next two, 592
    // and 272 for the hidden layers, and 68 per label for the output, so 1272 + 68 x labels
    // floats.
    const std::size_t floats = static_cast<std::size_t>(k) * 25 * width + k + 2 * (k * k * width + k) +
                               static_cast<std::size_t>(hidden) * (8 * k + 4) + hidden + hidden * hidden + hidden +
                               static_cast<std::size_t>(proposals) * labels * (hidden + 1);
    std::mt19937 rng(5);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    for (std::size_t i = 0; i < floats; ++i) {
        const float v = normal(rng);
        const char* p = reinterpret_cast<const char*>(&v);
        out.insert(out.end(), p, p + 4);
    }
    return out;
}

// Renders the default knobs with two of them moved, then describes those same samples. The note is
// set twice, on the reference and on the render settings, and the two must stay equal.
mvsynth::reference::Reference synthNote()
{
    a2ie::KnobVector k = a2ie::defaultKnobs();
    a2ie::setKnobValue(k, 42, 600.0);
    a2ie::setKnobValue(k, 64, -20.0);
    mvsynth::reference::Reference ref;
    ref.renderNote = 57;
    a2ie::KnobRenderSettings r;
    r.note = 57;
    ref.audio = a2ie::renderKnobs(k, r);
    ref.description = a2ie::describeWithDefaults(ref.audio, ref.renderRate);
    return ref;
}

void Session_FirstTracks(benchmark::State& state)
{
    // Must outlive the loop: the network file is deleted with this directory.
    QTemporaryDir dir;
    const std::string path = dir.filePath("engine_v7.a2in").toStdString();
    const std::vector<char> bytes = tinyNetwork();
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // environment variable points to it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::setenv("MORVELLAN_A2IE_NET", path.c_str(), 1);
    const mvsynth::reference::Reference ref = synthNote();

    double first = 0.0, perSecond = 0.0, cancelMs = 0.0;
    int runs = 0;
    std::uint32_t proposals = 0;
    for (auto _ : state) {
        a2ie::SessionHandle s = a2ie::Session::start(ref);
        // Also leaves on failure, since a failed session might never show a track and the wait
        // would not end.
        while (s->trackCount() == 0 && !s->failed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const a2ie::SessionStats stats = s->stats();
        // Taken from the session's own clock, so the 1 ms polling above does not coarsen it.
        first += stats.firstCandidatesMs;
        proposals = stats.proposals;
        // Sums the renders over the tracks present at the time of the call; a track that appears
        // during the measured second therefore counts in the second sum.
        const auto counted = [&] {
            int sum = 0;
            a2ie::TrackView v;
            for (int i = 0; i < s->trackCount(); ++i) {
                s->readTrack(i, v, -1);
                sum += v.renders;
            }
            return sum;
        };
        const int before = counted();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The sleep may overrun, so the rate is divided by the time that really passed: 4,400
        // renders in 1.1 s give 4,000 per second.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        perSecond += (counted() - before) / seconds;
        const auto stopAt = std::chrono::steady_clock::now();
        a2ie::Session::cancel(s);
        cancelMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAt).count();
        ++runs;
    }
    first /= runs;
    state.counters["first_tracks_ms"] = first;
    state.counters["proposals"] = proposals;
    state.counters["cancel_ms"] = cancelMs / runs;
    state.counters["knob_evaluations_per_s"] = perSecond / runs;
    // A mean of 250 ms gives 4; a mean of zero reports 0 instead of dividing by it.
    state.counters["budget_ratio"] = first > 0.0 ? 1000.0 / first : 0.0;
}
// Real time, because the work runs on the session's threads while this one mostly sleeps. An
// iteration includes the one-second window, so read the latency from first_tracks_ms.
BENCHMARK(Session_FirstTracks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
