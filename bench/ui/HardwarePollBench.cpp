// The hardware page's 33 ms tick with 256 MIDI messages waiting from the
// shown keyboard (controllers and notes it has already learned): the messages
// read from the input monitor, matched to devices and controls, and the view
// and list lit. The quickest tick is taken; budget_ratio >= 1 means it fits in
// a tenth of the tick.
#include "tests/engine/midi/FakeMidi.h"
#include "ui/settings/HardwarePage.h"

#include "bench/BenchApplication.h"

#include "engine/devices/MidiIo.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kBudgetMs = 33.0 / 10.0;

void Hardware_PollWith256Messages(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    qputenv("MORVELLAN_HW_2D", "1");
    double quickest = 1e9;
    int read = 0;
    {
        miditest::FakeMidi midi;
        midi.inputs = {"Launchkey 49"};
        midiio::scanInputPorts();
        midiio::openInputDevice(0);
        hwpage::Page page({});
        page.resize(1100, 700);
        page.show();
        page.refreshDevices();
        int keys = -1;
        for (int i = 0; i < page.devices.size(); ++i)
            if (page.devices[i].name == QLatin1String("Launchkey 49"))
                keys = i;
        if (keys < 0) {
            state.SkipWithError("the keyboard was not listed");
            return;
        }
        page.select(keys);
        auto deliver = [&midi] {
            for (int n = 0; n < 256; ++n) {
                const int k = n % 32;
                if (k < 16)
                    midi.deliver(0, miditest::FakeMidi::pack(0xB0, 21 + k % 8, (n * 7) % 128));
                else
                    midi.deliver(0, miditest::FakeMidi::pack(0x90, 36 + k % 16, n % 2 ? 0 : 100));
            }
        };
        // Once to learn the controls, as a keyboard in use has.
        deliver();
        page.poll();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            deliver();
            const std::uint32_t from = page.midiCursor;
            const auto start = std::chrono::steady_clock::now();
            page.poll();
            quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            read = int(page.midiCursor - from);
            QCoreApplication::processEvents();
        }
        midiio::closeInputs();
    }
    qunsetenv("MORVELLAN_HW_2D");
    state.counters["messages"] = read;
    state.counters["tick_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

} // namespace

BENCHMARK(Hardware_PollWith256Messages)->Unit(benchmark::kMillisecond)->Iterations(30);
