// libFuzzer target for the in-house plug-ins' state blobs: the bytes handed to
// MorvPoly, the dynamic EQ and the tuner as a saved state. A state that is
// taken is written back in a form that reads to the same blob, and the
// plug-in still processes a block afterwards.
#include "fuzz/FuzzFiles.h"
#include "mvp/MvpState.h"
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/tuner/TunerPlugin.h"

#include <QApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace morvellan::mvp;

struct FuzzHost final : IMorvellanHost {
    std::int32_t abiVersion() override { return kAbiVersion; }
    void getTransport(MvpTransport* out) override { *out = {}; }
    void parameterTouched(std::int32_t, float) override {}
    void reserved() override {}
    std::uint32_t accentColour() override { return 0xff3080ffu; }
};

std::vector<std::uint8_t> stateOf(IMorvellanPlugin& plugin)
{
    const std::int32_t size = plugin.getState(nullptr, 0);
    if (size < 0 || size > (64 << 20))
        std::abort();
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
    if (plugin.getState(blob.data(), size) != size)
        std::abort();
    return blob;
}

void exercise(IMorvellanPlugin& plugin, const std::uint8_t* data, std::size_t size)
{
    plugin.prepare(48000.0, 2048);
    if (plugin.setState(data, std::int32_t(size))) {
        const std::vector<std::uint8_t> first = stateOf(plugin);
        if (!plugin.setState(first.data(), std::int32_t(first.size())) || stateOf(plugin) != first)
            std::abort();
    }
    static std::array<float, 256> left{}, right{};
    float* in[2] = {left.data(), right.data()};
    plugin.noteOn(60, 0.8f, 0);
    plugin.process(in, in, 256);
    plugin.allNotesOff();
    plugin.destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QApplication>("inhouse_states_fuzz");
    static FuzzHost host;
    if (size > (1 << 20))
        return 0;
    exercise(*new mpoly::PolyPlugin(&host), data, size);
    exercise(*new mvde::DynEqPlugin(&host), data, size);
    exercise(*new mvtu::TunerPlugin(&host), data, size);
    return 0;
}
