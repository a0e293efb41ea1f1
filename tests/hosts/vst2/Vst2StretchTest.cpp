// Stretched VST2 editors: the request read through its sequence counter, what
// applying it logs, the picture-to-stage mapping, the answers, popup copy
// geometry and the native menu scale.

#include "hosts/common/HostCommon.h"
#include "hosts/vst2/Vst2Stretch.h"
#include "tests/hosts/vst2/Vst2FakeParent.h"

#include <gtest/gtest.h>

#include <memory>

using namespace morvellan::vst2host;
using namespace hostproto;

namespace {

// Lays the values out in the order the shared block carries them: flags, the picture's four edges,
// the stage origin, then the plug-in's size. Entries from 9 on keep their defaults; a test of a
// corner drag fills them itself.
StretchRequest request(std::int32_t flags, StretchRect picture, StretchPoint stage, std::int32_t w, std::int32_t h)
{
    StretchRequest r;
    r.v[0] = flags;
    r.v[1] = picture.left;
    r.v[2] = picture.top;
    r.v[3] = picture.right;
    r.v[4] = picture.bottom;
    r.v[5] = stage.x;
    r.v[6] = stage.y;
    r.v[7] = w;
    r.v[8] = h;
    return r;
}

// A picture of 200 x 100 showing a plug-in of 400 x 200, so one picture pixel covers two stage
// pixels. The expected numbers in most tests follow from this.
const StretchRequest kHalf = request(kStretchPicture, {100, 100, 300, 200}, {1000, 1000}, 400, 200);

/** A zeroed block the main program would write requests into. */
struct Block
{
    std::unique_ptr<Vst2SharedBlock> b = std::make_unique<Vst2SharedBlock>();
    // Plays the writer's part: the counter is odd while the values change and even again
    // afterwards, so each call adds 2. A reader that meets an odd or changed counter knows the
    // values may be mixed.
    void tell(const StretchRequest& r)
    {
        Vst2Header& h = b->header;
        incrementShared(h.stretchSeq);
        for (int i = 0; i < 15; ++i)
            storeRelease(h.stretch[i], r.v[i]);
        incrementShared(h.stretchSeq);
    }
};

// Reads the whole file anew each time, so counts taken from it include the lines of earlier steps.
std::string log()
{
    return readTextFile(hostcommon::logFilePath());
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Vst2Stretch, PicturePointsMapToTheStage)
{
    struct Case
    {
        StretchRequest r;
        StretchPoint in;
        StretchPoint out;
    };
    // Each point is taken relative to the picture's corner, scaled by plug-in size over picture
    // size and moved to the stage origin. In the first case x is (200 - 100) * 400 / 200 + 1000 =
    // 1200 and y is (150 - 100) * 200 / 100 + 1000 = 1100. The last case shrinks instead: 300 *
    // 400 / 600 + 50 = 250.
    const Case cases[] = {
        {kHalf, {200, 150}, {1200, 1100}},
        {kHalf, {100, 100}, {1000, 1000}},
        {kHalf, {299, 199}, {1398, 1198}},
        {kHalf, {99, 99}, {998, 998}}, // left of the picture: floor, not truncation
        // A picture 0 pixels wide maps as if it were 1 pixel wide.
        {request(kStretchPicture, {100, 100, 100, 100}, {0, 0}, 400, 200), {101, 101}, {400, 200}},
        {request(kStretchPicture, {0, 0, 600, 300}, {50, 60}, 400, 200), {300, 150}, {250, 160}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, mapPictureToStage(c.r, c.in)) << c.in.x << "," << c.in.y;
}

TEST(Vst2Stretch, AnswersFollowDragThenPopupCopiesThenPictures)
{
    StretchRequest drag = kHalf;
    drag.v[0] = kStretchPicture | kStretchOwnCornerDrag;
    // Entries 9 and 10 hold a stage point and 11 and 12 the screen point that belongs to it.
    // During the drag the distance is carried over unscaled: 310,205 lies 10,5 past 300,200 and
    // gives 1410,1205.
    drag.v[9] = 1400;
    drag.v[10] = 1200;
    drag.v[11] = 300;
    drag.v[12] = 200;
    struct Case
    {
        const char* name;
        AnswerSnapshot snapshot;
        StretchPoint in;
        bool answered;
        StretchPoint out;
    };
    AnswerSnapshot none;
    AnswerSnapshot picture;
    picture.pictures.push_back({1, kHalf, false});
    AnswerSnapshot dragging;
    dragging.pictures.push_back({1, drag, true});
    AnswerSnapshot popup = picture;
    // The copy's rectangle on screen comes first, then the popup's own on the stage. The copy is
    // 40 x 30 for a popup of 80 x 60, so 170,140 lies 20,15 inside the copy and 40,30 inside the
    // popup, which gives 1140,1080.
    popup.popups.push_back({2, {150, 125, 190, 155}, {1100, 1050, 1180, 1110}});
    const Case cases[] = {
        {"no picture", none, {200, 150}, false, {}},
        {"over the picture", picture, {200, 150}, true, {1200, 1100}},
        {"the picture's right edge is outside", picture, {300, 150}, false, {}},
        {"the picture's bottom edge is outside", picture, {200, 200}, false, {}},
        {"own corner drag, wherever the picture is", dragging, {310, 205}, true, {1410, 1205}},
        {"over a popup copy", popup, {170, 140}, true, {1140, 1080}},
        {"beside the copy, over the picture", popup, {120, 110}, true, {1040, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is shared by all callers of answerPoint and replaced as a whole, so no case
        // inherits pictures or popups from the one before.
        replaceAnswerSnapshot(c.snapshot);
        StretchPoint out;
        EXPECT_EQ(c.answered, answerPoint(c.in, &out));
        // Without an answer the output point has no promised value, so it is not compared.
        if (c.answered) {
            EXPECT_EQ(c.out, out);
        }
    }
    // The message position packs the answer with y in the high word.
    replaceAnswerSnapshot(picture);
    StretchPoint out;
    ASSERT_TRUE(answerPoint({200, 150}, &out));
    // x is cut to 16 bits before the two are joined; a negative x would otherwise spill its sign
    // bits into y's half.
    EXPECT_EQ(1100u * 65536u + 1200u, static_cast<std::uint32_t>(out.y) << 16 | static_cast<std::uint16_t>(out.x));
    // Leaves no picture behind for the tests that run after this one in the same process.
    replaceAnswerSnapshot({});
}

TEST(Vst2Stretch, RequestIsReadOnlyWhenTheCounterIsEvenAndSteady)
{
    Block block;
    block.tell(kHalf);
    StretchRequest r;
    std::uint32_t seq = 0;
    ASSERT_TRUE(readStretchRequest(block.b->header, &r, &seq));
    // One finished write moves the counter from 0 to 2.
    EXPECT_EQ(2u, seq);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(kHalf.v[i], r.v[i]);
    // A writer that never finishes: every one of the 16 tries fails.
    incrementShared(block.b->header.stretchSeq);
    EXPECT_FALSE(readStretchRequest(block.b->header, &r, &seq));
}

TEST(Vst2Stretch, ApplyingRequestsLogsWhatTheHostWasTold)
{
    // Set before anything is logged here, because the prefix is checked in the log text further
    // down.
    hostcommon::setLogIdentity("MorvellanVST2Child: ", "MorvellanVST2Host_");
    Block block;
    registerStretchWindow(77, block.b.get(), "/opt/plugins/Synth.so");
    ASSERT_EQ(1u, stretchWindows().size());
    EXPECT_EQ("/opt/plugins/", stretchWindows()[0].moduleFolder);
    // Registering already applies the block's current request, which is all zeros, and logs it.
    EXPECT_EQ(1, countOf(log(), "told: flags 0, picture 0,0-0,0, stage 0,0, plug-in 0x0"));

    block.tell(kHalf);
    applyWindowStretch();
    applyWindowStretch(); // unchanged: nothing more
    std::string text = log();
    EXPECT_EQ(1, countOf(text, "told: flags 1, picture 100,100-300,200, stage 1000,1000, plug-in 400x200"));
    EXPECT_EQ(1, countOf(text, "stretch: picture on"));
    EXPECT_NE(std::string::npos, text.find("MorvellanVST2Child: stretch: "));

    // Stands in for presses counted while the picture is up. They must appear in the line logged
    // when it goes off, after which the counters return to 0.
    stretchStats().presses.store(3);
    StretchRequest drag = kHalf;
    // The picture is already on, so this logs the start of the drag but no second "picture on";
    // the count of 2 near the end of the test relies on that.
    drag.v[0] = kStretchPicture | kStretchOwnCornerDrag;
    block.tell(drag);
    applyWindowStretch();
    EXPECT_EQ(1, countOf(log(), "stretch: own corner drag started"));
    StretchPoint out;
    EXPECT_TRUE(answerPoint({5000, 5000}, &out)) << "a drag answers everywhere";

    // Flags of 0 take the picture down and end the drag with it, so points are no longer answered.
    block.tell(request(0, {}, {}, 0, 0));
    applyWindowStretch();
    text = log();
    EXPECT_EQ(1, countOf(text, "stretch: picture off"));
    EXPECT_EQ(1, countOf(text, "stretch: while it was up: 3 presses, 0 releases, 0 moves; asked the cursor 0 times "
                               "(0 over the picture), the message point 0, the window under a point 0"));
    EXPECT_EQ(0u, stretchStats().presses.load());
    EXPECT_FALSE(answerPoint({200, 150}, &out));

    // Turned on again, the statistics start from 0.
    block.tell(kHalf);
    applyWindowStretch();
    EXPECT_EQ(2, countOf(log(), "stretch: picture on"));
    EXPECT_TRUE(answerPoint({200, 150}, &out));
    EXPECT_EQ((StretchPoint{1200, 1100}), out);

    // The picture is still on at this point, so removing the window must withdraw its answers as
    // well.
    unregisterStretchWindow(77);
    EXPECT_TRUE(stretchWindows().empty());
    EXPECT_FALSE(answerPoint({200, 150}, &out));
}

TEST(Vst2Stretch, PopupCopiesArePlacedByThePictureRatioAndKeptOnScreen)
{
    const StretchRect work{0, 0, 1920, 1040};
    struct Case
    {
        const char* name;
        StretchRequest r;
        StretchRect popup;
        StretchRect copy;
    };
    // Reaches past the work area's right edge at 1920. The popup's left edge maps to 1800 + 320 /
    // 2 = 1960, and its copy is 40 wide, so it is moved left to 1880.
    const StretchRequest wide = request(kStretchPicture, {1800, 100, 2000, 200}, {1000, 1000}, 400, 200);
    // Ten times as wide as the plug-in but half as high, so a popup of 300 x 60 becomes 3000 x 30.
    // That cannot fit into 1920, and the left edge goes to 0 while the width is kept.
    const StretchRequest big = request(kStretchPicture, {100, 100, 4100, 200}, {1000, 1000}, 400, 200);
    const Case cases[] = {
        {"half size", kHalf, {1100, 1050, 1180, 1110}, {150, 125, 190, 155}},
        {"passing the right edge moves left", wide, {1320, 1000, 1400, 1060}, {1880, 100, 1920, 130}},
        {"wider than the work area starts at its left edge", big, {1000, 1000, 1300, 1060}, {0, 100, 3000, 130}},
        {"at least one pixel", kHalf, {1000, 1000, 1001, 1001}, {100, 100, 101, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.copy, popupCopyRect(c.r, c.popup, work));
    }
}

TEST(Vst2Stretch, NativeMenusScaleByThePicturesVerticalFactor)
{
    struct Case
    {
        const char* name;
        StretchRect picture;
        bool declines;
        double scale;
    };
    // Declining looks at both directions, the scale at the vertical one alone. 404 / 400 and 202 /
    // 200 are both 1.01, close enough to leave the menu as it is; 412 / 400 is 1.03, so that menu
    // is not declined although its scale is 1.0.
    const Case cases[] = {
        {"150 %", {0, 0, 600, 300}, false, 1.5},
        {"101 % both ways", {0, 0, 404, 202}, true, 1.01},
        {"103 % across, 100 % down", {0, 0, 412, 200}, false, 1.0},
        {"half size", {0, 0, 200, 100}, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StretchRequest r = request(kStretchPicture, c.picture, {0, 0}, 400, 200);
        EXPECT_EQ(c.declines, menuScaleDeclines(r));
        EXPECT_DOUBLE_EQ(c.scale, stretchScaleY(r));
    }
    struct Metric
    {
        int n;
        double scale;
        int m;
    };
    // Metrics are rounded to the nearest whole number with halves going up, 9 * 1.5 = 13.5 to 14,
    // and do not fall below 1, as 1 * 0.4 shows.
    const Metric metrics[] = {{9, 1.5, 14}, {24, 1.5, 36}, {30, 1.5, 45}, {1, 0.4, 1}, {3, 0.5, 2}, {9, 1.0, 9}};
    for (const Metric& m : metrics)
        EXPECT_EQ(m.m, menuMetric(m.n, m.scale)) << m.n << " at " << m.scale;
    // A menu opened on the stage shows next to the picture.
    EXPECT_EQ((StretchPoint{150, 125}), mapStageToPicture(kHalf, {1100, 1050}));
}
