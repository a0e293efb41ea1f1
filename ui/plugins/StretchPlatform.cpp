/*
 * Keeps the list of live stages and derives from it the picture the platform draws, the maps that
 * answer pointer questions and the blocks told to bridged plug-ins. A stage lives from create()
 * through repeated place() calls to end(). An own-corner drag and held moves are two further
 * states that share the pointer hooks with the stages. When these change,
 * installPluginWindowHooks() decides whether the hooks are needed and publishStretchMaps() swaps
 * in new maps, then tells the bridge. Window system work goes through stretchPlatform(), so the
 * logic here is the same for any platform behind it.
 */
#include "ui/plugins/StretchPlatform.h"

#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/Vst3Logs.h"
#include "services/crash/Blackbox.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace pluginui {

StretchPlatform* makeX11StretchPlatform(); // StretchPlatformX11.cpp; null without xcb

namespace {

// Holds the stages between create() and end(); a pointer missing from it is treated as dead.
QList<PluginStretchStage*> gStages;
// Not owned: whoever sets it keeps it alive until it is replaced or set back to null.
StretchPlatform* gOverride = nullptr;

struct ToldBlock
{
    std::uint32_t page = 0;
    BridgeStretchBlock block {};
};
// The last block told for each page. tellBridgeStretch() compares with it to skip repeats and to
// find pages that need a closing empty block.
std::vector<ToldBlock> gTold;

/** An own-corner drag started by `pressPluginOwnCorner`. */
struct OwnCornerDrag
{
    bool active = false;
    bool ownProcess = false; ///< the plug-in runs in a program of its own
    bool seen = false;       ///< the hooks see every pointer event of the drag
    std::uint32_t page = 0;
    std::uint32_t target = 0; ///< the window that took the press
    QPoint pressPoint;
    QPoint startCursor;
};
OwnCornerDrag gDrag;

struct HeldMoves
{
    std::uint32_t window = 0;
    std::uint32_t lastTarget = 0; ///< the last window a held move was meant for
    bool ownProcess = false;
    bool seen = false; ///< the hooks see the window's moves and its release
};
HeldMoves gHeld;

// The window last sent an Enter by noteHoverTarget(), which is owed a Leave; 0 for none.
std::uint32_t gHover = 0;
bool gHooks = false;

/** What the pointer questions read: swapped in whole by `publishStretchMaps`. */
struct StretchMaps
{
    std::vector<StageMapEntry> stages;
    std::vector<PopupMapEntry> popups;
    bool ownCorner = false; ///< an own-corner drag of a plug-in in this process
    QPoint cornerOffset;    ///< its press point less the cursor at its start
};
StretchMaps gMaps;
// Guards gMaps: readers share it, and publishStretchMaps() takes it alone just for the swap.
std::shared_mutex gMapsLock;

class NullStretchPlatform final : public StretchPlatform
{
public:
    const char* name() const override { return "null"; }
    bool compositionAvailable() override { return false; }
    bool isWindow(std::uint32_t) override { return false; }
    std::uint32_t parentOf(std::uint32_t) override { return 0; }
    QList<QRect> visibleChildren(std::uint32_t) override { return {}; }
    bool hasChildWindow(std::uint32_t) override { return false; }
    std::optional<QPoint> clientOrigin(std::uint32_t) override { return std::nullopt; }
    std::uint32_t makeStage(std::uint32_t, std::uint32_t, const QSize&) override { return 0; }
    void keepInPlace(PluginStretchStage&) override {}
    std::uint32_t makePicture(PluginStretchStage&) override { return 0; }
    void applyPicture(PluginStretchStage&, const QRect&, const QSize&, int, bool) override {}
    void applyOpacity(PluginStretchStage&, int, bool) override {}
    void unstage(PluginStretchStage&, const QRect&) override {}
    bool primaryButtonDown() override { return false; }
    void fillWindowRectBlack(std::uint32_t, int, int, int, int) override {}
};

void stageLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void stageLog(const char* format, ...)
{
    // Longer text is cut to 511 characters. The finished line is passed on through "%s", so a
    // percent sign in it is not read as a format.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    blackbox::note("stretch: %s", line);
    vst3host::stretchLog("%s", line);
}

// Compares the address without reading through it, so the pointer of a stage already ended can be
// asked about.
bool isLive(const PluginStretchStage* s)
{
    return s && gStages.contains(const_cast<PluginStretchStage*>(s));
}

/** Largest right and bottom edge of the page's visible children; the old size when not positive. */
void measurePlugin(PluginStretchStage& s)
{
    // Children at (0, 0) of 640 x 400 and at (600, 380) of 100 x 50 give 700 x 430. A gap left or
    // above the children counts towards the size, as the page's origin is the stage's origin.
    int right = 0;
    int bottom = 0;
    for (const QRect& r : stretchPlatform().visibleChildren(s.page)) {
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    if (right > 0 && bottom > 0) {
        s.pluginWidth = right;
        s.pluginHeight = bottom;
    }
}

} // namespace

StretchPlatform& nullStretchPlatform()
{
    static NullStretchPlatform platform;
    return platform;
}

StretchPlatform& stretchPlatform()
{
    if (gOverride)
        return *gOverride;
    // Chosen at the first call made without an override and then kept, a null result included. An
    // override set later still wins, because it is tested first.
    static StretchPlatform* x11 = QGuiApplication::platformName() == QLatin1String("xcb") ? makeX11StretchPlatform()
                                                                                           : nullptr;
    return x11 ? *x11 : nullStretchPlatform();
}

void setStretchPlatform(StretchPlatform* platform)
{
    gOverride = platform;
}

bool StretchPlatform::tellHost(std::uint32_t page, const BridgeStretchBlock& block)
{
    return oophost::setEditorStretch(page, block.data(), std::int32_t(block.size()));
}

// With this default tellBridgeStretch() makes no block for a stage, and holds and drags count as
// being in this process.
bool StretchPlatform::pageHasForeignChild(std::uint32_t)
{
    return false;
}

void StretchPlatform::setPointerHooks(bool) {}

// Without a window tree a window is inside itself alone, and 0 is inside nothing.
bool StretchPlatform::isInside(std::uint32_t window, std::uint32_t ancestor)
{
    return window != 0 && window == ancestor;
}

std::uint32_t StretchPlatform::topLevelOf(std::uint32_t window)
{
    return window;
}

bool StretchPlatform::sendPointer(std::uint32_t, PointerEvent::Kind, const QPoint&, int, bool)
{
    return false;
}

QPoint StretchPlatform::cursorPos()
{
    return QCursor::pos();
}

// A false answer leaves the hold marked unseen, so heldMovesPoll() watches the button instead.
// grabPointer() below has the same effect on ownCornerDragPoll().
bool StretchPlatform::watchHeldWindow(std::uint32_t)
{
    return false;
}

void StretchPlatform::unwatchHeldWindow() {}

bool StretchPlatform::grabPointer(bool)
{
    return false;
}

// A result of 0 makes pressPluginOwnCorner() give up before it sends any input.
std::uint32_t StretchPlatform::firstVisibleChild(std::uint32_t, QRect*)
{
    return 0;
}

std::uint32_t StretchPlatform::deepestWindowAt(std::uint32_t from, const QPoint&)
{
    return from;
}

bool StretchPlatform::takesPresses(std::uint32_t, std::uint32_t)
{
    return false;
}

QList<PopupMapEntry> StretchPlatform::popupMaps()
{
    return {};
}

bool dwmThumbnailsAvailable()
{
    return stretchPlatform().compositionAvailable();
}

bool primaryButtonDown()
{
    return stretchPlatform().primaryButtonDown();
}

void fillWindowRectBlack(std::uint32_t window, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !stretchPlatform().isWindow(window))
        return;
    stretchPlatform().fillWindowRectBlack(window, x, y, width, height);
}

void stretchLogLine(const QString& line)
{
    stageLog("%s", line.toUtf8().constData());
}

const QList<PluginStretchStage*>& stretchStages()
{
    return gStages;
}

// Null when the page is not ready, so the caller may try again later. The checks come before
// makeStage(), so a refusal there leaves no window changed by this function.
PluginStretchStage* PluginStretchStage::create(std::uint32_t page, std::uint32_t window)
{
    StretchPlatform& p = stretchPlatform();
    if (!p.compositionAvailable() || !p.isWindow(page) || !p.isWindow(window))
        return nullptr;
    if (p.parentOf(page) != window) {
        stageLog("not started: the page is not a direct child of its window");
        return nullptr;
    }
    if (!p.hasChildWindow(page)) {
        stageLog("not started: no editor window in the page yet");
        return nullptr;
    }
    auto* s = new PluginStretchStage;
    s->page = page;
    s->window = window;
    measurePlugin(*s);
    // The stage takes the plug-in's measured size, so measuring has to come first.
    s->stage = p.makeStage(window, page, QSize(s->pluginWidth, s->pluginHeight));
    if (!s->stage) {
        delete s;
        return nullptr;
    }
    p.keepInPlace(*s);
    // May be 0: the stage then lives on without a picture, and place() and setOpacity() skip the
    // drawing calls.
    s->thumbnail = p.makePicture(*s);
    // Has to precede the hook call, which looks at this list to decide whether hooks are wanted.
    gStages.append(s);
    installPluginWindowHooks();
    answerPointerQuestionsBehind(page);
    stageLog("begin: plug-in %dx%d", s->pluginWidth, s->pluginHeight);
    return s;
}

void PluginStretchStage::place(PluginStretchStage* s, int x, int y, int width, int height, bool visible)
{
    StretchPlatform& p = stretchPlatform();
    if (!isLive(s) || !p.isWindow(s->stage) || !p.isWindow(s->page))
        return;
    const QSize before(s->pluginWidth, s->pluginHeight);
    // Measured anew at every placing, since the plug-in may resize itself at any time; the new
    // size goes into the picture and the maps alike.
    measurePlugin(*s);
    const QSize plugin(s->pluginWidth, s->pluginHeight);
    if (plugin != before)
        stageLog("plug-in resized itself: %dx%d", plugin.width(), plugin.height());
    p.keepInPlace(*s);
    // Kept at least 1 x 1 for the platform, while `shown` below tests the raw size: a width of 0
    // gives a 1 pixel picture that is not shown.
    const QRect picture(x, y, std::max(1, width), std::max(1, height));
    // Size changes are logged with the button up, so a drag does not write a line per step.
    if ((picture.size() != s->picture.size() || plugin != before) && s->wasShown && !p.primaryButtonDown())
        stageLog("placed at %dx%d (plug-in %dx%d)", width, height, plugin.width(), plugin.height());
    s->picture = picture;
    s->shown = visible && width > 0 && height > 0;
    if (s->shown && !s->wasShown)
        stageLog("shown at %dx%d", width, height);
    s->wasShown = s->shown;
    const bool show = s->shown && s->opacity > 0;
    const int opacity = std::clamp(s->opacity, 0, 255);
    // The platform is called just when something differs from what was last applied, which keeps
    // repeated placings cheap.
    if (s->thumbnail && (s->appliedPicture != picture || s->appliedPlugin != plugin || s->appliedVisible != show ||
                         s->appliedOpacity != opacity)) {
        p.applyPicture(*s, picture, plugin, opacity, show);
        s->appliedPicture = picture;
        s->appliedPlugin = plugin;
        s->appliedVisible = show;
        s->appliedOpacity = opacity;
    }
    // Done even when the picture is unchanged: the window may have moved on the screen, and the
    // maps hold screen positions.
    publishStretchMaps();
}

// Records what it applied, so the next place() does not send the same opacity again. `shown` stays
// as it is, so a picture at opacity 0 still maps pointer questions.
void PluginStretchStage::setOpacity(PluginStretchStage* s, int opacity)
{
    if (!isLive(s))
        return;
    opacity = std::clamp(opacity, 0, 255);
    if (opacity == s->opacity)
        return;
    s->opacity = opacity;
    if (s->thumbnail) {
        const bool show = s->shown && opacity >= 1;
        stretchPlatform().applyOpacity(*s, opacity, show);
        s->appliedOpacity = opacity;
        s->appliedVisible = show;
    }
}

void PluginStretchStage::end(PluginStretchStage* s, int x, int y, int width, int height)
{
    if (!isLive(s))
        return;
    // Leaves the list first, so that the hooks and maps renewed below no longer count it. The
    // hover is forgotten and the maps are replaced before unstage(), and `s` is invalid after the
    // call.
    gStages.removeAll(s);
    forgetHoverWindowIn(s->stage);
    installPluginWindowHooks();
    publishStretchMaps();
    stretchPlatform().unstage(*s, QRect(x, y, std::max(1, width), std::max(1, height)));
    stageLog("end");
    delete s;
}

// The picture is kept in client coordinates of the window, so its screen place is worked out from
// the window's present origin at each call.
std::optional<QRect> PluginStretchStage::pictureRectOnScreen(const PluginStretchStage* s)
{
    if (!isLive(s) || !s->shown || s->picture.isEmpty())
        return std::nullopt;
    const std::optional<QPoint> origin = stretchPlatform().clientOrigin(s->window);
    if (!origin)
        return std::nullopt;
    return s->picture.translated(*origin);
}

// Scales the offset from the source's corner: (150, 130) in a 400 x 300 source at (100, 100)
// becomes (100, 60) in an 800 x 600 target at (0, 0). floor keeps points left of or above the
// source outside the target: an offset of -0.5 gives -1, where truncation would give 0. An empty
// source divides by 1.
QPoint mapRectPoint(const QRect& source, const QRect& target, const QPoint& p)
{
    const double fx = double(target.width()) * double(p.x() - source.x()) / double(std::max(1, source.width()));
    const double fy = double(target.height()) * double(p.y() - source.y()) / double(std::max(1, source.height()));
    return {target.x() + int(std::floor(fx)), target.y() + int(std::floor(fy))};
}

// A null stage returns the point unchanged; an unknown stage origin counts as (0, 0).
QPoint PluginStretchStage::mapToStage(const PluginStretchStage* s, const QRect& pictureOnScreen, const QPoint& p)
{
    if (!s)
        return p;
    const QPoint origin = stretchPlatform().clientOrigin(s->stage).value_or(QPoint());
    return mapRectPoint(pictureOnScreen, QRect(origin, QSize(s->pluginWidth, s->pluginHeight)), p);
}

QRect popupMirrorRect(const QRect& pic, const QPoint& origin, const QSize& plugin, const QRect& popup,
                      const QRect& work)
{
    // Picture size over plug-in size. For a 400 x 300 picture at (200, 100) of an 800 x 600
    // plug-in at (0, 0), a 200 x 100 popup at (100, 50) is mirrored at (250, 125) with 100 x 50.
    const double fx = double(pic.width()) / double(std::max(1, plugin.width()));
    const double fy = double(pic.height()) / double(std::max(1, plugin.height()));
    const auto round = [](double v) { return int(std::lround(v)); };
    int left = pic.x() + round((popup.x() - origin.x()) * fx);
    int top = pic.y() + round((popup.y() - origin.y()) * fy);
    const int width = std::max(1, round(popup.width() * fx));
    const int height = std::max(1, round(popup.height() * fy));
    // Pulls the mirror back from the right and bottom edges: with a right edge of 1000, a left of
    // 950 and a width of 100 become a left of 900. One larger than the work area starts at its
    // left or top edge.
    if (work.isValid()) {
        const int right = work.x() + work.width();
        const int bottom = work.y() + work.height();
        if (left + width > right)
            left = std::max(work.x(), right - width);
        if (top + height > bottom)
            top = std::max(work.y(), bottom - height);
    }
    return {left, top, width, height};
}

BridgeStretchBlock pictureBridgeBlock(const QRect& pic, const QPoint& stageOrigin, const QSize& plugin,
                                      std::uint32_t window)
{
    // Slots 1 to 4 are edges, not a size: 400 x 300 at (200, 100) gives 200, 100, 600, 400. Slots
    // 9 to 13 stay 0 here and are filled by tellBridgeStretch() during an own-corner drag.
    BridgeStretchBlock b {};
    b[0] = kBridgePicture;
    b[1] = pic.x();
    b[2] = pic.y();
    b[3] = pic.x() + pic.width();
    b[4] = pic.y() + pic.height();
    b[5] = stageOrigin.x();
    b[6] = stageOrigin.y();
    b[7] = plugin.width();
    b[8] = plugin.height();
    b[14] = std::int32_t(window);
    return b;
}

void tellBridgeStretch()
{
    StretchPlatform& p = stretchPlatform();
    std::vector<ToldBlock> now;
    for (PluginStretchStage* s : gStages) {
        if (!p.pageHasForeignChild(s->page))
            continue;
        ToldBlock t;
        t.page = s->page;
        // A stage that is not shown still gets a block, with its window and no picture flag.
        t.block[14] = std::int32_t(s->window);
        const std::optional<QRect> pic = PluginStretchStage::pictureRectOnScreen(s);
        const std::optional<QPoint> origin = p.clientOrigin(s->stage);
        if (pic && origin)
            t.block = pictureBridgeBlock(*pic, *origin, QSize(s->pluginWidth, s->pluginHeight), s->window);
        now.push_back(t);
    }
    // Finds the page's block or adds an empty one. Adding may move the vector's contents, so a
    // reference from here is good just until the next call.
    const auto blockOf = [&](std::uint32_t page) -> BridgeStretchBlock& {
        for (ToldBlock& t : now)
            if (t.page == page)
                return t.block;
        now.push_back(ToldBlock {page, {}});
        return now.back().block;
    };
    if (gDrag.active && gDrag.ownProcess && p.isWindow(gDrag.page)) {
        BridgeStretchBlock& b = blockOf(gDrag.page);
        // Added with OR, so a picture flag already in the block survives and one block carries
        // both.
        b[0] |= kBridgeOwnCornerDrag;
        b[9] = gDrag.pressPoint.x();
        b[10] = gDrag.pressPoint.y();
        b[11] = gDrag.startCursor.x();
        b[12] = gDrag.startCursor.y();
        b[13] = std::int32_t(gDrag.target);
        // No stage has filled in the window, so the page's top-level window stands in.
        if (!b[14])
            b[14] = std::int32_t(p.topLevelOf(gDrag.page));
    }
    if (gHeld.window && gHeld.ownProcess && p.isWindow(gHeld.window)) {
        BridgeStretchBlock& b = blockOf(gHeld.window);
        b[0] |= kBridgeMovesHeld;
        if (!b[14])
            b[14] = std::int32_t(p.topLevelOf(gHeld.window));
    }
    const auto toldBefore = [](std::uint32_t page) -> const ToldBlock* {
        for (const ToldBlock& t : gTold)
            if (t.page == page)
                return &t;
        return nullptr;
    };
    for (const ToldBlock& t : now) {
        const ToldBlock* before = toldBefore(t.page);
        // An unchanged block is not sent again, which lets publishStretchMaps() call this freely.
        if (before && before->block == t.block)
            continue;
        const bool known = p.tellHost(t.page, t.block);
        const BridgeStretchBlock& b = t.block;
        stageLog("told the bridge: flags %d, picture %d,%d-%d,%d, stage %d,%d, plug-in %dx%d%s", b[0], b[1], b[2],
                 b[3], b[4], b[5], b[6], b[7], b[8], known ? "" : " (NO bridged plug-in has this page)");
    }
    // Pages told earlier that no longer have a block get one of zeros, which ends their stretch,
    // drag and hold. Windows already gone are passed over.
    for (const ToldBlock& t : gTold) {
        const bool still = std::any_of(now.begin(), now.end(), [&](const ToldBlock& n) { return n.page == t.page; });
        if (still || !p.isWindow(t.page))
            continue;
        const bool known = p.tellHost(t.page, BridgeStretchBlock {});
        stageLog("told the bridge: nothing stretched any more%s", known ? "" : " (NO bridged plug-in has this page)");
    }
    gTold = std::move(now);
}

// ---- the pointer hooks ------------------------------------------------------------------------

QPoint stretchCursorPos()
{
    return stretchPlatform().cursorPos();
}

void publishStretchMaps()
{
    // Built completely before the lock is taken, so readers do not wait for the window system
    // queries and see either the old maps or the new.
    StretchMaps next;
    StretchPlatform& p = stretchPlatform();
    for (const PluginStretchStage* s : std::as_const(gStages)) {
        const std::optional<QRect> picture = PluginStretchStage::pictureRectOnScreen(s);
        const std::optional<QPoint> origin = p.clientOrigin(s->stage);
        if (picture && origin)
            next.stages.push_back({*picture, *origin, QSize(s->pluginWidth, s->pluginHeight)});
    }
    for (const PopupMapEntry& e : p.popupMaps())
        next.popups.push_back(e);
    // A drag in another process is left out here; that plug-in learns of it from the bridge.
    next.ownCorner = gDrag.active && !gDrag.ownProcess;
    next.cornerOffset = gDrag.pressPoint - gDrag.startCursor;
    {
        std::unique_lock lock(gMapsLock);
        std::swap(gMaps, next);
    } // the old maps are freed here, outside the lock
    tellBridgeStretch();
}

std::optional<QPoint> mapPointerQuestion(const QPoint& at)
{
    std::shared_lock lock(gMapsLock);
    // Tested first, as the drag's offset must hold wherever the cursor goes, even outside a
    // picture. With a press at (890, 690) and a start cursor at (450, 350), a cursor at (460, 355)
    // is answered as (900, 695).
    if (gMaps.ownCorner)
        return at + gMaps.cornerOffset;
    // Popups come before stages because a mirrored popup can lie over a picture.
    for (const PopupMapEntry& e : gMaps.popups)
        if (e.mirror.contains(at))
            return mapRectPoint(e.mirror, e.popup, at);
    for (const StageMapEntry& e : gMaps.stages)
        if (e.picture.contains(at))
            return mapRectPoint(e.picture, QRect(e.origin, e.plugin), at);
    // Outside every mirror and picture there is nothing to map.
    return std::nullopt;
}

void installPluginWindowHooks()
{
    // Stages, drag and hold share one switch, so the end of one leaves the hooks on while another
    // still needs them.
    const bool wanted = !gStages.isEmpty() || gDrag.active || gHeld.window != 0;
    // Asked again while on, the hooks go before event filters installed since.
    if (!wanted && !gHooks)
        return;
    gHooks = wanted;
    if (!wanted)
        gHover = 0;
    stretchPlatform().setPointerHooks(wanted);
}

namespace {

void clearHold()
{
    // Resets the state alone; the callers renew the maps afterwards. `seen` has to be read before
    // the reset, as it tells whether a watch must be undone.
    if (!gHeld.window)
        return;
    StretchPlatform& p = stretchPlatform();
    if (gHeld.seen)
        p.unwatchHeldWindow();
    gHeld = {};
}

void endDrag()
{
    // Gives back the grab taken at the start, if there was one. Without a drag this does nothing,
    // so it may be called at any time.
    if (gDrag.seen)
        stretchPlatform().grabPointer(false);
    gDrag = {};
}

} // namespace

void holdPluginMoves(std::uint32_t window)
{
    const bool had = gHeld.window != 0;
    // An earlier hold is dropped first, with its watch, so at most one window is held at a time.
    clearHold();
    StretchPlatform& p = stretchPlatform();
    if (window && p.isWindow(window)) {
        gHeld.window = window;
        gHeld.ownProcess = p.pageHasForeignChild(window);
        // A window of another process is not watched here: its hold goes out as a flag in the
        // bridge's block, and its end is found by heldMovesPoll().
        gHeld.seen = !gHeld.ownProcess && p.watchHeldWindow(window);
    }
    if (gHeld.window) {
        installPluginWindowHooks();
        stageLog("own corner drag: its moves held until the button comes up%s",
                 gHeld.ownProcess ? " (in its own process)" : "");
    }
    if (had || gHeld.window)
        publishStretchMaps();
}

std::uint32_t heldMovesWindow()
{
    return gHeld.window;
}

bool heldMovesPoll()
{
    // A release the hooks cannot see (another program's, or a window this layer
    // cannot watch) is found by asking for the button.
    if (gHeld.window && (gHeld.ownProcess || !gHeld.seen) && !primaryButtonDown()) {
        clearHold();
        installPluginWindowHooks();
        publishStretchMaps();
    }
    return gHeld.window != 0;
}

bool ownCornerDragPoll()
{
    if (gDrag.active && (gDrag.ownProcess || !gDrag.seen) && !primaryButtonDown()) {
        // Read before endDrag() clears it, for the log line below.
        const bool ownProcess = gDrag.ownProcess;
        endDrag();
        installPluginWindowHooks();
        publishStretchMaps();
        stageLog("own corner drag ended%s", ownProcess ? " (plug-in in its own process)" : "");
    }
    return gDrag.active;
}

bool pressPluginOwnCorner(std::uint32_t page, int insetX, int insetY)
{
    StretchPlatform& p = stretchPlatform();
    if (!p.isWindow(page))
        return false;
    QRect editor;
    const std::uint32_t editorWindow = p.firstVisibleChild(page, &editor);
    if (!editorWindow)
        return false;
    answerPointerQuestionsBehind(page);
    // The press lies inside the corner by at least one pixel: an editor of 800 x 600 at (100, 100)
    // with insets of 10 is pressed at (890, 690), and an inset of 0 counts as 1.
    const int ix = std::clamp(insetX, 1, 64);
    const int iy = std::clamp(insetY, 1, 64);
    const QPoint press(editor.x() + editor.width() - ix, editor.y() + editor.height() - iy);
    const std::uint32_t target = p.deepestWindowAt(editorWindow, press);
    const bool ownProcess = p.pageHasForeignChild(page);
    // A move comes first so that the plug-in has seen the pointer at the corner before the button
    // goes down there.
    p.sendPointer(target, PointerEvent::Move, press, 0, false);
    p.sendPointer(target, PointerEvent::Press, press, 1, true);
    // The press is balanced by a release when nothing took it, so the plug-in is not left with a
    // button it believes down. No drag state has been touched at this point.
    if (!p.takesPresses(target, page)) {
        p.sendPointer(target, PointerEvent::Release, press, 1, false);
        stageLog("own corner: nothing took the press%s", ownProcess ? " (plug-in in its own process)" : "");
        return false;
    }
    // An earlier drag is replaced only now that the new press has been taken.
    endDrag();
    gDrag.active = true;
    gDrag.ownProcess = ownProcess;
    gDrag.page = page;
    gDrag.target = target;
    gDrag.pressPoint = press;
    // Taken together with the press point: their difference is the fixed offset added to the
    // cursor for the whole drag.
    gDrag.startCursor = p.cursorPos();
    // Without a grab the drag still runs, and ownCornerDragPoll() then finds its end from the
    // button.
    gDrag.seen = !ownProcess && p.grabPointer(true);
    installPluginWindowHooks();
    publishStretchMaps();
    stageLog("own corner drag started (%d, %d in from the corner)", ix, iy);
    return true;
}

PointerVerdict pluginPointerHook(const PointerEvent& e)
{
    StretchPlatform& p = stretchPlatform();
    // Held moves of a plug-in in this process: none reaches it until the left
    // release, which is preceded by one move to where the button came up.
    if (gHeld.window && !gHeld.ownProcess && p.isInside(e.window, gHeld.window)) {
        if (e.kind == PointerEvent::Move) {
            // Remembered so that the one move sent at the end reaches the window the pointer was
            // last over.
            gHeld.lastTarget = e.window;
            return PointerVerdict::Swallow;
        }
        if (e.kind == PointerEvent::Release && e.button == 1) {
            // With no move held since the press, the window of the release gets the move as well.
            const std::uint32_t target = gHeld.lastTarget ? gHeld.lastTarget : e.window;
            // Cleared before the two sends, so that the test above no longer matches if they pass
            // through this hook.
            clearHold();
            installPluginWindowHooks();
            publishStretchMaps();
            if (p.isWindow(target))
                p.sendPointer(target, PointerEvent::Move, e.screen, 0, true);
            // The release follows the move it was preceded by.
            p.sendPointer(e.window, PointerEvent::Release, e.screen, 1, false);
            return PointerVerdict::Swallow;
        }
    }
    // An own-corner drag of a plug-in in this process: every event but wheels
    // goes to the window that took the press, moved by (press point - start cursor).
    if (!gDrag.active || gDrag.ownProcess || e.kind == PointerEvent::Wheel || e.kind == PointerEvent::Enter)
        return PointerVerdict::Pass;
    // Kept from the plug-in, for which the pointer is still at the dragged corner.
    if (e.kind == PointerEvent::Leave)
        return PointerVerdict::Swallow;
    const std::uint32_t target = gDrag.target;
    // The plug-in may destroy the pressed window during its drag; the drag then ends and the event
    // takes its normal way.
    if (!p.isWindow(target)) {
        endDrag();
        installPluginWindowHooks();
        publishStretchMaps();
        stageLog("own corner drag ended");
        return PointerVerdict::Pass;
    }
    const QPoint at = e.screen + (gDrag.pressPoint - gDrag.startCursor);
    // Other buttons are passed on without ending the drag.
    const bool ends = e.kind == PointerEvent::Release && e.button == 1;
    p.sendPointer(target, e.kind, at, e.button, !ends);
    // The plug-in has its release before the grab and the maps are given up.
    if (ends) {
        endDrag();
        installPluginWindowHooks();
        publishStretchMaps();
        stageLog("own corner drag ended");
    }
    return PointerVerdict::Swallow;
}

void noteHoverTarget(std::uint32_t target, const QPoint& screen)
{
    if (target == gHover)
        return;
    StretchPlatform& p = stretchPlatform();
    // The old window gets its Leave before the new one gets its Enter, and a window already
    // destroyed gets none. A target of 0 only leaves.
    if (gHover && p.isWindow(gHover))
        p.sendPointer(gHover, PointerEvent::Leave, screen, 0, false);
    gHover = target;
    if (target)
        p.sendPointer(target, PointerEvent::Enter, screen, 0, false);
}

// Unlike forgetHoverWindowIn(), this tells the window that the pointer has left.
void clearHoverWindow()
{
    StretchPlatform& p = stretchPlatform();
    if (gHover && p.isWindow(gHover))
        p.sendPointer(gHover, PointerEvent::Leave, stretchCursorPos(), 0, false);
    gHover = 0;
}

void forgetHoverWindowIn(std::uint32_t window)
{
    // No Leave is sent, as end() calls this just before the stage is taken down.
    if (gHover && stretchPlatform().isInside(gHover, window))
        gHover = 0;
}

} // namespace pluginui
