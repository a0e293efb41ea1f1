/*
 * Pins the stock devices' parameter tables to values written out here: row counts, names, ids,
 * ranges and defaults. Some tables come from functions and others are plain arrays, so one list
 * brings both to a pointer and a count, and a single loop checks them alike. The other tests look
 * closer at chosen rows, at the two tables whose ids are not row positions, and at a first use
 * from eight threads at once. Tables are told apart by address, so a table function must return
 * the same pointer on each call.
 */
#include "interchange/stock/StockDeviceTables.h"
#include "interchange/stock/StockEffectTables.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// count is taken from the table's own constant or array size, while expectedCount and lastName are
// literals. A row added or dropped must therefore be matched by an edit here.
struct TableCase {
    const char* label;
    const ParameterInfo* rows;
    int count;
    int expectedCount;
    const char* lastName;
};

std::vector<TableCase> allTables()
{
    return {
        {"utility", stockUtilityParams(), kStockUtilityRowCount, 10, "Output"},
        {"eq", stockEqBandTable(), kStockEqRowCount, 43, "Output"},
        {"autopan", stockAutoPanParams(), kStockAutoPanRowCount, 31, "Step 16"},
        {"drummachine", stockDrumMachineParams(), kStockDrumMachineRowCount, 162, "Velocity"},
        {"compressor", stockCompressorParams, int(std::size(stockCompressorParams)), 20, "Louder side"},
        {"gate", stockGateParams, int(std::size(stockGateParams)), 19, "Detector"},
        {"limiter", stockLimiterParams, int(std::size(stockLimiterParams)), 10, "Style"},
        {"delay", stockDelayParams, int(std::size(stockDelayParams)), 15, "Filter"},
        {"reverb", stockReverbParams, int(std::size(stockReverbParams)), 27, "Bass Decay"},
        {"saturation", stockSaturationParams, int(std::size(stockSaturationParams)), 7, "Output"},
        {"phaser", stockPhaserParams, int(std::size(stockPhaserParams)), 10, "Output"},
        {"chorus", stockChorusParams, int(std::size(stockChorusParams)), 11, "Low Cut"},
        {"filter", stockFilterParams, int(std::size(stockFilterParams)), 19, "Env Linear"},
        {"bitcrush", stockBitcrushParams, int(std::size(stockBitcrushParams)), 9, "Output"},
        {"amp", stockAmpParams, int(std::size(stockAmpParams)), 11, "Output"},
        {"pitchshifter", stockPitchShifterParams, int(std::size(stockPitchShifterParams)), 6, "Output"},
        {"triosynth", stockTrioSynthParams, int(std::size(stockTrioSynthParams)), 34, "Velocity Curve"},
    };
}

} // namespace

TEST(StockTables, RowCountsRangesAndIds)
{
    const auto tables = allTables();
    // Catches a table dropped from the list, which the loop below would pass over in silence.
    ASSERT_EQ(tables.size(), 17u);
    for (const TableCase& t : tables) {
        SCOPED_TRACE(t.label);
        // Fatal because the next line reads row count - 1, which a wrong count could put outside
        // the table.
        ASSERT_EQ(t.count, t.expectedCount);
        EXPECT_STREQ(t.rows[t.count - 1].name, t.lastName);
        // These two tables leave gaps between ids: the drum machine's last row is at position 161
        // but has id 257.
        const bool idIsPosition = t.rows != stockTrioSynthParams && t.rows != stockDrumMachineParams();
        for (int i = 0; i < t.count; ++i) {
            const ParameterInfo& r = t.rows[i];
            EXPECT_LT(r.min, r.max) << r.name;
            EXPECT_GE(r.defaultValue, r.min) << r.name;
            EXPECT_LE(r.defaultValue, r.max) << r.name;
            if (idIsPosition) {
                EXPECT_EQ(r.id, i) << r.name;
            }
        }
    }
}

TEST(StockTables, DrumMachineIdLookup)
{
    // A pad owns ten ids out of every sixteen. 10 and 15 fall in the gap after pad 1, 255 in the
    // gap after pad 16, and 258 lies just past the last row.
    for (unsigned id : {10u, 15u, 255u, 258u, 1000u})
        EXPECT_EQ(stockDrumMachineRow(id), nullptr) << id;
    struct Hit {
        unsigned id;
        const char* name;
    };
    // A pad's id is 16 * (pad - 1) plus an offset from 0 to 9, so Pad 16 Choke is 15 * 16 + 9 =
    // 249.
    for (const Hit& h : {Hit{0, "Pad 1 Sound"}, Hit{249, "Pad 16 Choke"}, Hit{256, "Volume"},
                         Hit{257, "Velocity"}, Hit{17, "Pad 2 Level"}}) {
        const ParameterInfo* row = stockDrumMachineRow(h.id);
        ASSERT_NE(row, nullptr) << h.id;
        EXPECT_STREQ(row->name, h.name);
        EXPECT_EQ(row->id, std::int32_t(h.id));
    }
    // Defaults are the "808" kit: pad 2 Sound 4 and Level -6, pad 1 Decay 0.62.
    EXPECT_EQ(stockDrumMachineRow(16)->defaultValue, 4.0f);
    EXPECT_EQ(stockDrumMachineRow(17)->defaultValue, -6.0f);
    EXPECT_EQ(stockDrumMachineRow(4)->defaultValue, 0.62f);
    EXPECT_EQ(stockDrumMachineRow(257)->defaultValue, 0.75f);
}

TEST(StockTables, EqualiserAndAutoPanRows)
{
    // Rows are read by position, which is also their id in these two tables, so a row inserted in
    // the middle fails here.
    const ParameterInfo* eq = stockEqBandTable();
    EXPECT_STREQ(eq[0].name, "LC On");
    EXPECT_EQ(eq[0].defaultValue, 0.0f);
    EXPECT_EQ(eq[6].defaultValue, 1.0f);   // LF On
    EXPECT_STREQ(eq[27].name, "HMF Q");
    EXPECT_EQ(eq[27].min, 0.1f);
    EXPECT_STREQ(eq[36].name, "HC On");
    EXPECT_EQ(eq[36].defaultValue, 0.0f);
    EXPECT_STREQ(eq[37].name, "HC Freq");
    EXPECT_STREQ(eq[37].unit, "Hz");
    EXPECT_EQ(eq[37].defaultValue, 20000.0f);
    EXPECT_EQ(eq[40].defaultValue, 4.0f);  // HC Shape: high cut

    const ParameterInfo* pan = stockAutoPanParams();
    EXPECT_STREQ(pan[15].name, "Step 1");
    EXPECT_EQ(pan[15].defaultValue, 100.0f);
    EXPECT_STREQ(pan[16].name, "Step 2");
    EXPECT_EQ(pan[16].defaultValue, 0.0f);
}

TEST(StockTables, TrioSynthIdsSkipGaps)
{
    // Three groups of six ids start 8 apart, then 32 to 47 run without a gap: 18 + 16 = 34 rows.
    std::vector<int> expected;
    for (int base : {0, 8, 16})
        for (int k = 0; k < 6; ++k)
            expected.push_back(base + k);
    for (int id = 32; id <= 47; ++id)
        expected.push_back(id);
    ASSERT_EQ(expected.size(), std::size(stockTrioSynthParams));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(stockTrioSynthParams[i].id, expected[i]) << stockTrioSynthParams[i].name;
    // Row 6 has id 8, the first place where position and id part.
    EXPECT_STREQ(stockTrioSynthParams[6].name, "Osc 2 Wave");
}

// Each case runs in a fresh process, so this is the tables' first use.
TEST(StockTables, FirstUseFromEightThreads)
{
    std::atomic<int> ready{0};
    // Sized up front, with five slots for each thread, so the threads write to separate elements
    // and need no lock.
    std::vector<const ParameterInfo*> seen(8 * 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until all eight have started, so that their first calls overlap.
            while (ready.load() < 8) {
            }
            seen[std::size_t(5 * t)] = stockUtilityParams();
            seen[std::size_t(5 * t + 1)] = stockEqBandTable();
            seen[std::size_t(5 * t + 2)] = stockAutoPanParams();
            seen[std::size_t(5 * t + 3)] = stockDrumMachineParams();
            seen[std::size_t(5 * t + 4)] = stockDrumMachineRow(249);
        });
    for (auto& th : threads)
        th.join();
    // Thread 0's five pointers are the reference; a table built twice would show up as a different
    // address.
    for (int t = 1; t < 8; ++t)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(seen[std::size_t(5 * t + k)], seen[std::size_t(k)]);
    EXPECT_STREQ(seen[4]->name, "Pad 16 Choke");
    EXPECT_STREQ(seen[1][27].name, "HMF Q");
}
