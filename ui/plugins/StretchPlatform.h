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
};

/** X11 on xcb with composition, else the null platform. */
StretchPlatform& stretchPlatform();
/** Tests: the platform to use from now on (not owned); null goes back to the default. */
void setStretchPlatform(StretchPlatform* platform);
/** The platform without composition. */
StretchPlatform& nullStretchPlatform();

/** Composition that can show a native editor as a picture. */
bool dwmThumbnailsAvailable();

/** Plug-ins on X11 ask the server about the pointer themselves: there is no table
    of imports to redirect, so these report false ("not available"). */
bool answerPointerQuestionsUnder(const QString& modulePath);
bool answerPointerQuestionsBehind(std::uint32_t page);
/** The left button (the right one when the buttons are swapped) is down now. */
bool primaryButtonDown();
void fillWindowRectBlack(std::uint32_t window, int x, int y, int width, int height);

} // namespace pluginui
