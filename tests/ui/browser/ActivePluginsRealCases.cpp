// The plug-ins tab of the main window with real instances: two VST3 ZamComps,
// the VST2 ZamComp, Kars and the in-house dynamic equaliser load through the
// controller and the list groups them; the sidebar is pictured.

// The back ends' headers name members "slots": before any Qt header.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/browser/ActivePluginWidgets.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginsTab.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/theme/UiPrefs.h"
#include "support/PluginBackendsShutdown.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTest>
#include <QUndoStack>

using namespace morvellan::plugins;

// The five files load one after another, then the list is polled until it settles, pictured, and
// emptied again. Later checks find an instance by its position in the file list, so that order is
// part of the test.
TEST(ActiveListReal, InstalledInstancesGroupInTheSidebar)
{
    const QString dynEq = QCoreApplication::applicationDirPath() + QStringLiteral("/Morvellan Plugins/MorvellanDynamicEq.mvp");
    // The same VST3 path stands here twice so that two instances can share a group. By index, 0
    // and 1 are that pair, 2 the VST2 build, 3 Kars and 4 the in-house one.
    const QStringList files {QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), QStringLiteral("/usr/lib/vst3/ZamComp.vst3"),
                             QStringLiteral("/usr/lib/vst/ZamComp-vst.so"), QStringLiteral("/usr/lib/vst/Kars-vst.so"), dynEq};
    // The skip returns from the test at once, so it comes before the environment is changed and
    // the back ends are registered; nothing needs undoing.
    for (const QString& f : files)
        if (!QFileInfo::exists(f))
            GTEST_SKIP() << f.toStdString() << " missing";
    ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3;/usr/lib/vst", 1);
    // The engine, the CLAP host and the in-house host each take the rate separately, and all are
    // set before the first instance exists.
    engine::setSampleRate(48000);
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
    {
        // The window lives in an inner block so that it is destroyed before the back ends are shut
        // down below.
        MainWindow w;
        PluginController* c = w.pluginController();
        c->editorOpener = [](std::int32_t, const QString&) {};
        PluginsTab* tab = c->pluginsTab;
        ASSERT_NE(tab, nullptr) << "the right sidebar builds the tab";
        auto* page = w.findChild<QWidget*>(QStringLiteral("PluginsTab"));
        ASSERT_NE(page, nullptr);
        // The spy must exist before the first load, or a signal emitted within the call would be
        // missed.
        QSignalSpy made(c, &PluginController::instrumentInstantiated);
        for (const QString& f : files) {
            const int before = int(made.size());
            c->loadPlugin(f, -1, f == dynEq ? QStringLiteral("morvellan.dynamiceq") : QString());
            // The signal may come during loadPlugin or later from the event loop. wait() only
            // notices new emissions, so the count is compared first. Waiting for each file also
            // keeps the signals in file order.
            ASSERT_TRUE(made.size() > before || made.wait(60000)) << f.toStdString();
        }
        // The signal's first argument is the instance id and its second the path, so ids[n]
        // belongs to files[n].
        QList<std::int32_t> ids;
        for (const QList<QVariant>& m : made)
            ids << m[0].toInt();
        // Instrument or effect by what each module says of itself, not by its name.
        for (const QList<QVariant>& m : made) {
            const QString path = m[1].toString();
            // The file name only picks the expected answer: Kars is the one instrument among the
            // five.
            const bool synth = path.endsWith(QLatin1String("Kars-vst.so"));
            EXPECT_EQ(c->computeIsInstrument(m[0].toInt()), synth) << path.toStdString();
        }
        // Out-of-process instances come up later; the list follows.
        for (int i = 0; i < 200 && tab->activeRows.size() < 5; ++i) {
            c->refreshActivePluginsAccordion();
            QTest::qWait(50);
        }
        ASSERT_EQ(tab->activeRows.size(), 5);
        for (int i = 0; i < 200; ++i) {
            // Unlike the loop above, both signatures are emptied on each pass, so no refresh
            // starts from what the previous one left there.
            c->activeSignature.clear();
            tab->activeSignature.clear();
            c->refreshActivePluginsAccordion();
            bool running = true;
            // One row in a state other than 1 makes the whole pass count as not running yet.
            for (ActivePluginRow* r : std::as_const(tab->activeRows))
                running = running && r->state == 1;
            if (running)
                break;
            QTest::qWait(50);
        }
        // value() gives an empty key for an instance that is in no group, which the assertion
        // below catches before the key is used.
        const QString vst3Key = tab->activeGroupOf.value(ids[0]);
        QStringList rows;
        // This text serves the failure message only: id, name, format and state of each row.
        for (ActivePluginRow* r : std::as_const(tab->activeRows))
            rows << QStringLiteral("%1 %2 %3 %4").arg(r->pluginId).arg(r->name, r->formatLabel).arg(r->state);
        ASSERT_FALSE(vst3Key.isEmpty()) << rows.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(tab->activeGroupOf.value(ids[1]), vst3Key);
        ActivePluginGroupRow* group = tab->activeGroupRows.value(vst3Key);
        // Fatal, because the next lines dereference the pointer and value() returns null for an
        // unknown key.
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, QStringLiteral("ZamComp"));
        EXPECT_EQ(group->count, 2);
        EXPECT_TRUE(group->subtitle.isEmpty()) << "the VST2 file's name is ZamComp-vst";
        EXPECT_FALSE(tab->activeGroupOf.contains(ids[2])) << "the lone VST2 one";
        EXPECT_EQ(tab->activeRows.value(ids[2])->formatLabel, QStringLiteral("VST2"));
        EXPECT_EQ(tab->activeRows.value(ids[4])->formatLabel, QStringLiteral("Morvellan"));
        // The label counts instances, not groups: the two grouped ones still count as two of the
        // five.
        EXPECT_EQ(tab->activeCountLabel->text(), QStringLiteral("5"));

        // The tab is the browser's "All Audio Plugins" level.
        ASSERT_NE(w.browserPanel, nullptr);
        // Climbs from the browser panel through its parents to the nearest tab widget; reaching
        // the top without one leaves null.
        QTabWidget* tabs = nullptr;
        for (QWidget* p = w.browserPanel; p && !tabs; p = p->parentWidget())
            tabs = qobject_cast<QTabWidget*>(p);
        ASSERT_NE(tabs, nullptr);
        // isAncestorOf() is false for the widget itself, so the page being the panel and the page
        // merely containing it are tested separately.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) == w.browserPanel || tabs->widget(i)->isAncestorOf(w.browserPanel))
                tabs->setCurrentIndex(i);
        w.browserPanel->showPluginsLevel();
        EXPECT_TRUE(w.browserPanel->pluginsLevelOnTop());
        // Shown once, the catalogue fills itself; the pictures are of the sidebar alone.
        w.resize(1400, 860);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_FALSE(tab->catalogPanel->stale);
        w.hide();
        QWidget* sidebar = tabs->parentWidget();
        for (int width : {260, 380}) {
            sidebar->resize(width, 760);
            sidebar->show();
            QTest::qWait(20);
            // Applies the pending layout now, so the picture has the geometry of the new width.
            tab->activeLayout->activate();
            // The preference is off while the listeners run, so one that reads it during the call
            // sees animation disabled before the picture is taken.
            uiprefs::current().animatePanels = false;
            notifyChangeListeners();
            uiprefs::current().animatePanels = true;
            // save() does not create folders, so the target must exist first; mkpath also succeeds
            // when it already does.
            QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
            EXPECT_TRUE(sidebar->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/plugins-tab-real-%1.png").arg(width)));
        }
        pluginbrowser::CatalogPanel* panel = tab->catalogPanel;
        EXPECT_GT(panel->model->rowCount(), 0) << "the installed plug-ins are listed";
        EXPECT_GT(panel->tree->height(), 60) << "and the tree has room";
        // A failed unload is reported without stopping the loop, so the remaining instances are
        // still unloaded.
        for (std::int32_t id : ids)
            EXPECT_TRUE(c->unloadPlugin(id)) << id;
        // Every row goes, the last one's too.
        auto allGone = [&] {
            for (int k = 0; k < 5; ++k)
                if (tab->activeRows.contains(ids[k]))
                    return false;
            return true;
        };
        // Rows go on a refresh, not necessarily with the unload itself, so this polls for up to
        // about five seconds.
        for (int i = 0; i < 100 && !allGone(); ++i) {
            c->refreshActivePluginsAccordion();
            QTest::qWait(50);
        }
        EXPECT_TRUE(allGone());
        EXPECT_TRUE(tab->activeRows.isEmpty());
        EXPECT_TRUE(tab->activeGroupRows.isEmpty());
        InHousePluginHost::instance().removeAllInstances();
    }
    testsupport::shutdownPluginBackends();
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
}

TEST(ActiveListReal, MenuRemoveIsOneStepOnTheWindowsUndoStack)
{
    const QString dynEq = QCoreApplication::applicationDirPath() + QStringLiteral("/Morvellan Plugins/MorvellanDynamicEq.mvp");
    if (!QFileInfo::exists(dynEq))
        GTEST_SKIP() << "no in-house dynamic EQ";
    engine::setSampleRate(48000);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
    {
        MainWindow w;
        PluginController* c = w.pluginController();
        c->editorOpener = [](std::int32_t, const QString&) {};
        PluginsTab* tab = c->pluginsTab;
        ASSERT_NE(tab, nullptr);
        QSignalSpy made(c, &PluginController::instrumentInstantiated);
        c->loadPlugin(dynEq, -1, QStringLiteral("morvellan.dynamiceq"));
        ASSERT_TRUE(made.size() > 0 || made.wait(30000));
        const std::int32_t id = made.first()[0].toInt();
        // Refreshes before counting, so each call sees the current list. It matches by name, which
        // does not depend on the restored instance keeping its old id.
        auto rowsNamed = [&](const QString& name) {
            c->refreshActivePluginsAccordion();
            int n = 0;
            for (ActivePluginRow* r : std::as_const(tab->activeRows))
                n += r->name == name ? 1 : 0;
            return n;
        };
        // The comma expression refreshes and looks again only when the row is not there yet.
        ASSERT_TRUE(tab->activeRows.contains(id) || (c->refreshActivePluginsAccordion(), tab->activeRows.contains(id)));
        // Copied now, because the row it comes from goes away with the removal.
        const QString name = tab->activeRows.value(id)->name;
        QUndoStack* stack = w.undoStack;
        // A baseline, so steps already on the stack do not disturb the checks.
        const int steps = stack->count();

        // Takes the place of the user's click and has to be set before the menu is asked for.
        tab->menuObserver = [](QMenu* m) {
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("Remove"))
                    a->trigger();
        };
        tab->showActivePluginMenu(id, QPoint());
        EXPECT_EQ(stack->count(), steps + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Remove Plug-in"));
        EXPECT_EQ(rowsNamed(name), 0) << "the instance went";

        stack->undo();
        bool back = false;
        // Polls for up to about four seconds. Exactly one row must match, so a duplicate would not
        // count as success.
        for (int i = 0; i < 200 && !back; ++i) {
            back = rowsNamed(name) == 1;
            if (!back)
                QTest::qWait(20);
        }
        EXPECT_TRUE(back) << "undo brings the instance back";
        stack->redo();
        EXPECT_EQ(rowsNamed(name), 0) << "redo removes it again";
        // count() includes undone commands, so undo and redo leave it alone; a redo that pushed a
        // removal of its own would change it.
        EXPECT_EQ(stack->count(), steps + 1);
        InHousePluginHost::instance().removeAllInstances();
    }
    testsupport::shutdownPluginBackends();
}

TEST(ActiveListReal, SettingsMenuRescansReachTheController)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/rescan-folder-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", folder.toUtf8().constData(), 1);
    {
        MainWindow w;
        PluginController* c = w.pluginController();
        ASSERT_TRUE(c && c->pluginsTab && c->pluginsTab->catalogPanel);
        pluginbrowser::CatalogPanel* panel = c->pluginsTab->catalogPanel;
        QStringList messages;
        QObject::connect(c, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
        // Builds a new menu on each call, so the enabled state reflects the controller as it is
        // now. False means the entry is absent or disabled, and nothing was triggered.
        auto trigger = [&](const QString& text) {
            QMenu* menu = panel->buildSettingsMenu();
            bool found = false;
            for (QAction* a : menu->actions())
                if (a->text() == text && a->isEnabled()) {
                    a->trigger();
                    found = true;
                }
            delete menu;
            return found;
        };
        // Only the path is used: no such file is created, so the folder stays empty for the full
        // rescan.
        const QString broken = folder + QStringLiteral("/Broken.so");
        c->failedPluginPaths.insert(broken);
        ASSERT_TRUE(trigger(QStringLiteral("Deep Rescan Errored Plug-ins")));
        EXPECT_TRUE(c->failedPluginPaths.isEmpty() || c->failedPluginPaths == QSet<QString> {broken})
            << "loaded again, and listed again only because it failed again";
        // The 1 is the single path inserted above.
        EXPECT_TRUE(messages.contains(QStringLiteral("Deep-rescanning 1 errored plug-in(s)...")));

        // Inserted again because the rescan may have emptied the set; if the path is still there,
        // a set ignores the duplicate.
        c->failedPluginPaths.insert(broken);
        // Starts from false, so a true afterwards comes from the rescan.
        c->askAboutPicturesAfterScan = false;
        ASSERT_TRUE(trigger(QStringLiteral("Full Rescan")));
        EXPECT_TRUE(c->failedPluginPaths.isEmpty()) << "the errored list is cleared first";
        EXPECT_TRUE(c->askAboutPicturesAfterScan) << "a rescan the user asked for offers the pictures after it";
        EXPECT_FALSE(c->probePassActive) << "nothing to probe in an empty folder";
        EXPECT_FALSE(trigger(QStringLiteral("Deep Rescan Errored Plug-ins"))) << "disabled with no errored plug-in";
    }
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    // Runs after the window is gone, so nothing of it still uses the folder.
    QDir(folder).removeRecursively();
}
