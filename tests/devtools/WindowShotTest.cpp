// The picture runs of the program: "--window-shot" with its layout report, and the update notice and update window pictures.
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

TEST(WindowShot, WritesThePictureAndTheLayoutReport)
{
    const QString out = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/out.png");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform draws without a display, so the run needs no X server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(MORVELLAN_EXE),
              { QStringLiteral("--window-shot"), out, QStringLiteral("--size"), QStringLiteral("1600x900") });
    ASSERT_TRUE(run.waitForFinished(120000)) << "the run did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const QImage picture(out);
    ASSERT_FALSE(picture.isNull());
    // The picture has exactly the requested size in pixels, which fits the scale of 1 in the first
    // report line.
    EXPECT_EQ(picture.size(), QSize(1600, 900));
    QFile report(out + QStringLiteral(".txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // Dropping empty parts keeps the final newline from adding an entry and blank lines from
    // shifting the indexes used below.
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Indexes 0 to 7 are read below, so a shorter report must end the test here.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("window 1600x900 dpr 1"));
    // The patterns are anchored at both ends, so an added or missing field fails. Frame positions
    // may be negative. The first three panes must be visible, with the track headers 180 wide,
    // while the browser may be hidden.
    const struct { int line; const char* pattern; } expected[] = {
        { 1, "^frame -?\\d+,-?\\d+ \\d+x\\d+ available -?\\d+,-?\\d+ \\d+x\\d+ maximized [01] minHint \\d+x\\d+ min \\d+x\\d+$" },
        { 2, "^theme \\S.*$" },
        { 3, "^vscroll timeline \\d+/\\d+ viewport \\d+  headers \\d+/\\d+ viewport \\d+$" },
        { 4, "^pane 0 assets visible=1 x=0 w=\\d+$" },
        { 5, "^pane 1 trackHeaders visible=1 x=\\d+ w=180$" },
        { 6, "^pane 2 timeline visible=1 x=\\d+ w=\\d+$" },
        { 7, "^pane 3 browser visible=[01] x=\\d+ w=\\d+$" },
    };
    for (const auto& e : expected)
        EXPECT_TRUE(QRegularExpression(QLatin1String(e.pattern)).match(lines[e.line]).hasMatch())
            << lines[e.line].toStdString();
    // The zone lines have no fixed place in the report, so they are searched by name, and exactly
    // one line per zone must match.
    for (const char* zone : { "TopBarLeft", "TopBarCenter", "TopBarRight" })
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^%1 x=-?\\d+ w=\\d+ hint=\\d+ min=\\d+$").arg(QLatin1String(zone)))).size(), 1)
            << zone;
}

TEST(UpdateShots, EachModeWritesItsThreeWindowPictures)
{
    const struct { const char* option; const char* suffixes[3]; } cases[] = {
        { "--update-window-shot", { "-offer.png", "-downloading.png", "-ready.png" } },
        { "--update-notice-shot", { "-grow.png", "-held.png", "-menu.png" } },
    };
    for (const auto& c : cases) {
        // Both modes write under the same base name; their suffixes keep the pictures apart.
        const QString base = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/shot");
        // Pictures left by an earlier run are removed first, otherwise they could pass for the
        // output of this one.
        for (const char* suffix : c.suffixes)
            QFile::remove(base + QLatin1String(suffix));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(MORVELLAN_EXE), { QLatin1String(c.option), base });
        ASSERT_TRUE(run.waitForFinished(120000)) << c.option;
        EXPECT_EQ(run.exitCode(), 0) << c.option << run.readAllStandardError().toStdString();
        for (const char* suffix : c.suffixes) {
            const QImage picture(base + QLatin1String(suffix));
            // Ends the whole test, so after a missing picture the remaining suffixes and modes are
            // not tried.
            ASSERT_FALSE(picture.isNull()) << c.option << suffix;
            EXPECT_EQ(picture.size(), QSize(1440, 860)) << suffix;
        }
    }
}
