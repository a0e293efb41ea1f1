#pragma once
// Hover tips: the program's own bubbles over marked zones of the interface.
// One process-wide controller watches every event, polls the pointer on each
// interface tick and drives one bubble window. Widgets take part through the
// properties "morvellanHoverTipZone" and "morvellanHoverTipLive".

#include "ui/kit/KitClock.h"
#include "ui/theme/HoverTip.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace hovertip {

/** Makes sure the controller exists and marks the widget a live zone. */
void markLive(QWidget* widget);

namespace detail {

/** Where a bubble goes for a tip (global coordinates). */
struct Placement
{
    QRectF rect;
    double arrowX = 0.0;
    bool below = true;
};

bool isLive(const QObject* object);
bool inZone(const QWidget* widget);
/** The pointer as the controller reads it (QCursor::pos by default). */
std::function<QPoint()>& cursorSource();
Tip tipForWidget(QWidget* widget);
Placement placeFor(const Tip& tip);
/** Same widget and same area; the text is compared apart. */
bool sameTarget(const Tip& a, const Tip& b);

class Bubble : public QWidget
{
public:
    Bubble();
    ~Bubble() override;

    QRectF rect;
    double arrowX = 0.0;
    bool arrowOnTop = true;
    double opacity = 0.0;
    QString outgoingText;
    QString text;
    double morph = 1.0;
    int morphDirection = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Controller : public QObject
{
public:
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    /** The process-wide controller, made on the application object on first use. */
    static Controller* ensure();
    static Controller* instance();

    void tick();
    void step(qint64 now);
    void animate(double dtMs);
    Tip probe(const QPoint& cursor, bool& inZone);
    void showTip(const Tip& tip);
    void morphTo(const Tip& tip, const QRectF& newRect);
    void hideTip(bool remember);
    void applyGeometry();
    void ensureBubble();
    /** An input event cancels: the tip on show, else the pending one, is
        remembered when valid; otherwise the one remembered before stays. */
    void rememberCancelled()
    {
        if (shown.isValid())
            cancelled = shown;
        else if (pending.isValid())
            cancelled = pending;
    }

    enum State { Idle = 0, Armed = 1, Showing = 2 };

    kit::Clock clock;
    qint64 lastTickMs = 0;
    int state = Idle;
    qint64 hoverStartMs = -1;
    qint64 lastSeenMs = 0;
    qint64 hiddenAtMs = -1;
    Tip pending;
    Tip shown;
    Tip cancelled; // dismissed by a click or key; stays away until the pointer leaves it
    QPointer<QWidget> window;
    QPointer<QWidget> pressed;
    std::unique_ptr<Bubble> bubble;
    QRectF targetRect;
    double targetArrowX = 0.0;
    bool targetBelow = true;
    QRectF currentRect;
    double currentArrowX = 0.0;
    double opacity = 0.0;
    double targetOpacity = 0.0;
    double slideOffset = 0.0;
    QSize windowSize;
};

} // namespace detail
} // namespace hovertip
