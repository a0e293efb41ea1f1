#pragma once

// Start-up timing. Two logs:
//  - the start-up report: marks collected during the start; the first paint
//    of a watched window logs them as one line and appends it to
//    <generic data>/Morvellan/startup-timing.log;
//  - the load-timing log (MORVELLAN_LOAD_TIMING names its file): time-stamped
//    labels from any thread, serialised by one mutex.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QWidget;

namespace app {

/** The uptime clock, started on first use (first thing in main). [[ gui_thread ]] */
QElapsedTimer& uptimeTimer();

} // namespace app

/** The uptime in ms minus the timing base. [[ gui_thread ]] */
qint64 appElapsedMs();

/** Appends a mark to the start-up report. [[ gui_thread ]] */
void addStartupTimingMark(const QString& mark);

/** Logs and appends one report line of all marks so far, then clears them;
    does nothing without marks. `label` is UTF-8. [[ gui_thread ]] */
void writeStartupTiming(const char* label);

/** A stretch of the start-up: begun at construction, ended by perfLogMark. */
struct TimingPhase
{
    explicit TimingPhase(const QString& name);

    QString name;
    QElapsedTimer timer;
    qint64 startOffsetMs = 0; // uptime minus timing base at the start
};

/** Ends a phase: appends "%1=%2ms@%3" (name, duration, start offset). [[ gui_thread ]] */
void perfLogMark(TimingPhase& phase);

namespace startuptiming {

/** The value subtracted from the uptime in every report figure (initially 0). */
qint64 timingBase();
void setTimingBase(qint64 ms);

/** The report file, or empty when the generic data folder is unknown. */
QString reportFilePath();

/** Keeps the report file short: above 131072 bytes only its last 200 lines stay. */
void trimTimingLog(const QString& path);

/** Writes a report with `label` at the first paint of `widget` (at once
    without a widget). [[ gui_thread ]] */
void watchFirstPaint(QWidget* widget, const char* label);

/** Event filter on a watched widget; reports its first paint, then goes. */
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(const char* label, QWidget* widget);
    ~FirstPaintProbe() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QByteArray m_label;
    bool m_fired = false;
};

} // namespace startuptiming

namespace startup {

/** Appends a time-stamped label to the load-timing log when it is on. [[ any_thread ]] */
void loadTimingMark(const char* label);

} // namespace startup
