// The three plug-in caches and the catalogue's cache file: key rules, refused
// and never-saved entries, stale facts, probe defaults, and saving that a kill
// cannot tear.
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/SearchFolders.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace pluginscan;

namespace {

// Writes cache files by hand, lets the cache functions load them, and reads what they save back as
// plain JSON, so the file format is checked apart from the code that handles it. The fixture sets
// the cache paths and two search folders through the environment before each test. It does not
// reset the catalogue or the caches in memory, which are shared by the process. The last test
// kills a forked child in the middle of saving to show that the catalogue file is replaced as a
// whole.
QString sandboxFile(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

// Creates the parent folders first, since QFile does not. The file is closed when the function
// returns, so callers can read its size and time at once.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = sandboxFile(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A file that is absent or does not parse gives an empty object, so checks on its contents fail
// instead of crashing.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The caller supplies the key, which lets a test imitate another release or other folders. The
// cache's folder must exist already; SetUp makes it.
void writeCatalogue(const QString& key, const QJsonArray& plugins)
{
    QFile f(qEnvironmentVariable("MORVELLAN_PLUGIN_CATALOG_CACHE"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject { { QStringLiteral("version"), 1 }, { QStringLiteral("key"), key },
                                        { QStringLiteral("plugins"), plugins } })
                .toJson());
}

class Caches : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_PLUGIN_CATALOG_CACHE", sandboxFile("c/plugin-catalog.json").toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxFile("c/plugin-facts.json").toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", sandboxFile("c/plugin-shells.json").toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", sandboxFile("c/plugin-scan.json").toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/opt/a;/opt/b", 1);
        QDir().mkpath(sandboxFile("c"));
    }
};

const QJsonArray kTwoEntries { QJsonObject { { QStringLiteral("n"), QStringLiteral("Synth") }, { QStringLiteral("t"), 1 },
                                             { QStringLiteral("p"), QStringLiteral("/opt/a/Synth.so") } },
                               QJsonObject { { QStringLiteral("n"), QStringLiteral("Comp") },
                                             { QStringLiteral("p"), QStringLiteral("/opt/a/Comp.so") } } };

} // namespace

TEST_F(Caches, CatalogueFromAnOlderReleaseWithTheSameFoldersIsAccepted)
{
    // The folders are those of the fixture in another order, with other case and a trailing slash,
    // and must give the same fingerprint. The label before the bar names another release and does
    // not lead to refusal.
    writeCatalogue(QStringLiteral("Morvellan 2026|folders:") + folderFingerprint({ QStringLiteral("/OPT/b/"),
                                                                                   QStringLiteral("/opt/a") }),
                   kTwoEntries);
    EXPECT_FALSE(pluginCatalogNeedsScan());
    ASSERT_EQ(pluginCatalogCount(), 2);
    EXPECT_EQ(catalogue()[0].kind, 0u); // "t": 1 is an instrument
    EXPECT_EQ(catalogue()[1].kind, 1u); // no "t": an effect
}

TEST_F(Caches, CatalogueOfOtherFoldersIsRefused)
{
    // Only one of the two search folders goes into this fingerprint, so the key differs although
    // the label is current.
    writeCatalogue(QStringLiteral("Morvellan 2027 Beta|folders:") + folderFingerprint({ QStringLiteral("/opt/a") }),
                   kTwoEntries);
    EXPECT_TRUE(pluginCatalogNeedsScan());
    EXPECT_EQ(pluginCatalogCount(), 0);
}

TEST_F(Caches, BareVersionLabelIsAcceptedOnlyForTheStandardFolders)
{
    // A key without a folder part says nothing about the folders it was made for, so it is refused
    // while /opt/a and /opt/b are set.
    writeCatalogue(QStringLiteral("Morvellan 2027 Beta"), kTwoEntries);
    EXPECT_FALSE(loadCatalogCache());
    QStringList standard = standardFolders();
    // Reversed here and put in upper case below: neither order nor case keeps the list from
    // counting as the standard one.
    std::reverse(standard.begin(), standard.end());
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", standard.join(QLatin1Char(';')).toUpper().toUtf8().constData(), 1);
    EXPECT_TRUE(loadCatalogCache());
}

TEST_F(Caches, NamelessEntriesAreRefusedAndFallbacksNeverSaved)
{
    writeCatalogue(pluginCatalogCacheKey(), QJsonArray { QJsonObject { { QStringLiteral("p"), QStringLiteral("/x.so") } } });
    EXPECT_FALSE(loadCatalogCache());
    EXPECT_TRUE(catalogue().isEmpty());

    writeCatalogue(pluginCatalogCacheKey(), kTwoEntries);
    QFile old(pluginCatalogCachePath());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    old.close();
    // The refused load left the catalogue empty and the new file has not been loaded, so all ten
    // entries are fallbacks.
    addStockFallbackEntries();
    ASSERT_EQ(catalogue().size(), 10);
    saveCatalogCache(); // nothing to store: the old file stays as it was
    QFile now(pluginCatalogCachePath());
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), oldBytes);
}

TEST_F(Caches, EntriesRoundTripThroughTheFile)
{
    PluginDescriptor clap;
    clap.name = QStringLiteral("Surge");
    clap.path = QStringLiteral("/opt/a/Surge.clap");
    clap.clapId = QStringLiteral("org.surge");
    clap.kind = 0;
    PluginDescriptor mvp;
    mvp.name = QStringLiteral("DynEQ");
    mvp.path = QStringLiteral("/x/DynEq.mvp");
    mvp.inHouseId = QStringLiteral("morvellan.dynamiceq");
    catalogue() = { mvp, clap };
    saveCatalogCache();
    const QJsonObject root = readJson(pluginCatalogCachePath());
    EXPECT_EQ(root.value(QStringLiteral("key")).toString(), pluginCatalogCacheKey());
    const QJsonArray entries = root.value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(entries.size(), 2);
    // The file's "t" runs opposite to kind: 1 stands for kind 0 and 0 for kind 1. The in-house id
    // goes under "s", and the empty CLAP id is left out.
    EXPECT_EQ(entries[0].toObject(), (QJsonObject { { QStringLiteral("n"), QStringLiteral("DynEQ") }, { QStringLiteral("t"), 0 },
                                                    { QStringLiteral("p"), QStringLiteral("/x/DynEq.mvp") },
                                                    { QStringLiteral("s"), QStringLiteral("morvellan.dynamiceq") } }));
    // Cleared so that the comparison sees entries from the file and not those still in memory.
    catalogue().clear();
    ASSERT_TRUE(loadCatalogCache());
    EXPECT_EQ(catalogue(), (QList<PluginDescriptor> { mvp, clap }));
}

TEST_F(Caches, StaleFactsReadAsUnknownAndAStoreResetsTheOthers)
{
    const QString path = writeFile(QStringLiteral("p/Thing.so"), "abc");
    // Size 3 and time 1000 are given by hand. Facts are matched against the record passed in, so
    // the time need not be the real one on disk.
    FileRecord file { path, 3, 1000 };
    setFileFact(file, Fact::X, 1);
    setFileFact(file, Fact::V, 1);
    EXPECT_EQ(fileFact(file, Fact::X), 1);
    // Paths are normalised before the lookup, so upper case and backslashes lead to the same
    // record.
    EXPECT_EQ(fileFact({ QString(path).toUpper().replace(QStringLiteral("/"), QStringLiteral("\\")), 3, 1000 }, Fact::X), 1);
    const FileRecord changed { path, 4, 1000 };
    EXPECT_EQ(fileFact(changed, Fact::X), -2);
    // Storing one fact for the changed size replaces the old record, so V and X, learnt from the
    // 3-byte file, become unknown (-2) instead of passing as facts about the new one.
    setFileFact(changed, Fact::I, 0);
    EXPECT_EQ(fileFact(changed, Fact::I), 0);
    EXPECT_EQ(fileFact(changed, Fact::V), -2);
    EXPECT_EQ(fileFact(changed, Fact::X), -2);
}

TEST_F(Caches, FactsFileDefaultsAndSaving)
{
    writeFile(QStringLiteral("c/plugin-facts.json"), R"({"/opt/a/x.so":{"s":10,"m":20,"x":1}})");
    FactRecord r;
    ASSERT_TRUE(factRecordFor(QStringLiteral("/opt/a/x.so"), r));
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.v, -2);
    EXPECT_EQ(r.i, -2);
    setFileFact({ QStringLiteral("/opt/a/y.so"), 5, 6 }, Fact::V, 0);
    // The list names the paths to keep, so the record of x.so goes.
    pruneFileFacts({ QStringLiteral("/opt/a/y.so") });
    saveFactsCache();
    const QJsonObject root = readJson(pluginFactsCachePath());
    // Unknown facts are not written: of the three, only "v" was set for y.so.
    EXPECT_EQ(root, (QJsonObject { { QStringLiteral("/opt/a/y.so"),
                                     QJsonObject { { QStringLiteral("s"), 5 }, { QStringLiteral("m"), 6 }, { QStringLiteral("v"), 0 } } } }));
    EXPECT_FALSE(factsCache().dirty);
}

TEST_F(Caches, ProbeRecordDefaultsAndWhatIsWritten)
{
    writeFile(QStringLiteral("c/plugin-scan.json"), R"({"/a.so":{"t":-1,"m":1,"s":2},"/b.so":{"t":0,"m":1,"s":2}})");
    loadScanCache();
    // A missing "w" is filled in by the answer: -1 where "t" is -1, and 0 where "t" is 0.
    EXPECT_EQ(scanCache().records.value(QStringLiteral("/a.so")).w, -1);
    EXPECT_EQ(scanCache().records.value(QStringLiteral("/b.so")).w, 0);
    // The cache holds whole seconds and the file record milliseconds. 1999 ms is cut to 1 and
    // matches "m": 1, while 2000 ms becomes 2 and does not.
    EXPECT_EQ(probedKindFor({ QStringLiteral("/b.so"), 2, 1999 }), 0);
    EXPECT_EQ(probedKindFor({ QStringLiteral("/b.so"), 2, 2000 }), -1);

    const QString real = writeFile(QStringLiteral("p/Probed.so"), "12345");
    recordProbeResult(real, 1, 0);
    EXPECT_EQ(cachedKind(real), 1);
    scanCache().records[QStringLiteral("/c.so")] = { 0, 1, 2, 0, 5 }; // g only counts without an answer
    saveScanCache();
    const QJsonObject root = readJson(pluginScanCachePath());
    EXPECT_FALSE(root.value(QStringLiteral("/c.so")).toObject().contains(QStringLiteral("g")));
    EXPECT_EQ(root.value(QStringLiteral("/a.so")).toObject().value(QStringLiteral("w")).toInt(), -1);
    // The size goes from 5 to 6 bytes, so the mismatch shows even if both writes fall within the
    // same second.
    writeFile(QStringLiteral("p/Probed.so"), "123456"); // changed: the record no longer matches
    EXPECT_EQ(cachedKind(real), -1);
}

TEST_F(Caches, ClassListingsMatchOnlyTheUnchangedVst3File)
{
    const QString module = writeFile(QStringLiteral("p/Multi.vst3/Contents/x86_64-linux/Multi.so"), "module");
    const QList<ShellClass> classes { { QStringLiteral("00000000000000000000000000000001"), QStringLiteral("A"),
                                        QStringLiteral("Fx"), QStringLiteral("V") } };
    storeShellClasses(module, classes);
    EXPECT_EQ(shellClassesForFile(module), classes);
    saveShellsCache();
    const QJsonObject root = readJson(pluginShellsCachePath());
    ASSERT_EQ(root.size(), 1);
    EXPECT_EQ(root.begin().value().toObject().value(QStringLiteral("c")).toArray().size(), 1);

    // Records are keyed by normalised path, so a direct change to one has to use the same form.
    shellsCache().records[normalisedPath(module)].size = -1; // "s": -1 never matches
    EXPECT_TRUE(shellClassesForFile(module).isEmpty());
    EXPECT_TRUE(shellClassesForFile(QStringLiteral("/opt/a/plain.dll")).isEmpty());
}

TEST_F(Caches, AProcessKilledWhileSavingLeavesTheOldFile)
{
    catalogue().clear();
    for (int i = 0; i < 2000; ++i) {
        PluginDescriptor d;
        d.name = QStringLiteral("Old %1").arg(i);
        d.path = QStringLiteral("/opt/a/Old%1.so").arg(i);
        catalogue().append(d);
    }
    saveCatalogCache();
    const QJsonObject old = readJson(pluginCatalogCachePath());
    ASSERT_EQ(old.value(QStringLiteral("plugins")).toArray().size(), 2000);

    // The waits before the kill are 20, 35, 50, 65 and 80 ms, so the rounds hit different moments
    // of the child's work.
    for (int round = 0; round < 5; ++round) {
        // The child works on its own copy of the catalogue, so the parent's entries keep their
        // names. It never leaves its block and so never runs the rest of the test.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only names change, so an old and a new catalogue both have 2000 entries; a torn file
            // would not parse and would count 0.
            for (int i = 0; i < 200000; ++i)
                catalogue()[i % 2000].name = QStringLiteral("New %1").arg(i);
            for (;;)
                saveCatalogCache(); // killed somewhere in here
        }
        ::usleep(useconds_t(20000 + round * 15000));
        ::kill(child, SIGKILL);
        // Waiting for the child ensures that it has ended and can no longer touch the file when it
        // is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Whatever the moment, the file is a whole catalogue: the old one or a new one.
        EXPECT_EQ(readJson(pluginCatalogCachePath()).value(QStringLiteral("plugins")).toArray().size(), 2000);
    }
}
