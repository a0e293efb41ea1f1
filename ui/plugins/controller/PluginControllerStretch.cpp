// Fitting editor windows to stretched editors: while stretching is switched on,
// each current tab is given its editor's size, whether it can be stretched and
// its remembered scale; when the switch goes off every window stops stretching.
// The in-process host's header before any of Qt's (its members clash with Qt's macros).
#include "plugins/vst3/InProcHost.h"

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/router/EditorRouting.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchAnswers.h"
#include "ui/plugins/StretchPlatform.h"

#include <QCursor>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/** The editor's own size: the extent of the visible windows in its page. */
QSize measuredEditorSize(const PluginContainerWindow::TabEntry& tab)
{
    // A page that is not a native surface has no foreign child windows to measure, so its size
    // hint stands in when the tab holds its own widget. Otherwise the result is an invalid size,
    // which callers take as nothing to fit yet.
    if (!dynamic_cast<NativePluginSurface*>(tab.page))
        return tab.ownWidget && tab.page ? tab.page->sizeHint() : QSize();
    // The extent runs from the page's origin to the furthest right and bottom edges, so a child at
    // x 10 that is 300 wide gives 310 and an offset counts as part of the size.
    int right = 0;
    int bottom = 0;
    const auto page = std::uint32_t(tab.page->winId());
    for (const QRect& r : pluginui::stretchPlatform().visibleChildren(page)) {
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    // Child rectangles are divided by the pixel ratio to reach logical pixels: 900 at a ratio of
    // 1.5 becomes 600. An extent of zero in either direction gives an invalid size instead of an
    // empty one.
    const double dpr = std::max(1.0, tab.page->devicePixelRatioF());
    return right > 0 && bottom > 0 ? QSize(int(right / dpr), int(bottom / dpr)) : QSize();
}

/** The back end's editor size in logical pixels; invalid when it reports none. */
QSize engineEditorSize(std::int32_t id, double ratio)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (!engine::pluginEditorSize(id, &w, &h))
        return {};
    // A ratio of zero or below would break the division, so it counts as 1.
    const double r = ratio > 0 ? ratio : 1.0;
    return QSize(int(w / r), int(h / r));
}

// Puts the size to the CLAP or the in-process host, whichever owns the id. The size is in and out:
// on success it holds what the host wrote back, which may differ from the request, and on failure
// it keeps the caller's value. Callers pass physical pixels. An id of neither kind is refused.
bool askEditorSize(std::int32_t id, QSize& size)
{
    if (engine::isClapPluginId(id)) {
        auto w = std::uint32_t(size.width());
        auto h = std::uint32_t(size.height());
        if (!morvellan::plugins::ClapHost::setEditorSize(id, &w, &h))
            return false;
        size = QSize(int(w), int(h));
        return true;
    }
    if (engine::isInProcessPluginId(id)) {
        std::int32_t w = size.width();
        std::int32_t h = size.height();
        if (!vst3host::resizeEditorIfAllowed(id, &w, &h))
            return false;
        size = QSize(w, h);
        return true;
    }
    return false;
}

/** Asks an editor that says it cannot resize all the same (own-corner editors). */
bool forceEditorSize(std::int32_t id, QSize& size)
{
    // CLAP has no separate forced call here, so it gets the ordinary question; the two routes
    // differ for the in-process host alone.
    if (engine::isClapPluginId(id))
        return askEditorSize(id, size);
    if (engine::isInProcessPluginId(id)) {
        std::int32_t w = size.width();
        std::int32_t h = size.height();
        if (!vst3host::forceEditorSize(id, &w, &h))
            return false;
        size = QSize(w, h);
        return true;
    }
    return false;
}

/** The window's size request: an in-house editor's own answer, else the back end's, judged afterwards. */
bool requestEditorSize(PluginContainerWindow* window, pluginui::SizeAnswerJudge& judge, const QString& module,
                       std::int32_t id, QSize& size)
{
    const QString file = QFileInfo(module).fileName();
    // An in-house page is reached by method name through Qt's meta-object system, so its class
    // need not be known here. The call must be direct, because a queued one could not hand back an
    // answer. The size stays in logical pixels, and a missing method or an invalid answer refuses
    // the request.
    if (engine::isInHousePluginId(id)) {
        QWidget* page = window->pageStack() ? window->pageStack()->currentWidget() : nullptr;
        QSize answer;
        if (!page || !QMetaObject::invokeMethod(page, "mvpSetSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, answer),
                                                Q_ARG(QSize, size))
            || !answer.isValid())
            return false;
        size = answer;
        const QString key = pluginui::editorSettingsKey(id);
        // An answer that is valid but empty is still passed on to the window, yet it is not staged
        // as the size to remember.
        if (!key.isEmpty() && !answer.isEmpty())
            pluginui::stageEditorSize(key, answer);
        return true;
    }
    if (engine::isReservedPluginId(id) && pluginui::isPictureOnly(id))
        return false;
    const double r = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    // The window speaks logical pixels and the hosts physical ones: 800x600 at a ratio of 1.5 is
    // asked as 1200x900, and the answer is divided back before the window sees it.
    QSize ask(int(std::lround(size.width() * r)), int(std::lround(size.height() * r)));
    const bool ignores = pluginui::ignoresHostResize(id);
    const bool ownCorner =
        !pluginui::rememberedOwnResizeCorner(id).isNull() || pluginui::vendorHasOwnResizeCorner(id);
    // An editor with a resize corner of its own is forced rather than asked, and a refusal here
    // does not mark it as ignoring the host. One already marked goes on to the ordinary question
    // below.
    if (ownCorner && !ignores) {
        if (!forceEditorSize(id, ask) || ask.width() <= 0 || ask.height() <= 0) {
            pluginui::stretchLogLine(QStringLiteral("%1 refuses the host's size: its own corner only").arg(file));
            return false;
        }
        const QSize taken(int(std::lround(ask.width() / r)), int(std::lround(ask.height() / r)));
        const QSize before = window->tabEditorSize(id);
        // An unchanged size counts as a refusal when the request was more than 4 pixels away in
        // some direction. From 800x600, a request for 810x600 answered with 800x600 is refused,
        // while one for 803x600 is accepted, since so small a difference may be rounding or a size
        // step.
        if (taken == before
            && (std::abs(size.width() - before.width()) > 4 || std::abs(size.height() - before.height()) > 4))
            return false; // it stayed put
        size = taken;
        // A yes from the host does not prove that the editor followed, so the judge looks at it
        // later and can ask for a refit.
        judge.schedule(id);
        return true;
    }
    if (askEditorSize(id, ask) && ask.width() > 0 && ask.height() > 0) {
        size = QSize(int(std::lround(ask.width() / r)), int(std::lround(ask.height() / r)));
        judge.schedule(id);
        return true;
    }
    // Unlike a failed hostSizeTry, a refused request from the window leaves a lasting mark on the
    // editor, which later fits look up before they try a host size.
    pluginui::markIgnoresHostResize(id);
    pluginui::stretchLogLine(QStringLiteral("%1 did not follow a resize: shown as a picture from now on").arg(file));
    return false;
}

/** The host-size try: the size in physical pixels to the back end; on success the size it took. */
bool hostSizeTry(std::int32_t id, QSize& size, double ratio)
{
    // A try neither schedules the judge nor marks the editor on failure, so fitEditorWindow can
    // use it as a plain question. The ratio must be above zero, which the caller ensures.
    if (engine::isReservedPluginId(id) && pluginui::isPictureOnly(id))
        return false;
    QSize ask(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    if (!askEditorSize(id, ask) || ask.width() <= 0 || ask.height() <= 0)
        return false;
    size = QSize(int(std::lround(ask.width() / ratio)), int(std::lround(ask.height() / ratio)));
    return true;
}

} // namespace

// Picks one of several ways to show the editor, in a fixed order: in-house editors go to
// fitStockEditor, then come editors shown at their own size, those that resize from their own
// corner, those that follow the host's size, and last those shown scaled. Each way ends in one
// applyEditorSize call, so an early return means that the window keeps what it had.
void PluginController::fitEditorWindow(std::int32_t id)
{
    PluginContainerWindow* window = containerWindowFor(id);
    if (!window) {
        // A floating in-house editor takes its editor's natural size.
        if (QWidget* own = floatingEditors.value(id).data()) {
            // If the page lacks the method, the size stays invalid and the floating editor is left
            // as it is.
            QSize natural;
            QMetaObject::invokeMethod(own, "mvpNaturalSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, natural));
            if (natural.isValid() && !natural.isEmpty())
                own->resize(natural);
        }
        return;
    }
    const int index = window->indexOfPlugin(id);
    const PluginContainerWindow::TabEntry& tab = window->tabList()[index];
    if (tab.loading || tab.placeholder || window->activePluginId() != id)
        return;
    // Limits left from an earlier fit are lifted first, or they would clamp the new size.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const bool stretching = pluginui::stretchExperimentEnabled();
    if (engine::isInHousePluginId(id)) {
        fitStockEditor(window, id, stretching);
        return;
    }
    // The editor's own size: the back end's answer, else what its windows in the page cover.
    QSize size = engineEditorSize(id, window->devicePixelRatioF());
    // An out-of-process editor is not measured through its page; without a reported size the fit
    // is given up until a later call.
    if (!size.isValid()) {
        if (engine::isOutOfProcessPlugin(id))
            return;
        // A resizable tab with a stage keeps its recorded size; the rest are measured from their
        // child windows.
        size = tab.resizable && tab.stage ? tab.editorSize : measuredEditorSize(tab);
    }
    if (!size.isValid() || size.isEmpty())
        return;
    const double ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    const bool pictures = pluginui::dwmThumbnailsAvailable();
    const bool hostedVst3 = engine::isVst3HostPluginId(id);
    const bool hostedVst2 = engine::isVst2HostPluginId(id);
    const bool switchOn = stretching && pictures;
    const QString module = modulePath(id);
    const QString file = QFileInfo(module).fileName();
    const bool ignores = pluginui::ignoresHostResize(id);
    const bool vendorCorner = pluginui::vendorHasOwnResizeCorner(id);
    const QPoint corner = pluginui::rememberedOwnResizeCorner(id);
    const bool cornerKnown = !corner.isNull();
    // An editor larger than the screen is asked to fit it, for CLAP even with stretching off.
    bool tookHostSize = false;
    // Each side is cut to the screen on its own, without keeping the proportions: 1600x900 in a
    // room of 1400x1000 is asked as 1400x900. Editors tied to their own corner are left out, and a
    // refusal leaves the size as it was.
    if ((switchOn || module.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive)) && !ignores && !vendorCorner
        && !cornerKnown) {
        const QSize room = window->maxEditorSize();
        if (room.isValid() && (size.width() > room.width() || size.height() > room.height())) {
            QSize ask = size.boundedTo(room);
            if (hostSizeTry(id, ask, ratio)) {
                size = ask;
                // An accepted size already shows that the editor follows the host, so the question
                // further down is spared.
                tookHostSize = true;
            }
        }
    }
    window->setTabResizeOfferAllowed(id, pictures && !hostedVst3);
    if (!switchOn || hostedVst3) {
        // The window follows the editor at its own size.
        window->applyEditorSize(id, size, false, 1.0, false, false, false, false);
        pluginui::rememberEditorSize(id, size);
        return;
    }
    window->setTabModulePath(id, hostedVst2 ? QString() : module);
    // This test has to come before applyEditorSize, while the tab still holds the size from before
    // the drag. Both sides must have changed by more than a pixel with the button down, and the
    // window's own edge drag and the corner poll are ruled out as the cause.
    if (!cornerKnown && tab.editorSize.isValid() && pluginui::primaryButtonDown() && !window->edgeDragActive
        && !pluginui::ownCornerDragPoll()
        && std::abs(size.width() - tab.editorSize.width()) > 1 && std::abs(size.height() - tab.editorSize.height()) > 1
        && tab.page) {
        // The user has just dragged the editor's own corner: learn where it was held.
        const double s = tab.scale > 0 ? tab.scale : 1.0;
        const QPoint origin = tab.page->mapToGlobal(QPoint(0, 0));
        const QPoint bottomRight = origin + QPoint(int(std::lround(size.width() * s)), int(std::lround(size.height() * s)));
        const QPoint cursor = QCursor::pos();
        // The distance from the shown corner to the cursor is turned back into editor pixels: with
        // a scale of 1.5, a cursor 15 pixels left of the corner gives an inset of 10.
        const int x = int(std::lround((bottomRight.x() - cursor.x()) / s));
        const int y = int(std::lround((bottomRight.y() - cursor.y()) / s));
        // A cursor further than 48 editor pixels inside the corner or 8 outside it was not holding
        // the corner, so nothing is learned.
        if (x >= -8 && x <= 48 && y >= -8 && y <= 48) {
            // At least 1 is stored on each axis, because a null point stands for no known corner.
            // The corner was read earlier in this call, so the new one takes effect at the next
            // fit.
            pluginui::rememberOwnResizeCorner(id, QPoint(std::max(1, x), std::max(1, y)));
            pluginui::stretchLogLine(QStringLiteral("%1 resizes from its own corner (grabbed %2, %3 in)")
                                         .arg(file)
                                         .arg(std::max(1, x))
                                         .arg(std::max(1, y)));
        }
    }
    // Read once per process; changing the variable later has no effect.
    static const bool forcePicture = qEnvironmentVariableIsSet("MORVELLAN_STRETCH_FORCE_PICTURE");
    if (!forcePicture && (ignores || cornerKnown || (vendorCorner && !pluginui::isPictureOnly(id)))) {
        // Editors that size themselves only from their own corner.
        const bool only = pluginui::isOwnCornerOnly(id) || tab.cornerGrabFailed;
        if (cornerKnown)
            window->setTabGrabInset(id, corner);
        const bool grab = !only && (ignores || hostedVst2);
        window->applyEditorSize(id, size, true, 1.0, true, grab, true, only);
        pluginui::rememberEditorSize(id, size);
        return;
    }
    bool resizesItself = tookHostSize && !forcePicture;
    if (!resizesItself && !ignores && !forcePicture && !hostedVst2) {
        // A tab already sized by the host is not asked again, which spares the editor a needless
        // resize at every refit.
        if (tab.wasResizable && tab.hostSized) {
            resizesItself = true;
        } else {
            QSize ask = size;
            // The editor is asked for the size it already has: a yes sorts it with those that
            // follow the host, and a no leads to scaling.
            if (hostSizeTry(id, ask, ratio)) {
                size = ask;
                resizesItself = true;
            } else {
                pluginui::stretchLogLine(QStringLiteral("%1 does not resize itself (asked at %2x%3)")
                                             .arg(file)
                                             .arg(size.width())
                                             .arg(size.height()));
            }
        }
    }
    if (resizesItself) {
        pluginui::stretchLogLine(
            QStringLiteral("%1 resizes itself: %2x%3").arg(file).arg(size.width()).arg(size.height()));
        window->applyEditorSize(id, size, true, 1.0, true, false, false, false);
    } else {
        // The window's present scale comes first, then the remembered one, then 1.
        // chooseFittingScale receives the wish together with the room on the screen.
        const double wanted = window->editorScale(id) > 0 ? window->editorScale(id) : pluginui::editorScaleFor(id);
        window->applyEditorSize(id, size, true,
                                pluginui::chooseFittingScale(window->maxEditorSize(), size, wanted > 0 ? wanted : 1.0),
                                false, false, false, false);
    }
    pluginui::rememberEditorSize(id, size);
}

// Asks the page for its natural size, then lets it take another size if it can resize, or scales
// it if it cannot. Page methods are called by name, and one that is missing leaves its default in
// place: no size, not resizable.
void PluginController::fitStockEditor(PluginContainerWindow* window, std::int32_t id, bool stretching)
{
    const int index = window->indexOfPlugin(id);
    QWidget* page = index >= 0 ? window->tabList()[index].page : nullptr;
    if (!page)
        return;
    QSize natural;
    QMetaObject::invokeMethod(page, "mvpNaturalSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, natural));
    // A page without a natural size gets a window fixed to its size hint, or to its minimum hint
    // if the first is empty, and is not offered for stretching.
    if (!natural.isValid() || natural.isEmpty()) {
        QSize hint = page->sizeHint();
        if (!hint.isValid() || hint.isEmpty())
            hint = page->minimumSizeHint();
        window->fixContentSize(hint);
        return;
    }
    window->setTabResizeOfferAllowed(id, true);
    bool resizable = false;
    QMetaObject::invokeMethod(page, "mvpResizable", Qt::DirectConnection, Q_RETURN_ARG(bool, resizable));
    const double wanted = window->editorScale(id) > 0 ? window->editorScale(id) : pluginui::editorScaleFor(id);
    if (resizable) {
        QSize ask;
        // The remembered size is used while the window has no scale for this editor yet, so a
        // refit does not throw away what the user has set since.
        if (stretching && window->editorScale(id) <= 0) {
            const QSize remembered = pluginui::rememberedEditorSize(id);
            if (remembered.isValid() && !remembered.isEmpty()) {
                const QSize room = window->maxEditorSize();
                ask = room.isValid() ? remembered.boundedTo(room) : remembered;
            }
        }
        // With stretching off, the size passed is an invalid one, and whatever valid size the page
        // answers is used. With stretching on and nothing remembered, the page is not asked and
        // keeps its natural size.
        if (ask.isValid() || !stretching) {
            QSize answer;
            QMetaObject::invokeMethod(page, "mvpSetSize", Qt::DirectConnection, Q_RETURN_ARG(QSize, answer),
                                      Q_ARG(QSize, ask));
            if (answer.isValid() && !answer.isEmpty())
                natural = answer;
        }
        window->applyEditorSize(id, natural, stretching, 1.0, stretching, false, false, false);
        return;
    }
    const double scale =
        stretching ? pluginui::chooseFittingScale(window->maxEditorSize(), natural, wanted > 0 ? wanted : 1.0) : 1.0;
    window->applyEditorSize(id, natural, stretching, scale, false, false, false, false);
}

void PluginController::takeEditorResizeRequests()
{
    for (PluginContainerWindow* w : containerWindows()) {
        if (!w->isVisible())
            continue;
        const std::int32_t id = w->activePluginId();
        if (id <= 0)
            continue;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // The width and height are received but not used, since fitEditorWindow reads the editor's
        // size itself.
        if (engine::takeEditorResizeRequest(id, &width, &height))
            fitEditorWindow(id);
    }
}

void PluginController::refitStretchedEditors()
{
    const bool on = pluginui::stretchExperimentEnabled();
    // Windows are stopped on the change from on to off, not at each call while the switch is off;
    // the old state must therefore be compared before it is overwritten.
    if (stretchWasOn && !on) {
        for (PluginContainerWindow* w : containerWindows())
            w->stopStretching();
    }
    stretchWasOn = on;
    if (!on)
        return;
    for (PluginContainerWindow* w : containerWindows()) {
        const int i = w->tabBar() ? w->tabBar()->currentIndex() : -1;
        if (!w->isVisible() || i < 0 || i >= w->tabList().size())
            continue;
        const PluginContainerWindow::TabEntry& tab = w->tabList()[i];
        if (tab.loading || tab.placeholder || tab.pending || !tab.page)
            continue;
        // A tab that just became current is fitted, and a native editor at its own
        // size that resized itself; stretched pictures keep the size they were given.
        const bool fresh = stretchFittedTab.value(w, 0) != tab.pluginId;
        bool resized = false;
        // A staged tab is left out, as its size was given to it and a measured difference would
        // not mean that the editor resized itself.
        if (!fresh && dynamic_cast<NativePluginSurface*>(tab.page) && !tab.stage) {
            const QSize now = measuredEditorSize(tab);
            resized = now.isValid() && !now.isEmpty() && now != tab.editorSize;
        }
        if (!fresh && !resized)
            continue;
        // This skip comes before the tab is recorded as fitted, so it still counts as fresh and is
        // tried again at the next call.
        if (measuredEditorSize(tab).isEmpty() && !tab.stage)
            continue; // no editor window yet
        stretchFittedTab.insert(w, tab.pluginId);
        fitEditorWindow(tab.pluginId);
    }
}

void PluginController::wireEditorStretching(PluginContainerWindow* window)
{
    // The judge is shared because the resize callback stored in the window keeps it alive after
    // this method returns.
    auto judge = std::make_shared<pluginui::SizeAnswerJudge>();
    judge->window = window;
    // Only the in-process host can verify a resize here; other ids answer -1.
    judge->verdict = [](std::int32_t id, bool final) -> int {
        return engine::isInProcessPluginId(id) ? vst3host::verifyEditorResize(vst3host::host(), id, final) : -1;
    };
    // The window's callbacks may run after the controller is gone, so they hold a guarded pointer
    // and test it.
    QPointer<PluginController> self(this);
    judge->refit = [self](std::int32_t id) {
        if (self)
            self->fitEditorWindow(id);
    };
    judge->name = [self](std::int32_t id) { return self ? QFileInfo(self->modulePath(id)).fileName() : QString(); };
    window->editorResizeRequest = [self, window, judge](int id, QSize& size) {
        return requestEditorSize(window, *judge, self ? self->modulePath(id) : QString(), id, size);
    };
    // The size tick: a plug-in that asked for a new editor size is refitted, at frame rate while its
    // own corner is dragged.
    window->sizeTick = [self, window] {
        const std::int32_t id = window->activePluginId();
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (!self || id <= 0)
            return;
        if (engine::takeEditorResizeRequest(id, &width, &height)) {
            self->fitEditorWindow(id);
            return;
        }
        // A host program may tell its editor's size only after the editor was attached.
        const int index = window->indexOfPlugin(id);
        // This second check applies to a tab with no recorded size, so an editor fitted earlier is
        // not refitted on every tick.
        if (index >= 0 && !window->tabList()[index].editorSize.isValid() && !window->tabList()[index].placeholder
            && engine::pluginEditorSize(id, &width, &height) && width > 0 && height > 0)
            self->fitEditorWindow(id);
    };
    // The window owns the timer, so both end together. It polls 20 times a second at this
    // interval, and the window is handed the timer as well.
    auto* tick = new QTimer(window);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(50);
    QObject::connect(tick, &QTimer::timeout, window, [window] { window->pollEditorCorner(); });
    window->sizeTickTimer = tick;
    tick->start();
}
