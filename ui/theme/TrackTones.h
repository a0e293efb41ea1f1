#pragma once
// The tones painters derive from a track colour, worked out in OKLCH and
// steered by the theme's eighteen clip tone numbers; cached per colour.

#include "ui/theme/ThemePalette.h"

#include <QColor>

#include <array>

struct Oklch
{
    double l = 0.0; // 0..1
    double c = 0.0; // chroma, 0 and up
    double h = 0.0; // degrees, 0 to below 360
};

Oklch oklchFromRgb(const QColor& rgb);
/** OKLab to linear sRGB channels (outside 0..1 when the colour is outside sRGB). */
void linearFromOklab(double L, double a, double b, double& r, double& g, double& bl);
/** An opaque colour inside sRGB: chroma is given up (x 0.97, at most 80 tries) until it fits. */
QColor rgbFromOklch(double lightness, double chroma, double hue);

struct ClipTones
{
    QColor body, band, content, nameOnBand, barLine, selectedBody, selection, nameOnSelection, bodyCopy;
    QColor mutedBody, mutedBand, mutedContent, mutedName, mutedBarLine, mapBlock, bandCopy;
    bool bandIsLight = false;
    bool selectionIsLight = false;
    bool mutedBandIsLight = false;
};

ClipTones deriveClipTones(const QColor& colour, const std::array<float, kClipToneCount>& numbers,
                          const QColor& selection);
/** The tones of a colour (alpha ignored) under the current palette. [[ gui_thread ]] */
ClipTones clipToneFor(const QColor& colour);
/** Grows whenever the palette's clip tone numbers or its selection colour change; pictures
    drawn from tones key on it. [[ gui_thread ]] */
quint64 clipToneGeneration();
/** Entries held now (emptied before passing 4097). */
int clipToneCacheSize();
