// One poll tick of the MIDI settings page with 32 ports and a changed port
// list (the list rebuilt and the lamp coloured), and one tick of the hardware
// page that takes 256 messages for a keyboard it shows. The quickest run of
// each is taken; budget_ratio >= 1 means a tick fits in a tenth of a 60 Hz
// frame (16.7 ms / 10).
#include "tests/engine/midi/FakeMidi.h"
#include "ui/settings/HardwarePage.h"
#include "ui/settings/SoundPages.h"

#include "bench/BenchApplication.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kBudgetMs = 16.7 / 10.0;

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Settings_MidiPagePoll(benchmark::State& state)
{
    const BenchApplication benchApp;
    double quickest = 1e9;
    {
        miditest::FakeMidi midi;
        for (int i = 0; i < 32; ++i)
            midi.inputs.push_back("Controller " + std::to_string(i) + (i % 4 == 0 ? " MPD218" : ""));
        midiio::scanInputPorts();
        QWidget page;
        auto* list = new QVBoxLayout(&page);
        auto* lamp = new QLabel(&page);
        auto* status = new QLabel(&page);
        refreshMidiPortList(list, status);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            refreshMidiPortList(list, status);
            updateMidiActivityLamp(lamp);
            quickest = std::min(quickest, since(start));
        }
        if (list->count() != 32)
            state.SkipWithError("the list does not hold 32 ports");
        midiio::closeInputs();
    }
    state.counters["tick_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

void Settings_HardwarePageTick(benchmark::State& state)
{
    const BenchApplication benchApp;
    // What the keyboard learns goes to a store of its own.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    double quickest = 1e9;
    {
        miditest::FakeMidi midi;
        midi.inputs = {"Nova Keys 61"};
        midiio::scanInputPorts();
        midiio::openInputDevice(0);
        hwpage::Page page({});
        page.timer->stop();
        page.resize(900, 520);
        page.show();
        page.refreshDevices();
        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < 256; ++i)
                midi.deliver(0, miditest::FakeMidi::pack(i % 3 == 0 ? 0xB0 : 0x90, 36 + i % 48, 100));
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            page.poll();
            quickest = std::min(quickest, since(start));
        }
        if (page.devices.isEmpty() || page.devices[page.selected].seenMessages.isEmpty())
            state.SkipWithError("the keyboard learned nothing");
        midiio::closeInputs();
    }
    state.counters["tick_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

} // namespace

BENCHMARK(Settings_MidiPagePoll)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Settings_HardwarePageTick)->Unit(benchmark::kMillisecond)->Iterations(200);
