/*
 * Runs a restore as a fixed sequence of optional host calls, with the restoring flag around the
 * whole of it and the wait cursor around the write, and separately copies one state to linked
 * instances.
 */
#include "ui/audiotools/PluginStateTransfer.h"

namespace pluginstate {

bool applySettings(const ApplyHost& host, std::int32_t id, const QByteArray& state)
{
    if (id < 1)
        return false;
    if (host.setRestoring)
        host.setRestoring(true);
    const QString name = host.displayName ? host.displayName(id) : QString();
    if (host.showBusy)
        host.showBusy(QStringLiteral("Restoring %1 settings...").arg(name));
    if (host.waitCursor)
        host.waitCursor(true);
    // The busy text must be painted before write, because this thread is held until write returns.
    if (host.letPaint)
        host.letPaint();
    const bool taken = host.write && host.write(id, state);
    if (taken && host.syncTwins)
        host.syncTwins(id, state);
    if (host.waitCursor)
        host.waitCursor(false);
    if (host.toast)
        host.toast(taken ? QStringLiteral("%1 settings restored").arg(name)
                         : QStringLiteral("%1 settings could not be restored").arg(name),
                   4500);
    // A refused write keeps the old baseline, while the touch counter is resampled either way;
    // both happen before the restoring flag drops.
    if (taken && host.rebaseline)
        host.rebaseline(id, state);
    if (host.resampleTouches)
        host.resampleTouches();
    if (host.setRestoring)
        host.setRestoring(false);
    return taken;
}

int copyToTwins(std::int32_t id, const QByteArray& state, const QList<std::pair<std::int32_t, std::int32_t>>& links,
                const std::function<bool(std::int32_t, const QByteArray&)>& write)
{
    if (id < 1 || state.isEmpty() || !write)
        return 0;
    int given = 0;
    // With source 3, the links (3,8), (3,0) and (5,9) write to 8 alone.
    for (const auto& [source, twin] : links)
        if (source == id && twin > 0) {
            write(twin, state);
            ++given;
        }
    return given;
}

} // namespace pluginstate
