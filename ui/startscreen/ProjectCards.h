#pragma once
// The recent-project card face shared by the card list and the start page's
// cards, its two round buttons, and the delegate that paints the (hidden)
// card list with its picture cache, hover fades and pressed menu button.
// [[ gui_thread ]]

#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QListWidget;
class QTimer;

namespace projectcard {

/** Item roles of the card list, from the first user role. */
enum Role {
    PathRole = 256,
    NameRole,
    MetaRole,
    TimeRole,
    SketchRole,
    ExistsRole,
    ThumbRole,
    CoverRole,
    VersionsRole,
    PinnedRole,
};

struct CardData
{
    QString name;
    QString meta;
    QString time;
    QString sketch;
    QString thumbPath;
    QString coverPath;
    QPixmap thumb;
    QPixmap cover;
    bool pending = false;
    bool present = true;
    int pictureHeight = 209;
    int versions = 0;
    bool pinned = false;
};

void drawProjectCard(QPainter& p, const QRect& card, const CardData& data, bool selected, double hover,
                     const QFont& optionFont, double ratio);
/** Menu button 2, versions button 1; `hovered`/`pressed` are those codes. */
void drawCardButtons(QPainter& p, const QRect& card, bool hasVersions, double opacity, int hovered, int pressed);
int cardButtonAt(const QRect& card, const QPoint& point, bool hasVersions);
QRect cardButtonRect(const QRect& card, int code);

class CardDelegate : public QStyledItemDelegate
{
public:
    explicit CardDelegate(QAbstractItemView* view);

    struct Picture
    {
        QString signature;
        bool pending = true;
        QPixmap thumb;
        QPixmap cover;
    };

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /** The eased hover progress of a row, starting its fade when the target changes. */
    double hoverProgress(const QModelIndex& index, bool hovered) const;

    QString pressedPath;
    int pressedButton = 0;
    QString versionsPath;
    bool versionsOpen = false;
    QHash<QString, Picture> pictures;  // key: thumbnail path + "\n" + cover path
    QAbstractItemView* view() const { return m_view; }

private:
    void step();

    QPointer<QAbstractItemView> m_view;
    struct Hover
    {
        bool target = false;
        double value = 0.0;
    };
    mutable QHash<QPersistentModelIndex, Hover> m_hover;
    mutable QTimer* m_timer = nullptr;
    mutable QElapsedTimer m_clock;
};

} // namespace projectcard

namespace CardPictures {

/** Starts decoding the list's pictures whose files changed; drops the others' entries. */
void prefetch(projectcard::CardDelegate* delegate, QListWidget* list);
/** A decoded result, kept only while its signature is still wanted. */
void deliver(projectcard::CardDelegate* delegate, const QString& key, const QString& signature, const QImage& thumb,
             const QImage& cover);

} // namespace CardPictures
