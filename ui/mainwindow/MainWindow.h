#pragma once

// The main window. The developer runs below live with the developer hooks
// (devtools/hooks); each ends the event loop with its result.

#include <QMainWindow>
#include <QString>

class MainWindow : public QMainWindow
{
public:
    /** Builds the main window completely. */
    MainWindow();

    /** Asked for stems in a headless FL Studio render (set before the run). */
    bool flStemsRequested = false;

    static void runHeadlessFlpRender(MainWindow* window, const QString& project, const QString& output,
                                     const QString& jsonReport, double maxSeconds);
    static void runHeadlessExport(MainWindow* window, const QString& input, const QString& output,
                                  const QString& jsonReport);
    static void runReadyCopySafetyTest(MainWindow* window, const QString& plugin, const QString& result);
    static void runWindowShot(MainWindow* window, const QString& output, const QString& layout, int browserToggles);
    static void runUpdateNoticeShot(MainWindow* window, const QString& folder);
    static void runUpdateWindowShot(MainWindow* window, const QString& folder);
    static void runIconSheet(MainWindow* window, const QString& picture);
};
