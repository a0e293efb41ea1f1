/*
 * Paints the panel's pictures in code and keeps them by name. A request goes to panelPicture,
 * which on a cache miss calls draw; that reads the kind and number out of the name, checks the
 * range and runs one maker. The body picture holds the panel at rest, with lamps dark and keys up,
 * while the other pictures are small overlays for the parts that move or light up. Geometry comes
 * mostly from the layout tables, in picture pixels, and the cache is the only state that outlives
 * a call.
 */
#include "mvp/poly/editor/PanelArt.h"

#include "mvp/poly/editor/PanelLayout.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace mpoly {

namespace {

// Treats right() and bottom() as exclusive edges. Corners (10, 20) and (74, 69) give 64 x 49,
// where QRect::width() would answer 65 because it counts both edge pixels. Mixing the two
// conventions would make pictures one pixel too large.
QRectF cornerRect(const QRect& r)
{
    return QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top());
}

QImage blank(int w, int h)
{
    // A QImage with a zero side is null and cannot be painted on, so each side is at least 1. New
    // image memory is uninitialised, which is why the transparent fill must follow.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void drawKey(QPainter& p, const QRectF& r, bool white, bool pressed)
{
    QPainterPath path;
    // The shape starts 6 above the key, the same as its corner radius, so the rounded top corners
    // lie outside the key's rectangle and only the bottom ones show within it. The inset of 1 at
    // the sides separates neighbours.
    path.addRoundedRect(r.adjusted(1, -6, -1, 0), 6, 6);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (white) {
        g.setColorAt(0, pressed ? QColor(226, 200, 214) : QColor(236, 232, 226));
        g.setColorAt(1, pressed ? QColor(206, 170, 190) : QColor(214, 208, 200));
    } else {
        g.setColorAt(0, pressed ? QColor(90, 40, 64) : QColor(40, 36, 44));
        g.setColorAt(1, pressed ? QColor(60, 24, 40) : QColor(18, 16, 20));
    }
    p.setPen(QPen(QColor(20, 18, 22), 2));
    p.setBrush(g);
    p.drawPath(path);
}

QImage makeBody()
{
    QImage img(3200, 1416, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 1416);
    bg.setColorAt(0, QColor(38, 33, 42));
    bg.setColorAt(1, QColor(22, 19, 25));
    // The opaque gradient covers every pixel, so this image needs no transparent fill first.
    p.fillRect(img.rect(), bg);
    // Wooden cheeks and the control deck.
    p.fillRect(QRect(0, 0, 70, 1416), QColor(74, 44, 32));
    p.fillRect(QRect(3130, 0, 70, 1416), QColor(74, 44, 32));
    p.setPen(QPen(QColor(60, 54, 66), 3));
    p.setBrush(QColor(30, 26, 34));
    p.drawRoundedRect(QRectF(88, 110, 3036, 720), 18, 18);
    // Name plate and display window.
    QFont f;
    f.setPixelSize(64);
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(QColor(238, 232, 240));
    p.drawText(QRectF(140, 130, 800, 120), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MorvPoly"));
    p.setPen(QPen(QColor(70, 20, 18), 3));
    p.setBrush(QColor(24, 6, 8));
    const QRectF display(2479, 160, 316, 41);
    p.drawRoundedRect(display.adjusted(-8, -8, 8, 8), 8, 8);
    // Lamps are painted dark here; the lit state is the separate "lamp_N" picture of the same
    // rectangle.
    for (int i = 0; i < kLampCount; ++i) {
        p.setPen(QPen(QColor(50, 44, 56), 2));
        p.setBrush(QColor(44, 14, 12));
        p.drawEllipse(cornerRect(lampRect(i)).adjusted(4, 3, -4, -3));
    }
    // Controls: slots, button wells and labels.
    QFont lf;
    lf.setPixelSize(19);
    lf.setWeight(QFont::DemiBold);
    p.setFont(lf);
    for (const PanelRow& r : panelRows()) {
        // Any row that is not a Button is drawn as a slider, so a new kind of row would get a slot
        // and scale unless it is given a branch here.
        if (r.kind == PanelRow::Button) {
            const QRectF b = cornerRect(r.capOrButton);
            p.setPen(QPen(QColor(14, 12, 16), 3));
            p.setBrush(QColor(58, 52, 62));
            p.drawRoundedRect(b, 8, 8);
            p.setBrush(QColor(40, 12, 12));
            p.drawEllipse(cornerRect(r.slotOrLamp).adjusted(6, 6, -6, -6));
            p.setPen(QColor(158, 148, 166));
            p.drawText(QRectF(b.left() - 20, b.bottom() + 6, b.width() + 40, 30), Qt::AlignCenter, QString::fromLatin1(r.label));
        } else {
            const QRectF s = cornerRect(r.slotOrLamp);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(16, 14, 18));
            p.drawRoundedRect(s.adjusted(18, 0, -18, 0), 8, 8);
            p.setPen(QPen(QColor(6, 5, 8), 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(r.travelStart, r.travelEnd);
            p.setPen(QPen(QColor(80, 72, 86), 2));
            // Eleven marks divide the slot into tenths, keeping 10 pixels free at both ends: a
            // slot 220 high has them 20 apart.
            for (int t = 0; t <= 10; ++t) {
                const double y = s.top() + 10 + (s.height() - 20) * t / 10.0;
                p.drawLine(QPointF(s.left() + 2, y), QPointF(s.left() + 12, y));
            }
            p.setPen(QColor(158, 148, 166));
            p.drawText(QRectF(s.left() - 20, s.bottom() + 4, s.width() + 40, 30), Qt::AlignCenter, QString::fromLatin1(r.label));
        }
    }
    // Keybed and wheel wells.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 10, 14));
    p.drawRoundedRect(QRectF(260, 880, 2720, 420), 12, 12);
    for (int w = 0; w < 2; ++w) {
        p.setBrush(QColor(6, 5, 7));
        p.drawRoundedRect(cornerRect(wheelRect(w)).adjusted(6, 0, -6, 0), 10, 10);
    }
    // Black keys overlap the white ones, so all white keys have to be painted first.
    for (bool white : { true, false })
        for (const KeyRow& k : keyRows())
            if (k.white == white)
                drawKey(p, cornerRect(k.rect), white, false);
    return img;
}

QImage makeCap()
{
    // The size is fixed here and not read from capOrButton. SliderCtl places the picture by the
    // top-left corner of that rectangle, so a changed cap size in the table needs the same change
    // here.
    QImage img = blank(64, 49);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 49);
    g.setColorAt(0, QColor(232, 228, 234));
    g.setColorAt(0.5, QColor(170, 164, 176));
    g.setColorAt(1, QColor(120, 114, 126));
    p.setPen(QPen(QColor(20, 18, 22), 2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 45), 6, 6);
    p.setPen(QPen(QColor(255, 46, 22), 3));
    p.drawLine(QPointF(8, 24.5), QPointF(56, 24.5));
    return img;
}

QImage makeLed(const QRect& lamp)
{
    QImage img = blank(lamp.right() - lamp.left(), lamp.bottom() - lamp.top());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(img.width() / 2.0, img.height() / 2.0);
    // The last stop has alpha 0, so the glow fades out at the rim and blends into the body below.
    QRadialGradient g(c, img.width() / 2.0);
    g.setColorAt(0, QColor(255, 200, 170));
    g.setColorAt(0.4, QColor(255, 46, 22));
    g.setColorAt(1, QColor(255, 46, 22, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0, 0, img.width(), img.height()));
    return img;
}

QImage makeKey(int note)
{
    // The note is the one in the key table, without any octave shift; a note that is not in the
    // table falls through to a null image.
    for (const KeyRow& k : keyRows()) {
        if (k.note != note)
            continue;
        const QRectF r = cornerRect(k.rect);
        QImage img = blank(int(r.width()), int(r.height()));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        drawKey(p, QRectF(0, 0, r.width(), r.height()), k.white, true);
        if (k.white) {
            // Where black keys lie over a white key it shows (and is hit) only around them.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const KeyRow& b : keyRows())
                if (!b.white && cornerRect(b.rect).intersects(r))
                    p.fillRect(cornerRect(b.rect).adjusted(-2, 0, 2, 2).translated(-r.topLeft()), Qt::transparent);
        }
        return img;
    }
    return {};
}

QImage makeWheel(int wheel, int frame)
{
    const QRect wr = wheelRect(wheel);
    QImage img = blank(wr.right() - wr.left(), wr.bottom() - wr.top());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(18, 6, img.width() - 36, img.height() - 12);
    QLinearGradient g(body.topLeft(), body.topRight());
    g.setColorAt(0, QColor(30, 28, 34));
    g.setColorAt(0.5, QColor(70, 66, 76));
    g.setColorAt(1, QColor(30, 28, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(body, 10, 10);
    // Ridges move with the frame; the marker shows the wheel's position.
    p.setPen(QPen(QColor(18, 16, 20), 3));
    // Ridges are 20 apart and move 5 per frame, so the pattern repeats every four frames and seems
    // to roll on: frame 4 looks like frame 0 apart from the marker.
    const double shift = (frame % 4) * 5.0;
    for (double y = body.top() + 6 + shift; y < body.bottom() - 4; y += 20)
        p.drawLine(QPointF(body.left() + 4, y), QPointF(body.right() - 4, y));
    // Frame 0 puts the marker 12 above the bottom of the body and frame 16 puts it 12 below the
    // top. With a body 224 high, frame 8 lies 100 above the lowest position.
    const double markerY = body.bottom() - 12 - (body.height() - 24) * frame / 16.0;
    p.setPen(QPen(QColor(255, 116, 178), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(body.left() + 8, markerY), QPointF(body.right() - 8, markerY));
    return img;
}

QImage makeLamp(int lamp)
{
    return makeLed(lampRect(lamp));
}

QImage draw(const QString& name)
{
    // toInt returns 0 when it fails, and 0 is a valid index. The flag must therefore be tested
    // along with the range, or "cap_x" would give the picture of row 0.
    bool ok = false;
    if (name == QLatin1String("poly_body"))
        return makeBody();
    if (name.startsWith(QLatin1String("cap_"))) {
        const int row = name.mid(4).toInt(&ok);
        return ok && row >= 0 && row < kPanelRows ? makeCap() : QImage();
    }
    if (name.startsWith(QLatin1String("led_"))) {
        const int row = name.mid(4).toInt(&ok);
        // The range tests come before the table access, since || stops at the first true
        // condition.
        if (!ok || row < 0 || row >= kPanelRows || panelRows()[std::size_t(row)].kind != PanelRow::Button)
            return {};
        return makeLed(panelRows()[std::size_t(row)].slotOrLamp);
    }
    if (name.startsWith(QLatin1String("key_"))) {
        const int note = name.mid(4).toInt(&ok);
        return ok ? makeKey(note) : QImage();
    }
    if (name.startsWith(QLatin1String("lamp_"))) {
        const int lamp = name.mid(5).toInt(&ok);
        return ok && lamp >= 0 && lamp < kLampCount ? makeLamp(lamp) : QImage();
    }
    // The name has exactly nine characters, with the wheel at index 5 and a two-digit frame at 7:
    // "wheel1_08" is wheel 1, frame 8, while "wheel1_8" is refused.
    if (name.startsWith(QLatin1String("wheel")) && name.size() == 9 && name.at(6) == '_') {
        const int wheel = name.mid(5, 1).toInt(&ok);
        bool ok2 = false;
        const int frame = name.mid(7, 2).toInt(&ok2);
        if (ok && ok2 && wheel >= 0 && wheel < 2 && frame >= 0 && frame <= 16)
            return makeWheel(wheel, frame);
    }
    return {};
}

} // namespace

QImage panelPicture(const QString& name)
{
    // Null images for unknown names are stored too, and nothing is ever removed. Returning by
    // value is cheap because QImage shares its pixels until one copy is written to.
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, draw(name));
    return *it;
}

} // namespace mpoly
