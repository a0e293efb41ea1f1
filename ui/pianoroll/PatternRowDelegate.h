#pragma once
// Pattern entries of a list: in list mode a row with a colour spine, the
// name, a small preview of the notes and the length; in card mode a rounded
// card with a coloured header (title and length) over the notes. The preview
// comes from the hook for the row's key text. GUI thread only.

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>

class QPainter;

namespace patrow {

struct RowInfo
{
    /** Start and end as fractions of the pattern's length, pitch from the top of its range (0 highest). */
    struct NoteMark { float start = 0.0f; float end = 0.0f; float pitch = 0.0f; };
    QList<NoteMark> notes;
    int steps = 0;     // the pattern's length in steps, 16 a bar
    QColor colour;     // invalid: the theme's pattern fill
    bool current = false;
};

class PatternRowDelegate : public QStyledItemDelegate
{
public:
    explicit PatternRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /** At least 38 high. */
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    std::function<RowInfo(const QString& key)> rowInfoFor;
    int keyRole = Qt::UserRole;
    bool cardMode = false;

    /** The card's header text colour: dark over a light header, light otherwise. */
    static QColor headerTextColour(const QColor& header);
    /** The card's note colour: white, a dark colour of the body's hue over a very light body. */
    static QColor cardNoteColour(const QColor& body);

private:
    void paintCard(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const RowInfo& info,
                   const QColor& colour) const;
};

/** The notes as short bars over a fill mixed 60/40 from the colour and the panel. */
void drawPatternPreview(QPainter& painter, const QRectF& area, const RowInfo& info, const QColor& colour, bool selected);

} // namespace patrow
