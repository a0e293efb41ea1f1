// Gathering a project's media into its folder before a document is written:
// this session's generated audio is collected (and played from its copy), and
// the state to write points at "Audio/<name>" for every outside file it uses.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/MediaWalker.h"
#include "model/SfzFiles.h"
#include "model/WinPath.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/project/MediaCollector.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <thread>

namespace {

bool mediaReading = false;

// The files of each SFZ instrument, read on a worker thread. A read that is
// not done within a few milliseconds lets the window's timers and painting go
// on meanwhile (input waits); an instrument that cannot be read maps to no files.
QHash<QString, QStringList> readSfzInstruments(const QStringList& paths)
{
    QHash<QString, QStringList> out;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    QEventLoop loop;
    std::thread worker([&] {
        for (const QString& path : paths) {
            QString error;
            out.insert(path, sfzReferencedFiles(path, &error));
            if (!error.isEmpty())
                qWarning("media: %s", qPrintable(error));
        }
        finished.set_value();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (done.wait_for(std::chrono::milliseconds(8)) != std::future_status::ready) {
        mediaReading = true;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        mediaReading = false;
    }
    worker.join();
    return out;
}

} // namespace

bool projectMediaBeingRead()
{
    return mediaReading;
}

void MainWindow::collectSessionMedia(const QString& audioFolder)
{
    const QHash<QString, QString> moved = AssetBin::instance().copyIntoFolder(audioFolder);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        relocateAudioPath(it.key(), it.value());
    if (RecorderController* takes = recorder.data()) {
        // Takes still in the temporary folder; those that fail stay there and are gathered below.
        if (!takes->saveProjectResources(audioFolder))
            blackbox::noteText(QStringLiteral("recorded takes not all copied to %1").arg(audioFolder).toStdString());
        // The recorder names its copies by queued calls: the window plays them before the state is built.
        QCoreApplication::sendPostedEvents(takes, QEvent::MetaCall);
    }
}

void MainWindow::gatherProjectMedia(morvellan::ProjectState& state, const QString& audioFolder,
                                    QHash<QString, QString>* relocations)
{
    QDir().mkpath(audioFolder);
    const QString project = QFileInfo(QDir::cleanPath(audioFolder)).absolutePath();
    MediaCollector media(project);
    media.audioFolder = QDir::cleanPath(audioFolder);

    static const QString kinds[] = {QString::fromLatin1(missingmedia::kAudioClip),
                                    QString::fromLatin1(missingmedia::kStepSequencerLane),
                                    QString::fromLatin1(missingmedia::kPatternSample),
                                    QString::fromLatin1(missingmedia::kAudioAssetBin)};
    missingmedia::forEachMediaPath(state, [&](QString& path, const QString& label) {
        if (std::find(std::begin(kinds), std::end(kinds), label) != std::end(kinds))
            media.collect(path);
    });

    // Instrument files travel too: a SoundFont as one file, an SFZ with its files;
    // the live project is pointed at their copies.
    MediaCollector instruments(project, relocations);
    instruments.audioFolder = media.audioFolder;
    QStringList sfz;
    forEachSoundFontPlayerPath(state, [&](QString& path) {
        if (winpath::isAbsoluteAnyPlatform(path) &&
            QFileInfo(path).suffix().compare(QLatin1String("sfz"), Qt::CaseInsensitive) == 0 &&
            !sfz.contains(winpath::clean(path)))
            sfz << winpath::clean(path);
    });
    if (!sfz.isEmpty())
        instruments.sfzFiles = readSfzInstruments(sfz);
    forEachSoundFontPlayerPath(state, [&](QString& path) { instruments.collect(path); });

    mediaNotGathered = media.failed + instruments.failed;
    if (!mediaNotGathered.isEmpty())
        blackbox::noteText(QStringLiteral("media not gathered: %1").arg(mediaNotGathered.join(QStringLiteral(", ")))
                               .toStdString());
}
