/*
 * Loads a small convolutional network from a binary file and uses it to propose knob vectors for a
 * recording. networkInput turns a sound description into a picture and a few extra numbers,
 * forward runs the layers, and propose maps the outputs to knob positions in table order. A file
 * is accepted only if its identity block, shape and built-in tests agree with this build.
 * NetworkShelf tries once to find and load the file and then keeps the outcome, so the base folder
 * must be set before the first request.
 */
#include "tools/matching/Network.h"

#include "tools/matching/IdentityBlock.h"
#include "tools/matching/Reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace a2ie {
namespace {

// Words and weights are copied straight from the file bytes without swapping, so the host must
// share the file's byte order.
static_assert(std::endian::native == std::endian::little, "the network file is read in place");

// Largest layer width or kernel a file may ask for; keeps every count far inside 64 bits.
constexpr std::int32_t kShapeCap = 1 << 16;
constexpr std::size_t kHeaderSize = 112;

// Copies instead of casting the pointer, so p needs no alignment.
std::int32_t wordAt(const unsigned char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float relu(float v)
{
    return v > 0.0f ? v : 0.0f;
}

// A cursor over the file bytes that does not own them. It keeps at_ no larger than size_, which
// the subtraction in take relies on; the caller must therefore check that the starting offset lies
// inside the data.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size, std::size_t at) : data_(data), size_(size), at_(at) {}

    bool take(std::vector<float>& out, std::uint64_t count)
    {
        // Divides the remaining bytes instead of multiplying the count, so a huge count cannot
        // wrap around, and it is refused before the vector is resized.
        if (count > (size_ - at_) / sizeof(float))
            return false;
        out.resize(static_cast<std::size_t>(count));
        if (count > 0)
            std::memcpy(out.data(), data_ + at_, static_cast<std::size_t>(count) * sizeof(float));
        at_ += static_cast<std::size_t>(count) * sizeof(float);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_;
};

// A function-local static is built on first use, so callers running during static initialisation
// find it ready.
std::mutex& baseFolderMutex()
{
    static std::mutex m;
    return m;
}

std::string& baseFolderValue()
{
    static std::string folder;
    return folder;
}

bool entryExists(const std::filesystem::path& path)
{
    std::error_code error;
    // Looks at the entry itself and does not follow a link. A dangling link therefore counts as
    // present and later gives an open error naming the path, not the report that no file was
    // found. Errors give false instead of an exception.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

// Fields are filled while the checks are still running, so after a failure they may hold values
// from the refused file. Only loaded tells whether the network may be used.
bool Network::load(const void* bytes, std::size_t count, std::string* message)
{
    loaded = false;
    const auto fail = [&](const std::string& text) {
        if (message)
            *message = text;
        loaded = false;
        return false;
    };
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (!p || count < 64 || std::memcmp(p, "A2IN", 4) != 0)
        return fail("not a network file (no A2IN header)");
    const std::int32_t version = wordAt(p + 4);
    if (version != 2)
        return fail("a network file of version " + std::to_string(version) + "; this build reads version 2");

    frames = wordAt(p + 8);
    channels = wordAt(p + 12);
    extras = wordAt(p + 16);
    labels = wordAt(p + 20);
    proposals = wordAt(p + 24);
    // The three layers are stored as pairs of channel count and kernel width, 8 bytes apart, from
    // offset 28 to 51.
    for (int n = 0; n < 3; ++n) {
        convChannels[n] = wordAt(p + 28 + 8 * n);
        convWidths[n] = wordAt(p + 32 + 8 * n);
    }
    hidden1 = wordAt(p + 52);
    hidden2 = wordAt(p + 56);
    const std::int32_t tests = wordAt(p + 60);

    if (count < kHeaderSize)
        return fail("the network file is cut short");
    // The block lies between offsets 64 and 95. It is checked ahead of the shape, so a file for
    // another engine is reported as such and not as an odd shape.
    std::string identity;
    if (!checkIdentityBlock(p + 64, kIdentityBlockSize, &identity))
        return fail("the network was " + identity);
    aux = wordAt(p + 96);

    const auto knobCount = static_cast<std::int32_t>(parameterTable().size());
    if (labels != knobCount)
        return fail("the network has " + std::to_string(labels) + " labels, the engine " + std::to_string(knobCount) +
                    " knobs");
    const auto inCap = [](std::int32_t v) { return v >= 1 && v <= kShapeCap; };
    // Frames, channels and extras must equal the constants networkInput is built on, because its
    // array is laid out with them. Layer sizes are free within the cap.
    bool shapeOk = frames == kNetworkFrames && channels == kNetworkChannels && extras == kNetworkExtras &&
                   proposals >= 1 && proposals <= 64 && inCap(hidden1) && inCap(hidden2) && tests >= 0;
    for (int n = 0; n < 3; ++n)
        shapeOk = shapeOk && inCap(convChannels[n]) && inCap(convWidths[n]);
    if (!shapeOk)
        return fail("the network's shape is not one this build runs");

    Reader in(p, count, kHeaderSize);
    std::uint64_t rows = static_cast<std::uint64_t>(channels);
    for (int n = 0; n < 3; ++n) {
        const auto k = static_cast<std::uint64_t>(convChannels[n]);
        // Weights are ordered by output channel, then input row, then tap, and each layer's biases
        // follow its weights. The output channels of one layer are the input rows of the next.
        if (!in.take(convWeights[n], k * rows * static_cast<std::uint64_t>(convWidths[n])) ||
            !in.take(convBiases[n], k))
            return fail("the network file is cut short");
        rows = k;
    }
    // Three poolings each halve the width, rounding down, which equals one division by 8. The
    // extras are appended after the flattened channels, so the first dense layer is that much
    // wider.
    const std::uint64_t flat = static_cast<std::uint64_t>(frames / 8) * rows + static_cast<std::uint64_t>(extras);
    const auto h1 = static_cast<std::uint64_t>(hidden1);
    const auto h2 = static_cast<std::uint64_t>(hidden2);
    const std::uint64_t outputs = static_cast<std::uint64_t>(proposals) * static_cast<std::uint64_t>(labels);
    if (!in.take(dense1Weights, h1 * flat) || !in.take(dense1Biases, h1) || !in.take(dense2Weights, h2 * h1) ||
        !in.take(dense2Biases, h2) || !in.take(dense3Weights, outputs * h2) || !in.take(dense3Biases, outputs))
        return fail("the network file is cut short");

    loaded = true;
    largestTestError = 0.0f;
    std::vector<float> picture, extraInputs, expected;
    std::vector<float> out(static_cast<std::size_t>(outputs));
    // Each test holds a picture, its extras and the expected outputs. Running them through forward
    // shows that this build computes what the file's maker computed. A file with no tests passes
    // with an error of 0.
    for (std::int32_t t = 0; t < tests; ++t) {
        if (!in.take(picture, static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(frames)) ||
            !in.take(extraInputs, static_cast<std::uint64_t>(extras)) || !in.take(expected, outputs))
            return fail("the network's tests are cut short");
        forward(picture.data(), extraInputs.data(), out.data());
        for (std::size_t i = 0; i < out.size(); ++i)
            largestTestError = std::max(largestTestError, std::fabs(out[i] - expected[i]));
    }
    testCount = tests;
    if (largestTestError > 0.001) {
        char text[96];
        std::snprintf(text, sizeof text, "the network's own tests disagree with this build by %.5f",
                      static_cast<double>(largestTestError));
        return fail(text);
    }
    return true;
}

// Does not look at loaded or at any size: picture must hold channels times frames values, row
// after row, extraInputs must hold extras values, and out needs room for proposals times labels.
void Network::forward(const float* picture, const float* extraInputs, float* out) const
{
    int rows = channels;
    int width = frames;
    std::vector<float> x(picture, picture + static_cast<std::size_t>(rows) * width);
    std::vector<float> y;
    for (int n = 0; n < 3; ++n) {
        const int outRows = convChannels[n];
        const int taps = convWidths[n];
        // Centres the kernel so the width stays the same, and taps that fall outside the picture
        // count as zero. With 5 taps, column 0 would read columns -2 to 2 and the first two are
        // skipped.
        const int half = taps / 2;
        const std::vector<float>& weight = convWeights[n];
        y.assign(static_cast<std::size_t>(outRows) * width, 0.0f);
        for (int o = 0; o < outRows; ++o)
            for (int t = 0; t < width; ++t) {
                float sum = convBiases[n][o];
                for (int r = 0; r < rows; ++r) {
                    const float* w = weight.data() + (static_cast<std::size_t>(o) * rows + r) * taps;
                    const float* xr = x.data() + static_cast<std::size_t>(r) * width;
                    for (int q = 0; q < taps; ++q) {
                        const int at = t + q - half;
                        if (at >= 0 && at < width)
                            sum += w[q] * xr[at];
                    }
                }
                y[static_cast<std::size_t>(o) * width + t] = sum;
            }
        // Negative values are cut to 0 and the larger of two neighbours is kept. With an odd width
        // the last column is dropped, in agreement with the size worked out in load.
        const int pooled = width / 2;
        x.assign(static_cast<std::size_t>(outRows) * pooled, 0.0f);
        for (int o = 0; o < outRows; ++o)
            for (int t = 0; t < pooled; ++t) {
                const float* yr = y.data() + static_cast<std::size_t>(o) * width;
                x[static_cast<std::size_t>(o) * pooled + t] = std::max(relu(yr[2 * t]), relu(yr[2 * t + 1]));
            }
        rows = outRows;
        width = pooled;
    }
    // The order of x, channel by channel and then the extras, must stay as it is because the dense
    // weights are indexed by it.
    x.insert(x.end(), extraInputs, extraInputs + extras);

    const auto dense = [](const std::vector<float>& weights, const std::vector<float>& biases,
                          const std::vector<float>& input, std::size_t count) {
        std::vector<float> result(count);
        for (std::size_t i = 0; i < count; ++i) {
            float sum = biases[i];
            // Each output has its own run of weights, one for each input value.
            const float* w = weights.data() + i * input.size();
            for (std::size_t j = 0; j < input.size(); ++j)
                sum += w[j] * input[j];
            result[i] = sum;
        }
        return result;
    };
    std::vector<float> h1 = dense(dense1Weights, dense1Biases, x, static_cast<std::size_t>(hidden1));
    for (float& v : h1)
        v = relu(v);
    std::vector<float> h2 = dense(dense2Weights, dense2Biases, h1, static_cast<std::size_t>(hidden2));
    for (float& v : h2)
        v = relu(v);
    const std::vector<float> logits = dense(dense3Weights, dense3Biases, h2, dense3Biases.size());
    // The sigmoid brings every output into 0..1, the range of a knob position.
    for (std::size_t i = 0; i < logits.size(); ++i)
        out[i] = 1.0f / (std::exp(-logits[i]) + 1.0f);
}

std::vector<KnobVector> Network::propose(const float* picture, const float* extraInputs) const
{
    std::vector<KnobVector> result;
    if (!loaded)
        return result;
    std::vector<float> out(static_cast<std::size_t>(proposals) * labels);
    forward(picture, extraInputs, out.data());
    const auto rows = parameterTable();
    for (int p = 0; p < proposals; ++p) {
        // Starting from the defaults gives the slots without a row the same value as in every
        // other knob vector.
        KnobVector knobs = defaultKnobs();
        for (std::size_t j = 0; j < rows.size() && j < static_cast<std::size_t>(labels); ++j) {
            float v = std::clamp(out[static_cast<std::size_t>(p) * labels + j], 0.0f, 1.0f);
            const std::int32_t id = rows[j].id;
            // On the three level knobs only position 0 is silent, and a sigmoid seldom reaches it
            // exactly. Without the snap, 0.02 would leave a layer sounding at about -47 dB.
            if ((id == 32 || id == 64 || id == 96) && v < 0.025f)
                v = 0.0f;
            knobs[static_cast<std::size_t>(id)] = v;
        }
        result.push_back(knobs);
    }
    return result;
}

void setModelBaseFolder(const std::string& folder)
{
    const std::lock_guard lock(baseFolderMutex());
    baseFolderValue() = folder;
}

std::string modelBaseFolder()
{
    // The string is returned as a copy made under the lock, so a later change of folder cannot
    // touch it.
    const std::lock_guard lock(baseFolderMutex());
    return baseFolderValue();
}

std::string findNetworkFile(const std::string& base)
{
    // A file named by the environment variable wins over the base folder. If the variable is unset
    // or empty, or names a missing entry, the search goes on to the folder.
    if (const char* named = std::getenv("MORVELLAN_A2IE_NET"); named && *named && entryExists(named))
        return named;
    if (!base.empty()) {
        const std::filesystem::path path = std::filesystem::path(base) / "a2i-models" / "engine_v7.a2in";
        if (entryExists(path))
            return path.string();
    }
    return {};
}

bool readNetworkFile(Network& network, const std::string& path, std::string* message)
{
    const auto fail = [&](const std::string& text) {
        if (message)
            *message = text;
        network.loaded = false;
        return false;
    };
    // Opened at the end so that the position gives the size; the read then has to go back to the
    // start.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return fail("cannot open " + path);
    const std::streamoff end = file.tellg();
    // An empty file or a failed position gives size 0. Nothing is read then, and load refuses it
    // for lacking a header.
    const std::size_t size = end < 1 ? 0 : static_cast<std::size_t>(end);
    std::vector<char> bytes(size);
    file.seekg(0);
    if (size > 0 && !file.read(bytes.data(), static_cast<std::streamsize>(size)))
        return fail("cannot read " + path);
    return network.load(bytes.data(), bytes.size(), message);
}

const Network* NetworkShelf::get(std::string& status)
{
    const std::lock_guard lock(mutex_);
    if (!tried_) {
        // Set before the attempt, so a failure is remembered as well and a file added later is not
        // picked up by this shelf.
        tried_ = true;
        const std::string path = findNetworkFile(modelBaseFolder());
        std::string message;
        if (path.empty())
            status_ = "no weights file found; the archetypes alone propose";
        else if (readNetworkFile(network_, path, &message))
            status_ = path;
        else
            status_ = path + ": " + message + "; the archetypes alone propose";
    }
    status = status_;
    // The pointer refers into the shelf and is valid as long as the shelf is. After the first
    // attempt get no longer changes the network, so it can be read without the lock.
    return network_.loaded ? &network_ : nullptr;
}

const Network* sharedNetwork(std::string& status)
{
    static NetworkShelf shelf;
    return shelf.get(status);
}

std::array<float, kNetworkInputSize> networkInput(const SoundDescription& analysis,
                                                  const mvsynth::reference::Reference& reference)
{
    std::array<float, kNetworkInputSize> input{};
    const int frames = analysis.frames;
    const int bands = analysis.bands;
    // A description that is empty or smaller than its own counts claim gives an input of all zeros
    // instead of a read past its end.
    if (frames <= 0 || bands <= 0 || analysis.spectrum.size() < static_cast<std::size_t>(frames) * bands ||
        analysis.envelope.size() < static_cast<std::size_t>(frames))
        return input;
    // Rounds to 256 levels: -35 dB becomes 0.5 and then 128/255.
    const auto quantise = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return static_cast<float>(std::round(v * 255.0) / 255.0);
    };
    const int rows = std::min(bands, kNetworkChannels - 1);
    for (int c = 0; c < kNetworkFrames; ++c) {
        // Each column averages its share of the frames, and at least one. With twice as many
        // frames as columns, column c takes frames 2c and 2c + 1; with half as many, neighbouring
        // columns repeat a frame. The 64-bit product keeps long sounds from overflowing.
        const int first = std::clamp(static_cast<int>(static_cast<std::int64_t>(c) * frames / kNetworkFrames), 0,
                                     frames - 1);
        int end = static_cast<int>(static_cast<std::int64_t>(c + 1) * frames / kNetworkFrames);
        end = std::max(std::min(std::max(end, first + 1), frames), 1);
        const double count = end - first;
        for (int j = 0; j < rows; ++j) {
            double sum = 0.0;
            for (int i = first; i < end; ++i)
                sum += analysis.spectrum[static_cast<std::size_t>(i) * bands + j];
            // Maps -70..0 to 0..1. If there are fewer bands than rows, the remaining rows stay 0.
            input[static_cast<std::size_t>(j) * kNetworkFrames + c] = quantise((sum / count + 70.0) / 70.0);
        }
        double level = 0.0;
        for (int i = first; i < end; ++i)
            level += analysis.envelope[static_cast<std::size_t>(i)];
        level /= count;
        // The last row carries the overall level on the same scale; a mean level of 0.1 is -20 dB
        // and gives about 0.714.
        input[static_cast<std::size_t>(kNetworkChannels - 1) * kNetworkFrames + c] =
            quantise((20.0 * std::log10(std::max(level, 1e-7)) + 70.0) / 70.0);
    }
    const double hold = reference.holdMs;
    const double release = reference.releaseMs;
    // The extras follow the picture and are neither rounded nor clamped. Note 60 gives 0 and note
    // 84 gives 1; a hold and a release of 1000 ms give 0.5, 0.667 and, for the sum, 0.571.
    input[kNetworkPicture + 0] = static_cast<float>((reference.note - 60) / 24.0);
    input[kNetworkPicture + 1] = static_cast<float>(hold / 2000.0);
    input[kNetworkPicture + 2] = static_cast<float>(release / 1500.0);
    input[kNetworkPicture + 3] = static_cast<float>((hold + release) / 3500.0);
    return input;
}

} // namespace a2ie
