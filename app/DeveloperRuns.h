#pragma once

// The picture and timing runs that main carries out itself: the text-fit
// check, the combined icon sheet, the about pictures, the start-screen
// pictures and the start-up timing run. Each answers the exit code; the
// caller stops the engine afterwards. [[ gui_thread ]]

#include <QString>
#include <QStringList>

namespace cli {

/** "--text-fit-check" folder: 1 when any text was found clipped, else 0. */
int runTextFitCheck(const QString& folder);

/** "--icon-sheet" picture: a single run at the current scale with
    "--icon-sheet-single" or QT_SCALE_FACTOR, else the combined sheet. */
int runIconSheet(const QString& picture, const QStringList& arguments);

/** The combined sheet: one child run of program per scale (1, 1.25, 1.5, 2),
    each bounded by childTimeoutMs, put side by side in picture. 1 unless all
    four pictures arrived. */
int combineIconSheet(const QString& picture, const QStringList& arguments, const QString& program,
                     int childTimeoutMs = 180000);

/** "--dashboard-shots" folder: 1 when no picture was saved. */
int runDashboardShots(const QString& folder);

/** "--about-shot" folder: 1 when no picture was saved. */
int runAboutShot(const QString& folder);

/** "--startup-timing": always 0. */
int runStartupTiming();

} // namespace cli
