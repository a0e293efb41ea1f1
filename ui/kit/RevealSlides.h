#pragma once
// Reveal slides: a band of content opens or closes under a split line in
// 180 ms, pushing the content below it; only pictures move.

#include "ui/kit/KitClock.h"

#include <QPixmap>
#include <QWidget>

namespace revealslide {

class Overlay : public QWidget
{
public:
    Overlay(QWidget* host, const QPixmap& band, const QPixmap& base, int splitY, int bandHeight, int areaHeight,
            bool opening);
    ~Overlay() override;

    QPixmap band;
    QPixmap base;
    int splitY = 0;
    int bandHeight = 0;
    int areaHeight = 0;
    bool opening = true;
    kit::Clock clock;
    int tickId = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** The host's side: `before` grabbed, the layout changed and activated, the
    host grabbed again; the overlay is made, shown and raised. A negative
    areaHeight is the host's height. Null when nothing can slide. */
Overlay* slide(QWidget* host, const QPixmap& before, int splitY, int bandHeight, int areaHeight, bool opening);

} // namespace revealslide
