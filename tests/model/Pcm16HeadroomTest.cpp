// 16-bit buffers made from float audio, with headroom above full scale; video file names.
#include "model/Pcm16Buffer.h"
#include "model/media/PeakGain.h"
#include "model/media/VideoFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using morvellan::Pcm16Buffer;

// The gain follows the peak between 1 and 64: a peak of 0.5 leaves it at 1, a peak of 2 raises it
// to 2, and a peak of 100 stops at 64, so that sample comes back as 64.
TEST(Pcm16Headroom, PeakDecidesTheGainAndConvertingBackRestoresTheLevel)
{
    struct Case {
        float peak;
        float gain;
        float restoredPeak; // what converting back gives for the peak sample
    };
    for (const Case c : { Case { 0.5f, 1.0f, 0.5f }, Case { 2.0f, 2.0f, 2.0f }, Case { 100.0f, 64.0f, 64.0f } }) {
        SCOPED_TRACE(c.peak);
        const std::vector<float> in { 0.0f, c.peak * 0.25f, -c.peak * 0.5f, c.peak };
        const Pcm16Buffer buffer = Pcm16Buffer::fromFloatsWithHeadroom(in);
        EXPECT_EQ(buffer.scale, c.gain);
        ASSERT_EQ(buffer.samples().size(), in.size());
        const std::vector<float> back = buffer.toFloats();
        EXPECT_NEAR(back[3], c.restoredPeak, c.restoredPeak * 1e-4);
        // At peak 100 the top sample is clipped, so this check runs for the other two cases. It
        // allows one 16-bit step at the chosen gain, 2 / 32767 for a peak of 2.
        if (c.peak <= 64.0f) {
            for (std::size_t i = 0; i < in.size(); ++i)
                EXPECT_NEAR(back[i], in[i], c.gain / 32767.0f);
        }
    }
}

TEST(Pcm16Headroom, PlainConversionClampsAndRoundsToNearest)
{
    const Pcm16Buffer buffer = Pcm16Buffer::fromFloats({ 1.5f, -2.0f, 0.5f, 0.0f, -0.25f });
    EXPECT_EQ(buffer.scale, 1.0f);
    // Full scale is 32767 on both sides, so -2.0 becomes -32767 and not -32768. 0.5 gives 16383.5
    // and rounds to 16384; -0.25 gives -8191.75 and rounds to -8192.
    const std::vector<std::int16_t> expected { 32767, -32767, 16384, 0, -8192 };
    EXPECT_EQ(buffer.samples(), expected);
}

TEST(Pcm16Headroom, EmptyInputGivesAnEmptyBufferAtUnityGain)
{
    const Pcm16Buffer buffer = Pcm16Buffer::fromFloatsWithHeadroom({});
    EXPECT_TRUE(buffer.samples().empty());
    EXPECT_EQ(buffer.scale, 1.0f);
}

TEST(Pcm16Headroom, PeakGainIgnoresNanAndAppliesTheFactor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The largest magnitude is 3, so the factors 1, 2 and 100 give 3, 6 and 300, the last capped
    // at 64.
    const float samples[] = { nan, -3.0f, 0.5f };
    EXPECT_EQ(morvellan::audioPeakGain(samples, 3, 1.0f), 3.0f);
    EXPECT_EQ(morvellan::audioPeakGain(samples, 3, 2.0f), 6.0f);
    EXPECT_EQ(morvellan::audioPeakGain(samples, 3, 100.0f), 64.0f);
    // A peak of exactly 1 stays at unity gain; the factor 5 is not applied.
    const float quiet[] = { nan, 1.0f, -0.9f };
    EXPECT_EQ(morvellan::audioPeakGain(quiet, 3, 5.0f), 1.0f);
}

TEST(VideoFileNames, LastSuffixInAnyCaseDecides)
{
    struct Case {
        const char* name;
        bool video;
    };
    for (const Case c : { Case { "Clip.MP4", true }, Case { "take.mp4.wav", false }, Case { "a.webm", true },
                          Case { "b.MoV", true }, Case { "mp4", false }, Case { "", false },
                          Case { "song.m4a", false } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(media::isVideoFileName(QString::fromLatin1(c.name)), c.video);
    }
}
