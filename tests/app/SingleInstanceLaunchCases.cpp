/*
 * Exercises how a launch passes its project path or link to an instance that already runs, over a
 * local socket named after the user. A projectlaunch::Receiver usually lives in the test process,
 * inside a Recorder, while a separate peer program plays the second launch. Because that receiver
 * only reads while this thread handles events, the tests must keep the event loop turning while
 * they wait. Other cases replace the receiver with a bare Unix socket to imitate a dead or hung
 * instance, or call the dispatch and argument checks directly without sending.
 */
#include "app/SingleInstance.h"
#include "app/SingleInstanceSocket.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kPeer = QStringLiteral(MORVELLAN_HANDOVER_PEER);
const QString kLink = QStringLiteral("morvellan://project/abcdefghjkmnpq23");

// Creates an empty file and the folders above it, since opening for writing does not make folders.
// The file is closed when f goes out of scope, so the returned path is ready for use.
QString makeFile(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

// A receiver in this process that records what it is handed.
struct Recorder {
    QStringList files;
    QStringList links;
    std::unique_ptr<projectlaunch::Receiver> receiver;

    // The callbacks hold this, so a Recorder must stay at one address while its receiver lives.
    // The lists are declared before the receiver and are therefore destroyed after it, which keeps
    // them valid for a late callback.
    Recorder()
        : receiver(std::make_unique<projectlaunch::Receiver>([this](const QString& t) { files.append(t); },
                                                               [this](const QString& t) { links.append(t); }))
    {
    }
};

// Returns the peer's exit code, or -1 when it crashed or was still running after 30 s. In the
// timeout case the QProcess destructor ends the peer.
int runPeer(const QStringList& args)
{
    QProcess p;
    p.start(kPeer, args);
    // The peer blocks until the receiver here has read its line.
    QElapsedTimer t;
    t.start();
    // Waits in slices of 10 ms and handles events in between. One long waitForFinished would block
    // this thread, the receiver would never read, and both sides would wait for each other.
    while (!p.waitForFinished(10)) {
        QCoreApplication::processEvents();
        if (t.elapsed() > 30000)
            return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class HandOver : public ::testing::Test {
protected:
    QString projects = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/projects");
};

} // namespace

TEST(HandOverName, followsTheUserVariables)
{
    ::setenv("USERNAME", "win-name", 1);
    ::setenv("USER", "ada", 1);
    // With both variables set, USERNAME wins over USER.
    EXPECT_EQ(projectlaunch::serverName(), QStringLiteral("MorvellanOpenProject-win-name"));
    ::setenv("USERNAME", "", 1);
    // An empty USERNAME counts as not set, so the name falls back to USER.
    EXPECT_EQ(projectlaunch::serverName(), QStringLiteral("MorvellanOpenProject-ada"));
    ::unsetenv("USERNAME");
    ::unsetenv("USER");
    // With neither variable the name is the bare prefix; the path check further down relies on
    // this state.
    EXPECT_EQ(projectlaunch::serverName(), QStringLiteral("MorvellanOpenProject-"));

    // The socket lives in the private runtime folder, never at a shared /tmp name.
    const QString path = projectlaunch::serverPath();
    EXPECT_TRUE(path.startsWith(QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/runtime/")))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/MorvellanOpenProject-")));
}

TEST_F(HandOver, aSecondLaunchHandsItsProjectAndLinkToTheRunningInstance)
{
    const QString project = makeFile(projects, QStringLiteral("Song.morvellan"));
    Recorder first;
    ASSERT_TRUE(first.receiver->isListening());

    EXPECT_EQ(runPeer({ QStringLiteral("send"), project }), 0);
    // The blanks travel inside one argument, and the link has to arrive without them.
    EXPECT_EQ(runPeer({ QStringLiteral("send"), QStringLiteral("  ") + kLink + QStringLiteral(" ") }), 0);
    // Read but dropped: no such file.
    EXPECT_EQ(runPeer({ QStringLiteral("send"), projects + QStringLiteral("/Missing.morvellan") }), 0);
    // Gives a wrongly accepted path time to show up. The comparisons below cover the whole lists,
    // so one extra entry fails them.
    QTest::qWait(50);
    EXPECT_EQ(first.files, QStringList { project });
    EXPECT_EQ(first.links, QStringList { kLink });
}

TEST_F(HandOver, noRunningInstanceMeansNoHandOver)
{
    QElapsedTimer t;
    t.start();
    // The timeout is 60 s but the limit below is 1.5 s: with nobody listening the call has to give
    // up at once instead of using its timeout.
    EXPECT_FALSE(projectlaunch::sendToRunningInstance(QStringLiteral("/x.morvellan"), 60000));
    EXPECT_LT(t.elapsed(), 1500);
}

TEST_F(HandOver, linesAreTrimmedDispatchedInOrderAndAPartialLineIsDropped)
{
    const QString a = makeFile(projects, QStringLiteral("A.flp"));
    const QString b = makeFile(projects, QStringLiteral("B.als"));
    Recorder rec;
    ASSERT_TRUE(rec.receiver->isListening());
    QLocalSocket raw;
    raw.connectToServer(projectlaunch::serverPath());
    ASSERT_TRUE(raw.waitForConnected(1000));
    // One write carries two complete lines and a rest: the first has blanks and a carriage return
    // to strip, the second is plain, and the final copy of a lacks its line feed and so must not
    // be dispatched.
    raw.write((QStringLiteral("  ") + a + QStringLiteral(" \r\n") + b + QStringLiteral("\n") + a).toUtf8());
    raw.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.files.size() >= 2; }, 3000));
    // Two entries are already there; the extra wait would reveal a third one made from the
    // unfinished line.
    QTest::qWait(100);
    EXPECT_EQ(rec.files, (QStringList { a, b }));
}

TEST_F(HandOver, dispatchRoutesLinksFoldersAndFiles)
{
    const QString bundle = projects + QStringLiteral("/Demo.logicx");
    QDir().mkpath(bundle);
    QDir().mkpath(projects + QStringLiteral("/Plain"));
    const QString text = makeFile(projects, QStringLiteral("notes.txt"));
    Recorder rec;
    // Five texts, two results: the .logicx folder counts as a project, while the plain folder and
    // the .txt file are dropped. The link with a trailing blank is trimmed, and the pack link with
    // capital letters in its code is refused.
    for (const QString& t : { bundle, projects + QStringLiteral("/Plain"), text, kLink + QLatin1Char(' '),
                              QStringLiteral("morvellan://pack/ABCDEFGHJKMNPQ23") })
        rec.receiver->dispatch(t);
    EXPECT_EQ(rec.files, QStringList { bundle });
    EXPECT_EQ(rec.links, QStringList { kLink });

    // Without a file handler a path is dropped; a link still reaches its handler.
    QStringList links;
    // Ends the first receiver before the next is built, so the two never exist side by side.
    rec.receiver.reset();
    projectlaunch::Receiver linksOnly({}, [&](const QString& t) { links.append(t); });
    linksOnly.dispatch(bundle);
    linksOnly.dispatch(QStringLiteral("morvellan://pack/abcdefghjkmnpq23"));
    EXPECT_EQ(links, QStringList { QStringLiteral("morvellan://pack/abcdefghjkmnpq23") });
}

TEST_F(HandOver, theSecondInstanceTakesOverTheNameSoonAfterTheFirstEnds)
{
    auto first = std::make_unique<Recorder>();
    ASSERT_TRUE(first->receiver->isListening());
    Recorder second;
    // The first receiver still holds the name, so the second starts without listening and has to
    // keep trying.
    EXPECT_FALSE(second.receiver->isListening());
    first.reset();
    QElapsedTimer t;
    t.start();
    // The wait handles events, which the second receiver needs for its retry. Its 6 s are longer
    // than the 4.5 s limit below, so a late takeover is reported as late and not as missing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.receiver->isListening(); }, 6000));
    EXPECT_GE(t.elapsed(), 100);   // not before its retry
    EXPECT_LT(t.elapsed(), 4500);  // the retry comes every 3 s

    const QString project = makeFile(projects, QStringLiteral("Later.rpp"));
    EXPECT_EQ(runPeer({ QStringLiteral("send"), project }), 0);
    QTest::qWait(50);
    EXPECT_EQ(second.files, QStringList { project });
}

TEST_F(HandOver, aStaleSocketFileIsReplaced)
{
    const QByteArray path = QFile::encodeName(projectlaunch::serverPath());
    // An empty path would make the bind below use a Linux abstract name, which leaves no file to
    // replace.
    ASSERT_FALSE(path.isEmpty());
    // Binding creates the socket file and closing the descriptor does not remove it. A new bind on
    // that path would fail with "address in use" until the file is deleted.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short of its end, so the path stays
    // terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // a dead instance left its socket file behind

    Recorder rec;
    EXPECT_TRUE(rec.receiver->isListening());
}

// An instance that accepts connections into the kernel's buffer but never
// reads (its GUI thread hangs) must not swallow the project: the launch
// goes on by itself.
TEST_F(HandOver, aHungInstanceThatNeverReadsIsNotTakenAsAHandOver)
{
    const QByteArray path = QFile::encodeName(projectlaunch::serverPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening is enough for a client to connect and write, although accept is never called.
    ASSERT_EQ(::listen(fd, 4), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(projectlaunch::sendToRunningInstance(QStringLiteral("/p/Song.morvellan"), 400));
    // The lower bound shows that the call waited for an answer for nearly its full 400 ms, rather
    // than failing to connect.
    EXPECT_GE(t.elapsed(), 350);
    ::close(fd);
}

TEST(HandOverPeerCheck, peerUidIsReadFromTheSocket)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // This process made both ends, so the peer's uid is its own effective uid. The comparison uses
    // long because -1 stands for "unknown", as the closing check with a bad descriptor shows.
    EXPECT_EQ(projectlaunch::detail::peerUid(pair[0]), long(::geteuid()));
    EXPECT_TRUE(projectlaunch::detail::peerIsSameUser(pair[1]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(projectlaunch::detail::peerUid(-1), -1);
}

// Needs root to run a receiver as another user: root can reach that user's
// private folder, and the receiver must still refuse it by its uid.
TEST(HandOverPeerCheck, aPeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    const uid_t nobody = 65534;
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                             QStringLiteral("--clear-groups"), kPeer });
    // Started without a command, the peer is expected to exit with 2, which proves that it could
    // be loaded and run under the other uid.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 2)
        GTEST_SKIP() << "the peer program cannot run as another user here";
    QByteArray base = "/tmp/morvellan-peer-XXXXXX";
    // mkdtemp replaces the X characters in place and makes a folder only its owner can enter,
    // hence the chown that follows.
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const QString folder = QString::fromLocal8Bit(base);
    ASSERT_EQ(::chown(base.constData(), nobody, nobody), 0);
    const QString fromRoot = makeFile(folder, QStringLiteral("Root.morvellan"));
    const QString fromPeer = makeFile(folder, QStringLiteral("Peer.morvellan"));
    for (const QString& f : { fromRoot, fromPeer })
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), nobody, nobody), 0);

    auto env = QProcessEnvironment::systemEnvironment();
    // Moves the receiver's socket below the new folder, where socketPath expects it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("HOME"), folder);
    QProcess receiver;
    receiver.setProcessEnvironment(env);
    receiver.start(kPeer, { QStringLiteral("receive"), QStringLiteral("2500"), QString::number(nobody) });
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    // Connecting earlier could find no socket yet. Reading the line here also removes it from the
    // output compared at the end.
    ASSERT_EQ(receiver.readLine().trimmed(), QByteArray("listening"));

    // The receiver inherits this process's user variables, so serverName() gives the same name on
    // both sides.
    const QString socketPath = folder + QStringLiteral("/morvellan/") + projectlaunch::serverName();
    QLocalSocket intruder;
    intruder.connectToServer(socketPath);
    ASSERT_TRUE(intruder.waitForConnected(1000));
    // A complete line naming an existing file that belongs to the receiver's user, so only the
    // sender's uid is left as a reason to refuse it.
    intruder.write((fromRoot + QLatin1Char('\n')).toUtf8());
    intruder.flush();
    intruder.waitForBytesWritten(1000);

    // The receiver's own user hands over as usual, so the refusal is by uid.
    QProcess sender;
    sender.setProcessEnvironment(env);
    sender.setProgram(QStringLiteral("setpriv"));
    sender.setArguments({ QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), kPeer, QStringLiteral("send"), fromPeer });
    sender.start();
    ASSERT_TRUE(sender.waitForFinished(10000));
    EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();

    ASSERT_TRUE(receiver.waitForFinished(10000));
    const QString out = QString::fromUtf8(receiver.readAllStandardOutput());
    // Compares the entire remaining output, so a line for the file sent by root would fail it too.
    EXPECT_EQ(out, QStringLiteral("file:") + fromPeer + QLatin1Char('\n'));
    QDir(folder).removeRecursively();
}

TEST(HandOverArguments, launchLinkIsTheFirstLinkUnlessAnOptionIsPresent)
{
    const QString prog = QStringLiteral("/usr/bin/Morvellan");
    EXPECT_EQ(projectlaunch::launchLinkFromArguments({ prog, QStringLiteral("x"), QStringLiteral(" ") + kLink }), kLink);
    // Here a single-dash option is enough to suppress the link, unlike in isHandOverEligible,
    // which accepts "-v".
    EXPECT_EQ(projectlaunch::launchLinkFromArguments({ prog, kLink, QStringLiteral("-v") }), QString());
    EXPECT_EQ(projectlaunch::launchLinkFromArguments({ prog, QStringLiteral("morvellan://project/short") }), QString());
    // The test program is not named Morvellan, so it never hands over.
    EXPECT_FALSE(projectlaunch::isHandOverEligible({ prog }));
}

TEST(HandOverArguments, onlyAPlainLaunchOfMorvellanOnADisplayHandsOver)
{
    struct Case {
        const char* program;
        const char* platform;
        QStringList rest;
        bool eligible;
    };
    // The name is compared without regard to case and up to the dot, so "morvellan" and
    // "Morvellan.bin" pass while "Morvellan-dev" does not. An option starting with "--" blocks the
    // hand-over even after a project path.
    const Case cases[] = {
        { "/usr/bin/Morvellan", "xcb", { "/p/Song.morvellan" }, true },
        { "/opt/x/morvellan", "wayland", {}, true },
        { "/opt/x/Morvellan.bin", "xcb", {}, true },           // extensions are not part of the name
        { "/opt/x/Morvellan-dev", "xcb", {}, false },
        { "/usr/bin/Morvellan", "offscreen", {}, false },
        { "/usr/bin/Morvellan", "minimal", {}, false },
        { "/usr/bin/Morvellan", "xcb", { "/p/a.flp", "--hidden" }, false },
        { "/usr/bin/Morvellan", "xcb", { "-v" }, true },        // only "--" options count here
    };
    for (const auto& c : cases) {
        const QString program = QString::fromUtf8(c.program);
        EXPECT_EQ(projectlaunch::isHandOverEligible(QStringList { program } + c.rest, program,
                                                    QString::fromUtf8(c.platform)),
                  c.eligible)
            << c.program << " " << c.platform;
    }
}
