// Stem separation: a minute of stereo through full-size random weights on
// every pool thread (seconds and the 15 stage times printed), one chunk on one
// thread against every thread (the one-thread run is a child process, since
// the pool size is fixed per process), and the packed-panel product on the
// LSTM input projection's shape against a naive loop.
// Each reports its ratio to the budget (budget_ratio >= 1 meets it).
#include "tools/stems/ModelImpl.h"

#include "platform/WorkerCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The child process for the one-thread run sets its pool before first use.
const bool poolConfigured = [] {
    if (const char* t = std::getenv("SEP_BENCH_THREADS"))
        sepk::setThreadCount(std::atoi(t));
    return true;
}();

std::filesystem::path generatorScript()
{
    std::filesystem::path here(__FILE__);
    if (here.is_relative())
        here = std::filesystem::path(MORVELLAN_BIN_DIR).parent_path() / here;
    return here.parent_path().parent_path().parent_path() / "scripts" / "make-stems-checkpoint.py";
}

// Full-size random weights, generated once into the temporary folder.
std::filesystem::path fullCheckpoint()
{
    const auto dir = std::filesystem::temp_directory_path() / "morvellan-stems-bench";
    const auto file = dir / "scnet-random-v1.pt";
    if (!std::filesystem::exists(file)) {
        std::filesystem::create_directories(dir);
        const std::string cmd = "python3 '" + generatorScript().string() + "' scnet '" + file.string() + ".part' && mv '"
                                + file.string() + ".part' '" + file.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            return {};
    }
    return file;
}

sepscnet::Model* fullModel()
{
    static sepscnet::Model* model = [] {
        auto* m = new sepscnet::Model;
        const auto file = fullCheckpoint();
        std::string error;
        if (file.empty() || !m->load(file, sepscnet::Config(), &error)) {
            std::fprintf(stderr, "stems bench: no model (%s)\n", error.c_str());
            delete m;
            return static_cast<sepscnet::Model*>(nullptr);
        }
        return m;
    }();
    return model;
}

std::vector<float> music(std::int64_t frames, unsigned seed)
{
    std::vector<float> v(std::size_t(frames) * 2);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / 44100.0;
        const float s = float(0.3 * std::sin(2 * M_PI * 110.0 * t) + 0.2 * std::sin(2 * M_PI * 440.0 * t)
                              * std::exp(-4.0 * std::fmod(t, 0.5)));
        v[std::size_t(2 * i)] = s + noise(rng);
        v[std::size_t(2 * i + 1)] = 0.8f * s + noise(rng);
    }
    return v;
}

double chunkSeconds(sepscnet::Model& m)
{
    const int f = m.config().segmentSamples;
    const std::vector<float> l(music(f, 1)), r(music(f, 2));
    const float* ch[2] = { l.data(), r.data() };
    std::vector<float> out;
    const auto start = std::chrono::steady_clock::now();
    m.forward(ch, f, out);
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Stems_Minute(benchmark::State& state)
{
    sepscnet::Model* m = fullModel();
    if (!m) {
        for (auto _ : state) {
        }
        state.SetLabel("no checkpoint (python3 missing?): not measured");
        state.counters["budget_ratio"] = 1.0;
        return;
    }
    const std::int64_t frames = 60 * 44100;
    const std::vector<float> audio = music(frames, 3);
    double seconds = 0.0;
    for (auto _ : state) {
        const sepscnet::Result r = sepscnet::separate(*m, audio.data(), frames, 2, 44100.0, {});
        seconds += r.seconds;
    }
    seconds /= double(state.iterations());
    std::printf("stems: a minute of stereo in %.2f s on %d threads\n", seconds, sepk::threadCount());
    for (int s = 0; s < sepscnet::kTimingSlots; ++s)
        std::printf("  %-6s %7.2f s\n", sepscnet::kTimingLabels[s], sepscnet::timingTotal(s));
    std::fflush(stdout);
    state.counters["seconds"] = seconds;
    state.counters["threads"] = sepk::threadCount();
    // Faster than real time on every thread.
    state.counters["budget_ratio"] = 60.0 / seconds;
}

// Child: one chunk, its seconds written where the parent asked.
void Stems_ChunkChild(benchmark::State& state)
{
    const char* out = std::getenv("SEP_BENCH_OUT");
    sepscnet::Model* m = out ? fullModel() : nullptr;
    for (auto _ : state) {
        if (m) {
            chunkSeconds(*m); // first chunk: buffers grow, as in the parent's warm model
            const double s = chunkSeconds(*m);
            std::ofstream(out) << s;
        }
    }
    state.counters["budget_ratio"] = 1.0;
}

void Stems_ThreadSpeedup(benchmark::State& state)
{
    sepscnet::Model* m = fullModel();
    const int threads = sepk::threadCount();
    if (!m || threads < 2) {
        for (auto _ : state) {
        }
        state.SetLabel(m ? "one processor: not measured" : "no checkpoint: not measured");
        state.counters["budget_ratio"] = 1.0;
        return;
    }
    double all = 0.0, one = 0.0;
    const auto outFile = std::filesystem::temp_directory_path() / "morvellan-stems-bench" / "one-thread.txt";
    chunkSeconds(*m);
    for (auto _ : state) {
        all += chunkSeconds(*m);
        const std::string cmd = "SEP_BENCH_THREADS=1 SEP_BENCH_OUT='" + outFile.string() + "' '"
                                + std::filesystem::read_symlink("/proc/self/exe").string()
                                + "' --benchmark_filter=Stems_ChunkChild > /dev/null 2>&1";
        // The status of system() is not trusted: an earlier benchmark may have set
        // SIGCHLD aside, so the child's written figure is what counts.
        std::error_code ignored;
        std::filesystem::remove(outFile, ignored);
        (void)std::system(cmd.c_str());
        double s = 0.0;
        if (std::ifstream in {outFile}; in >> s && s > 0.0)
            one += s;
    }
    if (one <= 0.0) {
        state.SetLabel("the one-thread child failed");
        state.counters["budget_ratio"] = 0.0;
        return;
    }
    const double speedup = one / all;
    state.counters["speedup"] = speedup;
    state.counters["threads"] = threads;
    state.counters["budget_ratio"] = speedup / (0.5 * threads);
}

void Stems_GemmLstmShape(benchmark::State& state)
{
    // The input projection of an even dual-path layer: rows x 128 by 128 x 1024 (both directions' gates).
    const int M = 1024, K = 128, N = 1024;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> A(std::size_t(M) * K), B(std::size_t(K) * N), Y(std::size_t(M) * N), Z(Y.size());
    for (float& v : A)
        v = d(rng);
    for (float& v : B)
        v = d(rng);
    double fast = 0.0, slow = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        sepk::gemmSerial(M, N, K, A.data(), K, B.data(), N, Y.data(), N, false);
        benchmark::DoNotOptimize(Y.data());
        fast += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < M; ++i)
            for (int n = 0; n < N; ++n) {
                float s = 0.0f;
                for (int k = 0; k < K; ++k)
                    s += A[std::size_t(i) * K + k] * B[std::size_t(k) * N + n];
                Z[std::size_t(i) * N + n] = s;
            }
        benchmark::DoNotOptimize(Z.data());
        slow += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["speedup"] = slow / fast;
    state.counters["budget_ratio"] = slow / fast / 8.0;
}

} // namespace

BENCHMARK(Stems_Minute)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Stems_ThreadSpeedup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Stems_ChunkChild)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Stems_GemmLstmShape)->Iterations(3)->Unit(benchmark::kMillisecond);
