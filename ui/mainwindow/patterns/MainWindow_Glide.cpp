// The playhead glides: an animation for a seek the user asked for, and the
// frame-driven glide that steps with the change listeners; both seek the
// engine when they end.
#include "ui/mainwindow/MainWindow.h"

#include "engine/transport/TransportControl.h"
#include "ui/theme/UiPrefs.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

// Moves the playhead smoothly to a new position and seeks the engine once the move ends. One path
// is a Qt animation, the other is advanced from the change listener against a clock restarted for
// each glide. Both paths keep their own pending target, and performGlideSeek empties it before
// seeking, so a target is sought once and a negative one means no seek.
void MainWindow::performGlideSeek(double& target)
{
    if (target < 0)
        return;
    const double seconds = std::exchange(target, -1.0);
    try {
        if (seekEngine)
            seekEngine(seconds);
        else
            engine::seekSeconds(seconds);
    } catch (...) {
    }
    lastSoughtSeconds = seconds;
}

void MainWindow::setupPlayheadGlides()
{
    playheadGlide = new QVariantAnimation(this);
    setNaturalDuration(playheadGlide, 240);
    playheadGlide->setEasingCurve(QEasingCurve::OutCubic);
    connect(playheadGlide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { playheadSeconds = std::max(0.0, v.toDouble()); });
    connect(playheadGlide, &QVariantAnimation::finished, this, [this] { performGlideSeek(glideSeekTarget); });
    glideClock.start();
    registerChangeListener(this, [this] { stepFrameGlide(); });
}

void MainWindow::startFrameGlide(double from, double to, int durationMs, double seekTarget)
{
    frameGlideActive = true;
    frameGlideStart = from;
    frameGlideEnd = to;
    frameGlideMs = durationMs;
    frameGlideSeekTarget = seekTarget;
    glideClock.restart();
}

void MainWindow::stepFrameGlide()
{
    if (!frameGlideActive)
        return;
    // At least 1 ms, so a zero duration cannot divide by zero.
    const int duration = frameGlideMs < 2 ? 1 : frameGlideMs;
    const double t = std::min(1.0, double(glideClock.elapsed()) / duration);
    // With panel animation off p is 1 at once, so the first step lands on the end and seeks.
    const double p = uiprefs::current().animatePanels ? std::max(t, 0.0) : 1.0;
    // Ease-out cubic: from 2 to 10 at p = 0.5 gives 2 + 0.875 * 8 = 9. During a ruler scrub the
    // playhead is left alone while the clock runs on.
    if (!rulerScrubbing)
        playheadSeconds = frameGlideStart + (1.0 - std::pow(1.0 - p, 3)) * (frameGlideEnd - frameGlideStart);
    if (p >= 1.0) {
        frameGlideActive = false;
        performGlideSeek(frameGlideSeekTarget);
    }
}
