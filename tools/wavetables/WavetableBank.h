#pragma once
// Mip-mapped multi-frame wavetables and the bank of the 57 tables of one sample
// rate: the five basic shapes at once, the generated ones on a background thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mvsynth {

struct Wavetable {
    static constexpr int kMaxLevels = 48;
    static constexpr int kFrameSize = 2048;

    std::vector<float> samples;
    std::int64_t levelOffset[kMaxLevels] = {};
    std::int32_t levelLength[kMaxLevels] = {};
    std::int32_t levelHarmonics[kMaxLevels] = {};
    std::int32_t frameCount = 0;
    std::int32_t levelCount = 0;
    double sampleRate = 0.0;
    float levelScale = 0.0f;
    float levelBias = 0.0f;

    /** frames holds frameCount × 2048 floats, one cycle each. False on a null source,
        a frame count outside 1..256 or a rate not above 0 (the table is left empty). */
    static bool build(Wavetable& table, const float* frames, int frameCount, double sampleRate,
        int minSamplesPerHarmonic, int minLength);

    const float* frame(int level, int f) const
    {
        return samples.data() + levelOffset[level] + std::int64_t(f) * levelLength[level];
    }
};

class WavetableBank
{
public:
    /** The shared bank of a rate (rounded to whole Hz), made when none is alive;
        null for a rate not above 0 or when a basic table cannot be built. [[ any_thread ]] */
    static std::shared_ptr<WavetableBank> forRate(double sampleRate);

    ~WavetableBank();
    WavetableBank(const WavetableBank&) = delete;
    WavetableBank& operator=(const WavetableBank&) = delete;

    double sampleRate() const { return m_sampleRate; }

    /** The table of an index, built on the calling thread when needed; index 5 gives
        "Saw"; null above 56 or when it cannot be built. [[ any_thread ]] */
    const Wavetable* table(int index);
    /** The published table, or null while it is not built. Lock-free. [[ any_thread ]] */
    const Wavetable* published(int index) const;
    /** Asks the background builder for a table; lock-free, allocates nothing. [[ any_thread ]] */
    void request(int index);
    /** table(index), else published "Saw", else an empty table; never null. */
    const Wavetable* tableOrFallback(int index);

    /** The bits of tables asked for and not yet taken up by the builder. */
    std::uint64_t requestedMask() const { return m_requested.load(std::memory_order_acquire); }

private:
    explicit WavetableBank(double sampleRate);
    void startWorker();
    void workerLoop();

    double m_sampleRate = 0.0;
    std::unique_ptr<Wavetable> m_owned[57];
    std::atomic<const Wavetable*> m_published[57] = {};
    std::mutex m_mutex;
    std::atomic<std::uint64_t> m_requested{ 0 };
    std::atomic<std::int64_t> m_pending{ 0 };
    std::thread m_worker;
    std::atomic<bool> m_stopping{ false };
};

/** The 2048 source samples of a basic shape (0..4) at morph position x. */
void basicShapeFrame(int index, double x, float* out);
/** The 2048 source samples of a generated table's frame (RMS 0.25, peak at most 1);
    false when the index has no generator. */
bool generatorFrame(int index, double x, float* out);

} // namespace mvsynth
