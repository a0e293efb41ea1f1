#pragma once
// The note area of the piano roll: one row per pitch (127 at the top), one
// column per step (a sixteenth). It keeps a working copy of the pattern's
// notes, their ids and the selection, turns mouse input into edits and
// reports each finished edit once through notesEdited with its undo text;
// the view writes the notes back and records the undo step. The host may be
// null. Timed behaviour reads the injectable clock. GUI thread only.

#include "model/edits/MidiFxProcess.h"
#include "ui/pianoroll/NoteListOps.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStaticText>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

class PianoRollGridHost;
class QAbstractScrollArea;
class QTimer;
class QWheelEvent;
namespace artic { struct Map; }
namespace scrollgesture { struct Glide; }

Q_DECLARE_METATYPE(NoteData)

class PianoRollGridWidget : public QWidget
{
    Q_OBJECT
public:
    struct NoteSnap
    {
        double startStep = 0.0;
        double lengthSteps = 0.0;
        int pitch = 0;
    };
    struct Region
    {
        double startStep = 0.0;
        double endStep = 0.0;
        double offsetStep = 0.0;
        QString name;
        bool editedClip = false;
        bool playsEditedPattern = false;
        QList<NoteData> ghosts;
        void* clip = nullptr; // passed on unread
    };
    enum Tool { Draw = 0, Select = 1, Erase = 2, Mute = 3 };

    static constexpr double kMaxWidth = 300000.0;
    static constexpr double kMaxHeight = 50000.0;

    explicit PianoRollGridWidget(PianoRollGridHost* host = nullptr, QWidget* parent = nullptr);
    ~PianoRollGridWidget() override;

    // Geometry and lookups.
    QRectF noteRect(const NoteData& note) const;
    /** Step (with its fraction) and pitch under a widget point. */
    std::pair<double, int> cellAt(const QPointF& point) const;
    /** List index of the topmost editable note under the point, -1 when none. */
    int noteAt(const QPointF& point) const;
    double snapStep(double step) const;
    bool isEditable(const NoteData& note) const;
    bool isInResizeZone(const NoteData& note, const QPointF& point) const;
    bool canTakeArticulation(const NoteData& note) const;
    int indexOfNote(int id) const;
    void rebuildIdIndex() const;
    bool ensureUniqueIds();

    // Notes and selection.
    void setNotes(const QList<NoteData>& notes);
    void replaceNotes(const QList<NoteData>& notes);
    const QList<NoteData>& notes() const { return m_notes; }
    QHash<int, NoteSnap> snapshotNotes() const;
    const QSet<int>& selection() const { return m_selection; }
    void selectAll();
    void setSelection(const QSet<int>& ids);
    void clearSelection();
    QList<NoteData> selectedNotes() const;
    QRectF selectionRect() const;
    bool setNoteVelocity(int id, int velocity);
    bool setNoteExpression(int id, mpe::ExpressionPtr expression);
    /** The note at the index (list order) becomes the given one under its own id; new notes take its
        velocity (1..127) and expression; reported as "Edit Note". Nothing outside the list. */
    void replaceNote(int index, const NoteData& note);

    // Zoom and size.
    void setZoom(double pixelsPerStep, double rowHeight);
    double minPixelsPerStep() const;
    /** Steps the extend bar spans: the music plus room, between 512 steps and the extent. */
    double contentSpanSteps() const;
    /** The largest pixels per step: 120, less when the extent would pass the widget limit. */
    double maxPixelsPerStep() const;
    void setLengthSteps(int steps);
    void updateContentSize();
    void repaintUnion(const QRectF& a, const QRectF& b);
    double pixelsPerStep() const { return m_pps; }
    double rowHeight() const { return m_rowHeight; }
    int lengthSteps() const { return m_lengthSteps; }
    int gridExtent() const { return m_extent; }
    /** Steps shown and widget width for a zoom, extent and viewport (0 = none). */
    static int stepsShownFor(double pps, int extent);
    static int contentWidthFor(double pps, int extent, int viewportWidth);

    // Settings the view hands over.
    void setTool(int tool);
    int tool() const { return m_tool; }
    void setSnap(double steps);
    double snap() const { return m_snap; }
    void setQuantizeGrid(double steps) { m_quantizeGrid = steps; }
    double quantizeGrid() const { return m_quantizeGrid; }
    void setBarPhase(double steps);
    void setTimeSignature(int numerator, int denominator);
    void setKeyHighlight(int root, std::uint16_t mask);
    void setNoteColour(const QColor& colour);
    void setCurrentInstrument(std::uint32_t pluginId);
    void setLockedInstruments(const QSet<std::uint32_t>& ids);
    void setShowAllInstruments(bool on);
    bool showAllInstruments() const { return m_showAll; }
    void setRegions(const QList<Region>& regions, double origin, double contextEnd);
    void setPlayhead(double seconds, bool visible, bool wrap, double durationSeconds);
    void setNoteNames(bool on);
    bool noteNames() const { return m_noteNames; }
    void setDrawSlideNotes(bool on);
    void setNewNoteArticulation(int id) { m_newArtic = id; }
    int newNoteArticulation() const { return m_newArtic; }
    void setHighlightedArticulation(int id);
    void setBrushArticulation(int id);
    void setKeyNames(const QHash<int, QString>& names);
    const QHash<int, QString>& keyNames() const { return m_keyNames; }
    void setKeyGlow(int pitch, double glow);
    double lastLength() const { return m_lastLength; }
    /** The length of new notes until the user picks one by drawing or resizing. */
    void setDefaultNoteLength(double steps)
    {
        if (!m_lastLengthSet)
            m_lastLength = steps;
    }
    bool noteLengthChosen() const { return m_lastLengthSet; }
    int lastVelocity() const { return m_lastVelocity; }
    /** What a newly drawn note gets: this velocity (1..127) and expression. */
    void setNewNoteTemplate(int velocity, mpe::ExpressionPtr expression)
    {
        m_lastVelocity = std::clamp(velocity, 1, 127);
        m_lastExpression = std::move(expression);
    }
    int brushArticulation() const { return m_brushArtic; }
    int highlightedArticulation() const { return m_highlightArtic; }
    double barPhase() const { return m_barPhase; }
    int timeSigNumerator() const { return m_numerator; }
    int timeSigDenominator() const { return m_denominator; }

    // Commands.
    void pasteNotes(double step);
    void quantize(bool lengthsToo, const QString& undoText);
    int applyArticulation(int id, const QString& name, const QColor& colour, int keyNumber);
    int applyArticulationToNotes(const QSet<int>& ids, int id, const QString& name);
    void chopNotes();
    void duplicateSelection();
    void deleteSelection(const QString& text);
    void copySelection();
    void applyNoteLengths(double fraction, const QString& text);
    void limitToOneOctave();
    /** Replaces the grid's own render of "Arpeggiate" when set: (mode, rate index, notes) -> changed. */
    std::function<bool(int mode, int rateIndex, QList<NoteData>& notes, const QSet<int>& selection)> renderArpeggio;
    void arpeggiate(int mode);
    // Note tools (PianoRollGridWidget_Tools.cpp): each acts on the selection, or on
    // every note without one, and records its step only when a note changed.
    bool flipNotesInPitch();
    bool flipNotesInTime();
    bool glueNotes();
    bool humanizeNotes(double timeRange, double velocityRange, std::uint32_t seed, double maxStart);
    bool foldNotesIntoRange(int low, int high);
    bool strumNotes(bool down);
    bool setSlideOnSelection(bool on);
    /** Quantizes starts to a grid of its own, then gives the grid's own back. */
    void quantizeWithGrid(double steps);
    /** The chord-table row in that inversion on the notes ("Make Chords"). */
    bool makeChords(int row, int inversion);
    /** The notes into the scale of a root and scale index ("Snap to Scale"). */
    bool snapNotesToScale(int root, int scaleIndex);
    /** Renders a chain into the taking notes (start not negative, not muted, selected or all,
        of the filter's instrument unless it is negative); false when nothing changed. */
    bool applyMidiEffects(const midifx::Chain& chain, const QString& text, int instrumentFilter,
                          int defaultInstrument, const midifx::MidiFxContext* context = nullptr);
    /** The seed of the render context when the caller gives none: "ROLL". */
    static constexpr std::uint32_t kRenderSeed = 0x524F4C4C;
    /** The largest start a tool may give: pattern length - 1/256; 0 = no limit. */
    double largestToolStart() const;
    void showHint(const QString& text, const QColor& colour, const QPointF& position);
    void setHoverPoint(const QPointF& point);
    QRectF hintRect() const { return m_hintRect; }
    QString hintText() const { return m_hintText; }
    bool hintShowing() const;
    QRectF cursorTagRect() const { return m_tagRect; }
    static QList<NoteData>& clipboard();

    // Drag steps.
    void cancelGesture();
    void selectInBand();
    void dragBand(const QPointF& point);
    void dragMove(const QPointF& point);
    void dragResize(const QPointF& point);
    void dragArticulationPaint(const QPointF& point);
    bool gestureActive() const { return m_gesture || m_moveIndex >= 0 || m_resizeIndex >= 0; }
    bool bandActive() const { return m_bandActive; }

    // Wheel and autoscroll.
    bool scrollByWheel(QWheelEvent* event);
    void updateAutoScroll(const QPointF& point);
    void stopAutoScroll();
    void autoScrollTick();
    QPointF autoScrollSpeeds() const { return {m_scrollSpeedX, m_scrollSpeedY}; }

    // Playhead.
    double playheadX() const;

    // Note slide: notes drawn from where they were before an edit to where they are now.
    struct SlideOffset
    {
        double start = 0.0;
        double length = 0.0;
        double pitch = 0.0;
    };
    static constexpr int kMaxSlideNotes = 4000;
    static constexpr double kSlideMs = 220.0;
    void beginNoteSlide(const QHash<int, NoteSnap>& snapshots);
    /** Before a new note list is taken: a note keeps its slide only when the new list has
        it (by id) at the same start; the others are drawn where they are at once. */
    void pruneNoteMarks(const QList<NoteData>& notes);
    /** One frame of the slide: progress (1 - t)^3, ends at t = 1 or after a too-slow paint. */
    void slideTick();
    const QHash<int, SlideOffset>& slideOffsets() const { return m_slide; }
    double slideProgress() const { return m_slideProgress; }
    bool slideRunning() const { return m_slideListener != 0; }
    QRectF slideRepaintRect() const { return m_slideRect; }
    /** A note's rectangle where it is drawn now (its slide offsets applied). */
    QRectF drawnNoteRect(const NoteData& note) const;

    /** Milliseconds of the grid's clock (the system clock unless replaced). */
    std::function<qint64()> clockMs;
    std::function<void(int index)> noteDoubleClicked;
    std::function<void(void* clip)> regionClicked;
    /** Set by a paint that took more than 8 ms while a slide ran; the slide then ends. */
    bool paintTooSlow = false;
    /** Duration of the last paint in microseconds. */
    qint64 lastPaintMicros = 0;
    /** Selected and muted notes go out as cached pixel runs of their fill and
        outline (true) or are stroked one by one (false); the pictures match. */
    bool batchedShapes = true;
    /** Sizes of selected and muted notes whose pixel runs are cached. */
    qsizetype cachedShapes() const { return m_stamps.size(); }

signals:
    void noteAdded(const NoteData& note);
    void noteRemoved(const NoteData& note);
    void noteMoved(const NoteData& note);
    void noteResized(const NoteData& note);
    void notesEdited(const QString& actionName);
    void noteSelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct MoveStart { int id; double startStep; int pitch; };
    struct ResizeStart { int id; double lengthSteps; };
    struct Ghost { QRectF rect; double progress; };

    int nextId() { return m_nextId++; }
    int stepLaneIndex(int pitch) const;
    void drawNoteAt(const QPointF& point, bool freeLength = false);
    /** The pencil's drag after a drawn note: its length runs to the pointer. */
    void dragDrawnNote(const QPointF& point);
    /** Ends a pencil drag: the drawn note is one "Draw Note" edit. */
    void finishDrawnNote();
    void eraseNoteAt(int index, bool fromPress);
    void finishEraseDrag();
    void endGestureNotify();
    /** Finds the drag's anchor note again (by id, else by index); cancels the gesture when it is gone. */
    bool holdAnchor(int& index, int& id);
    /** Runs edit on the note each start names, where it still exists; with region, unites their rects before and
     *  after into it. Returns whether any was found. */
    template <typename Start, typename Edit>
    bool editStartedNotes(const QList<Start>& starts, Edit edit, QRectF* region = nullptr);
    void setHoverCursor(const QPointF& point);
    bool pressTrackContext(QMouseEvent* event);
    void auditionMoved(int pitch);
    QAbstractScrollArea* scrollArea() const;
    void repaintRect(const QRectF& rect, double grow);
    double animationsOn() const;
    void paintLines(QPainter& p, const QRect& e, const QColor& white, const QColor& black);
    void paintNotes(QPainter& p, const QRect& e);
    void paintRegions(QPainter& p, const QRect& e, double top, double height);
    void drawArticulationLayer(QPainter& p, const QRect& e);
    int effectiveArticulation(const NoteData& note, const artic::Map* map) const;
    void endSlide();
    /** List indices, in list order or by start, of the notes that may meet the rectangle. */
    const QList<int>& notesNear(const QRectF& rect, bool byStart = false) const;

    PianoRollGridHost* m_host = nullptr;
    QList<NoteData> m_notes;
    QSet<int> m_selection;
    int m_nextId = 1;
    mutable QHash<int, int> m_idIndex;
    mutable qsizetype m_indexBuiltAt = -1;
    mutable bool m_indexRetried = false;

    int m_tool = Draw;
    double m_pps = 24.0;
    double m_rowHeight = 20.0;
    int m_lengthSteps = 256;
    int m_extent = 1024;
    double m_origin = 0.0;
    double m_contextEnd = 0.0;
    double m_barPhase = 0.0;
    double m_snap = 1.0;
    double m_quantizeGrid = 1.0;
    int m_numerator = 4;
    int m_denominator = 4;
    double m_lastLength = 1.0;
    bool m_lastLengthSet = false;
    int m_drawnId = 0;          // the note a pencil press drew, while its button is held
    double m_drawnPressX = 0.0; // where that press was
    bool m_drawnDragged = false;
    bool m_drawnFree = false;   // Alt at the press: the length does not snap
    int m_lastVelocity = 100;
    mpe::ExpressionPtr m_lastExpression;
    std::uint32_t m_instrument = 0;
    bool m_showAll = false;
    QSet<std::uint32_t> m_locked;
    int m_root = 0;
    std::uint16_t m_mask = 4095;
    QColor m_noteColour;
    QColor m_regionColour;
    bool m_noteNames = true;
    bool m_drawSlides = false;
    int m_newArtic = 0;
    int m_highlightArtic = -1;
    int m_brushArtic = -1;
    QHash<int, QString> m_keyNames;
    QList<Region> m_regions;
    bool m_regionMode = false;
    double m_playheadSeconds = 0.0;
    bool m_playheadVisible = false;
    bool m_playheadWrap = false;
    double m_durationSeconds = 0.0;
    QPointF m_hover {-1, -1};
    QRectF m_tagRect;
    QString m_hintText;
    QColor m_hintColour;
    QRectF m_hintRect;
    qint64 m_hintExpiry = 0;
    QList<double> m_keyGlow = QList<double>(128, 0.0);
    bool m_sizing = false;

    // Gestures.
    bool m_bandActive = false;
    QPointF m_bandOrigin;
    QRectF m_band;
    QSet<int> m_bandBase;
    int m_moveIndex = -1;
    int m_moveAnchorId = 0;
    bool m_duplicate = false;
    double m_grabOffset = 0.0;
    QList<MoveStart> m_moveStarts;
    int m_resizeIndex = -1;
    int m_resizeAnchorId = 0;
    bool m_freeResize = false;
    double m_pressX = 0.0;
    double m_resizeStartLength = 1.0;
    QList<ResizeStart> m_resizeStarts;
    bool m_gesture = false;
    bool m_throttleArmed = false;
    qint64 m_throttleTime = 0;
    QPointF m_throttlePoint;
    int m_muteDrag = -1;
    int m_muteDragChanged = 0;
    QString m_mutePressText;
    bool m_erasePressHit = false;
    int m_eraseDragRemoved = 0;
    int m_previewPitch = -1;
    bool m_previewPlaying = false;
    int m_lastAuditioned = -1;
    int m_pendingPitch = -1;
    qint64 m_lastAuditionMs = 0;
    QTimer* m_auditionTimer = nullptr;
    bool m_articPainting = false;
    QSet<int> m_paintedIds;
    QPointF m_articLast;
    QRectF m_flashRect;
    double m_flashLevel = 0.0;
    QList<Ghost> m_ghosts;
    double m_scrollSpeedX = 0.0;
    double m_scrollSpeedY = 0.0;
    QPointF m_pressPoint;
    QPointF m_pressInViewport;
    bool m_pressCaptured = false;
    double m_carryX = 0.0;
    double m_carryY = 0.0;
    std::shared_ptr<scrollgesture::Glide> m_glide;
    QTimer* m_flashTimer = nullptr;
    QTimer* m_ghostTimer = nullptr;
    QTimer* m_scrollTimer = nullptr;
    QTimer* m_hintTimer = nullptr;

    // Paint caches, cleared and refilled by each paint.
    QList<QRect> m_bucketRects[16];
    QList<QRect> m_cornerRects, m_stripRects, m_markRects, m_shapeRects;
    QList<QStaticText> m_labels;
    QList<double> m_labelAdvances;
    int m_labelPixelSize = 0;
    QList<QRect> m_stepRectsWhite, m_stepRectsBlack, m_beatRects, m_barRects;
    struct PaintedNote { int pitch; int index; double start; QRect drawn; };
    // A selected or muted note's fill and outline by size, as pixel runs.
    struct Stamp { QList<QRect> fill, edge; };
    /** The cached shape, made now if this paint may still make one; else null. */
    const Stamp* stampOf(bool selectedShape, QSize size, bool rounded);
    QHash<quint64, Stamp> m_stamps;
    int m_newStamps = 0;
    QList<PaintedNote> m_painted, m_paintedSorted;
    QList<QRect> m_lastMark;

    // Start-sorted index for paint: note indices by start, the running largest
    // end along that order, and the starts and lengths it was built from.
    mutable QList<int> m_byStart;
    mutable QList<double> m_maxEnd;
    mutable QList<double> m_indexedStart, m_indexedLength;
    mutable QList<int> m_near;

    QHash<int, SlideOffset> m_slide;
    double m_slideProgress = 0.0;
    qint64 m_slideStartMs = 0;
    QRectF m_slideRect;
    int m_slideListener = 0;
};
