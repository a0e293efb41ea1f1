/*
 * Measures the start against one clock and writes the figures to two independent logs. Marks
 * gather as text in the list behind startupTimingMarks(), either added directly or built from a
 * phase by perfLogMark, until writeStartupTiming turns them into one line and empties the list. A
 * probe on a widget can trigger that write when a paint event arrives. The load-timing log shares
 * none of this state: it has its own stream and mutex and counts from loadTimingEpoch().
 */
#include "app/StartupTiming.h"

#include "services/crash/CrashHandling.h"
#include "ui/theme/StartupTimingMarks.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <mutex>

namespace app {

QElapsedTimer& uptimeTimer()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

} // namespace app

namespace {
qint64 g_timingBase = 0;
}

qint64 appElapsedMs()
{
    // With an uptime of 900 ms and a base of 250 the result is 650; a base above the uptime gives
    // a negative figure.
    return app::uptimeTimer().elapsed() - g_timingBase;
}

void addStartupTimingMark(const QString& mark)
{
    startupTimingMarks().append(mark);
}

void writeStartupTiming(const char* label)
{
    QStringList& marks = startupTimingMarks();
    if (marks.isEmpty())
        return;
    // The marks go in last, so a percent sign inside a mark is not taken for a placeholder.
    const QString line = QStringLiteral("%1  [%2]  total=%3ms  %4")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                  QString::fromUtf8(label ? label : ""))
                             .arg(appElapsedMs())
                             .arg(marks.join(QStringLiteral("  ")));
    qWarning("Morvellan startup %s", line.toUtf8().constData());

    const QString path = startuptiming::reportFilePath();
    if (!path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Trimming comes before the append, so the file may stay over the limit by the new line
        // until the next report.
        startuptiming::trimTimingLog(path);
        QFile file(path);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(line.toUtf8() + '\n');
    }
    marks.clear();
}

TimingPhase::TimingPhase(const QString& phaseName)
    : name(phaseName)
{
    timer.start();
    startOffsetMs = appElapsedMs();
}

void perfLogMark(TimingPhase& phase)
{
    // A phase "theme" that began at 120 and ran for 40 ms becomes "theme=40ms@120".
    addStartupTimingMark(QStringLiteral("%1=%2ms@%3").arg(phase.name).arg(phase.timer.elapsed()).arg(phase.startOffsetMs));
    phase.name.clear();
}

namespace startuptiming {

qint64 timingBase()
{
    return g_timingBase;
}

void setTimingBase(qint64 ms)
{
    g_timingBase = ms;
}

QString reportFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/Morvellan/startup-timing.log");
}

void trimTimingLog(const QString& path)
{
    constexpr qint64 kMaxBytes = 131072;
    constexpr int kKeepLines = 200;
    QFile file(path);
    // A file that does not exist has size 0 and leaves here too.
    if (file.size() <= kMaxBytes || !file.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> pieces = file.readAll().split('\n');
    file.close();
    // The final line feed ends the last line; it does not start another one.
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    // Of 250 lines, mid(50) drops the 50 oldest.
    if (pieces.size() > kKeepLines)
        pieces = pieces.mid(pieces.size() - kKeepLines);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const QByteArray& piece : pieces)
        file.write(piece + '\n');
}

void watchFirstPaint(QWidget* widget, const char* label)
{
    if (!widget) {
        writeStartupTiming(label);
        return;
    }
    // The widget owns the probe, so one that is never painted takes it along when destroyed.
    widget->installEventFilter(new FirstPaintProbe(label, widget));
}

FirstPaintProbe::FirstPaintProbe(const char* label, QWidget* widget)
    : QObject(widget)
    , m_label(label)
{
}

FirstPaintProbe::~FirstPaintProbe() = default;

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    // Deletion is deferred because the probe is still running its own filter; m_fired and the
    // removal keep a second paint from reporting again. Returning false lets the widget handle the
    // paint.
    if (!m_fired && watched == parent() && event->type() == QEvent::Paint) {
        m_fired = true;
        addStartupTimingMark(QStringLiteral("firstpaint@%1ms").arg(appElapsedMs()));
        writeStartupTiming(m_label.constData());
        watched->removeEventFilter(this);
        deleteLater();
    }
    return false;
}

} // namespace startuptiming

namespace startup {

namespace {

struct LoadTimingLog
{
    std::FILE* stream = nullptr;
    std::mutex lock;

    LoadTimingLog()
    {
        const QByteArray path = qgetenv("MORVELLAN_LOAD_TIMING");
        if (!path.isEmpty())
            stream = std::fopen(path.constData(), "a");
    }
};

LoadTimingLog& loadTimingLog()
{
    static LoadTimingLog log; // opened once, never closed
    return log;
}

} // namespace

void loadTimingMark(const char* label)
{
    LoadTimingLog& log = loadTimingLog();
    if (!log.stream)
        return;
    // The clock is read under the lock, so the lines of several threads stand in the file in time
    // order.
    std::lock_guard guard(log.lock);
    const auto epoch = loadTimingEpoch();
    const auto elapsed = std::chrono::steady_clock::now() - epoch;
    const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count())
        / 1000000.0;
    std::fprintf(log.stream, "%10.1f" "              " "%s\n", ms, label ? label : "");
    // Flushed per line, so the labels written so far survive if the process dies.
    std::fflush(log.stream);
}

} // namespace startup
