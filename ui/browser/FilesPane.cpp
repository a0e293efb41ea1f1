/*
 * Shows the file system in a tree with pinned folders on top and lets the user pin and unpin them.
 * Data passes from the QFileSystemModel through the RootsProxy to the View, so indexes from the
 * tree must be mapped to the source before the file model can use them. The pane does not store
 * pins itself: a drop, the button or the context menu calls a hook, and the list is then read back
 * through `favorites` and handed to the proxy. Expanding a folder also asks its subfolders to load
 * ahead of the user.
 */
#include "ui/browser/FilesPane.h"

#include "ui/browser/FavouriteFolders.h"
#include "ui/browser/RootsProxy.h"
#include "ui/browser/library/AudioImport.h"
#include "ui/browser/library/Covers.h"
#include "ui/browser/library/FileTreeRows.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace filestree {

namespace {

// The limits work separately: the first bounds how many rows are looked at, the second how many
// folders are asked to load. A folder of 1000 plain files costs 256 checks and no loads, and one
// with 100 unread subfolders stops after 48.
constexpr int kPrefetchScan = 256;
constexpr int kPrefetchMax = 48;

} // namespace

QString pinMessage(const QStringList& pinnedNames)
{
    // Nothing in the list means that no dropped folder was accepted as new, since the caller
    // collects only the names that were added.
    if (pinnedNames.isEmpty())
        return QStringLiteral("Already pinned to the browser");
    if (pinnedNames.size() == 1)
        return QStringLiteral("Pinned %1 to the browser").arg(pinnedNames.front());
    return QStringLiteral("Pinned %1 folders to the browser").arg(pinnedNames.size());
}

int prefetchSubfolders(QAbstractItemModel& model, const QModelIndex& folder,
                       const std::function<bool(const QModelIndex&)>& isDir)
{
    if (!folder.isValid())
        return 0;
    // Only children the model has already listed are counted, so a folder opened for the first
    // time can give 0 here. The directoryLoaded handler in FilesPane repeats the pass once the
    // listing has arrived.
    const int rows = std::min(model.rowCount(folder), kPrefetchScan);
    int asked = 0;
    for (int row = 0; row < rows && asked < kPrefetchMax; ++row) {
        const QModelIndex child = model.index(row, 0, folder);
        // A child with nothing left to fetch does not use up the limit, so a repeated pass gets on
        // to later folders.
        if (isDir(child) && model.canFetchMore(child)) {
            model.fetchMore(child);
            ++asked;
        }
    }
    return asked;
}

View::View(QWidget* parent)
    : PixelScrollTreeView(parent)
{
}

void View::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // A row that starts a section is taller by kSectionBand, and the band fills its upper part.
    // Moving only the top edge down keeps the branch mark level with the row's own text.
    const auto* rows = dynamic_cast<const RowDelegate*>(itemDelegate());
    const bool headed = rows && !rows->sectionTitle(index).isEmpty();
    QTreeView::drawBranches(painter, headed ? rect.adjusted(0, kSectionBand, 0, 0) : rect, index);
}

void View::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    const auto* rows = dynamic_cast<const RowDelegate*>(itemDelegate());
    const QString title = rows ? rows->sectionTitle(index) : QString();
    drawSectionBand(*painter, option.rect, viewport()->width(), title);
    if (!selectionModel() || !selectionModel()->isSelected(index))
        return;
    const ThemePalette& palette = currentPalette();
    // The bar keeps one pixel free above and below. A row without a title at top 100 and 24 high
    // has its bottom at 123, so the bar runs from 101 to 122 and is 22 high.
    const int top = option.rect.top() + (title.isEmpty() ? 0 : kSectionBand) + 1;
    const int bottom = option.rect.bottom() - 1;
    // The strip left of the item is filled only for rows without children. The base class has
    // already painted the branch mark there, and filling it for a folder would cover the mark.
    // Scrolled sideways, the item may start at or left of 0, and then there is nothing to fill.
    if (!model()->hasChildren(index)) {
        const int start = visualRect(index).left();
        if (start > 0)
            painter->fillRect(QRect(0, top, start, bottom - top + 1), palette[PaletteRole::selectionBg]);
    }
    painter->fillRect(QRect(0, top, 2, bottom - top + 1), palette[PaletteRole::accent]);
}

FilesPane::FilesPane(QWidget* parent)
    : filedrop::FolderDropHost(parent)
{
    onFolders = [this](const QStringList& folders) { pinDroppedFolders(folders); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    headerZone = new QWidget(this);
    auto* zoneLayout = new QHBoxLayout(headerZone);
    zoneLayout->setContentsMargins(0, 0, 0, 0);
    zoneLayout->setAlignment(Qt::AlignRight);
    addFolderButton = new QPushButton(QStringLiteral("+  Add Folder"), headerZone);
    addFolderButton->setFocusPolicy(Qt::NoFocus);
    addFolderButton->setCursor(Qt::PointingHandCursor);
    addFolderButton->setToolTip(QStringLiteral("Pin a folder to the top of the browser.\nOr just drag a folder in from "
                                               "the file manager. Right-click a pin to remove it."));
    applyThemeTemplate(addFolderButton,
                       QStringLiteral("QPushButton { background-color: ${surfaceRaised}; color: ${textSecondary}; border: none;"
                                      " border-radius: ${radius.control|4px}; padding: 4px 10px; margin: 2px 10px 4px 8px;"
                                      " font-size: 12px; }"
                                      "QPushButton:hover { background-color: ${hoverBg}; color: ${textBright}; }"
                                      "QPushButton:pressed { background-color: ${selectionBg}; }"));
    // The size is fixed after the template is applied because the hint depends on the padding and
    // font size set there.
    addFolderButton->setFixedSize(addFolderButton->sizeHint());
    zoneLayout->addWidget(addFolderButton);
    connect(addFolderButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Pin Folder to Browser"), QString(),
                                                                 QFileDialog::ShowDirsOnly);
        // A cancelled dialog returns an empty string. The pins are read again only when the hook
        // reports a new one.
        if (!folder.isEmpty() && addFavorite && addFavorite(folder))
            reloadPins();
    });

    tree = new View(this);
    tree->setDragEnabled(true);
    tree->setProperty("morvellanAnimatedTree", true);
    tree->setHeaderHidden(true);
    tree->setIndentation(16);
    tree->setIconSize(QSize(16, 16));
    fileModel = new QFileSystemModel(tree);
    fileModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::Files | QDir::NoDotAndDotDot);
    // The file model does not take ownership of its icon provider. The pane owns it through
    // m_icons, and iconProvider is just a plain pointer to the same object.
    m_icons = std::make_unique<MorvellanFileIconProvider>();
    iconProvider = m_icons.get();
    fileModel->setIconProvider(iconProvider);
    fileModel->setRootPath(QString());
    proxy = new browserroots::RootsProxy(tree);
    proxy->setSourceModel(fileModel);
    tree->setModel(proxy);
    tree->setItemDelegate(new RowDelegate(proxy, fileModel, tree));
    tree->setRootIndex(QModelIndex());
    favourites::applyLibraryTreeStyle(tree);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns 1 to 3 hold size, type and date, leaving only the name. This has to come after
    // setModel, as the header has no columns to hide before that.
    for (int column = 1; column < 4; ++column)
        tree->setColumnHidden(column, true);
    connect(tree, &QWidget::customContextMenuRequested, this, &FilesPane::showPinnedFolderMenu);
    auto isDir = [this](const QModelIndex& index) { return fileModel->isDir(index); };
    connect(tree, &QTreeView::expanded, this, [this, isDir](const QModelIndex& index) {
        prefetchSubfolders(*fileModel, proxy->mapToSource(index), isDir);
    });
    connect(fileModel, &QFileSystemModel::directoryLoaded, this, [this, isDir](const QString& path) {
        // This signal also arrives for folders that were merely prefetched. The isExpanded check
        // stops the chain there; without it each loaded folder would load its subfolders in turn,
        // down through the whole disk.
        const QModelIndex source = fileModel->index(path);
        const QModelIndex shown = proxy->mapFromSource(source);
        if (shown.isValid() && tree->isExpanded(shown))
            prefetchSubfolders(*fileModel, source, isDir);
    });

    layout->addWidget(headerZone);
    layout->addWidget(tree, 1);
}

// Members are destroyed before the QWidget base deletes its children, so m_icons would go before
// the model if the tree were left to the base. The model and proxy are children of the tree and go
// with it here.
FilesPane::~FilesPane()
{
    // The model asks its provider while it goes.
    delete tree;
    tree = nullptr;
}

void FilesPane::refreshIcons()
{
    // The model keeps asking the old provider until it has the new one.
    auto fresh = std::make_unique<MorvellanFileIconProvider>();
    fileModel->setIconProvider(fresh.get());
    m_icons = std::move(fresh);
    iconProvider = m_icons.get();
    // The chevron pictures are made in the palette's colour, so the style has to be built again
    // for the new theme.
    favourites::applyLibraryTreeStyle(tree);
    tree->viewport()->update();
}

void FilesPane::setPinnedFolders(const QStringList& folders)
{
    // Kept exactly as handed in, so pinnedFolders() returns this list whatever the proxy makes of
    // it.
    m_pinned = folders;
    proxy->setRoots(fileModel, folders);
    tree->setRootIndex(QModelIndex());
}

void FilesPane::reloadPins()
{
    if (favorites)
        setPinnedFolders(favorites());
}

void FilesPane::pinDroppedFolders(const QStringList& folders)
{
    // Only folders the hook accepted are named. Three dropped folders of which one was already
    // pinned give "Pinned 2 folders to the browser", and the tree is rebuilt once after the loop
    // instead of once per folder.
    QStringList pinned;
    for (const QString& folder : folders)
        if (addFavorite && addFavorite(folder))
            pinned << QDir(folder).dirName();
    if (!pinned.isEmpty())
        reloadPins();
    if (status)
        status(pinMessage(pinned));
}

QString FilesPane::pinnedFolderAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = tree->indexAt(viewportPoint);
    // A row below the top level never counts, even when the same folder is also pinned.
    if (!index.isValid() || index.parent().isValid())
        return {};
    const QModelIndex source = proxy->mapToSource(index);
    // Roots are compared in column 0, so the hit is first moved to that column of its row. A
    // top-level row that is not among the proxy's roots gives an empty path and therefore no menu.
    for (const QPersistentModelIndex& root : proxy->roots())
        if (root == source.sibling(source.row(), 0))
            return fileModel->filePath(source);
    return {};
}

void FilesPane::showPinnedFolderMenu(const QPoint& viewportPoint)
{
    const QString folder = pinnedFolderAt(viewportPoint);
    if (folder.isEmpty())
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Remove Pinned Folder"));
    // Closing the menu without a choice returns null, which does not match the action. The folder
    // was read as a path beforehand, so changes in the model while the menu is open do not affect
    // it.
    if (menu.exec(tree->viewport()->mapToGlobal(viewportPoint)) == remove && removeFavorite) {
        removeFavorite(folder);
        reloadPins();
    }
}

} // namespace filestree
