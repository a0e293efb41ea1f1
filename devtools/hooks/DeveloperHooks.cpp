/*
 * Takes pictures of the main window for scripted runs and holds the small helpers that wait, paint
 * or grab a screen area. The timed runs queue single-shot timers and return at once; the event
 * loop then plays them by delay, and the last one quits it. A run handed no window ends the loop
 * with a nonzero code instead. Screen grabs copy what the screen shows, so the window has to be
 * visible and painted by then.
 */
#include "devtools/hooks/DeveloperHooks.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/actions/WindowUpdates.h"
#include "ui/topbar/TopHeaderBar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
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
    // exit only acts on a running event loop, so these runs have to be called from inside it.
    QCoreApplication::exit(code);
}

} // namespace

void grabWindowScreenArea(QWidget* window, const QString& path)
{
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    // grabWindow counts from the screen's own corner, not the desktop's. A window at global x 2020
    // on a screen that begins at 1920 is grabbed from x 100.
    const QPoint origin = screen->geometry().topLeft();
    if (!screen->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(), area.width(), area.height()).save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

void waitInEventLoop(int milliseconds)
{
    // Other events and timers keep running during the wait, so a caller must expect its widgets to
    // have changed afterwards.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void paintOffscreen(QWidget* widget)
{
    if (!widget)
        return;
    // Set before show, or the widget would appear on the screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QCoreApplication::processEvents();
    // The picture is thrown away; rendering it is what forces the paint. The widget stays in its
    // shown state afterwards.
    widget->grab();
    QCoreApplication::processEvents();
}

void MainWindow::runHeadlessFlpRender(MainWindow*, const QString&, const QString&, const QString&, double)
{
    unavailable("flp-render");
}

void MainWindow::runHeadlessExport(MainWindow*, const QString&, const QString&, const QString&)
{
    // Code 3 tells this failure apart from the 1 of the other runs.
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
    // Lets the layout and the toggles take effect before the report pictures the window.
    QCoreApplication::processEvents();
    // The layout report writes the picture and its text, then ends the run.
    if (!window->writeLayoutReport(output))
        std::fprintf(stderr, "window-shot: could not write %s\n", qPrintable(output));
}

void MainWindow::runUpdateNoticeShot(MainWindow* window, const QString& folder)
{
    if (!window) {
        unavailable("update-notice-shot");
        return;
    }
    // The window is also the timers' context: once it is destroyed none of them fires, the
    // quitting one included, so it must live until the last.
    QPointer<MainWindow> w(window);
    const windowupdates::Link& link = windowupdates::linkOf(*window);
    if (link.controller && link.notice)
        link.notice(QStringLiteral("0.8.1 Beta"));
    QTimer::singleShot(140, window, [w, folder] { grabWindowScreenArea(w, folder + QStringLiteral("-grow.png")); });
    QTimer::singleShot(1200, window, [w, folder] { grabWindowScreenArea(w, folder + QStringLiteral("-held.png")); });
    QTimer::singleShot(1500, window, [w] {
        auto* bar = w ? w->topHeaderBar() : nullptr;
        QWidget* help = bar ? bar->menuButton(QStringLiteral("HELP")) : nullptr;
        if (!help)
            return;
        const QPointF centre = QRectF(help->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, help->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        // Should the press open a menu that runs its own loop, this call does not return until the
        // menu closes, but the 2600 ms timer still fires inside that loop and takes the picture.
        QCoreApplication::sendEvent(help, &press);
    });
    QTimer::singleShot(2600, window, [w, folder] {
        grabWindowScreenArea(w, folder + QStringLiteral("-menu.png"));
        QCoreApplication::quit();
    });
}

void MainWindow::runUpdateWindowShot(MainWindow* window, const QString& folder)
{
    if (!window) {
        unavailable("update-window-shot");
        return;
    }
    QPointer<MainWindow> w(window);
    const char* const suffixes[] = { "-offer.png", "-downloading.png", "-ready.png" };
    for (int stage = 0; stage < 3; ++stage) {
        // Each stage is pictured 600 ms after it is shown and 300 ms before the next: shown at
        // 600, 1500 and 2400 ms, pictured at 1200, 2100 and 3000 ms. The quit below must stay
        // behind the last picture.
        QTimer::singleShot(600 + 900 * stage, window, [w, stage] {
            if (!w)
                return;
            const windowupdates::Link& link = windowupdates::linkOf(*w);
            if (link.controller && link.showForShot)
                link.showForShot(stage);
        });
        const QString picture = folder + QLatin1String(suffixes[stage]);
        QTimer::singleShot(1200 + 900 * stage, window, [w, picture] { grabWindowScreenArea(w, picture); });
    }
    QTimer::singleShot(3500, window, [] { QCoreApplication::quit(); });
}

void MainWindow::runIconSheet(MainWindow* window, const QString& picture)
{
    // Until the icon sheet exists, the window's own picture stands for it.
    const bool saved = window && window->grab().save(picture);
    // A null window counts as not saved and gives 1.
    QCoreApplication::exit(saved ? 0 : 1);
}
