/*
 * Turns a flat layout of hardware controls into a list of simple solids with painted label images,
 * for a keyboard, audio interface, speaker pair, microphone or general control surface. buildScene
 * sizes the per-control lists, makes the addPart callback and passes both to one builder. The
 * builder appends solids and stores, under each control's own index, a height and an outline
 * rectangle. Rectangles are in layout units, while bases and heights are in millimetres. Labels
 * are painted at once into images by paintLabelSized, whose painters draw in the part's own units
 * from an origin at its top-left corner.
 */
#include "ui/settings/HardwareScene.h"

#include "ui/settings/HardwareNames.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace hwpage {

namespace {

const QColor lightInk(217, 221, 225);
const QColor darkInk(22, 24, 26);

// Heights of the control-surface model, mm.
constexpr float bodyTop = 20.0f;
// Top of the faceplate that buildScene adds at base 19.4 with height 1. Controls of a surface
// stand on this level, so the two must change together.
constexpr float panelTop = 20.4f;
// One layout unit is 0.47 mm, so multiplying by this turns millimetres into layout units: 170 mm
// becomes about 362 units. Rectangles need the conversion; base, height and the stored tops do
// not.
constexpr double unitsPerMm = 1.0 / 0.47;

QRectF centredSquare(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

// QFont does not accept a pixel size of zero or less, so small results are raised to 1.
QFont interFont(int pixelSize)
{
    QFont f(QStringLiteral("Inter"));
    f.setWeight(QFont::Medium);
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

/** A knob's pointer line, from 0.05 to 0.44 of the height above the centre. */
void paintPointerLine(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(24, 26, 28), 0.09 * r.width(), Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x(), m.y() - 0.05 * r.height()), QPointF(m.x(), m.y() - 0.44 * r.height()));
}

/** The solids of one control standing on the panel of a control surface. */
void addSurfaceControl(Built3D& built, const Layout& layout, int i, const AddPart& addPart)
{
    const Control& c = layout.controls[i];
    const QRectF r = c.rect;
    // These defaults hold for a kind that adds no solid. The cases below set top to base plus
    // height of their tallest solid, for example 23.4 + 11 = 34.4 for a knob, so a changed height
    // needs a changed top.
    float top = panelTop;
    QRectF outline = r;
    switch (c.kind) {
    case Fader: {
        const QRectF slot(r.center().x() - 4, r.top() + 6, 8, r.height() - 12);
        // No hole is cut for the slot. A dark solid ending at 20.8 lies over a surround ending at
        // 20.6, and that 0.2 mm keeps the dark face visible. The control index -1 marks solids
        // that belong to no control.
        addPart(0, slot.adjusted(-6, -6, 6, 6), 20.2f, 0.4f, 1, QColor(36, 40, 44), 0.1f, 0.55f, 0, -1);
        addPart(0, slot, panelTop, 0.4f, 0.4f, QColor(4, 4, 5), 0, 0.9f, 0, -1);
        // Eleven ticks at tenths of the slot. Subtracting 0.6, half the tick's height, centres
        // each one on its tenth; numbers 0, 5 and 10 are the longer ones.
        for (int j = 0; j <= 10; ++j)
            addPart(0, QRectF(slot.right() + 6, slot.top() + slot.height() * j / 10 - 0.6, j % 5 == 0 ? 7 : 4, 1.2),
                    panelTop, 0.2f, 0.1f, QColor(106, 113, 118), 0, 0.6f, 0, -1);
        // The cap is 22 high and starts 11 above the slot's bottom, so its centre rests on the
        // lower end. A travel equal to the slot's height then matches the distance to the upper
        // end.
        const QRectF cap(r.center().x() - r.width() / 2, slot.bottom() - 11, r.width(), 22);
        Part3D& part = addPart(0, cap, panelTop, 10, 2, QColor(196, 201, 205), 1, 0.3f, 0, i);
        part.motion = 1;
        part.travel = float(slot.height());
        part.label = paintLabel(cap, [](QPainter& p, const QRectF& rect) {
            p.fillRect(QRectF(0, rect.height() / 2 - 1, rect.width(), 2), QColor(42, 47, 51));
        });
        top = 30.4f;
        outline = cap;
        break;
    }
    case Knob: {
        addPart(1, centredSquare(r.center(), r.width() * 1.15), panelTop, 3, 0.8f, QColor(27, 30, 33), 0.4f, 0.45f, 0,
                -1);
        // The cap starts where the skirt below it ends, 20.4 + 3 = 23.4. The skirt carries -1 and
        // no motion, so it stays out of the control's movement.
        Part3D& cap = addPart(1, r, 23.4f, 11, 1.6f, QColor(48, 53, 58), 0.55f, 0.34f, 0, i);
        cap.motion = 2;
        cap.label = paintLabel(r, [](QPainter& p, const QRectF& rect) {
            p.setPen(QPen(lightInk, std::max(1.0, 0.07 * rect.width()), Qt::SolidLine, Qt::RoundCap));
            const QPointF m = rect.center();
            p.drawLine(QPointF(m.x(), m.y() - 0.12 * rect.height()), QPointF(m.x(), m.y() - 0.4 * rect.height()));
        });
        top = 34.4f;
        break;
    }
    case Button: {
        // A glyph replaces the text. With no glyph and an empty label the button gets no label
        // image at all.
        const QString text = c.glyph ? QString() : buttonText(c.label);
        // Passed to drawGlyph as its second colour, which the '_' glyph alone uses; the other
        // glyphs are drawn in ink.
        const QColor lit = c.color.isValid() ? c.color : QColor(216, 58, 47);
        const bool round = c.round;
        Part3D& button = round ? addPart(1, r, panelTop, 5.5f, 1.6f, QColor(156, 162, 167), 0.25f, 0.42f, 0, i)
                               : addPart(0, r, panelTop, 4, 1.1f, QColor(59, 64, 69), 0.05f, 0.5f, 0, i);
        // Round buttons are pale metal and square ones dark, so the ink is chosen for contrast
        // with the solid created just above.
        const QColor ink = round ? darkInk : lightInk;
        const int glyph = c.glyph;
        if (glyph || !text.isEmpty())
            button.label = paintLabel(r, [=](QPainter& p, const QRectF& rect) {
                if (glyph) {
                    // The widest glyphs reach 1.4 s from the centre, so a factor of 0.18 keeps
                    // them within about a quarter of the shorter side in each direction.
                    const double s = (round ? 0.16 : 0.18) * std::min(rect.width(), rect.height());
                    drawGlyph(p, glyph, rect.center(), s, ink, lit);
                    return;
                }
                QFont f = p.font();
                f.setPixelSize(std::max(6, int(rect.height() * 0.4)));
                f.setWeight(QFont::Medium);
                p.setFont(f);
                p.setPen(ink);
                p.drawText(rect, Qt::AlignCenter, text);
            });
        // Equals panelTop plus the button's height: 20.4 + 5.5 = 25.9 for round, 20.4 + 4 = 24.4
        // for square.
        top = bodyTop + (round ? 5.9f : 4.4f);
        break;
    }
    case Display:
        addPart(0, r, panelTop, 0.6f, 1, QColor(11, 13, 15), 0, 0.15f, 1, i);
        top = 21;
        break;
    case Pad:
        addPart(0, r, panelTop, 3, 1.8f, QColor(58, 63, 68), 0, 0.85f, 0, i);
        top = 23.4f;
        break;
    case WhiteKey:
        // Trimming 0.4 from both sides leaves a gap of 0.8 between adjoining keys. The key starts
        // inside the body at 12 and ends at 21, which is 0.6 above the panel; black keys end 6
        // higher.
        addPart(0, r.adjusted(0.4, 0, -0.4, 0), 12, 9, 0.8f, QColor(238, 238, 233), 0, 0.28f, 0.35f, i);
        top = 21;
        break;
    case BlackKey:
        addPart(0, r, 14, 13, 0.9f, QColor(20, 21, 23), 0, 0.25f, 0.6f, i);
        top = 27;
        break;
    case Input:
    case Jack: {
        Part3D& socket = addPart(1, r, panelTop, 2, 0.6f, QColor(141, 147, 152), 1, 0.3f, 0, i);
        socket.label = paintLabel(r, [](QPainter& p, const QRectF& rect) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(6, 6, 7));
            p.drawEllipse(rect.center(), 0.26 * rect.width(), 0.26 * rect.height());
        });
        top = 22.4f;
        break;
    }
    case Spot:
        addPart(1, r, panelTop, 1.2f, 0.5f, QColor(34, 38, 41), 0, 0.2f, 0.8f, i);
        top = 21.6f;
        break;
    case Learned: {
        Part3D& tile = addPart(0, r, panelTop, 1.6f, 1, QColor(48, 53, 58), 0, 0.55f, 0, i);
        const QString text = c.label;
        tile.label = paintLabel(r, [text](QPainter& p, const QRectF& rect) {
            QFont f = p.font();
            f.setPixelSize(std::max(6, int(rect.height() * 0.42)));
            p.setFont(f);
            p.setPen(lightInk);
            p.drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignCenter, text);
        });
        top = 22;
        break;
    }
    // No solid is added here, so the control keeps the panel's height and its full rectangle.
    default:
        break;
    }
    built.controlTops[i] = top;
    built.controlRects[i] = outline;
}

/** Text printed on a keyboard button: the octave buttons' short names, else the first 6 characters. */
QString keyboardButtonText(const QString& label)
{
    // The match is case-sensitive and looks at the ending alone, so "Octave up" prints as "Oct +".
    if (label.endsWith(QStringLiteral("down")))
        return QStringLiteral("Oct \u2212");
    if (label.endsWith(QStringLiteral("up")))
        return QStringLiteral("Oct +");
    return label.left(6);
}

// Counterpart of addSurfaceControl for the casing made by buildKeyboard, whose control plate ends
// at 22.4. Strip, wheel and plain fader share the kind Fader, so the two flagged forms must be
// tested before the plain one.
void addKeyboardControl(Built3D& built, const Layout& layout, int i, const AddPart& addPart)
{
    const Control& c = layout.controls[i];
    const QRectF f = c.rect;
    // Fits the plain block in the last branch, 22.4 + 2; the other branches replace it.
    float top = 24.4f;
    QRectF outline = f;
    if (c.kind == Fader && c.strip) {
        addPart(0, f.adjusted(-2, -2, 2, 2), 21.6f, 0.8f, 2, QColor(4, 4, 5), 0, 0.9f, 0, -1);
        Part3D& strip = addPart(0, f, 21.8f, 0.9f, 2, QColor(20, 22, 24), 0, 0.18f, 0.9f, i);
        // The painted line is just 0.6 units wide, so the higher density of 24 pixels per unit
        // gives it about 14 pixels.
        strip.label = paintLabelSized(f.size(), 24, paintStripLine);
        top = 22.8f;
    } else if (c.kind == Fader && c.wheel) {
        addPart(0, f.adjusted(-3, -3, 3, 3), 19, 3.4f, 1, QColor(5, 5, 6), 0, 0.9f, 0, -1);
        const QRectF wheel = f.adjusted(2, 1, -2, -1);
        Part3D& w = addPart(0, wheel, 16, 12, 4.5f, QColor(37, 40, 43), 0, 0.86f, 0, i);
        w.label = paintLabelSized(wheel.size(), 10, [](QPainter& p, const QRectF& r) {
            p.setPen(QPen(QColor(20, 21, 23), 0.8, Qt::SolidLine, Qt::SquareCap));
            for (double y = 3; y < r.height() - 2; y += 3.2)
                p.drawLine(QPointF(1, y), QPointF(r.width() - 1, y));
        });
        // The marker's centre lies 7.6 - 1.6 = 6 units above the wheel's lower edge. With a travel
        // of height - 12 the far end is 6 units below the upper edge. It ends at 28.1, 0.1 above
        // the wheel, which itself gets no motion.
        const QRectF marker(f.left() + 3, f.bottom() - 7.6, f.width() - 6, 3.2);
        Part3D& m = addPart(0, marker, 26.2f, 1.9f, 0.6f, QColor(210, 214, 218), 0, 0.4f, 0, i);
        m.motion = 1;
        m.travel = float(f.height() - 12);
        top = 28.1f;
        outline = marker;
    } else if (c.kind == Fader) {
        const QRectF slot(f.center().x() - 2.5, f.top() + 6, 5, f.height() - 12);
        addPart(0, slot.adjusted(-3, -3, 3, 3), 21.8f, 0.6f, 1, QColor(34, 37, 40), 0.2f, 0.5f, 0, -1);
        addPart(0, slot, 22.1f, 0.4f, 0.4f, QColor(4, 4, 5), 0, 0.9f, 0, -1);
        // Centred on the slot's lower end, as on the control surface: 14 high, starting 7 above
        // it.
        const QRectF cap(f.left(), slot.bottom() - 7, f.width(), 14);
        Part3D& k = addPart(0, cap, 22.4f, 7, 1.6f, QColor(184, 189, 194), 0.9f, 0.32f, 0, i);
        k.motion = 1;
        k.travel = float(slot.height());
        top = 29.4f;
        outline = cap;
    } else if (c.kind == Knob) {
        addPart(1, centredSquare(f.center(), 1.18 * f.width()), 22.2f, 1, 0.4f, QColor(13, 14, 16), 0.2f, 0.6f, 0, -1);
        // The ridged body and the cap on it both get motion 2, so the pointer line painted on the
        // cap keeps in step with the body. The cap's base at 32.8 is sunk 0.3 into the body, which
        // ends at 33.1.
        Part3D& k = addPart(1, f, 23.1f, 10, 1, QColor(27, 29, 32), 0.05f, 0.6f, 0, i);
        k.motion = 2;
        k.ridges = 26;
        k.ridgeDepth = 0.07f;
        k.taper = 0.08f;
        const QRectF capRect = centredSquare(f.center(), 0.64 * f.width());
        Part3D& cap = addPart(1, capRect, 32.8f, 0.7f, 0.4f, QColor(132, 137, 142), 1, 0.3f, 0, i);
        cap.motion = 2;
        cap.label = paintLabelSized(capRect.size(), 14, paintPointerLine);
        top = 33.5f;
        outline = capRect;
    } else if (c.kind == Button) {
        Part3D& b = addPart(0, f, 22.4f, 3.4f, 1.4f, QColor(53, 57, 62), 0, 0.72f, 0, i);
        const QString text = keyboardButtonText(c.label);
        b.label = paintLabelSized(f.size(), 10, [text](QPainter& p, const QRectF& r) {
            p.save();
            // Pixel sizes are whole numbers, so the text is laid out in tenths of a unit. A button
            // 8 units high gets int(8 * 4.5) = 36, which is 3.6 units rather than a rounded 3 or
            // 4.
            p.scale(0.1, 0.1);
            p.setFont(interFont(std::max(6, int(r.height() * 4.5))));
            p.setPen(lightInk);
            p.drawText(QRectF(0, 0, r.width() * 10, r.height() * 10), Qt::AlignCenter, text);
            p.restore();
        });
        top = 25.8f;
    } else if (c.kind == Display) {
        addPart(0, f.adjusted(-2, -2, 2, 2), 22.2f, 0.8f, 1.4f, QColor(10, 11, 12), 0.2f, 0.5f, 0, -1);
        Part3D& s = addPart(0, f, 22.4f, 0.9f, 1, QColor(3, 4, 5), 0, 0.12f, 1, i);
        s.label = paintLabelSized(f.size(), 10, paintKeyboardScreen);
        top = 23.3f;
    } else if (c.kind == Pad) {
        addPart(0, f.adjusted(-2, -2, 2, 2), 22.1f, 0.8f, 1.6f, QColor(7, 7, 8), 0, 0.8f, 0, -1);
        addPart(0, f, 22.4f, 3.4f, 2.4f, QColor(48, 52, 56), 0, 0.92f, 0, i);
        top = 25.8f;
    } else if (c.kind == WhiteKey) {
        addPart(0, f, 13, 9.7f, 1.2f, QColor(242, 241, 236), 0, 0.3f, 0.45f, i);
        top = 22.7f;
        // Leaves out the rear 6 units of the key. buildKeyboard lays a raised bar over the first 2
        // of them.
        outline = QRectF(f.left(), f.top() + 6, f.width(), f.height() - 6);
    } else if (c.kind == BlackKey) {
        addPart(0, f, 16, 12, 1, QColor(16, 17, 19), 0, 0.32f, 0.6f, i);
        // A smaller solid sunk 0.5 into the key forms its upper face. The outline below follows
        // that face at the sides and front, 1 unit in at left and right and 3 at the front, and
        // drops 6 units at the rear.
        addPart(0, f.adjusted(1, 0, -1, -3), 27.5f, 1.6f, 0.7f, QColor(24, 25, 28), 0, 0.26f, 0.8f, i);
        top = 29.1f;
        outline = QRectF(f.left() + 1, f.top() + 6, f.width() - 2, f.height() - 9);
    } else {
        addPart(0, f, 22.4f, 2, 1, QColor(48, 53, 58), 0, 0.55f, 0, i);
    }
    built.controlTops[i] = top;
    built.controlRects[i] = outline;
}

} // namespace

// Labels of up to 9 characters are printed whole and longer ones shrink to their first character,
// so "Record Arm", with 10, becomes "R". An empty label stays empty.
QString buttonText(const QString& label) { return label.size() > 9 ? label.left(1) : label; }

// Paints a transparent image for a part of the given size. The callback runs before this returns,
// so it may capture locals by reference, and it draws in part units whatever the density is.
QImage paintLabelSized(const QSizeF& size, double pixelsPerUnit,
                       const std::function<void(QPainter&, const QRectF&)>& paint)
{
    // The product is cut to whole pixels and kept at 4 or more, so even an empty size gives a
    // valid image. A 5.2 unit screw at 24 pixels per unit gives 124 pixels, not 124.8.
    QImage image(std::max(4, int(size.width() * pixelsPerUnit)), std::max(4, int(size.height() * pixelsPerUnit)),
                 QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scale comes from the real pixel size rather than pixelsPerUnit, so the drawing fills the
    // image after rounding: 124 / 5.2 = 23.85 for the screw. A zero side would divide by zero,
    // hence the test.
    if (size.width() > 0 && size.height() > 0)
        p.scale(image.width() / size.width(), image.height() / size.height());
    paint(p, QRectF(QPointF(0, 0), size));
    return image;
}

// Uses 8 pixels per unit, so a 40 by 20 control gets a 320 by 160 image.
QImage paintLabel(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    return paintLabelSized(rect.size(), 8.0, paint);
}

// ---------------------------------------------------------------- label painters

void paintBigKnobCap(QPainter& p, const QRectF& r)
{
    const QPointF m = r.center();
    const double w = r.width();
    p.setBrush(Qt::NoBrush);
    // Rings with radii from 0.05 to 0.4 of the width; odd ones are slightly stronger than even
    // ones, which gives a faint turned-metal look.
    for (int n = 1; n <= 8; ++n) {
        p.setPen(QPen(QColor(255, 255, 255, n % 2 ? 22 : 12), 0.006 * w));
        p.drawEllipse(m, 0.05 * w * n, 0.05 * w * n);
    }
    // The dimple sits off centre, which makes it the one mark on this cap that shows how far the
    // knob is turned.
    const QPointF dimple(m.x(), m.y() - 0.34 * r.height());
    QRadialGradient g(dimple, 0.07 * w);
    g.setColorAt(0, QColor(42, 45, 48));
    g.setColorAt(1, QColor(85, 90, 94));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(dimple, 0.06 * w, 0.06 * w);
}

void paintComboSocketFace(QPainter& p, const QRectF& r)
{
    const QPointF m = r.center();
    const double w = r.width();
    p.setPen(Qt::NoPen);
    // Transparent up to 0.8 of the radius and then darkening to the rim, so the middle of the
    // socket keeps the part's own colour.
    QRadialGradient shadow(m, 0.5 * w);
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(0.8, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, 200));
    p.setBrush(shadow);
    p.drawEllipse(m, 0.5 * w, 0.5 * w);
    p.setBrush(QColor(112, 117, 122));
    p.drawEllipse(m, 0.19 * w, 0.19 * w);
    p.setBrush(QColor(4, 4, 5));
    p.drawEllipse(m, 0.14 * w, 0.14 * w);
    // Painter y grows downwards, so 270 degrees is the top pin, and 30 and 150 are the lower right
    // and lower left ones. They are 120 degrees apart.
    for (const double degrees : {270.0, 30.0, 150.0}) {
        const double a = degrees * M_PI / 180.0;
        const QPointF pin(m.x() + std::cos(a) * 0.34 * w, m.y() + std::sin(a) * 0.34 * w);
        p.setBrush(QColor(44, 46, 49));
        p.drawEllipse(pin, 0.062 * w, 0.062 * w);
        p.setBrush(QColor(3, 3, 4));
        p.drawEllipse(pin, 0.045 * w, 0.045 * w);
    }
    p.setBrush(QColor(3, 3, 4));
    p.drawRoundedRect(QRectF(m.x() - 0.035 * w, r.top() + 0.04 * w, 0.07 * w, 0.08 * w), 0.02 * w, 0.02 * w);
}

// Paints two fixed lines of text, one in each half of the screen; nothing is read from the layout.
void paintKeyboardScreen(QPainter& p, const QRectF& r)
{
    p.save();
    p.scale(0.1, 0.1);
    QFont f(QStringLiteral("Inter"));
    // Sizes are in tenths of a unit to match the scale above. The smaller of the two limits wins:
    // on a 60 by 20 screen min(9.6, 6) = 6 units, so the font is set to 60.
    f.setPixelSize(std::max(1, int(10 * std::min(0.16 * r.width(), 0.3 * r.height()))));
    p.setFont(f);
    const double left = 10 * (r.left() + 0.08 * r.width());
    const double width = 10 * r.width() * 0.92;
    const double half = 10 * r.height() / 2;
    p.setPen(QColor(140, 220, 255));
    p.drawText(QRectF(left, 10 * r.top(), width, half), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Preset 1"));
    p.setPen(QColor(95, 158, 187));
    p.drawText(QRectF(left, 10 * r.top() + half, width, half), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Oct 0   Ch 1"));
    p.restore();
}

void paintWooferCone(QPainter& p, const QRectF& r)
{
    // The gradient radius is half the width, so the stops are fractions of the cone's radius.
    // Nothing here is absolute, which lets one 64 by 64 image serve cones of different sizes.
    QRadialGradient g(r.center(), 0.5 * r.width());
    g.setColorAt(0, QColor(48, 50, 53));
    g.setColorAt(0.55, QColor(20, 21, 23));
    g.setColorAt(0.92, QColor(30, 32, 34));
    g.setColorAt(1, QColor(58, 61, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
}

void paintMicGrille(QPainter& p, const QRectF& r)
{
    // Line spacing is a fixed 3 units, so the number of lines depends on the size passed in. The
    // 64 by 64 label used by buildMic gets 21 lines each way, at 2, 5 and so on up to 62.
    p.setPen(QPen(QColor(48, 51, 54), 0.5, Qt::SolidLine, Qt::SquareCap));
    for (double x = 2; x < r.width(); x += 3)
        p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    for (double y = 2; y < r.height(); y += 3)
        p.drawLine(QPointF(0, y), QPointF(r.width(), y));
}

void paintScrewHead(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(26, 28, 30), 0.14 * r.width(), Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x() - 0.26 * r.width(), m.y()), QPointF(m.x() + 0.26 * r.width(), m.y()));
    p.drawLine(QPointF(m.x(), m.y() - 0.26 * r.height()), QPointF(m.x(), m.y() + 0.26 * r.height()));
}

void paintStripLine(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(90, 156, 200, 120), 0.6, Qt::SolidLine, Qt::SquareCap));
    // Keeps 4 units clear at both ends, so the strip has to be taller than 8 units for the line to
    // run downwards.
    p.drawLine(QPointF(r.center().x(), 4), QPointF(r.center().x(), r.height() - 4));
}

// Draws one symbol chosen by character code, centred on a point and scaled by s. The cases fill a
// shared path and may change pen or brush, and the single drawPath at the end paints it; an
// unknown code leaves the path empty and draws nothing.
void drawGlyph(QPainter& p, int glyph, const QPointF& at, double s, const QColor& colour, const QColor& second)
{
    const double x = at.x();
    const double y = at.y();
    QPainterPath path;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    auto triangle = [&path](QPointF a, QPointF b, QPointF c) {
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
    };
    switch (glyph) {
    case '^':
        triangle({x - s, y - 1.3 * s}, {x + 1.4 * s, y}, {x - s, y + 1.3 * s});
        break;
    case ']':
        path.addRect(QRectF(x - s, y - s, 2 * s, 2 * s));
        break;
    case '_':
        p.setBrush(second);
        path.addEllipse(at, 1.2 * s, 1.2 * s);
        break;
    case '[':
    case '\\': {
        // d mirrors the pair of triangles. With s = 10 and '[', e is -7 and m is 7 then -7, giving
        // bases at x + 14 and x with tips at x and x - 14. The backslash gives the same shape
        // pointing right.
        const double d = glyph == '[' ? -1.0 : 1.0;
        const double e = 0.7 * s * d;
        for (int i = 0; i < 2; ++i) {
            const double m = (i - 0.5) * 1.4 * s * d;
            triangle({x + m - e, y - s}, {x + m + e, y}, {x + m - e, y + s});
        }
        break;
    }
    case 'V':
        // The one glyph drawn as an outline, so it swaps the fill for a pen.
        p.setPen(QPen(colour, 0.5 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        path.addEllipse(at, 1.2 * s, 0.9 * s);
        break;
    default:
        break;
    }
    p.drawPath(path);
}

// ---------------------------------------------------------------- panel prints

void paintPanelText(QPainter& p, const QFont& font, const QRectF& rect, const QString& text, double size,
                    const QColor& colour, Qt::Alignment alignment)
{
    // The text is laid out at eight times its size and scaled back, so fractional sizes survive
    // the whole-number pixel size: 4.5 becomes 36. Save and restore keep the shift and scale away
    // from the caller's later drawing.
    p.save();
    p.translate(rect.topLeft());
    p.scale(1.0 / 8, 1.0 / 8);
    QFont f = font;
    const int pixels = int(size * 8);
    f.setPixelSize(pixels < 2 ? 1 : pixels);
    p.setFont(f);
    p.setPen(colour);
    // Measured with the enlarged font, so the available width must be enlarged by 8 too. Text that
    // is too long ends in an ellipsis.
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, 8 * rect.width());
    p.drawText(QRectF(0, 0, 8 * rect.width(), 8 * rect.height()), int(alignment), shown);
    p.restore();
}

// Paints the print of the interface's top plate. Rectangles arrive in layout coordinates, and a
// null knob, jack or spot leaves out its print; the USB caption and the border are drawn
// regardless.
void paintInterfacePanel(QPainter& p, const QRectF& panel, const QList<QRectF>& inputs, const QStringList& captions,
                         const QColor& ink, const QRectF& knob, const QColor& second, const QRectF& jack,
                         const QRectF& spot, const QRectF& light)
{
    const QFont font = interFont(8);
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    p.save();
    // The label's origin is the plate's corner, so this shift lets the layout rectangles below be
    // used unchanged.
    p.translate(-panel.topLeft());
    for (int i = 0; i < inputs.size(); ++i) {
        const QRectF& r = inputs[i];
        // value(i) gives an empty string when there are fewer captions than inputs. The box is 6
        // units wider than the socket on both sides, to give the caption room before it is elided.
        paintPanelText(p, font, QRectF(r.left() - 6, r.bottom() + 2.5, r.width() + 12, 7), captions.value(i), 5, ink,
                       centre);
    }
    if (!knob.isNull()) {
        const QPointF c = knob.center();
        const double w = knob.width() / 2;
        // Ticks run clockwise from 135 degrees, lower left, in steps of 27. Tick 5 is at 270,
        // straight up, and tick 10 at 405, which is 45 degrees, lower right.
        for (int i = 0; i <= 10; ++i) {
            const double a = (135.0 + 27.0 * i) * M_PI / 180.0;
            const bool major = i % 5 == 0;
            const double t = major ? 1.27 : 1.22;
            p.setPen(QPen(i == 0 || i == 10 ? ink : second, major ? 1.1 : 0.7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + 1.14 * w * QPointF(std::cos(a), std::sin(a)), c + t * w * QPointF(std::cos(a), std::sin(a)));
        }
        // 0.7071 is the cosine of 45 degrees, so b is the sideways distance to the outer end of
        // the first and last tick. The "0" box ends there on the left and the "10" box starts
        // there on the right.
        const double b = 1.27 * w * 0.7071;
        paintPanelText(p, font, QRectF(c.x() - b - 10, c.y() + 0.95 * w, 10, 6), QStringLiteral("0"), 4.5, second,
                       centre);
        paintPanelText(p, font, QRectF(c.x() + b, c.y() + 0.95 * w, 10, 6), QStringLiteral("10"), 4.5, second, centre);
        paintPanelText(p, font, QRectF(c.x() - 30, knob.top() - 19, 60, 7), QStringLiteral("Monitor"), 5.5, ink,
                       centre);
    }
    if (!jack.isNull()) {
        const double x0 = jack.left() - 11;
        const double y = jack.center().y();
        p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half circle. With the two rounded blocks at its ends it forms a
        // headphone symbol.
        p.drawArc(QRectF(x0 - 5, y - 5, 10, 10), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(x0 - 5.9, y - 0.6, 2.6, 4.2), 0.8, 0.8);
        p.drawRoundedRect(QRectF(x0 + 3.3, y - 0.6, 2.6, 4.2), 0.8, 0.8);
    }
    if (!spot.isNull())
        paintPanelText(p, font, QRectF(spot.center().x() + 5.5, spot.center().y() - 3.5, 24, 7), QStringLiteral("48V"),
                       5, ink, left);
    paintPanelText(p, font, QRectF(light.left() - 24, light.center().y() - 3.5, 21, 7), QStringLiteral("USB"), 4.5,
                   second, right);
    p.setPen(QPen(QColor(255, 255, 255, 34), 0.5, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel.adjusted(3, 3, -3, -3), 2, 2);
    p.restore();
}

// Prints a caption above each wheel. Layout positions are used without a shift, which works
// because the casing's label begins at the layout's origin.
void paintKeyboardPanel(QPainter& p, const Layout& layout)
{
    for (const Control& c : layout.controls) {
        if (!c.wheel)
            continue;
        p.save();
        // The caption box starts 11 units above the wheel and is 64 / 8 = 8 high, which leaves 3
        // units between them. The font of 40 comes out as 5 units.
        p.translate(c.rect.left() - 4, c.rect.top() - 11);
        p.scale(1.0 / 8, 1.0 / 8);
        p.setFont(interFont(40));
        p.setPen(QColor(180, 186, 192));
        // 224 is 0xE0, the MIDI status of pitch bend on the first channel. Wheels with another
        // status are captioned "Mod".
        p.drawText(QRectF(0, 0, (c.rect.width() + 8) * 8, 64), Qt::AlignCenter,
                   c.midiStatus == 224 ? QStringLiteral("Pitch") : QStringLiteral("Mod"));
        p.restore();
    }
}

// ---------------------------------------------------------------- builders

void buildKeyboard(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    const QRectF r = built.bounds;
    // Extent of the key bed. Left and right span the white keys, while top and bottom come from
    // the last one found, so the white keys are expected to share one row and length.
    double bedLeft = 0, bedRight = 0, bedTop = 0, bedBottom = 0;
    bool anyWhite = false;
    for (const Control& c : layout.controls) {
        if (c.kind != WhiteKey)
            continue;
        bedLeft = anyWhite ? std::min(bedLeft, c.rect.left()) : c.rect.left();
        bedRight = anyWhite ? std::max(bedRight, c.rect.right()) : c.rect.right();
        bedTop = c.rect.top();
        bedBottom = c.rect.bottom();
        anyWhite = true;
    }
    // Without white keys the bed still needs a size for the solids below, so it takes the lower
    // half of the casing with margins.
    if (!anyWhite) {
        bedLeft = 20;
        bedRight = r.width() - 20;
        bedTop = r.height() * 0.5;
        bedBottom = r.height() - 14;
    }
    const double bedWidth = bedRight - bedLeft;
    const double bedHeight = bedBottom - bedTop;

    addPart(0, r.adjusted(1.6, 1.6, -1.6, -1.6), 0, 6, 2.5f, QColor(13, 14, 16), 0.1f, 0.75f, 0, -1);
    addPart(0, r.adjusted(0.8, 0.8, -0.8, -0.8), 5.4f, 0.6f, 0.3f, QColor(5, 5, 6), 0, 0.9f, 0, -1);
    Part3D& casing = addPart(0, r, 6, 16, 6, QColor(30, 32, 35), 0.05f, 0.55f, 0.15f, -1);
    // Aims at a label 3000 pixels wide, within 2 to 6 pixels per unit. A width of 1000 gives 3, a
    // width of 400 is held at 6, and above 1500 the lower bound lets the image grow past 3000.
    const double density = r.width() > 0 ? std::clamp(3000.0 / r.width(), 2.0, 6.0) : 6.0;
    casing.label = paintLabelSized(r.size(), density, [&layout](QPainter& p, const QRectF&) {
        paintKeyboardPanel(p, layout);
    });
    // The control plate ends at 22.4 and stops 14 units before the bed: with bedTop at 100 it
    // covers 6 to 86. The minimum of 20 keeps its height positive when the keys start near the
    // top.
    addPart(0, QRectF(6, 6, r.width() - 12, std::max(bedTop - 20, 20.0)), 21.4f, 1, 2.5f, QColor(46, 50, 55), 0.75f,
            0.4f, 0, -1);
    // Dark well under the keys, ending at 22.4. White keys end at 22.7, so they show above it and
    // the well remains visible in the gaps.
    addPart(0, QRectF(bedLeft - 4, bedTop - 4, bedWidth + 8, bedHeight + 6), 12, 10.4f, 1.2f, QColor(6, 6, 7), 0, 0.85f,
            0, -1);
    // Covers the seam at the back of the keys, from 8 units before the bed to 2 units over it, and
    // rises to 25.5, above the white keys.
    addPart(0, QRectF(bedLeft - 4, bedTop - 8, bedWidth + 8, 10), 22.3f, 3.2f, 1.4f, QColor(14, 15, 17), 0, 0.22f,
            0.8f, -1);
    for (int i = 0; i < layout.controls.size(); ++i)
        addKeyboardControl(built, layout, i, addPart);
}

double interfacePrintDensity(const QSizeF& plate)
{
    // The longer side aims at 4096 pixels: 640 units give 6.4 pixels per unit and 400 units are
    // held at 9. The lower bound of 3 keeps the small print readable on large plates, at the price
    // of a longer image.
    const double longer = std::max(plate.width(), plate.height());
    return longer > 0 ? std::clamp(4096.0 / longer, 3.0, 9.0) : 9.0;
}

// Builds the case, then the printed top plate, then the controls. The plate's print shows
// rectangles of several controls, so a first pass collects them before the second pass adds
// solids.
void buildAudioInterface(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    const QRectF r = built.bounds;
    const QRectF t = r.adjusted(4, 4, -4, -4);
    addPart(0, r.adjusted(1.6, 1.6, -1.6, -1.6), 0, 7, 2.5f, QColor(15, 16, 18), 0.15f, 0.72f, 0, -1);
    addPart(0, QRectF(r.left() + 0.8, r.top() + 0.8, r.width() - 1.6, r.height() - 1.6), 6.4f, 0.6f, 0.3f,
            QColor(6, 6, 7), 0, 0.9f, 0, -1);
    addPart(0, r, 7, 23, 5, QColor(74, 79, 85), 0.9f, 0.36f, 0, -1);

    QRectF bigKnob, jack, spot;
    QList<QRectF> inputs;
    QStringList captions;
    for (const Control& c : layout.controls) {
        // Width 40 separates the large monitor knob from the gain-size ones, and the second loop
        // tests the same limit, so both must change together. For knob, jack and spot the last
        // match wins; inputs and captions grow in step to share an index.
        if (c.kind == Knob && c.rect.width() > 40)
            bigKnob = c.rect;
        else if (c.kind == Jack)
            jack = c.rect;
        else if (c.kind == Spot)
            spot = c.rect;
        else if (c.kind == Input) {
            inputs << c.rect;
            captions << c.label;
        }
    }
    const QRectF light(r.right() - 18, 12, 4.5, 4.5);
    Part3D& plate = addPart(0, t, 29.3f, 1, 2.5f, QColor(24, 26, 29), 0.45f, 0.52f, 0, -1);
    plate.label = paintLabelSized(t.size(), interfacePrintDensity(t.size()), [=](QPainter& p, const QRectF&) {
        paintInterfacePanel(p, t, inputs, captions, QColor(230, 232, 234), bigKnob, QColor(154, 160, 166), jack, spot,
                            light);
    });
    const QRectF screws = t.adjusted(6, 6, -6, -6);
    for (const QPointF at : {screws.topLeft(), screws.topRight(), screws.bottomLeft(), screws.bottomRight()}) {
        // The top plate ends at 30.3. Parts standing on it start at 30.2, a sink of 0.1 that
        // avoids two faces lying at the same height.
        Part3D& screw = addPart(1, centredSquare(at, 5.2), 30.2f, 0.7f, 0.5f, QColor(134, 139, 144), 1, 0.34f, 0, -1);
        screw.label = paintLabelSized(QSizeF(5.2, 5.2), 24, paintScrewHead);
    }
    addPart(1, light, 30.2f, 1.6f, 1.1f, QColor(93, 224, 143), 0, 0.12f, 1, -1);

    for (int j = 0; j < layout.controls.size(); ++j) {
        const Control& c = layout.controls[j];
        const QRectF f = c.rect;
        const QPointF p = f.center();
        const double d = std::min(f.width(), f.height());
        float top = 32.4f;
        QRectF outline = f;
        if (c.kind == Knob && f.width() > 40) {
            addPart(1, centredSquare(p, 1.07 * d), 30.2f, 1.2f, 0.4f, QColor(14, 15, 17), 0.3f, 0.5f, 0, -1);
            // Body and cap both get motion 2, so the dimple moves with the ridges. The body ends
            // at 45.3 and the cap spans 45 to 46, which is the stored top.
            Part3D& k = addPart(1, f, 31.3f, 14, 1.2f, QColor(31, 34, 37), 0.35f, 0.42f, 0, j);
            k.motion = 2;
            k.ridges = 64;
            k.ridgeDepth = 0.028f;
            k.taper = 0.05f;
            const QRectF cap = centredSquare(p, 0.8 * d);
            Part3D& cp = addPart(1, cap, 45, 1, 0.6f, QColor(134, 139, 144), 1, 0.34f, 0, j);
            cp.motion = 2;
            cp.label = paintLabelSized(cap.size(), 10, paintBigKnobCap);
            top = 46;
            outline = cap;
        } else if (c.kind == Knob) {
            // The collar added next is narrower and ends higher, 31.4 against 31.2, so just the
            // ring between 1.2 d and 1.4 d stays visible. That ring carries the control's index
            // but no motion.
            addPart(1, centredSquare(p, 1.4 * d), 30.2f, 1, 0.4f, QColor(74, 80, 86), 0, 0.28f, 0.9f, j);
            addPart(1, centredSquare(p, 1.2 * d), 30.3f, 1.1f, 0.4f, QColor(12, 13, 14), 0, 0.7f, 0, -1);
            Part3D& k = addPart(1, centredSquare(p, 1.05 * d), 31.3f, 10, 1, QColor(26, 28, 30), 0.05f, 0.62f, 0, j);
            k.motion = 2;
            k.ridges = 30;
            k.ridgeDepth = 0.07f;
            k.taper = 0.07f;
            const QRectF cap = centredSquare(p, 0.66 * d);
            Part3D& cp = addPart(1, cap, 41, 0.7f, 0.4f, QColor(124, 129, 134), 1, 0.3f, 0, j);
            cp.motion = 2;
            cp.label = paintLabelSized(cap.size(), 14, paintPointerLine);
            top = 41.8f;
            outline = cap;
        } else if (c.kind == Input) {
            addPart(1, f, 30.2f, 2.4f, 0.8f, QColor(112, 117, 122), 1, 0.36f, 0, j);
            const QRectF socket = centredSquare(p, 0.84 * d);
            // Ends at 32.75, slightly above the 32.6 of the metal ring around it, so the dark face
            // is not hidden.
            Part3D& s = addPart(1, socket, 30.2f, 2.55f, 0.3f, QColor(7, 7, 8), 0, 0.78f, 0, j);
            s.label = paintLabelSized(socket.size(), 14, paintComboSocketFace);
            addPart(0, QRectF(p.x() - 4.5, f.top() - 3.2, 9, 5), 30.2f, 2.2f, 0.8f, QColor(142, 147, 152), 1, 0.32f, 0,
                    -1);
            top = 32.8f;
            outline = socket;
        } else if (c.kind == Jack) {
            Part3D& nut = addPart(1, f, 30.2f, 2.6f, 0.5f, QColor(164, 169, 174), 1, 0.28f, 0, j);
            nut.ridges = 6;
            nut.ridgeDepth = 0.1f;
            const QRectF hole = centredSquare(p, 0.66 * d);
            Part3D& h = addPart(1, hole, 30.2f, 2.9f, 0.4f, QColor(20, 21, 23), 0, 0.5f, 0, j);
            h.label = paintLabelSized(hole.size(), 16, [](QPainter& pa, const QRectF& rr) {
                pa.setPen(Qt::NoPen);
                pa.setBrush(QColor(110, 115, 120));
                pa.drawEllipse(rr.center(), 0.33 * rr.width(), 0.33 * rr.width());
                pa.setBrush(QColor(4, 4, 5));
                pa.drawEllipse(rr.center(), 0.25 * rr.width(), 0.25 * rr.width());
            });
            top = 33.1f;
            outline = hole;
        } else if (c.kind == Spot) {
            // The lens is a fixed 6 units, whatever the size of the control's rectangle, and the
            // outline shrinks to match.
            const QRectF lens = centredSquare(p, 6);
            addPart(1, lens.adjusted(-0.9, -0.9, 0.9, 0.9), 30.2f, 0.8f, 0.3f, QColor(11, 12, 13), 0.2f, 0.5f, 0, -1);
            // darker(330) divides the colour's brightness by 3.3, giving a dim shade of the
            // control's own colour.
            addPart(1, lens, 30.4f, 1.9f, 1.3f, c.color.isValid() ? c.color.darker(330) : QColor(74, 19, 16), 0, 0.12f,
                    1, j);
            top = 32.3f;
            outline = lens;
        } else {
            addPart(0, f, 30.4f, 2, 1, QColor(48, 53, 58), 0, 0.55f, 0, j);
        }
        built.controlTops[j] = top;
        built.controlRects[j] = outline;
    }
}

// Derives cabinet measures in millimetres from the woofer's size in inches; zero or less counts as
// 5. For 5 inches the cabinet is 170 wide, 272 high and 221 deep, the cone is 109.2 across and the
// bevel 11.9. The bevel stops growing at 18.
SpeakerSize speakerSize(double inches)
{
    SpeakerSize s;
    s.inches = inches > 0 ? inches : 5.0;
    s.width = 22 * s.inches + 60;
    s.height = 1.6 * s.width;
    s.depth = 1.3 * s.width;
    s.cone = 0.86 * 25.4 * s.inches;
    s.bevel = std::min(0.07 * s.width, 18.0);
    return s;
}

// Places two cabinets side by side from speakerSize, not from the layout's bounds. Drivers are
// stacked on the front face by distance, and their indices assume woofer then tweeter for the
// first cabinet, then the same for the second.
void buildSpeakers(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    const SpeakerSize size = speakerSize(layout.speakerInches);
    const double W = size.width, H = size.height, b = size.inches, t = size.cone;
    const double w = W * unitsPerMm;
    const double d = size.depth * unitsPerMm;
    const double m = 0.3 * w;
    const double fy = m + d;
    // Driver centres are elevations in mm; the 4 is the height of the plinth under the cabinet. At
    // 5 inches they come to 96.5 and 210.7.
    const double wooferAt = 0.34 * H + 4;
    const double tweeterAt = 0.76 * H + 4;
    for (int i = 0; i < 2; ++i) {
        // Cabinets are 1.9 widths apart from edge to edge, which leaves a gap of 0.9 widths
        // between them.
        const QRectF foot(m + 1.9 * w * i, m, w, d);
        const double e = foot.center().x();
        // An upright disc of a diameter in mm whose centre stands at an elevation, in front by a distance.
        auto upright = [&](double diameter, double centre, float thickness, float bevel, const QColor& colour,
                           float metallic, float roughness, float clearCoat, int control, double front) -> Part3D& {
            const double side = diameter * unitsPerMm;
            // For an upright part the rectangle gives sideways position and vertical size, so its
            // y stays 0. The base is the disc's lowest point in mm, the height argument becomes
            // its thickness, and uprightDepth places it front to back in layout units.
            Part3D& part = addPart(1, QRectF(e - side / 2, 0, side, side), float(centre - diameter / 2), thickness,
                                   bevel, colour, metallic, roughness, clearCoat, control);
            part.upright = true;
            part.uprightDepth = fy + front * unitsPerMm;
            return part;
        };
        addPart(0, foot.adjusted(0.08 * w, 0.08 * d, -0.08 * w, -0.08 * d), 0, 4, 1, QColor(8, 8, 9), 0, 0.9f, 0, -1);
        addPart(0, foot, 4, float(H), float(size.bevel), QColor(26, 27, 29), 0.05f, 0.55f, 0.08f, -1);
        // The panel runs from 9 to H - 1 while the cabinet runs from 4 to H + 4, which leaves a 5
        // mm border at top and bottom.
        const double baffle = 0.94 * W * unitsPerMm;
        Part3D& front = addPart(0, QRectF(e - baffle / 2, 0, baffle, (H - 10) * unitsPerMm), 9, 1.2f, 6,
                                QColor(18, 19, 20), 0, 0.42f, 0, -1);
        front.upright = true;
        front.uprightDepth = fy;
        upright(1.12 * t, wooferAt, 2.8f, 2, QColor(42, 44, 47), 0.6f, 0.35f, 0, -1, 1.2);
        Part3D& cone = upright(t, wooferAt, 2, 3.5f, QColor(16, 16, 18), 0, 0.75f, 0, 2 * i, 2.4);
        cone.label = paintLabelSized(QSizeF(64, 64), 8, paintWooferCone);
        upright(0.3 * t, wooferAt, 6, 6, QColor(34, 36, 38), 0.2f, 0.45f, 0, 2 * i, 3);
        upright(5 * b + 60, tweeterAt, 2.2f, 3, QColor(29, 31, 33), 0.3f, 0.3f, 0.3f, -1, 1.2);
        upright(26, tweeterAt, 7, 7, QColor(180, 185, 190), 0.9f, 0.28f, 0, 2 * i + 1, 3.4);
        upright(4, 22, 1.4f, 0.6f, QColor(79, 209, 139), 0, 0.2f, 1, -1, 1.3);
    }
    for (int j = 0; j < layout.controls.size(); ++j) {
        const QRectF& cr = layout.controls[j].rect;
        // Keeps the layout's sideways centre and width but moves the rectangle to the front face,
        // 8 mm deep. The layout must therefore place its controls to match the cabinet centres
        // used above.
        built.controlRects[j] = QRectF(cr.center().x() - cr.width() / 2, fy, cr.width(), 8 * unitsPerMm);
        // Holds the elevation of the driver's centre, not the top of a solid. A label other than
        // exactly "Woofer" counts as a tweeter.
        built.controlTops[j] = float(layout.controls[j].label == QStringLiteral("Woofer") ? wooferAt : tweeterAt);
    }
}

// Splits the code into a kind, its last digit, and a USB flag from 10 upwards. Later settings
// override earlier ones: 12 keeps the ribbon colours but takes the USB measures, and 10 still
// counts as dynamic.
MicShape micShape(int code)
{
    MicShape s;
    const int kind = code % 10;
    s.usb = code >= 10;
    s.bodyColor = QColor(42, 44, 47);
    s.grilleColor = QColor(154, 160, 165);
    s.bodyRadius = 22, s.bodyHeight = 120, s.grilleRadius = 24, s.grilleHeight = 46;
    s.dynamic = kind == 0;
    s.ribbon = kind == 2;
    if (s.dynamic) {
        s.bodyRadius = 17, s.bodyHeight = 105, s.grilleRadius = 26, s.grilleHeight = 50;
        s.bodyColor = QColor(34, 35, 37);
    } else if (s.ribbon) {
        s.bodyRadius = 24, s.bodyHeight = 120, s.grilleRadius = 26, s.grilleHeight = 70;
        s.bodyColor = QColor(142, 147, 152);
        s.grilleColor = QColor(48, 50, 53);
    }
    // The commas join the four assignments into one statement, so they all depend on this test.
    if (s.usb)
        s.bodyRadius = 30, s.bodyHeight = 135, s.grilleRadius = 31, s.grilleHeight = 50;
    return s;
}

// Stacks base, rod, collar, body and grille on one axis. The position is fixed here rather than
// read from the layout, so the layout has to leave room around it.
void buildMic(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    const MicShape s = micShape(layout.micCode);
    const QPointF at(360, 330);
    auto disc = [&at](double radiusMm) { return centredSquare(at, 2 * radiusMm * unitsPerMm); };
    addPart(1, disc(62), 0, 9, 4, QColor(20, 21, 23), 0.6f, 0.4f, 0, -1);
    addPart(1, disc(5), 9, 96, 1, QColor(138, 143, 148), 1, 0.28f, 0, -1);
    addPart(1, disc(s.bodyRadius + 4), 105, 14, 2, QColor(14, 15, 16), 0.1f, 0.6f, 0, -1);
    Part3D& body = addPart(1, disc(s.bodyRadius), 105, float(s.bodyHeight), 2, s.bodyColor, s.ribbon ? 0.9f : 0.5f,
                           0.38f, 0.1f, -1);
    body.taper = s.dynamic ? 0.0f : 0.02f;
    // The rod ends at 105, where the body starts. Sinking the grille 2 mm into the body closes the
    // joint: a body of 120 gives 223.
    const double grilleBase = 105 + s.bodyHeight - 2;
    // The bevel is nine tenths of the smaller of height and radius, 21.6 for the default 46 by 24,
    // which rounds the top almost into a dome. The grille is tied to control 0.
    Part3D& grille = addPart(1, disc(s.grilleRadius), float(grilleBase), float(s.grilleHeight),
                             float(0.9 * std::min(s.grilleHeight, s.grilleRadius)), s.grilleColor, 0.85f, 0.42f, 0, 0);
    grille.ridges = 90;
    grille.ridgeDepth = 0.02f;
    grille.label = paintLabelSized(QSizeF(64, 64), 8, paintMicGrille);
    // Each control gets the same square over the grille, with a half side of 0.6 of its radius, at
    // the height of the grille's top.
    for (int i = 0; i < layout.controls.size(); ++i) {
        built.controlRects[i] = centredSquare(at, 2 * 0.6 * s.grilleRadius * unitsPerMm);
        built.controlTops[i] = float(grilleBase + s.grilleHeight);
    }
}

Built3D buildScene(const Layout& layout, int kind)
{
    Built3D built;
    built.bounds = QRectF(QPointF(0, 0), layout.size);
    // Both lists get their full length first, because the builders write by index instead of
    // appending.
    built.controlTops = QList<float>(layout.controls.size(), 0.0f);
    built.controlRects = QList<QRectF>(layout.controls.size(), QRectF());
    // Appends a part and returns a reference to it in the list. The next append may move the
    // list's storage, so extra fields such as motion, label or upright must be set before addPart
    // is called again.
    const AddPart addPart = [&built](int shape, const QRectF& rect, float base, float height, float bevel,
                                     const QColor& color, float metallic, float roughness, float clearCoat,
                                     int control) -> Part3D& {
        Part3D part;
        part.shape = shape;
        part.rect = rect;
        part.base = base;
        part.height = height;
        part.bevel = bevel;
        part.color = color;
        part.metallic = metallic;
        part.roughness = roughness;
        part.clearCoat = clearCoat;
        part.control = control;
        built.parts.append(part);
        return built.parts.last();
    };
    switch (kind) {
    case Keyboard:
        buildKeyboard(built, layout, addPart);
        break;
    case AudioInterface:
        buildAudioInterface(built, layout, addPart);
        break;
    case Speakers:
        buildSpeakers(built, layout, addPart);
        break;
    case Microphone:
        buildMic(built, layout, addPart);
        break;
    default:
        // Other kinds become a flat control surface: a body ending at bodyTop and an inset plate
        // ending at panelTop, the level addSurfaceControl builds on.
        addPart(0, built.bounds, 0, bodyTop, 4, QColor(42, 46, 51), 0.75f, 0.4f, 0, -1);
        addPart(0, built.bounds.adjusted(5, 5, -5, -5), 19.4f, 1, 2, QColor(23, 25, 28), 0.15f, 0.62f, 0, -1);
        for (int i = 0; i < layout.controls.size(); ++i)
            addSurfaceControl(built, layout, i, addPart);
        break;
    }
    return built;
}

} // namespace hwpage
