// The bottom editor pane under the centre of the window, its pages, and the
// timeline touches that go with showing them.
#include "ui/mainwindow/MainWindow.h"

#include "ui/timeline/TimelineView.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

void MainWindow::buildBottomPane()
{
    // The pane is the piano-roll dock under the centre pages.
    QWidget* host = pianoRollDock;
    bottomPaneLayout = new QVBoxLayout(host);
    bottomPaneLayout->setContentsMargins(0, 0, 0, 0);
    bottomPaneLayout->setSpacing(0);
    bottomPaneStack = new QStackedWidget(host);
    bottomPaneStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    bottomPaneStack->addWidget(new QWidget(bottomPaneStack));
    bottomEditorPage = new QWidget(bottomPaneStack);
    bottomPaneStack->addWidget(bottomEditorPage);
    bottomPaneLayout->addWidget(bottomPaneStack);
    host->hide();
    bottomPaneHost = host;
}

void MainWindow::openBottomPane(QWidget* widget)
{
    if (!bottomPaneHost)
        return;
    if (widget)
        widget->show();
    const bool wasHidden = bottomPaneHost->isHidden();
    bottomPaneHost->show();
    if (auto* splitter = qobject_cast<QSplitter*>(bottomPaneHost->parentWidget()); splitter && wasHidden) {
        const int total = splitter->height() > 0 ? splitter->height() : height();
        splitter->setSizes({ total * 2 / 5, total - total * 2 / 5 });
    }
}

void MainWindow::hideBottomPane()
{
    if (bottomPaneHost)
        bottomPaneHost->hide();
    if (bottomPaneStack)
        bottomPaneStack->setCurrentIndex(0);
}

void MainWindow::hideTrackChain()
{
    if (trackChainPage)
        trackChainPage->hide();
    trackChainShown = false;
}

