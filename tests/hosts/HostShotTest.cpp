// The host programs' unattended pieces that need no display: the picture blank
// test, change count, BMP file and budget, and the silent message-box answers.

#include "hosts/common/MessageBoxAnswers.h"
#include "hosts/common/ShotPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace hostcommon;

namespace {

// Checks the picture helpers and the message-box answers as plain functions, with no window or
// plug-in. Test pictures are byte vectors of four bytes per pixel, stored row by row without
// padding; picture() fills one with a single colour and setPixel() changes single pixels. Most
// tests run a table of cases through one function, with values placed on both sides of a limit.
// The message-box functions keep a log callback and a count of retries between calls, so there the
// order of calls matters.
std::vector<std::uint8_t> picture(int w, int h, std::uint32_t bgrx)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (std::size_t i = 0; i < p.size(); i += 4)
        std::memcpy(p.data() + i, &bgrx, 4);
    return p;
}

// The byte offset is (y * w + x) * 4: in a picture 100 wide, pixel (3, 2) starts at byte 812. x
// must be below w and y below the height.
void setPixel(std::vector<std::uint8_t>& p, int w, int x, int y, std::uint32_t bgrx)
{
    std::memcpy(p.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4,
                &bgrx, 4);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(HostShot, BlankPictures)
{
    const int w = 100, h = 100;
    auto bands = [&](int count) {
        auto p = picture(w, h, 0);
        // x * count / w is the band number. With four bands of 25 pixels, column 60 falls in band
        // 2 and gets the value 0x40 in its third byte.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setPixel(p, w, x, y, static_cast<std::uint32_t>((x * count / w) * 0x20) << 16);
        return p;
    };
    // Three other colours in turn, on every n-th pixel.
    auto speckled = [&](int every) {
        // Together with the background this makes four colours, so the number of colours does not
        // make the picture blank and the share of other pixels decides. A step of 201 marks 50 of
        // 10,000 pixels, a step of 50 marks 200.
        auto p = picture(w, h, 0);
        const std::uint32_t colours[3] = {0x00F0F0F0u, 0x000000F0u, 0x0000F000u};
        for (int i = 0, k = 0; i < w * h; i += every, ++k)
            setPixel(p, w, i % w, i / w, colours[k % 3]);
        return p;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> pixels;
        int width;
        int height;
        bool blank;
    };
    // Up to three colours count as blank, four do not. The last case has no pixels, so its data
    // pointer may be null.
    const Case cases[] = {
        {"one colour", picture(w, h, 0x00336699u), w, h, true},
        {"three colours", bands(3), w, h, true},
        {"four colours", bands(4), w, h, false},
        {"under 1 % of other colours", speckled(201), w, h, true},
        // Every second pixel is counted: 2 % of the pixels is 4 % of those counted.
        {"4 % of other colours", speckled(50), w, h, false},
        {"one pixel", picture(1, 1, 0x00FF0000u), 1, 1, true},
        {"nothing", {}, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.blank, isBlankPicture(c.pixels.data(), c.width, c.height)) << c.name;
}

TEST(HostShot, ChangeMeansMoreThanOnePixelInFiveHundred)
{
    const int w = 500, h = 100; // 50,000 pixels: a change is more than 100 of them
    const auto base = picture(w, h, 0x00102030u);
    struct Case
    {
        int changed;
        bool differs;
    };
    // Exactly 100 changed pixels is still no change; 101 is the first count that is.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{100, false}, Case{101, true}, Case{5000, true}}) {
        auto other = base;
        for (int i = 0; i < c.changed; ++i)
            setPixel(other, w, i % w, i / w, 0x00FFFFFFu);
        EXPECT_EQ(c.differs, picturesDiffer(base, other)) << c.changed;
    }
    EXPECT_TRUE(picturesDiffer(base, picture(w, h + 1, 0x00102030u))) << "another size is a change";
}

TEST(HostShot, BudgetsOutsideTheRangeBecomeTheDefault)
{
    struct Case
    {
        const char* text;
        int ms;
    };
    // A value outside the range is replaced by 1500 and not moved to the nearest limit. Leading
    // digits are enough, so "750ms" gives 750, while text without a leading number gives the
    // default.
    const Case cases[] = {{"50", 1500},   {"200", 200},   {"10000", 10000}, {"10001", 1500},
                          {"text", 1500}, {"", 1500},     {"750ms", 750},   {"-300", 1500}};
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, shotBudgetMs(c.text)) << c.text;
}

TEST(HostShot, BmpFileHeadersAndFailedWrites)
{
    const std::vector<std::uint8_t> h = bmpHeaders(1000, 500);
    // 14 bytes of file header plus 40 bytes of info header.
    ASSERT_EQ(54u, h.size());
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, h.data() + at, 4);
        return v;
    };
    EXPECT_EQ('B', h[0]);
    EXPECT_EQ('M', h[1]);
    // The whole file: 1000 * 500 pixels * 4 bytes = 2,000,000, plus the 54 header bytes.
    EXPECT_EQ(2000054u, u32(2));
    EXPECT_EQ(0u, u32(6));
    EXPECT_EQ(54u, u32(10));
    EXPECT_EQ(40u, u32(14));
    EXPECT_EQ(1000u, u32(18));
    // A negative height means the rows run from top to bottom, so the pixels can be written in the
    // order they have in memory.
    EXPECT_EQ(-500, static_cast<std::int32_t>(u32(22)));
    // Two 16-bit fields read as one: 1 plane in the low half, 0x20 = 32 bits per pixel in the high
    // half.
    EXPECT_EQ(0x00200001u, u32(26));
    EXPECT_EQ(0u, u32(30));
    EXPECT_EQ(2000000u, u32(34));
    for (std::size_t i = 38; i < 54; ++i)
        EXPECT_EQ(0, h[i]);

    const std::string dir = std::filesystem::temp_directory_path().string() + "/morvellan-bmp-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const auto pixels = picture(120, 80, 0x00445566u);
    ASSERT_TRUE(writeBmpFile(dir + "/a.bmp", pixels, 120, 80));
    const std::string bytes = readBytes(dir + "/a.bmp");
    ASSERT_EQ(54u + 120u * 80u * 4u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + 54, pixels.data(), pixels.size()));
    // A missing folder is a failure; the writer does not create it.
    EXPECT_FALSE(writeBmpFile(dir + "/missing/a.bmp", pixels, 120, 80));
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    // 121 * 80 * 4 needs 38,720 bytes but the picture has 38,400. The mismatch is found before a
    // file is left behind.
    EXPECT_FALSE(writeBmpFile(dir + "/short.bmp", pixels, 121, 80)) << "too few pixels";
    EXPECT_FALSE(std::filesystem::exists(dir + "/short.bmp"));
    std::filesystem::remove_all(dir);
}

TEST(HostMessageBoxes, DefaultAnswersByButtonSet)
{
    std::vector<std::string> lines;
    EXPECT_EQ(0, patchMessageBoxEntryPoints([&](const std::string& l) { lines.push_back(l); }));
    struct Case
    {
        const char* name;
        std::uint32_t type;
        int answer;
    };
    // The lowest hex digit of the type picks the button set and the third digit the default
    // button, counted from 0. 0x202 is abort, retry, ignore with the third button, so the answer
    // is 5, ignore. A default beyond the last button falls back to the first: 0x302 gives 3,
    // abort. OK and cancel is the exception, answered with OK even when cancel is the default.
    const Case cases[] = {
        {"OK", 0x0, 1},
        {"OK and cancel, cancel default", 0x101, 1},
        {"abort, retry, ignore, third default", 0x202, 5},
        {"abort, retry, ignore, beyond the buttons", 0x302, 3},
        {"yes, no, cancel", 0x3, 6},
        {"yes, no, cancel, third default", 0x203, 2},
        {"yes, no, second default", 0x104, 7},
        {"yes, no, third default field", 0x204, 6},
        {"retry, cancel, second default", 0x105, 2},
        {"cancel, try again, continue, third default", 0x206, 11},
        {"unknown set", 0x7, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, answerMessageBoxSilently("Cap", "Text", c.type)) << c.name;
    // One log line per answer, in the order of the calls.
    ASSERT_EQ(std::size(cases), lines.size());
    EXPECT_EQ("answered a plugin message box without showing it [Cap] \"Text\" -> 1", lines[0]);
}

TEST(HostMessageBoxes, RetriesAreGivenUpFromTheThirdOn)
{
    // Abort, retry, ignore with retry as default: 4, 4, then abort; any later retry
    // of another set is answered with cancel.
    EXPECT_EQ(4, answerMessageBoxSilently("", "", 0x102));
    EXPECT_EQ(4, answerMessageBoxSilently("", "", 0x102));
    EXPECT_EQ(3, answerMessageBoxSilently("", "", 0x102));
    EXPECT_EQ(2, answerMessageBoxSilently("", "", 0x5));
    // Try again counts as a retry as well.
    EXPECT_EQ(2, answerMessageBoxSilently("", "", 0x106));
    EXPECT_EQ(6, answerMessageBoxSilently("", "", 0x4)) << "other answers are not limited";
}

TEST(HostMessageBoxes, LoggedTextIsOneLineOfAtMost200Bytes)
{
    std::vector<std::string> lines;
    patchMessageBoxEntryPoints([&](const std::string& l) { lines.push_back(l); });
    // The line break is two characters and each becomes a blank, hence the two blanks in the log.
    answerMessageBoxSilently("Plug", "first\r\nsecond", 0);
    // The limit of 200 applies to the quoted text, not to the whole log line.
    answerMessageBoxSilently("Long", std::string(300, 'x'), 0);
    answerMessageBoxSilently("Empty", "", 0);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("answered a plugin message box without showing it [Plug] \"first  second\" -> 1", lines[0]);
    EXPECT_EQ("answered a plugin message box without showing it [Long] \"" + std::string(200, 'x') + "\" -> 1",
              lines[1]);
    EXPECT_EQ("answered a plugin message box without showing it [Empty] \"\" -> 1", lines[2]);
}
