/*
 * Turns the note levels into lit keys with applyLevels and lets released ones fade with decay,
 * both counting visible changes so that a reader can tell when the keys have moved on.
 */
#include "ui/mainwindow/transport/KeyGlowModel.h"

#include <algorithm>

void KeyGlowModel::clearLevels() { levels.fill(0); }

void KeyGlowModel::applyLevels()
{
    for (int i = 0; i < 128; ++i) {
        Key& k = keys[i];
        const Key before = k;
        if (levels[i] > 0) {
            k.flags |= 1;
            k.glow = 1.0f;
            k.peak = std::max(k.peak, std::min(levels[i], 127));
        } else {
            k.flags &= ~1;
        }
        if (k.flags != before.flags || k.glow != before.glow || k.peak != before.peak)
            ++changeCounter;
    }
}

void KeyGlowModel::decay(std::int64_t nowMs)
{
    const std::int64_t dt = nowMs - lastUpdate;
    const bool first = lastUpdate == 0;
    lastUpdate = nowMs;
    if (first || dt <= 0)
        return;
    // An 85 ms step takes off half the glow. A key keeps its highest velocity until the glow
    // reaches 0, so a new press during the fade cannot lower it.
    const float step = static_cast<float>(std::min<std::int64_t>(dt, 260)) / 170.0f;
    for (Key& k : keys) {
        if (k.flags != 0) {
            k.glow = 1.0f;
            continue;
        }
        if (k.glow <= 0.0f)
            continue;
        k.glow -= step;
        if (k.glow <= 0.0f) {
            k.glow = 0.0f;
            k.peak = 0;
        }
        ++changeCounter;
    }
}

KeyGlowModel& KeyGlowModel::instance()
{
    static KeyGlowModel model;
    return model;
}
