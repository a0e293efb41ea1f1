// The window's files section: the user's pinned folders on top of the tree,
// its file icons after a theme refresh.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/FilesPane.h"
#include "ui/browser/RootsProxy.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QTabWidget>
#include <QTest>

// Two tests build a real MainWindow and find its files pane by the object name FilesTab. Both make
// the Music folder under the home path first, so the pane has a known folder to pin or to draw.
// The first clears the stored favourites before the window exists, then checks the pane's roots
// and saves a picture of the sidebar. The second switches the icon set in the shared palette and
// compares the drawn folder icon before and after.
TEST(RightSidebarFiles, TheBrowsersFilesSectionShowsThePinnedFolders)
{
    QDir().mkpath(QDir::homePath() + "/Music");
    // A first start: the default pins are the folders that exist now, not those an earlier window stored.
    app::openNativeSettings()->remove(settingskey::favoriteFolders);
    MainWindow window;
    window.resize(1700, 920);
    window.show();
    QApplication::processEvents();
    auto* files = window.findChild<filestree::FilesPane*>(QStringLiteral("FilesTab"));
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->pinnedFolders().contains(QDir::homePath() + "/Music"));
    // The tree may hold more top rows than pinned roots, so this is a lower bound; the check below
    // for a non-empty list keeps it from passing on zero rows.
    ASSERT_GE(files->proxy->rowCount(), files->proxy->roots().size());
    EXPECT_FALSE(files->proxy->roots().isEmpty());
    ASSERT_TRUE(window.browserPanel->openSection(QStringLiteral("Files"), false));
    window.rightSidebar->resize(320, 800);
    QTest::qWait(100);
    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(window.rightSidebar->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/sidebar-right-files.png")));
}

TEST(RightSidebarFiles, AThemeRefreshGivesTheFileTreeIconsOfTheIconSet)
{
    auto setIconSet = [](int choice) {
        for (const LookOption& option : lookOptionTable())
            if (qstrcmp(option.key, "icons.set") == 0)
                option.set(currentPalette().look, choice);
    };
    QDir().mkpath(QDir::homePath() + "/Music");
    // Chosen before the window is built, so the first picture comes from set 0 whatever ran
    // earlier.
    setIconSet(0);
    MainWindow window;
    auto* files = window.findChild<filestree::FilesPane*>(QStringLiteral("FilesTab"));
    ASSERT_NE(files, nullptr);
    const QModelIndex music = files->fileModel->index(QDir::homePath() + "/Music");
    // QIcon has no comparison of its own, so the icon is drawn at 16 by 16 and compared as pixels.
    auto folderImage = [&] {
        return files->fileModel->data(music, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    };
    const QImage before = folderImage();
    setIconSet(1);
    window.refreshTheme();
    EXPECT_NE(folderImage(), before);
    setIconSet(0);
    window.refreshTheme();
    EXPECT_EQ(folderImage(), before);
}
