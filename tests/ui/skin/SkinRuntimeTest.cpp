// The skin runtime: wearing a Look (skin.json and its messages, the script's
// parts), failures reported once per wear, the part cache and its budget,
// the queue of script parts and the deferred passes, and taking it off.
#include "SkinFakeHost.h"

#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinStyleParts.h"
#include "ui/theme/Appearance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace skinparts;
using skintest::FakeHost;

// Slot numbers as the runtime indexes its arrays; the messages show 9 as 'tray' and 24 as
// 'scrollThumb'.
constexpr int kTray = 9;
constexpr int kThumb = 24;

struct RuntimeFixture : ::testing::Test
{
    void SetUp() override
    {
        // runtime() and console() outlive a single test, so both start empty here; generations,
        // failures and messages of an earlier test would otherwise shift the exact numbers
        // expected below.
        runtime() = Runtime();
        console().entries.clear();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/skin"));
    }
    void TearDown() override { runtime() = Runtime(); }

    Packages::Package look(bool script = false) const
    {
        Packages::Package p;
        p.id = "com.test.look";
        p.folder = folder.path();
        p.valid = p.compatible = p.enabled = true;
        p.provides = { "theme", "skin" };
        p.skinScript = script;
        return p;
    }
    void writeSkinJson(const QByteArray& text) const
    {
        QFile f(folder.path() + "/skin/skin.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each console entry becomes its level, a space and its message, so one comparison covers
    // both. In these tests 2 comes with a failure, 1 with an ignored part or rule and 0 with a
    // script that was not started.
    QStringList lines() const
    {
        QStringList out;
        for (const ConsoleEntry& e : console().entries) {
            EXPECT_EQ(e.source, "com.test.look");
            out.append(QString::number(e.level) + " " + e.message);
        }
        return out;
    }
    static Request part(int slot, const char* state = "rest", int w = 24, int h = 24)
    {
        Request r;
        r.slot = slot;
        r.width = w;
        r.height = h;
        r.setText("state", state);
        return r;
    }

    QTemporaryDir folder;
};

const QByteArray kPlate = R"({"rules":[{"set":{"fill":"#ff336699"}}]})";

TEST_F(RuntimeFixture, SkinJsonAndEveryMessageItGives)
{
    // The text {"parts":{}} is 12 bytes long, and the padding brings it to 0x40000 = 262144 bytes,
    // the largest file that is accepted. Spaces after the object are legal JSON, so size alone
    // separates this case from the one with one more space.
    const QByteArray big = "{\"parts\":{}}" + QByteArray(0x40000 - 12, ' ');
    // Messages are expected in the sorted order of the part names, not in file order: the first
    // case has 'nope' before 'lcd.digits' in the file, yet 'lcd.digits' is reported first.
    const struct {
        const char* what;
        QByteArray json;
        QStringList lines;
        QList<int> present;
        QList<int> failed;
    } cases[] = {
        { "a tray, an unknown slot and the lcd digits",
          "{\"parts\":{\"tray\":" + kPlate + ",\"nope\":{},\"lcd.digits\":" + kPlate + "}}",
          { "1 skin/skin.json: 'lcd.digits' takes no data part (a plate cannot draw a digit); draw it in skin.lua. "
            "That part is ignored",
            "1 skin/skin.json: this build has no slot 'nope'; that part is ignored" },
          { kTray }, {} },
        { "a part that is no object", R"({"parts":{"tray":5}})",
          { "2 skin part 'tray' failed: skin/skin.json: a part must be an object. The host draws its own tray until "
            "the skin is reloaded." },
          {}, { kTray } },
        { "a part the reader refuses", R"({"parts":{"control.action":{"rules":[3]}}})",
          { "2 skin part 'control.action' failed: skin/skin.json: each rule must be an object. The host draws its "
            "own control.action until the skin is reloaded." },
          {}, { 2 } },
        { "a reader's warning", R"({"parts":{"tray":{"rules":[{"when":{"colour":"red"}}]}}})",
          { "1 skin/skin.json: slot \"tray\" has no fact \"colour\" in this build; a rule that asks for it never applies" },
          { kTray }, {} },
        { "no JSON", "{\"parts\":",
          { "2 skin/skin.json could not be read (unterminated object); its data parts are not used" }, {}, {} },
        { "not an object", "[1, 2]",
          { "2 skin/skin.json could not be read (too large or unreadable); its data parts are not used" }, {}, {} },
        { "one byte too many", big + " ",
          { "2 skin/skin.json could not be read (too large or unreadable); its data parts are not used" }, {}, {} },
        { "exactly at the limit", big, {}, {}, {} },
        { "parts that are no object", R"({"parts":[1]})", {}, {}, {} },
    };
    for (const auto& c : cases) {
        console().entries.clear();
        writeSkinJson(c.json);
        // Wearing over the previous case's Look must also clear its parts and failed flags, since
        // the loop below checks every slot and not just the ones a case names.
        wear(look());
        EXPECT_EQ(lines(), c.lines) << c.what;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            EXPECT_EQ(runtime().dataParts[std::size_t(slot)].present, c.present.contains(slot)) << c.what << slot;
            EXPECT_EQ(runtime().failed[std::size_t(slot)], c.failed.contains(slot)) << c.what << slot;
        }
        EXPECT_TRUE(runtime().worn) << c.what; // a bad skin is still worn
    }
}

TEST_F(RuntimeFixture, AFailureIsReportedOncePerWearAndWearingAgainClearsIt)
{
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    wear(look());
    Runtime& r = runtime();
    const std::uint64_t generation = r.partsGeneration;
    // The %1 in the reason must come out as it is: were the reason put in before a later
    // QString::arg() call, that call would replace it.
    markSlotFailed(kTray, "first %1");
    markSlotFailed(kTray, "second");
    // Numbers outside the slot range are dropped without a console line and without a new parts
    // generation; the checks below count just the two tray marks.
    markSlotFailed(31, "out of range");
    markSlotFailed(-1, "out of range");
    EXPECT_EQ(lines(), QStringList { "2 skin part 'tray' failed: first %1. The host draws its own tray until the skin "
                                     "is reloaded." });
    EXPECT_EQ(r.partsGeneration, generation + 2); // both marks bump it
    EXPECT_EQ(r.stats.failedSlots, 1);
    EXPECT_FALSE(slotIsSkinned(kTray));

    wear(look());
    EXPECT_TRUE(slotIsSkinned(kTray));
    markSlotFailed(kTray, "again");
    EXPECT_EQ(console().entries.size(), 2);
}

TEST_F(RuntimeFixture, WhichSlotsAreSkinned)
{
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    EXPECT_FALSE(slotIsSkinned(kTray)); // nothing worn
    wear(look());
    // Set by hand: no script runs here, and the flag alone makes the slot count as skinned.
    runtime().hasScriptPart[kThumb] = true;
    const struct {
        int slot;
        bool skinned;
    } cases[] = { { kTray, true }, { kThumb, true }, { 2, false }, { -1, false }, { 31, false } };
    for (const auto& c : cases)
        EXPECT_EQ(slotIsSkinned(c.slot), c.skinned) << c.slot;
    EXPECT_EQ(wornSkinGeneration(), runtime().skinGeneration);
    takeOffSkin();
    EXPECT_FALSE(slotIsSkinned(kTray));
    EXPECT_EQ(wornSkinGeneration(), 0u);
    EXPECT_EQ(wornPartsGeneration(), 0u);
}

// Both generations draw on one counter. The first wear gives 1 to the skin and 2, then 3, to the
// parts; taking it off gives 4; the second wear gives 5, 6 and 7. A number kept from one wear can
// thus not equal a number of the next.
TEST_F(RuntimeFixture, GenerationsNeverRepeatAndEveryWearStartsClean)
{
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    wear(look());
    Runtime& r = runtime();
    EXPECT_EQ(r.skinGeneration, 1u);
    EXPECT_EQ(r.partsGeneration, 3u); // the wear, then the style side with the tray's plate
    QPixmap picture;
    ASSERT_TRUE(part(kTray).render(picture));
    EXPECT_EQ(r.cache.size(), 1);
    // No takeOffSkin() is needed first: wear() takes the old Look off itself, which also empties
    // the picture cache and its byte count.
    wear(look());
    EXPECT_EQ(r.skinGeneration, 5u); // the take-off bumped the parts generation to 4
    EXPECT_EQ(r.partsGeneration, 7u);
    EXPECT_TRUE(r.cache.isEmpty());
    EXPECT_EQ(r.cacheBytes, 0);
}

TEST_F(RuntimeFixture, AnsweringFromTheCacheAndTheDataPart)
{
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    wear(look());
    Runtime& r = runtime();
    QPixmap picture;
    Request tray = part(kTray, "rest", 22, 20);
    // Request sizes are logical and the picture is in device pixels: 22 x 20 at 1.5 is 33 x 30,
    // counted at 4 bytes a pixel, so 3960 bytes.
    tray.ratio = 1.5;
    ASSERT_TRUE(tray.render(picture));
    EXPECT_EQ(picture.size(), QSize(33, 30));
    EXPECT_EQ(r.stats.dataRenders, 1);
    EXPECT_EQ(r.cacheBytes, 33 * 30 * 4);
    ASSERT_TRUE(tray.render(picture));
    EXPECT_EQ(r.stats.dataRenders, 1);
    EXPECT_EQ(r.stats.cacheHits, 1);

    EXPECT_FALSE(part(2).render(picture)); // no part for the slot
    EXPECT_FALSE(paintSlotPixmap(2, part(2), picture));
    EXPECT_TRUE(paintSlotPixmap(kTray, tray, picture));

    // Over the size cap: the slot fails with the message.
    EXPECT_FALSE(part(kTray, "rest", 4097, 1).render(picture));
    // 4097 x 1 is far below the pixel limit of 1048576, so it is the side limit of 4096 that
    // refuses it.
    EXPECT_TRUE(r.failed[kTray]);
    EXPECT_TRUE(console().entries.constLast().message.contains(
        "a 4097 x 1 px picture is over the size cap (4096 px a side, 1048576 pixels)"));
    EXPECT_FALSE(tray.render(picture)); // a failed slot answers nothing, cached or not
}

TEST_F(RuntimeFixture, TheCacheKeepsAtMost48MiBLeastRecentlyUsedFirstOut)
{
    Runtime& r = runtime();
    QPixmap four(1024, 1024); // 4 MiB each
    // 12 x 4 MiB is exactly 48 MiB, and a full cache drops nothing; the next picture is the first
    // to push one out.
    for (int i = 0; i < 12; ++i)
        storePart(QByteArray::number(i), four);
    EXPECT_EQ(r.cacheBytes, 48 * 1024 * 1024);
    EXPECT_EQ(r.cache.size(), 12);
    // The newer stamp moves "0" to the back of the line, which leaves "1" and then "2" as the
    // oldest when the two new pictures need room.
    r.cache[QByteArray("0")].stamp = ++r.useCounter; // a hit on the oldest
    storePart("new", four);
    storePart("newer", four);
    EXPECT_EQ(r.cacheBytes, 48 * 1024 * 1024);
    EXPECT_TRUE(r.cache.contains("0"));
    EXPECT_FALSE(r.cache.contains("1"));
    EXPECT_FALSE(r.cache.contains("2"));
    EXPECT_TRUE(r.cache.contains("newer"));
    // The bytes of the replaced picture must be given back, or 4 MiB would be counted twice.
    storePart("newer", four); // the same key again replaces its picture
    EXPECT_EQ(r.cacheBytes, 48 * 1024 * 1024);
}

TEST_F(RuntimeFixture, ScriptPartsAreQueuedOnceAndBuiltByAPass)
{
    FakeHost host;
    host.partNames = { "scrollThumb", "tray", "no.such.slot" };
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    wear(look(true));
    Runtime& r = runtime();
    ASSERT_TRUE(r.scriptRunning);
    EXPECT_TRUE(r.hasScriptPart[kThumb]);
    EXPECT_TRUE(r.hasScriptPart[kTray]);
    // The tray's script part wins over its plate; it was built at wear time.
    EXPECT_EQ(r.stats.scriptRenders, 2u); // tray: capsule and recessed
    EXPECT_EQ(r.stats.dataRenders, 0);

    QPixmap picture;
    // Cleared by hand so that the check after the next render shows that the miss itself scheduled
    // the pass.
    r.rerenderScheduled = false;
    // A miss answers false and queues the request by its cache key. The same request again adds
    // nothing, while "hot" makes another key, hence two entries for three calls.
    EXPECT_FALSE(part(kThumb, "rest", 24, 14).render(picture));
    EXPECT_TRUE(r.rerenderScheduled);
    EXPECT_FALSE(part(kThumb, "rest", 24, 14).render(picture));
    EXPECT_FALSE(part(kThumb, "hot", 24, 14).render(picture));
    EXPECT_EQ(r.queue.size(), 2);
    // The 2 are the tray pictures made at wear time, not these misses.
    EXPECT_EQ(host.builds, 2); // painting never runs the script

    host.recording = true; // a panel draw is recording: the pass waits
    runQueuedParts(0);
    EXPECT_EQ(r.queue.size(), 2);
    EXPECT_TRUE(r.rerenderScheduled);
    host.recording = false;

    const std::uint64_t generation = r.partsGeneration;
    // So small a budget is spent almost at once, yet one part is built, so the queue shrinks with
    // each pass even when parts are slow. What is left goes to another scheduled pass.
    runQueuedParts(1e-9); // a pass always builds one part
    EXPECT_EQ(r.queue.size(), 1);
    EXPECT_TRUE(r.rerenderScheduled);
    EXPECT_EQ(r.queuedKeys.size(), 2); // kept until the queue drains
    // A finished picture changes what a slot draws, so the parts generation moves and answers kept
    // under the old one go stale.
    EXPECT_GT(r.partsGeneration, generation);
    runQueuedParts(0);
    EXPECT_TRUE(r.queue.isEmpty());
    EXPECT_TRUE(r.queuedKeys.isEmpty());
    EXPECT_TRUE(part(kThumb, "hot", 24, 14).render(picture));
    // The fake's colour 0x204060FF is read as red, green, blue and alpha, from the high byte to
    // the low.
    EXPECT_EQ(picture.toImage().pixel(3, 3), qRgba(0x20, 0x40, 0x60, 0xFF));
}

TEST_F(RuntimeFixture, TheCapPicturesQueuedAtWearTime)
{
    FakeHost host;
    host.partNames = { "cap" };
    wear(look(true));
    Runtime& r = runtime();
    // 15 mute and 36 fx requests leave 30 of other kinds. The 36 also fit the key checked at index
    // 45, since 45 + 36 = 81.
    EXPECT_EQ(r.queue.size(), 81);
    QMap<QByteArray, int> kinds;
    for (const Request& q : r.queue)
        ++kinds[q.textOf("kind")];
    EXPECT_EQ(kinds.value("mute"), 15);
    EXPECT_EQ(kinds.value("fx"), 36);
    EXPECT_TRUE(r.queue.first().cacheKey().startsWith("0|22x20@100|kind=mute;state=rest;wear=normal;fxHas=0;"));
    EXPECT_TRUE(r.queue[45].cacheKey().startsWith("0|28x20@100|kind=fx;state=rest;wear=normal;fxHas=0;"));
    queueCapParts();
    EXPECT_EQ(r.queue.size(), 81);

    host.partNames.clear(); // a cap with only a plate queues nothing
    writeSkinJson("{\"parts\":{\"cap\":" + kPlate + "}}");
    wear(look(true));
    EXPECT_TRUE(r.queue.isEmpty());
}

TEST_F(RuntimeFixture, EveryWayAScriptPartFails)
{
    FakeHost host;
    host.partNames = { "scrollThumb" };
    wear(look(true));
    using Scripts::Panels::DrawList;
    const struct {
        const char* what;
        std::function<PartResult(const PartCall&, DrawList&)> build;
        const char* message;
    } cases[] = {
        { "a Lua error", [](const PartCall&, DrawList&) { return PartResult { false, false, "skin.lua:3: boom" }; },
          "skin.lua:3: boom" },
        { "no message", [](const PartCall&, DrawList&) { return PartResult { false, false, "" }; }, "it was stopped" },
        { "the budget",
          [](const PartCall&, DrawList&) {
              return PartResult { false, true, "Look 'com.test.look' was stopped: it ran past its 25 ms time budget" };
          },
          "it ran past its budget (Look 'com.test.look' was stopped: it ran past its 25 ms time budget)" },
        { "too many commands",
          [](const PartCall&, DrawList& list) {
              Scripts::Panels::DrawCommand c;
              // One round more than the limit. The build still returns success, so the failure has
              // to come from the list, as it does in the last case with an empty one.
              for (int i = 0; i <= DrawList::kMaxCommands; ++i)
                  list.append(c);
              return PartResult { true, false, {} };
          },
          "it drew more than 20000 commands" },
        { "nothing", [](const PartCall&, DrawList&) { return PartResult { true, false, {} }; }, "it drew nothing" },
    };
    for (const auto& c : cases) {
        // Both flags have to go: failed would still be true from the case before and prove
        // nothing, and reported would hold back this case's console line.
        runtime().failed.fill(false);
        runtime().reported.fill(false);
        host.build = c.build;
        // renderWithScript() runs the script within the call instead of queuing the request, so
        // the outcome can be checked right away.
        EXPECT_FALSE(part(kThumb, "rest", 24, 14).renderWithScript()) << c.what;
        EXPECT_TRUE(runtime().failed[kThumb]) << c.what;
        EXPECT_EQ(console().entries.constLast().message,
                  QString("skin part 'scrollThumb' failed: %1. The host draws its own scrollThumb until the skin is "
                          "reloaded.")
                      .arg(c.message))
            << c.what;
    }
    // 20,000 commands are fine.
    runtime().failed.fill(false);
    // Exactly at the limit, where append() still accepts each command, so the part is drawn.
    host.build = [](const PartCall& call, DrawList& list) {
        EXPECT_EQ(call.slotName, "scrollThumb");
        EXPECT_EQ(call.width, 24);
        Scripts::Panels::DrawCommand c;
        for (int i = 0; i < DrawList::kMaxCommands; ++i)
            EXPECT_TRUE(list.append(c));
        return PartResult { true, false, {} };
    };
    EXPECT_TRUE(part(kThumb, "rest", 24, 14).renderWithScript());

    // Without a script host.
    setScriptHost(nullptr);
    runtime().failed.fill(false);
    runtime().reported.fill(false);
    EXPECT_FALSE(part(kThumb, "hot", 24, 14).renderWithScript());
    EXPECT_TRUE(console().entries.constLast().message.contains(": its skin script is not running."));
    setScriptHost(&host);
}

TEST_F(RuntimeFixture, AScriptThatDoesNotStartAndTakingTheSkinOff)
{
    FakeHost host;
    host.startOk = false;
    ::setenv("MORVELLAN_EXTENSIONS", "0", 1);
    // Checked first, since the permission checks mean nothing unless scripting is off: the plain
    // Look is then refused and the built-in one permitted.
    ASSERT_FALSE(scriptingEnabled());
    wear(look(true));
    Runtime& r = runtime();
    EXPECT_FALSE(r.scriptPermitted);
    EXPECT_FALSE(r.scriptRunning);
    EXPECT_EQ(lines(), QStringList { "0 this skin's Lua parts are not drawn: scripting is switched off" });

    Packages::Package builtIn = look(true);
    builtIn.builtIn = true; // the program's own Looks run their scripts anyway
    host.startOk = true;
    wear(builtIn);
    EXPECT_TRUE(r.scriptPermitted);
    EXPECT_TRUE(r.scriptRunning);

    r.restyleHook = [] {};
    // Filled by hand, so that the empty containers after the take-off mean that they were cleared
    // and not that they never held anything.
    r.queue.append(part(kThumb));
    r.stylePictures.insert("k", "v");
    const std::uint64_t requests = r.restyleRequests;
    takeOffSkin();
    // One stop for two wears: the first Look's script never ran, so replacing that Look stopped
    // nothing.
    EXPECT_EQ(host.stopped, QStringList { "com.test.look" });
    EXPECT_FALSE(r.worn || r.scriptPermitted || r.scriptRunning);
    EXPECT_TRUE(r.package.id.isEmpty());
    EXPECT_TRUE(r.queue.isEmpty() && r.queuedKeys.isEmpty() && r.stylePictures.isEmpty() && r.cache.isEmpty());
    EXPECT_EQ(r.restyleRequests, requests + 1);
    const std::uint64_t generation = r.partsGeneration;
    takeOffSkin(); // nothing worn: nothing happens
    EXPECT_EQ(r.partsGeneration, generation);
    EXPECT_EQ(host.stopped.size(), 1);
}

TEST_F(RuntimeFixture, PassesAreMergedAndARestyleIsServedOnce)
{
    Runtime& r = runtime();
    int refreshes = 0;
    int restyles = 0;
    r.refreshHook = [&] { ++refreshes; };
    r.restyleHook = [&] { ++restyles; };
    // Two calls of each kind before the event loop runs share one pass, while restyleRequests
    // still counts each request.
    scheduleRefresh();
    scheduleRefresh();
    requestRestyle();
    requestRestyle();
    EXPECT_EQ(r.restyleRequests, 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(restyles, 1);
    EXPECT_EQ(r.stats.restylePasses, 1);
    EXPECT_GE(r.stats.restyleMs, 0.0);

    // An appearance pass restyles everything itself: the pending pass does nothing.
    requestRestyle();
    // Marks the requests so far as served. The pass that is already scheduled then finds nothing
    // new to do when the event loop reaches it.
    wearHooks().serveRestyles();
    QCoreApplication::processEvents();
    EXPECT_EQ(restyles, 1);

    // The hooks hold references to the counters of this function, so they also must not be called
    // once it has returned.
    r.refreshHook = nullptr; // without hooks no pass is scheduled
    r.restyleHook = nullptr;
    scheduleRefresh();
    requestRestyle();
    EXPECT_FALSE(r.refreshScheduled);
    EXPECT_FALSE(r.restyleScheduled);
}

TEST_F(RuntimeFixture, TheAppearancePassWearsThroughTheRuntime)
{
    writeSkinJson("{\"parts\":{\"tray\":" + kPlate + "}}");
    const Packages::PackageList list { look() };
    wearActiveSkin(list, "com.test.look");
    Runtime& r = runtime();
    ASSERT_TRUE(r.worn);
    EXPECT_EQ(r.package.id, "com.test.look");
    const std::uint64_t generation = r.skinGeneration;
    wearActiveSkin(list, "com.test.look"); // the same skin is not worn again
    // A second wear would have moved the generation, so an unchanged one shows that the Look, its
    // cache and its failures were left alone.
    EXPECT_EQ(r.skinGeneration, generation);
    wearActiveSkin(list, "-");
    EXPECT_FALSE(r.worn);
}

} // namespace
