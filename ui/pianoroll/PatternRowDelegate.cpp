#include "ui/pianoroll/PatternRowDelegate.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>

#include <algorithm>

namespace patrow {

PatternRowDelegate::PatternRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void PatternRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemePalette& pal = currentPalette();
    const RowInfo info = rowInfo ? rowInfo(index.data(Qt::UserRole).toString()) : RowInfo();
    const QRect r = option.rect.adjusted(2, 1, -2, -1);
    p->save();
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(r, selected ? pal[PaletteRole::selectionBg] : pal[PaletteRole::panelBgAlt]);
    const QColor chip = info.colour.isValid() ? info.colour : pal[PaletteRole::patternFill];
    p->fillRect(QRect(r.left(), r.top(), 4, r.height()), chip);
    p->setPen(selected ? pal[PaletteRole::textActive] : pal[PaletteRole::textSecondary]);
    p->drawText(r.adjusted(10, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width() - 14));
    p->restore();
}

QSize PatternRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(std::max(option.rect.width(), 100), compact ? 22 : 30);
}

} // namespace patrow
