// A kit's pad slices sent out of the pad sampler: placed end to end as audio
// clips on a new track (the track and the clips one undo step; each clip plays
// a slice file of its own, so the project keeps it), or written into a folder.

#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "model/Pcm16Buffer.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/patterns/PadSliceExport.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

padslices::FolderAsker& padslices::folderAsker()
{
    static FolderAsker asker = [](QWidget* parent, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    };
    return asker;
}

namespace {

/** A clip playing the slice file, decoded; false when the file cannot be read. */
bool sliceClip(const QString& path, double seconds, int track, double start, morvellan::ClipData& clip)
{
    const audio::RawAudio file = audio::loadRaw(path);
    if (!file.ok || !file.samples || file.samples->empty())
        return false;
    clip.kind = QStringLiteral("audio");
    clip.name = QFileInfo(path).completeBaseName();
    clip.filePath = path;
    clip.trackIndex = track;
    clip.timelinePositionSeconds = start;
    clip.clipLengthSeconds = seconds;
    clip.sourceWindowSeconds = seconds;
    clip.channels = std::max(1, file.channels);
    clip.sampleRate = file.sampleRate;
    clip.sourceAudio = morvellan::Pcm16Buffer::fromFloatsWithHeadroom(*file.samples);
    clip.playingAudio = clip.sourceAudio;
    return true;
}

/** The blank track the slices go to, part of their undo step: undo takes the
    row away again, so nothing of the send is left behind. */
class SliceTrackCommand : public QUndoCommand
{
public:
    SliceTrackCommand(TimelineView* view, int before, int after) : m_view(view), m_before(before), m_after(after) {}
    void redo() override
    {
        if (m_view && m_view->rowCount() == m_before)
            m_view->setRowCount(m_after);
    }
    void undo() override
    {
        if (m_view && m_view->rowCount() == m_after)
            m_view->setRowCount(m_before);
    }

private:
    QPointer<TimelineView> m_view;
    int m_before;
    int m_after;
};

} // namespace

void MainWindow::exportPadSlices(const QString& sourcePath, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                                 bool toTimeline)
{
    if (sourcePath.isEmpty() || ranges.empty())
        return;
    const QString fileName = QFileInfo(sourcePath).fileName();
    if (!toTimeline) {
        const QString folder = padslices::folderAsker()(this, QStringLiteral("Export slices to folder"),
                                                        QFileInfo(sourcePath).absolutePath());
        if (folder.isEmpty())
            return;
        QString message;
        exportSlicesToFolder(sourcePath, ranges, folder, message);
        flashStatus(message);
        return;
    }
    TimelineView* view = timeline.data();
    if (!view)
        return;
    // The new track comes after every track in use, so it starts blank.
    int track = view->rowCount();
    for (const morvellan::ClipData* clip : view->clips)
        if (clip)
            track = std::max(track, clip->trackIndex + 1);
    if (track >= TrackTree::kMaxTracks) {
        flashStatus(QStringLiteral("Track limit reached."));
        return;
    }
    const auto files = sliceFilesForTimeline(sourcePath, ranges);
    if (files.empty()) {
        const audio::RawAudio source = audio::loadRaw(sourcePath);
        if (!source.ok || !source.samples || source.samples->empty())
            flashStatus(QStringLiteral("Could not read %1").arg(fileName));
        return;
    }
    QUndoStack* stack = view->undoStack() ? view->undoStack() : undoStack;
    stack->beginMacro(QStringLiteral("Send Slices to Timeline"));
    stack->push(new SliceTrackCommand(view, view->rowCount(), track + 1));
    view->beginClipBatch();
    int placed = 0;
    double start = 0.0;
    for (const auto& [path, seconds] : files) {
        morvellan::ClipData clip;
        if (sliceClip(path, seconds, track, start, clip))
            if (ClipItem* item = commandclips::recreate(view, clip); item && item->clip) {
                stack->push(new AddClipCommand(view, *item->clip));
                ++placed;
            }
        start += seconds;
    }
    view->endClipBatch();
    stack->endMacro();
    flashStatus(QStringLiteral("Placed %1 slices of %2 on track %3")
                    .arg(placed)
                    .arg(QFileInfo(sourcePath).completeBaseName())
                    .arg(track + 1));
    markProjectModified();
}
