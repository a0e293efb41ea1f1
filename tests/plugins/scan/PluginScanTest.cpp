// The scan over the plug-ins Debian installs (zam, dpf, lsp, dragonfly), with
// the caches in the test's sandbox.
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginScan.h"
#include "plugins/scan/TimingMarks.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// Runs the scan over the plug-ins installed under /usr/lib and checks the catalogue it leaves, the
// progress texts, the timing marks and the saved file. SetUp points the search folders and four
// cache files at the test's own settings, then installs hooks that append to marks and progress,
// and a test body calls scanVstPlugins and reads those lists and the catalogue. The catalogue and
// the walk and read counters belong to the process, so counters are compared with earlier readings
// and not with fixed values. The last test leaves the scan out and inspects the files from one
// folder walk directly.
class DebianScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A VST3 bundle is a directory and a VST2 plug-in a single file, hence the two kinds of
        // check. Skipping returns from SetUp before any hook is set; TearDown still runs and only
        // clears hooks that are already empty.
        if (!QFileInfo(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")).isDir()
            || !QFileInfo::exists(QStringLiteral("/usr/lib/vst/ZamComp-vst.so")))
            GTEST_SKIP() << "the zam plug-ins are not installed";
        const std::string dir = testsupport::sandboxDir();
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst;/usr/lib/vst3;/usr/lib/lxvst", 1);
        ::setenv("MORVELLAN_PLUGIN_CATALOG_CACHE", (dir + "/caches/plugin-catalog.json").c_str(), 1);
        ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", (dir + "/caches/plugin-facts.json").c_str(), 1);
        ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", (dir + "/caches/plugin-shells.json").c_str(), 1);
        ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", (dir + "/caches/plugin-scan.json").c_str(), 1);
        // The clock always answers 1234, which is why the total mark can be matched as ending in
        // "@1234". Both this hook and the progress callback capture the fixture, so they must not
        // outlive it.
        pluginscan::setTimingHooks([] { return std::int64_t(1234); }, [this](const QString& m) { marks.append(m); });
        pluginscan::setScanProgressCallback([this](const QString& t) { progress.append(t); });
    }
    void TearDown() override
    {
        // Empty functions replace the lambdas before the fixture is destroyed; otherwise a later
        // scan would append to dead lists.
        pluginscan::setTimingHooks({}, {});
        pluginscan::setScanProgressCallback({});
    }

    // The name must match exactly while the path is compared by its ending. ZamComp appears under
    // the same name as VST3 and CLAP, so the name alone would not tell the formats apart.
    int count(const QString& name, const QString& suffix) const
    {
        int n = 0;
        for (const PluginDescriptor& d : pluginscan::catalogue())
            if (d.name == name && d.path.endsWith(suffix))
                ++n;
        return n;
    }

    QStringList marks;
    QStringList progress;
};

} // namespace

TEST_F(DebianScan, CataloguesEveryFormatOnceWithProgressMarksAndFigures)
{
    scanVstPlugins(false);
    const QList<PluginDescriptor>& list = pluginscan::catalogue();
    ASSERT_FALSE(list.isEmpty());
    // The in-house plug-ins come first, the DynEQ among them.
    int inHouse = 0;
    // Counts the unbroken run of in-house entries at the front. The loop over the rest then shows
    // that none follows after the first foreign plug-in.
    while (inHouse < list.size() && !list[inHouse].inHouseId.isEmpty())
        ++inHouse;
    EXPECT_GE(inHouse, 1);
    bool dynEq = false;
    for (int i = 0; i < inHouse; ++i)
        dynEq = dynEq || list[i].inHouseId == QLatin1String("morvellan.dynamiceq");
    EXPECT_TRUE(dynEq);
    for (int i = inHouse; i < list.size(); ++i)
        EXPECT_TRUE(list[i].inHouseId.isEmpty()) << list[i].path.toStdString();
    EXPECT_EQ(count(QStringLiteral("ZamComp-vst"), QStringLiteral("ZamComp-vst.so")), 1);
    EXPECT_EQ(count(QStringLiteral("ZamComp"), QStringLiteral("x86_64-linux/ZamComp.so")), 1);
    int clap = 0;
    for (const PluginDescriptor& d : list)
        if (d.name == QLatin1String("ZamComp") && !d.clapId.isEmpty())
            ++clap;
    EXPECT_EQ(clap, 1);
    for (const PluginDescriptor& d : list) // no bundle module listed as a VST2, none twice
        EXPECT_FALSE(d.name.endsWith(QLatin1String("(32-bit)"))) << d.path.toStdString();

    // Comparing whole lists fixes the order of the steps and also fails when a text is reported
    // twice.
    EXPECT_EQ(progress, (QStringList { QStringLiteral("Scanning VST plugins..."), QStringLiteral("Reading plugin files..."),
                                       QStringLiteral("Scanning CLAP plugins..."), QStringLiteral("Scanning Audio Units..."),
                                       QStringLiteral("Loading Morvellan plugins..."), QStringLiteral("Saving plugin list...") }));
    static const QRegularExpression walk(
        QStringLiteral("^cat-vst-walk=\\d+ms cat-vst-prime=\\d+ms cat-vst-type=\\d+ms cat-vst-arch=\\d+ms cat-vst-files=\\d+$"));
    EXPECT_EQ(marks.filter(walk).size(), 1);
    EXPECT_EQ(marks.filter(QRegularExpression(QStringLiteral("^cat-vst=\\d+ms@1234$"))).size(), 1);
    const auto stats = pluginscan::lastScanTimings();
    for (const char* key : { "walkMs", "readMs", "typeMs", "vstFiles", "clapMs", "stockAndAuMs", "totalMs" })
        EXPECT_TRUE(stats.contains(QLatin1String(key))) << key;
    EXPECT_GT(stats.value(QStringLiteral("vstFiles")).toInt(), 40);

    QFile file(qEnvironmentVariable("MORVELLAN_PLUGIN_CATALOG_CACHE"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    // The key is the product label, a bar and a fingerprint of the search folders in 16
    // hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Morvellan 2027 Beta\\|folders:[0-9a-f]{16}$"))
                    .match(root.value(QStringLiteral("key")).toString())
                    .hasMatch());
    EXPECT_EQ(root.value(QStringLiteral("plugins")).toArray().size(), list.size());
}

TEST_F(DebianScan, ASecondScanWithinThirtySecondsReadsNothingAndAForcedOneReadsAll)
{
    scanVstPlugins(false);
    // The readings are taken after the first scan, so whatever that scan had to walk or read does
    // not count.
    const std::int64_t walks = pluginscan::folderWalkCount();
    const std::int64_t reads = pluginscan::binaryReadCount();
    scanVstPlugins(false);
    EXPECT_EQ(pluginscan::folderWalkCount(), walks);
    EXPECT_EQ(pluginscan::binaryReadCount(), reads);
    scanVstPlugins(true);
    EXPECT_EQ(pluginscan::folderWalkCount(), walks); // still within 30 s of the listing
    // Forcing repeats the file reads, by more than 40, but takes the folder listing that is still
    // fresh.
    EXPECT_GT(pluginscan::binaryReadCount(), reads + 40);
}

TEST_F(DebianScan, EverySharedObjectUnderTheVstFolderReadsWithoutFault)
{
    const QList<pluginscan::FileRecord> files = pluginscan::walkPluginFolder(QStringLiteral("/usr/lib/vst"));
    ASSERT_GT(files.size(), 10);
    for (const pluginscan::FileRecord& f : files) {
        const pluginscan::PeInspection r = pluginscan::inspectPluginBinary(f.path, pluginscan::vst2EntryNames());
        EXPECT_TRUE(r.readable) << f.path.toStdString();
        EXPECT_FALSE(r.x86) << f.path.toStdString();
        // Plug-ins export their entry point; a shared library beside them does not.
        EXPECT_EQ(r.hasExport, !f.path.contains(QLatin1String("lsp-plugins-vst2"))) << f.path.toStdString();
    }
}
