// Sized icon files in the icon folders: the first usable folder wins, the
// size limits and links, and the cached answers until the folders change.
#include "ui/theme/Icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Makes the parent folders and a file of exactly this size. The content is plain filler and not
// SVG, so the lookups here can depend only on path, size and file type.
void writeBytes(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

struct Folders {
    QTemporaryDir a, b;
    Folders() { icons::setSearchFolders({ a.path(), b.path() }); }
    // Runs before the two temporary folders delete themselves, so the lookup is never left
    // pointing at folders that are gone.
    ~Folders() { icons::setSearchFolders({}); }
    QString in(const QTemporaryDir& d, const char* rest) const { return d.path() + QLatin1Char('/') + rest; }
};

} // namespace

TEST(FolderIconFile, FirstUsableFolderWinsBySizeAndKind)
{
    struct Case { qint64 firstSize; bool firstLink; bool firstUsable; };
    // 65536 bytes is the largest size accepted and one more is refused. Empty files and links are
    // passed over too, even a link to a file that is itself usable.
    const Case cases[] = {
        { 200, false, true }, { 65536, false, true }, { 65537, false, false }, { 0, false, false }, { 200, true, false },
    };
    for (const Case& c : cases) {
        Folders f;
        const QString first = f.in(f.a, "20/ui.close.svg");
        const QString second = f.in(f.b, "20/ui.close.svg");
        writeBytes(second, 300);
        if (c.firstLink) {
            QDir().mkpath(f.in(f.a, "20"));
            ASSERT_TRUE(QFile::link(second, first));
        } else {
            writeBytes(first, c.firstSize);
        }
        icons::setSearchFolders({ f.a.path(), f.b.path() }); // fresh answers for this case
        EXPECT_EQ(icons::folderIconFile("ui.close", 20), c.firstUsable ? first : second) << c.firstSize;
        // Only a size 20 file exists, and it doesn't stand in for size 16.
        EXPECT_EQ(icons::folderIconFile("ui.close", 16), QString());
        // The theme's lookup asks the folders first.
        EXPECT_EQ(iconFileFor("ui.close", 20), c.firstUsable ? first : second);
    }
}

TEST(FolderIconFile, NegativeAnswersStayCachedUntilTheFoldersChange)
{
    icons::setSearchFolders({});
    EXPECT_EQ(icons::folderIconFile("ui.grip", 16), QString());
    Folders f;
    EXPECT_EQ(icons::folderIconFile("ui.grip", 16), QString());
    const QString path = f.in(f.b, "16/ui.grip.svg");
    writeBytes(path, 100);
    EXPECT_EQ(icons::folderIconFile("ui.grip", 16), QString()); // still the cached "no"
    // The list is the same as before; setting it again is enough to drop the cached answers.
    icons::setSearchFolders({ f.a.path(), f.b.path() });
    EXPECT_EQ(icons::folderIconFile("ui.grip", 16), path);
    EXPECT_EQ(iconFileFor("ui.grip", 16), path);
}
