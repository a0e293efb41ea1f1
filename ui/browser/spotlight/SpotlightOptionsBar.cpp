// The options bar: the kind selector with its sliding highlight, the Format
// and Maker chips and the Rescan button.
#include "ui/browser/spotlight/SpotlightViews.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace spotlight {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Used for measuring in layoutRects as well as for drawing; the two must agree or the text no
// longer fits its rectangle.
QFont labelFont()
{
    return makeUiFont(12, 400, true);
}

QFont countFont()
{
    return makeUiFont(11, 400, true);
}

QPen outline(const QColor& c)
{
    QPen pen(c, 1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

QPen linePen(const QColor& c)
{
    QPen pen(c, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// qFuzzyCompare is relative, so a tiny difference from 0 would never count as equal. Adding 1 to
// both sides gives it a magnitude to compare against; step relies on this to end the animation.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1)
           && qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
}

} // namespace

// The indexes are those of m_segments and kindIndex: 0, 1, and anything else for "All".
QString kindLabel(int index)
{
    return index == 0 ? QStringLiteral("Effects") : index == 1 ? QStringLiteral("Instruments") : QStringLiteral("All");
}

OptionsBar::OptionsBar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held and the chips would show no
    // hover.
    setMouseTracking(true);
    m_pulse = std::make_unique<Pulse>(this, [this](double dt) { return step(dt); });
}

OptionsBar::~OptionsBar()
{
    // Stops the listener first, because its step lambda captures this.
    m_pulse.reset();
}

// Starts the highlight moving towards the segment of kindIndex; step ends the pulse by itself on
// arrival.
void OptionsBar::kick()
{
    m_pulse->kick();
}

// Works out all hit and paint rectangles from the current texts, counts and size. Painting,
// stepping and the mouse handlers each call it first, so no setter has to invalidate anything. The
// kind selector grows from the left edge, the chips from the right.
void OptionsBar::layoutRects()
{
    const QFontMetricsF f1(labelFont());
    const QFontMetricsF f2(countFont());
    // Centres the 30 px row: a height of 50 leaves 10 above it.
    const double m = (height() - 30) / 2.0;
    double x = 23;
    for (int i = 0; i < 3; ++i) {
        const int count = i == 0 ? effectCount : i == 1 ? instrumentCount : -1;
        // The 34 is 28 of padding plus the 6 px gap paintEvent leaves before the count; "All" has
        // no count and needs only the padding. A 40 px label with a 14 px count gives 88, so the
        // next segment starts at 23 + 88 = 111.
        const double b = count >= 0 ? f2.horizontalAdvance(QString::number(count)) + 34 : 28;
        const double w = f1.horizontalAdvance(kindLabel(i));
        m_segments[i] = QRectF(x, m + 3, b + w, 24);
        x += b + w;
    }
    // Surrounds the segments with a 3 px margin on each side.
    m_group = QRectF(20, m, x - 20 + 3, 30);
    const QString maker = makerLabel.isEmpty() ? QStringLiteral("Any") : makerLabel;
    // The 46 covers 12 px before the label, 6 px between label and value, and 28 px at the end for
    // the chevron.
    const double mw = f1.horizontalAdvance(QStringLiteral("Maker")) + f1.horizontalAdvance(maker) + 46;
    m_maker = QRectF(width() - 20 - mw, m, mw, 30);
    const QString format = formatLabel.isEmpty() ? QStringLiteral("All") : formatLabel;
    const double fw = f1.horizontalAdvance(QStringLiteral("Format")) + f1.horizontalAdvance(format) + 46;
    // Placed from the right: at width 800 a 110 px Maker chip starts at 670, so a 120 px Format
    // chip spans 540 to 660. A longer maker name pushes Format and Rescan to the left.
    m_format = QRectF(m_maker.left() - 10 - fw, m, fw, 30);
    if (rescanOffered) {
        const double rw = f1.horizontalAdvance(QStringLiteral("Rescan")) + 44;
        m_rescan = QRectF(m_format.left() - 10 - rw, m, rw, 30);
    } else {
        // An empty rectangle contains no point, so a button that is not offered cannot be hit at
        // its former place.
        m_rescan = QRectF();
    }
}

// The target is measured again on each step, so the highlight also follows segments whose counts
// have changed width. Answers true while it is still on its way.
bool OptionsBar::step(double dt)
{
    layoutRects();
    const QRectF target = m_segments[std::clamp(kindIndex, 0, 2)];
    // With no earlier position there is nothing to slide from, so the first one is taken directly.
    m_highlight = m_highlight.isValid() ? uikit::approachRect(m_highlight, target, dt, 0.05) : target;
    update();
    return !sameRect(m_highlight, target);
}

void OptionsBar::paintChip(QPainter& p, const QRectF& r, const QString& label, const QString& value, bool hovered)
{
    p.setPen(outline(role(hovered ? PaletteRole::textMuted : PaletteRole::border)));
    p.setBrush(hovered ? QBrush(QColor(255, 255, 255, 8)) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, 8, 8);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(role(PaletteRole::textSecondary));
    const double lx = r.left() + 12;
    p.drawText(QRectF(lx, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.setPen(role(PaletteRole::textStandard));
    // The value starts 6 px after the measured label, the same gap that layoutRects reserves.
    const double vx = lx + fm.horizontalAdvance(label) + 6;
    p.drawText(QRectF(vx, r.top(), r.right() - vx, r.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
    const double cy = r.center().y();
    p.setPen(linePen(role(PaletteRole::textSecondary)));
    p.setBrush(Qt::NoBrush);
    const QPointF chevron[] = { { r.right() - 16.5, cy - 1.5 }, { r.right() - 13, cy + 2 }, { r.right() - 9.5, cy - 1.5 } };
    p.drawPolyline(chevron, 3);
}

void OptionsBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), role(PaletteRole::panelBg));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    // A 1 px line centred half a pixel above the bottom edge covers exactly the last pixel row
    // instead of blurring over two.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    layoutRects();
    const QFont f1 = labelFont();
    const QFont f2 = countFont();
    const QFontMetricsF m1(f1);
    const QFontMetricsF m2(f2);
    // With only one kind to show there is nothing to select, so its name and count are drawn as
    // plain text.
    if (locked) {
        const QString label = kindLabel(kindIndex);
        p.setFont(f1);
        p.setPen(role(PaletteRole::textActive));
        p.drawText(QRectF(20, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(f2);
        p.setPen(role(PaletteRole::textMuted));
        // Twenty pixels of left margin, the label, then an 8 px gap.
        p.drawText(QRectF(m1.horizontalAdvance(label) + 28, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(kindIndex == 0 ? effectCount : instrumentCount));
    } else {
        p.setPen(outline(role(PaletteRole::border)));
        p.setBrush(role(PaletteRole::surfaceRaised));
        p.drawRoundedRect(m_group, 8, 8);
        // A paint can come before the first step; the highlight then starts on the selected
        // segment.
        if (!m_highlight.isValid())
            m_highlight = m_segments[std::clamp(kindIndex, 0, 2)];
        p.setPen(Qt::NoPen);
        p.setBrush(spotlight::mixColors(role(PaletteRole::surfaceRaised), role(PaletteRole::accent), 0.28));
        p.drawRoundedRect(m_highlight, 6, 6);
        for (int i = 0; i < 3; ++i) {
            const QRectF s = m_segments[i];
            const QString label = kindLabel(i);
            const int count = i == 0 ? effectCount : i == 1 ? instrumentCount : -1;
            const QString countText = count >= 0 ? QString::number(count) : QString();
            const double lw = m1.horizontalAdvance(label);
            const double group = lw + (count >= 0 ? 6 + m2.horizontalAdvance(countText) : 0);
            // Label, gap and count are centred as one group. In a segment from 23 to 111, a 40 px
            // label and a 14 px count make 60, so the label starts at 37 and the count at 83.
            const double x0 = s.center().x() - group / 2;
            p.setFont(f1);
            p.setPen(role(i == kindIndex ? PaletteRole::textActive : PaletteRole::textSecondary));
            p.drawText(QRectF(x0, s.top(), lw + 2, s.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            if (count >= 0) {
                p.setFont(f2);
                p.setPen(role(PaletteRole::textMuted));
                p.drawText(QRectF(x0 + lw + 6, s.top(), s.right() - x0 - lw - 6 + 8, s.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, countText);
            }
        }
    }
    paintChip(p, m_format, QStringLiteral("Format"), formatLabel.isEmpty() ? QStringLiteral("All") : formatLabel,
              m_hover == 1);
    paintChip(p, m_maker, QStringLiteral("Maker"), makerLabel.isEmpty() ? QStringLiteral("Any") : makerLabel,
              m_hover == 2);
    if (rescanOffered) {
        const bool hovered = m_hover == 3;
        const QRectF r = m_rescan;
        p.setPen(outline(role(hovered ? PaletteRole::textMuted : PaletteRole::border)));
        p.setBrush(hovered ? QBrush(QColor(255, 255, 255, 8)) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(r, 8, 8);
        const double x0 = r.left() + 19;
        const double cy = r.center().y();
        p.setPen(linePen(role(hovered ? PaletteRole::textStandard : PaletteRole::textSecondary)));
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 60 and spanning 290 leaves a 70 degree gap at the right, and the arrow head
        // sits at the arc's start.
        p.drawArc(QRectF(x0 - 5, cy - 5, 10, 10), 60 * 16, 290 * 16);
        const QPointF head[] = { { x0 + 1, cy - 7.4 }, { x0 + 4.3, cy - 4.6 }, { x0 + 0.4, cy - 3 } };
        p.drawPolyline(head, 3);
        p.setFont(f1);
        p.drawText(QRectF(r.left() + 31, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Rescan"));
    }
}

void OptionsBar::mousePressEvent(QMouseEvent* event)
{
    layoutRects();
    const QPointF at = event->position();
    // A locked bar draws no segments, so their rectangles must not react either.
    if (!locked)
        for (int i = 0; i < 3; ++i)
            if (m_segments[i].contains(at)) {
                // The bar only reports the press; kindIndex is not changed here.
                if (kindChosen)
                    kindChosen(i);
                return;
            }
    // Menus open 4 px under the chip's lower left corner, in global coordinates.
    const auto below = [this](const QRectF& r) { return mapToGlobal(r.bottomLeft().toPoint()) + QPoint(0, 4); };
    if (m_format.contains(at)) {
        if (formatPressed)
            formatPressed(below(m_format));
    } else if (m_maker.contains(at)) {
        if (makerPressed)
            makerPressed(below(m_maker));
    } else if (rescanOffered && m_rescan.contains(at) && rescanPressed) {
        rescanPressed();
    }
}

void OptionsBar::mouseMoveEvent(QMouseEvent* event)
{
    layoutRects();
    const QPointF at = event->position();
    // The numbers are the ones paintEvent compares with: 1 Format, 2 Maker, 3 Rescan, 0 none. A
    // repaint is requested only when the number changes.
    const int hover = m_format.contains(at) ? 1 : m_maker.contains(at) ? 2 : rescanOffered && m_rescan.contains(at) ? 3 : 0;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

// No move event reports the pointer outside the bar, so the hover has to be cleared here.
void OptionsBar::leaveEvent(QEvent*)
{
    if (m_hover != 0) {
        m_hover = 0;
        update();
    }
}

} // namespace spotlight
