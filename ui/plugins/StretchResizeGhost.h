#pragma once
// The picture window that lies over an editor window while it changes size:
// the window's chrome copied in slices so it stretches sideways without
// distortion, the editor (or black) scaled into the editor area, and a size
// label over the size button. [[ gui_thread ]]

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QTimer;

class StretchResizeGhost : public QWidget
{
public:
    StretchResizeGhost();

    /** The whole window's picture (made opaque) and the chrome above and below the editor. */
    void setWindowPicture(const QPixmap& picture, int topBand, int bottomBand);
    void setEditorPicture(const QPixmap& picture);
    /** Where the label goes (relative to the top of the bottom band) and how it looks. */
    void setLabelStyle(const QRect& rect, const QFont& font, const QColor& text, const QColor& background);
    void setLabel(const QString& text);
    /** Takes the rectangle (relative to `origin`); a shrink is painted before the geometry changes. */
    void placeAt(const QRect& rect);
    /** Paints into `target` as the widget would for a rectangle of that size (benches, pictures). */
    void paintInto(QPainter& painter, const QRect& target);

    QPixmap windowPicture;
    int topBand = 0;
    int bottomBand = 0;
    QColor fillColour = Qt::black;
    QColor outlineColour = QColor(60, 60, 66);
    QRect lastRect;
    QPoint origin;
    QRect labelRect;
    QFont labelFont;
    QColor labelTextColour;
    QColor labelBackground;
    QString labelText;
    QPixmap editorPicture;
    QSize paintSize;
    bool fast = false;
    int paintCount = 0;
    double paintMsTotal = 0;
    double paintMsMax = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* settleTimer = nullptr;
};
