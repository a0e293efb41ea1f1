/*
 * Shows a small popup with the palette colours in rows of eight and a row below that opens a
 * colour dialog. Painting, hover and clicks share the same rectangle helpers, so what is drawn and
 * what reacts stay aligned. The hovered entry is kept as a swatch index or kCustomRow, and a
 * choice leaves through colorChosen. A mouse press ends the popup, whether or not it picked a
 * colour.
 */
#include "ui/timeline/TrackColorPopup.h"

#include "model/MarkerState.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/FrameDialogs.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

TrackColorPopup::TrackColorPopup(const QColor& current, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , color(current)
{
    // Closing destroys the popup, so it must be created on the heap and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    setFixedSize(sizeFor(int(markers::paletteColors().size())));
}

QSize TrackColorPopup::sizeFor(int n)
{
    // Ten colours give 8 columns and 2 rows, so 218 x 92 pixels. The extra 40 in height leaves
    // room for the custom row.
    const int columns = std::max(1, std::min(n, 8));
    const int rows = (n + 7) / 8;
    return QSize(columns * 26 + 10, rows * 26 + 40);
}

// Cells are 26 pixels apart but swatches are 20 wide, so the gaps between them hit nothing. Index
// 9 starts at (34, 34).
QRect TrackColorPopup::swatchRect(int i) { return QRect((i % 8) * 26 + 8, (i / 8) * 26 + 8, 20, 20); }

// Measured from the bottom edge, so it relies on the size set in the constructor.
QRect TrackColorPopup::customRow() const { return QRect(8, height() - 32, width() - 16, 24); }

int TrackColorPopup::swatchAt(const QPoint& pos) const
{
    const int n = int(markers::paletteColors().size());
    for (int i = 0; i < n; ++i)
        if (swatchRect(i).contains(pos))
            return i;
    return -1;
}

void TrackColorPopup::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    const QList<QColor>& colours = markers::paletteColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal[PaletteRole::border], 1));
    p.setBrush(pal[PaletteRole::surfaceRaised]);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    bool known = false;
    for (int i = 0; i < colours.size(); ++i) {
        const QRect r = swatchRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawRect(r);
        // rgb() leaves out alpha, so a translucent colour still matches its palette entry.
        const bool current = color.isValid() && colours[i].rgb() == color.rgb();
        known = known || current;
        if (hovered == i || current) {
            // The current colour keeps its bright ring even under the mouse; the accent ring marks
            // other hovered swatches.
            p.setPen(QPen(hovered == i && !current ? pal[PaletteRole::accent] : pal[PaletteRole::textBright], 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }
    const QRect row = customRow();
    QColor plate = hovered == kCustomRow ? pal[PaletteRole::accent] : pal[PaletteRole::textStandard];
    plate.setAlpha(hovered == kCustomRow ? 60 : 18);
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(row, 4, 4);
    int textX = row.left() + 8;
    // A colour that is not in the palette has no swatch to ring, so it is shown as a small square
    // here and the text moves right.
    if (color.isValid() && !known) {
        const QRectF square(row.left() + 6, row.center().y() - 6, 12, 12);
        p.setBrush(color);
        p.setPen(QPen(pal[PaletteRole::textBright], 1.5));
        p.drawRect(square.adjusted(-1, -1, 1, 1));
        p.setPen(Qt::NoPen);
        p.drawRect(square);
        textX = int(square.right()) + 8;
    }
    p.setPen(hovered == kCustomRow ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
    p.drawText(QRect(textX, row.top(), row.right() - textX - 6, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Custom colour..."));
}

void TrackColorPopup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    int h = swatchAt(pos);
    if (h < 0 && customRow().contains(pos))
        h = kCustomRow;
    // Repaints when the hovered entry changes, not on every mouse move.
    if (h != hovered) {
        hovered = h;
        update();
    }
}

void TrackColorPopup::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QList<QColor>& colours = markers::paletteColors();
    // The popup can be destroyed while the dialog is open or by a slot of colorChosen, so self is
    // checked before members are used again.
    QPointer<TrackColorPopup> self(this);
    if (customRow().contains(pos)) {
        // Hidden rather than closed, because closing would delete the popup before the dialog has
        // returned its colour.
        hide();
        const QColor start = color.isValid() ? color : colours.isEmpty() ? QColor() : colours.first();
        // The dialog belongs to the parent's window, not to the popup, so it does not depend on
        // the popup's lifetime.
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QColorDialog dialog(start, owner);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setWindowTitle(QStringLiteral("Track Colour"));
        const int result = framedlg::exec(dialog);
        const QColor picked = dialog.currentColor();
        if (self && result == QDialog::Accepted && picked.isValid())
            emit colorChosen(picked);
    } else {
        const int i = swatchAt(pos);
        if (i >= 0)
            emit colorChosen(colours[i]);
    }
    if (self)
        close();
}
