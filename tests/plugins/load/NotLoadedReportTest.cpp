// The not-loaded entries merged for the dialog, the stock plug-in's load
// report explained, and which inserts of an effect-chain file may be rebuilt.
#include "plugins/load/NotLoadedReport.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>

#include <cstdlib>

using missingplugins::Entry;

namespace {

// Builds one entry whose reason text carries the name's spelling, so a merged row shows which
// entry its reason came from. An empty path leaves the path list empty.
Entry entry(const QString& name, const QString& tag, const QString& path, bool locatable = true)
{
    Entry e;
    e.name = name;
    e.tag = tag;
    e.why = QStringLiteral("why ") + name;
    e.locatable = locatable;
    if (!path.isEmpty())
        e.paths << path;
    return e;
}

} // namespace

// Three spellings of Gone tagged VST3 become one row, while the same name tagged VST2 stays apart.
// The first entry gives the name and reason, uses counts the merged entries, and the repeated path
// is listed once.
TEST(NotLoadedReport, MergeByNameAnyCaseAndExactTag)
{
    const QList<Entry> merged = mergeNotLoadedEntries({
        entry("Gone", "VST3", "/opt/x/Gone.vst3", false),
        entry("gone", "VST3", "/opt/y/Gone.vst3"),
        entry("Gone", "VST2", "/opt/x/Gone.so"),
        entry("GONE", "VST3", "/opt/x/Gone.vst3"),
        entry("Lost", "", ""),
    });
    // Stops here on a wrong count, because the lines below index up to merged[2].
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].name, QStringLiteral("Gone"));
    EXPECT_EQ(merged[0].why, QStringLiteral("why Gone"));
    EXPECT_EQ(merged[0].uses, 3);
    EXPECT_EQ(merged[0].paths, QStringList({ "/opt/x/Gone.vst3", "/opt/y/Gone.vst3" }));
    EXPECT_TRUE(merged[0].locatable) << "locatable when any merged entry is";
    EXPECT_EQ(merged[1].tag, QStringLiteral("VST2"));
    EXPECT_EQ(merged[1].uses, 1);
    EXPECT_TRUE(merged[2].paths.isEmpty());
}

// A file is matched in any letter case. The part after the last colon of its line, here 5, moves
// into the first sentence; a line with no colon gives "could not be loaded", and a file that is
// not listed gets the last folder of the report.
TEST(NotLoadedReport, StockPluginReportLines)
{
    const QString report = QStringLiteral("folder: /opt/first\n\nfolder: /opt/Morvellan Plugins\n"
                                          "/opt/Morvellan Plugins/MorvellanDynamicEq.mvp: no entry point\n"
                                          "/opt/Morvellan Plugins/morvellansampler.mvp: wrong version: 5\n"
                                          "/opt/Morvellan Plugins/MorvellanTuner.mvp\n");
    struct Case {
        const char* file;
        QString expected;
    };
    for (const Case& c : {
             Case { "MorvellanSampler.mvp",
                    "MorvellanSampler.mvp 5.\n\n/opt/Morvellan Plugins/morvellansampler.mvp: wrong version" },
             Case { "MorvellanTuner.mvp", "MorvellanTuner.mvp could not be loaded.\n\n/opt/Morvellan Plugins/MorvellanTuner.mvp" },
             Case { "MorvellanElsewhere.mvp",
                    "MorvellanElsewhere.mvp is not in the stock plug-in folder:\n/opt/Morvellan Plugins" },
         })
        EXPECT_EQ(stockPluginLoadReportFrom(QString::fromLatin1(c.file), report), c.expected) << c.file;
    EXPECT_EQ(stockPluginLoadReportFrom(QStringLiteral("A.mvp"), QString()),
              QStringLiteral("A.mvp is not in the stock plug-in folder:\n"));
    // The live report always names the folder it searched.
    const int size = engine::inHousePluginReport(nullptr, 0);
    // Eight bytes hold "folder:" and its terminating zero. The call still answers the full length,
    // as it did without a buffer, so a caller can ask for the size first.
    char small[8] = {};
    EXPECT_EQ(engine::inHousePluginReport(small, int(sizeof small)), size);
    EXPECT_EQ(QByteArray(small), QByteArray("folder:"));
}

// A stock uid or a CLAP id is enough, even with the CLAP's path outside the listed folders. An
// insert known only by its path must lie inside one of them.
TEST(NotLoadedReport, SidecarInsertsOnlyFromThePluginFolders)
{
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3;/usr/lib/vst", 1);
    const QString pack = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/pack");
    struct Case {
        const char* what;
        QJsonObject insert;
        bool allowed;
    };
    // The climbing path starts with a listed folder but resolves to /tmp/evil.so, so comparing the
    // raw text would not do. A failed EXPECT does not end the test, so the variable is still unset
    // for later tests.
    for (const Case& c : {
             Case { "stock", QJsonObject { { "stockUid", "morvellan.dynamiceq" } }, true },
             Case { "CLAP by id", QJsonObject { { "clapPluginId", "studio.kx.zam.zamcomp" }, { "path", pack + "/x.clap" } },
                    true },
             Case { "VST3 in a plug-in folder", QJsonObject { { "path", "/usr/lib/vst3/ZamComp.vst3" } }, true },
             Case { "VST2 beside the audio", QJsonObject { { "path", pack + "/evil.so" } }, false },
             Case { "climbing out of a plug-in folder", QJsonObject { { "path", "/usr/lib/vst/../../../tmp/evil.so" } },
                    false },
             Case { "relative path", QJsonObject { { "path", "usr/lib/vst/ZamComp-vst.so" } }, false },
             Case { "Audio Unit", QJsonObject { { "auId", "aufx" } }, false },
             Case { "nothing", QJsonObject {}, false },
         })
        EXPECT_EQ(sidecarInsertAllowed(c.insert), c.allowed) << c.what;
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    // The suffix is added after .wav, not in its place.
    EXPECT_EQ(effectChainSidecarPath(QStringLiteral("/lib/kick.wav")), QStringLiteral("/lib/kick.wav.mvfx"));
}
