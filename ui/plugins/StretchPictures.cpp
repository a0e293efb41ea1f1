/*
 * Reads windows' pixels, tests stacking and injects pointer input, and leaves a hidden window's
 * picture to the fly-away animation. The X11 requests run on Qt's own xcb connection, and the
 * functions using it return null or false, or do nothing, when there is none. Server replies
 * belong to the caller and are released with std::free once their fields are copied out. Screen
 * and widget grabs go through Qt instead. The one state shared with other code is the fly
 * registry, and a window's picture must be taken before the window is hidden.
 */
#include "ui/plugins/StretchPictures.h"

#include "ui/plugins/WindowFly.h"
#include "ui/theme/UiPrefs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pluginui {

namespace {

// Null before the application object exists or when Qt runs on a platform other than X11, so
// callers test it before any request. The connection stays Qt's and must not be closed here.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The root of the first screen the server lists, or 0 when it lists none.
xcb_window_t rootOf(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

/** The window's child of the root (its frame, or itself without a window manager). */
xcb_window_t topOf(xcb_connection_t* c, xcb_window_t w, xcb_window_t root)
{
    // Goes up one parent per turn until that parent is the root. Starting at the root itself gives
    // parent 0 and so the result 0. The limit of 64 bounds the round trips, since each level waits
    // for a reply.
    for (int i = 0; i < 64 && w; ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

/** The root-window device pixel of the point (x, y) of the widget's top-level window. */
std::pair<std::int16_t, std::int16_t> devicePointOf(const QWidget* widget, double x, double y)
{
    const QWidget* top = widget->window();
    const double dpr = top->devicePixelRatioF() > 0 ? top->devicePixelRatioF() : 1.0;
    const QPointF global = QPointF(top->mapToGlobal(QPoint(0, 0))) + QPointF(x, y);
    // Logical to device pixels: at a ratio of 1.5 the global point (110.4, 50) becomes (166, 75).
    // Protocol coordinates are 16 bits wide, hence the casts.
    return {std::int16_t(std::lround(global.x() * dpr)), std::int16_t(std::lround(global.y() * dpr))};
}

} // namespace

bool pictureHasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    // An 800 pixel width is sampled every 50 columns, one below 32 in every column. The step is at
    // least 1, as a step of 0 would never end the loops.
    const int sx = image.width() / 16 >= 2 ? image.width() / 16 : 1;
    const int sy = image.height() / 16 >= 2 ? image.height() / 16 : 1;
    // The mask drops the alpha byte, so opaque black counts as empty.
    for (int y = 0; y < image.height(); y += sy)
        for (int x = 0; x < image.width(); x += sx)
            if (image.pixel(x, y) & 0x00ffffffu)
                return true;
    return false;
}

QImage pageWindowPicture(std::uint32_t window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return {};
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return {};
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    xcb_window_t child = 0;
    // The server lists children from bottom to top, so counting down meets the topmost first.
    // Input-only windows have no pixels to read.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !child; --i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            child = kids[i];
        std::free(a);
    }
    std::free(tree);
    if (!child)
        return {};
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr);
    if (!g)
        return {};
    const int w = g->width;
    const int h = g->height;
    const int depth = g->depth;
    std::free(g);
    // The code below reads four bytes per pixel, which is why other depths are refused. The size
    // limit also keeps w * h * 4 within an int: at most 268435456.
    if (w < 1 || h < 1 || w > 8192 || h > 8192 || (depth != 24 && depth != 32))
        return {};
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, child, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u), nullptr);
    if (!img)
        return {};
    QImage out;
    // QImage only borrows this buffer, so the length is checked before it is read and copy() makes
    // the pixels its own before the reply is freed.
    if (xcb_get_image_data_length(img) >= w * h * 4) {
        out = QImage(xcb_get_image_data(img), w, h, w * 4, QImage::Format_RGB32).copy();
    }
    std::free(img);
    return pictureHasContent(out) ? out : QImage();
}

QImage rootWindowScreenGrab(const QWidget* widget)
{
    if (!widget)
        return {};
    const QWidget* top = widget->window();
    const QRect r = top->frameGeometry();
    QScreen* s = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (r.isEmpty() || !s)
        return {};
    // grabWindow counts from the screen's corner: a frame at x = 2000 on a screen starting at 1920
    // is asked for at 80.
    const QRect g = s->geometry();
    return s->grabWindow(0, r.x() - g.x(), r.y() - g.y(), r.width(), r.height()).toImage();
}

bool sendSyntheticMouse(const QWidget* widget, double x, double y, int kind)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return false;
    const auto [px, py] = devicePointOf(widget, x, y);
    const xcb_window_t root = rootOf(c);
    // A null result of the check means the server reported no error. The move goes first because
    // the button event below takes effect wherever the pointer is.
    bool ok = !xcb_request_check(c, xcb_test_fake_input_checked(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, px,
                                                                  py, 0));
    // `ok` stands last so that the button is sent even after a failed move, while both must
    // succeed for true.
    if (kind == 0 || kind == 2)
        ok = !xcb_request_check(c, xcb_test_fake_input_checked(c, kind == 0 ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                                                               XCB_CURRENT_TIME, root, 0, 0, 0)) &&
             ok;
    xcb_flush(c);
    return ok;
}

bool windowOnTopAt(const QWidget* widget, double x, double y)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return false;
    const auto [px, py] = devicePointOf(widget, x, y);
    const xcb_window_t root = rootOf(c);
    // Root to root leaves the point as it is; what is wanted is the reply's child, the root's
    // child under the point, 0 over the bare root.
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, root, px, py), nullptr);
    if (!t)
        return false;
    const xcb_window_t under = t->child;
    std::free(t);
    if (!under)
        return false;
    // Under a window manager the child found is a frame, so topOf() is compared and not the
    // window's own id. Windows without a handle are passed over first, since winId() would create
    // a native one.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->isVisible() && topOf(c, xcb_window_t(w->winId()), root) == under)
            return true;
    return false;
}

void setWindowTopmost(QWidget* widget, bool on)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return;
    QWidget* top = widget->window();
    const xcb_window_t root = rootOf(c);
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                                                           nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(top->winId());
    e.type = atom("_NET_WM_STATE");
    e.data.data32[0] = on ? 1 : 0;
    e.data.data32[1] = atom("_NET_WM_STATE_ABOVE");
    e.data.data32[3] = 1;
    // A window manager listens on the root with these masks; a mapped window's state is changed by
    // asking it, not by writing the property.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    // Raises the frame at once besides the request. Turning the state off does not lower it.
    if (on) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        const xcb_window_t frame = topOf(c, xcb_window_t(top->winId()), root);
        if (frame)
            xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(c);
}

QPixmap captureWindowPicture(QWidget* widget)
{
    if (!widget || widget->isHidden())
        return {};
    const QPixmap picture = widget->window()->grab();
    const QImage image = picture.toImage();
    if (image.isNull())
        return {};
    // Blank test: an 8 x 8 grid over the middle half.
    const int w = image.width();
    const int h = image.height();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // At a width of 800 the columns are 200 to 550 in steps of 50. The OR is never below
            // the brightest channel: (4, 3, 0) gives 7 and counts as drawn, (6, 4, 2) gives 6 and
            // does not.
            const QRgb c = image.pixel(j * w / 16 + w / 4, i * h / 16 + h / 4);
            if ((qRed(c) | qGreen(c) | qBlue(c)) > 6)
                return picture;
        }
    return {};
}

void hideWithFlyAway(QWidget* widget, int key)
{
    if (!widget)
        return;
    if (!uiprefs::current().animatePanels || widget->isHidden()) {
        widget->hide();
        return;
    }
    const QRect frame = widget->frameGeometry();
    QList<windowanim::Fly*> over;
    auto& registry = windowanim::flyRegistry();
    for (auto it = registry.cbegin(); it != registry.cend(); ++it)
        if (it.key() != widget && it->fly && it->fly->isVisible() && it->fly->geometry().intersects(frame))
            over << it->fly.data();
    // A screen grab would also catch the pictures flying over the frame, so in that case the
    // widget draws itself. With nothing over it, or when that picture is blank, the screen is
    // read.
    QPixmap picture = over.isEmpty() ? QPixmap() : captureWindowPicture(widget);
    if (picture.isNull())
        if (QScreen* s = widget->screen()) {
            const QRect g = s->geometry();
            picture = s->grabWindow(0, frame.x() - g.x(), frame.y() - g.y(), frame.width(), frame.height());
        }
    // Without a picture there is nothing to fade, but the entry still keeps the key.
    if (picture.isNull()) {
        windowanim::recordFlyEntry(widget, {widget, QPixmap(), key, nullptr});
        widget->hide();
        return;
    }
    windowanim::FlySpec spec;
    spec.rect = frame;
    spec.duration = 200;
    spec.picture = picture;
    spec.target = widget;
    auto* fly = new windowanim::Fly(std::move(spec));
    // Older pictures go back above the new one, as they lay over this window before.
    for (windowanim::Fly* f : over)
        f->raise();
    windowanim::recordFlyEntry(widget, {widget, picture, key, fly});
    widget->hide();
}

} // namespace pluginui
