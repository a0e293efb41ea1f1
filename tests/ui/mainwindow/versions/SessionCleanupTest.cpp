// The clean-up after a recovered session removes the session folder only:
// never a folder reached through a link, never one holding other folders.
#include "model/SessionCleanup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(SessionCleanup, RemovesOnlyARealSessionFolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Recovery");
    const QString music = dir.filePath("Music");
    touch(music + "/song.wav");
    touch(music + "/snapshot.morvellan");

    // A session: its files and a link to media elsewhere.
    const QString session = root + "/0b4c2a3e-1d2f-4e5a-9b8c-7d6e5f4a3b2c";
    touch(session + "/snapshot.morvellan");
    touch(session + "/session.json");
    ASSERT_TRUE(QFile::link(music + "/song.wav", session + "/media-link.wav"));
    // A session path that is a link to the user's folder.
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile::link(music, root + "/linked"));
    // A folder that holds other folders is no session.
    touch(dir.filePath("Home/Documents/snapshot.morvellan"));
    touch(dir.filePath("Home/Documents/Letters/a.txt"));
    // A folder without a snapshot.
    touch(root + "/stray/notes.txt");

    const struct {
        QString folder;
        bool removed;
    } cases[] = {
        { QString(), false },
        { root + "/linked", false },
        { dir.filePath("Home/Documents"), false },
        { root + "/stray", false },
        { root + "/missing", false },
        { session, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recovery::removeSessionFolder(c.folder), c.removed) << c.folder.toStdString();
        if (!c.folder.isEmpty())
            EXPECT_EQ(QFileInfo(c.folder).exists() || QFileInfo(c.folder).isSymLink(), !c.removed && c.folder != root + "/missing");
    }
    EXPECT_TRUE(QFileInfo::exists(music + "/song.wav"));
    EXPECT_TRUE(QFileInfo::exists(music + "/snapshot.morvellan"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Home/Documents/Letters/a.txt")));
}
