// When installing a package asks first: declared code, a "scripts"
// permission, or any Lua file the package holds whatever its manifest says.
#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"

#include "PackageTestFolders.h"
#include "PackagesHomeFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks which packages make an install ask first, once directly on folders read from disk and
// once through the whole install path. The first test builds a folder per row, reads it back and
// compares two answers: whether the package declares scripts, and the wider one of whether it
// carries them. The second exports two packages to archives and installs both while a timer closes
// every box with Escape, then compares the toasts, the boxes seen and the home folder.
TEST(PackageConsent, CodeIsDeclaredAskedForOrAnyLuaFileInTheFolder)
{
    QTemporaryDir work;
    const QString api = R"("apiLevel":1)";
    const struct {
        const char* name;
        QString provides;
        QString extra;
        QStringList files;
        // Narrower than asks: a stray Lua file or a "scripts" permission leaves this false while
        // asks is true, as in the row "Lua beside the theme".
        bool declared;
        bool asks;
    } cases[] = {
        { "theme only", R"("theme")", {}, { "theme.json" }, false, false },
        { "theme with a text file", R"("theme")", {}, { "theme.json", "notes/readme.txt" }, false, false },
        { "Lua beside the theme", R"("theme")", {}, { "theme.json", "tools/Helper.LUA" }, false, true },
        { "Lua at the top", R"("layout")", {}, { "layout.json", "init.lua" }, false, true },
        { "hidden Lua", R"("theme")", {}, { "theme.json", ".cache/x.Lua" }, false, true },
        { "skin script", R"("theme","skin")", api, { "theme.json", "skin/skin.json", "skin/skin.lua" }, true, true },
        { "scripts", R"("scripts")", api + R"(,"entry":"scripts/main.lua")", { "scripts/main.lua" }, true, true },
        { "scripts permission", R"("theme")", R"("permissions":["scripts"])", { "theme.json" }, false, true },
        { "permission case counts", R"("theme")", R"("permissions":["Scripts"])", { "theme.json" }, false, false },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row its own id and folder, com.test.c0, com.test.c1 and so on, so a Lua file
        // from one row cannot count in the next.
        const QString id = QStringLiteral("com.test.c%1").arg(n++);
        const QString folder = pkgtest::makePackage(work.path(), id, pkgtest::manifest(id, c.provides, c.extra), c.files);
        const Packages::Package p = Packages::readPackageFolder(folder, false);
        ASSERT_TRUE(p.valid) << p.problem.toStdString();
        EXPECT_EQ(PackageInstall::declaresScripts(p), c.declared);
        EXPECT_EQ(PackageInstall::carriesScripts(p), c.asks);
    }
    // A record without a folder is not looked for on disk (no walk of the working folder).
    Packages::Package bare;
    // Filled by hand because no manifest is read here; the folder member stays empty, which is the
    // case under test.
    bare.provides = bare.payloads = QStringList { QStringLiteral("theme") };
    EXPECT_FALSE(PackageInstall::carriesScripts(bare));
    EXPECT_FALSE(PackageInstall::holdsLuaFile(QString()));
    EXPECT_FALSE(PackageInstall::holdsLuaFile(work.filePath("missing")));
}

class PackageConsentInstall : public pkgtest::PackagesHome
{
};

TEST_F(PackageConsentInstall, AnUndeclaredLuaFileAsksAndCancellingInstallsNothing)
{
    const QString quiet = pkgtest::makePackage(work.path(), "q", pkgtest::manifest("com.test.quiet", R"("theme")"));
    pkgtest::writeFile(quiet + "/theme.json", R"({"name":"Quiet"})");
    const QString stray = pkgtest::makePackage(work.path(), "s", pkgtest::manifest("com.test.stray", R"("theme")"));
    pkgtest::writeFile(stray + "/theme.json", R"({"name":"Stray"})");
    // The one thing that sets this package apart from the quiet one: a Lua file in a subfolder,
    // with an upper-case suffix, that the manifest does not mention.
    pkgtest::writeFile(stray + "/extras/Run.LUA", "os.execute('true')\n");
    for (const auto& [folder, file] : { std::pair { quiet, "q.mvpkg" }, std::pair { stray, "s.mvpkg" } })
        ASSERT_TRUE(PackageInstall::exportToArchive(Packages::readPackageFolder(folder, false), work.filePath(file)).ok);

    // Every box that opens is closed with Escape: the prompt's Cancel, the result's OK.
    QStringList seen;
    QTimer closer;
    // Ticks are delivered by the event loop of an open box, so it can be answered while the
    // install call is still waiting on it.
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seen << box->windowTitle() + ": " + box->text().left(40);
                QTest::keyClick(box, Qt::Key_Escape);
            }
    });
    closer.start(20);
    QStringList toasts;
    const auto toast = [&toasts](const QString& t) { toasts << t; };
    QWidget window;
    PackageInstaller::installAndReport(&window, work.filePath("s.mvpkg"), toast);
    PackageInstaller::installAndReport(&window, work.filePath("q.mvpkg"), toast);
    EXPECT_EQ(toasts, (QStringList { "Package install cancelled", "Installed package 'com.test.quiet'" }));
    // The cancelled package shows its prompt and no result box; the quiet one shows a result and
    // no prompt. The assertion also guards the two index reads below.
    ASSERT_EQ(seen.size(), 2) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].startsWith("Install Package: ### Install")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith("Install Package: Installed 'com.test.quiet'.")) << seen[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("com.test.stray")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("com.test.quiet")));
}

} // namespace
