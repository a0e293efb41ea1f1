#pragma once
// The render child's progress marker lines: the "load" line the loading child
// writes, and the parent's reading of "load", "settle" and "render" lines into
// its render job's progress. [[ gui_thread ]]

#include <QByteArray>
#include <QString>

#include <cstdint>

/** The progress of one render job, as the marker lines move it. */
struct RenderJobProgress
{
    QString statusText;
    double overallFraction = 0.0;   // never goes down
    double shownFraction = 0.0;     // what the bar shows
    double lastAdvanceMs = 0.0;     // job-timer time of the last advance of shownFraction
    double renderStartMs = -1.0;    // negative until the render phase starts
    double renderFraction = 0.0;
    double elapsedMs = -1.0;        // the job timer now; negative when it has not started
    int sampleRate = 0;             // the job's rate; 0 when not known (44,100 is assumed)
};

/** "%1:%2": minutes and two-digit seconds; negative values as 0. */
QString clockText(double seconds);

/** "MORVELLAN_RENDER_PROGRESS load <index> <total> <name>\n". */
QByteArray renderLoadLine(int index, int total, const QString& name);

namespace RenderProcess {

/** Reads one marker line (the marker included, ends trimmed). */
void onProgressLine(RenderJobProgress& job, const QString& line);

} // namespace RenderProcess
