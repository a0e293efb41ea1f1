// Clips that undo and redo bring back into the timeline: one owner, freed once
// a step has taken them out again and their item is gone.
#include "../../timeline/TimelineTestSupport.h"

#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Items removed with deleteLater() wait for an event loop, which these tests do not run, so the
// posted deletions are delivered by hand. The null receiver means every object.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(CommandClips, EachReCreatedClipHasOneOwnerAcrossUndoAndRedo)
{
    tltest::Fixture f;
    morvellan::ClipData* clip = f.add(1.0, 2.0, 0);
    const int id = clip->id;
    // Pushing onto the undo stack runs the command's redo at once, so the clip has already left
    // the view on the next line.
    f.host.stack.push(new DeleteClipCommand(f.view.get(), *clip));
    ASSERT_EQ(f.view->clipItemForId(id), nullptr);
    EXPECT_EQ(commandclips::heldCount(f.view.get()), 0) << "the fixture's own clip is not taken over";

    // Several rounds show that nothing piles up: each undo makes a clip that the held list owns,
    // and each redo has to bring the count back to zero. The flush must come before the count,
    // since a clip is held as long as its item waits for deletion.
    for (int round = 0; round < 3; ++round) {
        f.host.stack.undo();
        ClipItem* back = f.view->clipItemForId(id);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(commandclips::owns(f.view.get(), back->clip));
        f.host.stack.redo();
        flushDeletes();
        EXPECT_EQ(f.view->clipItemForId(id), nullptr);
        EXPECT_EQ(commandclips::heldCount(f.view.get()), 0) << "freed after round " << round;
    }
    f.host.stack.undo();
    EXPECT_EQ(commandclips::heldCount(f.view.get()), 1) << "a clip in the view stays held";
}

TEST(CommandClips, AClipIsKeptUntilItsItemIsGone)
{
    tltest::Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 1.0, 0);
    f.host.stack.push(new AddClipCommand(f.view.get(), *clip));
    f.host.stack.undo();
    f.host.stack.redo();
    const int id = clip->id;
    ClipItem* item = f.view->clipItemForId(id);
    ASSERT_NE(item, nullptr);
    // This takes the item out of the view but only schedules its deletion. Freeing the clip now
    // would leave the waiting item with a dangling clip pointer.
    f.host.stack.undo();
    EXPECT_EQ(commandclips::heldCount(f.view.get()), 1) << "the item is still pending deletion";
    flushDeletes();
    EXPECT_EQ(commandclips::heldCount(f.view.get()), 0);
}

TEST(CommandClips, StepsOutlivingTheirViewDoNothing)
{
    auto f = std::make_unique<tltest::Fixture>();
    morvellan::ClipData* clip = f->add(0.0, 1.0, 0);
    // The stack lives outside the fixture, so its commands outlast the view. The undo before the
    // reset leaves a re-created clip in the view when it is destroyed; the two later steps pass if
    // they do not touch freed memory.
    QUndoStack stack;
    stack.push(new DeleteClipCommand(f->view.get(), *clip));
    stack.undo();
    f.reset();
    stack.redo();
    stack.undo();
    SUCCEED();
}
