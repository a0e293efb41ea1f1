/*
 * Stands in for PortAudio by serving a table of functions from a world that the test scripts.
 * Installing the fake resets the world, drops old streams and hands the table to the device layer,
 * so it has to come before the test fills in hosts and devices. Queries and opens then read that
 * world, and an accepted open adds a stream to a shared list where later calls look it up by
 * address. No thread is involved: audio callbacks run inside the sleep function, on the caller's
 * thread. Many calls also add a text entry to the world's log, which tests can read back.
 */
#include "FakePortAudio.h"

#include "engine/devices/AudioDevices.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace devtest {
namespace {

// One accepted open. The callback and user pointer are borrowed from the caller, while the sample
// buffers belong to the stream and are refilled before each callback.
struct FakeStream {
    int device = -1;
    int inputChannels = 0;
    int outputChannels = 2;
    unsigned long frames = 256;
    PaStreamCallback* callback = nullptr;
    void* user = nullptr;
    bool started = false;
    int elapsedMs = 0;
    PaStreamInfo info {};
    std::vector<float> in;
    std::vector<float> out;
};

FakeWorld g_world;
// Held by pointer so that a stream's address, which is the handle given to the caller, stays the
// same when the vector grows.
std::vector<std::unique_ptr<FakeStream>> g_streams;
std::vector<PaDeviceInfo> g_deviceInfos;
std::vector<PaHostApiInfo> g_hostInfos;

// Copies the scripted world into PortAudio's structs. The name pointers borrow from strings in
// g_world, so they hold only while those strings are unchanged.
void rebuildInfos()
{
    g_hostInfos.clear();
    for (const FakeHost& h : g_world.hosts) {
        PaHostApiInfo i {};
        i.structVersion = 1;
        i.type = h.type;
        i.name = h.name.c_str();
        i.defaultInputDevice = h.defaultInput;
        i.defaultOutputDevice = h.defaultOutput;
        g_hostInfos.push_back(i);
    }
    g_deviceInfos.clear();
    for (const FakeDevice& d : g_world.devices) {
        PaDeviceInfo i {};
        i.structVersion = 2;
        i.name = d.name.c_str();
        i.hostApi = d.host;
        i.maxInputChannels = d.inputs;
        i.maxOutputChannels = d.outputs;
        i.defaultLowInputLatency = d.lowLatency;
        i.defaultLowOutputLatency = d.lowLatency;
        i.defaultSampleRate = d.defaultRate;
        g_deviceInfos.push_back(i);
    }
}

// Compares addresses without dereferencing the handle, so a null or already closed stream simply
// gives nullptr.
FakeStream* find(PaStream* s)
{
    for (auto& p : g_streams)
        if (p.get() == s)
            return p.get();
    return nullptr;
}

PaError initialize()
{
    g_world.calls.push_back("initialize");
    if (g_world.initFails)
        return paNotInitialized;
    rebuildInfos();
    return paNoError;
}
PaError terminate()
{
    g_world.calls.push_back("terminate");
    return paNoError;
}
PaDeviceIndex deviceCount() { return static_cast<PaDeviceIndex>(g_world.devices.size()); }
const PaDeviceInfo* deviceInfo(PaDeviceIndex i)
{
    // Rebuilding on each query lets a test change the world after initialize and have the next
    // query show it.
    rebuildInfos();
    return i >= 0 && i < static_cast<int>(g_deviceInfos.size()) ? &g_deviceInfos[static_cast<std::size_t>(i)] : nullptr;
}
PaHostApiIndex hostCount() { return static_cast<PaHostApiIndex>(g_world.hosts.size()); }
const PaHostApiInfo* hostInfo(PaHostApiIndex i)
{
    rebuildInfos();
    return i >= 0 && i < static_cast<int>(g_hostInfos.size()) ? &g_hostInfos[static_cast<std::size_t>(i)] : nullptr;
}
PaHostApiIndex typeToIndex(PaHostApiTypeId type)
{
    // If two hosts share a type, the lowest index wins.
    for (std::size_t i = 0; i < g_world.hosts.size(); ++i)
        if (g_world.hosts[i].type == type)
            return static_cast<PaHostApiIndex>(i);
    return paHostApiNotFound;
}
PaDeviceIndex defaultOutput() { return g_world.defaultOutput; }

PaError makeStream(PaStream** stream, int device, int inputs, int outputs, double rate, unsigned long frames,
                   PaStreamCallback* cb, void* user, double inLatency, double outLatency)
{
    auto s = std::make_unique<FakeStream>();
    s->device = device;
    s->inputChannels = inputs;
    s->outputChannels = outputs;
    // Zero frames leaves the size to the library, so a fixed 256 keeps the buffers in sleepMs from
    // being empty.
    s->frames = frames ? frames : 256;
    s->callback = cb;
    s->user = user;
    s->info.structVersion = 1;
    s->info.sampleRate = rate;
    s->info.inputLatency = inLatency;
    s->info.outputLatency = outLatency;
    *stream = s.get();
    g_streams.push_back(std::move(s));
    return paNoError;
}

// The order of the checks decides which error a device with several refusals reports: a device
// that fails to open returns paDeviceUnavailable even if the rate is wrong too.
PaError openStream(PaStream** stream, const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                   unsigned long frames, PaStreamFlags, PaStreamCallback* cb, void* user)
{
    const bool engine = cb == &audiodev::deviceStreamCallback;
    // Logged before any check, so refused attempts show up as well. The callback tells the
    // engine's own stream ("open 2 48000 in=2") from other opens ("probe 2 48000 in=0").
    g_world.calls.push_back(std::string(engine ? "open " : "probe ") + std::to_string(out ? out->device : -1) + " "
                            + std::to_string(std::lround(rate)) + " in=" + std::to_string(in ? in->channelCount : 0)
                            + (out && out->hostApiSpecificStreamInfo ? " extra" : ""));
    *stream = nullptr;
    if (!out || out->device < 0 || out->device >= static_cast<int>(g_world.devices.size()))
        return paInvalidDevice;
    const FakeDevice& d = g_world.devices[static_cast<std::size_t>(out->device)];
    if (d.failsOpen)
        return paDeviceUnavailable;
    if (d.refusesHostExtra && out->hostApiSpecificStreamInfo)
        return paIncompatibleHostApiSpecificStreamInfo;
    // An empty list accepts any rate. Otherwise the difference must be under 1 Hz: with 44100
    // listed, 44100.5 opens and 44101 does not.
    if (!d.rates.empty() && std::none_of(d.rates.begin(), d.rates.end(), [&](double r) { return std::fabs(r - rate) < 1; }))
        return paInvalidSampleRate;
    // Applies only when input is requested too. With maxDuplexInputs at 2, asking for 4 inputs is
    // refused, while an output-only open passes.
    if (in && (d.refusesDuplex || in->channelCount > d.maxDuplexInputs))
        return paInvalidChannelCount;
    return makeStream(stream, out->device, in ? in->channelCount : 0, out->channelCount, rate, frames, cb, user,
                      in ? 0.005 : 0.0, 0.008);
}

PaError openDefault(PaStream** stream, int inputs, int outputs, PaSampleFormat, double rate, unsigned long frames,
                    PaStreamCallback* cb, void* user)
{
    g_world.calls.push_back("openDefault " + std::to_string(g_world.defaultOutput) + " " + std::to_string(std::lround(rate)));
    *stream = nullptr;
    // Of the device's scripted refusals only failsOpen counts here; rates and duplex limits are
    // not consulted. A default that isn't negative must be a valid device index.
    if (g_world.defaultOutput < 0 || g_world.devices[static_cast<std::size_t>(g_world.defaultOutput)].failsOpen)
        return paDeviceUnavailable;
    return makeStream(stream, g_world.defaultOutput, inputs, outputs, rate, frames, cb, user, 0.0, 0.008);
}

PaError start(PaStream* s)
{
    g_world.calls.push_back("start");
    if (FakeStream* f = find(s)) {
        f->started = true;
        return paNoError;
    }
    return paBadStreamPtr;
}
PaError stop(PaStream* s)
{
    g_world.calls.push_back("stop");
    if (FakeStream* f = find(s))
        f->started = false;
    return paNoError;
}
PaError close(PaStream* s)
{
    g_world.calls.push_back("close");
    // Destroys the stream, which also ends the life of any info pointer obtained from streamInfo.
    // An unknown handle removes nothing and still succeeds.
    g_streams.erase(std::remove_if(g_streams.begin(), g_streams.end(), [&](const auto& p) { return p.get() == s; }),
                    g_streams.end());
    return paNoError;
}
PaError active(PaStream* s)
{
    FakeStream* f = find(s);
    return f && f->started ? 1 : 0;
}
const PaStreamInfo* streamInfo(PaStream* s)
{
    FakeStream* f = find(s);
    return f ? &f->info : nullptr;
}
const char* errorText(PaError e) { return Pa_GetErrorText(e); }

// Time passes only when the device layer sleeps: running streams that pass
// audio call their callback once their first-buffer delay has passed.
void sleepMs(long ms)
{
    // A callback must not open or close streams, since that would change the vector during this
    // loop.
    for (auto& p : g_streams) {
        FakeStream& s = *p;
        if (!s.started)
            continue;
        // Time adds up over sleeps, and each sleep gives at most one callback however long it is.
        // With a first-buffer delay of 50 ms, sleeps of 20 ms reach 20, 40 and 60, so the third is
        // the first to call back.
        s.elapsedMs += static_cast<int>(ms);
        const FakeDevice& d = g_world.devices[static_cast<std::size_t>(s.device)];
        if (!d.passesAudio || s.elapsedMs < d.firstBufferAfterMs)
            continue;
        // Input is silence and output is cleared each time. The channel minimums keep both buffers
        // non-empty: 256 frames with 2 outputs gives 512 samples.
        s.in.assign(s.frames * static_cast<std::size_t>(std::max(s.inputChannels, 1)), 0.0f);
        s.out.assign(s.frames * static_cast<std::size_t>(std::max(s.outputChannels, 2)), 0.0f);
        s.callback(s.inputChannels > 0 ? s.in.data() : nullptr, s.out.data(), s.frames, nullptr, 0, s.user);
    }
}

// The limits are the same for each device; only the preferred size is scripted. The device index
// must be valid.
PaError asioSizes(PaDeviceIndex device, long* mn, long* mx, long* pref, long* gran)
{
    *mn = 64;
    *mx = 2048;
    *gran = 1;
    *pref = g_world.devices[static_cast<std::size_t>(device)].asioPreferred;
    return paNoError;
}

PaError asioChannelName(PaDeviceIndex, int channel, const char** name)
{
    static const char* const names[] = { "In 1", "In 2" };
    if (channel < 0 || channel > 1)
        return paInvalidChannelCount;
    *name = names[channel];
    return paNoError;
}

// Entries are matched by position, so their order must follow the fields of audiodev::PaApi.
const audiodev::PaApi kTable = { &initialize, &terminate, &deviceCount, &deviceInfo,    &hostCount,
                                 &hostInfo,   &typeToIndex, &defaultOutput, &openStream, &openDefault,
                                 &start,      &stop,      &close,       &active,        &streamInfo,
                                 &errorText,  &sleepMs,   &asioSizes,   &asioChannelName, nullptr };

} // namespace

FakeWorld& installFakePortAudio()
{
    // Assigns into the same object, so references returned by earlier installs remain valid and
    // see the fresh world.
    g_world = FakeWorld {};
    g_streams.clear();
    audiodev::setPortAudioApi(&kTable);
    return g_world;
}

FakeWorld& fakeWorld() { return g_world; }

std::vector<std::string> engineOpens()
{
    std::vector<std::string> out;
    for (const std::string& c : g_world.calls)
        if (c.rfind("open", 0) == 0)
            out.push_back(c);
    return out;
}

} // namespace devtest
