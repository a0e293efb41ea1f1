/*
 * Chooses audio devices, opens the PortAudio stream that drives the engine callback, and reports
 * on both. startEngine runs the main path: initialise PortAudio, choose device, rate and block
 * size, open the stream directly or through a chain of fallbacks, start it and wait for the first
 * buffer. A device that passes no audio is remembered as failed and the start is tried again with
 * another. Once audio flows, the hooks bring the rest of the program to the new rate and block
 * size. The functions share one state object, and a stream must be closed before PortAudio is
 * terminated.
 */
#include "engine/devices/AudioDevices.h"

#include "engine/callback/AudioCallback.h"
#include "engine/core/ControlMutex.h"
#include "engine/core/DebugOut.h"
#include "engine/devices/DeviceHooks.h"
#include "engine/devices/DeviceInput.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceStreamState.h"
#include "engine/devices/PortAudioApi.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TransportState.h"
#include "engine/workers/MixWorkers.h"
#include "platform/MonotonicClock.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace audiodev {

using detail::DeviceStreamState;
using detail::state;

namespace {

// Callbacks into the rest of the program. A hook may be null, so test it before calling it.
DeviceHooks g_hooks;

void logLine(const std::string& text) { engine::debugOut(("Morvellan audio: " + text + "\n").c_str()); }

// Gives null for an index outside the current device list, including -1, so callers can pass the
// result of a failed choice straight in.
const PaDeviceInfo* info(int device)
{
    if (device < 0 || device >= portAudio().getDeviceCount())
        return nullptr;
    return portAudio().getDeviceInfo(device);
}

const PaHostApiInfo* hostInfo(const PaDeviceInfo* d) { return d ? portAudio().getHostApiInfo(d->hostApi) : nullptr; }

// paInDevelopment stands for an unknown device; it matches none of the host types tested here and
// ranks 0 in both rank tables.
PaHostApiTypeId hostType(int device)
{
    const PaHostApiInfo* h = hostInfo(info(device));
    return h ? h->type : paInDevelopment;
}

std::string hostName(int device)
{
    const PaHostApiInfo* h = hostInfo(info(device));
    return h && h->name ? h->name : std::string();
}

// Drivers whose input belongs to the output device itself (one client, one
// device): ASIO on Windows, JACK here.
bool isDriverDevice(int device)
{
    const PaHostApiTypeId t = hostType(device);
    return t == paASIO || t == paJACK;
}

int parseLeadingDigits(const char* v)
{
    // Null, a sign or a leading space gives 0, which callers take as not set. "48000Hz" gives
    // 48000.
    if (!v || !std::isdigit(static_cast<unsigned char>(*v)))
        return 0;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*v)); ++v) {
        n = n * 10 + (*v - '0');
        if (n > 1000000000)
            break;
    }
    return static_cast<int>(n);
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 names can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimTrailing(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Stops the stream before closing it, and tells the engine last, when the callback can no longer
// run. Does nothing without a stream. The close counter is what deviceGeneration returns.
void forgetStream()
{
    DeviceStreamState& d = state();
    if (!d.stream)
        return;
    portAudio().stopStream(d.stream);
    portAudio().closeStream(d.stream);
    d.stream = nullptr;
    d.streamOpen.store(false);
    d.streamCloses.fetch_add(1);
    engine::onStreamStopped();
}

PaStreamParameters outputParameters(int device, int blockFrames, double rate)
{
    PaStreamParameters p {};
    const PaDeviceInfo* di = info(device);
    p.device = device;
    // Output is stereo float whatever the device offers; the rate matters here only for the
    // latency request of ASIO devices.
    p.channelCount = 2;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = suggestedLatency(device, di ? di->defaultLowOutputLatency : 0.0, blockFrames, rate);
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

// The WASAPI exclusive extra (PaWasapiStreamInfo's layout).
struct WasapiExclusiveInfo {
    unsigned long size = 56;
    PaHostApiTypeId hostApiType = paWASAPI;
    unsigned long version = 1;
    unsigned long flags = 17;
    unsigned int channelMask = 0;
    void* hostProcessorOutput = nullptr;
    void* hostProcessorInput = nullptr;
    int threadPriority = 6;
    int streamCategory = 0;
    int streamOption = 0;
};

std::uint64_t steadyNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Takes the place of alsa-lib's error printer and drops the message.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Polls every 10 ms for up to 1.5 s; without the hook there is nothing to wait for. On false,
// ensurePortAudio refuses to initialise and restartDevice leaves PortAudio running.
bool waitForMidiScan()
{
    if (!g_hooks.midiScanPending)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (g_hooks.midiScanPending()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    return true;
}

// Tries one device of the fallback chain.
bool tryStage(int device, int blockFrames, const char* what, const std::string& status, int* outDevice,
              int* inDevice, bool exclusive = false)
{
    // The device indices, the input channel count and the status text are written only after a
    // successful open, so a failed stage leaves the caller's values for the next one.
    DeviceStreamState& d = state();
    const double rate = chooseSampleRate(device);
    PaStreamParameters out = outputParameters(device, blockFrames, rate);
    const int in = chooseInputDevice(device);
    PaStreamParameters inParams {};
    const bool haveInput = inputParameters(in, &inParams, blockFrames, rate);
    // Lives in this function because the stream parameters point to it and must find it intact
    // until openStream returns.
    WasapiExclusiveInfo extra;
    if (exclusive) {
        out.hostApiSpecificStreamInfo = &extra;
        if (haveInput)
            inParams.hostApiSpecificStreamInfo = &extra;
    }
    bool inputOpened = false;
    if (!openStream(&out, blockFrames, rate, what, haveInput ? &inParams : nullptr, &inputOpened))
        return false;
    *outDevice = device;
    *inDevice = inputOpened ? in : -1;
    // Read after the open, since openStream may have cut the channel count to 2.
    d.inputChannels.store(inputOpened ? inParams.channelCount : 0);
    d.statusText = status;
    return true;
}

} // namespace

void setDeviceHooks(const DeviceHooks& hooks) { g_hooks = hooks; }

int deviceStreamCallback(const void* input, void* output, unsigned long frameCount,
                         const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags, void* userData)
{
    // Once per device thread: real-time priority unless the thread already has it.
    engine::promoteAudioThread(2);
    return engine::audioCallback(input, output, frameCount, timeInfo, statusFlags, userData);
}
const DeviceHooks& deviceHooks() { return g_hooks; }

// ---------------------------------------------------------------- labels

std::string deviceLabel(int device)
{
    // The label has the form "Name (Host API)" and serves as the device's identity in the settings
    // and in the failed list, because indices can change when PortAudio is initialised again. It
    // is cut at 255 bytes, and an unknown index gives an empty string.
    const PaDeviceInfo* di = info(device);
    if (!di)
        return std::string();
    const PaHostApiInfo* h = hostInfo(di);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s (%s)", di->name ? di->name : "", h && h->name ? h->name : "?");
    return buf;
}

// Compares labels rather than indices, so devices that share a label count as failed together.
bool isFailedDevice(int device)
{
    const auto& list = state().failedDevices;
    if (device == -1 || list.empty())
        return false;
    return std::find(list.begin(), list.end(), deviceLabel(device)) != list.end();
}

// ---------------------------------------------------------------- start

bool ensurePortAudio()
{
    DeviceStreamState& d = state();
    // Render-only mode refuses before touching PortAudio, and an initialised library returns
    // before the MIDI wait. Functions that list or look up devices call this first, since the
    // device list does not exist earlier.
    if (d.renderOnly.load())
        return false;
    if (d.portAudioReady)
        return true;
    if (!waitForMidiScan())
        return false;
    // alsa-lib prints every card it cannot find while PortAudio enumerates.
    static const bool quietAlsa = snd_lib_error_set_handler(&ignoreAlsaError) == 0;
    (void)quietAlsa;
    d.portAudioInitTime = steadyNs();
    if (portAudio().initialize() != paNoError)
        return false;
    d.portAudioReady = true;
    return true;
}

double suggestedLatency(int device, double defaultLatency, int blockFrames, double rate)
{
    // An ASIO device is asked for exactly one block, such as 512 / 48000 = 10.7 ms. Other hosts,
    // or a zero block or rate, get the device's own default.
    if (isAsioDevice(device) && blockFrames != 0 && rate > 0.0)
        return blockFrames / rate;
    return defaultLatency;
}

bool inputParameters(int inputDevice, PaStreamParameters* params, int blockFrames, double rate)
{
    // On false the parameters are left untouched and the caller opens output only. A device with
    // 128 inputs is opened with 64.
    const PaDeviceInfo* di = info(inputDevice);
    if (!params || !di || di->maxInputChannels < 1)
        return false;
    params->device = inputDevice;
    params->channelCount = std::min(di->maxInputChannels, 64);
    params->sampleFormat = paFloat32;
    params->suggestedLatency = suggestedLatency(inputDevice, di->defaultLowInputLatency, blockFrames, rate);
    params->hostApiSpecificStreamInfo = nullptr;
    return true;
}

// Tries the rates in order and, at each rate, first the full input count, then two inputs, then
// output alone. Output alone at the wanted rate therefore wins over input and output at a later
// rate. On success the stream is open but not started; on failure d.stream is null.
bool openStream(const PaStreamParameters* output, int blockFrames, double rate, const char* what,
                PaStreamParameters* input, bool* inputOpened)
{
    DeviceStreamState& d = state();
    const PaApi& pa = portAudio();
    // Rates within 1 Hz of the wanted one count as equal to it. Wanting 96000 on a device whose
    // default is 48000 gives 96000, 48000, 44100; wanting 44100 on a 44100 device gives a single
    // try.
    std::vector<double> rates { rate };
    const PaDeviceInfo* outInfo = output ? info(output->device) : nullptr;
    if (outInfo && outInfo->defaultSampleRate > 0.0 && std::fabs(outInfo->defaultSampleRate - rate) > 1.0)
        rates.push_back(outInfo->defaultSampleRate);
    if (std::fabs(44100.0 - rate) > 1.0)
        rates.push_back(44100.0);
    if (inputOpened)
        *inputOpened = false;
    // Both counts describe the latest open, so values from an earlier device must not remain.
    d.asioRefusedInputs = 0;
    d.fallbackInputs = 0;
    PaError last = paNoError;
    bool tried = false;
    for (std::size_t r = 0; r < rates.size(); ++r) {
        const double tryRate = rates[r];
        bool duplex = false;
        bool ok = false;
        if (input) {
            tried = true;
            last = pa.openStream(&d.stream, input, output, tryRate, static_cast<unsigned long>(blockFrames), paClipOff,
                                 &deviceStreamCallback, nullptr);
            if (last == paNoError && d.stream) {
                ok = duplex = true;
            } else {
                d.stream = nullptr;
                if (input->channelCount > 2) {
                    PaStreamParameters two = *input;
                    two.channelCount = 2;
                    last = pa.openStream(&d.stream, &two, output, tryRate, static_cast<unsigned long>(blockFrames),
                                         paClipOff, &deviceStreamCallback, nullptr);
                    if (last == paNoError && d.stream) {
                        logLine(std::string(what) + " refused " + std::to_string(input->channelCount)
                                + " inputs; opened the first 2");
                        if (isAsioDevice(input->device))
                            d.asioRefusedInputs = input->channelCount;
                        d.fallbackInputs = input->channelCount;
                        // Written back into the caller's parameters, which is how the caller
                        // learns how many channels the stream really has.
                        input->channelCount = 2;
                        ok = duplex = true;
                    } else {
                        d.stream = nullptr;
                    }
                }
            }
        }
        if (!ok) {
            tried = true;
            last = pa.openStream(&d.stream, nullptr, output, tryRate, static_cast<unsigned long>(blockFrames),
                                 paClipOff, &deviceStreamCallback, nullptr);
            ok = last == paNoError && d.stream;
            if (!ok)
                d.stream = nullptr;
        }
        if (!ok)
            continue;
        // The rate is stored before the stream is started, so a callback does not run with the
        // previous device's rate.
        d.streamOpen.store(true);
        const int opened = static_cast<int>(std::lround(tryRate));
        d.sampleRate.store(opened);
        if (inputOpened)
            *inputOpened = duplex;
        if (r != 0)
            logLine(std::string(what) + " could not open at " + std::to_string(std::lround(rate)) + " Hz; running at "
                    + std::to_string(opened) + " Hz");
        if (input && !duplex)
            logLine(std::string(what) + " refused a duplex open; running OUTPUT-ONLY (no input capture or monitoring)");
        return true;
    }
    const char* text = tried ? pa.getErrorText(last) : "no rate to try";
    logLine(std::string(what) + " (" + (outInfo && outInfo->name ? outInfo->name : "?") + ") could not be opened: "
            + (text ? text : ""));
    return false;
}

// Works through four stages and returns at the first stream that opens. The output and input
// indices report which device it was. Devices on the failed list are left out of the first three
// stages.
bool openWithDeviceFallbacks(int blockFrames, int* outputDevice, int* inputDevice)
{
    DeviceStreamState& d = state();
    const PaApi& pa = portAudio();
    *inputDevice = -1;
    // 1. WASAPI default output device.
    const PaHostApiIndex wasapi = pa.hostApiTypeIdToHostApiIndex(paWASAPI);
    // A negative index means this PortAudio build lacks the host API, as on Linux, and the stage
    // is skipped.
    if (wasapi >= 0) {
        const PaHostApiInfo* h = pa.getHostApiInfo(wasapi);
        if (h && h->defaultOutputDevice != paNoDevice && !isFailedDevice(h->defaultOutputDevice)) {
            const int dev = h->defaultOutputDevice;
            // Exclusive mode is tried first when it is enabled; if it is refused, the same device
            // is tried in shared mode.
            if (d.wasapiExclusive
                && tryStage(dev, blockFrames, "fallback device (WASAPI exclusive)", "WASAPI exclusive", outputDevice,
                            inputDevice, true))
                return true;
            if (tryStage(dev, blockFrames, "fallback device (WASAPI shared)", "WASAPI shared", outputDevice, inputDevice))
                return true;
        }
    }
    // 2. PortAudio's default device.
    const int def = pa.getDefaultOutputDevice();
    if (def != paNoDevice && !isFailedDevice(def)) {
        const std::string host = hostName(def);
        if (tryStage(def, blockFrames, "default device", host.empty() ? "default device" : host, outputDevice,
                     inputDevice))
            return true;
    }
    // 3. The surviving device of lowest latency, once some device failed.
    if (!d.failedDevices.empty()) {
        int best = -1;
        double bestLatency = 0.0;
        for (int i = 0; i < pa.getDeviceCount(); ++i) {
            const PaDeviceInfo* di = info(i);
            if (!di || di->maxOutputChannels < 1 || isHandsFreeDevice(di) || isFailedDevice(i))
                continue;
            // A device that reports no latency counts as a full second, so it loses to those that
            // report a real figure.
            const double lat = di->defaultLowOutputLatency > 0.0 ? di->defaultLowOutputLatency : 1.0;
            // The strict comparison keeps the device with the lower index when latencies are
            // equal.
            if (best == -1 || lat < bestLatency) {
                best = i;
                bestLatency = lat;
            }
        }
        if (best != -1) {
            const std::string host = hostName(best);
            if (tryStage(best, blockFrames, "surviving device", host.empty() ? "device" : host, outputDevice,
                         inputDevice))
                return true;
        }
    }
    // 4. Last resort: a default stream.
    const int rate = def != paNoDevice ? static_cast<int>(std::lround(chooseSampleRate(def))) : 44100;
    // openStream is not used in this stage, so the rate has to be stored here, before the stream
    // can run.
    d.sampleRate.store(rate);
    PaStream* s = nullptr;
    const PaError err = pa.openDefaultStream(&s, 0, 2, paFloat32, rate, static_cast<unsigned long>(blockFrames),
                                             &deviceStreamCallback, nullptr);
    if (err != paNoError || !s) {
        // Only the status text is set here; startEngine turns the false result into its own
        // message.
        d.statusText = "no stream";
        return false;
    }
    d.stream = s;
    d.streamOpen.store(true);
    *outputDevice = def;
    *inputDevice = -1;
    d.inputChannels.store(0);
    const std::string host = hostName(def);
    d.statusText = (host.empty() ? std::string("default") : host) + " (last resort)";
    return true;
}

// Waits up to 80 polls of 5 ms, about 400 ms, for the engine's block counter to move. A stream
// that opens and starts may still deliver nothing, and only the counter shows that the callback
// runs. A stream that becomes inactive ends the wait early.
bool checkFirstBuffer()
{
    DeviceStreamState& d = state();
    if (!d.stream)
        return false;
    const PaApi& pa = portAudio();
    auto& blocks = engine::transportState().processedBlocks;
    const std::uint64_t start = blocks.load(std::memory_order_acquire);
    for (int poll = 0; poll < 80; ++poll) {
        pa.sleep(5);
        if (blocks.load(std::memory_order_acquire) != start) {
            // The poll in progress is not counted, so the message begins when the buffer is
            // noticed at poll 40, reported as 200 ms.
            const int waited = 5 * poll;
            if (waited >= 200)
                logLine("the first buffer came after " + std::to_string(waited) + " ms");
            return true;
        }
        if (pa.isStreamActive(d.stream) != 1)
            return false;
    }
    return false;
}

// Returns a text for success and failure alike, also kept in resultText. Calling it with a running
// stream changes nothing: new device, rate or block settings take effect once the stream has been
// closed, as restartDevice does.
std::string startEngine()
{
    DeviceStreamState& d = state();
    const PaApi& pa = portAudio();
    if (!ensurePortAudio()) {
        d.resultText = "PortAudio init failed";
        return d.resultText;
    }
    if (d.stream) {
        if (pa.isStreamActive(d.stream) == 1) {
            engine::transportState().streamRunning.store(true);
            d.resultText = "Audio Engine Already Running";
            return d.resultText;
        }
        // A stream that exists but is not active was stopped or failed to start; it is closed here
        // before a new one is opened.
        forgetStream();
    }
    // Taken before the open, which overwrites the stored rate; rescalePositions needs both values
    // later.
    const int oldRate = d.sampleRate.load();
    const int defaultDevice = pa.getDefaultOutputDevice();
    int out = chooseOutputDevice();
    int in = -1;
    d.inputDevice = -1;
    d.inputChannels.store(0);
    d.inputLatency = d.outputLatency = 0.0;

    const double rate = out != -1 ? chooseSampleRate(out) : 44100.0;
    int block = static_cast<int>(chooseBlockSize(out));
    if (rate > 0.0) {
        // Raises the block to at least about 1.33 ms of audio. At 96000 Hz the minimum is 128
        // frames, so a block of 64 becomes 128; at 48000 Hz it is 64 and that block stays.
        const int minimum = static_cast<int>(rate * 0.00133 + 0.5);
        if (block < minimum)
            block = std::clamp(minimum, 64, 2048);
    }

    bool opened = false;
    const PaDeviceInfo* outInfo = info(out);
    // PortAudio's default device is not opened here but by the fallback chain, which has a stage
    // for it.
    if (out != -1 && out != defaultDevice && outInfo && outInfo->maxOutputChannels >= 1) {
        PaStreamParameters outParams = outputParameters(out, block, rate);
        in = chooseInputDevice(out);
        PaStreamParameters inParams {};
        const bool haveInput = inputParameters(in, &inParams, block, rate);
        bool inputOpened = false;
        if (openStream(&outParams, block, chooseSampleRate(out), "device", haveInput ? &inParams : nullptr,
                       &inputOpened)) {
            opened = true;
            if (inputOpened) {
                d.inputDevice = in;
                d.inputChannels.store(inParams.channelCount);
            } else {
                in = -1;
            }
            const std::string host = hostName(out);
            d.statusText = isAsioDevice(out) ? "ASIO" : (host.empty() ? "device" : host);
            const PaStreamInfo* si = pa.getStreamInfo(d.stream);
            // The driver may run at another rate than requested; the engine then follows the rate
            // the stream reports.
            if (si && si->sampleRate > 0.0 && std::fabs(si->sampleRate - d.sampleRate.load()) > 1.0)
                d.sampleRate.store(static_cast<int>(std::lround(si->sampleRate)));
        }
    }
    // The chain overwrites out and in with the devices it really opened, so what follows must use
    // these and not the first choice.
    if (!opened && !openWithDeviceFallbacks(block, &out, &in)) {
        d.outputDevice = -1;
        d.resultText = "Open stream failed";
        return d.resultText;
    }
    d.outputDevice = out;
    if (in != -1) {
        d.inputDevice = in;
    } else {
        d.inputDevice = -1;
        d.inputChannels.store(0);
    }

    const PaStreamInfo* si = pa.getStreamInfo(d.stream);
    // Falls back to the stored rate when the stream reports none. One block at that rate becomes
    // the latency assumed when the driver's figure is unusable.
    const double streamRate = si && si->sampleRate > 0.0 ? si->sampleRate : 0.0;
    const double nominalRate = streamRate > 0.0 ? streamRate : (d.sampleRate.load() > 0 ? d.sampleRate.load() : 0.0);
    const double nominal = nominalRate > 0.0 ? block / nominalRate : 0.0;
    // A latency that is not finite, is negative or exceeds 2 s is replaced by one block: 512
    // frames at 48000 Hz give 10.7 ms. Recording offsets are built on these values.
    auto sane = [nominal](double v) { return std::isfinite(v) && v >= 0.0 && v <= 2.0 ? v : nominal; };
    d.inputLatency = si && d.inputChannels.load() > 0 ? sane(si->inputLatency) : 0.0;
    d.outputLatency = si ? sane(si->outputLatency) : 0.0;

    // If the start fails, the opened stream stays in d.stream; the next startEngine finds it
    // inactive and closes it.
    if (const PaError err = pa.startStream(d.stream); err != paNoError) {
        const char* text = pa.getErrorText(err);
        d.resultText = std::string("Start stream failed: ") + (text ? text : "");
        return d.resultText;
    }

    if (!checkFirstBuffer()) {
        const std::string label = out != -1 ? deviceLabel(out) : std::string();
        // The label is added once, and from then on the device choice and the first three fallback
        // stages skip this device until the failed list is cleared.
        if (out != -1 && std::find(d.failedDevices.begin(), d.failedDevices.end(), label) == d.failedDevices.end())
            d.failedDevices.push_back(label);
        logLine(label + " opened but passed no audio in time; trying another device");
        forgetStream();
        d.outputDevice = d.inputDevice = -1;
        d.inputChannels.store(0);
        // Each retry runs this whole function again with one more device marked as failed. The
        // depth limit of 3 allows four attempts in total, so a machine without a working device
        // still gets an answer.
        if (d.retryDepth < 3) {
            ++d.retryDepth;
            std::string result = startEngine();
            --d.retryDepth;
            return result;
        }
        d.statusText = "no stream";
        d.resultText = "No audio device is passing audio (last tried: " + label + ")";
        return d.resultText;
    }

    // From here on audio is known to flow, so the block size and the hooks are not touched for a
    // device that is about to be abandoned.
    d.blockFrames.store(block);
    const int newRate = d.sampleRate.load();
    engine::rescalePositions(oldRate, newRate);
    if (g_hooks.prepareMetronome)
        g_hooks.prepareMetronome(newRate);
    // A preparedRate of 0 marks the first successful start, which just records the rate. When the
    // rate is unchanged, the states captured by restartDevice are not needed and are discarded.
    if (d.preparedRate == 0 || d.preparedRate == newRate) {
        if (d.preparedRate == 0)
            d.preparedRate = newRate;
        if (g_hooks.discardVaultedStates)
            g_hooks.discardVaultedStates();
    } else {
        // The rate change comes first, then the captured states are put back, and the tuning bends
        // are sent last, so that neither earlier step can undo them.
        if (g_hooks.changePluginSampleRate)
            g_hooks.changePluginSampleRate(newRate);
        d.preparedRate = newRate;
        if (g_hooks.restoreVaultedStates)
            g_hooks.restoreVaultedStates();
        if (g_hooks.resendTuningBends)
            g_hooks.resendTuningBends();
    }
    if (g_hooks.setBackEndBlockSize)
        g_hooks.setBackEndBlockSize(block);
    if (g_hooks.raiseClapMaxBlock)
        g_hooks.raiseClapMaxBlock(block);
    if (g_hooks.applyDelayCompensation)
        g_hooks.applyDelayCompensation();
    // Set after the hooks above have run, so code that waits for this flag finds the rate and
    // block size already passed on.
    engine::transportState().streamRunning.store(true);
    if (g_hooks.deviceStarted)
        g_hooks.deviceStarted();
    // Linux has no power throttling to switch off and its timers are high-resolution already.
    d.throttlingDone = true;
    d.timerRaised = true;

    // Prefers the rate the stream reports over the rounded one in the state. The details read, for
    // example, " @ 48000 Hz, 512 smp (10.7 ms out, no input)".
    const int hz = static_cast<int>(std::lround(streamRate > 0.0 ? streamRate : d.sampleRate.load()));
    char details[160];
    if (d.inputChannels.load() > 0)
        std::snprintf(details, sizeof details, " @ %d Hz, %lu smp (%.1f ms in / %.1f ms out, %.1f ms round trip)", hz,
                      static_cast<unsigned long>(block), d.inputLatency * 1000.0, d.outputLatency * 1000.0,
                      (d.inputLatency + d.outputLatency) * 1000.0);
    else
        std::snprintf(details, sizeof details, " @ %d Hz, %lu smp (%.1f ms out, no input)", hz,
                      static_cast<unsigned long>(block), d.outputLatency * 1000.0);
    d.resultText = "Audio Engine Started - " + deviceLabel(out) + details;
    return d.resultText;
}

// ---------------------------------------------------------------- block size and rate

double chooseSampleRate(int device)
{
    // The environment wins over the user's preference, which wins over the device's default; 44100
    // is left when none of them gives a rate. The environment value is not limited to the four
    // rates setPreferredSampleRate accepts.
    if (const int env = parseLeadingDigits(std::getenv("MORVELLAN_AUDIO_RATE")); env > 0)
        return env;
    if (state().preferredSampleRate > 0)
        return state().preferredSampleRate;
    if (const PaDeviceInfo* di = info(device); di && di->defaultSampleRate > 0.0)
        return di->defaultSampleRate;
    return 44100.0;
}

// Takes the environment value, else the preferred size, else the ASIO driver's size, else 512. The
// host's minimum then applies unless the environment decided, and the result is held to 64..2048.
unsigned chooseBlockSize(int device)
{
    DeviceStreamState& d = state();
    int asioPreferred = 0;
    const PaDeviceInfo* di = info(device);
    if (di && hostType(device) == paASIO && portAudio().asioGetAvailableBufferSizes) {
        long mn = 0, mx = 0, pref = 0, gran = 0;
        if (portAudio().asioGetAvailableBufferSizes(device, &mn, &mx, &pref, &gran) == paNoError && pref > 0)
            asioPreferred = static_cast<int>(pref);
    }
    // emplace keeps the first size seen for a driver name: if it reports 256 now and 128 later,
    // 256 stays in use.
    if (asioPreferred != 0)
        asioPreferred = d.asioPreferredSizes.emplace(di->name ? di->name : "", asioPreferred).first->second;
    int v = parseLeadingDigits(std::getenv("MORVELLAN_AUDIO_BLOCK"));
    const bool fromEnvironment = v != 0;
    if (v == 0) {
        v = d.preferredBlockSize;
        if (v <= 0)
            v = asioPreferred != 0 ? asioPreferred : 512;
    }
    // On an MME device a preferred 128 becomes 512, but 128 from the environment stays 128. An
    // environment value of 32 still ends as 64 through the final clamp.
    if (!fromEnvironment) {
        int minimum = 0;
        if (di) {
            const PaHostApiTypeId t = hostType(device);
            if (t == paDirectSound || t == paMME)
                minimum = 512;
            else if (t == paWDMKS)
                minimum = 128;
        }
        if (v < minimum) {
            logLine("raising block from " + std::to_string(v) + " to " + std::to_string(minimum)
                    + " frames -- this host API cannot service the smaller period");
            v = minimum;
        }
    }
    return static_cast<unsigned>(std::clamp(v, 64, 2048));
}

void setPreferredSampleRate(int rate)
{
    // Other rates are stored as 0, which leaves the choice to the device's default.
    state().preferredSampleRate = (rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000) ? rate : 0;
}

int preferredSampleRate() { return state().preferredSampleRate; }

// ---------------------------------------------------------------- stop, restart, rescan

void stopEngine()
{
    // Shuts down in dependency order: the sequencer thread, the stream with its callback,
    // PortAudio, the mix workers, and then the plug-in hosts. The stream goes before the workers
    // and hosts so that no callback is running when they disappear.
    DeviceStreamState& d = state();
    if (g_hooks.stopSequencerThread)
        g_hooks.stopSequencerThread();
    if (d.stream)
        forgetStream();
    else if (engine::transportState().streamRunning.load())
        engine::onStreamStopped();
    if (d.portAudioReady) {
        portAudio().terminate();
        d.portAudioReady = false;
    }
    if (g_hooks.stopMixWorkers)
        g_hooks.stopMixWorkers();
    d.timerRaised = false;
    if (g_hooks.shutdownVst3Host)
        g_hooks.shutdownVst3Host();
    if (g_hooks.shutdownVst2Hosts)
        g_hooks.shutdownVst2Hosts();
    if (g_hooks.shutdownInHouse)
        g_hooks.shutdownInHouse();
    if (g_hooks.shutdownClap)
        g_hooks.shutdownClap();
    if (g_hooks.shutdownInProcessVst3)
        g_hooks.shutdownInProcessVst3();
    // The retire list belongs to the control mutex, and the stream that could still have used
    // retired objects is closed by now.
    std::lock_guard<std::mutex> lock(engine::controlMutex());
    engine::collectRetired();
}

void restartDevice()
{
    DeviceStreamState& d = state();
    // The render thread drives the callback and restarts the stream itself when it finishes.
    if (engine::transportState().offlineRendering.load())
        return;
    // Captured while the old stream still exists; startEngine later restores or discards the
    // states, depending on whether the rate changed.
    if (g_hooks.captureVaultedStates)
        g_hooks.captureVaultedStates();
    forgetStream();
    const bool scanDone = waitForMidiScan();
    const bool takeStream = g_hooks.takeStreamActive && g_hooks.takeStreamActive();
    // PortAudio fixes its device list when it is initialised, so new hardware appears only after
    // terminating it. That is not possible while a MIDI scan or a take stream may be using the
    // library; the restart then works with the old list.
    if (d.portAudioReady && scanDone && !takeStream) {
        portAudio().terminate();
        d.portAudioReady = false;
    }
    startEngine();
    // Counts restarts, including those where startEngine could not open a device.
    d.deviceChangeCount.fetch_add(1);
}

bool rescanDevices()
{
    DeviceStreamState& d = state();
    // Refuses while something depends on the current device or the callback. Otherwise the failed
    // list is emptied first, so devices that failed before get another chance.
    if (d.renderOnly.load() || (g_hooks.inputTapInstalled && g_hooks.inputTapInstalled())
        || (g_hooks.takeStreamActive && g_hooks.takeStreamActive())
        || engine::transportState().offlineRendering.load())
        return false;
    d.failedDevices.clear();
    restartDevice();
    return true;
}

std::uint64_t deviceChangeCount() { return state().deviceChangeCount.load(); }
std::uint64_t deviceGeneration() { return state().streamCloses.load(); }

bool pauseStreamForRender()
{
    DeviceStreamState& d = state();
    // The stream is stopped but kept open, so resuming needs no new device choice. False tells the
    // caller that there was no stream to pause.
    if (!d.stream)
        return false;
    portAudio().stopStream(d.stream);
    return true;
}

void resumeStreamAfterRender()
{
    DeviceStreamState& d = state();
    if (!d.stream || portAudio().startStream(d.stream) == paNoError)
        return;
    // The stream is already stopped, so it is closed directly, without the stop that forgetStream
    // would issue. The full start that follows may pick another device.
    portAudio().closeStream(d.stream);
    d.stream = nullptr;
    d.streamOpen.store(false);
    d.streamCloses.fetch_add(1);
    engine::onStreamStopped();
    startEngine();
}

// ---------------------------------------------------------------- automatic choice

namespace {

// Words found in the names of many unrelated devices; matching on them would take two different
// devices for the same hardware. Entries must be lower case, because they are compared with
// lower-case words.
const char* const kStopWords[] = { "speakers", "headphones", "headset", "output",   "input",   "audio",    "device",
                                   "sound",    "digital",    "high",    "definition", "line",  "front",    "rear",
                                   "usb",      "asio",       "driver",  "windows",  "microsoft", "primary", "default",
                                   "wave",     "spdif",      "hdmi",    "display",  "playback", "recording" };

bool isStopWord(const std::string& w)
{
    return std::any_of(std::begin(kStopWords), std::end(kStopWords), [&](const char* s) { return w == s; });
}

std::vector<std::string> runs(const char* name)
{
    std::vector<std::string> out;
    std::string cur;
    // Splits at anything that is not an ASCII letter or digit: "Speakers (Acme 2i4)" gives
    // "speakers", "acme", "2i4". The loop also handles the terminating zero, which is what stores
    // the last word.
    for (const char* p = name ? name : ""; ; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c != 0 && c < 128 && std::isalnum(c)) {
            cur += static_cast<char>(std::tolower(c));
            continue;
        }
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
        if (c == 0)
            break;
    }
    return out;
}

// Preference of a host API in the automatic choice. 0 excludes it altogether, as happens to
// DirectSound.
int candidateRank(PaHostApiTypeId t)
{
    switch (t) {
    case paASIO: return 4;
    case paWDMKS: return 3;
    case paWASAPI: return 2;
    case paMME: return 1;
    case paJACK: return 4;
    case paALSA: return 2;
    case paOSS: return 1;
    default: return 0;
    }
}

int systemDefaultOutput()
{
    const PaApi& pa = portAudio();
    // Prefers WASAPI's default where that host exists and otherwise uses PortAudio's own, which
    // may be -1.
    const PaHostApiIndex wasapi = pa.hostApiTypeIdToHostApiIndex(paWASAPI);
    if (wasapi >= 0) {
        if (const PaHostApiInfo* h = pa.getHostApiInfo(wasapi); h && h->defaultOutputDevice != paNoDevice)
            return h->defaultOutputDevice;
    }
    return pa.getDefaultOutputDevice();
}

} // namespace

std::vector<std::string> nameTokens(const char* name)
{
    std::vector<std::string> out;
    for (std::string& w : runs(name)) {
        const bool digit = std::any_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        const bool letter = std::any_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        // A word counts when it has more than three characters, or at least two with a digit and a
        // letter mixed. "Speakers (Acme 2i4)" leaves "acme" and "2i4", since "speakers" is a stop
        // word.
        const bool significant = w.size() > 3 || (w.size() > 1 && digit && letter);
        if (significant && !isStopWord(w))
            out.push_back(std::move(w));
    }
    return out;
}

std::string normalizedName(const char* name)
{
    // Unlike nameTokens this keeps short words: "Speakers (My Box 2)" becomes "my box 2".
    std::string out;
    for (const std::string& w : runs(name)) {
        if (isStopWord(w))
            continue;
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

bool sameHardwareName(const char* a, const char* b)
{
    // One shared token is enough. Failing that, the first name must appear as whole words in the
    // second: "My Box" has no tokens, but "my box" is found in "my box 2". The second test works
    // in one direction, so the order of the arguments matters.
    if (!a || !b)
        return false;
    const auto ta = nameTokens(a);
    const auto tb = nameTokens(b);
    for (const auto& w : ta)
        if (std::find(tb.begin(), tb.end(), w) != tb.end())
            return true;
    const std::string na = normalizedName(a);
    const std::string nb = normalizedName(b);
    if (na.size() >= 4 && na.find(' ') != std::string::npos)
        return (" " + nb + " ").find(" " + na + " ") != std::string::npos;
    return false;
}

int probeCallback(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* userData)
{
    // The user pointer carries the channel count as a number, not an address. Probing has its own
    // callback, so a device under test does not run the engine.
    const auto channels = static_cast<unsigned long>(reinterpret_cast<std::intptr_t>(userData));
    if (output)
        std::memset(output, 0, sizeof(float) * frameCount * channels);
    state().probeCounter.fetch_add(1);
    return paContinue;
}

// Finds out whether a device really delivers buffers by playing silence on it briefly. The result,
// good or bad, is kept per device index, so asking again opens nothing.
bool probeOutputDevice(int device)
{
    DeviceStreamState& d = state();
    const PaDeviceInfo* di = info(device);
    if (!di || di->maxOutputChannels < 1)
        return false;
    for (const auto& [dev, passed] : d.probeCache)
        if (dev == device)
            return passed;
    const PaApi& pa = portAudio();
    d.probeCounter.store(0);
    PaStreamParameters out {};
    out.device = device;
    out.channelCount = std::min(2, di->maxOutputChannels);
    out.sampleFormat = paFloat32;
    out.suggestedLatency = di->defaultLowOutputLatency;
    const double rate = di->defaultSampleRate > 0.0 ? di->defaultSampleRate : 44100.0;
    PaStream* s = nullptr;
    bool passed = false;
    const PaError err = pa.openStream(&s, nullptr, &out, rate, 0, paNoFlag, &probeCallback,
                                      reinterpret_cast<void*>(static_cast<std::intptr_t>(out.channelCount)));
    if (err == paNoError && s) {
        if (pa.startStream(s) == paNoError) {
            // Gives the device about 250 ms, in steps of 5 ms, and stops as soon as the first
            // buffer arrives.
            for (int waited = 0; waited < 250 && d.probeCounter.load() == 0; waited += 5)
                pa.sleep(5);
            passed = d.probeCounter.load() != 0;
            pa.stopStream(s);
        }
        pa.closeStream(s);
    }
    d.probeCache.emplace_back(device, passed);
    return passed;
}

// A device chosen by name is returned without probing. Otherwise candidates are ranked and tested,
// so this call can open streams and take over a second when several devices stay silent.
int chooseOutputDevice()
{
    DeviceStreamState& d = state();
    const PaApi& pa = portAudio();
    const int count = pa.getDeviceCount();
    if (!d.outputDeviceName.empty() && count > 0) {
        bool labelWalk = true;
        for (int i = 0; i < count && labelWalk; ++i) {
            const PaDeviceInfo* di = info(i);
            if (!di || di->maxOutputChannels < 1 || deviceLabel(i) != d.outputDeviceName)
                continue;
            // When the chosen device has failed, other devices with the same label count as failed
            // too, so the walk ends and the plain-name search takes over.
            if (isFailedDevice(i))
                labelWalk = false;
            else
                return i;
        }
        // Accepts a setting that holds the bare device name without the host API in brackets.
        for (int i = 0; i < count; ++i) {
            const PaDeviceInfo* di = info(i);
            if (di && di->maxOutputChannels >= 1 && di->name && !isHandsFreeDevice(di) && !isFailedDevice(i)
                && d.outputDeviceName == di->name)
                return i;
        }
    }
    const int def = systemDefaultOutput();
    const PaDeviceInfo* defInfo = info(def);
    struct Candidate {
        int device;
        int rank;
        bool isDefault;
        double latency;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* di = info(i);
        if (!di || di->maxOutputChannels < 1 || isHandsFreeDevice(di) || isFailedDevice(i) || !hostInfo(di))
            continue;
        const PaHostApiTypeId t = hostInfo(di)->type;
        const int rank = candidateRank(t);
        if (rank == 0 || (t == paASIO && isGenericAsioDriver(di->name)))
            continue;
        // An ASIO driver has its own index, so it is recognised as the default device by its
        // hardware name.
        const bool isDefault = i == def || (t == paASIO && defInfo && sameHardwareName(di->name, defInfo->name));
        candidates.push_back({ i, rank, isDefault, di->defaultLowOutputLatency > 0.0 ? di->defaultLowOutputLatency : 1.0 });
    }
    // The default device comes first, then the better host API, the lower latency and the lower
    // index. A default ALSA device of rank 2 thus goes before a JACK device of rank 4 that is not
    // the default.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.latency != b.latency)
            return a.latency < b.latency;
        return a.device < b.device;
    });
    // At most five candidates are probed, which bounds the waiting at about 1.25 s.
    for (std::size_t k = 0; k < candidates.size() && k < 5; ++k)
        if (probeOutputDevice(candidates[k].device))
            return candidates[k].device;
    // No probe passed, so the system default is returned unless it has already failed; then the
    // best-ranked candidate is used untested.
    if (def == -1 || !isFailedDevice(def))
        return def;
    return candidates.empty() ? -1 : candidates.front().device;
}

int chooseInputDevice(int outputDevice)
{
    DeviceStreamState& d = state();
    const PaDeviceInfo* outInfo = info(outputDevice);
    if (!d.inputEnabled || !d.inputAllowed || outputDevice == -1 || !outInfo)
        return -1;
    // Such a device can only be paired with its own inputs, so a chosen input name is not
    // consulted.
    if (isDriverDevice(outputDevice))
        return outInfo->maxInputChannels >= 1 ? outputDevice : -1;
    const int count = portAudio().getDeviceCount();
    // Both directions share one stream, and PortAudio needs them on the same host API for that.
    auto onHost = [&](int i) {
        const PaDeviceInfo* di = info(i);
        return di && di->maxInputChannels >= 1 && di->hostApi == outInfo->hostApi;
    };
    if (!d.inputDeviceName.empty())
        for (int i = 0; i < count; ++i)
            if (onHost(i) && deviceLabel(i) == d.inputDeviceName)
                return i;
    // Without a usable chosen input, one on the same hardware as the output is preferred to the
    // host's default, as two separate devices may run on different clocks.
    for (int i = 0; i < count; ++i)
        if (onHost(i) && sameHardwareName(info(i)->name ? info(i)->name : "", outInfo->name ? outInfo->name : ""))
            return i;
    const PaHostApiInfo* h = hostInfo(outInfo);
    if (h && h->defaultInputDevice != paNoDevice) {
        const PaDeviceInfo* di = info(h->defaultInputDevice);
        if (di && di->maxInputChannels >= 1)
            return h->defaultInputDevice;
    }
    return -1;
}

// ---------------------------------------------------------------- lists and labels

namespace {

// Order of host APIs in the device list. Unlike in candidateRank, 0 does not exclude a device; it
// just sorts last.
int listRank(PaHostApiTypeId t)
{
    switch (t) {
    case paASIO: return 5;
    case paWASAPI: return 4;
    case paWDMKS: return 3;
    case paDirectSound: return 2;
    case paMME: return 1;
    case paJACK: return 5;
    case paALSA: return 4;
    case paOSS: return 1;
    default: return 0;
    }
}

void writeLabel(char* labels, int stride, int slot, const std::string& label)
{
    if (!labels || stride <= 0)
        return;
    // The labels form rows of stride bytes: with a stride of 64, slot 2 starts at byte 128 and
    // holds up to 63 characters and the terminator.
    std::snprintf(labels + static_cast<std::ptrdiff_t>(slot) * stride, static_cast<std::size_t>(stride), "%s",
                  label.c_str());
}

} // namespace

int listDevices(int* indices, char* labels, int labelStride, int* isAsio, int* isDefault, int capacity, bool all)
{
    if (!ensurePortAudio())
        return 0;
    DeviceStreamState& d = state();
    struct Record {
        int device;
        std::string key;
        int rank;
        bool isDefault;
        bool preferred;
    };
    const int def = systemDefaultOutput();
    std::vector<Record> records;
    for (int i = 0; i < portAudio().getDeviceCount(); ++i) {
        const PaDeviceInfo* di = info(i);
        if (!di || di->maxOutputChannels < 1)
            continue;
        // The full list keeps PortAudio's order and shows a device once per host API, with no
        // merging or filtering of hands-free devices.
        if (all) {
            records.push_back({ i, {}, 0, i == def, false });
            continue;
        }
        if (isHandsFreeDevice(di))
            continue;
        Record r { i, trimTrailing(lower(di->name ? di->name : "")), listRank(hostType(i)), i == def, false };
        // Marks the entry the user would look for, so that a twin on a better host API does not
        // push it out of the list.
        r.preferred = r.isDefault || (!d.outputDeviceName.empty() && deviceLabel(i) == d.outputDeviceName);
        auto same = [&](const Record& e) {
            if (e.key == r.key)
                return true;
            // Some hosts cut long names, so a name of 12 or more characters that begins the other
            // counts as the same device. "speakers (acme au" matches "speakers (acme audio box)",
            // while "line" does not match "line in".
            const std::size_t shorter = std::min(e.key.size(), r.key.size());
            return shorter >= 12 && e.key.compare(0, shorter, r.key, 0, shorter) == 0;
        };
        // The better twin replaces the earlier one in its place. A preferred entry stays, whatever
        // follows.
        auto it = std::find_if(records.begin(), records.end(), same);
        if (it == records.end())
            records.push_back(r);
        else if (!it->preferred && (r.preferred || r.rank > it->rank))
            *it = r;
    }
    // The stable sort leaves devices of equal rank in the order they were found.
    if (!all)
        std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.rank > b.rank; });
    int n = 0;
    for (const Record& r : records) {
        if (n >= capacity)
            break;
        if (indices)
            indices[n] = r.device;
        writeLabel(labels, labelStride, n, deviceLabel(r.device));
        if (isAsio)
            isAsio[n] = isAsioDevice(r.device);
        if (isDefault)
            isDefault[n] = r.isDefault ? 1 : 0;
        ++n;
    }
    return n;
}

int listCaptureDevices(int* indices, char* labels, int labelStride, int* usableWithOutput, int* isCurrent, int capacity)
{
    if (!ensurePortAudio())
        return 0;
    // The usable flags refer to the output that would be chosen now, and finding it may open probe
    // streams.
    const int out = chooseOutputDevice();
    const PaDeviceInfo* outInfo = info(out);
    int n = 0;
    for (int i = 0; i < portAudio().getDeviceCount() && n < capacity; ++i) {
        const PaDeviceInfo* di = info(i);
        if (!di || di->maxInputChannels < 1)
            continue;
        if (indices)
            indices[n] = i;
        writeLabel(labels, labelStride, n, deviceLabel(i));
        // Usable means the input can share a stream with that output: same host API and, for a
        // driver device, the very same device.
        if (usableWithOutput)
            usableWithOutput[n] = outInfo && di->hostApi == outInfo->hostApi && (!isDriverDevice(out) || i == out);
        if (isCurrent)
            isCurrent[n] = i == state().inputDevice;
        ++n;
    }
    return n;
}

int inputDeviceForLabel(const char* label)
{
    // The label must match exactly, as deviceLabel builds it; -1 also covers an empty label and
    // PortAudio not being available.
    if (!label || !*label || !ensurePortAudio())
        return -1;
    for (int i = 0; i < portAudio().getDeviceCount(); ++i)
        if (const PaDeviceInfo* di = info(i); di && di->maxInputChannels >= 1 && deviceLabel(i) == label)
            return i;
    return -1;
}

// Returns 1 when the device could be opened together with the output that would be chosen now, by
// the same rule as the usable flag in listCaptureDevices.
int isSameDriverInput(int device)
{
    if (device == -1 || !ensurePortAudio())
        return 0;
    const PaDeviceInfo* di = info(device);
    if (!di || di->maxInputChannels < 1)
        return 0;
    const int out = chooseOutputDevice();
    const PaDeviceInfo* outInfo = info(out);
    if (!outInfo || outInfo->hostApi != di->hostApi)
        return 0;
    if (isDriverDevice(out))
        return device == out ? 1 : 0;
    return 1;
}

int deviceInputChannels(int device)
{
    if (device < 0 || !ensurePortAudio())
        return 0;
    const PaDeviceInfo* di = info(device);
    // Capped at 64 to agree with what inputParameters requests.
    return di && di->maxInputChannels > 0 ? std::min(di->maxInputChannels, 64) : 0;
}

int isAsioDevice(int device) { return device >= 0 && hostType(device) == paASIO ? 1 : 0; }

bool inputChannelName(int channel, char* text, int capacity)
{
    if (!text || capacity <= 0)
        return false;
    // Emptied before the checks, so the caller has a valid string even when the result is false.
    text[0] = 0;
    // Virtual channels do not correspond to the driver's channels, so the driver's names would not
    // fit them.
    if (engine::virtualInputChannels() >= 1)
        return false;
    const int in = state().inputDevice;
    if (in == -1 || !isAsioDevice(in) || !portAudio().asioGetInputChannelName)
        return false;
    const char* name = nullptr;
    if (portAudio().asioGetInputChannelName(in, channel, &name) != paNoError || !name)
        return false;
    std::snprintf(text, static_cast<std::size_t>(capacity), "%s", name);
    return text[0] != 0;
}

void showAsioControlPanel(int device, void* window)
{
    if (device == -1 || !info(device) || !isAsioDevice(device) || !portAudio().asioShowControlPanel)
        return;
    portAudio().asioShowControlPanel(device, window);
}

std::string outputDeviceLabel() { return state().outputDevice == -1 ? "none" : deviceLabel(state().outputDevice); }
std::string inputDeviceLabel() { return state().inputDevice == -1 ? "none" : deviceLabel(state().inputDevice); }

bool isHandsFreeDevice(const PaDeviceInfo* di)
{
    // A device without a name counts as hands-free, so callers that filter with this function also
    // skip nameless devices.
    if (!di || !di->name)
        return true;
    const std::string name = trimTrailing(lower(di->name));
    return name.find("hands-free") != std::string::npos || name.find("bthhfenum") != std::string::npos;
}

bool isGenericAsioDriver(const char* name)
{
    if (!name)
        return false;
    const std::string n = lower(name);
    static const char* const generic[] = { "asio4all",        "flexasio",          "fl studio asio", "generic low latency",
                                           "realtek asio",    "voicemeeter",       "magix low latency",
                                           "built-in asio",   "asio2wasapi",       "asio link" };
    // Looks for the listed text anywhere in the lower-case name, so an added version number does
    // not prevent a match.
    return std::any_of(std::begin(generic), std::end(generic), [&](const char* g) { return n.find(g) != std::string::npos; });
}

// ---------------------------------------------------------------- settings and status

int setOutputDeviceName(const char* name)
{
    DeviceStreamState& d = state();
    d.outputDeviceName = name ? name : "";
    // Choosing a device gives those marked as failed another chance. A result of -1 means the name
    // was not found now; it is stored all the same and used by later choices. The running stream
    // is not restarted.
    d.failedDevices.clear();
    if (d.outputDeviceName.empty() || !ensurePortAudio())
        return -1;
    const int count = portAudio().getDeviceCount();
    for (int i = 0; i < count; ++i)
        if (const PaDeviceInfo* di = info(i); di && di->maxOutputChannels >= 1 && deviceLabel(i) == d.outputDeviceName)
            return i;
    // The bare name is tried only after no label matched, in the same order as chooseOutputDevice.
    for (int i = 0; i < count; ++i)
        if (const PaDeviceInfo* di = info(i);
            di && di->maxOutputChannels >= 1 && di->name && !isHandsFreeDevice(di) && d.outputDeviceName == di->name)
            return i;
    return -1;
}

void setInputDeviceName(const char* name) { state().inputDeviceName = name ? name : ""; }
// Returns the value just stored. chooseInputDevice needs both inputEnabled and inputAllowed, and
// reads them at the next open, not while a stream runs.
bool setInputEnabled(bool on) { return state().inputEnabled = on; }
bool setInputAllowed(bool on) { return state().inputAllowed = on; }
bool setWasapiExclusive(bool on) { return state().wasapiExclusive = on; }
int outputDeviceIndex() { return state().outputDevice; }
// The stored latencies outlive a closed stream, so the three functions report 0 unless a stream
// exists.
double inputLatencyMs() { return state().stream ? state().inputLatency * 1000.0 : 0.0; }
double outputLatencyMs() { return state().stream ? state().outputLatency * 1000.0 : 0.0; }
double roundTripLatencyMs() { return state().stream ? (state().inputLatency + state().outputLatency) * 1000.0 : 0.0; }

int inputChannelCount()
{
    // A forced count applies even without a stream.
    if (const int forced = engine::forcedInputChannels(); forced > 0)
        return forced;
    const int channels = state().stream ? state().inputChannels.load() : 0;
    const int virt = engine::virtualInputChannels();
    // The virtual count replaces a real one but does not create input: 2 real and 8 virtual
    // channels give 8, while 0 real and 8 virtual give 0.
    return channels > 0 && virt > 0 ? virt : channels;
}

bool hasAudioInput() { return engine::forcedInputChannels() > 0 || (state().stream && state().inputChannels.load() > 0); }

int takeInputPeaks(float* peaks, int capacity)
{
    const int n = std::min(inputChannelCount(), 64);
    for (int i = 0; i < n; ++i) {
        // Called for each channel even when there is no room to store the value. The result is the
        // channel count and may be larger than the capacity.
        const float v = engine::takeInputPeak(i);
        if (peaks && i < capacity)
            peaks[i] = v;
    }
    return n;
}

int asioRefusedInputs() { return state().asioRefusedInputs; }
int fallbackInputCount() { return state().fallbackInputs; }
int isInputEnabled() { return state().inputEnabled ? 1 : 0; }
std::uint64_t portAudioInitTime() { return state().portAudioInitTime; }

int realtimePriorityReport(char* text, int capacity)
{
    if (text && capacity > 0)
        text[0] = 0;
    return -1;
}

double recordingOffsetSeconds()
{
    const DeviceStreamState& d = state();
    int rate = d.sampleRate.load();
    // Guards the division below when no rate is set yet.
    if (rate < 2)
        rate = 1;
    const double r = rate;
    const std::uint32_t lmax = engine::delayCompensationLatencyFrames();
    const std::uint32_t master = engine::masterLatencyFrames();
    // Adds up the delays a recorded sound has gone through. At 48000 Hz, 256 frames of
    // compensation, none on the master, 10 ms out and 5 ms in give 256 + 480 + 240 = 976 frames,
    // or 20.3 ms.
    const std::uint32_t frames = lmax + master + static_cast<std::uint32_t>(r * d.outputLatency + 0.5)
        + static_cast<std::uint32_t>(r * d.inputLatency + 0.5);
    const double seconds = frames / r;
    // A sum above 2 s is taken as implausible and no offset is applied.
    return seconds <= 2.0 ? seconds : 0.0;
}

} // namespace audiodev

namespace engine {

namespace {
std::atomic<double> g_bridgeRunwayMs { 12.0 };
}

std::uint32_t lastCallbackFrames() { return lastDeviceFrames(); }

void setBridgeRunwayMs(double ms)
{
    // Written this way round so that NaN, as well as zero and negative values, selects the
    // default. Of the remaining values, 1 becomes 2 and 100 becomes 60.
    if (!(ms > 0.0))
        ms = 12.0;
    g_bridgeRunwayMs.store(std::clamp(ms, 2.0, 60.0));
}

double bridgeRunwayMs() { return g_bridgeRunwayMs.load(); }

std::uint32_t delayCompensationLatencyFrames()
{
    const auto& hooks = audiodev::deviceHooks();
    // A hook that is not set counts as no latency, so the sums built on it stay valid.
    return hooks.delayCompensationLatency ? hooks.delayCompensationLatency() : 0;
}

std::uint32_t masterLatencyFrames()
{
    const auto& hooks = audiodev::deviceHooks();
    return hooks.masterLatencyFrames ? hooks.masterLatencyFrames() : 0;
}

double monitorLatencyMsForMode(int track, int mode)
{
    if (track < 0 || track > 127)
        return 0.0;
    // Negative modes become 0 and those from 3 up become 2, so three cases remain; mode 0 has no
    // latency.
    mode = mode < 0 ? 0 : (mode >= 3 ? 2 : mode);
    if (mode == 0)
        return 0.0;
    const auto& d = audiodev::detail::state();
    const int rateInt = d.sampleRate.load();
    const double r = rateInt < 2 ? 1.0 : rateInt;
    std::uint64_t frames = masterLatencyFrames() + static_cast<std::uint32_t>(r * d.outputLatency + 0.5)
        + static_cast<std::uint32_t>(r * d.inputLatency + 0.5);
    // Mode 1 adds the common compensation delay, mode 2 the track's own latency and delay. At
    // 48000 Hz with 720 device frames and no master latency, 256 frames of compensation give 20.3
    // ms, and a track with 64 frames gives 16.3 ms.
    if (mode == 1)
        frames += delayCompensationLatencyFrames();
    else
        frames += static_cast<std::uint64_t>(channelLatencyFrames(track)) + channelDelayFrames(track);
    return static_cast<double>(frames) / r * 1000.0;
}

double trackMonitorLatencyMs(int track)
{
    // Checked before the mode is looked up, so trackMonitorMode is not called with a track number
    // out of range.
    if (track < 0 || track > 127)
        return 0.0;
    return monitorLatencyMsForMode(track, trackMonitorMode(track));
}

} // namespace engine
