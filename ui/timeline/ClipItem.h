#pragma once
// The graphics item of one clip. It points to its ClipData and its view and
// owns neither; it places itself from the clip's track, start and length, sets
// the cursor over its hot zones and runs the label fade and the dissolve.
// [[ gui_thread ]]

#include "model/ClipData.h"
#include "ui/editors/cliprender/ClipRenderTypes.h"
#include "ui/timeline/ClipLooks.h"
#include "ui/timeline/ClipWaveform.h"
#include "ui/timeline/video/VideoCard.h"

#include <QGraphicsObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

class TempoMap;
class TimelineView;
namespace beatgrid { struct BeatGridResult; }

class ClipItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(double dissolveProgress READ dissolveProgress WRITE setDissolveProgress)
public:
    struct Particle {
        double fx = 0, fy = 0; // position in the clip rect, 0..1
        double dx = 0, dy = 0; // drift in px at full progress
        double size = 0;
    };

    ClipItem(morvellan::ClipData* clip, TimelineView* view, QGraphicsItem* parent = nullptr);
    ~ClipItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /** Places the item from its clip. */
    void syncGeometry();
    /** Clears the geometry-stale flag, then places the item. */
    void resync();
    /** Announces a geometry change to the scene. */
    void aboutToChangeGeometry() { prepareGeometryChange(); }
    /** Rebuilds what an audio clip plays from its source: the window, the warp or stretch, pitch edits and
        pitch shift (rendered in the background, a quick preview meanwhile) and the sound edits. The stored
        length is kept; a clip without one takes the content's. */
    void refreshContent();
    /** Seconds the content built by the last refresh lasts on the timeline; 0 before one. */
    double contentSeconds() const { return m_contentSeconds; }
    /** Refreshes, then gives the clip the length of its content (explicit speed and tempo edits). */
    void fitLengthToContent();
    /** Tempo sync on or off, with the message of what was found. */
    void setSyncTempo(bool on);
    /** (seconds after clipStart on the timeline, source seconds) for source seconds from..to under the
        warp markers placed at the song's beat of clipStart from windowStart on. */
    static std::vector<std::pair<double, double>> buildWarpTimeMap(const morvellan::ClipWarp& warp,
                                                                   const TempoMap& tempo, double clipStart,
                                                                   double windowStart, double from, double to);
    /** The quick stand-in for a render: frameCount source frames from startFrame read out to outFrames
        frames along the map (end to end when it is straight). */
    static std::shared_ptr<const std::vector<std::int16_t>> processedPreview(const std::vector<std::int16_t>& source,
                                                                             int channels, int startFrame,
                                                                             int frameCount, int outFrames,
                                                                             const FrameMap& map);
    /** Sets the preview as the processed buffer (gain 1). */
    void applyProcessedPreview(const std::vector<std::int16_t>& source, int channels, int startFrame, int frameCount,
                               int outFrames, const FrameMap& map);
    /** The render the item waits for (valid when renderKey is not 0). */
    clipstretch::Key pendingRender;
    /** The clip start the warp map was built for; -1 when not warped. */
    double warpStart = -1.0;

    bool isVideoClip() const;
    double dissolveProgress() const { return m_dissolve; }
    void setDissolveProgress(double p);

    /** "left", "right" or empty: the edge zone at an item x. */
    QString edgeAt(double x) const;
    /** 0 none, 1 fade-in, 2 fade-out. */
    int fadeHandleAt(QPointF pos) const;
    int bendHandleAt(QPointF pos) const;
    /** The clip rect: width by row height minus the margins. */
    QRectF clipRect() const;

    /** Records a fade gesture of this clip and its crossfade partner (one macro when both changed). */
    void commitGestureEdit(const QString& text);
    /** Records a resize or stretch: its properties, and a move when the start moved. */
    void commitResize(bool stretched);

    /** One label fade step; true while a shown value still differs from its target. */
    bool stepLabelFade(double dt);

    // ---- How the clip looks (ClipItem_Paint.cpp).
    struct ClipEffect { int id = 0; QString name; bool bypassed = false; };
    /** The clip's own effects, as the window lists them. */
    QList<ClipEffect> effects;
    /** Rendered from a pattern whose notes changed since. */
    bool patternChanged = false;
    /** The plug-in id of the effect-region flag under an item point of a pattern clip; 0 none. */
    int effectFlagAt(QPointF pos) const;
    /** The item x of a step (sixteenths) of a pattern clip. */
    double stepX(double step) const;
    /** The clip's level-range gain over its own seconds; null when it changes nothing. */
    cliplevel::Knots levelKnotsOnClip() const;
    static cliplevel::Knots levelKnotsOf(const morvellan::ClipData& clip);
    /** Multiplies the envelope's columns by the level ranges (a and b: fractions of the clip). */
    void applyLevelsToEnvelope(double a, double b);

    bool isMuted() const;
    QColor trackColor() const;
    cliplook::ClipTones toneSet() const;
    QColor bodyColor() const;
    QColor waveColor() const;
    QColor patternNoteColor() const;
    QColor patternBodyColor() const;
    QColor patternEdgeColor() const;
    QColor solidOutlineColor() const;
    QColor nameColor() const;
    cliplook::BodyStyle bodyStyle(double bandHeight) const;
    void paintBodySlices(QPainter* painter, const QRectF& rect, const cliplook::BodyStyle& style);
    /** Brings the item's end-cap picture (and skin atlas entry) up to the style at a height and ratio. */
    void ensureCapCache(int height, double ratio, const cliplook::BodyStyle& style);
    /** How often the item had to ask the shared cap tables (probes). */
    int capRequests = 0;
    /** How often the item drew its name picture (probes). */
    int namePictureBuilds = 0;
    void paintFades(QPainter* painter, const QRectF& r, const QRectF& k);
    double fadeHandleX(int which, double w) const;
    bool bendHandlePoint(int which, QPointF& out) const;
    /** The fade whose bend is dragged (1 in, 2 out), for its label; 0 none. */
    int bendDragging = 0;
    int fadeDragging = 0;

    /** The clip's peaks (one value per block of frames), shared until an edit writes them. */
    std::shared_ptr<const std::vector<float>> clipPeaks;
    /** The clip peaks become the file peaks of the clip's window (stretched, reversed); during resizes. */
    void rewindowPeaks();
    /** Peaks of the whole source file, made on first use from the source samples. */
    const std::vector<float>* filePeaks();
    /** Bakes reverse, normalise, invert and gain into the playing audio and the peaks. */
    void applySampleEdits();
    /** The clip's tempo from its audio, 0 when none. */
    double detectTempo(beatgrid::BeatGridResult* out = nullptr) const;

    int envelopeColumns() const;
    void ensureEnvelope(int columns);
    bool envelopeFromPeaksOnly() const;
    std::uint64_t envelopeKey() const;
    std::uint64_t sampleFingerprint() const;
    void startSampleEnvelopeJob(int columns);
    /** A sample job's result, on the GUI thread. */
    void takeSampleEnvelope(const std::shared_ptr<EnvelopeColumns>& columns, std::uint64_t fingerprint, int count);
    const EnvelopeColumns& envelope() const { return m_env; }
    int envelopeRequest() const { return m_envRequest; }
    bool sampleJobPending() const { return m_jobPending; }
    bool envelopeFromSamples() const { return m_fromSamples; }
    bool vectorWaveform() const { return m_vector; }
    /** Pictures of the waveform and the pattern preview; null until made. */
    const QPixmap& fullWaveform() const { return m_fullWave; }
    const QPixmap& patternPreview() const { return m_preview; }
    const cliplook::Atlas* atlas() const { return m_atlas.get(); }
    /** The item's content changed (pattern notes, samples): raised by refreshContent and every sample edit. */
    quint64 contentRevision = 0;
    bool abutsLeft = false, abutsRight = false;
    QList<std::pair<double, double>> overlaps; // seconds from the clip's start
    void refreshNeighbourFlags();
    /** What the last paint drew (for probes). */
    struct PaintTrace {
        bool body = false;
        bool vector = false;  // waveform as vectors
        bool picture = false; // waveform from a picture
        QString name, needs, output, render, fx, bendLabel;
        bool hint = false;
        int fadeSegments[2] = { 0, 0 };
        int previewCopies = 0;
        double sampleLineWeight = -1.0; // of the vector waveform: 1 line only, 0 columns only
        bool linkedMark = false;
        int barLines = 0;
        bool icon = false;
        int effectFlags = 0;    // effect-region start flags drawn
        bool compBar = false;   // the bar of a comp clip
        bool trim = false;      // waveform anchored to the source during a trim drag
        bool levelGain = false; // sample waveform scaled by the level ranges
    };
    PaintTrace trace;
    /** Key of the item's pending stretched-audio render; 0 none. */
    quint64 renderKey = 0;
    /** 0 empty, 1 notes, 2 steps. */
    int patternContent() const;
    int patternLengthSteps() const;

    // ---- The video card (ClipItem_Video.cpp).
    VideoCard video;
    /** Creates and starts the item's frame worker when it shows a video and has none. */
    void ensureVideoSource();
    /** Copies the worker's latest picture into the card and repaints. */
    void takeVideoFrame();
    /** From the decoding thread: queues takeVideoFrame of the view's item of that clip, if it still exists. */
    static void postVideoRefresh(const QPointer<TimelineView>& view, int clipId);
    /** Asks the worker for the source time a timeline time shows, and dims the card by its opacity. */
    void showVideoFrameAt(double timelineSeconds);
    /** Keeps a small copy of the card's picture for the slot of a timeline time. */
    void storeVideoThumbnail(double timelineSeconds);
    /** During a playhead glide: thumbnails of the passed positions, the exact picture asked for the target. */
    void showVideoDuringGlide(double playheadSeconds, double glideTargetSeconds);
    /** Places the card above (or below) the clip, inside the visible part of the view. */
    void placeVideoPreview();
    /** Stops the worker and drops the card before the item leaves the scene. */
    void releaseVideoPreview();
    void paintPreviewCard(QPainter* painter);

    morvellan::ClipData* clip = nullptr;
    TimelineView* view = nullptr;
    bool isPattern = false;

    double width = 80.0;
    int lastTrack = -1;
    double lastStart = std::numeric_limits<double>::quiet_NaN();
    double lastLength = std::numeric_limits<double>::quiet_NaN();
    bool placing = false;
    bool geometryStale = false;
    QRectF contentRect;
    QRectF overlayRect;
    bool hovered = false;
    QRectF labelHitRect;
    int labelKind = 0;
    /** What the labels cover (name, icon, hint, "Needs"), grown by 2: the label fade repaints it. */
    QRectF labelRect;
    double renderedStart = std::numeric_limits<double>::quiet_NaN(); // start the content was last made for

    // Gesture memories, kept from a press to its commit.
    std::unique_ptr<morvellan::ClipData> fadeClipCopy;
    std::unique_ptr<morvellan::ClipData> fadePartnerCopy;
    int fadePartnerId = 0;
    bool resizePending = false;
    morvellan::ClipData edgeCopy;          // the clip as the edge drag began
    bool edgeCopyValid = false;
    double edgeStartThen = 0.0;
    int edgeLaneThen = 0;

    // Gestures (ClipItem_Gestures.cpp): the press that chose one and what it found.
    void beginFadeGesture(bool fadeOut);
    void beginEdgeDrag(const QString& edge, bool stretch, double pressSceneX);
    /** One step of an edge drag of deltaSeconds from the press; snap asks for the grid. */
    void applyEdgeDrag(double deltaSeconds, bool snap);
    /** Ends an edge drag and records it; relayout relayouts the view's clips. */
    void finishEdgeDrag(bool relayout);
    bool edgeDragActive() const { return m_edgeActive; }
    /** Fits the source window, or the pattern length, to the clip after a resize. */
    void conformToSource();
    /** Turns the length a stretch reached into a stretch ratio. */
    void applyStretchFromLength();
    /** Seconds of source audio (a pattern has no end). */
    double sourceDuration() const;
    /** The source time reached clipLength timeline seconds after source time sourceStart. */
    double warpedSourceEnd(double sourceStart, double clipLength) const;
    /** Scales the warp markers so the warped source window fills newLength seconds. */
    void rescaleWarpToLength(double newLength);
    /** Rescales the warp markers from their tempo to bpm. */
    void setClipTempo(double bpm);
    /** Adds a copy of the dragged clip where the drag began. */
    void dropCopy();
    void showClipMenu(QPoint screenPos);
    /** The "Clip Properties" box over parent (modal, one OK button). */
    void showPropertiesBox(QWidget* parent);
    /** The box's rich text; every value from the project is HTML-escaped. */
    static QString propertiesText(const morvellan::ClipData& clip, bool pattern);
    /** The minimum clip length at the view's zoom: max(6 px, 0.04 s). */
    double minimumLength() const;

    bool moved = false;
    bool verticalOnly = false;
    bool copyPending = false;
    bool moveArmed = false;                // a press prepared a move
    bool labelPress = false;
    QPointF pressScene, labelPressScene;
    double startAtPress = 0.0;
    int trackAtPress = 0;
    double fadePressX = 0.0, fadeLengthAtPress = 0.0;
    double bendLastY = 0.0, bendCurrent = 0.0;

    double labelShown[4] = { 0, 0, 0, 0 };
    double labelTarget[4] = { 0, 0, 0, 0 };
    bool fadeRegistered = false;
    std::vector<Particle> particles;       // empty until the first dissolve
    /** The dissolve's 48 particles, the same for the item's whole life. */
    const std::vector<Particle>& dissolveParticles();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void paintPattern(QPainter* painter, const QRectF& exposed, bool partial);
    void paintAudio(QPainter* painter, const QRectF& exposed, bool partial);
    void paintWaveform(QPainter* painter, const QRectF& r, const QRectF& k, const QRectF& exposed);
    void paintWaveformDirect(QPainter* painter, const QRectF& r, const QRectF& exposed);
    /** From 16-bit samples: the clip's playing audio (with the level ranges' gain) when none are given. */
    void paintSampleWaveform(QPainter* painter, const QRectF& r, const QRectF& exposed,
                             const std::vector<std::int16_t>* samples = nullptr);
    /** During a trim drag: the waveform of the extent at the press, where it was, clipped to k. */
    void paintTrimWaveform(QPainter* painter, const QRectF& k, const QRectF& exposed);
    void paintEffectRegions(QPainter* painter, const QRectF& r);
    void paintOverlaps(QPainter* painter, const QRectF& r);
    void paintTakeComp(QPainter* painter, const QRectF& r);
    void paintBarLine(QPainter* painter, double x, const QRectF& k, const QColor& colour);
    void paintClipBarLines(QPainter* painter, const QRectF& k, const QRectF& exposed, const QColor& colour);
    void paintDissolve(QPainter* painter, const QRectF& r, const QColor& colour);
    void paintSelection(QPainter* painter, const QRectF& r, bool banded);
    double paintOutputBadge(QPainter* painter, const QRectF& r, double y0, double o);
    void paintAudioBadges(QPainter* painter, const QRectF& r, double y0, double o);
    void updateTooltip();
    /** The name's width in a font, measured once per text and font. */
    double nameWidth(const QFont& font);
    /** The name on its plate (none when the plate is transparent), drawn once per text, font, colours and ratio. */
    const QPixmap& namePicture(const QFont& font, const QColor& plate, const QColor& text, double ratio);
    void renderPatternPreview(double height, double ratio, int width);
    QPixmap waveformPicture(double height, double ratio, int columns);

    double m_contentSeconds = 0.0;
    bool m_edgeActive = false;
    bool m_edgeStretch = false;
    QString m_edge;
    double m_edgePressX = 0.0, m_edgeS0 = 0.0, m_edgeL0 = 0.0, m_edgeO0 = 0.0, m_stretchBase = 0.0;
    double m_dissolve = 0.0;
    std::shared_ptr<const cliplook::Atlas> m_atlas; // the skin's caps in use; null on the host path
    struct CapMemo {
        bool skin = false;
        std::uint64_t wear = 0;
        QRgb track = 0, fill = 0, edge = 0, band = 0, barLine = 0;
        int bits = 0, height = 0, bandRows = 0, radius100 = 0;
        bool hasEdge = false;
        bool operator==(const CapMemo&) const = default;
    };
    QPixmap m_cap;
    CapMemo m_capMemo;
    double m_capRatio = 0.0;
    EnvelopeColumns m_env;
    std::vector<float> m_filePeaks;
    const void* m_filePeaksOf = nullptr; // the source buffer the file peaks were made from
    int m_envRequest = 0;
    std::uint64_t m_envKey = 0;
    bool m_fromSamples = false;
    bool m_jobPending = false;
    bool m_vector = false;
    QPixmap m_fullWave;
    std::uint64_t m_fullWaveKey = 0;
    QPixmap m_smallWave;
    std::uint64_t m_smallWaveKey = 0;
    QPixmap m_preview;
    std::uint64_t m_previewKey = 0;
    std::uint64_t m_previewContent = 0;
    QString m_widthText, m_widthFont;
    double m_width = 0.0;
    QPixmap m_namePic;
    QString m_namePicText, m_namePicFont;
    QRgb m_namePicPlate = 0, m_namePicInk = 0;
    QPixmap m_spareNamePic;               // the other state's name picture of a banded clip
    QRgb m_sparePlate = 0, m_spareInk = 0;
    double m_namePicRatio = 0.0;
    quint64 m_spanGeneration = 0;
    int m_outTarget = -1;                 // the output badge's size for its target and font
    QString m_outFont;
    QSizeF m_outSize;
    int m_needsRoom = -1;                 // the "Needs" badge's layout and picture
    QString m_needsText, m_needsFont, m_needsElided, m_needsPicText;
    QSizeF m_needsSize, m_needsPicSize;
    QPixmap m_needsPic;
    double m_needsPicRatio = 0.0;
    bool m_labelsInitialised = false;
    bool m_needsInitialised = false;
    int m_tooltipChannel = -2;
    quint64 m_tooltipHash = ~0ull;
};
