// The frame's meter feed: track headers show their mixer channel, the output
// cell the master, from the peaks the engine reports (a fake source here).
#include "HeaderTestSupport.h"

#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/StripMeters.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

struct FakePeaks {
    float left[128] = {}, right[128] = {};
    float masterLeft = 0, masterRight = 0;
    int reads = 0;
    void install(MainWindow& w)
    {
        w.readMeterPeaks = [this](float* l, float* r, float* ml, float* mr) {
            ++reads;
            std::copy(left, left + 128, l);
            std::copy(right, right + 128, r);
            *ml = masterLeft;
            *mr = masterRight;
        };
    }
};

float dB(double d) { return float(std::pow(10.0, d / 20.0)); }

struct MeterWindow : ::testing::Test {
    MainWindow w;
    FakePeaks peaks;
    std::int64_t now = 1000;
    void SetUp() override
    {
        // Frames are driven by hand; the periodic update would read the peaks too.
        w.uiTickTimer->stop();
        w.resize(1700, 900);
        w.show();
        peaks.install(w);
        while (w.trackHeaders.size() < 3)
            w.addTrackHeaderRow(int(w.trackHeaders.size()), QStringLiteral("Track"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(w.mixerViewWidget);
        ASSERT_TRUE(w.statusCluster && w.statusCluster->outputCell);
        w.statusCluster->outputCell->clock = [this] { return now; };
    }
    TrackHeaderWidget& header(int i) { return *w.trackHeaders[i]; }
    void frame()
    {
        now += 200;
        w.refreshTrackMeters();
        w.refreshOutputMeter(false);
    }
};

} // namespace

TEST_F(MeterWindow, HeadersShowTheirChannelsAsTheEngineReportsThem)
{
    if (!w.trackHeaderList->isVisible())
        GTEST_SKIP() << "the track list is not shown in this window";
    peaks.left[0] = dB(-6);
    peaks.right[0] = dB(-12);
    peaks.left[1] = peaks.right[1] = dB(-70);   // under the meter's floor
    peaks.left[2] = dB(0.5);                    // over full scale: the latch lights
    frame();
    EXPECT_GT(peaks.reads, 0);
    EXPECT_GT(header(0).meterLit[0], header(0).meterLit[1]);
    EXPECT_GT(header(0).meterLit[1], 0);
    EXPECT_EQ(header(1).meterLit[0], 0);
    EXPECT_EQ(header(1).meterLit[1], 0);
    EXPECT_TRUE(header(2).meterClip);
    EXPECT_FALSE(header(0).meterClip);

    // Unchanged levels repaint nothing; the latch stays when the level drops.
    const int repaints = header(0).meterRepaints;
    peaks.left[2] = 0;
    frame();
    EXPECT_EQ(header(0).meterRepaints, repaints);
    EXPECT_TRUE(header(2).meterClip);
    // A click on the lit meter clears it.
    QTest::mouseClick(&header(2), Qt::LeftButton, {}, header(2).meterRect().center());
    frame();
    EXPECT_FALSE(header(2).meterClip);

    // A header out of view forgets its meter and repaints once it is back.
    header(0).hide();
    frame();
    EXPECT_TRUE(header(0).meterStale);
    header(0).show();
    frame();
    EXPECT_FALSE(header(0).meterStale);
    EXPECT_EQ(header(0).meterRepaints, repaints + 1);
    QImage shot(header(0).size(), QImage::Format_ARGB32);
    header(0).render(&shot);
    shot.save(artefact(QStringLiteral("trackheader-meter.png")));
}

TEST_F(MeterWindow, TheOutputCellShowsTheMasterPeakAndLatch)
{
    w.statusCluster->mode = 1;   // the well look shows the output cell
    w.statusCluster->applyStatusBadges();
    StatusOutputCell& cell = *w.statusCluster->outputCell;
    if (w.statusCluster->isHidden() || cell.isHidden())
        GTEST_SKIP() << "the output cell is hidden in this look";
    struct Case {
        float level;
        const char* text;
        bool latch;
    };
    // No signal keeps the text empty, which the cell draws as "-inf".
    for (const Case c : { Case { dB(-200), "", false }, Case { 1.0f, "0.0", false }, Case { dB(0.1), "+0.1", true } }) {
        SCOPED_TRACE(c.text);
        peaks.masterLeft = c.level;
        peaks.masterRight = c.level / 2;
        frame();
        EXPECT_EQ(cell.peakText, QString::fromLatin1(c.text));
        EXPECT_EQ(cell.clipped, c.latch);
    }
    // The latch outlives the peak; one click clears it.
    peaks.masterLeft = peaks.masterRight = dB(-20);
    frame();
    EXPECT_TRUE(cell.clipped);
    QTest::mouseClick(&cell, Qt::LeftButton);
    frame();
    EXPECT_FALSE(cell.clipped);
    EXPECT_EQ(w.mixerViewWidget->masterClipLatch, 0);
}

TEST_F(MeterWindow, StartingPlaybackClearsTheLatchesOnce)
{
    peaks.left[5] = dB(1);
    peaks.masterLeft = dB(1);
    frame();
    EXPECT_EQ(w.mixerViewWidget->channelClipLatch[5], 1);
    EXPECT_EQ(w.mixerViewWidget->masterClipLatch, 1);
    w.playing = true;
    frame();   // still over full scale in this frame: cleared, then lit again by the next
    peaks.left[5] = peaks.masterLeft = 0;
    w.playing = false;
    frame();
    w.playing = true;
    frame();
    EXPECT_EQ(w.mixerViewWidget->channelClipLatch[5], 0);
    EXPECT_EQ(w.mixerViewWidget->masterClipLatch, 0);
    // A clip during playback stays.
    peaks.left[5] = dB(1);
    frame();
    peaks.left[5] = 0;
    frame();
    EXPECT_EQ(w.mixerViewWidget->channelClipLatch[5], 1);
}

TEST_F(MeterWindow, TheShownMixerStripsRunOnTheSamePeaksAsTheHeaders)
{
    w.toggleMixerState(); // docked
    QCoreApplication::processEvents();
    MixerView& mixer = *w.mixerViewWidget;
    if (!mixer.isVisible())
        GTEST_SKIP() << "the mixer is not shown in this window";
    MixerStrip* strip0 = nullptr;
    MixerStrip* master = nullptr;
    for (MixerStrip* s : mixer.stripWidgets()) {
        if (!s || !s->stripRecord())
            continue;
        if (s->stripRecord()->isMaster)
            master = s;
        else if (s->trackId() == 0)
            strip0 = s;
    }
    ASSERT_TRUE(strip0 && master && strip0->meterWidget && master->meterWidget);

    peaks.left[0] = dB(-6);
    peaks.right[0] = dB(-12);
    peaks.masterLeft = dB(1);
    frame();
    EXPECT_EQ(peaks.reads, 1); // one read serves the headers and the strips
    const float* f = strip0->meterWidget->fractions; // left, right, left hold, right hold
    EXPECT_GT(f[0], f[1]);
    EXPECT_GT(f[1], 0.0f);
    EXPECT_GT(master->meterWidget->fractions[0], f[0]);
    EXPECT_EQ(mixer.meterState.masterClip, 1);
    const float lit = f[0];

    // Silence: the strip's peak falls but its hold stays for a while.
    peaks.left[0] = peaks.right[0] = peaks.masterLeft = 0;
    QThread::msleep(150); // the ballistics run on the clock
    frame();
    EXPECT_LT(f[0], lit);
    EXPECT_FLOAT_EQ(f[2], lit);

    // Starting playback clears the mixer's latches with the headers'.
    w.playing = true;
    frame();
    EXPECT_EQ(mixer.meterState.masterClip, 0);
    EXPECT_EQ(w.mixerViewWidget->masterClipLatch, 0);
}

TEST_F(MeterWindow, TheAnimatedDemonstrationReplacesTheEnginesLevels)
{
    w.meterDemoState = 2;
    frame();
    EXPECT_EQ(peaks.reads, 0);
    for (int i = 0; i < 128; ++i) {
        EXPECT_GE(w.meterLevels.left[i], dB(-36.01)) << i;
        EXPECT_LE(w.meterLevels.left[i], dB(-2.99)) << i;
    }
}

TEST_F(MeterWindow, MonitoredTracksShowTheirInputsUnlessPlayingWithoutATake)
{
    if (!w.trackHeaderList->isVisible())
        GTEST_SKIP() << "the track list is not shown in this window";
    float inputs[4] = { dB(-6), dB(-30), dB(-50), 0 };
    int channels = 2;
    w.readInputPeaks = [&](float* peaks, int capacity) {
        std::copy(inputs, inputs + std::min(channels, capacity), peaks);
        return channels;
    };
    w.trackMonitoring[1].mode = 2;
    peaks.left[1] = peaks.right[1] = dB(-40);   // what the mixer channel shows
    struct Case {
        int choice, channels;
        bool playing, recording;
        float left, right;   // what header 1 shows
    };
    for (const Case c : { Case { 1001, 2, false, false, inputs[0], inputs[1] },   // stereo pair 0/1
                          Case { 2, 2, false, false, inputs[1], inputs[1] },      // mono channel 1
                          Case { 1001, 1, false, false, inputs[0], inputs[0] },   // does not fit: channel 0 mono
                          Case { 1003, 2, false, false, inputs[0], inputs[1] },   // beyond the device: channel 0 stereo
                          Case { 1001, 2, true, true, inputs[0], inputs[1] },     // recording a take
                          Case { 1001, 2, true, false, dB(-40), dB(-40) } }) { // playing: the mixer channel
        SCOPED_TRACE(testing::Message() << c.choice << " on " << c.channels << (c.playing ? " playing" : ""));
        w.setTrackInput(1, c.choice, false);
        channels = c.channels;
        w.playing = c.playing;
        w.recordingAudio = c.recording;
        header(1).dropMeterPicture();
        frame();
        TrackHeaderWidget probe;
        probe.resize(header(1).size());
        probe.innerMargin = header(1).innerMargin;
        probe.setMeter(c.left, c.right, c.left, c.right, false);
        EXPECT_EQ(header(1).meterLit[0], probe.meterLit[0]);
        EXPECT_EQ(header(1).meterLit[1], probe.meterLit[1]);
    }
    // Unmonitored tracks keep their mixer channel.
    EXPECT_EQ(header(2).meterLit[0], 0);
    w.playing = w.recordingAudio = false;
}
