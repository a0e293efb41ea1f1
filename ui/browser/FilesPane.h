#pragma once
// The browser's files section: the tree over the whole file system with the
// pinned folders on top, the "+  Add Folder" button and the drop host that
// pins folders dragged in. What it needs of the window comes through hooks.
// [[ gui_thread ]]

#include "ui/browser/library/FolderDropHost.h"
#include "ui/kit/PixelScrollTreeView.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QFileSystemModel;
class QPushButton;

namespace browserroots { class RootsProxy; }
class MorvellanFileIconProvider;

namespace filestree {

/** The status text after a drop pinned `pinnedNames` (the accepted folders' names). */
QString pinMessage(const QStringList& pinnedNames);

/** Asks at most 48 of the folder's first 256 children that are folders and can
    fetch more to fetch. Returns how many were asked. */
int prefetchSubfolders(QAbstractItemModel& model, const QModelIndex& folder,
                       const std::function<bool(const QModelIndex&)>& isDir);

/** The files tree's own tree class. */
class View : public PixelScrollTreeView
{
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);

protected:
    /** The row, then its section head's band and the selected row's accent bar. */
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /** The branch mark beside the row's own part, below a section head. */
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};

/** The drop host of the browser's files section: folders dropped on it are pinned. */
class FilesPane : public filedrop::FolderDropHost
{
    Q_OBJECT
public:
    explicit FilesPane(QWidget* parent = nullptr);
    ~FilesPane() override;

    /** Pins the folders through `addFavorite`, reports through `status`. */
    void pinDroppedFolders(const QStringList& folders);
    /** The pinned folder of the top-level row at `viewportPoint`; empty elsewhere. */
    QString pinnedFolderAt(const QPoint& viewportPoint) const;
    /** Shows the tree with these pinned folders on top. */
    void setPinnedFolders(const QStringList& folders);
    QStringList pinnedFolders() const { return m_pinned; }
    /** A new icon provider for the file model and the tree style again, after a theme change. */
    void refreshIcons();

    std::function<bool(const QString&)> addFavorite;    // true when it was pinned
    std::function<void(const QString&)> removeFavorite;
    std::function<QStringList()> favorites;              // the pins to show
    std::function<void(const QString&)> status;

    View* tree = nullptr;
    QFileSystemModel* fileModel = nullptr;
    browserroots::RootsProxy* proxy = nullptr;
    MorvellanFileIconProvider* iconProvider = nullptr;
    QPushButton* addFolderButton = nullptr;
    QWidget* headerZone = nullptr;

private:
    void showPinnedFolderMenu(const QPoint& viewportPoint);
    void reloadPins();
    QStringList m_pinned;
    std::unique_ptr<MorvellanFileIconProvider> m_icons;
};

} // namespace filestree
