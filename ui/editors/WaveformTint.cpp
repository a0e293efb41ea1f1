/*
 * Lifts dark colours in HSL space to one fixed lightness, capping saturation and keeping hue and
 * alpha.
 */
#include "ui/editors/WaveformTint.h"

#include <algorithm>

QColor waveformTint(const QColor& colour)
{
    if (!colour.isValid())
        return colour;
    const QColor hsl = colour.toHsl();
    if (hsl.lightnessF() >= 0.58f)
        return colour;
    return QColor::fromHslF(hsl.hslHueF(), std::min(hsl.hslSaturationF(), 0.5f), 0.72f, hsl.alphaF());
}
