// Draws Elsewhere's eight device pictures into a folder: a soft lit room in
// the device's own hue with the device's outline. Run by the build.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// Paints one device in the 760 by 760 space set up by main, back to front: body, then glass, then
// highlight. The colours are translucent, so the room shows through. The case numbers must keep
// the order of the keys in main, or pictures land under the wrong file names.
void device(QPainter& p, int k)
{
    p.setPen(Qt::NoPen);
    const QColor body(30, 26, 46, 210), glass(70, 64, 110, 200), light(255, 255, 255, 90);
    switch (k) {
    case 0: // phone
        p.setBrush(body);
        p.drawRoundedRect(QRectF(470, 150, 180, 360), 26, 26);
        p.setBrush(glass);
        p.drawRoundedRect(QRectF(482, 170, 156, 320), 16, 16);
        p.setBrush(light);
        p.drawRoundedRect(QRectF(530, 156, 60, 6), 3, 3);
        break;
    case 1: // earbuds
        for (double x : { 470.0, 600.0 }) {
            p.setBrush(body);
            p.drawEllipse(QPointF(x, 260), 46, 46);
            p.drawRoundedRect(QRectF(x - 10, 280, 20, 170), 10, 10);
            p.setBrush(light);
            p.drawEllipse(QPointF(x - 12, 248), 14, 10);
        }
        break;
    case 2: // laptop
        p.setBrush(body);
        p.drawRoundedRect(QRectF(400, 160, 320, 210), 12, 12);
        p.setBrush(glass);
        p.drawRect(QRectF(416, 176, 288, 178));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(370, 372, 380, 22), 8, 8);
        break;
    case 3: { // car: a steering wheel
        // The wheel is stroke only: without a brush the room stays visible between rim and spokes.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(body, 26));
        p.drawEllipse(QPointF(560, 320), 150, 150);
        p.drawLine(QPointF(410, 330), QPointF(710, 330));
        p.drawLine(QPointF(560, 330), QPointF(560, 470));
        break;
    }
    case 4: // TV
        p.setBrush(body);
        p.drawRoundedRect(QRectF(360, 140, 380, 240), 8, 8);
        p.setBrush(glass);
        p.drawRect(QRectF(374, 154, 352, 212));
        p.setBrush(body);
        p.drawRect(QRectF(530, 380, 40, 50));
        p.drawRoundedRect(QRectF(470, 426, 160, 14), 6, 6);
        break;
    case 5: // Bluetooth speaker
        p.setBrush(body);
        p.drawRoundedRect(QRectF(430, 230, 260, 200), 90, 90);
        p.setBrush(glass);
        p.drawEllipse(QPointF(560, 330), 70, 70);
        break;
    case 6: // PA stack
        for (int i = 0; i < 2; ++i) {
            // The cabinets start at 400 and 590 and are 150 wide, which leaves a gap of 40.
            const double x = 400 + i * 190;
            p.setBrush(body);
            p.drawRect(QRectF(x, 120, 150, 400));
            p.setBrush(glass);
            p.drawEllipse(QPointF(x + 75, 210), 50, 50);
            p.drawEllipse(QPointF(x + 75, 400), 62, 62);
        }
        break;
    default: { // headphones
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(body, 24, Qt::SolidLine, Qt::RoundCap));
        QPainterPath band;
        band.moveTo(430, 340);
        // Both control points lie at 120, but the curve itself only rises to about 175 at its
        // middle.
        band.cubicTo(430, 120, 690, 120, 690, 340);
        p.drawPath(band);
        // The wide pen was for the band alone; left on, it would outline the ear cups too.
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(395, 300, 80, 130), 30, 30);
        p.drawRoundedRect(QRectF(645, 300, 80, 130), 30, 30);
        break;
    }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, since the platform is chosen there;
    // offscreen lets the build run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw-device-pictures <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder + QStringLiteral("/devices"));
    const char* keys[] = { "phone", "earbuds", "laptop", "car", "tv", "speaker", "pa", "headphones" };
    const int hues[] = { 258, 200, 230, 20, 280, 160, 320, 40 };
    for (int k = 0; k < 8; ++k) {
        QImage img(1140, 1140, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // 760 logical units times 1.5 fill the 1140 pixels, so the drawing code never deals in
        // pixels.
        p.scale(1.5, 1.5);
        QLinearGradient wall(0, 0, 760, 760);
        wall.setColorAt(0.0, QColor::fromHsv(hues[k], 40, 240));
        wall.setColorAt(1.0, QColor::fromHsv(hues[k], 90, 150));
        p.fillRect(QRectF(0, 0, 760, 760), wall);
        QRadialGradient lamp(QPointF(560, 260), 420);
        lamp.setColorAt(0.0, QColor(255, 250, 240, 150));
        lamp.setColorAt(1.0, QColor(255, 250, 240, 0));
        p.fillRect(QRectF(0, 0, 760, 760), lamp);
        // The floor is a translucent band over wall and lamp glow, painted before the device so
        // that the device stands in front.
        p.fillRect(QRectF(0, 560, 760, 200), QColor::fromHsv(hues[k], 70, 110, 120));
        device(p, k);
        // Painting has to end before the image is saved.
        p.end();
        // The first picture that cannot be written stops the run with code 1, which also catches a
        // folder that could not be created; pictures saved earlier stay.
        if (!img.save(folder + QStringLiteral("/devices/%1.jpg").arg(QLatin1String(keys[k])), "JPG", 88))
            return 1;
    }
    return 0;
}
