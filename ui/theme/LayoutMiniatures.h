#pragma once

// Miniatures of the window's regions for the pictures of a layout: the
// header band, the assets pane, the browser, the piano roll and the mixer,
// each drawn inside its region at scale `s` in the palette's colours.

#include <QColor>
#include <QRectF>

class QPainter;
struct ThemePalette;

void paintHeaderPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintAssetsPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintBrowserPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintPianoRollPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintMixerPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);

/** Fills the rectangle when its width and height are both above 0. */
void fillIfNonEmpty(QPainter& p, const QRectF& r, const QColor& colour);
