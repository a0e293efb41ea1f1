// MainWindow: the input watch, once a UI tick while a track is armed or an
// input dialog is open: held input levels, the auto route, the input chips,
// the clip and wrong-input advice, and learning which inputs carry the
// program's own sound. Works on fixed arrays; text is built only when an
// advice is due.
#include "engine/devices/AudioDevices.h"
#include "engine/transport/TransportControl.h"

#include "ui/mainwindow/MainWindow.h"

#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <algorithm>
#include <cmath>

using recinput::Route;

namespace {

constexpr float kClipPeak = 0.999f;
constexpr float kSoundFloor = 0.00316228f;  // -50 dBFS
constexpr float kSecondFraction = 0.0316228f; // -30 dB of the loudest
constexpr float kOutputSilent = 0.0001f;
constexpr float kOutputSounding = 0.003f;
constexpr float kOwnSoundSeconds = 1.5f;
// Caps the time credited to one poll. After a long stall the held levels fall by at most 10 dB,
// and the silence count gains at most a quarter of a second.
constexpr double kLargestStep = 0.25;

// Passes a level above the fixed floor, or one within 30 dB of the loudest: beside 0.05, a level
// of 0.0016 is enough. loudest must be above 0, or silence would pass as well; detectAutoRoute
// returns early to ensure this.
bool sounds(float level, float loudest) { return level >= kSoundFloor || level >= loudest * kSecondFraction; }

} // namespace

// One poll reads the peaks, learns own-sound inputs, reports clipping, updates the held levels,
// then settles the auto route, chips and wrong-input advice. The later steps read the held levels,
// so the order matters.
void MainWindow::pollInputWarnings()
{
    if (armedTracks.isEmpty() && inputs.watchers == 0) {
        if (!inputs.simulated && !readInputPeaks)
            audiodev::takeInputPeaks(nullptr, 0);
        return;
    }
    double seconds = 0.0;
    const qint64 now = inputs.clock ? inputs.clock() : (inputs.pollClock.isValid() ? inputs.pollClock.elapsed() : 0);
    if (!inputs.clock && !inputs.pollClock.isValid())
        inputs.pollClock.start();
    // The first poll has no predecessor and counts as 0 seconds, so nothing decays or accumulates
    // on it.
    if (inputs.lastPollMs >= 0)
        seconds = std::clamp((now - inputs.lastPollMs) / 1000.0, 0.0, kLargestStep);
    inputs.lastPollMs = now;

    const int n = std::min(inputChannelsNow(), TrackInputState::kChannels);
    float peaks[TrackInputState::kChannels] = {};
    if (inputs.simulated)
        std::copy(inputs.simulatedPeaks.begin(), inputs.simulatedPeaks.end(), peaks);
    else if (readInputPeaks)
        readInputPeaks(peaks, TrackInputState::kChannels);
    else
        audiodev::takeInputPeaks(peaks, TrackInputState::kChannels);

    // Runs before the mask is read because it may add to learnedMask.
    detectOwnSoundInputs(peaks, n, float(seconds));
    const std::uint64_t mask = inputsLoopbackMask();
    auto isLoop = [mask](int c) { return (mask >> c) & 1u; };
    auto routeOf = [&](int track) {
        // A stored capture route wins over the current choice. This reverses routeCode: 5 is
        // channel 2 mono, 4 the pair from 2.
        if (inputs.captureRoutes.contains(track)) {
            const int code = inputs.captureRoutes.value(track);
            return Route { code / 2, code % 2 == 1 ? 1 : 2 };
        }
        return resolveInputRoute(trackInputChoice(track), inputs.autoRoute, n);
    };

    // Clipping, once per track until it is disarmed or its clip indicator is cleared.
    for (int track : std::as_const(armedTracks)) {
        if (clippedInputs.contains(track))
            continue;
        const Route r = routeOf(track);
        for (int c = r.first; c >= 0 && c < r.first + r.count && c < n; ++c) {
            // NaN fails every comparison, so it is tested separately and counts as clipping.
            if (!(peaks[c] >= kClipPeak || std::isnan(peaks[c])))
                continue;
            clippedInputs.insert(track);
            const QString name = inputTrackName(track);
            if (isLoop(c))
                flashStatus(QStringLiteral("%1 clipped. Input %2 carries Morvellan's own sound: turn down what plays "
                                           "into it, or the master")
                                .arg(name)
                                .arg(c + 1));
            else
                flashStatus(QStringLiteral("%1 clipped. Turn Input %2's gain down on your interface").arg(name).arg(c + 1));
            break;
        }
    }

    // Levels fall by 40 dB per second: over 0.05 s that is 2 dB, a factor of about 0.79.
    const float k = float(std::pow(10.0, -40.0 * seconds / 20.0));
    for (int c = 0; c < n; ++c) {
        // A higher peak is taken at once. The order of arguments matters: std::max returns its
        // first one when the second is NaN, so a bad sample cannot stick in the held level.
        const float held = std::max(k * inputs.allLevels[c], peaks[c]);
        inputs.allLevels[c] = held;
        // Loopback inputs are held at 0 here, which keeps them out of the auto route and the
        // wrong-input advice.
        inputs.realLevels[c] = isLoop(c) ? 0.0f : std::max(k * inputs.realLevels[c], peaks[c]);
    }

    for (int track : std::as_const(armedTracks))
        refreshTrackListenButton(track);

    if (!inputs.simulated && (!audiodev::hasAudioInput() || inputChannelsNow() < 2)) {
        for (int track : std::as_const(armedTracks))
            if (track < trackHeaders.size() && trackHeaders[track]) {
                trackHeaders[track]->setInputLabel(QString());
                // 0 never equals a real key, since those have bit 63 set, so the label is built
                // again when a usable device returns.
                inputs.chipKeys[track] = 0;
            }
        return;
    }
    int realCount = 0;
    for (int c = 0; c < n; ++c)
        realCount += isLoop(c) ? 0 : 1;

    const Route before = inputs.autoRoute;
    detectAutoRoute(n);
    const bool autoChanged = !(before == inputs.autoRoute);

    for (int track : std::as_const(armedTracks)) {
        if (autoChanged)
            pushTrackInputRoute(track);
        TrackHeaderWidget* header = track < trackHeaders.size() ? trackHeaders[track].data() : nullptr;
        if (!header)
            continue;
        if (header->laneKind != 0 || header->folder) {
            header->setInputLabel(QString());
            inputs.chipKeys[track] = 0;
        } else {
            // The label is built only when what it is made of changed.
            const int code = trackInputChoice(track);
            // Packs code, auto route, channel count and real count into separate bit ranges.
            // Adding 1 turns an empty route's -1 into 0. Code 0 with the pair on 0 and two real
            // channels gives 0x120202 plus bit 63.
            const std::uint64_t key = (std::uint64_t(std::uint32_t(code)) << 32)
                | (std::uint64_t(inputs.autoRoute.first + 1) << 20) | (std::uint64_t(inputs.autoRoute.count) << 16)
                | (std::uint64_t(n) << 8) | std::uint64_t(realCount) | (std::uint64_t(1) << 63);
            if (inputs.chipKeys[track] != key) {
                inputs.chipKeys[track] = key;
                header->setInputLabel(inputChipLabel(code, inputs.autoRoute, n, realCount));
            }
        }
        checkWrongInput(track, n, realCount);
    }
}

// Holds on to the current route while it still sounds, so a louder input elsewhere does not pull
// it away. A silent route is replaced by the loudest input, and a mono route widens when its
// partner starts to sound.
void MainWindow::detectAutoRoute(int n)
{
    const float* real = inputs.realLevels.data();
    int u = -1;
    const float loudest = loudestChannel(real, n, &u);
    if (u < 0 || loudest < kSoundFloor)
        return;
    Route candidate { u, 1 };
    // u ^ 1 is the other half of the even-odd pair: for channel 5 it is 4, and u & ~1 gives the
    // pair's start, 4.
    if (const int p = u ^ 1; p < n && sounds(real[p], loudest))
        candidate = { u & ~1, 2 };
    Route& route = inputs.autoRoute;
    if (!route.valid()) {
        route = candidate;
        return;
    }
    bool stillSounds = false;
    for (int c = route.first; c < route.first + route.count && c < n; ++c)
        stillSounds = stillSounds || sounds(real[c], loudest);
    if (!stillSounds) {
        route = candidate;
        return;
    }
    if (route.count == 1)
        if (const int p = route.first ^ 1; p < n && sounds(real[p], loudest))
            route = { route.first & ~1, 2 };
}

// Advises once per track, when its chosen input is silent while an input no other armed track has
// chosen carries sound. Auto tracks are skipped because they follow the sound.
void MainWindow::checkWrongInput(int track, int n, int realCount)
{
    const int code = trackInputChoice(track);
    const Route own = recinput::choiceToInput(code);
    if (code == 0 || !recinput::routeFits(own, n) || inputs.wrongInputTold.contains(track))
        return;
    std::uint64_t others = 0;
    for (int other : std::as_const(armedTracks)) {
        if (other == track)
            continue;
        // Tracks on Auto decode to no route and so claim no channels.
        const Route r = recinput::choiceToInput(trackInputChoice(other));
        if (!recinput::routeFits(r, n))
            continue;
        for (int c = r.first; c < r.first + r.count; ++c)
            others |= std::uint64_t(1) << c;
    }
    bool ownHasSound = false;
    int candidate = -1;
    for (int c = 0; c < n; ++c) {
        const float level = inputs.realLevels[c];
        if (level < kSoundFloor)
            continue;
        if (c >= own.first && c < own.first + own.count)
            ownHasSound = true;
        else if (!((others >> c) & 1u) && (candidate < 0 || level > inputs.realLevels[candidate]))
            candidate = c;
    }
    if (ownHasSound || candidate < 0)
        return;
    inputs.wrongInputTold.insert(track);
    flashStatus(QStringLiteral("%1 is set to %2, but the sound is on Input %3")
                    .arg(inputTrackName(track), routingChoiceLabel(own, realCount))
                    .arg(candidate + 1));
}

// An input counts as carrying the program's own sound after two observations: exact digital
// silence while the program is quiet, and signal while it plays. Either alone could be chance,
// such as an unused input or a musician playing along.
void MainWindow::detectOwnSoundInputs(const float* peaks, int count, float seconds)
{
    if (inputs.simulated || !mixerViewWidget)
        return;
    const std::uint64_t mask = inputsLoopbackMask();
    const MixerMeterState& meters = mixerViewWidget->meterState;
    const float out = std::max(meters.masterPeakL, meters.masterPeakR);
    const bool quiet = out < kOutputSilent && !engine::isPlaying();
    std::uint64_t found = 0;
    for (int c = 0; c < std::min(count, TrackInputState::kChannels); ++c) {
        if ((mask >> c) & 1u)
            continue;
        // One non-zero peak during quiet restarts the count; while output sounds, the count is
        // kept, so the two observations may come in either order.
        if (quiet)
            inputs.silentSeconds[c] = peaks[c] == 0.0f ? inputs.silentSeconds[c] + seconds : 0.0f;
        if (out > kOutputSounding && peaks[c] >= kSoundFloor)
            inputs.heardWhileSounding[c] = true;
        if (inputs.silentSeconds[c] >= kOwnSoundSeconds && inputs.heardWhileSounding[c])
            found |= std::uint64_t(1) << c;
    }
    if (!found)
        return;
    inputs.learnedMask |= found;
    QStringList numbers;
    for (int c = 0; c < 64; ++c)
        if ((found >> c) & 1u)
            numbers << QString::number(c + 1);
    const bool one = numbers.size() == 1;
    flashStatus(QStringLiteral("Input%1 %2 carr%3 Morvellan's own sound, so %4 not heard or picked by Auto")
                    .arg(one ? QString() : QStringLiteral("s"), numbers.join(QStringLiteral(", ")),
                         one ? QStringLiteral("ies") : QStringLiteral("y"),
                         one ? QStringLiteral("it is") : QStringLiteral("they are")));
    // values() gives a separate list, so the loop does not depend on armedTracks staying unchanged
    // while monitoring is applied again.
    for (int track : armedTracks.values())
        applyMonitoring(track);
}
