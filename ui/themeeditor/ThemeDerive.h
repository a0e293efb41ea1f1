#pragma once

// The theme editor's colour maths: OKLCH colours, a palette derived from a
// few choices, the choices that reproduce a palette, and the readability
// rules. GUI thread only (palettes are plain values).

#include "ui/settings/ThemeFiles.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/TrackTones.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

/** OKLCH (hue in degrees) to sRGB; the chroma shrinks by 0.92 (at most 40 times)
    while a linear channel lies outside -0.001 to 1.001. */
QColor oklchColor(double lightness, double chroma, double hueDegrees, int alpha);

Oklch toOklch(const QColor& colour);

/** The choices that reproduce the palette's look against the reference. */
themederive::Seeds deriveSeeds(const ThemePalette& reference, const ThemePalette& palette);

/** The palette the choices make of the reference; the status colours (mute,
    solo, arm, danger, warning, meters) stay the reference's. */
ThemePalette derivePalette(const ThemePalette& reference, const themederive::Seeds& seeds,
                           const QList<QColor>& trackColours);

namespace themecheck {

struct Warning
{
    PaletteRole text;
    PaletteRole background;
    double minimum = 0;
    QString message;
};

/** WCAG contrast ratio of two colours. */
double contrastRatio(const QColor& a, const QColor& b);

/** The first of the seven readability rules that fails, or none. */
std::optional<Warning> contrastWarnings(const ThemePalette& palette);

} // namespace themecheck
