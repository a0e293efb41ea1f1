#include "devtools/hooks/DeveloperHooks.h"

#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// The headless runs of the main window are not part of this build yet: each
// says so and ends the event loop with a failure.
void unavailable(const char* name, int code = 1)
{
    std::fprintf(stderr, "%s: not available in this build\n", name);
    QCoreApplication::exit(code);
}

} // namespace

void waitInEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void paintOffscreen(QWidget* widget)
{
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QCoreApplication::processEvents();
    widget->grab();
    QCoreApplication::processEvents();
}

void MainWindow::runHeadlessFlpRender(MainWindow*, const QString&, const QString&, const QString&, double)
{
    unavailable("flp-render");
}

void MainWindow::runHeadlessExport(MainWindow*, const QString&, const QString&, const QString&)
{
    unavailable("export", 3);
}

void MainWindow::runWindowShot(MainWindow* window, const QString& output, const QString& layout, int browserToggles)
{
    if (!window) {
        unavailable("window-shot");
        return;
    }
    if (!layout.isEmpty())
        window->applyLayoutFile(layout);
    for (int i = 0; i < browserToggles; ++i)
        window->toggleBrowser();
    QCoreApplication::processEvents();
    // The layout report writes the picture and its text, then ends the run.
    if (!window->writeLayoutReport(output))
        std::fprintf(stderr, "window-shot: could not write %s\n", qPrintable(output));
}

void MainWindow::runUpdateNoticeShot(MainWindow*, const QString&)
{
    unavailable("update-notice-shot");
}

void MainWindow::runUpdateWindowShot(MainWindow*, const QString&)
{
    unavailable("update-window-shot");
}

void MainWindow::runIconSheet(MainWindow* window, const QString& picture)
{
    // Until the icon sheet exists, the window's own picture stands for it.
    const bool saved = window && window->grab().save(picture);
    QCoreApplication::exit(saved ? 0 : 1);
}
