#pragma once

// The theme switch fade: just before a new palette is made current, every
// suitable top-level window is photographed and covered by a click-through
// window showing the photograph; once the real window has painted in the new
// look (or 150 ms on), the cover fades out over 300 ms and closes. Window
// opacity needs a compositor to blend on X11. GUI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace themeswitch {

/** Covers every window that can fade; the caller then changes the theme. */
void fadeAllWindows();

namespace detail {

class FadeWindow : public QWidget
{
public:
    FadeWindow(QWidget* target, const QPixmap& snapshot);
    ~FadeWindow() override;

    /** Shows the cover just above its target and paints it at once. */
    void placeOverTarget();

    QPointer<QWidget> target;
    QPixmap snapshot;
    QTimer* fadeTimer = nullptr;
    QElapsedTimer clock;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FrameWatch : public QObject
{
public:
    explicit FrameWatch(FadeWindow* cover);
    ~FrameWatch() override;

    /** Starts the cover's fade; a second start does nothing. */
    void startFade();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<FadeWindow> cover;
    bool fired = false;
};

/** Whether a window is covered: a visible, unminimised, opaque window,
    dialog or tool window larger than 1 x 1 that is no cover and holds no
    visible native child. */
bool canFade(QWidget* window);

/** The covers of the latest fadeAllWindows. */
QList<QPointer<FadeWindow>>& liveFades();

/** The cover's opacity at `t` (0 to 1) into its fade: max(0, (1 - e) x 0.998)
    with e the symmetric quadratic ease. */
double fadeOpacity(double t);

/** Every opacity the fades set, in order (for the tests). */
QList<double>& recordedOpacities();

} // namespace detail
} // namespace themeswitch
