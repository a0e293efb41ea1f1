#pragma once
// Smooth scrolling: a wheel notch starts a short exponential glide of the
// scroll bar instead of a jump, successive notches extend the same glide,
// and trackpad pixels move the bars directly with their fractions kept.

#include "ui/kit/KitClock.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class QAbstractSlider;
class QScrollBar;
class QTimer;
class QWheelEvent;
class QWidget;

namespace scrollgesture {

/** The glide of one slider towards a target value. */
struct Glide : std::enable_shared_from_this<Glide>
{
    ~Glide();

    void push(QObject* owner, QScrollBar* bar, double delta);
    void stop();
    void tick();

    QPointer<QAbstractSlider> slider;
    double current = 0.0;
    double target = 0.0;
    int lastSetValue = 0;
    kit::Clock clock;
    int tickId = 0;     // 0 idle, > 0 a change listener, -1 its own timer
    int intervalMs = 0; // below 1: ride on the interface tick
    QPointer<QTimer> timer;
};

struct WheelDeltas
{
    double dx = 0.0;
    double dy = 0.0;
    bool pixel = false;
};

/** Positive values scroll down and right; a notch counts 60. */
WheelDeltas wheelDeltas(const QWheelEvent* event, bool shiftSwapsAxes);

class SmoothWheelFilter : public QObject
{
public:
    struct AreaState
    {
        std::shared_ptr<Glide> glide;
        double remainderX = 0.0;
        double remainderY = 0.0;
    };

    SmoothWheelFilter(QObject* parent, QObject* scope, int intervalMs);
    ~SmoothWheelFilter() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QObject> scope;
    bool scoped = false;
    int intervalMs = 0;
    QHash<QAbstractScrollArea*, AreaState> areas;
};

/** Hands wheel events to a function; consumed when it returns true. */
class WheelForwarder : public QObject
{
public:
    WheelForwarder(QObject* parent, std::function<bool(QWheelEvent*)> handler);
    ~WheelForwarder() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<bool(QWheelEvent*)> handler;
};

} // namespace scrollgesture
