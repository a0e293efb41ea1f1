// The header status cluster: relayouts gathered into one per event-loop turn,
// each a check of whether the cluster fits in the header.
#include "ui/mainwindow/MainWindow.h"

#include <QEvent>
#include <QTimer>

namespace {

/** Asks the window for a relayout on every resize or layout request of a watched widget. */
class HeaderWatcher : public QObject
{
public:
    explicit HeaderWatcher(MainWindow* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            m_window->scheduleHeaderRelayout();
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow* m_window;
};

} // namespace

void MainWindow::scheduleHeaderRelayout()
{
    if (m_headerRelayoutPending)
        return;
    m_headerRelayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_headerRelayoutPending = false;
        relayoutHeaderStatus();
    });
}

void MainWindow::watchHeaderWidget(QWidget* widget)
{
    if (!widget)
        return;
    if (!m_headerWatcher)
        m_headerWatcher = new HeaderWatcher(this);
    widget->installEventFilter(m_headerWatcher);
}

void MainWindow::relayoutHeaderStatus()
{
    ++headerRelayouts;
    fitStatusCluster();
}
