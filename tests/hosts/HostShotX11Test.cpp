// The VST3 host program's picture mode (runs under Xvfb): exit codes and files.

#include "hosts/common/HostProtocol.h"
#include "hosts/common/ShotPicture.h"
#include "platform/ChildProcess.h"
#include "tests/hosts/FakeParentBlock.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// Runs the host executable in picture mode once per table row and checks its exit code, its log
// and the BMP file. A failed run must leave no picture behind. A successful one is checked field
// by field, tested for being blank and converted to a PNG that is kept after the test. The log is
// found by the child's pid, so it is read after the child has ended.
constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";

// extra is appended after the output path. artefact may be null where code is not 0, because a
// failed run has no picture to convert.
struct Case
{
    const char* name;
    const char* plugin;
    std::vector<std::string> extra;
    bool missingFolder;
    int code;
    const char* artefact;
};

// Copies the bytes, as the fields are not aligned. The caller makes sure that four bytes exist at
// the offset.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

} // namespace

TEST(Vst3Shot, ExitCodesFilesAndPictures)
{
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/morvellan-vst3-shots-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // The codes tell the causes apart: 2 when no class could be loaded, 4 when there is no editor
    // view, 5 when the picture cannot be written.
    const Case cases[] = {
        {"ZamComp", kZamComp, {"1500"}, false, 0, "vst3-shot-zamcomp.png"},
        {"a class filter that matches nothing", kZamComp, {"1500", "--class", "00112233445566778899AABBCCDDEEFF"},
         false, 2, nullptr},
        {"missing output folder", kZamComp, {}, true, 5, nullptr},
        {"no editor view", OOP_FAULT_PLUGIN_BUNDLE, {}, false, 4, nullptr},
        {"not a plug-in", "/nonexistent.vst3", {}, false, 2, nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case its own file, so a picture from an earlier case
        // cannot be mistaken for a new one.
        const std::string out =
            (c.missingFolder ? dir + "/none" : dir) + "/shot" + std::to_string(++index) + ".bmp";
        std::vector<std::string> args = {"--shot", c.plugin, out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        platform::ChildProcess p = platform::ChildProcess::spawn(VST3_HOST_EXE, args);
        ASSERT_TRUE(p.isValid());
        ASSERT_TRUE(p.waitForExit(60000));
        const std::string log =
            readWholeFile(hostproto::hostTempFolder() + "MorvellanVST3Host_" + std::to_string(p.pid()) + ".log");
        EXPECT_EQ(c.code, static_cast<int>(p.exitCode())) << log;
        EXPECT_NE(std::string::npos, log.find("shot: " + std::string(c.plugin) + " -> " + std::to_string(c.code)));
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const std::string b = readWholeFile(out);
        ASSERT_GE(b.size(), 54u);
        const std::uint32_t w = u32(b, 18);
        // The height is stored negative for rows from top to bottom: a stored -200 means 200 rows.
        const std::uint32_t h = static_cast<std::uint32_t>(-static_cast<std::int32_t>(u32(b, 22)));
        EXPECT_EQ(54u + 4u * w * h, b.size());
        EXPECT_EQ(0x00200001u, u32(b, 26));
        // The pixels start right after the 54 header bytes.
        EXPECT_FALSE(hostcommon::isBlankPicture(reinterpret_cast<const std::uint8_t*>(b.data()) + 54,
                                                static_cast<int>(w), static_cast<int>(h)));
        std::filesystem::create_directories(ARTEFACT_DIR);
        // Loading the file with Qt shows that an independent reader accepts it too.
        QImage image(QString::fromStdString(out));
        ASSERT_FALSE(image.isNull());
        // The format follows from the file name's ending.
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(ARTEFACT_DIR) + "/" + c.artefact)));
    }
    std::filesystem::remove_all(dir);
}
