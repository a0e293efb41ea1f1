// Package files picked out of drops, and stored script state forgotten.
#include "extensions/packages/PackageDrops.h"
#include "extensions/scripting/ScriptHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

// Covers two helpers: one picks package paths out of dropped data, the other deletes the script
// state stored under an id. The first test feeds it no data, plain text and a mixed list of URLs;
// the second creates real state files in a temporary home and checks which ones survive.
TEST(PackageDrops, OnlyLocalPackageFilesInDropOrder)
{
    EXPECT_TRUE(Packages::packageFilesIn(nullptr).isEmpty());
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.mvpkg"));
    EXPECT_TRUE(Packages::packageFilesIn(&text).isEmpty());
    QMimeData drop;
    // Of five URLs two remain: the web address, the text file and the path ending in a slash are
    // passed over, while an upper-case suffix is accepted.
    drop.setUrls({QUrl(QStringLiteral("https://example.com/web.mvpkg")), QUrl::fromLocalFile(QStringLiteral("/tmp/z/A.MVPKG")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/z/notes.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/z/folder.mvpkg/")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/z/b.mvpkg"))});
    EXPECT_EQ(Packages::packageFilesIn(&drop),
              (QStringList{QStringLiteral("/tmp/z/A.MVPKG"), QStringLiteral("/tmp/z/b.mvpkg")}));
}

TEST(PackageDrops, ForgettingStateDeletesBothFilesOfAValidIdOnly)
{
    QTemporaryDir home;
    qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
    // Creates missing parent folders first, and reports success when both bytes were written.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("{}") == 2;
    };
    const QString id = QStringLiteral("com.test.state");
    ASSERT_TRUE(touch(Scripts::stateFilePath(id)));
    ASSERT_TRUE(touch(home.filePath(id + QStringLiteral("/.state"))));
    ASSERT_TRUE(touch(home.filePath(QStringLiteral(".state/.hidden.json"))));
    ASSERT_TRUE(touch(home.filePath(QStringLiteral("a/.state"))));
    // None of these is a valid id, yet ".hidden" and "a/b" come close to the two bystander files
    // created above, which must survive.
    for (const char* bad : {"", ".hidden", "a/b", "../a"})
        Packages::forgetStoredState(QString::fromLatin1(bad));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".state/.hidden.json"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("a/.state"))));
    Packages::forgetStoredState(id);
    EXPECT_FALSE(QFile::exists(Scripts::stateFilePath(id)));
    EXPECT_FALSE(QFile::exists(home.filePath(id + QStringLiteral("/.state"))));
    Packages::forgetStoredState(id); // already gone: nothing to report
    qunsetenv("MORVELLAN_PACKAGES_HOME");
}
