// The Reference record: defaults, copies and moves.
#include "tools/matching/Reference.h"

#include <gtest/gtest.h>

#include <utility>

using mvsynth::reference::Reference;

TEST(Reference, Defaults)
{
    const Reference r;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.note, 60);
    EXPECT_EQ(r.renderRate, 48000.0);
    EXPECT_EQ(r.renderNote, 60);
    EXPECT_EQ(r.velocity, 100);
    EXPECT_EQ(r.holdMs, 1000.0);
    EXPECT_EQ(r.releaseMs, 1000.0);
    EXPECT_EQ(r.blockSize, 128);
    EXPECT_EQ(r.engineVoices, 16);
    EXPECT_EQ(r.userTable1, nullptr);
    EXPECT_EQ(r.userTable2, nullptr);
    EXPECT_TRUE(r.audio.empty());
    EXPECT_EQ(r.description.frames, 0);
    EXPECT_TRUE(r.description.spectrum.empty());
    EXPECT_FALSE(r.sustained || r.tooLong || r.loosePitchPass);
}

TEST(Reference, MoveEmptiesTheSourceVectorsAndKeepsItsNumbers)
{
    Reference r;
    r.note = 45;
    r.holdMs = 321.0;
    r.audio = { 1.0f, 2.0f, 3.0f };
    r.description.frames = 1;
    r.description.bands = 2;
    // One frame of two bands needs two spectrum values, so counts and vectors agree before the
    // move.
    r.description.spectrum = { -1.0f, -2.0f };
    r.description.envelope = { 1.0f };
    r.description.partials = { 0.0f };
    Reference moved(std::move(r));
    EXPECT_EQ(moved.audio.size(), 3u);
    EXPECT_EQ(moved.description.spectrum.size(), 2u);
    EXPECT_EQ(moved.description.frames, 1);
    // Moving a std::vector into a new one leaves the source empty, while moving a number only
    // copies it. Afterwards r still claims one frame but holds no spectrum, so only the vectors
    // tell whether a moved-from record has data.
    EXPECT_TRUE(r.audio.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(r.description.spectrum.empty());
    EXPECT_TRUE(r.description.envelope.empty());
    EXPECT_TRUE(r.description.partials.empty());
    EXPECT_EQ(r.note, 45);
    EXPECT_EQ(r.holdMs, 321.0);
    EXPECT_EQ(r.description.frames, 1);

    // Copying must leave the source complete, which is why both sides are compared afterwards.
    Reference copy = moved;
    EXPECT_EQ(copy.audio, moved.audio);
    EXPECT_EQ(copy.description.spectrum, moved.description.spectrum);
    Reference& alias = copy;
    // Assigning through a reference is still self-assignment: the record must not clear its
    // vectors before copying from them, or the three samples would be lost.
    copy = alias;
    EXPECT_EQ(copy.audio.size(), 3u);
    EXPECT_EQ(copy.description.spectrum.size(), 2u);
}
