/*
 * Paints an output meter cell: two segmented bars in the left half, and the peak text above an
 * output or clip label in the right half.
 */
#include "ui/mainwindow/StatusOutputCell.h"

#include <QElapsedTimer>
#include <QPainter>

StatusOutputCell::StatusOutputCell(QWidget* parent) : QWidget(parent)
{
    // The static timer is shared by all cells and starts on the first call, so readings count
    // milliseconds from then.
    clock = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return std::int64_t(timer.elapsed());
    };
}

void StatusOutputCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int n = segmentCount();
    const int barWidth = std::max(1, width() / 2);
    // With a height of 20 each bar is 9 high and the second starts at 9 + 2 = 11, so the pair just
    // fits.
    const int barHeight = std::max(1, height() / 2 - 1);
    const double segment = double(barWidth) / n;
    for (int bar = 0; bar < 2; ++bar) {
        const int lit = bar == 0 ? leftLit : rightLit;
        for (int i = 0; i < n; ++i)
            p.fillRect(QRectF(i * segment, bar * (barHeight + 2), segment - 1, barHeight),
                       i < lit ? QColor(80, 200, 120) : QColor(60, 60, 60));
    }
    QFont font = p.font();
    font.setPixelSize(std::max(7, height() / 2 - 2));
    p.setFont(font);
    const QRect text(barWidth + 4, 0, width() - barWidth - 4, height());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text.adjusted(0, 0, 0, -height() / 2), Qt::AlignVCenter | Qt::AlignLeft,
               peakText.isEmpty() ? QStringLiteral("-inf") : peakText);
    // The pen turns red only after the peak text is drawn, so just the lower label changes colour.
    if (clipped)
        p.setPen(QColor(230, 70, 60));
    p.drawText(text.adjusted(0, height() / 2, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               clipped ? QStringLiteral("Clipped") : QStringLiteral("Output"));
}
