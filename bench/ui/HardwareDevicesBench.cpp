// The hardware page's device list from a full audio table (96 interfaces
// that each have a direct driver) and 32 MIDI ports: detection, every row
// completed from its profile and saved data (one store for the list, as the
// page does), and every row's layout. The quickest run is taken;
// budget_ratio >= 1 means it fits in a tenth of the page's 33 ms tick.
#include "tests/engine/midi/FakeMidi.h"
#include "ui/settings/HardwareLayouts.h"

#include "bench/BenchApplication.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/PortAudioApi.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr double kBudgetMs = 33.0 / 10.0;

// A PortAudio table that only lists: one ALSA host and 100 output devices,
// each a direct hardware device with eight inputs.
struct Listing
{
    std::vector<std::string> names;
    std::vector<PaDeviceInfo> devices;
    PaHostApiInfo host {};

    Listing()
    {
        for (int i = 0; i < 100; ++i)
            names.push_back("Unit" + std::to_string(100 + i) + " (hw:" + std::to_string(i) + ",0)");
        for (const std::string& name : names) {
            PaDeviceInfo d {};
            d.structVersion = 2;
            d.name = name.c_str();
            d.maxInputChannels = 8;
            d.maxOutputChannels = 2;
            d.defaultSampleRate = 48000;
            devices.push_back(d);
        }
        host.structVersion = 1;
        host.type = paALSA;
        host.name = "ALSA";
        host.defaultInputDevice = paNoDevice;
        host.defaultOutputDevice = paNoDevice;
    }
};

Listing& listing()
{
    static Listing l;
    return l;
}

const audiodev::PaApi kListingApi {
    [] { return PaError(paNoError); },
    [] { return PaError(paNoError); },
    [] { return PaDeviceIndex(listing().devices.size()); },
    [](PaDeviceIndex i) -> const PaDeviceInfo* {
        return i >= 0 && i < PaDeviceIndex(listing().devices.size()) ? &listing().devices[std::size_t(i)] : nullptr;
    },
    [] { return PaHostApiIndex(1); },
    [](PaHostApiIndex i) -> const PaHostApiInfo* { return i == 0 ? &listing().host : nullptr; },
    [](PaHostApiTypeId type) { return PaHostApiIndex(type == paALSA ? 0 : paHostApiNotFound); },
    [] { return PaDeviceIndex(paNoDevice); },
    [](PaStream**, const PaStreamParameters*, const PaStreamParameters*, double, unsigned long, PaStreamFlags,
       PaStreamCallback*, void*) { return PaError(paInvalidDevice); },
    [](PaStream**, int, int, PaSampleFormat, double, unsigned long, PaStreamCallback*, void*) {
        return PaError(paInvalidDevice);
    },
    [](PaStream*) { return PaError(paBadStreamPtr); },
    [](PaStream*) { return PaError(paBadStreamPtr); },
    [](PaStream*) { return PaError(paBadStreamPtr); },
    [](PaStream*) { return PaError(0); },
    [](PaStream*) -> const PaStreamInfo* { return nullptr; },
    [](PaError) { return "error"; },
    [](long) {},
    nullptr,
    nullptr,
    nullptr,
};

void Hardware_DevicesAndLayouts(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    double quickest = 1e9;
    int rows = 0;
    {
        audiodev::setPortAudioApi(&kListingApi);
        miditest::FakeMidi midi;
        static const char* const models[] = {"Launchkey 49", "MPK mini 3", "X-Touch", "Launchpad X", "Drum Brain"};
        for (int i = 0; i < 32; ++i)
            midi.inputs.push_back(std::string(models[i % 5]) + " " + std::to_string(i));
        midiio::scanInputPorts();
        QSettings("Morvellan", "Morvellan").setValue("hardware/map/Launchkey 49 0", QStringList {"Knob 1\t176,21,0"});
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            QList<hwpage::Device> devices = hwpage::describeAudioDevice();
            const QSettings store("Morvellan", "Morvellan");
            int controls = 0;
            for (hwpage::Device& d : devices) {
                hwpage::applyDeviceProfile(d, &store);
                controls += int(hwpage::deviceLayout(d.kind, d).controls.size());
            }
            benchmark::DoNotOptimize(controls);
            quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            rows = int(devices.size());
        }
        midiio::closeInputs();
        audiodev::setPortAudioApi(nullptr);
    }
    // An output an earlier benchmark left running may add its own row.
    if (rows < 96 + 32)
        state.SkipWithError("the list does not hold 96 interfaces and 32 MIDI devices");
    state.counters["rows"] = rows;
    state.counters["tick_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

} // namespace

BENCHMARK(Hardware_DevicesAndLayouts)->Unit(benchmark::kMillisecond)->Iterations(50);
