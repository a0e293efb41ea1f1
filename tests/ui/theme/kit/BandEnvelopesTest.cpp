// Band envelopes against a reference worked out with scipy's lfilter on
// sox-made sines (data/make_band_reference.py), and the hop bookkeeping.
#include "ui/theme/BandEnvelopes.h"

#include "KitTestSupport.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Reads the file as raw floats in the machine's own byte order. A file that cannot be opened gives
// an empty vector, which the size check in the caller catches. The division drops a trailing
// partial sample: 10 bytes give 2 floats, and only 8 bytes are copied.
std::vector<float> readFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

TEST(BandEnvelopes, MatchesTheReferenceOnSines)
{
    QFile file(kittest::dataFile("band-reference.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QHash<QString, std::vector<BandPeaks>> results;
    int rows = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(',');
        ASSERT_EQ(f.size(), 5);
        // The envelopes are worked out once for each sine and kept, since many rows refer to the
        // same file.
        if (!results.contains(f[0])) {
            const std::vector<float> samples = readFloats(kittest::dataFile(f[0].toLatin1().constData()));
            ASSERT_EQ(samples.size(), 11025u) << f[0].toStdString();
            results.insert(f[0], bandEnvelopes(samples.data(), std::int64_t(samples.size()), 44100, 512));
        }
        const std::vector<BandPeaks>& peaks = results[f[0]];
        const int hop = f[1].toInt();
        ASSERT_LT(hop, int(peaks.size()));
        const double expected[3] = { f[2].toDouble(), f[3].toDouble(), f[4].toDouble() };
        const double got[3] = { peaks[hop].low, peaks[hop].mid, peaks[hop].high };
        // The tolerance is a fixed part plus a relative one, so values near zero are not held to
        // an impossibly small margin. For an expected 0.5 it is 0.00001 + 0.00005 = 0.00006.
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(got[b], expected[b], 1e-5 + 1e-4 * expected[b]) << f[0].toStdString() << " hop " << hop << " band " << b;
        ++rows;
    }
    // Each file has 11025 samples, and hops of 512 give 22 records with the last one partial, so 3
    // files make 66 rows.
    EXPECT_EQ(rows, 66);
    EXPECT_EQ(results.size(), 3);
    // Each sine shows mostly in its own band once the filters have settled.
    const BandPeaks low = results["sine-100.f32"][10], mid = results["sine-1000.f32"][10], high = results["sine-10000.f32"][10];
    EXPECT_GT(low.low, 2 * std::max(low.mid, low.high));
    EXPECT_GT(mid.mid, 2 * std::max(mid.low, mid.high));
    EXPECT_GT(high.high, 2 * std::max(high.low, high.mid));
}

TEST(BandEnvelopes, HopsSilenceAndEmptyInput)
{
    const std::vector<float> ten(10, 0.25f);
    const struct {
        int count;
        int hop;
        // A partial last hop still gives a record, so the count is rounded up: 10 samples in hops
        // of 4 give 3, and a hop longer than the input gives 1.
        std::size_t records;
    } cases[] = { { 10, 4, 3 }, { 8, 4, 2 }, { 1, 4, 1 }, { 4, 4, 1 }, { 10, 1, 10 }, { 10, 20, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(bandEnvelopes(ten.data(), c.count, 44100, c.hop).size(), c.records) << c.count << "/" << c.hop;
    EXPECT_TRUE(bandEnvelopes(nullptr, 10, 44100, 4).empty());
    EXPECT_TRUE(bandEnvelopes(ten.data(), 0, 44100, 4).empty());
    EXPECT_TRUE(bandEnvelopes(ten.data(), 10, 44100, 0).empty());
    const std::vector<float> silence(4096, 0.0f);
    for (const BandPeaks& p : bandEnvelopes(silence.data(), 4096, 48000, 256))
        EXPECT_TRUE(p.low == 0 && p.mid == 0 && p.high == 0);
}

TEST(BandEnvelopes, AClickRisesFastAndDecaysOverTensOfMilliseconds)
{
    std::vector<float> samples(44100 / 5, 0.0f);
    // A hop of 441 samples is 10 ms, so sample 2205 = 5 * 441 is the very first of hop 5. Hop 4
    // ends just before it and must be exactly zero.
    samples[2205] = 1.0f; // 50 ms in
    const std::vector<BandPeaks> peaks = bandEnvelopes(samples.data(), std::int64_t(samples.size()), 44100, 441);
    ASSERT_EQ(peaks.size(), 20u);
    EXPECT_EQ(peaks[4].high, 0.0f);
    EXPECT_GT(peaks[5].high, 0.02f); // the click's hop
    for (int i = 6; i < 10; ++i)
        EXPECT_LT(peaks[i].high, peaks[i - 1].high) << i;
    EXPECT_GT(peaks[9].high, 0.0f);
}

} // namespace
