#pragma once
// Stretched native editors: a page whose plug-in editor keeps its own size is
// moved onto a hidden stage window and the container shows a scaled picture of
// the stage. The stage operations hold the rules (measuring, what changed, the
// log); the window system's part sits behind `StretchPlatform`: X11 (composite,
// render, damage, shape) when the application runs on xcb, else the null
// platform (no composition: only in-house editors zoom). Tests install a fake.
// [[ gui_thread ]]

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pluginui {

/** One staged editor page; made by `create`, deleted by `end`. */
struct PluginStretchStage
{
    std::uint32_t page = 0;   ///< the page's native window, moved into the stage
    std::uint32_t window = 0; ///< the container window the page came from
    std::uint32_t stage = 0;  ///< the stage window
    std::uint32_t thumbnail = 0; ///< the picture drawn into the window; 0 when it could not be made
    QRect picture;            ///< in the window's client coordinates, device pixels
    bool shown = false;
    bool wasShown = false;
    int pluginWidth = 1;
    int pluginHeight = 1;
    int opacity = 255;
    // What the picture was last given; the opacity starts at -1 so the first placement sends.
    QRect appliedPicture;
    QSize appliedPlugin;
    bool appliedVisible = false;
    int appliedOpacity = -1;

    /** Null unless the platform can draw pictures, both are windows, the page is a
        direct child of the window and holds an editor window (the last two logged). */
    static PluginStretchStage* create(std::uint32_t page, std::uint32_t window);
    /** The picture rectangle in the window's client coordinates (device pixels). */
    static void place(PluginStretchStage* stage, int x, int y, int width, int height, bool visible);
    static void setOpacity(PluginStretchStage* stage, int opacity);
    /** Gives the page back to its window at that rectangle and deletes the stage. */
    static void end(PluginStretchStage* stage, int x, int y, int width, int height);
    /** The picture on screen, none unless shown with a non-empty picture. */
    static std::optional<QRect> pictureRectOnScreen(const PluginStretchStage* stage);
    /** An on-screen point of the picture to the unscaled point on the stage. */
    static QPoint mapToStage(const PluginStretchStage* stage, const QRect& pictureOnScreen, const QPoint& p);
};

/** The live stages, in creation order. */
const QList<PluginStretchStage*>& stretchStages();

/** One line in the stretch log, also noted in the blackbox as "stretch: ...". */
void stretchLogLine(const QString& line);

/** A point inside `source` to the matching point of `target`: target.left +
    floor(target width * (p.x - source.left) / max(1, source width)), likewise y. */
QPoint mapRectPoint(const QRect& source, const QRect& target, const QPoint& p);

/** Where a plug-in popup's mirror goes: the popup's place and size on the stage
    scaled like the picture (halves away from zero), then kept on the work area
    (the left and top edges win when it is too big). */
QRect popupMirrorRect(const QRect& pictureOnScreen, const QPoint& stageOrigin, const QSize& plugin, const QRect& popup,
                      const QRect& workArea);

/** The 15 values an out-of-process host reads for a page it shows. */
using BridgeStretchBlock = std::array<std::int32_t, 15>;
constexpr std::int32_t kBridgePicture = 1;
constexpr std::int32_t kBridgeOwnCornerDrag = 2;
constexpr std::int32_t kBridgeMovesHeld = 4;
/** The block of a shown stage: flag 1, picture (left, top, right, bottom), stage
    origin, plug-in size, index 14 the window showing it. */
BridgeStretchBlock pictureBridgeBlock(const QRect& pictureOnScreen, const QPoint& stageOrigin, const QSize& plugin,
                                      std::uint32_t window);

/** Tells out-of-process hosts the blocks of the pages that changed since the last
    telling (15 zeros for a page that lost its block) and logs each telling. */
void tellBridgeStretch();

/** A shown stage as the pointer questions see it (screen coordinates). */
struct StageMapEntry
{
    QRect picture;  ///< the picture on screen
    QPoint origin;  ///< the stage's client origin on screen
    QSize plugin;   ///< the plug-in's own size
};

/** A plug-in popup whose mirror is shown (screen coordinates). */
struct PopupMapEntry
{
    std::uint32_t window = 0; ///< the popup
    QRect mirror;
    QRect popup;
};

/** A pointer event as the window system's layer hands it to the pointer hooks. */
struct PointerEvent
{
    enum Kind { Move, Press, Release, Leave, Enter, Wheel };
    Kind kind = Move;
    std::uint32_t window = 0; ///< the window the event is for
    QPoint screen;            ///< the pointer on screen
    int button = 0;           ///< press and release: 1 left, 2 middle, 3 right
};
enum class PointerVerdict { Pass, Swallow };

class StretchPlatform
{
public:
    virtual ~StretchPlatform() = default;
    virtual const char* name() const = 0;
    /** Whether native pictures can be drawn at all. */
    virtual bool compositionAvailable() = 0;
    virtual bool isWindow(std::uint32_t window) = 0;
    virtual std::uint32_t parentOf(std::uint32_t window) = 0;
    /** The direct child windows that are mapped, with their geometry in the parent. */
    virtual QList<QRect> visibleChildren(std::uint32_t window) = 0;
    virtual bool hasChildWindow(std::uint32_t window) = 0;
    /** The window's client origin on screen; none when it cannot be found. */
    virtual std::optional<QPoint> clientOrigin(std::uint32_t window) = 0;
    /** Makes the hidden stage at the window's top-left with the plug-in's size and
        moves the page into it; 0 on failure (the page stays). */
    virtual std::uint32_t makeStage(std::uint32_t window, std::uint32_t page, const QSize& plugin) = 0;
    /** Puts page and stage where they belong: page at the stage's origin at the
        plug-in size, stage at the window's top-left, each only when it differs. */
    virtual void keepInPlace(PluginStretchStage& stage) = 0;
    /** Makes the picture of the stage inside the window; 0 when it cannot. */
    virtual std::uint32_t makePicture(PluginStretchStage& stage) = 0;
    /** Draws the stage's (0, 0, plug-in size) scaled into `picture` at opacity. */
    virtual void applyPicture(PluginStretchStage& stage, const QRect& picture, const QSize& plugin, int opacity,
                              bool visible) = 0;
    virtual void applyOpacity(PluginStretchStage& stage, int opacity, bool visible) = 0;
    /** Takes the picture down, gives the page back to its window at the rectangle
        and destroys the stage window. */
    virtual void unstage(PluginStretchStage& stage, const QRect& pageRect) = 0;
    virtual bool primaryButtonDown() = 0;
    virtual void fillWindowRectBlack(std::uint32_t window, int x, int y, int width, int height) = 0;
    /** Writes a page's block for the out-of-process host showing it; false when none does. */
    virtual bool tellHost(std::uint32_t page, const BridgeStretchBlock& block);
    /** Whether a page holds a window of another program (an out-of-process editor). */
    virtual bool pageHasForeignChild(std::uint32_t page);

    // The pointer hooks; the defaults do nothing.
    /** Installs or removes the hooks that hand pointer events to `pluginPointerHook`. */
    virtual void setPointerHooks(bool on);
    /** The window is `ancestor` or lies inside it. */
    virtual bool isInside(std::uint32_t window, std::uint32_t ancestor);
    /** The window that lies directly on the desktop and holds `window`. */
    virtual std::uint32_t topLevelOf(std::uint32_t window);
    /** A synthetic pointer event for `target` at a point on screen; `leftHeld`
        tells the button state it carries. */
    virtual bool sendPointer(std::uint32_t target, PointerEvent::Kind kind, const QPoint& screen, int button,
                             bool leftHeld);
    virtual QPoint cursorPos();
    /** Starts seeing the pointer events of a window whose moves are held; false
        when this layer cannot see them. */
    virtual bool watchHeldWindow(std::uint32_t window);
    virtual void unwatchHeldWindow();
    /** Every pointer event comes to the hooks until it is let go; false when it cannot. */
    virtual bool grabPointer(bool on);
    /** The first mapped direct child and its rectangle on screen; 0 when none. */
    virtual std::uint32_t firstVisibleChild(std::uint32_t window, QRect* onScreen);
    /** The deepest mapped window under a point on screen, at most 32 steps down from `from`. */
    virtual std::uint32_t deepestWindowAt(std::uint32_t from, const QPoint& screen);
    /** Some program listens for presses on the window or on a window between it and `within`. */
    virtual bool takesPresses(std::uint32_t window, std::uint32_t within);
    /** The popups whose mirrors are shown; none by default. */
    virtual QList<PopupMapEntry> popupMaps();
};

/** X11 on xcb with composition, else the null platform. */
StretchPlatform& stretchPlatform();
/** Tests: the platform to use from now on (not owned); null goes back to the default. */
void setStretchPlatform(StretchPlatform* platform);
/** The platform without composition. */
StretchPlatform& nullStretchPlatform();

/** Composition that can show a native editor as a picture. */
bool dwmThumbnailsAvailable();

/** Makes the pointer questions of every loaded module under the plug-in's
    folder (a bundle is its own folder, a file gives its folder; modules in the
    program's, xcb's and Qt's folders are left alone) come out in the
    stage's coordinates while the pointer is on a picture or a popup's mirror:
    their entries for XQueryPointer, xcb_query_pointer_reply and
    xcb_input_xi_query_pointer_reply are pointed at translating ones. The folder
    is remembered. Whether a module there answers now; logs "no loaded module
    under ..." when none lies there. [[ gui_thread ]] */
bool answerPointerQuestionsUnder(const QString& modulePath);
/** The same for the modules under the folders answered before, unless the page
    holds another program's editor; X11 does not tell which module made a window.
    [[ gui_thread ]] */
bool answerPointerQuestionsBehind(std::uint32_t page);
/** A point on screen as the plug-in should hear it: during an own-corner drag of
    a plug-in in this process moved by (press point - start cursor); on a shown
    popup mirror, the point of the popup; on a shown picture, the point of the
    stage; else none. Reads the maps `publishStretchMaps` swaps in, under a
    shared lock, without allocating. [[ any_thread ]] */
std::optional<QPoint> mapPointerQuestion(const QPoint& screen);
/** The style sheet of a themed menu drawn at a stretched scale: the theme's
    colours, lengths and the application font's pixel size times the scale,
    rounded, at least 1 (the font at least 8). [[ gui_thread ]] */
QString nativeMenuStyleSheet(double scale);
/** The left button (the right one when the buttons are swapped) is down now. */
bool primaryButtonDown();
/** The pointer on screen, as the window system has it. */
QPoint stretchCursorPos();

/** Recomputes the pointer hooks: on while a stage lives, an own-corner drag runs
    or moves are held; off, the hover window is forgotten. */
void installPluginWindowHooks();
/** Swaps in the maps the pointer questions read (shown pictures, shown popup
    mirrors, an own-corner drag in this process) and tells the out-of-process
    hosts what changed. Runs after every change of placement, mirrors, drags or
    held moves. */
void publishStretchMaps();
/** Holds the pointer moves of that window (and of the windows in it) until the
    left button comes up; null, or what is no window, lets them go. */
void holdPluginMoves(std::uint32_t window);
/** The window whose moves are held, 0 when none. */
std::uint32_t heldMovesWindow();
/** Lets held moves go once the button is up when the hooks cannot see the
    release (a plug-in in its own process); whether moves are still held. */
bool heldMovesPoll();
/** Ends an own-corner drag the hooks cannot end (a plug-in in its own process)
    once the button is up; whether a drag still runs. */
bool ownCornerDragPoll();
/** Presses the editor's own bottom-right corner, `insetX`, `insetY` in (each
    held to 1..64), and starts the drag the hooks carry on; false when nothing
    took the press (it is released at once). */
bool pressPluginOwnCorner(std::uint32_t page, int insetX, int insetY);
/** What the hooks do with one pointer event: held moves and the own-corner drag
    of a plug-in in this process. */
PointerVerdict pluginPointerHook(const PointerEvent& event);
/** A move was retargeted to `target`: the window that had the pointer before
    gets a leave, the new one an enter. */
void noteHoverTarget(std::uint32_t target, const QPoint& screen);
/** The window that had the pointer gets a leave and is forgotten. */
void clearHoverWindow();
/** Forgets the window that had the pointer when it is `window` or lies inside it (it goes away). */
void forgetHoverWindowIn(std::uint32_t window);
void fillWindowRectBlack(std::uint32_t window, int x, int y, int width, int height);

} // namespace pluginui
