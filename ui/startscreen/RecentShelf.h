#pragma once
// The Recent page's shelf: the newest existing project as a large "hero"
// card (details, Open, Show in File Manager, up to four version chips) over
// a grid of tilted row cards. A click on a row swaps it with the hero in an
// animation; everything else is reported through the callbacks. Painting is
// cached in pixmaps so hovering only blits (RecentShelf_Paint.cpp).
// [[ gui_thread ]]

#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/ProjectVersions.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace recentshelf {

struct Entry
{
    QString path;
    QString name;
    QDateTime opened;
    double tempo = 0.0;
    int tracks = 0;
    bool exists = true;
    QString picture;                    // newest version's picture, else the thumbnail; may be empty
    QList<versions::Entry> versions;    // newest first
};

/** What the pointer is over in the hero area. */
enum HeroHit { HitNothing = 0, HitPicture = 1, HitOpen = 2, HitReveal = 3, HitChip = 4, HitAll = 5 };

struct HeroLayout
{
    QRect picture;
    QRect details;
    QRect open;
    QRect reveal;
    QRect versionsRow;
    QList<QRect> chips;
    QRect all;  // empty without versions
};

/** The card outline at tilt t: narrower, with a shorter right edge. */
QPolygonF cardQuad(double w, double h, double tilt);

class Shelf : public QWidget
{
public:
    explicit Shelf(QWidget* parent = nullptr);
    ~Shelf() override;

    void setItems(const QList<Entry>& entries);
    const QList<Entry>& entries() const { return m_entries; }
    /** Takes the find text (trimmed), ends a swap and recomputes the rows. */
    void setFilter(const QString& filter);
    const QString& filter() const { return m_filter; }
    void stopAnimation();
    QString heroPath() const;
    int heroIndex() const { return m_hero; }
    const QList<int>& visibleRows() const { return m_visible; }
    bool heroShown() const { return m_filter.isEmpty() && m_hero >= 0; }
    bool animating() const { return m_animating; }
    double progress() const { return m_progress; }
    int hoverRow() const { return m_hoverRow; }

    // Geometry, the same for painting, hit-testing and height.
    static int columnsFor(int width);
    static int cardWidthFor(int width);
    static int pictureHeightFor(int width);
    QRect rowCardRect(int row) const;
    HeroLayout heroLayout() const;
    /** The hero hit code at a point; `sub` gets the chip index. */
    int heroHitAt(const QPoint& pos, int* sub = nullptr) const;
    int rowAt(const QPoint& pos) const;
    /** The version badge of a visible row; empty without one. */
    QRect badgeRect(int row) const;
    /** Row r of the visible rows becomes the hero. */
    void promote(int row);

    std::function<void(const QString&)> onHeroChanged;
    std::function<void(const QString&)> onOpen;
    std::function<void(const QString&)> onShowInExplorer;
    std::function<void(const QString&, const QString&)> onOpenVersion;
    std::function<void(const QString&)> onShowVersions;
    std::function<void(const QString&, const QPoint&)> onContextMenu;
    std::function<void()> onPromoted;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PictureLoader& loader() { return *m_loader; }
    int cardCacheSize() const { return static_cast<int>(m_cardCache.size()); }
    int shapeCacheSize() const { return static_cast<int>(m_shapeCache.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recomputeRows();
    void updateHover(const QPoint& pos);
    // Painting (RecentShelf_Paint.cpp).
    void drawTilted(QPainter& p, const Entry& e, const QRectF& r, double tilt, const QColor& outline, double penWidth,
                    int layers, double opacity, QSize shapeSize = QSize());
    QPixmap shapePixmap(const Entry& e, const QSize& size, double tilt, double ratio);
    QPixmap rowCardPixmap(const Entry& e, const QRect& card, bool hovered, bool badgeHovered);
    void drawRowTexts(QPainter& p, const Entry& e, const QRect& card, bool badgeHovered);
    QPixmap heroPixmap(const Entry& e, const QRect& picture, bool hovered);
    void drawHeroDetails(QPainter& p, const Entry& e, const HeroLayout& l);
    QString signature(const Entry& e, const QSize& size) const;

    QList<Entry> m_entries;
    int m_hero = -1;
    QList<int> m_order;
    QList<int> m_visible;
    QString m_filter;
    int m_heroHit = 0;
    int m_heroSub = -1;
    int m_hoverRow = -1;
    int m_hoverBadgeRow = -1;
    QVariantAnimation* m_animation = nullptr;
    bool m_animating = false;
    double m_progress = 1.0;
    int m_oldHero = -1;
    int m_swapRow = -1;
    PictureLoader* m_loader = nullptr;
    QHash<QString, QPixmap> m_shapeCache;
    QHash<QString, QPixmap> m_cardCache;
};

} // namespace recentshelf
