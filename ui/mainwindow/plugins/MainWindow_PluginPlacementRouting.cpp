// Instrument strips that follow the tracks the sequencer plays their instruments
// on, the pattern effects that go with them, the mixer's undoable effect removal
// and the refill of an open plug-in finder.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/timeline/TimelineView.h"

#include <QSet>

namespace {

struct FlagHold {
    explicit FlagHold(bool& flag) : f(flag) { f = true; }
    ~FlagHold() { f = false; }
    bool& f;
};

/** Every plug-in the events switch on or off (pattern effect regions). */
void addSwitchedEffects(const QList<morvellan::MidiCcPoint>& events, QSet<std::int32_t>& out)
{
    for (const effecttabs::Region& r : PatternFxRegions::regions(events))
        if (r.pluginId > 0)
            out.insert(r.pluginId);
}

} // namespace

void MainWindow::followInstrumentRouting(const std::map<std::int32_t, int>& tracks)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || followingInstrumentRouting)
        return;
    FlagHold hold(followingInstrumentRouting);
    for (const auto& [id, wanted] : tracks) {
        if (id <= 0 || wanted < 0)
            continue;
        QString role;
        int now = -1;
        int slot = -1;
        bool bypassed = false;
        if (!mixer->findPluginSlot(id, role, now, slot, bypassed) || role != QLatin1String("instrument")
            || now == wanted || mixer->isInstrumentEnabled(id))
            continue;
        const std::int32_t there = mixer->instrumentPluginOf(wanted);
        if (there <= 0 || there == id) {
            if (mixer->insertPlugin(id, wanted, false, QString(), QString(), false))
                movePatternEffectsWithInstrument(id, now, wanted);
        } else {
            // The wanted track plays another instrument: only the old strip lets go.
            mixer->releaseUnchosenInstrument(now, id);
        }
    }
}

void MainWindow::movePatternEffectsWithInstrument(std::int32_t pluginId, int fromTrack, int toTrack)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || pluginId <= 0 || fromTrack < 0 || toTrack < 0 || fromTrack == toTrack)
        return;
    const MixerStripState* old = mixer->stripFor(fromTrack);
    if (!old || old->isMaster || mixer->instrumentPluginOf(fromTrack) > 0 || !old->name.isEmpty())
        return;
    QSet<std::int32_t> effects;
    if (TimelineView* view = timeline.data())
        for (const morvellan::ClipData* clip : std::as_const(view->clips)) {
            if (!clip || clip->detached)
                continue;
            if (clip->trackIndex == fromTrack)
                return; // the old track still has content of its own
            if (clip->pluginId == pluginId)
                addSwitchedEffects(clip->midiEvents, effects);
        }
    for (const auto& [key, info] : patterns)
        if (info.pluginId == pluginId)
            addSwitchedEffects(QList<morvellan::MidiCcPoint>(info.controllerPoints.begin(), info.controllerPoints.end()),
                               effects);
    if (effects.isEmpty())
        return;
    for (std::int32_t effect : mixer->stripInsertIds(fromTrack))
        if (effects.contains(effect))
            mixer->insertPlugin(effect, toTrack, true, QString(), QString(), false);
}

void MainWindow::refreshPluginFinder()
{
    if (auto* overlay = dynamic_cast<spotlight::Overlay*>(spotlightOverlay.data())) {
        overlay->rebuilding = true;
        overlay->mergePluginEntries(catalogPlugins(lastSpotlightKind, nullptr, true));
    }
}

bool MainWindow::removeEffectFromMixer(std::int32_t pluginId)
{
    // The removal reaches the mixer again: those calls take the mixer's own path.
    if (!undoStack || removingMixerEffect || pluginId <= 0)
        return false;
    FlagHold hold(removingMixerEffect);
    removePlugin(pluginId, QStringLiteral("Remove Effect"));
    return true;
}
