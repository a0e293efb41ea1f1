#pragma once
// The clip editor's waveform canvas: a clip's audio as per-column envelopes
// over a zoomable time span, with its level changes and fades, selection,
// sound pieces, beat markers, the song's bar grid or a time ruler, the
// playhead and, over a whole file, the clip's lit window with draggable
// edges.
//
// The canvas owns no clip data and edits nothing: its callers feed it copies
// through the setters, and every user change leaves through one of the hooks
// below (previews with commit false while a gesture runs, one commit true at
// its end). The sample vector is shared and immutable. GUI thread only.
//
// Drawing: above one source frame per pixel the lanes are cached as column
// envelopes and rasterised into an image keyed by everything they depend on,
// so a playhead move or hover only blits. Columns come from the samples up to
// 367 frames per pixel and from a 120-bins-a-second peak table beyond.

#include "model/ClipEdits.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QPainter;

class ClipWaveformCanvas : public QWidget
{
    Q_OBJECT
public:
    enum WarpAction { AddMarker = 0, SyncFromHere = 1, QuantizeToGrid = 2, ClearMarkers = 3, DetectTempo = 4 };
    /** How the lanes are drawn at the current zoom. */
    enum DrawMethod { NoAudio = 0, SampleLine = 1, ColumnsFromSamples = 2, ColumnsFromPeaks = 3, ColumnsFromOverview = 4 };
    enum DragMode { Idle = 0, PressedEmpty = 1, Selecting = 2, PressedLevel = 3, DraggingLevel = 4, DraggingFade = 5,
                    PressedCopy = 6, MovingCopy = 7 };

    using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

    /** The song grid the bar ruler is drawn from; a new model is 120 BPM in 4/4. */
    struct GridModel {
        bool valid = false;
        double clipStart = 0.0; // song seconds at the canvas's 0
        TempoMap tempo { 120.0 };
        MeterMap metre;
    };
    struct BeatMarker {
        double source = 0.0;   // identity: the marker's source time
        double position = 0.0; // on the canvas axis
        bool pinned = false;   // the clip's own start: neither dragged nor deleted
    };
    struct SoundSpan {
        double start = 0.0;
        double end = 0.0;
        std::int32_t kind = 0; // 0 sound, 1 quiet sound, 2 breath
    };
    struct LevelPoint {
        double time = 0.0;
        float gain = 1.0f;
    };
    struct Columns {
        std::vector<float> minimum, maximum, rms;
    };
    struct GestureHelpRow {
        QString keys;
        QString meaning;
        bool isSection = false;
    };

    explicit ClipWaveformCanvas(QWidget* parent = nullptr);
    ~ClipWaveformCanvas() override;

    // Requests, in this order; an empty one turns its gesture or menu entry off.
    std::function<void(double seconds)> onAddMarker;
    std::function<void(double source, double position, bool ignoreGrid, bool commit)> onMarkerMoved;
    std::function<void(double source)> onDeleteMarker;
    std::function<void(WarpAction action, double markerSource, double seconds)> onWarpAction;
    std::function<void(double start, double end)> onRangeChanged;
    std::function<void(double seconds, bool isDoubleClick)> onClicked;
    std::function<void(double start, double end, double gainDb, bool commit)> onLevelOnRange;
    std::function<void(double start, double end, double gainDb, double fadeIn, double fadeOut, bool commit)> onLevelShape;
    std::function<void(double start, double end, double newStart, bool commit)> onCopyLevels;
    std::function<void(double start, double end)> onPlayRange;
    std::function<void(double start, double end)> onSplit;
    std::function<void(const QList<cliplevel::Level>& levels, bool commit)> onLevelsMany;
    std::function<void()> onHoverChanged;
    std::function<void()> onSelectionChanged;
    std::function<void()> onViewChanged;

    // Geometry.
    double visibleSpan() const;
    /** -1000 when nothing is shown. */
    double xForSeconds(double t) const;
    double secondsForX(double x) const;
    double yForGainDb(double gainDb) const;
    /** The level scale's inverse for an effective pointer y, snapped to 0 within 0.35 dB. */
    double gainDbForY(double y) const;
    QPointF pointFor(double t, double gainDb) const;
    QPointF levelPoint(double t, double gainDb) const { return pointFor(t, gainDb); }
    /** Top of the wave area: 36 with the marker strip, else 20. */
    int waveTop() const;
    int laneCount() const;
    double laneHeight() const;
    double framesPerPixel() const;
    DrawMethod drawMethod() const;

    // Setters; each repaints.
    void setWaveform(Samples samples, int channels, int sampleRate, std::vector<float> overview, double lengthSeconds,
                     const QColor& colour);
    void setLength(double seconds);
    void setZoom(double z);
    void setViewStart(double t);
    void setPlayheadSeconds(double t);
    void setClipRange(double start, double end);
    void setRangeHandlesShown(bool on);
    void setBeatGrid(const GridModel& grid);
    void setBeatMarkers(std::vector<BeatMarker> markers, bool shown);
    void setSounds(std::vector<SoundSpan> sounds);
    void setOnsets(std::vector<double> times);
    void setLevels(const QList<cliplevel::Level>& levels, bool interactive);
    void setSelection(double start, double end);
    void clearSelection();
    void clear();
    void clampViewStart();

    // Queries.
    int hoveredSoundKind() const;
    int selectedRangeCount() const;
    std::vector<std::pair<double, double>> selectedRanges() const;
    int selectedRangeIndexAt(double t) const;
    const cliplevel::Level* levelAt(double t) const;
    double levelDbAt(double t) const;
    /** Index of the level whose corner is under the point, or -1; fadeOut tells which corner. */
    int fadeHandleAt(const QPointF& point, bool* fadeOut = nullptr) const;
    QPointF fadeHandlePoint(int index, bool fadeOut) const;
    /** Index of the marker under the point or -1. */
    int markerAt(const QPointF& point) const;
    /** 0 none, 1 the range's start edge, 2 its end edge. */
    int rangeHandleAt(const QPointF& point) const;
    int windowEdgeAt(const QPointF& point) const { return rangeHandleAt(point); }

    // Column envelopes over the view, one value per column; false without data.
    bool columnsFromSamples(int channel, int count, Columns& out) const;
    bool columnsFromPeaks(int channel, int count, Columns& out) const;
    bool columnsFromOverview(int count, Columns& out) const;
    /** Minima and maxima (no RMS) of both channels of a stereo clip in one pass over the
        samples, for the lane caches (its samples must exist). */
    void stereoColumnsFromSamples(int count, Columns& left, Columns& right) const;
    void applyLevelsToColumns(std::vector<float>& minimum, std::vector<float>& maximum) const;
    /** The level curve's gain at t: smoothstep between points, the end values beyond them. */
    float levelGainAt(double t) const;

    // Selection actions: one level range per selected range.
    QList<cliplevel::Level> levelRangesForSelection(double gainDb) const;
    QList<cliplevel::Level> levelRangesQuieter() const;
    QList<cliplevel::Level> levelRangesLouder() const;
    QList<cliplevel::Level> levelRangesAsRecorded() const;
    void applyLevelToSelection(double gainDb, bool commit);
    bool selectSoundAt(double t, bool addSameKind);

    // Menus.
    void openLevelMenu(const QPoint& pos);
    void fillLevelMenu(QMenu* menu, double t);
    void fillBeatMarkerMenu(QMenu* menu, const QPoint& pos, int marker);
    /** Runs a level-menu entry by its text at time t. */
    void runMenuCommand(const QString& text, double t);
    static std::vector<GestureHelpRow> waveformGestureHelp();

    void updateHoverCursor(const QPointF& pos);
    void beginLevelDrag(double anchorY, double pressY, bool fine);
    double effectiveDragY(double y) const;

    // Painting pieces.
    void paintEdgeHandle(QPainter& p, double x, bool isStart, bool active);
    void drawRuler(QPainter& p);
    void drawMarkerStrip(QPainter& p);
    void drawLevelOverlay(QPainter& p);
    void drawHoveredSound(QPainter& p);
    void drawClipRange(QPainter& p);
    void drawSampleLine(QPainter& p, int lane);
    void rasterizeColumns(QImage& image, const Columns& columns, double laneTop, double laneHeight, double ratio);
    void drawColumnsPath(QPainter& p, const Columns& columns, double laneTop, double laneHeight);
    void rebuildPeakTable();

signals:
    void viewChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

public:
    // Display state, public for the editor's probes and for tests.
    Samples samples;
    int channels = 1;
    int sampleRate = 44100;
    std::vector<float> overview;                        // coarse peaks over the whole length
    std::vector<Columns> peaks;                         // per channel: bin minimum, maximum, RMS
    double peakRate = 0.0;                              // bins per second
    double length = 0.0;
    QColor colour;                                      // invalid: the theme's accent
    double zoom = 1.0;
    double viewStart = 0.0;
    double playhead = -1.0;
    double windowStart = 0.0, windowEnd = -1.0;         // the lit window; end < start: none
    GridModel grid;
    std::vector<SoundSpan> soundPieces;
    std::vector<BeatMarker> beatMarkers;
    bool markersShown = false;
    QList<cliplevel::Level> levelRanges;
    std::vector<LevelPoint> levelPoints;                // the level curve, from levelRanges
    double selectionStart = 0.0, selectionEnd = 0.0;
    std::vector<std::pair<double, double>> extraRanges;
    bool windowEditMode = false;                        // the lit window's edges can be dragged
    bool interactive = false;                           // levels, selection and sounds can be edited
    bool usePathRenderer = false;
    std::vector<double> onsets;
    std::uint64_t waveGeneration = 1;
    std::uint64_t levelGeneration = 1;
    int hoveredSound = -1;

    // Marker drag.
    bool markerDragActive = false;
    double markerDragSource = 0.0;
    double markerDragPosition = 0.0;
    bool markerDragMoved = false;

    // Level-lane drag.
    int mode = Idle;
    bool pressOnLine = false;
    QPointF pressPos;
    double pressTime = 0.0;
    double anchorY = 0.0, pressY = 0.0, lastY = 0.0;
    double downRange = 40.0, upRange = 40.0, downExtra = 0.0, upExtra = 0.0;
    bool fine = false;
    double dragDb = 0.0;
    cliplevel::Level fadeLevel;
    bool fadeOutCorner = false;
    double moveTarget = 0.0;
    std::pair<double, double> pressedRange { 0.0, 0.0 };

    // Window edges.
    int handleDrag = 0;
    int handleHover = 0;
    double otherEdge = 0.0;

    // A click waiting for its release.
    bool pendingClick = false;
    bool pendingDouble = false;
    QPointF pendingPos;

    // Ruler results of the last paint, and cache counters, for probes.
    std::vector<double> barLines, beatLines;
    std::vector<std::pair<double, QString>> rulerLabels;
    bool playheadDrawn = false;
    int peakTableBuilds = 0;
    int imageBuilds = 0;
    int columnBuilds = 0;

private:
    struct LaneCache {
        std::vector<double> key;
        Columns columns;
        bool computed = false;
        bool hasData = false;
    };
    struct ImageKey {
        std::vector<double> parts;
        bool operator==(const ImageKey&) const = default;
    };

    void rebuildLevelPoints();
    bool laneColumns(int lane, int count, const Columns*& out);
    std::vector<double> laneKey(int lane, int count) const;
    void updateImages(double ratio);
    double sourceRate() const;
    qint64 frameCount() const;
    QColor waveColour() const;
    double clampedSecondsForX(double x) const;
    QRectF laneRect() const;
    void levelLanePress(QMouseEvent* event);
    void levelLaneMove(QMouseEvent* event);
    void levelLaneRelease(QMouseEvent* event, int endedMode);
    void runLevelCommand(const QList<cliplevel::Level>& levels, bool fades);
    bool handleKey(QKeyEvent* event, bool apply);

    LaneCache laneCaches[2];
    QImage waveImage, ghostImage;
    ImageKey waveImageKey;
    QPoint menuPos;
    QRect exposed;
    bool labelExposed(double x) const;
};

/** A drag label's text for a level: "Silence", "As recorded" or "6.0 dB quieter". */
QString levelDragLabel(double gainDb);

/** The fuzzy equality of the setters: |(a + 1) - (b + 1)| x 1e12 <= min(|a + 1|, |b + 1|). */
bool canvasFuzzyEqual(double a, double b);
