#pragma once
// The speech bubble that pops out of the "HELP" button when an automatic check
// found a newer release: it grows in (320 ms), stays (6 s after the mouse last
// left), shrinks away (220 ms) and opens the offer when clicked. It advances on
// the interface tick. GUI thread.

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace updnotice {

class Bubble : public QWidget
{
public:
    explicit Bubble(QWidget* parent);
    ~Bubble() override;

    /** Runs when the bubble is clicked (the main window opens the offer). */
    std::function<void()> clickAction;
    /** Milliseconds of a steady clock; tests give their own. */
    std::function<std::int64_t()> clock;

    void popFrom(QWidget* anchor, const QString& text);
    /** Starts shrinking away unless hidden or already shrinking. */
    void fadeOut();
    /** One interface tick (the change listener runs it). */
    void tick();

    QSize contentSize() const;
    /** The bubble's picture at ratio (0: the bubble's own device pixel ratio). */
    QPixmap render(double ratio = 0) const;
    double currentScale() const;
    void place();

    int phase() const { return m_phase; }
    QPointF pivot() const { return m_pivot; }
    QString secondLine() const;
    static QString firstLine();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::int64_t now() const;
    void restartClock();
    std::int64_t elapsed() const;

    QPointer<QWidget> m_anchor;
    QString m_text;
    QPixmap m_picture;
    QPointF m_pivot{36, 10};
    std::int64_t m_phaseStart = 0;
    bool m_clockRunning = false;
    int m_phase = 0;
    double m_shrinkStart = 1.0;
    bool m_hovered = false;
    int m_listener = -1;
};

} // namespace updnotice
