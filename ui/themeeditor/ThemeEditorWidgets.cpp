/*
 * Draws the editor's small controls by hand with QPainter and turns mouse and key input into
 * callbacks. Handlers update hover, drag or value state, ask for a repaint with update() and call
 * the owner's std::function where one is set; the paint code then reads that state. Interface
 * colours are looked up in the current palette while painting rather than stored, so a repaint is
 * enough to pick up a new theme. What a click means is left to the owner: the chip and the rows do
 * not change their own selected, open or changed flags here.
 */
#include "ui/themeeditor/ThemeEditorWidgets.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace themeeditor {

namespace {

// Looks the colour up at the moment of the call. Keeping the result in a member would leave a
// widget in the old colours after a live theme change.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Starts from the widget's own font, so the family is kept and just size and weight differ. Call
// it before asking the painter for fontMetrics(), because eliding must measure with the font that
// is then drawn.
void setFontPx(QPainter& p, const QWidget* w, int px, int weight)
{
    QFont f = w->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    p.setFont(f);
}

} // namespace

// ---------------------------------------------------------------- GradientSlider

GradientSlider::GradientSlider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Row"));
    setFixedHeight(22);
    setMinimumWidth(120);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both Tab and a click focus the slider, which the arrow keys need.
    setFocusPolicy(Qt::StrongFocus);
}

// Clamps to 0..1 and repaints on a real change, but does not call onValue. An owner can therefore
// load a value without it coming back as a user edit.
void GradientSlider::setValue(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    if (v == value)
        return;
    value = v;
    update();
}

// The 9 px left free at each end keep the white knob, at most 7.5 px in radius, inside the widget
// at values 0 and 1. Painting and dragging share this rectangle, so the knob stays under the
// pointer.
QRectF GradientSlider::trackRect() const
{
    const double t = plain ? 4 : 12;
    return QRectF(9, height() / 2.0 - t / 2, width() - 18, t);
}

// Maps a widget x to a value: at 218 px wide the track starts at 9 and is 200 long, so x = 109
// gives 0.5, and a pointer beyond either end is clamped by setValue. The max() avoids dividing by
// zero or a negative width in a very narrow widget.
void GradientSlider::dragTo(double x, bool final)
{
    const QRectF track = trackRect();
    setValue((x - track.left()) / std::max(track.width(), 1.0));
    // Reports even when the value did not move. A release usually lands where the last move did,
    // and the owner still needs the call with final = true to know the drag is over.
    if (onValue)
        onValue(value, final);
}

void GradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging = true;
    dragTo(event->position().x(), false);
}

void GradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        dragTo(event->position().x(), false);
}

void GradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a drag is ignored. This includes the one that follows a double click,
    // which would otherwise replace the home value with the pointer position.
    if (!dragging)
        return;
    dragging = false;
    dragTo(event->position().x(), true);
}

// Returns to homeValue and reports it as final. The base handler is deliberately not called, since
// QWidget's version forwards to mousePressEvent and would start a drag.
void GradientSlider::mouseDoubleClickEvent(QMouseEvent*)
{
    dragging = false;
    setValue(homeValue);
    if (onValue)
        onValue(value, true);
}

void GradientSlider::keyPressEvent(QKeyEvent* event)
{
    // One press moves 1% of the range, or 5% with Shift. Each press, auto-repeats included, is
    // reported as a finished change because no release handler follows it up.
    const double step = event->modifiers() & Qt::ShiftModifier ? 0.05 : 0.01;
    double by = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        by = -step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        by = step;
        break;
    default:
        // Unused keys go to the base class, which ignores them so that the parent can handle them,
        // such as Escape in a dialog.
        return QWidget::keyPressEvent(event);
    }
    setValue(value + by);
    if (onValue)
        onValue(value, true);
}

void GradientSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    if (plain) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::sliderGroove));
        p.drawRoundedRect(track, radius, radius);
        p.setBrush(role(PaletteRole::accent));
        p.drawRoundedRect(QRectF(track.left(), track.top(), value * track.width(), track.height()), radius, radius);
    } else {
        // The gradient is asked for again at every paint, so it can follow other settings, but the
        // callback should stay quick. Without a callback or stops, the plain groove colour is
        // used.
        const QList<QColor> stops = gradientSource ? gradientSource() : QList<QColor>();
        p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
        if (stops.isEmpty()) {
            p.setBrush(role(PaletteRole::sliderGroove));
        } else {
            QLinearGradient g(track.left(), 0, track.right(), 0);
            const qsizetype n = stops.size();
            // Spreads the stops evenly from 0 to 1: 25 stops lie 1/24 apart. A single stop goes to
            // 0, which avoids dividing by n - 1 = 0.
            for (qsizetype i = 0; i < n; ++i)
                g.setColorAt(n < 2 ? 0.0 : double(i) / double(n - 1), stops[i]);
            p.setBrush(g);
        }
        // The half pixel inset puts the 1 px outline on pixel centres, so it stays sharp and
        // inside the track.
        p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const QPointF knob(track.left() + track.width() * value, height() / 2.0);
    const double k = plain ? 6.5 : 7.5;
    // Painted from back to front: a shadow 1 px lower, a ring in the panel colour that separates
    // the knob from the track, then the white knob. The focus ring comes last, outside them.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(knob + QPointF(0, 1), k + 1.5, k + 1.5);
    p.setBrush(role(PaletteRole::panelBg));
    p.drawEllipse(knob, k + 2, k + 2);
    p.setBrush(Qt::white);
    p.drawEllipse(knob, k, k);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(role(PaletteRole::accent), 1.5));
        p.drawEllipse(knob, k + 3.5, k + 3.5);
    }
}

// ---------------------------------------------------------------- Segmented

Segmented::Segmented(const QStringList& l, QWidget* parent)
    : QWidget(parent)
    , labels(l)
    , visible(l.size(), char(1))
{
    setObjectName(QStringLiteral("Row"));
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events arrive only while a button is held and hovering would not
    // show.
    setMouseTracking(true);
    hovered = -1;
    layoutSegments();
}

// Computes the segment rectangles and the widget's width; painting and hit testing both rely on
// them, so run it again after changing labels or visible. Text advances of 30 and 40 px give
// segments 54 and 64 px wide at x = 3 and 57, and a total width of 124.
void Segmented::layoutSegments()
{
    QFont f = font();
    f.setPixelSize(12);
    // Measured in the heavier weight used for the current segment, so selecting one does not need
    // more room than was reserved.
    f.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(f);
    segments.clear();
    int x = 3;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i >= visible.size() || !visible.at(i)) {
            // A hidden segment keeps an empty rectangle, so that positions in segments still match
            // those in labels and the index passed to onChange.
            segments << QRect();
            continue;
        }
        const int w = metrics.horizontalAdvance(labels[i]) + 24;
        segments << QRect(x, 3, w, height() - 6);
        x += w;
    }
    setFixedWidth(x + 3);
    update();
}

int Segmented::segmentAt(QPoint point) const
{
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (i < visible.size() && visible.at(i) && segments[i].contains(point))
            return int(i);
    return -1;
}

void Segmented::mousePressEvent(QMouseEvent* event)
{
    const int i = segmentAt(event->position().toPoint());
    // A press between segments, or on the one already chosen, changes nothing and is not reported.
    if (i < 0 || i == current)
        return;
    current = i;
    update();
    if (onChange)
        onChange(i);
}

void Segmented::mouseMoveEvent(QMouseEvent* event)
{
    const int i = segmentAt(event->position().toPoint());
    if (i == hovered)
        return;
    hovered = i;
    update();
}

void Segmented::leaveEvent(QEvent*)
{
    if (hovered == -1)
        return;
    hovered = -1;
    update();
}

void Segmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.setBrush(role(PaletteRole::sliderGroove));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i >= visible.size() || !visible.at(i))
            continue;
        const bool isCurrent = i == current;
        // The current segment keeps its active colour under the pointer; the hover colour is for
        // the others.
        if (isCurrent || i == hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(isCurrent ? PaletteRole::buttonActiveBg : PaletteRole::hoverBg));
            p.drawRoundedRect(segments[i], 5, 5);
        }
        setFontPx(p, this, 12, isCurrent ? 600 : 400);
        p.setPen(role(isCurrent ? PaletteRole::buttonActiveText : PaletteRole::textSecondary));
        p.drawText(segments[i], Qt::AlignCenter, labels[i]);
    }
}

// ---------------------------------------------------------------- PresetChip

PresetChip::PresetChip(const QString& n, const ThemePalette& pal, QWidget* parent)
    : QWidget(parent)
    , name(n)
    , palette(pal)
{
    setObjectName(QStringLiteral("Row"));
    setFixedSize(68, 60);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Start from %1").arg(name));
}

void PresetChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void PresetChip::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void PresetChip::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

// Mixes two palettes: the thumbnail uses the chip's own preset colours, while the frame and name
// use the running theme's.
void PresetChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF thumb(2, 2, width() - 4, 40);
    {
        // The clip rounds the corners of the filled bands. It has to be undone before the frame is
        // drawn, or it would cut off the outer part of the frame's line.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(thumb, 6, 6);
        p.setClipPath(clip);
        p.fillRect(QRectF(thumb.left(), thumb.top(), thumb.width(), 13), palette[PaletteRole::transportBgTop]);
        p.fillRect(QRectF(thumb.left(), thumb.top() + 13, thumb.width(), thumb.height() - 13),
                   palette[PaletteRole::workspaceBg]);
        p.fillRect(QRectF(thumb.left() + 6, thumb.top() + 19, 24, 6), palette[PaletteRole::accent]);
        p.fillRect(QRectF(thumb.left() + 6, thumb.top() + 29, 38, 3), palette[PaletteRole::textStandard]);
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    if (selected)
        p.setPen(QPen(role(PaletteRole::accent), 2));
    else
        p.setPen(QPen(role(hovered ? PaletteRole::textMuted : PaletteRole::border), 1));
    p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    setFontPx(p, this, 10, 400);
    p.setPen(role(selected ? PaletteRole::textBright : PaletteRole::textSecondary));
    const QRect below(0, 44, width(), 16);
    p.drawText(below, Qt::AlignCenter, p.fontMetrics().elidedText(name, Qt::ElideRight, width()));
}

// ---------------------------------------------------------------- ReadLine

ReadLine::ReadLine(QWidget* parent)
    : QWidget(parent)
{
}

void ReadLine::mousePressEvent(QMouseEvent* event)
{
    // Clicks count just on the button, and only while there is a problem text, because the button
    // is not drawn otherwise.
    if (!text.isEmpty() && buttonRect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void ReadLine::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = !text.isEmpty() && buttonRect().contains(event->position().toPoint());
    if (over == buttonHovered)
        return;
    buttonHovered = over;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ReadLine::leaveEvent(QEvent*)
{
    if (!buttonHovered)
        return;
    buttonHovered = false;
    update();
}

void ReadLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    setFontPx(p, this, 12, 400);
    const int w = width(), h = height();
    // Empty text stands for "no problem": a tick and a fixed sentence are drawn, and the warning
    // box and button are skipped.
    if (text.isEmpty()) {
        QPen pen(role(PaletteRole::ledActive), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF tick[] = {{2, 17}, {6, 21}, {13, 12}};
        p.drawPolyline(tick, 3);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRect(22, 0, w - 22, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("All text is easy to read on its background"));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::warningBg));
    p.drawRoundedRect(rect(), 6, 6);
    const double m = h / 2.0;
    const QPointF triangle[] = {{16, m - 6}, {22.5, m + 5.5}, {9.5, m + 5.5}};
    p.setBrush(role(PaletteRole::warning));
    p.drawPolygon(triangle, 3);
    // The exclamation mark is drawn in the box's background colour, so it looks cut out of the
    // triangle.
    p.setPen(QPen(role(PaletteRole::warningBg), 1.6));
    p.drawLine(QPointF(16, m - 2), QPointF(16, m + 1.5));
    p.drawPoint(QPointF(16, m + 3.6));
    p.setPen(role(PaletteRole::textStandard));
    // Text starts at 30 and stops 86 px before the right edge, leaving that strip for the button.
    p.drawText(QRect(30, 0, w - 116, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(Qt::NoPen);
    p.setBrush(role(buttonHovered ? PaletteRole::buttonHover : PaletteRole::buttonBg));
    p.drawRoundedRect(buttonRect(), 5, 5);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(buttonRect(), Qt::AlignCenter, QStringLiteral("Show it"));
}

// ---------------------------------------------------------------- ToggleRow

ToggleRow::ToggleRow(QWidget* parent)
    : QWidget(parent)
{
}

// Only reports the click. open is not flipped here, so the owner has to set it and repaint the
// row.
void ToggleRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void ToggleRow::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void ToggleRow::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void ToggleRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const double m = height() / 2.0;
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::hoverBg));
        p.drawRoundedRect(rect(), 6, 6);
    }
    QPen pen(role(PaletteRole::textSecondary), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The chevron points right while open and left while closed.
    if (open) {
        const QPointF chevron[] = {{12, m - 5}, {17, m}, {12, m + 5}};
        p.drawPolyline(chevron, 3);
    } else {
        const QPointF chevron[] = {{16, m - 5}, {11, m}, {16, m + 5}};
        p.drawPolyline(chevron, 3);
    }
    setFontPx(p, this, 13, 600);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(30, 5, w - 34, 18), Qt::AlignLeft | Qt::AlignVCenter,
               open ? QStringLiteral("Hide single colours") : QStringLiteral("Single colours"));
    setFontPx(p, this, 12, 400);
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(30, 23, w - 34, 18), Qt::AlignLeft | Qt::AlignVCenter, summary);
}

// ---------------------------------------------------------------- ColourRow

ColourRow::ColourRow(QWidget* parent)
    : QWidget(parent)
{
}

QString ColourRow::restingToolTip() const
{
    // Both values go into one arg() call, so a "%2" inside the label would not be taken for a
    // placeholder.
    return QStringLiteral("%1 (%2). Click to change it.").arg(label, QString::fromLatin1(key));
}

void ColourRow::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
    if (onEnter)
        onEnter();
}

void ColourRow::leaveEvent(QEvent*)
{
    hovered = false;
    arrowHovered = false;
    update();
    if (onLeave)
        onLeave();
}

void ColourRow::mouseMoveEvent(QMouseEvent* event)
{
    // The arrow is drawn just on changed rows, so its area counts as ordinary row elsewhere.
    const bool over = changed && arrowRect().contains(event->position().toPoint());
    if (over == arrowHovered)
        return;
    arrowHovered = over;
    setToolTip(over ? QStringLiteral("Put %1 back").arg(label) : restingToolTip());
    update();
}

void ColourRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press on the arrow never falls through to onClick, even with no onReset set, so putting a
    // colour back cannot also trigger the row's own click.
    if (changed && arrowRect().contains(event->position().toPoint())) {
        if (onReset)
            onReset();
    } else if (onClick) {
        onClick();
    }
}

void ColourRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    // Width of the status column at the right, sized for its text. changed wins over lit, in the
    // same order as the branches that draw the column below.
    const int b = changed ? 96 : lit ? 134 : 52;
    if (hovered || lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::selectionBg));
        p.drawRoundedRect(rect(), 6, 6);
    }
    if (flagged) {
        p.setPen(QPen(role(PaletteRole::warning), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 6, 6);
    }
    // The callback, when set, decides the swatch. Otherwise slot indexes the current palette,
    // clamped so that a value such as -1 reads entry 0 instead of memory outside the array.
    const QColor swatch = colour ? colour() : currentPalette().colors[std::clamp(slot, 0, kPaletteRoleCount - 1)];
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.setBrush(swatch);
    p.drawRoundedRect(QRectF(10, 6, 20, 20).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    setFontPx(p, this, 13, 400);
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(QRect(40, 0, 144, h), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, 144));
    // Room for the description between x = 190 and 2 px before the status column. A 400 px row
    // gives 150 px normally, 106 when changed and 68 when lit; at 30 px or less the description is
    // left out.
    const int dw = w - b - 198;
    if (dw > 30) {
        setFontPx(p, this, 12, 400);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(190, 0, dw, h), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(description, Qt::ElideRight, dw));
    }
    setFontPx(p, this, 11, 400);
    const QRect column(w - b - 6, 0, b, h);
    if (changed) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::accent));
        p.drawEllipse(QPointF(column.left() + 6, h / 2.0), 3.2, 3.2);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRect(column.left() + 14, 0, 56, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Changed"));
        const QRectF arrow = arrowRect();
        if (arrowHovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::hoverBg));
            p.drawRoundedRect(arrow, 5, 5);
        }
        const QPointF c = arrow.center();
        QPen pen(role(arrowHovered ? PaletteRole::textBright : PaletteRole::textSecondary), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one starts at 100 degrees and sweeps 290, leaving a 70 degree gap at the upper
        // right; the arrow head sits at the starting end.
        p.drawArc(QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), 100 * 16, 290 * 16);
        const QPointF head[] = {{c.x() - 1, c.y() - 8}, {c.x() - 4.5, c.y() - 5.2}, {c.x() - 0.6, c.y() - 2.6}};
        p.drawPolyline(head, 3);
    } else if (lit) {
        p.setPen(role(PaletteRole::accentBright));
        p.drawText(column, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Lit up where it's used"));
    } else {
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(column, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Follows"));
    }
}

} // namespace themeeditor
