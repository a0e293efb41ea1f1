// The window's side of the instrument twins: a view of its pattern clips, the
// instances it clones, parks and removes, and the twin each clip plays.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "ui/mainwindow/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <QDateTime>
#include <QGuiApplication>

using morvellan::ClipData;

namespace {

// Builds a plain description of each pattern clip on the timeline and gives it, with a set of
// callbacks for cloning, removing and bypassing instruments, to the reconcile step that decides
// which clip plays which copy. The results stay in twinTables, which patternFxTwinFor later reads
// to translate an instrument id into its twin for one clip. Instruments that no longer exist in
// the engine are left out of the description, so a clip may have the instrument 0.
std::int32_t liveInstrument(const MainWindow& w, const ClipData& clip)
{
    if (clip.followsTrack)
        return w.findClipInstrument(clip);
    return clip.pluginId > 0 && engine::pluginExists(clip.pluginId) ? clip.pluginId : 0;
}

} // namespace

// Brings the twins in line with the clips now on the timeline. The work is done by
// twins::reconcile; this method supplies its input and reports sources that could not be copied.
void MainWindow::reconcilePatternFxTwins()
{
    // Cloning, removing and syncing the timeline can lead back here. The flag makes such a nested
    // call return at once, so the tables are not changed in the middle of a pass.
    if (!timeline || !m_pluginController || reconcilingTwins)
        return;
    reconcilingTwins = true;
    QList<twins::ClipView> clips;
    clips.reserve(timeline->clips.size());
    for (const ClipData* clip : std::as_const(timeline->clips)) {
        if (!clip || clip->kind != QLatin1String("pattern"))
            continue;
        twins::ClipView v;
        v.key = twins::twinKey(clip->patternId, clip->id);
        // A clip without a mixer channel of its own, marked by a negative value, counts as playing
        // on its track's channel.
        v.channel = clip->targetMixerChannel >= 0 ? clip->targetMixerChannel : clip->trackIndex;
        v.start = clip->timelinePositionSeconds;
        v.end = v.start + std::max(0.0, clip->clipLengthSeconds);
        v.instrument = liveInstrument(*this, *clip);
        // Each living instrument used by single notes is listed once, in the order of its first
        // note.
        for (const morvellan::Note& n : clip->midiNotes)
            if (n.pluginId > 0 && !v.noteInstruments.contains(n.pluginId) && engine::pluginExists(n.pluginId))
                v.noteInstruments << n.pluginId;
        // Keeps the smallest adopted id among the matching events, with 0 meaning none found yet:
        // ids 9, 5 and 7 leave 5.
        if (!adoptedPluginIds.isEmpty())
            for (const morvellan::MidiCcPoint& e : clip->midiEvents)
                if (e.param == -2 && e.pluginId > 0 && adoptedPluginIds.contains(e.pluginId)
                    && (v.lowestEffect == 0 || e.pluginId < v.lowestEffect))
                    v.lowestEffect = e.pluginId;
        clips.append(v);
    }

    twins::Host host;
    host.alive = [](std::int32_t id) { return engine::pluginExists(id); };
    host.reported = [](std::int32_t id) { return engine::pluginExists(id); };
    MixerView* mixer = mixerViewWidget.data();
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
    host.bypass = [mixer](std::int32_t id, bool on) {
        if (mixer && mixer->bypassInEngine)
            mixer->bypassInEngine(id, on);
    };
    // The clock and the hold-back test can be replaced; otherwise system time is used, and a
    // pressed mouse button asks the pass to hold back.
    host.now = twinClock ? twinClock : [] { return QDateTime::currentMSecsSinceEpoch(); };
    host.statesWaiting = !m_pluginController->hasNoPendingStates();
    host.holdBack = twinHoldBack ? twinHoldBack() : QGuiApplication::mouseButtons() != Qt::NoButton;

    const twins::Outcome outcome = twins::reconcile(clips, {}, twinTables, host);
    // A failed copy is said once; its tag is not tried again until the next project load.
    QStringList failed;
    // Two sources with the same display name are mentioned once in the message.
    for (std::int32_t source : outcome.failedSources) {
        const QString name = pluginui::instanceDisplayName(source);
        if (!failed.contains(name))
            failed << name;
    }
    if (!failed.isEmpty())
        flashStatus(QStringLiteral("Could not make a copy of %1 for its patterns - they play through it instead")
                        .arg(failed.join(QStringLiteral(", "))));
    if (outcome.linksChanged)
        timeline->syncFromModel();
    // Cleared only after the timeline sync, so a call caused by that sync is ignored too.
    reconcilingTwins = false;
}

std::int32_t MainWindow::patternFxTwinFor(const ClipData& clip, std::int32_t id) const
{
    if (twinTables.clipTwins.isEmpty())
        return id;
    const auto it = twinTables.clipTwins.constFind(twins::twinKey(clip.patternId, clip.id));
    // The entry must have been made for this very instrument. With source 12 and twin 40, id 12
    // gives 40 while id 15 comes back unchanged, as does 12 when the twin is 0.
    return it != twinTables.clipTwins.cend() && it->source == id && it->twin > 0 ? it->twin : id;
}
