// Draws the tuner's lockup (its alpha is the shape; the face recolours it)
// and its four lamp pictures into a folder. Run by the build.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// Paints one lamp from back to front: bezel, glow if lit, body, highlight. Each layer covers part
// of the one before, so the order of the calls shapes the picture.
QImage lamp(bool green, bool on)
{
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor hue = green ? QColor(70, 230, 100) : QColor(255, 64, 44);
    const QColor dark = green ? QColor(16, 46, 22) : QColor(58, 14, 10);
    p.setPen(Qt::NoPen);
    QRadialGradient bezel(QPointF(128, 120), 128);
    bezel.setColorAt(0.0, QColor(70, 70, 72));
    bezel.setColorAt(1.0, QColor(12, 12, 12));
    p.setBrush(bezel);
    p.drawEllipse(QPointF(128, 128), 124, 124);
    if (on) {
        QRadialGradient glow(QPointF(128, 128), 120);
        // The body, radius 92, hides the middle of this 120-pixel glow. Only the outer ring shows,
        // where alpha has already dropped from 160 to about 83 and fades to 0.
        glow.setColorAt(0.55, QColor(hue.red(), hue.green(), hue.blue(), 160));
        glow.setColorAt(1.0, QColor(hue.red(), hue.green(), hue.blue(), 0));
        p.setBrush(glow);
        p.drawEllipse(QPointF(128, 128), 120, 120);
    }
    // The gradient's centre lies up and left of the lamp's, on the same side as the highlight, so
    // the light seems to come from there.
    QRadialGradient body(QPointF(108, 96), 118);
    body.setColorAt(0.0, on ? hue.lighter(160) : dark.lighter(170));
    body.setColorAt(0.55, on ? hue : dark);
    body.setColorAt(1.0, on ? hue.darker(170) : dark.darker(160));
    p.setBrush(body);
    p.drawEllipse(QPointF(128, 128), 92, 92);
    p.setBrush(QColor(255, 255, 255, on ? 120 : 46));
    p.drawEllipse(QPointF(104, 90), 36, 22);
    return img;
}

QImage lockup()
{
    QImage img(1897, 238, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // A tuning-fork mark, then the name.
    p.drawRoundedRect(QRectF(20, 20, 34, 150), 17, 17);
    p.drawRoundedRect(QRectF(94, 20, 34, 150), 17, 17);
    p.drawRoundedRect(QRectF(20, 140, 108, 34), 17, 17);
    p.drawRoundedRect(QRectF(57, 150, 34, 80), 12, 12);
    QFont f(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the lettering independent of the screen's resolution setting.
    f.setPixelSize(150);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    QPainterPath text;
    text.addText(QPointF(180, 180), f, QStringLiteral("MORVELLAN TUNER"));
    const QRectF b = text.boundingRect();
    // Squeezes text that is too wide, horizontally only, with its origin at x = 180 fixed. A right
    // edge at 2030 gives a scale of 1700 / 1850 and lands on 1880. The transform steps apply to
    // points in reverse order, so the shift by -180 comes first.
    if (b.right() > 1880) {
        QTransform t;
        t.translate(180, 0);
        t.scale((1880 - 180) / (b.right() - 180), 1.0);
        t.translate(-180, 0);
        text = t.map(text);
    }
    p.drawPath(text);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, which picks the platform then. Offscreen
    // lets the tool run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw-tuner-pictures <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parents as well, so the output folder itself need not exist.
    QDir().mkpath(folder + QStringLiteral("/leds"));
    bool ok = lockup().save(folder + QStringLiteral("/lockup.png"));
    const char* names[4] = { "red_off", "red_on", "green_off", "green_on" };
    // The index encodes the lamp in the order of names: 2 and 3 are green, odd ones are lit. ok
    // stands last in the && so that each picture is still drawn and saved after an earlier
    // failure.
    for (int i = 0; i < 4; ++i)
        ok = lamp(i >= 2, i % 2 == 1).save(folder + QStringLiteral("/leds/led_%1.png").arg(QLatin1String(names[i]))) && ok;
    return ok ? 0 : 1;
}
