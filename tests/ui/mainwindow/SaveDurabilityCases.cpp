// A program killed at any moment loses nothing: a child window edits, saves
// (keeping versions) and autosaves in a loop until it is killed; after every
// kill the project file, the newest snapshot and the newest kept version read
// back whole, and the next start finds the session to recover.

#include "model/ProjectState.h"
#include "model/ProjectVersionKeep.h"
#include "model/SessionFolder.h"
#include "tests/support/TestSandbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/startscreen/RecoveryScan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Carries the shared folder from the parent test to its child. Without it ChildLoop skips, so an
// ordinary run of the whole suite doesn't enter the endless loop.
const char* const kDirVariable = "MORVELLAN_DURABILITY_DIR";

// Changes nothing itself; pushing it only moves the undo stack off its clean state, as an edit
// would. The stack owns and deletes each one.
struct Step : QUndoCommand {
    void undo() override {}
    void redo() override {}
};

// A file that can't be opened reads the same as an empty one, so the project and snapshot checks
// test for existence first.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** A document written by the child: parses whole and carries a generation. */
::testing::AssertionResult wholeDocument(const QByteArray& bytes, const QString& what)
{
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(bytes, &ok);
    if (!ok)
        return ::testing::AssertionFailure() << what.toStdString() << " does not parse (" << bytes.size() << " bytes)";
    // Both "gen 7" and "gen 7 unsaved" pass, as either may be what a kill leaves; a bin with 399
    // entries does not. The 400 must match the rows ChildLoop adds.
    if (!state.metadata.projectName.startsWith(QLatin1String("gen ")) || state.assetBin.size() != 400)
        return ::testing::AssertionFailure() << what.toStdString() << " is not one whole generation";
    return ::testing::AssertionSuccess();
}

} // namespace

// The child's body: runs only when started by the test below, until it is killed.
TEST(SaveDurability, ChildLoop)
{
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of KilledAtRandomMomentsLosesNothing";
    // Noted before the window exists, because a killed child cleans up nothing. Append keeps the
    // lines of earlier children, and closing writes the line out before any kill can come.
    QFile sandbox(dir + QStringLiteral("/sandboxes.txt"));
    sandbox.open(QIODevice::Append);
    sandbox.write(QByteArray::fromStdString(testsupport::sandboxDir()) + '\n');
    sandbox.close();

    MainWindow w;
    w.headless = true;
    QDir().mkpath(dir + QStringLiteral("/Song/Audio"));
    w.currentProjectPath = dir + QStringLiteral("/Song/Song.morvellan");
    w.sessionRecord = std::make_unique<SessionSnapshot>(dir + QStringLiteral("/Recovery"));
    // Some weight, so that a write takes long enough to be cut: rows of the sounds bin.
    ASSERT_TRUE(w.assetList);
    for (int i = 0; i < 400; ++i) {
        auto* row = new QListWidgetItem(QStringLiteral("take %1 ").arg(i).repeated(12));
        row->setData(AssetBinList::PathRole, dir + QStringLiteral("/Song/Audio/take %1.wav").arg(i));
        w.assetList->addItem(row);
    }
    // The parent waits for this word before it starts its delay, so start-up time doesn't count.
    // endl flushes; otherwise the word could sit in the buffer, as the loop never returns.
    std::cout << "loop" << std::endl;
    // Each round saves one name and autosaves another, so the project file and the snapshot hold
    // different generations.
    for (int n = 1;; ++n) {
        w.appliedState.metadata.projectName = QStringLiteral("gen %1").arg(n);
        w.undoStack->push(new Step);
        w.saveProject();
        w.appliedState.metadata.projectName = QStringLiteral("gen %1 unsaved").arg(n);
        w.undoStack->push(new Step);
        w.writeAutosaveRound();
        // Holds the next round back until the autosave is no longer busy, so that rounds don't
        // overlap.
        while (w.sessionRecord->guard() && w.sessionRecord->guard()->busy.load())
            QThread::usleep(200);
    }
}

TEST(SaveDurability, KilledAtRandomMomentsLosesNothing)
{
    // A value that isn't a number counts as 0: no round runs and the last expectation fails.
    const int kills = qEnvironmentVariableIsSet("MORVELLAN_SOAK_KILLS")
                          ? qEnvironmentVariableIntValue("MORVELLAN_SOAK_KILLS")
                          : 50;
    // One folder serves all rounds, so each child starts on what the killed ones left, and old
    // sessions are checked again after each kill.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.path() + QStringLiteral("/Song/Song.morvellan");
    const QString recovery = dir.path() + QStringLiteral("/Recovery");
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    int candidatesSeen = 0;

    for (int kill = 0; kill < kills; ++kill) {
        // Made anew in each round; if an assertion returns early, its destructor kills the child
        // that is still running.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVariable), dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SaveDurability.ChildLoop")});
        ASSERT_TRUE(child.waitForStarted(30000));
        QElapsedTimer ready;
        ready.start();
        while (!child.readAllStandardOutput().contains("loop")) {
            // A child that stopped early fails here at once with its error output, instead of
            // using up the 60 seconds.
            ASSERT_TRUE(child.state() == QProcess::Running) << child.readAllStandardError().toStdString();
            ASSERT_LT(ready.elapsed(), 60000);
            child.waitForReadyRead(100);
        }
        // From 0 to 149 ms. The seed is the clock, so runs differ, and the trace below gives the
        // delay of a failing round.
        const int delay = random.bounded(150);
        QThread::msleep(delay);
        child.kill(); // SIGKILL
        // The files are read only once the process is gone, so nothing can still be writing them.
        ASSERT_TRUE(child.waitForFinished(30000));
        SCOPED_TRACE(::testing::Message() << "kill " << kill << " after " << delay << " ms");

        // A kill before the very first save leaves no project file, which is no failure.
        if (QFileInfo::exists(project)) {
            const QByteArray bytes = readAll(project);
            ASSERT_TRUE(wholeDocument(bytes, QStringLiteral("the project file")));
            bool ok = false;
            // The versions are listed by the project's id, which comes from the document just
            // checked.
            const QString id = morvellan::readProjectDocument(bytes, &ok).metadata.projectId;
            const QList<keptversions::Version> versions = keptversions::listVersions(project, id);
            if (!versions.isEmpty())
                ASSERT_TRUE(wholeDocument(keptversions::readVersionFile(versions.first().stateFile),
                                          QStringLiteral("the newest version")));
        }
        bool snapshot = false;
        for (const QFileInfo& session : QDir(recovery).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = session.filePath() + QStringLiteral("/snapshot.morvellan");
            if (!QFileInfo::exists(file))
                continue;
            snapshot = true;
            ASSERT_TRUE(wholeDocument(readAll(file), QStringLiteral("the snapshot")));
            // The snapshot is written first: a kill before its summary leaves none.
            const QString summary = session.filePath() + QStringLiteral("/session.json");
            if (!QFileInfo::exists(summary))
                continue;
            QJsonParseError error;
            QJsonDocument::fromJson(readAll(summary), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError);
        }
        // Set even when the summary is missing, so a snapshot on its own must also be offered for
        // recovery.
        if (snapshot) {
            EXPECT_FALSE(recovery::loadCandidates(recovery, QDateTime::currentDateTime()).isEmpty());
            ++candidatesSeen;
        }
    }
    // Keeps the test from passing emptily when each kill came before the first snapshot.
    EXPECT_GT(candidatesSeen, 0);

    // The children's sandboxes went with them; clear them up.
    for (const QByteArray& line : readAll(dir.path() + QStringLiteral("/sandboxes.txt")).split('\n')) {
        const QString folder = QString::fromUtf8(line.trimmed());
        // The text after the last newline is an empty piece, and QDir takes an empty path as the
        // current folder. The prefix test keeps that, and any folder not named like a sandbox,
        // from being removed.
        if (folder.startsWith(QDir::tempPath() + QStringLiteral("/morvellan-test-")))
            QDir(folder).removeRecursively();
    }
}
