// Cleaning an articulation map: ids renumbered after the valid ones, nextId
// never lowered, the default checked after renumbering, a clean map unchanged.
#include "model/ArticulationMap.h"

#include <gtest/gtest.h>

namespace {

// Items are appended directly instead of through addItem(), which would hand out ids of its own;
// this way duplicate, zero and negative ids reach normalize().
artic::Map withIds(std::initializer_list<int32_t> ids, int32_t nextId, int32_t defaultId)
{
    artic::Map m;
    m.nextId = nextId;
    m.defaultId = defaultId;
    for (int32_t id : ids) {
        artic::Item item;
        item.id = id;
        m.items.append(item);
    }
    return m;
}

QList<int32_t> idsOf(const artic::Map& m)
{
    QList<int32_t> out;
    for (const artic::Item& item : m.items)
        out.append(item.id);
    return out;
}

} // namespace

TEST(ArticulationMap, IdsNextIdAndDefault)
{
    struct Case {
        std::initializer_list<int32_t> ids;
        int32_t nextId, defaultId;
        QList<int32_t> cleanIds;
        int32_t cleanNext, cleanDefault;
    };
    // In the first row the first 5 stays, and the second 5, the 0 and the -2 become 6, 7 and 8,
    // leaving nextId at 9. The second row shows that new ids count on from the highest valid id,
    // not from nextId: they are still 6 to 8, and 20 is kept. With no valid id at all, numbering
    // starts at 1.
    const Case cases[] = {
        {{5, 5, 0, -2}, 3, 0, {5, 6, 7, 8}, 9, 0},
        {{5, 5, 0, -2}, 20, 0, {5, 6, 7, 8}, 20, 0},
        {{0, 0, 0}, 1, 0, {1, 2, 3}, 4, 0},
        {{4, 0}, 1, 5, {4, 5}, 6, 5},   // the default names a newly given id
        {{4}, 1, 9, {4}, 5, 0},         // the default names no item
        {{4}, 1, -3, {4}, 5, 0},
    };
    for (const Case& c : cases) {
        artic::Map m = withIds(c.ids, c.nextId, c.defaultId);
        m.normalize();
        EXPECT_EQ(idsOf(m), c.cleanIds);
        EXPECT_EQ(m.nextId, c.cleanNext);
        EXPECT_EQ(m.defaultId, c.cleanDefault);
    }
}

TEST(ArticulationMap, ValuesAreHeldToTheirLimitsAndACleanMapStaysAsItIs)
{
    artic::Map m = withIds({1}, 2, 1);
    artic::Item& item = m.items[0];
    // Six keys are cut to the first four, and of those 200 and -1 are held to 127 and 0.
    item.keys = {200, -1, 3, 4, 5, 6};
    item.cc = {{128, -5}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    item.keyVelocity = 0;
    item.earlyMs = 750;
    item.sign = 13;
    // Only the lower 24 bits are kept, so the top byte 0xFF is dropped.
    item.colour = 0xFF123456u;
    m.normalize();
    const artic::Item& clean = m.items[0];
    EXPECT_EQ(clean.keys, (QList<int32_t>{127, 0, 3, 4}));
    EXPECT_EQ(clean.cc.size(), 4);
    EXPECT_EQ(clean.cc[0], (std::pair<int32_t, int32_t>{127, 0}));
    EXPECT_EQ(clean.keyVelocity, 1);
    EXPECT_EQ(clean.earlyMs, 500.0);
    EXPECT_EQ(clean.sign, 0);
    EXPECT_EQ(clean.colour, 0x123456u);
    // Cleaning twice must give the same as cleaning once.
    const artic::Map once = m;
    m.normalize();
    EXPECT_EQ(m, once);

    // 12 is the highest sign that is kept; -1 falls back to 0, as 13 does above.
    for (int32_t sign : {-1, 12}) {
        artic::Map s = withIds({1}, 2, 0);
        s.items[0].sign = sign;
        s.items[0].earlyMs = -3;
        s.normalize();
        EXPECT_EQ(s.items[0].sign, sign == 12 ? 12 : 0);
        EXPECT_EQ(s.items[0].earlyMs, 0.0);
    }
}
