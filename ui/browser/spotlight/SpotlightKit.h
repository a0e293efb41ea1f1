#pragma once
// Small pieces every search overlay view shares: the per-frame animation
// driver, a millisecond clock, colour mixing, the star, the loading shimmer,
// greyscale copies, wheel scrolling, aspect fitting and the generated card art.
// [[ gui_thread ]]

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;
class QWheelEvent;
class QWidget;

namespace spotlight {

/** Drives an animation once per interface change notification while its step answers true. */
class Pulse
{
public:
    Pulse(QWidget* owner, std::function<bool(double dt)> step);
    ~Pulse();
    Pulse(const Pulse&) = delete;
    Pulse& operator=(const Pulse&) = delete;

    /** Starts the listener when it is not running. */
    void kick();
    bool running() const { return m_listener != 0; }
    /** One notification's work: dt from the timer, clamped to [0.001, 0.05] s. */
    static double clampedStep(qint64 elapsedMs);

private:
    QPointer<QWidget> m_owner;
    std::function<bool(double)> m_step;
    QElapsedTimer m_timer;
    int m_listener = 0;
};

/** Milliseconds since the first call in the process (monotonic). */
qint64 clockMs();

/** The theme identity of picture caches: panelBg, textStandard and accent as hex ARGB. */
QString themeKey();

/** a + (b - a) * t per channel, t unclamped. */
QColor mixColors(const QColor& a, const QColor& b, double t);

/** A filled ten-point star in the rectangle. */
void paintStar(QPainter& painter, const QRectF& rect, const QColor& colour);

/** The loading shimmer sweeping once every 1.3 s. */
void paintShimmer(QPainter& painter, const QRectF& rect, double radius);

/** A greyscale copy (cached by the source's cache key, at most 400). */
QImage greyImage(const QImage& picture);

/** Wheel scrolling: a pixel delta moves both at once, angle notches move the target. */
void wheelScroll(double& position, double& target, double maximum, const QWheelEvent* event, double stepPerNotch);

/** The size scaled into the box, centred horizontally and aligned to its top. */
QRectF fitAspect(const QRectF& box, const QSizeF& size);

/** The generated card art for a plug-in without a picture (cached). */
QImage placeholderArt(const QString& name, const QSizeF& size, double devicePixelRatio, double radius);

} // namespace spotlight

namespace uikit {

/** Each edge approaches the target's at tau with a tolerance of 0.25 px. */
QRectF approachRect(const QRectF& current, const QRectF& target, double dt, double tau);

} // namespace uikit
