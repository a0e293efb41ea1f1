#pragma once
// The short opacity fade of the update window (and of anything else that
// wants one). GUI thread.

#include <functional>

class QWidget;

/** Fades widget from `from` to `to` over ms (0 while panel animation is off),
    easing out. A fade that ends fully visible removes its effect again; `done`
    runs at the end when set. */
void fadeWidgetOpacity(QWidget* widget, double from, double to, int ms, std::function<void()> done = {});
