#pragma once
// Row slides: the rows below a changed track slide to their new place in
// 150 ms. The widgets are grabbed before and after the change and a
// short-lived overlay slides the old picture into the new layout.

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace rowanim {

struct Target
{
    QPointer<QWidget> widget;
    QPixmap before;
    int splitY = 0;
};

class SlideOverlay : public QWidget
{
public:
    SlideOverlay(QWidget* target, const QPixmap& before, const QPixmap& after, int splitY, int shift);
    ~SlideOverlay() override;

    QPixmap before;
    QPixmap after;
    int splitY = 0;
    int shift = 0;
    double progress = 0.0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct Slides
{
    QList<QPointer<SlideOverlay>> overlays;
    QPointer<QVariantAnimation> animation;

    void clear();
};

/** Grabs the targets, applies the change (which reports how far the rows
    below the split moved), grabs again and slides; the change is always
    applied. True when an animation started. */
bool run(Slides& slides, QObject* animationParent, QList<Target> targets, const std::function<int()>& change);

} // namespace rowanim
