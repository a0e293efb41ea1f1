// Puts the panel views into the main window: the dock takes the window's
// script dock place in the central column, the page and window syncs feed the
// window's own page and window lists, the browser gets its panel sections,
// and the registry gets its three callbacks.

#include "extensions/panels/PanelWindowHooks.h"

#include "extensions/panels/PanelPlacements.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/shared/ExtensionPages.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"

#include <QBoxLayout>
#include <QPointer>

namespace ScriptPanelView {

using Scripts::Panels::Placement;
using Scripts::Panels::Registry;

namespace {

// Each QPointer turns null when its object is destroyed, so the hooks and callbacks test it on
// every use instead of assuming the window still exists.
struct WindowViews
{
    QPointer<MainWindow> window;
    QPointer<ScriptPanelDock> dock;
    QPointer<PagePanels> pages;
    QPointer<WindowPanels> windows;
};

WindowViews& views()
{
    static WindowViews v;
    return v;
}

// Needs the old dock to sit in a box layout of its parent. When the parent, the layout or the
// position is missing, the window keeps its old dock and views().dock stays null, which makes the
// toggle hook return false.
void placeDock(MainWindow& w)
{
    QWidget* old = w.scriptDock;
    QWidget* home = old ? old->parentWidget() : nullptr;
    auto* layout = home ? qobject_cast<QBoxLayout*>(home->layout()) : nullptr;
    const int index = layout ? layout->indexOf(old) : -1;
    if (!layout || index < 0)
        return;
    auto* dock = new ScriptPanelDock(home);
    // Inserting first puts the new dock exactly at `index` and pushes the old one to index + 1.
    // The old one is then removed by pointer, so `index` still names the new dock's place.
    layout->insertWidget(index, dock);
    layout->removeWidget(old);
    old->hide();
    old->deleteLater();
    w.scriptDock = dock;
    // setPoppedOut(false) uses these three values to bring the dock back to this place in the
    // column.
    dock->homeParent = home;
    dock->homeLayout = layout;
    dock->homeIndex = index;
    views().dock = dock;
}

void install(MainWindow& w)
{
    views().window = &w;
    placeDock(w);

    auto* pages = new PagePanels(w.centreStack, &w);
    // Captured by value in the callbacks below; it reads null once the window is gone, so a late
    // call does nothing.
    QPointer<MainWindow> guard(&w);
    pages->added = [guard](const PagePanels::Page& page) {
        if (!guard)
            return;
        // The mixer flag is not part of Page, so it is read from the record; without a record it
        // counts as false.
        const Scripts::Panels::Panel* p = Registry::instance().find(page.id);
        guard->pagePanels.addPage({ page.id, page.title, page.host.data(), p && p->mixer, page.extensionId, page.icon });
    };
    pages->changed = [guard](const PagePanels::Page& page) {
        if (!guard)
            return;
        const Scripts::Panels::Panel* p = Registry::instance().find(page.id);
        guard->pagePanels.changePage({ page.id, page.title, page.host.data(), p && p->mixer, page.extensionId, page.icon });
    };
    pages->removed = [guard](const PagePanels::Page& page) {
        if (guard)
            guard->pagePanels.removePage(page.id);
    };

    views().pages = pages;

    auto* windows = new WindowPanels(&w, &w);
    windows->added = [guard](const WindowPanels::Window& window) {
        if (guard)
            guard->windowPanels.addWindow({ window.id, window.title, window.window.data(), false, window.extensionId });
    };
    windows->changed = [guard](const WindowPanels::Window& window) {
        if (guard)
            guard->windowPanels.changeWindow({ window.id, window.title, window.window.data(), false, window.extensionId });
    };
    windows->removed = [guard](const WindowPanels::Window& window) {
        if (guard)
            guard->windowPanels.removeWindow(window.id);
    };
    views().windows = windows;

    if (w.browserPanel)
        new SidebarPanelSections(&w.browserPanel->sections, w.browserPanel);

    Registry& registry = Registry::instance();
    // Looks up the views and the record at call time and captures nothing. It answers false for an
    // unknown id, a missing view or a sidebar panel.
    registry.showPanel = [](const QString& id) {
        WindowViews& v = views();
        const Scripts::Panels::Panel* p = Registry::instance().find(id);
        if (!v.window || !p)
            return false;
        switch (p->placement) {
        case Placement::Dock:
            if (!v.dock)
                return false;
            // open() does nothing on an open dock, so the forced rebuild is what guarantees a chip
            // for a panel created just now. selectPanel comes last because rebuildChips falls back
            // to the first dock panel when the shown one is gone.
            v.dock->open();
            v.dock->rebuildChips(true);
            v.dock->selectPanel(id);
            return true;
        case Placement::Page:
            // A page made in the same call has not reached the window yet.
            if (v.pages)
                v.pages->sync();
            return v.window->openExtensionPage(id);
        case Placement::Window:
            return v.windows && v.windows->open(id);
        case Placement::Sidebar:
            break;
        }
        return false;
    };
    // The mixer's strips in the coordinates of the panel's widget (master: a negative track).
    registry.stripSpans = [](const QString& id) {
        QList<Registry::StripSpan> spans;
        MainWindow* window = views().window;
        if (!window || !window->mixerViewWidget)
            return spans;
        // The loop below does not stop at a match, so with several widgets on the same panel the
        // last one found is used.
        const ScriptPanelWidget* panel = nullptr;
        // The panel widget has no meta-object of its own, so findChildren would
        // hand back every widget: test the type of each.
        for (const QWidget* child : window->findChildren<QWidget*>())
            if (const auto* widget = dynamic_cast<const ScriptPanelWidget*>(child); widget && widget->panelId == id)
                panel = widget;
        if (!panel)
            return spans;
        // Panel and strips have different parents, so both are compared in global coordinates.
        // With the panel at (100, 500) and a strip at (180, 300), the strip is reported at (80,
        // -200); negative values are normal for strips above or left of the panel.
        const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
        for (const MixerStrip* strip : window->mixerViewWidget->findChildren<MixerStrip*>()) {
            const QPoint at = strip->mapToGlobal(QPoint(0, 0)) - origin;
            // Any negative track id is reported as -1, so scripts see a single value for the
            // master strip.
            spans.append({ strip->trackId() < 0 ? -1 : strip->trackId(), double(at.x()), double(at.y()),
                           double(strip->width()), double(strip->height()) });
        }
        return spans;
    };
    registry.paintHostItem = [](QPainter& painter, qint64 clip, const QRectF& rect, const QColor& colour) {
        if (views().window)
            extpages::drawClipPreview(*views().window, painter, clip, rect, colour);
    };
}

} // namespace

// Only stores the hooks. The views come into being when `install` runs with a window; until then
// `toggle` and `openWindow` return false and `refreshTheme` does nothing.
void installWindowHooks()
{
    extpanels::Hooks& h = extpanels::hooks();
    h.install = [](MainWindow& w) { install(w); };
    h.toggle = [] {
        ScriptPanelDock* dock = views().dock;
        if (!dock)
            return false;
        dock->toggle();
        return true;
    };
    h.openWindow = [](const QString& id) { return views().windows && views().windows->open(id); };
    h.refreshTheme = [] {
        if (views().dock)
            views().dock->applyTheme();
    };
}

} // namespace ScriptPanelView
