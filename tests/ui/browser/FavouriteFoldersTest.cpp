// The pinned folders: first start, the one-time move to the current defaults,
// the Splice pin that happens once; the library's duplicate test; the chevron
// pictures shared per colour.
#include "support/TestSandbox.h"
#include "app/core/SettingsKeys.h"
#include "ui/browser/FavouriteFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

using favourites::favoriteFoldersIn;

// These lists are passed in as arguments, so no such folders need to exist. kCurrent holds the
// three folders of kOld in another order plus one new entry, and that difference decides what a
// move may append.
const QStringList kOld { "/h/Downloads", "/h/Documents", "/h/Music" };
const QStringList kCurrent { "/h/Documents", "/h/Music", "/h/Downloads", "/h/Documents/Morvellan" };

// One stored state before the first read, and the list that read must return.
struct MigrationCase {
    const char* name;
    QVariant stored;    // invalid: no key
    // 0 stands for a missing version key: the loop writes the key only for other values, and a
    // missing key reads back as 0.
    int version;
    QStringList expected;
};

TEST(FavouriteFolders, DefaultsAndMigration)
{
    // The row with /s/Loops and /h/Music shows how a changed list moves. Only
    // /h/Documents/Morvellan is appended, because it is in kCurrent and not in kOld. /h/Documents
    // and /h/Downloads are in both lists, so their absence counts as the user's choice and they
    // stay away. A stored list that holds just the old or the current defaults, in whatever order,
    // letter case or with a trailing slash, becomes kCurrent in its own order.
    const MigrationCase cases[] = {
        { "first start", QVariant(), 0, kCurrent },
        { "old defaults reordered", QStringList { "/H/music", "/h/Downloads/", "/h/documents" }, 0, kCurrent },
        { "empty stored list", QStringList {}, 1, kCurrent },
        { "current defaults set", QStringList { "/h/Downloads", "/h/Music", "/h/Documents", "/h/Documents/Morvellan" }, 0,
          kCurrent },
        { "user folder kept first, new default appended", QStringList { "/s/Loops", "/h/Music" }, 1,
          { "/s/Loops", "/h/Music", "/h/Documents/Morvellan" } },
        { "version 2 used as it is", QStringList { "/s/Loops", "/s/loops", "" }, 2, { "/s/Loops" } },
        { "not a list reads empty", QVariant(42), 0, kCurrent },
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each row gets its own file, so the version written by one row cannot stop the move in
        // the next. The settings object is declared after the folder and is therefore destroyed
        // first, while its file can still be written.
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        if (c.stored.isValid())
            settings.setValue(settingskey::favoriteFolders, c.stored);
        if (c.version)
            settings.setValue(settingskey::favoriteFoldersVersion, c.version);
        // The empty last argument means there is no Splice folder to pin, so the expected lists
        // hold nothing beyond the defaults and the user's folders.
        EXPECT_EQ(favoriteFoldersIn(settings, kOld, kCurrent, {}), c.expected);
        EXPECT_EQ(settings.value(settingskey::favoriteFoldersVersion).toInt(), 2);
        // A list at version 2 is tidied for the caller: "/s/loops" is dropped as a duplicate in
        // other letter case, and so is the blank entry. What is stored is compared only for the
        // rows that move.
        if (c.version < 2)
            EXPECT_EQ(settings.value(settingskey::favoriteFolders).toStringList(), c.expected);
        // A second read changes nothing.
        EXPECT_EQ(favoriteFoldersIn(settings, kOld, kCurrent, {}), c.expected);
    }
}

// The pin is remembered under a key of its own, apart from the list, which is how a later read can
// tell "never pinned" from "pinned and then removed".
TEST(FavouriteFolders, SplicePinHappensOnce)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    const QString splice = "/h/Splice";
    // Nothing is stored yet, so this read takes the first-start path and puts the Splice folder
    // after the current defaults.
    QStringList list = favoriteFoldersIn(settings, kOld, kCurrent, splice);
    EXPECT_EQ(list.last(), splice);
    EXPECT_EQ(settings.value(settingskey::autoPinnedFolders).toStringList(), QStringList { splice });
    // Unpinned by the user: not pinned again.
    list.removeAll(splice);
    // The shortened list is written straight to the key. The version is already 2 by now, so the
    // next read takes the list as it is and only the pin record can keep the folder out.
    settings.setValue(settingskey::favoriteFolders, list);
    EXPECT_FALSE(favoriteFoldersIn(settings, kOld, kCurrent, splice).contains(splice));
    // Still one entry: the second read must not record the same folder again.
    EXPECT_EQ(settings.value(settingskey::autoPinnedFolders).toStringList().size(), 1);
}

// Runs the variant without arguments, which finds the home folder and the settings by itself, so
// this test works on the sandbox's home instead of a temporary file.
TEST(FavouriteFolders, SandboxHomeWritesVersionTwoAndPinsSpliceFolder)
{
    const QString home = QDir::homePath();
    // The folders are made before the first read, so that they exist when the defaults and the
    // Splice folder are looked up.
    for (const char* sub : { "/Documents", "/Music", "/Documents/Splice" })
        ASSERT_TRUE(QDir().mkpath(home + QLatin1String(sub)));
    const QStringList list = favourites::favoriteFolders();
    EXPECT_TRUE(list.contains(home + "/Documents"));
    EXPECT_TRUE(list.contains(home + "/Music"));
    // A count, not contains(), so that a folder pinned twice would fail too.
    EXPECT_EQ(list.count(home + "/Documents/Splice"), 1);
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    EXPECT_EQ(settings.value(settingskey::favoriteFoldersVersion).toInt(), 2);
    EXPECT_EQ(favourites::favoriteFolders(), list);
}

// Covers the case where the Splice folder is not at its usual place but is read from the JSON
// settings of that application.
TEST(FavouriteFolders, TheOldDefaultsMoveOnceAndTheSpliceAppsFolderIsPinnedOnce)
{
    const QString home = QDir::homePath();
    for (const char* sub : { "/Documents", "/Music", "/Downloads" })
        ASSERT_TRUE(QDir().mkpath(home + QLatin1String(sub)));
    // The Splice application's settings in the per-user data folder name the user's sample folder.
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/SpliceSettings";
    const QString samples = home + "/Splice Samples/ana";
    ASSERT_TRUE(QDir().mkpath(samples));
    ASSERT_TRUE(QDir().mkpath(root + "/users/default/ana"));
    QFile file(root + "/users/default/ana/settings.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject { { "splice_folder", samples } }).toJson());
    file.close();
    // These three keys are the whole stored state of the pinned folders. A version 2 left by an
    // earlier test would stop the move, and an old pin record would stop the pin.
    const QStringList keys { settingskey::favoriteFolders, settingskey::favoriteFoldersVersion,
                             settingskey::autoPinnedFolders };
    auto clear = [&keys] {
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        for (const QString& key : keys)
            settings.remove(key);
    };
    clear();
    {
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        // Only the list is stored. With no version key it counts as version 0, which is what
        // starts the move.
        settings.setValue(settingskey::favoriteFolders, favourites::oldDefaultFolders());
    }
    const QStringList list = favourites::favoriteFolders();
    EXPECT_EQ(list.count(samples), 1);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first(), home + "/Documents"); // the current defaults in their order
    EXPECT_EQ(list.last(), samples);
    {
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        EXPECT_EQ(settings.value(settingskey::favoriteFoldersVersion).toInt(), 2);
        EXPECT_EQ(settings.value(settingskey::autoPinnedFolders).toStringList(), QStringList { samples });
    }
    // The settings now hold version 2 and the pin record, so a second read finds nothing to move
    // or pin.
    EXPECT_EQ(favourites::favoriteFolders(), list); // moved once
    // Unpinned by the user, the Splice folder stays away.
    EXPECT_TRUE(favourites::removeFavoriteFolder(samples));
    EXPECT_FALSE(favourites::favoriteFolders().contains(samples));
    // Later tests may share this home folder, so both the keys and the application's settings file
    // are taken away again.
    clear();
    QDir(root).removeRecursively();
}

// The rows build on each other: "d:/Samples2" is added by the third, which is what makes
// "d:/samples2" a duplicate in the fourth. Backslashes, letter case, a trailing slash and a "."
// part make no difference to the comparison.
TEST(FavouriteFolders, LibraryFolderDuplicates)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue(settingskey::libraryFolders, QStringList { "d:/samples/" });
    const struct { const char* folder; bool added; } cases[] = {
        { "D:\\Samples", false }, { "d:/samples/./", false }, { "d:/Samples2", true }, { "d:/samples2", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(favourites::storeLibraryFolderIn(settings, c.folder), c.added) << c.folder;
    // Comparing does not rewrite anything: the old entry keeps its trailing slash and the new one
    // keeps the letter case it was given.
    EXPECT_EQ(settings.value(settingskey::libraryFolders).toStringList(), (QStringList { "d:/samples/", "d:/Samples2" }));
}

TEST(FavouriteFolders, PinAndUnpin)
{
    QTemporaryDir dir;
    // The folder has to exist, because pinning a missing one is refused, as the "missing" row
    // shows.
    QDir().mkpath(dir.filePath("Loops"));
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    const QString loops = dir.filePath("Loops");
    // The steps run in order on one settings file. After the first pin, the same folder with a
    // trailing slash is not added again. Unpinning by the upper-case path works, so a removal
    // matches without regard to letter case, and the last row finds nothing left to remove.
    const struct { bool add; QString folder; bool changed; } cases[] = {
        { true, loops, true },
        { true, loops + "/", false },
        { true, loops.toUpper(), false },
        { true, dir.filePath("missing"), false },
        { true, "  ", false },
        { false, dir.filePath("missing"), false },
        { false, loops.toUpper(), true },
        { false, loops, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.add ? favourites::addFavoriteFolderIn(settings, c.folder)
                        : favourites::removeFavoriteFolderIn(settings, c.folder), c.changed)
            << c.add << " " << c.folder.toStdString();
    // Read from the key itself, since favoriteFoldersIn can fill an empty list with the defaults
    // again.
    EXPECT_TRUE(settings.value(settingskey::favoriteFolders).toStringList().isEmpty());
}

TEST(FavouriteFolders, ChevronFilesSharedPerColour)
{
    QTemporaryDir dir;
    // The file name carries the state and the colour without its "#", so each pair of the two has
    // one file that several views can share.
    const QString open = favourites::chevronFileIn(dir.path(), true, "#8a8f99");
    const QString closed = favourites::chevronFileIn(dir.path(), false, "#8a8f99");
    EXPECT_TRUE(open.endsWith("/files-chevron-open-8a8f99.svg"));
    EXPECT_TRUE(closed.endsWith("/files-chevron-closed-8a8f99.svg"));
    QFile f(open);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    // The open chevron points down: from (4.5, 6.5) to its tip at (8, 10) and up again to (11.5,
    // 6.5).
    EXPECT_TRUE(svg.contains("d=\"M4.5 6.5l3.5 3.5 3.5-3.5\""));
    EXPECT_TRUE(svg.contains("stroke=\"#8a8f99\""));
    EXPECT_EQ(favourites::chevronFileIn(dir.path(), true, "#8a8f99"), open);
    favourites::chevronFileIn(dir.path(), true, "#112233");
    favourites::chevronFileIn(dir.path(), false, "#112233");
    // Five calls with usable arguments leave four files, two states times two colours, because the
    // repeated call came back to the file it had made before.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    // An unusable cache folder gives nothing to use.
    EXPECT_TRUE(favourites::chevronFileIn(QString(), true, "#112233").isEmpty());
    // No folder can be created below /proc, whatever rights the test runs with, so this fails
    // reliably.
    EXPECT_TRUE(favourites::chevronFileIn("/proc/no-such", true, "#112233").isEmpty());
}

TEST(FavouriteFolders, LibraryTreeStyleNamesChevrons)
{
    QTreeView bare; // no model yet: no header sections to stretch
    favourites::applyLibraryTreeStyle(&bare);
    QTreeView view;
    QStandardItemModel model(2, 3);
    // The model is set before the style, because column 0 can only be given its stretch mode once
    // the header has sections.
    view.setModel(&model);
    favourites::applyLibraryTreeStyle(&view);
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Stretch);
    // Only the start of the name is compared; the rest is the colour, which this test leaves open.
    EXPECT_TRUE(view.styleSheet().contains("files-chevron-closed-"));
    EXPECT_TRUE(view.styleSheet().contains("files-chevron-open-"));
    EXPECT_EQ(view.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_FALSE(view.uniformRowHeights());
}

} // namespace
