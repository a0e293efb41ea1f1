#pragma once

// The developer and test modes chosen by command-line options, in the fixed
// order in which the start-up tests them (the first match wins). Options are
// whole arguments, compared case-sensitively; a required value is the next
// argument, and a mode whose required values are missing counts as absent.
// This file only recognises the modes; CommandLineModesRun.h runs them.

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

/** The modes by their row in the table (order of testing). */
enum Mode : int {
    NoMode = 0,
    WriteHangDump = 1,    // "--write-hang-dump" pid address path (exactly five arguments)
    CrashTest = 2,        // "--crash-test" value
    SheetShots = 3,       // "--sheet-shots" folder
    TestExtension = 4,    // "--test-extension"
    SkinSheet = 5,        // "--skin-sheet"
    Shot = 6,             // "--shot"
    HeadlessRender = 7,   // "--flp-render" / "--import-render" project
    HeadlessExport = 8,   // "--export-dawproject|rpp|als|flp" input output
    BenchScroll = 9,      // "--bench-scroll" project
    ReadyCopySafety = 10, // "--ready-copy-safety" plug-in result
    TextFitCheck = 11,    // "--text-fit-check" folder
    WindowShot = 12,      // "--window-shot" output
    UpdateNoticeShot = 13,// "--update-notice-shot" folder
    UpdateWindowShot = 14,// "--update-window-shot" folder
    PadShot = 15,         // "--pad-shot" folder
    IconSheet = 16,       // "--icon-sheet" picture
    DashboardShots = 17,  // "--dashboard-shots" folder
    AboutShot = 18,       // "--about-shot" folder
    StartupTiming = 19,   // "--startup-timing"
    LastMode = StartupTiming,
};

/** One recognised mode with its values. */
struct ModeRequest {
    int mode = NoMode;       // row of the table; NoMode when nothing matched
    QString option;          // the option that chose the row
    QStringList values;      // its required values, in order
    QStringList arguments;   // the whole argument list, program path first

    explicit operator bool() const { return mode != NoMode; }

    /** An optional value ("--out", "--json", ...): the argument after its
        first occurrence, empty when absent or last. */
    QString value(const QString& option) const;
    /** A flag ("--fl-stems", "--hidden", ...). */
    bool flag(const QString& option) const;
};

/** The option names of each row, as the start-up knows them. */
QString optionOfMode(int mode);

/** Whether this one row matches the arguments (program path first). */
ModeRequest matchMode(const QStringList& arguments, int mode);

/** The first row from..to (inclusive, in table order) that matches. */
ModeRequest firstMode(const QStringList& arguments, int from = Shot, int to = LastMode);

/** A size value "<width>x<height>"; nothing unless it splits into exactly two
    positive decimal numbers. */
std::optional<QSize> parseSize(const QString& text);

/** A decimal number value; 0 when empty or not a number. */
double parseSeconds(const QString& text);

/** A whole decimal value; 0 when empty or not a number. */
int parseCount(const QString& text);

/** Whether the start-up stops the audio engine after this mode's run. */
bool stopsEngineAfter(int mode);

/** The headless picture runs that honour "--theme-boot". */
bool isHeadlessShotRun(const QStringList& arguments);

} // namespace cli
