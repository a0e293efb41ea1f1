// The hardware page's device list from a full audio table (96 interfaces
// that each have a direct driver) and 32 MIDI ports: detection, every row
// completed from its profile and saved data, and every row's layout. The
// quickest run is taken; budget_ratio >= 1 means it fits in a tenth of the
// page's 33 ms tick.
#include "tests/engine/devices/FakePortAudio.h"
#include "tests/engine/midi/FakeMidi.h"
#include "ui/settings/HardwareLayouts.h"

#include "bench/BenchApplication.h"

#include "engine/devices/AudioDevices.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kBudgetMs = 33.0 / 10.0;

void Hardware_DevicesAndLayouts(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    double quickest = 1e9;
    int rows = 0;
    {
        devtest::FakeWorld& world = devtest::installFakePortAudio();
        world.hosts = {{"ALSA", paALSA, -1, -1}};
        for (int i = 0; i < 100; ++i)
            world.devices.push_back({.name = "Unit" + std::to_string(100 + i) + " (hw:" + std::to_string(i) + ",0)",
                                     .inputs = 8});
        miditest::FakeMidi midi;
        static const char* const models[] = {"Launchkey 49", "MPK mini 3", "X-Touch", "Launchpad X", "Drum Brain"};
        for (int i = 0; i < 32; ++i)
            midi.inputs.push_back(std::string(models[i % 5]) + " " + std::to_string(i));
        midiio::scanInputPorts();
        QSettings("Morvellan", "Morvellan").setValue("hardware/map/Launchkey 49 0", QStringList {"Knob 1\t176,21,0"});
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            QList<hwpage::Device> devices = hwpage::describeAudioDevice();
            int controls = 0;
            for (hwpage::Device& d : devices) {
                hwpage::applyDeviceProfile(d);
                controls += int(hwpage::deviceLayout(d.kind, d).controls.size());
            }
            benchmark::DoNotOptimize(controls);
            quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            rows = int(devices.size());
        }
        midiio::closeInputs();
        audiodev::setPortAudioApi(nullptr);
    }
    if (rows != 96 + 32)
        state.SkipWithError("the list does not hold 96 interfaces and 32 MIDI devices");
    state.counters["tick_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

} // namespace

BENCHMARK(Hardware_DevicesAndLayouts)->Unit(benchmark::kMillisecond)->Iterations(50);
