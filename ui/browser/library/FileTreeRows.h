#pragma once
// The rows of the browser's file tree: a pin for pinned folders, the
// "Pinned" and "Drives" section heads, and a short grey text at the right
// (a folder's entry count, an audio file's length) found in the background.
// [[ gui_thread ]]

#include <QPointer>
#include <QStyledItemDelegate>

class QFileSystemModel;
class QTreeView;

namespace browserroots { class RootsProxy; }

namespace filestree {

/** Height of the band a section head takes at the top of its row. */
inline constexpr int kSectionBand = 22;

class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(browserroots::RootsProxy* proxy, QFileSystemModel* files, QTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    bool isPinnedRow(const QModelIndex& index) const;
    /** "Pinned" over the first pin, "Drives" over the first drive after a pin, else empty. */
    QString sectionTitle(const QModelIndex& index) const;
    /** A folder's entry count or an audio file's length, once known; else empty. */
    QString metaFor(const QModelIndex& index) const;

private:
    browserroots::RootsProxy* m_proxy = nullptr;
    QFileSystemModel* m_files = nullptr;
    QPointer<QTreeView> m_view;
};

/** The head's band over a row: title left, at the bottom; a 2-pixel accent bar for the
    selected row. Drawn by the tree after the row itself. */
void drawSectionBand(QPainter& painter, const QRect& row, int viewportWidth, const QString& title);

} // namespace filestree
