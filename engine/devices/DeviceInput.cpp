/*
 * Chooses the input signal of each audio block, meters it, passes it to the input tap and mixes it
 * into monitored tracks. rtBeginDeviceInput has to run first in a block: it picks the device
 * buffer or generated test signal, and latches the track modes and channel count that the two
 * mixing functions read. rtMonitorDirect then serves tracks latched to mode 1, adding to the
 * direct and master buffers, while rtMonitorThroughChannels serves mode 2 through the channel
 * input buffers. Other threads steer this through atomics; gains, latches and tone phases belong
 * to the audio thread.
 */
#include "engine/devices/DeviceInput.h"

#include "engine/devices/DeviceStreamState.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/transport/TransportState.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {
namespace {

// Interleaved samples, not frames: with 64 channels the buffer holds 262144 / 64 = 4096 frames.
constexpr int kTestInputSamples = 262144;
constexpr int kPeakChannels = 64;
// Gain change per frame. A full fade takes 256 frames, about 5.3 ms at 48 kHz.
constexpr float kFadeStep = 1.0f / 256.0f;

struct InputState {
    std::atomic<int> forced { 0 };
    std::atomic<int> virtualChannels { 0 };
    std::atomic<int> toneMask { 0 };
    std::atomic<float> toneAmplitude { 0.0f };
    std::atomic<bool> harmonic { false };
    // Set by setTestToneHarmonic and consumed by the audio thread, which alone writes
    // harmonicCounter.
    std::atomic<bool> phaseReset { false };
    double phase = 0.0;               // audio thread
    std::uint64_t harmonicCounter = 0; // audio thread
    std::atomic<float> peak[kPeakChannels] {};

    std::atomic<InputTapFunction> tap { nullptr };
    std::atomic<void*> tapContext { nullptr };
    std::atomic<bool> tapStarted { false };
    bool tapAwaitingPlay = false;
    std::uint64_t tapStartClock = 0;
    std::atomic<double> tapStartSeconds { 0.0 };

    std::atomic<std::uint8_t> monitorMode[kMaxChannels] {};
    std::atomic<std::uint8_t> monitorInput[kMaxChannels] {};
    float monitorGain[kMaxChannels] {};          // audio thread
    // The mode that the current gain belongs to. It follows monitorMode only at zero gain, so a
    // track finishes fading out of one path before it enters the other.
    std::uint8_t monitorLatched[kMaxChannels] {}; // audio thread
    float monitorLevel = 1.0f;
    int usedChannels = 0;                         // audio thread, of the current block
};

InputState& in()
{
    static InputState s;
    return s;
}

float g_testInput[kTestInputSamples];

void raisePeak(std::atomic<float>& slot, float v)
{
    float cur = slot.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends once v is stored or a higher peak is already
    // there. A concurrent takeInputPeak may reset the slot in between.
    while (v > cur && !slot.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
}

// Left and right input channel of a monitoring selector.
void selectPair(int selector, int channels, int& left, int& right)
{
    // Bit 0 selects mono and the remaining bits give the first channel: 6 is the pair 3 and 4, 7
    // is channel 3 on both sides.
    const int first = selector >> 1;
    const int width = (selector & 1) ? 1 : 2;
    // A selection beyond the available channels falls back to the first pair, or to channel 0 on
    // both sides for a mono input. Selector 5 needs channel 2, so with two channels it yields 0
    // and 1.
    if (channels < 2 || channels < first + width) {
        left = 0;
        right = channels >= 2 ? 1 : 0;
        return;
    }
    left = first;
    right = width == 2 ? first + 1 : first;
}

// Fills n frames of m interleaved channels in g_testInput. The caller has to make sure that n * m
// fits the buffer.
void generateTestInput(InputState& s, std::uint32_t n, int m, double rate)
{
    const int mask = s.toneMask.load(std::memory_order_relaxed);
    const float amp = s.toneAmplitude.load(std::memory_order_relaxed);
    if (s.harmonic.load(std::memory_order_relaxed)) {
        if (s.phaseReset.exchange(false, std::memory_order_relaxed))
            s.harmonicCounter = 0;
        const int sounding = std::min(m, 64);
        for (std::uint32_t j = 0; j < n; ++j) {
            float* frame = g_testInput + static_cast<std::size_t>(j) * m;
            for (int c = 0; c < m; ++c) {
                float v = 0.0f;
                // Channels from 31 upwards share the top bit of the mask.
                const int bit = c < 31 ? c : 31;
                if (c < sounding && (mask >> bit) & 1) {
                    // Channel c sounds at 220 * (c + 1) Hz, so channel 0 gives 220 Hz and channel
                    // 1 gives 440 Hz. Keeping only the fraction of a cycle holds the sine argument
                    // small however far the counter has run.
                    const double x = static_cast<double>(s.harmonicCounter + j) * 220.0 * (c + 1) / rate;
                    v = amp * static_cast<float>(std::sin(2.0 * M_PI * (x - std::floor(x))));
                }
                frame[c] = v;
            }
        }
        s.harmonicCounter += n;
        return;
    }
    const double step = 2.0 * M_PI * 440.0 / rate;
    for (std::uint32_t j = 0; j < n; ++j) {
        const float v = amp * static_cast<float>(std::sin(s.phase));
        float* frame = g_testInput + static_cast<std::size_t>(j) * m;
        // The plain tone is the same 440 Hz sine on each selected channel; channels from 31
        // upwards stay silent here.
        for (int c = 0; c < m; ++c)
            frame[c] = (c < 31 && ((mask >> c) & 1)) ? v : 0.0f;
        s.phase += step;
    }
    if (s.phase > 2.0 * M_PI)
        s.phase = std::fmod(s.phase, 2.0 * M_PI);
}

} // namespace

void setForcedInputChannels(int channels) { in().forced.store(std::clamp(channels, 0, 64)); }
int forcedInputChannels() { return in().forced.load(std::memory_order_relaxed); }
void setVirtualInputChannels(int channels) { in().virtualChannels.store(std::clamp(channels, 0, 64)); }
int virtualInputChannels() { return in().virtualChannels.load(std::memory_order_relaxed); }

void setTestTone(int mask, float amplitude)
{
    in().toneAmplitude.store(amplitude);
    in().toneMask.store(mask);
}

void setTestToneHarmonic(bool harmonic)
{
    // Requested on each call, even when the mode stays the same, so the harmonic signal starts
    // again from frame 0.
    in().phaseReset.store(true);
    in().harmonic.store(harmonic);
}

float takeInputPeak(int channel)
{
    if (channel < 0 || channel >= kPeakChannels)
        return 0.0f;
    // Reading resets the slot, so the result is the peak since the previous call; two readers
    // would take peaks from each other.
    return in().peak[channel].exchange(0.0f);
}

void setInputTap(InputTapFunction function, void* context)
{
    InputState& s = in();
    s.tap.store(nullptr, std::memory_order_release);
    s.tapStarted.store(false);
    s.tapAwaitingPlay = false;
    s.tapContext.store(context, std::memory_order_relaxed);
    // The release store publishes the context written above to a callback that loads this function
    // with acquire. A null function leaves the tap removed.
    s.tap.store(function, std::memory_order_release);
}

bool inputTapStartSeconds(double* seconds)
{
    // Pairs with the release store in rtBeginDeviceInput, so a true flag means the start time has
    // been written. That time is corrected later if the transport was stopped when the tap began.
    if (!in().tapStarted.load(std::memory_order_acquire))
        return false;
    if (seconds)
        *seconds = in().tapStartSeconds.load();
    return true;
}

void setTrackInputSelector(int track, int selector)
{
    if (track < 0 || track >= kMaxChannels)
        return;
    // Out-of-range values are not clamped to the nearest one but become 0, the stereo pair 0 and
    // 1.
    in().monitorInput[track].store(selector >= 256 || selector < 0 ? 0 : static_cast<std::uint8_t>(selector));
}

void setTrackMonitorMode(int track, int mode)
{
    if (track < 0 || track >= kMaxChannels)
        return;
    // Modes are 0 (off), 1 (direct) and 2 (through the channel); anything else turns monitoring
    // off.
    in().monitorMode[track].store(mode >= 3 || mode < 0 ? 0 : static_cast<std::uint8_t>(mode));
}

int trackInputSelector(int track)
{
    if (track < 0 || track >= kMaxChannels)
        return 0;
    return in().monitorInput[track].load();
}

int trackMonitorMode(int track)
{
    if (track < 0 || track >= kMaxChannels)
        return 0;
    return in().monitorMode[track].load();
}

DeviceInputBlock rtBeginDeviceInput(const void* deviceInput, std::uint32_t n, double rate, int usedChannels)
{
    InputState& s = in();
    DeviceInputBlock block;
    const int forced = s.forced.load(std::memory_order_relaxed);
    const int virt = s.virtualChannels.load(std::memory_order_relaxed);
    const int deviceChannels = audiodev::detail::state().inputChannels.load(std::memory_order_relaxed);
    const int mask = s.toneMask.load(std::memory_order_relaxed);
    // A forced count wins and works without a device input. A virtual count only replaces the
    // count of a device that has inputs: device 2 and virtual 8 give 8, device 0 and virtual 8
    // give 0.
    int m = forced > 0 ? forced : (virt > 0 && deviceChannels > 0 ? virt : deviceChannels);
    const float* input = nullptr;
    if (forced > 0)
        input = g_testInput;
    else if (deviceInput && m >= 1)
        input = static_cast<const float*>(deviceInput);

    // A nonzero tone mask alone also replaces the device's signal. With a forced or virtual count
    // and mask 0 the generated input is silence.
    if (mask != 0 || forced > 0 || virt > 0) {
        if (input && (m < 1 || static_cast<std::uint64_t>(n) * m > kTestInputSamples)) {
            // The block does not fit the test buffer. With a virtual count the device buffer may
            // hold fewer than m channels, so reading it with that stride could run past its end;
            // the block then has no input. With only a tone mask the device signal passes
            // unchanged.
            if (forced > 0 || virt > 0)
                input = nullptr;
        } else if (input) {
            generateTestInput(s, n, m, rate > 0.0 ? rate : 44100.0);
            input = g_testInput;
        }
    }
    s.usedChannels = std::clamp(usedChannels, 0, kMaxChannels);

    if (input) {
        block.data = input;
        block.channels = m;
        const int peaks = std::min(m, kPeakChannels);
        for (int c = 0; c < peaks; ++c) {
            float p = 0.0f;
            for (std::uint32_t j = 0; j < n; ++j)
                p = std::max(p, std::fabs(input[static_cast<std::size_t>(j) * m + c]));
            raisePeak(s.peak[c], p);
        }
        if (InputTapFunction tap = s.tap.load(std::memory_order_acquire)) {
            TransportState& t = transportState();
            const double r = rate > 0.0 ? rate : 44100.0;
            if (!s.tapStarted.load(std::memory_order_relaxed)) {
                s.tapStartSeconds.store(static_cast<double>(t.songFrame.load()) / r);
                s.tapStartClock = t.engineClock.load();
                // Song time stands still while stopped, so the position noted here is provisional
                // until playback begins.
                s.tapAwaitingPlay = !t.playing.load();
                s.tapStarted.store(true, std::memory_order_release);
            } else if (s.tapAwaitingPlay && t.playing.load()) {
                // Frames that passed before playback are subtracted from the song position: song
                // frame 48000 and 24000 elapsed frames at 48 kHz give 0.5 s. The subtraction is
                // done in double because recording begun before song start gives a negative time.
                const std::uint64_t elapsed = t.engineClock.load() - s.tapStartClock;
                const std::uint64_t song = t.songFrame.load();
                s.tapStartSeconds.store((static_cast<double>(song) - static_cast<double>(elapsed)) / r);
                s.tapAwaitingPlay = false;
            }
            tap(s.tapContext.load(std::memory_order_relaxed), input, n, m);
        }
    }

    // Monitoring latch.
    bool active = false;
    ChannelActivity& activity = channelActivity();
    for (int ch = 0; ch < s.usedChannels; ++ch) {
        const std::uint8_t mode = s.monitorMode[ch].load(std::memory_order_relaxed);
        // A switch from mode 1 to 2 keeps the latch at 1 until the direct path has faded to zero;
        // a later block then latches 2 and fades in.
        if (s.monitorGain[ch] <= 0.0f)
            s.monitorLatched[ch] = mode;
        // A track with gain left stays active to finish its fade; one at zero gain needs a nonzero
        // mode and input data.
        const bool makesActive = s.monitorGain[ch] > 0.0f
            || (s.monitorLatched[ch] != 0 && s.monitorLatched[ch] == mode && block.data);
        if (!makesActive)
            continue;
        active = true;
        if (s.monitorLatched[ch] == 2) {
            // rtMonitorThroughChannels skips channels without this mark, so it has to be set
            // before the mixing starts.
            activity.hasInput[ch] = 1;
            activity.anyHasInput = true;
        }
    }
    block.monitoring = active;
    return block;
}

// Mixes n frames starting at frame done of the block; the output buffers are indexed from 0. It
// may run several times per block, each call continuing the gains of the last.
void rtMonitorDirect(const DeviceInputBlock& block, std::uint32_t done, std::uint32_t n, float* directLeft,
                     float* directRight, float* masterLeft, float* masterRight)
{
    if (!block.monitoring || !block.data)
        return;
    InputState& s = in();
    struct Record {
        float start;
        float step;
        int selector;
    };
    Record records[kMaxChannels];
    int count = 0;
    for (int ch = 0; ch < s.usedChannels; ++ch) {
        if (s.monitorLatched[ch] != 1)
            continue;
        const std::uint8_t mode = s.monitorMode[ch].load(std::memory_order_relaxed);
        // The fade-out is complete and the mode has moved on, so nothing is left to mix.
        if (s.monitorGain[ch] <= 0.0f && mode != 1)
            continue;
        const float step = mode == 1 ? kFadeStep : -kFadeStep;
        records[count++] = { s.monitorGain[ch], step, s.monitorInput[ch].load(std::memory_order_relaxed) };
        // The stored gain jumps to its value at the end of this slice, while the record keeps the
        // start value from which the loop below rebuilds the ramp.
        s.monitorGain[ch] = std::clamp(s.monitorGain[ch] + static_cast<float>(n) * step, 0.0f, 1.0f);
    }
    const float level = s.monitorLevel;
    bool handled[256] = {};
    for (int r = 0; r < count; ++r) {
        const int selector = records[r].selector;
        // Tracks with the same selector are mixed once at the highest of their gains, so
        // monitoring one input on two tracks does not double its level.
        if (handled[selector])
            continue;
        handled[selector] = true;
        int left = 0;
        int right = 0;
        selectPair(selector, block.channels, left, right);
        for (std::uint32_t k = 0; k < n; ++k) {
            float g = 0.0f;
            // Using k + 1 makes the last frame equal the stored gain: from 0, a 64-frame slice
            // ends at 64 / 256 = 0.25, where the next one continues.
            for (int q = r; q < count; ++q)
                if (records[q].selector == selector)
                    g = std::max(g, std::clamp(records[q].start + static_cast<float>(k + 1) * records[q].step, 0.0f, 1.0f));
            if (g <= 0.0f)
                continue;
            const float* frame = block.data + static_cast<std::size_t>(done + k) * block.channels;
            const float l = frame[left] * g * level;
            const float rr = frame[right] * g * level;
            directLeft[k] += l;
            directRight[k] += rr;
            masterLeft[k] += l;
            masterRight[k] += rr;
        }
    }
}

// Adds the input to each track's own channel buffers. Unlike the direct path, tracks sharing an
// input each get their own copy.
void rtMonitorThroughChannels(const DeviceInputBlock& block, std::uint32_t done, std::uint32_t n)
{
    if (!block.monitoring || !block.data)
        return;
    InputState& s = in();
    const ChannelActivity& activity = channelActivity();
    const float level = s.monitorLevel;
    for (int ch = 0; ch < s.usedChannels; ++ch) {
        if (s.monitorLatched[ch] != 2 || !activity.hasInput[ch])
            continue;
        const std::uint8_t mode = s.monitorMode[ch].load(std::memory_order_relaxed);
        if (s.monitorGain[ch] <= 0.0f && mode != 2)
            continue;
        // Any mode other than 2 fades the track out, even if the new mode is direct monitoring.
        const float target = mode == 2 ? 1.0f : 0.0f;
        int left = 0;
        int right = 0;
        selectPair(s.monitorInput[ch].load(std::memory_order_relaxed), block.channels, left, right);
        float gain = s.monitorGain[ch];
        float* outLeft = channelInputLeft(ch);
        float* outRight = channelInputRight(ch);
        for (std::uint32_t k = 0; k < n; ++k) {
            // The ramp stops exactly at the target, so a fade ends in a gain of exactly 0, which
            // rtBeginDeviceInput needs to latch a new mode.
            if (gain < target)
                gain = std::min(target, gain + kFadeStep);
            else if (gain > target)
                gain = std::max(target, gain - kFadeStep);
            const float* frame = block.data + static_cast<std::size_t>(done + k) * block.channels;
            outLeft[k] += frame[left] * gain * level;
            outRight[k] += frame[right] * gain * level;
        }
        s.monitorGain[ch] = std::clamp(gain, 0.0f, 1.0f);
    }
}

} // namespace engine
