/*
 * Answers the calls a timeline view makes into its window: undo stack, track colours, song length,
 * scrubbing, pattern clips, processed audio and routing. makeHost hands out one object that holds
 * guarded pointers to window and view, so a call made after one of them is gone falls back to a
 * neutral answer, such as null, 0 or -1, instead of touching freed memory. Calls that change the
 * window's song length or its clip routing also require the view to be the window's current
 * timeline. Most others forward straight to the window or to the pattern clip functions.
 */
#include "ui/mainwindow/tracks/TimelineCommands.h"

#include "model/AudioFile.h"
#include "model/ClipProps.h"
#include "model/MarkerState.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/FileProcessing.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/transport/SequencerRouting.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineDrops.h"
#include "ui/timeline/TimelineScrollExtendBar.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>

#include <algorithm>

namespace {

/** The window's own zoom-limit refresh, once the window has one; false without. */
template <class Window>
bool windowRefresh(Window* window)
{
    // The test depends on the template parameter, so the call is dropped at compile time when
    // Window has no such member. In a plain function, a missing member would be a compile error.
    if constexpr (requires { window->refreshZoomLimits(); }) {
        window->refreshZoomLimits();
        return true;
    } else {
        return false;
    }
}

// qFuzzyCompare is relative and finds nothing but zero equal to zero, so both sides are shifted by
// one. 0.0 and 1e-13 count as the same here, while unshifted they would differ.
bool sameWindow(double a, double b) { return qFuzzyCompare(1.0 + a, 1.0 + b); }

/** Keeps a clip's processed samples for its file in the window's audio edit memory,
    unless an entry of the same sound over the same window is there already. */
void rememberProcessed(audioclips::Host& host, const morvellan::ClipData& clip)
{
    // A note is of use only with samples and a valid format, so anything else leaves the memory as
    // it was.
    if (clip.kind != QLatin1String("audio") || clip.filePath.isEmpty() || clip.playingAudio.samples().empty()
        || clip.channels <= 0 || clip.sampleRate <= 0)
        return;
    // The cleaned path is the key, so "a/./b.wav" and "a/b.wav" share one entry.
    const QString key = QDir::cleanPath(clip.filePath);
    const morvellan::ClipProps props = morvellan::ClipProps::capture(clip);
    // The check for edits applies only to a file without an entry. Once a file has one, a clip
    // that sounds different replaces it even if that clip carries no edits, so the entry follows a
    // return to the plain sound.
    if (const auto stored = host.editMemory.constFind(key); stored != host.editMemory.constEnd()) {
        if (morvellan::ClipProps::soundCopy(stored->props) == morvellan::ClipProps::soundCopy(props)
            && sameWindow(stored->props.sourceWindowStartSeconds, props.sourceWindowStartSeconds)
            && sameWindow(stored->props.sourceWindowSeconds, props.sourceWindowSeconds))
            return;
    } else if (!morvellan::ClipProps::hasSoundEdits(props) && !audioclips::clipHasEdits(&clip)) {
        return;
    }
    morvellan::AudioEditNote note;
    note.props = props;
    note.sourceAudio = clip.playingAudio;
    note.channels = clip.channels;
    note.sampleRate = clip.sampleRate;
    note.stamp = ++host.editCounter;
    host.editMemory.insert(key, note);
}

class WindowHost : public TimelineHost
{
public:
    WindowHost(MainWindow* window, TimelineView* view) : m_window(window), m_view(view) {}

    QUndoStack* undoStack() override { return m_window ? m_window->undoStack : nullptr; }
    QColor trackColor(int track) const override { return m_window ? m_window->trackColorAt(track) : QColor(); }

    // The window's refresh is used only when this view is its current timeline. Otherwise, or when
    // the window has no such refresh, the length is worked out here from the view alone.
    void refreshZoomLimits() override
    {
        if (!m_view)
            return;
        if (m_window && m_window->timeline == m_view && windowRefresh(m_window.data()))
            return;
        // Song length: the scene end, at least 30 bars and 50 s, past the playhead.
        const double bar = m_view->secondsPerBarAt(0.0);
        // With bars of 2 s, 30 bars make 60 s and win over the 50 s floor; with bars of 1 s the 50
        // s floor wins. A scene ending at 200 s gives 200 s in both cases.
        double length = std::max({ m_view->sceneEndSeconds(), 0.001, std::max(30.0 * bar, 50.0) });
        length = std::max(length, m_view->playheadSeconds());
        m_view->setSceneSeconds(length);
        for (ClipItem* item : m_view->clipItems())
            item->resync();
    }

    // Answers the new track's index, or -1 at the track limit or when the view did not take the
    // new count. With 4 tracks the count becomes 5 and the answer is 4.
    int addTrack() override
    {
        if (!m_view || m_view->trackCount() >= TrackTree::kMaxTracks)
            return -1;
        const int index = m_view->trackCount();
        m_view->setTrackCount(index + 1);
        return m_view->trackCount() == index + 1 ? index : -1;
    }

    // Fills in a missing colour and leaves a valid one alone, so repeated calls for clips on the
    // same track change nothing.
    void ensureTrackColorForClip(morvellan::ClipData* clip) override
    {
        if (!m_window || !clip || clip->trackIndex < 0 || clip->trackIndex >= TrackTree::kMaxTracks)
            return;
        QList<QColor>& colours = m_window->trackColors;
        const int t = clip->trackIndex;
        if (t < colours.size() && colours[t].isValid())
            return;
        // Invalid colours pad the list so that index t exists. A list of 2 with t at 4 grows to 5
        // entries, and the padded tracks still count as having no colour.
        while (colours.size() <= t)
            colours.append(QColor());
        // A pattern's own colour, when no track wears it yet; else the palette, unlike the neighbour.
        if (clip->kind == QLatin1String("pattern") && !clip->patternId.isEmpty()) {
            // A pattern that is not in the window's map leaves this colour invalid, and the
            // palette decides below.
            const auto it = m_window->patterns.find(clip->patternId);
            const QColor own = it != m_window->patterns.end() ? it->second.color : QColor();
            bool worn = false;
            // rgb() leaves out alpha, so a colour that differs from the pattern's only in
            // transparency counts as worn.
            for (const QColor& c : colours)
                worn = worn || (c.isValid() && c.rgb() == own.rgb());
            if (own.isValid() && !worn) {
                m_window->setTrackColor(t, own);
                return;
            }
        }
        const QList<QColor>& palette = markers::paletteColors();
        if (palette.isEmpty())
            return;
        const QColor neighbour = t > 0 ? colours[t - 1] : QColor();
        // With 8 colours, track 9 starts at entry 1 and takes entry 2 if track 8 already wears
        // entry 1. The second modulo wraps from the last entry to the first; a palette of one
        // colour repeats.
        int pick = t % palette.size();
        if (palette[pick] == neighbour)
            pick = (pick + 1) % palette.size();
        colours[t] = palette[pick];
    }

    void notePatternClip(morvellan::ClipData*) override {}
    // A removal is passed on only from the window's current timeline, and not while the window is
    // shutting down.
    void onClipRemoved(morvellan::ClipData* clip) override
    {
        if (m_window && !m_window->shuttingDown && m_view && m_window->timeline == m_view)
            patternclips::onPatternClipRemoved(*m_window, clip);
    }
    void syncPatternToLibrary(morvellan::ClipData* clip) override
    {
        if (m_window && clip)
            m_window->syncPatternToLibrary(*clip);
    }
    void pausePlaybackForScrub() override
    {
        if (m_window)
            m_window->pausePlaybackForScrub();
    }
    void resumePlaybackAfterScrub() override
    {
        if (m_window)
            m_window->resumePlaybackAfterScrub();
    }
    void clearRollInFront() override
    {
        if (m_window)
            m_window->clearRollInFront();
    }
    void setPlayStartSeconds(double seconds) override
    {
        if (m_window)
            m_window->setPlayStartSeconds(seconds);
    }
    // Answers 0 when there is no window, no id map or no entry for the placeholder.
    int restoredPluginId(int placeholderId) override
    {
        return m_window && m_window->pluginIdMap ? m_window->pluginIdMap->value(placeholderId, 0) : 0;
    }
    void flashStatus(const QString& text) override
    {
        if (m_window)
            m_window->flashStatus(text);
    }
    void showToast(const QString& text, int ms) override
    {
        if (m_window)
            m_window->showToast(text, ms);
    }
    void showPluginEditor(int pluginId) override
    {
        if (m_window)
            m_window->showPluginEditor(pluginId);
    }
    void markChanged() override
    {
        // Both flags: the save question and the window's close read the project's.
        if (m_window) {
            m_window->markDirty();
            m_window->markProjectModified();
        }
    }
    void setActiveClip(morvellan::ClipData* clip) override
    {
        if (m_window)
            patternclips::setActiveClip(*m_window, clip);
    }
    bool isActiveClip(const morvellan::ClipData* clip) const override
    {
        return m_window && patternclips::activeClip(*m_window) == clip;
    }
    void armClipForPlacement(morvellan::ClipData* clip) override
    {
        if (m_window)
            patternclips::armClipForPlacement(*m_window, clip);
    }
    bool hasArmedSource() const override { return m_window && patternclips::hasArmedSource(*m_window); }
    morvellan::ClipData* placeArmedAt(int lane, double seconds) override
    {
        return m_window ? patternclips::placeArmedAt(*m_window, lane, seconds) : nullptr;
    }
    bool countsAsSharedPattern(const morvellan::ClipData* clip) const override
    {
        return m_window && patternclips::countsAsSharedPattern(*m_window, clip);
    }
    void forkPatternForCopy(morvellan::ClipData* clip) override
    {
        if (m_window)
            patternclips::forkPatternForCopy(*m_window, clip);
    }
    // Lengthens the scene for a clip ending at `end` and never shortens it.
    void extendArrangementTo(double end) override
    {
        MainWindow* w = m_window.data();
        TimelineView* v = m_view.data();
        // Written as a negated comparison so that a NaN end is turned away along with zero and
        // negative ones.
        if (!w || !v || w->timeline != v || !w->engineReady || !(end > 0.0))
            return;
        // Comes before the length check, so the bar takes in the changed clips even when the scene
        // is long enough already.
        v->markClipsChanged();
        // The cast gives null for a missing bar or one of another type, hence the checks before
        // each use.
        auto* bar = dynamic_cast<ScrollExtendBar*>(w->scrollExtendBar);
        if (auto* songBar = dynamic_cast<TimelineScrollExtendBar*>(bar); songBar && songBar->songMapShown())
            songBar->update();
        if (bar)
            bar->refreshRange();
        // The arrangement reaches 16 bars past the clip's end.
        const double wanted = end + 16.0 * v->secondsPerBarAt(0.0);
        // A clip ending at 100 s with bars of 2 s wants 132 s. A scene of 150 s stays as it is,
        // one of 120 s grows to 132 s.
        if (w->sceneLengthSeconds >= wanted)
            return;
        // The window's length and the view's scene are set before the ruler and the bars are
        // refreshed, so these work from the new range. That is why the extend bar is refreshed a
        // second time.
        w->sceneLengthSeconds = wanted;
        v->setSceneSeconds(wanted);
        if (w->ruler)
            w->ruler->update();
        if (bar)
            bar->refreshRange();
        w->updateTimelineScrollBar();
    }
    void rememberFileStretch(morvellan::ClipData* clip) override
    {
        if (m_window && clip)
            fileprocessing::remember(fileprocessing::tableOf(*m_window), *clip);
    }
    void rememberProcessedAudio(morvellan::ClipData* clip) override
    {
        if (m_window && clip)
            rememberProcessed(m_window->audioClips(), *clip);
    }
    // False tells the caller that no routing was done, because the window or view is gone or the
    // view is not the window's current timeline.
    bool routeClipToMixerChannel(morvellan::ClipData* clip, int previousChannel) override
    {
        if (!m_window || !m_view || m_window->timeline != m_view)
            return false;
        seqrouting::clipChannelChanged(*m_window, clip, previousChannel);
        return true;
    }
    void routePluginToTrack(morvellan::ClipData* clip, int track) override
    {
        if (m_window)
            m_window->routePluginToTrack(clip, track);
    }
    double expectedClipSeconds(const QString& path) override
    {
        if (!m_window || path.isEmpty())
            return 0.0;
        const QString clean = QDir::cleanPath(path);
        const auto loaded = m_window->audioClips().decodedAudio.constFind(clean);
        // A file that is not decoded yet, or whose decoding failed, is passed on with a length of
        // 0.0.
        const double seconds = loaded != m_window->audioClips().decodedAudio.constEnd() && loaded->ok
                                   ? loaded->durationSeconds
                                   : 0.0;
        const morvellan::AssetState* entry = nullptr;
        // Both paths are cleaned before they are compared. The loop does not stop at a match, so
        // with two entries for one file the last one counts.
        for (const morvellan::AssetState& asset : m_window->appliedState.assetBin)
            if (QDir::cleanPath(asset.path) == clean)
                entry = &asset;
        // The edit stays null unless the bin entry has one marked present; the entry itself is
        // passed on either way.
        const morvellan::AssetEditState* edit = entry && entry->audioEdit.present ? &entry->audioEdit : nullptr;
        return timelinedrops::expectedClipSeconds(clean, seconds, edit, entry);
    }

private:
    // Neither object is owned. QPointer turns null when its object is destroyed, which is what the
    // checks in the methods rely on.
    QPointer<MainWindow> m_window;
    QPointer<TimelineView> m_view;
};

} // namespace

// The caller owns the host and may let it outlive both the window and the view.
std::unique_ptr<TimelineHost> timelinecalls::makeHost(MainWindow* window, TimelineView* view)
{
    return std::make_unique<WindowHost>(window, view);
}
