#pragma once

// The picture of a window layout: a header band, the main splitter's panes in
// their order and widths and the drawers open below them, each a miniature of
// its panel in the current theme's colours. Nothing is cached: every paint
// recomputes the regions from the record and reads the palette.

#include "ui/theme/LayoutIO.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;
struct ThemePalette;

struct LayoutPictureGeometry
{
    QRectF header, stage, assets, trackHeaders, timeline, browser, pianoRoll, mixer, stepSequencer;
};

/** The regions of the picture of `state` in `rect`. */
LayoutPictureGeometry layoutPictureGeometry(const LayoutIO::State& state, const QRectF& rect);

/** The whole picture, clipped to its rounded rectangle. */
void paintLayoutPicture(QPainter& p, const QRectF& rect, const LayoutPictureGeometry& g, double s, double radius);

void paintTimelinePicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintTrackHeadersPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);
void paintStepSequencerPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal);

/** The palette's track colour i (repeating), else a golden-ratio hue. */
QColor pictureTrackColour(const ThemePalette& pal, int i);

namespace morvellan::ui {

/** A layout's picture as a widget. */
class LayoutOfferPicture : public QWidget
{
public:
    LayoutOfferPicture(const LayoutIO::State& state, QWidget* parent = nullptr);
    ~LayoutOfferPicture() override;
    LayoutIO::State state;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvellan::ui
