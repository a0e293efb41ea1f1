#pragma once
// Pieces shared by the clip item paint tests: a PCM buffer from samples, the
// theme's clip style set for one test, one item painted alone and the whole
// view rendered.

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipLooks.h"
#include "ui/timeline/TimelineView.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tltest {

inline morvellan::Pcm16Buffer buffer(std::vector<std::int16_t> v)
{
    morvellan::Pcm16Buffer b;
    b.pcm = std::make_shared<const std::vector<std::int16_t>>(std::move(v));
    return b;
}

/** Sets the theme's clip style (0 classic, 1 banded) for one test. */
struct ClipStyle
{
    int position = -1;
    std::uint8_t before = 0;
    explicit ClipStyle(int choice)
    {
        for (const LookOption& o : lookOptionTable())
            if (qstrcmp(o.key, "clip.style") == 0)
                position = o.position;
        before = currentPalette().look[std::size_t(position)];
        currentPalette().look[std::size_t(position)] = std::uint8_t(choice);
        cliplook::clearCaps();
    }
    ~ClipStyle() { currentPalette().look[std::size_t(position)] = before; }
};

/** Paints one item alone into a transparent image of its clip rect, in the given paint pass and at
    the given device pixel ratio. */
inline QImage paintItem(ClipItem* item, int pass = 0, double ratio = 1.0)
{
    const QRectF r = item->clipRect();
    QImage img(int(std::ceil(r.width() * ratio)), int(std::ceil(r.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QStyleOptionGraphicsItem option;
    option.exposedRect = r;
    TimelineView::paintPass() = pass;
    item->paint(&p, &option, nullptr);
    TimelineView::paintPass() = 0;
    p.end();
    return img;
}

/** The view's viewport rendered into an image at the given device pixel ratio. */
inline QImage renderViewport(TimelineView* view, double ratio)
{
    const QSize size = view->viewport()->size();
    QImage img(size * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    QPainter p(&img);
    view->render(&p, QRectF(0, 0, size.width(), size.height()), view->viewport()->rect());
    p.end();
    return img;
}

/** The summed difference of the red, green and blue of two colours. */
inline int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace tltest
