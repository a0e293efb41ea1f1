// Stretching in the editor window: the tab's mode and scale, the size the
// window takes for it, the drags of the grip and the edges, the stage of a
// native editor drawn as a picture, the size bar, its menu and the offers.
#include "ui/plugins/PluginContainerWindow.h"

#include "plugins/vst3/Vst3Logs.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/PluginTabMenu.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"

#include <QAction>
#include <QCursor>
#include <QWindow>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using pluginui::PluginStretchStage;

namespace {

bool isNativeSurface(const QWidget* page)
{
    return dynamic_cast<const NativePluginSurface*>(page) != nullptr;
}

bool isStockEditor(const PluginContainerWindow::TabEntry& t)
{
    return t.ownWidget && t.page && !isNativeSurface(t.page);
}

QScreen* screenOf(const QWidget* w)
{
    QScreen* s = w->screen();
    return s ? s : QGuiApplication::primaryScreen();
}

const char* kCardSheet =
    "#PluginFitCard { background: ${panelBg}; border: 1px solid ${border}; }#PluginFitCard QLabel { background: "
    "transparent; }#PluginFitTitle { color: ${textBright}; font-size: 15px; font-weight: 600; }#PluginFitText { "
    "color: ${textSecondary}; font-size: 12px; }QPushButton { border: 1px solid ${border}; border-radius: 4px; "
    "padding: 5px 14px;  background: ${panelBgAlt}; color: ${textStandard}; font-size: 12px; }QPushButton:hover { "
    "color: ${textBright}; border-color: ${textMuted}; }QPushButton#PluginFitGo { background: ${accent}; "
    "border-color: ${accent}; color: ${textOnAccent}; }QPushButton#PluginFitGo:hover { background: "
    "${accentBright}; border-color: ${accentBright}; }";

} // namespace

void PluginContainerWindow::buildStretchControls()
{
    m_grip = new StretchGrip(m_sizeBar);
    if (auto* row = qobject_cast<QHBoxLayout*>(m_sizeBar->layout()))
        row->addWidget(m_grip, 0, Qt::AlignBottom);
    m_grip->onPress = [this](QPoint p) { beginEdgeDrag(p, pluginui::kGripEdges); };
    m_grip->onMove = [this](QPoint p) { dragEdgeTo(p); };
    m_grip->onRelease = [this] {
        if (offerOnGripRelease) {
            offerOnGripRelease = false;
            showResizeOffer();
        } else {
            endEdgeDrag();
        }
    };
    m_grip->onDoubleClick = [this] { setEditorScale(1.0); };
    m_edgeCatcher = new EdgeCatcher(this);
    m_edgeCatcher->onPress = [this](QPoint p, int edges) { beginEdgeDrag(p, edges); };
    m_edgeCatcher->onMove = [this](QPoint p) { dragEdgeTo(p); };
    m_edgeCatcher->onRelease = [this] {
        endEdgeDrag();
        pollEdgeCatcher();
    };
    m_edgePoll.setInterval(30);
    connect(&m_edgePoll, &QTimer::timeout, this, [this] { pollEdgeCatcher(); });
    connect(m_sizeButton, &QToolButton::clicked, this, [this] {
        const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
        if (i >= 0 && i < tabs.size() && resizeOfferApplies(tabs[i]))
            showResizeOffer();
        else
            showSizeMenu();
    });
}

void PluginContainerWindow::pollEdgeCatcher()
{
    if (destroying || !m_edgeCatcher || m_edgeCatcher->pressed)
        return;
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    const QPoint cursor = QCursor::pos();
    QWindow* under = QGuiApplication::topLevelAt(cursor);
    const bool overUs = under && (under == windowHandle() ||
                                  (m_edgeCatcher->isVisible() && under == m_edgeCatcher->windowHandle()));
    const bool offered = i >= 0 && i < tabs.size() && tabs[i].resizable && !tabs[i].ownCornerOnly &&
                         m_grip->isVisible() && !edgeDragActive && isVisible() && !pluginui::primaryButtonDown() &&
                         overUs;
    pluginui::FrameEdge edge;
    if (offered) {
        edge = pluginui::frameEdgeAt(size(), cursor - geometry().topLeft());
        if (tabs[i].ownCornerGrab && (edge.edges & (pluginui::kEdgeTop | pluginui::kEdgeLeft)))
            edge = {};
    }
    if (!edge.edges) {
        if (m_edgeCatcher->isVisible())
            m_edgeCatcher->dismiss();
        return;
    }
    const QRect zone = edge.zone.translated(geometry().topLeft());
    if (m_edgeCatcher->isVisible() && m_edgeCatcher->geometry() == zone && m_edgeCatcher->edges == edge.edges)
        return;
    QPixmap picture;
    if (!m_edgeCatcher->isVisible()) {
        if (QScreen* s = screenOf(this)) {
            const QRect g = s->geometry();
            picture = s->grabWindow(0, zone.x() - g.x(), zone.y() - g.y(), zone.width(), zone.height());
        }
    }
    if (picture.isNull() && m_edgeCatcher->isVisible())
        m_edgeCatcher->dismiss();
    else
        m_edgeCatcher->showAt(zone, edge.edges, picture);
}

// ---- geometry -----------------------------------------------------------------------------------

int PluginContainerWindow::chromeHeight() const
{
    const int title = m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26;
    const int tabRow = pluginui::chromeRowHeight(m_tabStrip);
    const int bar = m_sizeBar && !m_sizeBar->isHidden() ? 20 : 0;
    const int h = title + tabRow + bar;
    return h < 1 ? 26 : h;
}

QSize PluginContainerWindow::maxEditorSize() const
{
    if (roomOverride)
        return *roomOverride;
    QScreen* s = screenOf(this);
    if (!s)
        return {};
    const QRect a = s->availableGeometry();
    return {a.width(), std::max(1, a.height() - chromeHeight())};
}

void PluginContainerWindow::fixContentSize(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        return;
    QSize want(size.width(), size.height() + chromeHeight());
    if (QScreen* s = screenOf(this)) {
        const QSize a = s->availableGeometry().size();
        want = want.boundedTo(a);
    }
    setFixedSize(want);
}

QRect PluginContainerWindow::editorAreaPixels() const
{
    const double dpr = devicePixelRatioF();
    const int top = (m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26) + pluginui::chromeRowHeight(m_tabStrip);
    const int h = std::max(0, height() - chromeHeight());
    return {0, int(std::lround(top * dpr)), int(std::lround(width() * dpr)),
            int(std::lround(h * dpr))};
}

int PluginContainerWindow::frameIntervalMs() const
{
    QScreen* s = screenOf(this);
    return pluginui::frameIntervalMs(s ? s->refreshRate() : 0);
}

// ---- tab state ----------------------------------------------------------------------------------

QSize PluginContainerWindow::tabEditorSize(int id) const
{
    const int i = indexOfPlugin(id);
    return i < 0 ? QSize() : tabs[i].editorSize;
}

double PluginContainerWindow::editorScale(int id) const
{
    const int i = indexOfPlugin(id);
    return i < 0 || !tabs[i].wasResizable ? -1.0 : tabs[i].scale;
}

QString PluginContainerWindow::stretchModeName(int id) const
{
    const int i = indexOfPlugin(id);
    if (i < 0 || !tabs[i].resizable)
        return QStringLiteral("none");
    const TabEntry& t = tabs[i];
    if (t.ownCornerOnly)
        return QStringLiteral("own corner only");
    if (t.ownCornerGrab)
        return QStringLiteral("own corner");
    if (t.hostSized)
        return QStringLiteral("native");
    return QStringLiteral("picture");
}

void PluginContainerWindow::applyEditorSize(int id, QSize size, bool resizable, double scale, bool hostSized,
                                            bool cornerGrab, bool ownCornerSeen, bool ownCornerOnly)
{
    const int i = indexOfPlugin(id);
    if (i < 0 || !size.isValid() || size.isEmpty())
        return;
    TabEntry& t = tabs[i];
    bool grab = false;
    const bool stockGone = t.ownWidget && !t.page;
    if (!resizable || t.loading || t.placeholder || stockGone) {
        t.resizable = t.hostSized = t.ownCornerSeen = t.ownCornerOnly = false;
    } else {
        t.resizable = true;
        if (hostSized) {
            t.hostSized = true;
            t.ownCornerSeen = ownCornerSeen || cornerGrab;
            t.ownCornerOnly = ownCornerOnly || t.ownCornerOnly;
            grab = cornerGrab && !t.ownCornerOnly && !t.cornerGrabFailed;
        } else {
            t.hostSized = t.ownCornerSeen = t.ownCornerOnly = false;
        }
    }
    t.ownCornerGrab = grab;
    if (!t.naturalSize.isValid() || t.naturalSize.isEmpty())
        t.naturalSize = size;
    t.editorSize = size;
    const double s = (!t.resizable || t.hostSized) ? 1.0 : scale;
    t.scale = s;
    t.wasResizable = t.resizable;
    updateSizeBar();

    if (id == pendingFitPluginId && t.resizable) {
        pendingFitPluginId = 0;
        QTimer::singleShot(0, this, [this, id] {
            const int at = indexOfPlugin(id);
            if (at >= 0 && m_tabBar && m_tabBar->currentIndex() == at && fitOfferApplies(tabs[at]))
                fitToScreen();
        });
    }

    const bool animations = uiprefs::current().animatePanels;
    const bool current = m_tabBar && m_tabBar->currentIndex() == i;
    if (isStockEditor(t)) {
        const bool requested = setScaleRequested;
        setScaleRequested = false;
        const QSize target = pluginui::scaledSize(size, s);
        if (requested && animations && isVisible() && !edgeDragActive && current && m_stack &&
            m_stack->size() != target) {
            startResizeAnimation(i, target, false);
            return;
        }
        stopResizeAnimation();
        zoomStockEditor(i);
        keepOnScreen();
        return;
    }
    if (!isNativeSurface(t.page))
        return;
    const bool scaled = std::abs(s - 1.0) >= 0.001;
    const bool animate = animations && isVisible() && !t.hostSized && current && (scaled || t.stage || pictureOnLanding);
    if (t.hostSized && !t.stage && current) {
        if (pluginui::primaryButtonDown() && !edgeDragActive) {
            liveResize(i, size);
            return;
        }
        if (liveResizeActive) {
            releaseLiveResize(size);
            return;
        }
        if ((animPhase == 2 || animPhase == 3) && animatedPluginId == id) {
            targetContentSize = size;
            fixContentSize(size);
            return;
        }
    }
    if (!scaled && !animate) {
        stopResizeAnimation();
        releaseTabStage(i);
        fixContentSize(size);
        return;
    }
    if (!tabs[i].stage) {
        if (edgeDragActive && animate) {
            pictureOnLanding = true;
            startResizeAnimation(i, pluginui::scaledSize(size, s), !scaled);
            return;
        }
        if (!t.modulePath.isEmpty())
            pluginui::answerPointerQuestionsUnder(t.modulePath);
        PluginStretchStage* stage =
            PluginStretchStage::create(std::uint32_t(t.page->winId()), std::uint32_t(window()->winId()));
        TabEntry& again = tabs[i];
        if (!stage) {
            again.scale = 1.0;
            updateSizeBar();
            fixContentSize(size);
            return;
        }
        again.stage = stage;
    }
    const QSize target = pluginui::scaledSize(size, s);
    if (animate) {
        startResizeAnimation(i, target, !scaled);
        return;
    }
    stopResizeAnimation();
    PluginStretchStage::setOpacity(tabs[i].stage, 255);
    fixContentSize(target);
    syncStageGeometry();
    keepOnScreen();
    QTimer::singleShot(0, this, [this] { syncStageGeometry(); });
}

void PluginContainerWindow::setEditorScale(double x)
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (i < 0 || i >= tabs.size() || !tabs[i].resizable)
        return;
    if (tabs[i].hostSized) {
        if (requestHostSize(i, pluginui::scaledSize(tabs[i].naturalSize, x)))
            return;
        tabs[i].hostSized = false;
    }
    const int id = tabs[i].pluginId;
    setScaleRequested = true;
    applyEditorSize(id, tabs[i].editorSize, true, x, false, false, false, false);
    setScaleRequested = false;
    if (scaleChanged)
        scaleChanged(id, editorScale(id));
}

void PluginContainerWindow::zoomStockEditor(int index)
{
    if (index < 0 || index >= tabs.size() || !isStockEditor(tabs[index]))
        return;
    const TabEntry& t = tabs[index];
    QMetaObject::invokeMethod(t.page, "mvpSetZoom", Qt::DirectConnection, Q_ARG(double, t.scale));
    fixContentSize(pluginui::scaledSize(t.editorSize, t.scale));
}

void PluginContainerWindow::stopStretching()
{
    for (int i = 0; i < tabs.size(); ++i) {
        releaseTabStage(i);
        TabEntry& t = tabs[i];
        if (isStockEditor(t) && t.scale != 1.0)
            QMetaObject::invokeMethod(t.page, "mvpSetZoom", Qt::DirectConnection, Q_ARG(double, 1.0));
        t.resizable = t.wasResizable = false;
        t.scale = 1.0;
    }
    updateSizeBar();
}

bool PluginContainerWindow::requestHostSize(int index, QSize size)
{
    if (index < 0 || index >= tabs.size() || !editorResizeRequest)
        return false;
    size = size.expandedTo(QSize(120, 80));
    const int id = tabs[index].pluginId;
    const QSize before = tabs[index].editorSize;
    QSize answer = size;
    QElapsedTimer clock;
    clock.start();
    const bool ok = editorResizeRequest(id, answer);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (edgeDragActive) {
        ++cornerSizedCount;
        cornerSizingMsTotal += ms;
        cornerSizingMsMax = std::max(cornerSizingMsMax, ms);
    }
    const int at = indexOfPlugin(id);
    if (at < 0)
        return false;
    if (ok && answer.isValid() &&
        (std::abs(answer.width() - before.width()) > 2 || std::abs(answer.height() - before.height()) > 2))
        tabs[at].sizeMismatch = true;
    if (!ok)
        return false;
    applyEditorSize(id, answer, true, 1.0, true, tabs[at].ownCornerGrab, tabs[at].ownCornerSeen,
                    tabs[at].ownCornerOnly);
    return true;
}

void PluginContainerWindow::setOwnCornerOnly(int index)
{
    if (index < 0 || index >= tabs.size())
        return;
    tabs[index].ownCornerOnly = true;
    tabs[index].ownCornerGrab = false;
    edgeDragActive = false;
    if (ownCornerOnlyFound)
        ownCornerOnlyFound(tabs[index].pluginId);
    updateSizeBar();
}

bool PluginContainerWindow::startOwnCornerGrab(int index)
{
    if (index < 0 || index >= tabs.size())
        return false;
    TabEntry& t = tabs[index];
    if (isStockEditor(t) || t.loading || t.placeholder || !t.page)
        return false;
    if (!t.modulePath.isEmpty())
        pluginui::answerPointerQuestionsUnder(t.modulePath);
    const double r = devicePixelRatio() > 0 ? devicePixelRatio() : 1.0;
    if (!t.cornerGrabFailed &&
        pluginui::pressPluginOwnCorner(std::uint32_t(t.page->winId()), int(std::lround(t.grabInsetX * r)),
                                       int(std::lround(t.grabInsetY * r)))) {
        TabEntry& again = tabs[index];
        again.ownCornerGrab = true;
        edgeDragActive = false;
        watchedPluginId = again.pluginId;
        watchedEditorSize = again.editorSize;
        watchedCursor = pluginui::stretchCursorPos();
        watchedLargestMove = 0;
        gripInCornerDrag = m_grip && m_grip->pressed;
        if (!cornerWatchTimer) {
            cornerWatchTimer = new QTimer(this);
            cornerWatchTimer->setInterval(40);
            connect(cornerWatchTimer, &QTimer::timeout, this, &PluginContainerWindow::watchOwnCornerGrab);
        }
        cornerWatchTimer->start();
        return true;
    }
    TabEntry& again = tabs[index];
    again.cornerGrabFailed = true;
    again.ownCornerGrab = false;
    return false;
}

void PluginContainerWindow::watchOwnCornerGrab()
{
    const QPoint now = pluginui::stretchCursorPos();
    watchedLargestMove =
        std::max(watchedLargestMove, std::abs(now.x() - watchedCursor.x()) + std::abs(now.y() - watchedCursor.y()));
    if (pluginui::ownCornerDragPoll())
        return;
    if (cornerWatchTimer)
        cornerWatchTimer->stop();
    // The grip's release went to the drag (or never came): its press ends with it.
    if (std::exchange(gripInCornerDrag, false) && m_grip)
        m_grip->endPress();
    const int i = indexOfPlugin(watchedPluginId);
    if (i < 0 || watchedLargestMove < 13)
        return; // a click, not a drag
    if (tabs[i].editorSize == watchedEditorSize) {
        vst3host::stretchLog("its corner did not resize it: left to its own corner");
        tabs[i].cornerGrabFailed = true;
        tabs[i].ownCornerGrab = false;
        setOwnCornerOnly(i);
    }
}

// ---- drags --------------------------------------------------------------------------------------

bool PluginContainerWindow::beginEdgeDrag(QPoint globalPos, int edges)
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (i < 0 || i >= tabs.size())
        return false;
    edgeDragActive = false;
    const TabEntry& t = tabs[i];
    if (!t.resizable) {
        offerOnGripRelease = resizeOfferApplies(t);
        return offerOnGripRelease;
    }
    if (t.ownCornerOnly)
        return false;
    if (t.ownCornerGrab) {
        if (edges != pluginui::kGripEdges)
            return false;
        if (startOwnCornerGrab(i))
            return true;
    }
    dragEdges = edges;
    dragStartGeometry = geometry();
    edgeDragActive = true;
    scaleChangedInDrag = false;
    dragPressPoint = globalPos;
    dragStartScale = t.scale;
    dragStartEditorSize = t.editorSize;
    return true;
}

void PluginContainerWindow::dragEdgeTo(QPoint globalPos)
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (!edgeDragActive || i < 0 || i >= tabs.size() || !tabs[i].resizable || tabs[i].editorSize.isEmpty())
        return;
    const QPoint d = pluginui::dragGrowth(dragEdges, dragPressPoint, globalPos);
    if (tabs[i].hostSized) {
        QSize wanted = dragStartEditorSize + QSize(d.x(), d.y());
        const QSize now = tabs[i].editorSize;
        if (std::abs(wanted.width() - now.width()) < 3 && std::abs(wanted.height() - now.height()) < 3 &&
            !edgeLiveResize)
            return;
        if (tabs[i].sizeMismatch && !tabs[i].ownCornerGrab && !isStockEditor(tabs[i]) &&
            uiprefs::current().animatePanels) {
            // It took host sizes before: shown live, asked once at the release.
            const QSize room = maxEditorSize();
            if (room.isValid())
                wanted = wanted.boundedTo(room);
            wanted = wanted.expandedTo(QSize(120, 80));
            edgeLiveSize = wanted;
            edgeLiveResize = scaleChangedInDrag = true;
            liveResize(i, wanted);
            return;
        }
        if (requestHostSize(i, wanted)) {
            anchorToDragEdges();
            return;
        }
        if (dragEdges != pluginui::kGripEdges) {
            vst3host::stretchLog("it did not take a size from that edge");
            edgeDragActive = false;
            return;
        }
        if (tabs[i].ownCornerSeen && !tabs[i].ownCornerGrab) {
            setOwnCornerOnly(i);
            return;
        }
        if (startOwnCornerGrab(i))
            return;
        tabs[i].hostSized = false;
        dragStartScale = tabs[i].scale;
        updateSizeBar();
    }
    const TabEntry& t = tabs[i];
    const double g = pluginui::dragWantedScale(t.editorSize, dragStartScale, d, dragEdges);
    const double step = pluginui::nearestScaleStep(g, t.editorSize, maxEditorSize());
    if (std::abs(step - t.scale) < 0.001)
        return;
    applyEditorSize(t.pluginId, t.editorSize, true, step, false, false, false, false);
    anchorToDragEdges();
    scaleChangedInDrag = true;
}

void PluginContainerWindow::endEdgeDrag()
{
    if (cornerSizedCount > 0) {
        vst3host::stretchLog("corner drag: sized %d times, %.1f ms on average, %.1f ms at most; window drawn %d times, "
                             "%.1f ms on average, %.1f ms at most",
                             cornerSizedCount, cornerSizingMsTotal / cornerSizedCount, cornerSizingMsMax, 0, 0.0, 0.0);
    }
    cornerSizedCount = 0;
    cornerSizingMsTotal = cornerSizingMsMax = 0;
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (edgeLiveResize) {
        edgeLiveResize = false;
        edgeDragActive = false;
        if (i >= 0 && i < tabs.size()) {
            requestHostSize(i, edgeLiveSize);
            releaseLiveResize(tabs[i].editorSize);
        }
        dragEdges = pluginui::kGripEdges;
        return;
    }
    if (edgeDragActive && scaleChangedInDrag && i >= 0 && i < tabs.size() && scaleChanged)
        scaleChanged(tabs[i].pluginId, tabs[i].scale);
    edgeDragActive = false;
    dragEdges = pluginui::kGripEdges;
    if (holdDone)
        finishHold();
    else if (animPhase == 0)
        keepOnScreen();
}

QRect PluginContainerWindow::anchoredOffset(QSize size, QPoint origin) const
{
    return pluginui::anchoredOffset(dragEdges, dragStartGeometry, size, origin);
}

void PluginContainerWindow::anchorToDragEdges()
{
    if (!edgeDragActive || !(dragEdges & (pluginui::kEdgeTop | pluginui::kEdgeLeft)))
        return;
    const QRect r = anchoredOffset(size(), geometry().topLeft());
    if (r.topLeft() != QPoint(0, 0))
        move(pos() + r.topLeft());
}

void PluginContainerWindow::keepOnScreen()
{
    if (edgeDragActive || liveResizeActive || isHidden() || pluginui::ownCornerDragPoll())
        return;
    QScreen* s = screenOf(this);
    if (!s)
        return;
    const QRect a = s->availableGeometry();
    const QRect f = frameGeometry();
    int dx = 0;
    int dy = 0;
    if (f.right() > a.right())
        dx = a.right() - f.right();
    if (f.left() + dx < a.left())
        dx = a.left() - f.left();
    if (f.bottom() > a.bottom())
        dy = a.bottom() - f.bottom();
    if (f.top() + dy < a.top())
        dy = a.top() - f.top();
    if (dx != 0 || dy != 0) {
        move(pos() + QPoint(dx, dy));
        vst3host::stretchLog("kept on screen: moved by %d, %d", dx, dy);
    }
}

// ---- size bar, menu and offers ------------------------------------------------------------------

void PluginContainerWindow::updateSizeBar()
{
    if (!m_sizeBar || !m_tabBar)
        return;
    const int i = m_tabBar->currentIndex();
    const TabEntry* t = i >= 0 && i < tabs.size() ? &tabs[i] : nullptr;
    const bool shows = t && !t->loading && !t->placeholder && (!t->ownWidget || t->page);
    const bool resizing = t && t->resizable && shows;
    const bool offer = !resizing && t && resizeOfferApplies(*t);
    queueFitOfferUpdate();
    if (offer) {
        m_grip->show();
        m_sizeButton->setText(QStringLiteral("Resize..."));
    } else if (resizing) {
        m_grip->setVisible(!t->ownCornerOnly);
        if (t->ownCornerOnly)
            m_sizeButton->setText(QStringLiteral("Resize it from its own corner"));
        else if (t->hostSized)
            m_sizeButton->setText(
                QStringLiteral("Size %1 x %2").arg(t->editorSize.width()).arg(t->editorSize.height()));
        else
            m_sizeButton->setText(QStringLiteral("Size %1%").arg(std::lround(t->scale * 100)));
    }
    const bool want = offer || resizing;
    if (m_sizeBar->isHidden() == want)
        m_sizeBar->setVisible(want);
}

bool PluginContainerWindow::resizeOfferApplies(const TabEntry& t) const
{
    if (t.resizable || !t.resizeOfferAllowed || t.editorSize.isEmpty())
        return false;
    if (pluginui::stretchExperimentEnabled())
        return false;
    if (t.loading || t.placeholder || (t.ownWidget && !t.page))
        return false;
    QScreen* s = screenOf(this);
    if (!s)
        return true;
    const QSize a = s->availableGeometry().size();
    const int title = m_titleBar ? pluginui::chromeRowHeight(m_titleBar) : 26;
    const int tabRow = pluginui::chromeRowHeight(m_tabStrip);
    return a.width() >= t.editorSize.width() && a.height() >= t.editorSize.height() + title + tabRow + 20;
}

namespace {
QSize referenceSize(const PluginContainerWindow::TabEntry& t)
{
    return t.hostSized && t.naturalSize.isValid() && !t.naturalSize.isEmpty() ? t.naturalSize : t.editorSize;
}
} // namespace

double PluginContainerWindow::fitScale(const TabEntry& t) const
{
    return pluginui::fitScale(maxEditorSize(), referenceSize(t));
}

bool PluginContainerWindow::fitOfferApplies(const TabEntry& t) const
{
    if (!t.resizeOfferAllowed || t.editorSize.isEmpty() || t.ownCornerGrab || t.ownCornerOnly || t.loading ||
        t.placeholder || (t.ownWidget && !t.page))
        return false;
    const QSize r = maxEditorSize();
    const QSize z = referenceSize(t);
    if (!r.isValid() || (r.width() >= z.width() && r.height() >= z.height()))
        return false;
    if (!t.resizable)
        return true;
    const double f = fitScale(t);
    if (!t.hostSized)
        return std::abs(t.scale - f) > 0.004;
    const QSize w = pluginui::scaledSize(z, f);
    if (std::abs(t.editorSize.width() - w.width()) <= 3)
        return false;
    return std::abs(t.editorSize.height() - w.height()) > 3;
}

void PluginContainerWindow::showResizeOffer()
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (i < 0 || i >= tabs.size() || !resizeOfferApplies(tabs[i]))
        return;
    dismissOfferCard();
    showOfferCard(tabs[i].pluginId, QStringLiteral("Resize plug-in windows? (beta)"),
                  QStringLiteral("Morvellan can make plug-in windows bigger or smaller, even ones not built to "
                                 "resize. It is still in beta: a few plug-ins may draw or respond to the mouse oddly "
                                 "while resized. You can turn it off again in Settings > Experimental."),
                  QStringLiteral("Not Now"), QStringLiteral("Turn It On"), {},
                  [] { pluginui::setStretchExperiment(true); }, true);
}

void PluginContainerWindow::queueFitOfferUpdate()
{
    if (fitOfferQueued || destroying)
        return;
    fitOfferQueued = true;
    QTimer::singleShot(0, this, [this] {
        fitOfferQueued = false;
        updateFitOffer();
    });
}

void PluginContainerWindow::updateFitOffer()
{
    if (destroying)
        return;
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    const bool valid = i >= 0 && i < tabs.size();
    const bool wanted = isVisible() && valid && fitOfferApplies(tabs[i]) &&
                        !answeredFitOffers.contains(tabs[i].pluginId) && !edgeDragActive;
    if (!wanted) {
        if (m_offerCard &&
            !(valid && m_offerCard->property("pid").toInt() == tabs[i].pluginId && isVisible()))
            dismissOfferCard();
        return;
    }
    if (m_offerCard)
        return;
    const TabEntry& t = tabs[i];
    const QString name = t.customName.isEmpty() ? t.title : t.customName;
    const QSize z = referenceSize(t);
    const QSize r = maxEditorSize();
    const int p = int(std::floor(fitScale(t) * 100));
    QString text;
    if (t.resizable && !t.hostSized && t.scale < 0.999)
        text = QStringLiteral("It is %1 x %2, more than your screen has room for (%3 x %4), so it is drawn at %5%. "
                              "Morvellan can draw it exactly as big as your screen allows (%6%).")
                   .arg(z.width())
                   .arg(z.height())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(std::lround(t.scale * 100))
                   .arg(p);
    else
        text = QStringLiteral("It is %1 x %2, and your screen has room for %3 x %4, so part of it is cut off. "
                              "Morvellan can draw it exactly as big as your screen allows (%5%).")
                   .arg(z.width())
                   .arg(z.height())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(p);
    if (!pluginui::stretchExperimentEnabled())
        text += QStringLiteral(" This turns on Resize plug-in windows in Settings > Experimental.");
    const int id = t.pluginId;
    showOfferCard(
        id, QStringLiteral("%1 is bigger than your screen").arg(name), text, QStringLiteral("Keep Its Size"),
        QStringLiteral("Fit to Screen"), [this, id] { answeredFitOffers.insert(id); },
        [this, id] {
            answeredFitOffers.insert(id);
            const int at = indexOfPlugin(id);
            if (at >= 0 && m_tabBar) {
                m_tabBar->setCurrentIndex(at);
                fitToScreen();
            }
        },
        false);
}

void PluginContainerWindow::fitToScreen()
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (i < 0 || i >= tabs.size())
        return;
    if (!tabs[i].resizable) {
        pendingFitPluginId = tabs[i].pluginId;
        pluginui::setStretchExperiment(true);
        return;
    }
    setEditorScale(fitScale(tabs[i]));
}

void PluginContainerWindow::showOfferCard(int id, const QString& title, const QString& text,
                                          const QString& secondaryLabel, const QString& primaryLabel,
                                          std::function<void()> secondary, std::function<void()> primary,
                                          bool centreOnWindow)
{
    auto* card = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint);
    card->setObjectName(QStringLiteral("PluginFitCard"));
    card->setProperty("pid", id);
    card->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(card, QString::fromLatin1(kCardSheet));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(8);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("PluginFitTitle"));
    column->addWidget(titleLabel);
    auto* body = new QLabel(text, card);
    body->setObjectName(QStringLiteral("PluginFitText"));
    body->setWordWrap(true);
    body->setFixedWidth(380);
    column->addWidget(body);
    column->addSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* second = new QPushButton(secondaryLabel, card);
    auto* go = new QPushButton(primaryLabel, card);
    go->setObjectName(QStringLiteral("PluginFitGo"));
    go->setDefault(true);
    second->setFocusPolicy(Qt::NoFocus);
    go->setFocusPolicy(Qt::NoFocus);
    row->addWidget(second);
    row->addWidget(go);
    column->addLayout(row);
    connect(second, &QPushButton::clicked, this, [this, secondary] {
        dismissOfferCard();
        if (secondary)
            secondary();
    });
    connect(go, &QPushButton::clicked, this, [this, primary] {
        dismissOfferCard();
        if (primary)
            primary();
    });
    card->adjustSize();
    if (QScreen* s = screenOf(this)) {
        const QRect a = s->availableGeometry();
        const QPoint m = centreOnWindow ? mapToGlobal(rect().center()) : a.center();
        int x = m.x() - card->width() / 2;
        int y = m.y() - card->height() / 2;
        x = std::max(a.left(), std::min(a.right() - card->width(), x));
        y = std::max(a.top(), std::min(a.bottom() - card->height(), y));
        card->move(x, y);
    }
    m_offerCard = card;
    card->show();
    card->raise();
}

void PluginContainerWindow::dismissOfferCard()
{
    if (!m_offerCard)
        return;
    m_offerCard->hide();
    m_offerCard->deleteLater();
    m_offerCard = nullptr;
}

QMenu* PluginContainerWindow::buildSizeMenu()
{
    const int i = m_tabBar ? m_tabBar->currentIndex() : -1;
    if (i < 0 || i >= tabs.size() || !tabs[i].resizable)
        return nullptr;
    const TabEntry& t = tabs[i];
    auto* menu = new QMenu(this);
    menu->setStyleSheet(pluginui::pluginMenuStyleSheet());
    if (t.ownCornerGrab || t.ownCornerOnly) {
        QAction* a = menu->addAction(t.ownCornerOnly
                                         ? QStringLiteral("Drag the plug-in's own corner (bottom right) to resize it")
                                         : QStringLiteral("Drag the corner to resize this plug-in"));
        a->setEnabled(false);
        return menu;
    }
    const QSize room = maxEditorSize();
    for (double s : pluginui::stretchScaleSteps()) {
        QAction* a = menu->addAction(pluginui::scaleStepLabel(s));
        a->setCheckable(true);
        if (t.hostSized) {
            const QSize w = pluginui::scaledSize(t.naturalSize, s);
            a->setChecked(std::abs(t.editorSize.width() - w.width()) < 3);
            a->setEnabled(pluginui::fitsScreenAtScale(room, t.naturalSize, s));
        } else {
            a->setChecked(std::abs(s - t.scale) < 0.001);
            a->setEnabled(s == 0.5 || pluginui::fitsScreenAtScale(room, t.editorSize, s));
        }
        connect(a, &QAction::triggered, this, [this, s] { setEditorScale(s); });
    }
    return menu;
}

void PluginContainerWindow::showSizeMenu()
{
    QMenu* menu = buildSizeMenu();
    if (!menu)
        return;
    if (sizeMenuShown) {
        sizeMenuShown(menu);
    } else {
        menu->exec(m_sizeButton->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
    }
    menu->deleteLater();
}
