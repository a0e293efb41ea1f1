// Permissions, grants, the containment test, the shared file reader and the
// per-package state files.

#include "extensions/scripting/ScriptHost.h"

#include "engine/devices/MidiIo.h"
#include "extensions/packages/PackageRecord.h"
#include "plugins/scan/ProgramFolders.h"

#include <lua.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace Scripts {

namespace {

// A name's index is its flag value, and requirePermission shifts 1 by that value, so reordering
// the list changes which bit a name sets. FilesRead, FilesWrite and MidiOut have to agree with
// these positions. The lookups below use a fixed count of 5, which must grow with the list.
const char* const kPermissionNames[] = { "files.read", "files.write", "network", "midi.out", "process.spawn" };

// Folds "." and ".." as text only. Links are not followed here; pathInsideFolder does that in its
// second stage.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool lexicallyInside(const QString& root, const QString& path)
{
    // The slash is added so that "/a/bc" does not count as inside "/a/b". A root that already ends
    // in one, such as "/", is used as it stands, since "//" would match nothing.
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// Builds the permission error into `out`; true when the flag is one this build opens.
void permissionText(const Extension* r, int flag, const char* function, char* out, size_t size)
{
    if (!r) {
        std::snprintf(out, size, "%s: the script host is unavailable", function);
        return;
    }
    const QByteArray name = permissionName(flag).toUtf8();
    if (flag == FilesRead || flag == FilesWrite || flag == MidiOut) {
        const QByteArray id = r->packageId.toUtf8();
        std::snprintf(out, size,
                      "%s: extension '%s' did not declare the '%s' permission. Add it to \"permissions\" in the "
                      "package manifest and reinstall.",
                      function, id.constData(), name.constData());
    } else {
        std::snprintf(out, size, "%s: the '%s' permission is not available in this build of Morvellan.", function,
                      name.constData());
    }
}

} // namespace

// The match is exact and case-sensitive. An unknown name leaves `flag` untouched, so callers must
// look at the return value first.
bool permissionFromName(const QString& name, int& flag)
{
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kPermissionNames[i])) {
            flag = i;
            return true;
        }
    }
    return false;
}

QString permissionName(int flag)
{
    return flag >= 0 && flag < 5 ? QString::fromLatin1(kPermissionNames[flag]) : QString();
}

// Returns only when the bit is set; otherwise luaL_error unwinds to the nearest protected call and
// the caller's remaining code never runs. Flag 3 ("midi.out"), for example, tests bit value 8. The
// range check keeps the shift below 32.
void requirePermission(lua_State* L, int flag, const char* function)
{
    const Extension* r = recordOf(L);
    if (r && flag >= 0 && flag < 32 && (r->permissions & (1u << unsigned(flag))))
        return;
    // A plain array is used because luaL_error may leave by longjmp, which skips destructors. The
    // QByteArrays used to build the text are already gone when permissionText returns.
    char text[1024];
    permissionText(r, flag, function, text, sizeof text);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    luaL_error(L, "%s", text);
}

// Turns a script's device number into a port. The number is a position in the granted list,
// counted from 1, and not a port number. The port is looked up by name on each call, so a device
// that has gone gives -1 and a reason.
int resolveGrantedMidiOutput(const Extension& record, int device, QString& reason)
{
    if (record.grantedMidiOut.isEmpty()) {
        reason = QStringLiteral("no MIDI output device has been granted to this extension");
        return -1;
    }
    // With two granted devices, 1 and 2 pass while 0 and 3 are refused.
    if (device < 1 || device > record.grantedMidiOut.size()) {
        reason = QStringLiteral("device %1 is outside the %2 device(s) granted to this extension")
                     .arg(device)
                     .arg(record.grantedMidiOut.size());
        return -1;
    }
    const QString& name = record.grantedMidiOut.at(device - 1);
    const int port = midiio::findOutputPort(name.toUtf8().constData());
    if (port < 0) {
        reason = QStringLiteral("the granted device '%1' is not connected").arg(name);
        return -1;
    }
    return port;
}

// Writes `resolved` only on success and `reason` only on failure. The caller should open
// `resolved`, because that cleaned form is the one that was tested.
bool resolveGrantedPath(const Extension& record, const QString& path, QString& resolved, QString& reason)
{
    if (path.isEmpty()) {
        reason = QStringLiteral("the path is empty");
        return false;
    }
    // System calls that take C strings stop at a null, so the name opened could differ from the
    // name tested.
    if (path.contains(QChar(0))) {
        reason = QStringLiteral("the path contains a null byte");
        return false;
    }
    // A relative path would depend on the process's current directory.
    if (QDir::isRelativePath(path)) {
        reason = QStringLiteral("the path must be absolute");
        return false;
    }
    const QString clean = cleanAbsolute(path);
    for (const QString& folder : record.grantedFolders) {
        if (pathInsideFolder(folder, clean)) {
            resolved = clean;
            return true;
        }
    }
    reason = record.grantedFolders.isEmpty() ? QStringLiteral("no folder has been granted to this extension")
                                             : QStringLiteral("that path is outside every folder granted to this extension");
    return false;
}

// Tests the cleaned text first and then what is on disk. The folder itself counts as inside.
bool pathInsideFolder(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString root = cleanAbsolute(folder);
    const QString p = cleanAbsolute(path);
    if (!lexicallyInside(root, p))
        return false;
    // Whatever part of the path exists must resolve inside the folder too, so
    // a link inside it cannot lead out.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return true; // nothing on disk to follow
    QString at = p;
    // Climbs to the nearest part that exists. For root /p and path /p/a/new.txt where only /p/a
    // exists, the first round finds nothing, the second resolves /p/a and compares the result with
    // the real root.
    for (;;) {
        const QFileInfo info(at);
        // exists() follows links and reports false for a dangling one, so isSymLink() is asked as
        // well. Such a link has an empty canonical path and is refused below.
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();
            return !real.isEmpty() && lexicallyInside(realRoot, real);
        }
        // `at` begins with the root's text, so reaching its length means the climb has arrived at
        // the root. Going on would test parents that lie outside it.
        if (at.size() <= root.size())
            return true;
        at = info.path();
    }
}

// `reason` may be null. Use `bytes` only when the result is true.
bool readScriptFile(const QString& path, QByteArray& bytes, QString* reason)
{
    auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("no such file"));
    // The figure in this message is written separately from kScriptFileLimit, so a change to the
    // limit has to be made here too.
    const QString tooLarge = QStringLiteral("script is larger than %1 KB").arg(1024);
    if (info.size() > kScriptFileLimit)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("could not be opened"));
    // Asks for one byte more than allowed, so a file that grew after the size check is refused
    // instead of being cut short.
    bytes = file.read(kScriptFileLimit + 1);
    if (bytes.size() > kScriptFileLimit) {
        bytes.clear();
        return fail(tooLarge);
    }
    return true;
}

QString stateFilePath(const QString& packageId)
{
    // The id becomes a file name, so an invalid one yields an empty path. Callers take that as
    // having no state file.
    if (packageId.isEmpty() || !Packages::isValidId(packageId))
        return {};
    return packagesHome() + QStringLiteral("/.state/") + packageId + QStringLiteral(".json");
}

// An invalid id, an unreadable file, bad JSON and a top-level array all give an empty object, so
// callers can't tell them from a package with no saved state.
QJsonObject readStateFile(const QString& packageId)
{
    const QString path = stateFilePath(packageId);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kStateFileLimit));
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace Scripts
