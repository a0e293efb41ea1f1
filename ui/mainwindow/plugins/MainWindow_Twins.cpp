// The window's side of the instrument twins: a view of its pattern clips, the
// instances it clones, parks and removes, and the twin each clip plays.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "plugins/router/PluginBypass.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <QDateTime>
#include <QGuiApplication>

using morvellan::ClipData;

namespace {

// Gives the instrument a clip plays now, 0 for none. A clip that follows its track takes the
// answer of findClipInstrument as it comes; the clip's own id counts only above 0 and while the
// engine still has that instance.
std::int32_t liveInstrument(const MainWindow& w, const ClipData& clip)
{
    if (clip.followsTrack)
        return w.findClipInstrument(clip);
    return clip.pluginId > 0 && engine::pluginExists(clip.pluginId) ? clip.pluginId : 0;
}

// An entry that carries this id does not take it as its instrument; libraryViews looks through the
// entry's notes instead.
constexpr std::int32_t kPadSampler = 800000;
constexpr qint64 kFocusHoldMs = 1500;

/** The smallest adopted pattern effect the events switch, 0 for none. */
template <typename Events>
std::int32_t lowestAdoptedEffect(const Events& events, const QList<std::int32_t>& adopted)
{
    std::int32_t lowest = 0;
    // An event counts as a switch only with param -2. The test for 0 lets the first match in;
    // switches of the adopted effects 41 and 38 give 38.
    for (const morvellan::MidiCcPoint& e : events)
        if (e.param == -2 && e.pluginId > 0 && (lowest == 0 || e.pluginId < lowest) && adopted.contains(e.pluginId))
            lowest = e.pluginId;
    return lowest;
}

/** The library's patterns that switch an adopted effect: their key, instrument and effect. */
QList<twins::ClipView> libraryViews(const morvellan::PatternTable& patterns, const QList<std::int32_t>& adopted)
{
    QList<twins::ClipView> out;
    if (adopted.isEmpty())
        return out;
    for (const auto& [id, entry] : patterns) {
        // A clip without a pattern gets a "uid:" key from twinKey, so an empty library key could
        // match no clip.
        if (id.isEmpty())
            continue;
        twins::ClipView v;
        v.lowestEffect = lowestAdoptedEffect(entry.controllerPoints, adopted);
        if (v.lowestEffect == 0)
            continue;
        v.key = id;
        // The entry's own instrument is taken without asking the engine. Only the fallback checks
        // for a living instance, and there the first such note decides.
        if (entry.pluginId > 0 && entry.pluginId != kPadSampler)
            v.instrument = entry.pluginId;
        else
            for (const morvellan::Note& n : entry.notes)
                if (n.pluginId > 0 && engine::pluginExists(n.pluginId)) {
                    v.instrument = n.pluginId;
                    break;
                }
        out.append(v);
    }
    return out;
}


} // namespace

// Goes through the mixer's hook when there is one and straight to the engine otherwise, so a
// bypass also works without a mixer view.
void MainWindow::setPluginBypassInEngine(std::int32_t id, bool on)
{
    if (id <= 0)
        return;
    MixerView* mixer = mixerViewWidget.data();
    if (mixer && mixer->bypassInEngine)
        mixer->bypassInEngine(id, on);
    else
        engine::setPluginBypassed(id, on);
}

void MainWindow::reconcilePatternFxTwins()
{
    if (!timeline || !m_pluginController || reconcilingTwins)
        return;
    // A call that arrives during the pass returns at once, so the tables do not change under
    // reconcile's loops. A return added below must clear the flag first, or no later pass would
    // run.
    reconcilingTwins = true;
    QList<twins::ClipView> clips;
    clips.reserve(timeline->clips.size());
    for (const ClipData* clip : std::as_const(timeline->clips)) {
        if (!clip || clip->kind != QLatin1String("pattern"))
            continue;
        twins::ClipView v;
        v.key = twins::twinKey(clip->patternId, clip->id);
        // A target channel of 0 or more wins; a negative one means the clip's track index stands
        // in.
        v.channel = clip->targetMixerChannel >= 0 ? clip->targetMixerChannel : clip->trackIndex;
        v.start = clip->timelinePositionSeconds;
        v.end = v.start + std::max(0.0, clip->clipLengthSeconds);
        v.instrument = liveInstrument(*this, *clip);
        // Collects each living instrument once, in the order of the notes. reconcile walks the
        // list in this order when it looks for a plain twin.
        for (const morvellan::Note& n : clip->midiNotes)
            if (n.pluginId > 0 && !v.noteInstruments.contains(n.pluginId) && engine::pluginExists(n.pluginId))
                v.noteInstruments << n.pluginId;
        if (!adoptedPluginIds.isEmpty())
            v.lowestEffect = lowestAdoptedEffect(clip->midiEvents, adoptedPluginIds);
        clips.append(v);
    }

    twins::Host host;
    host.alive = [](std::int32_t id) { return engine::pluginExists(id); };
    host.reported = [](std::int32_t id) { return engine::pluginExists(id); };
    MixerView* mixer = mixerViewWidget.data();
    // The raw mixer pointer is held only as long as this call's host. Without a mixer no
    // instrument counts as an insert.
    host.isInsert = [mixer](std::int32_t id) {
        QString role;
        int track = -1, slot = -1;
        bool bypassed = false;
        return mixer && mixer->findPluginSlot(id, role, track, slot, bypassed) && role == QLatin1String("effect");
    };
    host.clone = [this](std::int32_t source) { return cloneInstrumentAsTwin(source); };
    host.remove = [this](std::int32_t id) {
        removePluginInstance(id);
        hiddenPluginIds.remove(id);
    };
    host.bypass = [this](std::int32_t id, bool on) { setPluginBypassInEngine(id, on); };
    host.now = twinClock ? twinClock : [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Waiting states stop both the return of parked twins and new clones, while twins no longer
    // needed are still retired.
    host.statesWaiting = !m_pluginController->hasNoPendingStates();
    // New copies wait while a button is held and just after an instrument's editor took the focus.
    const qint64 sinceFocus = host.now() - instrumentFocus.atMs;
    // Focus taken at 10000 holds copies back up to 11499 and frees them at 11500. A negative
    // difference, as after the clock was set back, does not hold.
    const bool focusedLately = instrumentFocus.atMs > 0 && sinceFocus >= 0 && sinceFocus < kFocusHoldMs;
    // The twinHoldBack hook replaces the mouse button test but not the focus test.
    host.holdBack = (twinHoldBack ? twinHoldBack() : QGuiApplication::mouseButtons() != Qt::NoButton) || focusedLately;

    const twins::Outcome outcome =
        twins::reconcile(clips, libraryViews(patterns, adoptedPluginIds), twinTables, host);
    // A failed copy is said once; its tag is not tried again until the next project load.
    QStringList failed;
    for (std::int32_t source : outcome.failedSources) {
        const QString name = pluginui::instanceDisplayName(source);
        // Two sources with the same display name appear once in the message.
        if (!failed.contains(name))
            failed << name;
    }
    if (!failed.isEmpty())
        flashStatus(QStringLiteral("Could not make a copy of %1 for its patterns - they play through it instead")
                        .arg(failed.join(QStringLiteral(", "))));
    if (outcome.linksChanged)
        timeline->syncFromModel();
    reconcilingTwins = false;
}

// Swaps an instrument id for the clip's twin, but only when the twin was made from that id. With a
// link from 12 to 40, id 12 gives 40 and id 13 comes back unchanged.
std::int32_t MainWindow::patternFxTwinFor(const ClipData& clip, std::int32_t id) const
{
    if (twinTables.clipTwins.isEmpty())
        return id;
    const auto it = twinTables.clipTwins.constFind(twins::twinKey(clip.patternId, clip.id));
    return it != twinTables.clipTwins.cend() && it->source == id && it->twin > 0 ? it->twin : id;
}
