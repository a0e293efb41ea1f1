/*
 * Paints a popup menu's controls by hand and wires them to their commands. Builder creates the
 * widgets as children of the panel or of the current group box and stores callbacks in their
 * public onHover and onClick members, which the widgets call from their mouse events. Hovering
 * rewrites one shared footer. A click either closes the menu and then runs the action, or opens a
 * submenu. Colours come mostly from the current palette at paint time, and glyphs are laid out on
 * a 16-unit grid. Call setQuickRow before adding quick buttons, and beginGroup before the rows of
 * that group.
 */
#include "ui/timeline/ClipMenuKit.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QAction>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace clipmenu {

namespace {

// Looks the colour up on each call instead of keeping it, so a widget takes on a changed palette
// at its next repaint.
QColor role(PaletteRole r) { return currentPalette()[r]; }

// Used by rows and quick buttons alike for the text and glyph of a dangerous command under the
// pointer. It is fixed and does not follow the palette.
const QColor kDangerInk(255, 120, 120);

// Starts a new subpath, so several shapes can share one path. The list must hold at least one
// point, because the first is read before the loop tests for the end.
void addPolyline(QPainterPath& path, std::initializer_list<QPointF> points, bool closed = false)
{
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    if (closed)
        path.closeSubpath();
}

// Moves before drawing, so the line is not joined to whatever the path held before.
void addLine(QPainterPath& path, QPointF a, QPointF b)
{
    path.moveTo(a);
    path.lineTo(b);
}

void addCircle(QPainterPath& path, QPointF c, double r) { path.addEllipse(c, r, r); }

// Goes straight to the painter and not into a path, so inside paintGlyph it is drawn before the
// strokes collected for the end.
void roundRect(QPainter* p, const QRectF& r, double radius) { p->drawRoundedRect(r, radius, radius); }

// Fills the circles with whatever pen is set at the time, so a live pen widens each dot by half
// its stroke. The brush is cleared afterwards to keep later outlines hollow.
void dots(QPainter* p, const QColor& ink, std::initializer_list<QPointF> centres, double r)
{
    p->setBrush(ink);
    for (QPointF c : centres)
        p->drawEllipse(c, r, r);
    p->setBrush(Qt::NoBrush);
}

} // namespace

// Each case draws at once through p, collects strokes in path, or does both; path is stroked once
// after the switch. Points lie on a 16 by 16 grid with y growing downwards. The scale comes from
// the width of rect alone, so a rect that is not square does not distort the glyph. The width must
// be above zero, because the stroke is divided by the scale.
void paintGlyph(QPainter* painter, Glyph glyph, const QRectF& rect, const QColor& colour, double stroke)
{
    if (glyph == Glyph::None || !painter)
        return;
    // Covers the translation, scale, pen and brush, so the caller gets its painter back unchanged.
    // A case that returned early instead of breaking would skip the matching restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double scale = rect.width() / 16.0;
    painter->translate(rect.topLeft());
    painter->scale(scale, scale);
    // The painter's scale also multiplies the pen, so the width is divided by it first. A 1.4
    // stroke in a 15-pixel rect has scale 0.9375 and a pen of about 1.49 units, which comes out as
    // 1.4 pixels again.
    QPen pen(colour, stroke / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    QPainter* p = painter;
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Cut:
        addCircle(path, { 4.5, 12 }, 2.2);
        addCircle(path, { 11.5, 12 }, 2.2);
        addLine(path, { 5.8, 10.2 }, { 11.5, 2 });
        addLine(path, { 10.2, 10.2 }, { 4.5, 2 });
        break;
    case Glyph::Copy:
        roundRect(p, { 5.5, 5.5, 8, 9 }, 1.4);
        // Just the left and top edges of the second sheet are drawn, with a curve where they meet,
        // so no line crosses the front sheet.
        path.moveTo(2.5, 11);
        path.lineTo(2.5, 3);
        path.quadTo(2.5, 1.8, 3.7, 1.8);
        path.lineTo(10, 1.8);
        break;
    case Glyph::Duplicate:
        roundRect(p, { 1.5, 4.5, 6, 7 }, 1.1);
        roundRect(p, { 8.5, 4.5, 6, 7 }, 1.1);
        break;
    case Glyph::Mute:
        addPolyline(path, { { 2, 6 }, { 4.8, 6 }, { 8.5, 3 }, { 8.5, 13 }, { 4.8, 10 }, { 2, 10 } }, true);
        addLine(path, { 11, 6 }, { 15, 10 });
        addLine(path, { 15, 6 }, { 11, 10 });
        break;
    case Glyph::Delete:
        addLine(path, { 2.5, 4.5 }, { 13.5, 4.5 });
        addPolyline(path, { { 6, 4.5 }, { 6, 2.5 }, { 10, 2.5 }, { 10, 4.5 } });
        addPolyline(path, { { 4, 4.5 }, { 5, 14 }, { 11, 14 }, { 12, 4.5 } });
        break;
    case Glyph::Paste:
        roundRect(p, { 3, 3, 10, 11.5 }, 1.4);
        roundRect(p, { 5.5, 1.5, 5, 3 }, 1);
        break;
    case Glyph::Waveform:
        addPolyline(path, { { 1, 8 }, { 3, 8 }, { 4.5, 4 }, { 6.5, 12 }, { 8.5, 6 }, { 10, 9 }, { 15, 9 } });
        break;
    case Glyph::Rename:
        addPolyline(path, { { 2, 14 }, { 5, 13 }, { 13, 5 }, { 11, 3 }, { 3, 11 } }, true);
        break;
    case Glyph::Fades:
        addPolyline(path, { { 1, 14 }, { 6.5, 3 }, { 9.5, 3 }, { 15, 14 } });
        break;
    case Glyph::Reverse:
        addPolyline(path, { { 5, 3 }, { 2, 6 }, { 5, 9 } });
        path.moveTo(2, 6);
        path.lineTo(11, 6);
        // Angle 90 is the top of the circle and a negative sweep runs clockwise, so this goes from
        // (11, 6) round the right side to (11, 12). It begins where the last line ended, so arcTo
        // adds no joining line.
        path.arcTo(QRectF(8, 6, 6, 6), 90, -180);
        path.lineTo(6, 12);
        break;
    case Glyph::More:
        // Without this the pen would add a rim to the dots and make them larger.
        p->setPen(Qt::NoPen);
        dots(p, colour, { { 3.5, 8 }, { 8, 8 }, { 12.5, 8 } }, 1.1);
        break;
    case Glyph::Stretch:
        addLine(path, { 1, 8 }, { 4, 8 });
        addLine(path, { 12, 8 }, { 15, 8 });
        addLine(path, { 4, 5 }, { 4, 11 });
        addLine(path, { 12, 5 }, { 12, 11 });
        addLine(path, { 6.5, 8 }, { 9.5, 8 });
        break;
    case Glyph::Chop:
        for (double x : { 4.0, 8.0, 12.0 })
            addLine(path, { x, 2 }, { x, 14 });
        break;
    case Glyph::Stems:
        addLine(path, { 2, 3 }, { 14, 3 });
        addLine(path, { 2, 6.5 }, { 11, 6.5 });
        addLine(path, { 2, 10 }, { 13, 10 });
        addLine(path, { 2, 13.5 }, { 9, 13.5 });
        break;
    case Glyph::Notes:
        addLine(path, { 2, 4 }, { 6.5, 4 });
        addLine(path, { 6, 8 }, { 11, 8 });
        addLine(path, { 9.5, 12 }, { 14, 12 });
        addLine(path, { 2, 12 }, { 4.5, 12 });
        break;
    case Glyph::Flatten:
        roundRect(p, { 2.5, 2.5, 11, 11 }, 1.6);
        addLine(path, { 5.5, 8 }, { 10.5, 8 });
        break;
    case Glyph::Route:
        addLine(path, { 2, 8 }, { 10, 8 });
        addPolyline(path, { { 7, 5 }, { 10, 8 }, { 7, 11 } });
        addLine(path, { 13.5, 3 }, { 13.5, 13 });
        break;
    case Glyph::Automation:
        addPolyline(path, { { 2, 12 }, { 6, 5 }, { 10, 9.5 }, { 14, 3.5 } });
        // Marks the same four points as the line. The pen is still set, so each dot reaches 1.3
        // units plus half the pen width from its centre.
        dots(p, colour, { { 2, 12 }, { 6, 5 }, { 10, 9.5 }, { 14, 3.5 } }, 1.3);
        break;
    case Glyph::Render:
        roundRect(p, { 2.5, 3.5, 11, 9 }, 1.6);
        addPolyline(path, { { 5, 8 }, { 6.5, 6 }, { 8, 10 }, { 9.5, 7 }, { 11, 8 } });
        break;
    case Glyph::Loop:
        path.moveTo(4, 5.5);
        path.lineTo(12, 5.5);
        // Two half circles of radius 2.5 close the loop. This one runs clockwise from (12, 5.5) to
        // (12, 10.5), and the next from (4, 10.5) back to the start at (4, 5.5).
        path.arcTo(QRectF(9.5, 5.5, 5, 5), 90, -180);
        path.lineTo(4, 10.5);
        path.arcTo(QRectF(1.5, 5.5, 5, 5), 270, -180);
        addPolyline(path, { { 10, 3.5 }, { 12, 5.5 }, { 10, 7.5 } });
        break;
    case Glyph::Effects:
        addPolyline(path, { { 8, 1.5 }, { 9.5, 6.5 }, { 14.5, 8 }, { 9.5, 9.5 }, { 8, 14.5 }, { 6.5, 9.5 },
                            { 1.5, 8 }, { 6.5, 6.5 } }, true);
        break;
    case Glyph::Star:
        // Ten corners, 36 degrees apart, alternate between the outer radius 6.2 and the inner 2.8.
        // Subtracting 90 degrees puts the first at the top: i = 0 gives (8, 2.3), and i = 1, at
        // -54 degrees, gives about (9.65, 6.23).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 6.2 : 2.8;
            const double a = (i * 36.0 - 90.0) * M_PI / 180.0;
            const QPointF pt(8 + std::cos(a) * radius, 8.5 + std::sin(a) * radius);
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        break;
    case Glyph::Promote:
        addLine(path, { 8, 14 }, { 8, 3 });
        addPolyline(path, { { 4, 7 }, { 8, 3 }, { 12, 7 } });
        break;
    case Glyph::Link:
        roundRect(p, { 1.5, 5.5, 7, 5 }, 2.5);
        roundRect(p, { 7.5, 5.5, 7, 5 }, 2.5);
        break;
    case Glyph::PitchEdit:
        addPolyline(path, { { 2, 12 }, { 5, 12 }, { 5, 8 }, { 9, 8 }, { 9, 4 }, { 14, 4 } });
        break;
    case Glyph::Tempo:
        addPolyline(path, { { 5, 14 }, { 7, 2 }, { 9, 2 }, { 11, 14 } }, true);
        addLine(path, { 8, 10 }, { 12, 4 });
        break;
    case Glyph::Video:
        roundRect(p, { 1.5, 3.5, 10, 9 }, 1.5);
        addPolyline(path, { { 11.5, 7 }, { 14.5, 5 }, { 14.5, 11 }, { 11.5, 9 } });
        break;
    case Glyph::Join:
        roundRect(p, { 1.5, 4, 5, 8 }, 1);
        roundRect(p, { 9.5, 4, 5, 8 }, 1);
        addLine(path, { 6.5, 8 }, { 9.5, 8 });
        break;
    case Glyph::Folder:
        addPolyline(path, { { 1.5, 4 }, { 6, 4 }, { 7.5, 5.5 }, { 14.5, 5.5 }, { 14.5, 13 }, { 1.5, 13 } }, true);
        break;
    case Glyph::Info:
        addCircle(path, { 8, 8 }, 6.3);
        addLine(path, { 8, 7.2 }, { 8, 11.5 });
        dots(p, colour, { { 8, 4.9 } }, 0.5);
        break;
    case Glyph::Instrument:
        roundRect(p, { 1.5, 4, 13, 8 }, 1.5);
        for (double x : { 4.5, 7.5, 10.5 })
            addLine(path, { x, 4 }, { x, 9 });
        break;
    case Glyph::Extension:
        path.moveTo(2.5, 5);
        path.lineTo(5.5, 5);
        path.arcTo(QRectF(5.5, 2, 3, 3), 180, -180);
        path.lineTo(11.5, 5);
        path.lineTo(11.5, 7.5);
        path.arcTo(QRectF(11.5, 7.5, 3, 3), 90, -180);
        path.lineTo(11.5, 14);
        path.lineTo(2.5, 14);
        path.closeSubpath();
        break;
    }
    // Glyphs that were drawn entirely through p leave the path empty. Pen and brush are set again
    // so that a case which changed them cannot affect these strokes.
    if (!path.isEmpty()) {
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}

// ---- Header, footer, divider, group label.

Header::Header(QWidget* parent, const QColor& c, const QString& t, const QString& s)
    : QWidget(parent), colour(c), title(t), subtitle(s)
{
    // The fixed positions in paintEvent rely on this height: the title takes y 5 to 23 and the
    // subtitle 22 to 38.
    setFixedHeight(44);
}

void Header::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // An invalid colour means that none was given, and the accent takes its place.
    p.setBrush(colour.isValid() ? colour : role(PaletteRole::accent));
    p.drawRoundedRect(QRectF(14, 8, 4, height() - 16), 2, 2);
    p.setFont(makeUiFont(13, 500, false));
    p.setPen(role(PaletteRole::textBright));
    // Text starts at 28 and stops 14 before the right edge, hence 42: a header 300 wide has 258
    // for text. A title that is too long loses its middle, which keeps both its beginning and its
    // end readable.
    const int w = width() - 42;
    p.drawText(QRect(28, 5, w, 18), Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(title, Qt::ElideMiddle, w));
    p.setFont(makeUiFont(11, 400, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(28, 22, w, 16), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
}

Footer::Footer(QWidget* parent)
    : QLabel(parent)
{
    setFixedHeight(46);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::RichText);
    setContentsMargins(14, 3, 14, 4);
    setFont(makeUiFont(11, 400, false));
    // Begins in the idle state that the hover callbacks later return to.
    showIdleHelp(this);
}

// Paints the background and a one-pixel line along the top edge, then lets QLabel draw the text
// over them. The inner braces end this painter before the base class opens its own, since a widget
// cannot have two active painters at once.
void Footer::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(rect(), role(PaletteRole::panelBgAlt));
        p.fillRect(QRect(0, 0, width(), 1), role(PaletteRole::borderSubtle));
    }
    QLabel::paintEvent(event);
}

Divider::Divider(QWidget* parent)
    : QWidget(parent)
{
    // Seven pixels put the one-pixel line at y 3 exactly in the middle, with three free pixels on
    // either side.
    setFixedHeight(7);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(0, 3, width(), 1), role(PaletteRole::borderSubtle));
}

GroupLabel::GroupLabel(QWidget* parent, const QString& t)
    : QWidget(parent), text(t)
{
    setFixedHeight(18);
}

void GroupLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(makeUiFont(11, 500, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(14, 2, width() - 28, height() - 2), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- Quick buttons.

QuickButton::QuickButton(QWidget* parent, Glyph g, const QString& l, const QString& h)
    : QWidget(parent), glyph(g), label(l), help(h)
{
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
}

// Danger outranks on, and on outranks plain hover, for fill and ink alike. Danger shows just while
// the pointer is over the button; at rest such a button has the usual look.
void QuickButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = on ? role(PaletteRole::selectionBg) : role(PaletteRole::surfaceRaised);
    if (hovered) {
        if (danger)
            fill = QColor(224, 64, 64, 50);
        else if (on)
            fill = role(PaletteRole::selectionBg).lighter(125);
        else
            fill = role(PaletteRole::hoverBg).lighter(118);
    }
    // Comes after the fill is chosen, so a press darkens whichever one applies.
    if (pressed)
        fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(shape, 7, 7);
    QColor ink = role(PaletteRole::textStandard);
    if (hovered && danger)
        ink = kDangerInk;
    else if (on)
        ink = role(PaletteRole::accent);
    else if (hovered)
        ink = role(PaletteRole::textActive);
    // Integer division keeps the glyph on a whole pixel: a button 75 wide puts it at x 29, not
    // 29.5.
    paintGlyph(&p, glyph, QRectF((width() - 16) / 2, 7, 16, 16), ink, 1.5);
    p.setFont(makeUiFont(11, 500, false));
    p.setPen(hovered || on ? ink : role(PaletteRole::textSecondary));
    p.drawText(QRect(0, 25, width(), 15), Qt::AlignCenter, label);
}

void QuickButton::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
    // The callback is optional, so a button without one still repaints its hover state.
    if (onHover)
        onHover(this, true);
}

void QuickButton::leaveEvent(QEvent*)
{
    hovered = false;
    update();
    if (onHover)
        onHover(this, false);
}

void QuickButton::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons leave pressed alone, so a right press cannot arm the button.
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    update();
}

// A click needs a left press and a left release inside the button; dragging out before letting go
// cancels it. The release of whichever mouse button clears pressed. The callback comes last
// because it may close the menu that holds this button.
void QuickButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = pressed;
    pressed = false;
    update();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

// ---- Rows.

Row::Row(QWidget* parent, Glyph g, const QString& l, const QString& h)
    : QWidget(parent), glyph(g), label(l), help(h)
{
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
}

void Row::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(4, 0, -4, 0);
    // This is the row's own flag, not QWidget's enabled state, so a disabled row still gets hover
    // events and its help still reaches the footer. It is just not highlighted.
    const bool lit = hovered && enabled;
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(danger ? QColor(224, 64, 64, 46) : role(PaletteRole::selectionBg));
        p.drawRoundedRect(r, 6, 6);
    }
    QColor text = role(PaletteRole::textStandard);
    QColor ink = role(PaletteRole::textSecondary);
    if (!enabled) {
        text = ink = role(PaletteRole::textMuted);
    } else if (lit) {
        text = danger ? kDangerInk : role(PaletteRole::textActive);
        ink = danger ? kDangerInk : role(PaletteRole::accent);
    }
    const int h = height();
    paintGlyph(&p, glyph, QRectF(14, (h - 15) / 2, 15, 15), ink, 1.4);
    const int right = width() - 14;
    p.setFont(makeUiFont(13, 400, false));
    p.setPen(text);
    // The label starts after the glyph and keeps 40 pixels free for the trailing mark. In a row
    // 240 wide, right is 226 and the label gets 147 pixels.
    p.drawText(QRect(39, 0, right - 39 - 40, h), Qt::AlignLeft | Qt::AlignVCenter, label);
    // One value selects the mark, so a row shows a chevron, a hint or a check box but not two of
    // them.
    if (trailing == Chevron) {
        p.setPen(QPen(role(PaletteRole::textMuted), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF pts[3] = { { right - 6.0, h / 2.0 - 4 }, { right - 2.0, h / 2.0 }, { right - 6.0, h / 2.0 + 4 } };
        p.drawPolyline(pts, 3);
    } else if (trailing == Hint) {
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(0, 0, right, h), Qt::AlignRight | Qt::AlignVCenter, hint);
    } else if (trailing == Check) {
        const QRectF box(right - 14, (h - 14) / 2, 14, 14);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::accent));
            p.drawRoundedRect(box, 3, 3);
            p.setPen(QPen(role(PaletteRole::textOnAccent), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF c = box.center();
            const QPointF tick[3] = { c + QPointF(-3.6, 0.2), c + QPointF(-1, 2.8), c + QPointF(3.6, -2.6) };
            p.drawPolyline(tick, 3);
        } else {
            p.setPen(QPen(role(PaletteRole::textMuted), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset centres the one-pixel outline on the pixels, which keeps it
            // sharp and inside the box.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }
}

void Row::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
    if (onHover)
        onHover(this, true);
}

void Row::leaveEvent(QEvent*)
{
    hovered = false;
    update();
    if (onHover)
        onHover(this, false);
}

// No press is tracked here, unlike in QuickButton: a left release inside an enabled row is enough
// to run onClick.
void Row::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && enabled && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

// Leaves the callbacks in place, so the row works again once it is enabled. The click handler and
// the painting both read this flag, and a null row is ignored.
void setRowEnabled(Row* row, bool enabled)
{
    if (!row)
        return;
    row->enabled = enabled;
    row->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->update();
}

// ---- Help texts.

void showIdleHelp(QLabel* label)
{
    if (!label)
        return;
    // The colour is written into the markup as text, so a palette change shows with the next help
    // text and not with a mere repaint.
    label->setText(QStringLiteral("<span style='color:%1'>Point at a command to see what it does.</span>")
                       .arg(role(PaletteRole::textMuted).name()));
}

void showCommandHelp(QLabel* label, const QString& command, const QString& help)
{
    if (!label)
        return;
    // "Rename..." is shown as "Rename". Just three separate dots at the very end are removed.
    QString name = command;
    if (name.endsWith(QLatin1String("...")))
        name.chop(3);
    // Passing four strings to one arg call fills the places in a single pass, so a label or help
    // text that itself contains "%1" is left as written. Escaping is needed because the footer
    // reads its text as HTML.
    label->setText(QStringLiteral("<span style='color:%1;font-weight:500'>%2</span><span style='color:%3'> | %4</span>")
                       .arg(role(PaletteRole::textStandard).name(), name.toHtmlEscaped(),
                            role(PaletteRole::textSecondary).name(), help.toHtmlEscaped()));
}

// ---- Builder.

std::function<QAction*(QMenu*, QPoint)>& submenuExecHook()
{
    // Starts empty and lives as long as the program. Callers get a reference, so a function stored
    // here stays in force for each later submenu until it is replaced.
    static std::function<QAction*(QMenu*, QPoint)> hook;
    return hook;
}

// The menu is held by a guarded pointer, the others by plain ones: panel, column and footer must
// outlive the builder, and the footer also the widgets whose callbacks use it.
Builder::Builder(QMenu* menu, QWidget* panel, QVBoxLayout* column, Footer* footer)
    : m_menu(menu), m_panel(panel), m_column(column), m_footer(footer)
{
}

// The returned function holds its own guarded menu pointer and the action, not the builder, so it
// may be called after the builder is gone. The action must not be empty, as it is called without a
// test.
std::function<void()> Builder::closeThenRun(std::function<void()> action) const
{
    Q_ASSERT(action);
    QPointer<QMenu> menu = m_menu;
    return [menu, action = std::move(action)] {
        if (menu)
            menu->close();
        // Runs after the close, and also when the menu no longer exists.
        action();
    };
}

QuickButton* Builder::addQuickButton(Glyph glyph, const QString& label, const QString& help, std::function<void()> action)
{
    auto* b = new QuickButton(m_panel, glyph, label, help);
    Footer* footer = m_footer;
    // Captures the footer and not the builder, so it works after the builder is gone. A null
    // footer is harmless, since both help functions return on null.
    b->onHover = [footer](QuickButton* button, bool entered) {
        if (entered)
            showCommandHelp(footer, button->label, button->help);
        else
            showIdleHelp(footer);
    };
    b->onClick = closeThenRun(std::move(action));
    // Without an earlier setQuickRow the button is still made as a child of the panel, but no
    // layout places it.
    if (m_quick)
        m_quick->addWidget(b);
    return b;
}

// Puts a divider and a box with its title into the column. Rows are then parented to that box, so
// a group's rows stay together under its label.
void Builder::beginGroup(const QString& title)
{
    m_column->addWidget(new Divider(m_panel));
    auto* box = new QWidget(m_panel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 0, 4, 2);
    layout->setSpacing(0);
    layout->addWidget(new GroupLabel(box, title));
    m_column->addWidget(box);
    // From here on placeRow adds to this layout, until the next beginGroup replaces it.
    m_group = layout;
}

// Shared first step of the row functions: it creates the row, ties it to the footer and places it,
// but leaves onClick empty for the caller to fill. Before the first beginGroup, rows go straight
// into the column.
Row* Builder::placeRow(Glyph glyph, const QString& label, const QString& help)
{
    QWidget* parent = m_group ? m_group->parentWidget() : m_panel;
    auto* row = new Row(parent, glyph, label, help);
    Footer* footer = m_footer;
    row->onHover = [footer](Row* r, bool entered) {
        if (entered)
            showCommandHelp(footer, r->label, r->help);
        else
            showIdleHelp(footer);
    };
    (m_group ? m_group : m_column)->addWidget(row);
    return row;
}

Row* Builder::addRow(Glyph glyph, const QString& label, const QString& help, std::function<void()> action)
{
    Row* row = placeRow(glyph, label, help);
    row->onClick = closeThenRun(std::move(action));
    return row;
}

// Builds on addRow, so a click closes the menu and runs the action. The mark shows the state
// passed in and is not toggled by the click; the action has to change the real state.
Row* Builder::addCheckRow(Glyph glyph, const QString& label, const QString& help, bool checked,
                          std::function<void()> action)
{
    Row* row = addRow(glyph, label, help, std::move(action));
    row->trailing = Row::Check;
    row->hint.clear();
    row->checked = checked;
    return row;
}

// Does not use closeThenRun: the menu stays open behind the submenu and closes once something was
// chosen there. The submenu is held by guarded pointers and not taken over, so its owner must keep
// it alive; if it is gone, a click does nothing.
Row* Builder::addSubmenuRow(Glyph glyph, const QString& label, const QString& help, QMenu* submenu)
{
    Row* row = placeRow(glyph, label, help);
    row->trailing = Row::Chevron;
    row->submenu = submenu;
    QPointer<QMenu> menu = m_menu;
    QPointer<QMenu> sub = submenu;
    row->onClick = [row, menu, sub] {
        if (!sub)
            return;
        // Eight pixels inside the row's right edge and six above its top, so the submenu overlaps
        // the row slightly.
        const QPoint at = row->mapToGlobal(QPoint(row->width() - 8, -6));
        // QMenu::exec blocks until the submenu closes and triggers the chosen action itself, so
        // the result just tells whether something was picked.
        QAction* chosen = submenuExecHook() ? submenuExecHook()(sub, at) : sub->exec(at);
        // Dismissing the submenu gives null, which leaves the parent menu open for another choice.
        if (chosen && menu)
            menu->close();
    };
    return row;
}

} // namespace clipmenu
