#include "ui/settings/HardwareScene.h"

#include "ui/settings/HardwareNames.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace hwpage {

namespace {

const QColor lightInk(217, 221, 225);
const QColor darkInk(22, 24, 26);

// Heights of the control-surface model, mm.
constexpr float bodyTop = 20.0f;
constexpr float panelTop = 20.4f;

/** Kinds drawn as a printed button face. */
bool isButtonLike(int kind)
{
    return kind == Button || kind == Input || kind == Display || kind == Jack || kind == Spot || kind == Learned;
}

QRectF centredSquare(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void addBodyAndPanel(const Built3D& built, const AddPart& addPart, bool panel = true)
{
    addPart(0, built.bounds, 0, bodyTop, 4, QColor(42, 46, 51), 0.75f, 0.4f, 0, -1);
    if (panel)
        addPart(0, built.bounds.adjusted(5, 5, -5, -5), 19.4f, 1, 2, QColor(23, 25, 28), 0.15f, 0.62f, 0, -1);
}

/** The solids of one control standing on the panel, in the control-surface rules. */
void addControl(Built3D& built, const Layout& layout, int i, const AddPart& addPart)
{
    const Control& c = layout.controls[i];
    const QRectF r = c.rect;
    float top = panelTop;
    QRectF outline = r;
    if (c.kind == Fader) {
        const QRectF slot(r.center().x() - 4, r.top() + 6, 8, std::max(0.0, r.height() - 12));
        addPart(0, slot.adjusted(-6, -6, 6, 6), 20.2f, 0.4f, 1, QColor(36, 40, 44), 0.1f, 0.55f, 0, -1);
        addPart(0, slot, panelTop, 0.4f, 0.4f, QColor(4, 4, 5), 0, 0.9f, 0, -1);
        for (int j = 0; j <= 10; ++j)
            addPart(0, QRectF(slot.right() + 6, slot.top() + slot.height() * j / 10 - 0.6, j % 5 == 0 ? 7 : 4, 1.2),
                    panelTop, 0.2f, 0.1f, QColor(106, 113, 118), 0, 0.6f, 0, -1);
        const QRectF cap(r.center().x() - r.width() / 2, slot.bottom() - 11, r.width(), 22);
        Part3D& part = addPart(0, cap, panelTop, 10, 2, QColor(196, 201, 205), 1, 0.3f, 0, i);
        part.motion = 1;
        part.travel = float(slot.height());
        part.label = paintLabel(cap, [](QPainter& p, const QRectF& rect) {
            p.fillRect(QRectF(0, rect.height() / 2 - 1, rect.width(), 2), QColor(42, 47, 51));
        });
        top = 30.4f;
        outline = cap;
    } else if (c.kind == Knob) {
        addPart(1, centredSquare(r.center(), r.width() * 1.15), panelTop, 3, 0.8f, QColor(27, 30, 33), 0.4f, 0.45f, 0, -1);
        Part3D& cap = addPart(1, r, 23.4f, 11, 1.6f, QColor(48, 53, 58), 0.55f, 0.34f, 0, i);
        cap.motion = 2;
        cap.ridges = 24;
        cap.label = paintLabel(r, [](QPainter& p, const QRectF& rect) {
            p.setPen(QPen(lightInk, std::max(1.0, 0.07 * rect.width()), Qt::SolidLine, Qt::RoundCap));
            const QPointF m = rect.center();
            p.drawLine(QPointF(m.x(), m.y() - 0.12 * rect.height()), QPointF(m.x(), m.y() - 0.4 * rect.height()));
        });
        top = 34.4f;
    } else if (c.kind == Pad) {
        addPart(0, r, panelTop, 3, 1.8f, QColor(58, 63, 68), 0, 0.85f, 0, i);
        top = 23.4f;
    } else if (c.kind == WhiteKey || c.kind == BlackKey) {
        if (c.kind == BlackKey) {
            addPart(0, QRectF(r.left(), r.top(), r.width(), r.height() * 0.62), 14, 13, 0.9f, QColor(20, 21, 23), 0,
                    0.25f, 0.6f, i);
            top = 27;
        } else {
            addPart(0, r.adjusted(0.4, 0, -0.4, 0), 12, 9, 0.8f, QColor(238, 238, 233), 0, 0.28f, 0.35f, i);
            top = 21;
        }
    } else if (isButtonLike(c.kind)) {
        const QString text = c.label.size() > 9 ? c.label.left(1) : c.label;
        Part3D& button = addPart(0, r, panelTop, 4, 1.1f, QColor(59, 64, 69), 0.05f, 0.5f, 0, i);
        if (!text.isEmpty())
            button.label = paintLabel(r, [text](QPainter& p, const QRectF& rect) {
                QFont f = p.font();
                f.setPixelSize(std::max(6, int(rect.height() * 0.4)));
                f.setWeight(QFont::Medium);
                p.setFont(f);
                p.setPen(lightInk);
                p.drawText(rect, Qt::AlignCenter, text);
            });
        top = bodyTop + 4.4f;
    }
    built.controlTops[i] = top;
    built.controlRects[i] = outline;
}

} // namespace

QImage paintLabelSized(const QSizeF& size, double pixelsPerUnit,
                       const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image(std::max(4, int(size.width() * pixelsPerUnit)), std::max(4, int(size.height() * pixelsPerUnit)),
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (size.width() > 0 && size.height() > 0)
        p.scale(image.width() / size.width(), image.height() / size.height());
    paint(p, QRectF(QPointF(0, 0), size));
    return image;
}

QImage paintLabel(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    return paintLabelSized(rect.size(), 8.0, paint);
}

void buildKeyboard(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    QRectF keys;
    for (const Control& c : layout.controls)
        if (c.kind == WhiteKey || c.kind == BlackKey)
            keys = keys.isNull() ? c.rect : keys.united(c.rect);
    addBodyAndPanel(built, addPart, false);
    const QRectF b = built.bounds.adjusted(5, 5, -5, -5);
    // The control plate above the keys and the dark well the keys sit in.
    const double plateBottom = keys.isNull() ? b.bottom() : std::max(b.top() + 4, keys.top() - 8);
    addPart(0, QRectF(b.left(), b.top(), b.width(), plateBottom - b.top()), 19.4f, 1, 2, QColor(23, 25, 28), 0.15f,
            0.62f, 0, -1);
    if (!keys.isNull())
        addPart(0, keys.adjusted(-6, -6, 6, 4), 18.6f, 1, 1.5f, QColor(12, 14, 15), 0, 0.7f, 0, -1);
    for (int i = 0; i < layout.controls.size(); ++i)
        addControl(built, layout, i, addPart);
}

void buildAudioInterface(Built3D& built, const Layout& layout, const AddPart& addPart)
{
    addPart(0, built.bounds, 0, 38, 5, QColor(150, 28, 32), 0.6f, 0.35f, 0.3f, -1);
    const QRectF plate = built.bounds.adjusted(8, 8, -8, -8);
    addPart(0, plate, 37.6f, 1, 2, QColor(20, 22, 24), 0.1f, 0.6f, 0, -1);
    for (const QPointF at : {plate.topLeft() + QPointF(6, 6), plate.topRight() + QPointF(-6, 6),
                             plate.bottomLeft() + QPointF(6, -6), plate.bottomRight() + QPointF(-6, -6)})
        addPart(1, centredSquare(at, 6), 38.6f, 0.8f, 0.4f, QColor(120, 124, 128), 1, 0.35f, 0, -1);
    // The monitor knob and the status light.
    const QRectF knob = centredSquare(QPointF(plate.center().x(), plate.center().y()), plate.height() * 0.45);
    addPart(1, centredSquare(knob.center(), knob.width() * 1.15), 38.6f, 3, 0.8f, QColor(27, 30, 33), 0.4f, 0.45f, 0, -1);
    Part3D& cap = addPart(1, knob, 41.6f, 14, 1.6f, QColor(178, 182, 186), 1, 0.3f, 0, -1);
    cap.ridges = 40;
    cap.label = paintLabel(knob, [](QPainter& p, const QRectF& rect) {
        const QPointF m = rect.center();
        const double w = rect.width();
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 8; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, i % 2 ? 22 : 12), 0.006 * w));
            p.drawEllipse(m, 0.05 * w * i, 0.05 * w * i);
        }
        const QPointF dot(m.x(), m.y() - 0.34 * rect.height());
        QRadialGradient g(dot, 0.07 * w);
        g.setColorAt(0, QColor(42, 45, 48));
        g.setColorAt(1, QColor(85, 90, 94));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(dot, 0.06 * w, 0.06 * w);
    });
    addPart(1, centredSquare(plate.topLeft() + QPointF(22, 16), 5), 38.6f, 0.8f, 0.3f, QColor(60, 200, 120), 0, 0.2f,
            0.8f, -1);
    for (int i = 0; i < layout.controls.size(); ++i)
        addControl(built, layout, i, addPart);
}

void buildSpeakers(Built3D& built, const Layout&, const AddPart& addPart)
{
    // Two cabinets standing side by side, fronts to the viewer.
    const QRectF b = built.bounds;
    const double cabinet = b.width() * 0.36;
    const double tall = cabinet * 1.55;
    for (const double cx : {b.left() + b.width() * 0.25, b.left() + b.width() * 0.75}) {
        const QRectF front(cx - cabinet / 2, 0, cabinet, tall);
        Part3D& box = addPart(0, front, 0, float(b.height() * 0.6 * 0.47), 6, QColor(28, 30, 33), 0.1f, 0.55f, 0.2f, -1);
        box.upright = true;
        box.uprightDepth = b.center().y();
        box.label = paintLabel(front, [](QPainter& p, const QRectF& rect) {
            auto cone = [&p](const QRectF& r) {
                QRadialGradient g(r.center(), 0.5 * r.width());
                g.setColorAt(0, QColor(48, 50, 53));
                g.setColorAt(0.55, QColor(20, 21, 23));
                g.setColorAt(0.92, QColor(30, 32, 34));
                g.setColorAt(1, QColor(58, 61, 64));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawEllipse(r);
            };
            const double w = rect.width();
            cone(QRectF(w * 0.12, rect.height() * 0.42, w * 0.76, w * 0.76));
            cone(QRectF(w * 0.36, rect.height() * 0.12, w * 0.28, w * 0.28));
        });
    }
}

void buildMic(Built3D& built, const Layout&, const AddPart& addPart)
{
    const QRectF b = built.bounds;
    const QPointF c = b.center();
    const double foot = b.height() * 0.8;
    addPart(1, centredSquare(c, foot), 0, 6, 2, QColor(30, 32, 35), 0.6f, 0.4f, 0, -1);
    addPart(1, centredSquare(c, foot * 0.12), 6, 60, 1, QColor(120, 124, 128), 1, 0.3f, 0, -1);
    addPart(1, centredSquare(c, foot * 0.42), 66, 55, 3, QColor(60, 64, 68), 0.8f, 0.35f, 0.2f, -1);
    Part3D& grille = addPart(1, centredSquare(c, foot * 0.46), 121, 42, 14, QColor(150, 154, 158), 1, 0.45f, 0, -1);
    grille.label = paintLabel(centredSquare(c, foot * 0.46), [](QPainter& p, const QRectF& rect) {
        p.setPen(QPen(QColor(48, 51, 54), 0.5));
        for (double x = 2; x < rect.width(); x += 3)
            p.drawLine(QPointF(x, 0), QPointF(x, rect.height()));
        for (double y = 2; y < rect.height(); y += 3)
            p.drawLine(QPointF(0, y), QPointF(rect.width(), y));
    });
}

Built3D buildScene(const Layout& layout, int kind)
{
    Built3D built;
    built.bounds = QRectF(QPointF(0, 0), layout.size);
    built.controlTops = QList<float>(layout.controls.size(), 0.0f);
    built.controlRects = QList<QRectF>(layout.controls.size(), QRectF());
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
        addBodyAndPanel(built, addPart);
        for (int i = 0; i < layout.controls.size(); ++i)
            addControl(built, layout, i, addPart);
        break;
    }
    return built;
}

} // namespace hwpage
