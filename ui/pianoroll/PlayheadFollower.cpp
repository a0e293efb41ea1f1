/*
 * Computes one scroll bar value per tick from the playhead and the state left by the previous
 * tick. lastSetValue is the bar's value as last seen here; a difference on the next tick reveals a
 * scroll by someone else. easedOffset is the playhead's distance from the viewport's left edge,
 * and a negative value means no ease is running.
 */
#include "ui/pianoroll/PlayheadFollower.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

void PlayheadFollower::reset()
{
    holdUntilMs = 0;
    easedOffset = -1.0;
    lastPlayheadX = -1.0;
}

void PlayheadFollower::follow(QScrollBar* bar, const Tick& tick)
{
    if (!bar)
        return;
    const double w = tick.viewportWidth;
    const double x = tick.playheadX;
    if (w <= 1 || x < 0)
        return;
    const qint64 now = tick.nowMs;
    const qint64 dt = now - lastTickMs;
    lastTickMs = now;
    if (dt >= 251) {
        easedOffset = -1.0;
        holdUntilMs = 0;
    }
    const double pps = tick.pixelsPerStep;
    // Zooming moves the playhead's pixel position, so it must not pass for a loop wrap or a user's
    // scroll.
    const bool sameZoom = std::abs(pps - lastPixelsPerStep) * 1e12 <= std::min(std::abs(pps), std::abs(lastPixelsPerStep))
        || pps == lastPixelsPerStep;
    lastPixelsPerStep = pps;
    const bool wrapped = lastPlayheadX >= 0 && x < lastPlayheadX - 2 && sameZoom;
    lastPlayheadX = x;
    if (easedOffset >= 0 && sameZoom && bar->value() != lastSetValue) {
        easedOffset = -1.0;
        holdUntilMs = now + 1500;
    }
    if (now < holdUntilMs) {
        if (bar->value() != lastSetValue || tick.mouseHeld)
            holdUntilMs = now + 1500;
        lastSetValue = bar->value();
        return;
    }
    const double m = std::min(0.05 * w, 48.0);
    const double spanWidth = tick.spanEnd - tick.spanStart;
    // The margin is 5 % of the width, at most 48: a viewport of 800 has 40 on each side and fits
    // spans up to 720.
    if (w - 2 * m >= spanWidth) {
        const int value = bar->value();
        if (x < value || x > value + w)
            bar->setValue(std::clamp(int(std::lround(tick.spanStart - m)), bar->minimum(), bar->maximum()));
        easedOffset = -1.0;
    } else {
        const double step = std::min(dt / 1000.0, 0.1);
        if (easedOffset < 0 || wrapped)
            easedOffset = std::clamp(x - bar->value(), 0.0, w);
        // Exponential approach with a 0.16 s time constant: a 16 ms tick covers about 9.5 % of the
        // remaining distance.
        easedOffset += (1.0 - std::exp(-std::max(step, 0.001) / 0.16)) * (w / 2 - easedOffset);
        if (std::abs(easedOffset - w / 2) <= 0.5)
            easedOffset = w / 2;
        const int target = std::clamp(int(std::lround(x - easedOffset)), bar->minimum(), bar->maximum());
        if (target != bar->value())
            bar->setValue(target);
    }
    lastSetValue = bar->value();
}
