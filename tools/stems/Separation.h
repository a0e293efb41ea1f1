#pragma once
// Stem separation with an SCNet network read from a torch.save checkpoint:
// Model::load fills the weights, separate() splits a mix into one stereo
// signal per source. Threads: one separation per model at a time, on the
// caller's job thread; inner loops use the sepk pool.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sepscnet {

struct Config
{
    Config();
    std::vector<std::string> sources;
    std::int32_t audioChannels;
    std::vector<std::int32_t> dims;
    std::int32_t nfft;
    std::int32_t hop;
    double bandSplit[3];
    std::int32_t bandStride[3];
    std::int32_t bandKernel[3];
    std::int32_t convDepths[3];
    std::int32_t compress;
    std::int32_t convKernel;
    std::int32_t dualPathLayers;
    std::int32_t expand;
    std::int32_t sampleRate;
    std::int32_t segmentSamples;
    std::int32_t chunkOverlaps;
    std::int32_t contextSamples;
    std::int32_t crossfadeHalfWidth;
};

class Model
{
public:
    struct Impl;
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    /** Reads the checkpoint; on failure the model is left unloaded (the old
        weights are dropped) and error holds the message. */
    bool load(const std::filesystem::path& path, const Config& config, std::string* error = nullptr);
    bool isLoaded() const;
    const Config& config() const;
    /** One chunk: channels[audioChannels] arrays of n floats; out gets
        sources * audioChannels signals of n floats. */
    void forward(const float* const* channels, int n, std::vector<float>& out);

    static void loadWeights(Impl& impl, const std::filesystem::path& path);

private:
    std::unique_ptr<Impl> impl_;
    bool loaded_ = false;
};

struct Result
{
    std::vector<std::string> sources;
    std::vector<std::vector<float>> stems; ///< interleaved stereo, 2 * frames each
    std::int32_t sampleRate = 0;
    std::int64_t frames = 0;
    double seconds = 0.0;
    std::string error;
    bool cancelled = false;
};

using Progress = std::function<bool(double)>;

Result separate(Model& model, const float* samples, std::int64_t frameCount, int channelCount, double rate,
                const Progress& progress);

// Process-wide stage timings -------------------------------------------------

constexpr int kTimingSlots = 15;
extern const char* const kTimingLabels[kTimingSlots];
/** Totals in seconds since program start. */
double timingTotal(int slot);
void addTiming(int slot, double seconds);

} // namespace sepscnet
