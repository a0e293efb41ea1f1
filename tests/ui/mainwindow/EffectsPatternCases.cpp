// Effects on regions of a pattern with the real dynamic EQ: inserts for sample
// patterns, adopted instances for instrument patterns, undo and redo.
#include "tests/ui/mainwindow/EffectsWindowFixture.h"

#include "ui/pianoroll/PatternFxRegions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUndoStack>

namespace {

// The clip is a value that no timeline knows yet; pass it to place to get a live one. A track of
// -1 means on no track and an instrument of 0 means a sample pattern. 64 steps over 8 seconds make
// a step 0.125 s long.
morvellan::ClipData patternClip(int track, std::int32_t instrument, const QString& id)
{
    morvellan::ClipData c;
    c.kind = QStringLiteral("pattern");
    c.trackIndex = track;
    c.pluginId = instrument;
    c.patternId = id;
    c.patternSteps = 64;
    c.clipLengthSeconds = 8.0;
    return c;
}

// Reads the regions back out of the clip's own events, so the checks see what is stored with the
// pattern. The clip must not be null.
std::vector<effecttabs::Region> regionsOf(const morvellan::ClipData* clip, int id)
{
    return PatternFxRegions::regionsOf(clip->midiEvents, id);
}

} // namespace

TEST(PatternEffects, ASamplePatternsEffectIsTheTracksLastInsertUndoneAndRedone)
{
    EffectsWindow f;
    f.window.pluginController();
    morvellan::ClipData* clip = f.place(patternClip(1, 0, QStringLiteral("pattern_1")));
    // The last two arguments are the start step and the length in steps, not the end.
    ASSERT_TRUE(f.window.addEffectToPattern(clip, dynamicEq(), 4, 8));
    const QList<std::int32_t> inserts = f.mixer->stripInsertIds(1);
    ASSERT_EQ(inserts.size(), 1);
    const std::int32_t id = inserts[0];
    EXPECT_EQ(f.window.statusText, QStringLiteral("Dynamic EQ added on Track 2"));
    // The stored end is start plus length: 4 + 8 = 12.
    EXPECT_EQ(regionsOf(clip, id), (std::vector<effecttabs::Region> { { id, 4, 12, 127 } }));
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add Dynamic EQ to Pattern"));

    // One undo has to take back two things, the region in the clip and the insert on the strip.
    f.window.undoStack->undo();
    EXPECT_TRUE(regionsOf(clip, id).empty());
    EXPECT_TRUE(f.mixer->stripInsertIds(1).isEmpty());
    f.window.undoStack->redo();
    // The id is read afresh, so the check does not depend on the effect coming back under its old
    // id. What must hold is that the region names the insert that is on the strip now.
    const QList<std::int32_t> back = f.mixer->stripInsertIds(1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(regionsOf(clip, back[0]), (std::vector<effecttabs::Region> { { back[0], 4, 12, 127 } }));
}

TEST(PatternEffects, AnInstrumentWithoutATrackGoesOnTheFirstFreeOneUntilUndone)
{
    EffectsWindow f;
    f.window.pluginController();
    // Answers yes for any id, so the pattern's instrument counts as present although none is
    // loaded under 900777.
    f.window.instrumentAlive = [](std::int32_t) { return true; };
    // Track 0 holds an instrument and track 1 a clip: the first free track is 2.
    f.placeAudio(1, 0.0, QStringLiteral("/tmp/none/a.wav"));
    morvellan::ClipData* clip = f.place(patternClip(-1, 900777, QStringLiteral("pattern_2")));
    // A negative start is raised to step 0, and a length of 0 gives a region without an end,
    // stored as -1.
    ASSERT_TRUE(f.window.addEffectToPattern(clip, dynamicEq(), -3, 0));
    EXPECT_EQ(f.window.statusText,
              QStringLiteral("Dynamic EQ added to the pattern (its instrument now plays through Track 3)"));
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), 900777);
    ASSERT_EQ(f.window.adoptedPluginIds.size(), 1);
    // The effect of an instrument pattern is listed among the adopted ids and not among the
    // strip's inserts, which is why the strip of track 2 stays empty below.
    const std::int32_t id = f.window.adoptedPluginIds[0];
    EXPECT_EQ(regionsOf(clip, id), (std::vector<effecttabs::Region> { { id, 0, -1, 127 } })); // open, from 0
    EXPECT_TRUE(f.mixer->stripInsertIds(2).isEmpty());

    f.window.undoStack->undo();
    // 0 stands for no instrument: undo also takes the instrument off the track it was given.
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), 0);
    EXPECT_TRUE(f.window.adoptedPluginIds.isEmpty());
    EXPECT_TRUE(regionsOf(clip, id).empty());
    f.window.undoStack->redo();
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), 900777);
    ASSERT_EQ(f.window.adoptedPluginIds.size(), 1);
    const std::int32_t again = f.window.adoptedPluginIds[0];
    EXPECT_EQ(regionsOf(clip, again), (std::vector<effecttabs::Region> { { again, 0, -1, 127 } }));
}

TEST(PatternEffects, AnInstrumentOnATrackTakesAnAdoptedInstance)
{
    EffectsWindow f;
    f.window.pluginController();
    // The clip lies on row 3, but its instrument 900100 is the one the fixture puts on strip 0.
    // The instrument already has a track, so it is not moved and the message names none.
    morvellan::ClipData* clip = f.place(patternClip(3, 900100, QStringLiteral("pattern_3"))); // track 0 plays it
    ASSERT_TRUE(f.window.addEffectToPattern(clip, dynamicEq(), 2, 4));
    EXPECT_EQ(f.window.statusText, QStringLiteral("Dynamic EQ added to the pattern"));
    ASSERT_EQ(f.window.adoptedPluginIds.size(), 1);
    EXPECT_TRUE(f.mixer->stripInsertIds(0).isEmpty());
    EXPECT_EQ(f.mixer->instrumentPluginOf(0), 900100);
}

TEST(PatternEffects, FailuresLeaveNothingBehind)
{
    EffectsWindow f;
    // With neither a track nor an instrument there is no strip that could take the effect.
    morvellan::ClipData* nowhere = f.place(patternClip(-1, 0, QStringLiteral("pattern_4")));
    EXPECT_FALSE(f.window.addEffectToPattern(nowhere, dynamicEq(), 0, 4));
    EXPECT_EQ(f.window.statusText, QStringLiteral("Place this pattern on a track first, then add the effect"));

    morvellan::ClipData* onTrack = f.place(patternClip(1, 0, QStringLiteral("pattern_5")));
    // Only a name is set. Without the in-house id that dynamicEq carries, there is nothing to
    // load.
    PluginDescriptor broken;
    broken.name = QStringLiteral("Broken");
    EXPECT_FALSE(f.window.addEffectToPattern(onTrack, broken, 0, 4));
    EXPECT_EQ(f.window.statusText, QStringLiteral("Could not add Broken (the track's effect chain may be full)"));
    EXPECT_TRUE(onTrack->midiEvents.isEmpty());

    f.window.instrumentAlive = [](std::int32_t) { return true; };
    morvellan::ClipData* instrument = f.place(patternClip(-1, 900888, QStringLiteral("pattern_6")));
    EXPECT_FALSE(f.window.addEffectToPattern(instrument, broken, 0, 4));
    EXPECT_EQ(f.window.statusText, QStringLiteral("Could not load Broken"));
    // The instrument had no track before the call, so a failed load must not leave it sitting on
    // one.
    for (int t = 0; t < 4; ++t)
        EXPECT_NE(f.mixer->instrumentPluginOf(t), 900888) << t;
    EXPECT_EQ(f.window.undoStack->count(), 0);
    EXPECT_FALSE(f.window.addEffectToPattern(nullptr, dynamicEq(), 0, 4));

    // Every track busy: a track is appended for the instrument.
    for (int t = 1; t < 4; ++t)
        f.placeAudio(t, 0.0, QStringLiteral("/tmp/none/%1.wav").arg(t));
    // Strip 0 holds the fixture's instrument and tracks 1 to 3 now hold a clip each, so none of
    // the four is free.
    const int tracksBefore = f.window.trackCount();
    EXPECT_TRUE(f.window.addEffectToPattern(instrument, dynamicEq(), 0, 4));
    EXPECT_EQ(f.window.trackCount(), tracksBefore + 1);
    EXPECT_NE(f.window.statusText, QStringLiteral("No free mixer track to put Dynamic EQ on"));
}

TEST(PatternEffects, TwinStepsReadTheTwinTableAndThePlan)
{
    EffectsWindow f;
    // Each entry pairs a source id with the id of its twin. Source 5 has three entries, but the
    // one with twin 0 is skipped, which leaves 50 and 51.
    f.window.patternFxTwins = { { QStringLiteral("a"), { 5, 50 } }, { QStringLiteral("b"), { 6, 60 } },
                                { QStringLiteral("c"), { 5, 0 } }, { QStringLiteral("d"), { 5, 51 } } };
    EXPECT_EQ(f.window.patternTwinsOf(5), (QList<std::int32_t> { 50, 51 }));
    EXPECT_TRUE(f.window.patternTwinsOf(7).isEmpty());

    morvellan::ClipData c = patternClip(1, 900100, QStringLiteral("pattern_7"));
    // The events with -2 in front belong to effects and carry the effect's id last; the one that
    // starts with 7 carries no effect id. 910002 comes first in the list, yet the plan below names
    // 910001, so list order does not choose the effect.
    c.midiEvents = { { -2, 0.0, 127, 910002 }, { -2, 4.0, 0, 910002 }, { -2, 1.0, 127, 910001 }, { 7, 0.0, 64, 0 } };
    f.window.adoptedPluginIds = { 910001, 910002 };
    f.window.notePatternEffectTwin(c);
    ASSERT_TRUE(f.window.patternFxTwinPlan.contains(QStringLiteral("pattern_7")));
    // The plan is filed under the pattern id and holds the instrument with a key made of
    // instrument id, colon and effect id.
    EXPECT_EQ(f.window.patternFxTwinPlan.value(QStringLiteral("pattern_7")),
              (QPair<std::int32_t, QString> { 900100, QStringLiteral("900100:910001") }));
    // An instrument id of 0 has nothing to clone, and -1 reports that.
    EXPECT_EQ(f.window.cloneInstrumentAsTwin(0), -1);
}
