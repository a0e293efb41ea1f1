// The count-in: bars counted on an 8 ms precise timer before an action runs,
// the metronome it switches on for the count only, and the still-engine guard.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/transport/TransportControl.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "ui/timeline/TimelineView.h"

#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A count-in whose engine position stays still this long is cancelled.
constexpr qint64 kStillLimitMs = 2000;

void countInClick(MainWindow& w, bool on)
{
    if (w.setCountInClick)
        w.setCountInClick(on);
    else
        engine::setMetronomeEnabled(on);
}

// Without a timeline the song tempo is taken as constant: 3 s at 120 BPM is beat 6.
// secondsAtBeat() is the inverse, and both hold the tempo to at least 1 to keep the division
// valid.
double beatAt(const MainWindow& w, double seconds)
{
    if (w.timeline)
        return w.timeline->tempoMap().beatsAt(seconds);
    return seconds * std::max(w.songTempo, 1.0) / 60.0;
}

double secondsAtBeat(const MainWindow& w, double beats)
{
    if (w.timeline)
        return w.timeline->tempoMap().secondsAt(beats);
    return beats * 60.0 / std::max(w.songTempo, 1.0);
}

MeterMap meterOf(const MainWindow& w)
{
    return w.timeline ? w.timeline->meterMap() : MeterMap {};
}

// Shared by the normal end and the cancel. The click is switched off only if the count-in switched
// it on, so the user's own metronome setting survives. The pending action is left for the caller
// to run or drop.
void endCountIn(MainWindow& w)
{
    if (w.countInTimer)
        w.countInTimer->stop();
    w.countInBarsLeft = 0;
    if (w.countInForcedClick) {
        countInClick(w, false);
        w.countInForcedClick = false;
    }
}

} // namespace

// Rolls the song back by the set number of bars, plays up to the start of the current bar and runs
// the action there. With no bars set, the action runs at once and the transport is not touched.
void MainWindow::startCountInThen(std::function<void()> beginCapture)
{
    if (!beginCapture)
        return;
    const int bars = settingslimit::countInBars(app::openNativeSettings()->value(settingskey::countInBars, 1).toInt());
    if (bars == 0) {
        beginCapture();
        return;
    }
    countInAction = std::move(beginCapture);
    countInBarsLeft = bars;
    countInForcedClick = false;
    if (app::openNativeSettings()->value(settingskey::countInForceClick, true).toBool() && !metronomeOn) {
        countInForcedClick = true;
        countInClick(*this, true);
    }
    const MeterMap meter = meterOf(*this);
    const double p = std::max(transportCalls.positionSeconds(), 0.0);
    // The target is the start of the bar holding the position. In 4/4 at 120 BPM, 9 s is beat 18,
    // so the target is beat 16 at 8 s, and two bars of count start at 4 s. The small addition
    // stops rounding just below a bar line from choosing the bar before.
    const BarInfo target = meter.barAt(beatAt(*this, p) + 1e-6);
    const double targetSeconds = secondsAtBeat(*this, target.startBeats);
    const BarInfo start = meter.barBounds(target.number - bars);
    const double startSeconds = std::max(secondsAtBeat(*this, start.startBeats), 0.0);
    try {
        engine::setSongEndSeconds(86400.0);
    } catch (...) {
    }
    songPlayFromSeconds = startSeconds;
    try {
        transportCalls.seek(startSeconds);
        // Set only after the seek returns, so a seek that throws leaves the previous value.
        transportcalls::lastSeekSeconds = startSeconds;
    } catch (...) {
    }
    if (!transportCalls.isPlaying())
        play();
    if (!countInTimer) {
        countInTimer = new QTimer(this);
        countInTimer->setTimerType(Qt::PreciseTimer);
        countInTimer->setInterval(8);
    }
    // The timer is reused, so the previous count's handler must go or both would run.
    countInTimer->disconnect();
    // True at once when there is no lead-in, as at the song's start; the handler would otherwise
    // wait for a position before the target that never comes.
    auto begun = std::make_shared<bool>(targetSeconds - startSeconds <= 1e-4);
    auto still = std::make_shared<std::pair<double, QElapsedTimer>>(transportCalls.positionSeconds(), QElapsedTimer());
    still->second.start();
    const std::int64_t targetBar = target.number;
    connect(countInTimer, &QTimer::timeout, this, [this, targetSeconds, targetBar, begun, still] {
        const double pos = transportCalls.positionSeconds();
        // A position that moves restarts the stall clock; one that stands still for two seconds
        // cancels the count.
        if (pos != still->first) {
            still->first = pos;
            still->second.restart();
        } else if (still->second.elapsed() >= kStillLimitMs) {
            cancelCountIn();
            setTransportStatus(QStringLiteral("Count-in cancelled"));
            return;
        }
        const double d = targetSeconds - pos;
        // Just after the seek the engine may still report the old position, which lies at or past
        // the target. The count cannot end until a position before the target has been seen.
        if (!*begun && d <= 0)
            return;
        if (d > 0) {
            *begun = true;
            const BarInfo bar = meterOf(*this).barAt(beatAt(*this, std::max(pos, 0.0)));
            // With the target at bar 5, bar 3 shows 2 and bar 4 shows 1.
            const int left = int(std::max<std::int64_t>(targetBar - bar.number, 1));
            if (left != countInBarsLeft) {
                countInBarsLeft = left;
                setTransportStatus(QStringLiteral("Count-in... %1").arg(left));
            }
            return;
        }
        endCountIn(*this);
        // The action is moved out after the count has been shut down, so it can start another
        // count-in without its state being cleared afterwards.
        std::function<void()> action = std::exchange(countInAction, nullptr);
        if (action)
            action();
    });
    setTransportStatus(QStringLiteral("Count-in... %1").arg(bars));
    countInTimer->start();
}

// Drops the action without running it. The transport is not stopped here.
void MainWindow::cancelCountIn()
{
    endCountIn(*this);
    countInAction = nullptr;
}
