#pragma once
// The editors' time-axis scroll bar. The thumb scrolls the view, its ends
// stretch or shrink the visible range; a right drag navigates freely (up and
// down zoom, sideways pans) with the pointer hidden; Ctrl+wheel and pinch
// zoom about the pointer; a thrown thumb coasts; past either end the view
// gives like a rubber band and a spring pulls it back. The bar knows nothing
// of its view: subclasses answer the virtual operations. Its motion runs on
// the change-listener tick.

#include "ui/kit/KitClock.h"

#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <cstdint>

class QPainter;

class ScrollExtendBar : public QWidget
{
    Q_OBJECT
public:
    enum DragMode { Idle = 0, MoveThumb = 1, StretchLeft = 2, StretchRight = 3, Coast = 4, Navigate = 5 };

    explicit ScrollExtendBar(QWidget* parent = nullptr);
    ~ScrollExtendBar() override;

    // What the view answers.
    virtual bool hasView() const = 0;
    virtual double contentLength() const = 0;
    virtual double musicLength() const { return contentLength(); }
    virtual double visibleSpan() const = 0;
    virtual double scrollPosition() const = 0;
    virtual void applyScroll(double start) = 0;
    virtual void applyView(double span, double start) = 0;
    virtual double minVisibleSpan() const = 0;
    virtual double maxVisibleSpan() const = 0;
    virtual std::int64_t viewPaintCount() const { return 0; }

    QRectF trackRect() const;
    QRectF thumbRect() const;
    /** -1 left end, 0 body, 1 right end, 2 outside the thumb. */
    int dragZoneAt(const QPointF& point) const;
    /** Zooms by `factor`, keeping the unit under bar x `x` in place. */
    void anchoredZoom(double factor, double x);
    /** Pushes a pending span and start into the view. */
    void commitToView(bool force);

    /** The per-tick frame step (run by the change listener while animating). */
    void onFrame();
    void refreshRange();
    void ensureAnimating();
    double unitsPerPixel() const;

    DragMode mode() const { return dragMode; }
    bool isAnimating() const { return animating; }

public slots:
    void syncFromView();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    // State, public for the views and for tests.
    bool applying = false;
    double targetStart = 0.0, shownStart = 0.0;
    double targetSpan = 0.0, shownSpan = 0.0;
    double flingVelocity = 0.0;
    double springVelocity = 0.0;
    DragMode dragMode = Idle;
    int hoverZone = 0;
    bool userDriven = false;
    bool commitPending = false;
    std::int64_t lastPaintCount = 0;
    int paintCountRepeats = 0;
    QRectF cachedThumb;
    double pressX = 0.0, pressY = 0.0;
    QPoint savedCursorPos;
    QPoint lastGlobalPos;
    QPoint warpPoint;
    bool warped = false;
    int warpWaitCount = 0;
    double accumX = 0.0, accumY = 0.0;
    bool smoothCommit = false;
    double pressStart = 0.0, pressSpan = 0.0;
    double lastDragStart = 0.0;
    qint64 lastDragTime = 0;
    bool animating = false;
    kit::Clock clock;
    qint64 lastFrameTime = 0;
    double rangeLength = 0.0;

private:
    double range() const;
    void readBackFromView();
    void navigateMove(const QPoint& global);
    /** Ends a navigation: the pointer comes back where it was, shown. */
    void endNavigate();
    void paintFlat(QPainter& p, const QRectF& thumb, bool active, bool hotLeft, bool hotRight, bool skinned);
    void paintGlass(QPainter& p, const QRectF& thumb, bool active, bool hotLeft, bool hotRight, bool skinned);
};

/** Draws the worn skin's "scrollThumb" part (kind, "hot" or "rest") into
    rect as three slices; false when the skin has no picture for it. */
bool paintScrollThumbSkin(QPainter& painter, const QString& kind, bool active, const QRectF& rect);

/** MORVELLAN_ZOOMLOG is a non-zero integer (read once). */
bool zoomLogEnabled();

/** Appends "HH:mm:ss.zzz <line>" to zoom_log.txt in the diagnostics folder
    when the zoom log is on; the file is opened once. */
void writeZoomLogLine(const QString& line);

/** writeZoomLogLine("ZOOM <message>"). */
void writeZoomLog(const QString& message);
