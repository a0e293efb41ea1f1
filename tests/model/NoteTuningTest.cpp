// Snapping and tuning notes to a key, the tune slider's position, pitch-edit
// and level-range normalisation, and level ranges as gain knots.
#include "model/edits/ClipLevels.h"
#include "model/edits/PitchEdits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

using pitchedit::Edit;
using pitchedit::NoteEdit;
using pitchedit::ScaleKey;

TEST(NoteTuning, snapsToTheNearestScaleNote)
{
    // A ScaleKey is a root pitch class and a mask whose bit n allows the note n semitones above
    // the root. 2741 sets bits 0, 2, 4, 5, 7, 9 and 11, the major steps, so changing the root
    // alone turns C major into D major.
    const ScaleKey cMajor { 0, 2741 };
    const struct {
        double pitch;
        ScaleKey key;
        int note;
    } table[] = {
        { 60.5, cMajor, 60 },            // halfway: the lower
        { 61.4, cMajor, 62 },            // 61 is not in C major
        { 61.0, { 2, 2741 }, 61 },       // C sharp is in D major
        { 61.4, { 0, 0 }, 61 },          // no key: every semitone
        { 61.5, { 0, 4095 }, 61 },
        { 66.2, { 9, 1193 }, 67 },       // A minor pentatonic: G
        { -3.4, cMajor, -3 },            // negative pitch classes wrap
        { 1e12, cMajor, INT_MAX },
    };
    // The 61.5 row is a true tie between 61 and 62, and the lower wins. In the -3.4 row the
    // nearest semitone, -3, wraps to pitch class 9, which C major holds. A pitch beyond the int
    // range stops at INT_MAX instead of overflowing in the conversion.
    for (const auto& row : table)
        EXPECT_EQ(pitchedit::snapToKey(row.pitch, row.key), row.note) << row.pitch << " mask " << row.key.mask;
    EXPECT_EQ(pitchedit::snapToKey(std::nan(""), cMajor), INT_MIN);
}

TEST(NoteTuning, thirteenScales)
{
    const int masks[] = { 4095, 2741, 1453, 2477, 2733, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    const auto& table = pitchedit::scaleTable();
    ASSERT_EQ(table.size(), 13u);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].mask, masks[i]) << table[i].name;
    EXPECT_STREQ(table[0].name, "Chromatic (off)");
    EXPECT_STREQ(table[12].name, "Blues");
}

TEST(NoteTuning, tuneNoteKeepsTheUsersOwnShift)
{
    const ScaleKey dMajor { 2, 2741 };
    const struct {
        double pitch;
        NoteEdit edit;
        double amount, steady;
    } table[] = {
        { 61.7, {}, 1.0, 0.0 },
        { 61.7, {}, 0.5, 0.2 },
        { 61.7, { 2.3, 0.0, 0.3 }, 1.0, 0.0 },  // sung 63.7 with the user's own +2
        { 60.2, { 0.5, 0.0, 0.0 }, 1.0, 2.0 },  // steadiness clamped to 1
        { 70.0, { 11.0, 0.0, 0.0 }, 1.0, 0.0 }, // shift clamped to +12
        { 61.7, {}, -1.0, -1.0 },
    };
    for (const auto& row : table) {
        const NoteEdit e = pitchedit::tuneNote(row.pitch, row.edit, dMajor, row.amount, row.steady);
        // Taking off the earlier tune keeps repeated tuning from adding up. For the third row 61.7
        // + 2.3 - 0.3 is 63.7 and the target is 64, so the new tune is 0.3 again and the shift
        // stays 2.3.
        const double sung = row.pitch + row.edit.shift - row.edit.tune;
        const double target = pitchedit::snapToKey(sung, dMajor);
        EXPECT_NEAR(e.tune, (target - sung) * std::clamp(row.amount, 0.0, 1.0), 1e-9) << row.pitch;
        EXPECT_NEAR(e.shift, std::clamp(row.edit.shift - row.edit.tune + e.tune, -12.0, 12.0), 1e-9);
        EXPECT_EQ(e.steady, std::clamp(row.steady, 0.0, 1.0));
    }
    // The table's expected values call snapToKey themselves. This case states plain numbers, 61.7
    // pulled up to 62.
    const NoteEdit first = pitchedit::tuneNote(61.7, {}, dMajor, 1.0, 0.0);
    EXPECT_NEAR(first.shift, 0.3, 1e-9);
    EXPECT_NEAR(first.tune, 0.3, 1e-9);
}

TEST(NoteTuning, tuningPositionIsTheDurationWeightedMedian)
{
    const ScaleKey cMajor { 0, 2741 };
    // Starts as true so that the empty call has to write the flag.
    bool mixed = true;
    EXPECT_EQ(pitchedit::tuningPosition({}, cMajor, &mixed), 0.0);
    EXPECT_FALSE(mixed);
    EXPECT_EQ(pitchedit::tuningPosition({ { 60.002, {}, 1.0 }, { 64.0, {}, 2.0 } }, cMajor, &mixed), 0.0);
    EXPECT_FALSE(mixed); // all already in tune
    // The slider's lower half is how far notes are pulled to the key, its upper half how steady
    // they are. At 60.4 a full pull is -0.4, so a tune of -0.2 gives 0.25 and the full pull 0.5.
    // Steadiness 0.4 gives 0.5 + 0.4 / 2 = 0.7, and its neighbour at 0.705 is too close to count
    // as mixed.
    const struct {
        std::vector<pitchedit::TuningTarget> notes;
        double position;
        bool mixed;
    } table[] = {
        { { { 60.4, { 0.4 * -0.5, 0, -0.2 }, 1.0 } }, 0.25, false },          // halfway pulled
        { { { 60.4, {}, 3.0 }, { 60.4, { -0.4, 0, -0.4 }, 1.0 } }, 0.0, true }, // the long one wins
        { { { 60.4, {}, 1.0 }, { 60.4, { -0.4, 0, -0.4 }, 3.0 } }, 0.5, true },
        { { { 61.4, { 0, 1.0, 0 }, 1.0 } }, 1.0, false },                     // steady: straight
        { { { 61.4, { 0, 0.4, 0 }, 1.0 }, { 61.4, { 0, 0.41, 0 }, 1.0 } }, 0.7, false },
    };
    for (const auto& row : table) {
        EXPECT_NEAR(pitchedit::tuningPosition(row.notes, cMajor, &mixed), row.position, 1e-9);
        EXPECT_EQ(mixed, row.mixed);
    }
}

TEST(NoteTuning, bestEditHoldsAtLeastHalfTheNote)
{
    const QList<Edit> edits { { 0.0, 1.0, 1, 0, 0 }, { 1.0, 1.4, 2, 0, 0 }, { 2.0, 3.0, 3, 0, 0 } };
    // 0.8 to 1.4 has 0.2 in the first edit and 0.4 in the second, so the second wins. 1.3 to 2.1
    // has just 0.1 in each of two edits, under half of 0.8. 2.5 to 3.5 is covered for exactly
    // half, which is enough.
    const struct { double start, end; int index; } table[] = {
        { 0.2, 0.8, 0 }, { 0.8, 1.4, 1 }, { 1.3, 2.1, -1 }, { 2.5, 3.5, 2 }, { 5.0, 6.0, -1 },
    };
    for (const auto& row : table)
        EXPECT_EQ(pitchedit::bestEditFor(edits, row.start, row.end), row.index) << row.start;
    EXPECT_TRUE(pitchedit::isTrivialEdit({ 0.00009, 0.0009, 0.3 }));
    EXPECT_FALSE(pitchedit::isTrivialEdit({ 0.0, 0.001, 0.0 }));
    EXPECT_FALSE(pitchedit::sameNoteEdit({ std::nan(""), 0, 0 }, { std::nan(""), 0, 0 }));
}

TEST(NoteTuning, editListsNormalise)
{
    const double nan = std::nan("");
    // Each edit is start, end, shift, steadiness and tune. Where two overlap, the earlier keeps
    // its span and the later one's start moves to its end. Reversed ends are swapped, the shift is
    // held to 12, and an edit without a shift stays if it has steadiness.
    const struct {
        QList<Edit> in;
        QList<Edit> out;
    } table[] = {
        { { { 1.0, 2.0, 0.5, 0, 0 }, { 1.5, 3.0, 1.0, 0, 0 } }, { { 1.0, 2.0, 0.5, 0, 0 }, { 2.0, 3.0, 1.0, 0, 0 } } },
        { { { 1.0, 1.00005, 1.0, 0, 0 } }, {} },
        { { { 1.0, 2.0, 0.0, 0.5, 0 } }, { { 1.0, 2.0, 0.0, 0.5, 0 } } },
        { { { 2.0, 1.0, 20.0, 0, 0 } }, { { 1.0, 2.0, 12.0, 0, 0 } } },
        { { { 1.0, 2.0, 0.0, nan, 0 } }, {} },
        // An edit inside a longer one is dropped and the next starts after the longer one.
        { { { 1.0, 5.0, 1.0, 0, 0 }, { 2.0, 3.0, 2.0, 0, 0 }, { 4.0, 6.0, 3.0, 0, 0 } },
          { { 1.0, 5.0, 1.0, 0, 0 }, { 5.0, 6.0, 3.0, 0, 0 } } },
    };
    for (const auto& row : table) {
        QList<Edit> e = row.in;
        pitchedit::normaliseEdits(e);
        EXPECT_EQ(e, row.out);
    }
}

TEST(NoteTuning, levelRangesNormaliseAndBecomeKnots)
{
    QList<cliplevel::Level> l { { 0.0, 1.0, -6.0, 0.5, 0.7 }, { 2.0, 3.0, 0.0, 0.1, 0.1 } };
    cliplevel::normaliseLevels(l);
    ASSERT_EQ(l.size(), 1); // 0 dB is no change
    // The fades ask for 0.5 + 0.7 = 1.2 in a range 1.0 long, so both shrink by the same factor
    // until they just fit.
    EXPECT_NEAR(l[0].fadeIn, 0.5 / 1.2, 1e-12);
    EXPECT_NEAR(l[0].fadeOut, 0.7 / 1.2, 1e-12);

    // A range on its own gives four knots: 1 at both ends and its level between the fades. -100 dB
    // has to come out as silence, because its plain gain of 0.00001 would miss the tolerance
    // below.
    const auto apart = cliplevel::levelsToKnots({ { 1.0, 2.0, -100.0, 0.1, 0.1 }, { 3.0, 4.0, 6.0, 0.2, 0.2 } });
    const std::vector<std::pair<double, float>> expected { { 1.0, 1.0f }, { 1.1, 0.0f }, { 1.9, 0.0f }, { 2.0, 1.0f },
                                                           { 3.0, 1.0f }, { 3.2, 1.9952623f }, { 3.8, 1.9952623f }, { 4.0, 1.0f } };
    ASSERT_EQ(apart.size(), expected.size());
    for (std::size_t i = 0; i < apart.size(); ++i) {
        EXPECT_NEAR(apart[i].time, expected[i].first, 1e-12) << i;
        EXPECT_NEAR(apart[i].gain, expected[i].second, 1e-6) << i;
    }
    // A gap of 0.0005 counts as touching, so the two knots that would return to 1 at the join are
    // left out and 8 become 6.
    const auto touching = cliplevel::levelsToKnots({ { 1.0, 2.0, -6.0, 0.1, 0.1 }, { 2.0005, 3.0, -12.0, 0.1, 0.1 } });
    ASSERT_EQ(touching.size(), 6u);
    for (const auto& k : touching) {
        if (k.time > 1.0 && k.time < 3.0) {
            EXPECT_LT(k.gain, 0.6f) << k.time; // no return to 1 between them
        }
    }
}

TEST(NoteTuning, normalisedListsAreSortedApartAndLongEnough)
{
    std::mt19937 rng(84);
    std::uniform_real_distribution<double> t(-1.0, 10.0), len(-0.5, 2.0), v(-30.0, 30.0), u(-0.5, 1.5);
    for (int round = 0; round < 500; ++round) {
        QList<Edit> edits;
        QList<cliplevel::Level> levels;
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            // A negative length gives a reversed range, and about one length in five is scaled to
            // at most 0.0002, around the 0.0001 minimum.
            const double a = t(rng), b = a + len(rng) * (rng() % 5 == 0 ? 1e-4 : 1.0);
            edits.append({ a, b, rng() % 4 == 0 ? 0.0 : v(rng), u(rng), v(rng) });
            levels.append({ a, b, rng() % 4 == 0 ? 0.0 : v(rng) * 4, u(rng), u(rng) });
        }
        pitchedit::normaliseEdits(edits);
        cliplevel::normaliseLevels(levels);
        for (qsizetype i = 0; i < edits.size(); ++i) {
            EXPECT_GT(edits[i].end - edits[i].start, 1e-4);
            EXPECT_LE(std::fabs(edits[i].shift), 12.0);
            if (i > 0) {
                EXPECT_LE(edits[i - 1].start, edits[i].start);
                EXPECT_LE(edits[i - 1].end, edits[i].start);
            }
        }
        for (qsizetype i = 0; i < levels.size(); ++i) {
            EXPECT_GT(levels[i].end - levels[i].start, 1e-4);
            // Shrunk fades are rounded, so their sum may pass the length by a hair.
            EXPECT_LE(levels[i].fadeIn + levels[i].fadeOut, levels[i].end - levels[i].start + 1e-12);
            if (i > 0) {
                EXPECT_LE(levels[i - 1].end, levels[i].start);
            }
        }
    }
}
