// VST2 editors on X11 (runs under Xvfb): the picture mode's exit codes and files,
// editors shown into a window of this process over the pipe, the space bar, and
// the probe's dialog guard on a private display.

#include "tests/hosts/vst2/Vst2FakeParent.h"

#include "hosts/common/ShotPicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>

using namespace hostproto;

namespace {

// Both plug-ins come from the system's plug-in folder, so a case that needs one is passed over
// when its file is absent.
constexpr const char* kZamComp = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";

// A run that could not start or did not end in time keeps these defaults, so code -1 with an empty
// log means there was no result at all.
struct HostRun
{
    int code = -1;
    std::string log;
    double ms = 0;
};

// Starts the host program, blocks until it ends (at most 60 s) and only then reads its log, so the
// text is complete. Entries in env have the form NAME=value, as in "DISPLAY=".
HostRun runHost(const std::string& host, const std::vector<std::string>& args, std::vector<std::string> env = {})
{
    HostRun run;
    platform::SpawnOptions options;
    options.environment = std::move(env);
    const auto start = std::chrono::steady_clock::now();
    platform::ChildProcess p = platform::ChildProcess::spawn(host, args, options);
    if (!p.isValid() || !p.waitForExit(60000))
        return run;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.code = static_cast<int>(p.exitCode());
    // The log's name carries the child's process id, which keeps runs apart.
    // Vst2FakeParent::logPath builds the same name.
    run.log = readTextFile(hostTempFolder() + "MorvellanVST2Host_" + std::to_string(p.pid()) + ".log");
    return run;
}

// Counts matches by searching again one character after each hit, so overlapping matches count
// too. The tests use it where a log line must appear an exact number of times or stay under a
// limit.
int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Copies four bytes because the BMP fields lie at offsets such as 2 and 22, which are not aligned
// for a 32-bit read. There is no range check here: the caller must know that at + 4 bytes exist.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The process id in the name keeps test processes running side by side out of each other's files.
// The folder is made again when an earlier test has removed it.
std::string outFolder()
{
    const std::string dir = std::filesystem::temp_directory_path().string() + "/morvellan-vst2-shots-"
                            + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

// Reading the BMP through QImage also proves that an independent reader accepts the file. A failed
// ASSERT leaves only this helper; the calling test is marked as failed but goes on.
void saveArtefact(const std::string& bmp, const std::string& name)
{
    std::filesystem::create_directories(ARTEFACT_DIR);
    QImage image(QString::fromStdString(bmp));
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(ARTEFACT_DIR) + "/" + name)));
}

struct ShotCase
{
    const char* name;
    const char* host;
    const char* plugin;
    // Time limit in milliseconds, kept as text because it goes onto the command line unchanged.
    const char* budget;
    bool missingFolder;
    int code;
    // Whether the log must hold the line about picturing on screen. It is checked both ways, so
    // false means the line must be absent.
    bool onScreenLine;
    // PNG name under ARTEFACT_DIR, or null when the picture is not kept. Only read for cases that
    // end with code 0.
    const char* artefact;
};

} // namespace

TEST(Vst2Shot, ExitCodesFilesAndPictures)
{
    // The expected codes are 0 for a written picture, 3 for a fault while the editor opens, 4 for
    // a plug-in without an editor and 5 for an output folder that does not exist.
    const ShotCase cases[] = {
        {"ZamComp", VST2_HOST_X64, kZamComp, "1500", false, 0, false, "vst2-shot-zamcomp.png"},
        {"Kars has no editor", VST2_HOST_X64, kKars, "1500", false, 4, false, nullptr},
        {"missing output folder", VST2_HOST_X64, kZamComp, "1500", true, 5, false, nullptr},
        {"paints once", VST2_HOST_X64, VST2_EDITOR_ONCE, "1500", false, 0, false, "vst2-shot-fixture.png"},
        {"blinking caret", VST2_HOST_X64, VST2_EDITOR_CARET, "10000", false, 0, false, nullptr},
        {"paints only on screen", VST2_HOST_X64, VST2_EDITOR_ONSCREEN, "400", false, 0, true, nullptr},
        {"fault in effEditOpen", VST2_HOST_X64, VST2_EDITOR_OPENFAULT, "1500", false, 3, false, nullptr},
        {"no editor flag", VST2_HOST_X64, VST2_FIXTURE_FX, "1500", false, 4, false, nullptr},
        {"x86 paints once", VST2_HOST_X86, VST2_EDITOR_ONCE32, "1500", false, 0, false, "vst2-shot-fixture-x86.png"},
    };
    const std::string dir = outFolder();
    int index = 0;
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Raised before a case can be skipped, so file numbers follow the table: the blinking
        // caret writes shot5.bmp whether or not ZamComp is installed.
        ++index;
        if (std::strlen(c.host) == 0 || std::strlen(c.plugin) == 0 || !std::filesystem::exists(c.plugin))
            continue; // the x86 build or the plug-in is not there
        const std::string out = (c.missingFolder ? dir + "/no-such-folder" : dir) + "/shot" + std::to_string(index)
                                + ".bmp";
        const HostRun run = runHost(c.host, {"--shot", c.plugin, out, c.budget});
        EXPECT_EQ(c.code, run.code) << run.log;
        EXPECT_NE(std::string::npos, run.log.find("shot: message boxes answered silently (0 entry points)"));
        // The host's own report must name the same code the process ended with, in failing cases
        // as well.
        EXPECT_NE(std::string::npos, run.log.find("shot: " + std::string(c.plugin) + " -> " + std::to_string(c.code)));
        EXPECT_EQ(c.onScreenLine, run.log.find("shot: pictured on screen, invisibly (blank off screen)")
                                      != std::string::npos);
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const std::string b = readTextFile(out);
        // 14 bytes of file header and 40 of picture header make 54. This has to stop the test on a
        // short file, because the reads below use fixed offsets up to byte 37.
        ASSERT_GE(b.size(), 54u);
        const std::uint32_t w = u32(b, 18);
        // A negative height in a BMP means the rows run from top to bottom. The file must hold
        // -300 for a picture 300 high; a positive value would turn into a huge h and fail the size
        // check.
        const std::int32_t negH = static_cast<std::int32_t>(u32(b, 22));
        const std::uint32_t h = static_cast<std::uint32_t>(-negH);
        EXPECT_EQ("BM", b.substr(0, 2));
        // Four bytes a pixel need no row padding: 400 x 300 gives 54 + 480000 = 480054 bytes.
        EXPECT_EQ(54u + 4u * w * h, b.size());
        EXPECT_EQ(b.size(), u32(b, 2));
        EXPECT_EQ(54u, u32(b, 10));
        EXPECT_EQ(40u, u32(b, 14));
        // Reads two 16-bit fields at once: the low half is the plane count 1, the high half is
        // 0x20, the bits per pixel.
        EXPECT_EQ(0x00200001u, u32(b, 26)); // one plane, 32 bits
        EXPECT_EQ(0u, u32(b, 30));
        EXPECT_EQ(4u * w * h, u32(b, 34));
        EXPECT_FALSE(hostcommon::isBlankPicture(reinterpret_cast<const std::uint8_t*>(b.data()) + 54,
                                                static_cast<int>(w), static_cast<int>(h)));
        // The test plug-ins have a fixed editor size of 400 x 300. ZamComp's size belongs to the
        // installed package, so it is not pinned here.
        if (std::strcmp(c.plugin, kZamComp) != 0) {
            EXPECT_EQ(400u, w);
            EXPECT_EQ(300u, h);
        }
        // Only the blinking caret row has this budget. Ending below 9 s, start-up included, shows
        // that the host took its picture before the time ran out even though the editor keeps
        // repainting.
        if (std::strcmp(c.budget, "10000") == 0) {
            EXPECT_LT(run.ms, 9000.0) << "a blinking caret never settled";
        }
        if (c.artefact != nullptr)
            saveArtefact(out, c.artefact);
    }
    std::filesystem::remove_all(dir);
}

namespace {

// Plays the main program's window: the fixture has its own X connection and passes the window's
// number to the host, a second X client, in the SHOW command. All tests here use instance 7.
// TearDown runs before the members are destroyed, so the window goes before parent closes the
// pipe.
class Vst2ShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        // A skip in SetUp leaves out the test body but TearDown still runs, which is why that
        // checks display for null.
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow(display, window);
        // Xlib buffers requests. Without this round trip the host could be handed a window number
        // the server does not know yet.
        XSync(display, False);
        ASSERT_TRUE(parent.start());
        block = parent.createBlock(7);
        ASSERT_NE(nullptr, block);
    }
    void TearDown() override
    {
        if (display != nullptr) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // Returns the direct children only. An empty list stands for no children and for a failed
    // query alike.
    std::vector<Window> childrenOf(Window w)
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &up, &children, &count) != 0 && children != nullptr)
            out.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
        return out;
    }
    // The class name a window carries, or empty text when it has none. Xlib hands over both
    // strings of the hint, so both are freed here.
    std::string classOf(Window w)
    {
        XClassHint hint {};
        std::string name;
        if (XGetClassHint(display, w, &hint) != 0) {
            name = hint.res_class != nullptr ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return name;
    }
    /** SHOW 7 into the test window; the editor's size. */
    void show(std::int32_t* w, std::int32_t* h)
    {
        // Read before SHOW is sent; reading it afterwards could miss the change and wait for one
        // that never comes.
        const std::uint32_t before = loadAcquire(block->h().editorSizeSeq);
        ASSERT_TRUE(parent.send("SHOW 7 " + std::to_string(window)));
        // The counter is the signal, not the size, because an editor may report 0 x 0. On a
        // timeout only this helper returns, with *w and *h untouched.
        ASSERT_TRUE(waitUntil([&] { return loadAcquire(block->h().editorSizeSeq) != before; }, 10000));
        *w = loadAcquire(block->h().editorWidth);
        *h = loadAcquire(block->h().editorHeight);
        // One SHOW that opens an editor counts exactly once.
        EXPECT_EQ(before + 1, loadAcquire(block->h().editorSizeSeq));
        EXPECT_TRUE(parent.waitLog("SHOW id=7 ok " + std::to_string(*w) + "x" + std::to_string(*h)));
    }

    Display* display = nullptr;
    Window window = 0;
    Vst2FakeParent parent{VST2_HOST_X64};
    // Owned by parent, valid as long as it lives.
    Vst2TestBlock* block = nullptr;
};

} // namespace

TEST_F(Vst2ShowTest, ZamCompEditorSitsInItsContainerInsideTheWindow)
{
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    ASSERT_TRUE(parent.load(7, kZamComp, *block));
    std::int32_t w = 0, h = 0;
    show(&w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    const std::vector<Window> children = childrenOf(window);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ("MorvellanVst2EditorContainer", classOf(children[0]));
    XWindowAttributes a {};
    XGetWindowAttributes(display, children[0], &a);
    EXPECT_EQ(w, a.width);
    EXPECT_EQ(h, a.height);
    XGetWindowAttributes(display, window, &a);
    EXPECT_EQ(w, a.width) << "the parent takes the editor's size";
    EXPECT_EQ(h, a.height);

    // A second SHOW answers from the stored size without counting again.
    const std::uint32_t seq = loadAcquire(block->h().editorSizeSeq);
    ASSERT_TRUE(parent.send("SHOW 7 " + std::to_string(window)));
    // The first SHOW already left one such line, so the answer to the second is recognised by a
    // count of 2. Only then does an unchanged counter prove anything.
    ASSERT_TRUE(waitUntil([&] { return countOf(parent.logText(), "SHOW id=7 ok") == 2; }, 5000));
    EXPECT_EQ(seq, loadAcquire(block->h().editorSizeSeq));

    // The editor has painted once the window is no longer all one colour.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // Painting happens in the host at its own pace, so the window is grabbed again and again until
    // it shows more than one colour.
    const bool painted = waitUntil(
        [&] {
            // A grab of the outer window includes the visible child windows of the same depth. The
            // rectangle must lie inside the window, which holds because its size was just compared
            // with w and h.
            XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                      AllPlanes, ZPixmap);
            if (image == nullptr)
                return false;
            // Copies row by row because an X image may pad its rows: bytes_per_line can be larger
            // than w * 4, while the blank check and the BMP writer get tightly packed rows.
            for (int y = 0; y < h; ++y)
                std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                            image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                            static_cast<std::size_t>(w) * 4);
            XDestroyImage(image);
            return !hostcommon::isBlankPicture(pixels.data(), w, h);
        },
        10000);
    // Not an ASSERT, so the last grab is still saved as a picture when the editor stayed blank.
    EXPECT_TRUE(painted);
    const std::string bmp = outFolder() + "/editor.bmp";
    ASSERT_TRUE(hostcommon::writeBmpFile(bmp, pixels, w, h));
    saveArtefact(bmp, "vst2-editor-zamcomp.png");
    std::filesystem::remove(bmp);

    ASSERT_TRUE(parent.send("HIDE 7"));
    EXPECT_TRUE(parent.waitLog("keyboard hook removed (no editors open)"));
    // Hiding must take the container out of the window, not just unmap it; an unmapped child would
    // still be listed.
    EXPECT_TRUE(waitUntil([&] { return childrenOf(window).empty(); }, 5000));
}

TEST_F(Vst2ShowTest, WithoutARectangleTheContainerIs100By100AndTheSizesStay0)
{
    ASSERT_TRUE(parent.load(7, VST2_EDITOR_NORECT, *block));
    // Starting at -1 shows that the zeros checked below were really delivered by show.
    std::int32_t w = -1, h = -1;
    show(&w, &h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    const std::vector<Window> children = childrenOf(window);
    ASSERT_EQ(1u, children.size());
    XWindowAttributes a {};
    XGetWindowAttributes(display, children[0], &a);
    EXPECT_EQ(100, a.width);
    EXPECT_EQ(100, a.height);
    EXPECT_TRUE(parent.waitLog("showEditor: open, size 0x0"));
}

TEST_F(Vst2ShowTest, SpaceBarGoesToTheKeyRingAndNeverToThePlugin)
{
    // This plug-in reports a key press it receives as an edit, so editSeq tells which keys got
    // through.
    ASSERT_TRUE(parent.load(7, VST2_EDITOR_ONCE, *block));
    std::int32_t w = 0, h = 0;
    show(&w, &h);
    EXPECT_EQ(400, w);
    EXPECT_EQ(300, h);
    EXPECT_TRUE(parent.waitLog("keyboard hook installed"));
    // The plug-in's own window inside the container takes the focus.
    Window editor = 0;
    // Two levels are expected: the host's container in the test window, and the plug-in's window
    // in the container. The plug-in may create its window late, hence the polling.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto outer = childrenOf(window);
            if (outer.size() != 1)
                return false;
            const auto inner = childrenOf(outer[0]);
            editor = inner.empty() ? 0 : inner[0];
            return editor != 0;
        },
        5000));
    // The focus must be set on the server before xdotool, another X client, starts sending keys.
    XSetInputFocus(display, editor, RevertToParent, CurrentTime);
    XSync(display, False);

    // Runs xdotool to its end, so all presses have been sent when this returns, though not yet
    // handled by the host.
    auto press = [&](const std::string& key, int times) {
        platform::ChildProcess p = platform::ChildProcess::spawn(
            "/usr/bin/xdotool", {"key", "--delay", "10", "--repeat", std::to_string(times), key});
        ASSERT_TRUE(p.isValid());
        ASSERT_TRUE(p.waitForExit(30000));
        EXPECT_EQ(0u, p.exitCode());
    };
    const std::uint32_t edits = loadAcquire(block->h().editSeq);
    // Six presses more than the ring takes. With keyRead still 0, keyWrite has to stop at 64
    // instead of overwriting unread entries.
    press("space", 70);
    // One entry per press until 64 wait unread.
    ASSERT_TRUE(waitUntil([&] { return loadAcquire(block->h().keyWrite) == 64; }, 10000));
    // One more space while the ring is full, then another key. Keys arrive in order, so once the
    // "a" shows up in editSeq the spaces before it have been dealt with, and a rise of exactly 1
    // proves that none leaked through.
    press("space", 1);
    press("a", 1);
    // The key that is not the space bar reaches the plug-in; none of the spaces did.
    ASSERT_TRUE(waitUntil([&] { return loadAcquire(block->h().editSeq) != edits; }, 10000));
    EXPECT_EQ(edits + 1, loadAcquire(block->h().editSeq));
    EXPECT_EQ(64u, loadAcquire(block->h().keyWrite));
    for (const Vst2KeyEntry& e : block->h().keyRing) {
        EXPECT_EQ(0x20u, e.key);
        EXPECT_EQ(0u, e.zero);
    }
    // Once the main program has read them, presses are written again.
    storeRelease(block->h().keyRead, std::uint32_t{64});
    // Both counters run on instead of starting over: with 64 read, three presses bring keyWrite to
    // 67.
    press("space", 3);
    EXPECT_TRUE(waitUntil([&] { return loadAcquire(block->h().keyWrite) == 67; }, 10000));

    ASSERT_TRUE(parent.send("HIDE 7"));
    EXPECT_TRUE(parent.waitLog("keyboard hook removed (no editors open)"));
}

TEST(Vst2Probe, DialogWhileLoadingIsClosedOnAPrivateDisplay)
{
    // No display of its own: the probe runs on a private one.
    const HostRun run = runHost(VST2_HOST_X64, {"--probe", VST2_FIXTURE_DIALOG}, {"DISPLAY="});
    // 11 is the ordinary probe result for an effect, so the dialog neither blocked the probe nor
    // changed its answer.
    EXPECT_EQ(11, run.code) << run.log;
    EXPECT_EQ(1, countOf(run.log, "probe: dismissed plugin dialog [Fixture notice] via close")) << run.log;
    EXPECT_EQ(1, countOf(run.log, "probe: message boxes answered silently (0 entry points)"));
    // How often a window is moved depends on timing, so only a range is fixed: at least once, but
    // no endless tug of war with the plug-in. The focus line below may be missing altogether.
    const int moved = countOf(run.log, "probe: moved a plug-in window off screen");
    EXPECT_GE(moved, 1);
    EXPECT_LE(moved, 5);
    EXPECT_LE(countOf(run.log, "probe: gave the focus back"), 5);
}
