// The right sidebar's browser: the files pane, the plug-ins page and the
// active plug-ins header are the browser's hosts, and its host callbacks reach
// the window's layouts, themes, plug-in isolation and library.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/FilesPane.h"
#include "ui/browser/NavStack.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/layout/SidebarNews.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Replaces the package scan with a fixed list for one scope. The hook is shared by the whole
// process, so the destructor puts the old one back, also when a failed assertion leaves the test
// early.
struct ScanGuard
{
    // The old hook is stored in the initialiser list, before the body overwrites it.
    explicit ScanGuard(Packages::PackageList list) : saved(Packages::scanHook())
    {
        // The lambda owns a copy of the list, so it may be called long after the constructor's
        // argument is gone.
        Packages::scanHook() = [list] { return list; };
    }
    ~ScanGuard() { Packages::scanHook() = saved; }
    std::function<Packages::PackageList()> saved;
};

} // namespace

TEST(BrowserHosts, TheSidebarsBrowserHoldsTheFilesPaneAndThePluginsPageAsSections)
{
    MainWindow w;
    w.resize(1600, 900);
    w.show();
    QApplication::processEvents();
    BrowserPanel* panel = w.browserPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(w.sidebarTabs->tabText(0), QStringLiteral("Browser"));
    for (int i = 0; i < w.sidebarTabs->count(); ++i)
        EXPECT_NE(w.sidebarTabs->tabText(i), QStringLiteral("Files")) << "the files pane is no tab of its own";
    auto* files = w.findChild<filestree::FilesPane*>(QStringLiteral("FilesTab"));
    ASSERT_NE(files, nullptr);
    // The host must be the very pane found in the window, not a second one of the same type.
    EXPECT_EQ(panel->hosts.files, files);
    ASSERT_NE(panel->hosts.plugins, nullptr);
    EXPECT_EQ(panel->hosts.plugins->objectName(), QStringLiteral("PluginsTab"));
    ASSERT_NE(panel->hosts.activeHeader, nullptr);
    // The header is a child of the panel itself rather than of a level, so it stays in place while
    // levels change.
    EXPECT_EQ(panel->hosts.activeHeader->parentWidget(), panel) << "above the levels";

    ASSERT_TRUE(panel->openSection(QStringLiteral("Files"), false));
    QApplication::processEvents();
    // Opening the section puts the existing pane on top of the stack, so its state is kept between
    // visits.
    EXPECT_EQ(panel->navStack->levels.last(), files);
    EXPECT_TRUE(files->isVisible());
    panel->showPluginsLevel();
    EXPECT_TRUE(panel->isPluginsLevelOnTop());
    // Jumping to the plug-ins page also fills in the level above it, so the path reads as if it
    // had been walked by hand.
    EXPECT_EQ(panel->openLevels(), (QList<QString> { "Audio Plugins", "All Audio Plugins" }));
}

TEST(BrowserHosts, TheCallbacksReachTheWindowsLayoutsThemesAndPluginChoices)
{
    QTemporaryDir packages;
    const QString folder = packages.path() + QStringLiteral("/dusk");
    QDir().mkpath(folder);
    ThemePalette palette = builtInPalette(1);
    // One changed accent marks this palette, so the check at the end can tell it from the built-in
    // one it started as.
    palette[PaletteRole::accent] = QColor(0x12, 0x9a, 0x56);
    QFile theme(folder + QStringLiteral("/theme.json"));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write(writeThemeJson(QStringLiteral("Dusk"), palette, false));
    theme.close();
    Packages::Package dusk;
    dusk.id = QStringLiteral("com.example.dusk");
    dusk.name = QStringLiteral("Dusk package");
    dusk.folder = folder;
    dusk.valid = dusk.compatible = dusk.enabled = true;
    dusk.provides = { QStringLiteral("theme") };
    // The copy shares the folder and the theme file, so its refusal can only come from the
    // disabled flag.
    Packages::Package off = dusk;
    off.id = QStringLiteral("com.example.off");
    off.enabled = false;
    // The guard stands before the window and is therefore destroyed after it, so the window sees
    // only these two packages for its whole life.
    ScanGuard scan({ dusk, off });

    // Palette and theme name are shared by the process. They are kept here and put back on the
    // last line for the tests that follow.
    const ThemePalette savedPalette = currentPalette();
    const QString savedName = theme::currentThemeName();
    MainWindow w;
    w.resize(1600, 900);
    w.show();
    QApplication::processEvents();
    BrowserPanel* panel = w.browserPanel;
    ASSERT_NE(panel, nullptr);

    // Activating a plug-in: the song workflow loads it on no track; the simple one onto a track.
    QList<int> tracks;
    // The loader only notes the track it was asked for, so no plug-in file has to exist at the
    // path used below.
    w.pluginController()->pluginLoader = [&tracks](const QString&, int track, const QString&) {
        tracks << track;
        return 0;
    };
    for (int workflow : { 0, 2 }) {
        w.activeWorkflow = [workflow] { return workflow; };
        panel->activatePlugin(QStringLiteral("/plugins/Keys.vst3"), QString());
    }
    // The loader holds a reference to the local list, so it is taken out as soon as both calls are
    // made.
    w.activeWorkflow = {};
    w.pluginController()->pluginLoader = {};
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0], -1);
    EXPECT_GE(tracks[1], 0);

    panel->setPluginIsolation(QStringLiteral("/plugins/Foo Verb.vst3"), true);
    // The toast names the plug-in by its file name without folder and suffix.
    EXPECT_EQ(w.lastToast, QStringLiteral("Foo Verb will run in a separate process (reload it to apply)"));

    // A package layout is made active first, so that the check below shows the built-in layout
    // clearing it: only one of the two can be active.
    Packages::setActiveLayoutId(QStringLiteral("com.example.layout"));
    panel->applyBuiltInLayout(QStringLiteral("Pro Tools style"));
    EXPECT_EQ(activeBuiltInLayout(), QStringLiteral("Pro Tools style"));
    EXPECT_TRUE(activePackageLayoutId().isEmpty());
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Workspace: Pro Tools style"));
    setActiveBuiltInLayout(QString());

    // A disabled package and an unknown id are refused with the same words.
    const struct { const char* id; const char* toast; } refused[] = {
        { "com.example.off", "Theme not applied: that theme package is not available (disabled, broken or safe mode)" },
        { "com.example.none", "Theme not applied: that theme package is not available (disabled, broken or safe mode)" },
    };
    for (const auto& r : refused) {
        // Both refusals give the same text, so without clearing it the second check would pass on
        // the first one's toast.
        w.lastToast.clear();
        panel->applyThemePackage(QString::fromLatin1(r.id));
        EXPECT_EQ(w.lastToast, QString::fromLatin1(r.toast)) << r.id;
    }
    // Cutting the file to 3 bytes leaves the package listed and enabled but its theme unreadable,
    // which reaches the second kind of refusal.
    QFile::resize(folder + QStringLiteral("/theme.json"), 3);
    panel->applyThemePackage(dusk.id);
    EXPECT_EQ(w.lastToast, QStringLiteral("Theme not applied: theme.json could not be read (is it valid JSON?)"));
    theme.open(QIODevice::WriteOnly);
    theme.write(writeThemeJson(QStringLiteral(""), palette, false));
    theme.close();
    w.lastToast.clear();
    panel->applyThemePackage(dusk.id);
    EXPECT_TRUE(w.lastToast.isEmpty()) << w.lastToast.toStdString();
    // The setting holds the package's id, not the theme's name.
    EXPECT_EQ(app::openSettings()->value(settingskey::activeTheme).toString(), dusk.id);
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Dusk package")) << "the package's name for a nameless theme";
    EXPECT_EQ(currentPalette()[PaletteRole::accent], QColor(0x12, 0x9a, 0x56));
    // In safe mode no theme package is worn, and the theme stays.
    const std::function<bool()> keptSafeMode = Packages::safeModeHook();
    Packages::safeModeHook() = [] { return true; };
    // The marker name is written directly, so any theme change made by the refused call would
    // show.
    theme::currentThemeName() = QStringLiteral("kept");
    panel->applyThemePackage(dusk.id);
    Packages::safeModeHook() = keptSafeMode;
    EXPECT_EQ(w.lastToast, QString::fromLatin1(refused[0].toast));
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("kept"));

    // Without a library panel (none in this program) the library calls do nothing.
    EXPECT_FALSE(panel->isInLibrary(folder + QStringLiteral("/theme.json")));
    panel->saveToLibrary(folder + QStringLiteral("/theme.json"));

    // The applied theme was written to the settings, so it is removed there too and not only from
    // the running program.
    app::openSettings()->remove(settingskey::activeTheme);
    theme::setCurrentTheme(savedPalette, savedName);
}

TEST(BrowserHosts, TheNewsTabFollowsTheBrowserAndTabsTurnUnderADrag)
{
    // The factory has to be set before the window is built, as the tab is made during
    // construction. It is cleared directly afterwards so that later windows get no news tab from
    // here.
    sidebarnews::factory() = [](QWidget* parent) { return new QLabel(QStringLiteral("news"), parent); };
    MainWindow w;
    sidebarnews::factory() = nullptr;
    ASSERT_NE(w.sidebarTabs, nullptr);
    EXPECT_EQ(w.sidebarTabs->objectName(), QStringLiteral("RightSidebarTabs"));
    ASSERT_EQ(w.sidebarTabs->count(), 2);
    EXPECT_EQ(w.sidebarTabs->tabText(1), QStringLiteral("Morvellan News"));
    // Both are needed to carry something to another tab: the widget accepts the drag, and the bar
    // changes the tab under it.
    EXPECT_TRUE(w.sidebarTabs->tabBar()->changeCurrentOnDrag());
    EXPECT_TRUE(w.sidebarTabs->acceptDrops());
}
