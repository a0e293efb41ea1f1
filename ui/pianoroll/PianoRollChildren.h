#pragma once
// The piano roll's children around the note grid: the velocity and event
// lane, the effects strip, the keyboard, the ruler, the seek bar and the
// pattern column. Each knows neither the project nor the main window: the
// view fills their hooks, and an empty hook answers its neutral value. The
// event lane is in PianoRollEventLane*.cpp, the effects strip in
// PianoRollEffectsStrip.cpp. GUI thread only.

#include "model/PatternState.h"
#include "ui/kit/ScrollExtendBar.h"
#include "ui/pianoroll/PatternFxRegions.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

class PianoRollGridWidget;
class QPainter;
class PianoRollView;
class RollAudition;
class QAbstractScrollArea;
class QListWidget;
class QMenu;
namespace morvellan { struct ClipData; }
namespace artic { struct Item; struct Map; }
namespace patrow { class PatternRowDelegate; }

// ---- event lane ----

/** Douglas-Peucker thinning of a curve by vertical distance; lists of two points or fewer come back as they are. */
QList<mpe::ExprPoint> simplifyCurve(const QList<mpe::ExprPoint>& points, double tolerance);
/** A curve's value at a time (its ends held, linear between points); neutral for an empty curve. */
double expressionValueAt(const QList<mpe::ExprPoint>& curve, double t, double neutral);

class PianoRollEventLane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kVelocity = -1000;
    static constexpr int kPitchBend = -1;
    static constexpr int kPlayModes = -2000;
    static constexpr int kNoteExpression = -3000;

    PianoRollEventLane(PianoRollView* owner, QWidget* parent = nullptr);
    ~PianoRollEventLane() override;

    int parameter() const { return m_param; }
    /** Nothing when equal; else stores it, resets the lane's transient state and the grid's play-mode hover. */
    void setParameter(int code);
    /** The Pitch dimension's range button: 2, 4, 12, 24, 48, then 2 again (4 from any other value). */
    void stepPitchRange();
    int pitchRange() const { return m_pitchRange; }
    int expressionTab() const { return m_expressionTab; }
    void setExpressionTab(int dimension);
    int hoveredNote() const { return m_hoveredNote; }
    int strokeCount() const { return int(strokes.size()); }
    bool velocityHovering() const { return m_hoveredNote != 0; }
    /** The grid's pixels per step (at least 1e-6), 24 without a grid. */
    double pixelsPerStep() const;

    // Geometry: values, steps and pixels.
    static int maxValueFor(int param) { return param == kPitchBend ? 16383 : 127; }
    /** The value a controller rests at: 8192 for pitch bend, 64 for 8 and 10, 127 for 7, 11 and -2, else 0. */
    static int restingValue(int param);
    double topMargin() const { return m_param == kNoteExpression ? 32.0 : 8.0; }
    double bottomLine() const { return std::max(height() - 6.0, topMargin() + 1.0); }
    double valueSpan() const { return std::max(bottomLine() - topMargin(), 1.0); }
    double yForNorm(double n) const { return bottomLine() - valueSpan() * std::clamp(n, 0.0, 1.0); }
    /** The controller or velocity value under a y, 0..max. */
    int valueAt(double y) const;
    double scrollX() const;
    double xForStep(double step) const { return step * pixelsPerStep() - scrollX(); }
    double stepAtX(double x) const { return (scrollX() + x) / pixelsPerStep(); }

    /** A velocity dot: note id, pitch, x, normalised velocity and selection. */
    struct Dot
    {
        int id = 0;
        int pitch = 0;
        double x = 0.0;
        double n = 0.0;
        bool selected = false;
    };
    /** The dots of the editable notes whose dots fall in [a, b] (lane x). */
    void velocityDots(double a, double b, std::vector<Dot>& out) const;
    /** The note id of the dot nearest the point within radius, 0 when none. */
    int dotAt(const QPointF& point, double radius = 8.0) const;
    /** The value before the last change ahead of the cell at a step; -1 when there is none. */
    int restoreValueAt(double step) const;
    /** One sample of a velocity or controller stroke. */
    void drawStroke(const QPointF& point, bool continuing);

    // Note expression.
    /** One note's curve being edited by a stroke. */
    struct Stroke
    {
        int id = 0;
        double start = 0.0;
        double length = 1.0;
        QList<mpe::ExprPoint> points;
    };
    std::vector<Stroke> strokes;
    static QString dimensionName(int dimension);
    double expressionLow() const { return m_expressionTab == 0 ? -m_pitchRange : 0.0; }
    double expressionHigh() const { return m_expressionTab == 0 ? m_pitchRange : 1.0; }
    double neutralValue() const { return m_expressionTab == 2 ? 0.5 : 0.0; }
    double yForExpression(double v) const;
    /** The note-expression view's hint for the selection and the instrument. */
    QString expressionHint() const;
    /** The editable note whose curve lies nearest the point (selected ones first); may select it alone. */
    int pickExpressionNote(const QPointF& point, bool maySelect);

    // Play modes.
    struct Chip
    {
        QRectF rect;
        int id = 0;
    };
    std::vector<Chip> chips;
    int hoveredChip = -1;
    QRectF editButton;
    bool editHover = false;
    /** One articulation row under the chips: its rectangle and map entry, laid out when painted. */
    struct ArticulationRow
    {
        QRectF rect;
        int id = 0;
    };
    std::vector<ArticulationRow> articulationRows;
    /** The set-up button and the articulation rows; true when the press was taken. */
    bool pressArticulationRow(QMouseEvent* event);
    /** The set-up button: "Edit…" at the right with a map, "Set Up Articulations..." centred without. */
    QRectF articulationButtonRect(bool hasMap) const;
    /** Colour of a map entry: its own, else the palette by its place in the map. */
    static QColor entryColor(const artic::Map& map, const artic::Item& entry);

    /** The value readout (-1 hidden) and its hint. */
    int readoutValue() const { return m_readout; }
    QString hintText() const { return m_hint; }
    bool restorePreviewShown() const { return m_restoreShown; }

    /** The milliseconds the hover fades run on; empty: a process-wide monotonic clock. */
    std::function<qint64()> clock;
    /** One step of the hover fades (in over 90 ms, out over 160 ms); the change tick calls it. */
    void fadeTick();
    /** A note's fade level 0..1; 0 when it has none. */
    double fadeLevel(int id) const;

    /** Paints the view of the current parameter into a painter (the lane's paint, also for benchmarks). */
    void paintLane(QPainter& p, const QRect& exposed);

    std::vector<QRectF> items;

signals:
    void eventsEdited(const QString& actionName);
    void paramChanged(int param);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    PianoRollGridWidget* grid() const;
    void commit(const QString& text);
    void setVelocityHover(int id);
    void chooseArticulation(const artic::Map& map, const artic::Item& entry, bool chooseAfterWrite);
    void paintArticulationRows(QPainter& p, const QRect& e, const artic::Map& map, int fallbackIndex);
    void pressExpression(QMouseEvent* event);
    void strokePoint(double step, double y, bool shift, bool first);
    void writeStrokes();
    void endStroke();
    void pressPlayModes(QMouseEvent* event);
    void movePlayModes(const QPointF& point);
    void paintVelocity(QPainter& p, const QRect& e);
    void paintExpression(QPainter& p, const QRect& e);
    void paintPlayModes(QPainter& p, const QRect& e);
    void paintBatch(QPainter& p, const QRect& e, const std::vector<Dot>& dots, int size);
    void ensureSprites(const QColor& base, double ratio);

    PianoRollView* m_owner = nullptr;
    int m_param = kVelocity;
    int m_expressionTab = 0;
    int m_pitchRange = 4;
    int m_readout = -1;
    QString m_hint;
    int m_hoveredNote = 0;
    struct Fade
    {
        int id;
        double level;
    };
    std::vector<Fade> m_fades;
    qint64 m_lastTick = -1;
    int m_tickListener = 0;
    bool m_drawing = false;
    double m_lastStep = -1.0;
    int m_lastValue = 0;
    bool m_restrict = false;
    int m_dragNote = 0;
    double m_pressY = 0.0;
    QHash<int, int> m_pressVelocities;
    bool m_restoreShown = false;
    double m_restoreStep = 0.0;
    int m_restoreValue = 0;
    int m_strokeNote = 0;
    bool m_erasing = false;
    double m_lastStrokeTime = -1.0;
    QRectF m_tabRects[3];
    QRectF m_rangeRect;

    // Paint caches, kept between paints.
    QPixmap m_sprites[2][12];
    double m_spriteHalf[2] = {0, 0};
    QRgb m_spriteKey = 0;
    double m_spriteRatio = 0.0;
    QColor m_stemColours[12];
    std::vector<QRectF> m_stemRects[12];
    std::vector<QPointF> m_dotPoints[12];
    std::vector<double> m_columnMax;
    std::vector<int> m_columnIndex;
    std::vector<bool> m_stamped;
    std::vector<Dot> m_dots, m_selectedDots, m_eventDots;
    std::vector<QLineF> m_lines;
};

// ---- effects strip ----

class PianoRollEffectsStrip : public QWidget
{
    Q_OBJECT
public:
    struct ClipTab
    {
        double startStep = 0.0;
        double endStep = 0.0;
        QString name;
        bool current = false;
        void* clip = nullptr;
    };
    struct OtherRegion
    {
        int pluginId = 0;
        double startStep = 0.0;
        double endStep = 0.0;
        void* clip = nullptr;
    };
    struct Region
    {
        int pluginId = 0;
        double startStep = 0.0;
        double endStep = 0.0;
    };
    static constexpr int kRowHeight = 18;
    static constexpr int kTabRowHeight = 22;

    explicit PianoRollEffectsStrip(QWidget* parent = nullptr);

    std::function<morvellan::ClipData*()> currentClip;
    std::function<double()> pixelsPerStep;
    std::function<int()> scrollOffset;
    std::function<double(double)> snapToGrid;
    std::function<int()> patternSteps;
    std::function<int()> stepsPerBar;
    std::function<QList<std::pair<int, QString>>()> effectList;
    std::function<void(const QString&)> regionsEdited;
    std::function<void(int)> openEffectEditor;
    std::function<void(QMenu*, int, int)> fillAddEffectMenu;
    std::function<void(int, int)> findEffect;
    std::function<QString(int)> effectName;
    std::function<QList<ClipTab>()> clipTabs;
    std::function<QColor()> patternColor;
    std::function<void(void*)> openClip;
    std::function<double()> clipOffset;
    std::function<QList<OtherRegion>()> otherRegions;

    /** One shown effect: its plug-in id, name and this clip's regions of it. */
    struct EffectRow
    {
        int pluginId = 0;
        QString name;
        std::vector<effecttabs::Region> regions;
    };
    /** What lies under a point: row, region (-1 none) and part (1 body, 2 start edge, 3 stop edge). */
    struct Hit
    {
        int row = -1;
        int region = -1;
        int part = 0;
    };
    enum DragKind { NoDrag = 0, DragBody = 1, DragStart = 2, DragStop = 3, DragNew = 4 };

    /** Re-reads tabs, other regions and rows, then sets the height; repaints. */
    void refresh();
    /** Rebuilds the rows from the clip's regions (keeping the order when asked). Without a clip hook the
        regions held are shown as they are. */
    void rebuildRows(bool keepOrder);
    /** The height for the rows and tabs now held. */
    int heightFor() const;
    /** The index into regions of the region whose body holds the point, -1 when none. */
    int hitTest(const QPointF& point) const;
    /** The row, region and part under the point, edges grabbed within 5 px. */
    Hit hitRegion(const QPointF& point) const;
    /** With clip tabs shown, under a point: the tab (-1 none) and another clip's region of the row's plug-in
        (null none). */
    struct TabHit
    {
        int tab = -1;
        const OtherRegion* ghost = nullptr;
    };
    TabHit tabHitAt(const QPointF& point) const;
    /** A region's bar in a row: at least 4 px wide, 15 high, 2 below the row's top. */
    QRectF regionRect(int row, const effecttabs::Region& region) const;
    /** The step under an x, on the clip's own axis, not below 0. */
    double stepAt(double x) const;
    /** A step snapped by the grid's rule (Alt: rounded only), not below 0. */
    int snapStep(double step, Qt::KeyboardModifiers modifiers) const;
    /** Applies edit to a copy of the row's regions, stores them and records label. */
    void editLaneRegions(int row, const std::function<void(std::vector<effecttabs::Region>&)>& edit,
                         const QString& label);
    /** "Add Effect Region": one bar of the plug-in from the step, level 127. */
    void addRegionAt(int pluginId, int step);
    /** "Effect On to End" (toEnd) or "Effect Stop" on region index of row. */
    void setRegionEnd(int row, int index, bool toEnd);
    /** The strip's context menu at a point, built but not run (tests run it themselves); null when none. */
    QMenu* buildContextMenu(const QPointF& point, Qt::KeyboardModifiers modifiers);
    int rowTop() const { return tabs.isEmpty() ? 0 : kTabRowHeight; }

    QList<ClipTab> tabs;
    QList<OtherRegion> others;
    QList<int> rows;
    QList<EffectRow> effectRows;
    QList<Region> regions;
    int dragRow = -1;
    int hoverRow = -1;
    bool moved = false;
    std::vector<effecttabs::Region> dragWork;
    int pressRegion = -1;
    int hoverRegion = -1;
    int dragKind = 0;
    double dragAnchor = 0.0;
    bool dragging = false;
    std::vector<Region> dragStart;
    int hoverTab = -1;
    int pressTab = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateHover(const QPointF& point);
    void paintTabs(QPainter& p);
};

// ---- keyboard ----

class PianoRollKeyboardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PianoRollKeyboardWidget(QWidget* parent = nullptr);
    ~PianoRollKeyboardWidget() override;

    /** Called with a note row (127 - pitch) whose live level changed. */
    std::function<void(int)> rowChanged;
    /** The window's table of lit keys; empty or null = none. */
    std::function<const RollAudition*()> keyTable;

    double keyHeight() const { return m_keyHeight; }
    /** At least 1; repaints when it changed. Returns whether it changed. */
    bool setKeyHeight(double height);
    /** Replaces the three together; repaints only when one of them changed. */
    void setHighlightedKeys(const QSet<int>& keys, const QHash<int, QColor>& colours);
    const QSet<int>& highlightedKeys() const { return m_highlighted; }
    bool highlighting() const { return m_highlight; }
    /** One change-listener pulse: reads the live keys and repaints the ones that changed. */
    void pulse();
    float shownLevel(int pitch) const { return m_levels[std::size_t(std::clamp(pitch, 0, 127))]; }
    int repaints = 0; // repaints asked for by the setters, for tests

    /** Labels of step lanes by pitch (a column left of the keys while any are set). */
    void setLaneLabels(const QHash<int, QString>& labels, const QHash<int, QColor>& colours, bool lanesOnly);
    const QHash<int, QString>& laneLabels() const { return m_labels; }
    bool lanesOnly() const { return m_lanesOnly; }
    /** Alpha of the black shade over a lit key played at this velocity. */
    static int velocityShadeAlpha(int velocity);
    /** Plain fills instead of light and shadow (also when the theme's look asks for flat keys). */
    bool flatKeys = false;

    void paintLaneLabels(QPainter& p, const QRect& update, int columnWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_keyHeight = 20.0;
    QSet<int> m_highlighted;
    QHash<int, QColor> m_colours;
    bool m_highlight = false;
    int m_listener = 0;
    quint64 m_generation = 0;
    std::array<float, 128> m_levels {};
    std::array<float, 128> m_keyLevel {};
    std::array<int, 128> m_velocity {};
    QHash<int, QString> m_labels;
    QHash<int, QColor> m_labelColours;
    bool m_lanesOnly = false;
};

// ---- ruler ----

namespace playheadptr {

/** Reveals a playhead whose head went past the ruler's left edge: after 500 ms an
    overlay on the window shows the whole head and passes its mouse events on. */
struct EdgeReveal
{
    QPointer<QWidget> owner;
    QWidget* widget = nullptr;
    QPointer<QWidget> overlay;
    QObject* animation = nullptr;
    bool pastEdge = false;
    QRectF lastHead;
    QColor colour;
    QElapsedTimer timer;
    int count = 0;
    int listener = 0;
    /** Milliseconds from any fixed point; empty = the timer (tests give their own). */
    std::function<qint64()> now;
    qint64 startedAt = 0;

    /** The ruler's report on every paint: active while the head is cut and the playhead x is not negative. */
    void report(const QRectF& head, double playheadX);
    /** The change listener's step: shows, fades in and places the overlay, or hides it. */
    void sync();
    void hideOverlay();
    qint64 elapsed() const;
    ~EdgeReveal();
};

/** The window-level copy of a cut playhead head. */
class EdgeOverlay : public QWidget
{
public:
    explicit EdgeOverlay(QWidget* window);
    double opacity = 0.0;
    QRectF head;
    QColor colour;
    bool pressed = false;
    QPointer<QWidget> host;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event);
};

} // namespace playheadptr

class PianoRollRuler : public QWidget
{
    Q_OBJECT
public:
    PianoRollRuler(PianoRollView* owner, QWidget* parent = nullptr);

    /** Stores the grid's new horizontal scroll value; repaints only when it changed. */
    void scrollTo(int value);
    /** The playhead head's square at playhead x. */
    QRectF headRect(double x) const;

    PianoRollView* owner = nullptr;
    int lastScroll = -1;
    bool moved = false;
    bool pressedOnLoop = false;
    bool seeking = false;
    double dragAnchor = 0.0;
    QObject* pressTarget = nullptr;
    int dragKind = 0;
    double headSize = 16.0;
    playheadptr::EdgeReveal reveal;
    int repaints = 0; // repaints asked by scrollTo, for tests
    bool rightDrag = false;
    QPoint pressPos;

    double stepAt(double x) const;
    double snappedStepAt(double x) const;
    /** 1 near the loop start, 2 near its end (5 px), else 0. */
    int loopHandleAt(double x) const;
    void seekTo(double x);

    /** Bars between ticks and between labels, and whether beats are ticked, at these sizes. */
    struct Steps { int tick = 1; int label = 1; bool beats = false; };
    static Steps tickSteps(double pixelsPerStep, int numerator, int denominator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double scrollValue() const;
    bool validLoop() const;
};

// ---- seek bar ----

class PianoRollScrollExtendBar : public ScrollExtendBar
{
    Q_OBJECT
public:
    PianoRollScrollExtendBar(PianoRollView* owner, QWidget* parent = nullptr);

    void setGrid(PianoRollGridWidget* g, QAbstractScrollArea* area);
    /** Re-reads the range from the grid and its scroll area. */
    void syncRange();

    bool hasView() const override;
    double contentLength() const override;
    double visibleSpan() const override;
    double scrollPosition() const override;
    void applyScroll(double start) override;
    void applyView(double span, double start) override;
    double minVisibleSpan() const override;
    double maxVisibleSpan() const override;

    PianoRollView* owner = nullptr;
    PianoRollGridWidget* grid = nullptr;
    QAbstractScrollArea* gridArea = nullptr;
};

// ---- pattern column ----

class PianoRollPatternColumn : public QWidget
{
public:
    explicit PianoRollPatternColumn(QWidget* parent = nullptr);

    std::function<void(const QString&)> openPattern;
    std::function<void()> createPattern;
    QListWidget* list = nullptr;
    patrow::PatternRowDelegate* delegate = nullptr;
};
