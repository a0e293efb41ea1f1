// The X11 side of stretched editors, on Qt's xcb connection. The stage is an
// override-redirect window with an empty input shape, redirected manually so the
// server never draws it; the page lives in it at the plug-in's own size. The
// picture is a child window of the container into which the stage's contents are
// composited through a scaling RENDER transform, again whenever DAMAGE reports a
// change. Input on the picture is mapped to the stage and sent to the deepest
// plug-in window under the point. The pointer hooks are a second event filter,
// put in front while they are needed: they see the core pointer events of this
// connection's windows, and everything while they hold a pointer grab.
#include "ui/plugins/StretchPlatform.h"

#include "ui/plugins/PluginPages.h"
#include "ui/plugins/PluginWindowInputBlocker.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWindow>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pluginui {

namespace {

constexpr char kStageClass[] = "MorvellanPluginStretchStage";

// Owns one reply or error that xcb allocated with malloc and frees it at the end of the scope. A
// null pointer is fine: the bool test tells it apart and free ignores it. Copying is deleted
// because two copies would free the same block twice.
template <typename T>
struct Freed
{
    T* p = nullptr;
    explicit Freed(T* q) : p(q) {}
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
};

// RENDER transforms take 16.16 fixed-point numbers, so the value is multiplied by 65536 and
// rounded to the nearest step: 1.5 becomes 98304 and 1.0 becomes 65536.
xcb_render_fixed_t toFixed(double v)
{
    return xcb_render_fixed_t(std::lround(v * 65536.0));
}

/** A plug-in popup shown through a scaled mirror while its stage is drawn as a picture. */
struct PopupMirror
{
    // Zero marks an entry that `release` has emptied. Such entries stay in `m_mirrors` until
    // `dropReleased` deletes them, so loops over the list skip them.
    xcb_window_t popup = 0;
    // Not owned. It doubles as the key into `m_pictures`, which `refresh` looks up before it reads
    // anything through the pointer.
    PluginStretchStage* stage = nullptr;
    // Zero until `makeMirror` succeeds; `source`, `target` and `damage` are made together with it
    // and freed together in `release`.
    xcb_window_t mirror = 0;
    xcb_render_picture_t source = 0;
    xcb_render_picture_t target = 0;
    xcb_damage_damage_t damage = 0;
    // The popup's real rectangle on screen at the last refresh. Together with `mirrorRect` it maps
    // pointer positions and decides whether the scaling transform must be sent again.
    QRect popupRect;
    QRect mirrorRect;
    // True only when the server accepted the manual redirect; `release` undoes the redirect and
    // the input shape only then.
    bool cloaked = false;
    bool visible = false;
};

// The server resources of one stage's picture and the state they were last given, so that requests
// which would change nothing are left out. Made by `makePicture`, owned by `m_pictures`, deleted
// by `unstage`.
struct StagePicture
{
    xcb_window_t pictureWindow = 0;
    xcb_render_picture_t source = 0;
    xcb_render_picture_t target = 0;
    // A solid fill whose alpha dims the picture; zero at full opacity, where no mask is used.
    xcb_render_picture_t mask = 0;
    xcb_damage_damage_t damage = 0;
    // Starts as an empty rectangle, and `plugin` as an invalid size, so the first `applyPicture`
    // with a real size sends both the geometry and the transform.
    QRect picture;
    QSize plugin;
    int opacity = 255;
    bool visible = false;
};

class X11StretchPlatform;

/** Hands this connection's pointer events to the hooks' rules. */
class PointerHookFilter final : public QAbstractNativeEventFilter
{
public:
    explicit PointerHookFilter(X11StretchPlatform& platform) : m_platform(platform) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    X11StretchPlatform& m_platform;
};

// Two event filters serve one connection. This object is the one for the pictures and mirrors
// (damage, exposures, input) and stays installed from the first picture on; `m_hookFilter` is a
// separate object so that it can be put in front and taken away again without touching the first.
class X11StretchPlatform final : public StretchPlatform, public QAbstractNativeEventFilter
{
public:
    // The id base and mask are kept for `ownTree`, which tells this connection's windows by their
    // ids. `m_hookFilter` only stores the reference here, so handing it the unfinished object does
    // no harm. `probe` waits for the server's answers, so availability is settled when the
    // constructor returns.
    X11StretchPlatform(xcb_connection_t* c, xcb_window_t root) : m_c(c), m_root(root), m_hookFilter(*this)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_idBase = setup->resource_id_base;
        m_idMask = setup->resource_id_mask;
        probe();
    }

    const char* name() const override { return "x11"; }
    bool compositionAvailable() override { return m_available; }

    // Asks the server, which costs a round trip. An id that names no window gives an error instead
    // of a reply; with no error pointer passed, xcb drops the error and returns null.
    bool isWindow(std::uint32_t w) override
    {
        if (!w)
            return false;
        Freed reply(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
        return bool(reply);
    }

    // Zero for a window that is gone and also for the root, which has no parent; the loops that
    // climb the tree end on it.
    std::uint32_t parentOf(std::uint32_t w) override
    {
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        return tree ? tree->parent : 0;
    }

    // The list runs from the bottom of the stack to the top. A child that is mapped inside an
    // unmapped parent still counts, since only the unmapped state is left out, and a child that
    // vanishes between the requests is skipped.
    QList<QRect> visibleChildren(std::uint32_t w) override
    {
        QList<QRect> out;
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        if (!tree)
            return out;
        const xcb_window_t* kids = xcb_query_tree_children(tree.p);
        const int n = xcb_query_tree_children_length(tree.p);
        for (int i = 0; i < n; ++i) {
            Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, kids[i]), nullptr));
            if (!attrs || attrs->map_state == XCB_MAP_STATE_UNMAPPED)
                continue;
            Freed geo(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, kids[i]), nullptr));
            if (geo)
                out.append(QRect(geo->x, geo->y, geo->width, geo->height));
        }
        return out;
    }

    // Counts unmapped children as well, unlike `visibleChildren`.
    bool hasChildWindow(std::uint32_t w) override
    {
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        return tree && xcb_query_tree_children_length(tree.p) > 0;
    }

    // Translates the window's own (0, 0) into root coordinates, which takes every parent's offset
    // into account whatever the nesting.
    std::optional<QPoint> clientOrigin(std::uint32_t w) override
    {
        Freed r(xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr));
        if (!r)
            return std::nullopt;
        return QPoint(r->dst_x, r->dst_y);
    }

    // The steps build on each other: the stage is created, hidden and mapped before the page is
    // moved, so a failed creation returns 0 with the page untouched. Sizes are held to at least 1
    // because X refuses windows of zero width or height.
    std::uint32_t makeStage(std::uint32_t window, std::uint32_t page, const QSize& plugin) override
    {
        const QPoint at = clientOrigin(window).value_or(QPoint());
        const xcb_window_t stage = xcb_generate_id(m_c);
        // X reads the values in ascending order of their mask bits: back pixmap first, then
        // override-redirect. Override-redirect keeps a window manager from framing or moving the
        // stage.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        const xcb_void_cookie_t made = xcb_create_window_checked(
            m_c, XCB_COPY_FROM_PARENT, stage, m_root, std::int16_t(at.x()), std::int16_t(at.y()),
            std::uint16_t(std::max(1, plugin.width())), std::uint16_t(std::max(1, plugin.height())), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        if (xcb_generic_error_t* e = xcb_request_check(m_c, made)) {
            std::free(e);
            return 0;
        }
        // WM_CLASS holds two null-terminated strings, the instance and the class; `sizeof` counts
        // the last terminator too, so both arrive complete.
        static const char wmClass[] = "MorvellanPluginStretchStage\0MorvellanPluginStretchStage";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, stage, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        // The cloak: the server keeps the stage in its own pixmap and draws it nowhere.
        if (xcb_generic_error_t* e = xcb_request_check(
                m_c, xcb_composite_redirect_window_checked(m_c, stage, XCB_COMPOSITE_REDIRECT_MANUAL)))
            std::free(e);
        // A set of zero rectangles gives an empty input region, so clicks at the stage's place
        // reach the windows beneath it instead.
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, stage, 0, 0, 0,
                             nullptr);
        const std::uint32_t below[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(m_c, stage, XCB_CONFIG_WINDOW_STACK_MODE, below);
        // Mapped only after the redirect and the empty input shape are in place; the other way
        // round the stage could flash on screen and catch a click.
        xcb_map_window(m_c, stage);
        // The page draws straight into the stage's pixmap while it is staged.
        if (xcb_generic_error_t* e = xcb_request_check(
                m_c, xcb_composite_unredirect_window_checked(m_c, page, XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
            std::free(e);
        // The page lands at the stage's origin, the place `keepInPlace` holds it to and the
        // mapping of picture points counts on. The map request after it also covers a page that
        // was hidden when it was staged.
        xcb_reparent_window(m_c, page, stage, 0, 0);
        xcb_map_window(m_c, page);
        xcb_flush(m_c);
        return stage;
    }

    // Compares against geometry fetched from the server and not against remembered values, so a
    // page that was moved or resized from elsewhere is noticed. A page or stage that is gone gives
    // no reply and is passed over.
    void keepInPlace(PluginStretchStage& s) override
    {
        const QSize plugin(std::max(1, s.pluginWidth), std::max(1, s.pluginHeight));
        Freed page(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, s.page), nullptr));
        if (page && (page->x != 0 || page->y != 0 || page->width != plugin.width() ||
                     page->height != plugin.height())) {
            const std::uint32_t v[] = {0, 0, std::uint32_t(plugin.width()), std::uint32_t(plugin.height())};
            xcb_configure_window(m_c, s.page,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 v);
        }
        const QPoint at = clientOrigin(s.window).value_or(QPoint());
        Freed stage(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, s.stage), nullptr));
        if (stage && (stage->x != at.x() || stage->y != at.y() || stage->width != plugin.width() ||
                      stage->height != plugin.height())) {
            // A negative coordinate goes through the unsigned type with its bits kept: -20 becomes
            // 4294967276, whose low 16 bits the server reads as -20 again. The values must follow
            // the order of the mask bits: x, y, width, height, stack mode.
            const std::uint32_t v[] = {std::uint32_t(at.x()), std::uint32_t(at.y()), std::uint32_t(plugin.width()),
                                       std::uint32_t(plugin.height()), XCB_STACK_MODE_BELOW};
            xcb_configure_window(m_c, s.stage,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                                 v);
        }
        xcb_flush(m_c);
    }

    // The formats are looked up before anything is created, so a return of 0 leaves nothing to
    // undo. The picture starts unmapped at 1 by 1 pixel and is sized and shown by `applyPicture`.
    std::uint32_t makePicture(PluginStretchStage& s) override
    {
        const xcb_render_pictformat_t stageFormat = formatOf(s.stage);
        const xcb_render_pictformat_t windowFormat = formatOf(s.window);
        if (!stageFormat || !windowFormat)
            return 0;
        auto pic = std::make_unique<StagePicture>();
        pic->pictureWindow = xcb_generate_id(m_c);
        // With no background pixmap the server does not paint the window before each composite,
        // which would flicker. The leave events are what lets `nativeEventFilter` forget the
        // hovered plug-in window when the pointer moves off the picture.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                            XCB_EVENT_MASK_LEAVE_WINDOW};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, pic->pictureWindow, s.window, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
        // Reading from the stage must include its child windows. By default they are clipped out,
        // and as the page is a child covering the whole stage, the picture would show none of it.
        const std::uint32_t inferiors[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        pic->source = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, pic->source, s.stage, stageFormat, XCB_RENDER_CP_SUBWINDOW_MODE, inferiors);
        // The request takes a counted name, so the terminating null is left out of the length.
        static const char bilinear[] = "bilinear";
        xcb_render_set_picture_filter(m_c, pic->source, sizeof bilinear - 1, bilinear, 0, nullptr);
        pic->target = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, pic->target, pic->pictureWindow, windowFormat, 0, nullptr);
        pic->damage = xcb_generate_id(m_c);
        // This level reports once when the damage turns from empty to non-empty and then stays
        // silent until it is subtracted; `nativeEventFilter` subtracts on each report to hear of
        // the next one.
        xcb_damage_create(m_c, pic->damage, s.stage, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_c);
        // One filter serves every picture, so it is installed with the first and not taken out in
        // `unstage`; it returns early while `m_pictures` is empty.
        if (!m_filterInstalled && QCoreApplication::instance()) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filterInstalled = true;
        }
        watchRoot();
        const std::uint32_t id = pic->pictureWindow;
        // The address of the stage is the key, so the stage has to stay at that address until
        // `unstage` takes the entry out and deletes it.
        m_pictures.insert(&s, pic.release());
        return id;
    }

    // Sends only what differs from the last call, except the draw, which is repeated each time
    // because moved, resized or newly mapped windows need their contents again. Does nothing for a
    // stage whose picture could not be made.
    void applyPicture(PluginStretchStage& s, const QRect& picture, const QSize& plugin, int opacity,
                      bool visible) override
    {
        StagePicture* pic = m_pictures.value(&s);
        if (!pic)
            return;
        if (pic->picture != picture) {
            const std::uint32_t v[] = {std::uint32_t(picture.x()), std::uint32_t(picture.y()),
                                       std::uint32_t(picture.width()), std::uint32_t(picture.height()),
                                       XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_c, pic->pictureWindow,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                                 v);
        }
        // The transform goes from picture pixels to stage pixels, so it is the inverse of the
        // visible scale. A plug-in 800 wide in a picture 1200 wide gives 800 / 1200 = 0.6667, sent
        // as 43691, and picture column 600 reads stage column 400. A mere move keeps the
        // transform.
        if (pic->picture.size() != picture.size() || pic->plugin != plugin) {
            xcb_render_transform_t t {};
            t.matrix11 = toFixed(double(plugin.width()) / double(std::max(1, picture.width())));
            t.matrix22 = toFixed(double(plugin.height()) / double(std::max(1, picture.height())));
            t.matrix33 = toFixed(1.0);
            xcb_render_set_picture_transform(m_c, pic->source, t);
        }
        pic->picture = picture;
        pic->plugin = plugin;
        // The order matters: `draw` uses the mask that `setOpacityOf` makes and returns early
        // unless `showPicture` has marked the picture visible.
        setOpacityOf(*pic, opacity);
        showPicture(*pic, visible);
        draw(*pic);
        // Popup mirrors are placed from the picture's rectangle, so they are worked out again
        // after each change of it.
        refreshMirrors(&s);
    }

    // The cheap path for fades: geometry and transform stay as they are. The mirrors are refreshed
    // as well because `refresh` hides them once the opacity reaches zero.
    void applyOpacity(PluginStretchStage& s, int opacity, bool visible) override
    {
        if (StagePicture* pic = m_pictures.value(&s)) {
            setOpacityOf(*pic, opacity);
            showPicture(*pic, visible);
            draw(*pic);
            refreshMirrors(&s);
        }
    }

    // Takes down in the reverse order of dependence: the mirrors and the picture that read from
    // the stage, then the page's return, and last the stage window itself.
    void unstage(PluginStretchStage& s, const QRect& pageRect) override
    {
        // Tested first, while the page is still in the stage. After the reparenting a plug-in
        // window no longer lies inside the stage and the held press target would be kept.
        if (m_pressTarget && isInside(m_pressTarget, s.stage))
            m_pressTarget = 0;
        // The mirrors hold a pointer to this stage and must not outlive it. `release` only empties
        // the entries, so the list does not change under the loop; `dropReleased` deletes them
        // afterwards.
        for (PopupMirror* m : m_mirrors)
            if (m->stage == &s)
                release(*m);
        dropReleased();
        if (StagePicture* pic = m_pictures.take(&s)) {
            xcb_damage_destroy(m_c, pic->damage);
            xcb_render_free_picture(m_c, pic->source);
            xcb_render_free_picture(m_c, pic->target);
            if (pic->mask)
                xcb_render_free_picture(m_c, pic->mask);
            xcb_destroy_window(m_c, pic->pictureWindow);
            delete pic;
        }
        // Either window may already be destroyed, for instance when a plug-in closes while staged,
        // and then there is nothing to move back or nowhere to put it.
        if (isWindow(s.page) && isWindow(s.window)) {
            xcb_reparent_window(m_c, s.page, s.window, std::int16_t(pageRect.x()), std::int16_t(pageRect.y()));
            const std::uint32_t v[] = {std::uint32_t(pageRect.width()), std::uint32_t(pageRect.height())};
            xcb_configure_window(m_c, s.page, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
            xcb_flush(m_c);
            // `makeStage` took the automatic redirect off the page, so the page is passed on here
            // once it is back in its window at its final size.
            redirectNativeWindow(s.page);
        }
        // Destroying a window destroys everything inside it, so this has to follow the page's
        // return. A page that could not be given back because its container is gone goes down with
        // the stage.
        xcb_destroy_window(m_c, s.stage);
        xcb_flush(m_c);
    }

    // The server reports buttons after its own button mapping, so button 1 is the primary one even
    // when left and right are swapped. No reply counts as not pressed.
    bool primaryButtonDown() override
    {
        Freed r(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
        return r && (r->mask & XCB_BUTTON_MASK_1);
    }

    void fillWindowRectBlack(std::uint32_t window, int x, int y, int width, int height) override
    {
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        // The fill stops at child windows, so a picture or control inside the rectangle keeps its
        // contents and only the container's own surface is painted.
        const std::uint32_t v[] = {0, XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN};
        xcb_create_gc(m_c, gc, window, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, v);
        const xcb_rectangle_t r {std::int16_t(x), std::int16_t(y), std::uint16_t(width), std::uint16_t(height)};
        xcb_poly_fill_rectangle(m_c, window, gc, 1, &r);
        xcb_free_gc(m_c, gc);
        xcb_flush(m_c);
    }

    // Compares the process that made each direct child with this one. Without a usable resource
    // extension, or for a child whose process the server does not name, the answer leans to false,
    // meaning the editor counts as part of this process.
    bool pageHasForeignChild(std::uint32_t page) override
    {
        if (!m_res)
            return false;
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, page), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* kids = xcb_query_tree_children(tree.p);
        for (int i = 0, n = xcb_query_tree_children_length(tree.p); i < n; ++i) {
            const xcb_res_client_id_spec_t spec {kids[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            Freed ids(xcb_res_query_client_ids_reply(m_c, xcb_res_query_client_ids(m_c, 1, &spec), nullptr));
            if (!ids)
                continue;
            for (auto it = xcb_res_query_client_ids_ids_iterator(ids.p); it.rem; xcb_res_client_id_value_next(&it)) {
                // An entry may carry no value at all; reading its first word would then run into
                // whatever follows in the reply.
                if (xcb_res_client_id_value_value_length(it.data) < 1)
                    continue;
                if (*xcb_res_client_id_value_value(it.data) != std::uint32_t(::getpid()))
                    return true;
            }
        }
        return false;
    }

    // ---- the pointer hooks ----

    void setPointerHooks(bool on) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        // Leaves early without an application, when there is nothing to remove, and when the hooks
        // are on and one of them is running right now: installing again would reorder Qt's filter
        // list while Qt walks through it. Switching on outside a hook is repeated on purpose.
        if (!app || (!on && !m_hooksInstalled) || (on && m_hooksInstalled && m_inHook))
            return;
        m_hooksInstalled = on;
        // The filter installed last is asked first: installing again puts the hooks in front.
        if (on)
            app->installNativeEventFilter(&m_hookFilter);
        else
            app->removeNativeEventFilter(&m_hookFilter);
    }

    // Climbs parent by parent with a round trip for each step. The comparison comes before the
    // root test, so the root itself works as an ancestor. The limit of 64 steps ends the climb if
    // the tree changes underneath it, with false as the answer.
    bool isInside(std::uint32_t window, std::uint32_t ancestor) override
    {
        xcb_window_t at = window;
        for (int step = 0; at && step < 64; ++step) {
            if (at == ancestor)
                return true;
            if (at == m_root)
                return false;
            at = parentOf(at);
        }
        return false;
    }

    // Remembers the last window below the root while climbing. Under a window manager that frames
    // windows this is the frame, not the application's own window. When the climb reaches its
    // limit, the window asked about is returned.
    std::uint32_t topLevelOf(std::uint32_t window) override
    {
        xcb_window_t at = window;
        for (int step = 0; at && step < 64; ++step) {
            const xcb_window_t up = parentOf(at);
            if (!up || up == m_root)
                return at;
            at = up;
        }
        return window;
    }

    bool sendPointer(std::uint32_t target, PointerEvent::Kind kind, const QPoint& screen, int button,
                     bool leftHeld) override
    {
        // This gives the position inside the target and at the same time shows that the target
        // still exists; without a reply nothing is sent.
        Freed at(xcb_translate_coordinates_reply(
            m_c,
            xcb_translate_coordinates(m_c, m_root, target, std::int16_t(screen.x()), std::int16_t(screen.y())),
            nullptr));
        if (!at)
            return false;
        // Every core X event is 32 bytes and the send request always reads that many, so the event
        // is copied into a zeroed buffer of that size.
        char bytes[32] {};
        std::uint32_t mask = 0;
        // Crossing and button events share where they happen.
        const auto placeEvent = [&](auto& e) {
            e.time = XCB_CURRENT_TIME;
            e.root = m_root;
            e.event = target;
            e.root_x = std::int16_t(screen.x());
            e.root_y = std::int16_t(screen.y());
            e.event_x = at->dst_x;
            e.event_y = at->dst_y;
        };
        if (kind == PointerEvent::Enter || kind == PointerEvent::Leave) {
            xcb_enter_notify_event_t e {};
            e.response_type = kind == PointerEvent::Enter ? XCB_ENTER_NOTIFY : XCB_LEAVE_NOTIFY;
            // Nonlinear is the detail X gives when the pointer crosses between two windows of
            // which neither contains the other.
            e.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
            placeEvent(e);
            e.mode = XCB_NOTIFY_MODE_NORMAL;
            e.same_screen_focus = 1;
            mask = kind == PointerEvent::Enter ? XCB_EVENT_MASK_ENTER_WINDOW : XCB_EVENT_MASK_LEAVE_WINDOW;
            static_assert(sizeof e == 32);
            std::memcpy(bytes, &e, sizeof e);
        } else {
            // Motion, press and release share their layout; the state is the one before the event.
            xcb_button_press_event_t e {};
            // The state holds the buttons as they were just before the event. A left press
            // therefore carries 0 and a left release the mask of button 1; only motion takes its
            // state from `leftHeld`.
            auto state = std::uint16_t(leftHeld ? XCB_BUTTON_MASK_1 : 0);
            switch (kind) {
            case PointerEvent::Press:
                e.response_type = XCB_BUTTON_PRESS;
                e.detail = xcb_button_t(button);
                state = 0;
                mask = XCB_EVENT_MASK_BUTTON_PRESS;
                break;
            case PointerEvent::Release:
                e.response_type = XCB_BUTTON_RELEASE;
                e.detail = xcb_button_t(button);
                // The button masks are neighbouring bits, so button 3 gives the mask of button 1
                // shifted by 2, which is 0x400. Buttons beyond 5 have no bit in the state and give
                // 0.
                state = button >= 1 && button <= 5 ? std::uint16_t(XCB_BUTTON_MASK_1 << (button - 1)) : 0;
                mask = XCB_EVENT_MASK_BUTTON_RELEASE;
                break;
            default:
                e.response_type = XCB_MOTION_NOTIFY;
                // While the button is held, the event also goes to windows that listen for drags
                // only and never asked for plain motion.
                mask = XCB_EVENT_MASK_POINTER_MOTION | (leftHeld ? XCB_EVENT_MASK_BUTTON_MOTION : 0);
                break;
            }
            placeEvent(e);
            e.state = state;
            e.same_screen = 1;
            std::memcpy(bytes, &e, sizeof e);
        }
        // Propagation is on: if nobody listens for the event on the target, the server hands it to
        // the nearest parent that does. The server marks it as synthetic, which is how `hookEvent`
        // recognises it and lets it pass. True means sent, not handled.
        xcb_send_event(m_c, 1, target, mask, bytes);
        xcb_flush(m_c);
        return true;
    }

    // Without a reply the result is (0, 0), which cannot be told from a real position in the
    // corner.
    QPoint cursorPos() override
    {
        Freed r(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
        return r ? QPoint(r->root_x, r->root_y) : QPoint();
    }

    bool watchHeldWindow(std::uint32_t window) override
    {
        // Windows of this connection: their events pass the hooks' filter. A
        // window of another client is watched through a grab, which the server
        // refuses while that client holds the pointer for a press of its own.
        if (ownTree(window))
            return true;
        if (!grab(false))
            return false;
        // Under the grab events arrive addressed to the root; this tells `hookEvent` which window
        // to name in their place.
        m_grabFor = window;
        return true;
    }

    // Lets the grab go only if it was taken for a held window. A grab taken through `grabPointer`
    // leaves `m_grabFor` at zero and is not ended here.
    void unwatchHeldWindow() override
    {
        if (m_grabFor) {
            m_grabFor = 0;
            ungrab();
        }
    }

    // The held window is forgotten first, so events that come to the root during this grab keep
    // the root as their window. Unlike `watchHeldWindow` it may push Qt's own grab aside.
    bool grabPointer(bool on) override
    {
        m_grabFor = 0;
        if (!on) {
            ungrab();
            return true;
        }
        return grab(true);
    }

    // Takes only viewable children, so a child mapped inside a hidden parent does not count. One
    // that disappears between the requests is passed over for the next lower one. `onScreen` is
    // written only when a window is returned.
    std::uint32_t firstVisibleChild(std::uint32_t window, QRect* onScreen) override
    {
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* kids = xcb_query_tree_children(tree.p);
        // Bottom to top: the topmost mapped child is the editor.
        for (int i = xcb_query_tree_children_length(tree.p) - 1; i >= 0; --i) {
            Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, kids[i]), nullptr));
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            Freed geo(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, kids[i]), nullptr));
            const std::optional<QPoint> origin = clientOrigin(kids[i]);
            if (!geo || !origin)
                continue;
            if (onScreen)
                *onScreen = QRect(*origin, QSize(geo->width, geo->height));
            return kids[i];
        }
        return 0;
    }

    std::uint32_t deepestWindowAt(std::uint32_t from, const QPoint& screen) override
    {
        const std::optional<QPoint> origin = clientOrigin(from);
        // A start window that is gone is returned as it is; a point outside its children gives the
        // start window too.
        if (!origin)
            return from;
        QPoint local = screen - *origin;
        return deepestChildAt(from, local);
    }

    // Follows the path the server takes with an unclaimed press: upwards until some client has
    // asked for it or a window forbids passing it on. `within` itself is not asked, so a container
    // listening for its own clicks does not make the plug-in's window look responsive.
    bool takesPresses(std::uint32_t window, std::uint32_t within) override
    {
        xcb_window_t at = window;
        for (int step = 0; at && at != within && at != m_root && step < 32; ++step) {
            Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, at), nullptr));
            if (!attrs)
                return false;
            if (attrs->all_event_masks & XCB_EVENT_MASK_BUTTON_PRESS)
                return true;
            if (attrs->do_not_propagate_mask & XCB_EVENT_MASK_BUTTON_PRESS)
                return false;
            at = parentOf(at);
        }
        return false;
    }

    QList<PopupMapEntry> popupMaps() override
    {
        QList<PopupMapEntry> out;
        for (const PopupMirror* m : std::as_const(m_mirrors))
            if (m->popup && m->mirror && m->visible)
                out.append({m->popup, m->mirrorRect, m->popupRect});
        return out;
    }

    /** The hooks' share of one event of this connection: true swallows it. */
    bool hookEvent(xcb_generic_event_t* e)
    {
        // Synthetic events are the hooks' and the picture's own sending.
        if (e->response_type & 0x80)
            return false;
        // Turns a raw event into a `PointerEvent` and gives it to `pluginPointerHook`. Enter
        // events and everything that is not about the pointer fall through to the default branch
        // and reach the other filters unchanged.
        const std::uint8_t kind = e->response_type & 0x7f;
        PointerEvent ev;
        switch (kind) {
        case XCB_MOTION_NOTIFY:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            ev.window = b->event;
            ev.screen = QPoint(b->root_x, b->root_y);
            ev.button = b->detail;
            if (kind == XCB_MOTION_NOTIFY)
                ev.kind = PointerEvent::Move;
            else if (b->detail >= 4 && b->detail <= 7)
                ev.kind = PointerEvent::Wheel;
            else
                ev.kind = kind == XCB_BUTTON_PRESS ? PointerEvent::Press : PointerEvent::Release;
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            auto* l = reinterpret_cast<xcb_leave_notify_event_t*>(e);
            ev.kind = PointerEvent::Leave;
            ev.window = l->event;
            ev.screen = QPoint(l->root_x, l->root_y);
            break;
        }
        default:
            return false;
        }
        // Under a grab for held moves, what comes to the root is the held window's.
        if (m_grabFor && ev.window == m_root)
            ev.window = m_grabFor;
        // While this is set, `setPointerHooks(true)` leaves the filter where it is, since the hook
        // itself may lead to a call of it.
        m_inHook = true;
        const bool swallow = pluginPointerHook(ev) == PointerVerdict::Swallow;
        m_inHook = false;
        return swallow;
    }

    // Returning true keeps the event from Qt, which knows nothing of the picture and mirror
    // windows made here. Events that belong to neither are passed on.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "xcb_generic_event_t" || !message || m_pictures.isEmpty())
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t kind = e->response_type & 0x7f;
        // Mirrors are asked first because they share event types with the pictures; each side
        // knows its own windows and damage ids, so what is not a mirror's falls through to the
        // checks below.
        if (popupEvent(e, kind))
            return true;
        if (m_damageEvent && kind == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            for (StagePicture* pic : std::as_const(m_pictures)) {
                if (pic->damage == d->damage) {
                    // Subtracted before drawing, not after: a change that comes in during the draw
                    // then raises a new report, while subtracting afterwards could wipe it out and
                    // leave the picture stale.
                    xcb_damage_subtract(m_c, d->damage, XCB_NONE, XCB_NONE);
                    draw(*pic);
                    return true;
                }
            }
            return false;
        }
        if (kind == XCB_EXPOSE) {
            auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
            if (StagePicture* pic = pictureByWindow(x->window)) {
                // One uncovering can arrive as a series of rectangles counted down to 0. As each
                // draw covers the entire picture, only the last one needs it.
                if (x->count == 0)
                    draw(*pic);
                return true;
            }
            return false;
        }
        if (kind == XCB_LEAVE_NOTIFY) {
            auto* l = reinterpret_cast<xcb_leave_notify_event_t*>(e);
            if (!pictureByWindow(l->event))
                return false;
            // Onto the window's own controls: the plug-in window under the pointer is left.
            if (!(l->response_type & 0x80) && l->mode == XCB_NOTIFY_MODE_NORMAL)
                clearHoverWindow();
            return true;
        }
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE || kind == XCB_MOTION_NOTIFY) {
            // Press, release and motion share their layout.
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
                if (it.value()->pictureWindow != b->event)
                    continue;
                // While plug-ins are restored their windows take no input, pictures included.
                if (PluginWindowInputBlocker* blocker = PluginWindowInputBlocker::installed();
                    blocker && blocker->nativeEventFilter(type, message, result))
                    return true;
                return forward(*it.key(), *it.value(), *b, kind);
            }
        }
        return false;
    }

private:
    // ---- popups ----

    void watchRoot()
    {
        if (m_rootWatched)
            return;
        Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr));
        // Setting an event mask replaces the one this connection had, so the bits already chosen
        // on the root, by Qt among others, are read and kept. The added bit reports top-level
        // windows being mapped, moved, unmapped and destroyed, which is what `popupEvent` lives
        // on.
        const std::uint32_t mask[] = {(attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, mask);
        xcb_flush(m_c);
        m_rootWatched = true;
    }

    // The process that made the window, 0 when the server cannot tell; `stageForPopup` treats that
    // 0 as unknown.
    std::uint32_t pidOf(xcb_window_t w)
    {
        if (!m_res)
            return 0;
        const xcb_res_client_id_spec_t spec {w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Freed ids(xcb_res_query_client_ids_reply(m_c, xcb_res_query_client_ids(m_c, 1, &spec), nullptr));
        if (!ids)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.p); it.rem; xcb_res_client_id_value_next(&it))
            if (xcb_res_client_id_value_value_length(it.data) >= 1)
                return *xcb_res_client_id_value_value(it.data);
        return 0;
    }

    // Keeps the application's own windows from being cloaked as plug-in popups: stages, pictures,
    // mirrors, popups already followed, and Qt's menus and tooltips, which are override-redirect
    // as well.
    bool isOurs(xcb_window_t w) const
    {
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
            if (it.key()->stage == w || it.value()->pictureWindow == w)
                return true;
        for (const PopupMirror* m : m_mirrors)
            if (m->mirror == w || m->popup == w)
                return true;
        // The handle is tested first because `winId()` creates a native window for a QWindow that
        // has none yet.
        for (QWindow* q : QGuiApplication::allWindows())
            if (q->handle() && xcb_window_t(q->winId()) == w)
                return true;
        return false;
    }

    /** The stage whose page holds windows of the program that made the popup. */
    PluginStretchStage* stageForPopup(xcb_window_t popup)
    {
        // If this is 0 the popup's program is unknown, and a page with at least one child window
        // is accepted without comparing processes.
        const std::uint32_t pid = pidOf(popup);
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
            Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, it.key()->page), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* kids = xcb_query_tree_children(tree.p);
            for (int i = 0, n = xcb_query_tree_children_length(tree.p); i < n; ++i)
                if (pid == 0 || pidOf(kids[i]) == pid)
                    return it.key();
        }
        return nullptr;
    }

    // WM_CLASS reads as instance, null, class, null. Splitting it at the nulls puts the class
    // second; a property with a single part gives that part, and a missing one gives an empty
    // name. The length of 64 counts units of four bytes.
    QString className(xcb_window_t w)
    {
        Freed r(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                                       nullptr));
        if (!r)
            return {};
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r.p)),
                               xcb_get_property_value_length(r.p));
        const QList<QByteArray> parts = bytes.split('\0');
        return QString::fromUtf8(parts.size() > 1 ? parts[1] : parts.value(0));
    }

    // Starts following a popup that has just been mapped. Without a stage to attach it to, the
    // popup is left as it is. Otherwise it is cloaked and its entry joins `m_mirrors`, which owns
    // it until `release` and `dropReleased`.
    void adopt(xcb_window_t popup)
    {
        PluginStretchStage* stage = stageForPopup(popup);
        if (!stage)
            return;
        auto* m = new PopupMirror;
        m->popup = popup;
        m->stage = stage;
        // The cloak: drawn nowhere and taking no input at its real place.
        xcb_generic_error_t* e = xcb_request_check(
            m_c, xcb_composite_redirect_window_checked(m_c, popup, XCB_COMPOSITE_REDIRECT_MANUAL));
        m->cloaked = e == nullptr;
        std::free(e);
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, popup, 0, 0, 0,
                             nullptr);
        m_mirrors.append(m);
        stretchLogLine(QStringLiteral("popup follows the picture: %1").arg(className(popup)));
        refresh(*m);
    }

    /** False when the popup or its stage is gone. */
    bool refresh(PopupMirror& m)
    {
        // The stage pointer is only compared here, not followed, so the test holds even if the
        // stage has been deleted. Everything below may read through it.
        if (!isWindow(m.popup) || !m_pictures.contains(m.stage))
            return false;
        const std::optional<QRect> pic = PluginStretchStage::pictureRectOnScreen(m.stage);
        Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m.popup), nullptr));
        // While the picture is hidden or fully faded, or the popup is unmapped, the mirror is only
        // unmapped. Its resources stay, so it can come back without being made anew.
        if (!pic || m.stage->opacity <= 0 || !attrs || attrs->map_state == XCB_MAP_STATE_UNMAPPED) {
            if (m.mirror && m.visible) {
                xcb_unmap_window(m_c, m.mirror);
                m.visible = false;
            }
            xcb_flush(m_c);
            return true;
        }
        Freed geo(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m.popup), nullptr));
        const std::optional<QPoint> at = clientOrigin(m.popup);
        // The popup may be vanishing between two requests. True keeps the entry for now; the unmap
        // or destroy notice cleans it up.
        if (!geo || !at)
            return true;
        const QRect popupRect(*at, QSize(geo->width, geo->height));
        const QPoint origin = clientOrigin(m.stage->stage).value_or(QPoint());
        QScreen* screen = QGuiApplication::screenAt(popupRect.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect work = screen ? screen->availableGeometry() : QRect();
        const QRect mirrorRect = popupMirrorRect(*pic, origin, QSize(m.stage->pluginWidth, m.stage->pluginHeight),
                                                 popupRect, work);
        // Worked out before the two rectangles are overwritten. A fresh entry has empty
        // rectangles, so its first refresh counts as a change of size.
        const bool sized = m.popupRect.size() != popupRect.size() || m.mirrorRect.size() != mirrorRect.size();
        m.popupRect = popupRect;
        m.mirrorRect = mirrorRect;
        if (!m.mirror && !makeMirror(m))
            return true;
        if (sized) {
            xcb_render_transform_t t {};
            // Again the way from the shown pixel back to the real one: a popup 200 wide in a
            // mirror 250 wide gives 0.8, sent as 52429, so mirror column 125 reads popup column
            // 100.
            t.matrix11 = toFixed(double(popupRect.width()) / double(std::max(1, mirrorRect.width())));
            t.matrix22 = toFixed(double(popupRect.height()) / double(std::max(1, mirrorRect.height())));
            t.matrix33 = toFixed(1.0);
            xcb_render_set_picture_transform(m_c, m.source, t);
        }
        // Sent on each refresh, also when nothing moved, because it raises the mirror above
        // windows that came up since.
        const std::uint32_t v[] = {std::uint32_t(mirrorRect.x()), std::uint32_t(mirrorRect.y()),
                                   std::uint32_t(mirrorRect.width()), std::uint32_t(mirrorRect.height()),
                                   XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_c, m.mirror,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                             v);
        // Mapped after the geometry is set, so the mirror appears at its final place and size.
        if (!m.visible) {
            xcb_map_window(m_c, m.mirror);
            m.visible = true;
        }
        drawMirror(m);
        return true;
    }

    // Expects `mirrorRect` to be filled in already. A missing format returns false with `mirror`
    // still 0, so the next refresh tries again.
    bool makeMirror(PopupMirror& m)
    {
        const xcb_render_pictformat_t popupFormat = formatOf(m.popup);
        // The mirror is created with the root's visual, so its render picture needs the format of
        // the root and not that of the popup, which may have a visual of its own.
        const xcb_render_pictformat_t rootFormat = formatOf(m_root);
        if (!popupFormat || !rootFormat)
            return false;
        m.mirror = xcb_generate_id(m_c);
        // Override-redirect keeps the window manager from framing the mirror or giving it the
        // focus, as with a real menu.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m.mirror, m_root, std::int16_t(m.mirrorRect.x()),
                          std::int16_t(m.mirrorRect.y()), std::uint16_t(m.mirrorRect.width()),
                          std::uint16_t(m.mirrorRect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        static const char wmClass[] = "MorvellanPluginPopupMirror\0MorvellanPluginPopupMirror";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m.mirror, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        const std::uint32_t inferiors[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        m.source = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, m.source, m.popup, popupFormat, XCB_RENDER_CP_SUBWINDOW_MODE, inferiors);
        static const char bilinear[] = "bilinear";
        xcb_render_set_picture_filter(m_c, m.source, sizeof bilinear - 1, bilinear, 0, nullptr);
        m.target = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, m.target, m.mirror, rootFormat, 0, nullptr);
        m.damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, m.damage, m.popup, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        return true;
    }

    // The mirror is drawn without a mask, so a partly faded picture still has fully opaque popups.
    void drawMirror(PopupMirror& m)
    {
        if (!m.mirror || !m.visible)
            return;
        xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, m.source, XCB_NONE, m.target, 0, 0, 0, 0, 0, 0,
                             std::uint16_t(m.mirrorRect.width()), std::uint16_t(m.mirrorRect.height()));
        xcb_flush(m_c);
    }

    // Undoes `adopt` and `makeMirror` and can be called twice, as an emptied entry returns at
    // once. The popup itself is not destroyed: it belongs to the plug-in and gets back its normal
    // drawing and input if it still exists.
    void release(PopupMirror& m)
    {
        if (!m.popup)
            return;
        if (m.mirror) {
            xcb_damage_destroy(m_c, m.damage);
            xcb_render_free_picture(m_c, m.source);
            xcb_render_free_picture(m_c, m.target);
            xcb_destroy_window(m_c, m.mirror);
        }
        forgetHoverWindowIn(m.popup);
        if (m.cloaked && isWindow(m.popup)) {
            // A redirect is taken back with the same mode it was made with, here manual.
            if (xcb_generic_error_t* e = xcb_request_check(
                    m_c, xcb_composite_unredirect_window_checked(m_c, m.popup, XCB_COMPOSITE_REDIRECT_MANUAL)))
                std::free(e);
            // Setting no mask removes the empty input shape, and the popup takes input over its
            // normal area again.
            xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, m.popup, 0, 0, XCB_NONE);
        }
        xcb_flush(m_c);
        // Only empties the entry. The callers may be looping over `m_mirrors`, so the deletion is
        // left to `dropReleased`.
        m = PopupMirror {};
    }

    void dropReleased()
    {
        // Runs backwards because taking an entry out shifts the ones behind it, which have been
        // looked at by then.
        for (int i = int(m_mirrors.size()) - 1; i >= 0; --i)
            if (!m_mirrors[i]->popup)
                delete m_mirrors.takeAt(i);
    }

    // A null stage means the mirrors of every stage. Entries whose popup or stage is gone are
    // released on the way and deleted once the loop is over.
    void refreshMirrors(PluginStretchStage* stage)
    {
        for (PopupMirror* m : m_mirrors)
            if (m->popup && (!stage || m->stage == stage) && !refresh(*m))
                release(*m);
        dropReleased();
    }

    // `byMirror` chooses which window is compared: the mirror for input and exposures, the popup
    // itself for notices that come from the root.
    PopupMirror* mirrorOf(xcb_window_t w, bool byMirror) const
    {
        for (PopupMirror* m : m_mirrors)
            if (m->popup && (byMirror ? m->mirror : m->popup) == w)
                return m;
        return nullptr;
    }

    // Notices about top-level windows return false even when they were acted on, because Qt
    // watches the root too. Exposures, input and damage of a mirror are swallowed.
    bool popupEvent(xcb_generic_event_t* e, std::uint8_t kind)
    {
        switch (kind) {
        case XCB_MAP_NOTIFY: {
            auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);
            // The same notice can also arrive through a selection on the window itself; only the
            // root's copy is used, so one mapping is not handled twice.
            if (ev->event != m_root)
                return false;
            if (PopupMirror* m = mirrorOf(ev->window, false)) {
                refresh(*m);
                // The rectangles may have changed, and the pointer questions of the plug-ins are
                // answered from a published copy that has to be renewed.
                publishStretchMaps();
            } else if (ev->override_redirect && !isOurs(ev->window)) {
                // Only override-redirect windows get here, which is how menus, tooltips and
                // drop-downs bypass the window manager. An ordinary plug-in dialog keeps its own
                // size and place.
                adopt(ev->window);
                publishStretchMaps();
            }
            return false;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            if (PopupMirror* m = mirrorOf(ev->window, false); m && ev->event == m_root) {
                refresh(*m);
                publishStretchMaps();
            }
            return false;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            // Both carry the event window, then the window.
            auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
            // Unmapping ends the mirror just as destruction does; a popup that is shown again is
            // adopted afresh by its next map notice.
            if (PopupMirror* m = mirrorOf(ev->window, false); m && ev->event == m_root) {
                release(*m);
                dropReleased();
                publishStretchMaps();
            }
            return false;
        }
        case XCB_EXPOSE: {
            auto* ev = reinterpret_cast<xcb_expose_event_t*>(e);
            if (PopupMirror* m = mirrorOf(ev->window, true)) {
                drawMirror(*m);
                return true;
            }
            return false;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY: {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            PopupMirror* m = mirrorOf(b->event, true);
            if (!m)
                return false;
            // Event positions are relative to the mirror, so both rectangles start at (0, 0). With
            // a mirror of 300 by 150 and a popup of 200 by 100, the point (150, 75) becomes (100,
            // 50); `sendTo` adds the popup's real origin for the screen position.
            const QPoint onPopup = mapRectPoint(QRect(QPoint(0, 0), m->mirrorRect.size()),
                                                QRect(QPoint(0, 0), m->popupRect.size()), {b->event_x, b->event_y});
            sendTo(m->popup, m->popupRect.topLeft(), onPopup, *b, kind);
            return true;
        }
        default:
            break;
        }
        // The number of the damage event is given out by the server at run time, so it cannot be a
        // case label above. Damage of a stage matches no mirror and goes on to the pictures' own
        // check.
        if (m_damageEvent && kind == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            for (PopupMirror* m : m_mirrors)
                if (m->popup && m->damage == d->damage) {
                    xcb_damage_subtract(m_c, d->damage, XCB_NONE, XCB_NONE);
                    drawMirror(*m);
                    return true;
                }
        }
        return false;
    }

    // ---- probing ----

    void probe()
    {
        Freed comp(xcb_composite_query_version_reply(m_c, xcb_composite_query_version(m_c, 0, 4), nullptr));
        Freed render(xcb_render_query_version_reply(m_c, xcb_render_query_version(m_c, 0, 11), nullptr));
        Freed fixes(xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 5, 0), nullptr));
        Freed damage(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        Freed shape(xcb_shape_query_version_reply(m_c, xcb_shape_query_version(m_c), nullptr));
        const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(m_c, &xcb_damage_id);
        const xcb_query_extension_reply_t* resExt = xcb_get_extension_data(m_c, &xcb_res_id);
        m_res = resExt && resExt->present;
        if (m_res) {
            Freed res(xcb_res_query_version_reply(m_c, xcb_res_query_version(m_c, 1, 2), nullptr));
            // Asking for the process behind a window came with version 1.2 of the resource
            // extension. Without it `pidOf` gives 0 and `pageHasForeignChild` gives false, while
            // pictures still work.
            m_res = res && (res->server_major > 1 || (res->server_major == 1 && res->server_minor >= 2));
        }
        // The base to which the extension's own event codes are added; 0 stands for no damage
        // events, and then nothing is staged.
        m_damageEvent = damageExt && damageExt->present ? damageExt->first_event : 0;
        const bool compOk = comp && (comp->major_version > 0 || comp->minor_version >= 2);
        const bool renderOk = render && (render->major_version > 0 || render->minor_version >= 6);
        m_available = compOk && renderOk && fixes && damage && shape && m_damageEvent != 0;
        if (renderOk) {
            // Kept as long as the platform lives, since `formatOf` walks through it for each new
            // picture or mirror.
            m_formats = xcb_render_query_pict_formats_reply(m_c, xcb_render_query_pict_formats(m_c), nullptr);
        }
        m_available = m_available && m_formats;
    }

    // Finds the render format that belongs to the window's visual by going through screens, depths
    // and visuals. Zero means that the window is gone or that no format fits, and the callers then
    // make no picture.
    xcb_render_pictformat_t formatOf(xcb_window_t w)
    {
        Freed attrs(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
        if (!attrs || !m_formats)
            return 0;
        for (auto s = xcb_render_query_pict_formats_screens_iterator(m_formats); s.rem;
             xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == attrs->visual)
                        return v.data->format;
        return 0;
    }

    StagePicture* pictureByWindow(xcb_window_t w) const
    {
        for (StagePicture* pic : m_pictures)
            if (pic->pictureWindow == w)
                return pic;
        return nullptr;
    }

    void setOpacityOf(StagePicture& pic, int opacity)
    {
        // Nothing to do when the value is the same and the mask agrees with it: none needed at
        // 255, one present below that.
        if (pic.opacity == opacity && (opacity == 255 || pic.mask))
            return;
        pic.opacity = opacity;
        if (pic.mask) {
            xcb_render_free_picture(m_c, pic.mask);
            pic.mask = 0;
        }
        if (opacity < 255) {
            pic.mask = xcb_generate_id(m_c);
            // Stretches 8 bits to the 16 bits RENDER uses: 255 * 257 = 65535 and 128 * 257 =
            // 32896, so both ends of the range are met exactly.
            const std::uint16_t a = std::uint16_t(opacity * 257);
            xcb_render_create_solid_fill(m_c, pic.mask, xcb_render_color_t {0, 0, 0, a});
        }
    }

    void showPicture(StagePicture& pic, bool visible)
    {
        // Mapping is asked for only on a change, as `applyPicture` and `applyOpacity` call this
        // each time.
        if (pic.visible == visible)
            return;
        pic.visible = visible;
        if (visible)
            xcb_map_window(m_c, pic.pictureWindow);
        else
            xcb_unmap_window(m_c, pic.pictureWindow);
    }

    void draw(StagePicture& pic)
    {
        if (!pic.visible || pic.picture.isEmpty())
            return;
        // The source operator replaces what was there instead of blending with it. With a mask
        // each colour is multiplied by the opacity, so the picture fades towards black and not
        // towards the container: white at opacity 128 comes out as 128.
        xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, pic.source, pic.mask ? pic.mask : XCB_NONE, pic.target,
                             0, 0, 0, 0, 0, 0, std::uint16_t(pic.picture.width()),
                             std::uint16_t(pic.picture.height()));
        xcb_flush(m_c);
    }

    /** The deepest mapped window under a point of `from` (coordinates in `from`), at most 32 steps down. */
    xcb_window_t deepestChildAt(xcb_window_t from, QPoint& local)
    {
        xcb_window_t at = from;
        for (int step = 0; step < 32; ++step) {
            // Translating from a window to itself leaves the point as it is, but the reply names
            // the child under it. The search looks only at children, so it works on the stage
            // although that lies at the bottom of the stack and takes no input itself.
            Freed r(xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, at, at, std::int16_t(local.x()), std::int16_t(local.y())),
                nullptr));
            if (!r || r->child == XCB_NONE || r->child == at)
                break;
            Freed in(xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, at, r->child, std::int16_t(local.x()), std::int16_t(local.y())),
                nullptr));
            if (!in)
                break;
            at = r->child;
            // Kept in step with `at`, so on return the caller's point is in the coordinates of the
            // window that was found.
            local = QPoint(in->dst_x, in->dst_y);
        }
        return at;
    }

    // Sends one pointer event from the picture to the plug-in and returns true in each case, since
    // the picture window has no other use for it.
    bool forward(PluginStretchStage& s, StagePicture& pic, const xcb_button_press_event_t& in, std::uint8_t kind)
    {
        // Undoes the picture's scale: in a picture of 1200 by 900 over a plug-in of 800 by 600,
        // the point (600, 450) becomes (400, 300). During a drag the pointer may be outside the
        // picture, and the same rule then gives points outside the stage.
        const QPoint onStage = mapRectPoint(QRect(QPoint(0, 0), pic.picture.size()),
                                            QRect(0, 0, s.pluginWidth, s.pluginHeight), QPoint(in.event_x, in.event_y));
        const QPoint origin = clientOrigin(s.stage).value_or(QPoint());
        // A left press keeps its moves and its release going to the window it
        // reached, as the server's own grab of a press would.
        if (m_pressTarget && kind != XCB_BUTTON_PRESS && isWindow(m_pressTarget)) {
            const xcb_window_t target = m_pressTarget;
            // Forgotten before the release is sent, so this event still reaches the pressed window
            // and the next one is looked up afresh. Releases of other buttons leave the hold in
            // place.
            if (kind == XCB_BUTTON_RELEASE && in.detail == 1)
                m_pressTarget = 0;
            const std::optional<QPoint> at = clientOrigin(target);
            if (at) {
                sendExact(target, origin + onStage, origin + onStage - *at, in, kind);
                return true;
            }
        }
        const xcb_window_t target = sendTo(s.stage, origin, onStage, in, kind);
        // Only the left button starts a hold. Wheel steps arrive as presses too and must not
        // redirect later moves.
        if (kind == XCB_BUTTON_PRESS && in.detail == 1)
            m_pressTarget = target;
        return true;
    }

    /** Sends the event to the deepest window under `point` (coordinates of `top`,
        whose origin on screen is `origin`); the window it went to. */
    xcb_window_t sendTo(xcb_window_t top, const QPoint& origin, const QPoint& point,
                        const xcb_button_press_event_t& in, std::uint8_t kind)
    {
        QPoint local = point;
        const xcb_window_t target = deepestChildAt(top, local);
        // Announced before the move is sent, so the plug-in window sees its enter event ahead of
        // the first motion in it.
        if (kind == XCB_MOTION_NOTIFY)
            noteHoverTarget(target, origin + point);
        sendExact(target, origin + point, local, in, kind);
        return target;
    }

    // Starts from a copy of the real event, which keeps its time, button and modifier state, and
    // replaces the windows and positions. Setting the type anew also clears a synthetic mark on
    // the incoming event.
    void sendExact(xcb_window_t target, const QPoint& onScreen, const QPoint& local,
                   const xcb_button_press_event_t& in, std::uint8_t kind)
    {
        xcb_button_press_event_t out = in;
        out.response_type = kind;
        out.event = target;
        out.child = XCB_NONE;
        out.root = m_root;
        out.root_x = std::int16_t(onScreen.x());
        out.root_y = std::int16_t(onScreen.y());
        out.event_x = std::int16_t(local.x());
        out.event_y = std::int16_t(local.y());
        std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        if (kind == XCB_BUTTON_RELEASE)
            mask = XCB_EVENT_MASK_BUTTON_RELEASE;
        else if (kind == XCB_MOTION_NOTIFY)
            mask = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION;
        char bytes[32] {};
        static_assert(sizeof out == 32);
        std::memcpy(bytes, &out, sizeof out);
        xcb_send_event(m_c, 1, target, mask, bytes);
        xcb_flush(m_c);
    }

    /** The window and every window in it were made on this connection. */
    bool ownTree(xcb_window_t w, int depth = 0)
    {
        // A client's ids all share its base outside the mask bits. With base 0x4600000 and mask
        // 0x1fffff, the id 0x4600123 is one of ours and 0x4800123 is not. Nesting beyond 16 levels
        // counts as foreign, which only leads `watchHeldWindow` to try a grab.
        if ((w & ~m_idMask) != m_idBase || depth > 16)
            return false;
        Freed tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* kids = xcb_query_tree_children(tree.p);
        for (int i = 0, n = xcb_query_tree_children_length(tree.p); i < n; ++i)
            if (!ownTree(kids[i], depth + 1))
                return false;
        return true;
    }

    /** `takeOver`: Qt's own grab of the press that started this is let go first. */
    bool grab(bool takeOver)
    {
        const std::uint16_t mask = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_LEAVE_WINDOW;
        const auto attempt = [&] {
            // The grab is taken on the root with owner events off, so each pointer event comes
            // addressed to the root with root coordinates, whichever window lies beneath. The
            // asynchronous modes keep the pointer and keyboard running for everyone. A missing
            // reply becomes -1, which is no grab status.
            Freed r(xcb_grab_pointer_reply(m_c,
                                           xcb_grab_pointer(m_c, 0, m_root, mask, XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                            XCB_CURRENT_TIME),
                                           nullptr));
            return r ? int(r->status) : -1;
        };
        int status = attempt();
        if (takeOver && status == XCB_GRAB_STATUS_ALREADY_GRABBED) {
            // Qt's grab of the press (an input-extension grab, which a core grab
            // cannot take over) goes first.
            for (QWindow* q : QGuiApplication::topLevelWindows())
                if (q->handle() && q->isVisible())
                    q->setMouseGrabEnabled(false);
            status = attempt();
        }
        m_grabbed = status == XCB_GRAB_STATUS_SUCCESS;
        return m_grabbed;
    }

    void ungrab()
    {
        // An ungrab request ends whatever core grab this connection has, so it is sent only for a
        // grab taken here and not for one of Qt's.
        if (!m_grabbed)
            return;
        m_grabbed = false;
        xcb_ungrab_pointer(m_c, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }

    // Borrowed from Qt, which opens and closes it; every request here shares it with Qt's own.
    xcb_connection_t* m_c;
    xcb_window_t m_root;
    bool m_available = false;
    bool m_res = false;
    bool m_filterInstalled = false;
    bool m_rootWatched = false;
    // Owns its entries. Among them may be emptied ones, but only until the next `dropReleased`.
    QList<PopupMirror*> m_mirrors;
    std::uint8_t m_damageEvent = 0;
    xcb_render_query_pict_formats_reply_t* m_formats = nullptr;
    QHash<PluginStretchStage*, StagePicture*> m_pictures;
    PointerHookFilter m_hookFilter;
    bool m_hooksInstalled = false;
    bool m_inHook = false;
    std::uint32_t m_idBase = 0;
    std::uint32_t m_idMask = 0;
    bool m_grabbed = false;
    // The window for which the grab stands in while its moves are held; 0 under any other grab and
    // without one.
    xcb_window_t m_grabFor = 0;
    // The plug-in window that took the last left press on a picture, until its release or the end
    // of its stage.
    xcb_window_t m_pressTarget = 0;
};

bool PointerHookFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    return type == "xcb_generic_event_t" && message &&
           m_platform.hookEvent(static_cast<xcb_generic_event_t*>(message));
}

} // namespace

// Null when the application does not run on xcb, since Qt then offers no X11 interface. The root
// is that of the connection's first screen.
StretchPlatform* makeX11StretchPlatform()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return nullptr;
    return new X11StretchPlatform(c, screen->root); // lives for the run
}

} // namespace pluginui
