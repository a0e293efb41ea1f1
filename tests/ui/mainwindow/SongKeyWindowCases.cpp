// The window's song key: applying a project publishes its stored key without
// marking the project changed; picking a key marks it; both reach the piano
// roll and the published key word.
#include "ui/mainwindow/MainWindow.h"

#include "model/ProjectState.h"
#include "plugins/mvphost/HostServices.h"
#include "ui/timeline/SongSettings.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t keyWord()
{
    return mvphost::publishedProjectKey().load(std::memory_order_acquire);
}

} // namespace

TEST(SongKeyWindow, applyingAProjectPublishesItsKeyAndPickingOneMarksTheProject)
{
    MainWindow w;
    morvellan::ProjectState state;
    state.metadata.scaleRoot = 14;
    state.metadata.scaleIndex = 1;
    const std::uint32_t before = keyWord() >> 16;
    w.applyProjectState(state);
    EXPECT_EQ(keyWord() & 0xFFFFu, 0x2AB5u); // D major
    EXPECT_NE(keyWord() >> 16, before);
    EXPECT_EQ(w.songKeyRoot, 2);
    EXPECT_EQ(w.songKeyMode, 1);
    if (w.pianoRollView) {
        EXPECT_EQ(w.pianoRollView->songKeyRoot, 2);
        EXPECT_EQ(w.pianoRollView->songKeyScale, 1);
    }

    w.projectModified = false;
    applyProjectKey(w, {-1, 13}, true);
    EXPECT_EQ(keyWord() & 0xFFFu, 0u); // no key
    EXPECT_EQ((keyWord() >> 12) & 0xFu, 11u);
    EXPECT_EQ(w.songKeyMode, 0);
    EXPECT_TRUE(w.projectModified);
}
