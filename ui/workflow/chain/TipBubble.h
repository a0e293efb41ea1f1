#pragma once
// A speech-bubble tip beside a spot of the window: fades in, stays while read,
// fades out 9 s after the mouse was last over it, or at once when clicked, and
// deletes itself once gone. [[ gui_thread ]]

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tipbubble {

/** The clock the bubbles read, in ms; tests may replace it. */
std::function<qint64()>& clock();

class Bubble : public QWidget
{
public:
    Bubble(QWidget* parent, const QString& text);
    ~Bubble() override;

    /** Stands right of `spot` (arrow pointing left) when the window has room, else left of it. */
    void placeBeside(QPoint spot, QSize window);
    /** One 16 ms step. */
    void tick();

    QString text() const { return tipText; }
    double opacity() const { return shownOpacity; }
    bool isClosing() const { return closing; }
    bool pointsLeft() const { return arrowLeft; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString tipText;
    QTimer tickTimer;
    qint64 shownSince = 0;
    double shownOpacity = 0.0;
    bool closing = false;
    bool hovered = false;
    bool arrowLeft = true;
};

} // namespace tipbubble
