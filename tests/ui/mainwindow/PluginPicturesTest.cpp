// The index of plug-in pictures over generated images: PNG beats JPEG, user
// pictures hide shipped ones, blank pictures are left out (and deleted only
// from the program's own pictures folder), large files are never decoded.
#include "ui/shared/PluginPictures.h"
#include "support/PictureFolders.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

/** An empty folder of the sandbox: cases that name the same folder see none of each other's files. */
QString makeFolder(const QString& name)
{
    return testsupport::freshSandboxFolder(QStringLiteral("pictures-"), name);
}

/** A small picture with many colours (not blank). */
QString writePicture(const QString& folder, const QString& file, int seed = 1)
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 4 + seed * 13) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    const QString path = folder + QLatin1Char('/') + file;
    EXPECT_TRUE(image.save(path));
    return path;
}

/** A one-colour 300 x 200 PNG: blank, and far below 16 KiB. */
QString writeBlank(const QString& folder, const QString& file)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(qRgb(30, 30, 34));
    const QString path = folder + QLatin1Char('/') + file;
    EXPECT_TRUE(image.save(path));
    EXPECT_LE(QFileInfo(path).size(), 2048);
    return path;
}

} // namespace

TEST(PluginPictures, PngBeatsJpegForOneKeyInEitherOrder)
{
    const QString folder = makeFolder(QStringLiteral("pics"));
    writePicture(folder, QStringLiteral("Synth.jpg"));
    const QString png = writePicture(folder, QStringLiteral("synth.png"));
    const QString png2 = writePicture(folder, QStringLiteral("Alpha.png"));
    writePicture(folder, QStringLiteral("alpha.jpg"));
    pluginpictures::buildPictureIndex({ folder }, QString());
    EXPECT_EQ(pictureIndex().value(QStringLiteral("synth")), png);
    EXPECT_EQ(pictureIndex().value(QStringLiteral("alpha")), png2);
    EXPECT_TRUE(pictureIndexBuilt());
}

TEST(PluginPictures, UserPicturesHideShippedOnes)
{
    const QString user = makeFolder(QStringLiteral("user"));
    const QString shipped = makeFolder(QStringLiteral("shipped"));
    const QString mine = writePicture(user, QStringLiteral("Reverb.jpg"));
    writePicture(shipped, QStringLiteral("reverb.png"));
    const QString only = writePicture(shipped, QStringLiteral("Delay.png"));
    pluginpictures::buildPictureIndex({ user, shipped }, QString());
    EXPECT_EQ(pictureIndex().value(QStringLiteral("reverb")), mine);
    EXPECT_EQ(pictureIndex().value(QStringLiteral("delay")), only);
    EXPECT_EQ(pictureIndex().size(), 2);
}

TEST(PluginPictures, BlankPictureIsDeletedFromTheOwnFolderOnly)
{
    const testsupport::ScopedEnv noNamedFolder("MORVELLAN_PLUGIN_PREVIEW_DIR", nullptr);
    pictureIndexBuilt() = false; // an index an earlier case built would not be scanned again
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Morvellan/Plugin Pictures");
    QDir().mkpath(own);
    ASSERT_EQ(pluginpictures::picturesFolder(), own);
    ASSERT_EQ(pluginpictures::pictureFolders().first(), own);
    const QString blank = writeBlank(own, QStringLiteral("Empty.png"));
    writePicture(own, QStringLiteral("Full.png"));
    indexPluginPictures();
    EXPECT_FALSE(QFileInfo::exists(blank));
    EXPECT_FALSE(pictureIndex().contains(QStringLiteral("empty")));
    EXPECT_TRUE(pictureIndex().contains(QStringLiteral("full")));

    // Built once: a later lookup does not scan again until the flag is cleared.
    writePicture(own, QStringLiteral("Later.png"));
    indexPluginPictures();
    EXPECT_FALSE(pictureIndex().contains(QStringLiteral("later")));
    pictureIndexBuilt() = false;
    indexPluginPictures();
    EXPECT_TRUE(pictureIndex().contains(QStringLiteral("later")));

    // The program's own folder is shared with later cases: leave it as it was.
    QFile::remove(own + QStringLiteral("/Full.png"));
    QFile::remove(own + QStringLiteral("/Later.png"));
    pictureIndexBuilt() = false;
}

TEST(PluginPictures, BlankPictureInANamedOrShippedFolderIsOnlySkipped)
{
    const QString named = makeFolder(QStringLiteral("named"));
    const testsupport::ScopedEnv namedFolder("MORVELLAN_PLUGIN_PREVIEW_DIR", named.toUtf8().constData());
    pictureIndexBuilt() = false;
    EXPECT_EQ(pluginpictures::pictureFolders(), QStringList { named }); // only that folder is scanned
    const QString blank = writeBlank(named, QStringLiteral("Empty.png"));
    indexPluginPictures();
    EXPECT_TRUE(QFileInfo::exists(blank));
    EXPECT_TRUE(pictureIndex().isEmpty());

    const QString shipped = makeFolder(QStringLiteral("shipped"));
    const QString shippedBlank = writeBlank(shipped, QStringLiteral("Empty.png"));
    pluginpictures::buildPictureIndex({ named, shipped }, named + QStringLiteral("-other"));
    EXPECT_TRUE(QFileInfo::exists(shippedBlank));
    EXPECT_TRUE(pictureIndex().isEmpty());
}

TEST(PluginPictures, LargeFilesAreNeverDecodedAndAnswersAreKeptPerSignature)
{
    const QString folder = makeFolder(QStringLiteral("big"));
    QImage noise(200, 200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QString big = folder + QStringLiteral("/Noise.png");
    ASSERT_TRUE(noise.save(big));
    ASSERT_GT(QFileInfo(big).size(), 16384);
    const QString small = writePicture(folder, QStringLiteral("Small.png"));

    const int before = pluginpictures::decodedPictureCount();
    pluginpictures::buildPictureIndex({ folder }, QString());
    EXPECT_EQ(pluginpictures::decodedPictureCount(), before + 1); // the small one only
    EXPECT_TRUE(pictureIndex().contains(QStringLiteral("noise")));
    pluginpictures::buildPictureIndex({ folder }, QString());
    EXPECT_EQ(pluginpictures::decodedPictureCount(), before + 1); // unchanged files are remembered

    writePicture(folder, QStringLiteral("Small.png"), 2); // same size may happen; time changes
    QFileInfo changed(small);
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(changed.lastModified().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    pluginpictures::buildPictureIndex({ folder }, QString());
    EXPECT_EQ(pluginpictures::decodedPictureCount(), before + 2);
}

TEST(PluginPictures, BlankImageTest)
{
    struct Case {
        const char* what;
        QImage image;
        bool blank;
    };
    QImage tiny(7, 100, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QImage three(40, 40, QImage::Format_RGB32);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            three.setPixel(x, y, x < 13 ? qRgb(255, 0, 0) : x < 26 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    QImage four = three;
    for (int y = 0; y < 40; ++y)
        four.setPixel(39, y, qRgb(255, 255, 255)); // 40 of 1600 samples: not 99 % in one bin
    QImage dot(100, 100, QImage::Format_RGB32);
    dot.fill(Qt::black);
    for (int i = 0; i < 5; ++i)
        dot.setPixel(i, 0, qRgb(40 * i + 60, 0, 0)); // four more bins but 99.5 % black
    QImage indexed = four.convertToFormat(QImage::Format_Indexed8);
    for (const Case& c : { Case { "null", QImage(), true }, Case { "seven wide", tiny, true },
                           Case { "three bins", three, true }, Case { "four bins", four, false },
                           Case { "one bin holds 99 %", dot, true }, Case { "indexed colours", indexed, false } }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pluginpictures::isBlankImage(c.image), c.blank);
    }
}
