// The window's MIDI-effect context of a clip and a pattern key's chain changes as undo steps.
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/MidiFxChanges.h"

#include <QUndoStack>

#include <gtest/gtest.h>

TEST(MidiFxContext, MetreStepsHashAndSongKey)
{
    MainWindow w;
    w.timeSigNumerator = 6;
    w.timeSigDenominator = 8;
    w.songKeyRoot = 2;
    w.songKeyMode = 5; // Dorian
    morvellan::ClipData clip;
    clip.patternId = QStringLiteral("pattern_7");
    clip.patternSteps = 24;
    midifx::Context c = midifxchange::midiFxContext(w, &clip);
    // A step is a sixteenth note: in 6/8 each beat is an eighth, so 16 / 8 = 2 steps, and a bar
    // has 6 * 2 = 12.
    EXPECT_DOUBLE_EQ(c.stepsPerBar, 12.0);
    EXPECT_DOUBLE_EQ(c.stepsPerBeat, 2.0);
    EXPECT_DOUBLE_EQ(c.patternSteps, 24.0) << "no library entry: the clip's steps";
    EXPECT_EQ(c.seed, midifx::fnv1a32(QByteArrayLiteral("pattern_7")));
    EXPECT_EQ(c.keyRoot, 2);
    // 1709 is 1 + 4 + 8 + 32 + 128 + 512 + 1024, bits 0, 2, 3, 5, 7, 9 and 10: the Dorian
    // semitones counted from the root, so keyRoot 2 doesn't shift the mask.
    EXPECT_EQ(c.keyMask, 1709);

    morvellan::PatternInfo entry;
    entry.id = clip.patternId;
    entry.steps = 32;
    w.patterns[clip.patternId] = entry;
    EXPECT_DOUBLE_EQ(midifxchange::midiFxContext(w, &clip).patternSteps, 32.0) << "the library's count wins";

    clip.patternId.clear();
    EXPECT_EQ(midifxchange::midiFxContext(w, &clip).seed, 2166136261u) << "an empty id hashes to the offset basis";

    w.songKeyMode = 0;
    w.timeSigDenominator = 1;
    c = midifxchange::midiFxContext(w, nullptr);
    EXPECT_EQ(c.keyMask, 0);
    EXPECT_DOUBLE_EQ(c.patternSteps, 0.0);
    // No clip gives seed 0, which differs from the seed of a clip with an empty id.
    EXPECT_EQ(c.seed, 0u);
    // The numerator is still 6, so the bar is 6 * 16 / 1 = 96 steps.
    EXPECT_DOUBLE_EQ(c.stepsPerBar, 96.0) << "a denominator below 2 counts as 1";
}

TEST(MidiFxChange, AKeysChainChangesMergeByTokenAndUndo)
{
    MainWindow w;
    QUndoStack* stack = w.undoStack;
    // The counts below are absolute, so they need an empty stack to start from.
    stack->clear();
    const QString key = QStringLiteral("pattern_3");
    // Chains built here differ only in kind and first setting, which is enough to tell the states
    // apart when compared.
    auto chainOf = [](int kind, float first) {
        midifx::Effect e;
        e.kind = kind;
        e.settings[0] = first;
        return midifx::Chain { e };
    };
    // The last argument is the merge token.
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(1, 0.2f), QStringLiteral("Add MIDI Effect"), 0);
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(w.midiFxChainsByKey.value(key), chainOf(1, 0.2f));
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(1, 0.2f), QStringLiteral("Same"), 0);
    EXPECT_EQ(stack->count(), 1) << "an unchanged chain is no step";

    // One drag (token 9) leaves one step that keeps the first before.
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(1, 0.4f), QStringLiteral("Change MIDI Effect"), 9);
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(1, 0.6f), QStringLiteral("Change MIDI Effect"), 9);
    ASSERT_EQ(stack->count(), 2);
    // QUndoStack offers a merge only to commands with equal ids other than -1, so the id is needed
    // for the drag above to become one step.
    EXPECT_EQ(stack->command(1)->id(), 19782);
    // Token 0 never merges.
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(2, 0.1f), QStringLiteral("Change MIDI Effect"), 0);
    midifxchange::commitMidiFxChange(w, 0, key, chainOf(2, 0.3f), QStringLiteral("Change MIDI Effect"), 0);
    ASSERT_EQ(stack->count(), 4);

    // Two undos take back the separate token 0 steps, 0.3 and then 0.1, and land on the end of the
    // drag.
    stack->undo();
    stack->undo();
    EXPECT_EQ(w.midiFxChainsByKey.value(key), chainOf(1, 0.6f));
    stack->undo();
    EXPECT_EQ(w.midiFxChainsByKey.value(key), chainOf(1, 0.2f)) << "the merged step undoes the whole drag";
    stack->undo();
    // Undoing the first step removes the key itself instead of leaving an empty chain under it.
    EXPECT_FALSE(w.midiFxChainsByKey.contains(key));
    stack->redo();
    stack->redo();
    // Redoing the add and then the merged step gives the drag's last value, 0.6, without passing
    // through 0.4.
    EXPECT_EQ(w.midiFxChainsByKey.value(key), chainOf(1, 0.6f));
    stack->clear();
}
