// The plug-in data block FL Studio's wrapper loads a plug-in from: golden bytes
// of its records for VST3, VST2 and CLAP plug-ins and the export targets.
#include "interchange/flp/FlpExporter.h"
#include "interchange/presets/Vst3StateBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using morvellan::PluginState;

namespace {

// Reads a number whose lowest byte comes first, starting from the highest byte: 07 01 gives 1,
// then 1 * 256 + 7 = 263. The cast keeps bytes above 127 from turning negative. The range is not
// checked here, that is up to the caller.
std::uint64_t le(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes.at(at + i));
    return v;
}

// The reverse of le() for four bytes: 20 becomes 14 00 00 00 in hex.
QByteArray u32(std::uint32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
    return b;
}

// A data block taken apart, its records in file order. wellFormed is true only if the last record
// ends exactly where the data ends.
struct Parsed {
    std::uint32_t head = 0;
    std::vector<std::pair<std::uint32_t, QByteArray>> records;
    bool wellFormed = false;
    std::vector<std::uint32_t> ids() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& r : records)
            out.push_back(r.first);
        return out;
    }
    // Returns the first record with the id. A missing record and an empty one look the same here,
    // so tests that care about the difference compare ids() too.
    QByteArray body(std::uint32_t id) const
    {
        for (const auto& r : records)
            if (r.first == id)
                return r.second;
        return {};
    }
};

// The block is a four-byte head followed by records, each with a four-byte id, an eight-byte
// length and its body. Data shorter than the head, an empty answer included, comes back as not
// well formed.
Parsed parse(const QByteArray& data)
{
    Parsed p;
    if (data.size() < 4)
        return p;
    p.head = std::uint32_t(le(data, 0, 4));
    qsizetype at = 4;
    while (at + 12 <= data.size()) {
        const auto id = std::uint32_t(le(data, at, 4));
        const auto length = qsizetype(le(data, at + 4, 8));
        // A length that points past the end stops the reading. The records found so far stay, but
        // wellFormed remains false.
        if (at + 12 + length > data.size())
            return p;
        p.records.emplace_back(id, data.mid(at + 12, length));
        at += 12 + length;
    }
    // One to eleven bytes left over are too few for a record header and also end up as not well
    // formed.
    p.wellFormed = at == data.size();
    return p;
}

// The values run 3, 10, 17 and so on and repeat only after 256 bytes, so a copy that is shifted or
// cut does not compare equal.
QByteArray patterned(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7 + 3));
    return b;
}

// Twenty bytes: eight of FF and three numbers.
const QByteArray kRecord1 = QByteArray(8, char(0xFF)) + u32(12) + u32(0) + u32(0);

PluginState vst3Effect()
{
    PluginState p;
    p.path = QStringLiteral("/usr/lib/vst3/ZamComp.vst3");
    p.name = QStringLiteral("ZamComp");
    p.vst3ClassId = QStringLiteral("2046504473616C63504D435A00000000");
    // The pattern is no packed component and controller state, so the exporter has to pass it on
    // as one piece.
    p.stateChunk = patterned(300);
    return p;
}

// A vst2Id of 0 leaves the resolver unset instead of letting it answer 0. The two cases are tested
// separately.
flpexport::Exporter exporter(int target, std::uint32_t vst2Id = 0)
{
    dawexport::Options o;
    o.flTarget = target;
    o.vendorFor = [](const PluginState&) { return QStringLiteral("Damien Zammit"); };
    if (vst2Id)
        o.vst2IdFor = [vst2Id](const PluginState&) { return vst2Id; };
    return flpexport::Exporter(std::move(o));
}

} // namespace

TEST(WrapperPluginData, Vst3EffectForTarget21)
{
    const PluginState plugin = vst3Effect();
    const Parsed p = parse(exporter(21).wrapperPluginData(plugin, false));
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.head, 10u);
    // The order is part of the format under test: the plug-in's id comes third and the state
    // record, 53, comes last although its number is lower.
    EXPECT_EQ(p.ids(), (std::vector<std::uint32_t> { 1, 50, 52, 54, 55, 56, 53 }));
    EXPECT_EQ(p.body(1), kRecord1);
    EXPECT_EQ(p.body(50), u32(7) + QByteArray(12, '\0'));
    // An id the plug-in itself carries is written byte for byte as its hex text reads, unlike the
    // GUID text from the resolver in a later test.
    EXPECT_EQ(p.body(52), QByteArray::fromHex("2046504473616C63504D435A00000000"));
    EXPECT_EQ(p.body(54), QByteArray("ZamComp"));
    EXPECT_EQ(p.body(55), plugin.path.toUtf8());
    EXPECT_EQ(p.body(56), QByteArray("Damien Zammit"));

    // State: the fixed 80-byte head, then the whole blob as the component part.
    const QByteArray state = p.body(53);
    // 80 bytes of head, a part header of 4 + 8 and the 300 bytes of the plug-in, 392 in all.
    ASSERT_EQ(state.size(), 80 + 4 + 8 + 300);
    // Adds up to the 80 bytes: 4 + 4 for the two numbers, 1 + 7 for the 64 and its zeros, 4 for
    // another number and 60 zeros.
    QByteArray head = u32(1) + u32(1);
    head.append(char(64));
    head.append(QByteArray(7, '\0'));
    head += u32(1) + QByteArray(60, '\0');
    EXPECT_EQ(state.left(80), head);
    EXPECT_EQ(le(state, 80, 4), 3u);
    EXPECT_EQ(le(state, 84, 8), 300u);
    // The part header takes the bytes 80 to 91, so the state starts at 92.
    EXPECT_EQ(state.mid(92), plugin.stateChunk);
}

TEST(WrapperPluginData, HeadAndFormatFollowTargetAndRole)
{
    struct Case {
        int target;
        bool generator;
        std::uint32_t head;
        std::uint32_t format;
    };
    // The format depends on the role alone, 8 for a generator and 7 for an effect. The head
    // depends on the target, and for target 26 also on the role: 12 for a generator but 10 for an
    // effect.
    for (const Case c : { Case { 21, false, 10, 7 }, Case { 21, true, 10, 8 }, Case { 26, true, 12, 8 },
                          Case { 26, false, 10, 7 }, Case { 12, true, 8, 8 }, Case { 12, false, 8, 7 } }) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.generator);
        const Parsed p = parse(exporter(c.target).wrapperPluginData(vst3Effect(), c.generator));
        ASSERT_TRUE(p.wellFormed);
        EXPECT_EQ(p.head, c.head);
        EXPECT_EQ(p.body(50), u32(c.format) + QByteArray(12, '\0'));
    }
}

TEST(WrapperPluginData, Vst3ClassIdFromTheResolverIsReorderedFromGuidText)
{
    PluginState plugin = vst3Effect();
    // The resolver is needed only when the plug-in has no class id of its own.
    plugin.vst3ClassId.clear();
    dawexport::Options o;
    o.classIdFor = [](const PluginState&) { return QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"); };
    const Parsed p = parse(flpexport::Exporter(o).wrapperPluginData(plugin, false));
    ASSERT_TRUE(p.wellFormed);
    // The first three groups of a GUID are numbers and are stored with the lowest byte first:
    // 01234567 becomes 67452301, 89AB becomes AB89 and CDEF becomes EFCD. The last eight bytes
    // stay as they are.
    EXPECT_EQ(p.body(52), QByteArray::fromHex("67452301AB89EFCD0123456789ABCDEF"));

    // No resolver, or an answer that is not 16 bytes: nothing to carry.
    EXPECT_TRUE(flpexport::Exporter().wrapperPluginData(plugin, false).isEmpty());
    o.classIdFor = [](const PluginState&) { return QStringLiteral("0123"); };
    EXPECT_TRUE(flpexport::Exporter(o).wrapperPluginData(plugin, false).isEmpty());
}

TEST(WrapperPluginData, Vst3StateBlobSplitsIntoComponentAndController)
{
    PluginState plugin = vst3Effect();
    std::vector<std::uint8_t> blob;
    // Packs a component state of three bytes and a controller state of two, which the exporter
    // must recognise and split again.
    vst3host::packState({ 1, 2, 3 }, { 9, 8 }, blob);
    plugin.stateChunk = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    const QByteArray state = parse(exporter(21).wrapperPluginData(plugin, false)).body(53);
    // Each part has its own header of 4 + 8 bytes, so the record has 80 + 15 + 14 = 109 bytes.
    ASSERT_EQ(state.size(), 80 + 12 + 3 + 12 + 2);
    EXPECT_EQ(le(state, 80, 4), 3u);
    EXPECT_EQ(state.mid(92, 3), QByteArray("\x01\x02\x03", 3));
    // The second header starts at 92 + 3 = 95, its length at 99 and its two bytes at 107. The
    // component part is marked 3 and the controller part 2.
    EXPECT_EQ(le(state, 95, 4), 2u);
    EXPECT_EQ(le(state, 99, 8), 2u);
    EXPECT_EQ(state.mid(107), QByteArray("\x09\x08", 2));

    plugin.stateChunk.clear(); // no state: only the fixed head
    EXPECT_EQ(parse(exporter(21).wrapperPluginData(plugin, false)).body(53).size(), 80);
}

TEST(WrapperPluginData, Vst2RecordNeedsItsUniqueIdAndAChunk)
{
    PluginState plugin;
    plugin.path = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    plugin.name = QStringLiteral("ZamComp");
    plugin.stateChunk = patterned(20);
    const Parsed p = parse(exporter(21, 0x5A434D50).wrapperPluginData(plugin, true));
    ASSERT_TRUE(p.wellFormed);
    // Record 51 with the unique id takes the place that 52 has for VST3.
    EXPECT_EQ(p.ids(), (std::vector<std::uint32_t> { 1, 50, 51, 54, 55, 56, 53 }));
    // For VST2 the format record is all zeros, even though the plug-in is exported as a generator
    // here.
    EXPECT_EQ(p.body(50), QByteArray(16, '\0'));
    EXPECT_EQ(p.body(51), u32(0x5A434D50));
    // Nine fixed bytes, the length of the chunk, eight zeros, then the chunk itself.
    EXPECT_EQ(p.body(53), QByteArray("\xF7\xFF\xFF\xFF\x0D\xFE\xFF\xFF\xFF", 9) + u32(20) + QByteArray(8, '\0')
                              + plugin.stateChunk);

    // The ending decides that this is a VST2 plug-in, and capitals do not matter.
    plugin.path = QStringLiteral("C:/VST/ZamComp.DLL");
    EXPECT_EQ(parse(exporter(21, 7).wrapperPluginData(plugin, true)).body(51), u32(7));

    EXPECT_TRUE(exporter(21).wrapperPluginData(plugin, true).isEmpty()); // no unique-id resolver
    dawexport::Options zero;
    // A resolver that answers 0 is treated like none at all, as 0 is no usable unique id.
    zero.vst2IdFor = [](const PluginState&) { return 0u; };
    EXPECT_TRUE(flpexport::Exporter(zero).wrapperPluginData(plugin, true).isEmpty());
    // A state that opens with these four letters is not taken as a chunk, so nothing is written
    // although a unique id is at hand.
    plugin.stateChunk = QByteArray("MPF0") + u32(1) + QByteArray(4, '\0');
    EXPECT_TRUE(exporter(21, 7).wrapperPluginData(plugin, true).isEmpty());
}

TEST(WrapperPluginData, ClapOnlyForFlStudio2026)
{
    PluginState plugin;
    plugin.path = QStringLiteral("/usr/lib/clap/ZamComp.clap");
    plugin.clapPluginId = QStringLiteral("com.zamaudio.ZamComp");
    plugin.name = QStringLiteral("ZamComp");
    plugin.stateChunk = patterned(5);
    EXPECT_TRUE(exporter(12).wrapperPluginData(plugin, false).isEmpty());
    // The earlier targets get nothing at all, not a block without the CLAP record.
    EXPECT_TRUE(exporter(21).wrapperPluginData(plugin, false).isEmpty());
    const Parsed p = parse(exporter(26).wrapperPluginData(plugin, false));
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.head, 10u);
    EXPECT_EQ(p.ids(), (std::vector<std::uint32_t> { 1, 50, 58, 54, 55, 56, 53 }));
    EXPECT_EQ(p.body(50), u32(12) + QByteArray(12, '\0'));
    // The CLAP id is written as plain text, while VST3 has 16 raw bytes and VST2 a number.
    EXPECT_EQ(p.body(58), QByteArray("com.zamaudio.ZamComp"));
    // One zero number and then the state, with no length field: the length of the record itself
    // marks its end.
    EXPECT_EQ(p.body(53), u32(0) + plugin.stateChunk);
}

TEST(WrapperPluginData, PluginsTheWrapperCannotCarryGiveNothing)
{
    // The first two keep a valid VST3 path and class id, so it is the in-house or Audio Unit id
    // alone that rules them out. The third has neither and an ending the wrapper has no format
    // for.
    PluginState stock = vst3Effect();
    stock.stockUid = QStringLiteral("morvellan.comp");
    PluginState au = vst3Effect();
    au.auId = QStringLiteral("aufx:comp:appl");
    PluginState other;
    other.path = QStringLiteral("/plugins/thing.mvp");
    // The newest target and a unique id are given, so a refusal cannot come from either of them.
    for (const PluginState& p : { stock, au, other })
        EXPECT_TRUE(exporter(26, 7).wrapperPluginData(p, false).isEmpty());
}

TEST(WrapperPluginData, EmptyNameAndVendorStillWriteTheirRecordsAndPathResolverWins)
{
    PluginState plugin = vst3Effect();
    plugin.name.clear();
    dawexport::Options o;
    const Parsed plain = parse(flpexport::Exporter(o).wrapperPluginData(plugin, false));
    ASSERT_TRUE(plain.wellFormed);
    // This check tells an empty record from a missing one, which the two body() checks below could
    // not do.
    EXPECT_EQ(plain.ids(), (std::vector<std::uint32_t> { 1, 50, 52, 54, 55, 56, 53 }));
    EXPECT_TRUE(plain.body(54).isEmpty());
    EXPECT_TRUE(plain.body(56).isEmpty());

    o.pathFor = [](const PluginState&) { return QStringLiteral("/elsewhere/Z.vst3"); };
    EXPECT_EQ(parse(flpexport::Exporter(o).wrapperPluginData(plugin, false)).body(55), QByteArray("/elsewhere/Z.vst3"));
    // An empty answer from the resolver falls back to the plug-in's own path, so record 55 does
    // not end up empty.
    o.pathFor = [](const PluginState&) { return QString(); };
    EXPECT_EQ(parse(flpexport::Exporter(o).wrapperPluginData(plugin, false)).body(55), plugin.path.toUtf8());
}
