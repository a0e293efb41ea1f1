// The catalogue's questions: a path's tag (exact case first, bundle folders),
// an instance's kind by its Audio Unit identifier, and the scan flags.
#include "engine/instances/PluginAuId.h"
#include "plugins/scan/CatalogueQueries.h"
#include "plugins/scan/PluginCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PluginDescriptor entry(const QString& path, const QString& tag, std::uint32_t kind)
{
    PluginDescriptor d;
    d.name = QStringLiteral("x");
    d.path = path;
    d.auId = tag;
    d.kind = kind;
    return d;
}

void useCatalogue(const QList<PluginDescriptor>& entries)
{
    pluginscan::catalogueFlags().loaded = true;
    pluginscan::catalogueFlags().lazyAdded = true;
    pluginscan::catalogue() = entries;
}

} // namespace

TEST(CatalogueQueries, TagsByPathAndFolder)
{
    useCatalogue({ entry(QStringLiteral("/p/Synth.vst3"), QStringLiteral("tag-synth"), 0),
                   entry(QStringLiteral("/p/untagged.so"), QString(), 1),
                   entry(QStringLiteral("/p/Comp.so"), QStringLiteral("tag-upper"), 1),
                   entry(QStringLiteral("/p/comp.so"), QStringLiteral("tag-lower"), 1),
                   entry(QString(), QStringLiteral("tag-nopath"), 1) });
    struct Case { const char* path; const char* tag; };
    for (const Case c : { Case { "/p/Synth.vst3/Contents/x86_64-linux/Synth.so", "tag-synth" },
                          Case { "/P/SYNTH.VST3/Contents/x86_64-linux/Synth.so", "tag-synth" },
                          Case { "/p/./Synth.vst3", "tag-synth" }, Case { "/p/comp.so", "tag-lower" },
                          Case { "/p/Comp.so", "tag-upper" }, Case { "/p/COMP.so", "tag-upper" },
                          Case { "/p/untagged.so", "" }, Case { "/p/Synth.vst3x", "" }, Case { "", "" } })
        EXPECT_EQ(pluginscan::catalogTagForPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.tag)) << c.path;
}

TEST(CatalogueQueries, KindByAudioUnitIdentifier)
{
    useCatalogue({ entry(QStringLiteral("/a"), QStringLiteral("aumu:Synth"), 0), entry(QStringLiteral("/b"), QStringLiteral("aufx:Comp"), 1) });
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    for (const std::int32_t id : { 0, 1, 700000, 799999, 900001 })
        EXPECT_EQ(engine::pluginAuId(id, buffer, int(sizeof buffer)), -1) << id;
    EXPECT_EQ(buffer[0], 'x') << "no identifier writes nothing";
    EXPECT_EQ(pluginscan::catalogKindForInstance(700001), 1) << "this platform's engine has no identifier";
    QByteArray given;
    pluginscan::setAuIdQuery([&](std::int32_t, char* buffer, int capacity) {
        const int n = int(given.size());
        std::memcpy(buffer, given.constData(), std::min(n, capacity));
        return n;
    });
    struct Case { QByteArray id; int kind; };
    for (const Case& c : { Case { "aumu:Synth", 0 }, Case { "AUMU:synth", 1 }, Case { "aufx:Comp", 1 },
                           Case { QByteArray(64, 'a'), 1 }, Case { QByteArray(), 1 } }) {
        given = c.id;
        EXPECT_EQ(pluginscan::catalogKindForInstance(700002), c.kind) << c.id.constData();
    }
    pluginscan::setAuIdQuery(nullptr);
    EXPECT_EQ(pluginscan::catalogKindForInstance(700002), 1);
}

TEST(CatalogueQueries, ScanFlagsAndStepCopies)
{
    pluginscan::catalogueFlags().loaded = true;
    pluginscan::catalogueFlags().needsScan = true;
    EXPECT_TRUE(pluginscan::notScannedYet());
    pluginscan::catalogueFlags().needsScan = false;
    EXPECT_FALSE(pluginscan::notScannedYet());
    const QVariantMap before = pluginscan::lastScanSteps();
    EXPECT_TRUE(before.isEmpty()) << "no scan in this process";
}
