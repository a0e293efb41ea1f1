/*
 * Draws two lists of notes next to each other as small piano rolls, with an arrow from the first
 * to the second. setNotes replaces the notes and the time window together and asks for a repaint.
 * Painting then works out one pitch range from both lists and hands it to each half, so a note has
 * the same height on either side and a transposition shows as a shift.
 */
#include "ui/editors/midifx/MidiFxPreview.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace midifxui {

Preview::Preview(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(74);
}

void Preview::setNotes(std::vector<midifx::Note> written, std::vector<midifx::Note> played, double windowStart,
                     double windowLength, double beat)
{
    m_written = std::move(written);
    m_played = std::move(played);
    m_windowStart = windowStart;
    m_windowLength = windowLength;
    m_beat = beat;
    QWidget::update();
}

// A note counts when part of it lies inside the window. One that ends exactly at the start or
// begins exactly at the end does not.
bool Preview::inWindow(const midifx::Note& n) const
{
    return n.start + n.length > m_windowStart && n.start < m_windowStart + m_windowLength;
}

// Takes both lists into account and falls back to 60..72 when the window is empty. A narrow range
// is widened to 12 about its middle: 60..64 becomes 56..68.
std::pair<int, int> Preview::pitchRange() const
{
    int lo = 0, hi = 0;
    bool any = false;
    for (const auto* list : { &m_written, &m_played })
        for (const midifx::Note& n : *list)
            if (inWindow(n)) {
                lo = any ? std::min(lo, n.pitch) : n.pitch;
                hi = any ? std::max(hi, n.pitch) : n.pitch;
                any = true;
            }
    if (!any)
        return { 60, 72 };
    if (hi - lo < 12) {
        lo -= (12 - (hi - lo)) / 2;
        hi = lo + 12;
    }
    return { lo, hi };
}

QList<int> Preview::beatLines(double left, double width) const
{
    QList<int> xs;
    if (m_beat <= 0.0 || m_windowLength <= 0.0)
        return xs;
    // Starts one beat in, as the left edge needs no line, and the small margin drops a line that
    // would fall on the right edge. A beat of 4 in a window of 16 gives lines at 4, 8 and 12.
    for (double t = m_beat; t < m_windowLength - 0.000001; t += m_beat)
        xs.append(int(std::floor(left + width * t / m_windowLength)));
    return xs;
}

void Preview::paintHalf(QPainter& p, double x, const QString& label, const std::vector<midifx::Note>& notes,
                        const QColor& colour, bool strong, int lo, int hi) const
{
    const ThemePalette& pal = currentPalette();
    const double half = (width() - 26) * 0.5;
    p.setFont(makeUiFont(10, strong ? 500 : 400, true));
    p.setPen(strong ? blendColor(pal[PaletteRole::accent], pal[PaletteRole::textBright], 0.45)
                    : pal[PaletteRole::textSecondary]);
    p.drawText(QRectF(x, 4, half - 12, 14), Qt::AlignLeft | Qt::AlignVCenter, label);

    const QRectF area(x, 22, half - 14, height() - 29);
    const QColor base = blendColor(pal[PaletteRole::surfaceRaised], pal[PaletteRole::panelBg], 0.75);
    const QColor line = blendColor(base, pal[PaletteRole::border], 0.9);
    // Beat lines are one pixel wide, so smoothing is off for them and on again for the rounded
    // notes.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int lx : beatLines(area.left(), area.width()))
        p.fillRect(QRectF(lx, area.top(), 1, area.height()), line);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Both ends count, so 56..68 has 13 rows.
    const double rows = hi - lo + 1;
    const double rowHeight = std::max(area.height() / rows, 2.0);
    const double h = std::max(std::min(rowHeight, 4.0), 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const midifx::Note& n : notes) {
        const double s = std::max(m_windowStart, n.start);
        const double e = std::min(n.start + n.length, m_windowStart + m_windowLength);
        // Skips notes outside the window. A window without length also ends here for each note,
        // before the division by m_windowLength.
        if (s >= e)
            continue;
        const double left = area.left() + area.width() * (s - m_windowStart) / m_windowLength;
        // One pixel less leaves a gap between adjoining notes, while the minimum of 2 keeps very
        // short ones visible.
        const double w = std::max(area.width() * (e - s) / m_windowLength - 1, 2.0);
        // Pitch lo sits one row above the bottom and hi reaches the top of the area.
        const double top = area.bottom() - area.height() * (n.pitch - lo + 1) / rows;
        p.drawRoundedRect(QRectF(left, top, w, h), 1.2, 1.2);
    }
}

void Preview::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal[PaletteRole::border], 1));
    p.setBrush(blendColor(pal[PaletteRole::surfaceRaised], pal[PaletteRole::panelBg], 0.75));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    const auto [lo, hi] = pitchRange();
    // The same formula as in paintHalf; the two must stay equal. At a width of 226 each half is
    // 100, the arrow runs from 103 to 119 and the second half starts at 129.
    const double half = (width() - 26) * 0.5;
    paintHalf(p, 9, QStringLiteral("Written"), m_written,
              blendColor(pal[PaletteRole::textMuted], pal[PaletteRole::textSecondary], 0.6), false, lo, hi);
    paintHalf(p, half + 29, QStringLiteral("Played"), m_played, pal[PaletteRole::accent], true, lo, hi);

    QPen arrow(pal[PaletteRole::accent], 1.6);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    const double y = height() * 0.5 + 7;
    p.drawLine(QPointF(half + 3, y), QPointF(half + 19, y));
    const QPointF head[] = { { half + 14, y - 5 }, { half + 19, y }, { half + 14, y + 5 } };
    p.drawPolyline(head, 3);
}

} // namespace midifxui
