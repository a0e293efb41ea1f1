// The view's meter tick: advance the ballistics by the clock and hand the
// values to the strips in view (the master always).
#include "ui/mixer/MixerView.h"

#include "ui/mixer/MixerStrip.h"

#include <QScrollArea>

#include <algorithm>
#include <iterator>

// Returns the seconds since the previous call and restarts the clock, so its callers share one
// timeline and no stretch of time is counted twice.
double MixerView::meterClockStep()
{
    // Before the first start there is nothing to measure, so that step counts as one thirtieth of
    // a second.
    const double dt = m_meterClock.isValid() ? double(m_meterClock.nsecsElapsed()) / 1e9 : 1.0 / 30.0;
    m_meterClock.start();
    return dt;
}

void MixerView::onMeterTick()
{
    meterState.advance(meterClockStep());
    pushStripMeters();
}

void MixerView::feedMeters(const float* left, const float* right, int count, float masterLeft, float masterRight)
{
    // The state advances even while the view is hidden; only the push to the strips is skipped.
    meterState.advanceWith(meterClockStep(), left, right, count, masterLeft, masterRight);
    if (m_shown)
        pushStripMeters();
}

void MixerView::clearClipLatches(int track)
{
    if (track == kAllClips) {
        meterState.masterClip = 0;
        std::fill(std::begin(meterState.clip), std::end(meterState.clip), 0);
        masterClipLatch = 0;
        std::fill(std::begin(channelClipLatch), std::end(channelClipLatch), 0);
        return;
    }
    meterState.clearClip(track);
    // A negative track stands for the master here; 128 or above touches no latch in this view.
    if (track < 0)
        masterClipLatch = 0;
    else if (track < 128)
        channelClipLatch[track] = 0;
}

void MixerView::pushStripMeters()
{
    // Stays invalid when part of the scroll area is absent, and then no strip is skipped.
    QRect visible;
    if (stripScroll && stripScroll->widget() && stripScroll->viewport() && stripHost)
        visible = QRect(stripHost->mapFromGlobal(stripScroll->viewport()->mapToGlobal(QPoint(0, 0))),
                        stripScroll->viewport()->size());
    for (MixerStrip* w : m_stripWidgets) {
        if (!w)
            continue;
        const MixerStripState* record = w->stripRecord();
        if (record && record->isMaster) {
            w->onMeterTick(meterState.masterPeakL, meterState.masterPeakR, meterState.masterHoldL,
                              meterState.masterHoldR, meterState.masterClip != 0);
            continue;
        }
        // The rectangle is in stripHost coordinates, so only direct children of stripHost can be
        // compared with it.
        if (visible.isValid() && w->parentWidget() == stripHost && !w->geometry().intersects(visible))
            continue; // keeps its last values
        // An id outside the channel range reads no array and shows silence.
        const int i = w->trackId();
        if (i >= 0 && i < MixerMeterState::kChannels)
            w->onMeterTick(meterState.peakL[i], meterState.peakR[i], meterState.holdL[i], meterState.holdR[i],
                              meterState.clip[i] != 0);
        else
            w->onMeterTick(0.0f, 0.0f, 0.0f, 0.0f, false);
    }
}

void MixerView::advanceMetersWhenHidden()
{
    if (m_shown)
        return;
    meterState.advance(meterClockStep());
}
