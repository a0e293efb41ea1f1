// Where a plug-in file lies and what goes with it, and the sentences for
// plug-ins whose companion data is missing, over folders made in the sandbox.
#include "plugins/load/FixtureModules.h"
#include "plugins/scan/CompanionData.h"
#include "plugins/scan/PlacementChecks.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>

using fixturemodules::elf;
using fixturemodules::pe;
using fixturemodules::PeOptions;
using fixturemodules::writeFile;

namespace {

QString sandbox(const QString& rel)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + rel;
}

QByteArray vst2Elf()
{
    return elf(false, { "VSTPluginMain" });
}

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name)
    {
        ::setenv(name, value.toUtf8().constData(), 1);
    }
    ~ScopedEnv() { ::unsetenv(m_name); }

private:
    const char* m_name;
};

} // namespace

TEST(PlacementChecks, PluginFoldersAndGeneralFolders)
{
    ScopedEnv folders("MORVELLAN_PLUGIN_FOLDERS", QStringLiteral("/opt/Audio/VST3;/srv/Audio/VST"));
    struct Inside {
        QString path;
        bool inside;
    };
    for (const Inside& c : { Inside { "/srv/audio/vst/synth.so", true }, Inside { "/srv/Audio/VST", true },
                             Inside { "/srv/Audio/VSTx/synth.so", false },
                             Inside { "/srv/Audio/VST/../Other/synth.so", false },
                             Inside { QDir::homePath() + "/.clap/Tool.clap", true },
                             Inside { QDir::homePath() + "/.vst3/A.vst3/Contents/x86_64-linux/A.so", true },
                             Inside { "/usr/lib/vst/x.so", false } })
        EXPECT_EQ(pluginscan::isInsidePluginFolder(c.path), c.inside) << c.path.toStdString();

    struct General {
        QString folder;
        bool general;
    };
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    for (const General& c : { General { "/", true }, General { "/opt", true }, General { "/opt/Acme", false },
                              General { QDir::homePath(), true }, General { downloads, true },
                              General { downloads + "/Acme", false } })
        EXPECT_EQ(pluginscan::isGeneralFolder(c.folder), c.general) << c.folder.toStdString();
    EXPECT_EQ(pluginscan::userPluginFolder(1), QDir::homePath() + QStringLiteral("/.vst"));
    EXPECT_EQ(pluginscan::userPluginFolder(4), QString());
}

TEST(PlacementChecks, FolderOfItsOwn)
{
    const QString plugin = writeFile(sandbox("own/Acme/Acme.so"), vst2Elf());
    writeFile(sandbox("own/Acme/Acme.ini"), "a");
    writeFile(sandbox("own/Acme/Presets/one.fxp"), "p");
    writeFile(sandbox("own/Acme/.hidden"), "h");
    EXPECT_TRUE(pluginscan::folderHoldsOnlyPlugin(plugin));

    writeFile(sandbox("own/Acme/lib/helper.so"), elf(false, { "helper" }));
    EXPECT_TRUE(pluginscan::folderHoldsOnlyPlugin(plugin)) << "a library without a VST2 entry is support";
    writeFile(sandbox("own/Acme/Other.vst3/Contents/x86_64-linux/Other.so"), elf(false, { "GetPluginFactory" }));
    EXPECT_FALSE(pluginscan::folderHoldsOnlyPlugin(plugin));

    const QString second = writeFile(sandbox("own/Pair/Acme.so"), vst2Elf());
    writeFile(sandbox("own/Pair/Sub/Other.so"), vst2Elf());
    EXPECT_FALSE(pluginscan::folderHoldsOnlyPlugin(second));

    const QString crowded = writeFile(sandbox("own/Crowded/Acme.so"), vst2Elf());
    for (int i = 0; i < 2000; ++i)
        writeFile(sandbox(QStringLiteral("own/Crowded/data/%1.bin").arg(i)), "x");
    EXPECT_FALSE(pluginscan::folderHoldsOnlyPlugin(crowded)) << "2,001 files";

    const QString general = writeFile(QDir::homePath() + QStringLiteral("/Loose.so"), vst2Elf());
    EXPECT_FALSE(pluginscan::folderHoldsOnlyPlugin(general));
}

TEST(PlacementChecks, CompanionsBesideThePlugin)
{
    const QString plugin = writeFile(sandbox("beside/Acme.so"), vst2Elf());
    writeFile(sandbox("beside/Acme.ini"), "a");
    writeFile(sandbox("beside/acme.DATA"), "d");
    writeFile(sandbox("beside/Acme/samples/kick.wav"), "w");
    writeFile(sandbox("beside/Acme Manual.pdf"), "m");
    writeFile(sandbox("beside/Acme.zip"), "z");
    writeFile(sandbox("beside/Acme.vst3"), "v");
    writeFile(sandbox("beside/Acmeish.txt"), "t");
    QStringList got = pluginscan::companionFiles(plugin);
    QStringList sorted = got;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({ sandbox("beside/Acme"), sandbox("beside/Acme.ini"), sandbox("beside/acme.DATA") }));
    // The listing's own order is kept.
    QStringList order;
    for (const QFileInfo& e : QDir(sandbox("beside")).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                                    QDir::Unsorted))
        if (got.contains(e.absoluteFilePath()))
            order << e.absoluteFilePath();
    EXPECT_EQ(got, order);

    // A sparse 5 GiB file in the companion folder: too much to move.
    QFile big(sandbox("beside/Acme/huge.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
    big.close();
    EXPECT_TRUE(pluginscan::companionFiles(plugin).isEmpty());
}

TEST(CompanionData, CsoundAndMaizeMarkers)
{
    const QByteArray csound = elf(false, { "GetPluginFactory" }) + "Could not find .csd file <CsoundSynthesizer>";
    const QString bundle = sandbox("cs/Pads.vst3");
    writeFile(bundle + "/Contents/x86_64-linux/Pads.so", csound);
    const QString csdText =
        QStringLiteral("Pads cannot make sound: it is a Csound program, kept in its file \"Pads.csd\", and that file is "
                       "not where Pads looks for it (beside Pads.vst3, or in ProgramData\\<maker>\\Pads). The download "
                       "it came from did not include it: install Pads from its maker's own download, or put Pads.csd in "
                       "the same folder as Pads.vst3.");
    ScopedEnv programData("ProgramData", sandbox("cs/ProgramData"));
    EXPECT_EQ(pluginscan::missingCompanionDataText(bundle, QString()), csdText);
    EXPECT_EQ(pluginscan::missingCompanionDataText(bundle, QStringLiteral("Warm Pads")).left(9), QStringLiteral("Warm Pads"));
    writeFile(sandbox("cs/ProgramData/Any Maker/Pads/Pads.csd"), "<CsoundSynthesizer>");
    EXPECT_EQ(pluginscan::missingCompanionDataText(bundle, QString()), QString());
    QFile::remove(sandbox("cs/ProgramData/Any Maker/Pads/Pads.csd"));
    writeFile(sandbox("cs/Pads.csd"), "<CsoundSynthesizer>");
    EXPECT_EQ(pluginscan::missingCompanionDataText(bundle, QString()), QString()) << "beside the bundle";

    // A Windows VST2 is its own program file.
    PeOptions o;
    o.plus = true;
    o.names = { "main" };
    const QString dll = writeFile(sandbox("cs/Strings.dll"), pe(o) + "Could not find .csd file <CsoundSynthesizer>");
    EXPECT_TRUE(pluginscan::missingCompanionDataText(dll, QString()).startsWith(QStringLiteral("Strings cannot make sound")));
    const QString half = writeFile(sandbox("cs/Half.so"), elf(false, { "main" }) + "<CsoundSynthesizer>");
    EXPECT_EQ(pluginscan::missingCompanionDataText(half, QString()), QString());

    const QString maize =
        writeFile(sandbox("mz/Keys.so"), elf(false, { "main" }) + "Maize Sampler Cannot find any instruments. .instruments");
    const QString maizeText =
        QStringLiteral("Keys cannot play: its samples are in a folder named \"Keys.instruments\" that must be in the "
                       "same folder as Keys.so, and it is not there, so Keys fails as soon as a note plays. Copy "
                       "Keys.instruments from Keys's download into that folder, or drop Keys.so on Morvellan again from "
                       "the folder that holds both (the folder then comes with it).");
    EXPECT_EQ(pluginscan::missingCompanionDataText(maize, QString()), maizeText);
    writeFile(sandbox("mz/Keys.instruments/readme.txt"), "no samples");
    EXPECT_EQ(pluginscan::missingCompanionDataText(maize, QString()), maizeText) << "a folder without .mse files";
    writeFile(sandbox("mz/Keys.instruments/Piano.mse"), "s");
    EXPECT_EQ(pluginscan::missingCompanionDataText(maize, QString()), QString());

    QDir().mkpath(sandbox("mac/Only.vst3/Contents/MacOS"));
    EXPECT_EQ(pluginscan::missingCompanionDataText(sandbox("mac/Only.vst3"), QString()), QString());
}

TEST(CompanionData, SmallHelpers)
{
    EXPECT_EQ(fsutil::stripLastSuffix(QStringLiteral("/a/b/Synth.x64.dll")), QStringLiteral("Synth.x64"));
    EXPECT_EQ(fsutil::stripLastSuffix(QStringLiteral("/a/.hidden")), QStringLiteral(".hidden"));
    EXPECT_EQ(fsutil::stripLastSuffix(QStringLiteral("/a/Plain")), QStringLiteral("Plain"));
    EXPECT_EQ(programDataFolderFor(QStringLiteral("/home/u/.wine/DRIVE_C/Program Files/x.dll")),
              QStringLiteral("/home/u/.wine/drive_c/ProgramData"));
    const QString empty = writeFile(sandbox("texts/empty.bin"), QByteArray());
    const QString some = writeFile(sandbox("texts/some.bin"), "alpha beta");
    EXPECT_FALSE(fileContainsAllTexts(empty, {}));
    EXPECT_TRUE(fileContainsAllTexts(some, {}));
    EXPECT_TRUE(fileContainsAllTexts(some, { QStringLiteral("beta"), QStringLiteral("alpha") }));
    EXPECT_FALSE(fileContainsAllTexts(some, { QStringLiteral("beta"), QStringLiteral("gamma") }));
    EXPECT_FALSE(fileContainsAllTexts(sandbox("texts/none.bin"), {}));
}
