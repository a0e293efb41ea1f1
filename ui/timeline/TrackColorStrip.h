#pragma once
// The classic track header's colour strip: shows the track colour and opens
// the colour popup. [[ gui_thread ]]

#include <QColor>
#include <QWidget>

class TrackColorStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TrackColorStrip(QWidget* parent = nullptr);

    QColor color;         // invalid = none
    bool hovered = false;

    /** Stores the colour, repainting when it differs. */
    void setColor(const QColor& c);

signals:
    void colorPicked(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
