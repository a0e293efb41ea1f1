/*
 * Gives the engine plug-ins with predictable output and counts the calls made to them. install()
 * fills the instance table and registers the callbacks. The engine then calls these with an id,
 * and they look the instance up in g_instances and leave counters there for a test to read. The
 * make functions change settings in that table, so install() has to run before them.
 */
#include "FakeBackend.h"

#include <cmath>
#include <memory>

namespace fakebe {
namespace {

std::unique_ptr<Instance> g_instances[256];
std::atomic<std::uint64_t> g_signature { 1 };

bool process(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool firstBlock,
             const float* const* sidechain, const engine::ExtraOutputs* extra)
{
    if (id < 1 || id > 255 || !g_instances[id])
        return false;
    Instance& p = *g_instances[id];
    if (p.refuse)
        return false;
    // Counted after the checks above, so a refused block does not show up in processed.
    p.processed.fetch_add(1, std::memory_order_relaxed);
    if (firstBlock)
        p.firstBlocks.fetch_add(1, std::memory_order_relaxed);
    if (sidechain)
        p.lastSidechainSeen.store(1, std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float l, r;
        if (p.instrument) {
            const float v = p.amplitude * static_cast<float>(std::sin(2.0 * M_PI * p.hz * static_cast<double>(p.frame) / 48000.0));
            l = v;
            r = 0.5f * v;
            ++p.frame;
        } else {
            l = in[0][i];
            r = in[1][i];
            if (p.latency > 0) {
                // Reading the slot before overwriting it gives a delay of exactly latency frames.
                // With latency 3, frames 0 to 2 come out as zeros and frame 3 carries input frame
                // 0.
                const float dl = p.ringL[p.pos];
                const float dr = p.ringR[p.pos];
                p.ringL[p.pos] = l;
                p.ringR[p.pos] = r;
                p.pos = (p.pos + 1) % static_cast<std::size_t>(p.latency);
                l = dl;
                r = dr;
            }
            l *= p.gain;
            r *= p.gain;
        }
        // Silence is applied last, so the sine phase and the delay ring keep moving, and the extra
        // buses below, fed from out, turn silent too.
        out[0][i] = p.silent ? 0.0f : l;
        out[1][i] = p.silent ? 0.0f : r;
        // Extra output bus k carries the signal times k + 2.
        for (int k = 0; extra && k < extra->count; ++k) {
            extra->left[k][i] = out[0][i] * static_cast<float>(k + 2);
            extra->right[k][i] = out[1][i] * static_cast<float>(k + 2);
        }
    }
    return true;
}

std::int32_t latency(void*, std::int32_t id, bool, std::int32_t)
{
    // Instruments report 0 because process() applies the delay to effects only.
    return (id >= 1 && id <= 255 && g_instances[id] && !g_instances[id]->instrument) ? g_instances[id]->latency : 0;
}

void skip(void*, std::int32_t id)
{
    if (id >= 1 && id <= 255 && g_instances[id])
        g_instances[id]->skipped.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t sidechainChannel(void*, std::int32_t id)
{
    return (id >= 1 && id <= 255 && g_instances[id]) ? g_instances[id]->sidechain : -1;
}

void setParameter(void*, std::int32_t id, std::int32_t, double value)
{
    if (id >= 1 && id <= 255 && g_instances[id])
        g_instances[id]->lastParameter.store(value);
}

std::uint64_t signature(void*) { return g_signature.load(); }

engine::PluginBackend g_backend;

} // namespace

void install()
{
    for (auto& p : g_instances)
        p = std::make_unique<Instance>();
    g_backend.process = process;
    g_backend.latency = latency;
    g_backend.skipBlock = skip;
    g_backend.sidechainChannel = sidechainChannel;
    g_backend.setParameter = setParameter;
    g_backend.latencySignature = signature;
    engine::setPluginBackend(engine::BackendKind::InProcessVst3, &g_backend);
}

void uninstall() { engine::setPluginBackend(engine::BackendKind::InProcessVst3, nullptr); }

// Does no range or null check: the id must lie within the table and install() must have run.
Instance& instance(int id) { return *g_instances[id]; }

void makeInstrument(int id, double hz, float amplitude)
{
    Instance& p = instance(id);
    p.instrument = true;
    p.hz = hz;
    p.amplitude = amplitude;
}

void makeEffect(int id, float gain, int latencyFrames)
{
    Instance& p = instance(id);
    p.instrument = false;
    p.gain = gain;
    p.latency = latencyFrames;
    // At least one slot is kept even without latency.
    p.ringL.assign(static_cast<std::size_t>(std::max(latencyFrames, 1)), 0.0f);
    p.ringR.assign(static_cast<std::size_t>(std::max(latencyFrames, 1)), 0.0f);
    p.pos = 0;
    // A new signature value tells its reader that a reported latency may have changed.
    g_signature.fetch_add(1);
}

} // namespace fakebe
