#pragma once
// The browser's level stack: level widgets bottom first, the top one shown.
// Entering a level slides its picture in while the old level's picture drifts
// out and fades; the real widgets never move. The motion runs on the
// interface's change listeners, timed by a monotonic clock that tests replace.
// [[ gui_thread ]]

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace browsernav {

/** Nanoseconds of a monotonic clock; tests put a fake one here. */
std::function<std::int64_t()>& navClockNs();

class TransitionCanvas : public QWidget
{
public:
    explicit TransitionCanvas(QWidget* parent);
    ~TransitionCanvas() override;

    QPixmap fromPicture;
    QPixmap toPicture;
    double fromOpacity = 1.0;
    double toOpacity = 0.0;
    double fromOffset = 0;
    double toOffset = 0;
    int durationMs = 200;
    int tickId = 0;
    bool started = false;
    std::int64_t clockStartNs = -1; // -1: the clock is not running
    std::function<void(double)> onProgress;
    std::function<void()> onDone;
    int paints = 0;                 // tests: how often the canvas was painted

    /** Takes both callbacks and runs the clock; 0 ms or less finishes at once. */
    void start(int ms, std::function<void(double)> progress, std::function<void()> done);
    /** Ends the run: draws t = 1 and calls the end callback once. */
    void finish();
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
};

class NavStack : public QWidget
{
public:
    explicit NavStack(QWidget* parent = nullptr);
    ~NavStack() override;

    std::function<void(const QList<QString>&)> crumbsChanged;
    QList<QWidget*> levels;
    QList<bool> deleteOnLeave;
    QList<QString> titles;
    QPointer<TransitionCanvas> canvas;
    QPointer<QWidget> pendingDelete;

    /** Pushes a widget as a new top level; true when it is on the stack. */
    bool push(QWidget* widget, bool deleteWhenLeft, const QString& title, bool animate);
    /** Leaves levels until `count` titles remain. */
    void popTo(int count, bool animate);
    /** Makes the widget the only level (home). */
    void setRoot(QWidget* widget);
    void activateAncestorLayouts();
    QWidget* top() const { return levels.isEmpty() ? nullptr : levels.last(); }

    void runTransition(QWidget* from, QWidget* to, bool forward, bool deleteFrom, bool animate);
    void settleTransition();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace browsernav
