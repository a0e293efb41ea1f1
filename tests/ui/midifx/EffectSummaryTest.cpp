// The line a closed effect card shows, for every kind, and the key names.
#include "ui/shared/EffectSummary.h"

#include "ui/shared/SongKey.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts from the defaults of the kind and replaces only the listed settings, so each row below
// names just what differs. The indexes are not checked.
midifx::Effect fx(int kind, std::initializer_list<std::pair<int, float>> values = {})
{
    midifx::Effect e = midifx::makeEffect(kind);
    for (const auto& [i, v] : values)
        e.settings[std::size_t(i)] = v;
    return e;
}

} // namespace

TEST(EffectSummary, keyNamesShortAndLong)
{
    struct Row { int root, scale; const char* shortName; const char* longName; };
    // A scale of 0 or below means no key, whatever the root. Only major and minor have a short
    // form; other scale names read the same in both.
    const Row rows[] = {
        {1, 1, "C# maj", "C# major"},
        {9, 2, "A min", "A minor"},
        {2, 5, "D Dorian", "D Dorian"},
        {0, 0, "--", "No key"},
        {4, -3, "--", "No key"},
        {11, 12, "B Blues", "B Blues"},
        {0, 13, "C Chromatic (off)", "C Chromatic (off)"},
        {12, 1, " maj", " major"}, // a root outside 0..11 has no name
    };
    for (const Row& r : rows) {
        EXPECT_EQ(formatMusicalKey(MusicalKey {r.root, r.scale}, true), QString::fromUtf8(r.shortName)) << r.root;
        EXPECT_EQ(formatMusicalKey(MusicalKey {r.root, r.scale}, false), QString::fromUtf8(r.longName)) << r.root;
    }
    EXPECT_EQ(formatMusicalKey(2, 1), "D major"); // the clip views' form: the long name
}

TEST(EffectSummary, everyKindSaysWhatItIsSetTo)
{
    // The project key is shared by the whole process. It is cleared first because the "Song key
    // (none set)" row depends on it.
    applyProjectKey(0, 0);
    struct Row { midifx::Effect effect; const char* summary; };
    // For kind 1, setting 1 counts octaves: 12 - 12 gives "0 st". For kind 2, setting 1 holds one
    // bit per semitone: 1709 has bits 0, 2, 3, 5, 7, 9 and 10, which is Dorian, and 4095 has all
    // twelve and filters nothing. A root of 40 is held to 11, B. Values too small to show count as
    // unset: 1.004 rounds to 100% and reads "As played", and 0.004 rounds to 0% and reads "Off".
    const Row rows[] = {
        {fx(1, {{0, 7}}), "+7 st"},
        {fx(1, {{0, -5}}), "-5 st"},
        {fx(1, {{0, 12}, {1, -1}}), "0 st"},
        {fx(2, {{0, 2}, {1, 1709}}), "D Dorian"},
        {fx(2, {{0, 6}, {1, 1000}}), "F# Custom"},
        {fx(2, {{0, 5}, {1, 4095}}), "Off"},
        {fx(2, {{0, 40}, {1, 2741}}), "B Major"},
        {fx(2, {{3, 1}}), "Song key (none set)"},
        {fx(3, {{0, 1}, {1, 100}}), "Fixed 100"},
        {fx(3, {{4, 1.2f}, {5, 10}, {6, 40}}), "120%, +10, random"},
        {fx(3, {{4, 1.004f}}), "As played"},
        {fx(3, {{5, -10}}), "-10"},
        {fx(3, {{2, 0.5f}, {6, 0.4f}}), "compressed"},
        {fx(4), "Major"},
        {fx(4, {{2, 11}}), "Major 7th"},
        {fx(4, {{2, 9}}), "Custom"},
        {fx(5, {{1, 0.5f}}), "50%"},
        {fx(5, {{0, 1}, {2, 8}}), "1/8"},
        {fx(5, {{0, 2}, {2, 11}}), "On release, 1/16"},
        {fx(5, {{0, 7}, {2, 3}}), "1/2T"},
        {fx(6, {{0, 0.25f}, {1, 3}}), "drop 25%, pitch \u00B13"},
        {fx(6, {{0, 0.004f}}), "Off"},
        {fx(7, {{0, 2}, {1, 11}}), "1/16, Up-Down"},
        {fx(7, {{0, -3}, {1, 20}}), "1/64, Up"},
        {fx(7, {{0, 9}, {1, -2}}), "1/1, Random"},
        {fx(8, {{0, 14}}), "1/32"},
        {midifx::Effect {}, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(midifxui::effectSummary(r.effect), QString::fromUtf8(r.summary)) << r.summary;

    applyProjectKey(2, 2);
    // The same effect now names the key, so the summary reads the project key each time it is
    // asked.
    EXPECT_EQ(midifxui::effectSummary(fx(2, {{3, 1}})), "Song key (D minor)");
    // Clears the shared key again for the tests that run later.
    applyProjectKey(0, 0);
}
