#pragma once
// The hover amount of a store card, featured banner or pack tile: moved
// linearly towards 0 or 1, 110 ms up and 170 ms down, repainting the widget
// at each step; at once while panel animation is off. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace soundpacks {

class HoverFade
{
public:
    HoverFade(QWidget* owner, double* amount);
    void setTarget(double target);
    double target() const { return m_target; }

private:
    void step();
    QPointer<QWidget> m_owner;
    double* m_amount = nullptr;
    double m_target = 0.0;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
};

} // namespace soundpacks
