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

class QPushButton;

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

/** One pack of the Library page. */
struct Item
{
    QString name;
    QString folder;
    double progress = 1.0; // an import's fraction
};

/** The packs as covers in columns of at least 138 px, 18 px apart. */
class CoverGrid : public QWidget
{
public:
    explicit CoverGrid(QWidget* parent = nullptr);

    int columnsFor(int width) const;
    int tileWidthFor(int width) const;
    QRect tileRect(int index) const;
    QRect tileRectFor(int index, int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override { return QSize(300, 0); }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }
    void setItems(const QList<Item>& items);
    int indexAt(const QPoint& pos) const;

    QList<Item> items;
    std::function<void(int index)> onActivated;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

/** The Library page: title, note, the drop target for packs, the add and
    share buttons and the grid of packs. */
class Page : public QWidget
{
public:
    explicit Page(QWidget* parent = nullptr);

    std::function<void(bool ok, const QString& message)> onResult;

    void refresh();
    /** Takes dropped folders and archives: each queued under its folder name,
        or a file's name without its last suffix. */
    void addPaths(const QStringList& paths);
    /** A pack file downloaded from a link. */
    void addDownloadedPack(const QString& path);
    /** The Add from a Link dialog, modal; a downloaded pack is added to the page
        while it lives, else its work folder goes. */
    static void addFromLink(Page* page, const QString& text, bool fromOutside, QWidget* parent);
    /** Picks a pack, then shares it. */
    void sharePack();
    static void openShare(Page* page, const QString& name, const QString& folder);
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

    QStringList addedPaths;
    QList<Item> items;
    int refreshes = 0;
    CoverGrid* grid = nullptr;
    QPushButton* shareButton = nullptr;
    QPushButton* linkButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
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
