// The plug-in controller's editor windows: one per track and a global one,
// tabs opened for instances, native editors attached to their surfaces.

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/tuning/Tuning.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/EditorRouting.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/plugins/controller/AutoEditorMenus.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/controller/PluginInfoCard.h"
#include "ui/shared/PluginPictures.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/StockPluginEditorHost.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>


// Shows plug-in editors as tabs in container windows: one window per track, made on first use, and
// a global one for negative tracks. openInContainer picks the window and adds the tab; a native
// page is then handed to attachNativeEditor on a later event-loop turn, while an instance that
// cannot attach yet gets a loading tab that revealReadyEditors swaps for a real page.
// openNativeEditors holds the ids whose native editor was really shown, and the closing paths
// consult it before hiding one. A new window has to go through wirePluginContainer, which connects
// its menus, engine settings and tab-close cleanup.
void fillAssignToTrackMenu(PluginController* controller, QMenu* menu, std::int32_t pluginId)
{
    // Loading placeholders carry negative ids, so their tabs get no track menu.
    if (!menu || pluginId < 1 || !controller || !controller->host || !controller->mixer())
        return;
    PluginControllerHost* host = controller->host;
    int current = -1;
    QString role;
    int track = -1;
    // A slot with a negative track leaves current at -1, which ticks the global entry below.
    if (controller->mixer()->findPluginSlot(pluginId, &role, &track, nullptr, nullptr) && track >= 0)
        current = track;
    QPointer<PluginController> weak(controller);
    auto choose = [weak, pluginId](int target) {
        if (!weak)
            return;
        // The host's undoable assignment is tried first; the direct one is the fallback when there
        // is no host or the host declines.
        if (!weak->host || !weak->host->assignPluginToTrack(pluginId, target))
            weak->assignInstanceToTrack(pluginId, target);
    };
    QAction* global = menu->addAction(QStringLiteral("Not on a track (global)"));
    global->setCheckable(true);
    global->setChecked(current < 0);
    QObject::connect(global, &QAction::triggered, controller, [choose] { choose(-1); });
    menu->addSeparator();
    for (int i = 0; i < host->trackCount(); ++i) {
        // Skipped rows keep their numbers: if row 1 takes no plug-ins, the menu shows 1 and then
        // 3, and choose still receives the true row index.
        if (!host->canTakeInstrument(i))
            continue;
        const QString name = host->trackName(i);
        QAction* item = menu->addAction(name.isEmpty() ? QStringLiteral("Track %1").arg(i + 1)
                                                       : QStringLiteral("%1  -  %2").arg(i + 1).arg(name));
        item->setCheckable(true);
        item->setChecked(i == current);
        QObject::connect(item, &QAction::triggered, controller, [choose, i] { choose(i); });
    }
}

// Builds a fresh list with the global window first and leaves out null entries, so callers can
// dereference each result and are not iterating over the member map itself.
QList<PluginContainerWindow*> PluginController::containerWindows() const
{
    QList<PluginContainerWindow*> windows;
    if (m_globalWindow)
        windows.append(m_globalWindow.data());
    for (const auto& w : m_trackWindows)
        if (w)
            windows.append(w.data());
    return windows;
}

// Searches by tab rather than by track, so an instance is found wherever its tab sits, and a
// negative placeholder id works as well. Null means that no window has a tab for the id.
PluginContainerWindow* PluginController::containerWindowFor(std::int32_t id) const
{
    for (PluginContainerWindow* w : containerWindows())
        if (w->indexOfPlugin(id) >= 0)
            return w;
    return nullptr;
}

// Returns the existing window or makes, titles and wires a new one. Any negative track means the
// global window, so both -1 (no channel) and -1000 (the master) end up there.
PluginContainerWindow* PluginController::containerWindowForTrack(int track)
{
    if (track < 0) {
        if (!m_globalWindow) {
            m_globalWindow = new PluginContainerWindow(host ? host->hostWidget() : nullptr);
            m_globalWindow->scopeKind = 0;
            m_globalWindow->trackIndex = -1;
            m_globalWindow->updateTitle();
            wirePluginContainer(m_globalWindow);
        }
        return m_globalWindow;
    }
    if (auto w = m_trackWindows.value(track))
        return w;
    auto* w = new PluginContainerWindow(host ? host->hostWidget() : nullptr);
    w->scopeKind = 1;
    w->trackIndex = track;
    w->updateTitle();
    if (host) {
        const QString name = host->trackName(track);
        // The test is for null, not empty: a null name keeps the title set above, while an empty
        // non-null name is still stored.
        if (!name.isNull()) {
            w->trackName = name;
            w->updateTitle();
        }
    }
    wirePluginContainer(w);
    m_trackWindows.insert(track, w);
    return w;
}

// Replaces loading tabs whose instance is ready or whose deadline has passed. At most one tab per
// window is handled in a call, so three ready tabs in one window need three passes.
void PluginController::revealReadyEditors()
{
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    for (PluginContainerWindow* w : containerWindows()) {
        const QList<PluginContainerWindow::TabEntry>& tabs = w->tabList();
        for (int i = 0; i < tabs.size(); ++i) {
            const PluginContainerWindow::TabEntry& t = tabs[i];
            // Ids of 0 or below belong to loads that have no instance yet; instantiatePlugin
            // settles those tabs.
            if (!t.loading || t.pluginId <= 0)
                continue;
            const std::int32_t id = t.pluginId;
            // A faulted instance counts as ready, so its tab leaves the loading state and
            // attachNativeEditor can report the fault. The instanceReady hook, when set, replaces
            // the whole test.
            const bool ready = instanceReady ? instanceReady(id) : editorCanAttach(id) && (faulted(id) || engine::pluginExists(id));
            // Past the deadline the page is swapped even though the instance is not ready;
            // otherwise the tab would go on loading, and the message about a plug-in that did not
            // finish starting would not be reached.
            if (!ready && nowMs < t.loadDeadline)
                continue;
            // Copied because t refers into the window's tab list, which replacePage changes before
            // the title is used again.
            const QString title = t.title;
            if (engine::isInHousePluginId(id)) {
                auto* stock = new StockPluginEditorHost(id, title, nullptr, false);
                connectParameterAutomationMenu(*stock, host);
                w->replacePage(i, stock);
            } else {
                auto* surface = new NativePluginSurface(nullptr);
                w->replacePage(i, surface);
                const std::uintptr_t parent = surface->nativeWindow();
                QPointer<QWidget> guarded(surface);
                // Attaching waits for the next event-loop turn. The page may be closed by then,
                // hence the guarded pointer, which attachNativeEditor checks again.
                QTimer::singleShot(0, this, [this, id, parent, guarded, title] {
                    attachNativeEditor(id, parent, guarded, title);
                });
            }
            break; // the tab list changed; the next tick looks again
        }
    }
}

// Touches only a window that already exists; a window made later reads its name from the host in
// containerWindowForTrack.
void PluginController::renameTrackWindows(int track, const QString& name)
{
    if (auto w = m_trackWindows.value(track)) {
        w->trackName = name;
        w->updateTitle();
    }
}

// Gives the window its callbacks. The window stays free of engine calls this way: getters read the
// engine directly, and the setters for tuning, bend range and MPE also emit projectDirty so that
// the change counts as unsaved.
void PluginController::wirePluginContainer(PluginContainerWindow* window)
{
    if (!window)
        return;
    window->trackMenuFiller = [this](int id, QMenu* menu) { fillAssignToTrackMenu(this, menu, id); };
    window->setPitchCallbacks(
        [](int id, int& cents, int& range) {
            // False tells the window that there are no pitch values for this tab, as with a
            // placeholder that has no instance.
            if (id <= 0)
                return false;
            cents = engine::pluginTuneCents(id);
            range = engine::pluginBendRange(id);
            return true;
        },
        [this](int id, int cents) {
            engine::setPluginTuneCents(id, cents);
            emit pluginTransposeChanged(id);
            emit projectDirty();
        },
        [this](int id, int semitones) {
            engine::setPluginBendRange(id, semitones);
            emit projectDirty();
        });
    window->setMpeCallbacks(
        [](int id, bool& on, int& range) {
            // The range starts at 48 and keeps that value if the engine does not write one. For id
            // -3 the engine is not asked at all: on is false, range is 48 and the result is false.
            std::int32_t r = 48;
            on = id > 0 && engine::pluginMpe(id, &r);
            range = r;
            return id > 0;
        },
        [this](int id, bool on, int range) {
            engine::setPluginMpe(id, on, range);
            emit projectDirty();
        });
    // The separate-process choice is stored by module path, not by instance, so instances loaded
    // from the same file share it.
    window->separateProcessQuery = [this](int id) { return isolatedHostModeFor(modulePath(id)) == 1; };
    window->separateProcessToggled = [this](int id, bool on) {
        const QString path = modulePath(id);
        if (!path.isEmpty())
            readycopy::setIsolatedHost(path, on);
    };
    QPointer<QWidget> anchor(window);
    QPointer<PluginController> self(this);
    // The window calls this once per menu section: section 0 takes the host's routing entries,
    // section 1 the info and remove entries, and other sections get nothing.
    window->pluginMenuFiller = [this, self, anchor](int id, QMenu* menu, int section) {
        if (id > 0 && menu && section == 0 && host)
            host->attachPluginRoutingMenu(menu, id);
        if (id <= 0 || !menu || section != 1)
            return;
        menu->addAction(QStringLiteral("Plug-in Info..."), this, [self, id, anchor] {
            if (self)
                showPluginInfoCard(self.data(), id, anchor.data());
        });
        QAction* remove = menu->addAction(QStringLiteral("Remove Plug-in"));
        remove->setToolTip(QStringLiteral("Takes it out of the project (undoable)"));
        connect(remove, &QAction::triggered, this, [self, id] {
            // Removal is put off until the menu's own signal handling has returned, because taking
            // the plug-in out can also take away the tab the menu was opened from.
            QTimer::singleShot(0, self.data(), [self, id] {
                if (!self)
                    return;
                // Unloading directly is the fallback when there is no host or it cannot take the
                // undoable edit.
                if (!self->host || !self->host->removePluginWithUndo(id))
                    self->unloadPlugin(id);
            });
        });
    };
    window->automationMenuFiller = [this](int id, QMenu* menu) {
        if (host)
            host->attachPluginAutomationMenu(menu, id);
    };
    window->scaleChanged = [](int id, double scale) { pluginui::saveEditorScale(id, scale); };
    // Tabs can hold editors of different sizes and instances with different tuning, so the window
    // is refitted and its pitch box refreshed at each switch.
    window->currentPluginChanged = [this, window](int id) {
        fitEditorWindow(id);
        window->updatePitchBox();
    };
    wireEditorStretching(window);
    window->ownCornerOnlyFound = [](int id) { pluginui::markOwnCornerOnly(id); };
    window->pictureOnlyFound = [](int id) { pluginui::markPictureOnly(id); };
    window->tabRenamed = [this](int, const QString&) { emit projectDirty(); };
    window->tabClosed = [this](int id) {
        // An in-house editor's host tells its plug-in when the page goes.
        if (openNativeEditors.remove(id))
            engine::hidePluginEditor(id);
        pluginui::freshlyAttachedEditors().remove(id);
        if (host)
            host->pluginEditorClosed(id);
        emit pluginsButtonStateChanged();
    };
}

// Opens the instance's tab, or brings forward the window that already has one. For an existing tab
// no editor is made, no attach is scheduled and no "Opened" message is sent. New tabs take one of
// three routes: in-house editor, native surface, or a loading page when editorCanAttach says no.
void PluginController::openInContainer(std::int32_t id, const QString& path)
{
    if (!path.isEmpty())
        pluginui::editorPluginPaths()[id] = path;
    if (host)
        host->releaseKeyboardFromSample();
    PluginContainerWindow* window = containerWindowFor(id);
    if (!window) {
        int track = -1;
        if (id > 0 && host) {
            // The host's channel comes first; a negative answer, the master's -1000 included, is
            // put to the mixer view. If that is negative too, the tab goes to the global window.
            track = host->mixerChannelOfPlugin(id);
            if (track < 0)
                if (MixerView* mixer = host->mixerView())
                    track = mixer->resolveTrackForPlugin(id);
        }
        window = containerWindowForTrack(track);
    }
    // The title falls back from the instance's display name to the file's base name and then to
    // the id, for example "Plugin 7" for an instance without name or path.
    QString title = pluginui::instanceDisplayName(id);
    if (title.isEmpty())
        title = QFileInfo(path).completeBaseName();
    if (title.isEmpty())
        title = QStringLiteral("Plugin %1").arg(id);
    const bool inHouse = engine::isInHousePluginId(id);
    const bool existing = window->indexOfPlugin(id) >= 0;
    if (!existing && !inHouse && id > 0 && !editorCanAttach(id)) {
        // Its host has not made it yet, or its state still waits: a loading tab the periodic pass attaches.
        window->addTab(id, title, false, nullptr, true);
        window->show();
        window->raise();
        window->activateWindow();
        if (const QString name = pluginui::givenInstanceName(id); !name.isEmpty())
            window->setTabCustomName(id, name);
        emit statusMessage(QStringLiteral("Opened %1's window").arg(title));
        emit pluginsButtonStateChanged();
        // Leaving here keeps a loading page out of the native route below, which casts the page to
        // NativePluginSurface.
        return;
    }
    QWidget* editor = nullptr;
    if (inHouse && !existing) {
        auto* stock = new StockPluginEditorHost(id, title, nullptr, false); // says so when there is no editor
        connectParameterAutomationMenu(*stock, host);
        editor = stock;
    }
    QWidget* page = window->addTab(id, title, inHouse, editor, false);
    // The in-house host widget exists even when the plug-in has no editor, so a picture is
    // scheduled only when there is one inside.
    if (editor && page && static_cast<StockPluginEditorHost*>(editor)->editor())
        captureEditorPictureLater(editor, title);
    // The remembered size is applied before the native editor attaches, and only if this tab is
    // the active one, since the size belongs to the whole window. Lifting the minimum and maximum
    // first keeps earlier limits from clamping it.
    if (!existing && !inHouse && page && window->activePluginId() == id) {
        const QSize remembered = pluginui::rememberedEditorSize(id);
        if (remembered.isValid() && !remembered.isEmpty()) {
            window->setMinimumSize(0, 0);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            window->fixContentSize(remembered);
        }
    }
    if (!existing && !inHouse && page) {
        // The cast relies on addTab making a NativePluginSurface when it gets no editor for a tab
        // that is neither in-house nor loading.
        const std::uintptr_t parent = static_cast<NativePluginSurface*>(page)->nativeWindow();
        QPointer<QWidget> surface(page);
        QTimer::singleShot(0, this, [this, id, parent, surface, title] { attachNativeEditor(id, parent, surface, title); });
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (const QString name = pluginui::givenInstanceName(id); !name.isEmpty())
        window->setTabCustomName(id, name);
    if (!existing)
        emit statusMessage(QStringLiteral("Opened %1's window").arg(title));
    emit pluginsButtonStateChanged();
}

// Runs one event-loop turn after the page was made, so it first checks that the tab still exists.
// It then asks the plug-in to open inside the surface; when that fails, it shows a page or message
// giving the reason. The name is used only in the messages.
void PluginController::attachNativeEditor(std::int32_t id, std::uintptr_t parentWindow, QPointer<QWidget> surface,
                                          const QString& name)
{
    PluginContainerWindow* window = containerWindowFor(id);
    if (!window || !surface)
        return;
    const int index = window->indexOfPlugin(id);
    // The id may have a different page by now; attaching to the old surface would put the editor
    // in a widget the tab no longer shows.
    if (index < 0 || window->tabList()[index].page != surface.data())
        return;
    // Editors are X11 windows: without an X11 parent the plug-in is never asked to open one.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        parentWindow = 0;
    if (parentWindow != 0 && engine::showPluginEditor(id, parentWindow)) {
        window->noteEditorAttached(surface);
        // Recorded only after the editor was shown, since the closing paths hide whatever is in
        // this set.
        openNativeEditors.insert(id);
        pluginui::freshlyAttachedEditors().insert(id);
        // The window takes the size the editor asks for.
        fitEditorWindow(id);
        return;
    }
    if (engine::pluginFaulted(id)) {
        emit statusMessage(QStringLiteral("Plugin loaded (id %1) but editor unavailable").arg(id));
        return;
    }
    // An out-of-process instance that still does not exist gets here when its loading deadline ran
    // out. Other failures, including a parent set to 0 above, are shown as a plug-in without a
    // window.
    const bool notStarted = engine::isOutOfProcessPlugin(id) && !engine::pluginExists(id);
    if (window->showWithoutEditor(id, notStarted ? PluginNoEditorPage::NotStarted : PluginNoEditorPage::NoWindow))
        fitEditorWindow(id);
    const QString shown = name.isEmpty() ? QStringLiteral("This plug-in") : name;
    emit statusMessage(notStarted ? QStringLiteral("%1 did not finish starting").arg(shown)
                                  : QStringLiteral("%1 has no window of its own").arg(shown));
}

void PluginController::forgetPluginEditor(std::int32_t id)
{
    if (PluginContainerWindow* w = containerWindowFor(id))
        w->closeTabForPlugin(id);
    // Covers an editor still recorded after the tab was closed. If the tabClosed callback has
    // already taken the id out, remove returns false and the editor is not hidden twice.
    if (openNativeEditors.remove(id))
        engine::hidePluginEditor(id);
    // A later instance may get the same id; it must not inherit this one's file.
    pluginui::editorPluginPaths().remove(id);
    pluginui::freshlyAttachedEditors().remove(id);
}
