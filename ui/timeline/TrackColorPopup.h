#pragma once
// Picking a track colour: the popup of the 48 marker palette swatches with a
// last row for any other colour. [[ gui_thread ]]

#include <QColor>
#include <QWidget>

class TrackColorPopup : public QWidget
{
    Q_OBJECT
public:
    TrackColorPopup(const QColor& current, QWidget* parent = nullptr);

    static constexpr int kCustomRow = 100000;

    QColor color;     // the colour it was opened for
    int hovered = -1; // swatch index, kCustomRow, or -1

    /** Size for n palette colours: (columns × 26 + 10, rows × 26 + 40). */
    static QSize sizeFor(int n);
    static QRect swatchRect(int i);
    QRect customRow() const;
    /** The first swatch containing the point, else -1. */
    int swatchAt(const QPoint& pos) const;

signals:
    void colorChosen(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
