#pragma once
// The proposal network read from its file: shapes, weights and self-tests, the
// input picture made from a recording, the forward pass and the knob proposals.

#include "tools/matching/KnobTable.h"
#include "tools/matching/SoundDescription.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mvsynth::reference {
struct Reference;
}

namespace a2ie {

constexpr int kNetworkFrames = 64;
constexpr int kNetworkChannels = 25;
constexpr int kNetworkExtras = 4;
constexpr int kNetworkPicture = kNetworkFrames * kNetworkChannels;
constexpr int kNetworkInputSize = kNetworkPicture + kNetworkExtras;

struct Network {
    bool loaded = false;
    std::int32_t frames = 0, channels = 0, extras = 0, labels = 0, proposals = 0;
    std::int32_t hidden1 = 0, hidden2 = 0;
    std::array<std::int32_t, 3> convChannels{}, convWidths{};
    std::int32_t aux = 0;
    std::int32_t testCount = 0;
    float largestTestError = 0.0f;
    std::array<std::vector<float>, 3> convWeights, convBiases;
    std::vector<float> dense1Weights, dense1Biases, dense2Weights, dense2Biases, dense3Weights, dense3Biases;

    /** Parses and self-tests a file's bytes; on failure the reason goes to message. */
    bool load(const void* bytes, std::size_t count, std::string* message = nullptr);
    /** channels x frames picture and extras in, proposals x labels outputs. [[ any_thread ]] */
    void forward(const float* picture, const float* extraInputs, float* out) const;
    /** One knob vector per proposal; empty when not loaded. */
    std::vector<KnobVector> propose(const float* picture, const float* extraInputs) const;
};

void setModelBaseFolder(const std::string& folder);
std::string modelBaseFolder();

/** The network file to read for base, or "". */
std::string findNetworkFile(const std::string& base);
bool readNetworkFile(Network& network, const std::string& path, std::string* message = nullptr);

/** Finds and loads a network once, then hands it out with the status of that one attempt. */
class NetworkShelf {
public:
    /** Copies the status to status; the network when it loaded, else null. */
    const Network* get(std::string& status);

private:
    std::mutex mutex_;
    bool tried_ = false;
    std::string status_;
    Network network_;
};

/** The process's network. */
const Network* sharedNetwork(std::string& status);

/** The 1604 input values: 25 rows of 64 columns, then the 4 extras. */
std::array<float, kNetworkInputSize> networkInput(const SoundDescription& analysis,
                                                  const mvsynth::reference::Reference& reference);

} // namespace a2ie
