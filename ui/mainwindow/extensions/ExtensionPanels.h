#pragma once
// The hosts of extension pages and windows, as far as the main window wires
// them: each keeps its list and calls the window's hooks when an extension
// adds, changes or removes one. A hook left empty is skipped. [[ gui_thread ]]

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MainWindow;

namespace extpanels {

/** What the extension layer fills at start-up to put its panel views into a
    window: the dock, the page, window and browser-section syncs. Empty ones
    leave the window's plain stand-ins. */
struct Hooks {
    /** Builds the panel views into the window (called once it is wired). */
    std::function<void(MainWindow&)> install;
    /** The extension panel toggle; false when there is no dock. */
    std::function<bool()> toggle;
    /** Opens a window panel; false without one. */
    std::function<bool(const QString& id)> openWindow;
    /** Restyles the panel views after a theme change. */
    std::function<void()> refreshTheme;
};
Hooks& hooks();

struct PagePanels {
    struct Page {
        QString id;
        QString title;
        QPointer<QWidget> widget;
        bool wantsMixer = false; // created with the `mixer` option
        QString owner;           // the package id of the extension that made it
        QString iconSource;
    };
    std::function<void(const Page&)> onPageAdded;
    std::function<void(const Page&)> onPageChanged;
    std::function<void(const QString&)> onPageRemoved;
    QList<Page> pages;

    void addPage(const Page& page);
    void changePage(const Page& page);
    void removePage(const QString& id);
    const Page* findPage(const QString& id) const;
};

struct WindowPanels {
    struct Window {
        QString id;
        QString title;
        QPointer<QWidget> widget;
        bool placed = false;
        QString owner;
    };
    std::function<void(const Window&)> onWindowAdded;
    std::function<void(const Window&)> onWindowChanged;
    std::function<void(const QString&)> onWindowRemoved;
    QList<Window> windows;

    void addWindow(const Window& window);
    void changeWindow(const Window& window);
    void removeWindow(const QString& id);
    /** Drops the windows whose widget is gone. */
    void dropGone();
    Window* findWindow(const QString& id);
};

} // namespace extpanels
