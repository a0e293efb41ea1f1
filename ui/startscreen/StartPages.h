#pragma once
// The start screen's children that fill in later: the collaboration shelf,
// the Extensions and Library pages and the theme chip. Each keeps the members
// and callbacks the start screen wires, doing the least behind them: the
// pages take what is dropped on them and say so. [[ gui_thread ]]

#include "services/collab/CollabRecords.h"
#include "ui/browser/ExtensionLevels.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QPainter;

namespace collabui {

/** A collaboration record joined with what the inbox told of it. */
struct Tile
{
    QString shareId;
    QString localProject;
    bool isNew = false;       // a version arrived that the user has not opened
    QString role;             // "sender" for a project this user sent
    QString name;
    QString url;
    collab::Share notice;     // the inbox's entry; no versions when it told nothing
    int newestVersion = 0;
};

/** A tile for a record: new when the inbox holds a version of another user,
    not seen, newer than the one taken and not yet announced. */
Tile buildTile(const collab::ShareRecord& record, const QList<collab::Share>& inbox);

/** A round avatar with the name's first letter, coloured by the name. */
void paintAvatar(QPainter& painter, const QRectF& rect, const QString& name);

/** The shelf of sent or received collaborations: a hero for the first tile
    with news not put aside ("collab/heroLater"), then the tiles four to a row. */
class Shelf : public QWidget
{
public:
    explicit Shelf(QWidget* parent = nullptr);

    void setTiles(const QList<Tile>& tiles);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QRect tileRect(int index) const; // index into the tiles without the hero
    QString heroKey() const;

    std::function<void(const Tile&)> onActivated;
    std::function<void()> onChanged;
    std::function<void(const Tile&, const QPoint&)> onTileMenu;

    QList<Tile> tiles;
    int hero = -1;
    QString ownLabel = QStringLiteral("Yours");
    QString shownHeroKey;
    bool received = false;
    QString emptyText;
    QPushButton* heroOpen = nullptr;
    QPushButton* heroLater = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int heroBlock(int width) const;
    int tileAt(const QPoint& pos) const;
    void placeHeroButtons();
};

/** The notice over the start screen: a title, a headline, a body, both
    versions' pictures with their labels, and "Open and compare", "Later" and,
    for a sender, "See all in Sent"; each button runs its function and closes. */
class NoticeCard : public QWidget
{
public:
    NoticeCard(QWidget* parent, const QString& title, const QString& headline, const QString& body,
               const QImage& mine, const QString& mineLabel, const QImage& theirs, const QString& theirsLabel,
               bool sender);
    void setTheirPicture(const QImage& picture);

    QString title, headline, body, mineLabel, theirsLabel;
    QImage mine, theirs;
    std::function<void()> onOpen, onLater, onSeeAll;
    QPushButton* openButton = nullptr;
    QPushButton* laterButton = nullptr;
    QPushButton* seeAllButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace collabui

namespace extpage {

/** The Extensions page host: the hooks the start screen sets, the note line
    and the store notifications. The extension layer puts the full page (the
    installed list and the store grid) in through startstore::Hooks; without
    it this one paints the title and the drop box. */
class Page : public QWidget, public extshelf::Listener
{
public:
    explicit Page(QWidget* parent = nullptr);

    std::function<extstore::Store*()> currentStore;
    std::function<bool(const QString&)> applyTheme;
    std::function<void()> themeListChanged;
    std::function<bool()> workspaceQuery;

    virtual void refreshInstalled() { ++refreshes; }
    virtual void rebuildGrid() { update(); }
    /** Takes a dropped package: kept as the pending install and named in the note. */
    virtual void installDropped(const QString& path);
    /** The note under the installed list; the default sentence for an empty text. */
    virtual void setNote(const QString& text, bool problem);
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

    void listChanged() override;
    void downloadProgress(const QString& id, double fraction) override;
    void installFinished(const QString& id, const extstore::Outcome& outcome) override;

    QString droppedPackage;
    int refreshes = 0;
    QString noteText;
    bool noteProblem = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};

} // namespace extpage

class MorvellanDashboard;

namespace startstore {

/** What the extension layer lends the start screen; an empty hook leaves its part out. */
struct Hooks
{
    /** The start screen's one store, its four callbacks calling the start screen. */
    std::function<std::shared_ptr<extstore::Store>(MorvellanDashboard& dashboard)> makeStore;
    std::function<void(extstore::Store* store, bool force)> fetchList;
    /** Downloads and installs the catalogue entry at `index`; an index outside the catalogue does nothing. */
    std::function<void(extstore::Store* store, int index)> downloadEntry;
    /** The full Extensions page. */
    std::function<extpage::Page*()> makePage;
};

Hooks& hooks();

} // namespace startstore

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
