#pragma once

#include <QString>

class MainWindow;

/** Opens the project, runs the benchmark and check switches of the command
    line, writes the JSON report and ends the event loop. [[ gui_thread ]] */
void runShotHarness(MainWindow* window, const QString& project, const QString& jsonReport, double seconds);
