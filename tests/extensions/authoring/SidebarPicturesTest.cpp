// Pictures: the right sidebar showing the news tab from a cached feed, and
// the sheet the New Layout Package command asks the name with.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/store/NewsSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/PackageCommands.h"
#include "ui/mainwindow/layout/SidebarNews.h"
#include "ui/theme/InputSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

// Writes a small news feed into the settings cache, builds a main window that shows it as a second
// sidebar tab, and saves a picture of that tab. The same window is then handed to the new package
// command, whose sheet is answered by a callback queued beforehand. The cache and the sidebar hook
// have to be in place before the window is constructed, and the callback before the command is
// called.
TEST(SidebarPictures, TheNewsTabAndTheNewPackageSheet)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    const QJsonArray sections { QJsonObject { { "title", "Mixing" }, { "topic", "Tips" },
                                              { "summary", "Bus compression, step by step." },
                                              { "url", "https://www.youtube.com/watch?v=mix" }, { "badge", "MIX" },
                                              { "tint", "#3a6ea5" } } };
    app::openSettings()->setValue(settingskey::newsCacheJson,
                                  QJsonDocument(QJsonObject { { "version", 1 }, { "title", "News Today" },
                                                              { "intro", "The latest." }, { "topics", QJsonArray { "Tips" } },
                                                              { "sections", sections } })
                                      .toJson());
    newsfeed::placeInSidebars();
    MainWindow w;
    // The hook is global, so it is cleared for windows built later in this process. This window
    // already has its news tab, as the count of 2 below shows.
    sidebarnews::factory() = nullptr;
    w.resize(1400, 860);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.sidebarTabs->count(), 2);
    w.sidebarTabs->setCurrentIndex(1);
    w.rightSidebar->resize(360, 640);
    // Lets the pending resize and layout events run, so the grab shows the sidebar at its new
    // size.
    QApplication::processEvents();
    EXPECT_TRUE(w.rightSidebar->grab().save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/sidebar-right-news.png")));

    // The name sheet, grabbed while it waits and then cancelled: nothing is made.
    bool grabbed = false;
    // Queued before the command because the command does not return while its sheet is open; the
    // callback runs from the event loop in the meantime.
    QTimer::singleShot(0, [&] {
        // The search is bounded: if no sheet turns up in 200 rounds, grabbed stays false and the
        // check after the command fails.
        for (int i = 0; i < 200 && !grabbed; ++i) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* sheet = dynamic_cast<uisheet::detail::InputSheet*>(top);
                if (!sheet || !sheet->isVisible())
                    continue;
                QApplication::processEvents();
                auto* edit = sheet->findChild<QLineEdit*>();
                // The suggested name must be fully selected, so that typing replaces it.
                EXPECT_TRUE(edit && edit->text() == QStringLiteral("My Layout") && edit->selectedText() == edit->text());
                EXPECT_TRUE(sheet->grab().save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/new-package-sheet.png")));
                grabbed = true;
                // Rejecting the sheet lets the command return.
                sheet->reject();
            }
            if (!grabbed)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    });
    packagecommands::newLayoutPackageFromWorkspace(w);
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(w.lastToast.isEmpty() || !w.lastToast.startsWith(QStringLiteral("Created layout package")));
}
