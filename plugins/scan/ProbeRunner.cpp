/*
 * Finds the kind of many plug-in files with few child processes. enqueue settles files whose stem
 * is already known, queues one file per remaining stem and keeps the others as its siblings.
 * launchMore starts a child, and onProbeFinished records the answer, passes it to the siblings or
 * queues the next of them, then calls launchMore again. Once nothing runs and the queue is empty,
 * maybeFinish reports the end. Child results and delayed starts arrive through the event loop, so
 * the counters are used without a lock.
 */
#include "plugins/scan/ProbeRunner.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/ChildPolicy.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/PluginStems.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace pluginscan {

namespace {

int rankOf(const QString& path)
{
    if (isVst3BundlePath(path))
        return 0;
    return isPlugin32Bit(path) ? 2 : 1;
}

} // namespace

QMap<QString, int> knownKindsByName(const QStringList& folders)
{
    QMap<QString, int> known;
    for (const QString& folder : folders) {
        for (const FileRecord& file : listPluginFiles(folder)) {
            const QString key = pluginFileStem(file.path);
            // A key is taken only by a file with an answer, so a later file of the same stem can
            // still supply one.
            if (key.isEmpty() || known.contains(key))
                continue;
            // The -2 sends files that are not VST3 straight to the stored probe answers below.
            int kind = isVst3BundlePath(file.path) ? fileFact(file, Fact::I) : -2;
            if (kind != 0 && kind != 1) {
                const QFileInfo info(file.path);
                // The lookup uses the absolute path, and 0 as the size when the path is a folder.
                const FileRecord stored { info.absoluteFilePath(), info.isDir() ? 0 : file.size, file.modifiedMs };
                kind = probedKindFor(stored);
            }
            if (kind == 0 || kind == 1)
                known.insert(key, kind);
        }
    }
    return known;
}

// Leaves two threads free within the limits: 8 threads give 6 children, 2 give 2, and 32 give 12.
ProbeRunner::ProbeRunner(QObject* parent)
    : QObject(parent)
    , maxParallel(std::clamp(QThread::idealThreadCount() - 2, 2, 12))
{
}

ProbeRunner::~ProbeRunner()
{
    // Disconnecting comes first, so that killing a child cannot call back into an object being
    // destroyed. Each wait lasts at most two seconds.
    for (const QPointer<QProcess>& p : processes)
        if (p) {
            p->disconnect(this);
            p->kill();
            p->waitForFinished(2000);
        }
}

// Replaces the waiting work but leaves running children alone; they still count in running, and
// their results are still recorded.
void ProbeRunner::enqueue(const QStringList& candidates, const QStringList& folders)
{
    queue.clear();
    siblings.clear();
    doneReported = false;
    resolved = 0;
    const QMap<QString, int> known = knownKindsByName(folders);
    QStringList order;
    QHash<QString, QStringList> groups;
    for (const QString& path : candidates) {
        const QString key = pluginFileStem(path);
        // Files with an empty stem cannot be matched with others, so each is probed by itself.
        if (key.isEmpty()) {
            queue.append(path);
            continue;
        }
        if (const auto it = known.constFind(key); it != known.constEnd()) {
            recordProbeResult(path, *it, 0);
            ++resolved;
            if (resultCallback)
                resultCallback(path, *it);
            continue;
        }
        // The hash has no fixed order, so this list keeps the stems in the order of their first
        // candidate.
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(path);
    }
    for (const QString& key : order) {
        QStringList group = groups.value(key);
        // The stable sort keeps the given order among files of equal rank. The first is probed and
        // becomes the key under which the rest wait.
        std::stable_sort(group.begin(), group.end(), [](const QString& a, const QString& b) { return rankOf(a) < rankOf(b); });
        const QString first = group.takeFirst();
        queue.append(first);
        if (!group.isEmpty())
            siblings.insert(first, group);
    }
    launchMore();
}

void ProbeRunner::scheduleLaunch()
{
    // The flag allows one pending timer at a time, however often a launch is asked for.
    if (launchScheduled || queue.isEmpty())
        return;
    launchScheduled = true;
    QTimer::singleShot(0, this, [this] {
        launchScheduled = false;
        launchMore();
    });
}

void ProbeRunner::launchMore()
{
    // The loop goes round again only to pass over files without an existing host program; after
    // one start it returns, and the scheduled call starts the next.
    while (running < maxParallel && !queue.isEmpty()) {
        const QString path = queue.takeFirst();
        const QString program = programFor ? programFor(path) : hostProgramFor(path);
        if (program.isEmpty() || !QFileInfo::exists(program))
            continue;
        // One start per turn of the event loop.
        scheduleLaunch();
        auto* process = new QProcess(this);
        processes.append(process);
        ++running;
        mostRunning = std::max(mostRunning, running);
        // The timer belongs to the process and vanishes with it. The property is set before the
        // kill, so that the finished handler can tell a timeout from a crash.
        QTimer::singleShot(timeLimitMs, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                process->setProperty("morvellanTimedOut", true);
                process->kill();
            }
        });
        connect(process, &QProcess::finished, this, [this, process, path](int code, QProcess::ExitStatus status) {
            const bool normal = status == QProcess::NormalExit;
            // Exit code 10 means instrument and 11 effect; any other code, or a crash, gives -1.
            const int answer = normal && code == 10 ? 1 : normal && code == 11 ? 0 : -1;
            const int timeout = process->property("morvellanTimedOut").toBool() ? timeLimitMs : 0;
            process->disconnect(this);
            onProbeFinished(process, path, answer, true, timeout);
        });
        connect(process, &QProcess::errorOccurred, this, [this, process, path](QProcess::ProcessError error) {
            // A child that never started emits no finished signal, so it is settled here without
            // recording an answer. Other errors are left to the finished handler.
            if (error != QProcess::FailedToStart)
                return;
            process->disconnect(this);
            onProbeFinished(process, path, -1, false, 0);
        });
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        applyChildPolicy(*process);
        process->start(program, { QStringLiteral("--probe"), path });
        return;
    }
    maybeFinish();
}

void ProbeRunner::onProbeFinished(QProcess* process, const QString& path, int answer, bool ran, int timeoutMs)
{
    if (ran)
        recordProbeResult(path, answer, answer == -1 ? timeoutMs : 0);
    processes.removeAll(QPointer<QProcess>(process));
    process->deleteLater();
    --running;
    if (resultCallback)
        resultCallback(path, answer);
    // With a definite answer or a timeout the siblings are settled too. After a plain failure the
    // next sibling goes to the front of the queue and takes over the rest: with A failed and B, C
    // waiting, B is probed and C waits under B.
    QStringList others = siblings.take(path);
    if (!others.isEmpty()) {
        if (answer == 1 || answer == 0 || timeoutMs > 0) {
            // A plug-in that hangs is not started again through its other files.
            for (const QString& sibling : others) {
                recordProbeResult(sibling, answer, answer == -1 ? timeoutMs : 0);
                if (answer != -1)
                    ++resolved;
                if (resultCallback)
                    resultCallback(sibling, answer);
            }
        } else {
            const QString next = others.takeFirst();
            queue.prepend(next);
            if (!others.isEmpty())
                siblings.insert(next, others);
        }
    }
    launchMore();
}

void ProbeRunner::maybeFinish()
{
    // Several paths can get here with nothing left, so the flag keeps the report to one per
    // enqueue.
    if (running == 0 && queue.isEmpty() && !doneReported) {
        doneReported = true;
        if (doneCallback)
            doneCallback();
    }
}

} // namespace pluginscan
