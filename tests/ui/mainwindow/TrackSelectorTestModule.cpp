// An in-house plug-in library with one effect whose only parameter picks a
// track: plain values -1 (none) to 127.
#include "mvp/MvpInterface.h"

#include <cstdio>
#include <cstring>

using namespace morvellan::mvp;

namespace {

// Used as the descriptor's id and again as the id the entry point accepts. The host passes back
// what it read, so both must be the same string.
constexpr const char* kClass = "tests.trackselector";

// Clears the whole descriptor first, so fields not set here are zero. The query function and the
// instance share it, so they cannot describe the effect differently.
void fill(MvpDescriptor* d)
{
    std::memset(d, 0, sizeof *d);
    std::snprintf(d->id, sizeof d->id, "%s", kClass);
    std::snprintf(d->name, sizeof d->name, "Track Selector");
    std::snprintf(d->vendor, sizeof d->vendor, "Tests");
    d->kind = 0;
    d->paramCount = 1;
}

// Instances are made with new in the entry point and delete themselves in destroy(). The
// destructor is protected so that no outside code can delete one.
struct Selector final : IMorvellanPlugin {
    float track = -1.f;
    void getDescriptor(MvpDescriptor* out) override { fill(out); }
    bool getParameterInfo(std::int32_t index, ParameterInfo* out) override
    {
        if (index != 0 || !out)
            return false;
        std::memset(out, 0, sizeof *out);
        std::snprintf(out->name, sizeof out->name, "Track");
        out->min = -1.f;
        out->max = 127.f;
        out->defaultValue = -1.f;
        // Stepped from -1 to 127 makes 128 steps, so track t has the normalised value (t + 1) /
        // 128: none is 0 and track 3 is 4 / 128.
        out->stepped = 1;
        return true;
    }
    void prepare(double, std::int32_t) override {}
    void reset() override {}
    // Passes two channels through unchanged. A channel processed in place is skipped, since memcpy
    // must not be given overlapping memory, and a missing second input is replaced by the first.
    void process(float** in, float** out, std::int32_t frames) override
    {
        for (int c = 0; c < 2; ++c)
            if (out[c] && in[c] != out[c])
                std::memcpy(out[c], in[c] ? in[c] : in[0], sizeof(float) * std::size_t(frames));
    }
    void setParameter(std::int32_t id, float value) override
    {
        if (id == 0)
            track = value;
    }
    float getParameter(std::int32_t id) override { return id == 0 ? track : 0.f; }
    // Returns the size needed even when nothing was written, so a caller can pass a null buffer to
    // ask for the size first.
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override
    {
        if (buffer && capacity >= std::int32_t(sizeof track))
            std::memcpy(buffer, &track, sizeof track);
        return std::int32_t(sizeof track);
    }
    // Accepts only a state of exactly the size getState reports. Anything else is refused and the
    // current track stays.
    bool setState(const std::uint8_t* data, std::int32_t size) override
    {
        if (!data || size != std::int32_t(sizeof track))
            return false;
        std::memcpy(&track, data, sizeof track);
        return true;
    }
    QWidget* createEditor(QWidget*) override { return nullptr; }
    void editorClosed() override {}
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
    ~Selector() = default;
};

} // namespace

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

// The return value is the number of effects in the library, not the number written, so it is 1
// even for a null buffer.
MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    if (out && capacity > 0)
        fill(out);
    return 1;
}

// Host and id are tested for null before they are used, and a wrong tag, ABI version or id gives
// null. On success the caller holds the instance and ends it with destroy().
MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id || std::strcmp(id, kClass) != 0)
        return nullptr;
    return new Selector;
}
