/*
 * Paints the output level as two bars of segments growing up and down from a middle line, with a
 * clip bar and the peak text beside them, and turns a press into clearing the clip latch. Painting
 * only reads the lit counts, the latch, the peak text and the mode, so a change to them shows
 * after the next update.
 */
#include "ui/mainwindow/header/StatusOutputCell.h"

#include "ui/mainwindow/plugins/OutputMeterFeeds.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

StatusOutputCell::StatusOutputCell(QWidget* parent) : QWidget(parent)
{
    clock = [] {
        // The timer is static, so cells that keep this default clock share one time base, which
        // starts at the first call.
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return std::int64_t(timer.elapsed());
    };
}

void StatusOutputCell::mousePressEvent(QMouseEvent* event)
{
    // The callback runs while the latch is still set. Without a lit latch or a callback the press
    // is ignored and passes on to the parent widget.
    if (clipped && onClick) {
        onClick();
        clipped = false;
        update();
        event->accept();
        return;
    }
    event->ignore();
}

void StatusOutputCell::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool c = mode == 2;
    const int n = segmentCount();
    const double x0 = c ? 4 : 10;
    const double y0 = c ? height() / 2.0 : 46;
    const double H = c ? 7 : 11;
    const double zeroDb = meterUnit(1.0), minusSix = meterUnit(0.5011872);
    for (int i = 0; i < n; ++i) {
        // The zone colour is chosen at the segment's centre: in the compact form the first one is
        // tested at 0.5 / 20 = 0.025.
        const double f = (i + 0.5) / n;
        const QColor zone = pal[f > zeroDb ? PaletteRole::meterHigh
                                           : (f > minusSix ? PaletteRole::meterMid : PaletteRole::meterLow)];
        // Heights rise from 2 px to H + 2, so 2 to 9 px in the compact form and 2 to 13 px in the
        // full one.
        const double h = std::round(double(i) / std::max(n - 1, 1) * H) + 2;
        const double x = x0 + 3 * i;
        p.fillRect(QRectF(x, y0 - h, 2, h), i < leftLit ? zone : pal[PaletteRole::meterGhost]);
        p.fillRect(QRectF(x, y0 + 1, 2, h), i < rightLit ? zone : pal[PaletteRole::meterGhost]);
    }
    // The bar stands 2 px past the last segment: compact segments end at 4 + 57 + 2 = 63, full
    // ones at 10 + 129 + 2 = 141.
    p.fillRect(QRectF(c ? 65 : 143, y0 - (c ? 9 : 13), 3, c ? 19 : 27),
               pal[clipped ? PaletteRole::meterHigh : PaletteRole::meterGhost]);
    p.setFont(makeUiFont(c ? 11 : 15, 500, false));
    p.setPen(pal[clipped ? PaletteRole::meterHigh
                         : (peakText.isEmpty() ? PaletteRole::textMuted : PaletteRole::textStandard)]);
    const QRectF textRect = c ? QRectF(73, 0, width() - 75, height()) : QRectF(151, 34, width() - 153, 24);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, peakText.isEmpty() ? QStringLiteral("-inf") : peakText);
    if (c)
        return;
    const QRectF captionRect(10, 8, width() - 20, 16);
    p.setFont(makeUiFont(11, 400, false));
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Output"));
    if (clipped) {
        p.setPen(pal[PaletteRole::meterHigh]);
        p.drawText(captionRect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Clipped"));
    }
}
