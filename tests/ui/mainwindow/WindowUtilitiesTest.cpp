// The window's small routines: typed numbers, envelope tension, the
// zero-crossing rate, the chunk walker, sampler chops, controller events from
// curves, the channel order and the guarded fill.
#include "ui/mainwindow/actions/WindowUtilities.h"

#include "engine/graph/PluginBackend.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <vector>

// Checks small routines on hand-made input, mostly without a window, with expected values that can
// be worked out on paper. Many of them write into a caller's variable, list or set, so the tests
// also pin down what is left there after a refusal or a second call. The cases lean on the edges:
// empty input, a zero tempo or range, values past a limit, and data cut short.
TEST(WindowUtilities, NumberFromText)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        { "1,5 dB", true, 1.5 }, { "-6.0 dB", true, -6.0 }, { "+3", true, 3.0 }, { "  42 % ", true, 42.0 },
        { "dB", false, 99.0 }, { "", false, 99.0 }, { "1.2.3", false, 99.0 },
    };
    for (const Case& c : cases) {
        // The 99.0 put in beforehand is what the failing rows expect back, so a refused text must
        // leave the caller's value alone.
        double value = 99.0;
        EXPECT_EQ(numberFromText(QString::fromUtf8(c.text), value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    double value = 0.0;
    // Digits of another script are read too, and the comma counts as the decimal sign.
    ASSERT_TRUE(numberFromText(QStringLiteral("\u0663,\u0665"), value)); // Arabic-Indic digits
    EXPECT_DOUBLE_EQ(value, 3.5);
}

TEST(WindowUtilities, BezierTensionDecodesTheEnvelopePacking)
{
    // The envelope reader packs shape 5 with lround((t + 1) * 10000) + 1 above the low byte.
    const auto pack = [](double t) { return (std::int64_t(std::lround((t + 1.0) * 10000.0)) + 1) * 256 + 5; };
    // For 0.5 the high part is 15000 + 1 = 15001 and the packed value 15001 * 256 + 5 = 3840261.
    // Decoding takes 1 off, divides by 10000 and subtracts 1, which gives 0.5 again.
    for (double t : { -1.0, -0.25, 0.0, 0.5, 1.0 })
        EXPECT_NEAR(bezierTensionOf(pack(t)), t, 1e-12) << t;
    // With nothing above the low byte there is no stored tension and the result is 0. The added 1
    // in the packing keeps this apart from -1, whose high part is 1.
    EXPECT_EQ(bezierTensionOf(5), 0.0);
    EXPECT_EQ(bezierTensionOf(255), 0.0);
    EXPECT_NEAR(bezierTensionOf((10001 + 1) * 256 + 5), 0.0001, 1e-12); // the formula, one step above 0
    // 20001 / 10000 - 1 would be 1.0001, so the result is already held at the upper limit.
    EXPECT_EQ(bezierTensionOf((20001 + 1) * 256 + 5), 1.0);
    EXPECT_EQ(bezierTensionOf((90000 + 1) * 256 + 5), 1.0); // clamped
    EXPECT_EQ(bezierTensionOf(1 * 256 + 5), -1.0);
}

TEST(WindowUtilities, ZeroCrossingRateOverThirtyMilliseconds)
{
    // The buffer is longer than the 30 ms window, so the first call is limited by the window and
    // not by the data.
    std::vector<float> x(5000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2) ? -1.0f : 1.0f; // a sign change at every step
    // 1323 samples at 44100 Hz: 1322 changes in the window.
    EXPECT_FLOAT_EQ(zeroCrossingRate(x.data(), 0, 5000, 44100.0), 1322.0f / 1323.0f);
    // Near the end the window shrinks to what is left.
    EXPECT_FLOAT_EQ(zeroCrossingRate(x.data(), 4990, 5000, 44100.0), 9.0f / 10.0f);
    // A single sample has no neighbour to differ from, so the rate is 0.
    EXPECT_EQ(zeroCrossingRate(x.data(), 4999, 5000, 44100.0), 0.0f);
    std::vector<float> flat(2000, 0.0f); // zero counts as positive
    EXPECT_EQ(zeroCrossingRate(flat.data(), 0, 2000, 44100.0), 0.0f);
}

namespace {

// Appends one chunk in the layout the walker reads: type, payload size, four more bytes, then the
// payload without padding. "abc" takes 12 + 3 = 15 bytes.
void appendChunk(QByteArray& out, std::uint32_t type, const QByteArray& payload)
{
    // Zeroed at the start because the last four bytes are not written afterwards.
    uchar header[12] = {};
    qToLittleEndian<std::uint32_t>(type, header);
    qToLittleEndian<std::uint32_t>(std::uint32_t(payload.size()), header + 4);
    out.append(reinterpret_cast<const char*>(header), 12);
    out.append(payload);
}

} // namespace

TEST(WindowUtilities, SplitChunksWalksHeadersAndRefusesASizePastTheEnd)
{
    QList<ByteChunk> chunks;
    // Empty input is a valid sequence of no chunks, not a failure.
    EXPECT_TRUE(splitChunks(QByteArray(), chunks));
    EXPECT_TRUE(chunks.isEmpty());

    QByteArray bytes;
    appendChunk(bytes, 5, "abc");
    // A chunk without payload in the middle shows that the walk still moves on by the header's 12
    // bytes.
    appendChunk(bytes, 628, QByteArray());
    appendChunk(bytes, 7, "hello");
    ASSERT_TRUE(splitChunks(bytes, chunks));
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].type, 5u);
    EXPECT_EQ(chunks[0].payload, QByteArrayView("abc"));
    EXPECT_EQ(chunks[1].size, 0u);
    EXPECT_EQ(chunks[2].payload, QByteArrayView("hello"));

    QByteArray cut = bytes;
    cut.append("12345", 5); // a header cut short
    // The list already held three chunks from the call before. It holds three again and not six,
    // so each call starts the list afresh.
    EXPECT_FALSE(splitChunks(cut, chunks));
    EXPECT_EQ(chunks.size(), 3); // found before the failure

    QByteArray past;
    appendChunk(past, 1, "xy");
    appendChunk(past, 2, "z");
    // The first chunk takes 12 + 2 = 14 bytes, so the second header begins at 14 and its size
    // field at 18.
    qToLittleEndian<std::uint32_t>(2, reinterpret_cast<uchar*>(past.data()) + 14 + 4); // claims 2, holds 1
    EXPECT_FALSE(splitChunks(past, chunks));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0].type, 1u);
}

TEST(WindowUtilities, SamplerChopsOnABeatGrid)
{
    SamplerState state;
    EXPECT_TRUE(samplerChops(state, 120.0, 48000.0, 96000).isEmpty());
    // Builds a zone from its key and frame range; an end of -1 stands for the end of the source.
    const auto zone = [](int key, std::int64_t start, std::int64_t end) {
        SamplerZone z;
        z.keyLow = key;
        z.start = start;
        z.end = end;
        return z;
    };
    // Ascending starts: positions from the first start. 120 bpm at 48 kHz: 24000 frames a beat.
    state.zones = { zone(37, 48000, 72000), zone(36, 24000, 48000), zone(38, 72000, -1) };
    auto chops = samplerChops(state, 120.0, 48000.0, 96000);
    ASSERT_EQ(chops.size(), 3);
    EXPECT_EQ(chops[0].key, 36);
    EXPECT_DOUBLE_EQ(chops[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(chops[1].startBeat, 1.0);
    EXPECT_DOUBLE_EQ(chops[2].startBeat, 2.0);
    // The open end becomes frame 96000, so (96000 - 72000) / 24000 = 1 beat.
    EXPECT_DOUBLE_EQ(chops[2].lengthBeats, 1.0); // to the end of the source
    // A tempo of 0 gives no beat length to divide by, so there are no chops.
    EXPECT_TRUE(samplerChops(state, 0.0, 48000.0, 96000).isEmpty());

    // Starts that fall as the keys rise: laid end to end from 0.
    state.zones = { zone(36, 72000, 96000), zone(37, 0, 48000), zone(38, 48000, 40000) };
    chops = samplerChops(state, 120.0, 48000.0, 96000);
    ASSERT_EQ(chops.size(), 3);
    // Key 36 starts at frame 72000 and key 37 at 0, so source positions cannot serve as a
    // timeline. Lengths of 1 and 2 beats put the starts at 0, 1 and 3.
    EXPECT_DOUBLE_EQ(chops[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ(chops[0].lengthBeats, 1.0);
    EXPECT_DOUBLE_EQ(chops[1].startBeat, 1.0);
    EXPECT_DOUBLE_EQ(chops[1].lengthBeats, 2.0);
    EXPECT_DOUBLE_EQ(chops[2].startBeat, 3.0);
    EXPECT_DOUBLE_EQ(chops[2].lengthBeats, 0.0); // an end before its start is empty
}

TEST(WindowUtilities, ControllerEventsFromCurves)
{
    ControllerLane cc;
    cc.controller = 11;
    // 0.5 * 127 = 63.5, which rounds up to 64. Values outside 0 to 1 are held at the ends.
    EXPECT_EQ(automationControllerValue(cc, 0.5), 64);
    EXPECT_EQ(automationControllerValue(cc, 2.0), 127);
    EXPECT_EQ(automationControllerValue(cc, -1.0), 0);
    ControllerLane bend;
    bend.pitchBend = true;
    bend.bendRange = 2.0;
    EXPECT_EQ(automationControllerValue(bend, 0.0), 8192);
    // The centre is 8192, so the way up has 8191 steps and the way down 8192.
    EXPECT_EQ(automationControllerValue(bend, 2.0), 16383);
    EXPECT_EQ(automationControllerValue(bend, -2.0), 0);
    EXPECT_EQ(automationControllerValue(bend, 1.0), 8192 + 4096); // lround(4095.5)
    bend.bendRange = 0.0;
    // A range of 0 cannot be divided by, so the bend stays at the centre.
    EXPECT_EQ(automationControllerValue(bend, 1.0), 8192);

    // A constant curve gives one event at 0.
    QList<ControllerEvent> events;
    // The curve is sampled at many steps, but all of them give 64 and repeats are dropped.
    automationToControllerEvents({ { 0.0f, 0.5f }, { 4.0f, 0.5f } }, 8.0, 0.25, cc, events);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].position, 0.0f);
    EXPECT_EQ(events[0].controller, 11);

    // A ramp: events only where the data changes, positions through the converter.
    events.clear();
    ControllerLane lane = cc;
    lane.startOffset = 1.0;
    lane.basePosition = 10.0;
    lane.convert = [](double x) { return x * 2.0 + 10.0; };
    automationToControllerEvents({ { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 1.5f, 1.0f } }, 2.0, 0.5, lane, events);
    ASSERT_EQ(events.size(), 3); // 0, 0.5 and 1.0; 1.5 repeats 127
    EXPECT_FLOAT_EQ(events[0].position, 2.0f); // (0 + 1) * 2 + 10 - 10
    EXPECT_FLOAT_EQ(events[1].position, 3.0f);
    // The event keeps the curve's own 0.5, not the rounded 64 / 127. Rounding only decides whether
    // the data changed.
    EXPECT_FLOAT_EQ(events[1].value, 0.5f);
    EXPECT_FLOAT_EQ(events[2].value, 1.0f);

    // A point between grid steps is visited; a pitch-bend range of 0 sends 8192 throughout.
    events.clear();
    // The grid has 0 and 0.5, so a walk by grid alone would put the jump to 127 too late.
    automationToControllerEvents({ { 0.0f, 0.0f }, { 0.3f, 1.0f } }, 1.0, 0.5, cc, events);
    ASSERT_EQ(events.size(), 2);
    EXPECT_FLOAT_EQ(events[1].position, 0.3f);
    events.clear();
    automationToControllerEvents({ { 0.0f, -1.0f }, { 1.0f, 1.0f } }, 2.0, 0.25, bend, events);
    EXPECT_EQ(events.size(), 1);
    events.clear();
    // A curve without points still sends one event, with value 0.
    automationToControllerEvents({}, 2.0, 0.5, cc, events);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value, 0.0f);
}

TEST(WindowUtilities, ChannelOrderKeepsTheListOrderAmongEqualKeys)
{
    const QList<std::uint32_t> keys { 5, 2, 5, 1 };
    QList<int> order { 0, 1, 2, 3 };
    // std::sort does not keep the order of equal elements, so the comparison itself must settle
    // ties by index. Keys 5, 2, 5, 1 give 3, 1, then 0 before 2.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return channelOrderLess(a, b, keys); });
    EXPECT_EQ(order, (QList<int> { 3, 1, 0, 2 }));
    // An element must not come before itself, or std::sort would have undefined behaviour.
    EXPECT_FALSE(channelOrderLess(2, 2, keys));
}

TEST(WindowUtilities, FillOnlyWhatHasAnArea)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // A width of 0 and a negative height are both skipped, so the corner pixel stays black.
    fillRectIfVisible(painter, QRect(0, 0, 0, 4), Qt::red);
    fillRectIfVisible(painter, QRect(0, 0, 4, -1), Qt::red);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    fillRectIfVisible(painter, QRect(1, 1, 1, 1), Qt::red);
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
}

TEST(WindowUtilities, PluginOutputTargetsGatherTheRoutedChannelsOfEveryInstance)
{
    const std::int32_t first[] = { 3, -1, 7 };
    const std::int32_t second[] = { 7, 12 };
    // Routes are registered under an instance id and looked up by it later. The ids are used for
    // this test alone within the file.
    engine::setPluginOutputRoutes(64001, first, 3);
    engine::setPluginOutputRoutes(64002, second, 2);
    QSet<int> occupied { 0 };
    // The set is added to, so the 0 already in it stays. The -1 route and ids without routes add
    // nothing, and channel 7, named twice, appears once.
    pluginOutputTargetsInto(occupied, { 0, -5, 64001, 64099, 64002 });
    EXPECT_EQ(occupied, (QSet<int>{ 0, 3, 7, 12 }));
    // Passing no routes removes the entry. The engine keeps them outside this test, so they have
    // to be taken out again.
    engine::setPluginOutputRoutes(64001, nullptr, 0);
    engine::setPluginOutputRoutes(64002, nullptr, 0);
    QSet<int> none;
    pluginOutputTargetsInto(none, { 64001, 64002 });
    EXPECT_TRUE(none.isEmpty());
}
