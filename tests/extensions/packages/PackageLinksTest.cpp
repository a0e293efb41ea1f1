// Linked package folders: linking with its checks and approvals, unlinking,
// the provider lookup, the Load Folder prompt; the id suggestion and the
// release reference test.
#include "extensions/packages/PackageLinks.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageIds.h"
#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "extensions/store/ExtensionStore.h"
#include "ui/mainwindow/layout/WindowLayouts.h"

#include "PackageTestFolders.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pkgtest;

namespace {

// Tests packages that are used in place from a folder, along with two checks on text. Linking a
// folder runs its checks, asks through the callback it is given and stores an approval under the
// folder's path; a scan then compares the manifest with that approval, and unlinking removes it.
// The fixture clears the settings, environment and overrides these steps share, before and after
// each test. The last two tests need no fixture: they cover suggested ids and the form of a
// release reference.
const QByteArray kScripts = R"("scripts")";
const QByteArray kEntry = R"("apiLevel":1,"entry":"scripts/main.lua")";

// Gives each test its own home, bundled and work folders. Settings, environment variables and
// hooks belong to the whole process, so they are put back in TearDown.
class PackageLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        // A value inherited from the shell would count as one more linked folder and upset the
        // lookups.
        qunsetenv("MORVELLAN_LINKED_FOLDER");
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::bundledFolderOverride() = bundled.path();
        // Sets the scanner behind scanPackages; TearDown empties the same hook.
        Packages::installScanner();
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        qunsetenv("MORVELLAN_LINKED_FOLDER");
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::bundledFolderOverride().clear();
        Packages::scanHook() = {};
    }
    // Makes a package that declares a script and holds the file its entry names, and returns the
    // folder. Extra holds further manifest keys as JSON text without a leading comma.
    QString script(const QString& name, const QString& id, const QString& extra = QString())
    {
        QString keys = QString::fromUtf8(kEntry);
        // Joining an empty text would leave a trailing comma, which JSON does not allow.
        if (!extra.isEmpty())
            keys += "," + extra;
        const QString folder = makePackage(work.path(), name, manifest(id, kScripts, keys));
        writeFile(folder + "/scripts/main.lua", "x = 1\n");
        return folder;
    }
    // Asks again on each call, so comparing two calls shows whether something in between changed
    // the stored links.
    static QVariantMap stored() { return Packages::storedLinkedFolders(); }
    QTemporaryDir home, bundled, work;
};

// Sets up every obstacle first, then tries each folder and compares the full message. The stored
// links must be the same at the end as before the first try.
TEST_F(PackageLinks, RefusalsEachWithItsMessageAndNothingStored)
{
    makePackage(home.path(), "com.t.installed", manifest("com.t.installed"));
    const QString other = makePackage(work.path(), "other", manifest("com.t.twice"));
    // This link has to succeed: it is what the "twice" folder collides with, and the one entry
    // expected in the stored links throughout.
    ASSERT_TRUE(Packages::linkFolder(other, {}).ok);
    const QString inHome = makePackage(home.path(), "sub", manifest("com.t.sub"));
    const QString inBundled = makePackage(bundled.path(), "b", manifest("com.t.b"));
    const QString broken = makePackage(work.path(), "broken", R"({"format":"nope"})");
    const QString future = makePackage(work.path(), "future", manifest("com.t.future", "", R"("requiresApp":">=999")"));
    const QString level = makePackage(work.path(), "level",
                                      manifest("com.t.level", kScripts, R"("apiLevel":15,"entry":"scripts/main.lua")"));
    writeFile(level + "/scripts/main.lua", "x = 1\n");
    // Fixes the version that appears in the "future" message, so that the text does not depend on
    // the build. With 2.4.0 the demand for >=999 cannot be met.
    Packages::buildVersionOverride() = "2.4.0";
    const QString clash = makePackage(work.path(), "clash", manifest("com.t.installed"));
    const QString twice = makePackage(work.path(), "twice", manifest("com.t.twice"));
    const QString picture = makePackage(work.path(), "picture", manifest("com.t.picture", R"("icons")"));
    // Has the name of a picture but the content of a text, so the package is refused for what the
    // file holds.
    writeFile(picture + "/icons/bad.png", "not a picture");

    const QString inside = "That folder is inside Morvellan's own packages folder, so it is already loaded from there. "
                           "Press Rescan instead.";
    // A path to a file gets the same answer as a missing folder. The home folder itself, a folder
    // in it written with a trailing slash, and one in the bundled folder all count as inside.
    const struct { QString folder; QString message; } cases[] = {
        { work.filePath("missing"), "That folder does not exist." },
        { home.filePath("sub/manifest.json"), "That folder does not exist." },
        { home.path(), inside },
        { inHome + "/", inside },
        { inBundled, inside },
        { broken, "Not a Morvellan package (its \"format\" is not \"morvellan.package\")." },
        { future, "Needs Morvellan >=999; this build is 2.4.0." },
        { level, "This package needs script API level 15; this build of Morvellan implements level 14." },
        { clash, "A package with the id \"com.t.installed\" is already installed. Remove it first, or give this "
                 "folder's manifest a different id." },
        { twice, QString("Another linked folder already provides \"com.t.twice\" (%1). Unlink it first.")
                     .arg(QDir::toNativeSeparators(other)) },
    };
    const QVariantMap before = stored();
    for (const auto& c : cases) {
        const PackageInstall::Result r = Packages::linkFolder(c.folder, {});
        EXPECT_FALSE(r.ok) << c.folder.toStdString();
        // A refusal is not a cancellation; that flag is for a prompt the user declined.
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.message, c.message) << c.folder.toStdString();
    }
    // Kept out of the table because just the file name is looked for in this message, not the
    // exact wording.
    const PackageInstall::Result r = Packages::linkFolder(picture, {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("bad.png")) << r.message.toStdString();
    EXPECT_EQ(stored(), before);
    Packages::buildVersionOverride().clear();
}

// Follows one folder through its approval: linked, then refused by the scan once its manifest asks
// for more, then accepted after linking again. A declined prompt closes the test.
TEST_F(PackageLinks, LinkingStoresTheApprovalAndAgainRefreshesIt)
{
    makePackage(bundled.path(), "shipped", manifest("com.t.live"));
    const QString folder = script("live", "com.t.live", R"("permissions":["midi.out"])");
    // Switched on beforehand, so the later check shows that linking turned the bundled copy off.
    Packages::setBundledEnabled("com.t.live", true);
    QStringList asked;
    const auto confirm = [&asked](const Packages::Package& p) {
        asked << p.id;
        return true;
    };
    // The path is given with a needless "/./", yet the stored key must equal the plain folder
    // path.
    PackageInstall::Result r = Packages::linkFolder(folder + "/./", confirm); // a bundled copy does not block
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.id, "com.t.live");
    EXPECT_EQ(r.name, "com.t.live");
    EXPECT_EQ(asked, QStringList{ "com.t.live" });
    EXPECT_EQ(stored().keys(), QStringList{ folder });
    // The approval records whether the package had code and which permissions it asked for; a
    // later scan has these to compare with.
    EXPECT_TRUE(stored().value(folder).toMap().value("code").toBool());
    EXPECT_EQ(stored().value(folder).toMap().value("permissions").toStringList(), QStringList{ "midi.out" });
    EXPECT_FALSE(Packages::isBundledEnabled("com.t.live"));
    const Packages::Package* shown = Packages::findById(scanPackages(), "com.t.live");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->linked && shown->valid) << shown->problem.toStdString();

    // the manifest gains a permission: the scan refuses it until linked again
    writeFile(folder + "/manifest.json",
              manifest("com.t.live", kScripts, kEntry + R"(,"permissions":["midi.out","files.read"])"));
    EXPECT_FALSE(Packages::findById(scanPackages(), "com.t.live")->valid);
    // With an empty callback the link goes through without a question, and the new permission list
    // replaces the stored one.
    EXPECT_TRUE(Packages::linkFolder(folder, {}).ok);
    EXPECT_EQ(stored().value(folder).toMap().value("permissions").toStringList(),
              (QStringList{ "midi.out", "files.read" }));
    EXPECT_TRUE(Packages::findById(scanPackages(), "com.t.live")->valid);

    // a declined prompt stores nothing
    const QString second = script("second", "com.t.second");
    // The id and name are filled in even when the prompt is declined, so a caller can say which
    // package was left out.
    r = Packages::linkFolder(second, [](const Packages::Package&) { return false; });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.id, "com.t.second");
    EXPECT_EQ(r.name, "com.t.second");
    EXPECT_FALSE(Packages::isLinkedFolder(second));
}

// Unlinks one of two folders and checks that every setting naming its id goes with it while the
// other link stays, then unlinks a folder that no longer exists.
TEST_F(PackageLinks, UnlinkingForgetsTheFolderAndClearsItsActiveIds)
{
    const QString look = makePackage(work.path(), "look", manifest("com.t.look", R"("theme")"));
    writeFile(look + "/theme.json", "{}");
    const QString plain = makePackage(work.path(), "plain", manifest("com.t.plain"));
    ASSERT_TRUE(Packages::linkFolder(look, {}).ok);
    ASSERT_TRUE(Packages::linkFolder(plain, {}).ok);
    // A package without code gets an approval too, with the code flag false and the permissions
    // key present.
    EXPECT_FALSE(stored().value(look).toMap().value("code").toBool());
    EXPECT_TRUE(stored().value(look).toMap().contains("permissions"));
    // Makes the id the active theme and layout and enables it as bundled, so that unlinking has
    // all three to clear.
    Packages::setActiveThemeId("com.t.look");
    Packages::setActiveLayoutId("com.t.look");
    Packages::setBundledEnabled("com.t.look", true);

    // The folder is linked, but a record read directly is not marked as such, unlike one from the
    // scan, so unlinking refuses it.
    Packages::Package installed = Packages::readPackageFolder(look, false);
    PackageInstall::Result r = Packages::unlinkFolder(installed);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "That package is not a linked folder.");
    EXPECT_TRUE(r.id.isEmpty());

    r = Packages::unlinkFolder(*Packages::findById(scanPackages(), "com.t.look"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.id, "com.t.look");
    const auto s = app::openSettings();
    EXPECT_FALSE(s->contains(settingskey::activeTheme));
    EXPECT_FALSE(s->contains(settingskey::activeLayout));
    EXPECT_FALSE(Packages::isBundledEnabled("com.t.look"));
    EXPECT_EQ(stored().keys(), QStringList{ plain });
    EXPECT_TRUE(QFileInfo::exists(look + "/theme.json")); // the folder stays

    // a vanished folder is still unlinked; the last one takes the key with it
    QDir(plain).removeRecursively();
    // With the manifest gone the id com.t.plain cannot be read, so the scan lists the entry under
    // its folder name.
    const Packages::Package* gone = Packages::findById(scanPackages(), "plain");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(Packages::unlinkFolder(*gone).ok);
    EXPECT_FALSE(s->contains(settingskey::linkedFolders));
}

// Checks which folder wins when several give the same id, and that the folder named by the
// environment counts as linked without being stored.
TEST_F(PackageLinks, TheProviderLookupAndTheRunsOwnFolder)
{
    const QString a = makePackage(work.path(), "a", manifest("com.t.same"));
    const QString b = makePackage(work.path(), "b", manifest("com.t.same"));
    const QString broken = makePackage(work.path(), "0-broken", R"({"id":"com.t.same"})");
    // Writes approvals directly, because linkFolder would refuse a second folder with the same id.
    // Folder b goes in before a, so that the order of writing can be told from the order of keys.
    Packages::setLinkApproval(b, {});
    Packages::setLinkApproval(broken, {});
    Packages::setLinkApproval(a + "/../a", {}); // kept under its cleaned path
    EXPECT_EQ(stored().size(), 3);
    // The keys sort as 0-broken, a, b. The first has no valid manifest, so a is returned although
    // b was stored earlier.
    EXPECT_EQ(Packages::linkedFolderProviding("com.t.same"), a); // key order; the broken manifest is passed over
    EXPECT_TRUE(Packages::linkedFolderProviding("com.t.other").isEmpty());
    EXPECT_TRUE(Packages::linkedFolderProviding(QString()).isEmpty());

    const QString own = makePackage(work.path(), "own", manifest("com.t.own"));
    qputenv("MORVELLAN_LINKED_FOLDER", own.toUtf8());
    EXPECT_TRUE(Packages::isLinkedFolder(own + "/"));
    EXPECT_FALSE(Packages::isLinkedFolder(work.filePath("elsewhere")));
    EXPECT_EQ(Packages::linkedFolderProviding("com.t.own"), own);
    EXPECT_FALSE(stored().contains(own));
}

// Links a layout and then a script with the same callback. The layout opens no box; the script
// opens one, and Escape leaves its folder unlinked.
TEST_F(PackageLinks, LoadFolderPromptsOnlyForCodeAndEscapeCancels)
{
    const QString code = script("code", "com.t.code");
    const QString data = makePackage(work.path(), "data", manifest("com.t.data", R"("layout")"));
    writeFile(data + "/layout.json", "{}");
    QStringList titles;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&titles] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                titles << box->windowTitle();
                QTest::keyClick(box, Qt::Key_Escape);
            }
    });
    answer.start(20);
    QWidget window;
    const PackageInstall::Confirm confirm = PackageInstaller::folderLinkConfirm(&window);
    EXPECT_TRUE(Packages::linkFolder(data, confirm).ok);
    EXPECT_TRUE(titles.isEmpty());
    const PackageInstall::Result r = Packages::linkFolder(code, confirm);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(titles, QStringList{ "Load Package Folder" });
    EXPECT_FALSE(Packages::isLinkedFolder(code));
}

// Both parts become lower case. The author's words are run together and the name's are joined by
// hyphens, so "Ann Lee" and "Drum Tools" give com.annlee.drum-tools. Letters outside ASCII are
// dropped, not replaced: "Zoë" becomes zo. When nothing usable is left, as with "?!.,", a default
// stands in.
TEST(PackageIds, SuggestionsFromAuthorAndName)
{
    const struct { const char* author; const char* name; const char* id; } cases[] = {
        { "Ann Lee", "Drum Tools", "com.annlee.drum-tools" },
        { "", "", "com.example.my-extension" },
        { "", "?!.,", "com.example.my-extension" },
        { "--x--", "--x--", "com.x.x" },
        { "O'Brien & Co.", "My Cool_Extension!", "com.obrienco.my-cool-extension" },
        { "Zoë", "Übung 2", "com.zo.bung-2" },
        { "my", "Night Look", "com.my.night-look" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Packages::proposePackageId(QString::fromUtf8(c.author), QString::fromUtf8(c.name)), c.id)
            << c.author << " / " << c.name;
    EXPECT_EQ(Packages::slugWord("My Cool_Extension!"), "my-cool-extension");
    // Spaces at the ends vanish, and a run of them inside becomes one hyphen.
    EXPECT_EQ(Packages::slugWord("  A  B  "), "a-b");
    EXPECT_TRUE(Packages::isValidId(Packages::proposePackageId("Ann", "Drums")));
}

// The form is owner/repository@tag, with one slash, no spaces and a tag that is not empty. The
// rows also probe length: an owner of 39 characters passes and one of 40 fails, as does a tag of
// 129.
TEST(ReleaseSpec, OwnerRepositoryAndTag)
{
    const QString owner40(40, 'o');
    const struct { QString text; bool ok; } cases[] = {
        { "ann/drum-tools@release-7", true },
        { "a-1/r.e_p-o@v1.2.3+build", true },
        { QString(39, 'o') + "/r@t", true },
        { "ann/drum-tools", false },
        { owner40 + "/r@t", false },
        { "ann/drum@rel 7", false },
        { "an n/drum@t", false },
        { "ann/drum@", false },
        { "ann/dr/um@t", false },
        { "ann/drum@" + QString(129, 't'), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(extstore::isReleaseSpec(c.text), c.ok) << c.text.toStdString();
}

} // namespace
