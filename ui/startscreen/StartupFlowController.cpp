/*
 * Opens as a plain window around the dashboard and later builds the main window, which it owns.
 * Project paths and links that arrive early are just stored; showMainWindow makes the window once,
 * queues its showing, and queues opening the stored project after that.
 */
#include "ui/startscreen/StartupFlowController.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/MorvellanDashboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

StartupFlowController::StartupFlowController()
{
    setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MorvellanDashboard(this));
    resize(960, 600);
}

void StartupFlowController::openFileWhenReady(const QString& path)
{
    if (!path.isEmpty())
        m_pendingFile = path;
}

void StartupFlowController::openLinkWhenReady(const QString& link)
{
    if (!link.isEmpty())
        m_pendingLinks.append(link);
}

void StartupFlowController::centreAndShow(QWidget* window)
{
    if (!window)
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // The show runs on a later turn of the event loop, when the window may be gone; the guard then
    // turns it into nothing.
    QPointer<QWidget> guarded(window);
    QTimer::singleShot(0, window, [guarded] {
        if (guarded)
            guarded->show();
    });
}

StartupFlowController::~StartupFlowController() = default;

MainWindow* StartupFlowController::showMainWindow()
{
    if (m_mainWindow)
        return m_mainWindow.get();
    // Set first, so the constructor below already sees it.
    MainWindow::startsDevices = true;
    m_mainWindow = std::make_unique<MainWindow>();
    centreAndShow(m_mainWindow.get());
    QPointer<MainWindow> window(m_mainWindow.get());
    // Copied now, so a path remembered later does not reach this queued opening.
    const QString file = m_pendingFile;
    QTimer::singleShot(0, m_mainWindow.get(), [window, file] {
        if (window && !file.isEmpty())
            window->tryOpenProject(file);
    });
    return m_mainWindow.get();
}
