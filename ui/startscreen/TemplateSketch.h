#pragma once
// The pictures of template cards: a miniature arrangement of what a template
// creates (ruler, track headers, clips, playhead), drawn flat for the compact
// cards and turned away in perspective for the full cards, cached in the
// process pixmap cache by picture key, theme, size and pixel ratio.
// [[ gui_thread ]] unless noted.

#include "model/ProjectState.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
#include <functional>

namespace startpage {

struct PreviewTrack
{
    QString name;
    QColor colour; // invalid: none
    bool armed = false;
};

struct PreviewClip
{
    int row = 0;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    bool isPattern = false;
    QString name;
};

struct PreviewSketch
{
    QList<PreviewTrack> rows;
    QList<PreviewClip> clips;
    double barBeats = 4.0;
    int visibleBars = 8;
};

/** The sketch of what the state holds in `rows` rows. [[ any_thread ]] */
PreviewSketch buildPreviewSketch(const morvellan::ProjectState& state, int rows);
/** Fills `background` and lays the sketch out in `layout`. */
void paintPreviewSketch(QPainter& painter, const QRectF& background, const QRectF& layout, const PreviewSketch& sketch);
/** The fixed sample arrangement of the import card. */
const PreviewSketch& importSampleSketch();

/** The largest upright part of a flat picture of `flat` size that stays
    inside a card picture of `card` size after the perspective warp. */
QRectF tiltVisibleSourceRect(const QSize& flat, const QSize& card);

/** The theme's name and its lane and accent colours. */
QString pictureThemeKey();

/** The compact card's flat picture; `paint` draws into (0, 0, size). */
QPixmap templateRowPicture(const QString& pictureKey, const QSize& size, double ratio,
                           const std::function<void(QPainter&, const QRectF&)>& paint);
/** The full card's picture: the sketch drawn slightly larger than the card
    and warped to it; `paint` gets the background and the layout rectangle. */
QPixmap templateTiltedPicture(const QString& pictureKey, const QSize& size, double ratio,
                              const std::function<void(QPainter&, const QRectF&, const QRectF&)>& paint);

/** The state a template card stands for: a built-in's own tracks with the
    tempo and metre, or the user template's read state. [[ any_thread ]] */
morvellan::ProjectState builtInTemplateState(const QString& id, double tempo, int numerator, int denominator);

} // namespace startpage
