// Editors of the VST3 host program in X11 windows (runs under Xvfb).

#include "hosts/common/HostCommon.h"
#include "hosts/vst3/Vst3HostProgram.h"
#include "hosts/vst3/X11Editor.h"
#include "tests/hosts/FakeParentBlock.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <filesystem>
#include <unistd.h>

using namespace morvellan::vst3host;

namespace {

// Sends SHOW and HIDE command lines to a server inside the test process and checks the results in
// a fake parent's block, in the log and in the X window tree. A block must exist before LOAD,
// because the server opens it by pid, id and token. SHOW then needs a loaded instance and a window
// id in decimal. An editor that fails to open must leave the audio side working.
constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kToken = "feed";

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hostcommon::setLogIdentity("MorvellanVST3Child: ", "MorvellanVST3Host_");
        display = XOpenDisplay(nullptr);
        // A skip here also skips the test body, but TearDown still runs, so it has to cope with a
        // null display.
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow(display, parent);
        // Waits until the X server has created and mapped the window, so its id is valid for other
        // connections too.
        XSync(display, False);
    }
    void TearDown() override
    {
        // Instances go first: destroying the parent window would also destroy the child windows of
        // an editor that is still open.
        server.destroyAll();
        if (display != nullptr) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }
    std::string log() const { return readWholeFile(hostcommon::logFilePath()); }

    Display* display = nullptr;
    Window parent = 0;
    Vst3Server server{static_cast<std::uint32_t>(::getpid()), kToken};
};

} // namespace

TEST_F(EditorTest, ZamCompEditorOpensInAContainerAndReportsItsSize)
{
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    FakeParentBlock block;
    ASSERT_TRUE(block.create(static_cast<std::uint32_t>(::getpid()), 21, kToken));
    server.handlePipeCommand(std::string("LOAD 21 48000 512 ") + kZamComp);
    ASSERT_EQ(hostproto::kStateReady, block.state());

    server.handlePipeCommand("SHOW 21 " + std::to_string(parent));
    const std::int32_t w = block.b->header.editorWidth;
    const std::int32_t h = block.b->header.editorHeight;
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    const std::uint32_t sizeSeq = block.b->header.editorSizeSeq;
    EXPECT_GE(sizeSeq, 1u);
    EXPECT_NE(std::string::npos, log().find("SHOW id=21 ok " + std::to_string(w) + "x" + std::to_string(h)));
    EXPECT_GE(x11ChildCount(parent), 1);

    // A second SHOW answers from the stored size.
    server.handlePipeCommand("SHOW 21 " + std::to_string(parent));
    EXPECT_EQ(sizeSeq, block.b->header.editorSizeSeq);

    // The editor's timers run on the host's run loop.
    std::vector<pollfd> fds;
    HostRunLoop::instance().addPollFds(fds);
    HostRunLoop::instance().dispatch(fds);
    pumpX11Events();

    server.handlePipeCommand("HIDE 21");
    EXPECT_EQ(0, x11ChildCount(parent));
    EXPECT_NE(std::string::npos, log().find("hideEditor: detached"));
    // Hiding the editor must not stop the audio thread from answering.
    ASSERT_TRUE(block.requestBlock(64, 0.1f));
}

TEST_F(EditorTest, ABadWindowOrAMissingViewFailsOnlyTheShow)
{
    FakeParentBlock block;
    ASSERT_TRUE(block.create(static_cast<std::uint32_t>(::getpid()), 22, kToken));
    server.handlePipeCommand(std::string("LOAD 22 0 0 ") + OOP_FAULT_PLUGIN_BUNDLE);
    ASSERT_EQ(hostproto::kStateReady, block.state());
    // An id that no window is expected to have.
    server.handlePipeCommand("SHOW 22 123456789");
    EXPECT_NE(std::string::npos, log().find("showEditor: no controller / bad hwnd"));
    // With a real window the show gets as far as asking the plug-in for a view.
    server.handlePipeCommand("SHOW 22 " + std::to_string(parent));
    EXPECT_NE(std::string::npos, log().find("showEditor: createView returned null"));
    EXPECT_NE(std::string::npos, log().find("SHOW id=22 failed"));
    // Neither failed SHOW published a size.
    EXPECT_EQ(0u, block.b->header.editorSizeSeq);
    ASSERT_TRUE(block.requestBlock(64, 0.5f));
    // The instance still processes, at its starting gain of one half: 0.5 in gives 0.25 out.
    EXPECT_FLOAT_EQ(0.25f, block.b->output[0][0]);
}
