// Fitting editor windows to stretched editors: while stretching is switched on,
// each current tab is given its editor's size, whether it can be stretched and
// its remembered scale; when the switch goes off every window stops stretching.
// The in-process host's header before any of Qt's (its members clash with Qt's macros).
#include "plugins/vst3/InProcHost.h"

#include "ui/mainwindow/PluginController.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/router/EditorRouting.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchPlatform.h"

#include <QMetaObject>
#include <QTabBar>

#include <algorithm>

namespace {

/** The editor's own size: the extent of the visible windows in its page. */
QSize measuredEditorSize(const PluginContainerWindow::TabEntry& tab)
{
    // Only a native surface has foreign windows to measure. A page with its own widget answers
    // with its size hint, and anything else gives an invalid size.
    if (!dynamic_cast<NativePluginSurface*>(tab.page))
        return tab.ownWidget && tab.page ? tab.page->sizeHint() : QSize();
    int right = 0;
    int bottom = 0;
    const auto page = std::uint32_t(tab.page->winId());
    for (const QRect& r : pluginui::stretchPlatform().visibleChildren(page)) {
        // Position plus width is the edge just past the window, whereas QRect::right() would be
        // one less. A child at x 10 that is 600 wide reaches 610.
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    // The extents are divided down to logical pixels: 1200 at a ratio of 1.5 becomes 800.
    const double dpr = std::max(1.0, tab.page->devicePixelRatioF());
    return right > 0 && bottom > 0 ? QSize(int(right / dpr), int(bottom / dpr)) : QSize();
}

/** The back end's editor size in logical pixels; invalid when it reports none. */
QSize engineEditorSize(std::int32_t id, double ratio)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (!engine::pluginEditorSize(id, &w, &h))
        return {};
    const double r = ratio > 0 ? ratio : 1.0;
    return QSize(int(w / r), int(h / r));
}

// Passes a wanted size to the CLAP or in-process host and writes back the size the host settled
// on. On refusal, or for other kinds of plug-in, it returns false and leaves size as it was, since
// the hosts work on copies.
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

// Gives the plug-in's window the size of its editor. In-house plug-ins branch off to
// fitStockEditor; others get their size from the back end or by measuring, and are then applied
// either at their own size or stretched by the remembered scale.
void PluginController::fitEditorWindow(std::int32_t id)
{
    PluginContainerWindow* window = containerWindowFor(id);
    if (!window) {
        // A floating in-house editor takes its editor's natural size.
        if (QWidget* own = floatingEditors.value(id).data()) {
            QSize natural;
            // The method is looked up by name, so the widget's type need not be known here. If it
            // has no such method, natural stays invalid and the widget keeps its size.
            QMetaObject::invokeMethod(own, "mvpNaturalSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, natural));
            if (natural.isValid() && !natural.isEmpty())
                own->resize(natural);
        }
        return;
    }
    const int index = window->indexOfPlugin(id);
    const PluginContainerWindow::TabEntry& tab = window->tabList()[index];
    // The window is sized for its active tab alone, so a background tab must not change it.
    if (tab.loading || tab.placeholder || window->activePluginId() != id)
        return;
    // Limits left on the window would clamp the new size, so they are lifted first.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const bool stretching = pluginui::stretchExperimentEnabled();
    if (engine::isInHousePluginId(id)) {
        fitStockEditor(window, id, stretching);
        return;
    }
    // The editor's own size: the back end's answer, else what its windows in the page cover.
    QSize size = engineEditorSize(id, window->devicePixelRatioF());
    if (!size.isValid()) {
        // An out-of-process editor that reports no size is not measured, and the window gets no
        // new size.
        if (engine::isOutOfProcessPlugin(id))
            return;
        // A resizable tab that has a stage reuses its recorded size; the rest are measured from
        // their windows.
        size = tab.resizable && tab.stage ? tab.editorSize : measuredEditorSize(tab);
    }
    if (!size.isValid() || size.isEmpty())
        return;
    const bool pictures = pluginui::dwmThumbnailsAvailable();
    const bool hostedVst3 = engine::isVst3HostPluginId(id);
    window->setTabResizeOfferAllowed(id, pictures && !hostedVst3);
    // Any one of these rules stretching out: the switch is off, thumbnails are unavailable, or the
    // plug-in belongs to the VST3 host.
    if (!stretching || !pictures || hostedVst3) {
        // The window follows the editor at its own size.
        window->applyEditorSize(id, size, false, 1.0, false, false, false, false);
        pluginui::rememberEditorSize(id, size);
        return;
    }
    // Only a CLAP editor that says it can resize, and isn't listed as ignoring the host, is
    // flagged as sized by the host.
    const bool hostSized = engine::isClapPluginId(id) && morvellan::plugins::ClapHost::editorCanResize(id) &&
                           !pluginui::ignoresHostResize(id);
    const double remembered = pluginui::editorScaleFor(id);
    const double scale = remembered > 0 ? remembered : 1.0;
    window->applyEditorSize(id, size, true, scale, hostSized, false, false, pluginui::isOwnCornerOnly(id));
    pluginui::rememberEditorSize(id, size);
}

// Fits an in-house editor by asking its page for a natural size. A page that can resize is given a
// real size and stays at scale 1.0; a fixed one keeps its natural size and is scaled instead.
void PluginController::fitStockEditor(PluginContainerWindow* window, std::int32_t id, bool stretching)
{
    const int index = window->indexOfPlugin(id);
    QWidget* page = index >= 0 ? window->tabList()[index].page : nullptr;
    if (!page)
        return;
    QSize natural;
    QMetaObject::invokeMethod(page, "mvpNaturalSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, natural));
    // Without a natural size the page can't be scaled, so the content is fixed at its size hint,
    // or at the minimum hint if that is empty.
    if (!natural.isValid() || natural.isEmpty()) {
        QSize hint = page->sizeHint();
        if (!hint.isValid() || hint.isEmpty())
            hint = page->minimumSizeHint();
        window->fixContentSize(hint);
        return;
    }
    window->setTabResizeOfferAllowed(id, true);
    bool resizable = false;
    QMetaObject::invokeMethod(page, "mvpResizable", Qt::DirectConnection, Q_RETURN_ARG(bool, resizable));
    // The window's current scale wins over the remembered one; it matters only for pages that
    // cannot resize.
    const double wanted = window->editorScale(id) > 0 ? window->editorScale(id) : pluginui::editorScaleFor(id);
    if (resizable) {
        QSize ask;
        // The remembered size is used only while the window has no scale for this plug-in, so
        // later fits don't bring it back.
        if (stretching && window->editorScale(id) <= 0) {
            const QSize remembered = pluginui::rememberedEditorSize(id);
            if (remembered.isValid() && !remembered.isEmpty()) {
                const QSize room = window->maxEditorSize();
                // Width and height are limited separately: 1400x700 in a room of 1200x900 becomes
                // 1200x700.
                ask = room.isValid() ? remembered.boundedTo(room) : remembered;
            }
        }
        // With stretching off, ask is still invalid and is passed like that; the page's answer, if
        // usable, becomes the size. With stretching on and nothing remembered, the page isn't
        // asked and the natural size stands.
        if (ask.isValid() || !stretching) {
            QSize answer;
            QMetaObject::invokeMethod(page, "mvpSetSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, answer),
                                      Q_ARG(QSize, ask));
            if (answer.isValid() && !answer.isEmpty())
                natural = answer;
        }
        window->applyEditorSize(id, natural, stretching, 1.0, stretching, false, false, false);
        return;
    }
    // A fixed page is fitted into the available room starting from the wanted scale, or 1.0 when
    // none is known.
    const double scale =
        stretching ? pluginui::chooseFittingScale(window->maxEditorSize(), natural, wanted > 0 ? wanted : 1.0) : 1.0;
    window->applyEditorSize(id, natural, stretching, scale, false, false, false, false);
}

// Only the active plug-in of each visible window is polled. The requested width and height are not
// used: the request just triggers a fit, which finds the size again.
void PluginController::takeEditorResizeRequests()
{
    for (PluginContainerWindow* w : containerWindows()) {
        if (!w->isVisible())
            continue;
        const std::int32_t id = w->activePluginId();
        if (id <= 0)
            continue;
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (engine::takeEditorResizeRequest(id, &width, &height))
            fitEditorWindow(id);
    }
}

void PluginController::refitStretchedEditors()
{
    const bool on = pluginui::stretchExperimentEnabled();
    // Windows are told to stop only on the change from on to off, not on each later call while the
    // switch is off.
    if (stretchWasOn && !on) {
        for (PluginContainerWindow* w : containerWindows())
            w->stopStretching();
    }
    // Stored before the early return, otherwise the change to off would be seen again next time.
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
        // Staged tabs are excluded because their size is the one they were given, not one the
        // editor chose.
        bool resized = false;
        if (!fresh && dynamic_cast<NativePluginSurface*>(tab.page) && !tab.stage) {
            const QSize now = measuredEditorSize(tab);
            resized = now.isValid() && !now.isEmpty() && now != tab.editorSize;
        }
        if (!fresh && !resized)
            continue;
        // Skipping before the tab is recorded keeps it fresh, so the next call tries again.
        if (measuredEditorSize(tab).isEmpty() && !tab.stage)
            continue; // no editor window yet
        // Only the last fitted plug-in is kept per window, so going from tab 7 to 9 and back fits
        // 7 again, provided a call ran while 9 was current.
        stretchFittedTab.insert(w, tab.pluginId);
        fitEditorWindow(tab.pluginId);
    }
}

// Lets the window put a wanted size to the plug-in's host; the callback captures nothing, so it
// doesn't depend on this controller's lifetime.
void PluginController::wireEditorStretching(PluginContainerWindow* window)
{
    window->editorResizeRequest = [](int id, QSize& size) { return askEditorSize(id, size); };
}
