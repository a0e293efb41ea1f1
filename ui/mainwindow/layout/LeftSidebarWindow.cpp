// The window's side of the left sidebar: building the pane, its hooks and the
// sample rows' duration and peaks.
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"

#include "model/AudioFile.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/extensions/ScriptPluginArgs.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/PatternsBin.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QUndoStack>

namespace {

// The timeline clip that plays the file, else the clip made for it from the assets.
morvellan::ClipData* clipForSample(MainWindow& w, const QString& clean)
{
    // Looks for a clip already in use before making a preview clip. Null means neither was
    // available, which the callers report as still loading.
    morvellan::ClipData* clip = w.audioClipForFile(clean);
    return clip ? clip : w.ensureAssetPreviewClip(clean);
}

// "Open in Piano Roll" of the patterns bin: the clip that plays the pattern becomes the
// active clip, shown in the piano roll; nothing when the active clip already plays it.
void openBinPattern(MainWindow& w, const QString& id)
{
    const morvellan::ClipData* active = patternclips::activeClip(w);
    if (id.isEmpty() || (active && active->patternId == id))
        return;
    morvellan::ClipData* clip = scriptactions::clipForPatternId(w, id);
    if (!clip)
        return;
    // showClipInRoll needs the piano roll view; without one the clip is only made active.
    if (w.pianoRollView)
        w.showClipInRoll(clip);
    else
        patternclips::setActiveClip(w, clip);
}

void openSampleInClipEditor(MainWindow& w, const QString& path)
{
    if (path.isEmpty())
        return;
    if (morvellan::ClipData* clip = clipForSample(w, QDir::cleanPath(path)))
        w.showClipEditor(clip);
    else
        w.flashStatus(QStringLiteral("Status: sample is still loading"));
}

} // namespace

// The fallback of the pane's openSample hook, used when no openSampleEditor is set. Cleans the
// path itself, so callers may pass it as stored in the row.
void MainWindow::openClipQuickWindowForFile(const QString& path)
{
    if (path.isEmpty())
        return;
    if (morvellan::ClipData* clip = clipForSample(*this, QDir::cleanPath(path)))
        showClipQuickWindow(clip);
    else
        flashStatus(QStringLiteral("Status: sample is still loading"));
}

// Creates the pane, then fills its hooks, moves the header rows into it and fills the pattern
// list. The hooks capture this window and read its members when called, so a member set later
// still takes effect.
void MainWindow::setupLeftSidebar()
{
    auto* pane = new leftsidebar::Pane(workspaceSplitter);
    leftSidebar = pane;
    setupHistoryViews(pane);
    // A second pointer to the pane's own list, not a separate widget; the pane's destructor
    // deletes what it points to.
    assetList = pane->sampleList;
    pane->sampleDelegate->peaksFor = [this](const QString& path) { return sampleWaveformPeaks(path); };
    pane->sampleDelegate->labelFor = [this](const QString& path) { return sampleDurationText(path); };
    pane->sampleDelegate->colorFor = [this](const QString& path) {
        return sampleColour ? sampleColour(path) : QColor();
    };
    // Without a sampleOnTimeline hook each sample counts as placed, so no row is marked as missing
    // from the timeline.
    pane->sampleDelegate->isPlaced = [this](const QString& path) {
        return sampleOnTimeline ? sampleOnTimeline(path) : true;
    };
    audioclips::connectSoundsBin(*this);
    if (assetList)
        connect(assetList, &QListWidget::currentItemChanged, this, &MainWindow::onAssetSelectionChanged);
    if (assetList) {
        AssetBinList::Calls calls;
        calls.moveItem = [this](const QString& text, int row, const QString& group) {
            moveAssetBinItem(text, row, group);
        };
        calls.addFileOnce = [this](const QString& path) { return addAssetFileOnce(path); };
        // Removal works by row number, so the row is looked up at the moment of the call, when
        // earlier moves have already shifted the items.
        calls.removeItem = [this](QListWidgetItem* item) {
            if (assetList && item)
                removeAssetItem(assetList->row(item));
        };
        assetList->setCalls(std::move(calls));
    }
    pane->sampleMenu = [this, pane](const QPoint& globalPos) {
        if (!assetList)
            return;
        // The pane sent a global position, and the menu builder takes one relative to the list's
        // viewport, so it is mapped back. The global one is still needed for popup().
        QMenu* menu = audioclips::buildAssetBinMenu(audioClips(), assetList->viewport()->mapFromGlobal(globalPos),
                                                    [this](const QString& path) { openSampleInClipEditor(*this, path); });
        if (!menu)
            return;
        // popup() returns at once while the menu stays open, so the menu has to delete itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    };
    pane->patternDelegate->rowInfoFor = [this](const QString& id) { return patternPreview(id); };
    pane->openSample = [this](const QString& path) {
        if (path.isEmpty())
            return;
        // A set openSampleEditor hook replaces the quick window completely; only one of the two
        // opens.
        if (openSampleEditor) {
            openSampleEditor(QDir::cleanPath(path));
            return;
        }
        openClipQuickWindowForFile(path);
    };
    // Arms the new pattern so that the next pencil click on the timeline can place it. An empty id
    // means none was made, and whatever was armed before stays armed.
    pane->newPattern = [this] {
        const QString id = createAndRecordPattern();
        if (!id.isEmpty())
            armPatternForPlacement(id);
    };
    if (auto* patterns = qobject_cast<PatternBinList*>(pane->patternList)) {
        PatternBinList::Calls calls;
        calls.movePattern = [this](const QString& id, int row) { movePattern(id, row); };
        // An id missing from the patterns map reports 0 steps.
        calls.patternSteps = [this](const QString& id) {
            const auto it = this->patterns.find(id);
            return it == this->patterns.end() ? 0 : int(it->second.steps);
        };
        // Index 1 is the samples tab by the order of the addTab calls in the pane's constructor;
        // reordering the tabs there means changing this number.
        calls.showSamplesTab = [pane] {
            if (pane->tabs && pane->tabs->currentIndex() != 1)
                pane->tabs->setCurrentIndex(1);
        };
        patterns->setCalls(std::move(calls));
    }
    pane->patternMenu = [this, pane](const QString& id, const QPoint& globalPos) {
        if (id.isEmpty() || !pane->patternList)
            return;
        // The id stands in as the name if no row has it. The actions below keep the name as it was
        // when the menu opened.
        QString name = id;
        for (int r = 0; r < pane->patternList->count(); ++r)
            if (pane->patternList->item(r)->data(Qt::UserRole).toString() == id)
                name = pane->patternList->item(r)->text();
        // Used only for the count shown in the menu. The select and delete actions ask for the
        // clips again when chosen, since placements may change while the menu is open.
        const QList<int> placements = clipIdsUsingPattern(id);
        patternbin::MenuCalls calls;
        calls.openInPianoRoll = [this, id] { openBinPattern(*this, id); };
        calls.rename = [this, id, name] { promptRenamePattern(id, name); };
        calls.duplicate = [this, id] { patternclips::duplicatePattern(*this, id); };
        calls.selectPlacements = [this, id, name] {
            const QList<int> ids = clipIdsUsingPattern(id);
            // Checked before the selection is cleared, so choosing this for a pattern without
            // clips leaves the current selection alone.
            if (!timeline || ids.isEmpty() || !timeline->scene())
                return;
            timeline->scene()->clearSelection();
            for (int clipId : ids)
                if (ClipItem* item = timeline->clipItemForId(clipId))
                    item->setSelected(true);
            flashStatus(patternbin::placementsSelectedText(int(ids.size()), name));
        };
        calls.remove = [this, id, name] { confirmDeletePattern(id, name, int(clipIdsUsingPattern(id).size())); };
        QMenu* menu = patternbin::buildMenu(name, int(placements.size()), calls, pane->patternList);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    };
    // A single click arms the pattern. The first click of a double-click does so too, before
    // onPatternBinDoubleClicked runs.
    pane->patternClicked = [this](const QString& id) { armPatternForPlacement(id); };
    if (pane->patternList)
        connect(pane->patternList, &QListWidget::itemDoubleClicked, this, &MainWindow::onPatternBinDoubleClicked);

    // The header zones and the cells that live in them.
    pane->takeZone(headerRows[3], true);
    pane->takeZone(headerRows[4], false);
    // qobject_cast gives null for a missing widget or one of another type, and the setup is then
    // skipped.
    if (auto* button = qobject_cast<QPushButton*>(patternNewButton)) {
        button->setText(QStringLiteral("+  New Pattern"));
        button->setToolTip(QStringLiteral("Make a new pattern and open it"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        // The pane is the connection's context object, so the connection ends with the pane and
        // the lambda can't run on a deleted one. The search field below does the same.
        connect(button, &QPushButton::clicked, pane, [pane] {
            if (pane->newPattern)
                pane->newPattern();
        });
    }
    if (auto* search = qobject_cast<QLineEdit*>(sampleSearchField)) {
        search->setClearButtonEnabled(true);
        search->setFixedHeight(24);
        // The field takes the keyboard only when clicked; the Tab key doesn't lead into it.
        search->setFocusPolicy(Qt::ClickFocus);
        connect(search, &QLineEdit::textChanged, pane, [pane](const QString& text) { pane->filterSamples(text); });
    }

    // Every undo step may add, rename, reorder or take out a pattern.
    if (undoStack)
        connect(undoStack, &QUndoStack::indexChanged, pane, [this] { refreshPatternBin(); });
    // indexChanged reports only later changes, so the first fill has to be done here.
    refreshPatternBin();

    workspaceSplitter->addWidget(pane);
    qApp->installEventFilter(new scrollgesture::SmoothWheelFilter(pane, pane, 16));
}

// Brings the bin in line with the pattern book's order and names, with as little disturbance as
// possible. It runs after each undo stack step, so most of the user's edits pass through here.
void MainWindow::refreshPatternBin()
{
    // Comes before the check for a list, so the choosers are refreshed even when there is no
    // sidebar.
    refreshRollPatternChoosers();
    QListWidget* list = leftSidebar ? leftSidebar->patternList : nullptr;
    if (!list)
        return;
    const QStringList ids = patternBook.orderedIds();
    const auto nameOf = [this](const QString& id) {
        const morvellan::PatternLibraryEntry* entry = patternBook.find(id);
        return entry ? entry->name : QString();
    };
    // Silences the list widget, so clearing and refilling it reports no change of the current
    // item. Its model is a separate object and still signals, which is how the tab counts learn of
    // added and removed rows.
    const QSignalBlocker block(list);
    // Rows count as the same only with equal ids in equal order. Rows a, b against book a, b only
    // get new texts; against b, a or a, b, c the list is rebuilt.
    bool sameRows = list->count() == ids.size();
    for (int row = 0; sameRows && row < list->count(); ++row)
        sameRows = list->item(row)->data(Qt::UserRole).toString() == ids[row];
    if (sameRows) { // names only: keep the rows, the selection and the scroll position
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() != nameOf(ids[row]))
                list->item(row)->setText(nameOf(ids[row]));
    } else {
        // The id has to be copied before clear(), which deletes the items. If that pattern no
        // longer exists, no row is made current again.
        const QListWidgetItem* current = list->currentItem();
        const QString currentId = current ? current->data(Qt::UserRole).toString() : QString();
        list->clear();
        for (const QString& id : ids) {
            // Passing the list to the constructor appends the row at once, so the rows follow the
            // order of ids. The id is stored just after, because the lookups by Qt::UserRole
            // depend on it.
            auto* item = new QListWidgetItem(nameOf(id), list);
            item->setData(Qt::UserRole, id);
            if (id == currentId)
                list->setCurrentItem(item);
        }
    }
    // Redraws even when no text changed, because a step may have altered only the pattern preview
    // that the rows show.
    list->viewport()->update();
}

// Moves the highlight without signalling it, so code that follows the current row doesn't react to
// a selection made by the program. An unknown id leaves the current row as it is.
void MainWindow::selectPatternInBin(const QString& id)
{
    QListWidget* list = leftSidebar ? leftSidebar->patternList : nullptr;
    if (!list)
        return;
    const QSignalBlocker block(list);
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == id)
            list->setCurrentRow(row);
}

// An empty id disarms without a message.
void MainWindow::armPatternForPlacement(const QString& id)
{
    armedPatternId = id;
    if (!id.isEmpty())
        flashStatus(QStringLiteral("Armed: %1 - pencil-click the timeline to place").arg(patternDisplayName(id)));
}

void MainWindow::scheduleSidebarTabCounts()
{
    if (leftSidebar)
        leftSidebar->scheduleTabCounts();
}

void MainWindow::updateSidebarTabCounts()
{
    if (leftSidebar)
        leftSidebar->updateTabCounts();
}

QString MainWindow::sampleDurationText(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A set loadedAudio hook has the last word, even when it returns null. The window's own
    // decoded files are consulted only without that hook.
    const AudioFile* audio = loadedAudio ? loadedAudio(clean) : nullptr;
    if (!loadedAudio)
        if (const auto it = audioClips().decodedAudio.constFind(clean); it != audioClips().decodedAudio.constEnd())
            audio = &*it;
    // Audio not loaded yet gives an empty label, as does a length of 0 through durationText().
    return audio ? leftsidebar::durationText(audio->durationSeconds) : QString();
}

QVector<float> MainWindow::sampleWaveformPeaks(const QString& path)
{
    return assetWaveThumb(path);
}
