#pragma once
// The piano roll's children around the note grid: the velocity and event
// lane, the effects strip, the keyboard, the ruler, the seek bar and the
// pattern column. Each knows neither the project nor the main window: the
// view fills their hooks, and an empty hook answers its neutral value. Their
// state lives here; the painting is a plain background until their drawing
// is built. GUI thread only.

#include "ui/kit/ScrollExtendBar.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

class PianoRollGridWidget;
class PianoRollView;
class RollAudition;
class QAbstractScrollArea;
class QListWidget;
class QMenu;
namespace morvellan { struct ClipData; }
namespace patrow { class PatternRowDelegate; }

// ---- event lane ----

class PianoRollEventLane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kVelocity = -1000;
    static constexpr int kPitchBend = -1;
    static constexpr int kPlayModes = -2000;
    static constexpr int kNoteExpression = -3000;

    PianoRollEventLane(PianoRollView* owner, QWidget* parent = nullptr);

    int parameter() const { return m_param; }
    /** Nothing when equal; else stores it, resets the lane's transient state and the grid's articulation hover. */
    void setParameter(int code);
    /** The Pitch dimension's range button: 2, 4, 12, 24, 48, then 2 again (4 from any other value). */
    void stepPitchRange();
    int pitchRange() const { return m_pitchRange; }
    int expressionTab() const { return m_expressionTab; }
    int hoveredNote() const { return m_hoveredNote; }
    int strokeCount() const { return m_strokeCount; }
    bool velocityHovering() const { return m_velocityHover; }
    /** The grid's pixels per step (at least 1e-6), 24 without a grid. */
    double pixelsPerStep() const;

    /** Gesture state, public for the lane's drawing and for tests. */
    struct Stroke { double step; double value; };
    std::vector<Stroke> strokes;
    std::vector<QRectF> items;

signals:
    void eventsEdited(const QString& actionName);
    void paramChanged(int param);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PianoRollView* m_owner = nullptr;
    int m_param = kVelocity;
    QRectF m_itemRect;
    int m_itemIndex = -1;
    int m_expressionTab = 0;
    int m_pitchRange = 4;
    int m_strokeCount = 0;
    double m_lastStrokeX = -1.0;
    QRectF m_tabRects[3];
    QRectF m_rangeRect;
    double m_dragValue = -1.0;
    int m_dragNote = 0;
    bool m_dragging = false;
    int m_hoveredNote = -1;
    QList<int> m_gesture;
    int m_velocityNote = -1;
    bool m_velocityHover = false;
    double m_velocityFade = 0.0;
    int m_velocityValue = 0;
    QString m_velocityText;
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

    /** Re-reads tabs, other regions and rows, then sets the height; repaints. */
    void refresh();
    /** Rebuilds the rows from the regions (keeping the order when asked). */
    void rebuildRows(bool keepOrder);
    /** The height for the rows and tabs now held. */
    int heightFor() const;
    /** The index into regions of the region under the point, -1 when none. */
    int hitTest(const QPointF& point) const;

    QList<ClipTab> tabs;
    QList<OtherRegion> others;
    QList<int> rows;
    QList<Region> regions;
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
};

// ---- ruler ----

namespace playheadptr {

/** Reveals a playhead whose head went past the ruler's left edge. */
struct EdgeReveal
{
    QPointer<QWidget> owner;
    QWidget* widget = nullptr;
    QWidget* overlay = nullptr;
    QObject* animation = nullptr;
    bool pastEdge = false;
    QRectF lastHead;
    QColor colour;
    QElapsedTimer timer;
    int count = 0;
    int listener = 0;

    /** The ruler's report on every paint. */
    void report(const QRectF& head, double playheadX);
    ~EdgeReveal();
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

protected:
    void paintEvent(QPaintEvent* event) override;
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
