// The clip registry of the timeline view: clips entering and leaving, ids,
// batches, the engine's clip list, clip-bound automation and retiming.
#include "ui/timeline/TimelineView.h"

#include "engine/clips/ArrangementClip.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The added one lets starts at zero compare well, where a purely relative test would fail on the
// smallest rounding error.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }

const morvellan::Pcm16Buffer& playedBuffer(const morvellan::ClipData& clip)
{
    // Processed audio takes precedence, and the source is used while there is none. The reference
    // points into the clip and lives no longer than it does.
    return clip.playingAudio.samples().empty() ? clip.sourceAudio : clip.playingAudio;
}

bool holdsAudio(const morvellan::ClipData& clip)
{
    // Tests the buffer that would really play, so a clip without samples, channels or rate stays
    // out of the engine.
    return !playedBuffer(clip).samples().empty() && clip.channels > 0 && clip.sampleRate > 0;
}

std::shared_ptr<const engine::ClipLevelKnots> engineKnots(const morvellan::ClipData& clip)
{
    const cliplevel::Knots knots = clip.levelKnots();
    // Null stands for no level curve, whether the clip has no knots or an empty list.
    if (!knots || knots->empty())
        return nullptr;
    // The engine gets its own copy, so later edits of the clip's knots can't change what it is
    // reading.
    auto out = std::make_shared<engine::ClipLevelKnots>();
    out->reserve(knots->size());
    for (const cliplevel::Knot& k : *knots)
        out->push_back({ k.frame, k.gain });
    return out;
}

engine::ClipSettings engineSettings(const AudioClipParams& p)
{
    engine::ClipSettings s;
    s.fadeInSeconds = p.fadeIn;
    s.fadeOutSeconds = p.fadeOut;
    s.fadeInKind = p.fadeInCurve;
    s.fadeOutKind = p.fadeOutCurve;
    s.fadeInBend = p.fadeInBend;
    s.fadeOutBend = p.fadeOutBend;
    s.gain = p.gain;
    return s;
}

bool isPatternKind(const morvellan::ClipData& clip) { return clip.kind == QLatin1String("pattern"); }

} // namespace

namespace timelinehooks {
std::function<bool(int)>& listens()
{
    // A static inside the function is built on first use, so hooks can be set during start-up in
    // any order. The reference lets callers install the function through it.
    static std::function<bool(int)> f;
    return f;
}
std::function<void(const QString&, int, const QVariantMap&)>& run()
{
    static std::function<void(const QString&, int, const QVariantMap&)> f;
    return f;
}
} // namespace timelinehooks

AudioClipParams audioClipParams(const morvellan::ClipData& clip)
{
    AudioClipParams p;
    p.fadeIn = clip.fadeInSeconds;
    p.fadeOut = clip.fadeOutSeconds;
    p.fadeInCurve = clip.fadeInCurve;
    p.fadeOutCurve = clip.fadeOutCurve;
    p.fadeInBend = static_cast<float>(clip.fadeInBend);
    p.fadeOutBend = static_cast<float>(clip.fadeOutBend);
    // Cuts reach the engine as well as boosts.
    double gain = 1.0;
    // Decibels become a factor: +6 dB gives 10^0.3, about 2.0. Values that are not finite, or
    // practically zero, leave the gain at exactly 1.
    if (std::isfinite(clip.gainDb) && std::abs(clip.gainDb) > 1e-6)
        gain = std::pow(10.0, std::clamp(clip.gainDb, -144.0, 36.0) / 20.0);
    const float level = playedBuffer(clip).scale;
    // The buffer's scale is multiplied in, with a ceiling of 64. A boost of 36 dB is about 63.1,
    // so with a scale of 2 the result is capped instead of reaching 126.
    if (level != 1.0f && std::isfinite(level))
        gain = std::min(gain * level, 64.0);
    p.gain = static_cast<float>(gain);
    return p;
}

void normalizeCompSegments(CompSegments& segments)
{
    constexpr double kTiny = 0.001;
    CompSegments kept = segments;
    // Segments without a take and those of a millisecond or less go before sorting, so they can't
    // cut a neighbour short.
    kept.removeIf([](const CompSegment& s) { return s.take < 0 || s.end - s.start <= kTiny; });
    // Stable, so of two segments with the same start the later one in the list wins. The cut below
    // drops all of the earlier segment from there on: a tail beyond the later one is kept only if
    // it is already a segment of its own, as assignCompRange makes it.
    std::stable_sort(kept.begin(), kept.end(), [](const CompSegment& a, const CompSegment& b) { return a.start < b.start; });
    // A later-starting segment wins over the one before it.
    for (qsizetype i = 1; i < kept.size(); ++i)
        if (kept[i].start < kept[i - 1].end - kTiny)
            kept[i - 1].end = kept[i].start;
    CompSegments out;
    for (const CompSegment& s : std::as_const(kept)) {
        // Tested again because the cut may have left a segment with next to no length.
        if (s.take < 0 || s.end - s.start <= kTiny)
            continue;
        // Abutting pieces of the same take become one: take 1 on 0 to 2 and on 2 to 5 gives 0 to
        // 5.
        if (!out.isEmpty() && out.last().take == s.take && std::abs(out.last().end - s.start) <= kTiny)
            out.last().end = std::max(out.last().end, s.end);
        else
            out.append(s);
    }
    segments = out;
}

int TimelineView::assignClipId(morvellan::ClipData* clip)
{
    if (!clip)
        return 0;
    // Zero means no id yet. A clip that brings its own id pushes the counter past it: with the
    // counter at 5, id 12 moves it to 13, so the next new clip can't collide.
    if (clip->id == 0)
        clip->id = m_nextClipId++;
    else if (clip->id >= m_nextClipId)
        m_nextClipId = clip->id + 1;
    return clip->id;
}

std::shared_ptr<const engine::ClipSampleData> TimelineView::engineAudio(const morvellan::ClipData& clip)
{
    const morvellan::Pcm16Buffer& buffer = playedBuffer(clip);
    // Keyed by the shared sample block, so clips cut from the same recording use one engine copy
    // instead of one each.
    const void* key = buffer.pcm.get();
    if (auto found = m_engineAudio.value(key))
        return found;
    auto data = std::make_shared<engine::ClipSampleData>();
    data->samples = buffer.samples();
    data->level = buffer.scale;
    m_engineAudio.insert(key, data);
    return data;
}

void TimelineView::runClipHook(int kind, const morvellan::ClipData& clip)
{
    const auto& listens = timelinehooks::listens();
    // The payload is built only if somebody listens for this kind, which keeps bulk edits cheap.
    if (!listens || !listens(kind) || !timelinehooks::run())
        return;
    QVariantMap payload { { QStringLiteral("uid"), clip.id },
                          { QStringLiteral("track"), clip.trackIndex },
                          { QStringLiteral("name"), clip.name } };
    // Position, length and type go along only when a clip enters; a removal reports just id, track
    // and name.
    if (kind == timelinehooks::ClipAdded) {
        payload.insert(QStringLiteral("startSeconds"), clip.timelinePositionSeconds);
        payload.insert(QStringLiteral("lengthSeconds"), clip.clipLengthSeconds);
        payload.insert(QStringLiteral("pattern"), !clip.patternId.isEmpty());
    }
    timelinehooks::run()(kind == timelinehooks::ClipAdded ? QStringLiteral("clipAdded") : QStringLiteral("clipRemoved"),
                         kind, payload);
}

ClipItem* TimelineView::addClipItem(morvellan::ClipData* clip, bool notifyEngine)
{
    if (!clip)
        return nullptr;
    // The id comes first because the engine and the hook below both report the clip under it.
    assignClipId(clip);
    auto* item = new ClipItem(clip, this);
    // The pointer is registered as given, with no test for duplicates, so a clip must not be added
    // twice.
    clips.append(clip);
    markClipsChanged();
    m_layoutDirty = true;
    m_items.append(item);
    scene()->addItem(item);
    if (m_batchDepth == 0)
        updateEmptyHint(); // a batch settles the hint at its end
    if (m_host) {
        if (clip->kind == QLatin1String("pattern"))
            m_host->notePatternClip(clip);
        m_host->ensureTrackColorForClip(clip);
    }
    // Puts a single clip into the running engine without restaging the whole list. Muted clips and
    // clips without audio are left out, as in stageEngineClips.
    if (notifyEngine && !clip->isMuted && holdsAudio(*clip)) {
        if (engine::addAudioClipWithId(clip->trackIndex, clip->timelinePositionSeconds, engineAudio(*clip), clip->channels,
                                       clip->sampleRate, clip->targetMixerChannel, engineSettings(audioClipParams(*clip)),
                                       morvellan::Clip::pitchRatio(*clip), clip->pan, clip->id, engineKnots(*clip)))
            ++engineCounts.added;
    }
    // Last, so a listener finds the clip fully registered.
    runClipHook(timelinehooks::ClipAdded, *clip);
    return item;
}

ClipItem* TimelineView::createClipFromData(const morvellan::ClipData& source, bool notifyEngine)
{
    // The view works on a heap copy of its own; the source may be temporary.
    auto* clip = new morvellan::ClipData(source);
    // Placeholders of plug-ins still being restored take their real ids.
    auto restore = [this](std::int32_t& id) {
        // A placeholder without a restored plug-in keeps its number, as only a positive answer
        // replaces it. Notes and controller events carry their own plug-in ids and go through the
        // same step.
        if (id >= 1980000000 && id <= 1989999999 && m_host)
            if (const int real = m_host->restoredPluginId(id); real > 0)
                id = real;
    };
    restore(clip->pluginId);
    for (morvellan::Note& note : clip->midiNotes)
        restore(note.pluginId);
    for (morvellan::MidiCcPoint& event : clip->midiEvents)
        restore(event.pluginId);
    assignClipId(clip);
    ClipItem* item = addClipItem(clip, notifyEngine);
    item->syncGeometry();
    // In a batch endClipBatch does this once for all clips.
    if (m_batchDepth == 0 && m_host)
        m_host->refreshZoomLimits();
    return item;
}

ClipItem* TimelineView::clipItemForId(int id) const
{
    // Zero is the unassigned id; searching for it could return any clip that hasn't got one yet.
    if (id == 0)
        return nullptr;
    for (ClipItem* item : m_items)
        if (item->clip && item->clip->id == id)
            return item;
    for (ClipItem* item : m_assetItems)
        if (item->clip && item->clip->id == id)
            return item;
    return nullptr;
}

void TimelineView::markClipsChanged()
{
    // The revision lets others notice a change by comparing numbers, while the stale flag makes
    // contentEndSeconds compute its cached value again.
    ++m_clipsRevision;
    m_contentStale = true;
}

void TimelineView::endClipBatch()
{
    // A surplus call is ignored, so the depth can't go negative.
    if (m_batchDepth <= 0)
        return;
    // Only the outermost batch settles the hint, layout and zoom; inner ones just count down.
    if (--m_batchDepth == 0) {
        updateEmptyHint();
        relayoutClips();
        if (m_host)
            m_host->refreshZoomLimits();
    }
}

void TimelineView::stageEngineClips()
{
    // Everything between this call and commitClipList builds one complete list, so clips absent
    // from it need no removal of their own.
    engine::beginClipListUpdate();
    QHash<const void*, std::shared_ptr<const engine::ClipSampleData>> used;
    int staged = 0;
    for (const morvellan::ClipData* clip : std::as_const(clips)) {
        // Take lanes are left out along with muted and silent clips, so recorded takes are not
        // sent directly from their own lanes.
        if (!clip || clip->isMuted || tree.kind(clip->trackIndex) == TrackTree::TakeLane || !holdsAudio(*clip))
            continue;
        auto data = engineAudio(*clip);
        used.insert(playedBuffer(*clip).pcm.get(), data);
        if (engine::stageArrangementClip(clip->trackIndex, clip->timelinePositionSeconds, data, clip->channels,
                                         clip->sampleRate, clip->targetMixerChannel,
                                         engineSettings(audioClipParams(*clip)), morvellan::Clip::pitchRatio(*clip),
                                         clip->pan, clip->id, engineKnots(*clip)))
            ++staged;
    }
    engine::commitClipList();
    // Only buffers used in this pass stay cached; the view lets go of audio that no staged clip
    // plays any more.
    m_engineAudio = used;
    engineCounts.staged = staged;
    ++engineCounts.commits;
}

void TimelineView::relayoutClips()
{
    markClipsChanged();
    m_layoutDirty = true;
    // Clips may have moved or gone, so the automation bound to them follows before anything is
    // staged.
    syncClipBoundAutomation();
    // Under a changing tempo, a warped clip's audio depends on where it stands. The flag stops a
    // nested call from starting the loop again, and a running group move skips it so that clips
    // aren't rendered at each step.
    if (!m_tempoMap.isConstant() && !m_rerendering && groupMove.size() < 2) {
        m_rerendering = true;
        bool any = false;
        for (ClipItem* item : std::as_const(m_items)) {
            morvellan::ClipData* c = item->clip;
            if (!c || isPatternKind(*c) || !c->warp.on || c->warp.markers.size() < 2)
                continue;
            // An exact comparison: any change of start since the last rendering calls for a new
            // one.
            if (item->renderedStart != c->timelinePositionSeconds) {
                item->refreshContent();
                item->syncGeometry();
                any = true;
            }
        }
        m_rerendering = false;
        if (any)
            emit clipsRerendered();
    }
    // After the re-rendering, so the engine receives the new audio.
    stageEngineClips();
    // The engine may stand anywhere now: the next play seeks.
    timeline::engineSeekMirror() = std::numeric_limits<double>::quiet_NaN();
}

void TimelineView::syncClipBoundAutomation()
{
    // Most of the work below is pointless without bound automation, so this scan ends early when
    // no clip has a source.
    bool bound = false;
    for (const Automation::Lane& lane : std::as_const(automationLanes))
        for (const Automation::Clip& c : lane.clips)
            bound = bound || c.sourceClipUid != 0;
    if (!bound)
        return;
    QHash<int, const morvellan::ClipData*> byId;
    // The first clip with an id wins, as in clipItemForId.
    for (const morvellan::ClipData* clip : std::as_const(clips))
        if (clip && clip->id != 0 && !byId.contains(clip->id))
            byId.insert(clip->id, clip);
    bool changed = false;
    for (Automation::Lane& lane : automationLanes) {
        // Backwards, because removeAt shifts the entries that follow. An automation clip whose
        // source has gone is removed with it.
        for (int i = lane.clips.size() - 1; i >= 0; --i) {
            Automation::Clip& a = lane.clips[i];
            if (a.sourceClipUid == 0)
                continue;
            const morvellan::ClipData* source = byId.value(a.sourceClipUid);
            if (!source) {
                lane.clips.removeAt(i);
                changed = true;
                continue;
            }
            const double ns = source->timelinePositionSeconds, nl = source->clipLengthSeconds;
            if (fuzzyEqual(ns, a.startSeconds) && fuzzyEqual(nl, a.durationSeconds))
                continue;
            // Points keep their relative place in the clip. With the old span at 2 lasting 4 and
            // the new one at 10 lasting 8, a point at 3 lies a quarter in and moves to 12. The old
            // start and duration are needed here, so they are overwritten only afterwards.
            for (Automation::Point& p : a.points)
                p.t = ns + std::clamp((p.t - a.startSeconds) / std::max(a.durationSeconds, 1e-9), 0.0, 1.0) * std::max(nl, 1e-9);
            a.startSeconds = ns;
            a.durationSeconds = nl;
            changed = true;
        }
    }
    if (changed)
        viewport()->update();
}

void TimelineView::clearClips()
{
    m_sweepScene = true;
    QGraphicsScene* s = scene();
    // An item still waiting for the scene's polish is looked for in the scene's
    // whole waiting list as it leaves: polished first, they leave at once.
    QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
    // An item whose own handler may be running (it holds the mouse or the keys, or
    // is being dragged) goes on the next turn; every other one at once.
    const QSet<const QGraphicsItem*> busy { s->mouseGrabberItem(), s->focusItem(), m_activeDrag,
                                            groupLeader.data(), edgeDragClip.data() };
    // The drag pointers are cleared after the busy set was built from them and before any item is
    // destroyed.
    groupMove.clear();
    groupLeader = nullptr;
    m_activeDrag = nullptr;
    edgePartners.clear();
    edgeDragClip = nullptr;
    // Last first: the scene's lists of items shrink from their ends.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        ClipItem* item = *it;
        // Both branches need the item out of the scene and its preview released; only the moment
        // of deletion differs.
        item->releaseVideoPreview();
        s->removeItem(item);
        if (busy.contains(item))
            item->deleteLater();
        else
            delete item;
    }
    m_items.clear();
    // Comp clips are the view's own.
    for (auto it = m_compClips.cbegin(); it != m_compClips.cend(); ++it) {
        // Taken out of the list before being deleted, so clips doesn't keep a dangling pointer.
        clips.removeAll(it.key());
        delete it.key();
    }
    m_compClips.clear();
    // The remaining clips are only forgotten here, not deleted; whoever owns them must hold its
    // own pointers, as takeClips arranges for its caller.
    clips.clear();
    m_comp.clear();
    m_compEditRunning = false;
    m_compOwner = -1;
    m_compBefore.clear();
    markClipsChanged();
    m_layoutDirty = true;
    engine::clearArrangementClips();
    m_engineAudio.clear();
    timeline::engineSeekMirror() = std::numeric_limits<double>::quiet_NaN();
    updateEmptyHint();
    viewport()->update();
}

QList<morvellan::ClipData*> TimelineView::takeClips()
{
    // The list is copied before clearClips empties it, and without the comp clips, since those are
    // deleted there. The caller takes charge of the returned clips.
    QList<morvellan::ClipData*> out = clips;
    out.removeIf([this](const morvellan::ClipData* c) { return m_compClips.contains(c); });
    clearClips();
    return out;
}

void TimelineView::removeClipItem(ClipItem* item)
{
    // Also covers null, unknown items and asset items, for which nothing happens.
    const int index = item ? m_items.indexOf(item) : -1;
    if (index < 0)
        return;
    morvellan::ClipData* clip = item->clip;
    if (m_batchDepth == 0 && uiprefs::current().animatePanels) {
        // The rectangle must be taken while the item is still in the scene. Batches leave no
        // ghosts.
        m_removalGhosts.append({ item->sceneBoundingRect(), 0.0 });
        if (!m_ghostTimer->isActive())
            m_ghostTimer->start();
    }
    // Each pointer to the item held by a running gesture is dropped, so the next mouse move
    // doesn't reach a removed clip.
    if (m_activeDrag == item)
        m_activeDrag = nullptr;
    groupMove.removeIf([item](const GroupMoveEntry& e) { return e.item == item; });
    if (groupLeader == item)
        groupLeader = nullptr;
    edgePartners.removeAll(item);
    if (edgeDragClip == item)
        edgeDragClip = nullptr;
    m_items.removeAt(index);
    clips.removeAll(clip);
    item->releaseVideoPreview();
    scene()->removeItem(item);
    // Deferred, because the removal may have been started from one of the item's own handlers.
    item->deleteLater();
    markClipsChanged();
    m_layoutDirty = true;
    updateEmptyHint();
    if (clip) {
        // The hook reads the clip's data, so it runs before the host is told and may do as it
        // likes with the clip. The view itself doesn't delete it.
        runClipHook(timelinehooks::ClipRemoved, *clip);
        if (m_host)
            m_host->onClipRemoved(clip);
    }
    // Inside a batch the relayout waits for its end.
    if (m_batchDepth == 0)
        relayoutClips();
    if (m_host && m_batchDepth == 0)
        m_host->refreshZoomLimits();
}

void TimelineView::removeClipItems(const QList<ClipItem*>& items)
{
    // A set makes membership cheap, so one pass over the registry is enough however many items
    // leave.
    const QSet<ClipItem*> leaving(items.cbegin(), items.cend());
    QSet<morvellan::ClipData*> leavingClips;
    QList<ClipItem*> removed;
    m_items.removeIf([&](ClipItem* item) {
        if (!leaving.contains(item))
            return false;
        // Only items really registered are collected; strangers and repeats in the argument have
        // no effect.
        removed.append(item);
        if (item->clip)
            leavingClips.insert(item->clip);
        return true;
    });
    if (removed.isEmpty())
        return;
    clips.removeIf([&](morvellan::ClipData* clip) { return leavingClips.contains(clip); });
    if (leaving.contains(m_activeDrag))
        m_activeDrag = nullptr;
    groupMove.removeIf([&](const GroupMoveEntry& e) { return leaving.contains(e.item); });
    if (leaving.contains(groupLeader))
        groupLeader = nullptr;
    edgePartners.removeIf([&](ClipItem* item) { return leaving.contains(item); });
    if (leaving.contains(edgeDragClip))
        edgeDragClip = nullptr;
    // Work started by the hooks or the host counts as part of the batch, and the single relayout
    // comes from endClipBatch, or from an outer batch if one is open.
    ++m_batchDepth;
    for (ClipItem* item : std::as_const(removed)) {
        item->releaseVideoPreview();
        scene()->removeItem(item);
        item->deleteLater();
        if (item->clip) {
            runClipHook(timelinehooks::ClipRemoved, *item->clip);
            if (m_host)
                m_host->onClipRemoved(item->clip);
        }
    }
    markClipsChanged();
    m_layoutDirty = true;
    updateEmptyHint();
    endClipBatch();
}

// An unknown id gives a null item, which removeClipItem ignores.
void TimelineView::removeClipById(int id) { removeClipItem(clipItemForId(id)); }

void TimelineView::addAssetItem(ClipItem* item)
{
    if (!item || m_assetItems.contains(item))
        return;
    // Asset items are kept apart from m_items and their clips don't enter the clip list, so they
    // are neither staged nor counted in the content's end.
    m_assetItems.append(item);
    if (item->scene() != scene())
        scene()->addItem(item);
}

void TimelineView::removeAssetItem(int clipId)
{
    for (int i = 0; i < m_assetItems.size(); ++i)
        if (m_assetItems[i]->clip && m_assetItems[i]->clip->id == clipId) {
            // Taken from the list and deleted at once; the item's destructor also takes it out of
            // the scene.
            delete m_assetItems.takeAt(i);
            return;
        }
}

double TimelineView::contentEndSeconds() const
{
    // The cached end holds until markClipsChanged runs. Code that alters a clip's start or length
    // directly must call it, or relayoutClips, to be seen here.
    if (!m_contentStale)
        return m_contentEnd;
    // The result is -1 when there is no clip to count. Clips with a freezeOfTrack of zero or more
    // don't extend the content.
    double end = -1.0;
    for (const morvellan::ClipData* clip : clips)
        if (clip && clip->freezeOfTrack < 0)
            end = std::max(end, clip->timelinePositionSeconds + clip->clipLengthSeconds);
    m_contentEnd = end;
    m_contentStale = false;
    return end;
}

void TimelineView::retimeToTempoMap(const TempoMap& oldMap, const TempoMap& newMap)
{
    if (oldMap == newMap)
        return;
    // Positions keep their beat, not their second: at a steady 60 bpm, 4 seconds are 4 beats,
    // which at 120 bpm fall on 2 seconds.
    auto map = [&](double t) { return std::max(newMap.secondsAt(oldMap.beatsAt(t)), 0.0); };
    for (morvellan::ClipData* clip : std::as_const(clips)) {
        if (!clip)
            continue;
        clip->timelinePositionSeconds = map(clip->timelinePositionSeconds);
        if (isPatternKind(*clip)) {
            // Four steps make a beat, so 16 steps last 4 beats, or 2 seconds at 120 bpm. Other
            // clips keep their length in seconds and only move.
            const double beats = std::max(clip->patternSteps, 1) / 4.0;
            // The constant case reads m_tempo, which must therefore hold the new tempo before this
            // call. Otherwise the length is measured from the start already mapped above, since
            // the tempo there decides it.
            const double length = newMap.isConstant()
                ? beats * 60.0 / TempoMap::clampBpm(m_tempo)
                : newMap.secondsAt(newMap.beatsAt(clip->timelinePositionSeconds) + beats) - clip->timelinePositionSeconds;
            clip->clipLengthSeconds = std::max(length, 0.001);
        }
    }
    for (Automation::Lane& lane : automationLanes)
        for (Automation::Clip& a : lane.clips) {
            const double start = map(a.startSeconds);
            // Start and end are mapped separately because the tempo may change between them. The
            // old start is still needed for the end, so it is replaced last.
            a.durationSeconds = std::max(map(a.startSeconds + a.durationSeconds) - start, 0.0);
            a.startSeconds = start;
            for (Automation::Point& p : a.points)
                p.t = map(p.t);
        }
    // An empty or reversed loop counts as unset and is left alone; the punch range follows the
    // same rule.
    if (m_loopEnd > m_loopStart)
        setLoopRange(map(m_loopStart), map(m_loopEnd));
    if (m_punchOut > m_punchIn)
        setPunchRange(map(m_punchIn), map(m_punchOut));
    for (auto it = m_comp.begin(); it != m_comp.end(); ++it) {
        for (CompSegment& s : it.value()) {
            s.start = map(s.start);
            s.end = map(s.end);
        }
        // A faster tempo can squeeze segments below a millisecond, and rounding can make them
        // overlap, so the list is tidied again.
        normalizeCompSegments(it.value());
    }
    // Warped audio is rendered for the new tempo before the items are resynchronised and
    // relayoutClips stages it.
    for (ClipItem* item : std::as_const(m_items))
        if (item->clip && !isPatternKind(*item->clip) && item->clip->warp.on && item->clip->warp.markers.size() >= 2)
            item->refreshContent();
    for (ClipItem* item : std::as_const(m_items))
        item->resync();
    // This also refits clip-bound automation: its duration was mapped above, while an audio clip
    // kept its length, and syncClipBoundAutomation brings the two together.
    relayoutClips();
    syncFromModel();
    refreshScene();
    viewport()->update();
}

void TimelineView::setSolidClips(bool on)
{
    if (on == m_solidClips)
        return;
    // The items are told before the flag flips, because a graphics scene must hear of a change of
    // bounds while the old ones still hold.
    for (ClipItem* item : std::as_const(m_items))
        item->aboutToChangeGeometry();
    m_solidClips = on;
    for (ClipItem* item : std::as_const(m_items))
        item->resync();
    viewport()->update();
}

double TimelineView::laneTopForTrack(int track) const
{
    const double margin = m_solidClips ? 1.0 : 8.0;
    // A track without a row, or out of range, is treated as if its row began at the top, so the
    // result is just the margin.
    const int r = track >= 0 && track < trackRows.rowOfTrack.size() ? trackRows.rowOfTrack[track] : -1;
    const double top = r >= 0 ? trackRows.rowTops.value(r) : 0.0;
    return top + margin;
}

int TimelineView::trackAtClipY(double y) const
{
    const double margin = m_solidClips ? 1.0 : 8.0;
    // The y is a clip's top edge; half the clip's height is added so that its middle picks the
    // track. With rows of 60 and a margin of 8 that is 22 pixels.
    return trackRows.trackAtY(y + (timeline::trackRowHeight() - 2.0 * margin) / 2.0);
}

void TimelineView::refreshPatternClips()
{
    for (ClipItem* item : std::as_const(m_items)) {
        morvellan::ClipData* c = item->clip;
        // The clip being dragged is left alone, so its length isn't changed in the middle of the
        // gesture.
        if (!c || !isPatternKind(*c) || item == m_activeDrag)
            continue;
        // The length is worked out at the clip's own position, where the tempo may differ from
        // elsewhere. At least one step and a millisecond keep the clip from vanishing.
        const double length = std::max(secondsForQuarterBeats(c->timelinePositionSeconds, std::max(1, c->patternSteps)), 0.001);
        if (std::abs(length - c->clipLengthSeconds) < 1e-9)
            continue;
        c->clipLengthSeconds = length;
        item->resync();
    }
}

void TimelineView::registerDetachedClipItem(ClipItem* item)
{
    // An item is registered once, however often it reports itself.
    for (const QPointer<ClipItem>& p : std::as_const(m_detached))
        if (p == item)
            return;
    m_detached.append(item);
}

void TimelineView::startLabelFade(ClipItem* item)
{
    // The flag keeps an item from entering the list twice, which would advance its fade twice per
    // tick.
    if (!item || item->fadeRegistered)
        return;
    item->fadeRegistered = true;
    m_fading.append(item);
    if (!m_fadeTimer) {
        m_fadeTimer = new QTimer(this);
        m_fadeTimer->setTimerType(Qt::PreciseTimer);
        m_fadeTimer->setInterval(16);
        connect(m_fadeTimer, &QTimer::timeout, this, &TimelineView::stepLabelFades);
    }
    if (!m_fadeTimer->isActive()) {
        // Restarted with the timer, so the idle time since the last fade isn't counted in the
        // first step.
        m_fadeClock.restart();
        m_fadeTimer->start();
    }
}

void TimelineView::stepLabelFades()
{
    // The step follows real time rather than the timer's interval, but a stall of half a second
    // counts as only 0.1, so labels don't jump.
    const double dt = std::min(m_fadeClock.restart() / 1000.0, 0.1);
    // Backwards, since finished and vanished items are removed on the way.
    for (int i = m_fading.size() - 1; i >= 0; --i) {
        ClipItem* item = m_fading[i];
        if (!item) {
            m_fading.removeAt(i);
            continue;
        }
        if (!item->stepLabelFade(dt)) {
            // The fade is over, and clearing the flag lets startLabelFade take the item again.
            item->fadeRegistered = false;
            m_fading.removeAt(i);
        }
    }
    if (m_fading.isEmpty())
        m_fadeTimer->stop();
}

void TimelineView::resyncAll()
{
    for (ClipItem* item : std::as_const(m_items))
        item->resync();
}

