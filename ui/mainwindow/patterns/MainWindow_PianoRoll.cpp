// The window's side of the piano roll: what the roll asks of the window and
// the few things it asks the window to do. Where the window part behind a
// call is not there yet the call does the least it can: nothing, false or
// an empty answer. The pattern-editing services are in MainWindow_PianoRollEdit.cpp.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/extensions/ScriptActions.h"

#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>

// The result can be null, so callers test it before use.
TimelineView* MainWindow::timelineView() const
{
    return timeline.data();
}

AssetBinList* MainWindow::assetBinList() const
{
    return assetList.data();
}

// A step count of zero or less reads as 1, so callers can rely on a positive length.
int MainWindow::clipLengthSteps(const morvellan::ClipData& clip) const
{
    return std::max(clip.patternSteps, 1);
}

QList<std::pair<int, QString>> MainWindow::patternEffects(const morvellan::ClipData& clip) const
{
    QList<std::pair<int, QString>> out;
    // Keeps the order in which ids are first met and drops ids of 0 or less, repeats and instances
    // without a display name.
    auto add = [&out](int id) {
        if (id <= 0 || std::any_of(out.begin(), out.end(), [id](const auto& e) { return e.first == id; }))
            return;
        const QString name = pluginui::instanceDisplayName(id);
        if (!name.isEmpty())
            out.append({id, name});
    };
    // An instrument pattern's effects are its own instances; a sample pattern's are its track's inserts.
    if (patternInstrumentId(clip) > 0) {
        // The same instance can appear in many switch points; add() keeps it once.
        for (const morvellan::MidiCcPoint& e : clip.midiEvents)
            if (e.param == PatternFxRegions::kSwitchKind)
                add(e.pluginId);
        return out;
    }
    const int track = patternHostTrack(clip);
    if (track < 0 || !mixerViewWidget)
        return out;
    for (const std::int32_t id : mixerViewWidget->stripInsertIds(track))
        add(id);
    return out;
}

// The shared ending of both region edits below. The clip goes into the library before the
// sequencer snapshot is published. With a null clip the sync is skipped, but the rest still runs.
void MainWindow::finishPatternEdit(morvellan::ClipData* clip)
{
    if (clip)
        syncPatternToLibrary(*clip);
    publishSequencerSnapshot();
    markDirty();
    if (TimelineView* view = timeline.data())
        view->viewport()->update();
    if (pianoRollView)
        pianoRollView->refreshEffectsStrip();
}

// Reads the instance's regions out of the clip's events, appends one and writes the whole list
// back, so regions it already had are kept.
void MainWindow::addPatternFxRegion(morvellan::ClipData* clip, int pluginId, int startStep, int lengthSteps)
{
    if (!clip || pluginId <= 0)
        return;
    std::vector<effecttabs::Region> list = PatternFxRegions::regionsOf(clip->midiEvents, pluginId);
    const int start = std::max(startStep, 0);
    // The end is start plus length: start 4 with length 8 ends at 12. A start of -2 is first
    // raised to 0, so length 8 then ends at 8. A length of 0 or less stores -1 as the end.
    list.push_back({pluginId, start, lengthSteps > 0 ? start + lengthSteps : -1, 127});
    PatternFxRegions::setRegions(clip->midiEvents, pluginId, std::move(list));
    finishPatternEdit(clip);
}

void MainWindow::removePatternFxRegions(morvellan::ClipData* clip, int pluginId)
{
    if (!clip || pluginId <= 0)
        return;
    PatternFxRegions::clear(clip->midiEvents, pluginId);
    finishPatternEdit(clip);
}

// A step is a quarter of a beat, so a tempo of 120 gives 0.125 seconds. A tempo of 10 is raised to
// 20 and gives 0.75 seconds; zero or a negative tempo counts as 120.
double MainWindow::patternStepSeconds() const
{
    const double tempo = songTempo > 0.0 ? std::clamp(songTempo, 20.0, 999.0) : 120.0;
    return 60.0 / tempo * 0.25;
}

void MainWindow::seekSongToStep(double step)
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    // Four steps make a beat, so step 16 is beat 4. The tempo map turns the beat into seconds and
    // so takes tempo changes before it into account. Negative steps go to the start.
    view->seekToSeconds(view->tempoMap().secondsAt(std::max(step, 0.0) * 0.25));
}

// Stores the pattern position and moves the roll's playhead. The engine is moved as well when seek
// is set, it is ready and the transport is in pattern mode.
void MainWindow::setPlayAt(double step, bool seek)
{
    step = std::max(step, 0.0);
    // A relative comparison fails near zero, so both values are shifted by 1 first. A step that
    // equals the stored position returns here, even when seek is set.
    const double a = step + 1.0, b = patternPositionSteps + 1.0;
    if (std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b)))
        return;
    patternPositionSteps = step;
    const double seconds = step * scriptactions::stepSeconds(*this);
    if (seek && engineReady && transportMode == QLatin1String("pattern")) {
        try {
            engine::seekPatternSeconds(seconds);
        } catch (...) {
            // the views still move
        }
    }
    if (pianoRollView && pianoRollView->clip)
        pianoRollView->setPlayhead(seconds, true, pianoRollView->patternLengthSeconds(), false);
}
