// The crash capture in child processes: switches, crash dumps and the crash
// log, the terminate handler, the filter check, records of killed sessions
// and hang dumps written by the hang child.
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/CrashReports.h"
#include "services/crash/Minidump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the probe program as a child process, lets it report, fail or hang, and judges it from
// outside by its wait status, its redirected output, and the session record, crash log and dumps
// it leaves. Capture builds the child's environment and arguments; the Child it returns is used to
// wait for, kill and read that process. The probe prints its record's path first, and session()
// goes by that line, so it needs a child that got that far. Children of one test share a temporary
// folder, so some loops delete what the next round must not find.
extern char** environ;

namespace {

using Env = std::vector<std::pair<std::string, const char*>>; // null: unset

// The status stays 0 until wait() or kill() has reaped the process, so signal() says something
// only after one of them.
struct Child
{
    pid_t pid = -1;
    QString out, err;
    int status = 0;

    QString text(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString stdoutText() const { return text(out); }
    QString stderrText() const { return text(err); }
    // The path ends at the line break, which the pattern's dot does not match. The result is empty
    // when the line is absent or, with the capture switched off, carries no path.
    QString record() const
    {
        const auto m = QRegularExpression(QStringLiteral("record (.*)\n")).match(stdoutText());
        return m.hasMatch() ? m.captured(1) : QString();
    }
    // Polls every 50 ms, so 60 seconds are 1200 tries, and returns false rather than block on a
    // stuck child. Success reaps the process; a second call would get -1 from waitpid on each try
    // and return false after the full wait.
    bool wait(int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Reads the whole file again on each try, which works because the probe flushes what it
    // prints. A child that has already died is not noticed, so that case takes the full time too.
    bool waitForOutput(const QString& text, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (stdoutText().contains(text))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // SIGKILL cannot be handled, so the child's record stays as it last was. The wait then reaps
    // the process and fills in the status.
    void kill()
    {
        ::kill(pid, SIGKILL);
        wait(10);
    }
    int signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// GoogleTest builds a new fixture for each test, so the folder and the run counter start fresh.
struct Capture : ::testing::Test
{
    QTemporaryDir dir;
    QString records() const { return dir.filePath(QStringLiteral("records")); }
    // Ends in a slash because the probe joins the log folder and a dump's name without a
    // separator.
    QString logs() const { return dir.path() + QLatin1Char('/'); }

    // Returns as soon as the child is spawned; the caller has to wait for it or kill it.
    Child start(const std::vector<std::string>& args, const Env& env = {})
    {
        Child c;
        // The counter goes up here and is reused for the error file, so the first child gets
        // out-1.txt and err-1.txt.
        c.out = dir.filePath(QStringLiteral("out-%1.txt").arg(++m_runs));
        c.err = dir.filePath(QStringLiteral("err-%1.txt").arg(m_runs));
        std::vector<std::string> vars;
        Env all = env;
        all.emplace_back("MORVELLAN_CRASH_DIR", nullptr);
        // Naming the variable in env, even with a null value, is enough to keep the default
        // records folder from being added below.
        bool haveCrashDir = false;
        for (auto& [k, v] : env)
            haveCrashDir = haveCrashDir || k == "MORVELLAN_CRASH_DIR";
        // Inherited variables are copied except those env names, so the child never gets two
        // entries for one key.
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string key = var.substr(0, var.find('='));
            // The crash folder of the test's own environment is dropped in any case, which keeps
            // the child's records out of it.
            bool replaced = key == "MORVELLAN_CRASH_DIR";
            for (auto& [k, v] : env)
                replaced = replaced || k == key;
            if (!replaced)
                vars.push_back(var);
        }
        // A null value adds nothing, and as the inherited copy was left out above, the variable is
        // unset. An empty text is different: it gives "KEY=", a variable that is set but empty.
        for (auto& [k, v] : env)
            if (v)
                vars.push_back(k + "=" + v);
        if (!haveCrashDir)
            vars.push_back("MORVELLAN_CRASH_DIR=" + records().toStdString());
        // The pointers are taken only once vars is complete, since a later push_back could move
        // the strings and leave them dangling. The argument list below is built in the same two
        // steps.
        std::vector<char*> envp;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStrings { CRASH_PROBE_PATH };
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The path is copied by addopen, so the temporary byte array may go at the end of the
        // statement.
        posix_spawn_file_actions_addopen(&actions, 1, c.out.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, c.err.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a Child.
        EXPECT_EQ(::posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return c;
    }
    Child run(const std::vector<std::string>& args, const Env& env = {})
    {
        Child c = start(args, env);
        EXPECT_TRUE(c.wait(60)) << args[0];
        return c;
    }
    // The default environment turns the watchdog off. An env passed in replaces that default as a
    // whole, so tests that add a variable repeat the switch.
    Child failWith(const std::string& kind, const Env& env = { { "MORVELLAN_HANGWATCH", "0" } })
    {
        return run({ kind, logs().toStdString() }, env);
    }
    // The default pattern matches finished dumps only; "crash-b*.dmp*" also finds ".part" files.
    QStringList dumps(const char* pattern = "crash-b*.dmp") const
    {
        return QDir(dir.path()).entryList({ QString::fromLatin1(pattern) }, QDir::Files);
    }
    // Opened without text translation, so the "\r\n" line ends stay in and can be compared. A
    // missing log reads as empty text.
    QString crashLog() const
    {
        QFile f(dir.filePath(QStringLiteral("crash_report.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    blackbox::Session session(const Child& c) const
    {
        blackbox::Session s;
        EXPECT_TRUE(readBlackboxRecord(c.record(), s)) << c.record().toStdString();
        return s;
    }
    // Returns the texts oldest first. They are copied, so the list may outlive the session it came
    // from.
    static std::vector<std::string> notes(const blackbox::Session& s)
    {
        std::vector<const blackbox::NoteSlot*> filled;
        // A time of 0 marks a slot that was never written.
        for (const auto& slot : s.record().notes)
            if (slot.timeMs > 0)
                filled.push_back(&slot);
        // Slot order is not time order once the ring has wrapped: after 300 notes, slots 0 to 43
        // hold notes 256 to 299, and slots 44 to 255 the older ones.
        std::sort(filled.begin(), filled.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
        std::vector<std::string> out;
        for (auto* slot : filled)
            out.emplace_back(slot->text);
        return out;
    }
    // Counts lines that contain the part anywhere, so a test can leave out offsets and other text
    // that varies.
    static int count(const std::vector<std::string>& lines, const std::string& part)
    {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    int m_runs = 0;
};

} // namespace

// Only the exact text "0" switches something off; "00", "false" and an empty value leave it on.
// Switching the crash log off takes the watchdog with it, but not the other way round.
TEST_F(Capture, SwitchesTurnTheCaptureOrTheWatchdogOff)
{
    const struct
    {
        const char* crashlog;
        const char* hangwatch;
        bool filter;
        bool watchdog;
    } cases[] = {
        { "0", nullptr, false, false }, { "00", nullptr, true, true },  { "false", nullptr, true, true },
        { "", nullptr, true, true },    { nullptr, "0", true, false },  { "00000000", nullptr, true, true },
    };
    for (const auto& c : cases) {
        // Both variables are named in every row, so values from the tester's own environment
        // cannot get in. The empty second argument leaves the probe's log folder alone.
        const Child child = run({ "report", "" }, { { "MORVELLAN_CRASHLOG", c.crashlog }, { "MORVELLAN_HANGWATCH", c.hangwatch } });
        const QString out = child.stdoutText();
        EXPECT_TRUE(out.contains(QStringLiteral("filter %1\n").arg(int(c.filter)))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("watchdog %1\n").arg(int(c.watchdog)))) << out.toStdString();
        EXPECT_EQ(child.record().isEmpty(), !c.filter) << out.toStdString();
        if (c.filter) {
            const blackbox::Session s = session(child);
            EXPECT_TRUE(s.kind.isEmpty()); // quit in order: ended
            EXPECT_EQ(count(notes(s), "launch: build 22, 2027.0.0.0 Beta"), 1);
        }
    }
    // The probe calls exit(3) here without setting its quit flag, which is what tells this end
    // from an orderly one.
    const Child other = run({ "exit-by-other-code", "" }, { { "MORVELLAN_HANGWATCH", "0" } });
    const blackbox::Session s = session(other);
    EXPECT_EQ(s.kind, QStringLiteral("exit"));
    EXPECT_EQ(count(notes(s), "the process ended without Morvellan quitting (exit() called by other code)"), 1);
}

// Follows one null write through all it leaves: the signal, the log section, the closed record and
// the dump, and checks that they agree with each other.
TEST_F(Capture, NullWriteLeavesDumpLogAndCrashedRecord)
{
    const Child c = failWith("null");
    EXPECT_EQ(c.signal(), SIGSEGV);
    const QStringList found = dumps();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-b22-\\d{8}-\\d{6}\\.dmp$")).match(found[0]).hasMatch());

    const QString log = crashLog();
    EXPECT_EQ(log.count(QStringLiteral("================ CRASH ")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("code 0xC0000005 (access violation)  at 0x")));
    EXPECT_TRUE(log.contains(QStringLiteral("  build 22, faulting module CrashProbe + 0x")));
    EXPECT_TRUE(log.contains(QStringLiteral(", minidump: ") + found[0] + QStringLiteral("\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("  access violation: writing address 0x0\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("MB working set, ")));
    // The part before the function name may be anything but a line end, which allows for a mangled
    // name and keeps the match inside frame 0.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("  #00  CrashProbe![^\\r]*probeNullWrite")).match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  --- end ---\r\n")));

    const blackbox::Session s = session(c);
    EXPECT_EQ(s.kind, QStringLiteral("crash"));
    EXPECT_EQ(s.record().exceptionCode, crash::kAccessViolation);
    EXPECT_STREQ(s.record().module, "CrashProbe");
    // The log gives the dump's file name only, the record its full path.
    EXPECT_EQ(QString::fromLocal8Bit(s.record().dumpPath), dir.filePath(found[0]));
    EXPECT_EQ(count(notes(s), "CRASH access violation (0xC0000005) in CrashProbe+0x"), 1);

    crash::DumpContents dump;
    ASSERT_TRUE(crash::readMinidump(dir.filePath(found[0]), dump));
    EXPECT_TRUE(dump.hasException);
    EXPECT_EQ(dump.code, crash::kAccessViolation);
    // The probe fails on its main thread, so the failing thread and the record's UI thread are the
    // same.
    EXPECT_EQ(dump.threadId, s.record().uiThread);
    // The fault address is the one written to, here 0. The dump's other address is that of the
    // failing instruction, which the saved instruction pointer has to match below.
    EXPECT_EQ(dump.faultAddress, 0u);
    const auto failing = std::find_if(dump.threads.begin(), dump.threads.end(),
                                      [&](const crash::DumpThread& t) { return t.id == dump.threadId; });
    ASSERT_NE(failing, dump.threads.end());
    EXPECT_EQ(failing->registers.size(), 27u);
    EXPECT_EQ(failing->registers[16], dump.address); // rip
    EXPECT_GT(failing->stack.size(), 1000u);
    EXPECT_TRUE(QString::fromStdString(dump.mappings).contains(QStringLiteral("/CrashProbe")));
    EXPECT_TRUE(QString::fromStdString(dump.buildIds).contains(QStringLiteral("/CrashProbe\n")));
    // The record as it was when the dump was written: everything up to the crash fields.
    ASSERT_EQ(dump.blackbox.size(), size_t(blackbox::kRecordSize));
    // Reading the bytes in place as a Record stays in bounds because the size was asserted just
    // before.
    const auto& inDump = *reinterpret_cast<const blackbox::Record*>(dump.blackbox.data());
    EXPECT_EQ(std::memcmp(&inDump, &s.record(), 40), 0);
    EXPECT_EQ(inDump.state, uint32_t(blackbox::SessionRunning));
    // The CRASH note is added after the record was copied into the dump, so the file on disk is
    // one note ahead.
    EXPECT_EQ(inDump.noteCounter + 1, s.record().noteCounter);
    // The counter can serve as the number of filled slots only while the ring has not wrapped,
    // that is up to 256 notes.
    EXPECT_EQ(std::memcmp(inDump.notes, s.record().notes, sizeof(blackbox::NoteSlot) * inDump.noteCounter), 0);
}

// The signal alone does not tell the cause: stack overflow and access violation both end in
// SIGSEGV, abort and pure call both in SIGABRT. The code and its label have to tell them apart.
TEST_F(Capture, EachFailureGetsItsCode)
{
    const struct
    {
        const char* kind;
        int signal;
        uint32_t code;
        const char* label;
    } cases[] = {
        { "stack", SIGSEGV, 0xC00000FDu, "stack overflow" },
        { "abort", SIGABRT, 0xE0AB0001u, "abort() called" },
        { "purecall", SIGABRT, 0xE0AB0002u, "pure virtual function call" },
        { "access", SIGSEGV, 0xC0000005u, "access violation" },
    };
    for (const auto& c : cases) {
        const Child child = failWith(c.kind);
        EXPECT_EQ(child.signal(), c.signal) << c.kind;
        const blackbox::Session s = session(child);
        EXPECT_EQ(s.record().exceptionCode, c.code) << c.kind;
        EXPECT_NE(s.record().dumpPath[0], 0) << c.kind;
        crash::DumpContents dump;
        EXPECT_TRUE(crash::readMinidump(QString::fromLocal8Bit(s.record().dumpPath), dump)) << c.kind;
        EXPECT_EQ(dump.code, c.code) << c.kind;
        // Each label occurs in one row only, so a section left by an earlier child cannot satisfy
        // this check.
        EXPECT_TRUE(crashLog().contains(QStringLiteral("(%1)  at").arg(QLatin1String(c.label)))) << c.kind;
        const auto lines = notes(s);
        EXPECT_EQ(count(lines, std::string("crash test: failing now (") + c.kind + ")"), 1);
        QFile::remove(QString::fromLocal8Bit(s.record().dumpPath));
    }
}

// The probe holds both threads back until each is ready, then lets them write to null together.
// The second failure must add neither a dump nor a log section.
TEST_F(Capture, TwoFailingThreadsGiveOneDumpAndOneSection)
{
    const Child c = failWith("two-threads");
    EXPECT_EQ(c.signal(), SIGSEGV);
    EXPECT_EQ(dumps().size(), 1);
    EXPECT_EQ(crashLog().count(QStringLiteral("================ CRASH ")), 1);
}

// One kind puts folders where the dump would go, the other changes the dump timing. Both must end
// alike: the crash is still logged, and the record names no dump.
TEST_F(Capture, DumpThatCannotBeWrittenIsReportedSo)
{
    for (const char* kind : { "unwritable", "slow-writer" }) {
        const Child c = failWith(kind);
        EXPECT_EQ(c.signal(), SIGSEGV) << kind;
        const QString log = crashLog();
        EXPECT_TRUE(log.contains(QStringLiteral(", minidump: (could not be written)\r\n"))) << kind << log.toStdString();
        EXPECT_STREQ(session(c).record().dumpPath, "") << kind;
        // The probe's blocking folders match this pattern as well, but dumps() lists files only.
        EXPECT_TRUE(dumps("crash-b*.dmp*").isEmpty()) << kind; // no file, not even half of one
        // Without this the second kind could pass on the text the first one logged.
        QFile::remove(dir.filePath(QStringLiteral("crash_report.txt")));
    }
}

// An exception that leaves a std::thread calls the terminate handler, which notes and prints its
// message before the process aborts. The offscreen platform lets the probe create its QApplication
// without a display.
TEST_F(Capture, WorkerThreadTerminateShowsNoBox)
{
    const Child c = failWith("worker-throw", { { "MORVELLAN_HANGWATCH", "0" }, { "QT_QPA_PLATFORM", "offscreen" } });
    EXPECT_EQ(c.signal(), SIGABRT);
    EXPECT_TRUE(c.stderrText().contains(QStringLiteral("Uncaught exception: worker gave up\n")));
    const blackbox::Session s = session(c);
    EXPECT_EQ(count(notes(s), "uncaught C++ exception: worker gave up"), 1);
    EXPECT_EQ(s.record().exceptionCode, crash::kAbortCode);
}

// The probe loads the replacer library and then checks the filter twice. The first check restores
// it and writes the note; the second finds it in place and must stay silent.
TEST_F(Capture, ReplacedFilterIsRestoredAndNotedOnce)
{
    const Child c = run({ "replace-filter", logs().toStdString(), REPLACER_PATH }, { { "MORVELLAN_HANGWATCH", "0" } });
    const QString out = c.stdoutText();
    EXPECT_EQ(out.count(QStringLiteral("note crash filter had been replaced by libcrash_test_replacer.so; restored\n")), 1)
        << out.toStdString();
}

// Uses start() because the probe sleeps with its plug-in scope open until it is killed.
TEST_F(Capture, KilledSessionReadsAsExitAndChargesItsScope)
{
    Child c = start({ "notes", logs().toStdString() }, { { "MORVELLAN_HANGWATCH", "0" } });
    ASSERT_TRUE(c.waitForOutput(QStringLiteral("ready"), 30));
    // The record counts as in use while its process lives, and no longer once that process is
    // killed and reaped.
    EXPECT_TRUE(blackbox::recordInUse(c.record()));
    c.kill();
    EXPECT_FALSE(blackbox::recordInUse(c.record()));
    const blackbox::Session s = session(c);
    EXPECT_EQ(s.kind, QStringLiteral("exit"));
    const auto lines = notes(s);
    // 300 notes went into 256 slots, so the oldest 44 are gone and the numbers run from 44 to 299.
    EXPECT_EQ(lines.size(), 256u);
    // A match at position 0 means that the newest line starts with the opening mark of the scope.
    EXPECT_EQ(lines.back().rfind("plugin> ", 0), 0u);
    int32_t last = -1;
    for (const auto& slot : s.record().notes)
        last = std::max(last, slot.sequence);
    EXPECT_EQ(last, 299);
    EXPECT_EQ(s.record().noteCounter, 300u);
    // The scope was never closed, so the plug-in it names is charged although the record holds no
    // crash.
    const CrashGuard::Suspect suspect = CrashGuard::notePreviousSession(s.record(), s.kind, s.endMs);
    EXPECT_EQ(suspect.module, QStringLiteral("Busy.vst3"));
    EXPECT_EQ(suspect.operation, QStringLiteral("load"));
    // The call above also stored the suspect. A size of 1 needs a list that held no other plug-in
    // before.
    EXPECT_EQ(CrashGuard::loadSuspects().size(), 1);
}

TEST_F(Capture, PluginLoadCrashChargesTheTestPlugin)
{
    // The null value keeps a test plug-in set in the tester's environment from changing the names
    // expected below.
    const Child c = failWith("plugin-load", { { "MORVELLAN_HANGWATCH", "0" }, { "MORVELLAN_CRASH_TEST_PLUGIN", nullptr } });
    const blackbox::Session s = session(c);
    EXPECT_EQ(s.kind, QStringLiteral("crash"));
    const CrashGuard::Suspect suspect = crash::suspectFromRecord(s.record(), s.kind, s.endMs);
    EXPECT_EQ(suspect.name, QStringLiteral("Crashy Test"));
    EXPECT_EQ(suspect.format, QStringLiteral("vst3"));
    EXPECT_EQ(suspect.operation, QStringLiteral("load"));
    EXPECT_EQ(crash::describePluginFault(suspect),
              QStringLiteral("Morvellan closed unexpectedly while Crashy Test was loading"));
}

// SIGKILL gives no handler a chance, so there is no dump and the record, still marked as running,
// reads as "exit".
TEST_F(Capture, FastFailLeavesARunningRecord)
{
    const Child c = failWith("fastfail");
    EXPECT_EQ(c.signal(), SIGKILL);
    EXPECT_EQ(session(c).kind, QStringLiteral("exit"));
    EXPECT_TRUE(dumps().isEmpty());
}

// The probe freezes in its own code, inside a function of Freeze.mvp, and in the loader test. Only
// the second may name a module.
TEST_F(Capture, HangsAreDumpedByTheChild)
{
    const struct
    {
        const char* kind;
        const char* module;
    } cases[] = { { "hang", "" }, { "hang-mvp", "Freeze.mvp" }, { "hang-loader", "" } };
    for (const auto& k : cases) {
        // The null value removes a "0" the tester may have set, as this test needs the watchdog.
        Child c = start({ k.kind, logs().toStdString(), FREEZE_PATH }, { { "MORVELLAN_HANGWATCH", nullptr } });
        ASSERT_TRUE(c.waitForOutput(QStringLiteral("frozen"), 30)) << k.kind;
        blackbox::Session s;
        bool dumped = false;
        // Polls for up to 20 seconds, 400 times 50 ms, while the child process is still writing
        // its record. The state, the dump path and the expected module must all be there before it
        // stops.
        for (int i = 0; i < 400 && !dumped; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dumped = readBlackboxRecord(c.record(), s) && s.record().state == blackbox::SessionHung
                && s.record().dumpPath[0] && (!k.module[0] || s.record().module[0]);
        }
        // Killed before the check, since a failed ASSERT leaves the test at once and the frozen
        // child would live on. The record is then read again in its final form.
        c.kill();
        ASSERT_TRUE(dumped) << k.kind;
        ASSERT_TRUE(readBlackboxRecord(c.record(), s));
        EXPECT_EQ(s.kind, QStringLiteral("hang")) << k.kind;
        EXPECT_STREQ(s.record().module, k.module) << k.kind;
        const auto lines = notes(s);
        EXPECT_EQ(count(lines, "UI thread has not responded for 4 s -- writing hang dump"), 1) << k.kind;
        if (k.module[0]) {
            EXPECT_EQ(count(lines, std::string("UI thread frozen inside ") + k.module), 1);
        }
        const QString path = QString::fromLocal8Bit(s.record().dumpPath);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("hang-b22-"))) << k.kind;
        crash::DumpContents dump;
        ASSERT_TRUE(crash::readMinidump(path, dump)) << k.kind;
        // Nothing failed in a hang, so the dump has threads and stacks but no exception.
        EXPECT_FALSE(dump.hasException);
        ASSERT_FALSE(dump.threads.empty());
        const auto gui = std::find_if(dump.threads.begin(), dump.threads.end(),
                                      [&](const crash::DumpThread& t) { return t.id == s.record().uiThread; });
        ASSERT_NE(gui, dump.threads.end()) << k.kind;
        EXPECT_EQ(gui->registers.size(), 27u) << k.kind; // stopped by the child
        EXPECT_FALSE(gui->stack.empty()) << k.kind;
        ASSERT_EQ(dump.blackbox.size(), size_t(blackbox::kRecordSize));
        EXPECT_EQ(std::memcmp(dump.blackbox.data(), &s.record(), 40), 0) << k.kind;
        QFile::remove(path);
    }
}
