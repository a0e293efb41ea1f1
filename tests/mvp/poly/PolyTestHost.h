#pragma once
// A host object for MorvPoly tests: answers interface version 6, reports a
// chosen tempo through the transport and records touched parameters.

#include "mvp/MvpInterface.h"

#include <vector>

namespace mpolytest {

struct TestHost final : morvellan::mvp::IMorvellanHost {
    std::int32_t version = morvellan::mvp::kAbiVersion;
    double tempo = 120.0;
    int transportCalls = 0;
    std::vector<std::pair<std::int32_t, float>> touched;

    std::int32_t abiVersion() override { return version; }
    void getTransport(morvellan::mvp::MvpTransport* out) override
    {
        ++transportCalls;
        out->sampleRate = 48000.0;
        out->tempo = tempo;
    }
    void parameterTouched(std::int32_t id, float value) override { touched.emplace_back(id, value); }
    void reserved() override {}
    std::uint32_t accentColour() override { return 0; }
};

} // namespace mpolytest
