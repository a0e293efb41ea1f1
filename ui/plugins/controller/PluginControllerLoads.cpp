// The plug-in controller's loads: the request with its crash guard, recent
// list, placeholder tab and ready-copy wait, and the instance made through the
// back end the file's suffix selects; editors and rescans.

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SlowLoads.h"
#include "plugins/router/ProjectLoads.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginScan.h"
#include "plugins/scan/Vst3Bundles.h"
#include "plugins/vst3/ReadyCopies.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/PluginScope.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/controller/PluginLoads.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginPages.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

// Turns a plug-in path into a running instance with an open editor. loadPlugin handles the
// request: it asks the crash guard, notes the recent entry, usually opens a loading tab under a
// negative placeholder id, and hands over to instantiatePlugin at once, after a short delay, or
// when a ready copy is finished. instantiatePlugin picks the back end by file suffix, announces
// the instance and gives the loading tab its real id. A placeholder has to be resolved or closed
// on each way out, since revealReadyEditors skips ids of 0 or below and the tab would stay. Slow
// out-of-process instances wait in pendingLoads.
QString inHousePluginUidForPath(const QString& path);
int loadVst3ByPath(const QString& path, int channel, const QString& classIdText);
namespace engine {
std::uint64_t processPrivateBytes();
}

// Looks the class up in the file's class listing. Callers strip the uid's first five characters
// before passing the id, and fall back to the file's base name when the result is empty.
QString vst3ClassName(const QString& path, const QString& classId)
{
    for (const pluginscan::ShellClass& c : pluginscan::shellClassesForFile(path))
        if (c.classId == classId)
            return c.name;
    return {};
}

void PluginController::rescanPluginFolders()
{
    ++rescans;
    clearModuleInfoCache();
    QElapsedTimer timer;
    timer.start();
    lastRescanTimings.insert(QStringLiteral("browserMs"), timer.restart());
    if (scanFolders)
        scanFolders();
    else
        scanVstPlugins(false);
    // restart returns the time since the previous restart and begins a new lap, so this figure
    // covers just the folder scan above.
    lastRescanTimings.insert(QStringLiteral("catalogMs"), timer.restart());
    lastRescanTimings.insert(QStringLiteral("probeQueueMs"), timer.restart());
    // Class listings, probes and pictures follow in the background; headless runs skip them.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        rescanPlugins(false);
    } else {
        queuePreviewHarvest(false);
        askAboutPicturesAfterScan = false;  // used up also when the harvest was skipped
    }
}

// Picks where the editor appears, first match wins: nothing during a headless render, the docked
// pane for the stock sampler, a floating window, then the editorOpener hook or a container tab.
// The floating branch stores the path and releases the keyboard itself because openInContainer,
// which does the same for tabs, is not reached.
void PluginController::openPluginEditor(std::int32_t id, const QString& path)
{
    if (host && host->isHeadlessRender())
        return;
    if (host && host->isStockSampler(id)) {
        host->showDockedPluginEditor(id);
        return;
    }
    if (opensFloating(id)) {
        if (!path.isEmpty())
            pluginui::editorPluginPaths()[id] = path;
        if (host)
            host->releaseKeyboardFromSample();
        QString title = pluginui::instanceDisplayName(id);
        if (title.isEmpty())
            title = QFileInfo(path).completeBaseName();
        openFloatingEditor(id, title);
        activeSignature.clear();
        emit pluginsButtonStateChanged();
        return;
    }
    if (editorOpener)
        editorOpener(id, path);
    else
        openInContainer(id, path);
}

void PluginController::loadPlugin(const QString& path, int trackIndex, const QString& uid)
{
    // The hook replaces the whole request, crash guard and recent list included.
    if (pluginLoader) {
        pluginLoader(path, trackIndex, uid);
        return;
    }
    // A path may carry a uid after a line feed: "a.vst3\nX" becomes path "a.vst3" with uid "X",
    // overriding the uid argument. The left part has no line feed, so this recurses once.
    if (const qsizetype lf = path.indexOf(QLatin1Char('\n')); lf >= 0) {
        loadPlugin(path.left(lf), trackIndex, path.mid(lf + 1));
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    blackbox::note("load plugin %s%s%s (track %d)", fileName.toUtf8().constData(), uid.isEmpty() ? "" : " uid ",
                   uid.toUtf8().constData(), trackIndex + 1);
    autoExpandUntilMs = now() + 20000;
    QWidget* parent = host ? host->hostWidget() : nullptr;
    // Asked before the recent list is touched, so a refused plug-in is not remembered.
    if (!crashGuardAllowsAdd(parent, path, uid, QString()))
        return;
    offerStabilityAdvisory(parent, path);
    rememberRecentPlugin(recentPluginKey(path, uid));
    const QString suffix = QFileInfo(path).suffix().toLower();
    // In-house plug-ins load without a loading tab. A host that is missing or not ready also goes
    // straight on, because instantiatePlugin reports that state. The final 0 means no placeholder.
    if (suffix == QLatin1String("mvp") || !host || !host->readyForPlugins()) {
        instantiatePlugin(path, trackIndex, uid, 0);
        return;
    }
    const QByteArray utf8 = path.toUtf8();
    // A ready copy serves only a plain VST3 load: no class uid, and not set to run in a separate
    // process. instantiatePlugin applies the same conditions.
    const bool readyCopyFits = uid.isEmpty() && suffix == QLatin1String("vst3") && isolatedHostModeFor(path) != 1;
    if (readyCopyFits && vst3host::readyCopyState(utf8.constData()) == 2) {
        blackbox::note("load plugin: ready copy");
        instantiatePlugin(path, trackIndex, uid, 0);
        return;
    }
    QString name = isVst3ClassUid(uid) ? vst3ClassName(path, uid.mid(5)) : QString();
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    const int placeholder = openLoadingPlaceholder(path, trackIndex, name);
    // 0 says that no tab could be opened; real placeholder ids are negative.
    if (placeholder == 0) {
        instantiatePlugin(path, trackIndex, uid, 0);
        return;
    }
    if (readyCopyFits && vst3host::readyCopyState(utf8.constData()) == 1) {
        blackbox::note("load plugin: waiting for the ready copy being built");
        if (PluginContainerWindow* window = containerWindowFor(placeholder)) {
            const QSettings settings;
            // The expected wait comes from the saved settings, then from the slow-load record. If
            // both give nothing it stays at 0, and the page gets no estimate.
            qint64 expected =
                pluginSetting(settings.value(QStringLiteral("plugins/slowLoadMs")).toMap(), path).toLongLong();
            if (expected < 1) {
                const auto entry = readycopy::findSlowLoadEntry(path);
                expected = entry ? entry->loadMs : 0;
            }
            const qint64 age = vst3host::readyCopyBuildAgeMs(utf8.constData());
            const int index = window->indexOfPlugin(placeholder);
            // The tab may be gone or hold another kind of page, so both the index and the cast are
            // checked.
            auto* page = index >= 0 ? dynamic_cast<PluginLoadingPage*>(window->tabList()[index].page) : nullptr;
            if (expected > 0 && age >= 0 && page) {
                page->expectedWait = expected;
                // Backdates the start by the time the build has already run: with an expected wait
                // of 10000 ms and an age of 4000 ms, the page begins with 4000 ms elapsed.
                if (age > 0)
                    page->waitStart = QDateTime::currentMSecsSinceEpoch() - age;
                page->update();
            }
        }
        auto* poll = new QTimer(this);
        // Shared ownership keeps the clock alive in the timer's lambda after this function
        // returns.
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        poll->setInterval(30);
        connect(poll, &QTimer::timeout, this, [this, poll, started, path, trackIndex, uid, placeholder] {
            // Polling ends when the copy is no longer being built, whether or not it came out
            // usable, or after 120 seconds. The load goes ahead in each case.
            if (vst3host::readyCopyState(path.toUtf8().constData()) == 1 && started->elapsed() < 120000)
                return;
            // Stopped before the load starts, so a tick that arrives during it cannot load the
            // plug-in a second time.
            poll->stop();
            poll->deleteLater();
            instantiatePlugin(path, trackIndex, uid, placeholder);
        });
        poll->start();
        return;
    }
    // The 240 ms give the event loop time to paint the loading tab before the load occupies this
    // thread.
    QTimer::singleShot(240, this, [this, path, trackIndex, uid, placeholder] {
        instantiatePlugin(path, trackIndex, uid, placeholder);
    });
}

int PluginController::openLoadingPlaceholder(const QString& path, int trackIndex, const QString& name)
{
    if (!host)
        return 0;
    PluginContainerWindow* window = containerWindowForTrack(trackIndex);
    if (!window)
        return 0;
    QString title = name;
    if (title.isEmpty())
        title = QFileInfo(path).completeBaseName();
    if (title.isEmpty())
        title = QStringLiteral("Plugin");
    // Counting down keeps placeholder ids negative and distinct, apart from the ids of loaded
    // instances, which are 0 or above.
    const int id = --nextPlaceholderId;
    window->addTab(id, title, false, nullptr, true);
    window->show();
    window->raise();
    window->activateWindow();
    window->update();
    const int index = window->indexOfPlugin(id);
    if (index >= 0 && window->tabList()[index].page)
        window->tabList()[index].page->update();
    return id;
}

// Hands the loading tab over to the new instance, or closes it when pluginId is not positive or
// the window refuses the change. A placeholderId of 0 or above means there was no loading tab, and
// nothing happens.
void PluginController::resolveLoadingPlaceholder(int placeholderId, std::int32_t pluginId, const QString& name)
{
    if (placeholderId >= 0)
        return;
    PluginContainerWindow* window = containerWindowFor(placeholderId);
    if (!window)
        return;
    // Once the tab has a positive id, revealReadyEditors no longer passes over it.
    if (pluginId > 0 && window->reassignPluginId(placeholderId, pluginId, name)) {
        const QString given = pluginui::instanceNames().value(pluginId);
        if (!given.isEmpty())
            window->setTabCustomName(pluginId, given);
        emit pluginsButtonStateChanged();
        return;
    }
    window->closeTabForPlugin(placeholderId);
}

// Makes the instance on this thread and reports the result. A back end returns an id of 0 or above
// for success and a negative code for failure; the path is added to or removed from
// failedPluginPaths to match. The suffixes mvp and clap have branches of their own, and anything
// other than vst3 after them is loaded as VST2.
void PluginController::instantiatePlugin(const QString& path, int trackIndex, const QString& uid, int placeholderId)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString fileName = info.fileName();
    // The scope closes on every return below.
    blackbox::PluginScope scope(QStringLiteral("load"), path, uid, QString(), base);
    auto dropPlaceholder = [this, placeholderId] {
        if (placeholderId < 0)
            if (PluginContainerWindow* w = containerWindowFor(placeholderId))
                w->closeTabForPlugin(placeholderId);
    };
    if (path.isEmpty() || !host || !host->readyForPlugins()) {
        emit statusMessage(QStringLiteral("Status: Engine not ready for plugin host"));
        dropPlaceholder();
        return;
    }
    const QString suffix = info.suffix().toLower();
    // Back ends need a real track, so -1 is passed on as 0; place stays false and no placement is
    // announced for it.
    const int track = trackIndex < 0 ? 0 : trackIndex;
    const bool place = trackIndex >= 0;
    auto displayName = [&](std::int32_t id, const QString& fallback) {
        const QString shown = pluginui::instanceDisplayName(id);
        return shown.isEmpty() ? fallback : shown;
    };
    auto backEnd = [&](auto call) -> std::int32_t {
        if (backEndLoader)
            return backEndLoader(path, track, uid);
        // An exception from the back end becomes -1, so it ends in the ordinary failure branch and
        // the placeholder is still cleaned up.
        try {
            return call();
        } catch (...) {
            return -1;
        }
    };

    if (suffix == QLatin1String("mvp")) {
        const QString stockUid = uid.isEmpty() ? inHousePluginUidForPath(path) : uid;
        if (stockUid.isEmpty()) {
            emit statusMessage(QStringLiteral("Stock plugin unavailable: %1").arg(fileName));
            dropPlaceholder();
            return;
        }
        const std::int32_t id = backEnd([&] { return engine::createInHousePlugin(stockUid.toUtf8().constData(), track); });
        if (id < 0) {
            failedPluginPaths.insert(path);
            emit statusMessage(QStringLiteral("Stock plugin failed to load: %1").arg(stockUid));
            dropPlaceholder();
            return;
        }
        failedPluginPaths.remove(path);
        const QString name = displayName(id, base);
        if (place)
            announcePlacement(id, track, name, path);
        emit instrumentInstantiated(id, path);
        // The tab is closed, not reassigned, because openPluginEditor decides itself whether an
        // in-house editor is docked, floating or tabbed.
        dropPlaceholder();
        openPluginEditor(id, path);
        host->notePluginAdded(id);
        refreshActivePluginsAccordion();
        return;
    }

    if (suffix == QLatin1String("clap")) {
        const std::int32_t id = backEnd([&] { return loadClapByPath(path, uid, track); });
        if (id >= 0) {
            failedPluginPaths.remove(path);
            const QString name = displayName(id, base);
            if (place)
                announcePlacement(id, track, name, path);
            emit instrumentInstantiated(id, path);
            // Has to come before openPluginEditor: with the real id in place, openInContainer
            // finds this tab instead of adding a second one.
            resolveLoadingPlaceholder(placeholderId, id, name);
            openPluginEditor(id, path);
            host->notePluginAdded(id);
            refreshActivePluginsAccordion();
            return;
        }
        failedPluginPaths.insert(path);
        // -9 stands for a crash caught during the load. showCaughtLoadCrash receives the
        // placeholder, so the tab is not closed here.
        if (id == -9) {
            showCaughtLoadCrash(path, placeholderId, trackIndex);
            return;
        }
        emit statusMessage(QStringLiteral("CLAP plugin failed to load: %1").arg(fileName));
        resolveLoadingPlaceholder(placeholderId, -1, QString());
        return;
    }

    const bool vst3 = suffix == QLatin1String("vst3");
    const bool classUid = isVst3ClassUid(uid);
    const bool isolated = isolatedHostModeFor(path) == 1;
    const bool readyCopy =
        vst3 && uid.isEmpty() && !isolated && vst3host::readyCopyState(path.toUtf8().constData()) == 2;
    // No overlay for a ready copy.
    if (!readyCopy)
        emit loadingOverlayRequested(QStringLiteral("Loading %1...").arg(fileName));
    QElapsedTimer elapsed;
    elapsed.start();
    const std::uint64_t bytesBefore = engine::processPrivateBytes();
    const std::int32_t id = backEnd([&] {
        return vst3 ? loadVst3ByPath(path, track, classUid ? uid : QString()) : loadVst2ByPath(path, track);
    });
    if (id >= 0) {
        if (classUid)
            vst3ClassIds.insert(id, uid.mid(5));
        // Slow loads are recorded only for plain in-process VST3 loads, the kind a ready copy can
        // serve.
        if (vst3 && !isolated && !classUid && id < 100000) {
            const std::uint64_t bytesAfter = engine::processPrivateBytes();
            // Memory may shrink during a load, and the unsigned subtraction would then wrap to a
            // huge number: 300 before and 280 after is recorded as 0.
            readycopy::recordSlowLoad(path, elapsed.elapsed(),
                                      bytesAfter > bytesBefore ? std::int64_t(bytesAfter - bytesBefore) : 0);
        }
        noteInterfaceAdvisory(path);
        failedPluginPaths.remove(path);
        QString name = classUid ? vst3ClassName(path, uid.mid(5)) : QString();
        if (name.isEmpty())
            name = base;
        if (place)
            announcePlacement(id, track, name, path);
        const bool up = instanceReady ? instanceReady(id) : engine::pluginExists(id);
        // An out-of-process instance can have an id before its process is up. It then waits in
        // pendingLoads for up to 40000 ms; the instantiated signal, the editor and the undo entry
        // are left out here, while its tab already gets the real id.
        if (!engine::isOutOfProcessPlugin(id) || up) {
            emit loadingOverlayDismissed();
            emit instrumentInstantiated(id, path);
            resolveLoadingPlaceholder(placeholderId, id, name);
            openPluginEditor(id, path);
            host->notePluginAdded(id);
        } else {
            pendingLoads.insert(id, {path, now() + 40000});
            emit statusMessage(QStringLiteral("Loading %1...").arg(fileName));
            resolveLoadingPlaceholder(placeholderId, id, name);
        }
        refreshActivePluginsAccordion();
        return;
    }
    emit loadingOverlayDismissed();
    failedPluginPaths.insert(path);
    if (vst3 && id == -9) {
        showCaughtLoadCrash(path, placeholderId, trackIndex);
        return;
    }
    // -8 means that another plug-in is still being set up, so the message asks for a retry instead
    // of reporting a broken plug-in.
    if (vst3 && id == -8)
        emit statusMessage(
            QStringLiteral("Another plugin is still being set up; try adding %1 again in a moment").arg(fileName));
    else
        emit statusMessage(QStringLiteral("Plugin failed to load: %1").arg(fileName));
    dropPlaceholder();
}
