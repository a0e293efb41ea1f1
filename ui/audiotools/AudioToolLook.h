#pragma once
// The look the audio-tool dialogs share: three looks picked by A2M_DIALOG_LOOK,
// their fonts, a backdrop painted once per size into the dialog's cache, the
// pictograms of musical parts and the Extract MIDI sheets. [[ gui_thread ]]

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace a2xui {

/** 0 plain ("plain"), 2 console ("console"), 1 for anything else or unset. */
int dialogLook();

/** Look 0: the interface font; else Montserrat at the pixel size, vertically
    hinted, whose weight in look 1 titles comes from A2M_TITLE_WEIGHT (300). */
QFont titleFont(int look, bool isTitle, int pixelSize, int weight);

/** Paints the look's backdrop over the widget from the cache, rebuilt when the
    widget's size in device pixels changes. Look 0 paints nothing. */
void paintBackdrop(QWidget* widget, QPixmap& cache, int look);

/** Renders the backdrop of a logical size into `target` (already sized and with
    its device pixel ratio); what paintBackdrop caches. */
void renderBackdrop(QPixmap& target, int look, int width, int height);

/** Part pictograms: 0 keys, 1 guitar, 2 bass, 3 drums, 4 vocals, 5 mix; other kinds paint nothing. */
void paintPartIcon(QPainter* painter, int kind, const QRectF& rect, const QColor& colour);

/** The Extract MIDI dialog's sheet template of a look. */
QString extractSheetTemplate(int look);

/** Dark: the lightness of panelBg below 0.5. */
bool paletteIsDark();

} // namespace a2xui
