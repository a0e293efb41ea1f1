// Sound packs on disk: the scan over both pack roots, a Splice account and
// the user's folders (order, duplicates, covers, user edits), free library
// names, size texts, contents nouns and stored custom covers.
#include "LibraryFixtures.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QImage>
#include <QImageReader>
#include <QStandardPaths>

using namespace libtest;

namespace {

// Checks how sound packs are found, named, edited and given covers, using real files in throwaway
// folders. The fixture steers the scan through two environment variables and a Splice settings
// tree, so a test writes its packs and settings first and scans afterwards. Each scanned pack
// carries a key; the settings id made from such a key names both the stored user edits and the
// file of a custom cover. The plain tests call the path, size, noun and cover helpers directly,
// and what they store in the application data folder is not fresh per test.
class PackScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both roots get a random suffix, so packs written by one test cannot turn up in the scan
        // of another.
        home = freshFolder(QStringLiteral("packs-home"));
        extra = freshFolder(QStringLiteral("packs-extra"));
        // The scan takes its two pack roots from these variables, so they have to be set before
        // scanSoundPacks() runs.
        qputenv("MORVELLAN_SOUND_PACKS_HOME", home.toUtf8());
        qputenv("MORVELLAN_SOUND_PACKS", extra.toUtf8());
        spliceRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/SpliceSettings";
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_SOUND_PACKS_HOME");
        qunsetenv("MORVELLAN_SOUND_PACKS");
        // The Splice tree and the native settings lie outside the fresh folders. Left behind, an
        // account or a user folder would add packs to a later scan.
        QDir(spliceRoot).removeRecursively();
        app::openNativeSettings()->remove(settingskey::libraryFolders);
        // Name, description and cover edits are stored below this group, one subgroup per pack id.
        app::openNativeSettings()->remove(QStringLiteral("library/packs"));
    }
    QString home, extra, spliceRoot;
};

QStringList names(const QList<soundpacks::Pack>& packs)
{
    QStringList out;
    for (const soundpacks::Pack& p : packs)
        out << p.name;
    return out;
}

TEST_F(PackScan, OrderDuplicatesCoversAndEdits)
{
    // The manifest mixes good and bad values: of the three tags only "keys" survives, as the empty
    // one and the number are dropped. The cover names a subfolder that does not exist, while
    // front.png lies directly in the pack.
    writeFile(home + "/b-keys/pack.json",
              R"({"name":"Analog Keys","tags":["keys","",3],"colors":["#112233","#445566"],"cover":"art/front.png"})");
    writeFile(home + "/b-keys/front.png", QByteArray("png"));
    writeFile(home + "/a-drums/pack.json", R"({"name":"Drum Box","description":"Kits","licence":"CC0"})");
    writeFile(home + "/a-drums/folder.jpg", QByteArray("jpg"));
    // A manifest that cannot be parsed does not hide the pack; it is listed under its folder name,
    // c-broken.
    writeFile(home + "/c-broken/pack.json", "{ not json");
    // An empty name in a readable manifest stays empty and is not replaced by the folder name,
    // which is why the expected list holds "".
    writeFile(home + "/d-empty-name/pack.json", R"({"name":""})");
    writeFile(home + "/.downloads/x.mvpack");
    writeFile(home + "/.installing-7/pack.json", R"({"name":"Half"})");
    writeFile(extra + "/Other/pack.json", R"({"name":"DRUM BOX"})");  // same name, other case: dropped
    writeFile(extra + "/Strings/s.wav");

    // A Splice account with its packs folder, a user folder, a pack folder added
    // again as a user folder, and a user folder that has gone.
    const QString splice = freshFolder("splice");
    QDir().mkpath(splice + "/Samples/packs");
    writeFile(spliceRoot + "/users/default/mira/settings.json",
              QStringLiteral(R"({"splice_folder":"%1"})").arg(splice).toUtf8());
    const QString loops = freshFolder("Loops");
    // The second entry points at a pack the home root already supplies, so it adds nothing. The
    // third resolves to a folder that does not exist and is left out of the scan, though it stays
    // in the setting.
    app::openNativeSettings()->setValue(settingskey::libraryFolders,
                                        QStringList { loops, home + "/a-drums/", loops + "/../gone" });

    QList<soundpacks::Pack> packs = userlib::scanSoundPacks();
    // Packs come root by root: first the home root in folder order, then the extra root, the
    // Splice account and the user folders. The order follows folders and not names, so a-drums
    // puts "Drum Box" ahead of "Analog Keys". The indexes used below rely on it.
    EXPECT_EQ(names(packs), (QStringList { "Drum Box", "Analog Keys", "c-broken", "", "Strings", "Splice (mira)",
                                           QFileInfo(loops).fileName() }));
    ASSERT_EQ(packs.size(), 7);
    const soundpacks::Pack& keys = packs[1];
    EXPECT_EQ(keys.cover, home + "/b-keys/front.png") << "only the last component, inside the pack";
    EXPECT_EQ(keys.tags, QStringList { "keys" });
    EXPECT_EQ(keys.colors[0], QColor("#112233"));
    EXPECT_EQ(packs[0].cover, home + "/a-drums/folder.jpg");
    EXPECT_EQ(packs[0].description, "Kits");
    // The key is the lower-cased path without a trailing slash, which lets "/a-drums/" in the
    // user's list match the scanned pack.
    EXPECT_EQ(packs[0].key, (home + "/a-drums").toLower());
    EXPECT_FALSE(packs[0].isFolder);
    const soundpacks::Pack& fromSplice = packs[5];
    EXPECT_EQ(fromSplice.path, splice + "/Samples/packs");
    EXPECT_TRUE(fromSplice.isSplice && fromSplice.isFolder && !fromSplice.removable);
    EXPECT_TRUE(fromSplice.note.startsWith("This Splice folder was found on your computer."));
    EXPECT_TRUE(packs[6].removable && !packs[6].isSplice);
    EXPECT_EQ(packs[6].description, QDir::toNativeSeparators(loops));

    // Derived colours: a folder pack's from its name.
    QColor a, b;
    soundpacks::nameColors(packs[2].name, a, b);
    EXPECT_EQ(packs[2].colors[0], a);
    EXPECT_EQ(a.saturation(), 150);
    EXPECT_EQ(a.value(), 120);
    // The second hue lies 24 degrees further and wraps round: 350 would give 14.
    EXPECT_EQ(b.hue(), (a.hue() + 24) % 360);

    // The user's edits, applied after the duplicate test; a cover gone is ignored.
    userlib::writePackOverrides(packs[1].key, "Drum Box", "Mine", home + "/nothing.png");
    // The cover path was written too, but the file does not exist, so reading the edits back
    // yields an empty cover.
    const userlib::PackOverrides read = userlib::readPackOverrides(packs[1].key);
    EXPECT_EQ(read.name, "Drum Box");
    EXPECT_TRUE(read.cover.isEmpty());
    // A duplicate test run on edited names would drop this second "Drum Box", and the user would
    // lose a pack by renaming it.
    packs = userlib::scanSoundPacks();
    EXPECT_EQ(names(packs).mid(0, 2), (QStringList { "Drum Box", "Drum Box" }));
    EXPECT_EQ(packs[1].description, "Mine");
    EXPECT_EQ(packs[1].cover, home + "/b-keys/front.png");
    // Empty texts delete the stored entries, which brings back the values from the manifest.
    userlib::writePackOverrides(packs[1].key, QString(), QString(), QString());
    EXPECT_FALSE(app::openNativeSettings()->contains("library/packs/" + userlib::packSettingsId(packs[1].key) + "/name"));

    // Removing a user folder matches it however it was written.
    userlib::removeLibraryFolder(loops.toUpper() + "/");
    // The remaining entries keep their exact spelling, including the trailing slash and the folder
    // that is gone.
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::libraryFolders).toStringList(),
              (QStringList { home + "/a-drums/", loops + "/../gone" }));
}

TEST(LibraryPaths, FreeNamesSizesAndKinds)
{
    // The test makes none of the four kind folders itself, so they must exist once this call has
    // returned.
    const QString library = userLibraryFolder();
    for (const char* kind : { "Audio", "Patterns", "MIDI", "Automation" })
        EXPECT_TRUE(QFileInfo(library + "/" + kind).isDir()) << kind;
    EXPECT_EQ(library.toStdString(),
              (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/User Library").toStdString());

    // Characters unfit for file names each become one dash, so six of them give six dashes. Outer
    // blanks are trimmed, a blank name becomes "Untitled", and the unknown kind 7 falls back to
    // Audio.
    const struct { int kind; const char* name; const char* file; } cases[] = {
        { 0, "a/b", "Audio/a-b.wav" },          { 1, "  Beat 1 ", "Patterns/Beat 1.mvpat" },
        { 2, "x:y*z?", "MIDI/x-y-z-.mvmid" },    { 3, "\"<|>\"\\", "Automation/------.mvauto" },
        { 7, "   ", "Audio/Untitled.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(userlib::uniqueLibraryPath(c.kind, c.name), library + "/" + c.file) << c.name;
    writeFile(library + "/Audio/a-b.wav");
    writeFile(library + "/Audio/a-b (2).wav");
    // Numbering starts at 2 and takes the first free name: with a-b.wav and a-b (2).wav present,
    // the result is a-b (3).wav.
    EXPECT_EQ(userlib::uniqueLibraryPath(0, "a/b"), library + "/Audio/a-b (3).wav");

    const QList<userlib::Item> items = userlib::listLibraryFiles();
    QStringList listed;
    for (const userlib::Item& i : items)
        listed << QString::number(i.kind) + ":" + i.name;
    // The full file names are compared, and a space sorts before a dot, so "a-b (2).wav" precedes
    // "a-b.wav".
    EXPECT_EQ(listed, (QStringList { "0:a-b (2)", "0:a-b" })) << "file-name order";
    QFile::remove(library + "/Audio/a-b.wav");
    QFile::remove(library + "/Audio/a-b (2).wav");

    // Units are decimal and chosen before rounding: 999999999 is still below one GB, so it prints
    // as 1000 MB. KB values are cut, not rounded (999999 gives 999), with 1 KB as the least shown
    // here.
    const QList<QPair<qint64, QString>> sizes { { 500, "1 KB" },        { 999999, "999 KB" },
                                                { 1500000, "1.5 MB" },  { 12345678, "12 MB" },
                                                { 999999999, "1000 MB" }, { 2500000000, "2.5 GB" } };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatByteSize(bytes), text) << bytes;
}

TEST(LibraryPaths, ContentsNouns)
{
    const struct { QStringList files; const char* noun; } cases[] = {
        { {}, "sounds" },
        { { "a.wav" }, "sounds" },
        { { "a.mid" }, "patterns" },
        { { "a.mid", "b.wav" }, "items" },
        { { "p.mvinst" }, "instruments" },
        { { "p.mvinst", "a.mid" }, "items" },
    };
    for (const auto& c : cases) {
        // Contents are cached by path, so each case needs a folder of its own; a reused one would
        // answer with the previous noun.
        const QString folder = freshFolder("noun");
        for (const QString& f : c.files)
            writeFile(folder + "/" + f);
        soundpacks::Pack pack;
        pack.path = folder;
        EXPECT_EQ(describeLibraryCounts(pack), c.noun) << c.files.join(',').toStdString();
        EXPECT_TRUE(userlib::packInfoCache().contains(folder)) << "collected once, then cached";
    }
}

TEST(LibraryPaths, CustomCoversAreStoredAsJpegsOfAtMost1400)
{
    const QString folder = freshFolder("covers");
    QImage wide(2800, 700, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(folder + "/wide.png"));
    writeFile(folder + "/not-a-picture.png", "text");
    // The generation counter is shared by the whole process, so only its change is compared.
    const int before = userlib::coverGeneration();
    const QString stored = userlib::storeCustomCover("/packs/one", folder + "/wide.png");
    EXPECT_EQ(stored, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/library-covers/"
                          + userlib::packSettingsId("/packs/one") + ".jpg");
    // The longer side shrinks to 1400 and the shape is kept: 2800 x 700 is halved to 1400 x 350.
    EXPECT_EQ(QImageReader(stored).size(), QSize(1400, 350));
    EXPECT_EQ(QImageReader(stored).format(), "jpeg");
    EXPECT_EQ(userlib::coverGeneration(), before + 1);
    EXPECT_TRUE(userlib::storeCustomCover("/packs/one", folder + "/not-a-picture.png").isEmpty());
    // A failed store leaves the generation alone, so covers already shown need no reload.
    EXPECT_EQ(userlib::coverGeneration(), before + 1);
    EXPECT_EQ(userlib::packSettingsId("/packs/one").size(), 32);
}

} // namespace
