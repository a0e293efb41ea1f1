#pragma once

// The placements outside the dock: pages of the centre area, floating
// extension windows (geometry kept under "extensions/windowGeometry/<id>")
// and sections of the browser panel. Each keeps one panel host per panel
// and reconciles its list with the registry when the change counter moved.
// GUI thread only.

#include "extensions/panels/ScriptPanelDock.h"
#include "ui/browser/BrowserSections.h"
#include "ui/mainwindow/layout/ShellWidgets.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

namespace ScriptPanelView {

class PagePanels : public QObject
{
public:
    struct Page
    {
        QString id;
        QString title;
        QString extensionId;
        QString icon;
        int serial = 0;
        QPointer<PanelHost> host;
    };

    explicit PagePanels(QWidget* container, QObject* parent = nullptr);
    void sync();
    const Page* find(const QString& id) const;

    std::function<void(const Page&)> added;
    std::function<void(const Page&)> removed;
    std::function<void(const Page&)> changed;
    QPointer<QWidget> container;
    QList<Page> pages;
    int lastChange = -1;
};

class ExtensionWindow : public DawToolWindow
{
public:
    ExtensionWindow(const QString& title, QWidget* parent = nullptr);

    /** The first placement: the saved rectangle when it meets the screen, else centred on the parent. */
    void restoreGeometry();
    /** Stores the geometry once the window was placed and shows. */
    void saveGeometry();
    /** The rectangle a window gets inside `area`: `saved` when valid and meeting
        the area, else the default size centred on `centre`; always inside the area. */
    static QRect placement(const QRect& saved, const QRect& area, const QPoint& centre, int preferredWidth,
                           int preferredHeight, int minWidth, int minHeight);

    QString panelId;
    PanelHost* host = nullptr;
    bool placed = false;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class WindowPanels : public QObject
{
public:
    struct Window
    {
        QString id;
        QString title;
        QString extensionId;
        int serial = 0;
        QPointer<ExtensionWindow> window;
    };

    explicit WindowPanels(QWidget* container, QObject* parent = nullptr);
    void sync();
    /** Opens the panel's window (placed on its first opening); false without one. */
    bool open(const QString& id);
    Window* find(const QString& id);

    std::function<void(const Window&)> added;
    std::function<void(const Window&)> removed;
    std::function<void(const Window&)> changed;
    QPointer<QWidget> container;
    QList<Window> windows;
    int lastChange = -1;
};

class SidebarPanelSections : public QObject
{
public:
    struct Section
    {
        QString sectionId;
        QString title;
        QPointer<PanelHost> host;
    };

    SidebarPanelSections(browsersections::Registry* registry, QWidget* browser);
    void sync();

    browsersections::Registry* registry = nullptr;
    QPointer<QWidget> parent;
    QHash<QString, Section> sections;
    int nextOrder = 0;
    int lastChange = -1;
};

/** The settings key of a window panel's geometry. */
QString windowGeometryKey(const QString& panelId);

} // namespace ScriptPanelView
