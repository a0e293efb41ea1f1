// An in-house plug-in library for the window's Sampler tests: its one class has
// the stock Sampler's uid and keeps whatever state blob it is given. It has no
// editor, so the host's editor request answers none.
#include "mvp/MvpInterface.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace morvellan::mvp;

namespace {

// Gives the library query and the instance's getDescriptor the same answer, so the two can't
// disagree. The caller passes a real struct: it is zeroed first, which leaves each field not set
// here at zero.
void fill(MvpDescriptor* d)
{
    std::memset(d, 0, sizeof *d);
    std::snprintf(d->id, sizeof d->id, "morvellan.sampler");
    std::snprintf(d->name, sizeof d->name, "Sampler");
    std::snprintf(d->vendor, sizeof d->vendor, "Tests");
    d->kind = 1;
}

struct KeepsState final : IMorvellanPlugin {
    std::vector<std::uint8_t> blob;
    void getDescriptor(MvpDescriptor* out) override { fill(out); }
    bool getParameterInfo(std::int32_t, ParameterInfo*) override { return false; }
    void prepare(double, std::int32_t) override {}
    void reset() override {}
    void process(float**, float** out, std::int32_t frames) override
    {
        // Silence goes into both channels, since the host's buffers may hold old samples; 256
        // frames clear 1024 bytes in each. The array needs two entries, but either may be null.
        for (int c = 0; c < 2; ++c)
            if (out[c])
                std::memset(out[c], 0, sizeof(float) * std::size_t(frames));
    }
    void setParameter(std::int32_t, float) override {}
    float getParameter(std::int32_t) override { return 0.f; }
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override
    {
        // Copies only when the whole blob fits, yet returns its size either way: with 10 bytes
        // kept and a capacity of 4, the buffer stays untouched and the answer is 10. A null buffer
        // just asks for the size.
        if (buffer && capacity >= std::int32_t(blob.size()))
            std::memcpy(buffer, blob.data(), blob.size());
        return std::int32_t(blob.size());
    }
    bool setState(const std::uint8_t* data, std::int32_t size) override
    {
        // A refused call leaves the earlier blob in place. Size 0 with a non-null pointer is
        // accepted and empties it.
        if (!data || size < 0)
            return false;
        blob.assign(data, data + size);
        return true;
    }
    QWidget* createEditor(QWidget*) override { return nullptr; }
    void editorClosed() override {}
    // The protected destructor keeps outside code from deleting an instance, so this is how one
    // ends. It must have come from new, and nothing may touch it afterwards.
    void destroy() override { delete this; }
    void noteOn(std::int32_t, float, std::int32_t) override {}
    void noteOff(std::int32_t, std::int32_t) override {}
    void allNotesOff() override {}
    void pitchBend(float, std::int32_t) override {}
    void controlChange(std::int32_t, std::int32_t, std::int32_t) override {}
    std::int32_t latency() override { return 0; }
    std::int32_t sidechainChannel() override { return -1; }
    bool keyName(std::int32_t, MvpKeyName*) override { return false; }

protected:
    ~KeepsState() = default;
};

} // namespace

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    // The count comes back even when nothing is written, so a caller may ask with null first.
    if (out && capacity > 0)
        fill(out);
    return 1;
}

MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    // The order matters: host is tested before its version is asked for, and id before strcmp
    // reads it.
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id ||
        std::strcmp(id, "morvellan.sampler") != 0)
        return nullptr;
    return new KeepsState;
}
