// Installing ".mvpack" archives made by Python's zipfile: a good pack, the
// refusals with their messages, a reinstall that keeps the old pack when the
// move fails, the user's own folders and links never replaced, folder names.
#include "LibraryFixtures.h"

#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/PackInstall.h"

#include <QDirIterator>
#include <QObject>

using namespace libtest;

namespace {

// Drives an Installer through its public fields, as a finished download would leave them, and
// gathers the callbacks into `result` and `fractions`. Each test gets a fresh home folder, so the
// folder names it expects don't depend on earlier tests.
class Install : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = freshFolder("install-home");
        // Set before the installer is built, so that packs land in the test's own folder.
        qputenv("MORVELLAN_SOUND_PACKS_HOME", home.toUtf8());
        QDir().mkpath(home + "/.downloads");
        installer = std::make_unique<packstore::Installer>(&context);
        installer->onProgress = [this](const QString&, double f, bool unpacking) {
            EXPECT_TRUE(unpacking);
            fractions << f;
        };
        installer->onInstalled = [this](const QString& id) { result = "installed " + id; };
        installer->onFailed = [this](const QString& id, const QString& message) { result = id + ": " + message; };
    }
    void TearDown() override { qunsetenv("MORVELLAN_SOUND_PACKS_HOME"); }

    /** Runs one install of the entries under the pack name to its end. */
    QString install(const QList<QPair<QString, QByteArray>>& entries, const QString& name, const QString& id = "p1")
    {
        // Emptied before the run because the wait below ends as soon as `result` holds text; an
        // old result would end it at once.
        result.clear();
        fractions.clear();
        const QString archive = home + "/.downloads/" + id + ".mvpack";
        EXPECT_TRUE(makeZip(archive, entries));
        installer->archivePath = archive;
        installer->packId = id;
        installer->packName = name;
        // Given a value here so that the check for an empty string at the end shows the run has
        // reset it.
        installer->currentDownload = id;
        // False means the install was refused on the spot and nothing is left to wait for. True
        // means it goes on, and one of the two callbacks reports the end.
        if (installer->installPack())
            EXPECT_TRUE(waitFor([this] { return !result.isEmpty(); }));
        EXPECT_FALSE(QFileInfo::exists(archive)) << "the archive goes either way";
        EXPECT_FALSE(QFileInfo::exists(home + "/.installing-" + id)) << "so does the staging folder";
        EXPECT_TRUE(installer->currentDownload.isEmpty());
        return result;
    }

    QString home;
    QObject context;
    // Declared after `context`, so it is destroyed before the object it was given a pointer to.
    std::unique_ptr<packstore::Installer> installer;
    QString result;
    QList<double> fractions;
};

const QByteArray kManifest = R"({"name":"Drums"})";

TEST_F(Install, APackIsUnpackedIntoItsFolder)
{
    // The odd size can't be split evenly into pieces of a power of two, so the last piece is a
    // partial one.
    const QByteArray big(3 * 1024 * 1024 + 17, 'k');
    // The list also holds a "./" step inside a path and a folder entry that comes after a file in
    // that folder; neither may upset the install.
    EXPECT_EQ(install({ { "pack.json", kManifest }, { "sounds/./kick.wav", big }, { "sounds/", {} },
                        { "sounds/hat.wav", "hat" } },
                      "  Drums: Vol. 2 "),
              "installed p1");
    const QString folder = home + "/Drums Vol. 2";
    EXPECT_EQ(installer->installedFolder, folder);
    QFile kick(folder + "/sounds/kick.wav");
    ASSERT_TRUE(kick.open(QIODevice::ReadOnly));
    EXPECT_EQ(kick.readAll(), big) << "written in pieces, whole";
    EXPECT_TRUE(QFileInfo::exists(folder + "/sounds/hat.wav"));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
}

TEST_F(Install, RefusalsAndTheirMessages)
{
    const QString outside = "p1: the pack holds a file outside its own folder";
    // The first three entries climb out, start at the root or name a drive. A pack.json one folder
    // down doesn't count as the pack's own. In the last case kick.wav already exists as a file
    // when a folder of that name is needed, so the write fails.
    const struct { QList<QPair<QString, QByteArray>> entries; QString message; } cases[] = {
        { { { "pack.json", kManifest }, { "sounds/../../evil.wav", "x" } }, outside },
        { { { "pack.json", kManifest }, { "/abs.wav", "x" } }, outside },
        { { { "pack.json", kManifest }, { "c:/x.wav", "x" } }, outside },
        { { { "Drums/pack.json", kManifest }, { "Drums/kick.wav", "x" } }, "p1: the pack has no pack.json" },
        { {}, "p1: the pack has no pack.json" },
        { { { "pack.json", kManifest }, { "kick.wav", "x" }, { "kick.wav/inner.wav", "y" } },
          "p1: a file in the pack could not be written (is the disk full?)" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install(c.entries, "Drums"), c.message);
        // Nothing is left under the pack's name, which also lets each case reuse "Drums" without
        // meeting the one before.
        EXPECT_FALSE(QFileInfo::exists(home + "/Drums")) << c.message.toStdString();
        // From the staging folder's "sounds", two steps up end in the home folder, so this is
        // where the first case's file would have landed.
        EXPECT_FALSE(QFileInfo::exists(home + "/evil.wav"));
    }
    // The empty archive said it was done before failing.
    install({}, "Drums");
    EXPECT_EQ(fractions, QList<double> { 1.0 });

    // An archive that cannot be read at all.
    writeFile(home + "/.downloads/bad.mvpack", "not a zip");
    // Set by hand because `install()` builds a real zip. The refusal comes from the call itself:
    // it returns false with the message already delivered, so no wait is needed.
    installer->archivePath = home + "/.downloads/bad.mvpack";
    installer->packId = "bad";
    result.clear();
    EXPECT_FALSE(installer->installPack());
    EXPECT_EQ(result, "bad: the pack could not be opened");
    EXPECT_FALSE(QFileInfo::exists(home + "/.downloads/bad.mvpack"));
}

TEST_F(Install, AReinstallReplacesTheOldPackOnlyOnceTheNewOneIsInPlace)
{
    ASSERT_EQ(install({ { "pack.json", kManifest }, { "old.wav", "old" } }, "Drums"), "installed p1");

    // The final move fails: the old install is back where it was.
    int renames = 0;
    // Fails just the move out of the staging folder. The other renames really happen, so the check
    // afterwards looks at real files.
    installer->renameFolder = [&renames](const QString& from, const QString& to) {
        ++renames;
        return from.contains(".installing-") ? false : QDir().rename(from, to);
    };
    EXPECT_EQ(install({ { "pack.json", kManifest }, { "new.wav", "new" } }, "Drums"),
              "p1: the pack could not be moved into place");
    // The old pack goes to ".replacing-p1", the new one fails to take its place, and the old one
    // is renamed back. A count of two would mean the old pack was left aside.
    EXPECT_EQ(renames, 3) << "aside, the failed move, back";
    EXPECT_TRUE(QFileInfo::exists(home + "/Drums/old.wav"));
    EXPECT_FALSE(QFileInfo::exists(home + "/.replacing-p1"));

    installer->renameFolder = [](const QString& from, const QString& to) { return QDir().rename(from, to); };
    EXPECT_EQ(install({ { "pack.json", kManifest }, { "new.wav", "new" } }, "Drums"), "installed p1");
    EXPECT_TRUE(QFileInfo::exists(home + "/Drums/new.wav"));
    // The old file is gone, so the new pack replaced the folder and was not merged into it.
    EXPECT_FALSE(QFileInfo::exists(home + "/Drums/old.wav"));
    EXPECT_FALSE(QFileInfo::exists(home + "/.replacing-p1"));
}

TEST_F(Install, TheUsersOwnFoldersAndLinksAreNeverReplaced)
{
    writeFile(home + "/Drums/mine.wav", "mine");            // no pack.json: the user's own
    const QString target = freshFolder("real-library");
    writeFile(target + "/pack.json", kManifest);
    writeFile(target + "/precious.wav", "keep");
    // The link's target holds a pack.json, so judging by that file alone would take it for an
    // installed pack.
    ASSERT_TRUE(QFile::link(target, home + "/Drums (2)"));   // a link, even to a pack
    EXPECT_EQ(install({ { "pack.json", kManifest }, { "kick.wav", "k" }, { "link@link", "kick.wav" } }, "Drums"),
              "installed p1");
    // "Drums" belongs to the user and "Drums (2)" is a link, so the first usable name is "Drums
    // (3)".
    EXPECT_EQ(installer->installedFolder, home + "/Drums (3)");
    EXPECT_TRUE(QFileInfo::exists(home + "/Drums/mine.wav"));
    EXPECT_TRUE(QFileInfo::exists(target + "/precious.wav"));
    EXPECT_TRUE(QFileInfo(home + "/Drums (2)").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(home + "/Drums (3)/link")) << "link entries are not unpacked";
}

TEST(PackFolderNames, UnsafeCharactersDotsAndEmptyNames)
{
    // Unsafe characters turn into spaces and runs of spaces shrink to one, so "Drums: Vol." keeps
    // a single space. Leading dots go while the dot inside "Vol. 2" stays, and a name with nothing
    // left becomes "Pack".
    const struct { QString name; const char* folder; } cases[] = {
        { "  Drums: Vol. 2 ", "Drums Vol. 2" }, { "...", "Pack" },          { "..hidden", "hidden" },
        { "a/b\\c|d?e*f", "a b c d e f" },      { "Tab\there\nnow", "Tab here now" },
        { QString("nul") + QChar(0) + "x", "nul x" }, { "<>:\"", "Pack" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(packstore::packFolderName(c.name), c.folder) << c.folder;
}

} // namespace
