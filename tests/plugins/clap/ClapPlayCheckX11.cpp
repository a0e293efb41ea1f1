// The runner's stretch play check on the test instrument, with the program's audio on
// JACK's dummy server, under Xvfb: its editor sounds where it is pressed and dragged,
// at every scale. The check's folder is in the sandbox: its picture names keep the
// entry's line break.

#include "tests/engine/devices/JackServer.h"
#include "tests/support/TestSandbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

// Starts a JACK server, points the program's saved audio settings at it, runs the program as a
// child process and then judges the JSON file that the run leaves in the sandbox. The order
// matters: the server and the settings must be in place before the child starts, and the file is
// read only after the child has ended. Each scale must hold three rounds, and in each round the
// press must be heard and at least half of the drag.
TEST(ClapPlayCheck, TheTestInstrumentSoundsWhereItIsPressedAtEveryScale)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer jack;
    std::string why;
    ASSERT_TRUE(jack.start(&why, 240)) << why;
    {
        // The inner block ends the QSettings object before the program starts, because its
        // destructor writes out pending changes that the child process has to read.
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        settings.setValue(QStringLiteral("audio/deviceName"), QStringLiteral("system (JACK Audio Connection Kit)"));
    }
    const QString out = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/play_check");
    const QString report = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/r.json");

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One entry is the module's path, a line break and the plug-in's id.
    env.insert(QStringLiteral("MORVELLAN_STRETCH_PLUGINS"),
               QStringLiteral(CLAP_TEST_MODULES "/TestClapSynth.clap\norg.morvellan.test.midisynth"));
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QStringLiteral(MORVELLAN_APP),
                 {QStringLiteral("--bench-scroll"),
                  QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/ui/projects/empty-song.morvellan"),
                  QStringLiteral("--json"), report, QStringLiteral("--stretch-play-check"), out});
    ASSERT_TRUE(runner.waitForFinished(180000)) << "the runner did not end within 180 s";
    EXPECT_EQ(runner.exitCode(), 0);

    // The play check writes its own file into the output folder. The report passed with --json is
    // not read here.
    QFile file(out + QStringLiteral("/stretch_play_check.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray plugins = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(plugins.size(), 1);
    const QJsonObject record = plugins.first().toObject();
    const QString summary = record.value(QStringLiteral("summary")).toString();
    // The fallback of -1 makes a missing value fail, where the usual 0 would pass as silence.
    EXPECT_DOUBLE_EQ(record.value(QStringLiteral("silenceBefore")).toDouble(-1), 0.0);
    EXPECT_EQ(record.value(QStringLiteral("spot")).toString(), QStringLiteral("0.45,0.93"))
        << "the first spot tried sounds";
    const QJsonArray scales = record.value(QStringLiteral("scales")).toArray();
    ASSERT_EQ(scales.size(), 3) << summary.toStdString();
    for (const QJsonValue& scale : scales) {
        const QJsonArray rounds = scale.toObject().value(QStringLiteral("rounds")).toArray();
        ASSERT_EQ(rounds.size(), 3) << summary.toStdString();
        for (const QJsonValue& round : rounds) {
            EXPECT_TRUE(round.toObject().value(QStringLiteral("pressHeard")).toBool()) << summary.toStdString();
            // A missing value reads as 0 and fails as well.
            EXPECT_GE(round.toObject().value(QStringLiteral("dragHeardPct")).toDouble(), 50.0) << summary.toStdString();
        }
    }
    EXPECT_TRUE(summary.startsWith(QStringLiteral("100%: [press yes, drag "))) << summary.toStdString();
}
