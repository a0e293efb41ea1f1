// Effects on regions of a pattern: adding one from a chooser as one undo step,
// the region list, and the steps the per-track twins of pattern effects use.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/plugins/InstanceNames.h"

#include <QPointer>

#include <algorithm>
#include <memory>

using morvellan::ClipData;

namespace {

/** The shared record of one add: the command's two functions and the caller hold it. */
struct PatternFxState {
    // The clip is kept as an id pair and not as a pointer, because an undo or redo can run long
    // after the add, when the old pointer may no longer hold. Both functions look it up again with
    // patternClip.
    int clipId = 0;
    QString patternId;
    // The instance that is live now. Undo sets it to 0 and redo stores the id it just loaded, so a
    // value of 0 means there is nothing to remove.
    std::int32_t pluginId = 0;
    // What redo loads from. Undo refreshes it just before removing the instance, so settings
    // changed after the add come back with a redo.
    morvellan::PluginState state;
    int track = -1;
    // Above 0 only when the add had to put the pattern's instrument on a free track itself. It
    // stays 0 when the pattern already had a host track.
    std::int32_t instrumentId = 0;
    // True while this add's own assignment stands on the strip. Undo clears the strip's instrument
    // only then, so an assignment made elsewhere is left alone.
    bool instrumentAssigned = false;
    QString instrumentName;
};

// Turns a captured state into one that belongs to no strip or slot and opens no tab. The role text
// matters later: undo tests it to tell these effects from ordinary strip inserts.
void settleAsPatternEffect(morvellan::PluginState& s)
{
    s.role = QStringLiteral("patternEffect");
    s.mixerChannel = -1;
    s.slotIndex = -1;
    s.tabOpen = false;
    s.tabActive = false;
}

// The instrumentAlive hook, when set, answers alone. Otherwise the engine is asked about the id
// only while it is processing; a stopped engine counts as not having the instance.
bool instanceExists(const MainWindow& w, std::int32_t id)
{
    if (w.instrumentAlive)
        return w.instrumentAlive(id);
    return engine::isProcessing() && engine::pluginExists(id);
}

} // namespace

/** A range of the clip's regions for the plug-in at level 127 (end -1: open). */
void appendPatternFxRegion(MainWindow& w, ClipData* clip, int pluginId, int start, int end)
{
    // A null clip is accepted because redo passes on whatever its lookup found. For a valid one
    // the plug-in's present regions are read, the new one is added at the end, and the whole list
    // is written back before the edit is finished.
    if (!clip || pluginId <= 0)
        return;
    std::vector<effecttabs::Region> list = PatternFxRegions::regionsOf(clip->midiEvents, pluginId);
    list.push_back({ pluginId, start, end, 127 });
    PatternFxRegions::setRegions(clip->midiEvents, pluginId, std::move(list));
    w.finishPatternEdit(clip);
}

// Returns 0 for a clip that is not a pattern. The clip's own plug-in id wins; findClipInstrument
// is asked only when that id is not above 0.
std::int32_t MainWindow::patternInstrumentId(const ClipData& clip) const
{
    if (clip.kind != QLatin1String("pattern"))
        return 0;
    if (clip.pluginId > 0)
        return clip.pluginId;
    return findClipInstrument(clip);
}

// The strip that carries the instrument wins over the track the clip lies on, since that is where
// the pattern is heard. A clip on track 2 whose instrument sits on strip 5 gives 5; without such a
// strip it gives 2, and -1 if the clip has no track either.
int MainWindow::patternHostTrack(const ClipData& clip) const
{
    if (const std::int32_t id = patternInstrumentId(clip); id > 0 && mixerViewWidget) {
        const int track = mixerViewWidget->trackForInstrument(id);
        if (track >= 0)
            return track;
    }
    return clip.trackIndex >= 0 ? clip.trackIndex : -1;
}

// Adds the effect in one of two ways. A pattern with an instrument gets a free-standing instance
// that the window adopts; one without gets an ordinary insert on its host strip. Either way a
// region in the clip's events ties the effect to the pattern. False means no effect was added and
// no undo step was pushed.
bool MainWindow::addEffectToPattern(ClipData* clip, const PluginDescriptor& effect, int startStep, int lengthSteps)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!clip || !mixer)
        return false;
    int host = patternHostTrack(*clip);
    std::int32_t assigned = 0;
    QString instrumentName;
    // No host means that neither a strip nor a track was found. The instrument can then be given a
    // free strip of its own, but a pattern without an instrument has nothing to place, so the user
    // is asked to put it on a track.
    if (host < 0) {
        assigned = patternInstrumentId(*clip);
        if (assigned <= 0) {
            flashStatus(QStringLiteral("Place this pattern on a track first, then add the effect"));
            return false;
        }
        host = firstFreeTrack(true);
        if (host < 0) {
            flashStatus(QStringLiteral("No free mixer track to put %1 on").arg(effect.name));
            return false;
        }
        instrumentName = pluginui::instanceDisplayName(assigned);
        if (instrumentName.isEmpty())
            instrumentName = QStringLiteral("Instrument");
        mixer->assignInstrument(host, assigned, instrumentName, false);
    }
    const bool onInstrument = patternInstrumentId(*clip) > 0;
    int id = 0;
    if (!onInstrument) {
        id = mixer->addInsert(host, effect);
    } else {
        id = instantiatePlugin(effect, host);
        if (id > 0)
            adoptPlugin(id);
    }
    // On failure, take back the strip assignment made above. With assigned at 0 the strip was in
    // use before this call and must stay as it is.
    if (id <= 0) {
        if (assigned > 0)
            mixer->clearStripInstrument(host, assigned);
        flashStatus(onInstrument ? QStringLiteral("Could not load %1").arg(effect.name)
                                 : QStringLiteral("Could not add %1 (the track's effect chain may be full)").arg(effect.name));
        return false;
    }
    // A start below 1 becomes 0, and a length below 1 leaves the region open. Start 16 with length
    // 8 gives 16 to 24; start 16 with length 0 gives 16 to -1.
    const int start = startStep >= 1 ? startStep : 0;
    const int end = lengthSteps < 1 ? -1 : start + lengthSteps;
    appendPatternFxRegion(*this, clip, id, start, end);

    // Shared ownership lets undo see the id that the latest redo loaded, and redo see the state
    // that the latest undo captured. Separate copies in the two functions would drift apart after
    // the first round.
    auto shared = std::make_shared<PatternFxState>();
    shared->clipId = clip->id;
    shared->patternId = clip->patternId;
    shared->pluginId = id;
    shared->track = host;
    shared->instrumentId = assigned;
    shared->instrumentAssigned = assigned > 0;
    shared->instrumentName = instrumentName;
    // Without a captured state redo would have nothing to load, so the effect then stays in place
    // but no undo step is made for it.
    const bool captured = pluginController()->capturePluginState(id, pluginui::instanceDisplayName(id), shared->state);
    if (captured && onInstrument)
        settleAsPatternEffect(shared->state);

    if (undoStack && captured) {
        QPointer<MainWindow> self(this);
        auto redo = [self, shared, start, end, onInstrument] {
            if (!self || !self->mixerViewWidget)
                return;
            MixerView* m = self->mixerViewWidget.data();
            PatternFxState& s = *shared;
            ClipData* c = self->patternClip(s.clipId, s.patternId);
            // The host is worked out afresh, because the clip may have moved or its instrument may
            // sit on another strip since the add.
            int b = c ? self->patternHostTrack(*c) : -1;
            s.instrumentAssigned = false;
            if (c && b >= 0) {
                if (!onInstrument)
                    s.state.mixerChannel = b;
            } else {
                // Put the instrument back on its former strip only if it still exists and that
                // strip has no instrument now; otherwise another instrument placed there meanwhile
                // would be displaced.
                if (s.instrumentId > 0 && instanceExists(*self, s.instrumentId) && m->instrumentPluginOf(s.track) == 0) {
                    m->assignInstrument(s.track, s.instrumentId, s.instrumentName, false);
                    s.instrumentAssigned = true;
                    b = s.track;
                }
                if (!onInstrument && b >= 0)
                    s.state.mixerChannel = b;
            }
            const int loaded = self->loadProjectPlugin(s.state);
            if (loaded <= 0)
                return;
            // The loaded instance may have a different id from the removed one, so the record and
            // the region below both take the new one.
            s.pluginId = loaded;
            if (onInstrument) {
                self->adoptPlugin(loaded);
                if (b >= 0)
                    s.track = b;
            } else {
                s.track = s.state.mixerChannel;
                m->refreshAllStrips();
            }
            appendPatternFxRegion(*self, c, loaded, start, end);
        };
        auto undo = [self, shared] {
            if (!self)
                return;
            PatternFxState& s = *shared;
            if (s.pluginId <= 0)
                return;
            // Regions are stored under the plug-in id, so they are cleared while the record still
            // holds it.
            if (ClipData* c = self->patternClip(s.clipId, s.patternId)) {
                PatternFxRegions::clear(c->midiEvents, s.pluginId);
                self->finishPatternEdit(c);
            }
            morvellan::PluginState latest;
            // The capture has to come before removePluginInstance, while there is still an
            // instance to read. If it fails, the earlier state is kept for redo.
            if (self->pluginController()->capturePluginState(s.pluginId, pluginui::instanceDisplayName(s.pluginId),
                                                            latest)) {
                if (s.state.role == QLatin1String("patternEffect")) {
                    // settleAsPatternEffect sets the channel to -1, so the recorded value is saved
                    // first and put back after.
                    const int channel = s.state.mixerChannel;
                    settleAsPatternEffect(latest);
                    latest.mixerChannel = channel;
                }
                s.state = latest;
            }
            self->removePluginInstance(s.pluginId);
            s.pluginId = 0;
            if (s.instrumentAssigned && self->mixerViewWidget) {
                self->mixerViewWidget->clearStripInstrument(s.track, s.instrumentId);
                s.instrumentAssigned = false;
            }
            self->publishSequencerSnapshot();
        };
        undoStack->push(new PatternEffectAddCommand(redo, undo, QStringLiteral("Add %1 to Pattern").arg(effect.name)));
    }

    if (!onInstrument)
        flashStatus(QStringLiteral("%1 added on %2").arg(effect.name, defaultTrackName(host)));
    else if (assigned <= 0)
        flashStatus(QStringLiteral("%1 added to the pattern").arg(effect.name));
    else
        flashStatus(QStringLiteral("%1 added to the pattern (its instrument now plays through %2)")
                        .arg(effect.name, defaultTrackName(host)));
    if (onInstrument)
        publishSequencerSnapshot();
    return true;
}

// The chooser answers later, so the request holds ids instead of the clip pointer. If the window
// or the pattern is gone by then, the choice is dropped.
void MainWindow::findPatternEffect(ClipData* clip, int startStep, int lengthSteps)
{
    if (!clip)
        return;
    QPointer<MainWindow> self(this);
    const int clipId = clip->id;
    const QString patternId = clip->patternId;
    PluginEditorRequest request;
    request.mode = 1;
    request.title = QStringLiteral("Pattern  ") + QChar(0x203A) + QStringLiteral("  Effects");
    request.chosen = [self, clipId, patternId, startStep, lengthSteps](const PluginDescriptor& plugin) {
        if (!self)
            return;
        if (ClipData* c = self->patternClip(clipId, patternId))
            self->addEffectToPattern(c, plugin, startStep, lengthSteps);
    };
    showPluginEditorWhenReady(request);
}

QList<std::int32_t> MainWindow::patternTwinsOf(std::int32_t sourceId) const
{
    QList<std::int32_t> out;
    for (const auto& [key, entry] : patternFxTwins)
        if (entry.twin > 0 && entry.source == sourceId)
            out.append(entry.twin);
    return out;
}

// Plans one twin per pattern, so clips sharing a pattern id share the plan, and an entry already
// there is kept. A clip without a pattern id uses its own: id 7 gives "uid:7". For instrument 12
// with effects 40 and 31, the plan holds 12 and "12:31".
void MainWindow::notePatternEffectTwin(const ClipData& clip)
{
    const QString key = clip.patternId.isEmpty() ? QStringLiteral("uid:%1").arg(clip.id) : clip.patternId;
    if (patternFxTwinPlan.contains(key))
        return;
    // Taking the lowest id makes the result independent of the order of the events. Plug-ins the
    // window has not adopted, such as plain strip inserts, do not count.
    std::int32_t lowest = 0;
    for (const morvellan::MidiCcPoint& e : clip.midiEvents)
        if (e.param == -2 && e.pluginId > 0 && adoptedPluginIds.contains(e.pluginId)
            && (lowest == 0 || e.pluginId < lowest))
            lowest = e.pluginId;
    const std::int32_t instrument = patternInstrumentId(clip);
    if (lowest > 0 && instrument > 0)
        patternFxTwinPlan.insert(key, { instrument, QStringLiteral("%1:%2").arg(instrument).arg(lowest) });
}

// Makes a second instance of an instrument by capturing its state and loading that again. Returns
// the new id, or -1 when there is no controller, the id is not above 0, or the capture or the load
// fails.
std::int32_t MainWindow::cloneInstrumentAsTwin(std::int32_t instrumentId)
{
    if (!m_pluginController || instrumentId <= 0)
        return -1;
    morvellan::PluginState state;
    if (!m_pluginController->capturePluginState(instrumentId, pluginui::instanceDisplayName(instrumentId), state))
        return -1;
    // Keep the sound but drop the source's place in the project: strip, slot, tabs, output routes,
    // MIDI effects and articulations. Otherwise the twin would lay claim to what the source
    // already holds.
    state.role = QStringLiteral("instrument");
    state.mixerChannel = -1;
    state.slotIndex = -1;
    state.tabOpen = false;
    state.tabActive = false;
    state.outputRoutes.clear();
    state.midiFx.clear();
    state.articulations = {};
    const int id = loadProjectPlugin(state);
    if (id <= 0)
        return -1;
    // The leading :: is needed, since inside this class the plain name means the member. The twin
    // is entered in both records, and the global list is searched first so that an id is not added
    // twice.
    std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
        hidden.push_back(id);
    hiddenPluginIds.insert(id);
    return id;
}
