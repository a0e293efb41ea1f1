// SCNet weight loading: checkpoint names to weight records, with the layouts
// the kernels read and a check of every tensor against what the network reads.
#include "tools/stems/Checkpoint.h"
#include "tools/stems/ModelImpl.h"

#include <stdexcept>

namespace sepscnet {

using TensorMap = std::map<std::string, septorch::Tensor>;

// Defaults that satisfy the checks in loadWeights: dims has the four entries it demands, nfft 4096
// is a power of two and dualPathLayers is even. The sample counts rest on sampleRate 44100:
// segmentSamples is 11 s, contextSamples 1 s and crossfadeHalfWidth 0.1 s, so a change of rate
// means changing them too.
Config::Config()
    : sources { "drums", "bass", "other", "vocals" }, audioChannels(2), dims { 4, 32, 64, 128 }, nfft(4096),
      hop(1024), bandSplit { 0.175, 0.392, 0.433 }, bandStride { 1, 4, 16 }, bandKernel { 3, 4, 16 },
      convDepths { 3, 2, 1 }, compress(4), convKernel(3), dualPathLayers(6), expand(1), sampleRate(44100),
      segmentSamples(485100), chunkOverlaps(1), contextSamples(44100), crossfadeHalfWidth(4410)
{
}

namespace {

[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// The forward pass reads exactly `expected` values of this tensor.
void expectCount(const septorch::Tensor& t, std::int64_t expected, const std::string& name)
{
    // The size is cast to signed so that both sides of the comparison are 64-bit signed values.
    if (std::int64_t(t.data.size()) != expected)
        fail("weight " + name + " holds " + std::to_string(t.data.size()) + " values where the network reads "
             + std::to_string(expected));
}

void expectFit(bool fits, const std::string& name)
{
    if (!fits)
        fail("weight " + name + " does not fit the network");
}

// Returns a copy, so the result outlives the checkpoint map, which is local to loadWeights.
std::vector<float> vectorOf(const TensorMap& map, const std::string& name, std::int64_t count)
{
    const septorch::Tensor& t = requireWeight(map, name);
    expectCount(t, count, name);
    return t.data;
}

// The range is tested before the cast, so 2147483648 is refused instead of wrapping to a negative
// size. Zero passes; callers that need a positive size test for it themselves.
std::int32_t narrow(std::int64_t v, const std::string& name)
{
    if (v < 0 || v > 0x7FFFFFFF)
        fail("weight " + name + " does not fit the network");
    return std::int32_t(v);
}

} // namespace

// The reference points into the map and stays valid only as long as the entry does.
const septorch::Tensor& requireWeight(const TensorMap& map, const std::string& name)
{
    auto it = map.find(name);
    if (it == map.end())
        fail("missing weight " + name);
    return it->second;
}

// Rewrites [tap][out][in] as [out][in][tap], the order W[m][c * T + t] that gemmShifted reads.
// With 2 outputs, 3 inputs and 4 taps, the value for t=1, o=1, i=2 moves from index (1*2+1)*3+2 =
// 11 to (1*3+2)*4+1 = 21. It copies, so it has to run again whenever weight changes.
void fillOutMajor(ConvW& w)
{
    w.weightOutMajor.assign(w.weight.size(), 0.0f);
    for (int t = 0; t < w.taps; ++t)
        for (int o = 0; o < w.outChannels; ++o)
            for (int i = 0; i < w.inChannels; ++i)
                w.weightOutMajor[(std::size_t(o) * w.inChannels + i) * w.taps + t] =
                    w.weight[(std::size_t(t) * w.outChannels + o) * w.inChannels + i];
}

// Reads a tensor shaped [out, in, kernel...] and stores it tap first, so each tap is one
// contiguous out x in matrix. All kernel dimensions are multiplied into a single tap count; a
// two-dimensional weight gets taps = 1.
ConvW loadConv(const TensorMap& map, const std::string& prefix)
{
    const std::string name = prefix + ".weight";
    const septorch::Tensor& t = requireWeight(map, name);
    expectFit(t.shape.size() >= 2, name);
    ConvW w;
    w.outChannels = narrow(t.shape[0], name);
    w.inChannels = narrow(t.shape[1], name);
    std::int64_t taps = 1;
    // The sizes come from the file, so the product is checked for overflow; a wrapped value could
    // pass for a small, plausible tap count.
    for (std::size_t d = 2; d < t.shape.size(); ++d)
        if (__builtin_mul_overflow(taps, t.shape[d], &taps))
            fail("weight " + name + " does not fit the network");
    w.taps = narrow(taps, name);
    expectCount(t, std::int64_t(w.outChannels) * w.inChannels * w.taps, name);
    w.weight.resize(t.data.size());
    for (int o = 0; o < w.outChannels; ++o)
        for (int i = 0; i < w.inChannels; ++i)
            for (int k = 0; k < w.taps; ++k)
                w.weight[(std::size_t(k) * w.outChannels + o) * w.inChannels + i] =
                    t.data[(std::size_t(o) * w.inChannels + i) * w.taps + k];
    // The bias is optional. Zeros stand in for a missing one, so bias holds outChannels values
    // either way.
    auto bias = map.find(prefix + ".bias");
    if (bias != map.end()) {
        expectCount(bias->second, w.outChannels, prefix + ".bias");
        w.bias = bias->second.data;
    } else {
        w.bias.assign(std::size_t(w.outChannels), 0.0f);
    }
    fillOutMajor(w);
    return w;
}

LstmW loadLstm(const TensorMap& map, const std::string& prefix)
{
    LstmW w;
    const std::string first = prefix + ".weight_ih_l0";
    const septorch::Tensor& ih0 = requireWeight(map, first);
    // The rank test comes first because the later terms index shape. A positive multiple of 4
    // guarantees H is at least 1.
    expectFit(ih0.shape.size() == 2 && ih0.shape[0] % 4 == 0 && ih0.shape[0] > 0, first);
    const int H = w.hiddenSize = narrow(ih0.shape[0] / 4, first);
    const int I = w.inputSize = narrow(ih0.shape[1], first);
    w.inputWeightT.assign(std::size_t(I) * 8 * H, 0.0f);
    w.bias.assign(std::size_t(8) * H, 0.0f);
    for (int d = 0; d < 2; ++d) {
        const std::string suffix = d == 0 ? "" : "_reverse";
        const std::string nIh = prefix + ".weight_ih_l0" + suffix, nHh = prefix + ".weight_hh_l0" + suffix;
        const std::string nBi = prefix + ".bias_ih_l0" + suffix, nBh = prefix + ".bias_hh_l0" + suffix;
        const septorch::Tensor& ih = requireWeight(map, nIh);
        const septorch::Tensor& hh = requireWeight(map, nHh);
        const septorch::Tensor& bi = requireWeight(map, nBi);
        const septorch::Tensor& bh = requireWeight(map, nBh);
        expectCount(ih, std::int64_t(4) * H * I, nIh);
        expectCount(hh, std::int64_t(4) * H * H, nHh);
        expectCount(bi, std::int64_t(4) * H, nBi);
        expectCount(bh, std::int64_t(4) * H, nBh);
        for (int g = 0; g < 4 * H; ++g) {
            // Both directions share one matrix of 8H columns, forward gates in the first 4H and
            // reverse gates in the last 4H, so one product serves both. With H=2 and I=3, the
            // reverse value g=5, i=2 goes from 5*3+2 = 17 to 2*16+8+5 = 45.
            for (int i = 0; i < I; ++i)
                w.inputWeightT[std::size_t(i) * 8 * H + d * 4 * H + g] = ih.data[std::size_t(g) * I + i];
            // Both biases are added to the same gate sum, so they can be merged once here.
            w.bias[std::size_t(d) * 4 * H + g] = bi.data[std::size_t(g)] + bh.data[std::size_t(g)];
        }
        w.recurrentWeightT[d].assign(std::size_t(H) * 4 * H, 0.0f);
        for (int g = 0; g < 4 * H; ++g)
            for (int h = 0; h < H; ++h)
                w.recurrentWeightT[d][std::size_t(h) * 4 * H + g] = hh.data[std::size_t(g) * H + h];
        w.hhPacked[d] = sepk::pack(w.recurrentWeightT[d].data(), H, 4 * H, 4 * H);
    }
    // Packing copies the matrix, so it waits until the second pass of the loop has filled the
    // reverse columns.
    w.ihPacked = sepk::pack(w.inputWeightT.data(), I, 8 * H, 8 * H);
    return w;
}

// Needs impl.config set beforehand. Any mismatch throws and leaves impl partly filled, which is
// why load() hands in a fresh object.
void Model::loadWeights(Impl& impl, const std::filesystem::path& path)
{
    TensorMap map;
    std::string error;
    if (!septorch::loadCheckpoint(path, map, &error))
        fail(error);
    const Config& cfg = impl.config;
    if (cfg.dims.size() != 4)
        fail("only three encoder blocks are supported");
    // Shapes the forward pass relies on beyond the weights themselves.
    bool powerOfTwo = cfg.nfft >= 2 && (cfg.nfft & (cfg.nfft - 1)) == 0;
    // Dual-path layers alternate between two widths, so an even count means whole pairs.
    if (cfg.audioChannels != 2 || !powerOfTwo || cfg.hop < 1 || cfg.segmentSamples < 1 || cfg.dualPathLayers % 2 != 0
        || cfg.sources.empty())
        fail("unsupported separation configuration");
    for (int b = 0; b < 3; ++b)
        if (cfg.bandStride[b] < 1 || cfg.bandKernel[b] < 1 || cfg.convDepths[b] < 0)
            fail("unsupported separation configuration");

    int channels = 2 * cfg.audioChannels; // activation channels entering each block
    // Kept for the decoder, whose stages must give back the channel count that entered the
    // matching block.
    int blockInput[3] = {};
    for (int b = 0; b < 3; ++b) {
        blockInput[b] = channels;
        const std::string E = "encoder." + std::to_string(b) + ".";
        SdBlockW& block = impl.encoder[b];
        // -1 means no band has been read yet: the first band sets the width and the other two must
        // equal it.
        int bandChannels = -1;
        for (int k = 0; k < 3; ++k) {
            const std::string convName = E + "SDlayer.convs." + std::to_string(k);
            block.bandConvs[k] = loadConv(map, convName);
            const ConvW& bc = block.bandConvs[k];
            expectFit(bc.inChannels == channels && bc.taps == cfg.bandKernel[k]
                          && (bandChannels < 0 || bc.outChannels == bandChannels) && bc.outChannels > 0,
                      convName + ".weight");
            bandChannels = bc.outChannels;
            const int C = bc.outChannels;
            for (int l = 0; l < cfg.convDepths[k]; ++l) {
                const std::string L = E + "conv_modules." + std::to_string(k) + ".layers." + std::to_string(l) + ".";
                ConvLayerW layer;
                layer.norm1Weight = vectorOf(map, L + "0.weight", C);
                layer.norm1Bias = vectorOf(map, L + "0.bias", C);
                layer.expandConv = loadConv(map, L + "1");
                // expandConv yields 2H channels, while the depthwise, second norm and projection
                // weights are sized for H. The projection returns to C, which lets layers be
                // stacked.
                const int H = layer.expandConv.outChannels / 2;
                expectFit(layer.expandConv.inChannels == C && layer.expandConv.outChannels % 2 == 0 && H > 0,
                          L + "1.weight");
                layer.depthwiseWeight = vectorOf(map, L + "3.weight", std::int64_t(3) * H);
                layer.depthwiseBias = vectorOf(map, L + "3.bias", H);
                layer.norm2Weight = vectorOf(map, L + "4.weight", H);
                layer.norm2Bias = vectorOf(map, L + "4.bias", H);
                layer.projectConv = loadConv(map, L + "6");
                expectFit(layer.projectConv.inChannels == H && layer.projectConv.outChannels == C, L + "6.weight");
                block.convModules[k].layers.push_back(std::move(layer));
            }
        }
        block.globalConv = loadConv(map, E + "globalconv");
        // The decoder adds the block's skip (band channels) to its output.
        expectFit(block.globalConv.inChannels == bandChannels && block.globalConv.taps == 9
                      && block.globalConv.outChannels == bandChannels,
                  E + "globalconv.weight");
        channels = block.globalConv.outChannels;
    }
    const int deepest = channels;

    for (int i = 0; i < 3; ++i) {
        const std::string D = "decoder." + std::to_string(i) + ".";
        DecW& dec = impl.decoder[i];
        // The decoder runs the encoder backwards: stage 0 pairs with block 2, stage 2 with block
        // 0.
        const int level = 2 - i;
        ConvW raw = loadConv(map, D + "0.conv");
        // Folds the two halves of the input channels into one by adding their weights. Since a*x +
        // b*x = (a+b)*x, this equals the full convolution when both halves carry the same values,
        // at half the multiplications. With 8 raw inputs, fused input 1 takes raw columns 1 and 5.
        const int half = raw.inChannels / 2;
        ConvW& fuse = dec.fuse;
        fuse.outChannels = raw.outChannels;
        fuse.inChannels = half;
        fuse.taps = raw.taps;
        fuse.bias = raw.bias;
        fuse.weight.assign(std::size_t(fuse.taps) * fuse.outChannels * half, 0.0f);
        for (int t = 0; t < raw.taps; ++t)
            for (int o = 0; o < raw.outChannels; ++o)
                for (int c = 0; c < half; ++c) {
                    const std::size_t row = (std::size_t(t) * raw.outChannels + o) * raw.inChannels;
                    fuse.weight[(std::size_t(t) * fuse.outChannels + o) * half + c] =
                        raw.weight[row + c] + raw.weight[row + c + half];
                }
        // fuse is assembled by hand, so the second layout that loadConv would have filled must be
        // made here.
        fillOutMajor(fuse);
        const int skipChannels = impl.encoder[level].bandConvs[0].outChannels;
        // outChannels must be even because the transposed convolutions below take half of it as
        // input.
        expectFit(half == skipChannels && fuse.taps == 9 && fuse.outChannels % 2 == 0 && fuse.outChannels > 0,
                  D + "0.conv.weight");
        for (int j = 0; j < 3; ++j) {
            const std::string P = D + "1.convtrs." + std::to_string(j);
            const septorch::Tensor& t = requireWeight(map, P + ".weight");
            expectFit(t.shape.size() >= 3, P + ".weight");
            // Transposed convolutions are stored [in, out, taps], with the first two axes swapped,
            // so loadConv cannot read them. The result still has the tap, out, in order. With 2
            // inputs, 3 outputs and 4 taps, in=1, o=2, k=1 goes from (1*3+2)*4+1 = 21 to
            // (1*3+2)*2+1 = 11.
            ConvW& w = dec.convTrs[j];
            w.inChannels = narrow(t.shape[0], P + ".weight");
            w.outChannels = narrow(t.shape[1], P + ".weight");
            w.taps = narrow(t.shape[2], P + ".weight");
            // Only shape[2] is taken as taps, so this count also rejects a tensor whose further
            // dimensions are not 1.
            expectCount(t, std::int64_t(w.inChannels) * w.outChannels * w.taps, P + ".weight");
            expectFit(w.inChannels == fuse.outChannels / 2 && w.taps == cfg.bandKernel[j]
                          && w.outChannels == dec.convTrs[0].outChannels,
                      P + ".weight");
            w.weight.resize(t.data.size());
            for (int in = 0; in < w.inChannels; ++in)
                for (int o = 0; o < w.outChannels; ++o)
                    for (int k = 0; k < w.taps; ++k)
                        w.weight[(std::size_t(k) * w.outChannels + o) * w.inChannels + in] =
                            t.data[(std::size_t(in) * w.outChannels + o) * w.taps + k];
            w.bias = vectorOf(map, P + ".bias", w.outChannels);
        }
        if (i == 2) {
            // The last stage emits all sources at once: 4 sources times dims[0] = 4 gives 16
            // channels by default. Together with the next check this forces dims[0] to equal 2 *
            // audioChannels.
            if (std::int64_t(cfg.sources.size()) * cfg.dims[0] != dec.convTrs[0].outChannels)
                fail("checkpoint does not match the source count");
            expectFit(dec.convTrs[0].outChannels == int(cfg.sources.size()) * 2 * cfg.audioChannels,
                      D + "1.convtrs.0.weight");
        } else {
            // blockInput[level] is also the band width of the block one level up, so this output
            // matches what the next stage's fuse accepts.
            expectFit(dec.convTrs[0].outChannels == blockInput[level], D + "1.convtrs.0.weight");
        }
    }

    // A negative even layer count passes the earlier check; it is clamped to an empty list here
    // and the loop does not run.
    impl.dpLayers.assign(std::size_t(std::max(cfg.dualPathLayers, 0)), DpW());
    for (int c = 0; c < cfg.dualPathLayers; ++c) {
        const std::string P = "separation_net.dp_modules." + std::to_string(c) + ".";
        DpW& dp = impl.dpLayers[std::size_t(c)];
        dp.channels = c % 2 == 0 ? cfg.dims.back() : 2 * cfg.dims.back();
        // With a deepest width of 128, the layers expect 128, 256, 128, 256 and so on.
        const int C = c % 2 == 0 ? deepest : 2 * deepest; // what the activation carries
        for (int j = 0; j < 2; ++j) {
            const std::string J = std::to_string(j);
            dp.normWeight[j] = vectorOf(map, P + "norm_layers." + J + ".weight", C);
            dp.normBias[j] = vectorOf(map, P + "norm_layers." + J + ".bias", C);
            dp.lstm[j] = loadLstm(map, P + "lstm_layers." + J);
            expectFit(dp.lstm[j].inputSize == C, P + "lstm_layers." + J + ".weight_ih_l0");
            const std::string lin = P + "linear_layers." + J + ".weight";
            const septorch::Tensor& t = requireWeight(map, lin);
            const int H2 = 2 * dp.lstm[j].hiddenSize;
            // The linear layer takes the outputs of both LSTM directions, 2H values, back to C.
            expectFit(t.shape.size() == 2 && t.shape[0] == C && t.shape[1] == H2, lin);
            // Transposed to [in][out], so that it can be the right-hand side of a product with row
            // vectors.
            dp.linWeightT[j].assign(std::size_t(H2) * C, 0.0f);
            for (int o = 0; o < C; ++o)
                for (int in = 0; in < H2; ++in)
                    dp.linWeightT[j][std::size_t(in) * C + o] = t.data[std::size_t(o) * H2 + in];
            dp.linPacked[j] = sepk::pack(dp.linWeightT[j].data(), H2, C, C);
            dp.linBias[j] = vectorOf(map, P + "linear_layers." + J + ".bias", C);
        }
    }
    impl.fft = std::make_unique<FftPlan>(cfg.nfft);
}

// An empty Impl exists from the start, so config() works before any load.
Model::Model() : impl_(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is a complete type, as unique_ptr needs to delete it.
Model::~Model() = default;

// The old network is released before the new one is read, so the two are not held in memory
// together. After a failure the model is unloaded and config() gives the defaults, not the config
// passed in. error is written only on failure and may be null.
bool Model::load(const std::filesystem::path& path, const Config& config, std::string* error)
{
    // Built aside and swapped in only when complete, so a failed load never
    // leaves a half-filled network that could be run.
    impl_ = std::make_unique<Impl>();
    loaded_ = false;
    try {
        auto fresh = std::make_unique<Impl>();
        fresh->config = config;
        loadWeights(*fresh, path);
        impl_ = std::move(fresh);
        loaded_ = true;
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool Model::isLoaded() const
{
    return loaded_;
}

// The reference belongs to the current Impl and ends with the next load().
const Config& Model::config() const
{
    return impl_->config;
}

// loaded_ is not consulted here, so callers need a successful load() first.
void Model::forward(const float* const* channels, int n, std::vector<float>& out)
{
    impl_->forward(channels, n, out);
}

} // namespace sepscnet
