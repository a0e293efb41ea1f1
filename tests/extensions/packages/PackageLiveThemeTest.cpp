// A linked theme package edited while the window runs: the folder watcher's
// report recolours the window, and what the program wrote or applied itself
// is no edit.
#include "extensions/packages/PackageLinks.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/scripting/ExtensionLiveReload.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/ThemeFiles.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include "PackageTestFolders.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PackageLiveTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        Packages::installScanner();
        Packages::sessionThemeId().clear();
    }
    void TearDown() override
    {
        if (linked.linked)
            Packages::unlinkFolder(linked);
        app::openSettings()->remove(settingskey::activeTheme);
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        Packages::scanHook() = {};
    }
    // The theme file rewritten with a later time, so the watcher sees it whatever the bytes.
    static void rewrite(const QString& path, const QByteArray& bytes, int secondsLater)
    {
        pkgtest::writeFile(path, bytes);
        touch(path, secondsLater);
    }
    static void touch(const QString& path, int secondsLater)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime));
    }
    // A change and one quiet poll after it.
    static void settle(ExtensionLiveReload::Watcher& watcher)
    {
        watcher.poll();
        watcher.poll();
    }
    QTemporaryDir home, work;
    Packages::Package linked;
};

ThemePalette paletteWithPanel(const QColor& panel)
{
    ThemePalette p = currentPalette();
    p[PaletteRole::panelBg] = panel;
    p[PaletteRole::workspaceBg] = panel.darker(130);
    return p;
}

TEST_F(PackageLiveTheme, EditingTheLinkedThemeRecoloursTheWindowAndOwnWritesDoNot)
{
    const QString folder = pkgtest::makePackage(work.path(), "night", pkgtest::manifest("com.test.night", R"("theme")"));
    const QString themeFile = folder + "/theme.json";
    pkgtest::writeFile(themeFile, writeThemeJson("Night", paletteWithPanel(QColor(0x20, 0x30, 0x40)), true));
    ASSERT_TRUE(Packages::linkFolder(folder, {}).ok);
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* found = Packages::findById(packages, "com.test.night");
    ASSERT_TRUE(found && found->linked);
    linked = *found;

    MainWindow w;
    QString error;
    ASSERT_TRUE(w.applyThemePackageLive("com.test.night", &error)) << error.toStdString();
    EXPECT_EQ(currentPalette()[PaletteRole::panelBg], QColor(0x20, 0x30, 0x40));

    ExtensionLiveReload::Watcher watcher(&w);
    QStringList reports;
    watcher.onReloaded = [&w, &reports](const QString& id, bool ok, const QStringList& files) {
        reports << QStringLiteral("%1 %2 %3").arg(id).arg(ok).arg(files.join(','));
        w.handleLiveReload(id, ok, files);
    };
    watcher.poll(); // the first look at the folder

    // The same bytes saved again, and a file the settings' theme writer saved: nothing is applied or shown.
    w.lastToast = "quiet";
    QFile applied(themeFile);
    ASSERT_TRUE(applied.open(QIODevice::ReadOnly));
    rewrite(themeFile, applied.readAll(), 5);
    settle(watcher);
    applied.close();
    ASSERT_TRUE(writeThemeFile(themeFile, "Written Here", paletteWithPanel(QColor(0x55, 0x10, 0x10))));
    touch(themeFile, 10);
    settle(watcher);
    EXPECT_EQ(reports, (QStringList { "com.test.night 1 theme.json", "com.test.night 1 theme.json" }));
    EXPECT_EQ(w.lastToast, "quiet");
    EXPECT_EQ(currentPalette()[PaletteRole::panelBg], QColor(0x20, 0x30, 0x40));

    // An edit by hand recolours the window.
    const QColor edited(0x6a, 0x2b, 0x8c);
    rewrite(themeFile, writeThemeJson("Night Edited", paletteWithPanel(edited), true), 15);
    settle(watcher);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(w.lastToast, "Theme updated: com.test.night");
    EXPECT_EQ(w.statusText, w.lastToast);
    EXPECT_EQ(currentPalette()[PaletteRole::panelBg], edited);
    EXPECT_EQ(theme::currentThemeName(), "Night Edited");
    EXPECT_EQ(w.palette().color(QPalette::Window), edited);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), edited);

    // Broken by hand: the theme stays and the reason is shown.
    rewrite(themeFile, "{ \"name\": ", 20);
    settle(watcher);
    EXPECT_EQ(w.lastToast, "Theme not applied: theme.json could not be read (is it valid JSON?)");
    EXPECT_EQ(currentPalette()[PaletteRole::panelBg], edited);
}

} // namespace
