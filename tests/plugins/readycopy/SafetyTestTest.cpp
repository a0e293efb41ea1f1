// The ready-copy safety test's runner with a fake child that writes the phases.
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SafetyTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the safety-test runner against a fake child whose behaviour follows from the plug-in's
// file name, such as pass.vst3 or stuck-open.vst3. run() starts the runner, whose callback fills
// result; waitForResult turns the event loop until that happens, and a case must not read result
// before. The runner's clock moves when a case changes clockMs, so the no-progress limit is
// reached without real waiting. The two plain tests need no child: they check the time limits, the
// phase names and the choice of plug-ins still to be tested.
class SafetyRunner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        readycopy::resetProcessStateForTests();
        readysafety::Runner::setProgramForTests(QStringLiteral(FAKE_CHILD));
        readysafety::Runner::setClockForTests([this] { return clockMs; });
        ::setenv("MORVELLAN_READY_SAFETY_KEEP", "1", 1);
        ::setenv("MORVELLAN_DEV_OPEN_PROJECT", "/should/not/reach/the/child", 1);
    }
    void TearDown() override
    {
        // The program and clock overrides belong to the Runner class, and the clock lambda
        // captures this fixture; it must be gone before the fixture is destroyed.
        readysafety::Runner::setProgramForTests(QString());
        readysafety::Runner::setClockForTests({});
        ::unsetenv("MORVELLAN_READY_SAFETY_KEEP");
        ::unsetenv("MORVELLAN_DEV_OPEN_PROJECT");
    }

    std::shared_ptr<readysafety::Runner> run(const QString& name)
    {
        owner = std::make_unique<QObject>();
        return readysafety::Runner::start(owner.get(), dir.path() + QLatin1Char('/') + name, 120000,
                                          [this](const readysafety::Result& r) { result = r; });
    }

    bool waitForResult(int ms = 30000)
    {
        // QTest::qWaitFor processes events while it waits; a plain sleep would keep the child's
        // process signals from being delivered.
        return QTest::qWaitFor([this] { return result.has_value(); }, ms);
    }

    QString childText(const readysafety::Runner& r) const
    {
        QFile f(r.workFolder() + QStringLiteral("/child.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<QObject> owner;
    std::optional<readysafety::Result> result;
    std::int64_t clockMs = 1000;
};

} // namespace

TEST(SafetyTests, TimeOutsAndPhases)
{
    QSettings().setValue(QStringLiteral("plugins/slowLoadMs"), QVariantMap{{QStringLiteral("/p/A.vst3"), 40000},
                                                                           {QStringLiteral("/p/B.vst3"), 10000}});
    // Four times the load time plus 30 seconds: 40000 ms gives 190000. For B the same sum is
    // 70000, which is raised to the least limit of 120000; ZENOLOGY takes its 23100 ms from the
    // built-in row.
    EXPECT_EQ(readysafety::timeoutFor(QStringLiteral("/p/A.vst3")), 190000);
    EXPECT_EQ(readysafety::timeoutFor(QStringLiteral("/p/B.vst3")), 120000);
    EXPECT_EQ(readysafety::timeoutFor(QStringLiteral("/p/ZENOLOGY.vst3")), 4 * 23100 + 30000);
    for (const char* p : {"build", "open", "window", "close"})
        EXPECT_TRUE(readysafety::isTestPhase(QString::fromUtf8(p)));
    for (const char* p : {"", "start", "Build"})
        EXPECT_FALSE(readysafety::isTestPhase(QString::fromUtf8(p)));
}

TEST(SafetyTests, PendingTestsAreExistingVst3FilesWithoutAVerdict)
{
    QTemporaryDir dir;
    auto make = [&](const QString& name) {
        QFile f(dir.path() + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return f.fileName();
    };
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    const QString a = make(QStringLiteral("A.vst3")), b = make(QStringLiteral("B.vst3")), c = make(QStringLiteral("C.vst3"));
    const QString d = make(QStringLiteral("D.vst3")), m1 = make(QStringLiteral("M1.vst3")), so = make(QStringLiteral("E.so"));
    QSettings s;
    s.setValue(QStringLiteral("plugins/readyAlways"), QStringList{m1, a, so});
    s.setValue(QStringLiteral("plugins/readyPinned"), QStringList{b, a, c});
    s.setValue(QStringLiteral("plugins/readyExcluded"), QStringList{c});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    s.setValue(QStringLiteral("plugins/slowLoads"), QVariantMap{{d, now - 1000}, {c, now}});
    readycopy::recordSafetyVerdict(b, true, QString());
    // a is listed twice and appears once, and d comes from the slow loads. M1 may run without a
    // verdict through its row, b has one, c is excluded although pinned and slow, and E.so is no
    // VST3 file.
    EXPECT_EQ(readysafety::pendingTests(), (QStringList{a, d}));
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

TEST_F(SafetyRunner, APassStartsTheChildAsAskedAndKeepsTheFolder)
{
    auto r = run(QStringLiteral("pass.vst3"));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->answered);
    EXPECT_TRUE(result->passed);
    // The reason carries the last phase reached, which is close on a pass as well; passed is what
    // tells success from failure.
    EXPECT_EQ(result->reason, QStringLiteral("close"));
    EXPECT_EQ(result->detail, QStringLiteral("no window was shown"));

    // A fresh folder of our own in the private runtime folder.
    EXPECT_TRUE(r->workFolder().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(QFileInfo(r->workFolder()).fileName(),
              QStringLiteral("morvellan-ready-safety-%1").arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(QFile(r->workFolder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const QString text = childText(*r);
    EXPECT_TRUE(text.contains(QStringLiteral("args: --ready-copy-safety %1 %2 --deviceless-rate 44100 --parent-pid %3")
                                  .arg(r->pluginPath(), r->resultPath())
                                  .arg(QCoreApplication::applicationPid())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nice: 10"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("display: :[0-9]+")))) << text.toStdString();
    for (const QString& line : {QStringLiteral("MORVELLAN_CRASHLOG=0"), QStringLiteral("MORVELLAN_READY_COPIES=off"),
                                QStringLiteral("MORVELLAN_VSYNC_TICK=0"),
                                QStringLiteral("MORVELLAN_CRASH_DIR=") + r->workFolder() + QStringLiteral("/crash"),
                                QStringLiteral("MORVELLAN_SETTINGS_DIR=") + r->workFolder() + QStringLiteral("/settings"),
                                QStringLiteral("MORVELLAN_DEV_RECOVERY_DIR=") + r->workFolder() + QStringLiteral("/recovery"),
                                QStringLiteral("MORVELLAN_LOAD_TIMING=") + r->workFolder() + QStringLiteral("/load_timing.txt")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    // SetUp put this variable into the environment of the tests; the runner has to take it out for
    // the child.
    EXPECT_FALSE(text.contains(QStringLiteral("MORVELLAN_DEV_OPEN_PROJECT")));
    QDir(r->workFolder()).removeRecursively();
}

TEST_F(SafetyRunner, ACrashWithTheWindowOpenFailsTheTest)
{
    auto r = run(QStringLiteral("crash-window.vst3"));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->answered);
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->reason, QStringLiteral("crash-window"));
    // Just the start is compared, since the code depends on how the child dies.
    EXPECT_TRUE(result->detail.startsWith(QStringLiteral("exit code "))) << result->detail.toStdString();
    QDir(r->workFolder()).removeRecursively();
}

TEST_F(SafetyRunner, AnEndBeforeAnyPhaseIsNoAnswer)
{
    auto r = run(QStringLiteral("early.vst3"));
    ASSERT_TRUE(waitForResult());
    // answered stays false when no phase was written, which separates a child that could not begin
    // testing from a plug-in that failed the test.
    EXPECT_FALSE(result->answered);
    EXPECT_EQ(result->reason, QString());
    EXPECT_EQ(result->detail, QStringLiteral("ended before the test began (exit code 3)"));
    QDir(r->workFolder()).removeRecursively();
}

TEST_F(SafetyRunner, NoProgressForThirtySecondsEndsTheChild)
{
    auto r = run(QStringLiteral("stuck-open.vst3"));
    const QString resultPath = r->resultPath();
    // The child runs in real time, so the case waits for its open phase in the file before it
    // ticks. A tick before that would note an earlier phase, and the 30 seconds would be counted
    // from a later moment.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile f(resultPath);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"open\"");
    }, 30000));
    r->onTick(); // sees "open"
    // Exactly 30000 ms since the last progress is still allowed; the extra millisecond below ends
    // the child.
    clockMs += 30000;
    r->onTick();
    EXPECT_FALSE(result.has_value());
    clockMs += 1;
    r->onTick();
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->answered);
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->reason, QStringLiteral("open"));
    EXPECT_EQ(result->detail, QStringLiteral("no progress for 30 s"));
    EXPECT_EQ(r->process(), nullptr); // ended, and its end is not reported again
    // Gives a late end-of-process signal time to arrive; a second callback would overwrite result.
    QTest::qWait(100);
    EXPECT_EQ(result->reason, QStringLiteral("open"));
    QDir(r->workFolder()).removeRecursively();
}

TEST_F(SafetyRunner, ACancelledTestDeliversNothingAndRemovesItsFolder)
{
    ::unsetenv("MORVELLAN_READY_SAFETY_KEEP");
    auto r = run(QStringLiteral("stuck-open.vst3"));
    const QString folder = r->workFolder();
    r->cancel();
    // Leaves 200 ms for a late callback to show itself. The keep variable was unset above, as it
    // would have left the folder in place.
    QTest::qWait(200);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(SafetyRunner, AChildThatDoesNotStart)
{
    readysafety::Runner::setProgramForTests(dir.path() + QStringLiteral("/no-such-program"));
    auto r = run(QStringLiteral("pass.vst3"));
    ASSERT_TRUE(waitForResult());
    EXPECT_FALSE(result->answered);
    EXPECT_EQ(result->detail, QStringLiteral("did not start"));
}
