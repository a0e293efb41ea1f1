// The plain decode of a whole file into interleaved floats.
#include "interchange/media/DecodeInterleaved.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A FLAC written to a pipe: its header gives no length, which libsndfile reports
// as the largest frame count there is.
TEST(DecodeInterleaved, StreamWithoutLengthDecodesWhatItHolds)
{
    const std::string path = testsupport::dataDir() + "/interchange/streamed.flac";
    SF_INFO info{};
    SNDFILE* probe = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(probe, nullptr);
    sf_close(probe);
    ASSERT_GT(info.frames, sf_count_t(1) << 40) << "the fixture no longer hides its length";

    std::vector<float> samples;
    std::int32_t channels = 0;
    double rate = 0;
    QString error;
    ASSERT_TRUE(media::decodeInterleaved(QString::fromStdString(path), samples, channels, rate, error))
        << qPrintable(error);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 8000.0);
    EXPECT_EQ(samples.size(), std::size_t(800 * 2));
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.5f);
}

} // namespace
