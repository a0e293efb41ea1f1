#pragma once
// The arrangement timeline: a QGraphicsView over its own scene in which every
// clip is one ClipItem, laid out in rows that come from the track tree. Time
// runs along x through the tempo and the zoom, rows run down y. The view never
// owns the clips (the main window does); it keeps the engine's list of audio
// clips in step with them. Split by topic: TimelineView.cpp (structure, rows,
// track API), TimelineView_Axis.cpp (time axis), TimelineView_Clips.cpp (clip
// registry), TimelineView_Edits.cpp (undo-recorded edits, markers, tempo).
// [[ gui_thread ]]

#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineMarker.h"
#include "ui/timeline/TimelineRows.h"
#include "ui/timeline/TrackTree.h"
#include "ui/timeline/WallpaperCache.h"
#include "ui/timeline/video/VideoCard.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QVariantMap>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ClipItem;
class ClipRenderService;
namespace clipstretch { struct Key; }
class MainWindow;
class QGraphicsLineItem;
class QGraphicsTextItem;
class QKeyEvent;
class QMenu;
class QTimer;
class QWidget;
namespace engine { struct ClipSampleData; }
namespace videoexport { struct Plan; }

/** Fades and gain of an audio clip as the engine takes them. */
struct AudioClipParams
{
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    std::int32_t fadeInCurve = 0;
    std::int32_t fadeOutCurve = 0;
    float fadeInBend = 0.0f;
    float fadeOutBend = 0.0f;
    float gain = 1.0f;
};

/** The engine parameters of a clip: gain from its dB (any dB off 0, held to
    -144..36) times its level factor, at most 64. */
AudioClipParams audioClipParams(const morvellan::ClipData& clip);

/** A comp segment: a span of an owner track played from one take lane. */
struct CompSegment
{
    double start = 0.0;
    double end = 0.0;
    int take = -1;
    bool operator==(const CompSegment&) const = default;
};
using CompSegments = QList<CompSegment>;
/** Drops segments without a take or not longer than 0.001 s; sorts the rest by start. */
void normalizeCompSegments(CompSegments& segments);

namespace timelinehooks {
/** Whether an extension listens to a hook kind; unset: nobody listens. */
std::function<bool(int kind)>& listens();
/** Runs a hook with its payload. */
std::function<void(const QString& name, int kind, const QVariantMap& payload)>& run();
}

namespace timeline {
/** The last song position sent to the engine; NaN = unknown, so the next play seeks. */
double& engineSeekMirror();
/** The process-wide track row height the clip items and headers read (72 at start). */
int& trackRowHeight();
/** The process-wide song time signature (4/4 at start). */
int& songNumerator();
int& songDenominator();

/** The length in quarter notes of a snap division (0 Bar .. 7 None) for a bar and
    beat, with steps per bar, a custom length and the minimum pixels of "Line". */
double divisionBeats(int division, double barBeats, double beatBeats, int stepsPerBar, double customBeats,
                     double minPixels, double pixelsPerBeat);
/** The multiple of cell from the bar's start nearest to b, cut at the bar's end; a tie takes the lower. */
double snapWithinBar(double b, double barStart, double barLength, double cell);
/** A snap division by name ("Bar" ... "None"); other names give 1. */
int snapDivisionFromName(const QString& name);
/** The workflow in force (0 default, 1 linear, 2 simple); tests may replace it, by default the process value. */
std::function<int()>& activeWorkflow();
}

/** The fraction of a segment's value change reached at x (0..1), from the earlier point's shape. */
double automationSegmentShape(const Automation::Point& point, double x);
/** The curve of a clip's points as polylines: s seconds per pixel, value area from f over g px,
    only segments reaching into u..v; a hidden segment ends a polyline. */
QList<QPolygonF> automationCurvePolylines(const QList<Automation::Point>& points, int curveType, double s,
                                          double f, double g, double u, double v);
/** The cached handle picture of a lane point: a ring in colour at a device pixel ratio. */
QPixmap automationPointHandle(const QColor& colour, double ratio);

class TimelineView;
/** The length of a new track-wide automation clip: the scene, at least 30 bars at the view's tempo. */
double newAutomationClipSeconds(const TimelineView& view);

class TimelineView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TimelineView(QWidget* parent = nullptr);
    /** A view over the window, with the host the window's installed maker makes for it. */
    TimelineView(MainWindow* window, QWidget* parent);
    using WindowHostMaker = std::unique_ptr<TimelineHost> (*)(MainWindow* window, TimelineView* view);
    /** The window installs how a view over it gets its host. */
    static void setWindowHostMaker(WindowHostMaker maker);
    TimelineView(TimelineHost* host, QWidget* parent);
    ~TimelineView() override;

    /** The host the view asks; null in a bare view. The view does not own it. */
    TimelineHost* host() const { return m_host; }
    void setHost(TimelineHost* host) { m_host = host; }
    QUndoStack* undoStack() const;

    /** A right click on a clip deletes it instead of opening its menu. */
    void setRightClickDeletes(bool on) { m_rightClickDeletes = on; }
    bool rightClickDeletes() const { return m_rightClickDeletes; }

    // ---- Track rows, clips and automation lanes, as the main window reads them.

    /** Lane kinds of track rows, as the track tree keeps them; a taken-out row holds no plug-ins. */
    enum LaneKind { Ordinary = 0, Folder = 1, Vca = 2, TakeLane = 3, TakenOut = 4, NoPlugins = TakenOut };

    /** The tracks the window has added (0 on a new view); setting it also sets the track count. */
    int rowCount() const { return m_rowCount; }
    void setRowCount(int count);
    /** The row's lane kind from the track tree; -1 outside it. */
    int laneKind(int row) const { return tree.kind(row); }
    /** The folder or owner of a track, -1 at the top level. */
    int trackParent(int track) const { return tree.parent(track); }
    /** The first lane whose target matches by kind (see the matching rules). */
    const Automation::Lane* automationLaneFor(const Automation::Target& target) const;

    QList<morvellan::ClipData*> clips;      // the clips the window owns, in insertion order
    QList<Automation::Lane> automationLanes;

    /** Shows or hides the track's automation lanes and relayouts the rows. */
    void setLaneVisible(int trackIndex, bool visible);
    /** Opens or closes a folder track; nothing for a plain track or no change. */
    void setFolderCollapsed(int trackIndex, bool collapsed);
    /** Folds or unfolds the track's take-lane group; nothing without one or no change. */
    void setGroupCollapsed(int trackIndex, bool collapsed);
    /** Lays the rows out again, sizes the scene to them and repaints. */
    void relayoutRows();

    TimelineRows trackRows;
    TrackTree tree;

    // ---- Track API.
    int trackCount() const { return m_trackCount; }
    /** Count held to 1..128 and never below the highest clip track + 1. */
    void setTrackCount(int count);
    /** Removes every automation lane whose id is 0 or that no lane row shows (the rest keep their order). */
    void dropLanesWithoutRows();
    bool setTrackKind(int track, int kind);
    bool moveTrackBefore(int track, int beforeTrack);
    bool moveTrackIntoFolder(int track, int folder);
    /** Places track just before `before` among its siblings, taking its parent (-1: the end of the top level). */
    bool placeTrackBefore(int track, int before);
    bool moveTrackToTopLevel(int track);
    /** Puts the tracks into a new folder; its index, or -1. */
    int groupTracks(const QList<int>& tracks);
    void onTracksChanged();
    void setTakeLanesCollapsed(int ownerTrack, bool collapsed);
    /** A free take lane under an ordinary track: its first empty take lane not excluded, else a new
        one; -1 for any other owner, at 128 tracks, or when the tree refuses the new lane. */
    int takeLaneFor(int ownerTrack, const QSet<int>& excluded = {});
    /** A take lane's take number (0 for an owner's first); -1 for other rows. */
    int laneTakeNumber(int lane) const { return tree.kind(lane) == TrackTree::TakeLane ? m_takeNumbers.value(lane, 0) : -1; }
    /** Height held to 44..176; false when both the shared and the default height have it. */
    bool setTrackHeight(int height);
    static int sharedTrackHeight() { return timeline::trackRowHeight(); }
    int defaultRowHeight() const { return trackRows.defaultRowHeight; }
    bool addAutomationLaneWithId(const Automation::Lane& lane);
    bool muteAutomationLane(int laneId, bool muted);
    Automation::Lane* laneForId(int laneId);
    struct AutomationHit { int laneId = 0; int clipIndex = -1; int rowTop = 0; int rowHeight = 0; };
    AutomationHit automationLaneHitAt(QPointF scenePos) const;
    void clearLoop();
    void clearPunch();
    void setLoopRange(double a, double b);
    void setPunchRange(double a, double b);
    bool loopEnabled() const { return m_loopEnabled; }
    void setLoopEnabled(bool on);
    double loopStartSeconds() const { return m_loopStart; }
    double loopEndSeconds() const { return m_loopEnd; }
    double punchInSeconds() const { return m_punchIn; }
    double punchOutSeconds() const { return m_punchOut; }
    bool punchEnabled() const { return m_punchEnabled; }
    void setPunchEnabled(bool on);
    void applyTheme();
    void syncWallpaper();
    void updateMeters() {}
    /** Publishes the automation lanes to the engine (muted, filtered and excluded lanes left out). */
    void syncFromModel();

    // ---- Time axis.
    double zoomFactor() const { return m_zoom; }
    double secondsPerPixel() const { return m_secondsPerPixel; }
    double tempoBpm() const { return m_tempo; }
    int meterNumerator() const { return timeline::songNumerator(); }
    int meterDenominator() const { return timeline::songDenominator(); }
    const TempoMap& tempoMap() const { return m_tempoMap; }
    const MeterMap& meterMap() const { return m_meterMap; }
    void setTempo(double bpm);
    double secondsPerBeat(double bpm = 0.0) const;
    double secondsPerBarAt(double bpm = 0.0) const;
    /** One bar of the song metre in seconds at a tempo (0 = the view's own). */
    double secondsPerBeatAt(double tempo = 0.0) const { return secondsPerBarAt(tempo); }
    double secondsForX(double x) const;
    double xForSeconds(double seconds) const;
    double sixteenthsFromClipStart(const morvellan::ClipData& clip, double seconds) const;
    double secondsAfterClipStart(const morvellan::ClipData& clip, double sixteenths) const;
    double secondsForQuarterBeats(double startSeconds, double n) const;
    bool hasTempoChanges() const;
    double snapSeconds(double seconds) const;
    struct Grid { double cellBeats = 1.0; int barsPerCell = 1; };
    /** The grid of a bar: cells at least 20 px wide. */
    Grid gridFor(const BarInfo& bar) const;
    void setSnapEnabled(bool on) { m_snapOn = on; }
    bool snapEnabled() const { return m_snapOn; }
    void setSnapDivision(int division) { m_snapDivision = division; }
    int snapDivision() const { return m_snapDivision; }
    void setCellSteps(int steps) { m_cellSteps = steps; }
    /** The editing toolbar's snap choice (0 "Bar" .. 7 "None"); repaints the grid on a change. */
    void setSnapMode(int mode);
    int snapMode() const { return m_snapDivision; }
    /** Sixteenths per bar; below 2 reads 1; the "Cell" grid repaints on a change. */
    void setStepsPerBar(int steps);
    int stepsPerBar() const { return m_cellSteps; }
    /** The hint of the empty arrangement and the track a drop below the rows goes to. */
    void setEmptyDropHint(const QString& text, std::function<int()> trackForDrop);
    const QString& emptyDropHint() const { return m_emptyHint; }
    const std::function<int()>& emptyDropTrack() const { return m_emptyDrop; }
    bool emptyHintHighlighted() const { return m_emptyHintHover; }
    void seekToX(double x, bool setPlayStart, bool commitEngine, bool snap);
    void seekToSeconds(double seconds);
    void setZoomPercent(double percent);
    void zoomToPercent(double percent, int scrollValue);
    void startZoomSettle();
    /** After a zoom: a followed playhead stays at its screen x while the follow glide holds one. */
    void keepPlayheadPinned();
    double minimumSceneSeconds() const;
    double sceneEndSeconds() const;
    int sceneWidthPx() const;
    double minimumZoomFactor(int width = 0) const;
    double fitZoomPercent() const { return 100.0 * minimumZoomFactor(0); }
    /** The window's scene length: the arrangement extent the scene covers at least. */
    void setSceneSeconds(double seconds);
    void refreshScene();
    /** Takes a scene x (the name older callers use). */
    void setPlayheadSeconds(double x) { setPlayheadX(x); }
    double playheadSeconds() const { return m_playheadSeconds; }
    bool hasPlayheadLine() const { return m_playhead != nullptr; }
    void updateEdgeAutoScroll(QPointF viewportPos);
    void autoScrollTick();
    void stopEdgeAutoScroll();
    double autoScrollVelocityX() const { return m_autoVx; }
    bool autoScrollRunning() const;
    ClipItem* activeDragClip() const { return m_activeDrag; }
    /** The item a drag holds (gestures set it; null when none). */
    void setActiveDragClip(ClipItem* item) { m_activeDrag = item; }
    void setFollowPlayback(bool on) { m_follow = on; m_lastFollowed = -1.0; }
    bool followPlayback() const { return m_follow; }
    /** Tempo and metre maps from the song tempo and the markers; retimes clips when the tempo map changed. */
    void rebuildTempoAndMetreMaps();
    void rebuildTempoMaps() { rebuildTempoAndMetreMaps(); }
    void setKeepClipSeconds(bool on) { m_keepClipSeconds = on; }
    int mapsRevision() const { return m_mapsRevision; }

    // ---- Clip registry.
    ClipItem* createClipFromData(const morvellan::ClipData& clip, bool notifyEngine);
    ClipItem* addClipItem(morvellan::ClipData* clip, bool notifyEngine);
    int assignClipId(morvellan::ClipData* clip);
    ClipItem* clipItemForId(int id) const;
    const QList<ClipItem*>& clipItems() const { return m_items; }
    void relayoutClips();
    void markClipsChanged();
    void beginClipBatch() { ++m_batchDepth; }
    void endClipBatch();
    void clearClips();
    QList<morvellan::ClipData*> takeClips();
    void removeClipItem(ClipItem* item);
    /** Removes many items as `removeClipItem` does each, in one pass over the lists (inside a batch). */
    void removeClipItems(const QList<ClipItem*>& items);
    void removeClipById(int id);
    /** Registers an item of a clip that belongs to no track: found by id, never laid out. */
    void addAssetItem(ClipItem* item);
    void removeAssetItem(int clipId);
    void retimeToTempoMap(const TempoMap& oldMap, const TempoMap& newMap);
    void syncClipBoundAutomation();
    double contentEndSeconds() const;
    qint64 clipsRevision() const { return m_clipsRevision; }
    bool layoutDirty() const { return m_layoutDirty; }
    void setLayoutDirty(bool on) { m_layoutDirty = on; }
    int nextClipId() const { return m_nextClipId; }
    void setSolidClips(bool on);
    bool solidClips() const { return m_solidClips; }
    double laneTopForTrack(int track) const;
    int trackAtClipY(double y) const;
    void refreshPatternClips();
    void registerDetachedClipItem(ClipItem* item);
    void startLabelFade(ClipItem* item);
    /** Items whose label still fades. */
    int labelFadeCount() const { return int(m_fading.size()); }
    // ---- What clip painting asks of the view (ClipItem_Paint.cpp).
    /** The track's colour: the host's, else one set here; invalid when none. */
    QColor trackColour(int track) const;
    void setTrackColour(int track, const QColor& colour);
    /** Muted tracks among the first 128. */
    bool trackMuted(int track) const { return track >= 0 && track < 128 && m_mutedTracks[std::size_t(track)]; }
    void setTrackMuted(int track, bool muted);
    struct TrackSpan { double start = 0.0, end = 0.0; const ClipItem* item = nullptr; };
    /** Clip spans per track, sorted by start; rebuilt when a clip moved, grew or changed track. */
    const QList<TrackSpan>& trackSpans(int track);
    quint64 trackSpansGeneration() const { return m_spansGeneration; }
    void markTrackSpansDirty() { m_spansDirty = true; }
    /** Repaints a clip about 16 ms later, merged with others asked meanwhile. */
    void scheduleClipRepaint(int clipId);
    /** The progress 0..1 of a clip's pending background render; negative when none. */
    std::function<double(const morvellan::ClipData&)> renderProgress;
    /** A background render finished: the items waiting for it refresh, then one relayout on the next turn. */
    void onClipRendered(quint64 renderKey);
    /** The render service's callback for a finished render or preview of that key. */
    void onRenderFinished(const clipstretch::Key& key);
    /** The render service the clips ask (the process-wide one unless set); the view listens to it. */
    ClipRenderService& renderService();
    void setRenderService(ClipRenderService* service);
    /** The item-side short key of a render. */
    static quint64 renderKeyHash(const clipstretch::Key& key);
    /** Relayouts the render completions scheduled (for probes). */
    int renderRelayouts() const { return m_renderRelayouts; }
    /** More than one placed pattern clip plays the pattern. */
    bool isPatternShared(const QString& patternId) const;
    /** Nanoseconds of picture work in the paint under way; reset by the background. */
    qint64 pictureBudgetNs = 0;
    struct BenchCounters { qint64 envApplied = 0, deferredRepaints = 0; };
    static BenchCounters& benchCounters();
    /** The x of every bar line of the grid in [from, to] (scene px), ascending. */
    QList<double> barLinePositions(double from, double to) const;
    QList<double> barLinesBetween(double from, double to) const;

    int editingTool() const { return m_tool; }
    void setEditingTool(int tool) { m_tool = tool; }
    bool drawActsAsSelect() const { return m_drawAsSelect; }

    // ---- Edits recorded on the undo stack.
    void setClipPosition(int id, double start, int lane);
    void syncPatternClip(morvellan::ClipData* clip);
    bool setClipMuted(int id, bool muted);
    /** Ends a drag of several clips: one "Move Clips" step when any moved. */
    void commitGroupMove();
    struct GroupMoveEntry { QPointer<ClipItem> item; double start = 0.0; int track = 0; };
    QList<GroupMoveEntry> groupMove;        // the clips of a running group drag, as they began
    QPointer<ClipItem> groupLeader;
    void commitCompEdit();
    void beginCompEdit(int ownerTrack);
    void setCompRanges(int ownerTrack, const CompSegments& segments);
    CompSegments compSegments(int ownerTrack) const { return m_comp.value(ownerTrack); }
    /** Rebuilds the owner track's comp clips from its segments. */
    void rebuildCompClips(int ownerTrack);
    void rebuildAllCompClips();
    /** Turns the owner's comp clips into ordinary clips and clears its take lanes. */
    void flattenComp(int ownerTrack);
    /** Removes a take lane's clips and makes it an ordinary top-level track. */
    void clearTakeLane(int takeLane);
    bool isCompClip(const morvellan::ClipData* clip) const { return m_compClips.contains(clip); }
    /** The id of the take clip a comp clip was cut from; 0 for other clips. */
    int compSourceOf(const morvellan::ClipData* clip) const { return m_compClips.value(clip, 0); }
    void editMarkers(const TimelineMarkers& markers, const QString& text);
    void setMarkers(const TimelineMarkers& markers);
    const TimelineMarkers& markers() const { return m_markers; }
    void removeSongTempo();
    int addTempoChange(double beats, double tempo, int shape);
    const TimelineMarker* tempoMarkerAt(double beats) const;
    int countTempoChanges() const;
    void setSongTempoView(bool tabsHidden, bool locked, bool rowShown);
    bool songTempoRowShown() const { return m_songTempoRow; }
    bool tempoTabsCollapsed() const { return m_tabsHidden; }
    bool songTempoLocked() const { return m_tempoLocked; }
    /** Set by the ruler while a left press in its bar row moves the playhead. */
    bool rulerScrubbing() const { return m_rulerScrubbing; }
    void setRulerScrubbing(bool on) { m_rulerScrubbing = on; }
    /** The project's "songTempoView" object: "tabs" (not collapsed), "unlocked", "row". */
    QJsonObject songTempoViewJson() const;
    /** Missing keys open collapsed and locked, without the row. */
    void setSongTempoViewJson(const QJsonObject& object);
    /** max(id) + 1 over the markers, at least 1. */
    int nextMarkerId() const;
    /** "Marker %1", one past the highest "Marker N" in use. */
    QString defaultMarkerName() const;
    /** A marker at max(beats, 0) as one "Add Marker" step; returns its id. */
    int addMarker(double beats, const QString& name);
    /** A metre change on the bar line nearest beats as one step; 0 for an invalid metre. */
    int addTimeSignatureChange(double beats, int numerator, int denominator);
    struct BarGridMetrics
    {
        double pixelsPerBeat = 1.0;
        int stepsPerBar = 16;
        double minPixels = 12.0;
        double customStep = 0.25;
        double beatsPerBar = 4.0;
        double beatLength = 1.0;
    };
    BarGridMetrics barGridMetrics(const BarInfo& bar) const;

    // ---- Video cards, the playhead follow and window glue (TimelineView_Video.cpp).
    /** Regroups the video clips by file after a clip change and shows or hides their cards. */
    void refreshVideoGroups();
    /** Adds an item to the video tick's items (once) or removes it. */
    void setVideoItemRegistered(ClipItem* item, bool on);
    /** Every non-pattern clip of the clip's file gets the flag; the groups are rebuilt. */
    void setVideoHiddenForFile(const morvellan::ClipData* clip, bool hidden);
    void setVideoStillForFile(const morvellan::ClipData* clip, bool still);
    /** One video tick: card reveal, frame requests, thumbnails during jumps and glides. */
    void tickVideoCards();
    /** One follow step while playing: the playhead glides to the viewport's centre. */
    void followPlayhead();
    /** What the window does at a tick that does not follow. */
    void clearFollowState();
    double pixelsPerBar() const;
    double secondsPerFourBeats(double tempo) const;
    /** Numerator 1..32 and denominator 1, 2, 4, 8, 16 or 32; false when refused or unchanged. */
    bool setTimeSignature(int numerator, int denominator);
    bool hasVideoClips() const;
    /** Gives a track's automation lanes its colour; the ids of the lanes that changed, in lane order. */
    QList<int> recolorTrackAutomationLanes(int track, const QColor& colour);
    /** Fills the export plan for the first seconds of the song. */
    void buildVideoPlan(videoexport::Plan& plan, double seconds);
    /** The video clips sharing a clip's file (as last grouped), or none. */
    QList<morvellan::ClipData*> videoGroupOf(const morvellan::ClipData* clip) const;
    /** Whether the clip's picture shows, and follows the view, as the first clip of its group says. */
    bool isVideoShown(const morvellan::ClipData* clip) const;
    bool isVideoFollowing(const morvellan::ClipData* clip) const;
    timelinevideo::TickState videoTick;
    timelinevideo::FollowState follow;

    // ---- Clip editing (TimelineView_ClipEdits.cpp, TimelineView_Splits.cpp, TimelineView_Menus.cpp).
    void beginGroupMove(ClipItem* item);
    void moveGroup(QPointF sceneDelta, bool verticalOnly);
    void beginGroupEdgeDrag(ClipItem* item, const QString& edge, bool stretch, double pressSceneX);
    QList<QPointer<ClipItem>> edgePartners;  // the other clips of a running selection edge drag
    QPointer<ClipItem> edgeDragClip;
    /** Deletes the clip under a scene point once per erase stroke. */
    void eraseUnderPointer(QPointF scenePos);
    void endEraseStroke();
    /** A swipe over a take lane that gives a time range to that take. */
    struct CompSwipe { bool running = false; int owner = -1; int take = -1; double start = 0.0; };
    CompSwipe compSwipe;
    /** Gives [a, b] of the owner's segments to a take lane (while a swipe runs). */
    void assignCompRange(int ownerTrack, double a, double b, int takeLane);

    void copySelection();
    void cutSelection();
    void copyClipToClipboard(const morvellan::ClipData* clip);
    /** Pastes the clipboard with its earliest clip at time; lane -1 keeps each clip's lane. */
    void pasteClipsAt(double time, int lane);
    void pasteAtPlayhead();
    void deleteSelectedClips();
    void deleteClip(ClipItem* item);
    const QList<morvellan::ClipData>& clipboard() const { return m_clipboard; }
    /** The lane a clip put on lane goes to: lanes that take no clips give a neighbouring one. */
    int clipLaneNear(int lane) const;
    /** The paste time of the playhead line. */
    double playheadLineSeconds() const;

    double makeCrossfade(morvellan::ClipData* left, morvellan::ClipData* right, double overlap);
    void autoCrossfade(morvellan::ClipData* clip);
    /** The overlapping audio clip on one side (0 earlier, 1 later) with the largest overlap. */
    morvellan::ClipData* crossfadePartner(const morvellan::ClipData* clip, int side, double* overlap = nullptr) const;
    /** Clears automatic fades that lost their partner; whether any clip changed. */
    bool refreshCrossfades(int lane);
    /** The partner's facing fade follows the clip's fade on a side (0 fade-in, 1 fade-out). */
    void matchCrossfade(morvellan::ClipData* clip, int side);
    morvellan::ClipData* autoCrossfadeNewClip(int lane, const std::function<morvellan::ClipData*()>& place);
    bool moveClip(int id, double start, int lane);
    /** The cut tool at x pixels from the item's left edge. */
    void cutClipAt(ClipItem* item, double x);
    bool audioSplitAt(ClipItem* item, double offset);
    void patternSplitAt(ClipItem* item, double x);
    void stampArmedAt(QPointF scenePos);
    void setNoStampInsideClips(bool on) { m_noStampInside = on; }
    double floorToGrid(double seconds) const;
    /** Clears [from, to] of a lane's audio clips; the count of clips touched. */
    int carveRegion(int lane, double from, double to, QList<morvellan::ClipData>* removed,
                    QList<morvellan::ClipData>* added);
    /** Bars at a time and the time of a bar position, through the tempo and metre maps. */
    double barsAtSeconds(double seconds) const;
    double secondsAtBars(double bars) const;

    /** The outlines of clips just removed, growing and fading out on the ghost timer. */
    struct RemovalGhost { QRectF rect; double progress = 0.0; };
    const QList<RemovalGhost>& removalGhosts() const { return m_removalGhosts; }
    /** One tick of the removal ghosts. */
    void stepDissolves();

    /** The view's menu for a right click on an empty place; runs modally. */
    void showContextMenu(QPoint viewPos, QPoint globalPos);
    /** The clip menu, not blocking; null without item or clip. */
    QMenu* showClipMenu(ClipItem* item, QPoint globalPos);

    // ---- The picture: background, foreground, hints, zoom snapshot, undo flash.
    struct ClipSnap { QRectF rect; bool muted = false; };
    using ClipSnapshot = QHash<int, ClipSnap>;
    struct FlashEntry { QRectF rect; bool removed = false; };
    /** The clip items' scene rectangles and mute flags, taken before an undo or redo. */
    ClipSnapshot snapshotClipsForFlash() const;
    /** Flashes what differs from the snapshot (1..200 changes; nothing with animations off). */
    void flashUndoChanges(const ClipSnapshot& snapshot);
    /** One step of the fade; the change listener calls it. */
    void flashTick();
    QRect flashRegion() const;
    const QList<FlashEntry>& flashEntries() const { return m_flash; }
    double flashStrength() const { return m_flashStrength; }
    /** The flash's clock in milliseconds; unset: a steady clock. */
    static std::function<double()>& flashClock();

    /** Merged (start, end) seconds of the clips inside a folder; empty for other tracks. */
    QList<std::pair<double, double>> folderClipRanges(int track) const;
    void applyPatternMode(bool on);
    bool patternMode() const { return m_patternMode; }
    void setMediaDragActive(bool on);
    bool mediaDragActive() const { return m_mediaDrag; }
    bool dropHintShown() const;

    // ---- Drops (TimelineView_Drops.cpp).
    /** Moves the drop highlight to a track's row: a clip-sized box from start when length
        is above 0, else the whole lane; a track outside the tracks removes it. */
    void setDropTarget(int track, double startSeconds, double lengthSeconds);
    int dropTargetTrack() const { return m_dropTrack; }
    QRectF dropTargetRect() const { return m_dropTarget; }
    /** Where the highlight is drawn now (it glides to the target). */
    QRectF shownDropRect() const { return m_dropShown; }
    bool dropRectShown() const { return m_dropShownFlag; }
    bool dropGlideRunning() const { return m_glideListener >= 0; }
    /** One frame of the highlight's glide. */
    void stepDropGlide();
    /** The expected length of the clip the dragged file makes; 0 = unknown. */
    double dragGhostSeconds() const { return m_dragGhostSeconds; }
    /** The zone under the rows where a drop makes a new track: its text (empty: no zone)
        and the call that makes the track at a scene y (its index, or -1). */
    void setNewTrackDropZone(const QString& text, std::function<int(double)> makeTrack);
    const QString& newTrackZoneText() const { return m_zoneText; }
    bool newTrackZoneHot() const { return m_zoneHot; }
    /** The zone's scene rectangle; null without zone text or viewport. */
    QRectF dropZoneRect() const;
    void updateNewTrackZone();
    bool patternHintShown() const;

    void beginRecordingGhost(int track, double startSeconds, const QColor& colour);
    void addRecordingGhostTrack(int track, const QColor& colour);
    void updateRecordingGhost(int entry, const QVector<float>& peaks, int sampleRate);
    void clearRecordingGhost();
    double recordingGhostLength() const { return m_ghostLength; }
    QPixmap recordingGhostPicture(int entry) const;

    /** Adds a copy of the lane with a new id; 0 when refused (no track, or a duplicate). */
    int addAutomationLane(const Automation::Lane& lane);
    bool removeAutomationLane(int laneId);
    void clearAutomationLanes();
    /** Re-parents the plug-in's parameter lanes to the track (or the master, -1000) in that
        colour, each keeping whether it showed; how many moved. */
    int moveAutomationLanesOfPlugin(std::int32_t pluginId, int track, const QColor& colour);
    /** A stroke into a lane's clip starts at a scene position (the press). */
    void beginAutomationStroke(int laneId, int clipIndex, QPointF scenePos);
    bool automationStrokeRunning() const { return m_drawLane != 0; }
    void drawAutomationPoint(QPointF scenePos);
    void finishAutomationStroke(const QString& text);
    void pushAutomationEdit(int laneId, int clipIndex, const QList<Automation::Point>& before,
                            const QList<Automation::Point>& after, const QString& text);
    void updateAutomationRows();
    /** The context menu of an automation clip (null unless the hit names one); the caller owns it. */
    QMenu* buildAutomationClipMenu(const AutomationHit& hit);
    void showAutomationClipMenu(const AutomationHit& hit, QPoint globalPos);

    /** Whether the snapshot made at the gesture's start serves a view at s, left time L, width w. */
    bool canUseZoomSnapshot(double s, double left, int width) const;
    bool hasZoomSnapshot() const { return !m_snap.isNull(); }
    bool zoomInProgress() const { return m_zoomInProgress; }
    /** Keeps a zoom gesture going until released (scripted gestures); release settles it. */
    void holdZoomGesture(bool hold);
    int paintCount() const { return m_paintCount; }
    /** How often an automation lane's picture was drawn anew. */
    qint64 lanePictureBuilds() const { return m_lanePictureBuilds; }
    /** The region of the last paint, in viewport pixels. */
    const QRegion& lastPaintRegion() const { return m_paintRegion; }
    WallpaperCache& wallpaperCache() { return m_wallpaperCache; }
    struct ZoomSnapshotStats { qint64 frames = 0, rebuilds = 0, rebuildMicros = 0, blitMicros = 0, liveLayerMicros = 0; };
    static ZoomSnapshotStats& zoomSnapshotStats();
    /** From MORVELLAN_ZOOM_SNAPSHOT (or a program name with "snapshot"), once per process. */
    static bool zoomSnapshotEnabled();
    /** Tests and the benchmark: -1 from the environment, 0 off, 1 on. */
    static int& zoomSnapshotForced();
    /** 0 normal, 1 while the snapshot renders, 2 while clips paint over it. */
    static int& paintPass();

    // ---- Pointer gestures of the view itself (TimelineView_Pointer.cpp).
    /** A pending automation click is drawn and committed now (a new press, the click timer). */
    void flushPendingAutomationClick();
    /** Something is armed for the pencil, arming the first selected clip when needed. */
    bool ensureArmedSource();
    /** The hint when the pencil has nothing to place. */
    static const QString& nothingArmedHint();
    /** Drops the transient drag state clip items keep from an earlier gesture. */
    void settleClipItems();
    bool rubberBandRunning() const { return m_bandActive; }
    bool eraseDragRunning() const { return m_eraseDrag; }
    bool rightClickPending() const { return m_rightPending; }
    bool automationBendRunning() const { return m_bendActive; }
    bool automationClickPending() const { return m_drawLane != 0 && m_drawPending; }
    bool seekDragRunning() const { return m_seekDrag; }

    // ---- State pushed to the engine and kept consistent (TimelineView_Sync.cpp).
    /** Lanes the window keeps out of the engine (unset: none). */
    std::function<bool(const Automation::Lane&)> automationLaneFilter;
    /** A lane left out while its editor plays it itself; 0 = none. */
    int excludedAutomationLaneId = 0;
    /** The lane armed for live recording, drawn marked; 0 = none. */
    int armedAutomationLaneId = 0;
    /** Plug-in ids a plug-in parameter lane also drives (unset: none). */
    std::function<QList<int>(int targetId)> automationTargetResolver;
    /** Folder parents, depths and VCA sets of the first 128 tracks to the engine. */
    void publishTrackGroups();
    /** bpm when positive, else the view's tempo (120 when unset), held to 20..999. */
    double effectiveTempo(double bpm) const;
    void selectClipsById(const QList<int>& ids, bool add);
    /** A clip's points from undo or redo: republished, repainted, the project changed. */
    void setAutomationPoints(int laneId, int clipIndex, const QList<Automation::Point>& points);
    /** Bit j: track j or one of its first 8 folder ancestors is muted. */
    void setMutedTrackMask(const std::array<quint64, 2>& mask);
    std::array<quint64, 2> mutedTrackMask() const;
    void setPlayheadHidden(bool hidden);
    bool playheadHidden() const { return m_playheadHidden; }
    /** The playhead line to a scene x; repaints the lanes' band between old and new x. */
    void setPlayheadX(double x);
    /** The grid step snapping uses, in seconds; 0 with snapping off. */
    double gridStepSeconds() const;
    void notifySelectionChanged();
    void selectClipsUsingFile(const QString& path);

    /** Counts of the engine hand-overs (tests and the benchmark read them). */
    struct EngineCounts { int staged = 0; int commits = 0; int added = 0; };
    EngineCounts engineCounts;

signals:
    void clipsRerendered();
    void clipPlaced(const QString& path, int track, double startSeconds, bool fromExternalFile);
    void patternPlaced(const QString& patternId, int track, double startSeconds);
    void midiFileDropped(const QString& path, int track, double startSeconds);
    void pluginDroppedOnTrack(int trackIndex, const QString& path);
    void clipRemoved(int track, double startSeconds);
    void playheadMoved(double seconds, bool commitEngine);
    void openPatternEditor(morvellan::ClipData* clipData);
    void openAudioPitchEditor(morvellan::ClipData* clipData);
    void openClipEditor(morvellan::ClipData* clipData);
    void automationLanesChanged();
    void trackHierarchyChanged();
    /** Rows were shown or hidden by a folder or group change. */
    void trackVisibilityChanged();
    void punchRegionChanged();
    void loopRegionChanged();
    void markersChanged();
    void songTempoViewChanged();
    void trackHeightChanged(int height);
    void takesChanged(int ownerTrack);
    /** The automation clip menu asks the window to open the lane's editor or keep the clip's curve. */
    void automationEditorRequested(int laneId);
    void automationCurveSaveRequested(int laneId, int clipIndex);

private slots:
    void onHorizontalScrollChanged(int value);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    double dropSecondsAt(QPointF viewPos) const;
    void coolNewTrackZone();
    void stopDropGlide();
    void paintDropZone(QPainter* painter, const QRectF& rect);
    void paintDropHighlight(QPainter* painter, const QRectF& rect);
    /** Sets the zoom from a percentage (non-finite: 100), at most maxFactor and never below the fit. */
    void takeZoomPercent(double percent, double maxFactor);
    void construct();
    void afterHierarchyChange();
    void applySecondsPerPixel();
    void stageEngineClips();
    std::shared_ptr<const engine::ClipSampleData> engineAudio(const morvellan::ClipData& clip);
    void runClipHook(int kind, const morvellan::ClipData& clip);
    void resyncAll();
    void placeEmptyHints();
    void updateEmptyHint();
    void stepLabelFades();
    void paintBackgroundRect(QPainter* painter, const QRectF& rect);
    void paintGrid(QPainter* painter, const QRectF& rect);
    void paintLaneBands(QPainter* painter, const QRectF& rect);
    void paintFolderSummaries(QPainter* painter, const QRectF& rect);
    void paintForegroundRect(QPainter* painter, const QRectF& rect);
    void paintUndoFlash(QPainter* painter, const QRectF& rect);
    void drawAutomationLanes(QPainter* painter, const QRectF& rect);
    void drawAutomationLane(QPainter* painter, const Automation::Lane& lane, double y, int h, const QRectF& rect,
                            double ratio);
    /** What a lane's picture shows: its clips and points, colours, font, scale and row. */
    std::uint64_t automationLaneKey(const Automation::Lane& lane, double y, int h) const;
    bool paintFromZoomSnapshot();
    void buildZoomSnapshot();
    template<typename F> void perRegionRect(QPainter* painter, const QRectF& rect, F paint);
    QColor laneColour(const Automation::Lane& lane) const;

    std::unique_ptr<TimelineHost> m_ownedHost;
    TimelineHost* m_host = nullptr;
    bool m_rightClickDeletes = false;
    int m_rowCount = 0;
    int m_trackCount = 16;

    double m_zoom = 1.0;
    double m_secondsPerPixel = 0.02;
    double m_tempo = 120.0;
    TempoMap m_tempoMap;
    MeterMap m_meterMap;
    bool m_keepClipSeconds = false;
    int m_mapsRevision = 0;
    int m_snapDivision = 1;
    bool m_snapOn = true;
    int m_cellSteps = 16;
    QString m_emptyHint;
    std::function<int()> m_emptyDrop;
    bool m_emptyHintHover = false;
    bool m_zoomInProgress = false;
    QTimer* m_zoomSettle = nullptr;
    QTimer* m_scrollSettle = nullptr;
    QTimer* m_autoScroll = nullptr;
    double m_autoVx = 0.0, m_autoVy = 0.0, m_refX = 0.0, m_refY = 0.0;
    QPointF m_pressPos;
    bool m_refValid = false;
    ClipItem* m_activeDrag = nullptr;
    double m_sceneSeconds = 0.0;
    int m_lastRulerScroll = -1;

    QGraphicsLineItem* m_playhead = nullptr;
    double m_playheadSeconds = 0.0;
    bool m_follow = false;
    double m_lastFollowed = -1.0;

    QList<ClipItem*> m_items;
    QList<ClipItem*> m_assetItems;
    QList<QPointer<ClipItem>> m_detached;
    QPointer<ClipRenderService> m_renderService;
    QHash<int, int> m_takeNumbers;
    int m_nextClipId = 1;
    int m_batchDepth = 0;
    qint64 m_clipsRevision = 0;
    mutable double m_contentEnd = -1.0;
    mutable bool m_contentStale = true;
    bool m_layoutDirty = true;
    bool m_rerendering = false;
    bool m_solidClips = true;
    int m_tool = 0;
    bool m_drawAsSelect = false;
    QHash<const void*, std::shared_ptr<const engine::ClipSampleData>> m_engineAudio;

    int m_nextLaneId = 1;
    QMap<int, CompSegments> m_comp;
    QHash<const morvellan::ClipData*, int> m_compClips;   // comp clip -> its take clip's id
    QList<morvellan::ClipData> m_clipboard;
    QList<RemovalGhost> m_removalGhosts;
    QSet<const ClipItem*> m_erased;
    bool m_eraseRunning = false;
    bool m_noStampInside = false;
    bool m_hasLastStamp = false;
    int m_lastStampLane = -1;
    double m_lastStampTime = 0.0;
    bool m_compEditRunning = false;
    int m_compOwner = -1;
    CompSegments m_compBefore;

    bool m_punchEnabled = false, m_loopEnabled = false;
    double m_punchIn = 0.0, m_punchOut = 0.0, m_loopStart = 0.0, m_loopEnd = 0.0;
    TimelineMarkers m_markers;
    bool m_tabsHidden = true, m_tempoLocked = true, m_songTempoRow = false;
    bool m_rulerScrubbing = false;

    QGraphicsTextItem* m_hintDrop = nullptr;
    QGraphicsTextItem* m_hintPattern = nullptr;
    bool m_sweepScene = true;

    QString m_wallpaperPath;
    float m_wallpaperStrength = 0.42f, m_wallpaperBlur = 0.6f;
    int m_wallpaperFit = 0;
    bool m_wallpaperSuppressed = false;

    WallpaperCache m_wallpaperCache;
    QRegion m_paintRegion;
    QRectF m_visibleScene;
    int m_paintCount = 0;
    bool m_renderingSnapshot = false;
    struct LanePicture {
        std::uint64_t key = 0;
        double left = 0.0, right = 0.0; // scene x span the picture covers
        QPixmap picture;
    };
    QHash<int, LanePicture> m_lanePictures; // by lane id
    QList<QColor> m_trackColours;
    std::array<bool, 128> m_mutedTracks {};
    QHash<int, QList<TrackSpan>> m_spans;
    quint64 m_spansGeneration = 1;
    qint64 m_spansRevision = -1;
    bool m_spansDirty = true;
    QSet<int> m_repaintIds;
    QTimer* m_repaintTimer = nullptr;
    bool m_renderRelayoutPending = false;
    mutable QList<double> m_barLines;
    mutable double m_barLinesFrom = 0.0, m_barLinesTo = -1.0, m_barLinesScale = 0.0;
    mutable int m_barLinesPaint = -1;
    int m_renderRelayouts = 0;
    qint64 m_lanePictureBuilds = 0;
    QPixmap m_snap;
    double m_snapS0 = 0.0, m_snapL0 = 0.0;
    int m_snapV0 = 0;
    QSize m_snapSize;
    bool m_patternMode = false;
    bool m_holdZoom = false;
    QPoint m_hintCentre{ INT_MIN, INT_MIN };
    bool m_mediaDrag = false;
    double m_dragGhostSeconds = 0.0;
    QString m_zoneText;
    std::function<int(double)> m_zoneMakeTrack;
    bool m_zoneHot = false;
    int m_dropTrack = -1;
    QRectF m_dropShown, m_dropTarget;
    bool m_dropShownFlag = false;
    int m_glideListener = -1;
    QElapsedTimer m_glideClock;

    QList<FlashEntry> m_flash;
    double m_flashStrength = 0.0;
    double m_flashStart = 0.0;
    QRect m_flashRegion;
    int m_flashListener = 0;

    struct GhostTrack { int track = -1; QColor colour; QPixmap waveform; };
    bool m_ghostActive = false;
    double m_ghostStart = 0.0, m_ghostLength = 0.0;
    QList<GhostTrack> m_ghosts;

    int m_drawLane = 0, m_drawClip = -1;
    bool m_drawPending = false, m_hasLastDraw = false;
    QPointF m_drawPendingPos;
    double m_lastDrawTime = 0.0;
    QList<Automation::Point> m_strokeBefore;

    // Pointer gestures.
    bool m_eraseDrag = false;
    bool m_rightPending = false;
    QPoint m_rightPressPos, m_rightPressGlobal;
    int m_rightPressClipId = 0;
    bool m_bendActive = false;
    int m_bendPoint = -1;
    double m_bendPressY = 0.0, m_bendStartCurve = 0.0;
    QPointF m_autoPressView;
    QTimer* m_autoClickTimer = nullptr;
    bool m_stampDrag = false;
    bool m_seekDrag = false;
    bool m_bandActive = false, m_bandHadSelection = false;
    QPoint m_bandOrigin;
    class QRubberBand* m_band = nullptr;
    QList<int> m_audioAtPress, m_patternsAtPress;

    // State kept for the engine.
    bool m_playheadHidden = false;

    QTimer* m_ghostTimer = nullptr;
    QTimer* m_fadeTimer = nullptr;
    QElapsedTimer m_fadeClock;
    QList<QPointer<ClipItem>> m_fading;
};
