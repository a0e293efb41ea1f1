// Skin scripts in Lua: the plate Look worn end to end (data parts, a script
// part, the style sheet's picture file), the budgets and limits that stop a
// part, what the drawing object records, and the sandbox.
#include "extensions/scripting/SkinScriptHost.h"

#include "support/TestSandbox.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinStyleParts.h"
#include "ui/theme/ThemeTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace skinparts;

// The folder is created on demand because QImage::save does not make missing directories.
QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

// Describes a package in memory, with no manifest read from disk. builtIn is not set here; a test
// that needs it sets it on the returned copy.
Packages::Package package(const QString& id, const QString& folder)
{
    Packages::Package p;
    p.id = id;
    p.name = id;
    p.folder = folder;
    p.valid = p.compatible = p.enabled = true;
    p.provides = { "theme", "skin" };
    p.skinScript = true;
    return p;
}

struct LuaFixture : ::testing::Test
{
    void SetUp() override
    {
        // Replacing the whole Runtime drops the worn Look, the failed and reported flags and the
        // render counts left by an earlier test.
        runtime() = Runtime();
        console().entries.clear();
        Scripts::Host::install();
        skinRatioOverride = 0.0;
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the Look comes off while
        // its temporary folder still exists.
        takeOffSkin();
        skinRatioOverride = 0.0;
        // Two tests raise this budget to 60000 on the shared host, so it has to be put back for
        // the tests after them.
        Scripts::Host::instance().partMs = Scripts::Host::kPartMs;
    }
    // A Look whose skin.lua is `script`.
    Packages::Package look(const QByteArray& script, const char* id = "com.test.lua")
    {
        // There is one skin.lua per fixture: a second call truncates and replaces the first
        // script. The file is closed when f goes out of scope, so the script is fully written
        // before the caller wears the package.
        EXPECT_TRUE(QDir().mkpath(dir.path() + "/skin"));
        QFile f(dir.path() + "/skin/skin.lua");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        return package(id, dir.path());
    }
    QStringList lines(int level) const
    {
        // The tests find script prints and notices at level 0, the ignored-slot warning at level 1
        // and failures at level 2.
        QStringList out;
        for (const ConsoleEntry& e : console().entries)
            if (e.level == level)
                out.append(e.message);
        return out;
    }
    static Request thumb(const char* state = "rest", double ratio = 1.0)
    {
        Request r;
        // Slot 24 is the one scripts register as 'scrollThumb'.
        r.slot = 24;
        r.width = 24;
        r.height = 14;
        r.ratio = ratio;
        r.setText("kind", "extend");
        r.setText("state", state);
        // The insets reach Lua as integers: a later case asserts that math.type(q.insetLeft) is
        // 'integer'.
        for (const char* inset : { "insetLeft", "insetRight" })
            r.setNumber(inset, 8);
        return r;
    }
    // Runs `body` as the scrollThumb part and hands back what it recorded.
    PartResult record(const QByteArray& body, Scripts::Panels::DrawList& list)
    {
        wear(look("morvellan.skin.part('scrollThumb', function(g, q)\n" + body + "\nend)"));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a result. The console's errors are printed to show why a script did not
        // start.
        EXPECT_TRUE(runtime().scriptRunning) << lines(2).join('\n').toStdString();
        PartCall call { "scrollThumb", 24, 14, 1.0, thumb().facts };
        // Calling the host directly skips Request and its pixmaps, so the caller sees the raw
        // commands and the failure message.
        return Scripts::Host::instance().buildSkinPart("com.test.lua", call, list);
    }

    QTemporaryDir dir;
};

// The sheet of every part of the plate Look at one ratio.
QImage partSheet(double ratio)
{
    QList<QPixmap> pictures;
    for (const char* state : { "rest", "hover", "pressed", "disabled" }) {
        Request r;
        // A null image carries no 'parts' text, so the caller's comparison with 14 fails if a
        // request cannot be made.
        if (!style::requestFor(2, { { "state", state } }, ratio, r))
            return {};
        QPixmap pm;
        if (r.render(pm))
            pictures.append(pm);
    }
    for (const char* kind : { "mute", "solo", "arm" }) {
        for (const char* state : { "rest", "on" }) {
            Request r;
            r.slot = 0;
            r.width = 22;
            r.height = 20;
            r.ratio = ratio;
            r.setText("kind", kind);
            r.setText("state", state);
            r.setText("wear", "normal");
            r.setFlag("fxHas", false);
            QPixmap pm;
            if (r.render(pm))
                pictures.append(pm);
        }
    }
    for (const char* kind : { "extend", "songMap" }) {
        for (const char* state : { "rest", "hot" }) {
            Request r;
            r.slot = 24;
            r.width = 48;
            r.height = 14;
            r.ratio = ratio;
            r.setText("kind", kind);
            r.setText("state", state);
            r.setNumber("insetLeft", 8);
            r.setNumber("insetTop", 0);
            r.setNumber("insetRight", 8);
            r.setNumber("insetBottom", 0);
            QPixmap pm;
            // These parts come from the script, and a first render may leave the part queued
            // instead of giving a picture. Running the queue and rendering again picks up the
            // result. If that fails too, pm stays null and the picture is missing from the count.
            if (!r.render(pm)) {
                runQueuedParts(0);
                r.render(pm);
            }
            if (!pm.isNull())
                pictures.append(pm);
        }
    }
    // The sheet is 960 by 44 logical pixels; at ratio 1.5 that makes 1440 by 66 real ones. Setting
    // the device pixel ratio before the painter is created lets the drawing below use logical
    // coordinates at each ratio.
    QImage sheet(int(std::lround(16 * 60 * ratio)), int(std::lround(44 * ratio)), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(0x1c, 0x1f, 0x26));
    QPainter p(&sheet);
    double x = 8;
    for (const QPixmap& pm : pictures) {
        p.drawPixmap(QPointF(x, 12), pm);
        // Pixmap widths are in real pixels, so they are divided by the ratio first: a picture 72
        // wide at 1.5 advances x by 48 + 10 = 58.
        x += pm.width() / pm.devicePixelRatio() + 10;
    }
    p.end();
    // The count travels inside the image as a text entry, which lets the caller check it without a
    // second return value.
    sheet.setText("parts", QString::number(pictures.size()));
    return sheet;
}

TEST_F(LuaFixture, ThePlateLookWornEndToEnd)
{
    const QString folder = QString::fromStdString(testsupport::dataDir()) + "/ui/looks/plate-look";
    wear(package("com.example.plate-look", folder));
    Runtime& r = runtime();
    ASSERT_TRUE(r.scriptRunning) << lines(2).join('\n').toStdString();
    // Slots 0 and 2 come from the Look's data and slot 24 from its script, so the sheets below
    // exercise both kinds.
    EXPECT_TRUE(r.dataParts[0].present);
    EXPECT_TRUE(r.dataParts[2].present);
    EXPECT_TRUE(r.hasScriptPart[24]);
    EXPECT_TRUE(console().entries.isEmpty());

    // Forcing the ratio makes the expected sizes independent of the screen the test runs on.
    skinRatioOverride = 1.5;
    // This call also writes the picture file that the returned border-image names. At 1.5 the 12
    // pixel slices become 12 / 1.5 = 8px borders. Border and padding together give 8 - 2 = 6 and 8
    // + 5 = 13, one more than the requested pad of 5 and 12.
    const QString got = style::declarations("control.action state=hover pad=5,12,5,12 edge=w,w,w,w");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/skins";
    // The test stops here unless the cache lies inside the test's own folder, because the next
    // lines expect exactly one matching file there.
    ASSERT_TRUE(pictures.startsWith(QString::fromStdString(testsupport::sandboxDir()) + "/cache/"));
    const QStringList files = QDir(pictures).entryList({ "skin-control.action-*.png" }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = pictures + "/" + files.first();
    EXPECT_EQ(got, QString("background-color: transparent; border-style: solid; border-color: transparent; border-width: "
                           "8px 8px 8px 8px; border-radius: 0px; border-image: url(\"%1\") 12 12 12 12 stretch stretch; "
                           "padding: -2px 5px -2px 5px;")
                       .arg(file));
    // The file name must hold the first 16 hex digits of the SHA-1 of the file's content. An
    // outside tool computes the sum, so sha1sum has to be installed where the test runs.
    QProcess sha;
    sha.start("sha1sum", { file });
    ASSERT_TRUE(sha.waitForFinished(30000));
    const QByteArray sum = sha.readAllStandardOutput().left(16);
    EXPECT_EQ(files.first(), QString("skin-control.action-%1.png").arg(QString::fromLatin1(sum)));
    // 36 real pixels at ratio 1.5 are 24 logical ones.
    EXPECT_EQ(QImage(file).size(), QSize(36, 36));

    for (const double ratio : { 1.0, 1.5 }) {
        const QImage sheet = partSheet(ratio);
        EXPECT_EQ(sheet.text("parts"), "14") << ratio; // 4 plates, 6 caps, 4 thumbs
        sheet.save(artefacts() + QString("/skin-parts-%1x.png").arg(ratio));
    }
    // Two kinds times two states times two ratios make 8, so a thumb that needed a second render
    // must still have run its script once.
    EXPECT_EQ(r.stats.scriptRenders, 8u); // four thumbs at each ratio
    EXPECT_TRUE(lines(2).isEmpty());
}

TEST_F(LuaFixture, ABrokenPartIsReportedOncePerWear)
{
    // The error is raised on the script's first line, which is where the ':1:' in the expected
    // message comes from. The unknown slot on the second line gives a warning and does not keep
    // the script from starting.
    const Packages::Package broken = look("morvellan.skin.part('scrollThumb', function(g, q) error('no ink') end)\n"
                                          "morvellan.skin.part('no.such', function(g, q) end)\n");
    // The second round wears the same Look again and expects the report again, so wearing must
    // clear the reported mark. Within a round, three renders in two states still give a single
    // error.
    for (int round = 0; round < 2; ++round) {
        // The console is cleared before wearing, not after, because the warning about 'no.such' is
        // written while the script loads.
        console().entries.clear();
        wear(broken);
        QPixmap pm;
        for (const char* state : { "rest", "hot", "rest" }) {
            EXPECT_FALSE(thumb(state).render(pm));
            runQueuedParts(0);
        }
        const QStringList errors = lines(2);
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        // The beginning and the end are compared separately, since the stack traceback between
        // them is not fixed text.
        EXPECT_TRUE(errors.first().startsWith(
            "skin part 'scrollThumb' failed: skin/skin.lua:1: no ink\nstack traceback:"))
            << errors.first().toStdString();
        EXPECT_TRUE(errors.first().endsWith(". The host draws its own scrollThumb until the skin is reloaded."));
        EXPECT_EQ(lines(1), QStringList { "morvellan.skin.part: this build has no slot 'no.such'; that part is ignored" });
    }
}

TEST_F(LuaFixture, BudgetsAndLimitsStopAPart)
{
    // The request picks the limit to hit. State 'hot' loops forever, width 25 builds 1000 strings
    // of about 1 MB each, width 24 draws 20001 rectangles and width 23 draws 20000, the largest
    // number still accepted.
    const Packages::Package greedy = look(R"(
morvellan.skin.part('scrollThumb', function(g, q)
  if q.state == 'hot' then while true do end end
  if q.w == 25 then local t = {} for i = 1, 1000 do t[i] = string.rep('y', 1000000) .. i end end
  local n = q.w == 24 and 20001 or 20000
  for i = 1, n do g.rect(0, 0, 1, 1, 0xff0000) end
end)
)");
    wear(greedy);
    // On a loaded machine 20000 commands can take longer than a part's time
    // budget; here the instruction, command and memory limits are checked.
    Scripts::Host::instance().partMs = 60000;
    const struct {
        Request request;
        bool ok;
        const char* message; // the start of the slot's report
    } cases[] = {
        { thumb("rest"), false, "it drew more than 20000 commands" },
        { thumb("hot"), false, "it ran past its budget (Look 'com.test.lua' was stopped" },
        { [] { Request r = thumb("rest"); r.width = 25; return r; }(), false, "not enough memory" },
        { [] { Request r = thumb("rest"); r.width = 23; return r; }(), true, "" },
    };
    for (const auto& c : cases) {
        // The Look is not worn again between cases, so both marks are cleared by hand. Otherwise
        // the first failure would keep the part switched off and silence the later reports.
        runtime().failed.fill(false);
        runtime().reported.fill(false);
        console().entries.clear();
        EXPECT_EQ(c.request.renderWithScript(), c.ok) << c.message;
        if (!c.ok) {
            ASSERT_EQ(lines(2).size(), 1);
            EXPECT_TRUE(lines(2).first().startsWith(QString("skin part 'scrollThumb' failed: ") + c.message))
                << lines(2).first().toStdString();
        }
    }
}

// One library call's work is charged before it starts, so a part stops with
// the budget's text at once, and the next part runs again.
TEST_F(LuaFixture, LongLibraryCallsStopAPart)
{
    Scripts::Host::instance().partMs = 60000;
    // Each line asks for a huge amount of work in few Lua instructions. The last one does so by
    // backtracking: every '.-' multiplies the ways to split 3000 characters, and there is no 'b'
    // to end the search.
    const char* const lines[] = {
        "string.rep('', 1e15)",
        "table.move({}, 1, 1e15, 2)",
        "local s = ('a'):rep(2e7) for i = 1, 1e9 do s:find(('a'):rep(1e5) .. 'b', 1, true) end",
        "string.find(('a'):rep(3000), '.-.-.-.-b')",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        QElapsedTimer clock;
        clock.start();
        Scripts::Panels::DrawList list;
        // The costly line runs just for state 'rest', so the same worn script can be called again
        // below with 'hot' and must then succeed.
        const PartResult stopped = record(QByteArray("if q.state == 'rest' then ") + line + " end", list);
        // The time budget is 60000 ms here, so a stop within 2 seconds cannot come from the clock.
        // The measured span also includes writing and wearing the Look.
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(stopped.budgetExceeded) << stopped.message.toStdString();
        EXPECT_TRUE(stopped.message.contains(QStringLiteral("Look 'com.test.lua' was stopped"))) << stopped.message.toStdString();
        PartCall call { "scrollThumb", 24, 14, 1.0, thumb("hot").facts };
        EXPECT_TRUE(Scripts::Host::instance().buildSkinPart("com.test.lua", call, list).ok);
    }
}

TEST_F(LuaFixture, WhatTheDrawingObjectRecords)
{
    using Scripts::Panels::DrawList;
    const struct {
        const char* body;
        int commands;
        std::function<void(const DrawList&)> check;
    } cases[] = {
        { "g.rect(1, 2, 3, 4, 0xff0000)", 1,
          [](const DrawList& l) {
              // Colours are stored with red, green and blue in the upper three bytes and opacity
              // in the lowest, which is 0xFF when the script gives none.
              EXPECT_EQ(l.commands[0].colour, 0xFF0000FFu);
              EXPECT_EQ(l.commands[0].filled, 1);
              EXPECT_EQ(l.commands[0].h, 4.0f);
          } },
        { "g.clear(0x123456, 0.5) g.clear(1, -3) g.clear(1, 7)", 3,
          [](const DrawList& l) {
              // An opacity of 0.5 is 127.5 of 255 and is stored as 0x80. Values outside 0 to 1 are
              // clamped, so -3 gives 0x00 and 7 gives 0xFF.
              EXPECT_EQ(l.commands[0].colour, 0x12345680u);
              EXPECT_EQ(l.commands[1].colour, 0x00000100u);
              EXPECT_EQ(l.commands[2].colour, 0x000001FFu);
          } },
        { "g.polyline({1, 2, 3}, 0) g.polyline({1, 2, 3, 4, 5}, 0, 2)", 1,
          [](const DrawList& l) {
              // Three numbers hold one whole point, too few for a line, so that call records
              // nothing. Five numbers hold two points, and the odd last value is dropped.
              EXPECT_EQ(l.commands[0].pointCount, 2);
              EXPECT_EQ(l.commands[0].lineWidth, 2.0f);
              EXPECT_EQ(l.points, (std::vector<float> { 1, 2, 3, 4 }));
          } },
        { "g.text(1, 2, 'hi', 0, 9, 'Bold Center') g.text(1, 2, 'x', 0, nil, 'right')", 2,
          [](const DrawList& l) {
              // Style words combine and ignore case. The text size is kept in radius, 9 when given
              // and 12 when nil. All strings share one buffer, so 'x' starts at offset 2, right
              // after 'hi'.
              EXPECT_EQ(l.commands[0].flags, 17);
              EXPECT_EQ(l.commands[0].radius, 9.0f);
              EXPECT_EQ(l.commands[1].flags, 2);
              EXPECT_EQ(l.commands[1].radius, 12.0f);
              EXPECT_EQ(l.text, "hix");
              EXPECT_EQ(l.commands[1].textOffset, 2);
          } },
        { "g.gradient(0, 0, 4, 4, 0xff0000, 0x0000ff, {direction = 'Right', radius = -2, alpha2 = 0})"
          " g.gradient(0, 0, 4, 4, 1, 2, {direction = 'right'})", 2,
          [](const DrawList& l) {
              // Direction names do respect case: 'Right' leaves the flag at 0, while 'right' sets
              // it to 1. The negative radius becomes 0, and alpha2 = 0 clears the lowest byte of
              // the second colour.
              EXPECT_EQ(l.commands[0].flags, 0);
              EXPECT_EQ(l.commands[0].radius, 0.0f);
              EXPECT_EQ(l.commands[0].colour2, 0x0000FF00u);
              EXPECT_EQ(l.commands[1].flags, 1);
          } },
        { "g.ellipse(10, 10, 4, 2, 0) g.line(1, 2, 3, 4, 0) g.clip(0, 0, 5, 5) g.clipReset() g.antialias(false)", 5,
          [](const DrawList& l) {
              // The script gives centre and radii, the command stores a box: x = 10 - 4 = 6 and w
              // = 2 * 4 = 8. A line without a width gets 1, and antialias keeps its switch in
              // filled.
              EXPECT_EQ(l.commands[0].x, 6.0f);
              EXPECT_EQ(l.commands[0].w, 8.0f);
              EXPECT_EQ(l.commands[1].lineWidth, 1.0f);
              EXPECT_EQ(l.commands[4].kind, 10);
              EXPECT_EQ(l.commands[4].filled, 0);
          } },
        { "assert(select('#', g.role('nope')) == 1 and g.role('nope') == nil)"
          " assert(g.radius('nope', 6) == 6) assert(math.type(g.themeColor('panelBg')) == 'integer')"
          " g.clear(0)", 1, nullptr },
        { "assert(q.slot == 'scrollThumb' and q.w == 24 and q.dpr == 1.0 and q.state == 'rest'"
          " and math.type(q.insetLeft) == 'integer') g.clear(0)", 1, nullptr },
    };
    for (const auto& c : cases) {
        DrawList list;
        const PartResult result = record(c.body, list);
        ASSERT_TRUE(result.ok) << c.body << ": " << result.message.toStdString();
        ASSERT_EQ(int(list.commands.size()), c.commands) << c.body;
        // Cases without a check do their testing in Lua: a failing assert there would already have
        // made result.ok false. Their closing g.clear(0) supplies the one expected command.
        if (c.check)
            c.check(list);
    }
    DrawList list;
    // A colour must be a whole number. The call raises an error before it records anything, so the
    // list stays empty.
    const PartResult fractional = record("g.rect(0, 0, 1, 1, 1.5)", list);
    EXPECT_FALSE(fractional.ok);
    EXPECT_TRUE(fractional.message.contains("number has no integer representation")) << fractional.message.toStdString();
    EXPECT_TRUE(list.commands.empty());
}

TEST_F(LuaFixture, TheSandboxAndScriptsThatCannotStart)
{
    // The error text is searched for anywhere in the message, so it need not be the whole report.
    const struct {
        const char* what;
        QByteArray script;
        const char* error; // part of the start failure, or empty when it starts
    } cases[] = {
        { "no files, OS, modules or loaders",
          "assert(io == nil and os == nil and package == nil and require == nil and debug == nil)\n"
          "assert(load == nil and loadfile == nil and dofile == nil and string.dump == nil)\n"
          "assert(morvellan.api.level == 14 and morvellan.api.has('panels.draw.rect'))\n"
          "assert(not morvellan.api.has('panels.draw.clipPreview') and not morvellan.api.has('files.read'))\n"
          "print('ready', 1)",
          "" },
        { "a loop at the top level", "while true do end", "its skin script failed, so the host draws every part it would "
                                                          "have: Look 'com.test.lua' was stopped" },
        { "more than 64 MB", "local t = {} for i = 1, 1000 do t[i] = string.rep('x', 1000000) .. i end",
          "not enough memory" },
        { "an error", "error('x')", "have: skin/skin.lua:1: x" },
        { "a syntax error", "this is not lua", "its skin script failed" },
    };
    for (const auto& c : cases) {
        console().entries.clear();
        // The script's top level runs during wear, so a loop, an allocation or an error there
        // fails the start itself and not a single part.
        wear(look(c.script));
        EXPECT_EQ(runtime().scriptRunning, !*c.error) << c.what;
        if (*c.error) {
            ASSERT_EQ(lines(2).size(), 1) << c.what;
            EXPECT_TRUE(lines(2).first().contains(c.error)) << lines(2).first().toStdString();
        } else {
            // print joins its arguments with a tab, as in standard Lua, and its line goes to the
            // console at level 0.
            EXPECT_EQ(lines(0), QStringList { "ready\t1" });
        }
    }
}

// The switch takes effect if no Look was worn earlier in the same process, so this test relies on
// being the first to wear one. The variable stays set after the test ends.
TEST_F(LuaFixture, AScriptOutsideItsPackageOrWithScriptingOff)
{
    ::setenv("MORVELLAN_EXTENSIONS", "0", 1); // read once, at the first wear
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.path() + "/skin.lua");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("morvellan.skin.part('scrollThumb', function(g) g.clear(0) end)");
    // Closing writes the buffered script to disk, so the link below leads to a complete file.
    outside.close();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/skin"));
    // The package's own folder is real and just the script file is a link, so the path has to be
    // resolved to notice that it leads elsewhere.
    ASSERT_TRUE(QFile::link(outside.fileName(), dir.path() + "/skin/skin.lua"));
    Packages::Package linked = package("com.test.link", dir.path());
    linked.builtIn = true; // runs even with scripting off, so the link is what stops it
    wear(linked);
    EXPECT_FALSE(runtime().scriptRunning);
    EXPECT_EQ(lines(2), QStringList { "'com.test.link': its skin script resolves outside the package" });

    console().entries.clear();
    // The link has to go first. Opening it for writing in look() would follow it and write into
    // the outside file, and the script would still resolve outside the package.
    QFile::remove(dir.path() + "/skin/skin.lua");
    wear(look("morvellan.skin.part('scrollThumb', function(g) g.clear(0) end)"));
    EXPECT_FALSE(runtime().scriptRunning);
    EXPECT_EQ(lines(0), QStringList { "this skin's Lua parts are not drawn: scripting is switched off in this session "
                                      "(MORVELLAN_EXTENSIONS=0), so the skin script of 'com.test.lua' does not run" });
    // The script and id are the same as before and builtIn is the one difference, so that flag
    // alone lets it run with scripting off.
    Packages::Package own = look("morvellan.skin.part('scrollThumb', function(g) g.clear(0) end)");
    own.builtIn = true;
    wear(own);
    EXPECT_TRUE(runtime().scriptRunning);
    EXPECT_TRUE(runtime().hasScriptPart[24]);
}

} // namespace
