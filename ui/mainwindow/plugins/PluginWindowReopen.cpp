/*
 * Brings back a project's plug-in editors one at a time, returning to the event loop between them.
 * fill turns saved records into a queue of live ids and a front id; reopenPluginWindows waits
 * until the restore and the overlay are free, then starts the chain; openNextPluginWindow takes
 * one id per timer shot and, once the queue is empty, selects the front tab and has the editors
 * fitted. The state of the run lives in the window's windowReopen, so fill must come before
 * reopenPluginWindows.
 */
#include "ui/mainwindow/plugins/PluginWindowReopen.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr std::int32_t kFailedFirst = 1900000000; // ids from here on are stand-ins of plug-ins that did not load

// The window is the timer's context object, so a pending step is dropped when the window is
// destroyed.
void later(MainWindow& w, int ms, void (*step)(MainWindow&))
{
    QTimer::singleShot(ms, &w, [guard = QPointer<MainWindow>(&w), step] {
        if (guard)
            step(*guard);
    });
}

} // namespace

void PluginWindowReopen::fill(const QList<morvellan::PluginState>& plugins,
                              const std::function<std::int32_t(std::int32_t refId)>& liveId)
{
    struct Entry {
        int order;
        qsizetype index;
        std::int32_t id;
        bool active;
    };
    QList<Entry> entries;
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        const morvellan::PluginState& p = plugins[i];
        if (!p.tabOpen)
            continue;
        const std::int32_t id = liveId(p.refId);
        if (id <= 0 || id >= kFailedFirst)
            continue;
        // A tab without a saved order gets 1073741824 and sorts behind the rest: with orders 2, -1
        // and 0 the queue runs third, first, second.
        entries.append({ p.tabOrder < 0 ? 1 << 30 : p.tabOrder, i, id, p.tabActive });
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // The last active tab in tab order comes to front.
    for (const Entry& e : entries) {
        // Two records can map to one live id; it is queued once, at its first place.
        if (!queue.contains(e.id))
            queue.append(e.id);
        if (e.active)
            front = e.id;
    }
}

namespace pluginreopen {

void settleEditorSizes(MainWindow& w)
{
    PluginController* controller = w.pluginController();
    if (!controller)
        return;
    for (PluginContainerWindow* box : controller->containerWindows())
        if (box && box->isVisible() && box->activePluginId() > 0)
            controller->fitEditorWindow(box->activePluginId());
}

void reopenPluginWindows(MainWindow& w)
{
    PluginWindowReopen& r = w.windowReopen;
    if (r.queue.isEmpty() || !w.pluginController() || r.reopening)
        return;
    if (w.pendingRestore || w.overlayWaiting) {
        later(w, 250, reopenPluginWindows);
        return;
    }
    r.reopening = true;
    r.total = int(r.queue.size());
    r.opened = 0;
    w.projectLoadOverlay()->begin(r.total);
    openNextPluginWindow(w);
}

void openNextPluginWindow(MainWindow& w)
{
    PluginWindowReopen& r = w.windowReopen;
    if (!r.reopening)
        return;
    PluginController* controller = w.pluginController();
    if (!r.queue.isEmpty() && controller) {
        // Counted before the take, so the bar shows the editors already opened: with three it goes
        // 0, 1, 2 of 3.
        const int before = int(r.queue.size());
        const std::int32_t id = r.queue.takeFirst();
        ProjectLoadOverlay* overlay = w.projectLoadOverlay();
        overlay->setText(QCoreApplication::translate("MainWindow", "Opening %1's window")
                             .arg(pluginui::instanceDisplayName(id)));
        overlay->setProgress(r.total - before, r.total);
        // repaint draws at once, so the name shows before openPluginEditor occupies the thread.
        overlay->repaint();
        controller->openPluginEditor(id, controller->modulePath(id));
        ++r.opened;
        later(w, 20, openNextPluginWindow);
        return;
    }
    // Cleared as it is read, so a later run does not select this tab again.
    const std::int32_t front = std::exchange(r.front, 0);
    if (front != 0 && controller)
        if (PluginContainerWindow* box = controller->containerWindowFor(front); box && box->tabBar())
            if (const int tab = box->indexOfPlugin(front); tab >= 0)
                box->tabBar()->setCurrentIndex(tab);
    // Editors that take their final size late are fitted once more after 300 and 1200 ms.
    later(w, 300, settleEditorSizes);
    // The flag falls only here, so a reopenPluginWindows call during the wait returns at once. The
    // overlay stays up when a restore or another wait still needs it.
    later(w, 1200, [](MainWindow& window) {
        settleEditorSizes(window);
        window.windowReopen.reopening = false;
        if (!window.overlayWaiting && !window.pendingRestore)
            window.projectLoadOverlay()->hide();
    });
}

} // namespace pluginreopen
