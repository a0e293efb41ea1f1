// On a real X server, while plug-in windows take no input a click on another
// program's editor window inside a plug-in window never reaches it; once the
// restore ends, it does.
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginWindowInputBlocker.h"
#include "ui/plugins/PluginWindowInputShield.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>

namespace {

using x11test::qtConnection;
using x11test::rootOf;

// Injects real pointer clicks through XTEST and counts how many reach a window owned by a second X
// connection, first with no restore, then during one, then after it. ForeignEditor's events arrive
// on its own connection, so Qt's event filters never see them and only something in the X window
// stack can keep clicks away. Waiting goes through this helper, which pumps Qt's event loop, so
// the shield can react to resizes, new child windows and the end of the restore in the meantime.
bool waitFor(const std::function<bool()>& done, int boundMs = 5000)
{
    return x11test::waitUntil(done, boundMs);
}

/** Another program's editor inside the window: its own connection and the presses it is sent. */
struct ForeignEditor
{
    // Owned here. Disconnecting in the destructor also makes the server destroy the window that
    // was created over it.
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    int presses = 0;

    ForeignEditor(std::uint32_t parent, QSize size)
    {
        c = xcb_connect(nullptr, nullptr);
        window = xcb_generate_id(c);
        // X reads the values in ascending order of their mask bits, so the back pixel must come
        // before the event mask.
        const std::uint32_t values[] = {0x404040, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, std::uint16_t(size.width()),
                          std::uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        // xcb only queues requests; the flush sends the create and map to the server now.
        xcb_flush(c);
    }
    ~ForeignEditor() { xcb_disconnect(c); }

    void poll()
    {
        // Polling does not block and returns null once the queue is empty. Each event is allocated
        // by xcb and has to be freed by the caller.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++presses;
            std::free(e);
        }
    }
    bool mapped()
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. A failed request gives
        // a null reply, which counts as not mapped.
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
};

void fakeClick(xcb_connection_t* c, QPoint at)
{
    // The motion comes first so that the press lands at the wanted point. Its detail 0 means
    // absolute coordinates; for the other two, detail 1 is the first button.
    for (auto [type, detail] : {std::pair<std::uint8_t, std::uint8_t> {XCB_MOTION_NOTIFY, 0},
                                {XCB_BUTTON_PRESS, 1},
                                {XCB_BUTTON_RELEASE, 1}})
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, rootOf(c), std::int16_t(at.x()), std::int16_t(at.y()),
                            0);
    xcb_flush(c);
}

/** Presses the editor has after a click at the point, given time to arrive. */
int pressesAfterClick(xcb_connection_t* c, ForeignEditor& editor, QPoint at)
{
    const int before = editor.presses;
    fakeClick(c, at);
    // Returns as soon as a press arrives, so a click that is kept away costs the full 700 ms. The
    // timeout is a normal outcome, and the count tells the two apart.
    waitFor(
        [&] {
            editor.poll();
            return editor.presses > before;
        },
        700);
    return editor.presses - before;
}

QRect shieldRect(xcb_connection_t* c, std::uint32_t shield)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, shield), nullptr);
    // The position is relative to the parent window, so a shield covering the whole window starts
    // at 0, 0. A missing window gives a null rectangle, which never equals an expected one.
    const QRect r = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
    std::free(g);
    return r;
}

} // namespace

TEST(PluginWindowInputShieldX11, AClickOnAnotherProgramsEditorIsKeptAwayWhileRestoring)
{
    xcb_connection_t* c = qtConnection();
    ASSERT_NE(c, nullptr);
    PluginContainerWindow w(7);
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.move(60, 40);
    w.resize(400, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The editor window lies over the window's own children, as a plug-in's editor does.
    ForeignEditor editor(std::uint32_t(w.winId()), QSize(400, 300));
    ASSERT_TRUE(waitFor([&] { return editor.mapped(); }));
    const QPoint centre = w.mapToGlobal(QPoint(200, 150));

    // The baseline: without it, a later count of 0 could just mean that fake clicks never arrive.
    ASSERT_EQ(pressesAfterClick(c, editor, centre), 1) << "the editor takes clicks before any restore";

    bool restoring = true;
    // The callback refers to the local flag, so the test ends by handing over a null one before
    // the flag goes out of scope.
    PluginWindowInputBlocker::installOnce([&] { return restoring; });
    PluginWindowInputShield& shield = PluginWindowInputShield::instance();
    ASSERT_NE(shield.shieldOf(&w), 0u);
    EXPECT_EQ(shieldRect(c, shield.shieldOf(&w)), QRect(0, 0, 400, 300));
    EXPECT_EQ(pressesAfterClick(c, editor, centre), 0) << "kept away while restoring";

    // The shield follows the window's size and goes with the window.
    w.resize(500, 350);
    EXPECT_TRUE(waitFor([&] { return shieldRect(c, shield.shieldOf(&w)) == QRect(0, 0, 500, 350); }));
    w.hide();
    // Checked without waiting: hiding the window has to drop the shield at once, with 0 meaning
    // none.
    EXPECT_EQ(shield.shieldOf(&w), 0u);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(waitFor([&] { return shield.shieldOf(&w) != 0; })) << "a shown window gets one again";
    // An editor opened later is covered too.
    ForeignEditor later(std::uint32_t(w.winId()), QSize(100, 100));
    ASSERT_TRUE(waitFor([&] { return later.mapped(); }));
    // A newly mapped window starts on top of its siblings, so the shield needs a moment to get
    // above it.
    QTest::qWait(150);
    EXPECT_EQ(pressesAfterClick(c, later, w.mapToGlobal(QPoint(50, 50))), 0);
    // The point 250, 200 is outside the later 100 by 100 window but inside the first editor, so
    // each click tests one editor.
    EXPECT_EQ(pressesAfterClick(c, editor, w.mapToGlobal(QPoint(250, 200))), 0);

    restoring = false;
    // The flag is a plain bool that signals nothing, so the change has to be noticed while the
    // event loop runs.
    EXPECT_TRUE(waitFor([&] { return shield.shieldOf(&w) == 0; })) << "gone when the restore ends";
    EXPECT_EQ(pressesAfterClick(c, editor, w.mapToGlobal(QPoint(250, 200))), 1);
    EXPECT_EQ(pressesAfterClick(c, later, w.mapToGlobal(QPoint(50, 50))), 1);
    PluginWindowInputBlocker::installOnce(nullptr);
}
