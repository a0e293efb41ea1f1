#pragma once
// Listing the classes of VST3 modules without module information through the
// VST3 host program's class-listing mode, two modules at a time, into the
// class-listing cache. GUI thread; the children are separate processes.

#include "plugins/scan/PluginCaches.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace vst3shell {

using ShellClass = pluginscan::ShellClass;

/** Lines of id (32 bytes), name, categories, vendor separated by tabs; a line without an id or a name gives nothing. */
QList<ShellClass> parseClassesTsv(const QByteArray& bytes);

/** Writes the whole class-listing cache. */
void saveShellCache();

class Lister : public QObject
{
public:
    explicit Lister(QObject* parent = nullptr);
    ~Lister() override;

    std::function<void(int listed, bool changed)> doneCallback;
    QStringList queue;
    int running = 0;
    int sequence = 0;
    int listed = 0;
    bool changed = false;
    bool finishing = false;
    /** Tests: the host program (default: the VST3 host beside the program). */
    QString hostProgram;
    /** Tests: the most children seen running at once. */
    int mostRunning = 0;

    /** Queues the files and starts children. */
    void list(const QStringList& files);
    void launchMore();
    void onListingFinished(QProcess* process, const QString& path, const QString& classesFile);
    void finishRun();
    bool busy() const { return running > 0 || !queue.isEmpty(); }
    /** The folder of the classes files, private to this lister. */
    QString folder();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace vst3shell
