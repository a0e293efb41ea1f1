/*
 * Checks which launch argument is opened as a project. The choice depends on the disk as well as
 * on the extension, so the fixture creates real files and folders in a sandbox. pick puts a
 * program path in front and returns the chosen path, or an empty string when nothing qualifies.
 */
#include "app/LaunchArguments.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

class LaunchFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/launch");
        QDir().mkpath(root);
    }
    QString file(const QString& name)
    {
        const QString path = root + QLatin1Char('/') + name;
        QFile f(path);
        // ASSERT_TRUE would not compile in a function that returns a value, so a failed open is
        // recorded and the path is still returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString folder(const QString& name)
    {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    static QString pick(const QStringList& rest)
    {
        return projectlaunch::launchFileFromArguments(QStringList { QStringLiteral("/usr/bin/Morvellan") } + rest);
    }
    QString root;
};

} // namespace

TEST(ProjectExtensions, matchTheEndIgnoringCase)
{
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "a.morvellan", true }, { "A.MORVELLAN", true }, { "x.mrv", true }, { "x.morvproj", true },
        { "x.flp", true }, { "x.FLM", true }, { "x.dawproject", true }, { "x.rpp", true }, { "x.als", true },
        { "x.song", true }, { "x.song.autosave", true }, { "x.logicx", true }, { "x.band", true },
        { "x.aaf", true }, { "x.wav", false }, { "morvellan", false }, { "x.morvellan.bak", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectlaunch::hasProjectExtension(QString::fromUtf8(c.text)), c.accepted) << c.text;
    // The table above accepts 13 different extensions, with song.autosave counted apart from song,
    // so a new extension needs a new row and a new count.
    EXPECT_EQ(projectlaunch::projectExtensions().size(), 13);
}

TEST_F(LaunchFile, acceptsExistingProjectsByKind)
{
    const QString upper = file(QStringLiteral("Song.MORVELLAN"));
    EXPECT_EQ(pick({ upper }), upper);
    folder(QStringLiteral("sub"));
    EXPECT_EQ(pick({ root + QStringLiteral("/./sub//../Song.MORVELLAN") }), upper);  // cleaned

    const QString autosave = file(QStringLiteral("Take.song.autosave"));
    EXPECT_EQ(pick({ autosave }), autosave);

    const QString flp = file(QStringLiteral("Beat 1.flp"));
    EXPECT_EQ(pick({ QUrl::fromLocalFile(flp).toString() }), flp);
    // The scheme is matched whatever its case, and the path may hold a plain space.
    EXPECT_EQ(pick({ QStringLiteral("FILE://") + QUrl::fromLocalFile(flp).path() }), flp);

    const QString bundle = folder(QStringLiteral("Demo.logicx"));
    EXPECT_EQ(pick({ bundle }), bundle);
    // The trailing slash is removed from the result.
    EXPECT_EQ(pick({ bundle + QLatin1Char('/') }), bundle);
    // A folder is accepted only with a bundle extension, while a plain file named .logicx passes
    // too.
    EXPECT_EQ(pick({ folder(QStringLiteral("Demo")) }), QString());
    const QString bundleFile = file(QStringLiteral("Other.logicx"));
    EXPECT_EQ(pick({ bundleFile }), bundleFile);
    EXPECT_EQ(pick({ file(QStringLiteral("notes.txt")) }), QString());
}

TEST_F(LaunchFile, skipsMissingTakesTheFirstAndRefusesOptions)
{
    const QString first = file(QStringLiteral("one.rpp"));
    const QString second = file(QStringLiteral("two.als"));
    EXPECT_EQ(pick({ root + QStringLiteral("/missing.morvellan"), first, second }), first);
    // One option anywhere refuses the whole list, even after a valid project.
    EXPECT_EQ(pick({ first, QStringLiteral("--hidden") }), QString());
    EXPECT_EQ(pick({ QStringLiteral("-x"), first }), QString());
    EXPECT_EQ(pick({ QStringLiteral("morvellan://project/abcdefghjkmnpq23") }), QString());
    EXPECT_EQ(pick({}), QString());
}
