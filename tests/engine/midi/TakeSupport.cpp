/*
 * Simulates PortAudio with input devices described by a test, so that private take streams run
 * without hardware. Installing resets one shared world and replaces the device and stream
 * functions in a copy of the system table. A test then fills in its devices and builds their
 * records, after which opening a stream checks the request and stores the callback. No thread runs
 * that callback: the test calls it with its own blocks. All functions share the same world, so one
 * stream at a time can be simulated.
 */
#include "TakeSupport.h"

#include <cmath>

namespace taketest {
namespace {

InputWorld g_world;
audiodev::PaApi g_api;
PaStreamInfo g_info {};
// Its address serves as the stream handle. The functions here ignore the handle they are given, so
// the value is not used.
int g_stream = 0;

PaError initialize() { return g_world.initFails ? paNotInitialized : paNoError; }
PaError terminate() { return paNoError; }
PaDeviceIndex deviceCount() { return static_cast<PaDeviceIndex>(g_world.infos.size()); }
const PaDeviceInfo* deviceInfo(PaDeviceIndex i)
{
    return i >= 0 && i < deviceCount() ? &g_world.infos[static_cast<std::size_t>(i)] : nullptr;
}
PaHostApiIndex hostCount() { return 0; }
const PaHostApiInfo* hostInfo(PaHostApiIndex) { return nullptr; }
PaError openStream(PaStream** stream, const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                   unsigned long, PaStreamFlags, PaStreamCallback* cb, void* user)
{
    *stream = nullptr;
    if (!in || out || in->device < 0 || in->device >= deviceCount())
        return paInvalidDevice;
    const auto& d = g_world.devices[static_cast<std::size_t>(in->device)];
    if (d.failsOpen)
        return paDeviceUnavailable;
    if (in->sampleFormat != paFloat32)
        return paSampleFormatNotSupported;
    // A rate matches when it is less than 1 Hz away, and an empty list accepts any rate.
    if (!d.rates.empty()) {
        bool found = false;
        for (double r : d.rates)
            found = found || std::fabs(r - rate) < 1;
        if (!found)
            return paInvalidSampleRate;
    }
    // The world changes after all checks have passed, so a refused open leaves the values of the
    // last good one.
    g_world.callback = cb;
    g_world.user = user;
    g_world.openedRate = rate;
    g_world.openedChannels = in->channelCount;
    *stream = &g_stream;
    return paNoError;
}
PaError startStream(PaStream*)
{
    if (g_world.startError != paNoError)
        return g_world.startError;
    g_world.running = true;
    return paNoError;
}
PaError stopStream(PaStream*)
{
    g_world.running = false;
    return paNoError;
}
// Clearing the callback ends the time in which a test may feed blocks.
PaError closeStream(PaStream*)
{
    g_world.callback = nullptr;
    return paNoError;
}
const PaStreamInfo* streamInfo(PaStream*)
{
    g_info.inputLatency = 0.01;
    return &g_info;
}

} // namespace

InputWorld& installInputWorld()
{
    g_world = InputWorld {};
    // Starting from the system table keeps a valid function in each entry that is not replaced
    // below.
    g_api = audiodev::systemPortAudio();
    g_api.initialize = &initialize;
    g_api.terminate = &terminate;
    g_api.getDeviceCount = &deviceCount;
    g_api.getDeviceInfo = &deviceInfo;
    g_api.getHostApiCount = &hostCount;
    g_api.getHostApiInfo = &hostInfo;
    g_api.openStream = &openStream;
    g_api.startStream = &startStream;
    g_api.stopStream = &stopStream;
    g_api.closeStream = &closeStream;
    g_api.getStreamInfo = &streamInfo;
    audiodev::setPortAudioApi(&g_api);
    return g_world;
}

/** Call after filling devices. */
void syncInfos(InputWorld& w)
{
    // The records are rebuilt from nothing, so a repeated call does not add devices twice.
    w.infos.clear();
    for (const auto& d : w.devices) {
        PaDeviceInfo info {};
        // This pointer refers to the string inside the device list. Changing that list afterwards
        // can leave it dangling until the records are built again.
        info.name = d.name.c_str();
        info.maxInputChannels = d.inputs;
        info.defaultSampleRate = d.defaultRate;
        info.defaultLowInputLatency = 0.005;
        w.infos.push_back(info);
    }
}

} // namespace taketest
