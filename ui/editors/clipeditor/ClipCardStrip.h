#pragma once
// The row of clip cards the quick clip window shows for several selected
// audio clips: a waveform picture, the name in up to two lines, the length,
// a top edge in the track's colour and, under the pointer, a play button.
// Cards lift under the pointer and carry a ring when focused, both eased on
// the interface tick; the strip scrolls sideways with the wheel when the
// cards do not fit. [[ gui_thread ]]

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QFont;
class QPainter;

struct ClipCard {
    int id = 0;
    QString name;
    QString duration;
    QColor colour; // invalid: the accent
    QList<float> peaks;
};

class ClipCardStrip : public QWidget
{
public:
    explicit ClipCardStrip(QWidget* parent = nullptr);
    ~ClipCardStrip() override;

    std::function<void(int clipId)> cardSelected;
    std::function<void(int clipId)> cardPlayed;

    struct CardState {
        double hover = 0.0;
        double focus = 0.0;
        QPixmap picture;
        QSize pictureSize;
        bool highlighted = false;
    };

    QList<ClipCard> cards;
    QList<CardState> states;
    int focusedId = 0;
    int hovered = -1;
    bool hoverOnPlay = false;
    int pressed = -1;
    bool pressOnPlay = false;
    double scroll = 0.0;
    int listenerId = 0;
    qint64 lastStep = 0;

    /** Replaces the cards; an id seen before keeps its hover and focus. */
    void setCards(const QList<ClipCard>& next);
    /** Focuses a card by clip id and starts easing toward it. */
    void setFocusedId(int id);
    QRectF cardRect(int i) const;
    QRect cardRectAligned(int i) const;
    QRectF playButtonRect(int i) const;
    int cardAt(const QPointF& point) const;
    double maxScroll() const;
    bool settled() const;
    void wake();
    void tick();
    QPixmap cardPicture(int i, const QSize& size, bool highlighted);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintCard(QPainter& p, int i);
    void paintEdgeFade(QPainter& p, bool left);
    void clampScroll();
};

/** The card name: wraps after "_" and "-" and before the last "."; two lines at most, the second elided. */
void drawTwoLineName(QPainter& p, const QFont& font, const QRectF& area, const QString& text);
/** The lines drawTwoLineName draws (for tests). */
QStringList twoLineNameLines(const QFont& font, double width, const QString& text);
