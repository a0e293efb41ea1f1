#pragma once
// The automation editor: one lane's curve over time with its clips, the song's
// bar grid and the notes of the lane's track behind it, edited with the Pointer,
// Pencil, Line and Eraser tools, the shape buttons, a menu and a value field.
// It holds no project data: it reads and changes the lane through the twenty
// hooks the main window fills. Every gesture previews through setClipPoints and
// ends in one undo step through commitClipPoints. [[ gui_thread ]]

#include "model/AutomationState.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QMenu;
class QAction;

namespace autoeditor {

struct GhostNote {
    double start = 0.0; // seconds
    double end = 0.0;
    int pitch = 60;
};

/** A clip of the lane's track drawn behind the curve; notes already cut to it. */
struct GhostClip {
    double start = 0.0;
    double end = 0.0;
    QString name;
    bool pattern = false;
    QList<GhostNote> notes;
};

/** A clickable area of the header; id 0 is disabled. */
struct HitRegion {
    QRectF rect;
    int id = 0;
    QString tooltip;
};

/** The editor's view of the project; an empty member is a missing service. */
struct Hooks {
    std::function<const Automation::Lane*(int laneId)> laneById;
    std::function<QList<int>(int laneId)> siblingLanes;
    std::function<QString(int laneId)> ownerName;
    std::function<QString(int laneId)> targetDetail;
    std::function<QColor(int laneId)> laneColor;
    std::function<void(int laneId, int clipIndex, const QList<Automation::Point>&)> setClipPoints;
    std::function<void(int laneId, int clipIndex, const QList<Automation::Point>& before,
                       const QList<Automation::Point>& after, const QString& text)>
        commitClipPoints;
    std::function<double()> playheadSeconds;
    std::function<double(double)> secondsToBeats;
    std::function<double(double)> beatsToSeconds;
    std::function<double(double)> secondsToBars;
    std::function<double(double)> barsToSeconds;
    std::function<double()> contentEndSeconds;
    std::function<QList<GhostClip>(int laneId)> ghostClips;
    std::function<void(int laneId)> openLane;
    std::function<void(int laneId, const QPoint& globalPos)> openPicker;
    std::function<bool(int laneId)> canRecord;
    std::function<int()> recordingLane;
    std::function<void(int laneId, bool on)> setRecordArmed;
    std::function<void()> closeEditor;
};

/** Kinds 5, 6 and 9 switch on and off. */
bool isSwitchKind(int kind);
/** The value (0..1) as the target shows it: dB, pan, On/Off, BPM, percent or a number. */
QString automationValueText(const Automation::Target& target, double value);
/** A typed value as 0..1; false when the text names no value. */
bool parseAutomationValue(const Automation::Target& target, const QString& text, double* value);
/** (value - min) / (max - min) in 0..1; 0 for a range under 1e-12. */
double normaliseTargetValue(const Automation::Target& target, double value);

/** Removes the points with times in [min(a, b), max(a, b)] and inserts `fresh`
    before the first remaining point not earlier than min(a, b); its index. */
int replacePointsInRange(QList<Automation::Point>& points, double a, double b, const QList<Automation::Point>& fresh);
void removePointsInRange(QList<Automation::Point>& points, double a, double b);

/** The first of 0.125 ... 4 beats below the bar's beat count whose lines lie 14 px apart; 0 when none. */
double gridStepBeats(double barSeconds, double beatsInBar, double pixelsPerSecond);

} // namespace autoeditor

/** One shape (0 Sine ... 5 Random) over [a, b] with period p around m +- d, ending on b. */
QList<Automation::Point> automationShapePoints(int shape, double a, double b, double p, double m, double d,
                                               int seed);

namespace autoeditor {

class Panel : public QWidget
{
public:
    explicit Panel(Hooks hooks, QWidget* parent = nullptr);
    ~Panel() override;

    void setLane(int laneId);
    int lane() const { return laneId; }
    void refresh();
    void setView(double start, double end);
    void fitView();
    void zoomAround(double time, double factor);
    void followPlayhead();

    // Coordinates.
    QRectF plotRect() const;
    QRectF rulerRect() const;
    double valueTop() const;
    double valueSpan() const;
    double pixelsPerSecond() const;
    double timeToX(double t) const;
    double xToTime(double x) const;
    double valueToY(double v) const;
    double yToValue(double y) const;

    // Lookups.
    const Automation::Lane* currentLane() const;
    const Automation::Clip* clipAt(int index) const;
    int clipIndexAt(double t) const;
    double clampToClip(int clip, double t) const;
    double snapTime(double t, bool force = false) const;
    double quantiseValue(double v) const;
    bool isSwitchLane() const;
    QString positionText(double seconds) const;
    QString hintText() const;

    void applyShape(int shape, bool slower);
    void deleteSelectedPoints();
    void clearSelection();
    void openValueEditor(int clip, int index);
    void applyValueEditor();
    void showContextMenu(const QPoint& globalPos, const QPointF& pos);
    void pressHeader(const QPointF& pos, Qt::KeyboardModifiers modifiers);

    /** Runs a menu at a point and answers the chosen action; tests replace it. */
    std::function<QAction*(QMenu&, const QPoint&)> runMenu;

    // State; tests read it.
    Hooks hooks;
    int laneId = 0;
    double viewStart = 0.0, viewEnd = 8.0;
    int tool = 0; // 0 Pointer, 1 Pencil, 2 Line, 3 Eraser
    bool smooth = true, snap = true;
    QList<HitRegion> hitRegions;
    QString statusText;
    double playheadX = -1e9;
    int selectedClip = -1;
    std::vector<int> selection;
    double stretchStart = 0.0, stretchEnd = 0.0;
    int hoverClip = -1, hoverPoint = -1;
    int dragMode = 0;
    bool lineActive = false;
    int lineClip = -1;
    double lineTime = 0.0, lineValue = 0.0;
    bool shapeValid = false;
    int shapeKind = 0;
    double shapeStart = 0.0, shapeEnd = 0.0, shapeCentre = 0.5, shapeDepth = 0.25;
    int shapeRate = 2;
    int shapeSeed = 0;
    QLineEdit* valueEditor = nullptr;
    /** Full renders of the picture so far. */
    int renderCount = 0;

    /** The selection box over the selected points; empty when none. */
    QRectF selectionBox() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Hit {
        int clip = -1;
        int index = -1;
    };
    Hit pointAt(const QPointF& pos) const;
    Hit segmentAt(const QPointF& pos) const;
    int handleAt(const QPointF& pos) const;
    double curveValue(const Automation::Clip& clip, double t) const;

    void beginEdit(int clip);
    void previewEdit(int clip, const QList<Automation::Point>& points);
    void commitEdit(const QString& text);
    void moveSelectedInTime(double dt, double clipStart, double clipEnd);
    void addPencilSample(double t, double v);
    void eraseAlong(const QPointF& pos);
    void linePress(double t, double y, bool alt);
    void markStale();

    void renderCache();
    void paintHeader(QPainter& p);
    double drawChip(QPainter& p, const QString& text, double x, double y, bool checked, bool enabled, int id,
                    const QString& tooltip, const QColor& dot = QColor());
    void drawButtonTray(QPainter& p, double x, double width);
    static void glyph(QPainter& p, int kind, const QPointF& centre, const QColor& colour);
    void paintCurves(QPainter& p, const Automation::Lane& lane, const QColor& laneColour);

    QPixmap cache;
    bool cacheStale = true;
    QColor plotBackground;
    QPointF pressPos, lastPos;
    bool moved = false;
    bool menuPending = false;
    int editClip = -1;
    int pressedPoint = -1, pressedSegment = -1, pressedHandle = 0;
    QList<Automation::Point> snapshot;
    QList<Automation::Point> before, working;
    QList<Automation::Point> samples;
    double sampleMin = 0.0, sampleMax = 0.0, lastSampleTime = 0.0;
    double eraseTime = 0.0;
    double panAnchor = 0.0;
    double rubberAnchor = 0.0;
    int valueClip = -1, valuePoint = -1;
    int listenerId = 0;
};

} // namespace autoeditor
