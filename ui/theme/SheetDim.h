#pragma once

// Sheets: dialogs and message boxes that hang from the top edge of their
// window over a dimmed picture of it. The Dim, a child of the host window,
// darkens it and draws the sheet's picture swinging down out of the host's
// top edge in perspective (the roll-in); afterwards the real sheet shows
// exactly over its picture. On hide the picture swings back up and the
// darkening fades. A sheet without a host slides down 18 px while fading in.
// The frame timer's clock starts at the Dim's first paint, so no frame is
// skipped before anything is on screen. GUI thread only.

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace uisheet::detail {

class Dim : public QWidget
{
    Q_OBJECT
public:
    /** A backdrop over the whole of `window` (its size now), raised and shown. */
    explicit Dim(QWidget* window);
    ~Dim() override;

    /** Runs the progress from `from` to `to` over `durationMs` (negative is
        0), then calls `completion` once. Duration 0 finishes at once. */
    void animate(double from, double to, int durationMs, std::function<void()> completion);
    /** Stops the timer and calls the completion, once. */
    void finish();
    /** OutQuad of the progress while closing; else OutCubic of twice the
        progress, capped at 1 (the backdrop opens in the animation's first half). */
    double easedValue() const;

    /** The roll-in: the sheet's picture at `rect` swings into place over
        320 ms, then `completion` runs (it makes the sheet opaque). */
    void rollIn(QWidget* sheet, const QPixmap& picture, const QRect& rect, std::function<void()> completion);
    /** The exit: back from the current progress to 0 over progress x 210 ms,
        then the Dim deletes itself. */
    void fadeOutAndGo(const QPixmap& picture, const QRect& rect);
    /** The sheet's picture in an 8 px margin with a soft shadow, and a darkened copy. */
    void buildCard(const QPixmap& picture);
    /** The frozen host picture and a copy at full dim; null drops both. */
    void setBackdrop(const QPixmap& picture);

    /** The sheet the Dim carries; its picture is taken now. */
    void setSheet(QWidget* sheet);
    /** Keeps `picture` of the sheet at `rect` (backdrop coordinates). */
    void setSheetPicture(const QPixmap& picture, const QRect& rect);
    /** Rebuilds the backdrop picture from `picture`, or from the window when
        it is empty. */
    void rebuildBackdrop(const QPixmap& picture);
    /** The sheet's content changed: settles 120 ms later. */
    void contentChanged();

    /** One frame of the running animation. */
    void tick();
    /** After a content change: drops the cached pictures and repaints. */
    void settle();

    QTimer frameTimer;
    QElapsedTimer animationClock; // invalid until the first paint of an animation
    double from = 0.0;
    double to = 1.0;
    int duration = 0;
    std::function<void()> completion;
    QPointer<QWidget> sheet;
    QPixmap sheetPicture;  // the sheet as last grabbed
    QRect sheetRect;       // where the sheet's client area sits, in the Dim's coordinates
    QPoint sheetHome;      // where the sheet's frame comes to rest (global); kept centred as it grows
    double progress = 0.0; // 0 no sheet and no dim, 1 sheet in place at full dim
    bool closing = false;
    bool settling = false;
    QImage card;           // the sheet's picture in its frame and shadow
    QImage cardDark;       // the same, darkened
    QPixmap backdropImage; // the host behind, frozen
    QPixmap dimmedImage;   // the same with the full dim applied

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCard(class QPainter& painter, const QRect& area);

    QPointer<QWidget> m_window;
};

/** Whether large frames of a Dim with a backdrop are painted in bands on
    several threads (on by default; off paints them in one go). */
extern bool bandedFrames;

/** The frame timer's interval for a display of `refreshHz` (60 without one):
    1000 / rate ms, clamped to 4..16. */
int frameIntervalMs(double refreshHz);

/** The dim's colour, RGB (4, 7, 9); its full alpha is 140. */
QColor dimColour(int alpha);

/** Places a freshly shown sheet and starts its entrance: over a Dim on its
    host, or sliding in on its screen without one. Null does nothing. */
void placeSheet(QWidget* sheet);

/** Starts a hidden sheet's exit. */
void sheetHidden(QWidget* sheet);

/** Moves a top-level window so that its client area starts at `globalPoint`. */
void moveFrameAware(QWidget* window, const QPoint& globalPoint);

/** Fades a Dim in to full strength with no picture (160 ms, or at once). */
void showDim(Dim* dim);

/** A copy of the widget's pixels from its window's backing store; with
    `undim` a full dim in the store is taken out again. Null when the store
    is missing or out of step with the window. */
QPixmap backdropGrab(QWidget* widget, bool undim);

/** The undim table of one dim channel value: lround((j - v x 140/255) / (115/255)), clamped. */
std::array<std::uint8_t, 256> undimTable(int dimValue);

/** The host window of a sheet: its parent's window when visible, not
    minimised and not the sheet itself; else null. */
QWidget* sheetHost(QWidget* sheet);

/** Where a sheet's client area goes, in global coordinates: centred at the
    host's top, or without host centred at a fifth of `screenArea` (an
    invalid area means 0, 0, 1280, 800). */
QPoint sheetTarget(QWidget* host, int sheetWidth, const QRect& screenArea);

/** The sheet's place over its window (global coordinates of its frame). */
QPoint sheetPlace(QWidget* sheet);

/** One value `v` of the sheet's entrance: raised (1 - v) x 18 pixels above
    `place`, at opacity v; a sheet that is gone is not touched. */
void slideInStep(const QPointer<QWidget>& sheet, const QPoint& place, double v);

/** The deferred re-placing after the window moved: the sheet again, or none
    when it was destroyed in the meantime. */
void followStep(const QPointer<QWidget>& sheet);

/** The sheets and their Dims. */
QHash<QWidget*, QPointer<Dim>>& sheetDims();

/** The Dim behind a sheet, or null. */
Dim* dimOf(QWidget* sheet);

/** Every Dim paint: count, total and longest duration in nanoseconds. */
struct DimPaintStats
{
    std::int64_t paints = 0;
    std::int64_t totalNs = 0;
    std::int64_t longestNs = 0;
};
DimPaintStats& dimPaintStats();

} // namespace uisheet::detail
