#pragma once
// The hover amount of a store card, featured banner or pack tile: moved
// linearly towards 0 or 1, 110 ms up and 170 ms down, repainting the widget
// at each step; at once while panel animation is off. The steps run as a
// change listener, called by the main window's periodic update; where no
// such update runs (the start screen has no main window), the store's own
// 16 ms clock calls the store's listeners instead. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace soundpacks {

/** Registers `tick` as a change listener of `owner` (registerChangeListener)
    and returns its id. While the program's change notifier stays silent for
    more than 100 ms, the store's clock calls the store's running listeners
    every 16 ms; it stops once none of them is registered. */
int startAnimation(QObject* owner, std::function<void()> tick);

/** Unregisters the listener `id` when it is not 0 and sets it to 0. */
void stopAnimation(int& id);

/** The store's clock runs (some store animation is registered). */
bool storeClockRunning();

class HoverFade
{
public:
    HoverFade(QWidget* owner, double* value);
    ~HoverFade();
    HoverFade(const HoverFade&) = delete;
    HoverFade& operator=(const HoverFade&) = delete;

    void setTarget(bool on);
    double target() const { return m_target; }
    /** The running listener's id, 0 while settled. */
    int listener() const { return m_listener; }

private:
    void tick();
    QPointer<QWidget> m_owner;
    double* m_value = nullptr; // what painting reads, 0..1
    double m_target = 0.0;
    int m_listener = 0;
    QElapsedTimer m_clock;
};

} // namespace soundpacks
