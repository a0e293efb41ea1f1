#include "ui/plugins/StretchResizeGhost.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

QPixmap opaque(const QPixmap& picture)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return picture;
    QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(picture.devicePixelRatio());
    return QPixmap::fromImage(image);
}

/** One band of the window picture copied in three slices: the left part as it
    is, the right `k` pixels to the right end, one column stretched between. */
void copyBand(QPainter& p, const QPixmap& picture, double d, int sourceY, int height, const QRect& r, int targetY)
{
    if (height <= 0)
        return;
    const int pw = int(picture.width() / d);
    const int k = std::min({140, pw / 2, r.width() / 2});
    const int w1 = std::max(0, std::min(pw - k, r.width() - k));
    auto source = [&](int x, int w) { return QRectF(x * d, sourceY * d, w * d, height * d); };
    if (w1 > 0)
        p.drawPixmap(QRectF(r.left(), targetY, w1, height), picture, source(0, w1));
    if (k > 0)
        p.drawPixmap(QRectF(r.left() + r.width() - k, targetY, k, height), picture, source(pw - k, k));
    const int gap = r.width() - k - w1;
    if (gap > 0) {
        const int column = w1 < 3 ? 0 : w1 - 2;
        p.drawPixmap(QRectF(r.left() + w1, targetY, gap, height), picture, source(column, 1));
    }
}

} // namespace

StretchResizeGhost::StretchResizeGhost()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("morvellanThemeFade", true);
}

void StretchResizeGhost::setWindowPicture(const QPixmap& picture, int top, int bottom)
{
    windowPicture = opaque(picture);
    topBand = top;
    bottomBand = bottom;
    const double d = windowPicture.devicePixelRatio() > 0 ? windowPicture.devicePixelRatio() : 1.0;
    const int row = int((top + 6) * d);
    if (windowPicture.width() > 8 && row >= 0 && row < windowPicture.height())
        outlineColour = windowPicture.toImage().pixelColor(0, row);
}

void StretchResizeGhost::setEditorPicture(const QPixmap& picture)
{
    editorPicture = opaque(picture);
    update();
}

void StretchResizeGhost::setLabelStyle(const QRect& rect, const QFont& font, const QColor& text,
                                       const QColor& background)
{
    labelRect = rect;
    labelFont = font;
    labelTextColour = text;
    labelBackground = background;
}

void StretchResizeGhost::setLabel(const QString& text)
{
    if (text == labelText)
        return;
    labelText = text;
    update();
}

void StretchResizeGhost::placeAt(const QRect& rect)
{
    const QRect wanted(origin + rect.topLeft(), rect.size().expandedTo(QSize(1, 1)));
    if (lastRect == rect && geometry() == wanted)
        return;
    lastRect = rect;
    const QRect now = geometry();
    if (isVisible() && wanted.topLeft() == now.topLeft() && wanted.width() <= now.width() &&
        wanted.height() <= now.height()) {
        // Shrinking: the smaller picture goes on screen before the window does.
        paintSize = wanted.size();
        repaint();
        paintSize = QSize();
        setGeometry(wanted);
    } else {
        setGeometry(wanted);
        if (isVisible())
            repaint();
    }
    fast = true;
    if (!settleTimer) {
        settleTimer = new QTimer(this);
        settleTimer->setSingleShot(true);
        settleTimer->setInterval(120);
        connect(settleTimer, &QTimer::timeout, this, [this] {
            fast = false;
            update();
        });
    }
    settleTimer->start();
    update();
}

void StretchResizeGhost::paintEvent(QPaintEvent*)
{
    if (windowPicture.isNull() || lastRect.isEmpty())
        return;
    QPainter p(this);
    paintInto(p, paintSize.isValid() ? QRect(QPoint(0, 0), paintSize) : rect());
}

void StretchResizeGhost::paintInto(QPainter& p, const QRect& r)
{
    if (windowPicture.isNull())
        return;
    QElapsedTimer clock;
    clock.start();
    const double d = windowPicture.devicePixelRatio() > 0 ? windowPicture.devicePixelRatio() : 1.0;
    const int ph = int(windowPicture.height() / d);
    const int b = std::min(bottomBand, std::max(r.height() - topBand, 0));
    const QRect area(r.left(), r.top() + topBand, r.width(), r.height() - topBand - b);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (area.height() > 0) {
        if (editorPicture.isNull()) {
            p.fillRect(area, fillColour);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, !fast);
            p.drawPixmap(area, editorPicture);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
        p.fillRect(QRect(area.left(), area.top(), 1, area.height()), outlineColour);
        p.fillRect(QRect(area.right(), area.top(), 1, area.height()), outlineColour);
    }
    copyBand(p, windowPicture, d, 0, std::min(r.height(), topBand), r, r.top());
    copyBand(p, windowPicture, d, ph - b, b, r, r.bottom() - b + 1);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (b > 0 && !labelRect.isEmpty() && !labelText.isEmpty()) {
        QRect label = labelRect.translated(r.left(), r.bottom() - b + 1);
        label = label.intersected(QRect(r.left() + 1, r.top(), r.width() - 30, r.height()));
        if (!label.isEmpty()) {
            p.fillRect(label, labelBackground);
            p.setFont(labelFont);
            p.setPen(labelTextColour);
            p.drawText(label.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, labelText);
        }
    }
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outlineColour);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ++paintCount;
    paintMsTotal += ms;
    paintMsMax = std::max(paintMsMax, ms);
}
