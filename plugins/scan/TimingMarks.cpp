/*
 * Keeps the two timing hooks in one shared object and sends every mark through them. With no hooks
 * set, the clock reads 0 and lines are dropped, so marks work before start-up hands them in.
 */
#include "plugins/scan/TimingMarks.h"

namespace pluginscan {

namespace {

struct Hooks {
    std::function<std::int64_t()> elapsed;
    std::function<void(const QString&)> add;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

} // namespace

void setTimingHooks(std::function<std::int64_t()> elapsedMs, std::function<void(const QString&)> addMark)
{
    hooks().elapsed = std::move(elapsedMs);
    hooks().add = std::move(addMark);
}

std::int64_t appElapsedMs()
{
    return hooks().elapsed ? hooks().elapsed() : 0;
}

void addStartupTimingMark(const QString& line)
{
    if (hooks().add)
        hooks().add(line);
}

perfLogMark::perfLogMark(QString name) : m_name(std::move(name)), m_start(appElapsedMs())
{
    m_timer.start();
}

// A mark "scan" made at 1200 and ended 35 ms later records "scan=35ms@1200".
perfLogMark::~perfLogMark()
{
    addStartupTimingMark(QStringLiteral("%1=%2ms@%3").arg(m_name).arg(m_timer.elapsed()).arg(m_start));
}

} // namespace pluginscan
