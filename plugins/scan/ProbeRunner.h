#pragma once
// Probes in the background: the host program's probe mode answers whether a
// plug-in file is an instrument or an effect, several children at a time,
// each with a time limit. One file per plug-in name is probed; its answer
// goes to the other files of the same plug-in. GUI thread.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace pluginscan {

class ProbeRunner : public QObject
{
public:
    explicit ProbeRunner(QObject* parent = nullptr);
    ~ProbeRunner() override;

    std::function<void(const QString& path, int answer)> resultCallback;  // 1 instrument, 0 effect, -1 unknown
    std::function<void()> doneCallback;
    QStringList queue;
    QHash<QString, QStringList> siblings;  // the file being probed -> the other files of its plug-in
    int resolved = 0;
    QList<QPointer<QProcess>> processes;
    int maxParallel = 2;
    int timeLimitMs = 30000;
    int running = 0;
    bool doneReported = false;
    bool launchScheduled = false;
    /** Tests: the program for a path (default: the host program). */
    std::function<QString(const QString&)> programFor;
    /** Tests: the most children seen running at once. */
    int mostRunning = 0;

    /** Files a candidate whose plug-in name has a known kind in the folders at once; groups the rest by
        plug-in (VST3 first, then 64-bit, then 32-bit files) and starts probing. */
    void enqueue(const QStringList& candidates, const QStringList& folders = {});
    void launchMore();
    void scheduleLaunch();
    void onProbeFinished(QProcess* process, const QString& path, int answer, bool ran, int timeoutMs);
    void maybeFinish();
};

/** Name key -> kind (1 instrument, 0 effect) from the VST3 module information and the probe
    answers of the folders' files that have not changed since; the first file of a key wins. */
QMap<QString, int> knownKindsByName(const QStringList& folders);

} // namespace pluginscan
