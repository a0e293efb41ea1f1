#pragma once
// One pattern row of a list, drawn from the row information its hook gives
// for the row's pattern id (Qt::UserRole): the pattern's colour as a chip,
// its name and its notes as a miniature. GUI thread only.

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>

namespace patrow {

struct RowInfo
{
    struct Point { double position = 0.0; int pitch = 0; double length = 0.0; };
    QList<Point> notes;
    int loops = 1;
    QColor colour; // invalid: none
};

class PatternRowDelegate : public QStyledItemDelegate
{
public:
    explicit PatternRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    std::function<RowInfo(const QString& patternId)> rowInfo;
    bool compact = false;
    int size = 256;
};

} // namespace patrow
