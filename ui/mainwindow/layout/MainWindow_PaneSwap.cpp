// The bottom pane's height slide.
#include "ui/mainwindow/MainWindow.h"

#include <QVariantAnimation>

#include <algorithm>

void MainWindow::animateBottomPaneTo(int target)
{
    if (!dockAnimation || !centerSplitter || !pianoRollDock)
        return;
    const int current = pianoRollDock->isVisible() ? pianoRollDock->height() : 0;
    dockAnimation->stop();
    // The larger of both ends, so a slide from 0 to 300 can grow and one from 300 to 0 does not
    // jump at its start.
    pianoRollDock->setMaximumHeight(std::max(current, target));
    dockAnimation->setStartValue(current);
    dockAnimation->setEndValue(target);
    dockAnimation->start();
}
