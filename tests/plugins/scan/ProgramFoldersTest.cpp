// The program's folders, its product label and the small id and host tests.
#include "plugins/scan/ProgramFolders.h"
#include "plugins/scan/SmallPredicates.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

// Compares the folder, label and predicate functions with Qt's standard paths and with literal
// cases. documentsRoot keeps its first answer for the life of the process while
// computeDocumentsRoot works it out anew, so the first test must ask for the root before it moves
// the folder.
TEST(ProgramFolders, DocumentsRootIsMadeOnceAndKeptWhenTheDocumentsFolderMoves)
{
    const QString first = documentsRoot();
    EXPECT_EQ(first, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Morvellan"));
    EXPECT_TRUE(QFileInfo(first).isDir());

    // Move the user's documents folder while the program runs.
    const QString home = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/home");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    QDir().mkpath(home + QStringLiteral("/Moved"));
    // On Linux, Qt looks up the documents folder in this file under XDG_CONFIG_HOME and replaces
    // $HOME itself.
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Moved\"\n");
    dirs.close();
    // Proves that the move took effect. Without it, the check that the kept root is unchanged
    // could pass for no reason.
    ASSERT_EQ(computeDocumentsRoot(), home + QStringLiteral("/Moved/Morvellan"));
    EXPECT_EQ(documentsRoot(), first);
}

TEST(ProgramFolders, PackagesHomeTakesTheVariableWithForwardSlashes)
{
    ::setenv("MORVELLAN_PACKAGES_HOME", "D:\\Music\\Morvellan\\packages", 1);
    EXPECT_EQ(packagesHome(), QStringLiteral("D:/Music/Morvellan/packages"));
    ::setenv("MORVELLAN_PACKAGES_HOME", "", 1);
    // A variable that is set but empty counts as not set, and the application data folder is used.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(packagesHome(), data + QStringLiteral("/packages"));
    EXPECT_FALSE(QFileInfo::exists(packagesHome())); // not created here
}

TEST(ProgramFolders, BuildChannelName)
{
    EXPECT_EQ(buildChannelName(), QStringLiteral("Morvellan 2027 Beta"));
}

TEST(SmallPredicates, OutOfProcessVst2Range)
{
    // The range includes 100000 and excludes 200000. The case of -150000 fails a test that looks
    // at the size of the number without its sign.
    for (const auto& [id, inRange] : { std::pair { 99999, false }, std::pair { 100000, true },
                                      std::pair { 199999, true }, std::pair { 200000, false },
                                      std::pair { -150000, false } })
        EXPECT_EQ(isOutOfProcessVst2Id(id), inRange) << id;
}

TEST(SmallPredicates, HostsMatchWithAndWithoutWww)
{
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    for (const Case c : { Case { "example.com", "EXAMPLE.com", true }, Case { "example.com", "www.example.com", true },
                          Case { "WWW.Example.com", "example.COM", true }, Case { "ample.com", "example.com", false },
                          Case { "example.com", "www.www.example.com", false },
                          Case { "www.a.com", "www.b.com", false }, Case { "", "www.", true } }) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(hostsMatch(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.match);
    }
}
