#pragma once
// Start-up timing of a build step by step: each step that took at least the
// scope's threshold adds "<scope>.<step>=<ms>ms@<elapsed>" to the start-up
// timing marks. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QString>

namespace startup {

/** The start-up timing log: the generic data folder + "/Morvellan/startup-timing.log";
    empty when that folder is unknown. */
QString startupTimingLogPath();

class TimingScope
{
public:
    TimingScope(QString name, int thresholdMs);

    /** Ends the step running since the scope began or the last mark, and starts the next. */
    void mark(const QString& step);

private:
    QString m_name;
    int m_thresholdMs = 0;
    QElapsedTimer m_step;
};

} // namespace startup
