// The stock ids' category words and the look-up of a parameter in 84-byte rows.
#include "interchange/stock/StockPluginTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Ids are compared whole and in case: a capital M, a trailing blank or the lack of the
// "morvellan." prefix each give an empty category. Different ids may share one category, as comp
// and compressor do.
TEST(StockPluginCategories, FixedTableComparedExactly)
{
    struct Case {
        const char* id;
        const char* category;
    };
    for (const Case c : { Case { "morvellan.amp", "drive" }, Case { "morvellan.comp", "dynamics" },
                          Case { "morvellan.compressor", "dynamics" }, Case { "morvellan.sampler", "sampler" },
                          Case { "morvellan.triosynth", "synth" }, Case { "Morvellan.eq", "" },
                          Case { "morvellan.eq", "eq" }, Case { "morvellan.eq ", "" }, Case { "eq", "" } }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(stockplugins::categoryForId(QString::fromLatin1(c.id)), QString::fromLatin1(c.category));
    }
}

namespace {

// Builds one 84-byte row: the id at 0, the name in bytes 4 to 51, then minimum, maximum, default
// and step flags at 68, 72, 76 and 80. Numbers are copied in the machine's own byte order. Bytes
// 52 to 67 stay zero.
std::vector<unsigned char> row(std::int32_t id, const char* name, float minimum, float maximum, std::int32_t stepped)
{
    std::vector<unsigned char> r(84, 0);
    std::memcpy(r.data(), &id, 4);
    // Copies at most 47 characters, so the last of the 48 name bytes keeps the zero from the
    // vector's fill and the name is always terminated.
    std::strncpy(reinterpret_cast<char*>(r.data() + 4), name, 47);
    std::memcpy(r.data() + 68, &minimum, 4);
    std::memcpy(r.data() + 72, &maximum, 4);
    const float def = 0.5f;
    std::memcpy(r.data() + 76, &def, 4);
    std::memcpy(r.data() + 80, &stepped, 4);
    return r;
}

} // namespace

TEST(StockParameterRows, FirstAndLastMatchingRowWin)
{
    std::vector<unsigned char> rows;
    // Two rows share id 7 but differ in name, range and step flags, so the facts show which of
    // them was used. The rows lie end to end in one buffer, and the look-ups take their number, 3,
    // not the 252 bytes.
    for (const auto& r : { row(3, "Other", 0, 1, 0), row(7, "Cutoff", 20, 20000, 0), row(7, "Mode", 0, 4, 3) })
        rows.insert(rows.end(), r.begin(), r.end());

    ParamRowFacts first;
    findParamRowFirst(7, first, rows.data(), 3);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.name, QStringLiteral("Cutoff"));
    EXPECT_EQ(first.minimum, 20.0);
    EXPECT_EQ(first.maximum, 20000.0);
    EXPECT_FALSE(first.stepped);

    ParamRowFacts last;
    findParamRowLast(7, last, rows.data(), 3);
    EXPECT_TRUE(last.found);
    EXPECT_EQ(last.name, QStringLiteral("Mode"));
    EXPECT_EQ(last.maximum, 4.0);
    EXPECT_TRUE(last.stepped); // only bit 0 counts
}

TEST(StockParameterRows, NoMatchOrNoRowsLeavesTheFactsAlone)
{
    const std::vector<unsigned char> rows = row(1, "Gain", -24, 24, 0);
    // The name and the minimum are set to marks that no row contains. The maximum is left as
    // constructed, which is the 1.0 expected at the end.
    ParamRowFacts facts;
    facts.name = QStringLiteral("before");
    facts.minimum = -1;
    findParamRowFirst(9, facts, rows.data(), 1);
    findParamRowLast(9, facts, rows.data(), 1);
    // Id 1 does exist in the buffer, but a count of 0 or -1 means that no row may be looked at.
    findParamRowFirst(1, facts, rows.data(), 0);
    findParamRowLast(1, facts, rows.data(), -1);
    EXPECT_FALSE(facts.found);
    EXPECT_EQ(facts.name, QStringLiteral("before"));
    EXPECT_EQ(facts.minimum, -1.0);
    EXPECT_EQ(facts.maximum, 1.0);
}

TEST(StockParameterRows, NameStopsAtFortyEightBytesWithoutATerminator)
{
    std::vector<unsigned char> r = row(2, "", 0, 1, 0);
    // Fills bytes 4 to 51, the whole name field, which row() cannot do because it stops at 47
    // characters. The name must come out with all 48 characters.
    std::memset(r.data() + 4, 'x', 48); // no zero byte in the name field
    ParamRowFacts facts;
    findParamRowFirst(2, facts, r.data(), 1);
    EXPECT_EQ(facts.name, QString(48, QLatin1Char('x')));
}
