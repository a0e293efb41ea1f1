/*
 * Keeps the lists of extension pages and windows and passes each change on through optional
 * callbacks. The list is updated before the callback runs, so a callback that looks up an id sees
 * the new state. Ids are not checked for duplicates: changing or removing touches each match,
 * while the finders return the first.
 */
#include "ui/mainwindow/extensions/ExtensionPanels.h"

namespace extpanels {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

void PagePanels::addPage(const Page& page)
{
    pages.append(page);
    if (onPageAdded)
        onPageAdded(page);
}

void PagePanels::changePage(const Page& page)
{
    for (Page& p : pages)
        if (p.id == page.id)
            p = page;
    if (onPageChanged)
        onPageChanged(page);
}

void PagePanels::removePage(const QString& id)
{
    pages.removeIf([&](const Page& p) { return p.id == id; });
    if (onPageRemoved)
        onPageRemoved(id);
}

const PagePanels::Page* PagePanels::findPage(const QString& id) const
{
    for (const Page& p : pages)
        if (p.id == id)
            return &p;
    return nullptr;
}

void WindowPanels::addWindow(const Window& window)
{
    windows.append(window);
    if (onWindowAdded)
        onWindowAdded(window);
}

void WindowPanels::changeWindow(const Window& window)
{
    for (Window& w : windows)
        if (w.id == window.id) {
            // The stored flag survives the replacement, while the callback receives the window as
            // passed in, with the caller's own flag.
            const bool placed = w.placed;
            w = window;
            w.placed = placed;
        }
    if (onWindowChanged)
        onWindowChanged(window);
}

void WindowPanels::removeWindow(const QString& id)
{
    windows.removeIf([&](const Window& w) { return w.id == id; });
    if (onWindowRemoved)
        onWindowRemoved(id);
}

// Works silently: onWindowRemoved is not called for windows dropped here.
void WindowPanels::dropGone()
{
    windows.removeIf([](const Window& w) { return !w.widget; });
}

WindowPanels::Window* WindowPanels::findWindow(const QString& id)
{
    for (Window& w : windows)
        if (w.id == id)
            return &w;
    return nullptr;
}

} // namespace extpanels
