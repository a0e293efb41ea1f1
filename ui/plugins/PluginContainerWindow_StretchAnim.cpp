// The resize animation of stretched editors: the ghost covers the window and
// moves from the old rectangle to the new one (160 ms), holds (50 ms) while the
// real editor lands beneath it and fades (180 ms); editors that size themselves
// are shown live under the ghost while an edge is dragged and asked once, at
// the release.
#include "ui/plugins/PluginContainerWindow.h"

#include "plugins/vst3/Vst3Logs.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchResizeGhost.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using pluginui::PluginStretchStage;

namespace {

// The table order matches the values animPhase takes in animationTick; an index outside 0 to 4
// reads as "rest", so a log line gets a valid string whatever the phase.
const char* phaseName(int phase)
{
    static const char* const names[] = {"rest", "move", "hold", "fade", "live drag"};
    return phase >= 0 && phase < 5 ? names[phase] : "rest";
}

// A null page gives a null cast and so counts as not native.
bool isNative(const QWidget* page)
{
    return dynamic_cast<const NativePluginSurface*>(page) != nullptr;
}

// Editors in this group take their final size from zoomStockEditor when an animation lands, where
// the others get fixContentSize.
bool isStock(const PluginContainerWindow::TabEntry& t)
{
    return t.ownWidget && t.page && !isNative(t.page);
}

/** The move that brings a frame inside the work area (left and top win). */
QPoint onScreenOffset(const QRect& frame, const QRect& area)
{
    // The left test includes the shift already made for the right edge, which is how left wins.
    // With an area of x 0 to 1919, a frame at 1500 and 600 wide ends at 2099 and moves by -180. A
    // frame at 100 and 2000 wide would first get -180 too, land at -80, and is corrected to -100,
    // so that its left edge sits at 0 and the right one overhangs.
    int dx = 0;
    int dy = 0;
    if (frame.right() > area.right())
        dx = area.right() - frame.right();
    if (frame.left() + dx < area.left())
        dx = area.left() - frame.left();
    if (frame.bottom() > area.bottom())
        dy = area.bottom() - frame.bottom();
    if (frame.top() + dy < area.top())
        dy = area.top() - frame.top();
    return {dx, dy};
}

} // namespace

// Values from here are meant for differences between two calls. An installed animationClock
// replaces the real time; without one, a single timer shared by all windows starts at the first
// call.
std::int64_t PluginContainerWindow::animationNowMs() const
{
    if (animationClock)
        return animationClock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The ghost's visibility is tested as well as the phase, so a window still covered by its drawing
// counts as busy.
bool PluginContainerWindow::resizeAnimationBusy() const
{
    return animPhase != 0 || liveResizeActive || (m_ghost && m_ghost->isVisible());
}

// The result is relative to the window's top left corner, like the other animation rectangles,
// which become global by adding the ghost's origin. The chrome adds height but no width.
QRect PluginContainerWindow::windowRectForContent(QSize size) const
{
    return {0, 0, size.width(), size.height() + chromeHeight()};
}

void PluginContainerWindow::ensureAnimationTimer()
{
    if (m_animationTimer)
        return;
    m_animationTimer = new QTimer(this);
    // A precise timer is needed because Qt's default coarse type may shift an interval by about 5
    // percent.
    m_animationTimer->setTimerType(Qt::PreciseTimer);
    connect(m_animationTimer, &QTimer::timeout, this, [this] { animationTick(); });
}

void PluginContainerWindow::placeGhostStyle(int minLabelWidth)
{
    // The chrome is split in two: title and tab rows above the editor, the remainder of
    // chromeHeight below it. 26 stands in for the title row when there is no title bar.
    const int header = (m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26) + pluginui::chromeRowHeight(m_tabStrip);
    m_ghost->setWindowPicture(grab(), header, std::max(chromeHeight() - header, 0));
    if (m_sizeButton && m_sizeBar && m_sizeBar->isVisible() && m_sizeButton->isVisible()) {
        const ThemePalette& palette = currentPalette();
        // The size bar is taken as the last row of the lower chrome, and y counts from the top of
        // that part. With 50 pixels of lower chrome, a bar 30 high and the button at y 4, the
        // label starts at 24. The minimum width leaves room for texts longer than the button's
        // own.
        const QRect rect(m_sizeButton->x(), std::max(chromeHeight() - header, 0) + m_sizeButton->y() - m_sizeBar->height(),
                         std::max(m_sizeButton->width(), minLabelWidth), m_sizeButton->height());
        m_ghost->setLabelStyle(rect, m_sizeButton->font(), palette[PaletteRole::textSecondary],
                               palette[PaletteRole::panelBgAlt]);
    } else {
        // Empty values replace the style of an earlier run, when the size button could have been
        // visible.
        m_ghost->setLabelStyle(QRect(), QFont(), QColor(), QColor());
    }
}

// Rectangles here are relative to the window's current top left corner. A call during a running
// animation continues from where the ghost stands instead of starting over, so repeated size
// requests join into one movement.
void PluginContainerWindow::startResizeAnimation(int index, QSize target, bool scaleIsOne)
{
    if (index < 0 || index >= tabs.size())
        return;
    QElapsedTimer timing;
    timing.start();
    // Stopping comes before animatedPluginId changes, because stopResizeAnimation finishes pending
    // work on the tab that id names. The reference to the tab is taken afterwards.
    if (tabs[index].pluginId != animatedPluginId)
        stopResizeAnimation();
    const TabEntry& t = tabs[index];
    ++animationSerial;
    holdDone = false;
    animatedPluginId = t.pluginId;
    landAtScaleOne = scaleIsOne;
    targetContentSize = target;
    if (t.stage)
        PluginStretchStage::setOpacity(t.stage, 255);
    if (!m_ghost)
        m_ghost = new StretchResizeGhost;
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // The run is fresh unless a ghost is visible and already has its window picture; otherwise
    // both pictures are kept.
    const bool fresh = !(m_ghost->isVisible() && !m_ghost->windowPicture.isNull());
    QRect start;
    if (!fresh) {
        // The ghost's last rectangle is re-expressed for the window's present position. With the
        // old origin at x 100, a rectangle at x 10 and the window now at 110, the new x is 0 and
        // the ghost does not jump on screen.
        start = m_ghost->lastRect.translated(m_ghost->origin - topLeft);
    } else {
        start = QRect(0, 0, width(), height());
        placeGhostStyle(110);
        m_ghost->setEditorPicture(QPixmap());
    }
    const qint64 pictureMs = timing.elapsed();
    m_ghost->setWindowOpacity(1.0);
    animNaturalSize = t.editorSize;
    // The percentage compares the ghost's width with the editor's own: 1200 over 800 shows 150%.
    // The lower bound of 1 prevents a division by zero for an editor without a size.
    m_ghost->setLabel(
        QStringLiteral("Size %1%").arg(std::lround(start.width() * 100.0 / std::max(animNaturalSize.width(), 1))));
    QRect goal = windowRectForContent(target);
    if (edgeDragActive) {
        goal = anchoredOffset(goal.size(), topLeft);
    } else if (pluginui::ownCornerDragPoll()) {
        // Its own corner is being dragged: the window stays where the plug-in puts it.
    } else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect frame = frameGeometry();
        // The work area has to hold the whole frame, so the system's borders, frame size minus
        // client size, are added to the goal before the offset is computed.
        const QRect sized(frame.topLeft(), goal.size() + (frame.size() - size()));
        goal.translate(onScreenOffset(sized, s->availableGeometry()));
    }
    m_ghost->origin = topLeft;
    m_ghost->placeAt(start);
    if (m_ghost->isHidden()) {
        // repaint draws at once instead of waiting for the event loop, so the ghost has its
        // content before the window beneath it changes size.
        m_ghost->show();
        m_ghost->raise();
        m_ghost->repaint();
    }
    const qint64 shownMs = timing.elapsed();
    // The real window takes the smaller of the two sizes in each direction, so it does not stick
    // out from under the ghost. Shrinking from 1200 to 800 wide it goes to 800 straight away;
    // growing from 800 to 1200 it stays at 800 until the landing.
    const QSize interim(std::min(start.width(), goal.width()),
                        std::max(std::min(start.height(), goal.height()) - chromeHeight(), 1));
    const QRect interimStage = start.intersected(goal).translated(topLeft);
    // On a fresh run the interim size waits for the first tick, after the ghost has been shown. A
    // ghost already in place covers the change, so the other branches size the window now.
    if (fresh) {
        applyAtFirstFrame = true;
        pendingContentSize = interim;
        pendingStageRect = interimStage;
    } else if (edgeDragActive) {
        shrinkIntoRect(interimStage);
        stageAtLanding = true;
    } else {
        fixContentSize(interim);
        syncStageGeometry();
    }
    const qint64 sizedMs = timing.elapsed();
    animStartRect = start;
    animTargetRect = goal;
    animPhase = 1;
    phaseStartMs = animationNowMs();
    ensureAnimationTimer();
    m_animationTimer->start(frameIntervalMs());
    const qint64 total = timing.elapsed();
    if (total > 30)
        vst3host::stretchLog("resize start: %lld ms (the window's picture %lld, the drawing shown %lld, the window "
                             "sized %lld, the plug-in placed %lld)",
                             (long long)total, (long long)pictureMs, (long long)(shownMs - pictureMs),
                             (long long)(sizedMs - shownMs), (long long)(total - sizedMs));
    // With nothing to move, the hold begins directly. This has to follow the phase and timer setup
    // above, because finishAnimatedMove sets phase 2 and the running timer must then end the hold.
    if (start == goal)
        finishAnimatedMove();
}

// Cuts the window down to its overlap with a global rectangle and does not enlarge it. A window at
// x 100 and 800 wide against a rectangle at x 150 and 900 wide becomes 750 wide and moves 50 to
// the right. Nothing happens if less than the chrome and one row of content would remain.
void PluginContainerWindow::shrinkIntoRect(QRect globalRect)
{
    const QRect win(mapToGlobal(QPoint(0, 0)), size());
    const QRect inside = win.intersected(globalRect);
    if (inside.width() <= 0 || inside.height() < chromeHeight() + 1 || inside == win)
        return;
    fixContentSize(QSize(inside.width(), inside.height() - chromeHeight()));
    if (inside.topLeft() != win.topLeft())
        move(pos() + (inside.topLeft() - win.topLeft()));
}

void PluginContainerWindow::animationTick()
{
    const std::int64_t now = animationNowMs();
    // A value of -1 means no frame yet. The hold sets lastFrameMs back to -1 when it stops the
    // timer, so that the wait for the mouse button is not logged as a gap.
    if (firstFrameMs < 0) {
        firstFrameMs = now;
    } else if (lastFrameMs >= 0) {
        const std::int64_t gap = now - lastFrameMs;
        longestGapMs = std::max(longestGapMs, gap);
        if (gap > 100)
            vst3host::stretchLog("  a %lld ms gap at %lld ms, in the %s", (long long)gap,
                                 (long long)(now - firstFrameMs), phaseName(animPhase));
    }
    lastFrameMs = now;
    ++frameCount;
    const std::int64_t t = now - phaseStartMs;
    switch (animPhase) {
    case 0:
        if (m_animationTimer)
            m_animationTimer->stop();
        break;
    case 1: {
        // The ghost has been shown by now, so the size put off by startResizeAnimation is applied
        // beneath it, once.
        if (applyAtFirstFrame) {
            applyAtFirstFrame = false;
            if (edgeDragActive) {
                shrinkIntoRect(pendingStageRect);
            } else {
                fixContentSize(pendingContentSize);
                syncStageGeometry();
            }
        }
        // Progress is capped at 1, so a late tick ends exactly on the target. The curve is fast at
        // first: after 80 ms it stands at 0.875, and a width going from 800 to 1000 is already
        // 975.
        const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(double(t) / 160.0, 1.0));
        auto mix = [e](int a, int b) { return int(std::lround(a + (b - a) * e)); };
        const QRect at(mix(animStartRect.x(), animTargetRect.x()), mix(animStartRect.y(), animTargetRect.y()),
                       mix(animStartRect.width(), animTargetRect.width()),
                       mix(animStartRect.height(), animTargetRect.height()));
        if (m_ghost) {
            m_ghost->placeAt(at);
            m_ghost->setLabel(QStringLiteral("Size %1%").arg(
                std::lround(at.width() * 100.0 / std::max(animNaturalSize.width(), 1))));
        }
        if (t >= 160)
            finishAnimatedMove();
        break;
    }
    case 2:
        if (t >= 50) {
            // While the edge is still held the ghost stays up and the timer rests; holdDone
            // records that the 50 ms have passed. finishHold starts the timer again.
            if (edgeDragActive) {
                holdDone = true;
                if (m_animationTimer)
                    m_animationTimer->stop();
                lastFrameMs = -1;
            } else {
                finishHold();
            }
        }
        break;
    case 3:
        if (m_ghost)
            m_ghost->setWindowOpacity(
                1.0 - QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(std::min(double(t) / 180.0, 1.0)));
        if (t >= 180)
            endResizeAnimation();
        break;
    case 4: {
        // t and lastTickMs both count from the phase start. The minimum of 1 ms keeps the ghost
        // moving when two ticks fall into the same millisecond.
        const double dt = double(std::max<std::int64_t>(t - lastTickMs, 1));
        lastTickMs = t;
        // The ghost closes a share of the remaining distance that depends on elapsed time, not on
        // the number of ticks. 16 ms closes about 33 percent, and two ticks of 8 ms give the same
        // result. The live values are doubles, so that small steps are not lost to rounding.
        const double k = 1.0 - std::exp(-dt / 40.0);
        liveW += (liveTargetRect.width() - liveW) * k;
        liveH += (liveTargetRect.height() - liveH) * k;
        liveX += (liveTargetRect.x() - liveX) * k;
        liveY += (liveTargetRect.y() - liveY) * k;
        if (m_ghost)
            m_ghost->placeAt(QRect(int(std::lround(liveX)), int(std::lround(liveY)), int(std::lround(liveW)),
                                   int(std::lround(liveH))));
        // The approach slows towards its target without hitting it exactly, so less than a pixel
        // counts as arrived. Before the release this does not end the phase, since the pointer may
        // still move on.
        const auto near = [](double a, int b) { return std::abs(a - b) <= 0.6; };
        if (releasePending && near(liveW, liveTargetRect.width()) && near(liveH, liveTargetRect.height()) &&
            near(liveX, liveTargetRect.x()) && near(liveY, liveTargetRect.y())) {
            liveResizeActive = releasePending = false;
            // The live target and size are handed to the fields that finishAnimatedMove and the
            // landing read.
            animTargetRect = liveTargetRect;
            targetContentSize = liveSize;
            finishAnimatedMove();
        }
        break;
    }
    default:
        break;
    }
}

// Ends both the timed move and the live drag: the ghost goes onto its target, the real window
// moves to the same corner, and the content either lands now or waits for the edge to be released.
// The hold follows in both cases.
void PluginContainerWindow::finishAnimatedMove()
{
    // The landing sets the final size; an interim size still pending must not be applied after it.
    applyAtFirstFrame = false;
    if (m_ghost) {
        m_ghost->placeAt(animTargetRect);
        if (m_sizeButton)
            m_ghost->setLabel(m_sizeButton->text());
        const QPoint topLeft = mapToGlobal(QPoint(0, 0));
        const QPoint goal = m_ghost->origin + animTargetRect.topLeft();
        if (goal != topLeft) {
            // pos() includes the window frame while the goal refers to the client area, so the
            // window moves by a difference and not to an absolute point.
            move(pos() + (goal - topLeft));
            vst3host::stretchLog("moved with the animation by %d, %d", goal.x() - topLeft.x(), goal.y() - topLeft.y());
        }
        const QPoint shift = animTargetRect.topLeft();
        // The window's corner is now the ghost's corner, so the coordinates are rebased without a
        // change on screen: origin x 100 with target x -40 becomes origin 60 with target 0.
        if (shift != QPoint(0, 0)) {
            m_ghost->origin += shift;
            animStartRect.translate(-shift);
            animTargetRect.moveTo(0, 0);
            m_ghost->placeAt(animTargetRect);
        }
    }
    if (edgeDragActive && m_ghost && m_ghost->isVisible()) {
        // During an edge drag the plug-in is not given the final size yet. The window is only kept
        // within the ghost, and stageAtLanding leaves the landing to finishHold.
        const QSize bound(std::min(width(), animTargetRect.width()),
                          std::max(std::min(height(), animTargetRect.height()) - chromeHeight(), 1));
        if (QSize(width(), height() - chromeHeight()) != bound)
            fixContentSize(bound);
        stageAtLanding = true;
    } else {
        landResizeAnimation();
    }
    animPhase = 2;
    // The time is read after the landing, so that slow work in it does not use up the hold.
    phaseStartMs = animationNowMs();
}

void PluginContainerWindow::finishHold()
{
    holdDone = false;
    // The landing clears stageAtLanding and the phase stays at 2, so the editor gets another 50 ms
    // under the ghost and the next call goes on to the fade.
    if (stageAtLanding) {
        landResizeAnimation(); // and hold once more
    } else {
        syncStageGeometry();
        animPhase = 3;
    }
    phaseStartMs = animationNowMs();
    ensureAnimationTimer();
    if (!m_animationTimer->isActive())
        m_animationTimer->start(frameIntervalMs());
}

void PluginContainerWindow::landResizeAnimation()
{
    stageAtLanding = pictureOnLanding = false;
    // The tab is looked up by plug-in id because its index may have changed since the animation
    // began. If the plug-in is gone there is nothing to land.
    const int i = indexOfPlugin(animatedPluginId);
    if (i < 0)
        return;
    TabEntry& t = tabs[i];
    // A stage is created here for a resizable native editor that the host does not size itself,
    // when its scale differs from 1 and it has none yet.
    if (!t.stage && t.resizable && !t.hostSized && isNative(t.page) && std::abs(t.scale - 1.0) > 0.001) {
        if (!t.modulePath.isEmpty())
            pluginui::answerPointerQuestionsUnder(t.modulePath);
        PluginStretchStage* stage =
            PluginStretchStage::create(std::uint32_t(t.page->winId()), std::uint32_t(window()->winId()));
        TabEntry& again = tabs[i];
        if (stage) {
            again.stage = stage;
        } else {
            // Without a stage the scale cannot be shown, so the tab returns to scale 1 and the
            // target becomes the editor's own size. The size bar is updated to match, and the
            // window is sized below from the new target.
            vst3host::stretchLog("the picture did not start after the drag: back to 100%%");
            again.scale = 1.0;
            targetContentSize = again.editorSize;
            updateSizeBar();
        }
    }
    const TabEntry& now = tabs[i];
    vst3host::stretchLog("landed: window %dx%d, target %dx%d, plug-in %dx%d at %.2f, picture %s", width(), height(),
                         targetContentSize.width(), targetContentSize.height(), now.editorSize.width(),
                         now.editorSize.height(), now.scale, now.stage ? "on" : "off");
    if (isStock(now))
        zoomStockEditor(i);
    else
        fixContentSize(targetContentSize);
    syncStageGeometry();
}

void PluginContainerWindow::endResizeAnimation()
{
    // The paint count is tested before it serves as the divisor for the average.
    if (frameCount > 0 && m_ghost && m_ghost->paintCount > 0) {
        vst3host::stretchLog("  its drawing painted %d times, %.1f ms on average, %.1f ms at most", m_ghost->paintCount,
                             m_ghost->paintMsTotal / m_ghost->paintCount, m_ghost->paintMsMax);
        m_ghost->paintCount = 0;
        m_ghost->paintMsTotal = m_ghost->paintMsMax = 0;
    }
    vst3host::stretchLog("resize animation: %d frames over %lld ms, longest gap %lld ms (a frame is %d ms)", frameCount,
                         (long long)(firstFrameMs >= 0 ? lastFrameMs - firstFrameMs : 0), (long long)longestGapMs,
                         frameIntervalMs());
    lastFrameMs = firstFrameMs = -1;
    longestGapMs = 0;
    frameCount = 0;
    animPhase = 0;
    if (m_animationTimer)
        m_animationTimer->stop();
    if (m_ghost) {
        // The ghost is hidden before its opacity returns to 1, as the reverse order would flash it
        // at full strength after the fade.
        m_ghost->hide();
        m_ghost->setWindowOpacity(1.0);
    }
    const int i = indexOfPlugin(animatedPluginId);
    // The stage is released once the ghost is gone, and only if the scale is still 1, since it may
    // have changed after the animation was requested.
    if (landAtScaleOne && i >= 0 && std::abs(tabs[i].scale - 1.0) <= 0.001) {
        releaseTabStage(i);
        fixContentSize(tabs[i].editorSize);
    }
    keepOnScreen();
}

// Cuts an animation short but completes its deferred work: pending size, zoom and landing are
// applied before the flags are cleared. Calling it at rest does little more than reset the
// counters.
void PluginContainerWindow::stopResizeAnimation()
{
    // The deferred first-frame size goes first, so that an in-house editor ends at its zoom.
    if (applyAtFirstFrame) {
        applyAtFirstFrame = false;
        fixContentSize(pendingContentSize);
    }
    const int i = indexOfPlugin(animatedPluginId);
    if (animPhase == 1 && i >= 0 && isStock(tabs[i])) {
        animPhase = 0;
        zoomStockEditor(i);
    }
    // A landing that was waiting for the end of an edge drag is carried out now, because no later
    // tick will do it.
    if (stageAtLanding || pictureOnLanding)
        landResizeAnimation();
    ++animationSerial;
    if (heldMoves || pluginui::heldMovesWindow())
        pluginui::holdPluginMoves(0);
    holdDone = liveResizeActive = releasePending = heldMoves = false;
    animPhase = 0;
    lastFrameMs = firstFrameMs = -1;
    longestGapMs = 0;
    frameCount = 0;
    if (m_animationTimer)
        m_animationTimer->stop();
    if (m_ghost && m_ghost->isVisible()) {
        m_ghost->hide();
        m_ghost->setWindowOpacity(1.0);
    }
    // The index is searched again, because the calls above may have changed the tabs.
    const int at = indexOfPlugin(animatedPluginId);
    if (at >= 0 && tabs[at].stage)
        PluginStretchStage::setOpacity(tabs[at].stage, 255);
}

// The first call of a drag sets up the ghost and phase 4; later calls just give it a new target,
// which animationTick follows. With panel animation off or the window hidden, the size is applied
// directly.
void PluginContainerWindow::liveResize(int index, QSize size)
{
    if (index < 0 || index >= tabs.size())
        return;
    if (!uiprefs::current().animatePanels || isHidden()) {
        fixContentSize(size);
        return;
    }
    if (!liveResizeActive) {
        // An earlier animation is stopped while animatedPluginId still names its own tab.
        if (animPhase != 0)
            stopResizeAnimation();
        ++animationSerial;
        liveResizeActive = true;
        releasePending = false;
        animatedPluginId = tabs[index].pluginId;
        landAtScaleOne = false;
        if (!m_ghost)
            m_ghost = new StretchResizeGhost;
        placeGhostStyle(130);
        QPixmap editor;
        if (QScreen* s = screen()) {
            const int top = (m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26) +
                            pluginui::chromeRowHeight(m_tabStrip);
            // The editor's picture is taken from the screen, because a native plug-in draws its
            // window itself and Qt's grab() would miss that content. Without a screen the picture
            // stays empty.
            editor = s->grabWindow(winId(), 0, top, width(), std::max(height() - chromeHeight(), 1));
        }
        m_ghost->setEditorPicture(editor);
        m_ghost->origin = mapToGlobal(QPoint(0, 0));
        m_ghost->setWindowOpacity(1.0);
        liveX = liveY = 0;
        liveW = width();
        liveH = height();
        m_ghost->placeAt(QRect(0, 0, width(), height()));
        if (m_ghost->isHidden()) {
            m_ghost->show();
            m_ghost->raise();
        }
        // The starting point of a running minimum: from here the real content may shrink during
        // the drag but not grow.
        appliedContentSize = QSize(width(), std::max(height() - chromeHeight(), 1));
        animPhase = 4;
        phaseStartMs = animationNowMs();
        lastTickMs = 0;
        releaseTicks = 0;
        if (edgeDragActive || edgeLiveResize) {
            heldMoves = false;
        } else {
            // The user drags the editor's own corner: the ghost follows the
            // pointer and the plug-in hears of the move once, at the release.
            heldMoves = true;
            // pollEditorCorner adds the pointer's travel from this position to this size while the
            // plug-in's moves are held.
            cursorAtLiveStart = pluginui::stretchCursorPos();
            sizeAtLiveStart = size;
            if (isNative(tabs[index].page))
                pluginui::holdPluginMoves(std::uint32_t(tabs[index].page->winId()));
        }
        ensureAnimationTimer();
        m_animationTimer->start(frameIntervalMs());
    }
    liveSize = size;
    liveTargetRect = windowRectForContent(size);
    if (edgeDragActive || edgeLiveResize)
        liveTargetRect = anchoredOffset(liveTargetRect.size(), m_ghost->origin);
    // Dragging the top or left edge also moves the window's corner, so the window is cut to the
    // target rectangle, position included. Otherwise a new size is enough.
    if (edgeDragActive && (dragEdges & (pluginui::kEdgeTop | pluginui::kEdgeLeft))) {
        shrinkIntoRect(liveTargetRect.translated(m_ghost->origin));
    } else {
        // The window follows the drag downwards only. From 800x600 a request for 900x500 gives
        // 800x500, and a later 900x700 leaves it there; the ghost shows the growth and the landing
        // applies the last size.
        const QSize shrunk(std::min(size.width(), appliedContentSize.width()),
                           std::min(size.height(), appliedContentSize.height()));
        if (shrunk != appliedContentSize) {
            fixContentSize(shrunk);
            appliedContentSize = shrunk;
        }
    }
    m_ghost->setLabel(QStringLiteral("Size %1 x %2").arg(size.width()).arg(size.height()));
}

// The release just sets the final target. The editor is sized after animationTick finds the ghost
// there, so the movement ends smoothly. Without an active live drag the call has no effect.
void PluginContainerWindow::releaseLiveResize(QSize size)
{
    if (!liveResizeActive)
        return;
    heldMoves = false;
    liveSize = size;
    liveTargetRect = windowRectForContent(size);
    releasePending = true;
    if (m_ghost)
        m_ghost->setLabel(QStringLiteral("Size %1 x %2").arg(size.width()).arg(size.height()));
    ensureAnimationTimer();
    if (!m_animationTimer->isActive())
        m_animationTimer->start(frameIntervalMs());
}

void PluginContainerWindow::pollEditorCorner()
{
    if (!sizeTick || isHidden() || destroying)
        return;
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    const bool valid = i >= 0 && i < tabs.size();
    // The fast poll is for an unscaled native editor while the primary button is down; otherwise
    // the timer falls back to 50 ms.
    const bool poll = valid && isNative(tabs[i].page) && tabs[i].scale == 1.0 && pluginui::primaryButtonDown();
    if (sizeTickTimer)
        sizeTickTimer->setInterval(poll ? frameIntervalMs() : 50);
    if (poll && liveResizeActive && heldMoves && pluginui::heldMovesPoll()) {
        // The plug-in hears nothing while its moves are held: the size follows the pointer.
        const QPoint moved = pluginui::stretchCursorPos() - cursorAtLiveStart;
        // A start of 800x600 and a pointer moved by 30, -20 give 830x580. The limit of the
        // available room comes first and the minimum of 200x120 last, so the minimum wins if the
        // two conflict.
        QSize wanted = sizeAtLiveStart + QSize(moved.x(), moved.y());
        const QSize room = maxEditorSize();
        if (room.isValid())
            wanted = wanted.boundedTo(room);
        liveResize(i, wanted.expandedTo(QSize(200, 120)));
    }
    // cornerPollActive still holds the previous call's state, so one more pass runs after the
    // button is let go and picks up the final size.
    if (!poll && !cornerPollActive && !liveResizeActive) {
        cornerPollActive = false;
        return;
    }
    sizeTick();
    if (!poll && liveResizeActive && !releasePending && !edgeDragActive && !edgeLiveResize) {
        const bool held = pluginui::heldMovesPoll();
        // The release is accepted after several calls without the button: the 5th normally, the
        // 21st while heldMovesPoll still reports true. At 50 ms a call that is about a quarter of
        // a second or one second.
        if (++releaseTicks > (held ? 20 : 4)) {
            // The hold is lifted before the editor's size is read for the release, and the tab
            // index is fetched again because sizeTick has run in between.
            pluginui::holdPluginMoves(0);
            const int at = m_tabBar ? m_tabBar->currentIndex() : -1;
            if (at >= 0 && at < tabs.size())
                releaseLiveResize(tabs[at].editorSize);
        }
    }
    const QRect area = editorAreaPixels();
    pluginui::fillWindowRectBlack(std::uint32_t(winId()), area.x(), area.y(), area.width(), area.height());
    cornerPollActive = poll;
}
