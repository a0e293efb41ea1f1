#pragma once
// The browser's clickable cards. A hover surface fades a hover layer in and
// out, darkens while pressed and reports a left click released inside it; at
// most one surface is hovered (a 100 ms watchdog clears those whose leave never
// came). A navigation card opens a level, or as the back card leads up; in the
// "shelf" look it shows a count line and a shelf of tiles that lift on springs
// while it is hot. A leaf entry is a name with an optional preview box.
// Backgrounds come from cached card surfaces. [[ gui_thread ]]

#include "ui/skin/SkinRequest.h"

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace browsernav {

/** The global cursor position the surfaces test against; tests replace it. */
std::function<QPoint()>& hoverCursorPos();

/** The look option "browserCard.style": 0 photo, 1 flat, 2 shelf. */
int browserCardStyle();

class HoverSurface : public QWidget
{
    Q_OBJECT
public:
    explicit HoverSurface(int seed, QWidget* parent = nullptr);
    ~HoverSurface() override;

    std::function<void()> onActivate;
    std::function<void(const QPoint&)> onContextMenu;
    int seed = 0;
    bool hovered = false;
    bool pressed = false;
    bool lit = false;
    double hoverLevel = 0.0;
    double pressLevel = 0.0;
    QVariantAnimation* hoverAnim = nullptr;
    QVariantAnimation* pressAnim = nullptr;

    void animateHover(double target);
    void animatePress(double target);
    void setHovered(bool instant);
    void recheckHover(bool instant);
    /** Stops the hover fade and puts the level at `lit` ? 1 : 0. */
    void dropHover();

    static bool isUnderCursor(const QWidget* widget, const QPoint& global);
    static QList<HoverSurface*>& surfaces();
    static QTimer* watchdog();
    static void sweep();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class NavCard : public HoverSurface
{
    Q_OBJECT
public:
    struct ShelfTile
    {
        std::function<void(QPainter&, const QRect&)> paint;
        bool ringed = false;
        double aspect = 1.0;
        std::function<bool()> settled; // optional; false while the picture is expected
    };
    struct CachedTile
    {
        QPixmap picture;
        QSize size;
        double ratio = 0;
    };

    NavCard(const QString& title, int seed, QWidget* parent = nullptr);
    ~NavCard() override;

    QString title;
    bool isBack = false;
    QString countLine;
    QList<ShelfTile> tiles;
    int shelfLayout = 0; // 0 stack, 1 row, 2 one painter
    bool fanned = false;
    std::vector<CachedTile> tileCache;
    std::array<double, 5> springPos {};
    std::array<double, 5> springVel {};
    std::array<double, 2> tilt {};
    std::array<double, 2> tiltTarget {};
    double reveal = -1.0;
    bool wasHot = false;
    int motionTickId = 0;
    std::int64_t motionClockNs = -1; // -1: the motion clock is not running
    int tileRenders = 0;             // tests: tile pictures rendered
    std::function<void(int index, const QRectF& rect, double rotation)> tileDrawn; // tests

    int cardHeightFor(int width) const;
    bool showsShelf() const;
    void setShelf(const QString& countLine, const QList<ShelfTile>& tiles, int layout, bool fanned);
    void kickMotion();
    void stepMotion();
    bool motionSettled() const;
    bool hot() const { return hovered || lit; }
    const QPixmap& tilePixmap(int index, const QSize& size, double ratio);
    void paintShelf(QPainter& painter, int pressOffset);
    void paintTile(QPainter& painter, int index, const QRectF& rect, double rotation, double opacity, double lift,
                   double sheen, const QSize& pixelSize);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();
};

class LeafEntry : public HoverSurface
{
public:
    LeafEntry(const QString& name, int seed, QWidget* parent = nullptr);
    ~LeafEntry() override;

    QString name;
    QString placeholder = QStringLiteral("Preview unavailable");
    QPixmap preview;
    QPixmap icon;
    QPixmap previewCache;
    std::function<void(QPainter&, const QRect&)> previewPainter;
    double aspect = 16.0 / 9.0;
    int fixedHeight = 120;

    QSize previewSize(int available) const;
    void updateHeight();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

/** The width a card gets inside its scroll area, room for the bar always kept. */
int availableWidth(const QWidget* widget);

void paintCardSurface(QPainter& painter, const QRect& rect, int seed, double hoverLevel, double pressLevel,
                      double ratio, bool drawRest, bool leaf);
/** The worn skin's request for the card part: slot "card", 36 x 36, kind, state and insets of 12. */
skinparts::Request cardSurfaceRequest(bool hover, bool leaf, double ratio);
/** The cached surface picture (emptied past 96 entries): the worn skin's card
    part nine-sliced when it draws one, else the built-in card. */
const QPixmap& cardSurface(int width, int height, int seed, bool hover, double ratio, bool leaf);
/** How many pictures the card-surface cache holds. */
int cardSurfaceCacheSize();

void paintShelfGlow(QPainter& painter, const QRectF& rect, double strength);

/** Per channel a + (b - a) t, t clamped to [0, 1], truncated. */
QColor blendTowards(const QColor& a, const QColor& b, double t);

} // namespace browsernav
