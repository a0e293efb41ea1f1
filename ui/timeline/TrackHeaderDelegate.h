#pragma once
// The plain row behind a header in the track list: a shaded row with a stripe
// at the left, the row's text and a separator line at the bottom. [[ gui_thread ]]

#include <QStyledItemDelegate>

class TrackHeaderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
