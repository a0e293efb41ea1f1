#pragma once
// The start screen's children that fill in later: the collaboration shelf,
// the Extensions and Library pages and the theme chip. Each keeps the members
// and callbacks the start screen wires, doing the least behind them: the
// pages take what is dropped on them and say so. [[ gui_thread ]]

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace collabui {

struct Tile
{
    QString shareId;
    QString localProject;
    bool isNew = false;
};

/** The shelf of sent or received collaborations. */
class Shelf : public QWidget
{
public:
    explicit Shelf(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(const Tile&)> onActivated;
    std::function<void()> onChanged;
    std::function<void(const Tile&, const QPoint&)> onTileMenu;
};

} // namespace collabui

namespace extpage {

/** The Extensions page: title, note and the drop box for packages. */
class Page : public QWidget
{
public:
    explicit Page(QWidget* parent = nullptr);

    std::function<QObject*()> currentStore;
    std::function<void(const QString&)> applyTheme;
    std::function<void()> themeListChanged;
    std::function<bool()> workspaceQuery;

    void refreshInstalled() { ++refreshes; }
    void rebuildGrid() { update(); }
    /** Takes a dropped package: kept as the pending install and named in the note. */
    void installDropped(const QString& path);
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

    QString droppedPackage;
    int refreshes = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};

} // namespace extpage

namespace libpage {

/** The Library page: title, note and the drop target for packs. */
class Page : public QWidget
{
public:
    explicit Page(QWidget* parent = nullptr);

    std::function<void(bool ok, const QString& message)> onResult;

    void refresh() { ++refreshes; }
    /** Takes dropped folders and archives: kept and named in the note. */
    void addPaths(const QStringList& paths);
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

    QStringList addedPaths;
    int refreshes = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};

} // namespace libpage

namespace themeswitch {

/** The sidebar chip naming the theme in use. */
class ThemeChip : public QAbstractButton
{
public:
    explicit ThemeChip(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace themeswitch
