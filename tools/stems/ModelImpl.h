#pragma once
// The SCNet network's inside: activations, weight records, transforms and the
// layer functions. Shared by the model, its loading and its tests.
#include "tools/stems/Checkpoint.h"
#include "tools/stems/Kernels.h"
#include "tools/stems/Separation.h"

#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sepscnet {

/** channels x freq x time, element (c, f, t) at (c * freq + f) * time + t. */
struct Act
{
    std::int32_t channels = 0;
    std::int32_t freq = 0;
    std::int32_t time = 0;
    std::vector<float> data;
    void reset(int c, int f, int t)
    {
        channels = c;
        freq = f;
        time = t;
        data.assign(std::size_t(c) * std::size_t(f) * std::size_t(t), 0.0f); // keeps its capacity
    }
    float* row(int c, int f) { return data.data() + (std::size_t(c) * freq + f) * std::size_t(time); }
};

struct ConvW
{
    std::int32_t outChannels = 0;
    std::int32_t inChannels = 0;
    std::int32_t taps = 0;
    std::vector<float> weight;          ///< (tap, out, in)
    std::vector<float> bias;            ///< outChannels
    std::vector<float> weightOutMajor;  ///< (out, in, tap)
};

struct ConvLayerW
{
    std::vector<float> norm1Weight, norm1Bias, norm2Weight, norm2Bias;
    ConvW expandConv;
    std::vector<float> depthwiseWeight, depthwiseBias;
    ConvW projectConv;
};

struct ConvModuleW
{
    std::vector<ConvLayerW> layers;
};

struct SdBlockW
{
    ConvW bandConvs[3];
    ConvModuleW convModules[3];
    ConvW globalConv;
};

struct DecW
{
    ConvW fuse;
    ConvW convTrs[3];
};

struct LstmW
{
    std::int32_t inputSize = 0;
    std::int32_t hiddenSize = 0;
    std::vector<float> inputWeightT;
    std::vector<float> bias;
    std::vector<float> recurrentWeightT[2];
    sepk::Packed ihPacked;
    sepk::Packed hhPacked[2];
};

struct DpW
{
    std::int32_t channels = 0;
    std::vector<float> normWeight[2], normBias[2];
    LstmW lstm[2];
    std::vector<float> linWeightT[2];
    std::vector<float> linBias[2];
    sepk::Packed linPacked[2];
};

struct FftPlan
{
    explicit FftPlan(int n);
    std::int32_t size = 0;
    std::vector<std::int32_t> bitReverse;
    std::vector<std::complex<float>> twiddles;
    void transform(std::complex<float>* data, bool inverse) const;
};

/** Runs fn over items 0 .. n-1 in at most 4 * threadCount contiguous tasks. */
void par(std::int64_t n, const std::function<void(std::int64_t, std::int64_t)>& range);

/** Adds the scope's steady-clock time to a timing slot. */
class StageTimer
{
public:
    explicit StageTimer(int slot) : slot_(slot), start_(std::chrono::steady_clock::now()) {}
    ~StageTimer()
    {
        addTiming(slot_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    }

private:
    int slot_;
    std::chrono::steady_clock::time_point start_;
};

struct Model::Impl
{
    struct Saved
    {
        Act skip;
        std::int32_t bandRows[3] = {};
        std::int32_t inputRows[3] = {};
    };

    Config config;
    SdBlockW encoder[3];
    DecW decoder[3];
    std::vector<DpW> dpLayers;
    std::map<int, std::vector<float>> rfftCache, irfftCosCache, irfftSinCache;
    std::unique_ptr<FftPlan> fft;
    std::vector<float> convIn, convOut, lstmGates, lstmIn, lstmOut, linOut;
    // Activations reused from chunk to chunk, so later chunks allocate nothing large.
    Act fwdX, fwdY, modA, modB, modH, modP, encBands[3], decR, decG;
    Saved fwdSaved[3];

    void forward(const float* const* channels, int n, std::vector<float>& out);
    void sdBlock(const Act& x, const SdBlockW& w, Act& y, Saved& saved);
    void decBlock(Act& x, const Saved& saved, const DecW& w, Act& y);
    void conv1dT(const Act& x, const ConvW& w, Act& y);
    void conv2d(const Act& x, const ConvW& w, int k, Act& y);
    void convModule(Act& x, const ConvModuleW& m);
    void groupNormPerF(Act& x, const std::vector<float>& weight, const std::vector<float>& bias);
    void dualPath(Act& x, const DpW& w);
    void normStats(const Act& x, double& mean, float& inv);
    void bilstm(const std::vector<float>& in, int batch, int length, const LstmW& w, std::vector<float>& out);
    void stft(const float* const* channels, int n, Act& y);
    void istft(Act& x, int n, std::vector<float>& out);
    void timeRfft(const Act& x, Act& y);
    void timeIrfft(const Act& x, Act& y);
    const std::vector<float>& rfftMatrix(int T);
    std::pair<const std::vector<float>*, const std::vector<float>*> irfftMatrices(int N);
};

/** How separate() cuts L frames into chunks of f = segmentSamples. */
struct ChunkPlan
{
    std::int64_t f = 0, pad = 0, w = 0, head = 0, step = 0;
    std::int64_t padded = 0; ///< P
    std::int64_t offset = 0; ///< where frame 0 lies in the padded signal
    std::int64_t chunks = 0;
    std::vector<float> window;
};
ChunkPlan planChunks(const Config& config, std::int64_t L);

/** Smallest odd multiple of hop above n. */
std::int64_t paddedLength(std::int64_t n, int hop);

// Loading helpers (checkpoint names to weight records).
const septorch::Tensor& requireWeight(const std::map<std::string, septorch::Tensor>& map, const std::string& name);
ConvW loadConv(const std::map<std::string, septorch::Tensor>& map, const std::string& prefix);
void fillOutMajor(ConvW& w);
LstmW loadLstm(const std::map<std::string, septorch::Tensor>& map, const std::string& prefix);
} // namespace sepscnet
