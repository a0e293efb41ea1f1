// MorvPoly's sound library: file names, the sound file format, the unified
// list, favourites and matching the playing sound.
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/PresetStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace mpoly;

namespace {

// Exercises PresetStore on real files and settings, with a SoundLibrary as the state that its
// calls share. The fixture starts each test with no sounds folder, empty settings and a fresh
// plug-in, whose parameters are what saving and matching read. It owns the plug-in and ends it in
// TearDown; the library is only handed the pointer. A new test can therefore count on an empty
// list, but must write files through writeFile or saveSound before it expects any.
class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings takes its location from these two names, so they have to be set before the
        // settings are cleared below.
        QCoreApplication::setOrganizationName("Morvellan");
        QCoreApplication::setApplicationName("Morvellan");
        // This deletes everything in the Morvellan folder under the generic data location.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Morvellan").removeRecursively();
        // One test puts a plain file where that folder belongs. Removing a directory doesn't clear
        // it, and left in place it would stop later tests from making the folder.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Morvellan");
        QSettings().clear();
        plugin = new PolyPlugin(nullptr);
        library.plugin = plugin;
    }
    void TearDown() override { plugin->destroy(); }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        // SetUp has removed the folder, so it is created again before each write.
        QDir().mkpath(PresetStore::soundsFolder());
        QFile f(PresetStore::soundsFolder() + "/" + name);
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    PolyPlugin* plugin = nullptr;
    SoundLibrary library;
};

} // namespace

TEST_F(PresetStoreTest, NamesBecomeSafeFileNames)
{
    // Each forbidden or control character becomes one dash, so nine of them give nine dashes.
    // Outer spaces are trimmed first and trailing dots after that, with no second trim: " Lead . "
    // becomes "Lead ." and then "Lead ", and "Pad. ." stops at the space. Inner dots stay.
    struct Case {
        QString name, file;
    } cases[] = {
        { "a/b:c", "a-b-c" },      { "Pad...", "Pad" },   { "...", "" },          { "   ", "" },
        { " Lead . ", "Lead " },    { "<>:\"/\\|?*", "---------" }, { QString("x") + QChar(9) + "y", "x-y" },
        { "Bright.Pad", "Bright.Pad" }, { "Pad. .", "Pad. " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetStore::sanitizeName(c.name), c.file) << c.name.toStdString();
    EXPECT_TRUE(PresetStore::soundsFolder().endsWith("/Morvellan/MorvPoly Presets"));
    EXPECT_TRUE(PresetStore::soundsFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

TEST_F(PresetStoreTest, SavingWritesAllValuesUnderTheSanitisedName)
{
    plugin->setParameter(Cutoff, 0.4f);
    plugin->setParameter(Tune, 12.f);
    int saved = 0;
    library.soundsSaved = [&] { ++saved; };
    QString error;
    ASSERT_TRUE(PresetStore::saveSound(library, "a/b:c", &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(saved, 1);

    // Only the file name is sanitised; the name inside the file keeps the text as typed.
    QFile f(PresetStore::soundsFolder() + "/a-b-c.mpoly");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(root.value("format").toString(), "MorvPoly preset");
    EXPECT_EQ(root.value("version").toInt(), 1);
    EXPECT_EQ(root.value("name").toString(), "a/b:c");
    const QJsonObject values = root.value("values").toObject();
    EXPECT_EQ(values.size(), 73);
    // Values are keyed by parameter index written as text. The expected number is 0.4f widened to
    // double, which isn't the same as the double 0.4.
    EXPECT_EQ(values.value("32").toDouble(), double(0.4f));
    EXPECT_EQ(values.value("72").toDouble(), 12.0);

    const auto list = PresetStore::listSounds(library);
    // The list holds the 37 factory sounds followed by the one just saved. The "f:" and "u:"
    // prefixes keep the keys apart when a factory and a user sound share a name.
    ASSERT_EQ(list.size(), 38u);
    EXPECT_EQ(list[0].name, "Init");
    EXPECT_EQ(list[0].key, "f:Init");
    EXPECT_EQ(list[1].kind, "Pads");
    const SoundEntry& mine = list.back();
    EXPECT_EQ(mine.name, "a/b:c");
    EXPECT_EQ(mine.key, "u:a/b:c");
    EXPECT_EQ(mine.kind, "My sounds");
    EXPECT_EQ(mine.factoryIndex, -1);
    EXPECT_EQ(mine.userIndex, 0);
    SoundValues v {};
    ASSERT_TRUE(PresetStore::entryValues(library, mine, v));
    EXPECT_EQ(v[Cutoff], 0.4f);
    EXPECT_EQ(library.matchedFactory, -1);
    // Saving also refreshes the match, and the plug-in still holds exactly the values just
    // written.
    EXPECT_EQ(library.matchedMySound, 0);

    // A second name that sanitises alike replaces the file.
    ASSERT_TRUE(PresetStore::saveSound(library, "a:b/c", &error));
    // Both names lead to a-b-c.mpoly, so the list doesn't grow and the entry takes the newer name.
    ASSERT_EQ(library.mySounds.size(), 1u);
    EXPECT_EQ(library.mySounds[0].name, "a:b/c");
}

TEST_F(PresetStoreTest, SavingRefusesEmptyNamesAndAMissingFolder)
{
    QString error;
    for (const QString& name : { QString("..."), QString("   "), QString() }) {
        // Clearing the text each time shows that the message comes from this call and not from the
        // one before.
        error.clear();
        EXPECT_FALSE(PresetStore::saveSound(library, name, &error));
        EXPECT_EQ(error, "Give the sound a name first.");
    }
    // The name is checked before the folder is made, so a refusal leaves nothing on disk.
    EXPECT_FALSE(QDir(PresetStore::soundsFolder()).exists());

    // A file where the folder should go.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(base);
    QFile blocker(base + "/Morvellan");
    // An empty file with the folder's name makes creating the path fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(PresetStore::saveSound(library, "Pad", &error));
    EXPECT_EQ(error, "Could not make the folder for My sounds.");

    // A library that was given no plug-in is refused without touching the error text.
    SoundLibrary none;
    error = "kept";
    EXPECT_FALSE(PresetStore::saveSound(none, "Pad", &error));
    EXPECT_EQ(error, "kept");
}

TEST_F(PresetStoreTest, ReadingFallsBackToDefaultsAndClamps)
{
    // Key 100 is outside the table and is ignored. Without a stored name, the file name minus its
    // last extension is used, so the inner dot survives.
    writeFile("Bright.Pad.mpoly", R"({"values": {"5": 1.0, "32": 99, "33": "loud", "71": -99, "100": 3}})");
    writeFile("empty.mpoly", R"({"name": "Empty", "values": {}})");
    writeFile("broken.mpoly", "{ not json");
    // Neither the format text nor the version number keeps a file from being read.
    writeFile("Named.mpoly", R"({"format": "other", "version": 7, "name": "Soft Keys", "values": {"58": 3.4}})");
    writeFile("ignored.txt", R"({"values": {"5": 1.0}})");
    PresetStore::reloadUserSounds(library);
    // The file with no values, the broken one and the .txt file are all left out.
    ASSERT_EQ(library.mySounds.size(), 2u);
    const UserSound& bright = library.mySounds[0];
    EXPECT_EQ(bright.name, "Bright.Pad");
    EXPECT_TRUE(bright.path.endsWith("/MorvPoly Presets/Bright.Pad.mpoly"));
    EXPECT_EQ(bright.values[PwmSource], 1.f);
    EXPECT_EQ(bright.values[Cutoff], 1.f);      // 99 clamped to the maximum
    EXPECT_EQ(bright.values[Resonance], 0.1f);  // a string reads as the default
    EXPECT_EQ(bright.values[Volume], -36.f);
    // Rows missing from the file take their defaults, here 8 voices.
    EXPECT_EQ(bright.values[Voices], 8.f);
    EXPECT_EQ(library.mySounds[1].name, "Soft Keys");
    EXPECT_FLOAT_EQ(library.mySounds[1].values[Voices], 3.4f); // read as stored

    // Deleting also updates the list, so the next sound moves to index 0. An index past the end
    // returns false.
    ASSERT_TRUE(PresetStore::deleteUserSound(library, 0));
    ASSERT_EQ(library.mySounds.size(), 1u);
    EXPECT_EQ(library.mySounds[0].name, "Soft Keys");
    EXPECT_FALSE(PresetStore::deleteUserSound(library, 5));
}

TEST_F(PresetStoreTest, TheFactoryMatchComesFirst)
{
    // An unchanged factory sound saved under a new name is still that factory sound.
    ASSERT_TRUE(PresetStore::saveSound(library, "My Init"));
    EXPECT_EQ(library.matchedFactory, 0);
    // My Init holds the same values, but once a factory sound matches, the user match stays at -1.
    EXPECT_EQ(library.matchedMySound, -1);

    SoundValues warm;
    PresetStore::factoryValues(1, warm);
    for (int i = 0; i < kParamCount; ++i)
        plugin->setParameter(i, warm[std::size_t(i)]);
    plugin->setParameter(Tune, 40.f);     // performance values do not count
    plugin->setParameter(BendRange, 12.f);
    // Cutoff runs from 0 to 1, so the tolerance is 0.001: a shift of 0.0009 still matches, while
    // 0.63 is about 0.01 away and doesn't.
    plugin->setParameter(Cutoff, 0.62f + 0.0009f); // within 0.1 % of the range
    EXPECT_EQ(PresetStore::matchFactoryPreset(library), 1);
    plugin->setParameter(Cutoff, 0.63f);
    EXPECT_EQ(PresetStore::matchFactoryPreset(library), -1);
    // The saved My Init is still in the library, but it has the default cutoff and so can't match
    // either.
    EXPECT_EQ(PresetStore::matchMySound(library), -1);
}

TEST_F(PresetStoreTest, FavouritesAreStoredInTheHostSettings)
{
    PresetStore::toggleFavourite(library, "f:Warm Pad");
    PresetStore::toggleFavourite(library, "u:mine");
    // Keys are case-sensitive, so this adds a third favourite and doesn't remove the first. The
    // stored list keeps the order in which they were added.
    PresetStore::toggleFavourite(library, "f:warm pad");
    EXPECT_TRUE(PresetStore::isFavourite(library, "f:Warm Pad"));
    EXPECT_EQ(QSettings().value("MorvPoly/favourites").toStringList(),
              (QStringList { "f:Warm Pad", "u:mine", "f:warm pad" }));
    PresetStore::toggleFavourite(library, "f:Warm Pad");
    EXPECT_FALSE(PresetStore::isFavourite(library, "f:Warm Pad"));

    // A new library shares nothing with the first, so what it loads must have come from the
    // settings.
    SoundLibrary reloaded;
    PresetStore::loadFavourites(reloaded);
    EXPECT_EQ(reloaded.favourites, (QStringList { "u:mine", "f:warm pad" }));
}
