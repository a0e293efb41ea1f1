/*
 * Keeps pages, floating windows and Browser sections in step with the panel registry. Each of the
 * three keepers listens for changes, and its sync makes two passes: drop or update what it holds,
 * then add the panels of its placement that it lacks. Comparing lastChange with the registry's
 * changeCount makes a sync without news return at once. A panel that changes placement is thus
 * dropped by one keeper and picked up by another. Windows also store their geometry in the
 * settings, and open() restores it before the first show.
 */
#include "extensions/panels/PanelPlacements.h"

#include "extensions/scripting/SkinScriptHost.h"
#include "ui/theme/UiPrefs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace ScriptPanelView {

using Scripts::Panels::Panel;
using Scripts::Panels::Placement;
using Scripts::Panels::Registry;

namespace {

// Panel sizes describe the content alone; this is added to heights to get the window's size.
constexpr int kTitleBar = 26;

// An orphaned panel is treated as absent, so its views go away even while the registry still lists
// it.
const Panel* livePanel(const QString& id)
{
    const Panel* p = Registry::instance().find(id);
    return p && !p->orphaned ? p : nullptr;
}

} // namespace

QString windowGeometryKey(const QString& panelId)
{
    return QStringLiteral("extensions/windowGeometry/") + panelId;
}

// --- pages ---

PagePanels::PagePanels(QWidget* centre, QObject* parent) : QObject(parent), container(centre)
{
    registerChangeListener(this, [this] { sync(); });
}

// The pointer leads into the list and is good only until pages are added or removed.
const PagePanels::Page* PagePanels::find(const QString& id) const
{
    for (const Page& p : pages)
        if (p.id == id)
            return &p;
    return nullptr;
}

void PagePanels::sync()
{
    Registry& registry = Registry::instance();
    if (registry.changeCount == lastChange)
        return;
    // Noted before the work, so a sync called from one of the callbacks returns at once unless the
    // registry has changed again.
    lastChange = registry.changeCount;
    // Runs backwards so that taking an entry out does not shift the ones still to be visited.
    for (qsizetype i = pages.size(); i-- > 0;) {
        Page& page = pages[i];
        const Panel* p = livePanel(page.id);
        if (p && p->placement == Placement::Page) {
            if (p->title == page.title && p->icon == page.icon && p->serial == page.serial)
                continue;
            page.title = p->title;
            page.icon = p->icon;
            page.serial = p->serial;
            if (changed)
                changed(page);
            continue;
        }
        // Taken out before the callback, so find() no longer knows the page while the callback can
        // still use its host. deleteLater then puts the deletion off until control is back in the
        // event loop.
        const Page gone = pages.takeAt(i);
        if (removed)
            removed(gone);
        if (gone.host)
            gone.host->deleteLater();
    }
    for (const auto& p : registry.panels) {
        if (p->placement != Placement::Page || p->orphaned || find(p->id))
            continue;
        auto* host = new PanelHost(p->id, container.data());
        host->hide();
        // Listed before added runs, so the callback can already find the page.
        pages.append({ p->id, p->title, p->extensionId, p->icon, p->serial, host });
        if (added)
            added(pages.last());
    }
}

// --- windows ---

ExtensionWindow::ExtensionWindow(const QString& title, QWidget* parent) : DawToolWindow(title, parent) {}

// Keeps a saved rectangle that touches the area, shrunk and moved to fit; otherwise centres a
// default one. In an area of 1280x800 at 0,0, a saved 400x300 window at 1200,100 moves to left
// 1279 - 400 = 879 and keeps its top. With nothing saved and no preferred size the window is 480
// wide and 360 + 26 = 386 high, unless the minimum is larger.
QRect ExtensionWindow::placement(const QRect& saved, const QRect& area, const QPoint& centre, int preferredWidth,
                                 int preferredHeight, int minWidth, int minHeight)
{
    QRect r = saved;
    if (!r.isValid() || !r.intersects(area)) {
        const int w = std::max(std::min(preferredWidth > 0 ? preferredWidth : 480, area.width()), minWidth);
        const int h = std::max(std::min((preferredHeight > 0 ? preferredHeight : 360) + kTitleBar, area.height()),
                               minHeight);
        r = QRect(0, 0, w, h);
        r.moveCenter(centre);
    }
    // Applied after the minimum, so the area wins if the minimum is larger than it.
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    // The outer max wins when the window fills the area: right() - width is then one less than
    // left(), and the window still starts at the edge.
    const int left = std::max(area.left(), std::min(r.left(), area.right() - r.width()));
    const int top = std::max(area.top(), std::min(r.top(), area.bottom() - r.height()));
    r.moveTo(left, top);
    return r;
}

// Uses the owner's screen, so a place saved on another screen does not touch the area and the
// window opens centred on the owner instead. A panel that is gone falls back to a minimum of 160
// by 120 plus the title bar.
void ExtensionWindow::restoreGeometry()
{
    const Panel* p = livePanel(panelId);
    const int minW = p ? p->minWidth : 160;
    const int minH = (p ? p->minHeight : 120) + kTitleBar;
    setMinimumSize(minW, minH);
    const QRect saved = QSettings().value(windowGeometryKey(panelId)).toRect();
    QWidget* owner = parentWidget();
    const QScreen* screen = owner ? owner->screen() : this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QPoint centre = owner ? owner->window()->frameGeometry().center() : area.center();
    setGeometry(placement(saved, area, centre, p ? p->width : 0, p ? p->height : 0, minW, minH));
}

// Until placed is set, moves and resizes come from setting the window up; saving them would
// overwrite the stored place before it is read.
void ExtensionWindow::saveGeometry()
{
    if (placed && isVisible())
        QSettings().setValue(windowGeometryKey(panelId), geometry());
}

void ExtensionWindow::moveEvent(QMoveEvent* event)
{
    DawToolWindow::moveEvent(event);
    saveGeometry();
}

void ExtensionWindow::resizeEvent(QResizeEvent* event)
{
    DawToolWindow::resizeEvent(event);
    placeSizeGrip();
    saveGeometry();
}

void ExtensionWindow::hideEvent(QHideEvent* event)
{
    // Writes directly, because the isVisible() test in saveGeometry no longer holds while the
    // window is being hidden.
    if (placed)
        QSettings().setValue(windowGeometryKey(panelId), geometry());
    DawToolWindow::hideEvent(event);
}

WindowPanels::WindowPanels(QWidget* mainWindow, QObject* parent) : QObject(parent), container(mainWindow)
{
    registerChangeListener(this, [this] { sync(); });
}

WindowPanels::Window* WindowPanels::find(const QString& id)
{
    for (Window& w : windows)
        if (w.id == id)
            return &w;
    return nullptr;
}

void WindowPanels::sync()
{
    Registry& registry = Registry::instance();
    if (registry.changeCount == lastChange)
        return;
    lastChange = registry.changeCount;
    for (qsizetype i = windows.size(); i-- > 0;) {
        Window& w = windows[i];
        const Panel* p = livePanel(w.id);
        if (p && p->placement == Placement::Window) {
            if (p->title == w.title && p->serial == w.serial)
                continue;
            w.title = p->title;
            w.serial = p->serial;
            if (w.window) {
                // The title appears twice, as the window's own title and in the drawn title bar,
                // and both must change.
                w.window->setWindowTitle(w.title);
                w.window->titleLabel->setText(w.title);
            }
            if (changed)
                changed(w);
            continue;
        }
        const Window gone = windows.takeAt(i);
        if (removed)
            removed(gone);
        if (gone.window) {
            // Hidden at once, since deleteLater acts only after control returns to the event loop.
            gone.window->hide();
            gone.window->deleteLater();
        }
    }
    for (const auto& p : registry.panels) {
        if (p->placement != Placement::Window || p->orphaned || find(p->id))
            continue;
        // Created without being shown; the window stays hidden until open() is called for its
        // panel.
        auto* window = new ExtensionWindow(p->title, container.data());
        window->panelId = p->id;
        window->setResizable(true);
        window->host = new PanelHost(p->id, window->content);
        window->content->layout()->addWidget(window->host);
        window->host->show();
        windows.append({ p->id, p->title, p->extensionId, p->serial, window });
        if (added)
            added(windows.last());
    }
}

bool WindowPanels::open(const QString& id)
{
    // Picks up a panel that was registered a moment ago, before the lookup below.
    sync();
    Window* w = find(id);
    if (!w || !w->window)
        return false;
    // Restored once per window, so later opens keep it where the user left it. The flag is set
    // afterwards so that the restoring itself is not saved.
    if (!w->window->placed) {
        w->window->restoreGeometry();
        w->window->placed = true;
    }
    w->window->show();
    w->window->raise();
    w->window->activateWindow();
    return true;
}

// --- browser sections ---

SidebarPanelSections::SidebarPanelSections(browsersections::Registry* sectionRegistry, QWidget* browser)
    : QObject(browser), registry(sectionRegistry), parent(browser)
{
    registerChangeListener(this, [this] { sync(); });
}

void SidebarPanelSections::sync()
{
    Registry& panels = Registry::instance();
    // Without a section registry this returns before lastChange is noted, so the change is not
    // counted as handled.
    if (panels.changeCount == lastChange || !registry)
        return;
    lastChange = panels.changeCount;
    for (auto it = sections.begin(); it != sections.end();) {
        const Panel* p = livePanel(it.key());
        // A section is not renamed in place: a new title removes it and the second pass builds it
        // again, with a new and higher order number.
        if (p && p->placement == Placement::Sidebar && p->title == it->title) {
            ++it;
            continue;
        }
        registry->remove(it->sectionId);
        if (it->host)
            it->host->deleteLater();
        it = sections.erase(it);
    }
    for (const auto& p : panels.panels) {
        if (p->placement != Placement::Sidebar || p->orphaned || sections.contains(p->id))
            continue;
        auto* host = new PanelHost(p->id, parent.data());
        host->hide();
        // The section's open function may be called after the host is deleted; the guard then
        // yields null instead of a dangling pointer.
        const QPointer<PanelHost> guard(host);
        browsersections::Section section;
        section.id = QStringLiteral("ext:") + p->id;
        section.title = p->title;
        // Numbers rise from 1000 in the order the sections are made and are not reused after a
        // removal.
        section.order = 1000 + nextOrder++;
        section.open = [guard] { return browsersections::Level { guard.data(), 1 }; };
        bool ok = registry->add(section);
        // If the first attempt is refused, the extension id is added to the title, so "Chords"
        // from my.ext is tried again as "Chords (my.ext)".
        if (!ok) {
            section.title = QStringLiteral("%1 (%2)").arg(p->title, p->extensionId);
            ok = registry->add(section);
        }
        // Nothing is stored for a refused panel, so it is tried again at the next registry change.
        if (!ok) {
            host->deleteLater();
            Scripts::Host::instance().appendConsole(
                p->extensionId, 1,
                QStringLiteral("panel '%1' could not be added to the Browser: its title is already taken").arg(p->localId));
            continue;
        }
        // Keeps the panel's own title, not the extended one, because the first pass compares with
        // the panel; otherwise such a section would be rebuilt at every change.
        sections.insert(p->id, { section.id, p->title, host });
    }
}

} // namespace ScriptPanelView
