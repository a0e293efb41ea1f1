#pragma once

// Sheets: dialogs and message boxes that slide into place over their window
// while a backdrop (the Dim) dims the window behind them. The Dim keeps a
// picture of the window and of the sheet for its own drawing and runs the
// opening and closing animation on a frame timer whose clock starts at its
// first paint, so no frame is skipped before anything is on screen.
// GUI thread only.

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace uisheet::detail {

class Dim : public QWidget
{
    Q_OBJECT
public:
    /** A backdrop over the whole of `window`. */
    explicit Dim(QWidget* window);

    /** Runs the progress from `from` to `to` over `durationMs` (negative is
        0), then calls `completion` once. Duration 0 finishes at once. */
    void animate(double from, double to, int durationMs, std::function<void()> completion);
    /** OutQuad of the progress while closing; else OutCubic of twice the
        progress, capped at 1 (the backdrop opens in the animation's first half). */
    double easedValue() const;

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
    QPixmap sheetPicture;
    QRect sheetRect;
    QPoint sheetHome; // where the sheet's frame comes to rest (global); kept centred as it grows
    double progress = 0.0;
    bool closing = false;
    bool settling = false;
    QPixmap backdropImage; // the window behind, as grabbed
    QPixmap dimmedImage;   // the same, dimmed

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

/** The frame timer's interval for a display of `refreshHz` (60 without one):
    1000 / rate ms, at most 16, and 4 when that comes out below 5. */
int frameIntervalMs(double refreshHz);

/** Places a dialog or message box as a sheet over its window: a Dim behind,
    the sheet centred near the window's top and, when panels animate, sliding
    in from 18 pixels above over 170 ms. With none, nothing is placed. */
void placeSheet(QWidget* sheet);

/** The sheet's place over its window (global coordinates of its frame). */
QPoint sheetPlace(QWidget* sheet);

/** One value `v` of the sheet's entrance: raised (1 - v) x 18 pixels above
    `place`, at opacity v; a sheet that is gone is not touched. */
void slideInStep(const QPointer<QWidget>& sheet, const QPoint& place, double v);

/** The deferred re-placing after the window moved: the sheet again, or none
    when it was destroyed in the meantime. */
void followStep(const QPointer<QWidget>& sheet);

/** The Dim behind a sheet, or null. */
Dim* dimOf(QWidget* sheet);

} // namespace uisheet::detail
