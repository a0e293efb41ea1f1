#pragma once
// The small box in the corner of a row-header column that shows and changes the
// row height: drag up or down (14 px per size), scroll (one size per notch) or
// click for a menu of the sizes. The timeline's track rows use it as built; the
// piano roll configures its own note-row sizes. [[ gui_thread ]]

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;

class TrackHeightBox : public QWidget
{
public:
    explicit TrackHeightBox(QWidget* parent = nullptr);

    /** The timeline's track-row sizes, smallest first. */
    static const std::vector<int>& trackSizes();
    /** The size reached from `height` by `steps` sizes of `sizes` (ascending): with
        no step the height clamped to the table; from a size, that many places on;
        from between two sizes, one step lands on the neighbouring size. */
    static int snapHeight(const std::vector<int>& sizes, int height, int steps);
    /** The same over this box's sizes. */
    int snapHeight(int height, int steps) const { return snapHeight(sizes, height, steps); }

    /** New sizes (ascending), default and label; rebuilds the tooltip and repaints. */
    void configure(const std::vector<int>& sizes, int defaultHeight, const QString& label);
    /** Calls the setter when the height differs from the current one; repaints. */
    void setHeight(int height);
    /** The getter's height, else the default. */
    int shownHeight() const;

    /** Opens the size menu at the box's bottom-left corner. */
    void showSizeMenu();
    /** The size menu, not yet shown (deleted on close); each size action carries its size. */
    QMenu* buildSizeMenu();

    std::function<int()> currentHeight;     // the height getter; may be empty
    std::function<void(int)> applyHeight;   // the height setter; may be empty
    /** Replaces the menu when set (tests); gets the global point the menu would open at. */
    std::function<void(const QPoint&)> openMenu;

    const std::vector<int>& sizeTable() const { return sizes; }
    int defaultSize() const { return defaultHeight; }
    const QString& label() const { return labelText; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openSizeMenuAt(const QPoint& globalPos);

    std::vector<int> sizes;
    int defaultHeight = 72;
    QString labelText;
    bool hovered = false;
    bool pressed = false;
    bool dragged = false;
    double pressY = 0.0;    // global y of the press
    int pressHeight = 0;
    int wheelAccumulator = 0;  // eighths of a degree
};
