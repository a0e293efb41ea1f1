// Matrix kernels: AVX2+FMA panel kernels (6 rows by 16 columns, K blocks of 256)
// with a scalar form, and the worker pool behind parallelFor.
#include "tools/stems/Kernels.h"

#include "platform/CpuFeatures.h"
#include "platform/ThreadPriority.h"
#include "platform/WorkerCount.h"

#include <QCoreApplication>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace sepk {
namespace {

// Computes matrix products of the form Y = A * B, or Y += A * B, and a few neural-network
// activations, using AVX2 and FMA where the processor has them and plain loops elsewhere. Large
// products are cut into tiles that parallelFor spreads over a lazily built worker pool; a tile
// goes down through a blocked driver to small register kernels. Matrices are row-major, with lda,
// ldb and ldy as row distances in floats. Thread count and priority are read once, when the pool
// is built, so they must be set before its first use.
constexpr int kBlockK = 256;
constexpr int kPanel = 16;
// Number of multiply-adds below which a product stays on the calling thread. 128 x 128 x 128 is
// 2097152 and is split, 125 x 125 x 125 is 1953125 and is not.
constexpr double kParallelWork = 2000000.0;

// Scratch space per thread, so tiles running at once do not share it. 4096 floats are exactly one
// block of kBlockK * kPanel, so raising either constant needs a larger buffer.
std::vector<float>& packBuffer(int which)
{
    thread_local std::vector<float> buffers[2] = { std::vector<float>(4096), std::vector<float>(4096) };
    return buffers[which];
}

// Rows x 16 panel kernel over kb steps: A rows with lda, panel rows of 16 floats.
template <int R>
__attribute__((target("avx2,fma"))) void panelKernel(const float* A, int lda, const float* P, int kb, float* Y,
                                                     int ldy, bool acc)
{
    // Two 8-float registers per row hold the running sums. With six rows that makes 12, plus two
    // for the panel and one for the broadcast value, which fits the 16 registers of AVX2. Without
    // acc the old contents of Y are not read, so Y may be uninitialised.
    __m256 c0[R], c1[R];
    for (int r = 0; r < R; ++r) {
        c0[r] = acc ? _mm256_loadu_ps(Y + std::int64_t(r) * ldy) : _mm256_setzero_ps();
        c1[r] = acc ? _mm256_loadu_ps(Y + std::int64_t(r) * ldy + 8) : _mm256_setzero_ps();
    }
    for (int k = 0; k < kb; ++k) {
        const __m256 b0 = _mm256_loadu_ps(P + k * 16);
        const __m256 b1 = _mm256_loadu_ps(P + k * 16 + 8);
        for (int r = 0; r < R; ++r) {
            const __m256 a = _mm256_broadcast_ss(A + std::int64_t(r) * lda + k);
            c0[r] = _mm256_fmadd_ps(a, b0, c0[r]);
            c1[r] = _mm256_fmadd_ps(a, b1, c1[r]);
        }
    }
    for (int r = 0; r < R; ++r) {
        _mm256_storeu_ps(Y + std::int64_t(r) * ldy, c0[r]);
        _mm256_storeu_ps(Y + std::int64_t(r) * ldy + 8, c1[r]);
    }
}

// Rows x 8 kernel reading B directly (remainder columns).
template <int R>
__attribute__((target("avx2,fma"))) void narrowKernel(const float* A, int lda, const float* B, int ldb, int kb,
                                                      float* Y, int ldy, bool acc)
{
    __m256 c[R];
    for (int r = 0; r < R; ++r)
        c[r] = acc ? _mm256_loadu_ps(Y + std::int64_t(r) * ldy) : _mm256_setzero_ps();
    for (int k = 0; k < kb; ++k) {
        const __m256 b = _mm256_loadu_ps(B + std::int64_t(k) * ldb);
        for (int r = 0; r < R; ++r)
            c[r] = _mm256_fmadd_ps(_mm256_broadcast_ss(A + std::int64_t(r) * lda + k), b, c[r]);
    }
    for (int r = 0; r < R; ++r)
        _mm256_storeu_ps(Y + std::int64_t(r) * ldy, c[r]);
}

// Splits M rows into groups of six and hands the rest to a kernel of the exact height: 14 rows run
// as 6, 6 and 2. The row count is a template argument so that the sums can stay in registers.
void panelRows(int M, const float* A, int lda, const float* P, int kb, float* Y, int ldy, bool acc)
{
    int i = 0;
    for (; i + 6 <= M; i += 6)
        panelKernel<6>(A + std::int64_t(i) * lda, lda, P, kb, Y + std::int64_t(i) * ldy, ldy, acc);
    const float* a = A + std::int64_t(i) * lda;
    float* y = Y + std::int64_t(i) * ldy;
    switch (M - i) {
    case 1: panelKernel<1>(a, lda, P, kb, y, ldy, acc); break;
    case 2: panelKernel<2>(a, lda, P, kb, y, ldy, acc); break;
    case 3: panelKernel<3>(a, lda, P, kb, y, ldy, acc); break;
    case 4: panelKernel<4>(a, lda, P, kb, y, ldy, acc); break;
    case 5: panelKernel<5>(a, lda, P, kb, y, ldy, acc); break;
    default: break;
    }
}

// Works through K in blocks of 256, so that the packed panel stays small and is reused for all
// rows of A. Within a block, full 16-column panels come first and the leftover columns after them.
void gemmBlocked(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy,
                 bool accumulate)
{
    std::vector<float>& buf = packBuffer(0);
    const int panels = N / kPanel;
    for (int k0 = 0; k0 < K; k0 += kBlockK) {
        const int kb = std::min(kBlockK, K - k0);
        // Blocks after the first have to add to what the earlier ones stored. With K = 600 the
        // blocks are 256, 256 and 88; without this, just the last 88 steps would remain in Y.
        const bool acc = accumulate || k0 > 0;
        for (int p = 0; p < panels; ++p) {
            // Copies 16 columns of B into consecutive memory, so the kernel steps 16 floats at a
            // time and not a whole row of B.
            for (int k = 0; k < kb; ++k)
                std::memcpy(buf.data() + k * 16, B + std::int64_t(k0 + k) * ldb + p * 16, 16 * sizeof(float));
            panelRows(M, A + k0, lda, buf.data(), kb, Y + p * 16, ldy, acc);
        }
        // With N = 45 two panels cover columns 0 to 31, narrowKernel takes 32 to 39 and gemmScalar
        // the last five.
        int n0 = panels * kPanel;
        if (n0 == N)
            continue;
        const float* b = B + std::int64_t(k0) * ldb;
        int i = 0;
        for (; i + 6 <= M; i += 6) {
            int n = n0;
            for (; n + 8 <= N; n += 8)
                narrowKernel<6>(A + std::int64_t(i) * lda + k0, lda, b + n, ldb, kb, Y + std::int64_t(i) * ldy + n,
                                ldy, acc);
            if (n < N)
                gemmScalar(6, N - n, kb, A + std::int64_t(i) * lda + k0, lda, b + n, ldb,
                           Y + std::int64_t(i) * ldy + n, ldy, acc);
        }
        for (; i < M; ++i) {
            int n = n0;
            for (; n + 8 <= N; n += 8)
                narrowKernel<1>(A + std::int64_t(i) * lda + k0, lda, b + n, ldb, kb, Y + std::int64_t(i) * ldy + n,
                                ldy, acc);
            if (n < N)
                gemmScalar(1, N - n, kb, A + std::int64_t(i) * lda + k0, lda, b + n, ldb,
                           Y + std::int64_t(i) * ldy + n, ldy, acc);
        }
    }
}

// The worker pool -------------------------------------------------------------

std::atomic<bool> lowPrioritySetting { false };
// Zero or less leaves the number to platform::workerCount. Like the priority setting above, it is
// an atomic that may be written before the pool exists.
std::atomic<int> requestedThreads { 0 };

// Runs one job at a time, a job being a function called with the indices 0 to taskCount - 1. The
// submitting thread works along, so threads is one more than the number of workers.
struct Pool
{
    std::vector<std::thread> workers;
    int threads = 1;
    // Guards generation, stop, task, taskCount and inside. The two counters below are atomic
    // because claim uses them without this lock.
    std::mutex state;
    std::condition_variable work, done;
    // Goes up for a new job and for the stop request. A worker compares it with the last value it
    // saw, so it neither misses a job announced while it was busy nor enters the same one twice.
    std::uint64_t generation = 0;
    bool stop = false;
    const std::function<void(int)>* task = nullptr;
    int taskCount = 0;
    std::atomic<int> next { 0 };
    std::atomic<int> finished { 0 };
    // Number of workers currently in claim. The submitter waits for it to reach zero, because a
    // worker still in there reads task, taskCount and next, which the following job overwrites.
    int inside = 0;
    // Held for a whole job, so jobs from several threads queue up.
    std::mutex submit;

    explicit Pool(int t) : threads(t)
    {
        const bool low = lowPrioritySetting.load();
        // A thread the system refuses leaves a smaller pool rather than ending the program.
        try {
            workers.reserve(std::size_t(std::max(threads - 1, 0)));
            for (int i = 1; i < threads; ++i)
                workers.emplace_back([this, low] { run(low); });
        } catch (const std::exception&) {
            // Counts the workers that did start plus the caller, so threadCount tells the real
            // size.
            threads = int(workers.size()) + 1;
        }
    }
    ~Pool() { join(); }

    // Ends the workers and may be called again: the second call, such as the one from the
    // destructor, returns at the stop test. Work submitted afterwards runs on the calling thread.
    void join()
    {
        {
            std::lock_guard<std::mutex> lock(state);
            if (stop)
                return;
            stop = true;
            // Workers wait for a changed generation, not for stop, so without this step they would
            // go back to sleep and join would hang.
            ++generation;
        }
        work.notify_all();
        for (std::thread& w : workers)
            if (w.joinable())
                w.join();
        workers.clear();
    }

    // Takes indices until none are left, so faster threads do more of them. A thread leaves with
    // an index at or past taskCount, which means next may end above it.
    void claim()
    {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= taskCount)
                break;
            (*task)(i);
            if (finished.fetch_add(1) + 1 == taskCount) {
                // Taking the lock before notifying keeps the signal from falling between the
                // submitter's test of the condition and its going to sleep.
                std::lock_guard<std::mutex> lock(state);
                done.notify_all();
            }
        }
    }

    void run(bool low)
    {
        if (low)
            platform::lowerThreadPriority();
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(state);
        for (;;) {
            work.wait(lock, [&] { return generation != seen; });
            seen = generation;
            if (stop)
                return;
            // A worker that wakes late may find the job already finished and its pointer cleared;
            // it then waits for the next generation.
            if (!task)
                continue;
            // Counted while the lock is still held, so the submitter cannot see zero between this
            // worker's look at task and its entry into claim.
            ++inside;
            lock.unlock();
            claim();
            lock.lock();
            if (--inside == 0)
                done.notify_all();
        }
    }

    void parallel(int n, const std::function<void(int)>& fn)
    {
        std::lock_guard<std::mutex> sub(submit);
        {
            std::lock_guard<std::mutex> lock(state);
            if (stop || workers.empty()) {
                for (int i = 0; i < n; ++i)
                    fn(i);
                return;
            }
            // The job is set up completely under the lock before generation changes, so a worker
            // that sees the new number also sees the matching task and counters.
            task = &fn;
            taskCount = n;
            next = 0;
            finished = 0;
            ++generation;
        }
        work.notify_all();
        claim();
        std::unique_lock<std::mutex> lock(state);
        // Both parts are needed: the first says that the work is done, the second that no worker
        // can still touch fn, which belongs to the caller and may vanish after the return.
        done.wait(lock, [&] { return finished.load() >= taskCount && inside == 0; });
        task = nullptr;
        taskCount = 0;
    }
};

// Built on first use and kept for the rest of the program. If a Qt application exists by then, its
// aboutToQuit signal joins the workers, ahead of the destruction of static objects.
Pool& pool()
{
    static Pool* p = [] {
        const int requested = requestedThreads.load();
        const int t = requested > 0 ? requested : platform::workerCount(0);
        static Pool instance(std::max(1, t));
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { shutdownPool(); });
        return &instance;
    }();
    return *p;
}

} // namespace

namespace {
std::atomic<bool> portableOnly { false };
}

// The processor is queried once and the answer kept, while the portable switch is read on each
// call, so forcePortableKernels also affects products started later.
bool hasAvx2Fma()
{
    static const bool yes = platform::cpuHasAvx2Fma();
    return yes && !portableOnly.load(std::memory_order_relaxed);
}

void forcePortableKernels(bool portable)
{
    portableOnly = portable;
}

void gemmScalar(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy,
                bool accumulate)
{
    for (int i = 0; i < M; ++i) {
        float* y = Y + std::int64_t(i) * ldy;
        if (!accumulate)
            std::fill(y, y + N, 0.0f);
        // Going through k outside n reads B along its rows and updates a whole row of Y per step.
        // A zero in A contributes nothing and skips the inner loop.
        for (int k = 0; k < K; ++k) {
            const float a = A[std::int64_t(i) * lda + k];
            if (a == 0.0f)
                continue;
            const float* b = B + std::int64_t(k) * ldb;
            for (int n = 0; n < N; ++n)
                y[n] += a * b[n];
        }
    }
}

void gemmSerial(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy,
                bool accumulate)
{
    if (M <= 0 || N <= 0)
        return;
    // An empty sum is zero, so Y is cleared unless the caller is adding to it.
    if (K <= 0) {
        if (!accumulate)
            for (int i = 0; i < M; ++i)
                std::fill(Y + std::int64_t(i) * ldy, Y + std::int64_t(i) * ldy + N, 0.0f);
        return;
    }
    if (hasAvx2Fma())
        gemmBlocked(M, N, K, A, lda, B, ldb, Y, ldy, accumulate);
    else
        gemmScalar(M, N, K, A, lda, B, ldb, Y, ldy, accumulate);
}

void gemm(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy, bool accumulate)
{
    // The product is formed in double because it could overflow an int. The size test comes first,
    // so a small product does not build the pool through threadCount.
    if (double(M) * double(N) * double(K) < kParallelWork || threadCount() < 2 || M <= 0 || N <= 0) {
        gemmSerial(M, N, K, A, lda, B, ldb, Y, ldy, accumulate);
        return;
    }
    // Tiles are 96 rows by 256 columns, multiples of the kernel's 6 and 16, so leftovers arise
    // just at the outer edges. M = 200 and N = 600 give 3 x 3 tiles, the last with 8 rows and 88
    // columns. Each tile writes its own part of Y, so no locking is needed.
    const int colTiles = (N + 255) / 256;
    const int rowTiles = (M + 95) / 96;
    parallelFor(rowTiles * colTiles, [&](int t) {
        const int r = t / colTiles, c = t % colTiles;
        const int m = std::min(96, M - 96 * r), n = std::min(256, N - 256 * c);
        gemmSerial(m, n, K, A + std::int64_t(96 * r) * lda, lda, B + 256 * c, ldb,
                   Y + std::int64_t(96 * r) * ldy + 256 * c, ldy, accumulate);
    });
}

namespace {

// Multiplies by the panels p0 to p1 - 1 of a matrix laid out by pack. No copying is needed, since
// block k0 of a panel simply starts k0 * 16 floats into it.
void packedPanels(int M, const float* A, int lda, const Packed& B, int p0, int p1, float* Y, int ldy, bool accumulate,
                  bool vector)
{
    const int K = B.rows, N = B.cols;
    if (K <= 0) {
        if (!accumulate)
            for (int i = 0; i < M; ++i)
                std::fill(Y + std::int64_t(i) * ldy + p0 * 16, Y + std::int64_t(i) * ldy + std::min(N, p1 * 16), 0.0f);
        return;
    }
    for (int p = p0; p < p1; ++p) {
        const float* panel = B.data.data() + std::int64_t(p) * K * 16;
        if (vector) {
            for (int k0 = 0; k0 < K; k0 += kBlockK)
                panelRows(M, A + k0, lda, panel + k0 * 16, std::min(kBlockK, K - k0), Y + p * 16, ldy,
                          accumulate || k0 > 0);
        } else {
            // The last panel may have fewer than 16 real columns, and this path writes just those.
            // The vector kernel writes 16 in any case, so callers must pass vector only when N is
            // a multiple of 16.
            gemmScalar(M, std::min(16, N - p * 16), K, A, lda, panel, 16, Y + p * 16, ldy, accumulate);
        }
    }
}

} // namespace

void gemmPackedSerial(int M, const float* A, int lda, const Packed& B, float* Y, int ldy, bool accumulate)
{
    if (M <= 0 || B.cols <= 0)
        return;
    const int panels = (B.cols + 15) / 16;
    packedPanels(M, A, lda, B, 0, panels, Y, ldy, accumulate, hasAvx2Fma() && B.cols % 16 == 0);
}

void gemmPacked(int M, const float* A, int lda, const Packed& B, float* Y, int ldy, bool accumulate)
{
    const int N = B.cols, K = B.rows;
    // Column tiles are 16 panels, or 256 columns, wide. A width that is not a multiple of 16 goes
    // to the serial form, which then picks the scalar path.
    if (double(M) * N * K >= kParallelWork && threadCount() >= 2 && N % 16 == 0 && M > 0) {
        const int panels = N / 16;
        const int colTiles = (panels + 15) / 16;
        const int rowTiles = (M + 95) / 96;
        const bool vector = hasAvx2Fma();
        parallelFor(rowTiles * colTiles, [&](int t) {
            const int r = t / colTiles, c = t % colTiles;
            const int m = std::min(96, M - 96 * r);
            packedPanels(m, A + std::int64_t(96 * r) * lda, lda, B, c * 16, std::min(panels, c * 16 + 16),
                         Y + std::int64_t(96 * r) * ldy, ldy, accumulate, vector);
        });
        return;
    }
    gemmPackedSerial(M, A, lda, B, Y, ldy, accumulate);
}

// Multiplies W by a matrix that is not stored: row kk of it is a window of N floats in X, starting
// at (kk / T) * stride + offsets[kk % T]. With T = 3, row 4 uses stride row 1 and offsets[1]. This
// suits convolutions, as the shifted copies of the input need not be built. N floats must be
// readable from each of these starts.
void gemmShifted(int M, int N, int Cin, int T, const std::int64_t* offsets, const float* W, const float* X,
                 std::int64_t stride, float* Y, int ldy, bool accumulate)
{
    if (M <= 0 || N <= 0)
        return;
    const int KK = Cin * T;
    const int rowTiles = (M + 127) / 128, colTiles = (N + 255) / 256;
    const bool vector = hasAvx2Fma();
    parallelFor(rowTiles * colTiles, [&](int task) {
        const int r = task / colTiles, c = task % colTiles;
        const int m0 = 128 * r, m = std::min(128, M - m0);
        const int n0 = 256 * c, n1 = std::min(N, n0 + 256);
        // Shared by both parts: the vector loop moves n forward in steps of 16, and the scalar
        // loop below takes the columns from there, or all of them without AVX2.
        int n = n0;
        if (vector && KK > 0) {
            // Fetched inside the task, because the buffer belongs to the thread that runs it and
            // not to the one that submitted the job.
            std::vector<float>& buf = packBuffer(1);
            for (; n + 16 <= n1; n += 16) {
                for (int k0 = 0; k0 < KK; k0 += kBlockK) {
                    const int kb = std::min(kBlockK, KK - k0);
                    for (int k = 0; k < kb; ++k) {
                        const int kk = k0 + k;
                        std::memcpy(buf.data() + k * 16, X + (kk / T) * stride + offsets[kk % T] + n,
                                    16 * sizeof(float));
                    }
                    panelRows(m, W + std::int64_t(m0) * KK + k0, KK, buf.data(), kb, Y + std::int64_t(m0) * ldy + n,
                              ldy, accumulate || k0 > 0);
                }
            }
        }
        for (int i = 0; i < m; ++i) {
            const float* w = W + std::int64_t(m0 + i) * KK;
            float* y = Y + std::int64_t(m0 + i) * ldy;
            for (int col = n; col < n1; ++col) {
                float s = accumulate ? y[col] : 0.0f;
                for (int kk = 0; kk < KK; ++kk)
                    s += w[kk] * X[(kk / T) * stride + offsets[kk % T] + col];
                y[col] = s;
            }
        }
    });
}

// Stores the columns in panels of 16, each panel holding its K rows one after another, with zeros
// filling up the last. For K = 2 and N = 20, row 1 column 17 lands at (1 * 2 + 1) * 16 + 1 = 49 of
// 64 floats.
Packed pack(const float* src, int K, int N, int ld)
{
    Packed p;
    p.rows = K;
    p.cols = N;
    const int panels = (N + 15) / 16;
    p.data.assign(std::size_t(panels) * std::size_t(std::max(K, 0)) * 16, 0.0f);
    for (int k = 0; k < K; ++k)
        for (int n = 0; n < N; ++n)
            p.data[(std::size_t(n / 16) * K + k) * 16 + n % 16] = src[std::int64_t(k) * ld + n];
    return p;
}

// Returns when all n calls are done; their order is not fixed. A task must not start another
// pooled parallelFor, since the pool's submit lock is held until the outer job ends and the inner
// call would wait for it forever.
void parallelFor(int n, const std::function<void(int)>& task)
{
    if (n <= 0)
        return;
    Pool& p = pool();
    if (n == 1 || p.threads < 2) {
        for (int i = 0; i < n; ++i)
            task(i);
        return;
    }
    p.parallel(n, task);
}

// Includes the calling thread, and builds the pool if this is its first use.
int threadCount()
{
    return pool().threads;
}

void setLowPriority(bool low)
{
    lowPrioritySetting = low;
}

// Has an effect only before the pool is built; later calls change the stored number but not the
// workers.
void setThreadCount(int count)
{
    requestedThreads = count;
}

void lowerThreadPriority()
{
    platform::lowerThreadPriority();
}

void shutdownPool()
{
    pool().join();
}

// Element-wise kernels --------------------------------------------------------

namespace {

// Splits x into n * ln 2 + r, with n rounded to the nearest integer, and returns 2^n * e^r. For x
// = 1, n is 1, r is about 0.3069 and e^r about 1.3591, which doubled gives 2.7183. The clamp keeps
// n + 127 from running out of the float's exponent field.
__attribute__((target("avx2,fma"))) inline __m256 expPs(__m256 x)
{
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-88.3762626647949f)), _mm256_set1_ps(88.3762626647949f));
    __m256 fx = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    // ln 2 is subtracted in two parts: the first has few bits, so its product with fx is exact,
    // and the second corrects it. One rounded constant would cost accuracy for large x.
    x = _mm256_sub_ps(x, _mm256_mul_ps(fx, _mm256_set1_ps(0.693359375f)));
    x = _mm256_add_ps(x, _mm256_mul_ps(fx, _mm256_set1_ps(2.12194440e-4f)));
    const __m256 z = _mm256_mul_ps(x, x);
    __m256 y = _mm256_set1_ps(1.9875691500E-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894E-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459E-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201E-1f));
    y = _mm256_fmadd_ps(y, z, x);
    y = _mm256_add_ps(y, _mm256_set1_ps(1.0f));
    __m256i n = _mm256_cvttps_epi32(fx);
    // Builds 2^n directly by placing n + 127 in the exponent bits: n = 1 gives 128 << 23, the
    // pattern of 2.0.
    n = _mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(n));
}

__attribute__((target("avx2,fma"))) inline __m256 sigmoidPs(__m256 x)
{
    const __m256 d = _mm256_add_ps(_mm256_set1_ps(1.0f), expPs(_mm256_sub_ps(_mm256_setzero_ps(), x)));
    // The reciprocal instruction is good to about 12 bits; the step r * (2 - d * r) roughly
    // doubles that and avoids a division.
    const __m256 r = _mm256_rcp_ps(d);
    return _mm256_mul_ps(r, _mm256_fnmadd_ps(d, r, _mm256_set1_ps(2.0f)));
}

inline float sigmoid(float v)
{
    return 1.0f / (std::exp(-v) + 1.0f);
}

// Uses a polynomial in t for erf of |z|, then restores the sign, as erf is odd. Like the other
// vector loops here it returns how many elements it handled, and the caller finishes the rest with
// std::erf, so low bits can differ between the two parts.
__attribute__((target("avx2,fma"))) int geluAvx(float* x, int n)
{
    int i = 0;
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 z = _mm256_mul_ps(v, _mm256_set1_ps(0.70710677f));
        const __m256 az = _mm256_andnot_ps(signMask, z);
        const __m256 t = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_fmadd_ps(_mm256_set1_ps(0.3275911f), az,
                                                                             _mm256_set1_ps(1.0f)));
        __m256 p = _mm256_set1_ps(1.061405429f);
        p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(-1.453152027f));
        p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(1.421413741f));
        p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(-0.284496736f));
        p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(0.254829592f));
        p = _mm256_mul_ps(p, t);
        const __m256 e = expPs(_mm256_sub_ps(_mm256_setzero_ps(), _mm256_mul_ps(az, az)));
        __m256 erf = _mm256_fnmadd_ps(p, e, _mm256_set1_ps(1.0f));
        erf = _mm256_or_ps(erf, _mm256_and_ps(z, signMask));
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_mul_ps(v, _mm256_set1_ps(0.5f)),
                                              _mm256_add_ps(_mm256_set1_ps(1.0f), erf)));
    }
    return i;
}

__attribute__((target("avx2,fma"))) int siluAvx(float* x, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        _mm256_storeu_ps(x + i, _mm256_mul_ps(v, sigmoidPs(v)));
    }
    return i;
}

__attribute__((target("avx2,fma"))) int gateAvx(const float* x, const float* g, float* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), sigmoidPs(_mm256_loadu_ps(g + i))));
    return i;
}

__attribute__((target("avx2,fma"))) int lstmAvx(const float* gt, float* c, float* h, int H)
{
    int k = 0;
    const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f);
    for (; k + 8 <= H; k += 8) {
        const __m256 i = sigmoidPs(_mm256_loadu_ps(gt + k));
        const __m256 f = sigmoidPs(_mm256_loadu_ps(gt + H + k));
        // Derives tanh from the sigmoid as 2 * sigmoid(2x) - 1, here for the candidate value and
        // below for the new cell state.
        const __m256 z = _mm256_fmsub_ps(two, sigmoidPs(_mm256_mul_ps(two, _mm256_loadu_ps(gt + 2 * H + k))), one);
        const __m256 o = sigmoidPs(_mm256_loadu_ps(gt + 3 * H + k));
        const __m256 s = _mm256_fmadd_ps(f, _mm256_loadu_ps(c + k), _mm256_mul_ps(z, i));
        _mm256_storeu_ps(c + k, s);
        const __m256 ts = _mm256_fmsub_ps(two, sigmoidPs(_mm256_mul_ps(two, s)), one);
        _mm256_storeu_ps(h + k, _mm256_mul_ps(o, ts));
    }
    return k;
}

} // namespace

void gelu(float* x, int n)
{
    int i = hasAvx2Fma() ? geluAvx(x, n) : 0;
    for (; i < n; ++i)
        x[i] = x[i] * 0.5f * (1.0f + std::erf(x[i] * 0.70710677f));
}

void silu(float* x, int n)
{
    int i = hasAvx2Fma() ? siluAvx(x, n) : 0;
    for (; i < n; ++i)
        x[i] = x[i] * sigmoid(x[i]);
}

// out may be x or g itself, because both inputs are loaded before the result is stored at the same
// index.
void gateSigmoid(const float* x, const float* g, float* out, int n)
{
    int i = hasAvx2Fma() ? gateAvx(x, g, out, n) : 0;
    for (; i < n; ++i)
        out[i] = x[i] * sigmoid(g[i]);
}

// Advances one LSTM step. gates holds four runs of H values in the order input, forget, candidate,
// output, and the weights that produce them must follow it. c holds the previous cell state on
// entry and is overwritten; h is computed from the new c, so the two assignments cannot be
// swapped.
void lstmCell(const float* gates, float* c, float* h, int H)
{
    int k = hasAvx2Fma() ? lstmAvx(gates, c, h, H) : 0;
    for (; k < H; ++k) {
        const float i = sigmoid(gates[k]), f = sigmoid(gates[H + k]);
        const float z = std::tanh(gates[2 * H + k]), o = sigmoid(gates[3 * H + k]);
        c[k] = f * c[k] + z * i;
        h[k] = o * std::tanh(c[k]);
    }
}

} // namespace sepk
