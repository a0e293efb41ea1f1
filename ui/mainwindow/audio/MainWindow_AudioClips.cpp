// The window's audio-clip and sounds-bin edits: each hands the window's parts
// to the edit layer of AudioClips.h.
#include "ui/mainwindow/MainWindow.h"

#include "ui/shared/PadMedia.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/FileProcessing.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/theme/Prompts.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <cmath>

// Hands out the one Host that the window's audio edits share, built on first use. The callbacks
// and the undo stack are set only then, so undoStack must exist before the first call; the
// timeline, bin and headless flag are refreshed on each call. The Host keeps its address from then
// on, which matters because clipEffectsCommand() gives that address to undo commands.
audioclips::Host& MainWindow::audioClips()
{
    if (!audioClipsState) {
        audioClipsState = std::make_shared<audioclips::Host>();
        audioclips::Host& h = *audioClipsState;
        h.undoStack = undoStack;
        h.status = [this](const QString& text) { flashStatus(text); };
        h.flash = h.status;
        h.markDirty = [this] { markDirty(); };
        h.addAssetFile = [this](const QString& path) { return addAssetFile(path, false); };
        h.projectTempo = [this] { return songTempo; };
        h.setProjectTempo = [this](double bpm) { setProjectTempo(bpm); };
        h.refreshZoomLimits = [this] { refreshZoomLimits(); };
        h.addHarnessNote = [this](const QString& line) { harnessNotes.append(line); };
        h.reconcileClipEffects = [this] { syncClipEffects(); };
    }
    audioclips::Host& h = *audioClipsState;
    // The views can be replaced (arrangements, tests): read them on every use.
    h.timeline = timeline;
    h.bin = assetList.data();
    h.harness = isHeadlessRender();
    return h;
}

void MainWindow::consolidateClip(morvellan::ClipData* clip) { audioclips::consolidateClip(audioClips(), clip); }

void MainWindow::makeAudioClipUnique(morvellan::ClipData* clip)
{
    // The old path is read before the call because the call can point the clip at another file. If
    // the path comes back unchanged or empty, no processing is copied.
    const QString oldPath = clip ? QDir::cleanPath(clip->filePath) : QString();
    audioclips::makeAudioClipUnique(audioClips(), clip);
    // The copy's next clips start with the processing the old file's would have.
    const QString newPath = clip ? QDir::cleanPath(clip->filePath) : QString();
    fileprocessing::Table& processing = fileprocessing::tableOf(*this);
    if (newPath != oldPath && !newPath.isEmpty())
        if (const auto stored = processing.constFind(oldPath); stored != processing.constEnd())
            processing.insert(newPath, *stored);
}

void MainWindow::noteAudioEdit(morvellan::ClipData* clip) { audioclips::noteAudioEdit(audioClips(), clip); }

morvellan::ClipData* MainWindow::audioClipForFile(const QString& path)
{
    return audioclips::audioClipForFile(audioClips(), path);
}

// True as soon as one non-pattern clip of the file has edits of its own or plays through a mixer
// strip with inserts. An unedited clip does not end the search, as a later clip of the same file
// may still qualify. Without a timeline the answer is false.
bool MainWindow::fileHasProjectEdits(const QString& path)
{
    if (!timeline)
        return false;
    const QString key = QDir::cleanPath(path);
    for (morvellan::ClipData* c : std::as_const(timeline->clips)) {
        if (!c || c->kind == QLatin1String("pattern") || QDir::cleanPath(c->filePath) != key)
            continue;
        if (audioclips::clipHasEdits(c))
            return true;
        // A negative target means the clip follows its track: target -1 on track 2 checks strip 2,
        // while target 5 on track 2 checks strip 5.
        const int channel = c->targetMixerChannel >= 0 ? c->targetMixerChannel : c->trackIndex;
        if (!stripInsertsAt(channel).isEmpty())
            return true;
    }
    return false;
}

void MainWindow::warpClipToTempo(morvellan::ClipData* clip)
{
    audioclips::warpClipToTempo(audioClips(), clip);
    if (clip && timeline)
        refreshZoomLimits();
}

void MainWindow::applyTempoFollow(int clipId, const std::shared_ptr<const audioclips::TempoFollowResult>& result)
{
    audioclips::applyTempoFollow(audioClips(), clipId, result);
}

// Offers the analysed tempo in a prompt instead of applying it at once. The answer may come much
// later, so the prompt's callback holds the clip's id, not a pointer to it, along with a shared
// reference to the result and a guarded window pointer.
void MainWindow::onTempoFollowAnalysed(const std::shared_ptr<const audioclips::TempoFollowResult>& result, int clipId)
{
    QPointer<MainWindow> self(this);
    audioclips::onTempoFollowAnalysed(audioClips(), result, clipId,
                                      [this, self, clipId, result](const audioclips::TempoFollowResult& r,
                                                                   std::function<void()>) {
                                          // One prompt at a time: while one is open, false tells
                                          // the edit layer that this result was not shown.
                                          if (tempoFollowPrompt)
                                              return false;
                                          std::vector<double> curve(r.tempoCurve.begin(), r.tempoCurve.end());
                                          tempoFollowPrompt = new morvellan::ui::TempoFollowPrompt(
                                              this, r.lowestTempo, r.highestTempo, std::move(curve),
                                              [self, clipId, result] {
                                                  if (self)
                                                      self->applyTempoFollow(clipId, result);
                                              });
                                          return true;
                                      });
}

void MainWindow::setClipEffects(int clipId, const QList<morvellan::ClipEffectEntry>& chain)
{
    audioclips::setClipEffects(audioClips(), clipId, chain);
}

// Only builds the command; nothing is pushed here, so the caller owns it until it goes onto an
// undo stack. It receives the window's Host by address and must not be used after that Host is
// gone.
QUndoCommand* MainWindow::clipEffectsCommand(int clipId, const QList<morvellan::ClipEffectEntry>& before,
                                             const QList<morvellan::ClipEffectEntry>& after, const QString& text)
{
    return new audioclips::ClipEffectsCommand(&audioClips(), clipId, before, after, text);
}

void MainWindow::moveClipEffect(int clipId, int instanceId, int step)
{
    audioclips::moveClipEffect(audioClips(), clipId, instanceId, step);
}

void MainWindow::removeClipEffect(int clipId, int instanceId)
{
    audioclips::removeClipEffect(audioClips(), clipId, instanceId);
}

void MainWindow::removeAssetItem(int row) { audioclips::removeAssetItem(audioClips(), row); }

void MainWindow::removeAssetGroup(const QString& groupId) { audioclips::removeAssetGroup(audioClips(), groupId); }

void MainWindow::onAssetRenamed(int row, const QString& previousName)
{
    audioclips::onAssetRenamed(audioClips(), row, previousName);
}

void MainWindow::moveAssetBinItem(const QString& name, int destinationRow, const QString& groupId)
{
    audioclips::moveAssetBinItem(audioClips(), name, destinationRow, groupId);
}

// Takes the bin list directly because audioClips() is not const: it may create the Host and
// updates its views.
QString MainWindow::uniqueNewAssetName(const QString& name) const
{
    return audioclips::uniqueNewAssetName(assetList.data(), name);
}

QString MainWindow::assetDisplayName(const QString& path) { return audioclips::assetDisplayName(audioClips(), path); }

// With no timeline to search, the path counts as used, the opposite default to
// fileHasProjectEdits().
bool MainWindow::isMediaPathUsed(const QString& path)
{
    return !timeline || audioclips::isMediaPathUsed(timeline->clips, path);
}

// The menu's actions run after this method may have returned, so each callback checks that the
// window still exists. The chooseAudioAssets and runMenu hooks, when set, take the place of the
// file dialog and of the popup.
void MainWindow::showAddMenu()
{
    audioclips::AddMenuCalls calls;
    QPointer<MainWindow> self(this);
    calls.newPattern = [self] {
        if (self)
            patternclips::addMidiPatternClip(*self, 0, -1.0, true);
    };
    calls.chooseAudioFiles = [self]() -> QStringList {
        if (!self)
            return {};
        if (self->chooseAudioAssets)
            return self->chooseAudioAssets();
        return QFileDialog::getOpenFileNames(self, QStringLiteral("Import Audio Assets"), QString(),
                                             media::fileDialogMediaFilter());
    };
    calls.addAssetFile = [self](const QString& path) { return self && self->addAssetFile(path, false); };
    calls.importSeparate = [self] {
        if (self)
            self->importAudioForPitchMode();
    };
    QMenu* menu = audioclips::buildAddMenu(this, calls);
    // popup() returns at once, so no code here can delete the menu afterwards; it frees itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (runMenu)
        runMenu(menu, QCursor::pos());
    else
        menu->popup(QCursor::pos());
}

// Sets the window's sample lookups and turns text changes in the bin into renames. The lookups are
// set before the list is checked, so they work without a bin. The signal is tied to the list
// present at this call; a list put in its place later would need connecting again.
void audioclips::connectSoundsBin(MainWindow& w)
{
    auto colours = std::make_shared<audioclips::MediaColours>();
    QPointer<MainWindow> self(&w);
    // The colour store is owned by this callback alone once the function returns, and keeps its
    // state between calls. Timeline and track colours are read afresh each time.
    w.sampleColour = [self, colours](const QString& path) {
        return self ? colours->colour(self->timeline, self->trackColors, path) : QColor();
    };
    w.sampleOnTimeline = [self](const QString& path) { return !self || self->isMediaPathUsed(path); };
    if (!w.assetList)
        return;
    QObject::connect(w.assetList, &QListWidget::itemChanged, &w, [self](QListWidgetItem* item) {
        if (!self || !item || !self->assetList)
            return;
        // itemChanged fires for any data change, so the text is compared with the last committed
        // name. A sound row without one falls back to its file name: for "/a/kick.wav", the text
        // "kick.wav" is no rename but "Snare" is. A group header without one is skipped, as it has
        // no file name to compare with.
        QString previous = item->data(audioclips::kCommittedNameRole).toString();
        if (previous.isEmpty() && !item->data(AssetBinList::GroupHeaderRole).toBool())
            previous = QFileInfo(item->data(AssetBinList::PathRole).toString()).fileName();
        // Data changes of a row are no renames.
        if (previous.isEmpty() || item->text() == previous)
            return;
        // Until kCommittedNameRole holds the new text, every further change of this row would be
        // taken for the same rename again.
        self->onAssetRenamed(self->assetList->row(item), previous);
    });
}
