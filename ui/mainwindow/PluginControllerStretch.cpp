// Fitting editor windows to stretched editors: while stretching is switched on,
// each current tab is given its editor's size, whether it can be stretched and
// its remembered scale; when the switch goes off every window stops stretching.
// The in-process host's header before any of Qt's (its members clash with Qt's macros).
#include "plugins/vst3/InProcHost.h"

#include "ui/mainwindow/PluginController.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchPlatform.h"

#include <QTabBar>

#include <algorithm>

namespace {

/** The editor's own size: the extent of the visible windows in its page. */
QSize measuredEditorSize(const PluginContainerWindow::TabEntry& tab)
{
    if (!dynamic_cast<NativePluginSurface*>(tab.page))
        return tab.ownWidget && tab.page ? tab.page->sizeHint() : QSize();
    int right = 0;
    int bottom = 0;
    const auto page = std::uint32_t(tab.page->winId());
    for (const QRect& r : pluginui::stretchPlatform().visibleChildren(page)) {
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    const double dpr = std::max(1.0, tab.page->devicePixelRatioF());
    return right > 0 && bottom > 0 ? QSize(int(right / dpr), int(bottom / dpr)) : QSize();
}

bool askEditorSize(std::int32_t id, QSize& size)
{
    if (engine::isClapPluginId(id)) {
        auto w = std::uint32_t(size.width());
        auto h = std::uint32_t(size.height());
        if (!morvellan::plugins::ClapHost::setEditorSize(id, &w, &h))
            return false;
        size = QSize(int(w), int(h));
        return true;
    }
    if (engine::isInProcessPluginId(id)) {
        std::int32_t w = size.width();
        std::int32_t h = size.height();
        if (!vst3host::resizeEditorIfAllowed(id, &w, &h))
            return false;
        size = QSize(w, h);
        return true;
    }
    return false;
}

} // namespace

void PluginController::fitEditorWindow(std::int32_t id)
{
    PluginContainerWindow* window = containerWindowFor(id);
    if (!window || !pluginui::stretchExperimentEnabled())
        return;
    const int index = window->indexOfPlugin(id);
    const PluginContainerWindow::TabEntry& tab = window->tabList()[index];
    const QSize size = tab.resizable && tab.stage ? tab.editorSize : measuredEditorSize(tab);
    if (!size.isValid() || size.isEmpty())
        return;
    const bool native = dynamic_cast<NativePluginSurface*>(tab.page) != nullptr;
    const bool pictures = !native || pluginui::dwmThumbnailsAvailable();
    window->setTabResizeOfferAllowed(id, pictures);
    const bool hostSized = engine::isClapPluginId(id) && morvellan::plugins::ClapHost::editorCanResize(id) &&
                           !pluginui::ignoresHostResize(id);
    const double remembered = pluginui::editorScaleFor(id);
    const double scale = remembered > 0 ? remembered : 1.0;
    window->applyEditorSize(id, size, pictures, scale, hostSized, false, false, pluginui::isOwnCornerOnly(id));
}

void PluginController::refitStretchedEditors()
{
    const bool on = pluginui::stretchExperimentEnabled();
    if (stretchWasOn && !on) {
        for (PluginContainerWindow* w : containerWindows())
            w->stopStretching();
    }
    stretchWasOn = on;
    if (!on)
        return;
    for (PluginContainerWindow* w : containerWindows()) {
        const int i = w->tabBar() ? w->tabBar()->currentIndex() : -1;
        if (!w->isVisible() || i < 0 || i >= w->tabList().size())
            continue;
        const PluginContainerWindow::TabEntry& tab = w->tabList()[i];
        if (tab.loading || tab.placeholder || tab.pending || !tab.page)
            continue;
        // A tab that just became current is fitted, and a native editor at its own
        // size that resized itself; stretched pictures keep the size they were given.
        const bool fresh = stretchFittedTab.value(w, 0) != tab.pluginId;
        bool resized = false;
        if (!fresh && dynamic_cast<NativePluginSurface*>(tab.page) && !tab.stage) {
            const QSize now = measuredEditorSize(tab);
            resized = now.isValid() && !now.isEmpty() && now != tab.editorSize;
        }
        if (!fresh && !resized)
            continue;
        if (measuredEditorSize(tab).isEmpty() && !tab.stage)
            continue; // no editor window yet
        stretchFittedTab.insert(w, tab.pluginId);
        fitEditorWindow(tab.pluginId);
    }
}

void PluginController::wireEditorStretching(PluginContainerWindow* window)
{
    window->editorResizeRequest = [](int id, QSize& size) { return askEditorSize(id, size); };
}
