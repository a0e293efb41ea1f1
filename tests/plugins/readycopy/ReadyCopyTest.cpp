// Ready-copy records, slow loads and notices, the plan, the low-memory release
// and the handover guard, each case in its own settings sandbox.
#include "plugins/load/IsolatedHosts.h"
#include "plugins/readycopy/ReadyCopyHooks.h"
#include "plugins/readycopy/ReadyCopyPlan.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SlowLoads.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Checks the ready-copy functions by writing settings, calling one function and reading the
// outcome back through the settings or another function. What is stored, such as a verdict, a load
// time or an unused count, decides whether mayUse allows a copy, what candidateReadyCopies plans
// and what startReadyCopies asks for. The fixture replaces memory, requests, copy states and
// releases with lambdas over its own fields. Settings and module state outlive a case, so SetUp
// clears both before the body runs.
constexpr qint64 kDay = 86400000ll;
constexpr std::uint64_t kGiB = 1073741824ull;

// gtest builds a new fixture for each case, so the fields start at their initialisers. The
// services set here capture this object, so the next SetUp must replace them before anything is
// planned again.
class ReadyCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Run-once steps such as normalizeSettings and settleLastSession, the remembered plug-in
        // locations and the list of requested copies live as long as the process. Without these
        // resets a case would depend on which cases ran before it.
        readycopy::resetProcessStateForTests();
        readycopy::resetSlowLoadStateForTests();
        readycopy::resetPlanStateForTests();
        QSettings().clear();
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", (dir.path() + QStringLiteral("/none")).toUtf8().constData(), 1);
        ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1); // every copy fits unless a case says
        ::unsetenv("MORVELLAN_READY_COPIES");
        requested.clear();
        readycopy::PlanServices s;
        s.availableMemory = [this] { return freeBytes; };
        s.moduleInUse = [](const QString&) { return false; };
        s.requestCopy = [this](const QString& p, bool) {
            requested << p;
            return true;
        };
        // A path without an entry reads as state 0. The low-memory case relies on this: nothing is
        // released until it inserts 2 for the path.
        s.copyState = [this](const QString& p) { return states.value(p, 0); };
        s.releaseAll = [this] { ++releases; };
        readycopy::setPlanServicesForTests(s);
    }

    // Makes missing parent folders and returns the full path. WriteOnly truncates, so a second
    // call with the same name and other bytes acts as a replaced plug-in.
    QString file(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    void setMap(const char* key, const QVariantMap& map) { QSettings().setValue(QString::fromUtf8(key), map); }
    void setList(const char* key, const QStringList& list) { QSettings().setValue(QString::fromUtf8(key), list); }
    QVariantMap map(const char* key) { return QSettings().value(QString::fromUtf8(key)).toMap(); }
    QStringList list(const char* key) { return QSettings().value(QString::fromUtf8(key)).toStringList(); }
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    QTemporaryDir dir;
    std::uint64_t freeBytes = 0;
    QStringList requested;
    QHash<QString, int> states;
    int releases = 0;
};

} // namespace

TEST_F(ReadyCopies, PathKeysAndTolerantLookups)
{
    EXPECT_EQ(pluginPathKey(QString()), QString());
    EXPECT_EQ(pluginPathKey(QStringLiteral("C:/A/../B//x.vst3")), QStringLiteral("C:/B/x.vst3"));

    setMap("plugins/readyUnused", {{QStringLiteral("c:/plugins/x.vst3"), 2}});
    EXPECT_EQ(readycopy::unusedCount(QStringLiteral("C:/Plugins/X.vst3")), 2);
    readycopy::recordUnusedCopy(QStringLiteral("C:/Plugins/X.vst3"), 1);
    EXPECT_EQ(map("plugins/readyUnused"), (QVariantMap{{QStringLiteral("C:/Plugins/X.vst3"), 1u}}));
    readycopy::recordUnusedCopy(QStringLiteral("c:/plugins/x.vst3"), 0);
    EXPECT_TRUE(map("plugins/readyUnused").isEmpty());

    setList("plugins/readyPinned", {QStringLiteral("/p/A.vst3"), QStringLiteral("/q/B.vst3"), QStringLiteral("/P//a.VST3")});
    // Adding first drops the entries that mean the same path, then appends the cleaned spelling.
    // /p/A.vst3 and /P//a.VST3 both match /p/a.vst3, so three entries become two and the new one
    // stands last.
    readycopy::editList(QStringLiteral("plugins/readyPinned"), QStringLiteral("/p/./a.vst3"), true);
    EXPECT_EQ(list("plugins/readyPinned"), (QStringList{QStringLiteral("/q/B.vst3"), QStringLiteral("/p/a.vst3")}));
    EXPECT_TRUE(readycopy::isReadyPinned(QStringLiteral("/Q/b.vst3")));
    readycopy::editList(QStringLiteral("plugins/readyPinned"), QStringLiteral("/q/b.vst3"), false);
    EXPECT_FALSE(readycopy::isReadyPinned(QStringLiteral("/q/B.vst3")));
}

TEST_F(ReadyCopies, NormalisationMergesSpellingsOnce)
{
    setMap("plugins/slowLoads", {{QStringLiteral("C:/A/x.vst3"), 100}, {QStringLiteral("c:/a//x.vst3"), 200}});
    setMap("plugins/readyUnused", {{QStringLiteral("C:/A/x.vst3"), 100}, {QStringLiteral("c:/a//x.vst3"), 200}});
    setList("plugins/readyExcluded", {QStringLiteral("/p/A.vst3"), QStringLiteral("/p//a.vst3"), QStringLiteral("/q/B.vst3")});
    readycopy::normalizeSettings();
    const QVariantMap slow = map("plugins/slowLoads");
    ASSERT_EQ(slow.size(), 1);
    // Of two load times the later one is kept, so a plug-in used lately does not look old. The
    // unused counts below hold the same two numbers, and there the smaller remains.
    EXPECT_EQ(slow.first().toLongLong(), 200);
    EXPECT_EQ(map("plugins/readyUnused").first().toLongLong(), 100);
    EXPECT_EQ(list("plugins/readyExcluded"), (QStringList{QStringLiteral("/p/A.vst3"), QStringLiteral("/q/B.vst3")}));

    // Once per process.
    setMap("plugins/slowLoads", {{QStringLiteral("/a/x.vst3"), 1}, {QStringLiteral("/A/X.vst3"), 2}});
    readycopy::normalizeSettings();
    EXPECT_EQ(map("plugins/slowLoads").size(), 2);
}

TEST_F(ReadyCopies, BuiltInRowsCostsAndTheBudget)
{
    // The row is matched by file name alone, ignoring case: the file lies in /D/Other, yet its row
    // names KORG/M1.vst3.
    const auto m1 = readycopy::findSlowLoadEntry(QStringLiteral("/D/Other/m1.VST3"));
    ASSERT_TRUE(m1.has_value());
    EXPECT_STREQ(m1->relativePath, "KORG/M1.vst3");
    EXPECT_EQ(readycopy::slowLoadMs(QStringLiteral("/D/Other/M1.vst3")), 4100);
    EXPECT_EQ(readyCopyCostBytes(QStringLiteral("/D/Other/M1.vst3")), 365ull * 1048576ull);
    EXPECT_EQ(readyCopyCostBytes(QStringLiteral("/x/Unknown.vst3")), 2 * kGiB);
    setMap("plugins/slowLoadMs", {{QStringLiteral("/D/Other/M1.vst3"), 5000}});
    setMap("plugins/slowLoadBytes", {{QStringLiteral("/x/Unknown.vst3"), 2147483649ll}});
    EXPECT_EQ(readycopy::slowLoadMs(QStringLiteral("/D/Other/M1.vst3")), 5000);
    EXPECT_FALSE(readycopy::findSlowLoadEntry(QStringLiteral("/x/M1.vst3.bak")));

    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "4096", 1);
    // With 4096 MB in all, a cost of exactly 2 GiB still fits and one byte more does not, so half
    // the memory is the inclusive limit here. TwoGiB.vst3 gets its cost from the default, not from
    // its name.
    EXPECT_TRUE(readycopy::fitsRamBudget(QStringLiteral("/y/TwoGiB.vst3")));
    EXPECT_FALSE(readycopy::fitsRamBudget(QStringLiteral("/x/Unknown.vst3"))); // 2 GiB + 1 byte
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

TEST_F(ReadyCopies, BuiltInSlowLoadersAreFoundInTheSearchFolders)
{
    const QString folder = dir.path() + QStringLiteral("/vst3");
    const QString m1 = file(QStringLiteral("vst3/M1.vst3"));
    const QString wave = file(QStringLiteral("vst3/KORG/WAVESTATION.vst3"));
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", folder.toUtf8().constData(), 1);
    EXPECT_EQ(readycopy::builtInSlowLoadersPresent(), (QStringList{wave, m1}));
    // A row with a slow-load record of its own, or removed by the user, is left to those lists.
    setMap("plugins/slowLoads", {{QStringLiteral("/elsewhere/wavestation.vst3"), now()}});
    setList("plugins/readyRemoved", {m1});
    // WAVESTATION is dropped although its record names another folder and lower-case letters: the
    // record is matched by file name.
    EXPECT_TRUE(readycopy::builtInSlowLoadersPresent().isEmpty());
    // The locations are remembered for the process.
    QFile::remove(m1);
    setList("plugins/readyRemoved", {});
    // The file is gone, but its remembered location still yields M1 once it leaves the removed
    // list. WAVESTATION stays out because its slow-load record is still there.
    EXPECT_EQ(readycopy::builtInSlowLoadersPresent(), QStringList{m1});
}

// The verdict reads 0 for none, 1 for pass and 2 for fail. It is stored together with the file's
// fingerprint and counts as long as the file still has that fingerprint.
TEST_F(ReadyCopies, VerdictsFollowTheFingerprint)
{
    const QString p = file(QStringLiteral("Synth.vst3"), "one");
    EXPECT_EQ(readycopy::safetyVerdict(p), 0);
    readycopy::recordSafetyVerdict(p, true, QString());
    EXPECT_EQ(map("plugins/readySafety").value(p).toString(), QStringLiteral("pass|") + pluginFingerprint(p));
    EXPECT_EQ(readycopy::safetyVerdict(p), 1);
    EXPECT_TRUE(readycopy::mayUse(p));

    file(QStringLiteral("Synth.vst3"), "a longer binary"); // replaced
    // Three bytes became fifteen, so the stored pass no longer matches and reads as no verdict.
    // Synth.vst3 has no built-in row to fall back on, hence mayUse refuses it.
    EXPECT_EQ(readycopy::safetyVerdict(p), 0);
    EXPECT_FALSE(readycopy::mayUse(p));

    // A failure stored without a third field is still a failure. The reason is then set to empty,
    // so the caller does not keep a stale value.
    setMap("plugins/readySafety", {{p, QStringLiteral("fail|") + pluginFingerprint(p)}});
    QString reason = QStringLiteral("unset");
    EXPECT_EQ(readycopy::safetyVerdict(p, &reason), 2);
    EXPECT_EQ(reason, QString());
    readycopy::recordSafetyVerdict(p, false, QStringLiteral("crash-window"));
    EXPECT_EQ(readycopy::safetyVerdict(p, &reason), 2);
    EXPECT_EQ(reason, QStringLiteral("crash-window"));

    // A built-in row may run from a copy unless it failed.
    const QString m1 = file(QStringLiteral("M1.vst3"));
    EXPECT_TRUE(readycopy::mayUse(m1));
    readycopy::recordSafetyVerdict(m1, false, QStringLiteral("open"));
    EXPECT_FALSE(readycopy::mayUse(m1));
}

TEST_F(ReadyCopies, HandoverMarksAreClearedByTheirOwnTimer)
{
    const QString p = file(QStringLiteral("Hand.vst3"));
    readycopy::onReadyCopyHandedOver(p.toUtf8().constData());
    const QStringList first = list("plugins/readyHandover");
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0], p);
    // The pause lets the second mark get a different token. With equal tokens the first timer's
    // clear would remove the second mark too.
    QThread::msleep(5);
    readycopy::onReadyCopyHandedOver(p.toUtf8().constData());
    const QStringList second = list("plugins/readyHandover");
    readycopy::clearHandoverMark(first[1]); // the first timer leaves the second mark
    EXPECT_EQ(list("plugins/readyHandover"), second);
    readycopy::clearHandoverMark(second[1]);
    EXPECT_TRUE(list("plugins/readyHandover").isEmpty());
    readycopy::applyHandoverGuard();
    EXPECT_EQ(readycopy::safetyVerdict(p), 0);
}

TEST_F(ReadyCopies, HandoverChild)
{
    // Run by KilledRightAfterAHandover as a separate process.
    const QByteArray config = qgetenv("READY_COPY_CHILD_CONFIG");
    if (config.isEmpty())
        GTEST_SKIP() << "child half of a two-process case";
    // setPath affects QSettings objects made from now on, so it has to come before the handover
    // for the mark to land in the parent's store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(config));
    readycopy::onReadyCopyHandedOver(qgetenv("READY_COPY_CHILD_PLUGIN").constData());
    std::printf("handed over\n");
    // Output to a pipe is buffered; without the flush the parent would not see the line while the
    // child sleeps. The line tells it that the mark is written.
    std::fflush(stdout);
    QThread::sleep(60);
}

TEST_F(ReadyCopies, KilledRightAfterAHandoverFailsTheVerdictAtTheNextStart)
{
    const QString p = file(QStringLiteral("Killed.vst3"));
    const QString config = QString::fromUtf8(qgetenv("XDG_CONFIG_HOME"));
    ASSERT_FALSE(config.isEmpty());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("READY_COPY_CHILD_CONFIG"), config);
    env.insert(QStringLiteral("READY_COPY_CHILD_PLUGIN"), p);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ReadyCopies.HandoverChild")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    // Up to 600 waits of 100 ms each, about a minute. The pieces are joined because the line may
    // arrive split over several reads.
    for (int i = 0; i < 600 && !out.contains("handed over"); ++i) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("handed over")) << out.constData();
    // On Linux kill() sends SIGKILL, which lets no clean-up run in the child, so the mark stays
    // behind as after a crash. The process has ended before its mark is looked at.
    child.kill();
    child.waitForFinished(30000);

    readycopy::applyHandoverGuard();
    EXPECT_EQ(map("plugins/readySafety").value(p).toString(),
              QStringLiteral("fail|%1|handover").arg(pluginFingerprint(p)));
    EXPECT_FALSE(readycopy::mayUse(p));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("plugins/readyHandover")));
}

TEST_F(ReadyCopies, SlowLoadsAreRecordedFromThreeSeconds)
{
    const QString fast = QStringLiteral("/p/Fast.vst3");
    readycopy::recordSlowLoad(fast, 2999, 1000);
    EXPECT_TRUE(map("plugins/slowLoads").isEmpty());
    EXPECT_TRUE(map("plugins/slowLoadBytes").isEmpty());

    readycopy::recordSlowLoad(fast, 3000, 5000);
    EXPECT_TRUE(readycopy::hasSlowLoadRecord(fast));
    EXPECT_EQ(map("plugins/slowLoadMs").value(fast).toLongLong(), 3000);
    EXPECT_EQ(map("plugins/slowLoadBytes").value(fast).toLongLong(), 5000);
    EXPECT_TRUE(readycopy::announcementQueue().isEmpty()); // no row and no verdict: not yet

    // Loaded again quickly from a copy: fresh time, same figures.
    setMap("plugins/slowLoads", {{fast, 1}});
    // 200 ms is under the limit, but the plug-in already has a record, so its time is renewed; the
    // old value of 1 makes that visible. The 3000 ms and 5000 bytes stay, since a load from a copy
    // does not show what a full load costs.
    readycopy::recordSlowLoad(fast, 200, 9000);
    EXPECT_GT(map("plugins/slowLoads").value(fast).toLongLong(), 1);
    EXPECT_EQ(map("plugins/slowLoadMs").value(fast).toLongLong(), 3000);
    EXPECT_EQ(map("plugins/slowLoadBytes").value(fast).toLongLong(), 5000);

    // A pinned plug-in: no record, bytes only when larger, unused count cleared.
    const QString pinned = QStringLiteral("/p/Pinned.vst3");
    setList("plugins/readyPinned", {pinned});
    readycopy::recordUnusedCopy(pinned, 2);
    readycopy::recordSlowLoad(pinned, 500, 300 * 1048576ll);
    readycopy::recordSlowLoad(pinned, 500, 100);
    EXPECT_FALSE(readycopy::hasSlowLoadRecord(pinned));
    EXPECT_EQ(map("plugins/slowLoadBytes").value(pinned).toLongLong(), 300 * 1048576ll);
    EXPECT_EQ(readycopy::unusedCount(pinned), 0);
}

TEST_F(ReadyCopies, ABuiltInRowIsAnnouncedOnceAndRemovedOnesNever)
{
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    readycopy::recordSlowLoad(QStringLiteral("/p/KORG/M1.vst3"), 4000, 0);
    EXPECT_EQ(readycopy::announcementQueue(), QStringList{QStringLiteral("/p/KORG/M1.vst3")});
    // A repeat does not queue it twice. nextToWarm takes the entry out, which is why the second
    // call returns an empty path.
    readycopy::recordSlowLoad(QStringLiteral("/p/KORG/M1.vst3"), 4000, 0);
    EXPECT_EQ(readycopy::nextToWarm(), QStringLiteral("/p/KORG/M1.vst3"));
    EXPECT_EQ(readycopy::nextToWarm(), QString());

    setList("plugins/readyRemoved", {QStringLiteral("/p/WAVESTATION.vst3")});
    readycopy::recordSlowLoad(QStringLiteral("/p/WAVESTATION.vst3"), 5000, 0);
    EXPECT_TRUE(readycopy::announcementQueue().isEmpty());

    // A plug-in without a row is announced once its safety test passes.
    const QString p = file(QStringLiteral("Big.vst3"));
    readycopy::recordSlowLoad(p, 9000, 0);
    EXPECT_TRUE(readycopy::announcementQueue().isEmpty());
    // No verdict is stored in this case, so considerAnnouncing queues the path without one; when
    // to call it is up to the caller.
    readycopy::considerAnnouncing(p);
    EXPECT_EQ(readycopy::announcementQueue(), QStringList{p});
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

TEST_F(ReadyCopies, NoticeTexts)
{
    EXPECT_EQ(readycopy::announcementText(QStringLiteral("/x/Roland/ZENOLOGY.vst3")),
              QStringLiteral("ZENOLOGY took 23 seconds to open, so Morvellan will now prepare it in the background "
                             "after launch. Next time, it opens almost instantly. While prepared, it uses about 1.2 GB "
                             "of memory."));
    // Under 1000 MB the size is rounded to tens, with 10 as the least: 994 gives 990 and 4 gives
    // 10, not 0. From 1000 MB on it is shown in GB with one decimal.
    const std::pair<qint64, const char*> sizes[] = {
        {180, "about 180 MB"}, {4, "about 10 MB"}, {994, "about 990 MB"}, {1000, "about 1.0 GB"}};
    for (const auto& [mb, text] : sizes) {
        setMap("plugins/slowLoadBytes", {{QStringLiteral("/x/A.vst3"), mb * 1048576ll}});
        EXPECT_TRUE(readycopy::announcementText(QStringLiteral("/x/A.vst3")).contains(QString::fromUtf8(text))) << mb;
    }
    EXPECT_TRUE(readycopy::announcementText(QStringLiteral("/x/A.vst3")).contains(QStringLiteral("took a while")));
}

TEST_F(ReadyCopies, UnusedCopiesCountOnlyAfterALongSession)
{
    setMap("plugins/slowLoads", {{QStringLiteral("/p/Rec.vst3"), now()}});
    // Both copies were pending when the last session ended. M1, known by its row alone, goes from
    // 1 to 2; Rec.vst3 has a slow-load record of its own and stays at 0.
    setList("plugins/readyPending", {QStringLiteral("/p/Rec.vst3"), QStringLiteral("/p/M1.vst3")});
    readycopy::recordUnusedCopy(QStringLiteral("/p/M1.vst3"), 1);
    QSettings().setValue(QStringLiteral("plugins/readySessionCounts"), true);
    readycopy::settleLastSession();
    EXPECT_EQ(readycopy::unusedCount(QStringLiteral("/p/M1.vst3")), 2);
    EXPECT_EQ(readycopy::unusedCount(QStringLiteral("/p/Rec.vst3")), 0);
    EXPECT_TRUE(list("plugins/readyPending").isEmpty());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("plugins/readySessionCounts")));

    // Once per process; a short session does not count either.
    setList("plugins/readyPending", {QStringLiteral("/p/M1.vst3")});
    readycopy::settleLastSession();
    EXPECT_EQ(readycopy::unusedCount(QStringLiteral("/p/M1.vst3")), 2);
}

TEST_F(ReadyCopies, PlanLimits)
{
    QStringList always;
    for (int i = 0; i < 5; ++i)
        always << file(QStringLiteral("always%1.vst3").arg(i));
    // The insert shifts the later entries by one: always[1] is the missing file, always[2] is
    // always1.vst3, which fails below, and always[5] is always4.vst3.
    always.insert(1, dir.path() + QStringLiteral("/missing.vst3"));
    readycopy::recordSafetyVerdict(always[2], false, QStringLiteral("open"));
    setList("plugins/readyAlways", always);
    setList("plugins/readyExcluded", {always[0]});
    const QString slow = file(QStringLiteral("slow.vst3"));
    readycopy::recordSafetyVerdict(slow, true, QString());
    setMap("plugins/slowLoads", {{slow, now()}});
    // Four of the six entries remain, always[0] among them despite its exclusion. slow.vst3 has a
    // pass and a fresh record and yet gets no place beside them.
    EXPECT_EQ(readycopy::candidateReadyCopies(), (QStringList{always[0], always[3], always[4], always[5]}));

    // One pinned plug-in and three recent slow loaders: the pinned one and the most recent.
    setList("plugins/readyAlways", {});
    setList("plugins/readyExcluded", {});
    const QString pinned = file(QStringLiteral("pinned.vst3"));
    setList("plugins/readyPinned", {pinned});
    QVariantMap slowLoads;
    QStringList slowOnes;
    for (int i = 0; i < 3; ++i) {
        slowOnes << file(QStringLiteral("s%1.vst3").arg(i));
        readycopy::recordSafetyVerdict(slowOnes[i], true, QString());
        // s1 was loaded 1 second ago, s0 and s2 about 5 seconds ago, so the most recent one is
        // neither first nor last.
        slowLoads.insert(slowOnes[i], now() - (i == 1 ? 1000 : 5000 + i));
    }
    setMap("plugins/slowLoads", slowLoads);
    EXPECT_EQ(readycopy::candidateReadyCopies(), (QStringList{pinned, slowOnes[1]}));

    // Recent means 14 days; an excluded pinned plug-in is not planned.
    setList("plugins/readyExcluded", {pinned});
    setMap("plugins/slowLoads", {{slowOnes[0], now() - 15 * kDay}, {slowOnes[1], now() - 13 * kDay}});
    EXPECT_EQ(readycopy::candidateReadyCopies(), QStringList{slowOnes[1]});
}

TEST_F(ReadyCopies, InstalledM1StopsAfterThreeUnusedSessions)
{
    const QString m1 = file(QStringLiteral("vst3/KORG/M1.vst3"));
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", (dir.path() + QStringLiteral("/vst3")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    // Three unused sessions take M1 out of the plan. recordUnusedCopy sets the count rather than
    // adding to it, so the next call lowers it to 2 and M1 comes back.
    readycopy::recordUnusedCopy(m1, 3);
    EXPECT_TRUE(readycopy::candidateReadyCopies().isEmpty());
    readycopy::recordUnusedCopy(m1, 2);
    EXPECT_EQ(readycopy::candidateReadyCopies(), QStringList{m1});
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

TEST_F(ReadyCopies, RequestsWaitForMemoryAndSkipIsolatedAndSuspects)
{
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    const QString big = file(QStringLiteral("Big.vst3"));
    readycopy::recordSafetyVerdict(big, true, QString());
    setMap("plugins/slowLoads", {{big, now()}});
    setMap("plugins/slowLoadBytes", {{big, qint64(5 * kGiB)}});
    // The copy costs 5 GiB and 2 GiB are to remain free, so 7 GiB would be needed and 6 are not
    // enough.
    freeBytes = 6 * kGiB;
    EXPECT_FALSE(readycopy::startReadyCopies());
    EXPECT_TRUE(requested.isEmpty());
    // The always list lifts that memory condition: with the same 6 GiB the copy is now requested.
    setList("plugins/readyAlways", {big});
    EXPECT_TRUE(readycopy::startReadyCopies());
    EXPECT_EQ(requested, QStringList{big});
    EXPECT_EQ(list("plugins/readyPending"), QStringList{big});
    EXPECT_FALSE(readycopy::startReadyCopies()); // everything planned is requested

    // Clears the requests made so far; without this the refusals below could come from big having
    // been requested already.
    readycopy::resetPlanStateForTests();
    readycopy::PlanServices s;
    s.availableMemory = [] { return std::uint64_t(0); };
    s.moduleInUse = [](const QString&) { return false; };
    s.requestCopy = [this](const QString& p, bool) { requested << p; return true; };
    readycopy::setPlanServicesForTests(s);
    requested.clear();
    readycopy::setIsolatedHost(big, true);
    EXPECT_FALSE(readycopy::startReadyCopies());
    readycopy::setIsolatedHost(big, false);
    readycopy::Hooks hooks;
    // A suspect can be named in two ways: here by the hash of its plug-in key, in the next hook by
    // file name, which matches BIG.vst3 to Big.vst3 despite the case.
    hooks.suspects = [big] { return QList<readycopy::SuspectKey>{{crashHash(crash::pluginKey(big, {}, {})), {}}}; };
    readycopy::setHooks(hooks);
    EXPECT_FALSE(readycopy::startReadyCopies());
    hooks.suspects = [] { return QList<readycopy::SuspectKey>{{QString(), QStringLiteral("BIG.vst3")}}; };
    readycopy::setHooks(hooks);
    EXPECT_FALSE(readycopy::startReadyCopies());
    readycopy::setHooks({});
    EXPECT_TRUE(readycopy::startReadyCopies());
    EXPECT_EQ(requested, QStringList{big});

    ::setenv("MORVELLAN_READY_COPIES", "off", 1);
    readycopy::resetPlanStateForTests();
    EXPECT_FALSE(readycopy::startReadyCopies());
    ::unsetenv("MORVELLAN_READY_COPIES");
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

TEST_F(ReadyCopies, LowMemoryReleasesAllButNeverAnAlwaysReadyCopy)
{
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    const QString pinned = file(QStringLiteral("Pinned.vst3"));
    setList("plugins/readyPinned", {pinned});
    freeBytes = 8 * kGiB;
    ASSERT_TRUE(readycopy::startReadyCopies());
    EXPECT_EQ(readycopy::releaseIfMemoryLow(), QString()); // enough memory
    freeBytes = kGiB / 2;
    EXPECT_EQ(readycopy::releaseIfMemoryLow(), QString()); // not built yet
    // State 2 is what the release waits for; with the same half GiB the call before it released
    // nothing.
    states.insert(pinned, 2);
    EXPECT_EQ(readycopy::releaseIfMemoryLow(), pinned);
    EXPECT_EQ(releases, 1);
    // A released copy is forgotten as a request and as pending, so it can be requested anew and is
    // not counted as unused at the next start.
    EXPECT_TRUE(readycopy::requestedThisSession().isEmpty());
    EXPECT_TRUE(list("plugins/readyPending").isEmpty());
    // Planned again once memory covers its cost and 2 GiB.
    freeBytes = 4 * kGiB + 1;
    EXPECT_TRUE(readycopy::startReadyCopies());

    setList("plugins/readyAlways", {pinned});
    freeBytes = kGiB / 2;
    // Memory is as low as before and the state is still 2, so it is the always list that keeps the
    // copy; releases stays at 1.
    EXPECT_EQ(readycopy::releaseIfMemoryLow(), QString());
    EXPECT_EQ(releases, 1);
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}
