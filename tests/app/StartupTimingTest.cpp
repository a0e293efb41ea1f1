/*
 * Tests two timing logs: the start-up report, which gathers marks in memory and writes them as one
 * line, and the load timing log, which writes a line for each mark. Marks collect in a
 * process-wide list until a report is written, which empties it. A report is requested directly or
 * by a probe that waits for a widget's first paint. The tests then read the files back, so their
 * sandbox paths must match the ones the code under test uses.
 */
#include "app/StartupTiming.h"
#include "support/TestSandbox.h"
#include "ui/theme/StartupTimingMarks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

namespace {

QString sandboxPath(const char* sub)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1String(sub);
}

// A missing file gives an empty list, so "nothing reported" looks the same whether or not the log
// exists.
QStringList reportLines()
{
    QFile file(startuptiming::reportFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The width includes the line feed, so the file has exactly count * width bytes. Each line ends in
// its own number, which later tells which lines were kept.
void writeLines(const QString& path, int count, int width)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < count; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(width - 1, '.');
        file.write(line + '\n');
    }
}

} // namespace

TEST(StartupTiming, aReportHoldsTheMarksSinceTheLastOneAndIsAppendedToTheLog)
{
    EXPECT_EQ(startuptiming::reportFilePath(), sandboxPath("/data/Morvellan/startup-timing.log"));

    // Without marks there is nothing to report, and no line is written.
    writeStartupTiming("nothing yet");
    EXPECT_TRUE(reportLines().isEmpty());

    addStartupTimingMark(QStringLiteral("qapp=3ms@1"));
    TimingPhase phase(QStringLiteral("font"));
    // Turns the phase into a mark of the form "font=4ms@12", its length and its start, which the
    // first pattern below expects.
    perfLogMark(phase);
    writeStartupTiming("open project");
    addStartupTimingMark(QStringLiteral("proj-read=5ms bytes=10"));
    writeStartupTiming("settings");

    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression first(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d  \[open project\]  total=\d+ms  qapp=3ms@1  font=\d+ms@\d+$)"));
    EXPECT_TRUE(first.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // The line ends right after the one new mark, so the marks of the first report were not
    // repeated.
    const QRegularExpression second(QStringLiteral(R"(  \[settings\]  total=\d+ms  proj-read=5ms bytes=10$)"));
    EXPECT_TRUE(second.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(startupTimingMarks().isEmpty());
}

TEST(StartupTiming, theTimingBaseMovesEveryFigure)
{
    const qint64 now = app::uptimeTimer().elapsed();
    // Puts the base 100 s ahead, so elapsed times come out near -100000 ms. The bound of -99000
    // leaves one second for the time the test itself takes.
    startuptiming::setTimingBase(now + 100000);
    EXPECT_LT(appElapsedMs(), -99000);
    TimingPhase phase(QStringLiteral("dashboard"));
    EXPECT_LT(phase.startOffsetMs, -99000);
    // The base is shared by the whole process and would shift the figures of later tests.
    startuptiming::setTimingBase(0);
}

TEST(StartupTiming, theLogIsCutToItsLast200LinesOnlyWhenLargerThan128KiB)
{
    const QString path = sandboxPath("/timing.log");

    // Exactly 131072 bytes: 1024 lines of 128 bytes.
    writeLines(path, 1024, 128);
    ASSERT_EQ(QFile(path).size(), 131072);
    startuptiming::trimTimingLog(path);
    // The limit itself is still allowed; only a larger file is cut.
    EXPECT_EQ(QFile(path).size(), 131072);

    // About 200,000 bytes: cut to the last 200 lines, each still ended by a line feed.
    writeLines(path, 1563, 128);
    ASSERT_GT(QFile(path).size(), 200000);
    startuptiming::trimTimingLog(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.size(), 200 * 128);
    EXPECT_TRUE(content.startsWith(QByteArray::number(1363).rightJustified(127, '.') + '\n'));
    EXPECT_TRUE(content.endsWith(QByteArray::number(1562).rightJustified(127, '.') + '\n'));

    startuptiming::trimTimingLog(sandboxPath("/missing.log")); // nothing to cut, no failure
}

TEST(StartupTiming, aFirstPaintProbeReportsOnceAndGoes)
{
    QWidget widget;
    widget.resize(100, 100);
    startuptiming::watchFirstPaint(&widget, "open project");
    // Added after the probe was installed, yet it belongs in the report, because marks are
    // gathered when the line is written at the first paint.
    addStartupTimingMark(QStringLiteral("qapp=1ms@0"));
    EXPECT_EQ(widget.findChildren<startuptiming::FirstPaintProbe*>().size(), 1);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.repaint();
    // Objects released with deleteLater are not removed by processEvents alone, so their delete
    // events are sent explicitly before the probe is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.findChildren<startuptiming::FirstPaintProbe*>().isEmpty());

    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[open project]")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(  qapp=1ms@0  firstpaint@\d+ms$)")).match(lines[0]).hasMatch())
        << lines[0].toStdString();

    // With the probe gone, a further paint must not add a second line.
    widget.repaint();
    EXPECT_EQ(reportLines().size(), 1);
}

TEST(StartupTiming, aProbeOnAWidgetThatIsNeverShownNeverWrites)
{
    {
        QWidget widget;
        startuptiming::watchFirstPaint(&widget, "settings");
        // The mark outlives the widget. It proves that nothing was written although there was
        // something to report, and it gives the call without a widget its content.
        addStartupTimingMark(QStringLiteral("qapp=1ms@0"));
    }
    EXPECT_TRUE(reportLines().isEmpty());
    startuptiming::watchFirstPaint(nullptr, "settings"); // no widget: at once
    EXPECT_EQ(reportLines().size(), 1);
}

TEST(LoadTiming, linesHoldRightAlignedMillisecondsAndTheLabel)
{
    const QString path = sandboxPath("/load-timing.log");
    qputenv("MORVELLAN_LOAD_TIMING", path.toUtf8());
    startup::loadTimingMark("dev: process start");
    startup::loadTimingMark("plugin scan");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two lines, each ended by a line feed, split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression form(QStringLiteral(R"(^ {0,8}\d+\.\d {14}(.*)$)"));
    for (int i = 0; i < 2; ++i) {
        // The number fills columns 0 to 9, as in seven blanks followed by "0.1", so the first
        // padding blank is at column 10.
        EXPECT_EQ(lines[i].indexOf(' ', 10), 10) << lines[i].constData();
        const auto match = form.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i].constData();
    }
    EXPECT_TRUE(lines[0].endsWith("              dev: process start"));
    EXPECT_TRUE(lines[0].startsWith("       0.")); // the epoch is taken at first use
    EXPECT_TRUE(lines[1].endsWith("              plugin scan"));
}

TEST(LoadTiming, anUnopenableFileSwitchesTheLogOffForTheRun)
{
    const QString path = sandboxPath("/no/such/folder/load.log");
    qputenv("MORVELLAN_LOAD_TIMING", path.toUtf8());
    startup::loadTimingMark("first");
    // The file could now be created, so its absence after the second mark shows that the log was
    // not tried again.
    QDir().mkpath(sandboxPath("/no/such/folder"));
    startup::loadTimingMark("second");
    EXPECT_FALSE(QFile::exists(path));
}
