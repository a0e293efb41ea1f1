#pragma once
// The main window at 1700 x 920, shown and settled, for the window benchmarks.

#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>

#include <memory>

inline std::unique_ptr<MainWindow> shownMainWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->resize(1700, 920);
    window->show();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return window;
}
