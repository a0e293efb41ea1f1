#pragma once
// Short-lived frameless top-levels that animate another window: the open mode
// flies a picture of the window from a small rectangle to its place and fades
// it over the real window; the close mode covers a hidden window with its
// picture and fades that out. The registry keeps each window's last picture
// so that its next opening can fly it. [[ gui_thread ]]

#include <QHash>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace windowanim {

struct FlySpec
{
    int mode = 0;    ///< 1: open (fly), 0: close (fade in place)
    QRect rect;      ///< global: the flight's end, or the area the fade covers
    QRectF fromRect; ///< global start of a flight
    int duration = 200;
    QPixmap picture;
    QPointer<QWidget> target;
    std::function<void()> landed;
};

class Fly : public QWidget
{
public:
    explicit Fly(FlySpec spec);
    ~Fly() override;

    double flightProgress() const { return progress; }
    int frameInterval() const { return timer.interval(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    FlySpec spec;
    QTimer timer;
    QElapsedTimer startClock, fadeClock;
    QPoint origin;
    double progress = 0.0;
    double fade = 1.0;
    bool landed = false;
};

struct FlyEntry
{
    QPointer<QWidget> window;
    QPixmap picture;
    int itemId = 0;
    QPointer<Fly> fly;
};

/** The windows' last pictures, by window; an entry goes when its window is destroyed. */
QHash<QWidget*, FlyEntry>& flyRegistry();

/** Stores the window's entry and drops it again when the window is destroyed. */
void recordFlyEntry(QWidget* window, const FlyEntry& entry);

/** The frame time in ms for a screen's refresh rate and the main window's load:
    `eventMicros` the smoothed time per event (0: unknown), `eventsPer100` the events per UI update x 100. */
int flyFrameInterval(double refreshRate, double eventMicros, double eventsPer100);

/** The main window's two load figures (time per event in µs, events per update x 100); unset: none. */
std::function<std::pair<double, double>()>& flyLoadSource();

/** Opens a window with a flight from `from` (global), or at once; `open` shows the window. */
void openWithFly(QWidget* window, int itemId, const QRectF& from, std::function<void()> open);

/** Shows a widget without the system's open transition and paints it at once. */
void showWithoutTransitions(QWidget* widget);

} // namespace windowanim
