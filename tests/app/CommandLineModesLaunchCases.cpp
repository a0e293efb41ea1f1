/*
 * Checks how a launch's argument list becomes a single run mode: firstMode looks for a known
 * option, and the ModeRequest it returns carries the mode, the option text that matched and the
 * values taken after it. Tables of argument lists cover complete rows first and rows with missing
 * values next; the later tests cover the parsers for sizes, counts and seconds, and whether the
 * engine stops after a mode. Rows compete by their order in the mode table, not by their place on
 * the command line, so several cases pass two options at once.
 */
#include "app/CommandLineModes.h"

#include <gtest/gtest.h>

namespace {

QStringList argv(std::initializer_list<const char*> rest)
{
    // The program path takes index 0, so an option that must come first sits at index 1, and the
    // five arguments --write-hang-dump needs include this path.
    QStringList list { QStringLiteral("/opt/morvellan/Morvellan") };
    for (const char* a : rest)
        list.append(QString::fromUtf8(a));
    return list;
}

} // namespace

TEST(CommandLineModes, eachRowIsRecognisedWithItsValues)
{
    struct Case {
        // An initializer_list only points at its backing array. Initialising the table in place
        // keeps those arrays alive as long as cases; a Case returned from this scope would dangle.
        std::initializer_list<const char*> args;
        int mode;
        const char* option;
        QStringList values;
    };
    // Two export or render options in one list show a second order inside a mode: --export-als a b
    // --export-rpp c d yields --export-rpp with c and d. An empty values list, as for --shot x,
    // means the request carries no values even though more arguments follow.
    const Case cases[] = {
        { { "--write-hang-dump", "12", "3456", "/d.dmp" }, cli::WriteHangDump, "--write-hang-dump", { "12", "3456", "/d.dmp" } },
        { { "--crash-test", "send-pending" }, cli::CrashTest, "--crash-test", { "send-pending" } },
        { { "--sheet-shots", "/o" }, cli::SheetShots, "--sheet-shots", { "/o" } },
        { { "--test-extension", "--tests", "t" }, cli::TestExtension, "--test-extension", {} },
        { { "--skin-sheet" }, cli::SkinSheet, "--skin-sheet", {} },
        { { "--shot", "x" }, cli::Shot, "--shot", {} },
        { { "--import-render", "i.flp", "--flp-render", "f.flp" }, cli::HeadlessRender, "--flp-render", { "f.flp" } },
        { { "--import-render", "i.als" }, cli::HeadlessRender, "--import-render", { "i.als" } },
        { { "--export-als", "a", "b", "--export-rpp", "c", "d" }, cli::HeadlessExport, "--export-rpp", { "c", "d" } },
        { { "--bench-scroll", "p.morvellan", "--hidden" }, cli::BenchScroll, "--bench-scroll", { "p.morvellan" } },
        { { "--ready-copy-safety", "plug", "res" }, cli::ReadyCopySafety, "--ready-copy-safety", { "plug", "res" } },
        { { "--text-fit-check", "/t" }, cli::TextFitCheck, "--text-fit-check", { "/t" } },
        { { "--window-shot", "w.png" }, cli::WindowShot, "--window-shot", { "w.png" } },
        { { "--update-notice-shot", "/u" }, cli::UpdateNoticeShot, "--update-notice-shot", { "/u" } },
        { { "--update-window-shot", "/u" }, cli::UpdateWindowShot, "--update-window-shot", { "/u" } },
        { { "--pad-shot", "/p" }, cli::PadShot, "--pad-shot", { "/p" } },
        { { "--icon-sheet", "i.png" }, cli::IconSheet, "--icon-sheet", { "i.png" } },
        { { "--dashboard-shots", "/d" }, cli::DashboardShots, "--dashboard-shots", { "/d" } },
        { { "--about-shot", "/a" }, cli::AboutShot, "--about-shot", { "/a" } },
        { { "--startup-timing" }, cli::StartupTiming, "--startup-timing", {} },
    };
    for (const auto& c : cases) {
        const QStringList args = argv(c.args);
        // The explicit start row is needed here: the default start leaves out the earliest rows,
        // such as --crash-test.
        const cli::ModeRequest r = cli::firstMode(args, cli::WriteHangDump);
        EXPECT_EQ(r.mode, c.mode) << args.join(' ').toStdString();
        EXPECT_EQ(r.option, QString::fromUtf8(c.option)) << args.join(' ').toStdString();
        EXPECT_EQ(r.values, c.values) << args.join(' ').toStdString();
    }
}

TEST(CommandLineModes, missingValuesMakeARowAbsentAndTestingGoesOn)
{
    struct Case {
        std::initializer_list<const char*> args;
        int mode;
    };
    // A row without enough values normally lets the search go on, so --export-rpp with one value
    // gives way to --bench-scroll. Within the export row it does not: --export-dawproject is
    // preferred over --export-flp, and its single value makes the row absent although --export-flp
    // has both of its values.
    const Case cases[] = {
        { { "--write-hang-dump", "1", "2" }, cli::NoMode },              // needs exactly five arguments
        { { "--write-hang-dump", "1", "2", "3", "4" }, cli::NoMode },
        { { "x", "--write-hang-dump", "1", "2" }, cli::NoMode },          // must come first
        { { "--crash-test" }, cli::NoMode },                               // last argument
        { { "--bench-scroll", "p", "--export-rpp", "in.morvellan" }, cli::BenchScroll }, // only one value left
        { { "--export-rpp", "in.morvellan" }, cli::NoMode },
        { { "--export-flp", "b", "c", "--export-dawproject", "a" }, cli::NoMode }, // first in order decides
        { { "--flp-render", "--text-fit-check" }, cli::HeadlessRender },  // the next argument is the value
        { { "--import-render", "i.flp", "--flp-render" }, cli::NoMode },   // a bare --flp-render blocks the row
        { { "--ready-copy-safety", "plug" }, cli::NoMode },
        { { "--shotx", "--Startup-Timing" }, cli::NoMode },               // whole, case-sensitive arguments
        { { "--window-shot", "w.png", "--bench-scroll", "p" }, cli::BenchScroll }, // table order wins
        { { "--about-shot", "a", "--shot" }, cli::Shot },
        { { "--theme", "dark", "--no-skin" }, cli::NoMode },
    };
    for (const auto& c : cases) {
        const QStringList args = argv(c.args);
        EXPECT_EQ(cli::firstMode(args, cli::WriteHangDump).mode, c.mode) << args.join(' ').toStdString();
    }
    // The start-up tests the later rows only from the mode dispatch on.
    EXPECT_EQ(cli::firstMode(argv({ "--crash-test", "x", "--startup-timing" })).mode, cli::StartupTiming);
}

TEST(CommandLineModes, optionalValuesFlagsAndSizes)
{
    const cli::ModeRequest r = cli::firstMode(argv({ "--window-shot", "o.png", "--size", "1280x720", "--layout",
                                                    "Mixing", "--toggle-browser", "2", "--json" }));
    ASSERT_EQ(r.mode, cli::WindowShot);
    EXPECT_EQ(r.value(QStringLiteral("--layout")), QStringLiteral("Mixing"));
    EXPECT_EQ(cli::parseCount(r.value(QStringLiteral("--toggle-browser"))), 2);
    // An option that is last and one that is absent both read as an empty value, so presence has
    // to be asked through flag.
    EXPECT_EQ(r.value(QStringLiteral("--json")), QString());  // last argument
    EXPECT_EQ(r.value(QStringLiteral("--out")), QString());
    EXPECT_FALSE(r.flag(QStringLiteral("--hidden")));
    EXPECT_EQ(cli::parseSize(r.value(QStringLiteral("--size"))), QSize(1280, 720));

    // A size is two positive whole numbers around one lower-case x; anything else gives an empty
    // optional, not a zero size.
    for (const char* bad : { "", "1280", "1280x", "x720", "1280x720x2", "wide x tall", "0x10", "1280X720" })
        EXPECT_FALSE(cli::parseSize(QString::fromUtf8(bad)).has_value()) << bad;

    EXPECT_DOUBLE_EQ(cli::parseSeconds(QStringLiteral("12.5")), 12.5);
    EXPECT_DOUBLE_EQ(cli::parseSeconds(QString()), 0.0);
    // Unreadable text counts as 0, which a caller cannot tell from a written 0.
    EXPECT_EQ(cli::parseCount(QStringLiteral("two")), 0);
}

TEST(CommandLineModes, engineStopsAfterTheLaterRowsExceptShotAndReadyCopy)
{
    // The loop relies on the modes being consecutive integers. A mode added from SkinSheet on is
    // expected to stop the engine unless it is excluded here.
    for (int mode = cli::WriteHangDump; mode <= cli::LastMode; ++mode) {
        const bool expected = mode >= cli::SkinSheet && mode != cli::Shot && mode != cli::ReadyCopySafety;
        EXPECT_EQ(cli::stopsEngineAfter(mode), expected) << mode;
    }
    EXPECT_TRUE(cli::isHeadlessShotRun(argv({ "--icon-sheet", "x" })));
    // --pad-shot also writes a picture, yet it does not count as a headless shot run.
    EXPECT_FALSE(cli::isHeadlessShotRun(argv({ "--pad-shot", "x" })));
}
