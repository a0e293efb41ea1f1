/*
 * Gives start-up code its phase times and turns them into text marks. A phase time is the uptime
 * minus a base, and both come from the installed hooks or, failing these, from a local clock and a
 * local base. The scopes and the first-paint watch read that time and append their marks through
 * addMark.
 */
#include "ui/startscreen/StartupTimingHooks.h"

#include "ui/theme/StartupTimingMarks.h"

#include <QByteArray>
#include <QEvent>
#include <QWidget>

namespace startflow {

namespace {

qint64& localBase()
{
    static qint64 base = 0;
    return base;
}

qint64 uptime()
{
    TimingHooks& h = timingHooks();
    if (h.uptimeMs)
        return h.uptimeMs();
    // Starts at the first reading without a hook, so local times count from there.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

qint64 base()
{
    TimingHooks& h = timingHooks();
    return h.phaseBase ? h.phaseBase() : localBase();
}

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget* widget, const char* label)
        : QObject(widget)
        , m_label(label)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_fired && watched == parent() && event->type() == QEvent::Paint) {
            m_fired = true;
            addMark(QStringLiteral("firstpaint@%1ms").arg(phaseNowMs()));
            if (timingHooks().writeTiming)
                timingHooks().writeTiming(m_label.constData());
            // The filter object is still running here, so it is deleted later; m_fired stops a
            // second report until then.
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QByteArray m_label;
    bool m_fired = false;
};

} // namespace

TimingHooks& timingHooks()
{
    static TimingHooks hooks;
    return hooks;
}

qint64 phaseNowMs()
{
    return uptime() - base();
}

void resetPhaseBase()
{
    const qint64 now = uptime();
    TimingHooks& h = timingHooks();
    // The base hooks work as a pair: base() reads phaseBase, so a setPhaseBase installed without
    // it would leave the local base unchanged.
    if (h.setPhaseBase)
        h.setPhaseBase(now);
    else
        localBase() = now;
}

void addMark(const QString& line)
{
    startupTimingMarks().append(line);
}

bool loadTimingOn()
{
    TimingHooks& h = timingHooks();
    return h.loadTimingOn && h.loadTimingOn();
}

void loadTimingMark(const QString& text)
{
    TimingHooks& h = timingHooks();
    if (h.loadTimingMark)
        h.loadTimingMark(text.toUtf8().constData());
}

Scope::Scope(QString name)
    : m_name(std::move(name))
    , m_start(phaseNowMs())
{
    m_timer.start();
}

void Scope::end()
{
    if (m_ended)
        return;
    m_ended = true;
    addMark(QStringLiteral("%1=%2ms@%3").arg(m_name).arg(m_timer.elapsed()).arg(m_start));
}

StepScope::StepScope(QString name, qint64 thresholdMs)
    : m_name(std::move(name))
    , m_threshold(thresholdMs)
    , m_last(phaseNowMs())
{
}

void StepScope::mark(const char* step)
{
    const qint64 now = phaseNowMs();
    if (now - m_last >= m_threshold)
        addMark(QStringLiteral("%1.%2=%3ms@%4").arg(m_name, QLatin1String(step)).arg(now - m_last).arg(m_last));
    // Moves on even when nothing was appended, so short steps do not add up: with a threshold of
    // 5, two steps of 3 ms leave no mark.
    m_last = now;
}

void watchFirstPaint(QWidget* widget, const char* label)
{
    if (!widget) {
        if (timingHooks().writeTiming)
            timingHooks().writeTiming(label);
        return;
    }
    widget->installEventFilter(new FirstPaintWatch(widget, label));
}

} // namespace startflow
