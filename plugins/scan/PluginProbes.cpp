/*
 * Picks the plug-in files whose type or classes must be learnt by running a host program, and runs
 * it as a child process under a time limit. collectProbeCandidates gathers files that module
 * information did not settle, probeWorkList narrows them, and probeWithProgram records each
 * outcome. Class lists take a parallel path: modulesNeedingClassList selects modules, and
 * runClassListing stores what the host wrote to a file. Vst2Probe::run reads a plug-in id instead
 * and remembers it for the life of the process. Each run blocks the calling thread.
 */
#include "plugins/scan/PluginProbes.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/ChildPolicy.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace pluginscan {

namespace {

// The host programs of this system carry no ".exe".
const QLatin1String kVst3Host("/MorvellanPluginHostVST3");
const QLatin1String kVst2Host32("/MorvellanPluginHostVST2_x86");
const QLatin1String kVst2Host64("/MorvellanPluginHostVST2_x64");

// Files of one bundle share the part before "/Contents/":
// "/p/Foo.vst3/Contents/x86_64-linux/Foo.so" gives "/p/Foo.vst3".
QString moduleKeyOf(const QString& path)
{
    const qsizetype at = path.indexOf(QLatin1String("/Contents/"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at);
    if (path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive) && QFileInfo(path).isDir())
        return path;
    return path;
}

// Cuts the date to whole seconds, the unit it is compared in against both caches.
std::int64_t secondOf(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch() / 1000;
}

/** Exit 10 is an instrument, 11 an effect, anything else no answer. */
int answerOf(const QProcess& process)
{
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode() == 10 ? 1 : process.exitCode() == 11 ? 0 : -1;
}

} // namespace

QString hostProgramFor(const QString& path)
{
    const QString folder = QCoreApplication::applicationDirPath();
    if (isVst3BundlePath(path))
        return folder + kVst3Host;
    // A process cannot load a library of the other word size, so the host must match the file's.
    return folder + (isPlugin32Bit(path) ? kVst2Host32 : kVst2Host64);
}

QStringList collectProbeCandidates(const QStringList& folders, bool force)
{
    QStringList candidates;
    QSet<QString> taken, modules;
    for (const QString& folder : folders) {
        for (const FileRecord& file : listPluginFiles(folder)) {
            const QString path = QFileInfo(file.path).absoluteFilePath();
            if (taken.contains(path))
                continue;
            if (isVst3BundlePath(path)) {
                const QString key = moduleKeyOf(path);
                if (modules.contains(key))
                    continue;
                // The first file seen stands for its module; the key is kept even when module
                // information answers, so the module's other files are skipped too.
                modules.insert(key);
                // Force acts as if no fact were stored, so the module information is read afresh.
                int info = force ? -2 : fileFact(file, Fact::I);
                if (info == -2) {
                    info = readVst3ModuleInfo(path);
                    setFileFact(file, Fact::I, info);
                }
                if (info == 0 || info == 1)
                    continue; // the module information answered
            }
            taken.insert(path);
            candidates.append(path);
        }
    }
    return candidates;
}

QStringList newOrChangedFiles(const QStringList& paths)
{
    loadScanCache();
    QStringList out;
    for (const QString& path : paths) {
        const auto it = scanCache().records.constFind(path);
        if (it == scanCache().records.constEnd()) {
            out.append(path);
            continue;
        }
        const QFileInfo info(path);
        // A file that has a record but is gone from disk is not work to do.
        if (!info.exists())
            continue;
        // A folder counts as size 0, so for a bundle given as a folder only the date decides.
        if (secondOf(info) != it->m || (info.isDir() ? 0 : info.size()) != it->s)
            out.append(path);
    }
    return out;
}

QStringList probeWorkList(const QStringList& candidates, bool force, int limitMs)
{
    QStringList list = newOrChangedFiles(candidates);
    // Without force or a positive limit, only new and changed files are probed.
    if (!force && limitMs <= 0)
        return list;
    for (const QString& path : candidates) {
        if (list.contains(path))
            continue;
        const auto it = scanCache().records.constFind(path);
        // From here on, force takes each existing file whose t is -1. Without it, a g of 5000
        // passes under a limitMs of 10000 but not of 5000, unless w is below 1.
        if (it == scanCache().records.constEnd() || it->t != -1 || !QFileInfo::exists(path))
            continue;
        // A probe that failed or was killed under the same limit is not repeated unasked.
        if (it->g < 0 || (it->g > 0 && it->g < limitMs) || force || it->w < 1)
            list.append(path);
    }
    return list;
}

int probeWithProgram(const QString& program, const QString& path, int limitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The answer travels in the exit code, so the child's standard output is discarded, while its
    // error output is passed on to this process's own.
    process.setStandardOutputFile(QProcess::nullDevice());
    applyChildPolicy(process);
    process.start(program, { QStringLiteral("--probe"), path });
    int answer = -1;
    int killedUnder = 0;
    // At worst the call blocks for 4 seconds to start, then limitMs, then 2 seconds after the
    // kill.
    if (process.waitForStarted(4000)) {
        if (process.waitForFinished(limitMs)) {
            answer = answerOf(process);
        } else {
            process.kill();
            // Waiting after the kill lets Qt collect the child before the QProcess is destroyed.
            process.waitForFinished(2000);
            killedUnder = limitMs;
        }
    }
    // Failures are recorded as well. With a limit of 5000, a timeout is stored as -1 with 5000; a
    // crash, an unknown exit code or a failed start as -1 with 0.
    recordProbeResult(path, answer, killedUnder);
    return answer;
}

int probePluginKind(const QString& path, int limitMs)
{
    const QString program = hostProgramFor(path);
    // A missing host program returns before anything is recorded, so the file is not marked as
    // probed.
    if (!QFileInfo::exists(program))
        return -1;
    return probeWithProgram(program, path, limitMs);
}

QStringList modulesNeedingClassList(const QStringList& folders)
{
    loadShellsCache();
    QStringList modules;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        for (const FileRecord& file : listPluginFiles(folder)) {
            if (!isVst3BundlePath(file.path))
                continue;
            const QString module = moduleKeyOf(file.path);
            const QString key = normalisedPath(module);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const QString root = vst3BundleRoot(module);
            // A bundle with a moduleinfo.json describes its classes itself, so no host has to run
            // for it.
            if (!root.isEmpty()
                && (QFileInfo::exists(root + QStringLiteral("/Contents/moduleinfo.json"))
                    || QFileInfo::exists(root + QStringLiteral("/Contents/Resources/moduleinfo.json"))))
                continue;
            const QFileInfo info(module);
            const auto it = shellsCache().records.constFind(key);
            // A cached class list stands while size and second are unchanged; a folder again
            // counts as size 0.
            if (it != shellsCache().records.constEnd() && it->size == (info.isDir() ? 0 : info.size())
                && it->modifiedSeconds == secondOf(info))
                continue;
            modules.append(module);
        }
    }
    return modules;
}

bool runClassListing(const QString& modulePath, int limitMs)
{
    // The temporary folder and the file in it are deleted on every return, so the result has to be
    // read before leaving.
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString out = folder.filePath(QStringLiteral("classes.txt"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    applyChildPolicy(process);
    process.start(QCoreApplication::applicationDirPath() + kVst3Host, { QStringLiteral("--classes"), modulePath, out });
    if (!process.waitForStarted(4000))
        return false;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    QFile file(out);
    // A crash or a non-zero exit discards the file even if some lines were written, so a partial
    // list is never stored.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !file.open(QIODevice::ReadOnly))
        return false;
    QList<ShellClass> classes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Rows need four tab-separated fields, which also drops the empty piece after the last
        // line break. Further fields are ignored.
        if (fields.size() < 4)
            continue;
        classes.append({ QString::fromUtf8(fields[0]).toUpper(), QString::fromUtf8(fields[1]),
                         QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3]).trimmed() });
    }
    storeShellClasses(modulePath, classes);
    return true;
}

} // namespace pluginscan

namespace Vst2Probe {

// Returns 0 when no id could be read. That result is remembered too, so a failing file is not
// started again in this process. The memo has no lock, so calls must not overlap.
std::uint32_t run(const QString& path)
{
    static QHash<QString, std::uint32_t> memo;
    const QString key = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower();
    const auto found = memo.constFind(key);
    if (found != memo.constEnd())
        return *found;
    QTemporaryDir folder;
    const QString idFile = folder.filePath(QStringLiteral("id.txt"));
    QString program = pluginscan::hostProgramFor(path);
    const QString helpers = qEnvironmentVariable("MORVELLAN_VST2_HELPER_DIR");
    // The variable swaps only the folder; the file name, and with it the 32-bit or 64-bit choice,
    // stays.
    if (!helpers.isEmpty())
        program = QDir(helpers).filePath(QFileInfo(program).fileName());
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    pluginscan::applyChildPolicy(process);
    process.start(program, { QStringLiteral("--probe"), QDir::toNativeSeparators(path), QStringLiteral("--id-out"),
                             QDir::toNativeSeparators(idFile) });
    // No failure returns early: after a failed start there is no id file and the result stays 0,
    // while a host killed on timeout may already have written a usable one.
    if (process.waitForStarted(4000) && !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    std::uint32_t id = 0;
    QFile file(idFile);
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // The text is read as hexadecimal, so "1F" gives 31. Other text, or a value beyond 32
        // bits, leaves the id at 0.
        const std::uint32_t value = QString::fromLatin1(file.readAll()).trimmed().toUInt(&ok, 16);
        if (ok)
            id = value;
    }
    memo.insert(key, id);
    return id;
}

} // namespace Vst2Probe
