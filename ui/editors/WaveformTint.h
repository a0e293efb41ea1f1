#pragma once
// The waveform colour drawn over a clip of a given colour.

#include <QColor>

/** A dark colour (lightness below 0.58) lightens to HSL(hue, at most 0.5, 0.72);
    other colours stay; an invalid colour stays invalid. */
QColor waveformTint(const QColor& colour);
