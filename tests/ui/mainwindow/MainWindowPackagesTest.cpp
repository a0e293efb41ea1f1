// Dropped package archives reach the window's install hook after the drop,
// in drop order; other files of the drop never do; dropped plug-in files go
// to the plug-in install after the archives.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/PackageInstallHook.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct DropWindow : MainWindow {
    // Dropped plug-in files that are not there are reported in a box; it is not waited for here.
    DropWindow() { modalBoxShown = [](QMessageBox*) {}; }
    using MainWindow::dropEvent;
};

struct HookGuard {
    ~HookGuard() { packagehook::archiveInstaller() = {}; }
};

TEST(MainWindowPackages, DroppedArchivesReachTheInstallHookInDropOrder)
{
    const struct { const char* name; QStringList urls; QStringList installed; } cases[] = {
        { "one archive", { "/d/look.mvpkg" }, { "/d/look.mvpkg" } },
        { "two archives, a plug-in and a project", { "/d/b.MVPKG", "/d/fx.clap", "/d/song.morvellan", "/d/a.mvpkg" },
          { "/d/b.MVPKG", "/d/a.mvpkg" } },
        { "a plug-in only", { "/d/fx.so" }, {} },
        { "a zip that is not a package", { "/d/look.zip" }, {} },
    };
    HookGuard guard;
    for (const auto& c : cases) {
        DropWindow window;
        QList<QPair<MainWindow*, QString>> calls;
        packagehook::archiveInstaller() = [&calls](MainWindow& w, const QString& path) { calls.append({ &w, path }); };
        QList<QUrl> urls;
        for (const QString& path : c.urls)
            urls.append(QUrl::fromLocalFile(path));
        QMimeData data;
        data.setUrls(urls);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        window.dropEvent(&drop);
        EXPECT_TRUE(calls.isEmpty()) << c.name; // never inside the drop handler
        QCoreApplication::processEvents();
        QStringList installed;
        for (const auto& call : calls) {
            EXPECT_EQ(call.first, &window) << c.name;
            installed.append(call.second);
        }
        EXPECT_EQ(installed, c.installed) << c.name;
        EXPECT_TRUE(window.currentProjectPath.isEmpty()) << c.name;
    }
}

TEST(MainWindowPackages, PluginFilesOfADropFollowTheArchives)
{
    HookGuard guard;
    DropWindow window;
    QStringList steps;
    packagehook::archiveInstaller() = [&steps](MainWindow&, const QString& path) { steps << "install " + path; };
    window.modalBoxShown = [&steps](QMessageBox* box) { steps << "box " + box->windowTitle(); };
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile("/d/fx.clap"), QUrl::fromLocalFile("/d/b.mvpkg"),
                   QUrl::fromLocalFile("/d/a.mvpkg") });
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    window.dropEvent(&drop);
    EXPECT_TRUE(steps.isEmpty());
    QCoreApplication::processEvents();
    // The plug-in file is not there, so its report box comes last.
    EXPECT_EQ(steps, (QStringList { "install /d/b.mvpkg", "install /d/a.mvpkg", "box Not Added" }));
}

} // namespace
