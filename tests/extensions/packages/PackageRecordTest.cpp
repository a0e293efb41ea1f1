// One package folder read into a record: manifest rules, payloads, ids and
// the required-version rule.
#include "extensions/packages/PackageRecord.h"

#include "PackageTestFolders.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pkgtest;

namespace {

// Writes manifests and package folders into temporary directories, reads them back and compares
// the record or the refusal text with a table row. An empty problem text marks an accepted input,
// so one field holds both the verdict and the message. readPackageManifest is checked alone, and
// readPackageFolder adds the checks that need the files beside the manifest. The build version
// override outlives a test, so the test that sets it also clears it.
struct ManifestCase
{
    const char* json;
    const char* problem; // empty: valid
};

TEST(PackageRecord, ManifestRulesGiveTheirMessagesInOrder)
{
    // The rows after the formatVersion ones add one field at a time, which pins the order of the
    // checks: with only format and formatVersion present, the missing id is reported and not the
    // missing name. 1.0 passes as the number 1, while 1.5 and the string "1" get the message of an
    // absent formatVersion.
    const ManifestCase cases[] = {
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a.b","name":"N","version":"1","author":"A","provides":[]})", "" },
        { R"({"format":"morvellan.package","formatVersion":1.0,"id":"a.b","name":"N","version":"1","author":"A","provides":[]})", "" },
        { R"([1,2])", "manifest.json is not valid JSON (" },
        { R"({"format":"Morvellan.package","formatVersion":1})", "Not a Morvellan package (its \"format\" is not \"morvellan.package\")." },
        { R"({"format":"morvellan.package","formatVersion":"1"})", "The manifest has no \"formatVersion\"." },
        { R"({"format":"morvellan.package","formatVersion":1.5})", "The manifest has no \"formatVersion\"." },
        { R"({"format":"morvellan.package","formatVersion":2})", "This package uses manifest format 2; this build understands up to 1. Update Morvellan to install it." },
        { R"({"format":"morvellan.package","formatVersion":1})", "The manifest has no \"id\"." },
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a b"})", "The package id \"a b\" is not usable: ids may contain only letters, digits, dot, dash and underscore." },
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a"})", "The manifest has no \"name\"." },
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a","name":"N"})", "The manifest has no \"version\"." },
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a","name":"N","version":"1"})", "The manifest has no \"author\"." },
        { R"({"format":"morvellan.package","formatVersion":1,"id":"a","name":"N","version":"1","author":"A","provides":"theme"})", "The manifest has no \"provides\" list." },
    };
    QTemporaryDir dir;
    for (const ManifestCase& c : cases) {
        const QString path = dir.filePath("manifest.json");
        writeFile(path, c.json);
        Packages::Package p;
        QString error;
        const bool ok = Packages::readPackageManifest(path, p, &error);
        EXPECT_EQ(ok, *c.problem == 0) << c.json;
        if (*c.problem) {
            // Compared as a prefix because the invalid-JSON row stops at the opening bracket,
            // before the details that follow it.
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.problem))) << error.toStdString();
        }
    }
    Packages::Package p;
    QString error;
    EXPECT_FALSE(Packages::readPackageManifest(dir.filePath("none.json"), p, &error));
    EXPECT_EQ(error, "manifest.json could not be opened.");
}

TEST(PackageRecord, IdRule)
{
    // The length limit is 128 characters, and letters are not limited to ASCII. Dots are allowed
    // inside an id, but not at its start and not two in a row, so an id cannot be read as a hidden
    // or parent folder.
    const struct { QString id; bool ok; } cases[] = {
        { QString(128, QLatin1Char('a')), true },
        { QString(129, QLatin1Char('a')), false },
        { "com.example.x-1_b", true },
        { QString::fromUtf8("caf\xc3\xa9"), true },
        { "", false },
        { ".hidden", false },
        { "a b", false },
        { "a..b", false },
        { "a/b", false },
        { ".", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Packages::isValidId(c.id), c.ok) << c.id.toStdString();
}

TEST(PackageRecord, RequiredVersionRule)
{
    const struct { const char* build; const char* need; bool met; } cases[] = {
        { "1.4.0", ">=1.4", true },   { "1.4.0", ">1.4", false },  { "1.9.9", "2", false },
        { "1.9.9", "<1", true },      { "1.9.9", "~3", true },     { "2.0.0", " >= 1.9.9 ", true },
        { "3-beta.1", "3.1", true },  { "1.0", "1.0.0.5", true },  { "1.0.0", "", true },
    };
    for (const auto& c : cases) {
        Packages::buildVersionOverride() = QString::fromUtf8(c.build);
        QString error;
        EXPECT_EQ(Packages::checkRequiresApp(c.need, &error), c.met) << c.build << " " << c.need;
    }
    Packages::buildVersionOverride() = "1.9.9";
    QString error;
    Packages::checkRequiresApp("2", &error);
    EXPECT_EQ(error, "Needs Morvellan 2; this build is 1.9.9.");
    // The override is process-wide; left set, later tests would be judged as build 1.9.9.
    Packages::buildVersionOverride().clear();
    EXPECT_EQ(Packages::versionParts("3-beta.rc1"), (QList<int>{ 3, 0, 0 }));
}

struct FolderCase
{
    const char* provides;
    const char* extra;
    QStringList files;
    const char* problem; // empty: valid
};

TEST(PackageRecord, PayloadsHeldAgainstTheManifest)
{
    // An unknown name such as "tools" in provides is accepted, but a known payload must match in
    // both directions. A folder holding just a hidden file counts as absent. An entry may contain
    // "." but may not be absolute or climb out with "..". Lua in skin/ is found at any depth and
    // in any letter case, and then needs an apiLevel.
    const FolderCase cases[] = {
        { "", "", {}, "" },
        { "", "", { "theme.json" }, "The package contains a \"theme\" payload that its manifest does not declare in \"provides\"." },
        { R"("tools","theme")", "", { "theme.json" }, "" },
        { R"("icons")", "", {}, "The manifest declares \"icons\" but the package contains no icons/ folder." },
        { R"("layout")", "", {}, "The manifest declares \"layout\" but the package contains no layout.json." },
        { R"("icons")", "", { "icons/.hidden" }, "The manifest declares \"icons\" but the package contains no icons/ folder." },
        { R"("scripts")", R"("apiLevel":1)", { "scripts/main.lua" }, "A package that provides scripts must name its \"entry\"." },
        { R"("scripts")", R"("entry":"scripts/main.lua")", { "scripts/main.lua" }, "A package that provides scripts must declare its \"apiLevel\"." },
        { R"("scripts")", R"("apiLevel":1,"entry":"scripts/../../x.lua")", { "scripts/main.lua" }, "The \"entry\" path must stay inside the package." },
        { R"("scripts")", R"("apiLevel":1,"entry":"/main.lua")", { "scripts/main.lua" }, "The \"entry\" path must stay inside the package." },
        { R"("scripts")", R"("apiLevel":1,"entry":"C:/main.lua")", { "scripts/main.lua" }, "The \"entry\" path must stay inside the package." },
        { R"("scripts")", R"("apiLevel":1,"entry":"scripts/./main.lua")", { "scripts/main.lua" }, "" },
        { R"("skin")", "", { "skin/parts/Deep.LUA" }, "A package whose skin/ holds Lua must declare its \"apiLevel\"." },
        { R"("skin")", R"("apiLevel":1)", { "skin/parts/Deep.LUA" }, "" },
        { R"("skin")", "", { "skin/look.json" }, "" },
        { "", R"("requiresApp":">99999")", {}, "Needs Morvellan >99999; this build is " },
    };
    QTemporaryDir dir;
    int n = 0;
    for (const FolderCase& c : cases) {
        const QString folder = makePackage(dir.path(), QString::number(n++), manifest("p.x", c.provides, c.extra), c.files);
        const Packages::Package p = Packages::readPackageFolder(folder, false);
        // A package that needs a newer build is still valid, with compatible false and the reason
        // in problem. The prefix "Needs" picks such rows, so no other kind of row may start with
        // it.
        const bool incompatible = QByteArray(c.problem).startsWith("Needs");
        EXPECT_EQ(p.valid, *c.problem == 0 || incompatible) << c.provides << c.extra;
        EXPECT_EQ(p.compatible, !incompatible);
        if (*c.problem) {
            EXPECT_TRUE(p.problem.startsWith(QString::fromUtf8(c.problem))) << p.problem.toStdString();
        } else {
            EXPECT_TRUE(p.problem.isEmpty()) << p.problem.toStdString();
        }
    }
    // Folder 13 is the skin row with an apiLevel, counted from 0; a row inserted above it shifts
    // this number.
    const Packages::Package skin = Packages::readPackageFolder(dir.filePath("13"), false);
    EXPECT_TRUE(skin.skinScript);
    EXPECT_EQ(skin.payloads, QStringList{ "skin" });
}

TEST(PackageRecord, BrokenFoldersKeepTheirNames)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("bare"));
    const Packages::Package bare = Packages::readPackageFolder(dir.filePath("bare/"), true);
    EXPECT_EQ(bare.id, "bare");
    EXPECT_EQ(bare.name, "bare");
    EXPECT_FALSE(bare.valid);
    EXPECT_TRUE(bare.builtIn);
    EXPECT_EQ(bare.problem, "No manifest.json in this folder.");
    EXPECT_EQ(bare.folder, dir.filePath("bare"));

    writeFile(dir.filePath("half/manifest.json"), R"({"format":"morvellan.package","formatVersion":1,"id":"half.one"})");
    // The id was read before the missing name stopped the reading, so the name falls back to
    // half.one and not to the folder name half.
    const Packages::Package half = Packages::readPackageFolder(dir.filePath("half"), false);
    EXPECT_EQ(half.id, "half.one");
    EXPECT_EQ(half.name, "half.one");
    EXPECT_EQ(half.problem, "The manifest has no \"name\".");
}

} // namespace
