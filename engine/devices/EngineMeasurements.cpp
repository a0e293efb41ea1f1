/*
 * Measures process load, memory and the time spent in audio callbacks. The CPU meter turns running
 * totals into a percentage by keeping the previous reading under a mutex. Callback timings go
 * through one buffer whose published pointer is the gate: the GUI side withdraws it, waits for
 * running callbacks to pass, and only then touches the samples. An offline render brackets this
 * with beginRenderCallbackStats and finishRenderCallbackStats, which prepare the buffer and append
 * one line of statistics to a file.
 */
#include "engine/devices/EngineMeasurements.h"

#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/TransportState.h"
#include "engine/workers/MixWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {

// Converts to 100 ns units, so 1.5 s reads as 15000000; a clock that cannot be read gives 0.
std::uint64_t timespec100ns(clockid_t clock)
{
    timespec ts {};
    if (clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull + static_cast<std::uint64_t>(ts.tv_nsec) / 100ull;
}

CpuReading systemReading()
{
    CpuReading r;
    r.cpuTime = timespec100ns(CLOCK_PROCESS_CPUTIME_ID);
    long pages = 0;
    long resident = 0;
    // The first two fields of statm are total and resident size in pages; if they cannot be read,
    // workingSet stays 0.
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2 && resident > 0)
            r.workingSet = static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    r.wallTime = timespec100ns(CLOCK_REALTIME);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // The core count becomes a divisor, so a failed query counts as one core.
    r.cores = n > 0 ? static_cast<double>(n) : 1.0;
    return r;
}

// The mutex guards all the other fields. A zero in cores means the count has not been taken yet,
// and a zero in lastWall means there is no earlier reading to compare with.
struct CpuMeter {
    std::mutex mutex;
    double cores = 0.0;
    std::uint64_t lastCpu = 0;
    std::uint64_t lastWall = 0;
    CpuReading (*source)() = nullptr;
    void (*hostUsage)(std::uint64_t*, std::uint64_t*) = nullptr;
};

CpuMeter& meter()
{
    static CpuMeter m;
    return m;
}

// Requires a colon right after the key, so a longer name that begins with it does not match. The
// kernel gives the value in kB: "MemTotal: 2048 kB" returns 2097152. Returns 0 when the key is not
// found.
std::uint64_t meminfoValue(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const std::size_t len = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':')
            return std::strtoull(line.c_str() + len + 1, nullptr, 10) * 1024ull;
    }
    return 0;
}

// The callback writes through published, and the GUI side changes samples and capacity only after
// setting that pointer to null and waiting. count is the number of samples written so far.
struct TimingBuffer {
    std::vector<std::uint64_t> samples;
    std::uint32_t capacity = 0;
    std::atomic<std::uint32_t> count { 0 };
    std::atomic<std::uint64_t*> published { nullptr };
};

TimingBuffer& timing()
{
    static TimingBuffer t;
    return t;
}

std::uint64_t g_workerItemsAtBegin = 0;
int (*g_threadsInUse)() = &mixThreadsInUse;
int (*g_requestedThreads)() = &requestedMixThreads;

} // namespace

void setCpuReadingSource(CpuReading (*source)())
{
    std::lock_guard<std::mutex> lock(meter().mutex);
    meter().source = source;
    // Drops the old baseline, because totals from two sources cannot be subtracted; the next
    // reading reports 0 percent and takes the core count again.
    meter().cores = 0.0;
    meter().lastCpu = meter().lastWall = 0;
}

void setHostProcessUsage(void (*usage)(std::uint64_t*, std::uint64_t*))
{
    std::lock_guard<std::mutex> lock(meter().mutex);
    meter().hostUsage = usage;
}

bool processCpuUsage(double* cpuPercent, std::uint64_t* workingSetBytes)
{
    if (!cpuPercent || !workingSetBytes)
        return false;
    CpuMeter& m = meter();
    std::lock_guard<std::mutex> lock(m.mutex);
    const CpuReading r = m.source ? m.source() : systemReading();
    if (m.cores == 0.0)
        m.cores = r.cores > 0.0 ? r.cores : 1.0;
    std::uint64_t cpu = r.cpuTime;
    std::uint64_t workingSet = r.workingSet;
    // The host programs are added to the totals before the difference is taken, so the percentage
    // covers them too.
    if (m.hostUsage)
        m.hostUsage(&workingSet, &cpu);
    const std::uint64_t now = r.wallTime;
    double percent = 0.0;
    // With 4 cores, 5000000 units of CPU time over 10000000 units of wall time give 12.5 percent.
    // A wall clock set back, or a CPU total that shrank because a host program ended, reports 0
    // instead of wrapping around as an unsigned difference.
    if (m.lastWall != 0 && m.lastWall < now && cpu >= m.lastCpu)
        percent = std::clamp(static_cast<double>(cpu - m.lastCpu) / (m.cores * static_cast<double>(now - m.lastWall)) * 100.0,
                             0.0, 100.0);
    m.lastCpu = cpu;
    m.lastWall = now;
    *cpuPercent = percent;
    *workingSetBytes = workingSet;
    return true;
}

std::uint64_t availablePhysicalMemory() { return meminfoValue("MemAvailable"); }
std::uint64_t totalPhysicalMemory() { return meminfoValue("MemTotal"); }

std::string callbackStatsPath()
{
    const char* v = std::getenv("MORVELLAN_CALLBACK_STATS");
    return v ? v : "";
}

void waitForCallbackPasses()
{
    const TransportState& t = transportState();
    if (t.offlineRendering.load() || !t.streamRunning.load())
        return;
    // The first new block may be one that was already running at the call; the second began later
    // and so has seen the stores made before the wait. The loop ends after 500 sleeps even if the
    // count stands still.
    const std::uint64_t start = t.processedBlocks.load();
    for (int waited = 0; waited < 500 && t.processedBlocks.load() < start + 2; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void resetCallbackTimings(std::uint64_t capacity)
{
    TimingBuffer& b = timing();
    // Order matters: withdraw the pointer, wait, then resize, because assign may free the memory a
    // running callback is writing to.
    b.published.store(nullptr, std::memory_order_release);
    waitForCallbackPasses();
    b.samples.assign(static_cast<std::size_t>(capacity), 0);
    b.count.store(0);
    b.capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, 0xFFFFFFFFull));
    // Published last with release order, so a callback that acquires the pointer also sees the
    // zeroed samples, the count and the capacity.
    b.published.store(b.samples.empty() ? nullptr : b.samples.data(), std::memory_order_release);
}

// Leaves the buffer unpublished, so nothing more is recorded until the next resetCallbackTimings.
std::vector<std::uint64_t> takeCallbackTimings()
{
    TimingBuffer& b = timing();
    b.published.store(nullptr, std::memory_order_release);
    waitForCallbackPasses();
    const std::uint32_t n = std::min(b.capacity, b.count.load());
    return std::vector<std::uint64_t>(b.samples.begin(), b.samples.begin() + std::min<std::size_t>(n, b.samples.size()));
}

// Takes no lock and allocates nothing. The count is loaded and stored separately instead of being
// incremented atomically, so there must be just one writing thread at a time.
void rtAppendCallbackTiming(unsigned long frames, std::uint64_t bodyNs)
{
    TimingBuffer& b = timing();
    std::uint64_t* first = b.published.load(std::memory_order_acquire);
    if (!first)
        return;
    const std::uint32_t i = b.count.load(std::memory_order_relaxed);
    // A full buffer drops later samples and keeps the earliest ones.
    if (i >= b.capacity)
        return;
    // The low 40 bits hold about 1099 seconds in nanoseconds; the frame count sits above them, and
    // the mask keeps a longer time from spilling into it.
    first[i] = (static_cast<std::uint64_t>(frames) << 40) | (bodyNs & ((1ull << 40) - 1));
    b.count.store(i + 1, std::memory_order_release);
}

// Null is allowed for either one: the statistics line then shows 1 thread in use, or -1 as the
// setting.
void setMixThreadSources(int (*threadsInUse)(), int (*requested)())
{
    g_threadsInUse = threadsInUse;
    g_requestedThreads = requested;
}

void writeCallbackStats(const std::vector<std::uint64_t>& samples, std::uint64_t workerItems)
{
    const char* path = std::getenv("MORVELLAN_CALLBACK_STATS");
    if (!path || samples.empty())
        return;
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    std::vector<double> pct;
    pct.reserve(samples.size());
    double totalFrames = 0.0;
    double bodyMs = 0.0;
    for (const std::uint64_t s : samples) {
        const std::uint64_t frames = s >> 40;
        const std::uint64_t ns = s & ((1ull << 40) - 1);
        // A block of zero frames has no duration to compare with and would divide by zero.
        if (frames == 0)
            continue;
        // Load is body time over the block's playing time: 480 frames at 48000 Hz last 10 ms, so a
        // 5 ms body is 50 percent.
        pct.push_back(static_cast<double>(ns) / (static_cast<double>(frames) / rate * 1e9) * 100.0);
        totalFrames += static_cast<double>(frames);
        bodyMs += static_cast<double>(ns) / 1e6;
    }
    if (pct.empty())
        return;
    const std::size_t n = pct.size();
    // Sorting is done on a copy, since pct must stay in time order to locate the worst block.
    std::vector<double> sorted = pct;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (const double p : pct)
        sum += p;
    // Takes the element at n times q, rounded down: for 200 samples, 0.95 picks index 190. The cap
    // keeps the index inside the array.
    auto at = [&](double q) { return sorted[std::min(static_cast<std::size_t>(static_cast<double>(n) * q), n - 1)]; };
    const std::size_t over50 = static_cast<std::size_t>(std::count_if(pct.begin(), pct.end(), [](double p) { return p > 50.0; }));
    const std::size_t over100 = static_cast<std::size_t>(std::count_if(pct.begin(), pct.end(), [](double p) { return p > 100.0; }));
    const std::size_t worst = static_cast<std::size_t>(std::max_element(pct.begin(), pct.end()) - pct.begin());
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"threads\":%d,\"setting\":%d,\"block\":%u,\"callbacks\":%zu,\"seconds\":%.3f,\"bodyMs\":%.2f,"
                  "\"meanPct\":%.2f,\"p50Pct\":%.2f,\"p95Pct\":%.2f,\"p99Pct\":%.2f,\"maxPct\":%.2f,"
                  "\"workerItems\":%llu,\"over50\":%zu,\"over100\":%zu,\"worstAtFraction\":%.3f}\n",
                  g_threadsInUse ? g_threadsInUse() : 1, g_requestedThreads ? g_requestedThreads() : -1,
                  offlineRenderBlockFrames(), n, totalFrames / rate, bodyMs, sum / static_cast<double>(n), at(0.5),
                  at(0.95), at(0.99), sorted.back(), static_cast<unsigned long long>(workerItems), over50, over100,
                  static_cast<double>(worst) / static_cast<double>(n));
    // Append mode adds a line for each render instead of replacing earlier ones.
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}

void beginRenderCallbackStats(std::uint64_t frames)
{
    if (callbackStatsPath().empty())
        return;
    // Leaves room for blocks of 32 frames plus a reserve: a render of 48000 frames gets 1500 +
    // 4096 = 5596 samples.
    resetCallbackTimings(frames / 32 + 4096);
    g_workerItemsAtBegin = workerItemCount();
}

void finishRenderCallbackStats()
{
    if (callbackStatsPath().empty())
        return;
    writeCallbackStats(takeCallbackTimings(), workerItemCount() - g_workerItemsAtBegin);
}

float peakAbs(const float* samples, int count)
{
    if (!samples || count < 1)
        return 0.0f;
    float p = 0.0f;
    // A NaN sample compares false in std::max and leaves the peak unchanged.
    for (int i = 0; i < count; ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

} // namespace engine
