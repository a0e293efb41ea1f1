// Session folders across processes: a live session's folder is never offered
// to another process's scan; once that process is killed, it is.
#include "model/SessionFolder.h"
#include "ui/startscreen/RecoveryScan.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Forks a child that holds a session open while the parent scans the same root. The pipe is the
// handshake: the parent scans only after the child's byte reports that its folder was set up.
TEST(RecoveryAcrossProcesses, AKilledSessionIsFoundAndALiveOneNever)
{
    QTemporaryDir root;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other session: a folder, its lock and one snapshot, then it lives on.
        ::close(ready[0]);
        SessionSnapshot session(root.path());
        char ok = session.ensureFolder() ? 1 : 0;
        if (ok) {
            session.guard()->busy = true;
            const QJsonObject summary{ { QStringLiteral("schema"), 1 },
                                       { QStringLiteral("appVersion"), QStringLiteral("Morvellan 2027 Beta") },
                                       { QStringLiteral("savedAt"), QDateTime::currentDateTime().toString(Qt::ISODate) },
                                       { QStringLiteral("projectPath"), QString() },
                                       { QStringLiteral("projectName"), QString() },
                                       { QStringLiteral("mediaFiles"), QJsonArray() } };
            writeSessionSnapshot(session.guard(), 0, [] { return QByteArray("{\"tracks\":[]}"); }, summary, QImage());
        }
        (void)!::write(ready[1], &ok, 1);
        // The child must never leave this block, or it would run the rest of the test as a second
        // copy.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0
    // instead of blocking forever.
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);

    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(recovery::loadCandidates(root.path(), now).isEmpty()); // alive: not offered, not removed
    EXPECT_TRUE(recovery::loadCandidates(root.path(), now).isEmpty());

    ::kill(child, SIGKILL);
    // Until it is reaped, a killed child still has its process id, so the wait must come before
    // the next scan.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Finding the folder now also proves that the two scans above left it on disk, which their
    // empty results could not show.
    const QList<recovery::Candidate> found = recovery::loadCandidates(root.path(), now);
    ASSERT_EQ(found.size(), 1);
    // The summary's empty project name is shown as "Untitled".
    EXPECT_EQ(found[0].projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(found[0].appVersion, QStringLiteral("Morvellan 2027 Beta"));
    EXPECT_EQ(found[0].tempo, 0.0);
    EXPECT_EQ(found[0].tracks, 0);
    EXPECT_TRUE(found[0].thumb.isEmpty());
    EXPECT_TRUE(found[0].previewPath.isEmpty()); // no picture, no PNG
    EXPECT_GT(found[0].snapshotBytes, 0);
}
