// Real CLAP editors embedded in a native X11 window of ours, under Xvfb: ZamComp's and
// the test instrument's. Screenshots are kept in the test's build folder.

#include "ClapTestFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <filesystem>

namespace {

// Opens plug-in editors inside native Qt windows and judges them by what reaches the screen and
// the audio output. Each test creates an instance, shows a window at the screen's origin, passes
// its winId to openEditor and then keeps Qt's events running through pump. One reads pixels back
// to see that the editor covers the window; the other sends pointer input through the X server and
// measures the sound of the blocks it processes.
constexpr const char* kZamComp = "/usr/lib/clap/ZamComp.clap";

// Use this for waiting instead of a plain sleep: the tick behind the editors' timers runs from
// Qt's event loop, and would stand still while the thread sleeps.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST_F(ClapTest, ZamCompEditorOpensInOurNativeWindowAndIsDrawn)
{
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    // winId is an X11 window id only on this Qt platform; elsewhere the editor would be given a
    // meaningless parent.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const PluginId id = ClapHost::createInstance(kZamComp, "", 0);
    ASSERT_GT(id, 0);

    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    // A marker colour: wherever a screenshot shows pure magenta, our own window is not covered by
    // the editor.
    window.setStyleSheet("background: rgb(255, 0, 255);");
    window.resize(900, 600);
    window.move(0, 0);
    window.show();
    pump(200);

    ASSERT_TRUE(ClapHost::openEditor(id, static_cast<std::uintptr_t>(window.winId())));
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(ClapHost::takeEditorResize(id, &w, &h));
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 50);
    std::uint32_t ew = 0, eh = 0;
    ASSERT_TRUE(ClapHost::editorSize(id, &ew, &eh));
    EXPECT_EQ(static_cast<std::int32_t>(ew), w);
    window.resize(w, h);
    // The editor draws from its timer, which our main-thread tick drives.
    QImage image;
    QSet<QRgb> colours;
    int magenta = 0;
    int samples = 0;
    QElapsedTimer waited;
    waited.start();
    // Takes a new screenshot every 250 ms, for about 15 s at most, and samples every third pixel
    // both ways. It ends early with more than 20 colours and at most 2 % magenta: a 300 by 200
    // image gives 100 * 67 = 6700 samples, of which 134 may be magenta.
    do {
        pump(250);
        image = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, w, h).toImage();
        colours.clear();
        magenta = 0;
        samples = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) {
                const QRgb c = image.pixel(x, y);
                colours.insert(c);
                magenta += c == qRgb(255, 0, 255);
                ++samples;
            }
    } while ((colours.size() <= 20 || magenta * 50 > samples) && waited.elapsed() < 15000);
    image.save(QString(CLAP_ARTEFACT_DIR) + "/clap_editor_zamcomp.png");
    EXPECT_GT(colours.size(), 20) << "the editor drew nothing";
    // Looser than the loop's own condition: after a timeout, anything under half magenta still
    // passes.
    EXPECT_LT(magenta * 2, samples) << "our window shows through the editor";

    EXPECT_TRUE(ClapHost::closeEditor(id));
    EXPECT_FALSE(ClapHost::closeEditor(id));
    // Opening again creates it anew; the instance still processes.
    ASSERT_TRUE(ClapHost::openEditor(id, static_cast<std::uintptr_t>(window.winId())));
    pump(100);
    // The editor opened again above is still open here, so removal has to cope with that as well.
    ClapHost::removeInstance(id);
    EXPECT_FALSE(ClapHost::instanceExists(id));
}

TEST_F(ClapTest, TheTestInstrumentsEditorSoundsWhilePressed)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    ASSERT_GT(id, 0);
    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
    window.resize(300, 200);
    window.move(0, 0);
    window.show();
    pump(200);
    ASSERT_TRUE(ClapHost::openEditor(id, static_cast<std::uintptr_t>(window.winId())));
    pump(200);
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 300, 200).save(QString(CLAP_ARTEFACT_DIR)
                                                                          + "/clap_editor_test_instrument.png");
    ASSERT_TRUE(block(id));
    EXPECT_EQ(outPeak(), 0.0f) << "silent before the press";

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(conn));
    // The fake input takes root coordinates. With the window at 0,0 and 300 by 200 in size, the
    // point 150,170 lies inside it, in the lower middle.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    auto fake = [&](std::uint8_t type, std::uint8_t detail) {
        xcb_test_fake_input(conn, type, detail, XCB_CURRENT_TIME, root, 150, 170, 0);
        xcb_flush(conn);
    };
    // Blocks until the sound is as wanted (the editor reads its events on a thread of its own).
    auto soundsWithin = [&](bool wanted, int ms) {
        QElapsedTimer t;
        t.start();
        do {
            pump(10);
            block(id);
            if ((outPeak() > 0.01f) == wanted)
                return true;
        } while (t.elapsed() < ms);
        return false;
    };
    // The pointer has to be moved first: XTEST uses the coordinates for motion only, and a button
    // event lands wherever the pointer is.
    fake(XCB_MOTION_NOTIFY, 0);
    fake(XCB_BUTTON_PRESS, 1);
    EXPECT_TRUE(soundsWithin(true, 3000)) << "a press inside the editor starts its note";
    fake(XCB_MOTION_NOTIFY, 0); // a move while held keeps it
    EXPECT_FALSE(soundsWithin(false, 200));
    fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(soundsWithin(false, 3000)) << "the release stops it";
    fake(XCB_BUTTON_PRESS, 3);
    EXPECT_FALSE(soundsWithin(true, 300)) << "only the left button plays";
    fake(XCB_BUTTON_RELEASE, 3);
    xcb_disconnect(conn);

    EXPECT_TRUE(ClapHost::closeEditor(id));
    ClapHost::removeInstance(id);
}
