/*
 * Plays slot samples through a fixed pool of voices. Control code converts audio to float and
 * posts it as a swap command, leaving the slot itself untouched; the start functions then claim a
 * voice that points at a slot, and the renderer advances every active voice by one output frame
 * per call. Voices end by running out, by a release ramp, by a transport fade or by an outright
 * cut. The pool and its sounding flag are plain data without a lock, so starting, releasing and
 * rendering must not overlap; only the counters are atomic.
 */
#include "engine/sources/SampleVoices.h"

#include "engine/callback/AudioCallback.h"
#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/CommandRing.h"
#include "engine/tuning/Tuning.h"
#include "model/AudioFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace engine {
namespace {

// Zero is a meaningful state in several fields: releaseFrames 0 means not releasing, lengthLeft 0
// means no length limit, chokeGroup 0 means no group, and channel -1 means the direct pair.
struct SampleVoice {
    SampleSlot* slot = nullptr;
    std::uint8_t active = 0;
    // Pitched voices loop over the sample until released or stopped; the others end when the
    // position passes the last sample.
    std::uint8_t pitched = 0;
    std::uint8_t transportBound = 0;
    std::uint8_t note = 0;
    float gain = 0.0f;
    double position = 0.0;
    double ratio = 1.0;
    std::uint64_t startClock = 0;
    std::int32_t channel = -1;
    float level = 1.0f;
    std::uint64_t lengthLeft = 0;
    std::uint32_t releaseDone = 0;
    std::uint32_t releaseFrames = 0;
    std::int32_t chokeGroup = 0;
    std::uint32_t fadeInDone = 0;
    std::uint32_t fadeInFrames = 0;
    std::uint8_t noteVoice = 0;
};

SampleVoice g_voices[kSampleVoices];
bool g_maybeSounding = false; // false once a frame found no active voice, until one starts
// In order: voices cut by slot, voices released by note, voices stolen from a full pool, and
// transport-bound voices ended once the transport gain reached zero.
std::atomic<std::uint64_t> g_counters[4] {};

constexpr float kRelease[15] = { 1.0f, 0.953f, 0.9065f, 0.8605f, 0.8125f, 0.7625f, 0.7f, 0.6105f,
                                 0.499f, 0.3805f, 0.268f, 0.1695f, 0.092f, 0.041f, 0.0115f };

double engineRate()
{
    const int r = sampleRate();
    return r > 0 ? r : 44100.0;
}

// The minimum of one frame matters because a release length of 0 would read as not releasing. At
// 44100 Hz, 0.003 s gives 132 frames.
std::uint32_t framesFor(double seconds)
{
    return static_cast<std::uint32_t>(std::max<long>(1, std::lround(engineRate() * seconds)));
}

// Takes the first idle voice, or else the one with the smallest start clock, the lower index
// winning a tie. A stolen voice still holds its old state, so callers overwrite it with a fresh
// SampleVoice before filling it in.
SampleVoice& chooseVoice()
{
    for (SampleVoice& v : g_voices)
        if (!v.active)
            return v;
    SampleVoice* oldest = &g_voices[0];
    for (SampleVoice& v : g_voices)
        if (v.startClock < oldest->startClock)
            oldest = &v;
    g_counters[2].fetch_add(1, std::memory_order_relaxed);
    return *oldest;
}

void endVoice(SampleVoice& v)
{
    v.active = 0;
    v.slot = nullptr;
}

void startRelease(SampleVoice& v, std::uint32_t frames)
{
    v.releaseFrames = std::max<std::uint32_t>(frames, 1);
    v.releaseDone = 0;
}

bool validSamples(const std::vector<std::int16_t>& s, int channels)
{
    return channels >= 1 && !s.empty() && s.size() % static_cast<std::size_t>(channels) == 0;
}

} // namespace

// Maps progress onto 14.5 table steps and interpolates between neighbours. With frames = 145, done
// = 25 gives m = 2.5, halfway between 0.9065 and 0.8605, so 0.8835.
float sampleReleaseEnvelope(std::uint32_t done, std::uint32_t frames)
{
    if (frames == 0)
        return 1.0f;
    const double m = static_cast<double>(done) * 14.5 / frames;
    if (m >= 14.5)
        return 0.0f;
    // The last half step runs straight from 0.0115 to zero; it has its own branch because
    // interpolating here would read past the end of the table. With m = 14.2 the result is 0.0069.
    if (m >= 14.0)
        return static_cast<float>(0.0115 * (14.5 - m) / 0.5);
    const auto i = static_cast<int>(m);
    const auto f = static_cast<float>(m - i);
    return kRelease[i] + (kRelease[i + 1] - kRelease[i]) * f;
}

void postSlotSample(SampleSlot* target, const std::vector<float>& left, int rate, int rootKey,
                    const std::vector<float>& right)
{
    auto* payload = new SampleSwapPayload;
    payload->left = left;
    payload->right = right;
    payload->sampleRate = rate;
    payload->rootKey = rootKey;
    payload->target = target;
    TransportCommand c;
    c.kind = static_cast<std::uint8_t>(TransportCommandKind::SwapSample);
    c.payload = payload;
    // The lock keeps control threads from posting at the same time. The buffers are copied before
    // it is taken, which keeps the locked section short.
    std::lock_guard<std::mutex> lock(controlMutex());
    postTransportCommand(c);
}

// Keeps the first two channels and ignores further ones. Mono input leaves the right buffer empty,
// which makes the renderer play the left one on both sides.
bool uploadSlotSample(int slot, const AudioFile& audio, int channels, int rate)
{
    if (slot < 0 || slot > 127 || rate < 1 || !validSamples(audio.samples, channels))
        return false;
    const std::size_t frames = audio.samples.size() / static_cast<std::size_t>(channels);
    std::vector<float> left(frames), right;
    if (channels >= 2)
        right.resize(frames);
    const float k = 1.0f / 32767.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = audio.samples[i * channels] * k;
        if (channels >= 2)
            right[i] = audio.samples[i * channels + 1] * k;
    }
    if (audio.gain != 1.0f) {
        for (float& s : left)
            s *= audio.gain;
        for (float& s : right)
            s *= audio.gain;
    }
    postSlotSample(&sampleSlot(slot), left, rate, 60, right);
    return true;
}

// Averages all channels to mono, unlike uploadSlotSample, and returns false without posting
// anything when the sample count is not a multiple of the channel count.
bool setKeyboardSample(const AudioFile& audio, int channels, int rate, int rootKey)
{
    if (rate <= 0 || !validSamples(audio.samples, channels))
        return false;
    const std::size_t frames = audio.samples.size() / static_cast<std::size_t>(channels);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += audio.samples[i * channels + c] * (1.0f / 32767.0f);
        mono[i] = sum / channels;
        if (audio.gain != 1.0f)
            mono[i] *= audio.gain;
    }
    postSlotSample(&sampleSlot(kKeyboardSampleSlot), mono, rate, std::clamp(rootKey, 0, 127), {});
    return true;
}

bool setKeyboardSampleFloat(const float* samples, std::size_t count, int channels, int rate, int rootKey)
{
    if (channels <= 0 || rate <= 0 || !samples || count == 0 || count % static_cast<std::size_t>(channels) != 0)
        return false;
    const std::size_t frames = count / static_cast<std::size_t>(channels);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        mono[i] = channels == 1 ? samples[i] : sum / channels;
    }
    postSlotSample(&sampleSlot(kKeyboardSampleSlot), mono, rate, std::clamp(rootKey, 0, 127), {});
    return true;
}

void startPitchedVoice(std::uint8_t pitch, std::uint8_t velocity, std::uint64_t startClock, double offsetSeconds,
                       bool sequenced, int channel, SampleSlot* slot)
{
    SampleSlot* s = slot ? slot : &sampleSlot(kKeyboardSampleSlot);
    if (s->left.empty())
        return;
    SampleVoice& v = chooseVoice();
    v = SampleVoice {};
    v.slot = s;
    v.active = 1;
    g_maybeSounding = true;
    v.pitched = 1;
    v.noteVoice = 1;
    v.note = pitch;
    v.gain = std::clamp(velocity / 127.0f, 0.0f, 1.0f);
    v.transportBound = sequenced ? 1 : 0;
    v.startClock = startClock;
    v.channel = channel >= 0 && channel <= 127 ? channel : -1;
    v.level = 1.0f;
    const double rate = engineRate();
    // Tuning, the distance from the root key and the sample rate quotient multiply into sample
    // frames per output frame. With no tuning offset, pitch 72 on root 60 from a 22050 Hz sample
    // at 44100 Hz gives 2 x 0.5 = 1.
    v.ratio = std::pow(2.0, globalTuningCents() / 1200.0) * std::pow(2.0, (pitch - s->rootKey) / 12.0)
        * (static_cast<double>(s->sampleRate) / rate);
    double position = 0.0;
    if (offsetSeconds > 0.0) {
        // The offset is output time, so it is scaled by the ratio to reach a sample position, then
        // wrapped as the loop would have done: 0.5 s at 44100 Hz with ratio 2 is 44100, which in a
        // 30000 frame sample becomes 14100.
        position = rate * offsetSeconds * v.ratio;
        const auto length = static_cast<double>(s->left.size());
        if (length > 0.0 && position >= length)
            position = std::fmod(position, length);
        position = std::max(position, 0.0);
    }
    v.position = position;
    // Starting in mid-sample would jump from silence to an arbitrary level and click, so only then
    // is a short fade applied.
    v.fadeInFrames = position > 0.0 ? framesFor(0.003) : 0;
}

void startSampleHit(SampleSlot* slot, std::uint8_t pitch, int velocity, std::uint64_t clock, bool sequenced,
                    int channel, float gain, float rate, std::uint64_t lengthFrames, int chokeGroup)
{
    if (!slot)
        return;
    // Choking runs before the new voice is claimed, so a hit never releases itself. Voices already
    // releasing are left alone, as restarting their ramp would bring them back to full level.
    if (chokeGroup != 0)
        for (SampleVoice& v : g_voices)
            if (v.active && v.chokeGroup == chokeGroup && v.releaseFrames == 0)
                startRelease(v, framesFor(0.0145));
    SampleVoice& v = chooseVoice();
    v = SampleVoice {};
    v.slot = slot;
    v.active = 1;
    g_maybeSounding = true;
    v.transportBound = sequenced ? 1 : 0;
    v.note = pitch;
    v.gain = std::clamp(velocity / 127.0f, 0.0f, 1.0f);
    // The pitch does not enter the ratio here; it is stored only so that releaseSampleVoices can
    // find the hit.
    v.ratio = static_cast<double>(slot->sampleRate) / engineRate() * std::clamp(static_cast<double>(rate), 1.0 / 64.0, 64.0);
    v.startClock = clock;
    v.channel = channel;
    v.level = std::max(0.0f, gain);
    v.lengthLeft = lengthFrames;
    v.chokeGroup = chokeGroup;
}

void releaseSampleVoices(std::uint8_t pitch, const SampleSlot* slot, int channel)
{
    const SampleSlot* keyboard = &sampleSlot(kKeyboardSampleSlot);
    for (SampleVoice& v : g_voices) {
        if (!v.active || v.note != pitch || v.releaseFrames != 0)
            continue;
        // With a slot, only note voices of that slot and channel match. Without one, the pitch
        // alone selects every hit voice, plus note voices playing the keyboard slot.
        const bool match = slot ? (v.slot == slot && v.noteVoice && v.channel == channel)
                                : (!v.noteVoice || v.slot == keyboard);
        if (!match)
            continue;
        startRelease(v, framesFor(0.003));
        g_counters[1].fetch_add(1, std::memory_order_relaxed);
    }
}

// Ends the voices at once with no ramp, so none of them still refers to the slot on return.
std::uint64_t cutSampleVoicesOf(const SampleSlot* slot)
{
    std::uint64_t n = 0;
    for (SampleVoice& v : g_voices)
        if (v.active && v.slot == slot) {
            endVoice(v);
            ++n;
        }
    if (n)
        g_counters[0].fetch_add(n, std::memory_order_relaxed);
    return n;
}

void renderSampleVoices(float& sumLeft, float& sumRight, float* const* channelLefts, float* const* channelRights,
                        int channelCount, int k, float transportGain, bool playing, bool ringOut)
{
    if (!g_maybeSounding)
        return;
    const double bend = globalBendRatio();
    bool sounding = false;
    for (SampleVoice& v : g_voices) {
        if (!v.active || !v.slot)
            continue;
        sounding = true;
        float transport = 1.0f;
        // Transport-bound voices follow the transport gain down while stopped and end at zero.
        // With ringOut set, unpitched ones are exempt and play on at full level.
        if (v.transportBound && !(playing || (ringOut && !v.pitched))) {
            transport = transportGain;
            if (transport <= 0.0f) {
                endVoice(v);
                g_counters[3].fetch_add(1, std::memory_order_relaxed);
                continue;
            }
        }
        const std::vector<float>& left = v.slot->left;
        if (left.empty()) {
            endVoice(v);
            continue;
        }
        float envelope = 1.0f;
        if (v.releaseFrames != 0) {
            if (v.releaseDone >= v.releaseFrames) {
                endVoice(v);
                continue;
            }
            envelope = sampleReleaseEnvelope(v.releaseDone, v.releaseFrames);
            ++v.releaseDone;
        } else if (v.lengthLeft > 0) {
            // The frame that uses up the length still plays at full level; the ramp starts with
            // the next one.
            if (--v.lengthLeft == 0)
                startRelease(v, framesFor(0.0145));
        }
        const auto n = static_cast<double>(left.size());
        if (!v.pitched && v.position >= n) {
            endVoice(v);
            continue;
        }
        // The length is read afresh on each frame, so the position is wrapped here before indexing
        // as well as after the advance. The loop handles ratios larger than the whole sample.
        if (v.pitched)
            while (v.position >= n)
                v.position -= n;
        if (v.position < 0.0)
            v.position = 0.0;
        const auto i = static_cast<std::size_t>(v.position);
        const std::size_t j = std::min(i + 1, left.size() - 1);
        const auto f = static_cast<float>(v.position - static_cast<double>(i));
        float fadeIn = 1.0f;
        if (v.fadeInDone < v.fadeInFrames) {
            ++v.fadeInDone;
            // Dividing by one more than the length keeps the ramp off both 0 and 1: with 132
            // frames it runs from 1/133 to 132/133.
            fadeIn = static_cast<float>(v.fadeInDone) / static_cast<float>(v.fadeInFrames + 1);
        }
        const float g = v.level * v.gain * transport * envelope * fadeIn;
        const float l = (1.0f - f) * left[i] + f * left[j];
        const std::vector<float>& rightSamples = v.slot->right;
        // A right buffer of a different length cannot share the left one's indices, so the left
        // signal is used instead.
        const float r = rightSamples.size() == left.size() ? (1.0f - f) * rightSamples[i] + f * rightSamples[j] : l;
        if (v.channel >= 0 && v.channel < channelCount && channelLefts && channelRights && channelLefts[v.channel]
            && channelRights[v.channel]) {
            channelLefts[v.channel][k] += g * l;
            channelRights[v.channel][k] += g * r;
        } else {
            sumLeft += g * l;
            sumRight += g * r;
        }
        v.position += v.ratio * (v.noteVoice ? bend : 1.0);
        if (v.pitched)
            while (v.position >= n)
                v.position -= n;
    }
    // A voice that ended during this frame still counts, so the flag drops one frame later, after
    // a pass that finds none active.
    g_maybeSounding = sounding;
}

void sampleVoiceCounters(std::uint64_t out[4])
{
    if (!out)
        return;
    for (int i = 0; i < 4; ++i)
        out[i] = g_counters[i].load(std::memory_order_relaxed);
}

int activeSampleVoices()
{
    int n = 0;
    for (const SampleVoice& v : g_voices)
        n += v.active ? 1 : 0;
    return n;
}

} // namespace engine
