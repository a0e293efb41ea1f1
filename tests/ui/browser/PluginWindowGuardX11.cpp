// The plug-in window guard on a real X server: uses start and stop it, and while
// the catalogue hands a folder to the CLAP host, a module's dialog is closed
// while the program's own dialog stays; so is one in a standard CLAP folder,
// which the host loads at its first listing.

#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginWindowGuard.h"

#include "platform/DialogGuard.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTest>

#include <cstdlib>

TEST(PluginWindowGuard, UsesStartAndStopTheGuard)
{
    pluginwindowguard::release();
    EXPECT_EQ(pluginwindowguard::useCount(), 0) << "a release without a use";
    EXPECT_EQ(pluginwindowguard::current(), nullptr);
    pluginwindowguard::acquire();
    pluginwindowguard::Guard* guard = pluginwindowguard::current();
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->running.load());
    {
        pluginwindowguard::Use second;
        EXPECT_EQ(pluginwindowguard::useCount(), 2);
        EXPECT_EQ(pluginwindowguard::current(), guard) << "one guard for all uses";
    }
    EXPECT_EQ(pluginwindowguard::current(), guard) << "one use is still held";
    EXPECT_TRUE(guard->running.load());
    pluginwindowguard::release();
    EXPECT_EQ(pluginwindowguard::useCount(), 0);
    EXPECT_EQ(pluginwindowguard::current(), nullptr);
}

TEST(PluginWindowGuard, ACatalogueRebuildClosesAModulesDialogAndLeavesOursAlone)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/window-guard-%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DIALOG_CLAP_MODULE), folder + QStringLiteral("/DialogClap.clap")));
    // A second copy in a standard CLAP folder, which the host's first listing loads.
    const QString standard = folder + QStringLiteral("/standard");
    ASSERT_TRUE(QDir().mkpath(standard));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DIALOG_CLAP_MODULE), standard + QStringLiteral("/DialogClapToo.clap")));
    ::setenv("CLAP_PATH", standard.toUtf8().constData(), 1);
    const QString result = folder + QStringLiteral("/result.txt");
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", folder.toUtf8().constData(), 1);
    ::setenv("DIALOG_CLAP_RESULT", result.toUtf8().constData(), 1);

    // The program's own dialog, up before the scan.
    QDialog ours;
    ours.setWindowTitle(QStringLiteral("Our dialog"));
    ours.setGeometry(500, 300, 300, 160);
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    const QPoint where = ours.pos();

    pluginbrowser::CatalogPanel panel;
    QElapsedTimer timer;
    timer.start();
    panel.rebuildCatalog();
    const qint64 took = timer.elapsed();
    EXPECT_EQ(pluginwindowguard::useCount(), 0) << "the use is given back";

    QFile answer(result);
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_EQ(answer.readAll(), QByteArray("closed"));
    EXPECT_LT(took, 10000) << "neither copy waited for its dialog's time-out";

    QStringList claps;
    for (int r = 0; r < panel.model->rowCount(); ++r)
        if (panel.model->item(r)->text() == QLatin1String("CLAP"))
            for (int c = 0; c < panel.model->item(r)->rowCount(); ++c)
                claps << panel.model->item(r)->child(c)->text();
    EXPECT_EQ(claps.count(QStringLiteral("Dialog Clap")), 2) << claps.join(QLatin1Char(',')).toStdString();

    QTest::qWait(300);
    EXPECT_TRUE(ours.isVisible()) << "our dialog was not closed";
    EXPECT_EQ(ours.pos(), where) << "nor moved off screen";

    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    ::unsetenv("DIALOG_CLAP_RESULT");
    ::unsetenv("CLAP_PATH");
    QDir(folder).removeRecursively();
}
