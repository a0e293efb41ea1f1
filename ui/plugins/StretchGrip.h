#pragma once
// The corner grip of the editor window's size bar: a pull on it draws the
// plug-in bigger or smaller, a double-click gives back its own size.
// [[ gui_thread ]]

#include <QElapsedTimer>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>

class StretchGrip : public QWidget
{
public:
    explicit StretchGrip(QWidget* sizeBar);

    std::function<void(QPoint)> onPress;
    std::function<void(QPoint)> onMove;
    std::function<void()> onRelease;
    std::function<void()> onDoubleClick;

    /** Ends a press whose release went elsewhere (a drag carried on under a
        grab): as a release, once. */
    void endPress();

    bool pressed = false;
    double hover = 0;
    double hoverFrom = 0;
    double hoverTarget = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(double target);

    QTimer m_fade;
    QElapsedTimer m_fadeClock;
};

/** A strip over the editor window's frame that turns a press into an edge drag;
    its own small top-level window, shown by the window's edge poll. */
class EdgeCatcher : public QWidget
{
public:
    explicit EdgeCatcher(QWidget* window);

    void showAt(const QRect& globalRect, int edges, const QPixmap& picture);
    void dismiss();

    std::function<void(QPoint, int)> onPress;
    std::function<void(QPoint)> onMove;
    std::function<void()> onRelease;

    int edges = 0;
    QPixmap picture;
    bool pressed = false;
    double glow = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_fade;
    QElapsedTimer m_fadeClock;
};
