// The bins beside the timeline after a project opened: the current sounds row
// arms its file, a file's rows leave together, bounced clips learn that their
// pattern changed, and a pattern of the patterns bin opens in the piano roll.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/LCDWaveformOverview.h"

#include <QDir>
#include <QHash>
#include <QListWidgetItem>
#include <QSignalBlocker>

namespace {

/** The peaks, or one empty list made once. */
const std::vector<float>& sharedPeaksOrEmpty(const std::shared_ptr<const std::vector<float>>& peaks)
{
    // A reference is returned, so the fallback has to outlive the call, hence the static. The
    // other branch borrows from the shared list and holds only as long as some owner keeps that
    // list alive.
    static const std::vector<float> none;
    return peaks ? *peaks : none;
}

// An empty list is how the callers blank the overview. Without a display or its overview the call
// does nothing.
void showOverview(MainWindow& w, const std::vector<float>& peaks)
{
    if (w.lcdDisplay && w.lcdDisplay->overview())
        w.lcdDisplay->overview()->showWaveform(peaks);
}

} // namespace

void MainWindow::onAssetSelectionChanged(QListWidgetItem* current, QListWidgetItem* /*previous*/)
{
    // A group header leaves before anything is touched, so the armed file and the shown waveform
    // stay those of the row chosen before.
    if (current && current->data(AssetBinList::GroupHeaderRole).toBool())
        return;
    audioclips::Host& host = audioClips();
    if (!current) {
        showOverview(*this, sharedPeaksOrEmpty(nullptr));
        disarmKeyboardPitchSample();
        return;
    }
    // The path is cleaned before it serves as a lookup key: "/a/b/../kick.wav" becomes
    // "/a/kick.wav", so one file has one spelling. A path that cleans to "." names no file and is
    // dropped like an empty one.
    const QString p = QDir::cleanPath(current->data(AssetBinList::PathRole).toString());
    if (p.isEmpty() || p == QLatin1String("."))
        return;
    audioclips::armAudioFileForPlacement(host, p, [this](const QString& hint) { flashStatus(hint); });
    armKeyboardPitchSample(p);
    // A file already decoded shows its peaks at once and needs no load. The lookup by constFind
    // leaves the table unchanged when the path is unknown.
    if (const auto found = host.decodedAudio.constFind(p); found != host.decodedAudio.constEnd()) {
        showOverview(*this, sharedPeaksOrEmpty(found->peaks));
        host.lastSelectedAssetPath = p;
        return;
    }
    // The peaks come when the file arrives, while its row is still the current one.
    showOverview(*this, sharedPeaksOrEmpty(nullptr));
    // Requested after the overview was blanked, so peaks that arrive cannot be wiped by that step.
    ensureAudioLoaded(p);
}

// Rows are compared by exact text, so the caller has to pass the path in the form the rows store.
void MainWindow::removeAssetBinRowsForPath(const QString& normalizedPath)
{
    AssetBinList* list = assetList.data();
    if (!list)
        return;
    bool removed = false;
    {
        // Taking the current row makes a list widget choose another and signal the change.
        // Blocking it keeps a neighbouring file from being armed halfway through the removal; the
        // block ends with this scope.
        const QSignalBlocker block(list);
        // Walks from the end because each removal shifts the later rows up. With matches in rows 2
        // and 3, a forward walk would take row 2, find the other match moved there and step past
        // it.
        for (int row = list->count() - 1; row >= 0; --row) {
            QListWidgetItem* item = list->item(row);
            if (item && !item->data(AssetBinList::GroupHeaderRole).toBool()
                && item->data(AssetBinList::PathRole).toString() == normalizedPath) {
                // takeItem hands the item over to the caller, who has to delete it.
                delete list->takeItem(row);
                removed = true;
            }
        }
    }
    if (!removed)
        return;
    // The follow-up work runs once after all matching rows are gone, not once per row.
    audioClips().assetFiles.remove(normalizedPath);
    if (pianoRollView)
        pianoRollView->buildInstrumentList();
    stepseqwin::refreshLanes(*this);
}

// An empty patternId checks the bounces of every pattern, any other value just those of that
// pattern.
void MainWindow::markStaleBounces(const QString& patternId)
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    QHash<QString, QString> hashes; // each pattern hashed once per call
    for (ClipItem* item : view->clipItems()) {
        const morvellan::ClipData* clip = item ? item->clip : nullptr;
        if (!clip || clip->bounceOfPattern.isEmpty())
            continue;
        if (!patternId.isEmpty() && clip->bounceOfPattern != patternId)
            continue;
        auto it = hashes.find(clip->bounceOfPattern);
        if (it == hashes.end())
            it = hashes.insert(clip->bounceOfPattern, patternContentHashById(clip->bounceOfPattern));
        // Stale needs two known hashes that differ: "a1" against "b2" is stale, while an empty
        // hash on either side is not. An unknown state therefore also clears a mark set earlier.
        const bool stale = !it->isEmpty() && !clip->bounceHash.isEmpty() && *it != clip->bounceHash;
        if (item->patternChanged != stale) {
            item->patternChanged = stale;
            item->update();
        }
    }
}

void MainWindow::openPatternInPianoRoll(morvellan::ClipData* clip)
{
    if (!clip || clip->kind != QLatin1String("pattern"))
        return;
    showPianoRollWorkspace();
    showClipInRoll(clip);
    if (pianoRollView)
        pianoRollView->buildInstrumentList();
    // The clip may be a detached one that the timeline does not list. Testing the pointer as well
    // as the id keeps the view from scrolling to an item that merely shares the id.
    if (TimelineView* view = timeline.data())
        if (ClipItem* item = view->clipItemForId(clip->id); item && view->clips.contains(clip))
            view->ensureVisible(item);
}

void MainWindow::onPatternBinDoubleClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    if (id.isEmpty())
        return;
    // A pattern without a clip to open gets a detached one, so it can still be edited. If that
    // yields nothing either, the double click has no effect.
    morvellan::ClipData* clip = patternclips::firstClipOfPattern(*this, id);
    if (!clip)
        clip = detachedPatternClip(id);
    if (clip)
        openPatternInPianoRoll(clip);
}
