// Pointer questions of a plug-in in this process on a real X server: a module
// in a plug-in bundle asks through Xlib, xcb and the input extension, and hears
// the stage's point while the pointer is on the picture, the real one elsewhere.
// The stage itself comes from a recording platform; the pointer is the server's.
#include "ui/plugins/StretchPlatform.h"

#include "plugins/vst3/Vst3Logs.h"

#include "X11TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

using namespace pluginui;

} // namespace

QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}
QT_END_NAMESPACE

namespace {

/** A container window 7 with page 5: the picture goes where it is placed, the stage's origin is (10, 20). */
struct StagePlatform : StretchPlatform
{
    bool foreign = false;

    const char* name() const override { return "stage"; }
    bool compositionAvailable() override { return true; }
    bool isWindow(std::uint32_t w) override { return w != 0; }
    std::uint32_t parentOf(std::uint32_t) override { return 7; }
    QList<QRect> visibleChildren(std::uint32_t) override { return {QRect(0, 0, 400, 300)}; }
    bool hasChildWindow(std::uint32_t) override { return true; }
    std::optional<QPoint> clientOrigin(std::uint32_t) override { return QPoint(10, 20); }
    std::uint32_t makeStage(std::uint32_t, std::uint32_t, const QSize&) override { return 99; }
    void keepInPlace(PluginStretchStage&) override {}
    std::uint32_t makePicture(PluginStretchStage&) override { return 98; }
    void applyPicture(PluginStretchStage&, const QRect&, const QSize&, int, bool) override {}
    void applyOpacity(PluginStretchStage&, int, bool) override {}
    void unstage(PluginStretchStage&, const QRect&) override {}
    bool primaryButtonDown() override { return false; }
    void fillWindowRectBlack(std::uint32_t, int, int, int, int) override {}
    bool tellHost(std::uint32_t, const BridgeStretchBlock&) override { return false; }
    bool pageHasForeignChild(std::uint32_t) override { return foreign; }
};

void warpPointer(const QPoint& to)
{
    xcb_connection_t* c = x11test::qtConnection();
    xcb_warp_pointer(c, XCB_NONE, x11test::rootOf(c), 0, 0, 0, 0, std::int16_t(to.x()), std::int16_t(to.y()));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the warp has happened
}

QString stretchLogText()
{
    QFile f(QString::fromStdString(vst3host::stretchLogPath()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(PluginPointerQuestions, APluginInAnAnsweredBundleHearsTheStagesPointOnThePicture)
{
    ASSERT_NE(x11test::qtConnection(), nullptr) << "runs on X11";
    QTemporaryDir home;
    const QString bundle = home.filePath(QStringLiteral("Asker.vst3"));
    const QString binary = bundle + QStringLiteral("/Contents/x86_64-linux");
    ASSERT_TRUE(QDir().mkpath(binary));
    ASSERT_TRUE(QFile::copy(QStringLiteral(POINTER_ASKING_PLUGIN), binary + QStringLiteral("/Asker.so")));
    void* module = dlopen(QFile::encodeName(binary + QStringLiteral("/Asker.so")).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Ask4 = int (*)(int*, int*, int*, int*);
    using Ask2 = int (*)(int*, int*);
    const auto askXlib = reinterpret_cast<Ask4>(dlsym(module, "askXlib"));
    const auto askXcb = reinterpret_cast<Ask2>(dlsym(module, "askXcb"));
    const auto askInput = reinterpret_cast<Ask2>(dlsym(module, "askInputExtension"));
    ASSERT_TRUE(askXlib && askXcb && askInput);
    // What each way hears: root x, y (and for Xlib the root window's own x, y).
    const auto heard = [&] {
        QList<QPoint> out;
        int x = -1, y = -1, wx = -1, wy = -1;
        out << (askXlib(&x, &y, &wx, &wy) ? QPoint(x, y) : QPoint(-1, -1));
        out << QPoint(wx, wy);
        out << (askXcb(&x, &y) ? QPoint(x, y) : QPoint(-1, -1));
        out << (askInput(&x, &y) ? QPoint(x, y) : QPoint(-1, -1));
        return out;
    };
    const auto all = [](QPoint p) { return QList<QPoint>{p, p, p, p}; };

    StagePlatform platform;
    setStretchPlatform(&platform);
    PluginStretchStage* stage = PluginStretchStage::create(5, 7);
    ASSERT_NE(stage, nullptr);
    // The 400 x 300 plug-in drawn at 1.5 times its size: (10, 66) to (610, 516) on screen.
    PluginStretchStage::place(stage, 0, 46, 600, 450, true);

    warpPointer({310, 291});
    EXPECT_EQ(heard(), all({310, 291})) << "not answered yet";
    EXPECT_TRUE(answerPointerQuestionsUnder(bundle + QStringLiteral("//"))) << "a trailing separator is the bundle";
    EXPECT_EQ(heard(), all({210, 170})) << "the stage's origin (10, 20) plus (300, 225) / 1.5";
    warpPointer({609, 515});
    EXPECT_EQ(heard(), all({409, 319}));
    warpPointer({700, 600});
    EXPECT_EQ(heard(), all({700, 600})) << "off the picture the real point";

    // Patched once is patched: answering again changes nothing; the bundle's
    // modules are answered again behind a page of this process.
    EXPECT_TRUE(answerPointerQuestionsUnder(binary + QStringLiteral("/Asker.so")));
    EXPECT_TRUE(answerPointerQuestionsBehind(5));
    platform.foreign = true;
    EXPECT_FALSE(answerPointerQuestionsBehind(5));
    EXPECT_TRUE(stretchLogText().contains(QStringLiteral("no plug-in module found behind its windows")));
    const QString empty = home.filePath(QStringLiteral("Empty.vst3"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_FALSE(answerPointerQuestionsUnder(empty));
    EXPECT_TRUE(stretchLogText().contains(QStringLiteral("no loaded module under %1/").arg(QFileInfo(empty).canonicalFilePath())));

    warpPointer({310, 291});
    EXPECT_EQ(heard(), all({210, 170}));
    PluginStretchStage::end(stage, 0, 46, 400, 300);
    EXPECT_EQ(heard(), all({310, 291})) << "no stage: the real point";
    setStretchPlatform(nullptr);
    dlclose(module);
}

} // namespace
