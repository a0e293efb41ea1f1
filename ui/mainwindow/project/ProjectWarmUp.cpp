/*
 * Decides whether a project needs the separate plug-in host and, if so, starts it on a background
 * thread. The records are scanned first; a match leads to a holder object parented to the window,
 * which owns the thread. There is at most one such thread per window, because an earlier one is
 * joined before its place is taken.
 */
#include "ui/mainwindow/project/ProjectWarmUp.h"

#include "plugins/load/IsolatedHosts.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDir>
#include <QObject>

#include <thread>

namespace projectwarmup {

namespace {

constexpr const char* kHolderName = "ProjectHostWarmUp";

/** Holds the window's warm-up thread; joins it when replaced or when the window goes. */
class Holder : public QObject
{
public:
    explicit Holder(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kHolderName)); }
    ~Holder() override { join(); }
    void join()
    {
        // Destroying or overwriting a std::thread that is still joinable ends the program, so both
        // paths go through this join.
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
};

} // namespace

bool pluginRunsIsolated(const QString& path)
{
    return !path.isEmpty() && isolatedHostModeFor(QDir::cleanPath(path)) == 1;
}

int warmUpCandidate(const QList<morvellan::PluginState>& plugins, const std::function<bool(const QString&)>& isolated)
{
    for (int i = 0; i < plugins.size(); ++i) {
        const morvellan::PluginState& p = plugins[i];
        if (p.path.isEmpty() || !p.stockUid.isEmpty() || !p.clapPluginId.isEmpty())
            continue;
        if (p.path.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive) ||
            p.path.endsWith(QStringLiteral(".so"), Qt::CaseInsensitive))
            continue;
        // An empty `isolated` function matches no record, so the result is then -1.
        if (isolated && isolated(p.path))
            return i;
    }
    return -1;
}

bool warmUpHost(MainWindow& window, const QList<morvellan::PluginState>& plugins,
                const std::function<bool(const QString&)>& isolated, std::function<void()> work)
{
    if (warmUpCandidate(plugins, isolated) < 0)
        return false;
    // Holder declares no Q_OBJECT, so the lookup tells it from the window's other direct children
    // by name alone.
    auto* holder = window.findChild<Holder*>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new Holder(&window);
    // This blocks the calling thread until the earlier work has finished.
    holder->join();
    if (!work)
        work = [] {
            morvellan::plugins::ensureOopConfigured();
            morvellan::plugins::vst3OopClient().ensureProcess();
        };
    holder->thread = std::thread(std::move(work));
    return true;
}

} // namespace projectwarmup
