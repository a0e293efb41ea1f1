/*
 * Decides where crash evidence is written, limits the number of old dumps, and turns code
 * addresses into module names. chooseCrashLogFolder() fills the process-wide paths and has to run
 * before pruning or before a path is read, since they are empty strings until then. It prefers the
 * folder of the executable and falls back to the per-user data folder. The crash folder is worked
 * out separately on every call, from an environment variable or the data folder.
 */
#include "services/crash/CrashFolders.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crash {
namespace {

// Fixed arrays, so that a signal handler can read the paths without allocating.
char g_programPath[260];
char g_crashLogPath[260];
char g_crashLogFolder[260];

// The output ends with a zero even when the text had to be cut.
void copyCut(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

// Prunes the folder's files matching `pattern` to the `keep` newest; at most
// `seen` files are looked at in one pass.
void prune(const char* pattern, int keep, int seen)
{
    const char* folder = crashLogFolder();
    if (!folder[0])
        return;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return;
    struct Entry
    {
        struct timespec time;
        char name[256];
    };
    // The array sets the upper limit for seen; the callers pass 64 and 32.
    Entry entries[64];
    int count = 0;
    while (dirent* e = ::readdir(dir)) {
        // The count covers matching regular files, not directory entries. Files beyond the limit
        // stay until a later call.
        if (count >= seen)
            break;
        if (::fnmatch(pattern, e->d_name, 0) != 0)
            continue;
        char path[600];
        std::snprintf(path, sizeof path, "%s%s", folder, e->d_name);
        struct stat st;
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        entries[count].time = st.st_mtim;
        copyCut(entries[count].name, sizeof entries[count].name, e->d_name);
        ++count;
    }
    ::closedir(dir);
    // Each round deletes the oldest entry and fills its gap with the last one, so 8 files with
    // keep 5 take three rounds and leave the five newest.
    while (count > keep) {
        int oldest = 0;
        for (int i = 1; i < count; ++i) {
            const auto& a = entries[i].time;
            const auto& b = entries[oldest].time;
            if (a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec))
                oldest = i;
        }
        char path[600];
        std::snprintf(path, sizeof path, "%s%s", folder, entries[oldest].name);
        ::unlink(path);
        entries[oldest] = entries[count - 1];
        --count;
    }
}

// $XDG_DATA_HOME, else ~/.local/share: the per-user data folder.
bool dataHome(char* out, size_t size)
{
    // An empty variable counts as unset.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0]) {
        copyCut(out, size, xdg);
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return false;
    std::snprintf(out, size, "%s/.local/share", home);
    ::mkdir(out, 0700);
    return true;
}

} // namespace

const char* programPath() { return g_programPath; }
const char* crashLogPath() { return g_crashLogPath; }
const char* crashLogFolder() { return g_crashLogFolder; }

void setCrashLogFolder(const char* folder)
{
    if (!folder || !folder[0]) {
        g_crashLogFolder[0] = 0;
        g_crashLogPath[0] = 0;
        return;
    }
    const size_t n = std::strlen(folder);
    // The slash is added only when missing, so "/tmp/a" and "/tmp/a/" both become "/tmp/a/". Users
    // of the folder append file names to it directly.
    std::snprintf(g_crashLogFolder, sizeof g_crashLogFolder, "%s%s", folder, folder[n - 1] == '/' ? "" : "/");
    // A cut path would name a different file. One that does not fit is emptied instead, and the
    // crash handler then writes no text log.
    if (std::snprintf(g_crashLogPath, sizeof g_crashLogPath, "%scrash_report.txt", g_crashLogFolder)
        >= int(sizeof g_crashLogPath))
        g_crashLogPath[0] = 0;
}

void chooseCrashLogFolder()
{
    // readlink() writes no terminator, so one byte is held back for it; a failure gives an empty
    // path.
    const ssize_t n = ::readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = 0;
    char folder[260];
    copyCut(folder, sizeof folder, g_programPath);
    if (char* slash = std::strrchr(folder, '/'))
        slash[1] = 0;
    else
        folder[0] = 0;

    // Write probe next to the executable; the file goes when closed.
    if (folder[0]) {
        // O_TMPFILE creates a file without a name, so there is nothing to delete afterwards. Where
        // this fails, for lack of rights or of file system support, the data folder is used.
        const int fd = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            setCrashLogFolder(folder);
            return;
        }
    }
    char data[260];
    if (!dataHome(data, sizeof data)) {
        setCrashLogFolder(nullptr);
        return;
    }
    char own[280];
    if (std::snprintf(own, sizeof own, "%s/Morvellan", data) >= int(sizeof own))
        return;
    ::mkdir(own, 0700);
    setCrashLogFolder(own);
}

void pruneCrashDumps() { prune("crash-b*.dmp", 5, 64); }
void pruneStallDumps() { prune("stall-b*.dmp", 3, 32); }

// True means that a path was found, not that the folder could be created; the caller learns that
// when it opens a file there.
bool nativeCrashFolder(char* out, size_t size)
{
    char value[900];
    const char* dir = std::getenv("MORVELLAN_CRASH_DIR");
    if (dir && dir[0]) {
        copyCut(value, sizeof value, dir);
        ::mkdir(value, 0700);
        copyCut(out, size, value);
        return true;
    }
    char data[600];
    if (!dataHome(data, sizeof data))
        return false;
    // mkdir() makes one level at a time, so the outer folder comes first. For an existing folder
    // the call fails, and that result is ignored.
    std::snprintf(value, sizeof value, "%s/Morvellan", data);
    ::mkdir(value, 0700);
    std::snprintf(value, sizeof value, "%s/Morvellan/Crash Reports", data);
    ::mkdir(value, 0700);
    copyCut(out, size, value);
    return true;
}

QString crashFolder()
{
    const QByteArray dir = qgetenv("MORVELLAN_CRASH_DIR");
    const QString folder = !dir.isEmpty()
        ? QString::fromLocal8Bit(dir)
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvellan/Crash Reports");
    QDir().mkpath(folder);
    return folder;
}

QJsonObject machineFacts()
{
    // The "qt" entry is the version the program was compiled with, not the one loaded at run time.
    return QJsonObject{ { QStringLiteral("os"), QSysInfo::prettyProductName() },
                        { QStringLiteral("kernel"), QSysInfo::kernelVersion() },
                        { QStringLiteral("cpuArch"), QSysInfo::currentCpuArchitecture() },
                        { QStringLiteral("cores"), QThread::idealThreadCount() },
                        { QStringLiteral("qt"), QStringLiteral(QT_VERSION_STR) },
                        { QStringLiteral("locale"), QLocale::system().name() } };
}

void moduleName(const char* path, char* out, size_t size)
{
    // A plug-in is named by its bundle or file: the path component that ends
    // in a plug-in extension, else the file name.
    const char* part = path;
    const char* found = nullptr;
    size_t foundLength = 0;
    while (*part) {
        const char* end = std::strchr(part, '/');
        const size_t n = end ? size_t(end - part) : std::strlen(part);
        for (const char* ext : { ".vst3", ".clap", ".mvp" }) {
            const size_t e = std::strlen(ext);
            // Case does not matter, and something must stand before the extension. A later match
            // replaces an earlier one, so the innermost bundle wins:
            // "/a/Synth.vst3/Contents/Synth.so" gives "Synth.vst3".
            if (n > e && ::strncasecmp(part + n - e, ext, e) == 0) {
                found = part;
                foundLength = n;
            }
        }
        if (!end)
            break;
        part = end + 1;
    }
    if (found) {
        // The component is not zero-terminated inside the path, so its length limits the copy.
        std::snprintf(out, size, "%.*s", int(foundLength), found);
        return;
    }
    const char* base = std::strrchr(path, '/');
    copyCut(out, size, base ? base + 1 : path);
}

uint64_t moduleOf(const void* address, char* name, size_t size)
{
    // Cleared first, so the caller finds "" when no module holds the address.
    if (size > 0)
        name[0] = 0;
    Dl_info info {};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fbase)
        return 0;
    const char* file = info.dli_fname ? info.dli_fname : "";
    if (!file[0] && size > 0) {
        // The main program reports an empty name; take it from /proc.
        if (const char* self = programPath(); self[0])
            file = self;
    }
    if (size > 0)
        moduleName(file, name, size);
    // The offset does not depend on where the module was loaded: address 0x7f0000001234 in a
    // module based at 0x7f0000000000 gives 0x1234.
    return uint64_t(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
}

} // namespace crash
