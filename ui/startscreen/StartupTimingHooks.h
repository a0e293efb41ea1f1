#pragma once
// What the start-up flow and the start screen use of the start-up timing:
// the uptime clock and the phase base, the timing report, the load-timing
// log. The process entry owns them and installs them here; until then the
// clock is a local one, the base 0 and the reports go nowhere. Marks always
// go to the process-wide list of start-up timing marks. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QWidget;

namespace startflow {

struct TimingHooks
{
    std::function<qint64()> uptimeMs;          // process uptime
    std::function<qint64()> phaseBase;         // the uptime phase times count from
    std::function<void(qint64)> setPhaseBase;
    std::function<void(const char*)> writeTiming;    // the timing report with a label
    std::function<void(const char*)> loadTimingMark; // one line of the load-timing log
    std::function<bool()> loadTimingOn;              // whether that log is on
};

/** The installed hooks; empty members fall back as described above. */
TimingHooks& timingHooks();

/** Uptime minus the phase base, in ms. */
qint64 phaseNowMs();
/** Sets the phase base to the uptime now. */
void resetPhaseBase();
/** Appends one line to the start-up timing marks. */
void addMark(const QString& line);
/** One line of the load-timing log; nothing while it is off. */
void loadTimingMark(const QString& text);
bool loadTimingOn();

/** A named stretch: `end` appends "%1=%2ms@%3" (name, duration, start offset). */
class Scope
{
public:
    explicit Scope(QString name);
    void end();

private:
    QString m_name;
    QElapsedTimer m_timer;
    qint64 m_start = 0;
    bool m_ended = false;
};

/** Steps of a construction: `mark` appends "%1.%2=%3ms@%4" when at least the
    threshold passed since the last mark. */
class StepScope
{
public:
    StepScope(QString name, qint64 thresholdMs);
    void mark(const char* step);

private:
    QString m_name;
    qint64 m_threshold;
    qint64 m_last;
};

/** On the widget's first paint appends "firstpaint@%1ms" and writes the
    report with the label; then the watch goes. */
void watchFirstPaint(QWidget* widget, const char* label);

} // namespace startflow
