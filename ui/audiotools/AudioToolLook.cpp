/*
 * Draws the shared look of the audio-tool dialogs from code: backdrops, part pictograms, fonts and
 * style sheets. The look number from dialogLook is passed by the caller into the other functions,
 * which do not read it themselves. For a backdrop, paintBackdrop checks the caller's pixmap, has
 * renderBackdrop refill it when it no longer fits, and then copies it to the widget, so the costly
 * grain is not redrawn at each paint. Pictograms go through paintPartIcon to one painter function
 * per kind. The drawing helpers leave their pen and brush set, so each step chooses its own before
 * it draws.
 */
#include "ui/audiotools/AudioToolLook.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace a2xui {

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

/** The backdrop's noise: a 32-bit xorshift with a fixed seed per rebuild. */
struct Noise {
    // The seed must not be 0, because xorshift turns 0 into 0 for good. As each backdrop starts a
    // new Noise, the same size gives the same grain again.
    std::uint32_t x = 0x9E3779B9u;
    double next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Uses the low 16 bits and includes both ends, 0.0 and 1.0. A product such as int(next() *
        // 9) therefore gives 0 to 8, and 9 just when all 16 bits are set.
        return double(x & 0xFFFFu) / 65535.0;
    }
};

// Lays a vertical gradient around the base colour, then one faint white or black line per logical
// row, which gives the brushed-metal grain. A dark base gets a wider gradient but weaker lines
// than a light one.
void paintBrushed(QPainter& p, int w, int h, const QColor& base, bool dark)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, base.lighter(dark ? 118 : 103));
    g.setColorAt(1, base.darker(dark ? 112 : 104));
    p.fillRect(QRectF(0, 0, w, h), g);
    Noise n;
    for (int y = 0; y < h; ++y) {
        // Alpha is out of 255, so a line stays barely visible. The strength is drawn before the
        // colour; swapping the two calls would change the whole pattern.
        const int alpha = int(n.next() * (dark ? 9 : 14));
        QColor c = n.next() < 0.5 ? QColor(255, 255, 255) : QColor(0, 0, 0);
        c.setAlpha(alpha);
        p.setPen(QPen(c, 1));
        // The half-pixel offset centres the 1-wide pen on its row, so the line fills that row and
        // does not straddle two.
        p.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
    }
    // Drawn last so that the bright top edge lies over the grain of row 0.
    p.setPen(QPen(QColor(255, 255, 255, dark ? 30 : 160), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
}

// Fills a slightly warmed base, adds a soft light from above and scatters single faint points over
// it. In contrast to paintBrushed, the work grows with the area, not just the height.
void paintConsole(QPainter& p, int w, int h, const QColor& base, bool dark)
{
    // Raising red and green but not blue warms the colour: a dark 40, 40, 40 becomes 47, 44, 40.
    // The limit of 255 is needed because QColor treats larger components as invalid.
    const QColor warm(std::min(255, base.red() + (dark ? 7 : 2)), std::min(255, base.green() + (dark ? 4 : 1)),
                      base.blue());
    p.fillRect(QRectF(0, 0, w, h), warm);
    // The centre lies a quarter of the height above the top edge. For 400 by 200 it is (200, -50)
    // with radius 300, so the light falls off downwards and does not reach the bottom corners,
    // about 320 away.
    QRadialGradient glow(QPointF(w / 2.0, -0.25 * h), 0.75 * w);
    glow.setColorAt(0, QColor(255, 244, 228, dark ? 26 : 70));
    glow.setColorAt(1, QColor(255, 244, 228, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    Noise n;
    // Multiplied as long long so that the area cannot overflow an int. One point per nine logical
    // pixels: 400 by 200 gives 8888.
    const long long points = (static_cast<long long>(h) * w) / 9;
    for (long long i = 0; i < points; ++i) {
        const int alpha = int(n.next() * (dark ? 10 : 8));
        QColor c = n.next() < 0.5 ? QColor(255, 255, 255) : QColor(0, 0, 0);
        c.setAlpha(alpha);
        p.setPen(c);
        // Two statements fix the order of the draws, y before x. As arguments of one call they
        // could be evaluated in either order, and the pattern could differ between builds.
        const double fy = n.next();
        const double fx = n.next();
        p.drawPoint(QPointF(fx * w, fy * h));
    }
}

QColor white(int alpha) { return QColor(250, 250, 250, alpha); }

// Without a pen the shapes get no outline, which would otherwise enlarge them by half the pen
// width.
void fill(QPainter* p, const QColor& c)
{
    p->setPen(Qt::NoPen);
    p->setBrush(c);
}

// The brush is cleared because a leftover one would fill closed shapes drawn afterwards.
void strokeOnly(QPainter* p, const QColor& c, double width, Qt::PenCapStyle cap = Qt::SquareCap)
{
    QPen pen(c, width);
    pen.setCapStyle(cap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
}

void paintKeys(QPainter* p, const QRectF& r, const QColor& colour, const QColor& shade)
{
    // For a rect of 100 by 100 at the origin the white keys cover x 2 to 98 and y 22 to 88. The
    // shaded bed around them spans x -4 to 104, so it reaches 4 pixels past the rect on both
    // sides.
    const QRectF k(r.left() + 2, r.top() + 22, r.width() - 4, r.height() - 34);
    fill(p, shade);
    p->drawRoundedRect(k.adjusted(-6, -12, 6, 6), 10, 10);
    const double e = k.width() / 7;
    fill(p, white(255));
    for (int i = 0; i < 7; ++i)
        p->drawRoundedRect(QRectF(k.left() + i * e + 1.5, k.top(), e - 3, k.height()), 3, 3);
    fill(p, colour);
    // Black keys are centred on the borders between white keys. Border 3 is left out, which gives
    // the groups of two and three of an octave starting at C.
    for (int n : { 1, 2, 4, 5, 6 })
        p->drawRoundedRect(QRectF(k.left() + n * e - 0.3 * e, k.top(), 0.6 * e, 0.6 * k.height()), 2.5, 2.5);
}

void paintGuitar(QPainter* p, const QRectF& r, const QColor& colour, const QColor& shade)
{
    // The shift and rotation must not leak into the caller's later drawing. Inside, the
    // coordinates are fixed pixels around the rect's centre, so the guitar moves with the rect but
    // does not scale. The neck runs along positive x, and -40 degrees turns it up to the right.
    p->save();
    p->translate(r.center().x() - 2, r.center().y() + 6);
    p->rotate(-40);
    QPainterPath lower, upper;
    lower.addEllipse(QPointF(-38, 0), 26, 24);
    upper.addEllipse(QPointF(-12, 0), 18, 17);
    fill(p, colour);
    // The two ellipses overlap. Joined into one outline they are filled once, so a translucent
    // colour does not come out darker where they meet.
    p->drawPath(lower.united(upper));
    fill(p, white(225));
    p->drawEllipse(QPointF(-18, 0), 7.5, 7.5);
    fill(p, shade.darker(170));
    p->drawRoundedRect(QRectF(-46, -7, 5, 14), 1.5, 1.5);
    fill(p, colour);
    p->drawRoundedRect(QRectF(-10, -3.5, 66, 7), 2, 2);
    p->drawRoundedRect(QRectF(54, -6.5, 22, 13), 3, 3);
    for (double x : { 59.0, 66.0, 73.0 })
        for (double y : { -9.0, 9.0 })
            p->drawEllipse(QPointF(x, y), 2.4, 2.4);
    strokeOnly(p, white(190), 0.9);
    // Six strings one pixel apart, from -2.5 to 2.5, which keeps them within the 7-pixel neck.
    for (int k = 0; k < 6; ++k)
        p->drawLine(QPointF(-44, k - 2.5), QPointF(56, k - 2.5));
    p->restore();
}

void paintBass(QPainter* p, const QRectF& r, const QColor& colour, const QColor& shade)
{
    // Same scheme as paintGuitar: fixed-size coordinates around a shifted and rotated origin,
    // undone by the restore at the end.
    p->save();
    p->translate(r.center().x() - 4, r.center().y() + 4);
    p->rotate(-40);
    QPainterPath body(QPointF(-62, 0));
    body.cubicTo(-62, -22, -40, -24, -30, -16);
    body.cubicTo(-22, -10, -14, -26, -4, -24);
    body.cubicTo(2, -22, -2, -12, -12, -8);
    body.lineTo(-12, 8);
    body.cubicTo(-4, 12, -2, 20, -10, 21);
    body.cubicTo(-20, 22, -24, 14, -32, 18);
    body.cubicTo(-46, 26, -62, 20, -62, 0);
    fill(p, colour);
    p->drawPath(body);
    fill(p, shade.darker(160));
    p->drawRoundedRect(QRectF(-44, -9, 10, 18), 2, 2);
    fill(p, colour);
    p->drawRoundedRect(QRectF(-14, -3.5, 82, 7), 2, 2);
    p->drawPolygon(QPolygonF({ QPointF(66, -4), QPointF(92, -9), QPointF(94, 2), QPointF(66, 4) }));
    for (int k = 0; k < 4; ++k) {
        const double x = 71 + 6.5 * k;
        // Follows the upper edge of the head, which rises 5 over 26 pixels from (66, -4) to (92,
        // -9). The first peg at x 71 sits at about -4.96 and the last at x 90.5 at about -8.71.
        const double y = -4 - (x - 66) * 5 / 26;
        p->drawRect(QRectF(x - 1, y - 3, 2, 3.5));
        p->drawEllipse(QPointF(x, y - 3.6), 2.5, 2.5);
    }
    strokeOnly(p, white(190), 1);
    for (int k = 0; k < 4; ++k)
        p->drawLine(QPointF(-40, 1.6 * k - 2.4), QPointF(68, 1.6 * k - 2.4));
    p->restore();
}

void paintDrums(QPainter* p, const QRectF& r, const QColor& colour, const QColor& shade)
{
    const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
    // Positions follow the rect while the drum sizes are fixed pixels, so a small rect pushes the
    // parts together.
    const QPointF tom1(l + 0.22 * w, t + 0.46 * h), tom2(l + 0.78 * w, t + 0.5 * h);
    fill(p, colour);
    // A rectangle with an ellipse at its lower edge makes the side of a cylinder; the ellipse at
    // the upper edge follows below as the drum's head.
    p->drawRect(QRectF(tom1.x() - 20, tom1.y(), 40, 22));
    p->drawEllipse(QPointF(tom1.x(), tom1.y() + 22), 20, 9);
    p->drawRect(QRectF(tom2.x() - 18, tom2.y(), 36, 20));
    p->drawEllipse(QPointF(tom2.x(), tom2.y() + 20), 18, 8);
    fill(p, shade);
    p->drawEllipse(tom1, 20, 9);
    p->drawEllipse(tom2, 18, 8);
    const QPointF kick(r.center().x(), t + 0.7 * h);
    fill(p, colour);
    // Painted after the toms so that the kick drum stands in front where they overlap.
    p->drawEllipse(kick, 30, 30);
    fill(p, white(210));
    p->drawEllipse(kick, 21, 21);
    strokeOnly(p, colour, 3, Qt::RoundCap);
    const QPointF top(l + 0.86 * w, t + 0.14 * h);
    p->drawLine(top, QPointF(l + 0.86 * w, t + 0.48 * h));
    fill(p, colour);
    p->drawEllipse(top, 22, 5);
}

void paintVocals(QPainter* p, const QRectF& r, const QColor& colour)
{
    const double cx = r.center().x(), t = r.top(), h = r.height();
    const QRectF head(cx - 20, t + 2, 40, 62);
    fill(p, colour);
    p->drawRoundedRect(head, 20, 20);
    strokeOnly(p, white(170), 1.6);
    for (double y : { 11.0, 22.0, 33.0, 44.0 })
        p->drawLine(QPointF(head.left() + 9, head.top() + y), QPointF(head.right() - 9, head.top() + y));
    strokeOnly(p, colour, 4, Qt::RoundCap);
    // drawArc counts in sixteenths of a degree, anticlockwise from the right. Starting at 180 and
    // running 180 further passes through the bottom, which makes the cradle under the head. Its
    // lowest point is t + 82, where the stem begins.
    p->drawArc(QRectF(cx - 32, t + 18, 64, 64), 180 * 16, 180 * 16);
    p->drawLine(QPointF(cx, t + 82), QPointF(cx, t + h - 8));
    p->drawLine(QPointF(cx - 22, t + h - 6), QPointF(cx + 22, t + h - 6));
}

void paintMix(QPainter* p, const QRectF& r, const QColor& colour, const QColor& shade)
{
    // Fader positions as fractions of the track measured from the top, so 0.25 is the highest cap.
    // In a rect 100 high, 0.55 puts the cap at 6 + 88 * 0.55 = 54.4.
    static constexpr double kCaps[5] = { 0.55, 0.25, 0.7, 0.4, 0.62 };
    for (int k = 0; k < 5; ++k) {
        const double x = r.left() + r.width() / 5 * (k + 0.5);
        const double y = r.top() + 6 + (r.height() - 12) * kCaps[k];
        fill(p, shade);
        p->drawRoundedRect(QRectF(x - 3, r.top() + 6, 6, r.height() - 12), 3, 3);
        fill(p, colour);
        // Caps are 22 wide and the columns a fifth of the rect, so below a width of 110
        // neighbouring caps overlap.
        p->drawRoundedRect(QRectF(x - 11, y - 7, 22, 14), 3, 3);
        strokeOnly(p, white(210), 1.4);
        p->drawLine(QPointF(x - 6, y), QPointF(x + 6, y));
    }
}

} // namespace

int dialogLook()
{
    // Read anew at each call, and compared exactly, including case. An unset variable gives an
    // empty array, which matches neither word and ends as look 1.
    const QByteArray value = qgetenv("A2M_DIALOG_LOOK");
    if (value == "plain")
        return 0;
    if (value == "console")
        return 2;
    return 1;
}

QFont titleFont(int look, bool isTitle, int pixelSize, int weight)
{
    if (look == 0)
        return makeUiFont(pixelSize, weight, true);
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(pixelSize);
    int w = weight;
    if (look == 1 && isTitle) {
        const QByteArray env = qgetenv("A2M_TITLE_WEIGHT");
        // For look 1 titles the weight argument is ignored. Text that is not a number converts to
        // 0, which the clamp below lifts to 1, the lowest weight QFont accepts.
        w = env.isEmpty() ? 300 : env.toInt();
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp(w, 1, 1000)));
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

bool paletteIsDark() { return role(PaletteRole::panelBg).lightnessF() < 0.5; }

void renderBackdrop(QPixmap& target, int look, int width, int height)
{
    // A painter cannot start on a null pixmap. The sizes are logical: the pixmap's device pixel
    // ratio scales the drawing up.
    if (look == 0 || width <= 0 || height <= 0 || target.isNull())
        return;
    QPainter p(&target);
    const QColor base = role(PaletteRole::panelBg);
    const bool dark = base.lightnessF() < 0.5;
    if (look == 2)
        paintConsole(p, width, height, base, dark);
    else
        paintBrushed(p, width, height, base, dark);
}

void paintBackdrop(QWidget* widget, QPixmap& cache, int look)
{
    if (!widget || look == 0)
        return;
    const qreal ratio = widget->devicePixelRatioF();
    // Rounded to whole device pixels: 401 by 300 at ratio 1.5 is 601.5 by 450 and becomes 602 by
    // 450.
    const QSize target = (QSizeF(widget->size()) * ratio).toSize();
    // The ratio is compared as well because 400 by 300 at 1.5 and 600 by 450 at 1 have the same
    // pixel size. Look and palette are not part of the test, so a caller that changes them at the
    // same size has to reset the cache to see the new backdrop.
    if (cache.size() != target || (!cache.isNull() && cache.devicePixelRatio() != ratio)) {
        if (target.isEmpty()) {
            cache = QPixmap();
        } else {
            cache = QPixmap(target);
            // Must come before rendering, so that the painter takes logical coordinates. The fill
            // is needed because a new QPixmap starts with undefined content.
            cache.setDevicePixelRatio(ratio);
            cache.fill(Qt::transparent);
            renderBackdrop(cache, look, widget->width(), widget->height());
        }
    }
    if (cache.isNull())
        return;
    // Opens a painter on the widget itself, which Qt allows just during that widget's paint event;
    // another active painter on it must be ended first.
    QPainter p(widget);
    p.drawPixmap(0, 0, cache);
}

void paintPartIcon(QPainter* painter, int kind, const QRectF& rect, const QColor& colour)
{
    if (!painter)
        return;
    // The shade is the same colour with its alpha set to 70, whatever alpha came in. Guitar and
    // bass darken it further, which keeps that alpha.
    QColor shade = colour;
    shade.setAlpha(70);
    switch (kind) {
    case 0: paintKeys(painter, rect, colour, shade); break;
    case 1: paintGuitar(painter, rect, colour, shade); break;
    case 2: paintBass(painter, rect, colour, shade); break;
    case 3: paintDrums(painter, rect, colour, shade); break;
    case 4: paintVocals(painter, rect, colour); break;
    case 5: paintMix(painter, rect, colour, shade); break;
    default: break;
    }
}

// The ${...} names are no Qt syntax and must be replaced before the sheet is set. The rules match
// by object name: A2mTitle, A2mDetail and A2mCancel. Look 0 has a solid dialog background because
// it has no backdrop; the other two stay transparent. They also give no font sizes, since a size
// in a sheet would override a font set on the widget.
QString extractSheetTemplate(int look)
{
    if (look == 0)
        return QStringLiteral(
            "QDialog { background: ${panelBg}; }"
            "QLabel#A2mTitle { color: ${textBright}; font-size: 18px; font-weight: 600; background: transparent; }"
            "QLabel#A2mDetail { color: ${textMuted}; font-size: 12px; background: transparent; }"
            "QCheckBox#A2mDetail { color: ${textMuted}; font-size: 12px; background: transparent; }"
            "QPushButton#A2mCancel { background: transparent; color: ${textMuted}; border: 1px solid ${border};  "
            "border-radius: 8px; padding: 6px 18px; font-size: 12px; }"
            "QPushButton#A2mCancel:hover { color: ${textBright}; border-color: ${borderActive}; }");
    // The handle's negative margin lets it overhang the groove: 4 + 6 + 6 = 16 high, and with
    // width 16 and radius 8 it is a circle.
    if (look == 2)
        return QStringLiteral(
            "QDialog { background: transparent; }"
            "QLabel#A2mTitle { color: ${textBright}; background: transparent; }"
            "QLabel#A2mDetail { color: ${textMuted}; background: transparent; }"
            "QCheckBox#A2mDetail { color: ${textMuted}; background: transparent; spacing: 7px; }"
            "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(127,127,127,0.30); }"
            "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: ${textSecondary}; }"
            "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;  "
            "background: ${textBright}; border: 1px solid rgba(0,0,0,0.35); }"
            "QPushButton#A2mCancel { color: ${textSecondary}; padding: 7px 20px; border-radius: 15px;  "
            "background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.10); }"
            "QPushButton#A2mCancel:hover { color: ${textBright}; background: rgba(255,255,255,0.10); }");
    // Here the handle is an upright fader cap, 12 wide and 6 + 9 + 9 = 24 high.
    return QStringLiteral(
        "QDialog { background: transparent; }"
        "QLabel#A2mTitle { color: ${textBright}; background: transparent; }"
        "QLabel#A2mDetail { color: ${textMuted}; background: transparent; }"
        "QCheckBox#A2mDetail { color: ${textMuted}; background: transparent; spacing: 7px; }"
        "QCheckBox#A2mDetail:hover { color: ${textBright}; }"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: rgba(0,0,0,0.55);  "
        "border-top: 1px solid rgba(0,0,0,0.6); border-bottom: 1px solid rgba(255,255,255,0.08); }"
        "QSlider::handle:horizontal { width: 12px; margin: -9px 0; border-radius: 2px;  "
        "background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #e9e9ea, stop:0.5 #b9babd, stop:1 #8c8d91);  "
        "border: 1px solid rgba(0,0,0,0.6); }"
        "QPushButton#A2mCancel { color: ${textSecondary}; padding: 6px 18px; border-radius: 6px;  "
        "background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgba(255,255,255,0.07), stop:1 rgba(0,0,0,0.18));  "
        "border: 1px solid rgba(0,0,0,0.55); border-top-color: rgba(255,255,255,0.10); }"
        "QPushButton#A2mCancel:hover { color: ${textBright}; }");
}

} // namespace a2xui
