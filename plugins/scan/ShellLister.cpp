/*
 * Lists the classes inside VST3 files through host child processes, at most two at a time, and
 * stores them in the class-listing cache. list queues the paths, launchMore starts children that
 * each write to their own temporary file, and onListingFinished reads that file, stores the
 * classes and refills the free place. When no work is left, finishRun saves the cache and reports
 * the totals.
 */
#include "plugins/scan/ShellLister.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/ChildPolicy.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace vst3shell {

// Expects tab-separated lines of a 32-character id, a name and optionally subcategories and
// vendor. Shorter lines, other id lengths and empty names are skipped; missing optional fields
// become empty.
QList<ShellClass> parseClassesTsv(const QByteArray& bytes)
{
    QList<ShellClass> classes;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QList<QByteArray> fields = raw.trimmed().split('\t');
        if (fields.size() < 2 || fields[0].size() != 32)
            continue;
        ShellClass c;
        c.classId = QString::fromLatin1(fields[0]).toUpper();
        c.name = QString::fromUtf8(fields[1]).trimmed();
        c.subCategories = fields.size() > 2 ? QString::fromUtf8(fields[2]).trimmed() : QString();
        c.vendor = fields.size() > 3 ? QString::fromUtf8(fields[3]).trimmed() : QString();
        if (!c.name.isEmpty())
            classes.append(c);
    }
    return classes;
}

void saveShellCache()
{
    pluginscan::saveShellsCache();
}

Lister::Lister(QObject* parent)
    : QObject(parent)
{
}

// The processes are children of this object, so they can be found here. Disconnecting first keeps
// the kill from reaching onListingFinished.
Lister::~Lister()
{
    for (QProcess* p : findChildren<QProcess*>()) {
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
    }
}

QString Lister::folder()
{
    // Created on first use; QTemporaryDir deletes the folder when it is itself destroyed.
    if (!m_folder)
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/morvellan-classes-XXXXXX"));
    return m_folder->path();
}

void Lister::list(const QStringList& files)
{
    queue.append(files);
    launchMore();
    // When nothing could be started no signal will follow, so the run ends here and the callback
    // may come before list returns.
    if (!busy())
        finishRun();
}

void Lister::launchMore()
{
    while (running < 2 && !queue.isEmpty()) {
        const QString path = queue.takeFirst();
        const QString program = hostProgram.isEmpty() ? pluginscan::hostProgramFor(path) : hostProgram;
        if (!QFileInfo::exists(program))
            continue;
        const QString classesFile = QStringLiteral("%1/morvellan-vst3-classes-%2-%3.tsv")
                                        .arg(folder())
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(++sequence);
        // Removes a leftover of the same name, so that old content cannot pass for this child's
        // result.
        QFile::remove(classesFile);
        auto* process = new QProcess(this);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        pluginscan::applyChildPolicy(*process);
        ++running;
        mostRunning = std::max(mostRunning, running);
        connect(process, &QProcess::finished, this,
                [this, process, path, classesFile] { onListingFinished(process, path, classesFile); });
        process->start(program, { QStringLiteral("--classes"), path, classesFile });
        // Blocks the thread for up to five seconds. The 120-second limit starts after that, and a
        // killed child still goes through onListingFinished.
        if (process->waitForStarted(5000)) {
            QTimer::singleShot(120000, process, [process] {
                if (process->state() != QProcess::NotRunning)
                    process->kill();
            });
        } else {
            // Disconnected so that a late signal cannot lower running a second time.
            process->disconnect(this);
            --running;
            process->deleteLater();
        }
    }
}

void Lister::onListingFinished(QProcess* process, const QString& path, const QString& classesFile)
{
    process->disconnect(this);
    QList<ShellClass> classes;
    QFile file(classesFile);
    if (file.open(QIODevice::ReadOnly)) {
        classes = parseClassesTsv(file.readAll());
        file.close();
    }
    QFile::remove(classesFile);
    // The old count must be read before the new list replaces it.
    const qsizetype before = pluginscan::shellClassesForFile(path).size();
    pluginscan::loadShellsCache();
    pluginscan::storeShellClasses(path, classes);
    // Only files with more than one class, before or now, count as a change: 0 to 3 does, 1 to 1
    // does not.
    if (before > 1 || classes.size() > 1)
        changed = true;
    ++listed;
    --running;
    process->deleteLater();
    launchMore();
    if (!busy())
        finishRun();
}

void Lister::finishRun()
{
    // Stops a second entry while the callback runs, for instance when it calls list with nothing
    // to start.
    if (finishing)
        return;
    finishing = true;
    saveShellCache();
    // The totals are copied and reset before the callback, so work it queues is counted afresh.
    const int n = listed;
    const bool c = changed;
    listed = 0;
    changed = false;
    if (doneCallback)
        doneCallback(n, c);
    finishing = false;
}

} // namespace vst3shell
