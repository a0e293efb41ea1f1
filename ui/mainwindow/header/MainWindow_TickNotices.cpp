// The rest of the tick: automated mixer values shown on the strips, the
// waveform frame at its own pace, the mixer's muted channels for the notes the
// window plays, keys forwarded from plug-in editors, and the slow pass's
// developer slow-down of one plug-in and its notice of an interface that
// opened with only two of its inputs; the trackpad scroll the event filter
// gathered between ticks.
// The engine headers come before any Qt header (members named like Qt macros).
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/graph/PluginSlots.h"
#include "engine/mixer/Automation.h"
#include "engine/transport/TransportControl.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/LCDWaveformOverview.h"

#include <QDateTime>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// An engine value must lie above this to be shown; anything at or below it counts as no value.
constexpr double kNoAutomatedValue = -1e9;

} // namespace

// Asks for the present automation values on each call and does nothing while the mixer is hidden.
void MainWindow::showAutomatedMixerValues()
{
    if (!mixerViewWidget || !mixerViewWidget->isVisible() || !timeline)
        return;
    // An empty result stands for no automation, a value at or below the limit, or an engine call
    // that threw. A set automatedMixerValue replaces the engine entirely.
    auto valueOf = [this](int kind, int channel) -> std::optional<double> {
        if (automatedMixerValue)
            return automatedMixerValue(kind, channel);
        try {
            if (!engine::hasChannelAutomation(kind, channel))
                return std::nullopt;
            const double v = engine::automationValueNow(kind, channel);
            if (v > kNoAutomatedValue)
                return v;
        } catch (...) {
        }
        return std::nullopt;
    };
    const int channels = std::min(trackCount(), 128);
    for (int channel = 0; channel < channels; ++channel) {
        const std::optional<double> volume = valueOf(0, channel);
        const std::optional<double> pan = valueOf(1, channel);
        // Channels without automation are reported too, so a strip learns when its automation has
        // ended. The 0.0 is just filler beside a false flag.
        mixerViewWidget->showAutomatedValues(channel, volume.has_value(), float(volume.value_or(0.0)),
                                             pan.has_value(), float(pan.value_or(0.0)));
    }
    const std::optional<double> master = valueOf(12, -1);
    mixerViewWidget->showAutomatedMasterVolume(master.has_value(), float(master.value_or(0.0)));
}

void MainWindow::updateWaveformFrame()
{
    LCDWaveformOverview* overview = lcdDisplay ? lcdDisplay->overview() : nullptr;
    if (!overview)
        return;
    const std::int64_t now = wallClockMs ? wallClockMs() : QDateTime::currentMSecsSinceEpoch();
    // Lets a frame through after 16 ms at the earliest: after one at 1000, 1010 is skipped and
    // 1016 passes. An earlier time such as 900 passes as well, so a clock that was set back
    // doesn't freeze the waveform.
    if (lastWaveformFrameMs >= 0 && now >= lastWaveformFrameMs && now - lastWaveformFrameMs < 16)
        return;
    lastWaveformFrameMs = now;
    double rate = 0.0;
    try {
        // A rate of 0 covers a missing device, an idle engine and a failed call, and then nothing
        // is fed.
        rate = startsDevices && !deviceless && engine::isProcessing() ? engine::sampleRate() : 0.0;
    } catch (...) {
    }
    if (rate > 0.0)
        overview->feedFromEngine(now, rate);
}

// A channel out of range, or no mixer, counts as not muted, so updateSongSamplerNotes still plays
// its notes.
bool MainWindow::channelMuted(int channel) const
{
    return channel >= 0 && channel < 128 && mixerViewWidget && mixerViewWidget->isStripMuted(channel);
}

void MainWindow::applySlowPluginSwitch()
{
    std::optional<QString> value;
    if (slowPluginSwitch) {
        value = slowPluginSwitch();
    } else {
        // Read once per process.
        static const std::optional<QString> fromEnvironment = []() -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet("MORVELLAN_DEBUG_SLOW_PLUGIN"))
                return std::nullopt;
            return qEnvironmentVariable("MORVELLAN_DEBUG_SLOW_PLUGIN");
        }();
        value = fromEnvironment;
    }
    // No value leaves the present setting alone, unlike a value that matches no plug-in.
    if (!value)
        return;
    const heartbeat::SlowPlugin wanted = heartbeat::parseSlowPlugin(*value);
    // With no match, id 0 and delay 0 are still sent on below, replacing what an earlier call set.
    std::int32_t id = 0;
    int delay = 0;
    for (const auto& [pid, name] : enginePluginNames ? enginePluginNames() : listEnginePlugins())
        if (name.contains(wanted.name, Qt::CaseInsensitive)) {
            id = pid;
            delay = wanted.delayMs;
            break;
        }
    if (setDebugSlowPlugin)
        setDebugSlowPlugin(id, delay);
    else
        engine::setDebugSlowPlugin(id, delay);
}

void MainWindow::noticeInputFallback(const HeartbeatReading& reading)
{
    if (reading.fallbackInputs <= 2 || headless)
        return;
    // One notice per device generation: the tick keeps bringing the same reading, and the message
    // should not come back until the device was opened anew.
    if (inputNoticeGeneration && *inputNoticeGeneration == reading.generation)
        return;
    inputNoticeGeneration = reading.generation;
    showTopStatus(QStringLiteral("Your interface opened with only 2 of its %1 inputs.").arg(reading.fallbackInputs),
                  QStringLiteral("Try again"),
                  [this] { rebuildAudioDevice(QStringLiteral("Opening the audio interface again")); }, 12000);
}

void MainWindow::takeEditorKeys()
{
    // Takes one key from the first process that has one waiting, and returns false once none has.
    auto pop = [this](std::uint32_t& key) {
        if (popEditorKey)
            return popEditorKey(key);
        if (!startsDevices || deviceless)
            return false;
        for (morvellan::plugins::Vst2OopProcess* process : morvellan::plugins::vst2Processes())
            if (process && process->popForwardedKey(key))
                return true;
        return false;
    };
    // Each host keeps at most 64 keys, so one tick takes no more than all of them.
    std::uint32_t key = 0;
    // The limit of 576 keys keeps one tick from running on while new keys arrive. Keys other than
    // 32 are taken out and dropped.
    for (int taken = 0; taken < 9 * 64 && pop(key); ++taken)
        if (key == 32)
            toggleSpacebarPlayback();
}

void MainWindow::applyPendingScroll()
{
    if (!timeline || (trackpadDx == 0.0 && trackpadDy == 0.0))
        return;
    // Reading and clearing in one step means the next tick gets only what is gathered from now on.
    const double dx = std::exchange(trackpadDx, 0.0);
    const double dy = std::exchange(trackpadDy, 0.0);
    lastScrollMs = heartbeatClockMs ? heartbeatClockMs() : QDateTime::currentMSecsSinceEpoch();
    auto scroll = [](QScrollBar* bar, double delta, double& carry) {
        if (!bar || delta == 0.0)
            return;
        // Scroll bars move in whole units, so the fraction is carried over: two deltas of 0.6 move
        // by 0 and then by 1, leaving 0.2. Truncation goes toward zero, so scrolling back works
        // the same way. Each axis has its own carry.
        carry += delta;
        const double whole = std::trunc(carry);
        carry -= whole;
        if (whole != 0.0)
            bar->setValue(bar->value() + int(whole));
    };
    scroll(timelineVerticalBar(), dy, trackpadCarryY);
    scroll(timelineHorizontalBar(), dx, trackpadCarryX);
}
