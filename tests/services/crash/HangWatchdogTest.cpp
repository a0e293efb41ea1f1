// The hang watchdog on an injected clock: when a freeze becomes a hang dump,
// a recovery a stall, and when nothing may happen.
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/HangWatchdog.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <utime.h>

namespace {

struct Watchdog : ::testing::Test
{
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // reads dir.path().
    testsupport::ScopedEnv crashDir { "MORVELLAN_CRASH_DIR", dir.path().toLocal8Bit().constData() };
    int64_t clock = 1'000'000'000'000;
    bool debugger = false;
    int dumps = 0;
    std::unique_ptr<crash::HangWatchdog> dog;
    blackbox::Record* r = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(blackbox::open());
        r = blackbox::current();
        crash::setCrashLogFolder(dir.path().toLocal8Bit().constData());
        crash::WatchdogHooks hooks;
        hooks.monotonicNs = [this] { return clock; };
        // Sleeping only moves the fake clock, in nanoseconds, so a freeze of ten seconds costs the
        // test no real time.
        hooks.sleep = [this](int ms) { clock += int64_t(ms) * 1'000'000; };
        hooks.debuggerAttached = [this] { return debugger; };
        // Creates an empty file in place of a dump, so that the later rename or removal can be
        // seen on disk.
        hooks.writeDump = [this](const char* path) {
            ++dumps;
            QFile f(QString::fromLocal8Bit(path));
            return f.open(QIODevice::WriteOnly);
        };
        hooks.frozenInside = [] { return std::string(); };
        dog = std::make_unique<crash::HangWatchdog>(hooks);
    }
    void ticking(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            // Any change of the heartbeat between two steps shows a living UI thread; the clock
            // itself moves on only through the sleep hook.
            r->heartbeatMs += 250;
            ASSERT_TRUE(dog->step());
        }
    }
    void frozen(double seconds)
    {
        // Two steps stand for one second, which relies on a step sleeping about 500 ms of fake
        // time. The heartbeat stays as it is meanwhile. 3.5 seconds become 7 steps.
        for (int i = 0; i < int(seconds * 2); ++i)
            ASSERT_TRUE(dog->step());
    }
    int notesWith(const std::string& text) const
    {
        const auto lines = blackbox::lines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    QStringList files(const char* pattern) const { return QDir(dir.path()).entryList({ QString::fromLatin1(pattern) }); }
};

} // namespace

TEST_F(Watchdog, ShortFreezeLeavesNothing)
{
    r->heartbeatMs = blackbox::nowMs();
    ticking(4);
    // Half a second short of the 4 s at which a hang is declared.
    frozen(3.5);
    ticking(2);
    EXPECT_EQ(dumps, 0);
    EXPECT_EQ(r->state, uint32_t(blackbox::SessionRunning));
    EXPECT_EQ(r->stallCount, 0u);
}

TEST_F(Watchdog, HangIsDumpedOnceAndRecoveryKeepsAStall)
{
    // Three stall dumps are already there, so the one this test adds would be the fourth and puts
    // the limit on kept dumps to work.
    for (int i = 0; i < 3; ++i) {
        const QString old = dir.filePath(QStringLiteral("stall-b22-2020010%1-000000.dmp").arg(i));
        QFile(old).open(QIODevice::WriteOnly);
        // A modification time shortly after 1970 makes these older than the new dump, whatever
        // their names say.
        const struct utimbuf t { 1000, 1000 };
        ::utime(QFile::encodeName(old).constData(), &t);
    }
    r->heartbeatMs = blackbox::nowMs();
    ticking(4);
    frozen(5);
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(notesWith("UI thread has not responded for 4 s -- writing hang dump"), 1);
    EXPECT_EQ(r->state, uint32_t(blackbox::SessionHung));
    // Copied now, because recovery clears dumpPath in the record.
    const QString hangPath = QString::fromLocal8Bit(r->dumpPath);
    EXPECT_TRUE(QFile::exists(hangPath));
    EXPECT_TRUE(QFileInfo(hangPath).fileName().startsWith(QStringLiteral("hang-b22-")));

    // The freeze goes on without a heartbeat in between, so it is still the same hang and must not
    // be dumped again.
    frozen(5); // ten seconds in all
    EXPECT_EQ(dumps, 1);
    ticking(1);
    EXPECT_EQ(r->state, uint32_t(blackbox::SessionRunning));
    EXPECT_STREQ(r->dumpPath, "");
    EXPECT_EQ(r->stallCount, 1u);
    // A range, since the measured length depends on which steps saw the last and the next
    // heartbeat.
    EXPECT_GE(r->longestStallSeconds, 9u);
    EXPECT_LE(r->longestStallSeconds, 11u);
    EXPECT_EQ(notesWith("UI thread responded again after " + std::to_string(r->longestStallSeconds)
                        + " s (stall dump kept locally)"),
              1);
    EXPECT_FALSE(QFile::exists(hangPath));
    const QStringList stalls = files("stall-b*.dmp");
    // Three old and one new leave three, so one old dump was removed.
    EXPECT_EQ(stalls.size(), 3);
    // The dump is renamed, not written anew: the first five characters "hang-" become "stall-" and
    // the rest of the name stays.
    EXPECT_TRUE(stalls.contains(QFileInfo(hangPath).fileName().replace(0, 5, QStringLiteral("stall-"))));
}

TEST_F(Watchdog, NoHangUnderADebuggerBeforeTheHeartbeatOrAfterASuspend)
{
    debugger = true;
    r->heartbeatMs = blackbox::nowMs();
    ticking(2);
    frozen(10);
    EXPECT_EQ(dumps, 0);

    debugger = false;
    // Zero means that the UI thread has not beaten yet, so a long start-up is not taken for a
    // freeze.
    r->heartbeatMs = 0;
    frozen(10);
    EXPECT_EQ(dumps, 0);

    // The machine sleeps for an hour between two passes.
    r->heartbeatMs = blackbox::nowMs();
    ticking(2);
    // If this hour counted as frozen time, the first step after it would already be far beyond 4
    // s. Only the 3 s that follow may count.
    clock += 3600LL * 1'000'000'000;
    frozen(3);
    EXPECT_EQ(dumps, 0);
}

TEST_F(Watchdog, EndsWhenTheSessionIsOver)
{
    r->heartbeatMs = blackbox::nowMs();
    ticking(1);
    blackbox::markEnded();
    // False tells the caller to stop stepping; the other tests assert true on every step.
    EXPECT_FALSE(dog->step());
}
