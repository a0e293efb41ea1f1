// A real CLAP editor (ZamComp) embedded in a native X11 window of ours, under Xvfb.
// The screenshot is kept as clap_editor_zamcomp.png in the test's build folder.

#include "ClapTestFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <filesystem>

namespace {

constexpr const char* kZamComp = "/usr/lib/clap/ZamComp.clap";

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
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const PluginId id = ClapHost::createInstance(kZamComp, "", 0);
    ASSERT_GT(id, 0);

    QWidget window;
    window.setAttribute(Qt::WA_NativeWindow);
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
    EXPECT_LT(magenta * 2, samples) << "our window shows through the editor";

    EXPECT_TRUE(ClapHost::closeEditor(id));
    EXPECT_FALSE(ClapHost::closeEditor(id));
    // Opening again creates it anew; the instance still processes.
    ASSERT_TRUE(ClapHost::openEditor(id, static_cast<std::uintptr_t>(window.winId())));
    pump(100);
    ClapHost::removeInstance(id);
    EXPECT_FALSE(ClapHost::instanceExists(id));
}
