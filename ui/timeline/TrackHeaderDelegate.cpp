/*
 * Paints a row's background in layers: the shade first, then the stripe, the text if there is one,
 * and the separator over the bottom edge.
 */
#include "ui/timeline/TrackHeaderDelegate.h"

#include "ui/theme/ThemePalette.h"

#include <QLinearGradient>
#include <QPainter>

void TrackHeaderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemePalette& pal = currentPalette();
    const QRect r = option.rect;
    painter->save();
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0.0, pal[PaletteRole::trackHeaderTop]);
    shade.setColorAt(1.0, pal[PaletteRole::trackHeaderBottom]);
    painter->fillRect(r, shade);
    painter->fillRect(QRect(r.left(), r.top(), 5, r.height()), pal[PaletteRole::headerStripe]);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->setPen(pal[PaletteRole::textBright]);
        painter->setFont(option.font);
        // The 15-pixel inset clears the 5-pixel stripe.
        painter->drawText(r.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // QRect::bottom() is top + height - 1, so this is the row's own last pixel line.
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal[PaletteRole::gridTrackSep]);
    painter->restore();
}
