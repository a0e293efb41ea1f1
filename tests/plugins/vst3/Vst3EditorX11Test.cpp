// The editor of a real VST3 plug-in (ZamComp, a DPF build) in a native X11 child
// window of ours, served by the host's run loop; runs under Xvfb.

#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3RunLoop.h"
#include "plugins/vst3/Vst3X11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace vst3host;

namespace {

const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/** Pixels that differ from the window's own background. */
int paintedPixels(const QImage& image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != background)
                ++n;
    return n;
}

} // namespace

class Vst3EditorX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kZamComp))
            GTEST_SKIP() << "zam-plugins is not installed";
        ASSERT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName());
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("editor host"));
        window_->resize(900, 700);
        window_->setStyleSheet(QStringLiteral("background: rgb(20, 40, 60);"));
        container_ = new QWidget(window_.get());
        container_->setAttribute(Qt::WA_NativeWindow);
        container_->setGeometry(0, 0, 900, 700);
        window_->show();
        pump(200);
        id_ = loadInProcess(host(), kZamComp, -1, 48000.0, nullptr);
        ASSERT_GT(id_, 0);
    }

    void TearDown() override
    {
        if (id_ > 0)
            removeInstance(host(), id_);
        shutdownAll(host());
        window_.reset();
    }

    void* parent() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(container_->winId())); }

    InProcInstance* record()
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        return findLive(host(), id_);
    }

    std::unique_ptr<QWidget> window_;
    QWidget* container_ = nullptr;
    int id_ = 0;
};

TEST_F(Vst3EditorX11, zamCompOpensInOurChildWindowResizesAndCloses)
{
    const int childrenBefore = x11::childCount(parent());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(showEditorById(id_, parent()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("DEBUG: View attached successfully!")) << out;
    EXPECT_GT(x11::childCount(parent()), childrenBefore) << "the editor's window is a child of ours";
    EXPECT_TRUE(imeGuardDecided());

    InProcInstance* r = record();
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->view);
    ASSERT_NE(nullptr, r->hostContext->runLoop) << "the editor asked its frame for the run loop";
    EXPECT_GT(r->hostContext->runLoop->timerCount() + r->hostContext->runLoop->handlerCount(), 0);

    // The plug-in's own size request reaches the editor window through the take entry.
    std::int32_t askedW = 0, askedH = 0;
    pump(300);
    if (takeEditorResize(host(), id_, askedW, askedH))
        container_->resize(askedW, askedH);
    ViewRect size{};
    ASSERT_EQ(kResultOk, r->view->getSize(&size));
    const int w0 = size.right - size.left;
    const int h0 = size.bottom - size.top;
    ASSERT_GT(w0, 0);
    ASSERT_GT(h0, 0);
    // The run loop's timer and the display connection's handler let the editor draw.
    QPixmap pixmap;
    int painted = 0;
    for (int i = 0; i < 50 && painted <= (w0 / 2) * (h0 / 2) / 4; ++i) {
        pump(100);
        pixmap = window_->screen()->grabWindow(window_->winId());
        painted = paintedPixels(pixmap.toImage().copy(0, 0, w0, h0), qRgb(20, 40, 60));
    }
    const QString shot = QStringLiteral(EDITOR_SHOT_DIR) + QStringLiteral("/zamcomp-editor.png");
    ASSERT_TRUE(pixmap.save(shot));
    EXPECT_GT(painted, (w0 / 2) * (h0 / 2) / 4) << "the editor drew itself";

    // ZamComp's editor is not user-resizable: the allowed entry asks, is told no and changes nothing.
    std::int32_t w = w0 + 120, h = h0 + 80;
    EXPECT_FALSE(resizeEditorIfAllowed(id_, &w, &h));
    EXPECT_NE(std::string::npos,
              readFile(stretchLogPath()).find("engine: plug-in " + std::to_string(id_) + " answered canResize = no"));
    ASSERT_EQ(kResultOk, r->view->getSize(&size));
    EXPECT_EQ(w0, size.right - size.left);
    // Forced, the host tries anyway; the answer is logged, and a size the editor did not take is put back.
    const bool forced = forceEditorSize(id_, &w, &h);
    const std::string stretch = readFile(stretchLogPath());
    EXPECT_NE(std::string::npos, stretch.find("engine: asked ")) << stretch;
    ASSERT_EQ(kResultOk, r->view->getSize(&size));
    std::int32_t ww = 0, wh = 0;
    ASSERT_TRUE(x11::windowSize(parent(), ww, wh));
    if (forced) {
        EXPECT_LE(std::abs(size.right - size.left - w), 2);
        EXPECT_EQ(w, ww);
    } else {
        EXPECT_EQ(w0, size.right - size.left);
        EXPECT_EQ(w0, ww) << "our window went back to the editor's size";
    }
    pump(200);
    // The forced size is judged again a while later: it still holds, and then nothing waits.
    EXPECT_EQ(forced ? 1 : -1, verifyEditorResize(host(), id_, true));
    EXPECT_EQ(-1, verifyEditorResize(host(), id_, true));
    window_->screen()->grabWindow(window_->winId()).save(QStringLiteral(EDITOR_SHOT_DIR)
                                                         + QStringLiteral("/zamcomp-editor-resized.png"));

    EXPECT_TRUE(hideEditorById(id_));
    EXPECT_EQ(nullptr, record()->view);
    pump(100);
    EXPECT_EQ(0, r->hostContext->runLoop->timerCount() + r->hostContext->runLoop->handlerCount())
        << "the closed editor gave its timers and handlers back";
    EXPECT_FALSE(record()->quarantined);

    // Opened again after closing, and twice in a row (the first view goes first).
    ASSERT_TRUE(showEditorById(id_, parent()));
    ASSERT_TRUE(showEditorById(id_, parent()));
    pump(100);
    EXPECT_TRUE(hideEditorById(id_));
}

TEST_F(Vst3EditorX11, anInvalidParentIsRefused)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(showEditorById(id_, nullptr));
    EXPECT_FALSE(showEditorById(id_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7ffffff0))));
    EXPECT_FALSE(showEditorById(999, parent()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("DEBUG: Invalid editor parent window."));
    EXPECT_NE(std::string::npos, out.find("DEBUG: Plugin not initialized for UI sequence."));
    std::int32_t w = 0, h = 100;
    EXPECT_FALSE(resizeEditorIfAllowed(id_, &w, &h));
    EXPECT_FALSE(resizeEditorIfAllowed(id_, nullptr, &h));
    EXPECT_EQ(-1, verifyEditorResize(host(), id_, true));
}
