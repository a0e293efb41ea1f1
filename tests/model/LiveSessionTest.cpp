// The session folder with its lock, crash recovery across real processes, the
// asset bin and the session age mark.
#include "model/AssetBin.h"
#include "model/SessionFolder.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/startscreen/RecoveryScan.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Compact JSON of a state with just a name, plus one default plug-in when asked. The child program
// builds its snapshots the same way, so a test can compare a file it left byte for byte with this
// result.
QByteArray projectBytes(const QString& name, bool withPlugin = false)
{
    morvellan::ProjectState s;
    s.metadata.projectName = name;
    if (withPlugin)
        s.plugins.append(morvellan::PluginState{});
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// Creates the missing parents first, so a test can name a file several levels down before the root
// exists. ASSERT_TRUE returns from this helper alone; the calling test records the failure and
// carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test its own temporary directory. root is just a path at this point: SetUp does not
// create it, so a session or writeFile has to.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/Recovery");
    }
    QTemporaryDir tmp;
    QString root;
};

TEST_F(Session, EachSessionHoldsItsOwnLockedFolderUntilDropped)
{
    SessionSnapshot a(root);
    SessionSnapshot b(root);
    ASSERT_TRUE(a.ensureFolder());
    const QString folder = a.folder();
    // Asking again must keep the folder already taken. The count of two below also shows that no
    // extra folder was made.
    ASSERT_TRUE(a.ensureFolder());
    EXPECT_EQ(a.folder(), folder);
    ASSERT_TRUE(b.ensureFolder());
    EXPECT_NE(a.folder(), b.folder());
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/session.lock")));
    EXPECT_TRUE(liveSessionFolders().contains(a.folder()));
    EXPECT_TRUE(liveSessionFolders().contains(b.folder()));

    // Snapshots in both; this process offers neither.
    ASSERT_TRUE(a.submit([] { return projectBytes(QStringLiteral("A")); }, {}, QImage()));
    ASSERT_TRUE(b.submit([] { return projectBytes(QStringLiteral("B")); }, {}, QImage()));
    // submit() hands the write to the global thread pool, so the files can be checked only after
    // the pool has drained.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(a.pending());
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/snapshot.morvellan")).size(), 0);
    // Both folders hold a snapshot by now, so an empty result comes from the sessions being live
    // and not from a lack of data.
    EXPECT_TRUE(recovery::findCandidates(root).isEmpty());

    a.clear();
    EXPECT_FALSE(a.pending());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/snapshot.morvellan")));
    // folder is a copy taken earlier because a.folder() is empty after drop(), and the removed
    // path is still needed for the checks.
    a.drop();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(liveSessionFolders().contains(folder));
    EXPECT_TRUE(a.folder().isEmpty());
    b.drop();
}

// Calls the writer directly on this thread with an outdated generation, which reproduces a write
// overtaken by clear() without depending on thread timing.
TEST_F(Session, AWriteQueuedBeforeAClearWritesNothing)
{
    SessionSnapshot s(root);
    ASSERT_TRUE(s.ensureFolder());
    ASSERT_TRUE(s.submit([] { return projectBytes(QStringLiteral("A")); }, {}, QImage()));
    QThreadPool::globalInstance()->waitForDone();
    const auto guard = s.guard();
    // Stands for a write already accepted. The skipped write must still reset the flag, since
    // submit() refuses new work while it is set.
    guard->busy = true;
    // Has to be read before clear(), which makes this number outdated; read afterwards it would be
    // current and the late write would go through.
    const int64_t old = guard->generation.load();
    s.clear();
    writeSessionSnapshot(guard, old, [] { return projectBytes(QStringLiteral("late")); }, {}, QImage());
    EXPECT_FALSE(QFileInfo::exists(s.folder() + QStringLiteral("/snapshot.morvellan")));
    EXPECT_FALSE(guard->busy.load());

    // One write in flight at a time.
    guard->busy = true;
    EXPECT_FALSE(s.submit([] { return projectBytes(QStringLiteral("B")); }, {}, QImage()));
    guard->busy = false;
    // busy is false again here, so this refusal is due to the empty function alone.
    EXPECT_FALSE(s.submit({}, {}, QImage()));
}

// A Qt message handler is a plain function and cannot capture, so it reaches the test's list
// through this pointer. It must be null again before that list goes out of scope.
QStringList* capturedWarnings = nullptr;

// Collects warnings that start with "autosave:" and drops all other messages, since nothing is
// passed on to the previous handler.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && capturedWarnings && text.startsWith(QStringLiteral("autosave:")))
        capturedWarnings->append(text);
}

TEST_F(Session, AFailedWriteIsLoggedOncePerSession)
{
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    SessionSnapshot s(root);
    ASSERT_TRUE(s.ensureFolder());
    const auto guard = s.guard();
    // Writes on the calling thread with the current generation, so any warning is in the list when
    // it returns. That also makes capturing name by reference sound.
    const auto round = [&](const QString& name) {
        guard->busy = true;
        writeSessionSnapshot(guard, guard->generation.load(), [&] { return projectBytes(name); }, {}, QImage());
    };
    round(QStringLiteral("fine"));
    EXPECT_TRUE(warnings.isEmpty());
    // The folder vanishes under the session: every round fails from now on.
    ASSERT_TRUE(QDir(s.folder()).removeRecursively());
    round(QStringLiteral("A"));
    round(QStringLiteral("B"));
    round(QStringLiteral("C"));
    // Three failed rounds, one warning: the session remembers that it has already reported.
    ASSERT_EQ(warnings.size(), 1);
    // Both names in one message show that the writer reports the two files together and not one
    // warning per file.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("snapshot.morvellan, session.json"))) << warnings[0].toStdString();
    EXPECT_FALSE(guard->busy.load());

    // Another session logs its own first failure.
    SessionSnapshot other(root);
    ASSERT_TRUE(other.ensureFolder());
    ASSERT_TRUE(QDir(other.folder()).removeRecursively());
    other.guard()->busy = true;
    // A session that was never cleared is still at generation 0. With any other number the write
    // would be skipped as outdated and no second warning would appear.
    writeSessionSnapshot(other.guard(), 0, [] { return projectBytes(QStringLiteral("D")); }, {}, QImage());
    EXPECT_EQ(warnings.size(), 2);
    // The old handler goes back first, then the pointer is cleared, both while warnings still
    // exists.
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    s.drop();
    other.drop();
}

TEST_F(Session, WithoutAnOverrideTheRecoveryFolderHoldsTheSession)
{
    // A null root selects the default place under the user's documents, so this test works outside
    // the temporary directory.
    SessionSnapshot s(QString{});
    ASSERT_TRUE(s.ensureFolder());
    const QString expected = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                             + QStringLiteral("/Morvellan/Recovery"));
    EXPECT_EQ(QFileInfo(s.folder()).absolutePath(), expected);
    // Removes the session's own folder but leaves the parent Recovery folder, as the next check
    // shows.
    s.drop();
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

TEST_F(Session, UnusableRootGivesNoFolder)
{
    // A regular file where a directory is needed makes creating the folder fail whatever rights
    // the user has.
    writeFile(tmp.path() + QStringLiteral("/file"), "x");
    SessionSnapshot s(tmp.path() + QStringLiteral("/file/below"));
    EXPECT_FALSE(s.ensureFolder());
    EXPECT_TRUE(s.folder().isEmpty());
    EXPECT_FALSE(s.submit([] { return QByteArray("x"); }, {}, QImage()));
}

// A real second process holds the lock; after kill -9 its folder is offered and
// the recovery restores its snapshot.
TEST_F(Session, AKilledProcessLeavesARecoverableSession)
{
    QProcess child;
    child.start(QStringLiteral(LIVE_SESSION_CHILD), {root, QStringLiteral("Crashed Song")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The child prints its folder only after its thread pool is done, so this line also signals
    // that the snapshot is on disk.
    ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
    const QString folder = QString::fromLocal8Bit(child.readLine()).trimmed();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_GT(QFileInfo(folder + QStringLiteral("/snapshot.morvellan")).size(), 0);

    EXPECT_TRUE(recovery::lockHeldElsewhere(folder));
    QLockFile lock(folder + QStringLiteral("/session.lock"));
    // Zero turns off staleness by age, so a long-held lock is not taken over merely because it is
    // old.
    lock.setStaleLockTime(0);
    EXPECT_FALSE(lock.tryLock(0));
    // Tells a lock held by another process apart from a failure such as missing permissions.
    EXPECT_EQ(lock.error(), QLockFile::LockFailedError);
    EXPECT_TRUE(recovery::findCandidates(root).isEmpty());

    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // The scan must come after the child has been reaped; until then its process id can still look
    // alive and the lock would seem held.
    ASSERT_TRUE(child.waitForFinished(10000));

    const QList<recovery::Candidate> candidates = recovery::findCandidates(root);
    ASSERT_EQ(candidates.size(), 1);
    const recovery::Candidate& c = candidates[0];
    EXPECT_EQ(c.folder, folder);
    EXPECT_EQ(c.projectName, QStringLiteral("Crashed Song"));
    EXPECT_EQ(c.projectPath, QStringLiteral("/songs/crashed.morvellan"));

    MainWindow w;
    ASSERT_TRUE(w.recoverSession(c));
    EXPECT_EQ(w.appliedState.metadata.projectName, QStringLiteral("Crashed Song"));
    EXPECT_EQ(w.currentProjectPath, QStringLiteral("/songs/crashed.morvellan"));
    EXPECT_EQ(w.topHeaderBar()->projectTitle(), QStringLiteral("Crashed Song"));
    // The window carries the original project path, but the recovered content has not been saved
    // there, so it must count as modified.
    EXPECT_TRUE(w.isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(folder)); // no plug-ins to wait for
}

// Killed between the two files of an autosave: the newer snapshot is there and
// the summary beside it is the older one. A summary newer than its snapshot
// (as the former write order could leave) is not taken for it.
TEST_F(Session, ASummaryNeverDescribesMoreThanItsSnapshot)
{
    QProcess child;
    child.start(QStringLiteral(LIVE_SESSION_CHILD), {root, QStringLiteral("Crashed Song"), QStringLiteral("between")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QString folder, between;
    for (int i = 0; i < 2; ++i) {
        // Both lines may already be buffered, and then no further data would arrive to wake
        // waitForReadyRead(), hence canReadLine() first.
        ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
        (i ? between : folder) = QString::fromLocal8Bit(child.readLine()).trimmed();
    }
    // The child prints this from the hook between the two writes and then pauses for good, so the
    // kill is certain to land there.
    ASSERT_EQ(between, QStringLiteral("between"));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    QFile snapshot(folder + QStringLiteral("/snapshot.morvellan"));
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    EXPECT_EQ(snapshot.readAll(), projectBytes(QStringLiteral("Crashed Song"), true));
    const QList<recovery::Candidate> candidates = recovery::findCandidates(root);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].projectName, QStringLiteral("Crashed Song"));
    EXPECT_EQ(candidates[0].tracks, 0); // the first summary, written without tracks
    // The child sleeps three seconds before the second submit, so the old summary's time lies
    // before the new snapshot's file time.
    EXPECT_LE(candidates[0].savedAt, QFileInfo(snapshot).lastModified());

    // A savedAt one minute ahead makes the summary newer than the snapshot just written, without
    // changing file times. The candidate must then show neither "Newer" nor its path.
    const QString stale = root + QStringLiteral("/stale");
    writeFile(stale + QStringLiteral("/snapshot.morvellan"), projectBytes(QStringLiteral("Older")));
    writeFile(stale + QStringLiteral("/session.json"),
              QJsonDocument(QJsonObject{{"projectName", "Newer"}, {"projectPath", "/songs/newer.morvellan"},
                                        {"savedAt", QDateTime::currentDateTime().addSecs(60).toString(Qt::ISODate)}})
                  .toJson());
    // Counts matches because the child's folder is found as well, and a scan that missed the stale
    // folder would otherwise pass unnoticed.
    int seen = 0;
    for (const recovery::Candidate& c : recovery::findCandidates(root)) {
        if (c.folder == stale) {
            ++seen;
            EXPECT_EQ(c.projectName, QStringLiteral("Untitled"));
            EXPECT_TRUE(c.projectPath.isEmpty());
        }
    }
    EXPECT_EQ(seen, 1);
}

TEST_F(Session, TheScanSkipsEmptyLinkedAndFreshlyLockedFolders)
{
    // Zero bytes: the file exists but there is nothing to restore, so the folder is not offered.
    writeFile(root + QStringLiteral("/empty/snapshot.morvellan"), QByteArray());
    writeFile(root + QStringLiteral("/old/snapshot.morvellan"), projectBytes(QStringLiteral("Old")));
    // The snapshot file itself is brand new, so the 40 days can come only from savedAt in the
    // summary.
    writeFile(root + QStringLiteral("/old/session.json"),
              QJsonDocument(QJsonObject{{"savedAt", QDateTime::currentDateTime().addDays(-40).toString(Qt::ISODate)}})
                  .toJson());
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    writeFile(elsewhere + QStringLiteral("/snapshot.morvellan"), projectBytes(QStringLiteral("Linked")));
    writeFile(elsewhere + QStringLiteral("/keep.wav"), "RIFF");
    // keep.wav behind the link shows that the scan does not delete through it.
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/linked")));
    // Has no session.json at all, yet is still offered, with "Untitled" as its name.
    writeFile(root + QStringLiteral("/ok/snapshot.morvellan"), projectBytes(QString()));

    const QList<recovery::Candidate> found = recovery::findCandidates(root);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].folder, root + QStringLiteral("/ok"));
    EXPECT_EQ(found[0].projectName, QStringLiteral("Untitled"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/old"))); // over 30 days: deleted
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.wav")));
}

TEST_F(Session, RecoveryWaitsForPluginsAndKeepsTheKindsOfMedia)
{
    const QString folder = root + QStringLiteral("/old");
    // The plug-in makes the restore wait, so the folder must outlive recoverSession() and go only
    // once the restore has finished.
    writeFile(folder + QStringLiteral("/snapshot.morvellan"), projectBytes(QString(), true));
    const QString take = tmp.path() + QStringLiteral("/Take 1.wav");
    const QString stem = tmp.path() + QStringLiteral("/Bass.stem.wav");
    writeFile(take, "RIFF");
    writeFile(stem, "RIFF");
    recovery::Candidate c;
    c.folder = folder;
    c.snapshotPath = folder + QStringLiteral("/snapshot.morvellan");
    c.savedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    // The third file is never created, so the bin ends up with two entries. Kinds pair with files
    // by position: take is a Recording, stem a Stem.
    c.mediaFiles = {take, stem, tmp.path() + QStringLiteral("/gone.wav")};
    c.mediaKinds = {AssetBin::Recording, AssetBin::Stem};

    MainWindow w;
    w.undoStack->setUndoLimit(0);
    ASSERT_TRUE(w.recoverSession(c));
    EXPECT_EQ(w.topHeaderBar()->projectTitle(), QStringLiteral("Untitled"));
    EXPECT_FALSE(w.backgroundRestoreAllowed); // put back after the apply
    ASSERT_TRUE(w.pendingRestore);
    EXPECT_TRUE(QFileInfo::exists(folder));
    // Ends the plug-in restore by hand; this is the step that deletes the recovery folder.
    w.pendingRestore->finish();
    EXPECT_FALSE(QFileInfo::exists(folder));

    EXPECT_EQ(w.statusText, QStringLiteral("Recovered unsaved work from Thu 5 Mar, 09:07 - use Save to keep it"));
    EXPECT_EQ(w.lastToast, w.statusText);

    const QList<AssetBin::Entry>& bin = AssetBin::instance().entries();
    ASSERT_EQ(bin.size(), 2);
    EXPECT_EQ(bin[0].path, take);
    EXPECT_EQ(bin[0].name, QStringLiteral("Take 1"));
    EXPECT_EQ(bin[0].kind, AssetBin::Recording);
    EXPECT_EQ(bin[1].kind, AssetBin::Stem);
    // Only the last suffix is cut: "Bass.stem.wav" becomes "Bass.stem", not "Bass".
    EXPECT_EQ(bin[1].name, QStringLiteral("Bass.stem"));
    for (const AssetBin::Entry& e : bin)
        EXPECT_EQ(e.origin, AssetBin::kRecovered);
}

TEST_F(Session, ABrokenSnapshotLeavesTheWindowAndTheFolder)
{
    const QString folder = root + QStringLiteral("/bad");
    writeFile(folder + QStringLiteral("/snapshot.morvellan"), "{ not json");
    recovery::Candidate c;
    c.folder = folder;
    c.snapshotPath = folder + QStringLiteral("/snapshot.morvellan");
    MainWindow w;
    // Set beforehand so that a failed recovery which touched the window would show. Both failures
    // are tried: content that does not parse, then a file that does not exist.
    w.currentProjectPath = QStringLiteral("/keep");
    EXPECT_FALSE(w.recoverSession(c));
    c.snapshotPath = folder + QStringLiteral("/none.morvellan");
    EXPECT_FALSE(w.recoverSession(c));
    EXPECT_EQ(w.currentProjectPath, QStringLiteral("/keep"));
    // The folder stays after a failed recovery, so the user's data is not lost with it.
    EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST(AssetBin, NoteFileRenamesAnExistingEntryOnly)
{
    AssetBin& bin = AssetBin::instance();
    // The bin is shared by the whole process and may still hold entries from earlier tests.
    bin.clear();
    bin.noteFile(QString(), 0, QStringLiteral("x"));
    // Stored under the cleaned path "/a/Rec.wav". The next call differs in case yet hits the same
    // entry, replacing its name but neither its path nor its kind, which stays 1.
    bin.noteFile(QStringLiteral("/a//Rec.wav"), 1, QString());
    bin.noteFile(QStringLiteral("/a/REC.wav"), 3, QStringLiteral("Renamed"));
    // A null name must not wipe out "Renamed".
    bin.noteFile(QStringLiteral("/a/Rec.wav"), 3, QString());
    ASSERT_EQ(bin.entries().size(), 1);
    EXPECT_EQ(bin.entries()[0].path, QStringLiteral("/a/Rec.wav"));
    EXPECT_EQ(bin.entries()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(bin.entries()[0].kind, 1);
    EXPECT_TRUE(bin.entries()[0].origin.isEmpty());
}

TEST(SessionAge, MarksOnceFromFiveMinutesAndNeverInDeveloperRuns)
{
    readycopy::SessionAge age(false);
    // The first call starts the clock at 1000 ms. Counting from zero instead, 300999 in the next
    // check would already be past the 300000 ms limit.
    EXPECT_FALSE(age.due(1000));
    EXPECT_FALSE(age.due(1000 + 299999));
    EXPECT_TRUE(age.due(1000 + 300000));
    // Far past the limit, but the mark has been given once and is not repeated.
    EXPECT_FALSE(age.due(1000 + 900000));

    readycopy::SessionAge dev(true);
    EXPECT_FALSE(dev.due(0));
    EXPECT_FALSE(dev.due(400000));

    EXPECT_TRUE(readycopy::isDeveloperSession({QStringLiteral("Morvellan"), QStringLiteral("--startup-timing")}));
    // The leading dashes are on the program name, which is skipped, and a project path is no
    // switch.
    EXPECT_FALSE(readycopy::isDeveloperSession({QStringLiteral("--Morvellan"), QStringLiteral("song.morvellan")}));
    // Must follow the check above: the variable stays set for the process and makes even a plain
    // start count as a developer run.
    qputenv("MORVELLAN_LOAD_TIMING", "");
    EXPECT_TRUE(readycopy::isDeveloperSession({QStringLiteral("Morvellan")}));
}

} // namespace
