// A plug-in operation's scope: its breadcrumbs and marker, and the suspects
// the markers of a session that went down become at the next start.
#include "platform/PrivateFolder.h"
#include "plugins/load/CrashKeys.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "services/crash/PluginScope.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString markerOf(qint64 pid)
{
    // One file per process id, which lets several sessions share the folder and lets a review tell
    // whose marker it is.
    return blackbox::scopeFolder() + QStringLiteral("/plugin-scope-%1.json").arg(pid);
}

// A missing or unreadable marker gives an empty object, whose values read as empty strings, so the
// caller's comparison fails instead of the helper.
QJsonObject readMarker(qint64 pid)
{
    QFile f(markerOf(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeMarker(qint64 pid, const QJsonObject& marker)
{
    // The folder has to be private as well as present: a review skips one that others may write
    // to.
    ASSERT_TRUE(platform::ensurePrivateFolder(blackbox::scopeFolder().toStdString()));
    QFile f(markerOf(pid));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(marker).toJson());
}

/** The id of a process that has ended. */
pid_t endedProcess()
{
    // The child leaves through _exit, so it runs none of the exit handlers or buffered output it
    // inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Waiting also reaps the child. Until then its id would still belong to a zombie and could
    // pass for a running process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

bool hasLine(const std::string& text)
{
    const std::vector<std::string> lines = blackbox::lines();
    // Compares the whole line, so the wording of a breadcrumb is tested exactly.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(PluginScope, TheMarkerNamesTheInnermostOpenScopeAndGoesWithTheLast)
{
    blackbox::open();
    ASSERT_FALSE(blackbox::scopeFolder().isEmpty());
    const qint64 self = ::getpid();
    {
        const blackbox::PluginScope load(QStringLiteral("load"), QStringLiteral("/opt/z/ZamComp.vst3"), QString(),
                                         QString(), QStringLiteral("ZamComp"));
        EXPECT_EQ(readMarker(self).value(QStringLiteral("op")).toString(), QStringLiteral("load"));
        EXPECT_EQ(readMarker(self).value(QStringLiteral("name")).toString(), QStringLiteral("ZamComp"));
        {
            // A nested scope for the same plug-in: the single marker of this process is rewritten
            // for it, and closing it must bring the outer operation back.
            const blackbox::PluginScope sound(QStringLiteral("sound"), QStringLiteral("/opt/z/ZamComp.vst3"),
                                              QString(), QString(), QStringLiteral("ZamComp"));
            EXPECT_EQ(readMarker(self).value(QStringLiteral("op")).toString(), QStringLiteral("sound"));
        }
        EXPECT_EQ(readMarker(self).value(QStringLiteral("op")).toString(), QStringLiteral("load"));
        // A session that is not ended regularly leaves an "exit" marker.
        blackbox::markOpenScopesExited();
        // Marking changes the kind of the marker while the scope stays open; it does not close the
        // scope.
        EXPECT_EQ(readMarker(self).value(QStringLiteral("kind")).toString(), QStringLiteral("exit"));
    }
    // Closing the last scope removes the marker even after it was marked as an exit, so a regular
    // end leaves no suspect.
    EXPECT_FALSE(QFile::exists(markerOf(self)));
    // The opening breadcrumb carries the path, the closing one only the name.
    EXPECT_TRUE(hasLine("plugin load: ZamComp (/opt/z/ZamComp.vst3)"));
    EXPECT_TRUE(hasLine("plugin sound end: ZamComp"));
    EXPECT_TRUE(hasLine("plugin load end: ZamComp"));
}

TEST(PluginScope, MarkersOfEndedSessionsBecomeSuspectsAtTheNextStart)
{
    blackbox::open();
    // The suspects are stored, so leftovers from another run would spoil the count below. The list
    // is cleared again at the end.
    CrashGuard::saveSuspects({});
    const qint64 crashed = endedProcess();
    const qint64 exited = endedProcess();
    const qint64 empty = endedProcess();
    // The parent process lives as long as this test waits under it, which makes its id a sure
    // example of a running session.
    const qint64 alive = ::getppid();
    // A minute in the past, so that the time of the marker can be told from the time of the
    // review. Milliseconds of this size fit a JSON double exactly.
    const qint64 when = QDateTime::currentMSecsSinceEpoch() - 60000;
    writeMarker(crashed, { { "op", "load" }, { "path", "/opt/x/Gone.vst3" }, { "name", "Gone" },
                           { "kind", "crash" }, { "when", double(when) } });
    writeMarker(exited, { { "op", "sound" }, { "stockUid", "morvellan.poly" }, { "name", "MorvPoly" },
                          { "kind", "exit" } });
    writeMarker(empty, { { "op", "load" } });                       // names no plug-in
    writeMarker(alive, { { "op", "load" }, { "path", "/opt/x/Busy.clap" } }); // still running

    // The result counts crash reports, not markers; the markers show up only in the stored
    // suspects.
    EXPECT_EQ(reviewPreviousSession(), 0); // no crash reports yet
    const QList<CrashGuard::Suspect> suspects = CrashGuard::loadSuspects();
    // Of four markers one names no plug-in and one belongs to a running process, which leaves two.
    ASSERT_EQ(suspects.size(), 2);
    struct Expect {
        QString module, hash, name, format, op, kind;
    };
    // The markers hold no format or hash, so both are derived. A file is keyed by its path and
    // takes "vst3" as its format; a built-in one is keyed by "uid:" plus its stockUid and takes
    // "stock".
    const Expect expected[] = {
        { "Gone.vst3", crashHash(crash::pluginKey("/opt/x/Gone.vst3", "", "")), "Gone", "vst3", "load", "crash" },
        { "morvellan.poly", crashHash(QStringLiteral("uid:morvellan.poly")), "MorvPoly", "stock", "sound", "exit" },
    };
    for (const Expect& e : expected) {
        // Looked up by module, because the order of the stored suspects is not part of the test.
        const auto it = std::find_if(suspects.begin(), suspects.end(),
                                     [&](const CrashGuard::Suspect& s) { return s.module == e.module; });
        ASSERT_NE(it, suspects.end()) << e.module.toStdString();
        EXPECT_EQ(it->hash, e.hash);
        EXPECT_EQ(it->name, e.name);
        EXPECT_EQ(it->format, e.format);
        EXPECT_EQ(it->operation, e.op);
        EXPECT_EQ(it->kind, e.kind);
    }
    EXPECT_EQ(std::find_if(suspects.begin(), suspects.end(),
                           [](const CrashGuard::Suspect& s) { return s.module == "Gone.vst3"; })->time, when);
    EXPECT_EQ(crash::describePluginFault(suspects.first()).isEmpty(), false);
    EXPECT_TRUE(hasLine("crash guard: previous session Gone.vst3"));

    // Taken markers go; a running process keeps its own.
    EXPECT_FALSE(QFile::exists(markerOf(crashed)));
    EXPECT_FALSE(QFile::exists(markerOf(exited)));
    // A marker that names no plug-in is removed too, or it would be read again at each start.
    EXPECT_FALSE(QFile::exists(markerOf(empty)));
    EXPECT_TRUE(QFile::exists(markerOf(alive)));
    // The only marker left belongs to a running process, so there is nothing to take.
    EXPECT_EQ(blackbox::reviewScopeMarkers(), 0); // nothing twice
    QFile::remove(markerOf(alive));

    // A marker folder that others may write to is not read.
    writeMarker(crashed, { { "op", "load" }, { "path", "/opt/x/Planted.vst3" } });
    const QByteArray folder = blackbox::scopeFolder().toLocal8Bit();
    // The marker just written is complete and its process has ended, so the folder's mode is the
    // one thing that can stop it from being taken.
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    EXPECT_EQ(blackbox::reviewScopeMarkers(), 0);
    // Skipping the folder means leaving its files alone as well, not only ignoring them.
    EXPECT_TRUE(QFile::exists(markerOf(crashed)));
    ::chmod(folder.constData(), 0700);
    QFile::remove(markerOf(crashed));
    CrashGuard::saveSuspects({});
}
