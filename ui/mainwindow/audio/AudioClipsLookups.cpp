/*
 * Gives the main window's audio parts what they need to know about media files and clips, and
 * passes on files and folders picked there. Colours come from a track cache tied to the view's
 * clip revision, with a hashed palette as the fallback. The automation backdrop is worked out
 * afresh from the view's clips on each call. The drop, arm and pin functions hand paths on through
 * callbacks that may be unset.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "app/core/SettingsStore.h"
#include "app/core/SettingsKeys.h"
#include "model/MarkerState.h"
#include "ui/browser/FavouriteFolders.h"
#include "ui/shared/PadMedia.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace audioclips {

// Looks for the file's track among the present clips, then among tracks remembered from earlier
// revisions, so a file keeps its colour after its last clip is removed. Without a usable track
// colour the palette decides.
QColor MediaColours::colour(const TimelineView* view, const QList<QColor>& trackColours, const QString& path)
{
    const QString key = mediaKey(path);
    if (view) {
        // Rebuilt only when the revision moves, so an edit to the clips shows here only if
        // clipsRevision() changes with it. The first clip in view order wins when a file lies on
        // several tracks.
        if (view->clipsRevision() != m_generation) {
            m_generation = view->clipsRevision();
            m_current.clear();
            for (const morvellan::ClipData* c : view->clips) {
                if (!c || c->kind == QLatin1String("pattern") || c->filePath.isEmpty() || c->trackIndex < 0)
                    continue;
                const QString k = mediaKey(c->filePath);
                if (!m_current.contains(k))
                    m_current.insert(k, c->trackIndex);
            }
            for (auto it = m_current.cbegin(); it != m_current.cend(); ++it)
                m_ever.insert(it.key(), it.value());
        }
        const int track = m_current.value(key, m_ever.value(key, -1));
        if (track >= 0 && track < trackColours.size() && trackColours[track].isValid())
            return trackColours[track];
    }
    const QList<QColor>& palette = markers::paletteColors();
    if (palette.isEmpty())
        return {};
    // The fixed seed 0 keeps a name on the same palette entry between runs, and equal names in
    // different folders share a colour.
    return palette[int(qHash(QFileInfo(path).fileName().toLower(), 0) % std::size_t(palette.size()))];
}

// Collects the clips on the lane's parent track, with pattern notes turned into bars in timeline
// seconds. An unknown lane or one without a parent track gives an empty list.
QList<AutomationBackdropClip> automationClipBackdrop(TimelineView* view, int laneId)
{
    QList<AutomationBackdropClip> out;
    const Automation::Lane* lane = view ? view->laneForId(laneId) : nullptr;
    if (!lane || lane->parentTrack < 0)
        return out;
    for (const morvellan::ClipData* c : std::as_const(view->clips)) {
        if (!c || c->trackIndex != lane->parentTrack || c->detached)
            continue;
        AutomationBackdropClip b;
        b.start = c->timelinePositionSeconds;
        b.end = b.start + c->clipLengthSeconds;
        b.name = c->name;
        b.isPattern = c->kind == QLatin1String("pattern");
        if (b.isPattern) {
            // Caps the work for a very dense pattern; notes past the first 4000 get no bar.
            const qsizetype n = std::min<qsizetype>(c->midiNotes.size(), 4000);
            for (qsizetype i = 0; i < n; ++i) {
                const morvellan::Note& note = c->midiNotes[i];
                const double from = view->secondsAfterClipStart(*c, note.startStep - c->patternOffsetSteps);
                const double to =
                    view->secondsAfterClipStart(*c, note.startStep + note.lengthSteps - c->patternOffsetSteps);
                // Bars are cut to the clip's edges: in a clip from 8 s to 12 s, a note from 7.5 s
                // to 8.5 s becomes 8 s to 8.5 s. A note that merely touches an edge is dropped.
                if (to > b.start && from < b.end)
                    b.bars.append({ std::max(b.start, from), std::min(b.end, to), note.note });
            }
        }
        out.append(b);
    }
    return out;
}

QStringList libraryFolders()
{
    auto settings = app::openNativeSettings();
    return settings->value(settingskey::libraryFolders).toStringList();
}

void onStepSequencerSamplesDropped(Host& host, const QStringList& paths,
                                   const std::function<void(const QString&)>& chopIntoLanes)
{
    if (paths.isEmpty())
        return;
    // A single file goes to the chopper without the audio check below; only a drop of several
    // files fills the bin.
    if (paths.size() == 1) {
        if (chopIntoLanes)
            chopIntoLanes(paths.first());
        return;
    }
    int taken = 0;
    for (const QString& path : paths) {
        if (!media::isAudioFile(path))
            continue;
        if (host.addAssetFile)
            host.addAssetFile(path);
        ++taken; // also when the bin holds it already
    }
    if (host.status)
        host.status(QStringLiteral("Added %1 sample%2 to the step sequencer")
                        .arg(taken)
                        .arg(taken == 1 ? QString() : QStringLiteral("s")));
}

void armAudioFileForPlacement(Host& host, const QString& path, const std::function<void(const QString&)>& hint)
{
    host.armedSamplePath = QDir::cleanPath(path);
    // An empty path disarms placement, and then no hint is shown.
    if (path.isEmpty())
        host.armedSamplePath.clear();
    if (hint && !path.isEmpty())
        hint(QStringLiteral("Armed: %1 - pencil-click the timeline to place").arg(QFileInfo(path).fileName()));
}

void pinBrowserFolder(QWidget* parent, const std::function<QString(QWidget*)>& ask)
{
    // A cancelled folder dialog returns an empty string, which pins nothing.
    const QString folder = ask ? ask(parent)
                               : QFileDialog::getExistingDirectory(parent, QStringLiteral("Pin Folder to Browser"),
                                                                   QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        favourites::addFavoriteFolder(folder);
}

} // namespace audioclips
