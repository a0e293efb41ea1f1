#pragma once
// The kit shelf: a screen-like strip listing the saved kits as chips, the
// kit on the pads lit, and a "+ save kit" chip at the end. Reports through
// callbacks (empty ones are not called). [[ gui_thread ]]

#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace padlook {

class KitShelf : public QWidget
{
public:
    explicit KitShelf(QWidget* parent = nullptr);

    std::function<void(const QString&)> onLoad;
    std::function<void()> onSave;
    std::function<void(const QString&, const QPoint&)> onMenu;

    void showKits(const QStringList& names, const QString& current);
    const QStringList& kitNames() const { return kits; }
    const QString& currentKit() const { return activeKit; }
    /** Chip rectangles with their index (-1 the save chip). */
    std::vector<std::pair<QRectF, int>> chipRects() const;
    /** -2 outside every chip. */
    int chipAt(const QPointF& p) const;
    double contentWidth() const;
    void clampScroll();
    double scrollOffset() const { return scroll; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRectF strip() const { return QRectF(12, 25, width() - 24, 28); }
    QFont chipFont() const;
    void drawEdgeFade(QPainter& p, bool left) const;

    QPixmap backdrop;
    QStringList kits;
    QString activeKit;
    double scroll = 0.0;
    int hovered = -2;
};

} // namespace padlook
