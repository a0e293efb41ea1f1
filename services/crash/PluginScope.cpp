/*
 * Keeps a small marker file on disk while a plugin operation runs, so that a process that dies
 * inside it leaves behind which plugin was at work. PluginScope adds its marker to a shared list
 * when it is constructed and takes it out when it is destroyed, and each change rewrites or
 * removes the file. markOpenScopesExited relabels the marker when the process exits with a scope
 * open. reviewScopeMarkers later collects the files of dead processes and hands them to CrashGuard
 * as suspects. One mutex guards the list, and functions ending in Locked expect it to be held.
 */
#include "services/crash/PluginScope.h"

#include "plugins/load/CrashKeys.h"
#include "platform/PrivateFolder.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace blackbox {
namespace {

// One running plugin operation. The serial identifies it on removal, since scopes on different
// threads need not end in reverse order.
struct OpenScope
{
    quint64 serial = 0;
    QJsonObject marker;
};

struct Scopes
{
    std::mutex mutex;
    std::vector<OpenScope> open; // innermost last
    quint64 serial = 0;
};

// Never freed: the exit hook may run after static objects are gone.
Scopes& scopes()
{
    static Scopes* s = new Scopes;
    return *s;
}

// Empty when there is no private runtime folder; writing and reviewing markers then do nothing.
QString folderLocked(const Scopes&)
{
    const std::string runtime = platform::privateRuntimeFolder();
    if (runtime.empty())
        return {};
    return QString::fromStdString(runtime) + QStringLiteral("/blackbox");
}

// The process id keeps running processes from overwriting each other's marker, and
// reviewScopeMarkers reads it back from the name.
QString markerPath(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/plugin-scope-%1.json").arg(pid);
}

// Writes the innermost open scope as this process's marker, or removes it.
void writeMarkerLocked(const Scopes& s)
{
    const QString folder = folderLocked(s);
    if (folder.isEmpty() || !platform::ensurePrivateFolder(folder.toStdString()))
        return;
    const QString path = markerPath(folder, ::getpid());
    // With B opened inside A the file names B; when B ends it names A again, and when A ends it is
    // removed.
    if (s.open.empty()) {
        QFile::remove(path);
        return;
    }
    // The new marker replaces the old one only at commit(), so a crash during the write cannot
    // leave half a JSON text under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(s.open.back().marker).toJson(QJsonDocument::Compact));
    file.commit();
}

bool processAlive(qint64 pid)
{
    // Signal 0 sends nothing and only tests for existence; EPERM means the process exists but
    // belongs to someone else. Ids of 0 or below would address process groups, so they are ruled
    // out first.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

PluginScope::PluginScope(const QString& operation, const QString& path, const QString& stockUid,
                         const QString& auId, const QString& name)
{
    noteText(QStringLiteral("plugin %1: %2 (%3)").arg(operation, name, path).toStdString());
    // The kind starts as "crash" because a crashing process gets no chance to change it.
    QJsonObject marker{ { QStringLiteral("op"), operation },
                        { QStringLiteral("path"), path },
                        { QStringLiteral("stockUid"), stockUid },
                        { QStringLiteral("auId"), auId },
                        { QStringLiteral("name"), name },
                        { QStringLiteral("kind"), QStringLiteral("crash") },
                        { QStringLiteral("when"), QDateTime::currentMSecsSinceEpoch() } };
    Scopes& s = scopes();
    std::lock_guard lock(s.mutex);
    m_serial = ++s.serial;
    s.open.push_back({ m_serial, marker });
    // Written under the lock, so the file on disk follows the order in which scopes open and
    // close.
    writeMarkerLocked(s);
}

PluginScope::~PluginScope()
{
    QString op;
    QString name;
    {
        Scopes& s = scopes();
        std::lock_guard lock(s.mutex);
        for (auto it = s.open.begin(); it != s.open.end(); ++it) {
            if (it->serial != m_serial)
                continue;
            op = it->marker.value(QStringLiteral("op")).toString();
            name = it->marker.value(QStringLiteral("name")).toString();
            s.open.erase(it);
            // erase() invalidates the iterator, so the loop must end here.
            break;
        }
        writeMarkerLocked(s);
    }
    // The op and name were copied out above, so this note is made after the lock is released.
    noteText(QStringLiteral("plugin %1 end: %2").arg(op, name).toStdString());
}

QString scopeFolder()
{
    Scopes& s = scopes();
    std::lock_guard lock(s.mutex);
    return folderLocked(s);
}

void markOpenScopesExited()
{
    Scopes& s = scopes();
    std::lock_guard lock(s.mutex);
    if (s.open.empty())
        return;
    // Only the innermost marker is changed, as it is the one the file holds.
    s.open.back().marker.insert(QStringLiteral("kind"), QStringLiteral("exit"));
    writeMarkerLocked(s);
}

int reviewScopeMarkers()
{
    const QString folder = scopeFolder();
    // checkPrivateFolder must return an empty text, or no marker in the folder is read.
    if (folder.isEmpty() || !platform::checkPrivateFolder(folder.toStdString()).empty())
        return 0;
    int taken = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({ QStringLiteral("plugin-scope-*.json") }, QDir::Files,
                                                           QDir::Name);
    for (const QFileInfo& info : files) {
        bool ok = false;
        // "plugin-scope-4321.json" loses its suffix, then its 13-character prefix, and leaves
        // 4321.
        const qint64 pid = info.completeBaseName().mid(int(qstrlen("plugin-scope-"))).toLongLong(&ok);
        // This process and others still alive may have the operation running, so their markers
        // stay.
        if (!ok || pid == ::getpid() || processAlive(pid))
            continue;
        QFile file(info.filePath());
        // A file of 64 KiB or more, or one that cannot be read, counts as an empty object and is
        // dropped below for want of a module.
        const QJsonObject m = file.open(QIODevice::ReadOnly) && file.size() < 65536
            ? QJsonDocument::fromJson(file.readAll()).object()
            : QJsonObject();
        file.close();
        // Removed before its content is judged, so that a marker is not reported again and a
        // useless one does not linger.
        QFile::remove(info.filePath());
        const QString path = m.value(QStringLiteral("path")).toString();
        const QString stockUid = m.value(QStringLiteral("stockUid")).toString();
        const QString auId = m.value(QStringLiteral("auId")).toString();
        CrashGuard::Suspect suspect;
        // The file name of the path comes first, then the stock uid, then auId; with none of them
        // there is nothing to name as a suspect.
        suspect.module = QFileInfo(path).fileName();
        if (suspect.module.isEmpty())
            suspect.module = !stockUid.isEmpty() ? stockUid : auId;
        if (suspect.module.isEmpty())
            continue;
        suspect.hash = crashHash(crash::pluginKey(path, stockUid, auId));
        suspect.name = m.value(QStringLiteral("name")).toString();
        suspect.format = crash::pluginFormat(path, stockUid, auId);
        suspect.operation = m.value(QStringLiteral("op")).toString();
        suspect.kind = m.value(QStringLiteral("kind")).toString() == QLatin1String("exit") ? QStringLiteral("exit")
                                                                                            : QStringLiteral("crash");
        // JSON numbers are doubles, which hold millisecond times exactly. A missing time reads as
        // 0 and becomes the current time.
        const qint64 when = qint64(m.value(QStringLiteral("when")).toDouble());
        suspect.time = when > 0 ? when : QDateTime::currentMSecsSinceEpoch();
        CrashGuard::addSuspect(suspect);
        noteText(QStringLiteral("crash guard: previous session %1").arg(suspect.module).toStdString());
        ++taken;
    }
    return taken;
}

} // namespace blackbox
