// A native editor drawn as a scaled picture on a real X server: the stage
// window, what reaches the screen, and a click on the picture reaching the
// editor at its own coordinates.
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginWindowInputBlocker.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPictures.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchStatistics.h"

#include "plugins/vst3/Vst3Logs.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using pluginui::PluginStretchStage;

// The directory is made on each call, and mkpath also succeeds when it already exists, so a test
// can save to the returned path straight away. The file itself is not created here.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

using x11test::qtConnection;
using x11test::rootOf;

// Returns whether the condition came true within the bound, 10 seconds unless the caller says
// otherwise. Many conditions passed in do work themselves, such as reading an editor's events or
// fitting a window, so they must stand being run many times.
bool waitFor(const std::function<bool()>& done, int boundMs = 10000)
{
    return x11test::waitUntil(done, boundMs);
}

// Viewable means that the window and all its ancestors are mapped, so one check on a child also
// covers its page. A window that is already gone gives no reply and counts as not viewable;
// freeing the null reply does nothing.
bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// An override-redirect page at 200,200 (400 x 300) holding one child that takes pointer events; waits until shown.
std::pair<xcb_window_t, xcb_window_t> makePageWithChild(xcb_connection_t* c, QRect child, bool pageTakesPointer)
{
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION;
    const xcb_window_t page = xcb_generate_id(c);
    // X reads the values in the order of the mask's bits from low to high: background pixel,
    // override-redirect, event mask. When the page takes no pointer events the third bit is left
    // out and the server does not read the third value.
    const std::uint32_t pageValues[] = {0x303030, 1, mask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, page, rootOf(c), 200, 200, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | (pageTakesPointer ? XCB_CW_EVENT_MASK : 0),
                      pageValues);
    const xcb_window_t inner = xcb_generate_id(c);
    const std::uint32_t innerValues[] = {0x808080, mask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, inner, page, std::int16_t(child.x()), std::int16_t(child.y()),
                      std::uint16_t(child.width()), std::uint16_t(child.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, innerValues);
    // The child is mapped first but becomes viewable only once the page is mapped too, so the wait
    // below on the child covers both windows.
    xcb_map_window(c, inner);
    xcb_map_window(c, page);
    xcb_flush(c);
    // The outcome of the wait is not passed on, which is why the callers assert isViewable() on
    // the child themselves.
    waitFor([&] { return isViewable(c, inner); });
    return {page, inner};
}

// The two colours differ by 176 in red, 96 in green and 192 in blue. That is well beyond the 40
// per channel near() allows, so a sampled pixel cannot pass for both.
constexpr std::uint32_t kLight = 0x20a0e0;
constexpr std::uint32_t kDark = 0xd04020;

// Neighbouring cells alternate, with the light colour at the top left: cell (0, 0) is light, and
// (1, 0) and (0, 1) are dark. Drawing and checking both go through here, so they cannot drift
// apart.
std::uint32_t cellColour(int i, int j)
{
    return (i + j) % 2 ? kDark : kLight;
}

/** Another program's editor: its own connection, a 400 x 300 checkerboard of
    50 px cells kept by the server as the window's background, and the presses
    it is sent. */
struct ForeignEditor
{
    // Events selected on this connection arrive here and not on Qt's, so presses show up only
    // after poll() has read them.
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    QList<QPoint> presses;

    explicit ForeignEditor(std::uint32_t parent)
    {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // The board takes the root's depth because a background pixmap must have the depth of the
        // window that uses it. Eight by six cells of 50 px fill its 400 x 300 exactly.
        const xcb_pixmap_t board = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, board, screen->root, 400, 300);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, board, 0, nullptr);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j) {
                const std::uint32_t colour = cellColour(i, j);
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
                const xcb_rectangle_t r {std::int16_t(i * 50), std::int16_t(j * 50), 50, 50};
                xcb_poly_fill_rectangle(c, board, gc, 1, &r);
            }
        xcb_free_gc(c, gc);
        window = xcb_generate_id(c);
        // The pixmap comes before the event mask because the server takes the values in the order
        // of the mask's bits. With a pixmap as background the server paints the window itself, so
        // nothing here has to answer expose events.
        const std::uint32_t values[] = {board, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        // Freeing the id here is allowed: the server keeps the pixels for as long as the window
        // uses them as its background.
        xcb_free_pixmap(c, board);
        xcb_map_window(c, window);
        // Requests wait in the connection's buffer until flushed. Without this the window might
        // not exist on the server while a test waits for it.
        xcb_flush(c);
    }
    // Closing the connection makes the server destroy the windows created through it, so the
    // editor and its popups need no calls of their own to go away.
    ~ForeignEditor() { xcb_disconnect(c); }

    /** A menu-like popup: override-redirect, on the root, one colour. */
    xcb_window_t openPopup(const QRect& at, std::uint32_t colour)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t popup = xcb_generate_id(c);
        // The 1 is override-redirect, which keeps a window manager from moving or framing the
        // popup. It therefore stays a direct child of the root at exactly the place asked for.
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, popup, screen->root, std::int16_t(at.x()), std::int16_t(at.y()),
                          std::uint16_t(at.width()), std::uint16_t(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        // WM_CLASS is two zero-terminated strings, instance then class. The array's size includes
        // the last zero, giving 8 + 1 + 8 + 1 = 18 bytes. The first test looks for the second
        // string, FakeMenu, in the log.
        static const char cls[] = "fakemenu\0FakeMenu";
        // The class is set before the window is mapped, so whoever looks at the popup as it
        // appears can already read it.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, popup, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
        xcb_map_window(c, popup);
        xcb_flush(c);
        return popup;
    }

    // Takes what has arrived without blocking, so callers repeat it inside waitFor(). The 0x7f
    // mask drops the bit that marks events sent by another client, so a press passed on by a
    // program counts like one from the server. Positions are relative to the editor's window, and
    // each event has to be freed here.
    void poll()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                presses << QPoint(b->event_x, b->event_y);
            }
            std::free(e);
        }
    }
};

// Gives the instance name, the part before the first zero byte. The limit of 64 counts units of
// four bytes, so up to 256 bytes are read. A window that has gone or has no such property gives an
// empty string, which matches no class looked for here.
QString wmClass(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (!r)
        return {};
    const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return QString::fromLatin1(bytes.left(bytes.indexOf('\0')));
}

/** The root's children of a class with their geometry. */
QList<QRect> windowsOfClass(xcb_connection_t* c, const QString& cls)
{
    QList<QRect> out;
    // The query lists direct children of the root only, so this finds top-level windows that no
    // window manager has put inside a frame.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr);
    if (!tree)
        return out;
    // The ids lie inside the reply, so the tree must not be freed before the loop is done.
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n; ++i) {
        if (wmClass(c, kids[i]) != cls)
            continue;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        // Unmapped windows are left out, so an empty result means hidden as well as destroyed. A
        // window may also vanish between the requests; its replies are then null and it is
        // skipped.
        const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(a);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
        if (g && mapped)
            out << QRect(g->x, g->y, g->width, g->height);
        std::free(g);
    }
    std::free(tree);
    return out;
}

// Copies a rectangle of the screen as it is at this moment. If the server refuses the request, for
// example because the rectangle leaves the root, the result is a null image, so callers that go on
// to read pixels by position must check the size first.
QImage rootGrab(xcb_connection_t* c, const QRect& r)
{
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootOf(c), std::int16_t(r.x()), std::int16_t(r.y()),
                      std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u),
        nullptr);
    if (!img)
        return {};
    // This image only borrows the reply's memory, read as four bytes to a pixel with no padding
    // between rows. The deep copy has to be taken before the reply is freed.
    QImage out(xcb_get_image_data(img), r.width(), r.height(), QImage::Format_RGB32);
    QImage copy = out.copy();
    std::free(img);
    return copy;
}

// Allows each channel to be off by less than 40, which leaves room for the blending that scaling
// causes. Red of kLight is 32, so anything from 0 to 71 passes.
bool near(QRgb a, std::uint32_t b)
{
    return std::abs(qRed(a) - int((b >> 16) & 0xff)) < 40 && std::abs(qGreen(a) - int((b >> 8) & 0xff)) < 40 &&
           std::abs(qBlue(a) - int(b & 0xff)) < 40;
}

// Injects input through the XTEST extension, so the server treats it like a real device. For a
// motion the detail 0 means absolute coordinates; for buttons it is the button number. The
// position counts for motions only, so a press lands wherever the pointer already is.
void fake(xcb_connection_t* c, std::uint8_t type, std::uint8_t detail, QPoint at)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, rootOf(c), std::int16_t(at.x()), std::int16_t(at.y()), 0);
    xcb_flush(c);
}

/** A left click at a screen point: the pointer moves there, presses and lets go. */
void fakeClick(xcb_connection_t* c, QPoint at)
{
    // The move has to come first, because it alone decides where the press and release land.
    fake(c, XCB_MOTION_NOTIFY, 0, at);
    fake(c, XCB_BUTTON_PRESS, 1, at);
    fake(c, XCB_BUTTON_RELEASE, 1, at);
}

// Runs one staged editor through its whole life without a controller: drawn at 1.5, clicked,
// blocked, given a popup and put back. The steps build on each other. The picture's rectangle is
// read once and used for the later positions, so the window must stay where it is until the scale
// changes back.
TEST(PluginStretchX11, AStagedEditorIsDrawnScaledAndTakesClicksAtItsOwnPoints)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(pluginui::dwmThumbnailsAvailable());
    // The switch belongs to the process and not to a window, and tests in this program leave it in
    // different states, so it is set here instead of being taken as found.
    pluginui::setStretchExperiment(true);

    PluginContainerWindow w;
    QWidget* page = w.addTab(5, QStringLiteral("Fake"), false, nullptr, false);
    ASSERT_NE(page, nullptr);
    w.move(40, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Asking for the id makes Qt create a native window for the page, which the other connection
    // needs as a parent.
    const auto pageWindow = std::uint32_t(page->winId());
    ForeignEditor editor(pageWindow);
    // The editor's requests travel on a different connection, so the server may not have handled
    // them when this one asks. The size is applied only once the child is really there.
    ASSERT_TRUE(waitFor([&] { return pluginui::stretchPlatform().hasChildWindow(pageWindow); }));

    w.applyEditorSize(5, {400, 300}, true, 1.5, false, false, false, false);
    PluginStretchStage* stage = w.tabList()[0].stage;
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(w.stretchModeName(5), QStringLiteral("picture"));
    EXPECT_FALSE(pluginui::stretchPlatform().pageHasForeignChild(pageWindow)); // this program's own connection
    // Until the animation has ended the rectangle may still be changing, and before the picture is
    // shown there is none. Both are waited for because positions below are measured from it.
    ASSERT_TRUE(waitFor([&] {
        return !w.resizeAnimationBusy() && PluginStretchStage::pictureRectOnScreen(stage).has_value();
    }));
    const QRect picture = *PluginStretchStage::pictureRectOnScreen(stage);
    EXPECT_EQ(picture.size(), QSize(600, 450));

    // The stage: an override-redirect window of its own class, holding the page.
    EXPECT_EQ(wmClass(c, stage->stage), QStringLiteral("MorvellanPluginStretchStage"));
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, stage->stage), nullptr);
    ASSERT_NE(attrs, nullptr);
    EXPECT_TRUE(attrs->override_redirect);
    std::free(attrs);
    // The page itself has moved, not just its picture: its parent on the server is now the stage
    // instead of the container window.
    EXPECT_EQ(pluginui::stretchPlatform().parentOf(pageWindow), stage->stage);

    // What the screen shows is the checkerboard at 1.5: 75 px cells.
    QImage grab;
    // Grabs afresh on each try, since the picture may reach the screen late. The size check keeps
    // a null grab from being read by position. Samples are taken at cell centres, away from the
    // edges that scaling blends: cell (7, 5) is read at 562, 412, inside 600 x 450.
    const auto matches = [&] {
        grab = rootGrab(c, picture);
        if (grab.size() != picture.size())
            return false;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j)
                if (!near(grab.pixel(75 * i + 37, 75 * j + 37), cellColour(i, j)))
                    return false;
        return true;
    };
    EXPECT_TRUE(waitFor(matches, 5000));
    EXPECT_TRUE(grab.save(artefact(QStringLiteral("stretch-picture-150.png"))));

    // A click at (300, 225) of the picture reaches the editor at (200, 150).
    const QPoint at = picture.topLeft() + QPoint(300, 225);
    // Dividing by the scale gives the editor's own point: 300 / 1.5 = 200 and 225 / 1.5 = 150.
    fakeClick(c, at);
    EXPECT_TRUE(waitFor([&] {
        editor.poll();
        return !editor.presses.isEmpty();
    }));
    EXPECT_EQ(editor.presses.value(0), QPoint(200, 150));

    // While plug-ins are restored a click on the picture reaches nothing; afterwards it does.
    bool restoring = true;
    // The predicate refers to a local variable, so it must be replaced before the test returns;
    // the installOnce(nullptr) below does that.
    PluginWindowInputBlocker::installOnce([&] { return restoring; });
    // This point would be (300, 50) in the editor, while the later click that is let through gives
    // (100, 50). If the blocked press got through after all, its position would tell the two
    // apart.
    const QPoint blocked = picture.topLeft() + QPoint(450, 75);
    // Tells the test when the blocked click has come through the event queue. If the flag were
    // cleared before that, the click might be handled with blocking already off.
    struct ReleaseCounter : QAbstractNativeEventFilter
    {
        std::uint32_t window = 0;
        int releases = 0;
        bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
        {
            auto* e = static_cast<xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) == XCB_BUTTON_RELEASE &&
                reinterpret_cast<xcb_button_release_event_t*>(e)->event == window)
                ++releases;
            // False passes the event on, so counting does not change how the click is handled.
            return false;
        }
    } counter;
    counter.window = stage->thumbnail;
    qApp->installNativeEventFilter(&counter); // runs before the stage's own filter
    fakeClick(c, blocked);
    EXPECT_TRUE(waitFor([&] { return counter.releases >= 1; }));
    qApp->removeNativeEventFilter(&counter);
    restoring = false;
    const QPoint open = picture.topLeft() + QPoint(150, 75);
    fakeClick(c, open);
    EXPECT_TRUE(waitFor([&] {
        editor.poll();
        return editor.presses.size() >= 2;
    }));
    // Comparing the whole rest of the list, not just its second entry, also proves that one
    // further press arrived and no more.
    EXPECT_EQ(editor.presses.mid(1), QList<QPoint> {QPoint(100, 50)}); // the blocked one never arrived
    PluginWindowInputBlocker::installOnce(nullptr);

    // A popup of the editor is shown through a mirror 1.5 times its size, at the matching place.
    const QPoint stageOrigin = pluginui::stretchPlatform().clientOrigin(stage->stage).value_or(QPoint());
    constexpr std::uint32_t kGreen = 0x30c050;
    // The popup sits 40, 60 from the stage's origin at the editor's own size. Times 1.5, the
    // mirror is expected 60, 90 from the picture's corner, and 100 x 50 becomes 150 x 75.
    const xcb_window_t popup = editor.openPopup(QRect(stageOrigin + QPoint(40, 60), QSize(100, 50)), kGreen);
    const QString mirrorClass = QStringLiteral("MorvellanPluginPopupMirror");
    ASSERT_TRUE(waitFor([&] { return !windowsOfClass(c, mirrorClass).isEmpty(); }));
    const QRect mirror = windowsOfClass(c, mirrorClass).value(0);
    EXPECT_EQ(mirror, QRect(picture.topLeft() + QPoint(60, 90), QSize(150, 75)));
    EXPECT_TRUE(waitFor([&] { return near(rootGrab(c, mirror).pixel(75, 37), kGreen); }, 5000));
    xcb_unmap_window(editor.c, popup);
    // Each connection has its own buffer, so the unmap has to be flushed on the editor's
    // connection. Flushing Qt's would not send it.
    xcb_flush(editor.c);
    EXPECT_TRUE(waitFor([&] { return windowsOfClass(c, mirrorClass).isEmpty(); }));

    // Back to its own size: the page returns to the window.
    w.setEditorScale(1.0);
    // The stage is not given up at once when the scale returns to 1.0, so the checks that nothing
    // is left have to wait for this.
    EXPECT_TRUE(waitFor([&] { return w.tabList()[0].stage == nullptr; })) << "given back when the ghost has faded";
    EXPECT_TRUE(pluginui::stretchStages().isEmpty());
    EXPECT_EQ(pluginui::stretchPlatform().parentOf(pageWindow), std::uint32_t(w.winId()));

    QFile log(QString::fromStdString(vst3host::stretchLogPath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const char* line : {"begin: plug-in 400x300", "shown at 600x450", "popup follows the picture: FakeMenu", "end"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

// Unlike the first test, nothing here applies a size or scale by hand. The controller has to find
// the child window, its 400 x 300 size and the saved 1.25 by itself through
// refitStretchedEditors().
TEST(PluginStretchX11, TheControllerStretchesAtTheRememberedScaleAndStopsWithTheSwitch)
{
    pluginui::setStretchExperiment(true);
    PluginController controller;
    PluginContainerWindow* w = controller.containerWindowForTrack(-1);
    ASSERT_NE(w, nullptr);
    pluginui::editorPluginPaths()[7] = QStringLiteral("/tmp/fake-editor.so");
    pluginui::saveEditorScale(7, 1.25);
    QWidget* page = w->addTab(7, QStringLiteral("Fake"), false, nullptr, false);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ForeignEditor editor(std::uint32_t(page->winId()));
    // The refit is part of the condition because the editor's window appears on the server at some
    // later moment; a single call could come too early and find nothing to stretch.
    ASSERT_TRUE(waitFor([&] {
        controller.refitStretchedEditors();
        return w->tabList()[0].stage != nullptr;
    }));
    EXPECT_DOUBLE_EQ(w->editorScale(7), 1.25);
    // The recorded size stays the editor's own. It does not become 500 x 375, which is what 1.25
    // makes of it on screen.
    EXPECT_EQ(w->tabEditorSize(7), QSize(400, 300));
    EXPECT_EQ(w->stretchModeName(7), QStringLiteral("picture"));
    pluginui::setStretchExperiment(false);
    controller.refitStretchedEditors();
    // Checked without waiting: after the switch goes off, a single refit must already have removed
    // the stage. This is stricter than a return to scale 1.0, where the tests allow time for it.
    EXPECT_EQ(w->tabList()[0].stage, nullptr);
    EXPECT_EQ(w->stretchModeName(7), QStringLiteral("none"));
    w->closeTabForPlugin(7);
    // The test deletes the window itself, after closing its tab and while the controller still
    // exists.
    delete w;
}

} // namespace

namespace {

TEST(PluginStretchX11, WithoutStretchingTheWindowFollowsTheEditorsOwnSize)
{
    pluginui::setStretchExperiment(false);
    PluginController controller;
    PluginContainerWindow* w = controller.containerWindowForTrack(-1);
    ASSERT_NE(w, nullptr);
    pluginui::editorPluginPaths()[8] = QStringLiteral("/tmp/fake-editor-8.so");
    QWidget* page = w->addTab(8, QStringLiteral("Fake"), false, nullptr, false);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ForeignEditor editor(std::uint32_t(page->winId()));
    // Fitting is repeated until the child window has turned up. The window's height is the
    // editor's height plus chromeHeight(), so 300 px of editor need more than 300 px of window.
    ASSERT_TRUE(waitFor([&] {
        controller.fitEditorWindow(8);
        return w->size() == QSize(400, 300 + w->chromeHeight());
    })) << w->width() << "x" << w->height();
    EXPECT_EQ(w->minimumSize(), w->maximumSize()); // fixed at the editor's size
    EXPECT_EQ(w->stretchModeName(8), QStringLiteral("none"));

    // The editor resizes itself: the next fit follows it.
    const std::uint32_t size[] = {500, 360};
    // The editor changes its own window without telling the container. The new size can therefore
    // be learnt only by looking at the window again, which each further fit does.
    xcb_configure_window(editor.c, editor.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(editor.c);
    EXPECT_TRUE(waitFor([&] {
        controller.fitEditorWindow(8);
        return w->size() == QSize(500, 360 + w->chromeHeight());
    })) << w->width() << "x" << w->height();

    // Only the current tab is fitted.
    w->addTab(9, QStringLiteral("Other"), false, nullptr, false);
    // Taken after the second tab was added, so that any change the new tab itself makes to the
    // window does not count against the fit.
    const QSize before = w->size();
    controller.fitEditorWindow(8);
    EXPECT_EQ(w->size(), before);
    w->closeTabForPlugin(9);
    w->closeTabForPlugin(8);
    delete w;
}

} // namespace

namespace {

// Walks a table of what is known about an editor and checks the mode that follows. Knowledge is
// recorded under the plug-in's id before its tab is added, and each case closes its tab again, so
// the cases do not share a page.
TEST(PluginStretchX11, OwnCornerRulesDecideTheStretchMode)
{
    pluginui::setStretchExperiment(true);
    if (!pluginui::dwmThumbnailsAvailable())
        GTEST_SKIP() << "no composited pictures on this server";
    PluginController controller;
    PluginContainerWindow* w = controller.containerWindowForTrack(-1);
    ASSERT_NE(w, nullptr);
    // The process id makes the paths differ from run to run, so nothing kept under a path by an
    // earlier run can decide a case.
    const QString stem = QStringLiteral("/tmp/fake-corner-%1-").arg(QCoreApplication::applicationPid());
    struct Case
    {
        std::int32_t id;
        bool ignores;
        // A null point stands for no corner seen. For that reason a case cannot use 0, 0 as a real
        // corner.
        QPoint corner;
        bool onlyOwn;
        const char* mode;
    };
    // In-process ids that are not loaded: the host-size try always fails.
    const Case cases[] = {
        { 21, false, {}, false, "picture" },        // takes no host size, knows no corner
        { 22, true, {}, false, "own corner" },       // ignores the host's sizes: the grip presses its corner
        { 23, false, { 5, 6 }, false, "native" },    // a corner seen but host-sized
        { 24, true, { 4, 4 }, true, "own corner only" },
    };
    for (const Case& c : cases) {
        pluginui::editorPluginPaths()[c.id] = stem + QString::number(c.id) + QStringLiteral(".so");
        if (c.ignores)
            pluginui::markIgnoresHostResize(c.id);
        if (!c.corner.isNull())
            pluginui::rememberOwnResizeCorner(c.id, c.corner);
        if (c.onlyOwn)
            pluginui::markOwnCornerOnly(c.id);
        QWidget* page = w->addTab(c.id, QStringLiteral("Fake"), false, nullptr, false);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ForeignEditor editor(std::uint32_t(page->winId()));
        // The mode is read only after the editor's size has been found, since until then the fit
        // may have had no window to work with.
        EXPECT_TRUE(waitFor([&] {
            controller.fitEditorWindow(c.id);
            return w->tabEditorSize(c.id) == QSize(400, 300);
        })) << c.id;
        EXPECT_EQ(w->stretchModeName(c.id), QString::fromLatin1(c.mode)) << c.id;
        const PluginContainerWindow::TabEntry& tab = w->tabList()[w->indexOfPlugin(c.id)];
        // Either fact is enough. Case 22 has no remembered point but ignores host sizes, so it
        // counts as seen; case 23 counts because of its point 5, 6; case 21 has neither.
        EXPECT_EQ(tab.ownCornerSeen, c.ignores || !c.corner.isNull()) << c.id;
        EXPECT_EQ(tab.modulePath, controller.modulePath(c.id)) << c.id;
        // Cases 23 and 24 alone carry a point, and it must reach the tab unchanged as the grip's
        // inset.
        if (!c.corner.isNull()) {
            EXPECT_TRUE(tab.grabInsetKnown);
            EXPECT_EQ(QPoint(tab.grabInsetX, tab.grabInsetY), c.corner);
        }
        w->closeTabForPlugin(c.id);
    }
    pluginui::setStretchExperiment(false);
    delete w;
}

} // namespace

namespace {

// Exercises the measuring helpers one after another on a single staged editor. The order matters:
// the clicks need the scale still at 1.5, and the drag comes last because it changes the scale.
TEST(PluginStretchX11, TheCheckMeasuresAPictureItsDragsAndClicks)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    pluginui::setStretchExperiment(true);
    PluginContainerWindow w;
    QWidget* page = w.addTab(15, QStringLiteral("Fake"), false, nullptr, false);
    w.move(60, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto pageWindow = std::uint32_t(page->winId());
    ForeignEditor editor(pageWindow);
    ASSERT_TRUE(waitFor([&] { return pluginui::stretchPlatform().hasChildWindow(pageWindow); }));
    // The page's plug-in window pictured from the server: the checkerboard at its own size.
    QImage own;
    // A picture may be missing or not yet painted at first, so the wait also asks for the light
    // colour at the centre of cell (0, 0).
    ASSERT_TRUE(waitFor([&] {
        own = pluginui::pageWindowPicture(pageWindow);
        return !own.isNull() && near(own.pixel(25, 25), kLight);
    }));
    EXPECT_EQ(own.size(), QSize(400, 300));
    // Point 75, 25 is the centre of the next cell to the right, which is dark. Seeing both colours
    // shows that the picture holds the board and not one flat fill.
    EXPECT_TRUE(near(own.pixel(75, 25), kDark));

    w.applyEditorSize(15, {400, 300}, true, 1.5, false, false, false, false);
    // The stage is tested for null before it is handed on; the order of the conditions matters.
    ASSERT_TRUE(waitFor([&] {
        return !w.resizeAnimationBusy() && w.tabList()[0].stage &&
               PluginStretchStage::pictureRectOnScreen(w.tabList()[0].stage).has_value();
    }));
    // The natural size stays 400x300 while the area is what the screen gives it, 600x450 at 1.5.
    const QJsonObject state = pluginui::windowState(&w, 15);
    EXPECT_EQ(state.value("mode").toString(), QStringLiteral("picture"));
    EXPECT_EQ(state.value("natural").toString(), QStringLiteral("400x300"));
    EXPECT_DOUBLE_EQ(state.value("scale").toDouble(), 1.5);
    EXPECT_EQ(state.value("area").toString(), QStringLiteral("600x450"));
    EXPECT_TRUE(state.value("stretched").toBool());
    EXPECT_FALSE(state.value("animating").toBool());
    // Id 99 has no tab. Its size then reads -1x-1, the value of a default QSize, and its mode
    // reads none, so asking about an unknown plug-in is allowed.
    const QJsonObject none = pluginui::windowState(&w, 99);
    EXPECT_EQ(none.value("natural").toString(), QStringLiteral("-1x-1"));
    EXPECT_EQ(none.value("mode").toString(), QStringLiteral("none"));
    EXPECT_FALSE(none.value("stretched").toBool());

    // Probe points land on the editor at its own points, through the picture.
    const QJsonObject hits = pluginui::probeHits(&w, 15);
    for (const QJsonValue& p : hits.value("points").toArray())
        EXPECT_TRUE(p.toObject().value("hitsPlugin").toBool()) << p.toObject().value("at").toString().toStdString();
    EXPECT_LE(hits.value("worstErrorPoints").toDouble(), 1.5);

    pluginui::StretchCheckRun run;
    run.folder = artefact(QStringLiteral("stretch-check"));
    QDir().mkpath(run.folder);
    // Pauses go through this hook, and qWait keeps the event loop running meanwhile, so windows
    // and pictures can still update during them.
    run.wait = [](int ms) { QTest::qWait(ms); };
    const QString shot = pluginui::takeShot(run, &w, QStringLiteral("p1_Fake_1_menu150"));
    EXPECT_TRUE(shot.endsWith(QStringLiteral("p1_Fake_1_menu150.png")));
    EXPECT_EQ(QImage(shot).size(), w.frameGeometry().size());

    // Scripted clicks at the editor's own points, one entry of three numbers skipped.
    qputenv("MORVELLAN_STRETCH_CLICKS", "200,150;1,2,3");
    const QJsonArray clicks = pluginui::runScriptedClicks(run, &w, 15, QStringLiteral("p1_Fake_1_click"));
    // The variable belongs to the whole process, so it is removed before the first assertion that
    // could leave the test early.
    qunsetenv("MORVELLAN_STRETCH_CLICKS");
    ASSERT_EQ(clicks.size(), 1);
    const QRect area = w.editorArea();
    // The position is recorded in window coordinates: the editor's 200, 150 times 1.5 is 300, 225,
    // added to the area's top left corner.
    EXPECT_EQ(clicks[0].toObject().value("window").toString(),
              QStringLiteral("%1,%2").arg(area.left() + 300).arg(area.top() + 225));
    EXPECT_TRUE(clicks[0].toObject().value("shot").toString().endsWith(QStringLiteral("p1_Fake_1_click1.png")));
    EXPECT_TRUE(waitFor([&] {
        editor.poll();
        return !editor.presses.isEmpty();
    }));
    EXPECT_EQ(editor.presses.value(0), QPoint(200, 150));

    // A native drag of the grip toward the editor draws it smaller; the half-way picture and the timing.
    const QPoint grip = w.stretchGrip()->mapTo(&w, w.stretchGrip()->rect().center());
    // Drags by a sixth of the area toward the top left, so 600 x 450 gives -100, -75, in 24 moves.
    // The same 24 must come back in the timing.
    const QString mid = pluginui::timedDrag(run, &w, grip, QPoint(area.width() / -6, area.height() / -6), 24,
                                            QStringLiteral("p1_Fake_2_drag_mid"));
    EXPECT_TRUE(mid.endsWith(QStringLiteral("p1_Fake_2_drag_mid.png")));
    EXPECT_EQ(run.timing.value("moves").toInt(), 24);
    EXPECT_GT(run.timing.value("moveGapMeanMs").toDouble(), 0.0);
    EXPECT_LT(w.editorScale(15), 1.5);
    // A drag left active would mean that its release was not handled.
    EXPECT_FALSE(w.edgeDragActive);
    // Going back to 1.0 and waiting lets the stage go before the window is destroyed at the end of
    // the test.
    w.setEditorScale(1.0);
    EXPECT_TRUE(waitFor([&] { return w.tabList()[0].stage == nullptr; }));
}

// With no plug-ins to visit, the run must still write its report and return the same content. The
// switch is off beforehand and has to be off again afterwards.
TEST(PluginStretchX11, AStretchCheckOfNoPluginsStillReportsAndPutsTheSwitchBack)
{
    pluginui::setStretchExperiment(false);
    PluginController controller;
    const QString folder = artefact(QStringLiteral("stretch-check-empty"));
    // An old report is removed first, so the file read below can only come from this run.
    QFile::remove(folder + QStringLiteral("/stretch_check.json"));
    const QJsonObject report = controller.runStretchCheck(folder, {}, [](int ms) { QTest::qWait(ms); });
    EXPECT_TRUE(report.value("supported").toBool());
    EXPECT_TRUE(report.value("plugins").toArray().isEmpty());
    EXPECT_FALSE(pluginui::stretchExperimentEnabled());
    QFile file(folder + QStringLiteral("/stretch_check.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(), report);
}

} // namespace

namespace {

// Opens the log anew on each call and returns all of it so far, or an empty string if it cannot be
// opened. Tests keep the text from before a step and look only at what follows that length, so
// lines from earlier tests do not count.
QString stretchLog()
{
    QFile f(QString::fromStdString(vst3host::stretchLogPath()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/** The pointer events of a set of windows as this program's connection hands them out. */
struct PointerRecorder : QAbstractNativeEventFilter
{
    struct Seen
    {
        std::uint8_t kind;
        // True for an event sent by a client, which has the top bit of its type set; false for one
        // the server made from the pointer.
        bool synthetic;
        QPoint at;
        // The buttons and modifiers as they were just before the event, so a release still shows
        // its own button as down.
        std::uint16_t state;
    };
    QList<xcb_window_t> windows;
    QList<Seen> seen;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // The platform name is checked first because the message can be read as an xcb event only
        // on that platform.
        if (type != "xcb_generic_event_t")
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t kind = e->response_type & 0x7f;
        if (kind != XCB_MOTION_NOTIFY && kind != XCB_BUTTON_PRESS && kind != XCB_BUTTON_RELEASE)
            return false;
        // Presses, releases and moves share one layout in xcb, so the button type can read the
        // position and state of all three.
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        if (windows.contains(b->event))
            seen << Seen {kind, (e->response_type & 0x80) != 0, QPoint(b->event_x, b->event_y), b->state};
        // The recorder only watches; returning false leaves the event to everyone else.
        return false;
    }
    // Counts what was recorded since the list was last cleared, so tests clear it between steps.
    int count(std::uint8_t kind) const
    {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.kind == kind; }));
    }
};

// Plays a drag on a knob whose moves are held back. The real press comes first, since it makes the
// server send the pointer's events to the knob until the button comes up; holding starts while
// that is in force.
TEST(PluginStretchX11, HeldMovesReachNoWindowUntilTheButtonComesUp)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    // An editor of this program's connection: a 400 x 300 page at 200,200 with a knob window at 50,50 in it.
    const auto [page, knob] = makePageWithChild(c, {50, 50, 200, 150}, true);
    ASSERT_TRUE(isViewable(c, knob));

    PointerRecorder recorder;
    recorder.windows = {page, knob};
    QCoreApplication::instance()->installNativeEventFilter(&recorder);
    // The knob's corner is at 250, 250 on screen, the page's 200, 200 plus 50, 50. This point is
    // therefore 100, 75 inside the knob.
    fake(c, XCB_MOTION_NOTIFY, 0, {350, 325});
    fake(c, XCB_BUTTON_PRESS, 1, {350, 325});
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_PRESS) == 1; }));

    const QString logBefore = stretchLog();
    pluginui::holdPluginMoves(page);
    EXPECT_EQ(pluginui::heldMovesWindow(), page);
    recorder.seen.clear();
    for (const QPoint at : {QPoint(360, 330), QPoint(370, 335), QPoint(380, 340)})
        fake(c, XCB_MOTION_NOTIFY, 0, at);
    // The moves reach the server's pointer, never the knob.
    EXPECT_TRUE(waitFor([&] { return pluginui::stretchCursorPos() == QPoint(380, 340); }, 3000));
    // An event that must not come cannot be waited for, so a short fixed time is given for a stray
    // one to show up.
    QTest::qWait(150);
    EXPECT_EQ(recorder.count(XCB_MOTION_NOTIFY), 0);
    EXPECT_TRUE(pluginui::heldMovesPoll());

    fake(c, XCB_BUTTON_RELEASE, 1, {380, 340});
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_RELEASE) == 1; }));
    ASSERT_EQ(recorder.seen.size(), 2);
    // One move to where the button came up, still pressed, then the release.
    EXPECT_EQ(recorder.seen[0].kind, XCB_MOTION_NOTIFY);
    // Screen point 380, 340 less the knob's corner at 250, 250 gives 130, 90.
    EXPECT_EQ(recorder.seen[0].at, QPoint(130, 90));
    EXPECT_TRUE(recorder.seen[0].state & XCB_BUTTON_MASK_1);
    EXPECT_EQ(recorder.seen[1].kind, XCB_BUTTON_RELEASE);
    EXPECT_EQ(recorder.seen[1].at, QPoint(130, 90));
    // Zero means that no window's moves are held any more.
    EXPECT_EQ(pluginui::heldMovesWindow(), 0u);
    EXPECT_TRUE(stretchLog().mid(logBefore.size()).contains(
        QStringLiteral("own corner drag: its moves held until the button comes up\n")));

    // Let go: moves reach it again.
    fake(c, XCB_MOTION_NOTIFY, 0, {390, 345});
    // Events sent by a client are not counted here, so what passes is a real move from the server.
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(recorder.seen.begin(), recorder.seen.end(),
                           [](const PointerRecorder::Seen& s) { return s.kind == XCB_MOTION_NOTIFY && !s.synthetic; });
    }));
    QCoreApplication::instance()->removeNativeEventFilter(&recorder);
    // These windows belong to Qt's connection, which outlives the test, so they have to be
    // destroyed by hand. The child goes with its page.
    xcb_destroy_window(c, page);
    xcb_flush(c);
}

} // namespace

namespace {

// The user's button goes down outside the editor, yet the editor must see a complete drag of its
// own corner: a press, moves and a release, shifted to where its corner is.
TEST(PluginStretchX11, AnOwnCornerPressIsCarriedOnUnderAGrabUntilTheRelease)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    // A page at 200,200 holding a 400 x 300 editor that listens for presses.
    const auto [page, editor] = makePageWithChild(c, {0, 0, 400, 300}, false);
    ASSERT_TRUE(isViewable(c, editor));

    PointerRecorder recorder;
    recorder.windows = {editor};
    QCoreApplication::instance()->installNativeEventFilter(&recorder);
    // The user holds the button down away from the editor (on the grip, say).
    fake(c, XCB_MOTION_NOTIFY, 0, {1000, 700});
    fake(c, XCB_BUTTON_PRESS, 1, {1000, 700});
    // The press on the corner carries on a button that is already held, so the server must have
    // seen it go down first.
    ASSERT_TRUE(waitFor([&] { return pluginui::primaryButtonDown(); }, 3000));

    const QString logBefore = stretchLog();
    ASSERT_TRUE(pluginui::pressPluginOwnCorner(page, 3, 3));
    // The press lands 3 in from the editor's corner: 597,497 on screen, 397,297 in it.
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_PRESS) == 1; }));
    EXPECT_EQ(recorder.seen.last().at, QPoint(397, 297));
    recorder.seen.clear();

    // Moves follow the pointer from where it started, as the corner's own drag.
    fake(c, XCB_MOTION_NOTIFY, 0, {1030, 720});
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_MOTION_NOTIFY) >= 1; }));
    // The pointer moved by 30, 20, so the corner's point 397, 297 becomes 427, 317. That lies
    // outside the 400 x 300 window, and the editor must be told all the same.
    EXPECT_EQ(recorder.seen.last().at, QPoint(427, 317));
    EXPECT_TRUE(recorder.seen.last().state & XCB_BUTTON_MASK_1);
    EXPECT_TRUE(pluginui::ownCornerDragPoll());

    fake(c, XCB_BUTTON_RELEASE, 1, {1030, 720});
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_RELEASE) == 1; }));
    EXPECT_EQ(recorder.seen.last().at, QPoint(427, 317));
    EXPECT_FALSE(pluginui::ownCornerDragPoll());
    const QString log = stretchLog().mid(logBefore.size());
    EXPECT_TRUE(log.contains(QStringLiteral("own corner drag started (3, 3 in from the corner)\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("own corner drag ended\n")));

    // The grab is gone: another program could take the pointer now.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    xcb_grab_pointer_reply_t* g = xcb_grab_pointer_reply(
        other,
        xcb_grab_pointer(other, 0, rootOf(other), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    EXPECT_TRUE(g && g->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(g);
    // Disconnecting also ends the grab just taken, so it cannot disturb the tests that follow.
    xcb_disconnect(other);
    QCoreApplication::instance()->removeNativeEventFilter(&recorder);
    xcb_destroy_window(c, page);
    xcb_flush(c);
}

} // namespace

namespace {

// Here the drag starts on the real grip instead of with a direct call, which checks that the grip
// hands its press over to the editor's corner when the mode is own corner.
TEST(PluginStretchX11, ThePressOnTheGripOfAnOwnCornerEditorDragsItsCorner)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    PluginContainerWindow w;
    QWidget* page = w.addTab(8, QStringLiteral("Corner"), false, nullptr, false);
    ASSERT_NE(page, nullptr);
    w.move(60, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The editor is made on Qt's own connection, because the recorder sees only events that arrive
    // there.
    const xcb_window_t editor = xcb_generate_id(c);
    const std::uint32_t values[] = {0x808080, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                                  XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, editor, xcb_window_t(page->winId()), 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c, editor);
    xcb_flush(c);
    w.applyEditorSize(8, {400, 300}, true, 1.0, true, true, false, false);
    ASSERT_EQ(w.stretchModeName(8), QStringLiteral("own corner"));
    ASSERT_TRUE(waitFor([&] { return isViewable(c, editor) && w.stretchGrip()->isVisible(); }));

    PointerRecorder recorder;
    recorder.windows = {editor};
    QCoreApplication::instance()->installNativeEventFilter(&recorder);
    // The centre of the grip is where the user presses. The editor still has to see its corner's
    // point, whatever the distance between the two.
    const QPoint grip = w.stretchGrip()->mapToGlobal(w.stretchGrip()->rect().center());
    fake(c, XCB_MOTION_NOTIFY, 0, grip);
    fake(c, XCB_BUTTON_PRESS, 1, grip);
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_PRESS) == 1; }));
    EXPECT_EQ(recorder.seen.last().at, QPoint(397, 297)) << "3 in from the editor's own corner";
    EXPECT_FALSE(w.edgeDragActive) << "its own corner took the drag";
    recorder.seen.clear();

    fake(c, XCB_MOTION_NOTIFY, 0, grip + QPoint(30, 20));
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_MOTION_NOTIFY) >= 1; }));
    EXPECT_EQ(recorder.seen.last().at, QPoint(427, 317));
    fake(c, XCB_BUTTON_RELEASE, 1, grip + QPoint(30, 20));
    ASSERT_TRUE(waitFor([&] { return recorder.count(XCB_BUTTON_RELEASE) == 1; }));
    EXPECT_FALSE(pluginui::ownCornerDragPoll());
    // The editor receives the release, so the grip must be told by other means. Left pressed, it
    // would look as if the drag were still going on.
    EXPECT_TRUE(waitFor([&] { return !w.stretchGrip()->pressed; })) << "the grip's press ended with the drag";
    QCoreApplication::instance()->removeNativeEventFilter(&recorder);
}

} // namespace

namespace {

/** Another connection's editor that takes crossings, moves and presses. */
struct HoverEditor
{
    struct Seen
    {
        std::uint8_t kind;
        QPoint at;
    };
    // Connects before the constructor's body runs, so the body can use the connection at once.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;
    QList<Seen> seen;

    explicit HoverEditor(std::uint32_t parent)
    {
        window = xcb_generate_id(c);
        const std::uint32_t values[] = {0x20a0e0, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS |
                                                      XCB_EVENT_MASK_BUTTON_RELEASE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~HoverEditor() { xcb_disconnect(c); }

    // Adds whatever has arrived to the record without blocking. Crossings have an event type of
    // their own; moves, presses and releases can be read through one.
    void poll()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const std::uint8_t kind = e->response_type & 0x7f;
            if (kind == XCB_ENTER_NOTIFY || kind == XCB_LEAVE_NOTIFY) {
                auto* x = reinterpret_cast<xcb_enter_notify_event_t*>(e);
                seen << Seen {kind, QPoint(x->event_x, x->event_y)};
            } else if (kind == XCB_MOTION_NOTIFY || kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                seen << Seen {kind, QPoint(b->event_x, b->event_y)};
            }
            std::free(e);
        }
    }
    // Reads new events first, then searches everything recorded since the last clear. Without a
    // point any position matches, because a negative x stands for anywhere.
    bool saw(std::uint8_t kind, QPoint at = QPoint(-1, -1))
    {
        poll();
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Seen& s) { return s.kind == kind && (at.x() < 0 || s.at == at); });
    }
};

// Follows the pointer over a picture at 1.5 and checks what the editor's window is told: an enter
// before the first move, a leave on going off, and after a press the moves even from outside.
TEST(PluginStretchX11, MovesOverThePictureEnterAndLeaveThePluginWindowAndAPressKeepsItsWindow)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(pluginui::dwmThumbnailsAvailable());
    PluginContainerWindow w;
    QWidget* page = w.addTab(9, QStringLiteral("Hover"), false, nullptr, false);
    w.move(40, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto pageWindow = std::uint32_t(page->winId());
    HoverEditor editor(pageWindow);
    ASSERT_TRUE(waitFor([&] { return pluginui::stretchPlatform().hasChildWindow(pageWindow); }));
    w.applyEditorSize(9, {400, 300}, true, 1.5, false, false, false, false);
    PluginStretchStage* stage = w.tabList()[0].stage;
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return !w.resizeAnimationBusy() && PluginStretchStage::pictureRectOnScreen(stage).has_value();
    }));
    const QRect picture = *PluginStretchStage::pictureRectOnScreen(stage);

    fake(c, XCB_MOTION_NOTIFY, 0, picture.topLeft() + QPoint(150, 150));
    // The offset 150, 150 divided by 1.5 gives 100, 100.
    ASSERT_TRUE(waitFor([&] { return editor.saw(XCB_MOTION_NOTIFY, {100, 100}); }));
    ASSERT_FALSE(editor.seen.isEmpty());
    EXPECT_EQ(editor.seen.first().kind, XCB_ENTER_NOTIFY) << "entered before its first move";
    fake(c, XCB_MOTION_NOTIFY, 0, picture.topLeft() + QPoint(300, 150));
    ASSERT_TRUE(waitFor([&] { return editor.saw(XCB_MOTION_NOTIFY, {200, 100}); }));
    // The second move has already arrived, so a leave sent ahead of it would be in the record by
    // now.
    EXPECT_FALSE(editor.saw(XCB_LEAVE_NOTIFY));

    // Off the picture onto the window's own controls: the plug-in window is left.
    fake(c, XCB_MOTION_NOTIFY, 0, picture.topLeft() + QPoint(300, -10));
    ASSERT_TRUE(waitFor([&] { return editor.saw(XCB_LEAVE_NOTIFY); }));

    // A press keeps its moves going to the window it reached, outside the picture too.
    editor.seen.clear();
    fake(c, XCB_MOTION_NOTIFY, 0, picture.topLeft() + QPoint(300, 150));
    fake(c, XCB_BUTTON_PRESS, 1, picture.topLeft() + QPoint(300, 150));
    ASSERT_TRUE(waitFor([&] { return editor.saw(XCB_BUTTON_PRESS, {200, 100}); }));
    fake(c, XCB_MOTION_NOTIFY, 0, picture.topLeft() + QPoint(650, 150));
    // The pointer is 650 from the picture's left edge, past its width of 600. Divided by 1.5 that
    // is 433 in whole points, past the editor's own 400, and it is not clamped.
    EXPECT_TRUE(waitFor([&] { return editor.saw(XCB_MOTION_NOTIFY, {433, 100}); }));
    fake(c, XCB_BUTTON_RELEASE, 1, picture.topLeft() + QPoint(650, 150));
    EXPECT_TRUE(waitFor([&] { return editor.saw(XCB_BUTTON_RELEASE, {433, 100}); }));
    w.setEditorScale(1.0);
    EXPECT_TRUE(waitFor([&] { return w.tabList()[0].stage == nullptr; }));
}

} // namespace

namespace {

// Resizing while the button is down normally shows where the editor's corner was grabbed. The
// second pass does the same while a corner is being pressed on the user's behalf, and then nothing
// may be learnt.
TEST(PluginStretchX11, AnEditorResizedWhileTheButtonIsHeldTeachesItsCornerUnlessTheGripPressedIt)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    pluginui::setStretchExperiment(true);
    if (!pluginui::dwmThumbnailsAvailable())
        GTEST_SKIP() << "no composited pictures on this server";
    PluginController controller;
    PluginContainerWindow* w = controller.containerWindowForTrack(-1);
    ASSERT_NE(w, nullptr);
    const QString stem = QStringLiteral("/tmp/fake-learn-%1-").arg(QCoreApplication::applicationPid());
    for (const bool gripDrag : {false, true}) {
        // Each pass has its own id and path, so the corner learnt in the first cannot be found in
        // the second.
        const std::int32_t id = gripDrag ? 32 : 31;
        pluginui::editorPluginPaths()[id] = stem + QString::number(id) + QStringLiteral(".so");
        QWidget* page = w->addTab(id, QStringLiteral("Learn"), false, nullptr, false);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ForeignEditor editor(std::uint32_t(page->winId()));
        ASSERT_TRUE(waitFor([&] {
            controller.fitEditorWindow(id);
            return w->tabEditorSize(id) == QSize(400, 300);
        }));
        // The button goes down 5, 6 in from the editor's corner.
        const QPoint origin = page->mapToGlobal(QPoint(0, 0));
        fake(c, XCB_MOTION_NOTIFY, 0, origin + QPoint(395, 294));
        fake(c, XCB_BUTTON_PRESS, 1, origin + QPoint(395, 294));
        // The button must be known to be down before the editor changes size, since that is what
        // marks the resize as a drag.
        ASSERT_TRUE(waitFor([&] { return pluginui::primaryButtonDown(); }, 3000));
        xcb_window_t own = 0;
        if (gripDrag) {
            // The corner of another editor is being pressed for the user.
            own = xcb_generate_id(c);
            const std::uint32_t values[] = {1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, own, rootOf(c), 1500, 800, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
            const xcb_window_t knob = xcb_generate_id(c);
            const std::uint32_t knobValues[] = {XCB_EVENT_MASK_BUTTON_PRESS};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, knob, own, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, knobValues);
            xcb_map_window(c, knob);
            xcb_map_window(c, own);
            xcb_flush(c);
            // Tried again until it succeeds, since the two new windows may not be up at the first
            // call.
            ASSERT_TRUE(waitFor([&] { return pluginui::pressPluginOwnCorner(own, 3, 3); }, 3000));
            ASSERT_TRUE(pluginui::ownCornerDragPoll());
        }
        // The editor follows the pointer by 20, 20: 25, 26 in from its new corner.
        const std::uint32_t grown[] = {420, 320};
        xcb_configure_window(editor.c, editor.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, grown);
        xcb_flush(editor.c);
        EXPECT_TRUE(waitFor([&] {
            controller.fitEditorWindow(id);
            return w->tabEditorSize(id) == QSize(420, 320);
        }));
        // The pointer stays at 395, 294 while the editor grows to 420 x 320, so the distance is
        // 420 - 395 = 25 and 320 - 294 = 26. In the second pass a null point means that nothing
        // was remembered.
        EXPECT_EQ(pluginui::rememberedOwnResizeCorner(id), gripDrag ? QPoint() : QPoint(25, 26));
        // The button has to come up before the next pass, which starts with a press of its own.
        fake(c, XCB_BUTTON_RELEASE, 1, origin + QPoint(395, 294));
        EXPECT_TRUE(waitFor([&] { return !pluginui::ownCornerDragPoll() && !pluginui::primaryButtonDown(); }));
        // Set only in the pass with the second editor. Destroying the page takes its child along.
        if (own) {
            xcb_destroy_window(c, own);
            xcb_flush(c);
        }
        w->closeTabForPlugin(id);
    }
    pluginui::setStretchExperiment(false);
    delete w;
}

} // namespace
