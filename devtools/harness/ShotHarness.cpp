#include "devtools/harness/ShotHarness.h"

#include "devtools/harness/PictureHarvest.h"
#include "devtools/harness/ProjectRender.h"
#include "engine/devices/AudioDevices.h"
#include "engine/transport/TransportState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/settings/SettingsDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>

namespace {

constexpr double kDefaultRenderSeconds = 4.0;

/** Waits that many milliseconds while the event loop keeps running. */
void waitPumping(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/** The folder after `option` on the command line; empty when it is not there. */
QString optionFolder(const QString& option)
{
    const QStringList args = QCoreApplication::arguments();
    const int at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

/** Opens the audio device of the settings when no stream runs: the runner's window starts
    none, and the play check listens to the live master output. True when this opened it. */
bool startLiveAudio()
{
    if (engine::transportState().streamRunning.load())
        return false;
    const QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    audiodev::setOutputDeviceName(settings.value(QStringLiteral("audio/deviceName")).toString().toUtf8().constData());
    const std::string result = audiodev::startEngine();
    std::fprintf(stderr, "bench-scroll: audio for the play check: %s\n", result.c_str());
    return engine::transportState().streamRunning.load();
}

bool writeReport(const QString& path, const QJsonObject& report)
{
    if (path.isEmpty())
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace

void runShotHarness(MainWindow* window, const QString& project, const QString& jsonReport, double seconds)
{
    if (!window) {
        QCoreApplication::exit(1);
        return;
    }
    // Harness mode: questions and reports become notes.
    window->headless = true;
    QJsonObject report{ { QStringLiteral("project"), project } };
    int code = 0;
    // Before the render, which otherwise leaves the engine rendering without a device.
    const QString playFolder = optionFolder(QStringLiteral("--stretch-play-check"));
    const bool liveAudio = !playFolder.isEmpty() && startLiveAudio();
    window->loadProjectFromFile(project);
    if (window->currentProjectPath != project) {
        std::fprintf(stderr, "bench-scroll: could not open %s\n", qPrintable(project));
        report.insert(QStringLiteral("error"), QStringLiteral("could not open the project"));
        code = 1;
    } else {
        const harness::RenderResult r = harness::renderProject(
            *window, seconds > 0.0 ? seconds : kDefaultRenderSeconds, window->devicelessRate, stdout);
        QJsonObject channels;
        for (auto it = r.channelPeaks.cbegin(); it != r.channelPeaks.cend(); ++it)
            channels.insert(QString::number(it.key()), double(it.value()));
        QJsonObject render{ { QStringLiteral("ok"), r.ok },
                            { QStringLiteral("sampleRate"), r.sampleRate },
                            { QStringLiteral("frames"), double(r.frames) },
                            { QStringLiteral("peak"), double(r.peak) },
                            { QStringLiteral("clips"), r.clipsPublished },
                            { QStringLiteral("channelPeaks"), channels } };
        if (!r.ok) {
            render.insert(QStringLiteral("error"), r.error);
            code = 1;
        }
        report.insert(QStringLiteral("render"), render);
    }
    // With both picture folders set, every catalogued plug-in is pictured and the run waits for it.
    if (harness::pictureHarvestWanted())
        if (PluginController* controller = window->pluginController())
            report.insert(QStringLiteral("previewHarvest"),
                          harness::pictureHarvestReport(harness::runPictureHarvest(*controller)));
    // The stretch check drives the plug-ins of MORVELLAN_STRETCH_PLUGINS through stretching.
    const QString stretchFolder = optionFolder(QStringLiteral("--stretch-check"));
    if (!stretchFolder.isEmpty())
        if (PluginController* controller = window->pluginController())
            report.insert(QStringLiteral("stretchCheck"),
                          controller->runStretchCheck(
                              stretchFolder,
                              qEnvironmentVariable("MORVELLAN_STRETCH_PLUGINS").split(QLatin1Char(';'), Qt::SkipEmptyParts),
                              waitPumping));
    if (!playFolder.isEmpty())
        if (PluginController* controller = window->pluginController()) {
            report.insert(QStringLiteral("stretchPlayCheck"),
                          controller->runStretchPlayCheck(
                              playFolder,
                              qEnvironmentVariable("MORVELLAN_STRETCH_PLUGINS").split(QLatin1Char(';'), Qt::SkipEmptyParts),
                              waitPumping));
            if (liveAudio)
                audiodev::stopEngine();
        }
    // The theme editor's self-check, on a settings dialog of the window that is never shown.
    const QString editorFolder = optionFolder(QStringLiteral("--theme-editor-check"));
    if (!editorFolder.isEmpty()) {
        auto* dialog = new SettingsDialog(window);
        report.insert(QStringLiteral("themeEditorCheck"), dialog->runThemeEditorCheck(editorFolder));
        delete dialog;
    }
    report.insert(QStringLiteral("notes"), QJsonArray::fromStringList(window->harnessNotes));
    if (!writeReport(jsonReport, report)) {
        std::fprintf(stderr, "bench-scroll: could not write %s\n", qPrintable(jsonReport));
        code = 1;
    }
    QCoreApplication::exit(code);
}
