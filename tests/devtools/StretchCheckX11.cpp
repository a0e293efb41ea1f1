// The runner's stretch check under Xvfb on a real editor (ZamComp) and on an entry that is no file:
// the editor is examined and pictured, the missing entry is reported without a window after its wait.
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

namespace {

// A file that cannot be opened or parsed, or whose root is no object, gives an empty object. A
// missing report therefore shows up as a failed expectation on its values.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

TEST(StretchCheck, ExaminesZamCompsEditorAndReportsAMissingEntryWithoutAWindow)
{
    // The test needs this installed plugin and is skipped where it is absent.
    const QString zamComp = QStringLiteral("/usr/lib/vst3/ZamComp.vst3");
    if (!QFileInfo::exists(zamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    const QString sandbox = QString::fromStdString(testsupport::sandboxDir());
    const QString out = sandbox + QStringLiteral("/stretch_check");
    const QString report = sandbox + QStringLiteral("/r.json");
    const QString missing = sandbox + QStringLiteral("/missing.vst3");

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The semicolon separates the two entries; their order is the order of the results checked
    // below.
    env.insert(QStringLiteral("MORVELLAN_STRETCH_PLUGINS"), zamComp + QLatin1Char(';') + missing);
    runner.setProcessEnvironment(env);
    // Sends the runner's error output straight to that of the test, so its messages appear in the
    // log while it runs.
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QStringLiteral(MORVELLAN_EXE),
                 {QStringLiteral("--bench-scroll"),
                  QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/ui/projects/empty-song.morvellan"),
                  QStringLiteral("--json"), report, QStringLiteral("--stretch-check"), out});
    // The missing entry alone waits 90 s for an instance.
    ASSERT_TRUE(runner.waitForFinished(240000)) << "the runner did not end within 240 s";
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);

    const QJsonObject check = readJson(out + QStringLiteral("/stretch_check.json"));
    // The report must embed the same object as the separate file. Two missing files would also
    // compare equal, as two empty objects; the size check that follows catches that.
    EXPECT_EQ(readJson(report).value(QStringLiteral("stretchCheck")).toObject(), check);
    const QJsonArray plugins = check.value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(plugins.size(), 2) << QJsonDocument(check).toJson().toStdString();

    const QJsonObject zam = plugins[0].toObject();
    EXPECT_EQ(zam.value(QStringLiteral("path")).toString(), zamComp);
    EXPECT_GE(zam.value(QStringLiteral("id")).toInt(), 1);
    EXPECT_FALSE(zam.contains(QStringLiteral("error")));
    const QString openedShot = out + QStringLiteral("/p1_ZamComp_0_open.png");
    EXPECT_EQ(zam.value(QStringLiteral("openedShot")).toString(), openedShot);
    EXPECT_FALSE(zam.value(QStringLiteral("steps")).toArray().isEmpty());

    // Compared as a whole object, so an extra field such as a picture path or steps would fail
    // too.
    const QJsonObject expectedMissing{{QStringLiteral("path"), missing},
                                      {QStringLiteral("id"), -1},
                                      {QStringLiteral("error"), QStringLiteral("no window")}};
    EXPECT_EQ(plugins[1].toObject(), expectedMissing);

    // The opened editor is drawn: a blank or black picture has a colour or two.
    const QImage picture(openedShot);
    // Stops here if the picture is missing or unreadable, since the size and colour checks need
    // its pixels.
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 300);
    EXPECT_GE(picture.height(), 100);
    // Samples every second pixel of every second row, a quarter of the picture, and the set keeps
    // one entry per distinct colour. The limit of 64 is far above what an empty window gives.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 64);
}
