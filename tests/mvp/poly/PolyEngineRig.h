#pragma once
// A MorvPoly engine driven block by block the way the plug-in drives it.

#include "mvp/poly/PolyEngine.h"

#include <memory>
#include <vector>

namespace mpolytest {

struct EngineRig {
    explicit EngineRig(double rate = 48000.0)
        : engine(std::make_unique<mpoly::PolyEngine>())
        , values(mpoly::defaultValues())
    {
        set(mpoly::Age, 0.f);
        engine->setParameters(values.data());
        engine->prepare(rate);
    }

    void set(int index, float value) { values[std::size_t(index)] = mpoly::conformValue(index, value); }

    /** The next block's parameter update, as the plug-in runs it. */
    void apply()
    {
        engine->setParameters(values.data());
        engine->updateParameters(false);
    }

    /** Renders frames in blocks of block, running the parameter update before each. */
    std::vector<float> render(int frames, int block = 64, std::vector<float>* right = nullptr)
    {
        const auto count = std::size_t(frames);
        std::vector<float> l(count), r(count);
        for (int at = 0; at < frames; at += block) {
            apply();
            const int n = std::min(block, frames - at);
            engine->renderStereo(l.data() + at, r.data() + at, n);
        }
        if (right)
            *right = r;
        return l;
    }

    std::unique_ptr<mpoly::PolyEngine> engine;
    std::array<float, mpoly::kParamCount> values;
};

} // namespace mpolytest
