// The Packages pages: the Installed list and its sheet, the package actions,
// New Package and its extension folder, the Extension Console, the
// Experimental and Workspace pages. The real package services run over a
// packages home in the sandbox.
#include "ModalAnswers.h"
#include "SettingsFixtures.h"

#include "extensions/authoring/PackageWriters.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/scripting/ScriptHost.h"
#include "plugins/scan/ProgramFolders.h"
#include "support/TestSandbox.h"
#include "ui/settings/ExperimentalSwitch.h"
#include "ui/settings/PackagesPage.h"
#include "ui/settings/PluginsPage.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/WorkspacePage.h"
#include "ui/skin/SkinScriptSide.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using namespace settingstest;

namespace {

// Runs the package, console, experimental and workspace pages of the settings dialog over real
// package services whose folders lie in the test sandbox. Tests write manifests and files first
// and then open a dialog, which lists what it finds; they call its actions directly and read the
// rows, buttons, signals and recorded prompts. The fixture has to set the packages home, the
// scanner and the hooks before a dialog exists. The hooks, the settings and the console entries
// are shared outside the dialog, so tests clear or restore what they rely on.
QString sandbox(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

// Creates the missing parent folders as well. A failed ASSERT leaves only this helper, so the
// calling test runs on and fails at its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives empty bytes, so comparing with expected content fails
// cleanly; a missing file and an empty one look the same.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The provides text goes into the JSON array as it stands, so callers pass quoted names with
// commas between them, such as "theme","skin". The other values are not escaped either. All of
// them are filled in by one arg call, so a percent sign inside one value is not taken for the next
// placeholder.
QByteArray manifest(const QString& id, const QString& provides, const QString& name = QString())
{
    return QStringLiteral(R"({"format":"morvellan.package","formatVersion":1,"id":"%1","name":"%2","version":"1.0",)"
                          R"("author":"A","provides":[%3]})")
        .arg(id, name.isEmpty() ? id : name, provides)
        .toUtf8();
}

/** An installed package in the packages home. */
QString installed(const QString& id, const QString& provides, const QStringList& files = {})
{
    // The folder is named after the id, which lets tests build paths below the packages home from
    // the id alone.
    const QString folder = packagesHome() + QLatin1Char('/') + id;
    writeFile(folder + QStringLiteral("/manifest.json"), manifest(id, provides));
    // The files are placeholders: {} for a .json name and <svg/> for everything else, scripts
    // included. A test whose script has to run needs other content.
    for (const QString& f : files)
        writeFile(folder + QLatin1Char('/') + f, f.endsWith(QStringLiteral(".json")) ? "{}" : "<svg/>");
    return folder;
}

class PackagesPageTest : public SettingsTest
{
protected:
    // The environment variable comes first because packagesHome() is called right after it and has
    // to name the sandbox folder by then; otherwise the removal would hit another place. Deleting
    // and recreating that folder gives each test an empty home.
    void SetUp() override
    {
        SettingsTest::SetUp();
        qputenv("MORVELLAN_PACKAGES_HOME", sandbox(QStringLiteral("packages-home")).toUtf8());
        QDir(packagesHome()).removeRecursively();
        QDir().mkpath(packagesHome());
        Packages::bundledFolderOverride() = sandbox(QStringLiteral("bundled"));
        QDir().mkpath(Packages::bundledFolderOverride());
        Packages::installScanner();
        packageauthoring::installHooks();
        // Safe mode is answered with no, whatever way the program was started; a test that wants
        // it replaces the hook before it opens its dialog.
        Packages::safeModeHook() = [] { return false; };
        // Stands in for the native folder chooser. folderAnswer is read when the chooser is
        // called, so a test can set it after the dialog has been built.
        pluginspage::chooseFolder() = [this](QWidget*, const QString&) { return folderAnswer; };
    }

    // Takes back the safe mode answer and the bundled folder, which would otherwise stay in force
    // for tests outside this fixture.
    void TearDown() override
    {
        Packages::safeModeHook() = {};
        Packages::bundledFolderOverride().clear();
        SettingsTest::TearDown();
    }

    // Finds a row by the id stored with its first column, since the visible text can carry
    // additions such as "(active theme + layout)". Gives null when the package is not listed.
    // Tests call it again after an action instead of keeping the item, because the tree may have
    // been filled anew.
    QTreeWidgetItem* row(SettingsDialog& d, const QString& id)
    {
        for (int i = 0; i < d.packageTree->topLevelItemCount(); ++i)
            if (d.packageTree->topLevelItem(i)->data(0, packagespage::IdRole).toString() == id)
                return d.packageTree->topLevelItem(i);
        return nullptr;
    }

    QString folderAnswer;
};

} // namespace

TEST_F(PackagesPageTest, anEmptyListShowsNoSelectionAndHidesTheOptionalButtons)
{
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    ASSERT_NE(dialog.packageTree, nullptr);
    EXPECT_EQ(dialog.packageTree->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.lastPackageMarkdown, QString());
    EXPECT_TRUE(dialog.packageDetails->toMarkdown().contains(QStringLiteral("No package selected.")));
    EXPECT_FALSE(dialog.packageToggleButton->isEnabled());
    EXPECT_FALSE(dialog.packageRemoveButton->isEnabled());
    // The dialog is never shown here, so isVisible would be false for every button; isHidden is
    // true only for those that were hidden on their own account.
    for (QPushButton* b : {dialog.packageThemeButton, dialog.packageLayoutButton, dialog.packageMidiButton,
                           dialog.packageReloadButton, dialog.packageExportButton})
        EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
    EXPECT_TRUE(dialog.safeModeBanner->isHidden());
}

TEST_F(PackagesPageTest, listsStatesBannersAndTheSheet)
{
    // Both packages bring a file of the same name, which is what raises the icon conflict banner
    // checked below.
    installed(QStringLiteral("com.a.icons"), QStringLiteral(R"("icons")"), {QStringLiteral("icons/play.svg")});
    installed(QStringLiteral("com.b.icons"), QStringLiteral(R"("icons")"), {QStringLiteral("icons/play.svg")});
    const QString theme = installed(QStringLiteral("com.c.theme"), QStringLiteral(R"("theme")"), {QStringLiteral("theme.json")});
    QByteArray readme(300000, 'a');
    // The heading is seven bytes long and replaces seven, so the file stays at 300000 bytes, above
    // the 262144 that the sheet takes in.
    readme.replace(0, 7, "# Big\n\n");
    writeFile(theme + QStringLiteral("/README.md"), readme);
    writeFile(packagesHome() + QStringLiteral("/com.d.broken/manifest.json"), "{ not json");
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.c.theme"));
    // One package is named as both the active theme and the active layout, although its manifest
    // provides only a theme. The row's label follows the two settings.
    app::openSettings()->setValue(settingskey::activeLayout, QStringLiteral("com.c.theme"));

    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    // The folder with the unreadable manifest counts too: a broken package is listed as failed
    // instead of vanishing.
    ASSERT_EQ(dialog.packageTree->topLevelItemCount(), 4);
    EXPECT_FALSE(dialog.iconConflictBanner->isHidden());
    EXPECT_TRUE(dialog.iconConflictBanner->text().endsWith(
        QStringLiteral("\nplay.svg  -  claimed by com.a.icons, com.b.icons")));

    QTreeWidgetItem* themeRow = row(dialog, QStringLiteral("com.c.theme"));
    ASSERT_NE(themeRow, nullptr);
    EXPECT_EQ(themeRow->text(0), QStringLiteral("com.c.theme  (active theme + layout)"));
    EXPECT_EQ(themeRow->text(4), QStringLiteral("Enabled"));
    // Selecting the row is what fills lastPackageMarkdown and sets up the buttons checked next.
    dialog.packageTree->setCurrentItem(themeRow);
    const QString sheet = dialog.lastPackageMarkdown;
    EXPECT_TRUE(sheet.endsWith(QStringLiteral("\n\n*(README truncated.)*\n")));
    // The sheet holds exactly the first 262144 bytes, so 37856 are cut off. The text is plain
    // ASCII, so the cut cannot fall inside a character and bytes equal characters.
    EXPECT_TRUE(sheet.endsWith(QStringLiteral("\n---\n\n") + QString::fromUtf8(readme.left(262144))
                               + QStringLiteral("\n\n*(README truncated.)*\n")));
    EXPECT_FALSE(dialog.packageThemeButton->isHidden());
    EXPECT_TRUE(dialog.packageThemeButton->isEnabled());
    EXPECT_EQ(dialog.packageRemoveButton->text(), QStringLiteral("Remove"));
    EXPECT_FALSE(dialog.packageExportButton->isHidden());

    QTreeWidgetItem* broken = row(dialog, QStringLiteral("com.d.broken"));
    if (!broken) // a manifest that does not read may list under its folder name
        broken = dialog.packageTree->topLevelItem(3);
    EXPECT_EQ(broken->text(3), QStringLiteral("unavailable"));
    EXPECT_EQ(broken->text(4), QStringLiteral("Failed"));
    EXPECT_EQ(broken->foreground(4).color(), currentPalette()[PaletteRole::danger]);
    dialog.packageTree->setCurrentItem(themeRow);
    dialog.show();
    saveShot(&dialog, QStringLiteral("settings-packages.png"));

    // Rescan keeps the selection.
    dialog.rebuildPackagesPage();
    // Compared by id and not by pointer, since the rebuild may have replaced the items.
    EXPECT_EQ(dialog.packageTree->currentItem()->data(0, packagespage::IdRole).toString(), QStringLiteral("com.c.theme"));
}

TEST_F(PackagesPageTest, aReadmeOfExactlyTheLimitIsNotMarkedTruncated)
{
    const QString folder = installed(QStringLiteral("com.e.exact"), QStringLiteral(R"("theme")"), {QStringLiteral("theme.json")});
    // The boundary itself: 262144 bytes fit completely, and the note belongs only to files that
    // are longer. No row is selected by hand, so this also relies on the only package's sheet
    // being shown when the page opens.
    writeFile(folder + QStringLiteral("/README.md"), QByteArray(262144, 'b'));
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    EXPECT_FALSE(dialog.lastPackageMarkdown.contains(QStringLiteral("README truncated")));
    EXPECT_TRUE(dialog.lastPackageMarkdown.endsWith(QStringLiteral("\n---\n\n") + QString(262144, QLatin1Char('b'))));
}

TEST_F(PackagesPageTest, safeModeMutesEveryRowAndShowsTheBanner)
{
    installed(QStringLiteral("com.f.theme"), QStringLiteral(R"("theme")"), {QStringLiteral("theme.json")});
    // Replaced after SetUp has installed its own answer and before the dialog opens, because the
    // rows and the banner are made from it. TearDown removes it again.
    Packages::safeModeHook() = [] { return true; };
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    EXPECT_FALSE(dialog.safeModeBanner->isHidden());
    QTreeWidgetItem* r = row(dialog, QStringLiteral("com.f.theme"));
    ASSERT_NE(r, nullptr);
    // The package itself is enabled; the state column shows the mode in place of that.
    EXPECT_EQ(r->text(4), QStringLiteral("Safe mode"));
    EXPECT_EQ(r->foreground(0).color(), currentPalette()[PaletteRole::textMuted]);
    EXPECT_FALSE(dialog.packageThemeButton->isEnabled());
}

TEST_F(PackagesPageTest, loadFolderLinksTheFolderAndListsItAsLinked)
{
    const QString work = sandbox(QStringLiteral("work/my-layout"));
    // A folder left by an earlier run could hold other files, so the linked package is written
    // from nothing.
    QDir(work).removeRecursively();
    writeFile(work + QStringLiteral("/manifest.json"), manifest(QStringLiteral("com.g.layout"), QStringLiteral(R"("layout")"), QStringLiteral("G")));
    writeFile(work + QStringLiteral("/layout.json"), R"({"browserVisible":false})");
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    folderAnswer = work;
    dialog.linkPackageFolderViaDialog();
    // Recorded messages have the form title|text, which is why the expected beginning holds a bar.
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].startsWith(QStringLiteral("Load Folder|Loaded 'G' from:\n")));
    QTreeWidgetItem* r = row(dialog, QStringLiteral("com.g.layout"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text(4), QStringLiteral("Linked"));
    // The new row is also the current one, and the calls below depend on that: they act on the
    // selected package and take no id.
    EXPECT_EQ(dialog.packageTree->currentItem(), r);
    EXPECT_EQ(dialog.packageRemoveButton->text(), QStringLiteral("Unlink"));
    EXPECT_TRUE(dialog.packageRemoveButton->isEnabled());

    // Use This Layout, then disabling the active layout package resets the layout once.
    QSignalSpy applied(&dialog, &SettingsDialog::layoutApplyRequested);
    dialog.usePackageLayout();
    ASSERT_EQ(applied.size(), 1);
    // The signal carries the path of the layout file inside the linked folder, not of a copy in
    // the packages home.
    EXPECT_EQ(applied[0][0].toString(), QDir::cleanPath(work) + QStringLiteral("/layout.json"));
    EXPECT_EQ(packageactions::activeLayoutId(), QStringLiteral("com.g.layout"));
    // This spy is made after the layout was applied, so it counts only what the disabling emits.
    QSignalSpy reset(&dialog, &SettingsDialog::layoutResetRequested);
    dialog.toggleSelectedPackage();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(packageactions::activeLayoutId(), QString());
    EXPECT_EQ(row(dialog, QStringLiteral("com.g.layout"))->text(4), QStringLiteral("Disabled"));
    EXPECT_EQ(dialog.packageToggleButton->text(), QStringLiteral("Enable"));

    // Unlink asks (No keeps it), then leaves the folder itself alone.
    prompts.confirmAnswer = false;
    // The answer is no, so the row has to survive; the same call with yes then removes it. Both go
    // through the same question.
    dialog.removeSelectedPackage();
    EXPECT_NE(row(dialog, QStringLiteral("com.g.layout")), nullptr);
    prompts.confirmAnswer = true;
    dialog.removeSelectedPackage();
    EXPECT_EQ(row(dialog, QStringLiteral("com.g.layout")), nullptr);
    // Only the link is gone. The folder is the user's own work and must never be deleted by this
    // action.
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/manifest.json")));
    EXPECT_TRUE(prompts.asked.last().startsWith(QStringLiteral("Unlink 'G'?")));
}

TEST_F(PackagesPageTest, disablingTheActiveThemeFallsBackToTheDefault)
{
    installed(QStringLiteral("com.h.theme"), QStringLiteral(R"("theme")"), {QStringLiteral("theme.json")});
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.h.theme"));
    // The name is set by hand, so that any other name after the disabling shows that a different
    // theme was really applied and not just the setting cleared.
    theme::currentThemeName() = QStringLiteral("H");
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    dialog.focusPackage(QStringLiteral("com.h.theme"));
    QSignalSpy reset(&dialog, &SettingsDialog::layoutResetRequested);
    dialog.toggleSelectedPackage();
    EXPECT_EQ(activeThemeId(), QString());
    EXPECT_NE(theme::currentThemeName(), QStringLiteral("H"));
    // The package was the active theme but not the active layout, so the window's arrangement has
    // to stay untouched.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(row(dialog, QStringLiteral("com.h.theme"))->text(4), QStringLiteral("Disabled"));
}

TEST_F(PackagesPageTest, anExportedArchiveInstallsInASecondProfile)
{
    installed(QStringLiteral("com.i.icons"), QStringLiteral(R"("icons")"), {QStringLiteral("icons/stop.svg")});
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    dialog.focusPackage(QStringLiteral("com.i.icons"));
    // The ending is in capitals on purpose: the file must appear under exactly this name, without
    // a second ending added behind it.
    const QString target = sandbox(QStringLiteral("out/icons-export.MVPKG"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Removed beforehand, so that finding the file later proves this export wrote it.
    QFile::remove(target);
    prompts.saveAnswer = target;
    dialog.exportSelectedPackage();
    // The proposed name is made of the id, the version and the ending, here com.i.icons, 1.0 and
    // .mvpkg.
    EXPECT_TRUE(prompts.proposedSave.endsWith(QStringLiteral("/com.i.icons-1.0.mvpkg")));
    ASSERT_TRUE(QFileInfo::exists(target)) << prompts.told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.told.last().startsWith(QStringLiteral("Export Package|Exported 'com.i.icons' to:")));

    // A second profile: another packages home and fresh settings.
    qputenv("MORVELLAN_PACKAGES_HOME", sandbox(QStringLiteral("packages-home-2")).toUtf8());
    // The variable has just changed, so packagesHome() now names the second folder; the first
    // profile's package stays where it was.
    QDir(packagesHome()).removeRecursively();
    QDir().mkpath(packagesHome());
    // Without this the second dialog would share the first one's package settings, and the install
    // would not start from a fresh profile.
    app::openSettings()->clear();
    SettingsDialog second;
    second.openPagePath(QStringLiteral("Packages/Installed"));
    EXPECT_EQ(second.packageTree->topLevelItemCount(), 0);
    prompts.openAnswer = target;
    second.installPackageViaDialog();
    EXPECT_EQ(prompts.told.last(), QStringLiteral("Install Package|Installed 'com.i.icons'.\n\nIt provides: icons."));
    EXPECT_NE(row(second, QStringLiteral("com.i.icons")), nullptr);
    // The files are looked for on disk as well, because a row alone would not show that the
    // archive's subfolders were unpacked.
    EXPECT_TRUE(QFileInfo::exists(packagesHome() + QStringLiteral("/com.i.icons/icons/stop.svg")));
}

// ---------------------------------------------------------------- new package

namespace {

// Compiles the script in a new Lua state without running it, so no libraries and no API table are
// needed. It catches syntax errors only, not calls to functions that do not exist.
bool luaLoads(const QByteArray& code)
{
    lua_State* L = luaL_newstate();
    const int status = luaL_loadbuffer(L, code.constData(), size_t(code.size()), "main.lua");
    lua_close(L);
    return status == LUA_OK;
}

// The -p option makes the compiler only parse, so no output file is written. A compiler that is
// missing, crashes or takes longer than 20 seconds also gives false.
bool luacAccepts(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("luac5.4"), {QStringLiteral("-p"), path});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST_F(PackagesPageTest, theSkeletonsFilesAreExactAndItsScriptCompiles)
{
    const QString location = sandbox(QStringLiteral("skeletons"));
    QDir(location).removeRecursively();
    struct Case
    {
        QString name, id;
    };
    // The second name holds quotes, a line break and a backslash, all of which have to be escaped
    // in the Lua script and in the manifest. The first is reused below, for the exact manifest and
    // for the refusal of an existing folder.
    const Case cases[] = {{QStringLiteral("Drum Tools 2"), QStringLiteral("com.ann.drum-tools-2")},
                          {QStringLiteral("Say \"hi\"\nnow \\ ok"), QStringLiteral("com.ann.say-hi")}};
    for (const Case& c : cases) {
        QString folder;
        const packageactions::Result r =
            packagespage::createExtensionSkeleton(location, c.name, QStringLiteral("Ann"), c.id, QString(), &folder);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(folder, location + QLatin1Char('/') + c.id);
        const QByteArray script = readFile(folder + QStringLiteral("/scripts/main.lua"));
        EXPECT_TRUE(luaLoads(script)) << script.toStdString();
        EXPECT_TRUE(luacAccepts(folder + QStringLiteral("/scripts/main.lua")));
        EXPECT_FALSE(script.split('\n').first().contains('\r'));
        EXPECT_TRUE(script.endsWith("end)\n"));
        // An empty definitions text was passed, so the folder that would hold them is not made,
        // while the editor's recommendations are written all the same.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.morvellan")));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/.vscode/extensions.json")));
    }
    // Compared byte for byte: keys in alphabetical order, four spaces of indent and a final line
    // break. A new manifest field has to be added here too.
    const QByteArray golden = "{\n"
                              "    \"apiLevel\": 3,\n"
                              "    \"author\": \"Ann\",\n"
                              "    \"description\": \"A Morvellan extension.\",\n"
                              "    \"entry\": \"scripts/main.lua\",\n"
                              "    \"format\": \"morvellan.package\",\n"
                              "    \"formatVersion\": 1,\n"
                              "    \"id\": \"com.ann.drum-tools-2\",\n"
                              "    \"name\": \"Drum Tools 2\",\n"
                              "    \"provides\": [\n"
                              "        \"scripts\"\n"
                              "    ],\n"
                              "    \"version\": \"0.1.0\"\n"
                              "}\n";
    EXPECT_EQ(readFile(location + QStringLiteral("/com.ann.drum-tools-2/manifest.json")), golden);
    // Quotes and backslashes gain a backslash, and the pair \r\n becomes a single \n escape, so
    // the literal stays on one line.
    EXPECT_EQ(packagespage::luaStringLiteral(QStringLiteral("a\"b\\c\r\nd")), QStringLiteral("\"a\\\"b\\\\c\\nd\""));

    // Refusals: the same folder again, a place inside the packages home, an empty name, a bad id.
    const auto refused = [&](const QString& place, const QString& name, const QString& id) {
        // A refused call is made without a place for the folder name, so null has to be accepted
        // there. An unexpected success would return some other message and fail the comparison.
        return packagespage::createExtensionSkeleton(place, name, QStringLiteral("Ann"), id, QString(), nullptr).message;
    };
    EXPECT_EQ(refused(location, QStringLiteral("Drum Tools 2"), QStringLiteral("com.ann.drum-tools-2")),
              QStringLiteral("\"%1\" already exists. Choose another location or id.")
                  .arg(QDir::toNativeSeparators(location + QStringLiteral("/com.ann.drum-tools-2"))));
    EXPECT_EQ(refused(packagesHome(), QStringLiteral("X"), QStringLiteral("com.ann.x")),
              QStringLiteral("Choose a location outside Morvellan's own packages folder - somewhere you keep your projects."));
    // The refusal has to come before anything is created, or it would leave a half-made package in
    // the home.
    EXPECT_FALSE(QFileInfo::exists(packagesHome() + QStringLiteral("/com.ann.x")));
    EXPECT_EQ(refused(location, QStringLiteral("  "), QStringLiteral("com.ann.y")), QStringLiteral("Give the package a name."));
    // The doubled dot leaves an empty part between the two names, which makes the id invalid.
    EXPECT_TRUE(refused(location, QStringLiteral("Y"), QStringLiteral("com..y")).startsWith(QStringLiteral("The id \"com..y\"")));
}

namespace {

/** The function names of the table on top of the stack. */
QStringList functionKeys(lua_State* L)
{
    QStringList keys;
    // lua_next starts from nil and replaces the key with the next one on every round. The loop
    // therefore pops the value and leaves the key; at the end lua_next has removed the key as well
    // and the table is on top again.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The key's type is tested before lua_tostring, which turns a number into a string in
        // place and would confuse the next lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION)
            keys << QString::fromUtf8(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    // Lua gives no fixed order for table keys, so the names are sorted to make the lists
    // comparable.
    keys.sort();
    return keys;
}

/** Names declared as "function <prefix>name(" in the definitions. */
QStringList declared(const QString& text, const QString& prefix)
{
    QStringList names;
    // The prefix is escaped because its dots would otherwise match any character. With the
    // multiline option ^ matches at each line start, so a mention within a comment line does not
    // count. Names are letters only: a function with a digit or an underscore in its name would
    // not be found.
    const QRegularExpression re(QStringLiteral("^function %1([A-Za-z]+)\\(").arg(QRegularExpression::escape(prefix)),
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    names.sort();
    return names;
}

} // namespace

TEST_F(PackagesPageTest, aNewPackageCarriesTheApiDefinitionsOfTheRealBindings)
{
    const QString definitions = packagespage::extensionApiDefinitions();
    ASSERT_FALSE(definitions.isEmpty());
    EXPECT_TRUE(definitions.startsWith(QStringLiteral("---@meta morvellan\n")));

    const QString location = sandbox(QStringLiteral("sdk"));
    QDir(location).removeRecursively();
    QString folder;
    const packageactions::Result r = packagespage::createExtensionSkeleton(
        location, QStringLiteral("Sdk"), QStringLiteral("Ann"), QStringLiteral("com.ann.sdk"), definitions, &folder);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(readFile(folder + QStringLiteral("/.luarc.json")),
              QByteArray("{\n  \"runtime.version\": \"Lua 5.4\",\n  \"runtime.path\": [\"scripts/lib/?.lua\"],\n"
                         "  \"runtime.builtin\": { \"io\": \"disable\", \"debug\": \"disable\", \"package\": \"disable\" },\n"
                         "  \"workspace.library\": [\".morvellan\"]\n}\n"));
    const QString written = folder + QStringLiteral("/.morvellan/morvellan.d.lua");
    // The definitions are written unchanged, as UTF-8, into the folder that .luarc.json lists as
    // the editor's library.
    EXPECT_EQ(readFile(written), definitions.toUtf8());
    EXPECT_TRUE(luacAccepts(written));

    // One section per table, in order.
    const QStringList tables = {"api",    "app",     "permissions", "project", "launcher", "actions", "state",
                                "files",  "events",  "midi",        "panels",  "menus",    "skin"};
    qsizetype at = 0;
    for (const QString& t : tables) {
        const qsizetype next = definitions.indexOf(QStringLiteral("\nmorvellan.%1 = ").arg(t));
        // A missing table gives -1 and fails here just as one that stands too early does.
        EXPECT_GT(next, at) << t.toStdString();
        // Keeps the furthest position reached, so one missing or misplaced section does not upset
        // the checks of those after it: with at = 500 and next = -1 it stays 500.
        at = std::max(at, next);
    }

    // Exactly the functions the bindings register, both ways.
    lua_State* L = luaL_newstate();
    // Registers the bindings in a bare Lua state; the table is then fetched through its global
    // name, as a script would reach it.
    Scripts::pushApiTable(L);
    lua_getglobal(L, "morvellan");
    for (const QString& t : tables) {
        lua_getfield(L, -1, t.toUtf8().constData());
        ASSERT_EQ(lua_type(L, -1), LUA_TTABLE) << t.toStdString();
        // Both lists are sorted and joined, so a function that is only documented and one that is
        // only registered fail alike, and the message shows both lists in full.
        EXPECT_EQ(declared(definitions, QStringLiteral("morvellan.%1.").arg(t)).join(u' ').toStdString(),
                  functionKeys(L).join(u' ').toStdString());
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The drawing functions are not part of the morvellan table; their table is kept in the Lua
    // registry and is compared with the Draw section of the definitions.
    lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.panels.g");
    ASSERT_EQ(lua_type(L, -1), LUA_TTABLE);
    EXPECT_EQ(declared(definitions, QStringLiteral("Draw.")).join(u' ').toStdString(), functionKeys(L).join(u' ').toStdString());
    lua_close(L);
}

TEST_F(PackagesPageTest, newPackageKeepsTheIdInStepAndLoadsTheFolder)
{
    if (!skinparts::scriptingEnabled())
        GTEST_SKIP() << "scripting is off in this environment";
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder from an earlier run would make the creation fail, since an existing folder is
    // refused.
    QDir(documents + QStringLiteral("/Morvellan Extensions")).removeRecursively();
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages/Installed"));
    QString idSeen;
    bool pictured = false;
    // Posted before the call below, which blocks in the form's own event loop; the timer fires
    // inside that loop and fills in the form.
    QTimer::singleShot(0, &dialog, [&] {
        std::function<void()> poll = [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The object name is checked too, so another modal window is not mistaken for the
            // form.
            if (!form || form->objectName() != QLatin1String("NewPackageDialog")) {
                QTimer::singleShot(10, &dialog, poll);
                return;
            }
            auto* author = form->findChild<QLineEdit*>(QStringLiteral("Author"));
            auto* name = form->findChild<QLineEdit*>(QStringLiteral("Name"));
            author->setText(QStringLiteral("Ann"));
            name->setText(QStringLiteral("Drum Tools 2"));
            // Only the author and the name were typed; the id has to follow by itself, from Ann
            // and Drum Tools 2 to com.ann.drum-tools-2.
            idSeen = form->findChild<QLineEdit*>(QStringLiteral("Id"))->text();
            saveShot(form, QStringLiteral("new-package.png"));
            pictured = true;
            // Armed before Create is clicked, so that a message box opened by the click is
            // answered from within its own event loop. It lives on the heap because it has to
            // outlast this function, and goes when the dialog does.
            settingstest::BoxAnswer* done = new settingstest::BoxAnswer;
            done->button = QStringLiteral("OK");
            done->arm();
            QObject::connect(&dialog, &QObject::destroyed, [done] { delete done; });
            for (QPushButton* b : form->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Create"))
                    b->click();
        };
        poll();
    });
    dialog.newPackageViaDialog();
    EXPECT_TRUE(pictured);
    EXPECT_EQ(idSeen, QStringLiteral("com.ann.drum-tools-2"));
    const QString folder = documents + QStringLiteral("/Morvellan Extensions/com.ann.drum-tools-2");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
    QTreeWidgetItem* r = row(dialog, QStringLiteral("com.ann.drum-tools-2"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dialog.packageTree->currentItem(), r);
    EXPECT_NE(r->text(4), QStringLiteral("Failed")) << packageactions::hooks().scriptError(r->data(0, 256).toString()).toStdString();
}

// ---------------------------------------------------------------- console, experimental, workspace

TEST_F(PackagesPageTest, theConsoleShowsOneLinePerMessageAndClearEmptiesIt)
{
    // The console's entries are shared by the whole program, so output from earlier tests is
    // dropped before the rows are counted.
    skinparts::console().entries.clear();
    skinparts::appendConsole(QStringLiteral("com.x.one"), 0, QStringLiteral("first\tpart\r\nsecond line"));
    skinparts::appendConsole(QStringLiteral("com.x.two"), 2, QStringLiteral("broke"));
    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.openPagePath(QStringLiteral("Packages/Console"));
    ASSERT_NE(dialog.consoleTree, nullptr);
    ASSERT_EQ(dialog.consoleTree->topLevelItemCount(), 2);
    QTreeWidgetItem* first = dialog.consoleTree->topLevelItem(0);
    // The row has to stay on one line: the tab becomes a space and the line break a bar, while the
    // tooltip keeps the message as it came.
    EXPECT_EQ(first->text(2), QStringLiteral("first part | second line"));
    EXPECT_EQ(first->toolTip(2), QStringLiteral("first\tpart\r\nsecond line"));
    EXPECT_EQ(dialog.consoleTree->topLevelItem(1)->text(1), QStringLiteral("Error"));
    // One entry for all packages plus one for each of the two sources.
    EXPECT_EQ(dialog.consoleFilter->count(), 3);
    EXPECT_EQ(dialog.consoleAsText(),
              QStringLiteral("[Info] com.x.one\tfirst\tpart\r\nsecond line\n[Error] com.x.two\tbroke"));

    // Filtered: only that package's rows, but new sources still join the filter.
    dialog.consoleFilter->setCurrentIndex(2);
    // Index 2 is the second source, com.x.two, which has written one message.
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 1);
    skinparts::appendConsole(QStringLiteral("com.x.three"), 1, QStringLiteral("careful"));
    dialog.refreshConsole();
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 1);
    // The new source's message is filtered out of the list, but the source itself has to be
    // offered, so the filter grows from 3 to 4.
    EXPECT_EQ(dialog.consoleFilter->count(), 4);
    dialog.consoleFilter->setCurrentIndex(0);
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 3);

    dialog.consoleTree->setCurrentItem(first);
    // The text field turns \r\n into \n, so only the line break differs from the original message;
    // the tab is kept.
    EXPECT_EQ(dialog.consoleDetail->toPlainText(), QStringLiteral("first\tpart\nsecond line"));
    dialog.show();
    saveShot(&dialog, QStringLiteral("settings-console.png"));

    // At the host's limit of 2000 the new entries are still found.
    for (int i = 0; i < 2000; ++i)
        skinparts::appendConsole(QStringLiteral("com.x.one"), 0, QStringLiteral("n%1").arg(i));
    dialog.refreshConsole();
    // The three earlier rows stay and 2000 are added, so the list can hold more rows than the
    // host's limit.
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 3 + 2000);
    // One more message at the limit: a refresh that merely compared the number of stored entries
    // with the last one could miss it.
    skinparts::appendConsole(QStringLiteral("com.x.one"), 0, QStringLiteral("after the limit"));
    dialog.refreshConsole();
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 3 + 2001);
    // Rows count from 0, so index 2003 is the last of the 2004.
    EXPECT_EQ(dialog.consoleTree->topLevelItem(3 + 2000)->text(2), QStringLiteral("after the limit"));

    // Copy All and Save... put the untranslated level word in brackets and ignore the filter.
    const QString saved = sandbox(QStringLiteral("console.txt"));
    prompts.saveAnswer = saved;
    dialog.saveConsoleToFile();
    EXPECT_EQ(readFile(saved), dialog.consoleAsText().toUtf8()); // text mode changes nothing on Linux
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Copy All"))
            b->click();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.consoleAsText());
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("[Info] com.x.one\t")));
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Clear"))
            b->click();
    EXPECT_TRUE(skinparts::console().entries.isEmpty());
    EXPECT_EQ(dialog.consoleTree->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.consoleAsText(), QString());
    // Clear removes the messages and the rows but not the known sources: all packages and three
    // names are still offered.
    EXPECT_EQ(dialog.consoleFilter->count(), 4);
}

TEST_F(PackagesPageTest, experimentalShowsTheSwitchAndTheLinuxHint)
{
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Experimental"));
    // Found by position; moving the page within the dialog means changing these indices.
    QWidget* page = dialog.pageWidget(7, 0);
    ASSERT_NE(page, nullptr);
    bool hint = false;
    for (QLabel* l : page->findChildren<QLabel*>())
        hint = hint || l->text() == QStringLiteral("On this system only Morvellan's own plug-ins can be resized for now.");
    EXPECT_TRUE(hint);
    ui::WrapCheckBox* box = nullptr;
    for (ui::WrapCheckBox* c : page->findChildren<ui::WrapCheckBox*>())
        if (c->wrapText() == QStringLiteral("Resize any plug-in window by dragging its corner"))
            box = c;
    ASSERT_NE(box, nullptr);
    // The first click turns the switch on and so shows that it was off by default. The second one
    // further down takes the running program back to off for the tests that follow.
    box->click();
    EXPECT_TRUE(stored(QStringLiteral("experimental/stretchPluginWindows")).toBool());
    EXPECT_TRUE(pluginStretchEnabled()); // the running program follows at once
    box->click();
    EXPECT_FALSE(stored(QStringLiteral("experimental/stretchPluginWindows")).toBool());
    EXPECT_FALSE(pluginStretchEnabled());
}

TEST_F(PackagesPageTest, workspaceCardsEmitOnEveryChoiceAndResetSelectsNone)
{
    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.openPagePath(QStringLiteral("General/Workspace"));
    ASSERT_NE(dialog.layoutGrid, nullptr);
    ASSERT_GE(dialog.layoutGrid->cards.size(), 2);
    EXPECT_EQ(dialog.layoutGrid->cards[0]->toolTip(), QStringLiteral("Morvellan's own arrangement"));
    QSignalSpy built(&dialog, &SettingsDialog::layoutBuiltInRequested);
    QSignalSpy conventions(&dialog, &SettingsDialog::conventionsBuiltInRequested);
    LayoutPicker::LayoutCard* card = dialog.layoutGrid->cards[1];
    // Shown before the clicks and keys, because keyboard focus can only be followed inside a
    // window that is on show.
    dialog.show();
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton);
    // The second click hits the card that is already chosen and still has to be reported, so a
    // user can return to an arrangement after moving things around.
    EXPECT_EQ(built.size(), 2);
    EXPECT_EQ(conventions.size(), 2);
    EXPECT_TRUE(card->selected);
    // The choice is stored under the layout's name and not its position, so reordering the cards
    // does not change it.
    EXPECT_EQ(stored(QStringLiteral("layout/builtIn")).toString(), card->layout.name);
    saveShot(&dialog, QStringLiteral("settings-workspace-920x680.png"));

    // Arrow keys walk the grid in reading order.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Down);
    ASSERT_GE(dialog.layoutGrid->cards.size(), 5);
    // Down from card 1 lands on card 4, so a row holds three cards; another column count would
    // change this index.
    EXPECT_EQ(dialog.focusWidget(), dialog.layoutGrid->cards[4]);
    QTest::keyClick(dialog.layoutGrid->cards[4], Qt::Key_Up);
    EXPECT_EQ(dialog.focusWidget(), card);
    dialog.layoutGrid->cards[0]->setFocus();
    QTest::keyClick(dialog.layoutGrid->cards[0], Qt::Key_Left);
    // There is nothing to the left of the first card, and the focus stays instead of wrapping
    // round.
    EXPECT_EQ(dialog.focusWidget(), dialog.layoutGrid->cards[0]);

    QSignalSpy reset(&dialog, &SettingsDialog::layoutResetRequested);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Reset"))
            b->click();
    EXPECT_EQ(reset.size(), 1);
    for (LayoutPicker::LayoutCard* c : dialog.layoutGrid->cards)
        EXPECT_FALSE(c->selected);
    // Reset removes the setting altogether; an empty name left in its place would still be a valid
    // value and fail here.
    EXPECT_FALSE(stored(QStringLiteral("layout/builtIn")).isValid());

    // The current card by its exact name; a name in another case or an empty one makes none current.
    const QString name = dialog.layoutGrid->cards[2]->layout.name;
    dialog.layoutGrid->setCurrent(name);
    for (LayoutPicker::LayoutCard* c : dialog.layoutGrid->cards)
        EXPECT_EQ(c->selected, c->layout.name == name);
    // Gives the same name in another case: capitals, or small letters if it is written in capitals
    // already.
    dialog.layoutGrid->setCurrent(name.toUpper() == name ? name.toLower() : name.toUpper());
    for (LayoutPicker::LayoutCard* c : dialog.layoutGrid->cards)
        EXPECT_FALSE(c->selected);
    // A card is made current again first, so that the empty name has something to deselect.
    dialog.layoutGrid->setCurrent(name);
    dialog.layoutGrid->setCurrent(QString());
    for (LayoutPicker::LayoutCard* c : dialog.layoutGrid->cards)
        EXPECT_FALSE(c->selected);
    // Sent by hand because no real pointer moves in a test; the event is handled before sendEvent
    // returns, so the hover state can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->hovered);
}

TEST_F(PackagesPageTest, reloadReadsASkinOnlyWhenWornAndRestartsScripts)
{
    installed(QStringLiteral("com.x.look"), QStringLiteral("\"theme\",\"skin\""), {QStringLiteral("theme.json")});
    installed(QStringLiteral("com.x.lua"), QStringLiteral("\"scripts\""), {QStringLiteral("scripts/main.lua")});
    QStringList calls;
    packageactions::Hooks& hooks = packageactions::hooks();
    // The hooks are a shared object and the replacements below refer to local variables of this
    // test, so the copy is put back at the end.
    const packageactions::Hooks saved = hooks;
    hooks.unloadExtension = [&calls](const QString& id) { calls << QStringLiteral("unload ") + id; };
    hooks.startScriptsById = [&calls](const QString& id) {
        calls << QStringLiteral("start ") + id;
        return std::pair<bool, QString> {true, QString()};
    };
    int reads = 0;
    // Counts the calls and passes them on to the original, so the package services keep working as
    // usual.
    hooks.readPackageFolder = [&reads, saved](const QString& folder, bool bundled) {
        ++reads;
        return saved.readPackageFolder(folder, bundled);
    };
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("Packages"));
    ASSERT_NE(dialog.packageTree, nullptr);

    // Nothing selected: nothing happens.
    dialog.packageTree->setCurrentItem(nullptr);
    // Without a selection the action must neither call a hook nor show a message.
    dialog.reloadSelectedPackage();
    EXPECT_TRUE(prompts.told.isEmpty());
    EXPECT_TRUE(calls.isEmpty());

    // A skin that is not worn is not read.
    ASSERT_NE(row(dialog, QStringLiteral("com.x.look")), nullptr);
    dialog.packageTree->setCurrentItem(row(dialog, QStringLiteral("com.x.look")));
    dialog.reloadSelectedPackage();
    // The count began before the dialog was opened, so 0 means that neither the listing nor the
    // reload went through this hook.
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_EQ(prompts.told[0], QStringLiteral("Reload Skin|'com.x.look' is not the theme in use, so its skin is not "
                                              "worn; it is read again when you choose its theme."));

    // An extension is stopped and started again.
    dialog.packageTree->setCurrentItem(row(dialog, QStringLiteral("com.x.lua")));
    dialog.reloadSelectedPackage();
    // The order matters: the old script has to be stopped before the new one starts, or both would
    // be running for a moment.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("unload com.x.lua"), QStringLiteral("start com.x.lua")}));
    ASSERT_EQ(prompts.told.size(), 2);
    EXPECT_EQ(prompts.told[1], QStringLiteral("Reload Scripts|'com.x.lua' was reloaded. Its output is on the Extension Console."));

    // Now the start fails. Its text is shown below the general sentence, after an empty line, so
    // the user learns the reason.
    hooks.startScriptsById = [](const QString& id) {
        return std::pair<bool, QString> {false, QStringLiteral("'%1' is not installed").arg(id)};
    };
    dialog.reloadSelectedPackage();
    ASSERT_EQ(prompts.told.size(), 3);
    EXPECT_EQ(prompts.told[2],
              QStringLiteral("Reload Scripts|'com.x.lua' did not reload.\n\n'com.x.lua' is not installed"));
    hooks = saved;
}
