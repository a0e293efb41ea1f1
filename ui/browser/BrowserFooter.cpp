// The browser's footer: the details of the pressed row and the audition of
// its file, the rows of the list drawing the play position, and the list's
// selection following the bar when it moves on by itself.
#include "ui/browser/BrowserPanel.h"

#include "model/media/AudioFiles.h"
#include "ui/browser/AuditionBar.h"
#include "ui/browser/DetailsPanel.h"
#include "ui/browser/library/SoundRows.h"

#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QTreeView>

namespace {

// Dynamic property that marks a view as already connected, since the attach methods run at every
// opening of their section.
const char* const kAttached = "morvellanAuditionAttached";
constexpr int kFilePathRole = Qt::UserRole + 1; // QFileSystemModel::FilePathRole

// The views' pressed signals carry no button, so the mouse state is asked here to keep right and
// middle presses from starting a sound.
bool sideButtonHeld()
{
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    return b.testFlag(Qt::RightButton) || b.testFlag(Qt::MiddleButton);
}

// Null for a null view and for a view with another delegate; callers use that to tell waveform
// lists from others.
wfrow::WaveformRowDelegate* waveDelegate(QAbstractItemView* view)
{
    return view ? dynamic_cast<wfrow::WaveformRowDelegate*>(view->itemDelegate()) : nullptr;
}

// A delegate without a showsWave callback sets no limit of its own, so the path alone decides.
bool rowPlays(const wfrow::WaveformRowDelegate* d, const QModelIndex& index, const QString& path)
{
    return (!d->showsWave || d->showsWave(index)) && !path.isEmpty() && media::isAudioFile(path);
}

} // namespace

// Kind 0 is the empty selection and closes the footer through clearDetails. The audition bar shows
// only for kind 5, while the details show for each other kind too.
void BrowserPanel::showDetails(const browsernav::Selection& selection)
{
    if (!details || !footer)
        return;
    if (selection.kind == 0) {
        clearDetails();
        return;
    }
    details->setSelection(selection);
    if (auditionBar)
        auditionBar->setVisible(selection.kind == 5);
    footer->show();
}

// Resets the details, the bar and the state that row painting and followAudition read. A progress
// of -1 means that no row draws a play position. It runs on every level change through
// crumbsChanged.
void BrowserPanel::clearDetails()
{
    if (!details || !footer)
        return;
    details->setSelection({});
    details->fitHeight();
    details->update();
    if (auditionBar)
        auditionBar->clearSound();
    auditionView = nullptr;
    auditionedPath.clear();
    auditionProgress = -1.0f;
    footer->hide();
}

// Plays a file that belongs to no view of this panel, so its sibling list is just the file itself.
void BrowserPanel::auditionPath(const QString& path)
{
    if (!auditionBar)
        return;
    auditionBar->show();
    auditionBar->setSiblings({ path });
    auditionBar->audition(path);
}

void BrowserPanel::attachFilesAudition()
{
    if (!hosts.files)
        return;
    for (QTreeView* view : hosts.files->findChildren<QTreeView*>()) {
        if (view->property(kAttached).toBool())
            continue;
        view->setProperty(kAttached, true);
        // The handlers hold a guarded pointer, which turns null if the view is destroyed.
        QPointer<QTreeView> guarded(view);
        connect(view, &QAbstractItemView::pressed, this, [this, guarded](const QModelIndex& index) {
            if (!sideButtonHeld() && guarded)
                auditionFromView(guarded, index);
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this, guarded](const QModelIndex& index) {
            if (guarded)
                auditionFromView(guarded, index);
        });
    }
}

// Plays the pressed file, shows its details and hands the bar the audio files of the same folder.
// Folders are ignored, and a file that is not audio gets details only, leaving the view and folder
// being followed as they were.
void BrowserPanel::auditionFromView(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid() || !index.model() || !auditionBar)
        return;
    QModelIndex mapped = index;
    const QAbstractItemModel* model = index.model();
    // The view may sit on several stacked proxies; the index is mapped down one at a time until
    // the file system model is reached.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        mapped = proxy->mapToSource(mapped);
        model = proxy->sourceModel();
        if (!model)
            return;
    }
    const auto* files = qobject_cast<const QFileSystemModel*>(model);
    if (!files || !mapped.isValid())
        return;
    const QString path = files->filePath(mapped);
    if (path.isEmpty() || files->isDir(mapped))
        return;
    if (!media::isAudioFile(path)) {
        showDetails(browsernav::detailsForFile(path));
        return;
    }
    auditionView = view;
    // Keeps the parent of the view's own index, not the mapped one, because followAudition
    // searches the view's model. Being persistent, it survives row changes.
    auditionFolder = QPersistentModelIndex(index.parent());
    auditionBar->audition(path);
    showDetails(browsernav::detailsForFile(path));
    QStringList siblings;
    const QModelIndex parent = mapped.parent();
    for (int row = 0; row < files->rowCount(parent); ++row) {
        const QModelIndex i = files->index(row, 0, parent);
        if (files->isDir(i))
            continue;
        const QString p = files->filePath(i);
        if (!p.isEmpty() && media::isAudioFile(p))
            siblings << p;
    }
    auditionBar->setSiblings(siblings);
}

void BrowserPanel::attachLibraryLists()
{
    if (!hosts.library)
        return;
    for (QListWidget* list : hosts.library->findChildren<QListWidget*>()) {
        if (list->property(kAttached).toBool())
            continue;
        wfrow::WaveformRowDelegate* delegate = waveDelegate(list);
        if (!delegate)
            continue;
        list->setProperty(kAttached, true);
        // Rows ask for their play position while painting; -1 is returned for each path but the
        // auditioned one.
        delegate->progressFor = [this](const QString& path) {
            return !path.isEmpty() && path == auditionedPath ? double(auditionProgress) : -1.0;
        };
        QPointer<QListWidget> guarded(list);
        connect(list, &QListWidget::itemPressed, this, [this, guarded](QListWidgetItem* item) {
            if (!sideButtonHeld())
                auditionFromLibraryItem(guarded, item);
        });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, guarded](QListWidgetItem* item) { auditionFromLibraryItem(guarded, item); });
    }
}

// Shows details for each row that has a path, but plays only audio rows that the delegate lets
// draw a wave. Without a waveform delegate the path is read from Qt::UserRole.
void BrowserPanel::auditionFromLibraryItem(QListWidget* list, QListWidgetItem* item)
{
    if (!list || !item || !auditionBar)
        return;
    wfrow::WaveformRowDelegate* delegate = waveDelegate(list);
    const int role = delegate ? delegate->pathRole : Qt::UserRole;
    const QString path = item->data(role).toString();
    if (path.isEmpty())
        return;
    const bool plays = !delegate || rowPlays(delegate, list->indexFromItem(item), path);
    if (plays && media::isAudioFile(path)) {
        auditionView = list;
        // An invalid folder index sends followAudition to its list branch instead of the folder
        // search.
        auditionFolder = QPersistentModelIndex();
        auditionBar->audition(path);
    }
    showDetails(browsernav::detailsForFile(path));
    if (!plays || !media::isAudioFile(path))
        return;
    QStringList siblings;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* it = list->item(row);
        const QString p = it->data(role).toString();
        if (!delegate || rowPlays(delegate, list->indexFromItem(it), p))
            if (!p.isEmpty() && media::isAudioFile(p))
                siblings << p;
    }
    auditionBar->setSiblings(siblings);
}

// Runs when the bar reports a started sound. If the current row already shows that path, as after
// a press, nothing changes; otherwise the details and the selection move to the new file.
void BrowserPanel::followAudition(const QString& path)
{
    wfrow::WaveformRowDelegate* delegate = waveDelegate(auditionView);
    if (auditionView) {
        const QModelIndex current = auditionView->currentIndex();
        const QString shown = current.data(delegate ? delegate->pathRole : kFilePathRole).toString();
        if (current.isValid() && shown == path)
            return;
    }
    if (details)
        details->setSelection(browsernav::detailsForFile(path));
    if (!auditionView)
        return;
    QModelIndex found;
    QAbstractItemModel* model = auditionView->model();
    // Files at the top of a tree have an invalid parent index, so a tree view also takes this
    // branch without a valid folder.
    if (model && (auditionFolder.isValid() || qobject_cast<QTreeView*>(auditionView.data()))) {
        const QModelIndex parent = auditionFolder;
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex i = model->index(row, 0, parent);
            if (i.data(kFilePathRole).toString() == path)
                found = i;
        }
    } else if (auto* list = qobject_cast<QListWidget*>(auditionView.data()); list && delegate) {
        for (int row = 0; row < list->count() && !found.isValid(); ++row)
            if (list->item(row)->data(delegate->pathRole).toString() == path)
                found = list->indexFromItem(list->item(row));
    }
    if (found.isValid()) {
        // Changing the current index emits no press, so the handlers above do not start the sound
        // again.
        auditionView->setCurrentIndex(found);
        auditionView->scrollTo(found, QAbstractItemView::EnsureVisible);
    }
}
