// The window's slot machinery: the timeline's rows and clips, the mixer's
// strips and the engine's plug-ins behind one host; adding a track into a
// free slot and deleting tracks as undo steps.
#include "ui/mainwindow/MainWindow.h"

#include "engine/graph/PluginBackend.h"
#include "model/MarkerState.h"
#include "model/PatternLibrary.h"
#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/PluginStateEntries.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/plugins/PluginOutputTargets.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/tracks/TimelineTrackHost.h"
#include "ui/mainwindow/tracks/TrackCommands.h"
#include "ui/mainwindow/tracks/TrackMenu.h"
#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mixer/MixerView.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include <memory>

namespace {

const char* const kSlotsName = "morvellanTrackSlots";

void wireDuplication(MainWindow* w, TimelineTrackHost& host);
void wireReferences(MainWindow* w, TimelineTrackHost::ReferenceHooks& hooks);

class WindowSlots : public QObject
{
public:
    WindowSlots(MainWindow* w)
        : QObject(w)
        , host(w->timeline.data())
        , slots_(host)
    {
        setObjectName(QString::fromLatin1(kSlotsName));
        wire(w);
        wireDuplication(w, host);
        wireReferences(w, host.referenceHooks);
    }

    TimelineTrackHost host;
    TrackSlots slots_;
    int lastColourIndex = -1;

private:
    void wire(MainWindow* w);
};

MixerView* mixerOf(MainWindow* w) { return w->mixerViewWidget.data(); }

QList<TrackSlotHost::ParamRange> inHouseRanges(std::int32_t id)
{
    auto& host = morvellan::plugins::InHousePluginHost::instance();
    QList<TrackSlotHost::ParamRange> out;
    const std::int32_t n = host.parameterCount(id);
    for (std::int32_t i = 0; i < n; ++i) {
        morvellan::mvp::ParameterInfo info {};
        if (host.parameterInfo(id, i, info))
            out.append({ info.id, double(info.min), double(info.max) });
    }
    return out;
}

void WindowSlots::wire(MainWindow* w)
{
    host.stripTotal = [w] { return mixerOf(w) ? mixerOf(w)->countTrackStrips() : 0; };
    host.readStrip = [w](int t) {
        TrackSlotHost::StripInfo info;
        if (MixerView* m = mixerOf(w)) {
            const MixerStripState s = m->stripState(t);
            info.kind = s.kind;
            info.instrument = s.pluginId;
            info.inserts = s.insertIdList();
            info.sends = s.sends;
            info.mainOutput = s.mainOutput;
        }
        return info;
    };
    host.writeSends = [w](int t, const QList<morvellan::SendState>& sends, bool main) {
        MixerView* m = mixerOf(w);
        if (!m)
            return;
        MixerStripState s = m->stripState(t);
        if (s.trackId < 0)
            return;
        s.sends = sends;
        s.mainOutput = main;
        m->restoreStrip(t, s);
    };
    host.save = [w](int t) { return mixerOf(w) ? std::any(mixerOf(w)->stripState(t)) : std::any(); };
    host.restore = [w](int t, const std::any& saved) {
        MixerView* m = mixerOf(w);
        const auto* s = std::any_cast<MixerStripState>(&saved);
        if (!m || !s)
            return;
        m->restoreStrip(t, *s);
        m->setStripMuteSolo(t, s->muted, s->soloed);
        if (t >= 0 && t < w->trackHeaders.size() && w->trackHeaders[t]) {
            w->trackHeaders[t]->setMuted(s->muted);
            w->trackHeaders[t]->setSoloed(s->soloed);
        }
    };
    host.reset = [w](int t) {
        MixerView* m = mixerOf(w);
        if (!m || t < 0)
            return;
        MixerStripState fresh;
        fresh.trackId = t;
        fresh.name = QStringLiteral("Track %1").arg(t + 1);
        m->restoreStrip(t, fresh);
        m->setStripMuteSolo(t, false, false);
        w->armedTracks.remove(t);
        if (t < w->trackHeaders.size() && w->trackHeaders[t]) {
            w->trackHeaders[t]->setMuted(false);
            w->trackHeaders[t]->setSoloed(false);
            w->trackHeaders[t]->setArmed(false);
        }
    };
    host.plugins = [] {
        QList<std::int32_t> ids;
        for (const auto& entry : listEnginePlugins())
            ids.append(entry.first);
        return ids;
    };
    // In-house plug-ins: plain values over each parameter's own range.
    host.inHouse = [](std::int32_t id) { return engine::isInHousePluginId(id); };
    host.ranges = [](std::int32_t id) { return inHouseRanges(id); };
    host.readParam = [](std::int32_t id, std::int32_t p) {
        for (const TrackSlotHost::ParamRange& r : inHouseRanges(id))
            if (r.id == p && r.max > r.min)
                return (morvellan::plugins::InHousePluginHost::instance().getParameter(id, p) - r.min) / (r.max - r.min);
        return 0.0;
    };
    host.writeParam = [](std::int32_t id, std::int32_t p, double v) {
        for (const TrackSlotHost::ParamRange& r : inHouseRanges(id))
            if (r.id == p)
                morvellan::plugins::InHousePluginHost::instance().setParameter(id, p, float(r.min + (r.max - r.min) * v));
    };
    host.sidechainOf = [](std::int32_t id) { return engine::pluginSidechainChannel(id); };
    host.targetsOf = [](std::int32_t id) {
        std::int32_t buffer[31];
        const int n = engine::pluginOutputTargets(id, buffer, 31);
        QList<int> out;
        for (int i = 0; i < n; ++i)
            out.append(buffer[i]);
        return out;
    };
    host.applyOutputs = [](std::int32_t id, int sidechain, const QList<int>& targets) {
        if (engine::pluginSidechainChannel(id) != sidechain)
            engine::setPluginSidechain(id, sidechain);
        sendPluginOutputTargets(id, targets);
    };
    host.bypass = [w](std::int32_t id, bool on) {
        if (MixerView* m = mixerOf(w); m && m->bypassInEngine)
            m->bypassInEngine(id, on);
    };
    host.unload = [](std::int32_t id) { engine::removePlugin(id); };
    host.playsPattern = [w](std::int32_t id) {
        for (const auto& [key, entry] : w->patterns) {
            if (entry.pluginId == id)
                return true;
            for (const morvellan::Note& note : entry.notes)
                if (note.pluginId == id)
                    return true;
        }
        return false;
    };
    host.nameOf = [](std::int32_t id) { return pluginui::instanceNames().value(id); };
    host.setName = [](std::int32_t id, const QString& name) {
        if (id <= 0)
            return;
        if (name.trimmed().isEmpty())
            pluginui::instanceNames().remove(id);
        else
            pluginui::instanceNames().insert(id, name.trimmed());
    };
    host.addBlank = [w] {
        TimelineView* view = w->timeline.data();
        if (!view)
            return false;
        const int index = view->tree.count();
        view->setTrackCount(index + 1);
        if (view->tree.count() <= index)
            return false;
        if (view->rowCount() <= index)
            view->setRowCount(index + 1);
        if (index >= w->trackHeaders.size() || !w->trackHeaders[index])
            w->addTrackHeaderRow(index, QStringLiteral("Track %1").arg(index + 1));
        if (MixerView* m = mixerOf(w); m && m->countTrackStrips() <= index)
            m->addTrackStrip();
        return true;
    };
    host.nameTrack = [w](int t, const QString& name) {
        if (t < w->trackColors.size())
            w->trackColors[t] = QColor();
        w->trackMonitoring.remove(t);
        if (t < w->trackHeaders.size() && w->trackHeaders[t])
            w->trackHeaders[t]->modelName.clear();
        w->renameTrack(t, name);
    };
}

/** The chain with each plug-in replaced by its clone; slots without one go, racks stay. */
void remapInserts(QList<MixerInsert>& inserts, const QHash<std::int32_t, std::int32_t>& clones)
{
    for (qsizetype i = inserts.size() - 1; i >= 0; --i) {
        MixerInsert& slot = inserts[i];
        if (slot.rack) {
            auto rack = std::make_shared<MixerRack>(*slot.rack);
            for (MixerRackChain& chain : rack->chains)
                remapInserts(chain.inserts, clones);
            slot.rack = rack;
            continue;
        }
        if (slot.pluginId <= 0)
            continue;
        const std::int32_t clone = clones.value(slot.pluginId, 0);
        if (clone > 0)
            slot.pluginId = clone;
        else
            inserts.removeAt(i);
    }
}

std::int32_t mapped(const QHash<std::int32_t, std::int32_t>& clones, std::int32_t id)
{
    const std::int32_t clone = clones.value(id, 0);
    return clone > 0 ? clone : id;
}

void wirePatternCopies(MainWindow* w, TimelineTrackHost::PatternHooks& p)
{
    p.ensureIds = [w] { w->ensurePatternIds(); };
    p.instrumentsOf = [w](const morvellan::ClipData& clip) {
        QList<std::int32_t> out;
        if (const std::int32_t own = w->patternInstrumentId(clip); own > 0)
            out.append(own);
        for (const morvellan::Note& n : clip.midiNotes)
            if (n.pluginId > 0 && !out.contains(n.pluginId))
                out.append(n.pluginId);
        return out;
    };
    p.hostTrack = [w](std::int32_t id) { return mixerOf(w) ? mixerOf(w)->trackForInstrument(id) : -1; };
    p.exists = [w](const QString& id) { return w->patternBook.find(id) != nullptr; };
    p.effectsOf = [w](const QString& id) {
        QList<std::int32_t> out;
        if (const morvellan::PatternLibraryEntry* e = w->patternBook.find(id))
            for (const morvellan::MidiCcPoint& point : e->controllerPoints)
                if (point.param == -2 && point.pluginId > 0 && w->adoptedPluginIds.contains(point.pluginId)
                    && !out.contains(point.pluginId))
                    out.append(point.pluginId);
        return out;
    };
    p.adopt = [w](std::int32_t id) { w->adoptPlugin(id); };
    p.copy = [w](const QString& id, const QHash<std::int32_t, std::int32_t>& clones, const QHash<int, int>& tracks) {
        const morvellan::PatternLibraryEntry* found = w->patternBook.find(id);
        if (!found)
            return QString();
        const morvellan::PatternLibraryEntry source = *found;
        const QColor preview = w->patternPreview(id).colour;
        const QString newId = w->createPattern(preview.isValid() ? preview : QColor(), id);
        auto it = w->patterns.find(newId);
        if (newId.isEmpty() || it == w->patterns.end())
            return QString();
        morvellan::PatternLibraryEntry entry = source;
        entry.id = newId;
        entry.name = morvellan::uniqueCopyName(source.name, newId, w->patterns);
        entry.color = it->second.color;
        entry.pluginId = mapped(clones, entry.pluginId);
        for (morvellan::Note& n : entry.notes)
            n.pluginId = mapped(clones, n.pluginId);
        for (morvellan::MidiCcPoint& point : entry.controllerPoints)
            point.pluginId = mapped(clones, point.pluginId);
        for (morvellan::PatternStepLane& lane : entry.stepLanes)
            lane.mixerChannel = tracks.value(lane.mixerChannel, lane.mixerChannel);
        it->second = entry;
        if (const auto made = w->patternInstruments.constFind(id); made != w->patternInstruments.cend())
            w->patternInstruments.insert(newId, made.value());
        return newId;
    };
    p.play = [w](morvellan::ClipData& clip, const QString& id) {
        const morvellan::PatternLibraryEntry* e = w->patternBook.find(id);
        if (!e)
            return;
        clip.patternId = id;
        clip.name = e->name;
        clip.pluginId = e->pluginId;
        clip.midiNotes = QList<morvellan::Note>(e->notes.begin(), e->notes.end());
        clip.midiEvents = QList<morvellan::MidiCcPoint>(e->controllerPoints.begin(), e->controllerPoints.end());
        clip.stepLanes = QList<morvellan::PatternStepLane>(e->stepLanes.begin(), e->stepLanes.end());
    };
    p.save = [w](const QString& id) {
        const morvellan::PatternLibraryEntry* e = w->patternBook.find(id);
        return e ? std::any(*e) : std::any();
    };
    p.restore = [w](const std::any& saved) {
        if (const auto* e = std::any_cast<morvellan::PatternLibraryEntry>(&saved))
            w->restorePattern(*e);
    };
    p.removeIfUnused = [w](const QString& id) { w->deletePatternIfUnused(id); };
    p.changed = [w] { w->refreshPatternBin(); };
}

void wireDuplication(MainWindow* w, TimelineTrackHost& host)
{
    host.nameOfTrack = [w](int t) {
        const QString name = w->trackName(t);
        return name.isEmpty() ? QStringLiteral("Track %1").arg(t + 1) : name;
    };
    host.renameTrack = [w](int t, const QString& name) { w->renameTrack(t, name); };
    host.displayName = [](std::int32_t id) {
        const QString name = pluginui::instanceDisplayName(id);
        return name.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : name;
    };
    host.clone = [w](std::int32_t id, const QString& role) { return w->clonePlugin(id, role); };
    host.stripCopy = [w](int source, int copy, bool takeLane, const QHash<std::int32_t, std::int32_t>& clones,
                         const QHash<int, int>& map) {
        MixerView* m = mixerOf(w);
        if (!m)
            return;
        MixerStripState s = m->stripState(source);
        if (s.trackId < 0)
            return;
        s.trackId = copy;
        if (!takeLane)
            s.name += QStringLiteral(" copy");
        remapInserts(s.inserts, clones);
        if (s.kind == 2) {
            const std::int32_t clone = clones.value(s.pluginId, 0);
            if (clone > 0) {
                s.pluginId = clone;
            } else {
                s.kind = 0;
                s.pluginId = 0;
                s.sourcePath.clear();
                s.sourceName.clear();
            }
        }
        for (morvellan::SendState& send : s.sends)
            send.dest = map.value(send.dest, send.dest);
        const bool muted = s.muted, soloed = s.soloed;
        s.muted = s.soloed = false;
        m->restoreStrip(copy, s);
        m->setStripMuteSolo(copy, muted, soloed);
        if (copy < w->trackHeaders.size() && w->trackHeaders[copy]) {
            w->trackHeaders[copy]->setMuted(muted);
            w->trackHeaders[copy]->setSoloed(soloed);
        }
        if (source < w->trackColors.size() && w->trackColors[source].isValid()) {
            while (w->trackColors.size() <= copy)
                w->trackColors.append(QColor());
            w->trackColors[copy] = w->trackColors[source];
            if (copy < w->trackHeaders.size() && w->trackHeaders[copy])
                w->trackHeaders[copy]->setColour(w->trackColors[source]);
        }
        if (w->trackMonitoring.contains(source))
            w->trackMonitoring.insert(copy, w->trackMonitoring.value(source));
    };
    wirePatternCopies(w, host.patternHooks);
}

/** Every step lane of the library, the timeline's clips and the detached pattern clips, under its pattern id. */
void visitStepLanes(MainWindow* w, const std::function<void(const QString&, int, morvellan::PatternStepLane&)>& visit)
{
    for (auto& [id, entry] : w->patterns)
        for (int i = 0; i < int(entry.stepLanes.size()); ++i)
            visit(id, i, entry.stepLanes[i]);
    for (auto& [id, entry] : w->patternLibrary)
        for (int i = 0; i < int(entry.stepLanes.size()); ++i)
            visit(id, i, entry.stepLanes[i]);
    QList<morvellan::ClipData*> clips = w->detachedPatternClipList();
    if (w->timeline)
        clips = w->timeline->clips + clips;
    for (morvellan::ClipData* clip : std::as_const(clips))
        if (clip)
            for (int i = 0; i < clip->stepLanes.size(); ++i)
                visit(clip->patternId, i, clip->stepLanes[i]);
}

bool laneTakenWith(const Automation::Lane& lane, const QSet<int>& tracks)
{
    return tracks.contains(lane.parentTrack)
           || (lane.target.kind != Automation::PluginParam && tracks.contains(lane.target.trackIndex));
}

/** Cuts what one stored arrangement holds on the tracks out of it. */
ArrangementCut cutArrangement(ArrangementEntry& entry, const QSet<int>& tracks)
{
    ArrangementCut cut;
    cut.id = entry.id;
    for (qsizetype i = entry.clips.size() - 1; i >= 0; --i) {
        morvellan::ClipData* clip = entry.clips[i];
        if (clip && tracks.contains(clip->trackIndex)) {
            cut.clips.append(clip);
            entry.clips.removeAt(i);
        }
    }
    for (morvellan::ClipData* clip : std::as_const(entry.clips))
        if (clip && tracks.contains(clip->freezeOfTrack)) {
            cut.freezeRefs.append({ clip, clip->freezeOfTrack });
            clip->freezeOfTrack = -1;
        }
    entry.lanes.removeIf([&](const Automation::Lane& lane) {
        if (!laneTakenWith(lane, tracks))
            return false;
        cut.lanes.append(lane);
        return true;
    });
    entry.storedClips.removeIf([&](const morvellan::ClipState& clip) {
        if (!tracks.contains(clip.trackIndex))
            return false;
        cut.storedClips.append(clip);
        return true;
    });
    entry.storedLanes.removeIf([&](const morvellan::AutomationLaneState& lane) {
        if (!tracks.contains(lane.parentTrack))
            return false;
        cut.storedLanes.append(lane);
        return true;
    });
    for (auto it = entry.compSegments.begin(); it != entry.compSegments.end();) {
        if (tracks.contains(it.key())) {
            cut.compSegments.insert(it.key(), it.value());
            it = entry.compSegments.erase(it);
        } else {
            ++it;
        }
    }
    return cut;
}

/** A cut whose arrangement is shown now goes onto the timeline. */
void putCutOnTimeline(MainWindow* w, const ArrangementCut& cut)
{
    TimelineView* view = w->timeline.data();
    view->beginClipBatch();
    for (morvellan::ClipData* clip : cut.clips)
        view->addClipItem(clip, true);
    for (const morvellan::ClipState& state : cut.storedClips) {
        morvellan::ClipData data = clipDataFromState(state);
        data.id = 0;
        view->createClipFromData(data, true);
    }
    view->endClipBatch();
    for (Automation::Lane lane : cut.lanes)
        if (!view->addAutomationLaneWithId(lane)) {
            lane.laneId = 0;
            view->addAutomationLane(lane);
        }
    for (const morvellan::AutomationLaneState& state : cut.storedLanes)
        view->addAutomationLane(arrangements::laneFromState(state));
    for (auto it = cut.compSegments.cbegin(); it != cut.compSegments.cend(); ++it) {
        CompSegments segments;
        for (const morvellan::CompSegmentState& s : it.value())
            segments.append({ s.start, s.end, s.take });
        normalizeCompSegments(segments);
        view->setCompRanges(it.key(), segments);
    }
}

void wireReferences(MainWindow* w, TimelineTrackHost::ReferenceHooks& hooks)
{
    hooks.detachSteps = [w](const QSet<int>& tracks) {
        QList<trackrefs::StepLane> out;
        QSet<QPair<QString, int>> seen;
        visitStepLanes(w, [&](const QString& pattern, int index, morvellan::PatternStepLane& lane) {
            if (!tracks.contains(lane.mixerChannel))
                return;
            if (!seen.contains({ pattern, index })) {
                seen.insert({ pattern, index });
                out.append({ pattern, index, lane.mixerChannel });
            }
            lane.mixerChannel = -1;
        });
        if (!out.isEmpty())
            if (StepSequencerPanel* panel = stepseqwin::panelOf(*w))
                for (int t : tracks)
                    panel->detachTrack(t);
        return out;
    };
    hooks.restoreSteps = [w](const QList<trackrefs::StepLane>& refs) {
        QHash<QPair<QString, int>, int> channels;
        for (const trackrefs::StepLane& ref : refs)
            channels.insert({ ref.pattern, ref.lane }, ref.channel);
        // Only lanes the take sent direct: a lane routed elsewhere since keeps its channel.
        visitStepLanes(w, [&](const QString& pattern, int index, morvellan::PatternStepLane& lane) {
            if (lane.mixerChannel == -1)
                lane.mixerChannel = channels.value({ pattern, index }, -1);
        });
        StepSequencerPanel* panel = stepseqwin::panelOf(*w);
        if (morvellan::ClipData* clip = patternclips::activeClip(*w); panel && clip)
            panel->rebuildLanes(clip->stepLanes);
    };
    hooks.detachPads = [w](const QSet<int>& tracks) {
        QList<trackrefs::PadOutput> out;
        PadSamplerPanel* pads = w->padSamplerPanel.data();
        if (!pads)
            return out;
        const QSignalBlocker quiet(pads);
        for (int i = 0; i < pads->padSlots().size(); ++i) {
            const int track = pads->padSlots()[i].params.outChannel;
            if (!tracks.contains(track))
                continue;
            out.append({ i, track });
            pads->setPadOutput(i, -1);
        }
        return out;
    };
    hooks.restorePads = [w](const QList<trackrefs::PadOutput>& outputs) {
        PadSamplerPanel* pads = w->padSamplerPanel.data();
        if (!pads)
            return;
        const QSignalBlocker quiet(pads);
        for (const trackrefs::PadOutput& o : outputs)
            pads->setPadOutput(o.pad, o.track);
    };
    hooks.cut = [w](const QSet<int>& tracks) {
        QList<ArrangementCut> out;
        for (int i = 0; i < w->arrangements.size(); ++i) {
            if (i == w->currentArrangement)
                continue;
            ArrangementCut cut = cutArrangement(w->arrangements[i], tracks);
            if (!cut.isEmpty())
                out.append(cut);
        }
        return out;
    };
    hooks.putCuts = [w](const QList<ArrangementCut>& cuts) {
        QList<morvellan::ClipData*> orphans;
        for (const ArrangementCut& cut : cuts) {
            const int index = w->arrangementIndex(cut.id);
            if (index < 0) {
                orphans += cut.clips;
                continue;
            }
            if (index == w->currentArrangement && w->timeline) {
                putCutOnTimeline(w, cut);
            } else {
                ArrangementEntry& entry = w->arrangements[index];
                entry.clips += cut.clips;
                entry.lanes += cut.lanes;
                entry.storedClips += cut.storedClips;
                entry.storedLanes += cut.storedLanes;
                for (auto it = cut.compSegments.cbegin(); it != cut.compSegments.cend(); ++it)
                    entry.compSegments.insert(it.key(), it.value());
            }
            // Only clips still held somewhere take their frozen track back.
            const ArrangementEntry& entry = w->arrangements[index];
            for (const ArrangementCut::FreezeRef& ref : cut.freezeRefs)
                if (entry.clips.contains(ref.clip) || (w->timeline && w->timeline->clips.contains(ref.clip)))
                    ref.clip->freezeOfTrack = ref.track;
        }
        for (morvellan::ClipData* clip : std::as_const(orphans))
            w->releaseArrangementClip(clip);
    };
    hooks.freeCuts = [w](const QList<ArrangementCut>& cuts) {
        for (const ArrangementCut& cut : cuts)
            for (morvellan::ClipData* clip : cut.clips)
                w->releaseArrangementClip(clip);
    };
}

WindowSlots* slotsOf(MainWindow& w)
{
    if (!w.timeline)
        return nullptr;
    auto* found = w.findChild<WindowSlots*>(QString::fromLatin1(kSlotsName), Qt::FindDirectChildrenOnly);
    if (!found)
        return new WindowSlots(&w);
    if (found->host.view() != w.timeline.data()) {
        // Another timeline: what the slots held belonged to the one before.
        found->host.setView(w.timeline.data());
        found->slots_.forgetParkedPlugins();
    }
    return found;
}

} // namespace

std::int32_t MainWindow::clonePlugin(std::int32_t id, const QString& role)
{
    if (clonePluginInstance)
        return clonePluginInstance(id, role);
    commitPluginStateChange(id);
    morvellan::PluginState record;
    if (!capturePluginState(id, record))
        return -1;
    record.role = role;
    record.mixerChannel = record.slotIndex = record.rackChain = record.rackSlot = -1;
    record.tabOpen = record.tabActive = false;
    record.outputRoutes.clear(); // the copy's strip hosts the clone, not the source's routes
    return loadProjectPlugin(record);
}

TrackSlots* windowTrackSlots(MainWindow& window)
{
    WindowSlots* s = slotsOf(window);
    return s ? &s->slots_ : nullptr;
}

void refreshAddTrackButton(MainWindow& window)
{
    TrackSlots* trackSlots = windowTrackSlots(window);
    updateAddTrackButton(window.addTrackButton, !trackSlots || trackSlots->canAddTrack());
}

void ensureWindowTrackColor(MainWindow& window, int track)
{
    WindowSlots* s = slotsOf(window);
    QList<QColor>& colours = window.trackColors;
    if (!s || track < 0 || track >= colours.size() || colours[track].isValid())
        return;
    const QList<QColor>& palette = markers::paletteColors();
    QColor before;
    for (int t = track - 1; t >= 0 && !before.isValid(); --t)
        before = colours[t];
    QColor colour = trackcolours::after(before, s->lastColourIndex, palette);
    if (!colour.isValid())
        colour = trackcolours::next(s->lastColourIndex, palette, QRandomGenerator::global()->generate());
    if (!colour.isValid())
        return;
    colours[track] = colour;
    if (track < window.trackHeaders.size() && window.trackHeaders[track])
        window.trackHeaders[track]->setColour(colour);
    if (window.timeline)
        window.timeline->setTrackColour(track, colour);
    window.markProjectModified();
}

void forgetWindowTrackSlots(MainWindow& window)
{
    auto* found = window.findChild<WindowSlots*>(QString::fromLatin1(kSlotsName), Qt::FindDirectChildrenOnly);
    if (!found)
        return;
    found->slots_.forgetParkedPlugins();
    found->lastColourIndex = -1;
}

void setWindowColourCursor(MainWindow& window, int paletteIndex)
{
    if (WindowSlots* s = slotsOf(window))
        s->lastColourIndex = paletteIndex;
}

int windowColourCursor(MainWindow& window)
{
    WindowSlots* s = slotsOf(window);
    return s ? s->lastColourIndex : -1;
}

int addWindowTrack(MainWindow& window)
{
    TrackSlots* trackSlots = windowTrackSlots(window);
    if (!trackSlots)
        return -1;
    const int track = trackSlots->addTrack();
    if (track >= 0) {
        ensureWindowTrackColor(window, track);
        window.scheduleLayoutRefresh();
        window.markProjectModified();
    }
    refreshAddTrackButton(window);
    return track;
}

namespace {

bool windowRecording(const MainWindow& w) { return w.recordingAudio || w.midiRecording || w.midiArmed; }
bool windowLoading(const MainWindow& w) { return w.pendingRestore != nullptr || w.overlayWaiting; }

// Shows a delete's or duplicate's message and refreshes after a pushed step.
void finishTrackEdit(MainWindow& window, bool done, const QString& status)
{
    if (!status.isEmpty())
        window.flashStatus(status);
    if (done) {
        window.scheduleLayoutRefresh();
        window.markProjectModified();
    }
    refreshAddTrackButton(window);
}

} // namespace

bool deleteWindowTracks(MainWindow& window, const QList<int>& tracks)
{
    WindowSlots* s = slotsOf(window);
    if (!s || !window.mixerViewWidget)
        return false;
    TrackDeleteRequest request;
    request.tracks = tracks;
    request.recording = windowRecording(window);
    request.loading = windowLoading(window);
    request.headerName = [&window](int t) { return window.trackName(t); };
    request.pluginName = [](std::int32_t id) { return pluginui::instanceDisplayName(id); };
    request.commitPluginEdits = [&window](int t) {
        MixerView* m = window.mixerViewWidget.data();
        if (!m)
            return;
        const MixerStripState strip = m->stripState(t);
        for (std::int32_t id : strip.insertIdList())
            if (id > 0)
                window.commitPluginStateChange(id);
        if (strip.pluginId > 0)
            window.commitPluginStateChange(strip.pluginId);
    };
    QString status;
    const bool done = deleteTracks(&window, s->slots_, s->host, window.undoStack, request, status);
    finishTrackEdit(window, done, status);
    return done;
}

bool duplicateWindowTracks(MainWindow& window, const QList<int>& tracks)
{
    WindowSlots* s = slotsOf(window);
    if (!s || !window.mixerViewWidget)
        return false;
    TrackDuplicateRequest request;
    request.tracks = tracks;
    request.recording = windowRecording(window);
    request.loading = windowLoading(window);
    QString status;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = duplicateTracks(&window, s->slots_, s->host, window.undoStack, request, status);
    QGuiApplication::restoreOverrideCursor();
    if (done)
        window.applyFreezeState();
    finishTrackEdit(window, done, status);
    return done;
}

namespace {

trackedits::Recorder windowRecorder(MainWindow& w)
{
    trackedits::Recorder r;
    r.window = &w;
    r.stack = w.undoStack;
    r.loading = windowLoading(w);
    r.hasMixer = !w.mixerViewWidget.isNull();
    MainWindow* window = &w;
    r.stripName = [window](int t) { return window->mixerViewWidget ? window->mixerViewWidget->trackName(t) : QString(); };
    r.applyToggle = [window](int t, bool solo, bool on) {
        MixerView* m = window->mixerViewWidget.data();
        bool muted = m ? m->isStripMuted(t) : false;
        bool soloed = m ? m->isStripSoloed(t) : false;
        (solo ? soloed : muted) = on;
        if (m)
            m->setStripMuteSolo(t, muted, soloed);
        if (t >= 0 && t < window->trackHeaders.size() && window->trackHeaders[t]) {
            window->trackHeaders[t]->setMuted(muted);
            window->trackHeaders[t]->setSoloed(soloed);
        }
        window->publishSequencerSnapshot();
    };
    r.setParam = [window](int channel, int kind, float value) {
        MixerView* m = window->mixerViewWidget.data();
        if (!m)
            return;
        if (kind == 0)
            m->setStripVolume(channel < 0 ? kMasterTrackId : channel, value);
        else if (kind == 1)
            m->setStripPan(channel < 0 ? kMasterTrackId : channel, value);
        else if (kind == 2)
            m->setStripWidth(channel < 0 ? kMasterTrackId : channel, value);
        window->markProjectModified();
    };
    r.markDirty = [window] { window->markProjectModified(); };
    return r;
}

} // namespace

bool noteWindowMuteSoloEdit(MainWindow& window, int track, bool solo, bool on)
{
    return trackedits::noteMuteSoloEdit(windowRecorder(window), track, solo, on);
}

bool recordWindowMixerParamEdit(MainWindow& window, int channel, int param, float before, float after, qulonglong gesture)
{
    return trackedits::recordMixerParamEdit(windowRecorder(window), channel, param, before, after, gesture);
}
