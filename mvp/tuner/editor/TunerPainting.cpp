// The tuner's face: the cached static picture and the moving parts over it.
#include "mvp/kit/EditorKit.h"
#include "mvp/tuner/TunerParameters.h"
#include "mvp/tuner/editor/TunerEditor.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <random>

static void initTunerResources()
{
#ifdef MVTU_HAVE_RESOURCES
    Q_INIT_RESOURCE(tuner_assets);
#endif
}

namespace mvtu {

namespace {

const QColor kInk(29, 29, 28);
const QColor kGrey(74, 75, 77);
const QColor kSignal(200, 38, 30);
constexpr double kPi = 3.14159265358979323846;

struct Families {
    QString normal;
    QString narrow; // width 85; empty: the normal family stretched
};

// Qt 6.4 cannot set variable axes, so the face embeds static cuts: family
// "Archivo Tuner" at the normal width and "Archivo Tuner Narrow" at width 85.
// A variable file at the old path is used when the cuts are missing.
const Families& fontFamilies()
{
    static const Families families = [] {
        initTunerResources();
        Families f;
        QDirIterator it(QStringLiteral(":/tuner/fonts"));
        while (it.hasNext()) {
            const int id = QFontDatabase::addApplicationFont(it.next());
            for (const QString& family : id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList()) {
                if (family.endsWith(QStringLiteral("Narrow")))
                    f.narrow = family;
                else if (f.normal.isEmpty())
                    f.normal = family;
            }
        }
        if (f.normal.isEmpty()) {
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/tuner/fonts/Archivo-Variable.ttf"));
            const QStringList list = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            f.normal = list.isEmpty() ? QStringLiteral("Arial") : list.first();
        }
        return f;
    }();
    return families;
}

QFont makeFont(double size, int weight, int width, double spacing)
{
    const Families& families = fontFamilies();
    const bool narrow = width != 100 && !families.narrow.isEmpty();
    QFont f(narrow ? families.narrow : families.normal);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    if (width != 100 && !narrow)
        f.setStretch(width);
    if (spacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

// Fonts are made once; the frame paints reuse them.
QFont textFont(double size, int weight, int width = 100, double spacing = 0.0)
{
    static QHash<quint64, QFont> cache;
    const quint64 key = (quint64(std::lround(size * 100)) << 40) | (quint64(weight) << 24) | (quint64(width) << 12)
        | quint64(std::lround(spacing * 100));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, makeFont(size, weight, width, spacing));
    return *it;
}

enum class Align { Left, Centre, Right };

void drawText(QPainter& p, double x, double y, const QString& text, const QFont& font, const QColor& colour,
              Align align = Align::Centre)
{
    p.setFont(font);
    p.setPen(colour);
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    if (align == Align::Centre)
        x -= advance / 2.0;
    else if (align == Align::Right)
        x -= advance;
    p.drawText(QPointF(x, y), text);
}

void caption(QPainter& p, double x, double y, const QString& text, int weight)
{
    drawText(p, x, y, text, textFont(7.6, weight, 100, 0.4), kInk);
}

void noteName(QPainter& p, double x, double y, const QString& name, double z, const QColor& colour)
{
    const QString letter = name.left(1);
    const bool sharp = name.size() > 1;
    const QFont lf = textFont(z, 600);
    const QFont sf = textFont(0.62 * z, 600);
    const double la = QFontMetricsF(lf).horizontalAdvance(letter);
    const double sa = sharp ? QFontMetricsF(sf).horizontalAdvance(QStringLiteral("#")) : 0.0;
    const double left = x - (la + sa) / 2.0;
    drawText(p, left, y, letter, lf, colour, Align::Left);
    if (sharp)
        drawText(p, left + la, y - 0.38 * z, QStringLiteral("#"), sf, colour, Align::Left);
}

QPointF polar(QPointF centre, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return { centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a) };
}

// Uniform numbers in [-1, 1) from the high 24 bits of each output.
double unitNoise(std::mt19937& mt)
{
    return double(mt() >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;
}

QImage darkTexture(int w, int h, double r)
{
    QImage img(int(std::ceil(w * r)), int(std::ceil(h * r)), QImage::Format_ARGB32_Premultiplied);
    std::mt19937 mt(5);
    const int rows = img.height();
    for (int i = 0; i < rows; ++i) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(i));
        const double base = 74.0 - 26.0 * i / std::max(rows - 1, 1);
        for (int j = 0; j < img.width(); ++j) {
            const double v = std::clamp(base + 7.0 * unitNoise(mt), 0.0, 255.0);
            line[j] = qRgba(int(v), int(v), int(0.97 * v), 255);
        }
    }
    img.setDevicePixelRatio(r);
    return img;
}

QImage brushedTexture(int w, int h, double r)
{
    QImage img(int(std::ceil(w * r)), int(std::ceil(h * r)), QImage::Format_ARGB32_Premultiplied);
    std::mt19937 mt(7);
    const int rows = img.height(), cols = img.width();
    std::vector<double> streak(static_cast<std::size_t>(std::max(cols, 0)), 0.0);
    for (int i = 0; i < rows; ++i) {
        const double u0 = unitNoise(mt);
        double s = 0.0;
        for (int j = 0; j < cols; ++j) {
            s = 0.92 * s + 0.08 * unitNoise(mt);
            streak[std::size_t(j)] = s;
        }
        const double base = 220.0 - 23.0 * i / std::max(rows - 1, 1) + 5.0 * u0;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(i));
        for (int j = 0; j < cols; ++j) {
            const double l = std::clamp(base + 28.0 * streak[std::size_t(j)] + 2.0 * unitNoise(mt), 0.0, 255.0);
            line[j] = qRgba(int(l), std::min(int(l) + 2, 255), std::min(int(l) + 4, 255), 255);
        }
    }
    img.setDevicePixelRatio(r);
    return img;
}

void knobCap(QPainter& p, QPointF c, double s)
{
    p.setPen(Qt::NoPen);
    QRadialGradient shadow(QPointF(c.x(), c.y() + 2.5), s + 4);
    shadow.setColorAt(0.75, QColor(0, 0, 0, 90));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(c.x(), c.y() + 2.5), s + 4, s + 4);
    QRadialGradient body(QPointF(c.x() - 0.1 * s, c.y() - 0.3 * s), 1.4 * s);
    body.setColorAt(0.0, QColor(60, 61, 63));
    body.setColorAt(0.7, QColor(22, 23, 24));
    body.setColorAt(1.0, QColor(5, 5, 5));
    p.setBrush(body);
    p.drawEllipse(c, s, s);
    for (int k = 0; k < 60; ++k) {
        p.setPen(QPen(k % 2 == 0 ? QColor(44, 45, 47) : QColor(0, 0, 0), 1.2));
        p.drawLine(polar(c, s - 0.5, 6.0 * k), polar(c, s - 2.6, 6.0 * k));
    }
    p.setPen(Qt::NoPen);
    QRadialGradient top(QPointF(c.x() - 0.2 * s, c.y() - 0.3 * s), 1.11 * s);
    top.setColorAt(0.0, QColor(70, 71, 74));
    top.setColorAt(0.6, QColor(29, 30, 32));
    top.setColorAt(1.0, QColor(14, 14, 15));
    p.setBrush(top);
    p.drawEllipse(c, 0.74 * s, 0.74 * s);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
    p.drawEllipse(c, 0.74 * s, 0.74 * s);
}

void pointer(QPainter& p, QPointF c, double s, double angle, bool bar)
{
    if (bar) {
        p.save();
        p.translate(c);
        p.rotate(angle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 10, 10));
        p.drawRoundedRect(QRectF(-0.72 * s, -0.16 * s, 1.44 * s, 0.32 * s), 0.16 * s, 0.16 * s);
        QLinearGradient g(0, -0.12 * s, 0, 0.12 * s);
        g.setColorAt(0.0, Qt::white);
        g.setColorAt(1.0, QColor(207, 208, 210));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(-0.1 * s, -0.12 * s, 0.8 * s, 0.24 * s), 0.12 * s, 0.12 * s);
        p.restore();
        return;
    }
    p.setPen(QPen(QColor(244, 244, 242), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, 0.18 * s, angle), polar(c, 0.7 * s, angle));
}

void screw(QPainter& p, QPointF c, double s, double slot)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(QPointF(c.x(), c.y() + 0.8), s + 1, s + 1);
    QRadialGradient head(QPointF(c.x() - 0.25 * s, c.y() - 0.3 * s), 1.5 * s);
    head.setColorAt(0.0, QColor(216, 218, 222));
    head.setColorAt(0.6, QColor(141, 144, 151));
    head.setColorAt(1.0, QColor(61, 63, 68));
    p.setBrush(head);
    p.drawEllipse(c, s, s);
    p.setPen(QPen(QColor(42, 43, 47), 0.32 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, -0.8 * s, slot), polar(c, 0.8 * s, slot));
}

double scaleAngle(double cents)
{
    return cents / 50.0 * 33.0 - 90.0;
}

void arc(QPainter& p, QPointF pivot, double radius, double fromCents, double toCents, const QColor& colour, double width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius);
    const double a0 = scaleAngle(fromCents), a1 = scaleAngle(toCents);
    // Qt angles run anticlockwise with y up.
    p.drawArc(box, int(std::lround(-a0 * 16.0)), int(std::lround(-(a1 - a0) * 16.0)));
}

void digit(QPainter& p, const QRectF& rect, QChar ch)
{
    const double W = rect.width(), H = rect.height();
    const double t = 0.17 * W, g = 0.28 * t, h = t / 2.0, k = W - t / 2.0;
    auto pt = [&](double x, double y) { return QPointF(rect.left() + x + 0.08 * (H - y), rect.top() + y); };
    auto horizontal = [&](double x1, double x2, double y0) {
        return QPolygonF({ pt(x1 + g, y0), pt(x1 + g + t / 2, y0 - t / 2), pt(x2 - g - t / 2, y0 - t / 2), pt(x2 - g, y0),
                           pt(x2 - g - t / 2, y0 + t / 2), pt(x1 + g + t / 2, y0 + t / 2) });
    };
    auto vertical = [&](double x0, double y1, double y2) {
        return QPolygonF({ pt(x0, y1 + g), pt(x0 + t / 2, y1 + g + t / 2), pt(x0 + t / 2, y2 - g - t / 2), pt(x0, y2 - g),
                           pt(x0 - t / 2, y2 - g - t / 2), pt(x0 - t / 2, y1 + g + t / 2) });
    };
    const QPolygonF segments[7] = {
        horizontal(h, k, h), vertical(k, h, H / 2), vertical(k, H / 2, H - h), horizontal(h, k, H - h),
        vertical(h, H / 2, H - h), vertical(h, h, H / 2), horizontal(h, k, H / 2),
    };
    static const char* const lit[] = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg" };
    QString on;
    if (ch.isDigit())
        on = QString::fromLatin1(lit[ch.digitValue()]);
    else if (ch == QLatin1Char('-'))
        on = QStringLiteral("g");
    for (int s = 0; s < 7; ++s) {
        const bool isLit = on.contains(QChar('a' + s));
        QPainterPath path;
        path.addPolygon(segments[s]);
        path.closeSubpath();
        if (isLit) {
            for (double w : { t * 0.5 * 2.0, t * 0.5 }) {
                p.setPen(QPen(QColor(255, 60, 40, 34), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(isLit ? QColor(255, 53, 36) : QColor(58, 18, 14));
        p.drawPath(path);
    }
}

// A lamp drawn in code, for when the lamp picture is missing.
QImage drawnLamp(bool green, bool on)
{
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor hue = green ? QColor(60, 220, 90) : QColor(255, 60, 40);
    const QColor dark = green ? QColor(18, 50, 24) : QColor(60, 16, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(QPointF(128, 128), 120, 120);
    QRadialGradient g(QPointF(110, 100), 120);
    g.setColorAt(0.0, on ? hue.lighter(150) : dark.lighter(160));
    g.setColorAt(0.6, on ? hue : dark);
    g.setColorAt(1.0, on ? hue.darker(180) : dark.darker(150));
    p.setBrush(g);
    p.drawEllipse(QPointF(128, 128), 96, 96);
    p.setBrush(QColor(255, 255, 255, on ? 110 : 40));
    p.drawEllipse(QPointF(104, 92), 34, 20);
    return img;
}

} // namespace

void TunerEditor::loadLamps(double r)
{
    static const char* const names[4] = { "red_off", "red_on", "green_off", "green_on" };
    initTunerResources();
    const int side = int(std::lround(27.0 * r));
    for (int i = 0; i < 4; ++i) {
        QImage img(QStringLiteral(":/tuner/leds/led_%1.png").arg(QLatin1String(names[i])));
        if (img.isNull())
            img = drawnLamp(i >= 2, i % 2 == 1);
        QPixmap pm = QPixmap::fromImage(img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pm.setDevicePixelRatio(r);
        lamps_[std::size_t(i)] = pm;
    }
    lampRatio_ = r;
}

void TunerEditor::renderFace(double r)
{
    initTunerResources();
    ++faceRenders_;
    QPixmap pm(int(std::ceil(760 * r)), int(std::ceil(440 * r)));
    pm.setDevicePixelRatio(r);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    p.drawImage(QRectF(0, 0, 760, 440), darkTexture(760, 440, r));

    // Plate.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 28, 27));
    p.drawRoundedRect(QRectF(15, 15, 730, 410), 5, 5);
    {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(16, 16, 728, 408), 4, 4);
        p.setClipPath(clip);
        p.drawImage(QRectF(16, 16, 728, 408), brushedTexture(728, 408, r));
        QLinearGradient sheen(0, 16, 0, 424);
        sheen.setColorAt(0.0, QColor(255, 255, 255, 140));
        sheen.setColorAt(0.03, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.97, QColor(0, 0, 0, 0));
        sheen.setColorAt(1.0, QColor(0, 0, 0, 64));
        p.fillRect(QRectF(16, 16, 728, 408), sheen);
        p.restore();
    }

    // Meter bezel and recess.
    p.setBrush(QColor(12, 12, 12, 150));
    p.drawRoundedRect(QRectF(34, 32, 396, 240), 7, 7);
    QLinearGradient bezel(0, 34, 0, 270);
    bezel.setColorAt(0.0, QColor(43, 44, 45));
    bezel.setColorAt(1.0, QColor(20, 21, 21));
    p.setBrush(bezel);
    p.drawRoundedRect(QRectF(36, 34, 392, 236), 6, 6);
    QLinearGradient recess(0, 41, 0, 263);
    recess.setColorAt(0.0, QColor(0, 0, 0, 230));
    recess.setColorAt(0.5, QColor(58, 59, 61));
    recess.setColorAt(1.0, QColor(88, 89, 91));
    p.setBrush(recess);
    p.drawRoundedRect(QRectF(43, 41, 378, 222), 3, 3);

    // Meter window with its paper.
    const QRectF meter(48, 46, 368, 212);
    QLinearGradient paper(0, meter.top(), 0, meter.bottom());
    paper.setColorAt(0.0, QColor(241, 236, 223));
    paper.setColorAt(1.0, QColor(230, 224, 208));
    p.fillRect(meter, paper);
    p.save();
    p.setClipRect(meter);
    {
        std::mt19937 mt(11);
        auto next = [&mt] {
            const std::uint32_t a = mt(), b = mt();
            return (double(b) * 2097152.0 + double(a >> 11)) * (1.0 / 9007199254740992.0);
        };
        for (int i = 0; i < 2600; ++i) {
            const double y = next(), x = next();
            p.setBrush(QColor(80, 70, 50, i % 3 == 0 ? 18 : 10));
            p.drawEllipse(QPointF(meter.left() + x * meter.width(), meter.top() + y * meter.height()), 0.5, 0.5);
        }
    }
    const QPointF pivot(232, 336);
    arc(p, pivot, 236, -50, 50, kInk, 0.9);
    arc(p, pivot, 236, -3, 3, kSignal, 3.2);
    arc(p, pivot, 210, -50, -20, kGrey, 2.2);
    arc(p, pivot, 210, 20, 50, kGrey, 2.2);
    for (int j = 0; j <= 40; ++j) {
        const double v = -50.0 + 2.5 * j;
        const double len = j % 4 == 0 ? 13 : (j % 2 == 0 ? 9 : 5);
        const double w = j % 4 == 0 ? 1.5 : 0.9;
        p.setPen(QPen(j == 20 ? kSignal : kInk, w, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(polar(pivot, 236, scaleAngle(v)), polar(pivot, 236 + len, scaleAngle(v)));
        if (j % 4 == 0) {
            const int value = int(v);
            const QString label = value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
            const QPointF at = polar(pivot, 260, scaleAngle(v));
            drawText(p, at.x(), at.y() + 4, label, textFont(11, 600, 85), value == 0 ? kSignal : kInk);
        }
    }
    const QPointF flat = polar(pivot, 192, scaleAngle(-36)), sharp = polar(pivot, 192, scaleAngle(36));
    drawText(p, flat.x(), flat.y() + 4, QStringLiteral("flat"), textFont(10, 500), kGrey);
    drawText(p, sharp.x(), sharp.y() + 4, QStringLiteral("sharp"), textFont(10, 500), kGrey);
    drawText(p, 232, 218, QStringLiteral("CENTS"), textFont(8.5, 600, 100, 0.8), kInk);
    drawText(p, 58, 249, QStringLiteral("Morvellan"), textFont(6.5, 500), kGrey, Align::Left);
    p.restore();

    // Chromatic dial.
    const QPointF dial(190, 342);
    for (int j = 0; j < 12; ++j) {
        const double a = (j - 9) * 30.0 - 90.0;
        p.setPen(QPen(kInk, 1.0));
        p.drawLine(polar(dial, 34, a), polar(dial, 38, a));
        const QPointF at = polar(dial, 49, a);
        noteName(p, at.x(), at.y() + 4, QString::fromLatin1(kNoteNames[std::size_t(j)]), 10.5, kInk);
    }
    knobCap(p, dial, 30);
    caption(p, 190, 412, QStringLiteral("CHROMATIC DIAL"), 600);

    // Octave window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(11, 11, 11));
    p.drawRoundedRect(QRectF(285, 317, 30, 42), 2, 2);
    p.setBrush(QColor(42, 10, 8));
    p.drawRoundedRect(QRectF(286, 318, 28, 40), 1.5, 1.5);
    caption(p, 300, 369, QStringLiteral("OCTAVE"), 600);
    caption(p, 300, 414, QStringLiteral("AUTO"), 600);

    // Lockup, recoloured to ink.
    QImage lockup(QStringLiteral(":/tuner/lockup.png"));
    if (!lockup.isNull()) {
        QImage tinted(lockup.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter tp(&tinted);
        tp.drawImage(0, 0, lockup);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), kInk);
        tp.end();
        const double h = 248.0 * lockup.height() / lockup.width();
        p.drawImage(QRectF(456, 36, 248, h), tinted);
    }
    p.fillRect(QRectF(456, 80, 270, 1), QColor(29, 29, 28, 140));

    // Instrument selector.
    const QPointF selector(544, 168);
    for (int k = 0; k < 9; ++k) {
        const double a = 150.0 + 30.0 * k;
        p.setPen(QPen(kInk, 1.0));
        p.drawLine(polar(selector, 31, a), polar(selector, 35, a));
        const QPointF at = polar(selector, 50, a);
        const double c = std::cos(a * kPi / 180.0);
        drawText(p, at.x(), at.y() + 3, QString::fromLatin1(kInstruments[std::size_t(k)].name), textFont(8.2, 600), kInk,
                 c < -0.3 ? Align::Right : (c > 0.3 ? Align::Left : Align::Centre));
    }
    knobCap(p, selector, 28);
    caption(p, 544, 222, QStringLiteral("INSTRUMENT"), 600);

    // A4 knob.
    const QPointF a4(680, 150);
    auto a4Angle = [](double f) { return (f - 415.0) / 51.0 * 270.0 + 135.0; };
    for (int f = 415; f <= 466; f = (f == 465 ? 466 : f + 5)) {
        p.setPen(QPen(kInk, 1.0));
        p.drawLine(polar(a4, 22, a4Angle(f)), polar(a4, 26, a4Angle(f)));
        if (f == 466)
            break;
    }
    for (int f : { 415, 440, 466 }) {
        const QPointF at = polar(a4, 34, a4Angle(f));
        drawText(p, at.x(), at.y() + 3, QString::number(f), textFont(7.6, 600), kInk);
    }
    knobCap(p, a4, 19);
    caption(p, 680, 203, QStringLiteral("A4 REFERENCE"), 600);
    caption(p, 680, 213, QStringLiteral("Hz"), 500);

    // MIC button.
    p.setPen(Qt::NoPen);
    QRadialGradient micShadow(QPointF(628, 374.2), 18);
    micShadow.setColorAt(0.7, QColor(0, 0, 0, 70));
    micShadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(micShadow);
    p.drawEllipse(QPointF(628, 374.2), 18, 18);
    p.setBrush(QColor(32, 33, 34));
    p.drawEllipse(QPointF(628, 372), 15.5, 15.5);
    QRadialGradient cap(QPointF(626, 367.5), 20);
    cap.setColorAt(0.0, QColor(111, 143, 166));
    cap.setColorAt(1.0, QColor(61, 86, 104));
    p.setBrush(cap);
    p.drawEllipse(QPointF(628, 372), 13, 13);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawEllipse(QPointF(628, 366.2), 8, 3.6);
    caption(p, 628, 402, QStringLiteral("MIC"), 600);

    // MUTE plate.
    drawText(p, 698, 324, QStringLiteral("MUTE"), textFont(7.6, 600, 100, 0.4), kInk);
    caption(p, 698, 342, QStringLiteral("ON"), 500);
    caption(p, 698, 408, QStringLiteral("OFF"), 500);
    QPolygonF nut;
    for (int i = 0; i < 6; ++i)
        nut << polar(QPointF(698, 372), 11, 60.0 * i);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawPolygon(nut.translated(0, 2.5));
    QRadialGradient nutFill(QPointF(695, 368), 16);
    nutFill.setColorAt(0.0, QColor(242, 243, 245));
    nutFill.setColorAt(0.55, QColor(169, 172, 178));
    nutFill.setColorAt(1.0, QColor(85, 88, 94));
    p.setBrush(nutFill);
    p.drawPolygon(nut);
    p.setBrush(QColor(143, 147, 154));
    p.drawEllipse(QPointF(698, 372), 6.2, 6.2);
    p.setBrush(QColor(42, 43, 46));
    p.drawEllipse(QPointF(698, 372), 4.4, 4.4);

    const QPointF screws[4] = { { 25, 25 }, { 735, 25 }, { 25, 415 }, { 735, 415 } };
    const double slotAngles[4] = { 20, 67, 114, 161 };
    for (int i = 0; i < 4; ++i)
        screw(p, screws[i], 3.6, slotAngles[i]);
    p.end();
    face_ = pm;
    faceRatio_ = r;
}

void TunerEditor::paintEvent(QPaintEvent*)
{
    setAttribute(Qt::WA_StyledBackground, false);
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_StyledBackground, false);

    QPainter p(this);
    // The kit's zoom includes the widget's ratio; render for the device painted on.
    const double zoom = mvpui::readEditorZoom(this) / std::max(devicePixelRatioF(), 1e-6);
    const double r = zoom * p.device()->devicePixelRatioF();
    if (face_.isNull() || faceRatio_ != r)
        renderFace(r);
    if (lamps_[0].isNull() || lampRatio_ != r)
        loadLamps(r);

    p.scale(zoom, zoom);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.drawPixmap(QPointF(0, 0), face_);

    const float reference = parameterValue(ParamReference);
    const int instrument = int(std::lround(parameterValue(ParamInstrument)));
    const int note = int(std::lround(parameterValue(ParamNote)));
    const int string = int(std::lround(parameterValue(ParamString)));
    const bool muted = parameterValue(ParamMute) >= 0.5f;

    const QRectF meter(48, 46, 368, 212);
    p.save();
    p.setClipRect(meter);
    {
        const bool fractional = std::abs(reference - std::round(reference)) >= 0.05f;
        const QString text = QStringLiteral("A4 = %1 Hz").arg(double(reference), 0, 'f', fractional ? 1 : 0);
        if (activeControl_ == ParamReference)
            drawText(p, 406, 249, text, textFont(9, 700), kSignal, Align::Right);
        else
            drawText(p, 406, 249, text, textFont(6.5, 500), kGrey, Align::Right);

        const double theta = needle_ / 50.0 * 33.0 - 90.0;
        const QPointF pivot(232, 336), shadowPivot(235.5, 341);
        for (int n = 3; n >= 1; --n) {
            p.setPen(QPen(QColor(61, 52, 38, 22), 1.6 * n + 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(polar(shadowPivot, 92, theta), polar(shadowPivot, 246, theta));
        }
        p.setPen(QPen(QColor(17, 17, 17), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(polar(pivot, 92, theta), polar(pivot, 246, theta));

        QPainterPath hood(QPointF(186, 258));
        hood.quadTo(QPointF(232, 228), QPointF(278, 258));
        hood.closeSubpath();
        p.fillPath(hood, QColor(24, 24, 24));

        QLinearGradient shade(0, meter.top(), 0, meter.top() + 22);
        shade.setColorAt(0.0, QColor(0, 0, 0, 72));
        shade.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(meter.left(), meter.top(), meter.width(), 22), shade);

        QLinearGradient glare(165.76, 0, 324, 0);
        glare.setColorAt(0.0, QColor(255, 255, 255, 0));
        glare.setColorAt(0.45, QColor(255, 255, 255, 41));
        glare.setColorAt(0.55, QColor(255, 255, 255, 41));
        glare.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glare);
        p.drawPolygon(QPolygonF({ { 250.4, 46 }, { 324, 46 }, { 239.36, 258 }, { 165.76, 258 } }));
    }
    p.restore();

    pointer(p, QPointF(190, 342), 30, dialAngle_, true);
    pointer(p, QPointF(544, 168), 28, instrument * 30.0 + 150.0, true);
    pointer(p, QPointF(680, 150), 19, (reference - 415.0) / 51.0 * 270.0 + 135.0, false);

    const int octave = reading_.note / 12 - 1;
    const QChar ch = reading_.valid && octave >= 0 && octave <= 9 ? QChar('0' + octave) : QChar(' ');
    digit(p, QRectF(291.6, 323.6, 15.68, 28.8), ch);
    QLinearGradient glass(0, 318, 0, 318 + 40 * 0.45);
    glass.setColorAt(0.0, QColor(255, 255, 255, 30));
    glass.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(286, 318, 28, 40 * 0.45), glass);

    const Instrument& inst = instrumentFor(float(instrument));
    p.drawPixmap(QPointF(286.5, 380.5), lamps_[inst.strings == 0 && note == 0 ? 1 : 0]);
    if (inst.strings > 0) {
        caption(p, 544, 266, QStringLiteral("STRING"), 600);
        const double mid = (inst.strings - 1) / 2.0;
        for (int i = 0; i < inst.strings; ++i) {
            const double x = 544.0 + (i - mid) * 28.0;
            const bool on = (string == 0 && reading_.valid && reading_.string == i) || string == i + 1;
            p.drawPixmap(QPointF(x - 13.5, 272.5), lamps_[on ? 3 : 2]);
            const int pc = inst.notes[std::size_t(i)] % 12;
            noteName(p, x, 306, QString::fromLatin1(kNoteNames[std::size_t(pc)]), 10.5, kInk);
        }
    }
    p.drawPixmap(QPointF(614.5, 330.5), lamps_[liveInputState_ == 3 ? 1 : 0]);

    const double s = muted ? 352.0 : 392.0;
    QPainterPath lever(QPointF(695.8, 372));
    lever.lineTo(694.6, s);
    lever.quadTo(QPointF(698, muted ? s - 4 : s + 4), QPointF(701.4, s));
    lever.lineTo(700.2, 372);
    lever.closeSubpath();
    p.fillPath(lever.translated(2.5, 3), QColor(0, 0, 0, 70));
    QLinearGradient metal(694.6, 0, 701.4, 0);
    metal.setColorAt(0.0, QColor(125, 129, 136));
    metal.setColorAt(0.35, QColor(244, 245, 247));
    metal.setColorAt(0.6, QColor(197, 200, 205));
    metal.setColorAt(1.0, QColor(106, 110, 117));
    p.fillPath(lever, metal);

    paintedNeedle_ = needle_;
    paintedDial_ = dialAngle_;
    paintedKey_ = displayKey();
}

} // namespace mvtu
