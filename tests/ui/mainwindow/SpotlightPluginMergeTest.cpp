// Fresh catalogue entries merged into the search overlay's plug-in list.
#include "ui/browser/SpotlightOverlay.h"

#include <gtest/gtest.h>

using spotlight::Entry;
using spotlight::Overlay;

namespace {

// The key and category may be empty. Slots 3 and 4 are left unset here, so a test can use them to
// see what a merge keeps or fills in by itself. Slot 5 is the same for each entry built here, so a
// test that needs another value there overwrites it afterwards.
Entry entry(const char* name, const char* path, const char* key, bool instrument, const char* category = "")
{
    Entry e;
    e.text[0] = QString::fromLatin1(name);
    e.text[1] = QString::fromLatin1(path);
    e.text[2] = QString::fromLatin1(key);
    e.text[5] = QStringLiteral("Maker");
    e.text[9] = QString::fromLatin1(category);
    e.instrument = instrument;
    return e;
}

// One instrument and two effects, with two names that differ only in case and one entry with an
// empty key. The list is built anew on each call, so a test may alter its copy and merge it as a
// later scan.
QList<Entry> catalogue()
{
    return { entry("Reverb", "/p/Reverb.vst3", "vst3:AA", false, "reverb"),
             entry("Synth", "/p/Synth.clap", "com.synth", true, "synth"),
             entry("reverb", "/p/reverb.so", "", false) };
}

} // namespace

TEST(SpotlightPluginMerge, MergingTheSameListTwiceChangesNothingTheSecondTime)
{
    Overlay overlay;
    // Set by hand so that the check below can tell that a merge which brings changes clears it.
    overlay.rebuilding = true;
    overlay.mergePluginEntries(catalogue());
    ASSERT_EQ(overlay.entries.size(), 3);
    EXPECT_EQ(overlay.header->instruments, 1);
    EXPECT_EQ(overlay.header->effects, 2);
    EXPECT_EQ(overlay.listRebuilds, 1);
    EXPECT_EQ(overlay.placements, 1);
    EXPECT_FALSE(overlay.rebuilding);

    // "Reverb" and "reverb" are one name in two formats.
    EXPECT_TRUE(overlay.entries[0].duplicateName);
    EXPECT_FALSE(overlay.entries[1].duplicateName);
    EXPECT_TRUE(overlay.entries[2].duplicateName);

    overlay.rebuilding = true;
    // The first merge may already have repainted the header, so the second one is measured against
    // this count and not against zero.
    const int repaints = overlay.header->repaints;
    overlay.mergePluginEntries(catalogue());
    EXPECT_EQ(overlay.entries.size(), 3);
    EXPECT_EQ(overlay.header->repaints, repaints);
    EXPECT_EQ(overlay.listRebuilds, 1);
    EXPECT_TRUE(overlay.rebuilding); // no change: no rebuild, flag untouched
}

TEST(SpotlightPluginMerge, ChangedFactsAreReplacedInPlaceAndOtherFieldsKept)
{
    Overlay overlay;
    overlay.mergePluginEntries(catalogue());
    // The catalogue never fills slot 3, so this text survives only if the merge updates the entry
    // field by field; replacing the whole entry would lose it.
    overlay.entries[0].text[3] = QStringLiteral("kept");

    QList<Entry> fresh = catalogue();
    fresh[0].instrument = true; // the effect became an instrument
    fresh[0].text[0] = QStringLiteral("Renamed"); // the name is not one of the merged facts
    fresh[0].text[5] = QStringLiteral("Other maker");
    overlay.showingQueryResults = true;
    overlay.rebuilding = true;
    overlay.mergePluginEntries(fresh);

    ASSERT_EQ(overlay.entries.size(), 3);
    EXPECT_EQ(overlay.entries[0].text[1], QStringLiteral("/p/Reverb.vst3")); // keeps its place
    EXPECT_TRUE(overlay.entries[0].instrument);
    EXPECT_EQ(overlay.entries[0].text[5], QStringLiteral("Other maker"));
    EXPECT_EQ(overlay.entries[0].text[0], QStringLiteral("Reverb"));
    EXPECT_EQ(overlay.entries[0].text[3], QStringLiteral("kept"));
    // Reverb moves from one count to the other: instruments go from 1 to 2 and effects from 2 to
    // 1.
    EXPECT_EQ(overlay.header->instruments, 2);
    EXPECT_EQ(overlay.header->effects, 1);
    EXPECT_EQ(overlay.resultRefreshes, 1); // the typed query's results are rebuilt
    // The count covers both merges. The first ran without the rebuilding flag being set here, the
    // second while query results were showing, and neither rebuilt the plain list.
    EXPECT_EQ(overlay.listRebuilds, 0);
}

TEST(SpotlightPluginMerge, NewEntriesAreAppendedAndVanishedOnesStay)
{
    Overlay overlay;
    // Set before the first merge, because slot 4 of an entry is expected to hold this text as soon
    // as the entry has been merged.
    overlay.entryTextProvider = [](const Entry& e) { return e.text[0] + QStringLiteral(" by ") + e.text[5]; };
    overlay.mergePluginEntries(catalogue());
    EXPECT_EQ(overlay.entries[1].text[4], QStringLiteral("Synth by Maker"));

    // This list holds Delay alone, yet the three older entries remain: the size becomes 3 + 1 = 4
    // and the effects 2 + 1 = 3.
    overlay.mergePluginEntries({ entry("Delay", "/p/Delay.vst3", "vst3:BB", false) });
    ASSERT_EQ(overlay.entries.size(), 4);
    EXPECT_EQ(overlay.entries[3].text[0], QStringLiteral("Delay"));
    EXPECT_EQ(overlay.entries[3].text[4], QStringLiteral("Delay by Maker"));
    EXPECT_EQ(overlay.header->effects, 3);

    // A different plug-in key in the same file is another entry.
    overlay.mergePluginEntries({ entry("Synth 2", "/p/Synth.clap", "com.synth2", true) });
    EXPECT_EQ(overlay.entries.size(), 5);
}
