// The settings dialog's layout requests answered by the main window.
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/LayoutHandlers.h"
#include "ui/settings/SettingsDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

// Sends the settings dialog's layout signals to a main window and checks the header zones, the
// status text and the captured state after each one. connectLayoutHandlers joins the two objects,
// and the checks follow each emit directly, so the handlers have to finish before the emit
// returns. All steps share one window and one settings store: the second file relies on the header
// saved by the first, the export writes what the second left behind, and the reset ends the chain.
TEST(LayoutRequests, theDialogsRequestsReachTheWindow)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
    app::applySettingsFolder();
    MainWindow window;
    SettingsDialog dialog;
    layouthandlers::connectLayoutHandlers(&dialog, &window);

    const QString file = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/top.json");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four entries become two in the zone: the second "status" is dropped as a duplicate, and
        // "view.launcher" does not stay in headerRight either.
        f.write(R"({"name":"Top","layout":{"headerRight":["status","menus","status","view.launcher"],"mixerOpen":true}})");
    }
    emit dialog.layoutApplyRequested(file);
    EXPECT_EQ(window.statusText, QStringLiteral("Applied layout 'Top'"));
    EXPECT_EQ(window.headerZones[2], (QStringList { QStringLiteral("status"), QStringLiteral("menus") }));
    EXPECT_EQ(window.headerZones[1].size(), 15); // the other zones take their defaults
    EXPECT_TRUE(window.captureLayout().mixerOpen);

    // A state without a header takes the saved one.
    const QString bare = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/bare.json");
    {
        QFile f(bare);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"browserVisible":false})");
    }
    // Emptied in memory first, so that the header found after the next apply can only come from
    // the saved one and not from what the window still held.
    window.headerZones = {};
    emit dialog.layoutApplyRequested(bare);
    EXPECT_EQ(window.headerZones[2], (QStringList { QStringLiteral("status"), QStringLiteral("menus") }));

    const QString exported = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/out.json");
    emit dialog.layoutExportRequested(exported);
    EXPECT_EQ(window.statusText, QStringLiteral("Exported the current layout"));
    QString name;
    LayoutIO::State back;
    ASSERT_TRUE(readLayoutJson(exported, name, back));
    EXPECT_EQ(back.headerRight, (QStringList { QStringLiteral("status"), QStringLiteral("menus") }));
    EXPECT_FALSE(back.browserVisible);

    emit dialog.layoutResetRequested();
    EXPECT_EQ(window.statusText, QStringLiteral("Workspace layout reset"));
    EXPECT_EQ(window.headerZones[2], QStringList { QStringLiteral("status") });
    window.headerZones[0].clear();
    window.reapplyHeaderLayout();
    EXPECT_TRUE(window.headerZones[0].isEmpty()); // an emptied zone stays empty
}
