/*
 * Checks how the VX-3 sample content is found on disk and how the found path is packed into the
 * plug-in's state blob. The fixture points an environment variable at a temporary folder, and each
 * test then decides what exists there, beside the plug-in, or in the host's contentFile answer. An
 * empty result is the sign of failure throughout: unknown instrument, missing file or a path that
 * is too long. The catalogue and the strings content are checked without the fixture.
 */
#include "BlobReading.h"

#include "interchange/stock/Vx3Content.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace standin;

namespace {

const QString kCp80 = QStringLiteral("ElectricPiano/CP80/CP80.sfz");

// Makes the missing parent folders too. A failed ASSERT leaves only this helper, so the calling
// test goes on with the failure recorded.
void makeFile(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<region>\n");
}

class Vx3Content : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The variable belongs to the whole process, so TearDown removes it. The env folder itself
        // is not made here.
        qputenv("MORVELLAN_VX3_CONTENT", dir.filePath(QStringLiteral("env")).toUtf8());
    }
    void TearDown() override { qunsetenv("MORVELLAN_VX3_CONTENT"); }

    QTemporaryDir dir;
    Host host; // no contentFile: the file system is searched
};

} // namespace

TEST_F(Vx3Content, StageGrandFromTheEnvironmentFolder)
{
    const QString file = dir.filePath(QStringLiteral("env/") + kCp80);
    makeFile(file);
    const QByteArray blob = vx3State(host, QStringLiteral("Stage Grand"), QString());
    const QByteArray path = QDir::toNativeSeparators(file).toUtf8();
    // The fixed part is 140 bytes: 12 of header, 30 floats up to byte 132, then two 32-bit
    // numbers, the second being the path's length in bytes. The path follows with no terminator.
    ASSERT_EQ(blob.size(), 140 + path.size());
    EXPECT_EQ(blob.left(4), "MVX3");
    EXPECT_EQ(u32At(blob, 4), 2u);
    EXPECT_EQ(u32At(blob, 8), 30u);
    EXPECT_EQ(u32At(blob, 132), 2u);
    EXPECT_EQ(u32At(blob, 136), std::uint32_t(path.size()));
    EXPECT_EQ(blob.mid(140), path);

    float expected[30] = {};
    expected[0] = 0.6f, expected[3] = 5, expected[8] = 0.5f, expected[15] = 32, expected[16] = 1;
    expected[22] = 1, expected[25] = 1, expected[26] = 320, expected[27] = 0.35f;
    // Index 8 is set a second time here, from 0.5 to 0.55, so this line must stay after the first.
    expected[6] = 0.1f, expected[8] = 0.55f, expected[11] = 0.18f, expected[12] = 0.24f;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(floatAt(blob, 12 + 4 * i), expected[i]) << i;

    // Names match by exact case, and an unknown name gives an empty blob.
    EXPECT_TRUE(vx3State(host, QStringLiteral("stage grand"), QString()).isEmpty());
    EXPECT_TRUE(vx3State(host, QStringLiteral("Concert Grand"), QString()).isEmpty());
}

TEST_F(Vx3Content, FolderOfTheWantedNameIsSkipped)
{
    // A folder sits at the exact path where the sample map is looked for first, so a bare
    // existence test would stop there instead of going on to the folder beside the plug-in.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("env/") + kCp80)));
    const QString plugin = dir.filePath(QStringLiteral("plugins/vx3.mvp"));
    const QString file = dir.filePath(QStringLiteral("plugins/VX-3 Content/") + kCp80);
    makeFile(file);
    EXPECT_EQ(locateVx3Content(host, QStringLiteral("morvellan.vx3"), kCp80, plugin),
              QDir::toNativeSeparators(file));
    // Without a plug-in path there is no neighbouring folder to try.
    EXPECT_TRUE(locateVx3Content(host, QStringLiteral("morvellan.vx3"), kCp80, QString()).isEmpty());
}

TEST_F(Vx3Content, ContentFileAnswerIsTheOnlySource)
{
    // This file would be found by a search, so the empty result below shows that an empty answer
    // from contentFile ends the matter.
    makeFile(dir.filePath(QStringLiteral("env/") + kCp80));
    QStringList asked;
    QString answer;
    host.contentFile = [&](const QString& id, const QString& file) {
        asked << id + QLatin1Char('|') + file;
        return answer;
    };
    EXPECT_TRUE(vx3State(host, QStringLiteral("Stage Grand"), QString()).isEmpty());
    EXPECT_EQ(asked, QStringList{QStringLiteral("morvellan.vx3|") + kCp80});

    // The longest path accepted is 1023 bytes. No such file exists, so the host's answer is taken
    // without a look at the disk.
    answer = QString(1023, QLatin1Char('p'));
    EXPECT_EQ(vx3State(host, QStringLiteral("Stage Grand"), QString()).size(), 140 + 1023);
    answer = QString(1024, QLatin1Char('p'));
    EXPECT_TRUE(vx3State(host, QStringLiteral("Stage Grand"), QString()).isEmpty());
    // 512 two-byte characters are 1024 UTF-8 bytes.
    answer = QString(512, QChar(0x00e9));
    EXPECT_TRUE(vx3State(host, QStringLiteral("Stage Grand"), QString()).isEmpty());
}

TEST(Vx3Catalogue, EntriesAndOverrides)
{
    const Vx3Instrument* all = vx3Instruments();
    EXPECT_STREQ(all[0].name, "Electric 200");
    EXPECT_STREQ(all[37].name, "Scary Piano");
    EXPECT_STREQ(all[7].sampleMap, "ElectricPiano/Wurlitzer/Wurlitzer.sfz");
    EXPECT_EQ(all[7].overrideCount, 8u);
    // Entry 15's seventh override puts 380 into parameter 26, where Stage Grand's blob above has
    // 320.
    EXPECT_EQ(all[15].overrideIndex[6], 26u);
    EXPECT_EQ(all[15].overrideValue[6], 380.0f);
    for (int i = 0; i < kVx3InstrumentCount; ++i) {
        // Entry 7 already uses all eight.
        EXPECT_LE(all[i].overrideCount, 8u) << i;
        EXPECT_TRUE(QByteArray(all[i].sampleMap).endsWith(".sfz")) << i;
    }
}

TEST(StringsContent, EnvironmentFolderFirstAndFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("strings/strings.json"));
    makeFile(file);
    qputenv("MORVELLAN_STRINGS_CONTENT", dir.filePath(QStringLiteral("strings")).toUtf8());
    const Host host;
    EXPECT_EQ(locateVx3Content(host, QStringLiteral("morvellan.strings"), QStringLiteral("strings.json"), QString()),
              QDir::toNativeSeparators(file));
    // The VX-3 folders are not searched for the strings, nor the other way round.
    EXPECT_TRUE(locateVx3Content(host, QStringLiteral("morvellan.vx3"), QStringLiteral("strings.json"), QString())
                    .isEmpty());
    // The variable now names the parent, where strings.json is a folder. The real file one level
    // down must not be found either.
    qputenv("MORVELLAN_STRINGS_CONTENT", dir.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("strings.json"))));
    EXPECT_TRUE(locateVx3Content(host, QStringLiteral("morvellan.strings"), QStringLiteral("strings.json"), QString())
                    .isEmpty());
    qunsetenv("MORVELLAN_STRINGS_CONTENT");
}
