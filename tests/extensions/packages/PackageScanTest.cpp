// The package list over the bundled root, the packages home and linked
// folders; the enable state; --theme resolution.
#include "extensions/packages/Packages.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/ThemePalette.h"

#include "PackageTestFolders.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pkgtest;

namespace {

// Builds package folders in temporary directories and checks how a scan merges them into one list
// with one entry per id. scanFolder adds a single root to a list, while scanPackages covers the
// packages home and the linked folders recorded in the settings. The later tests use the same
// packages to decide which theme applies, where a session id takes precedence over the stored one.
// Environment variables, settings, hooks and session values are shared by the whole process, so
// SetUp must set the home and clear leftovers before a test scans.
class PackageScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
        // A folder named in this variable counts as approved, so a value inherited from the shell
        // would change the results for linked folders.
        qunsetenv("MORVELLAN_LINKED_FOLDER");
        auto s = app::openSettings();
        // Removing the group also removes the keys below it, such as packages/enabledBundled.
        s->remove(QStringLiteral("packages"));
        Packages::installScanner();
        Packages::sessionThemeId().clear();
        Packages::sessionThemePackage() = {};
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_PACKAGES_HOME");
        app::openSettings()->remove(QStringLiteral("packages"));
        Packages::scanHook() = {};
        Packages::sessionThemeId().clear();
    }
    // Writes the link record straight into the settings without looking at the folder, so a test
    // can link a missing folder or one whose code is not approved. The map is keyed by path:
    // linking the same folder again replaces its approval.
    void link(const QString& folder, bool code, const QStringList& permissions = {})
    {
        auto s = app::openSettings();
        QVariantMap map = s->value(settingskey::linkedFolders).toMap();
        map.insert(folder, QVariantMap{ { "code", code }, { "permissions", permissions } });
        s->setValue(settingskey::linkedFolders, map);
    }
    // Folders under links lie outside the home, so a scan meets them just through their link
    // records.
    QTemporaryDir home, bundled, links;
};

TEST_F(PackageScan, PrecedenceLinkedOverInstalledOverBundled)
{
    makePackage(bundled.path(), "a", manifest("same"));
    makePackage(bundled.path(), "b", manifest("only.bundled"));
    makePackage(home.path(), "z", manifest("same"));
    makePackage(home.path(), ".hidden", manifest("hidden"));
    Packages::PackageList list;
    // The order of the two calls decides the winner: the home's copy of "same" replaces the
    // bundled one in place and keeps index 0. The folder .hidden is skipped, which leaves two
    // entries.
    Packages::scanFolder(list, bundled.path(), true);
    Packages::scanFolder(list, home.path(), false);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, "same");
    EXPECT_FALSE(list[0].builtIn);
    EXPECT_EQ(list[0].folder, home.filePath("z"));
    EXPECT_EQ(list[1].id, "only.bundled");

    // linked copy of an installed id, two linked copies of one id, a missing link
    link(makePackage(links.path(), "l1", manifest("same")), false);
    link(makePackage(links.path(), "t1", manifest("twice")), false);
    link(makePackage(links.path(), "t2", manifest("twice")), false);
    link(links.filePath("gone"), false);
    // The home gives "same" at index 0. The link map is sorted by path, so gone is appended first,
    // l1 takes over the slot of "same", and t1 and t2 share one entry at the end. A linked copy
    // wins the id but is marked invalid as long as the installed copy exists.
    const Packages::PackageList all = scanPackages();
    ASSERT_EQ(all.size(), 3) << all.size();
    EXPECT_EQ(all[0].id, "same");
    EXPECT_TRUE(all[0].linked);
    EXPECT_FALSE(all[0].valid);
    EXPECT_EQ(all[0].problem, "A copy of this package is also installed. Unlink this folder to use the installed "
                              "copy, or remove that copy first.");
    EXPECT_EQ(all[1].id, "gone");
    EXPECT_EQ(all[1].problem, QString("The linked folder is missing: %1. Put it back, or unlink it.")
                                  .arg(QDir::toNativeSeparators(links.filePath("gone"))));
    EXPECT_EQ(all[2].id, "twice");
    EXPECT_FALSE(all[2].valid);
    EXPECT_EQ(all[2].problem, QString("Two linked folders use the id \"twice\" (%1 and %2). Unlink one of them.")
                                  .arg(links.filePath("t1"), links.filePath("t2")));
}

TEST_F(PackageScan, LinkedFoldersNeedApprovalForCodeAndPermissions)
{
    // The code and approved columns are what the user agreed to when linking; problem names what
    // is still missing. In s2 the manifest asks for net and files and just files is approved, so
    // net is reported. Lua inside skin/ needs the same approval as scripts (k1), while a skin
    // without Lua needs none (k2).
    const struct { QString folder; const char* provides; const char* extra; QStringList files; bool code;
                   QStringList approved; const char* problem; } cases[] = {
        { "s1", R"("scripts")", R"("apiLevel":1,"entry":"scripts/main.lua")", { "scripts/main.lua" }, false, {}, "scripts" },
        { "s2", R"("scripts")", R"("apiLevel":1,"entry":"scripts/main.lua","permissions":["net","files"])",
          { "scripts/main.lua" }, true, { "files" }, "net" },
        { "k1", R"("skin")", R"("apiLevel":1)", { "skin/a.lua" }, false, {}, "scripts" },
        { "k2", R"("skin")", "", { "skin/look.json" }, false, {}, "" },
        { "s3", R"("scripts")", R"("apiLevel":1,"entry":"scripts/main.lua","permissions":["net"])",
          { "scripts/main.lua" }, true, { "net" }, "" },
    };
    for (const auto& c : cases)
        link(makePackage(links.path(), c.folder, manifest("id." + c.folder, c.provides, c.extra), c.files), c.code,
             c.approved);
    const Packages::PackageList all = scanPackages();
    for (const auto& c : cases) {
        const Packages::Package* p = Packages::findById(all, "id." + c.folder);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->valid, *c.problem == 0) << c.folder.toStdString();
        if (*c.problem) {
            EXPECT_EQ(p->problem, QString("This folder now contains things you have not approved (%1). Choose Load "
                                          "Folder and pick it again to review them.")
                                      .arg(c.problem));
        }
    }
    // the run's own linked folder is approved with its manifest's permissions
    qputenv("MORVELLAN_LINKED_FOLDER", links.filePath("s2").toUtf8());
    // The stored approval of s2 still lacks net; the variable alone makes it valid. The list is a
    // temporary that lasts until the end of this statement, so the found pointer must not be kept.
    EXPECT_TRUE(Packages::findById(scanPackages(), "id.s2")->valid);
    qunsetenv("MORVELLAN_LINKED_FOLDER");
}

TEST_F(PackageScan, OptInAndDisabledIds)
{
    auto s = app::openSettings();
    // Here true goes with an id that is switched off. The clip launcher starts off and must be
    // listed in enabledBundled to be on; x.y starts on. An entry in disabledPackages overrides
    // enabledBundled, and ids are compared with their letter case. The scan at the end agrees: x.y
    // gives true here and has enabled false there.
    EXPECT_TRUE(Packages::isBundledEnabled("com.morvellan.clip-launcher"));
    EXPECT_FALSE(Packages::isBundledEnabled("x.y"));
    EXPECT_FALSE(Packages::isBundledEnabled(""));
    s->setValue("packages/enabledBundled", QStringList{ "com.morvellan.clip-launcher" });
    EXPECT_FALSE(Packages::isBundledEnabled("com.morvellan.clip-launcher"));
    s->setValue(settingskey::disabledPackages, QStringList{ "com.morvellan.clip-launcher", "x.y" });
    EXPECT_TRUE(Packages::isBundledEnabled("com.morvellan.clip-launcher"));
    EXPECT_TRUE(Packages::isBundledEnabled("x.y"));
    EXPECT_FALSE(Packages::isBundledEnabled("X.y"));
    makePackage(home.path(), "x", manifest("x.y"));
    EXPECT_FALSE(scanPackages().at(0).enabled);
}

// A home of many folders is read on several threads; the list is the one a
// folder-by-folder read in name order gives (later folders win an id).
TEST_F(PackageScan, ManyFoldersGiveTheListOfAReadInNameOrder)
{
    // The number is padded to two digits so that name order equals number order. Each of the five
    // kinds gets 14 folders. Those of kind 1 share the ids id.1 and id.6, so 70 folders give 4 *
    // 14 + 2 = 58 entries.
    for (int i = 0; i < 70; ++i) {
        const QString folder = QString("f%1").arg(i, 2, 10, QChar('0'));
        switch (i % 5) {
        case 0: makePackage(home.path(), folder, manifest(QString("id.%1").arg(i), R"("theme")"), { "theme.json" }); break;
        case 1: makePackage(home.path(), folder, manifest(QString("id.%1").arg(i % 10))); break; // f11 re-uses id.1
        case 2: QDir().mkpath(home.filePath(folder)); break;                                    // no manifest
        case 3: makePackage(home.path(), folder, "{ not json"); break;
        case 4: QDir().mkpath(home.filePath(folder + "/manifest.json")); break;                 // a folder, unreadable
        }
    }
    // Set before either read, because the enabled flag is filled in while a folder is read. f12
    // has no manifest, so its folder name is its id and can be disabled like any other.
    app::openSettings()->setValue(settingskey::disabledPackages, QStringList{ "id.5", "f12" });

    Packages::PackageList expected;
    for (const QString& name : QDir(home.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        Packages::Package p = Packages::readPackageFolder(home.filePath(name), false);
        const auto same = std::find_if(expected.begin(), expected.end(), [&p](const auto& e) { return e.id == p.id; });
        // Replacing in place keeps the position of the first folder with the id: id.1 stays where
        // f01 put it but ends up with the record of f61. The comparison by index below therefore
        // checks the order too.
        if (same != expected.end())
            *same = p;
        else
            expected << p;
    }
    Packages::PackageList list;
    Packages::scanFolder(list, home.path(), false);
    ASSERT_EQ(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, expected[i].id) << i;
        EXPECT_EQ(list[i].folder, expected[i].folder) << i;
        EXPECT_EQ(list[i].problem, expected[i].problem) << i;
        EXPECT_EQ(list[i].valid, expected[i].valid) << i;
        EXPECT_EQ(list[i].enabled, expected[i].enabled) << i;
        EXPECT_EQ(list[i].payloads, expected[i].payloads) << i;
    }
    const auto at = [&list](const char* id) { return Packages::findById(list, id); };
    ASSERT_TRUE(at("id.1") && at("id.5") && at("f12") && at("f14") && at("f02"));
    EXPECT_EQ(at("id.1")->folder, home.filePath("f61")); // the last folder with the id
    EXPECT_FALSE(at("id.5")->enabled);
    EXPECT_FALSE(at("f12")->enabled);
    EXPECT_TRUE(at("id.0")->valid);
    EXPECT_EQ(at("id.0")->payloads, QStringList{ "theme" });
    EXPECT_EQ(at("f02")->problem, "No manifest.json in this folder.");
    // In f14 manifest.json exists but is a directory, so the failure comes at opening and not from
    // the check for a missing manifest as in f02.
    EXPECT_EQ(at("f14")->problem, "manifest.json could not be opened.");
    EXPECT_TRUE(at("f13")->problem.startsWith("manifest.json is not valid JSON")) << at("f13")->problem.toStdString();
}

TEST(PackageSwitch, ExtensionsOffValues)
{
    // Spaces around the word and its letter case are ignored, but the whole word must match:
    // "offline" is not off, and neither is an empty value.
    const struct { const char* value; bool off; } cases[] = {
        { " OFF ", true }, { "0", true }, { "false", true }, { "No", true },
        { "1", false }, { "yes", false }, { "", false }, { "offline", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(skinparts::envValueIsOff(c.value), c.off) << c.value;
}

TEST_F(PackageScan, WhyNoSkinIsWorn)
{
    auto pkg = [](const char* id, QStringList payloads, bool enabled = true) {
        Packages::Package p;
        p.id = id;
        p.folder = QString("/p/") + id;
        p.valid = p.compatible = true;
        p.enabled = enabled;
        p.payloads = payloads;
        return p;
    };
    const Packages::PackageList list{ pkg("com.t.look", { "theme", "skin" }), pkg("com.t.theme", { "theme" }),
                                      pkg("com.t.icons", { "icons" }), pkg("com.t.off", { "theme", "skin" }, false) };
    // An empty session id falls back to the stored one. "-" means no package for this run and
    // hides the stored id; any other session id wins, so com.t.off is judged although com.t.look
    // is stored. "unknown" is the answer when no check finds an obstacle, as for an enabled
    // package with both theme and skin.
    const struct { const char* session; const char* stored; const char* reason; } cases[] = {
        { "", "", "the theme comes from no package" },
        { "-", "com.t.look", "the theme comes from no package" },
        { "", "com.t.gone", "the theme package 'com.t.gone' was not found" },
        { "com.t.off", "com.t.look", "'com.t.off' is disabled, broken or incompatible" },
        { "", "com.t.look", "unknown" },
        { "com.t.theme", "", "'com.t.theme' is not a Look (it has no skin/ folder)" },
        { "", "com.t.icons", "'com.t.icons' provides no theme" },
    };
    for (const auto& c : cases) {
        Packages::sessionThemeId() = c.session;
        Packages::setActiveThemeId(c.stored);
        EXPECT_EQ(skinparts::skinOffReason(list), c.reason) << c.session << " " << c.stored;
    }
    // the run's own package counts though the scan lacks it
    Packages::sessionThemeId() = "com.t.loose";
    Packages::sessionThemePackage() = pkg("com.t.loose", { "theme", "skin" });
    EXPECT_EQ(skinparts::skinOffReason(list), "unknown");
    // The state that just gave "unknown" now gives "safe mode", so that check comes ahead of the
    // package checks.
    Packages::safeModeHook() = [] { return true; };
    EXPECT_EQ(skinparts::skinOffReason(list), "safe mode");
    // TearDown does not reset this hook, so it is emptied here to keep later tests out of safe
    // mode.
    Packages::safeModeHook() = {};
}

TEST_F(PackageScan, ThemeArgumentOrder)
{
    const QByteArray theme = R"({"name":"Deep Blue","colors":{}})";
    // The package is renamed to clash with the built-in Graphite. The replacement relies on
    // manifest() writing the id as the name in exactly this spelling; without a match the clash
    // would be gone.
    const QString graphite = makePackage(home.path(), "g", manifest("pkg.graphite", R"("theme")").replace("\"name\":\"pkg.graphite\"", "\"name\":\"Graphite\""));
    writeFile(graphite + "/theme.json", theme);
    const QString plain = makePackage(home.path(), "n", manifest("pkg.noname", R"("theme")"));
    writeFile(plain + "/theme.json", "{}");
    QTemporaryDir outside;
    const QString loose = makePackage(outside.path(), "loose", manifest("pkg.loose", R"("theme")"));
    writeFile(loose + "/theme.json", R"({"name":"Loose"})");
    const QString noTheme = makePackage(outside.path(), "bare", manifest("pkg.bare"));

    // A package name wins over a built-in theme of the same name unless builtin: is given, and the
    // name returned is the one inside theme.json. "deep blue" finds that inner name in any letter
    // case. A theme file without a name is called after the file, hence "theme". The package in
    // loose is not in the home, so its path is what finds it.
    const struct { QString arg; bool ok; const char* name; const char* session; } cases[] = {
        { "onyx", true, "Onyx", "-" },
        { "builtin:Graphite", true, "Graphite", "-" },
        { "graphite", true, "Deep Blue", "pkg.graphite" },
        { "deep blue", true, "Deep Blue", "pkg.graphite" },
        { "theme", true, "theme", "pkg.noname" },
        { loose, true, "Loose", "pkg.loose" },
        { "nothing-here", false, "", "-" },
    };
    for (const auto& c : cases) {
        Packages::sessionThemeId().clear();
        QString name, error;
        ThemePalette palette;
        EXPECT_EQ(Packages::resolveThemeArgument(c.arg, name, palette, &error), c.ok) << c.arg.toStdString();
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.arg.toStdString();
        }
        // Checked for failures too: an argument that finds nothing still sets "-", so the stored
        // theme package is not used in its place.
        EXPECT_EQ(Packages::sessionThemeId(), c.session) << c.arg.toStdString();
    }
    // The last row failed after loose had been resolved, and the failure leaves that package in
    // place.
    EXPECT_EQ(Packages::sessionThemePackage().id, "pkg.loose");
    QString name, error;
    ThemePalette palette;
    // An existing folder without theme.json gets its own message instead of the one for an unknown
    // name.
    EXPECT_FALSE(Packages::resolveThemeArgument(noTheme, name, palette, &error));
    EXPECT_EQ(error, QString("--theme: the folder '%1' is not a usable theme package (no theme.json)").arg(noTheme));
    Packages::resolveThemeArgument("nothing-here", name, palette, &error);
    EXPECT_EQ(error, "--theme: nothing is called 'nothing-here' (give a theme's name, a package id, builtin:<name> "
                     "or a theme file)");

    Packages::safeModeHook() = [] { return true; };
    // The same argument gave pkg.graphite above; in safe mode no package is chosen for the
    // session.
    Packages::resolveThemeArgument("graphite", name, palette, &error);
    EXPECT_EQ(Packages::sessionThemeId(), "-");
    Packages::safeModeHook() = {};
}

} // namespace
