// Meters on the periodic update: the track headers show their mixer channel,
// the header's output cell the master; the engine's peaks are taken once a frame.
// The meter header comes before any Qt header (a member named like a Qt macro).
#include "engine/meters/Meters.h"

#include "ui/mainwindow/MainWindow.h"
#include "engine/devices/AudioDevices.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/tracks/DemoMeters.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/tracks/InputChoices.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QElapsedTimer>

namespace {

// Both side arrays must have room for MeterLevels::kChannels values.
void takeEnginePeaks(float* left, float* right, float* masterLeft, float* masterRight)
{
    engine::takeChannelSidePeaks(left, right, MeterLevels::kChannels);
    engine::takeMasterPeaks(masterLeft, masterRight);
}

} // namespace

void MainWindow::fillDemoMeters()
{
    if (!mixerViewWidget)
        return;
    // The clock is static so the demo keeps moving from one call to the next; starting it anew
    // each time would freeze the picture. The elapsed nanoseconds are passed as seconds:
    // 1,500,000,000 becomes 1.5.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    demoMeterLevels(clock.nsecsElapsed() / 1e9, meterLevels.left.data(), meterLevels.right.data());
    meterLevels.holdLeft.fill(0.0f);
    meterLevels.holdRight.fill(0.0f);
}

// State 0 shows live peaks and state 2 the demo; other states leave the stored levels as they are.
// The mixer is fed before the header list is examined, so its meters run on while the headers are
// hidden.
void MainWindow::refreshTrackMeters()
{
    if (!mixerViewWidget || !trackHeaderList)
        return;
    MeterLevels& m = meterLevels;
    if (meterDemoState == 0) {
        // The arrays start at zero, so without a peak reader or a running device the meters fall
        // to silence instead of keeping old values.
        float left[MeterLevels::kChannels] = {}, right[MeterLevels::kChannels] = {};
        float masterLeft = 0, masterRight = 0;
        if (readMeterPeaks)
            readMeterPeaks(left, right, &masterLeft, &masterRight);
        else if (startsDevices && !deviceless)
            takeEnginePeaks(left, right, &masterLeft, &masterRight);
        for (int i = 0; i < MeterLevels::kChannels; ++i) {
            m.left[i] = m.holdLeft[i] = left[i];
            m.right[i] = m.holdRight[i] = right[i];
            // The test is strict: a peak of exactly 1.0 is still within range, while 1.2 on either
            // side sets the latch. Quieter updates don't clear it.
            if (left[i] > 1.0f || right[i] > 1.0f)
                mixerViewWidget->channelClipLatch[i] = 1;
        }
        m.masterLeft = m.masterHoldLeft = masterLeft;
        m.masterRight = m.masterHoldRight = masterRight;
        if (masterLeft > 1.0f || masterRight > 1.0f)
            mixerViewWidget->masterClipLatch = 1;
        // The peaks are taken once: the mixer's ballistics and strips run on the same values.
        mixerViewWidget->feedMeters(left, right, MeterLevels::kChannels, masterLeft, masterRight);
    } else if (meterDemoState == 2) {
        fillDemoMeters();
    }

    // Starting playback clears every latch once; later clips stay lit.
    const bool nowPlaying = playing || (startsDevices && !deviceless && engine::isProcessing() && engine::isPlaying());
    // Acts on the change from stopped to playing. Without metersSawPlaying the latches would be
    // cleared on every update during playback and a clip would hardly be seen.
    if (nowPlaying && !metersSawPlaying)
        mixerViewWidget->clearClipLatches(MixerView::kAllClips);
    metersSawPlaying = nowPlaying;

    if (!trackHeaderList->isVisible())
        return;
    const int viewHeight = trackHeaderList->viewport()->height();
    // Monitored tracks show the device inputs they listen to, unless playback runs without a take.
    float inputs[64] = {};
    int inputCount = 0;
    const bool inputOpen = readInputPeaks || (startsDevices && !deviceless && audiodev::hasAudioInput());
    if (inputOpen && !trackMonitoring.isEmpty()) {
        if (readInputPeaks)
            inputCount = readInputPeaks(inputs, 64);
        else
            fillHeldInputLevels(inputs, 64, &inputCount); // the input watch's held levels
        // The count may come from a supplied reader, so it is brought into the array's range
        // before it serves as a limit below.
        inputCount = std::clamp(inputCount, 0, 64);
    }
    auto showsInput = [&](int t) {
        // The index is tested before trackHeaders[t] is read, so this order has to stay. Mode 1
        // doesn't qualify: such a track keeps showing its mixer channel.
        return inputOpen && trackMonitoring.value(t).mode == 2 && t >= 0 && t < trackHeaders.size() && trackHeaders[t]
            && trackHeaders[t]->laneKind == 0 && (!nowPlaying || recordingAudio);
    };
    for (int i = 0; i < trackHeaders.size(); ++i) {
        TrackHeaderWidget* header = trackHeaders[i];
        if (!header)
            continue;
        const QRect g = header->geometry();
        // Headers hidden or scrolled out above or below the viewport give up their cached
        // pictures, so a long track list doesn't hold images nobody sees.
        if (header->isHidden() || g.top() >= viewHeight || g.y() + g.height() <= 0) {
            header->dropMeterPicture();
            header->releaseCachedPicture();
            continue;
        }
        const int t = header->trackIndex;
        if (showsInput(t)) {
            // The automatic route is passed along for tracks without a choice of their own. The
            // member needs this-> because the local array has the same name.
            const InputChannels in = decodeInputChoice(trackInputChoice(t), inputCount,
                                                       recinput::routeToChoice(this->inputs.autoRoute));
            int l = 0, r = 0;
            inputChannelPair(in, l, r);
            // A channel beyond the ones delivered reads as silence instead of running past the
            // filled part. The input has no separate hold value, so the level is passed for both.
            const float L = l < inputCount ? inputs[l] : 0.0f;
            const float R = r < inputCount ? inputs[r] : 0.0f;
            header->setMeter(L, R, L, R, clippedInputs.contains(t));
        } else if (i < MeterLevels::kChannels)
            header->setMeter(m.left[i], m.right[i], m.holdLeft[i], m.holdRight[i],
                             mixerViewWidget->channelClipLatch[i] != 0);
        else
            header->setMeter(0, 0, 0, 0, false);
    }
}

// Takes no peaks itself but shows the master values refreshTrackMeters stored, so it should run
// after that method to show the current frame.
void MainWindow::refreshOutputMeter(bool)
{
    if (!statusCluster || !mixerViewWidget || statusCluster->isHidden())
        return;
    StatusOutputCell* cell = statusCluster->outputCell;
    if (!cell || cell->isHidden())
        return;
    const MeterLevels& m = meterLevels;
    cell->setLevels(m.masterLeft, m.masterRight, m.masterHoldLeft, m.masterHoldRight,
                    mixerViewWidget->masterClipLatch != 0);
}
