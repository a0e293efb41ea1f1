// Structure of the timeline view: construction, rows, the track API, loop and
// punch ranges, theme and wallpaper.
#include "ui/timeline/TimelineView.h"

#include "ui/timeline/ClipCommands.h"
#include "ui/startscreen/StartLook.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// qFuzzyCompare() is relative and hardly ever matches against 0; adding 1 to both sides makes it
// usable for ranges that start at 0.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }
}

namespace timeline {
// One value for the whole process, handed out by reference. It is NaN until first written, and NaN
// equals nothing, itself included, so test it with isnan.
double& engineSeekMirror()
{
    static double mirror = std::numeric_limits<double>::quiet_NaN();
    return mirror;
}
// Shared by all views, while each view also keeps its own trackRows.defaultRowHeight;
// setTrackHeight() writes both.
int& trackRowHeight()
{
    static int height = 72;
    return height;
}
int& songNumerator()
{
    static int n = 4;
    return n;
}
int& songDenominator()
{
    static int d = 4;
    return d;
}
} // namespace timeline

// A view without a host works alone: undoStack() is null, groupTracks() refuses, and
// relayoutRows() sizes the scene itself.
TimelineView::TimelineView(QWidget* parent)
    : QGraphicsView(parent)
{
    construct();
}

namespace {
// A local static is set up on first use, so the maker can be stored before this file's other
// statics exist.
TimelineView::WindowHostMaker& windowHostMaker()
{
    static TimelineView::WindowHostMaker maker = nullptr;
    return maker;
}
} // namespace

// Affects only views built afterwards; a view built from a window earlier stays without a host.
void TimelineView::setWindowHostMaker(WindowHostMaker maker) { windowHostMaker() = maker; }

TimelineView::TimelineView(MainWindow* window, QWidget* parent)
    : QGraphicsView(parent)
{
    if (window && windowHostMaker()) {
        // The maker gets this view before construct() has run, when it has no scene yet, so it can
        // keep the pointer but not use the contents. m_ownedHost owns the host and m_host just
        // points at it.
        m_ownedHost = windowHostMaker()(window, this);
        m_host = m_ownedHost.get();
    }
    construct();
}

// The host stays the caller's property and has to outlive its use by this view.
TimelineView::TimelineView(TimelineHost* host, QWidget* parent)
    : QGraphicsView(parent), m_host(host)
{
    construct();
}

TimelineView::~TimelineView()
{
    // The items point at clips the window owns; they go with the scene.
    m_items.clear();
    // Deleting a graphics item also takes it out of its scene, so doing it here, while the scene
    // still exists, keeps the scene from deleting it again.
    qDeleteAll(m_assetItems);
    m_assetItems.clear();
}

// Common part of the constructors, run after m_host is set. The maps, the tree and the rows come
// before the scene, because refreshScene() further down needs them in place.
void TimelineView::construct()
{
    m_tempoMap.reset(120.0);
    m_meterMap = buildMeterMap(4, 4, {});
    trackRows.defaultRowHeight = 72;
    tree.setTrackCount(m_trackCount);
    // trackRows works through this pointer to the view's own tree, so a change to the tree shows
    // in the rows only after trackRows.rebuild().
    trackRows.tree = &tree;
    trackRows.setTrackCount(m_trackCount);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    trackRows.rebuild();

    auto* scene = new QGraphicsScene(this);
    // Without an index, moving items costs no upkeep, but each item lookup walks through the whole
    // scene.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);
    connect(scene, &QGraphicsScene::selectionChanged, this, &TimelineView::notifySelectionChanged);

    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setCacheMode(QGraphicsView::CacheNone);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The painter is no longer saved and restored around each item, so an item's paint code must
    // put back what it changes.
    setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    // Qt no longer clears the viewport before painting, so the background has to cover every
    // exposed pixel.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    // The default would centre a scene smaller than the viewport; this keeps second 0 at the left
    // edge.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTempo(0.0);
    refreshScene();
    syncWallpaper();

    // Ticks about 60 times a second once started; here it is only set up.
    m_ghostTimer = new QTimer(this);
    m_ghostTimer->setInterval(16);
    connect(m_ghostTimer, &QTimer::timeout, this, &TimelineView::stepDissolves);
    // Connected last, so scroll changes during the set-up above do not reach the handler.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TimelineView::onHorizontalScrollChanged);
}

QUndoStack* TimelineView::undoStack() const { return m_host ? m_host->undoStack() : nullptr; }

// A negative count becomes 0, yet setTrackCount() keeps at least one track, so m_rowCount can be 0
// while m_trackCount is 1.
void TimelineView::setRowCount(int count)
{
    m_rowCount = count < 0 ? 0 : count;
    setTrackCount(m_rowCount);
}

// Returns the first lane whose target means the same thing; the kind decides which fields have to
// agree. The pointer leads into automationLanes and goes stale once lanes are added or removed.
const Automation::Lane* TimelineView::automationLaneFor(const Automation::Target& target) const
{
    for (const Automation::Lane& lane : automationLanes) {
        const Automation::Target& t = lane.target;
        if (t.kind != target.kind)
            continue;
        bool match = false;
        switch (target.kind) {
        // These kinds match on the kind alone; track, clip and parameter are ignored.
        case 10:
        case 12: match = true; break;
        case 2:
            match = t.trackIndex == target.trackIndex && t.pluginId == target.pluginId && t.paramId == target.paramId;
            break;
        case 13: match = t.trackIndex == target.trackIndex && t.paramId == target.paramId; break;
        // These belong to a clip, so two clips on one track have separate lanes.
        case 3:
        case 4:
        case 7:
        case 8:
        case 9: match = t.trackIndex == target.trackIndex && t.clipUid == target.clipUid; break;
        default: match = t.trackIndex == target.trackIndex; break;
        }
        if (match)
            return &lane;
    }
    return nullptr;
}

// Visibility is kept in three places, the lane, its track and trackRows.laneHidden, and all have
// to change before the rows are laid out again.
void TimelineView::setLaneVisible(int trackIndex, bool visible)
{
    // The master's lanes (-1000) have no track entry; their own choice hides them.
    const bool master = trackIndex == TimelineRows::kMasterTrack;
    if (!master && (trackIndex < 0 || trackIndex >= trackRows.tracks.size()))
        return;
    for (Automation::Lane& lane : automationLanes)
        if (lane.parentTrack == trackIndex)
            lane.expanded = visible;
    if (!master)
        trackRows.tracks[trackIndex].lanesVisible = visible;
    for (const TimelineRows::Row& row : trackRows.rows)
        if (row.kind == TimelineRows::LaneRow && row.track == trackIndex)
            trackRows.laneHidden.insert(row.laneId, !visible);
    trackRows.relayout();
    relayoutRows();
}

void TimelineView::setFolderCollapsed(int trackIndex, bool collapsed)
{
    if (trackIndex < 0 || trackIndex >= trackRows.tracks.size())
        return;
    TimelineRows::Track& track = trackRows.tracks[trackIndex];
    if (track.kind != TimelineRows::Folder || track.collapsed == collapsed)
        return;
    // The flag lives in both trackRows and the tree; setting just one would let the next rebuild
    // and the current rows disagree.
    track.collapsed = collapsed;
    tree.setCollapsed(trackIndex, collapsed);
    relayoutRows();
    emit trackVisibilityChanged();
}

// Like setFolderCollapsed(), but decided by whether the track has a group row instead of by its
// kind.
void TimelineView::setGroupCollapsed(int trackIndex, bool collapsed)
{
    if (!trackRows.hasGroupRow(trackIndex) || trackIndex >= trackRows.tracks.size()
        || trackRows.tracks[trackIndex].collapsed == collapsed)
        return;
    trackRows.tracks[trackIndex].collapsed = collapsed;
    tree.setCollapsed(trackIndex, collapsed);
    relayoutRows();
    emit trackVisibilityChanged();
}

// The last step after a change to rows or heights. With a host, refreshZoomLimits() takes the
// place of setting the scene size here. automationLanesChanged() goes out each time, even when no
// lane changed.
void TimelineView::relayoutRows()
{
    trackRows.layout();
    if (m_host) {
        m_host->refreshZoomLimits();
    } else {
        // The scene reaches 62 px below the last row, so 288 px of rows give 350. The playhead
        // line here and in setTrackCount() uses the same sum.
        scene()->setSceneRect(0, 0, sceneWidthPx(), trackRows.totalHeight + 62);
        resyncAll();
    }
    if (m_playhead) {
        const QLineF l = m_playhead->line();
        m_playhead->setLine(l.x1(), 0, l.x1(), trackRows.totalHeight + 62);
    }
    resetCachedContent();
    viewport()->update();
    emit automationLanesChanged();
}

// Call after any edit of the tree. The order matters: rows are rebuilt from the tree, then laid
// out, and the signal comes last so that listeners find everything up to date.
void TimelineView::afterHierarchyChange()
{
    trackRows.rebuild();
    relayoutRows();
    updateMeters();
    publishTrackGroups();
    emit trackHierarchyChanged();
}

// Needs trackRows to be current already, because a lane without a row there is removed together
// with its data. Lane id 0 stands for no lane.
void TimelineView::dropLanesWithoutRows()
{
    automationLanes.removeIf(
        [this](const Automation::Lane& lane) { return lane.laneId == 0 || trackRows.rowOfLane(lane.laneId) < 0; });
}

void TimelineView::setTrackCount(int count)
{
    int highest = -1;
    for (const morvellan::ClipData* clip : clips)
        if (clip)
            highest = std::max(highest, clip->trackIndex);
    // A track that holds clips cannot be cut off: asking for 2 tracks while a clip sits on index 5
    // gives 6. The result stays between 1 and kMaxTracks.
    count = std::max({ std::min(count, TrackTree::kMaxTracks), 1, std::min(highest + 1, TrackTree::kMaxTracks) });
    if (count == m_trackCount)
        return;
    m_trackCount = count;
    tree.setTrackCount(count);
    trackRows.setTrackCount(count);
    // Must follow the two count changes above, which decide which lanes still have a row.
    dropLanesWithoutRows();
    if (m_host)
        m_host->refreshZoomLimits();
    else
        refreshScene();
    if (m_playhead) {
        const QLineF l = m_playhead->line();
        m_playhead->setLine(l.x1(), 0, l.x1(), trackRows.totalHeight + 62);
    }
    resetCachedContent();
    viewport()->update();
}

bool TimelineView::setTrackKind(int track, int kind)
{
    // An unchanged kind also returns false, so false does not always mean an error.
    if (track < 0 || track >= m_trackCount || tree.kind(track) == kind)
        return false;
    tree.setKind(track, kind);
    afterHierarchyChange();
    return true;
}

bool TimelineView::moveTrackBefore(int track, int beforeTrack)
{
    // Any negative beforeTrack is passed on as -1, whereas placeTrackBefore() hands its value over
    // as it is.
    if (!tree.moveBefore(track, beforeTrack < 0 ? -1 : beforeTrack))
        return false;
    afterHierarchyChange();
    return true;
}

bool TimelineView::moveTrackIntoFolder(int track, int folder)
{
    if (!tree.moveIntoFolder(track, folder))
        return false;
    afterHierarchyChange();
    return true;
}

bool TimelineView::placeTrackBefore(int track, int before)
{
    if (!tree.moveBefore(track, before))
        return false;
    afterHierarchyChange();
    return true;
}

bool TimelineView::moveTrackToTopLevel(int track)
{
    if (!tree.contains(track) || tree.parents[track] == -1)
        return false;
    tree.parents[track] = -1;
    // The display order is derived from parents, so a direct write to parents needs this call.
    tree.rebuildOrder();
    afterHierarchyChange();
    return true;
}

// Puts a new folder where the topmost picked track stands and moves the picked tracks into it.
// Returns the folder's index, or -1. Repeats, VCA and taken-out tracks are dropped first, and at
// least two tracks must remain.
int TimelineView::groupTracks(const QList<int>& tracks)
{
    if (!m_host)
        return -1;
    QList<int> picked;
    for (int t : tracks)
        if (t >= 0 && t < m_trackCount && !picked.contains(t) && tree.kind(t) != TrackTree::Vca
            && tree.kind(t) != TrackTree::TakenOut)
            picked.append(t);
    if (picked.size() < 2)
        return -1;
    int n = std::numeric_limits<int>::max();
    int e = 0;
    // Takes the shallowest depth and the tallest subtree plus one for the folder level. Depths 1
    // and 2 with a subtree height of 1 give 1 + 2 = 3 to compare with the limit. The test comes
    // before addTrack(), so a refusal here creates nothing.
    for (int t : picked) {
        n = std::min(n, tree.folderDepth(t));
        e = std::max(e, 1 + tree.subtreeHeight(t));
    }
    if (n + e > TrackTree::kMaxFolderDepth)
        return -1;
    int anchor = picked.first();
    // The order of the picks is the caller's, so the anchor is searched in display order.
    for (int t : tree.displayOrder)
        if (picked.contains(t)) {
            anchor = t;
            break;
        }
    const int anchorParent = tree.parent(anchor);
    const int folder = m_host->addTrack();
    if (folder < 0)
        return -1;
    // addTrack() need not have grown this view, and the tree calls below require the index to
    // exist.
    if (folder >= m_trackCount)
        setTrackCount(folder + 1);
    if (!tree.contains(folder))
        return -1;
    tree.setKind(folder, TrackTree::Folder);
    // Parent first, then position: the folder joins the anchor's level before it is placed ahead
    // of the anchor.
    if (anchorParent >= 0)
        tree.moveIntoFolder(folder, anchorParent);
    tree.moveBefore(folder, anchor);
    // A copy, because rebuildOrder() rewrites displayOrder inside the loop.
    const QList<int> order = tree.displayOrder;
    // Checked against the tree as changed so far; a track that fails stays where it was. A picked
    // track inside another picked folder ends up directly in the new folder.
    for (int t : order)
        if (picked.contains(t) && tree.canMoveIntoFolder(t, folder)) {
            tree.parents[t] = folder;
            tree.rebuildOrder();
        }
    afterHierarchyChange();
    return folder;
}

void TimelineView::onTracksChanged() { afterHierarchyChange(); }

// Finds an empty take lane for the owner, or appends a track and turns it into one. Lanes in
// excluded are passed over even when empty. Returns -1 for owners that cannot have takes or when
// no track is left.
int TimelineView::takeLaneFor(int owner, const QSet<int>& excluded)
{
    const int kind = tree.kind(owner);
    if (owner < 0 || owner >= m_trackCount || kind < 0 || kind == TrackTree::Folder || kind == TrackTree::Vca
        || kind == TrackTree::TakeLane)
        return -1;
    // Looks in both the clip list and the items, so a clip present in only one of them still marks
    // the lane as used.
    auto holdsClips = [this](int lane) {
        for (const morvellan::ClipData* c : std::as_const(clips))
            if (c && c->trackIndex == lane)
                return true;
        for (const ClipItem* item : std::as_const(m_items))
            if (item->clip && item->clip->trackIndex == lane)
                return true;
        return false;
    };
    const QList<int> lanes = tree.takeLanesOf(owner);
    for (int lane : lanes)
        if (!excluded.contains(lane) && !holdsClips(lane))
            return lane;
    const int a = m_trackCount;
    if (a > TrackTree::kMaxTracks - 1)
        return -1;
    setTrackCount(a + 1);
    // setTrackCount() limits what it is asked for, so the new index is checked before anything is
    // written to it.
    if (m_trackCount != a + 1 || !tree.contains(a) || !tree.canBecomeTakeLaneOf(a, owner))
        return -1;
    tree.kinds[a] = TrackTree::TakeLane;
    tree.parents[a] = owner;
    if (a < tree.vcaMembers.size())
        tree.vcaMembers[a].clear();
    tree.rebuildOrder();
    // One above the highest number in use: none gives 0, and lanes 0 and 1 give 2. Gaps are not
    // refilled.
    int number = -1;
    for (int lane : lanes)
        number = std::max(number, m_takeNumbers.value(lane, 0));
    m_takeNumbers[a] = number + 1;
    afterHierarchyChange();
    emit takesChanged(owner);
    return a;
}

void TimelineView::setTakeLanesCollapsed(int ownerTrack, bool collapsed)
{
    if (tree.takeLanesOf(ownerTrack).isEmpty() || tree.collapsed[ownerTrack] == collapsed)
        return;
    tree.setCollapsed(ownerTrack, collapsed);
    trackRows.rebuild();
    relayoutRows();
    emit trackVisibilityChanged();
}

bool TimelineView::setTrackHeight(int height)
{
    height = std::clamp(height, TimelineRows::kMinRowHeight, TimelineRows::kMaxRowHeight);
    // Both heights are compared because another view may already have changed the shared one while
    // this view's rows still have the old height.
    if (height == timeline::trackRowHeight() && height == trackRows.defaultRowHeight)
        return false;
    // Items must hear of the change before the height moves, since a graphics item has to announce
    // new bounds while the old ones still apply; resync() follows once the rows are in place.
    for (ClipItem* item : std::as_const(m_items))
        item->aboutToChangeGeometry();
    timeline::trackRowHeight() = height;
    if (trackRows.defaultRowHeight != std::max(height, 1)) {
        trackRows.defaultRowHeight = std::max(height, 1);
        // Every row takes the new height, automation lanes included, so heights set for single
        // rows are lost.
        for (TimelineRows::Row& row : trackRows.rows)
            row.height = trackRows.defaultRowHeight;
        trackRows.relayout();
    }
    for (ClipItem* item : std::as_const(m_items))
        item->resync();
    relayoutRows();
    emit trackHeightChanged(height);
    return true;
}

// Adds a lane under an id chosen by the caller, which must be at least 1 and not in use. Tempo and
// master volume lanes go to the master whatever parentTrack says.
bool TimelineView::addAutomationLaneWithId(const Automation::Lane& lane)
{
    if (lane.laneId < 1 || laneForId(lane.laneId))
        return false;
    const int kind = lane.target.kind;
    const bool master = kind == Automation::Tempo || kind == Automation::MasterVolume;
    if (!master && lane.parentTrack != TimelineRows::kMasterTrack && (lane.parentTrack < 0 || lane.parentTrack >= m_trackCount))
        return false;
    const int owner = master ? TimelineRows::kMasterTrack : lane.parentTrack;
    // The row comes first, so a refusal leaves automationLanes unchanged.
    if (trackRows.addAutomationRow(owner, lane.laneId, true) < 0)
        return false;
    Automation::Lane entry = lane;
    entry.parentTrack = owner;
    automationLanes.append(entry);
    // Keeps ids handed out later clear of this one: after id 7 the next is at least 8.
    m_nextLaneId = std::max(m_nextLaneId, lane.laneId + 1);
    relayoutRows();
    return true;
}

bool TimelineView::muteAutomationLane(int laneId, bool muted)
{
    Automation::Lane* lane = laneForId(laneId);
    if (!lane || lane->muted == muted)
        return false;
    lane->muted = muted;
    syncFromModel();
    viewport()->update();
    return true;
}

Automation::Lane* TimelineView::laneForId(int laneId)
{
    for (Automation::Lane& lane : automationLanes)
        if (lane.laneId == laneId)
            return &lane;
    return nullptr;
}

// Finds the lane row under a scene point, then the clip at that time. A lane id that is set with
// no clip found means the point is on the empty part of a lane.
TimelineView::AutomationHit TimelineView::automationLaneHitAt(QPointF scenePos) const
{
    AutomationHit hit;
    if (automationLanes.isEmpty())
        return hit;
    const int r = trackRows.rowAtY(scenePos.y());
    if (r < 0 || trackRows.rows[r].kind != TimelineRows::LaneRow || trackRows.rows[r].hidden)
        return hit;
    hit.laneId = trackRows.rows[r].laneId;
    hit.rowTop = trackRows.rowTops.value(r);
    hit.rowHeight = trackRows.rows[r].height;
    const double t = secondsForX(scenePos.x());
    for (const Automation::Lane& lane : automationLanes) {
        if (lane.laneId != hit.laneId)
            continue;
        for (int i = 0; i < lane.clips.size(); ++i)
            if (t >= lane.clips[i].startSeconds && t <= lane.clips[i].startSeconds + lane.clips[i].durationSeconds) {
                hit.clipIndex = i;
                break;
            }
        return hit;
    }
    // The row names a lane that has no data, so the hit is withdrawn; rowTop and rowHeight keep
    // their values.
    hit.laneId = 0;
    return hit;
}

// Also switches the loop off, unlike setLoopRange(), which leaves the switch alone.
void TimelineView::clearLoop()
{
    if (m_loopStart == 0.0 && m_loopEnd == 0.0 && !m_loopEnabled)
        return;
    m_loopStart = m_loopEnd = 0.0;
    m_loopEnabled = false;
    emit loopRegionChanged();
    viewport()->update();
}

void TimelineView::clearPunch()
{
    if (m_punchIn == 0.0 && m_punchOut == 0.0 && !m_punchEnabled)
        return;
    m_punchIn = m_punchOut = 0.0;
    m_punchEnabled = false;
    emit punchRegionChanged();
    viewport()->update();
}

// Takes the ends in either order and cuts negative times to 0, so 8 and -2 give 0 to 8. Changes
// too small to matter send no signal, which stops listeners that write the value back from
// looping.
void TimelineView::setLoopRange(double a, double b)
{
    const double lo = std::max(std::min(a, b), 0.0);
    const double hi = std::max(std::max(a, b), 0.0);
    if (fuzzyEqual(lo, m_loopStart) && fuzzyEqual(hi, m_loopEnd))
        return;
    m_loopStart = lo;
    m_loopEnd = hi;
    emit loopRegionChanged();
    viewport()->update();
}

void TimelineView::setLoopEnabled(bool on)
{
    if (on == m_loopEnabled)
        return;
    m_loopEnabled = on;
    emit loopRegionChanged();
    viewport()->update();
}

void TimelineView::setPunchRange(double a, double b)
{
    const double lo = std::max(std::min(a, b), 0.0);
    const double hi = std::max(std::max(a, b), 0.0);
    if (fuzzyEqual(lo, m_punchIn) && fuzzyEqual(hi, m_punchOut))
        return;
    m_punchIn = lo;
    m_punchOut = hi;
    emit punchRegionChanged();
    viewport()->update();
}

void TimelineView::applyTheme()
{
    const ThemePalette& p = currentPalette();
    if (m_playhead) {
        QPen pen(p[PaletteRole::playhead], 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        m_playhead->setPen(pen);
    }
    if (m_hintDrop) {
        QColor c = p[PaletteRole::textStandard];
        c.setAlpha(128);
        m_hintDrop->setDefaultTextColor(c);
    }
    if (m_hintPattern)
        m_hintPattern->setDefaultTextColor(p[PaletteRole::textSecondary]);
    resetCachedContent();
    syncWallpaper();
    viewport()->update();
}

void TimelineView::syncWallpaper()
{
    // The stored settings are left as they are, so the first call after suppression ends still
    // notices what changed meanwhile.
    if (m_wallpaperSuppressed) {
        viewport()->update();
        return;
    }
    const LookSettings look = effectiveLookSettings();
    const int fit = look.wallpaperFit ? 0 : 1; // the look's "fit" covers; 1 tiles
    if (look.wallpaperImage == m_wallpaperPath && look.wallpaperStrength == m_wallpaperStrength
        && look.wallpaperBlur == m_wallpaperBlur && fit == m_wallpaperFit)
        return;
    m_wallpaperPath = look.wallpaperImage;
    m_wallpaperStrength = look.wallpaperStrength;
    m_wallpaperBlur = look.wallpaperBlur;
    m_wallpaperFit = fit;
    if (m_wallpaperPath.isEmpty())
        m_wallpaperCache.clear();
    viewport()->update();
}

