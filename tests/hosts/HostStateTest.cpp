// MVV3 blobs, state files, bundle resolution and the small text helpers.

#include "hosts/common/HostCommon.h"
#include "hosts/common/HostProtocol.h"
#include "hosts/vst3/PluginInstance.h"
#include "hosts/vst3/StateBlob.h"
#include "hosts/vst3/Vst3HostProgram.h"
#include "platform/PrivateFolder.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>

using namespace morvellan::vst3host;

namespace {

// Builds a bare 24-byte header: the 4 magic bytes, a 4-byte version and two 8-byte lengths, with
// no payload. A test can therefore claim lengths that the bytes after it do not match.
std::vector<std::uint8_t> header(std::uint32_t version, std::uint64_t nc, std::uint64_t nk)
{
    std::vector<std::uint8_t> b = {'M', 'V', 'V', '3'};
    // Shifting out the lowest byte first gives little-endian order on any machine, so version 1
    // becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(nc >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(nk >> (8 * i)));
    return b;
}

} // namespace

// The reader returns true for malformed blobs too. Falling back means the component size equals
// the whole blob, header included, and the controller size is 0.
TEST(StateBlob, SplitsValidBlobsAndHandsAnythingElseWholeToTheComponent)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> blob;
        std::size_t component;
        std::size_t controller;
    };
    // The first length is the largest 64-bit value, so adding 25 to it wraps to 24, while just one
    // payload byte follows the header. The reader has to hand back all 25 bytes.
    std::vector<std::uint8_t> wrapping = header(1, ~std::uint64_t{0}, 25);
    wrapping.push_back(7);
    const Case cases[] = {
        {"empty parts", header(1, 0, 0), 0, 0},
        {"sizes do not add up", header(1, 1, 0), 24, 0},
        {"version 2", header(2, 0, 0), 24, 0},
        {"lengths that would wrap", wrapping, 25, 0},
        {"raw bytes", {1, 2, 3}, 3, 0},
    };
    for (const Case& c : cases) {
        const std::uint8_t *comp = nullptr, *ctl = nullptr;
        // 99 matches no expected size, so an expected 0 passes only if the reader really wrote it.
        std::size_t nc = 99, nk = 99;
        ASSERT_TRUE(readVst3StateBlob(c.blob.data(), c.blob.size(), &comp, &nc, &ctl, &nk)) << c.what;
        EXPECT_EQ(c.component, nc) << c.what;
        EXPECT_EQ(c.controller, nk) << c.what;
    }
    const std::uint8_t *comp = nullptr, *ctl = nullptr;
    std::size_t nc = 0, nk = 0;
    // With no data at all there is nothing to hand to the component, and the reader returns false.
    EXPECT_FALSE(readVst3StateBlob(nullptr, 0, &comp, &nc, &ctl, &nk));

    std::vector<std::uint8_t> blob;
    writeVst3StateBlob({1, 2, 3}, {9}, blob);
    // 24 header bytes + 3 component bytes + 1 controller byte = 28.
    ASSERT_EQ(28u, blob.size());
    ASSERT_TRUE(readVst3StateBlob(blob.data(), blob.size(), &comp, &nc, &ctl, &nk));
    EXPECT_EQ(3u, nc);
    EXPECT_EQ(1u, nk);
    // Getting 9 here shows that the controller part starts after the three component bytes.
    EXPECT_EQ(9, ctl[0]);
}

TEST(StateBlob, StateFilesGoInMegabytePiecesAndNeverThroughALink)
{
    const std::string folder = testsupport::sandboxDir();
    const std::string path = folder + "/state.bin";
    // 3,000,005 / 1,048,576 is about 2.86, so three pieces are expected. Pieces of 1,000,000 bytes
    // would take four.
    std::vector<std::uint8_t> big(3 * 1000 * 1000 + 5, 0);
    // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so blank
    // stretches or small shifts show up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    int pieces = 0;
    ASSERT_TRUE(writeStateFile(path, big, &pieces));
    EXPECT_EQ(3, pieces);
    std::vector<std::uint8_t> back;
    std::uint64_t size = 0;
    ASSERT_TRUE(readStateFile(path, back, &size));
    EXPECT_EQ(big, back);
    EXPECT_EQ(big.size(), size);

    const std::string link = folder + "/link.bin";
    // The link's target is the file that was just written and read back, so the refusals below
    // come from the link and not from a bad target.
    std::filesystem::create_symlink(path, link);
    EXPECT_FALSE(writeStateFile(link, {1}));
    EXPECT_FALSE(readStateFile(link, back));
    // size still holds 3,000,005 from the successful read, so the 0 below proves that a failed
    // read resets it.
    EXPECT_FALSE(readStateFile(folder + "/missing.bin", back, &size));
    EXPECT_EQ(0u, size);
}

TEST(HostHelpers, BundlesResolveToTheirLinuxModule)
{
    const std::string root = testsupport::sandboxDir() + "/Thing.vst3";
    std::filesystem::create_directories(root + "/Contents/x86_64-linux");
    // The architecture folder exists but holds no module yet, and that alone must not resolve.
    EXPECT_EQ("", resolveVst3Binary(root));
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next lookup. One byte of text is enough, as resolving does not load the module.
    std::ofstream(root + "/Contents/x86_64-linux/Thing.so") << "x";
    EXPECT_EQ(root + "/Contents/x86_64-linux/Thing.so", resolveVst3Binary(root));
    // A path that already names the module comes back unchanged.
    EXPECT_EQ(root + "/Contents/x86_64-linux/Thing.so", resolveVst3Binary(root + "/Contents/x86_64-linux/Thing.so"));
    EXPECT_EQ("", resolveVst3Binary(root + "/nothing"));
    EXPECT_EQ("", resolveVst3Binary(""));
}

TEST(HostHelpers, TextsOfTheOneShotModes)
{
    // The text ends at the zero, and the two z after it must not appear. Tab and newline turn into
    // spaces, because either would break up a tab-separated line.
    const char name[8] = {'a', '\t', 'b', '\n', 'c', 0, 'z', 'z'};
    EXPECT_EQ("a b c", tsvField(name, sizeof name));
    // The length also bounds the read: three bytes are a, tab and b.
    EXPECT_EQ("a b", tsvField(name, 3));
    // The time is rounded, 1234.6 to 1235, while the size is cut down to whole MiB, 3.9 to 3.
    EXPECT_EQ("1235\t3\n", timeLoadLine(true, 1234.6, static_cast<std::int64_t>(3.9 * 1048576)));
    // A negative size is shown as 0.
    EXPECT_EQ("7\t0\n", timeLoadLine(true, 7.2, -5000));
    EXPECT_EQ("fail\t0\n", timeLoadLine(false, 10, 10));
    // Each byte gives two upper-case digits in the order stored, and zero bytes keep both, so the
    // text has 32 characters.
    const char cid[16] = {0x20, 0x46, 0x50, 0x44, 0x73, 0x61, 0x6C, 0x63, 0x50, 0x4D, 0x43, 0x5A, 0, 0, 0, 0};
    EXPECT_EQ("2046504473616C63504D435A00000000", classIdHex(cid));
}

TEST(HostHelpers, PipeLinesAreCutAfter513BytesAndLoseCarriageReturns)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // In the long case 600 = 513 + 87: the rest of an overlong line comes back as a line of its
    // own and is not dropped.
    const Case cases[] = {
        {"two lines", "LOAD 1\r\nHIDE 2\n", {"LOAD 1", "HIDE 2"}},
        {"partial line at the end", "HIDE 3\nUNLO", {"HIDE 3", "UNLO"}},
        {"600 bytes", std::string(600, 'x') + "\n", {std::string(513, 'x'), std::string(87, 'x')}},
        {"empty line", "\nHIDE 1\n", {"", "HIDE 1"}},
    };
    for (const Case& c : cases) {
        hostcommon::PipeLineReader reader;
        std::size_t pos = 0;
        std::vector<std::string> got;
        std::string line;
        // The first callback tells how many bytes are left, the second takes one and advances pos.
        // The loop stops once pos reaches the end, so a partial line must be returned by the call
        // that takes its last byte. The limit of ten calls ends the test if the reader makes no
        // progress.
        for (int i = 0; i < 10 && pos < c.bytes.size(); ++i)
            if (reader.readLineFrom([&] { return static_cast<long>(c.bytes.size() - pos); },
                                    [&] { return static_cast<unsigned char>(c.bytes[pos++]); }, &line))
                got.push_back(line);
        EXPECT_EQ(c.lines, got) << c.what;
    }
}

TEST(HostHelpers, ProtocolNamesAndGuards)
{
    // An empty token adds no trailing underscore.
    EXPECT_EQ("4242_200000", hostproto::objectSuffix(4242, 200000, ""));
    EXPECT_EQ("4242_7_ab12", hostproto::objectSuffix(4242, 7, "ab12"));
    EXPECT_TRUE(hostproto::isValidToken("0123abcDEF"));
    EXPECT_FALSE(hostproto::isValidToken("../x"));
    // A line break inside a text would start a second command on a line-based pipe, here UNLOAD 5.
    EXPECT_FALSE(hostproto::isSafeLineText("a\nUNLOAD 5"));
    EXPECT_FALSE(hostproto::isSafeLineText("a\rb"));
    EXPECT_TRUE(hostproto::isSafeLineText("/usr/lib/vst3/Zam Comp.vst3"));
    EXPECT_NE(std::string::npos, hostproto::vst3StateFile(4242, 7).find("/MorvellanVST3State_4242_7.bin"));
    const std::string folder = hostproto::hostTempFolder();
    EXPECT_EQ("", platform::checkPrivateFolder(folder.substr(0, folder.size() - 1)));
    // Digits are read from the start up to the first other character; with no leading digit the
    // result is 0.
    EXPECT_EQ(5, hostcommon::leadingNumber("5x"));
    EXPECT_EQ(0, hostcommon::leadingNumber("x5"));

    ::setenv("MORVELLAN_IME_GUARD", "0", 1);
    // Exactly "0" switches the guard off. "00", an empty value and an unset variable all leave it
    // on.
    EXPECT_FALSE(hostcommon::imeGuardEnabled());
    for (const char* on : {"00", "1", ""}) {
        ::setenv("MORVELLAN_IME_GUARD", on, 1);
        EXPECT_TRUE(hostcommon::imeGuardEnabled()) << on;
    }
    ::unsetenv("MORVELLAN_IME_GUARD");
    EXPECT_TRUE(hostcommon::imeGuardEnabled());
}

TEST(HostHelpers, FaultTextsNameThePlaceAndTheAccess)
{
    // A place in a module of this process, and one in memory that belongs to none.
    Dl_info self{};
    // The load address can differ from run to run, so the expected module name and offset are
    // worked out here from the loader's own data.
    ASSERT_NE(0, ::dladdr(reinterpret_cast<void*>(&hostcommon::describeFault), &self));
    const auto inSelf = reinterpret_cast<std::uintptr_t>(&hostcommon::describeFault);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%" PRIXPTR, inSelf - reinterpret_cast<std::uintptr_t>(self.dli_fbase));
    const std::string selfName = std::filesystem::path(self.dli_fname).filename().string() + offset;
    // An anonymous mapping has a valid address but no file behind it, which is the unknown-module
    // case.
    void* anonymous = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, anonymous);

    // Access kinds 0, 1 and 8 read as read, write and exec. Address 0 gives "null" in place of a
    // module.
    const struct
    {
        std::uint64_t address;
        std::uint32_t kind;
        std::uint64_t touched;
        std::string text;
    } cases[] = {
        {0, 0, 0, "seh=0xC0000005 at null (read @0x0)"},
        {inSelf, 1, 0x10, "seh=0xC0000005 at " + selfName + " (write @0x10)"},
        {reinterpret_cast<std::uintptr_t>(anonymous), 8, 0xABC0, "seh=0xC0000005 at unknown-module (exec @0xABC0)"},
    };
    for (const auto& c : cases) {
        hostcommon::FaultRecord r;
        r.code = 0xC0000005u;
        r.address = c.address;
        r.accessKind = c.kind;
        r.accessedAddress = c.touched;
        r.valid = true;
        EXPECT_EQ(c.text, hostcommon::describeFault(r));
    }
    ::munmap(anonymous, 4096);
    // The offset is upper-case hexadecimal.
    EXPECT_EQ(std::string::npos, selfName.find_first_of("abcdef", selfName.find("+0x") + 3));
    // With nothing but the code filled in, the text stops after it and names neither place nor
    // access.
    hostcommon::FaultRecord none;
    none.code = 0xE06D7363u;
    EXPECT_EQ("seh=0xE06D7363", hostcommon::describeFault(none));
}
