// The plug-in controller's loads, editors and rescans as the main window's
// plug-in signals reach them.

#include "ui/mainwindow/PluginController.h"

#include "plugins/router/ProjectLoads.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginScan.h"
#include "ui/mainwindow/PluginControllerHost.h"
#include "ui/mainwindow/PluginLoads.h"
#include "ui/mixer/MixerView.h"

#include <QFileInfo>

void PluginController::rescanPluginFolders()
{
    ++rescans;
    if (scanFolders)
        scanFolders();
    else
        scanVstPlugins(true);
    // The picture-taking offer comes with the plug-in manager; the mark is used up.
    askAboutPicturesAfterScan = false;
}

void PluginController::openPluginEditor(std::int32_t id, const QString& path)
{
    if (host && host->isHeadlessRender())
        return;
    // The stock sampler is shown docked and must branch off here, before the editor opener or a
    // container window is tried.
    if (host && host->isStockSampler(id)) {
        host->showDockedPluginEditor(id);
        return;
    }
    if (editorOpener)
        editorOpener(id, path);
    else
        openInContainer(id, path);
}

// A replacement loader takes over the whole job, including the mixer placement and the modified
// mark. Otherwise a non-empty uid selects an in-house plug-in, and the path then only supplies the
// strip's name and kind.
int PluginController::loadPlugin(const QString& path, int track, const QString& uid)
{
    if (pluginLoader)
        return pluginLoader(path, track, uid);
    // A negative track loads onto channel 0.
    const int channel = track < 0 ? 0 : track;
    int id = -1;
    // An exception from a load ends up as the same -1 as an ordinary failure, leaving the mixer
    // and the project untouched.
    try {
        id = !uid.isEmpty() ? engine::createInHousePlugin(uid.toUtf8().constData(), channel)
                            : loadPluginByPath(path, channel, QString());
    } catch (...) {
        id = -1;
    }
    if (id <= 0)
        return -1;
    if (MixerView* mixer = host ? host->mixerView() : nullptr) {
        const QString name = QFileInfo(path).completeBaseName();
        // Cached kind 1 becomes the strip's instrument; any other answer is placed through the
        // general route.
        if (pluginscan::cachedKind(path) == 1)
            mixer->setStripInstrument(channel, id, name, path, false);
        else
            mixer->placeLoadedPlugin(channel, name, path, id, false, -1, -1, -1);
    }
    if (host)
        host->markProjectModified();
    return id;
}
