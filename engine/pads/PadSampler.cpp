#include "engine/pads/PadSampler.h"

#include "engine/transport/TransportState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace engine {
namespace {

constexpr int kCommandCells = 256;
constexpr int kTimedCells = 1024;
constexpr int kHitLogSize = 256;
constexpr float kFastFadeFrames = 144.0f;
constexpr std::uint64_t kRetireRenders = 64;

struct PadState {
    std::atomic<PadSample*> sample { nullptr };
    std::atomic<std::int32_t> generation { 0 };
    std::atomic<float> gain { 1.0f };
    std::atomic<float> pan { 0.0f };
    std::atomic<float> pitch { 0.0f };
    std::atomic<float> attackMs { 0.0f };
    std::atomic<float> releaseMs { 8.0f };
    std::atomic<float> velocitySensitivity { 1.0f };
    std::atomic<float> start { 0.0f };
    std::atomic<std::int32_t> chokeGroup { 0 };
    std::atomic<std::int32_t> note { 36 };
    std::atomic<std::int32_t> gateMode { 0 };
    std::atomic<std::int32_t> muted { 0 };
    std::atomic<std::int32_t> reversed { 0 };
    std::atomic<std::int32_t> outputChannel { -1 };
    std::atomic<float> meterLevel { 0.0f };
    std::atomic<float> playPosition { -1.0f };
};

struct PadVoice {
    const PadSample* sample = nullptr;
    double position = 0.0;
    double step = 1.0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float level = 0.0f;
    float increment = 0.0f;
    std::uint8_t stage = 0; // 1 attack, 2 sustain, 3 release, 4 fast fade
    std::int32_t pad = 0;
    std::uint32_t generation = 0;
    std::uint64_t startOrder = 0;
    std::uint8_t reversed = 0;
    std::uint8_t active = 0;
    float releaseIncrement = -1.0f;
};

struct PadCommand {
    std::atomic<std::uint64_t> sequence { 0 };
    std::int32_t pad = 0;
    std::int32_t velocity = 0;
    std::uint64_t frame = 0;
    std::int32_t timedGeneration = 0;
    std::uint8_t noteOff = 0;
};

struct CommandData {
    std::int32_t pad = 0;
    std::int32_t velocity = 0;
    std::uint64_t frame = 0;
    std::int32_t timedGeneration = 0;
    std::uint8_t noteOff = 0;
};

template <int N>
struct PadRing {
    alignas(64) std::atomic<std::uint64_t> enqueuePos { 0 };
    alignas(64) std::atomic<std::uint64_t> dequeuePos { 0 };
    PadCommand cells[N];

    PadRing()
    {
        for (int i = 0; i < N; ++i)
            cells[i].sequence.store(static_cast<std::uint64_t>(i), std::memory_order_relaxed);
    }

    bool push(const CommandData& d)
    {
        std::uint64_t p = enqueuePos.load(std::memory_order_relaxed);
        for (;;) {
            PadCommand& cell = cells[p % N];
            const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::int64_t>(seq - p);
            if (diff == 0) {
                if (enqueuePos.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                    cell.pad = d.pad;
                    cell.velocity = d.velocity;
                    cell.frame = d.frame;
                    cell.timedGeneration = d.timedGeneration;
                    cell.noteOff = d.noteOff;
                    cell.sequence.store(p + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false; // full
            } else {
                p = enqueuePos.load(std::memory_order_relaxed);
            }
        }
    }

    /** The head cell when ready (single consumer). */
    PadCommand* head()
    {
        const std::uint64_t q = dequeuePos.load(std::memory_order_relaxed);
        PadCommand& cell = cells[q % N];
        if (cell.sequence.load(std::memory_order_acquire) != q + 1)
            return nullptr;
        return &cell;
    }

    void popHead()
    {
        const std::uint64_t q = dequeuePos.load(std::memory_order_relaxed);
        cells[q % N].sequence.store(q + N, std::memory_order_release);
        dequeuePos.store(q + 1, std::memory_order_relaxed);
    }

    bool pop(CommandData& out)
    {
        PadCommand* cell = head();
        if (!cell)
            return false;
        out.pad = cell->pad;
        out.velocity = cell->velocity;
        out.frame = cell->frame;
        out.timedGeneration = cell->timedGeneration;
        out.noteOff = cell->noteOff;
        popHead();
        return true;
    }
};

struct Retired {
    PadSample* sample;
    std::uint64_t stamp;
};

struct PadModule {
    PadState pads[kPadCount];
    PadVoice voices[kPadVoices];
    PadRing<kCommandCells> commands;
    PadRing<kTimedCells> timed;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<std::int32_t> timedGeneration { 0 };
    std::atomic<std::uint64_t> renderCount { 0 };
    std::uint64_t voiceStartCounter = 0;
    std::atomic<bool> streamRunning { false };
    std::mutex mutex;
    std::vector<Retired> retired;
    struct Hit {
        std::int32_t pad;
        std::int32_t velocity;
    };
    Hit hits[kHitLogSize] = {};
    std::atomic<int> hitWrite { 0 };
    std::atomic<int> hitRead { 0 };

    PadModule()
    {
        for (int i = 0; i < kPadCount; ++i)
            pads[i].note.store(36 + i);
        retired.reserve(64);
    }
};

// Built at load time: the audio thread must never be the first to touch it.
PadModule g_padModule;

PadModule& pm() { return g_padModule; }

std::atomic<std::int64_t> g_liveSamples { 0 };

PadSample* newSample()
{
    g_liveSamples.fetch_add(1);
    return new PadSample;
}

void deleteSample(PadSample* s)
{
    if (!s)
        return;
    g_liveSamples.fetch_sub(1);
    delete s;
}

bool validPad(int pad) { return pad >= 0 && pad < kPadCount; }

// The audio side may be reading voices or samples: a device stream runs, or an
// offline render drives the callback on its own thread.
bool audioSideRunning()
{
    const auto& t = transportState();
    return pm().streamRunning.load(std::memory_order_acquire) || t.streamRunning.load(std::memory_order_acquire)
        || t.offlineRendering.load(std::memory_order_acquire);
}

void fastFade(PadVoice& v)
{
    v.stage = 4;
    v.increment = -v.level / kFastFadeFrames;
    if (v.increment == 0.0f)
        v.increment = -1.0f / kFastFadeFrames;
}

void freeVoice(PadVoice& v)
{
    v.active = 0;
    v.sample = nullptr;
    v.stage = 0;
    v.level = 0.0f;
    v.increment = 0.0f;
}

void startVoiceAt(int pad, int velocity)
{
    PadModule& m = pm();
    if (!validPad(pad))
        return;
    PadState& p = m.pads[pad];
    if (p.muted.load(std::memory_order_relaxed))
        return;
    // Generation first: a loader swaps the sample, then bumps the generation, so
    // a voice never holds a replaced sample under the new generation.
    const auto generation = static_cast<std::uint32_t>(p.generation.load(std::memory_order_acquire));
    const PadSample* sample = p.sample.load(std::memory_order_acquire);
    if (!sample || sample->frames == 0)
        return;

    const std::int32_t group = p.chokeGroup.load(std::memory_order_relaxed);
    if (group > 0) {
        for (PadVoice& v : m.voices)
            if (v.active && m.pads[v.pad].chokeGroup.load(std::memory_order_relaxed) == group)
                fastFade(v);
    }

    PadVoice* voice = nullptr;
    for (PadVoice& v : m.voices)
        if (!v.active) {
            voice = &v;
            break;
        }
    if (!voice) {
        voice = &m.voices[0];
        for (PadVoice& v : m.voices)
            if (v.startOrder < voice->startOrder)
                voice = &v;
    }

    double rate = m.sampleRate.load(std::memory_order_relaxed);
    if (rate <= 0.0)
        rate = 48000.0;
    PadVoice& v = *voice;
    v = PadVoice {};
    v.sample = sample;
    v.step = std::pow(2.0, p.pitch.load(std::memory_order_relaxed) / 12.0) * sample->sampleRate / rate;
    const bool rev = p.reversed.load(std::memory_order_relaxed) != 0;
    const double frames = static_cast<double>(sample->frames);
    double s = std::min(std::max(static_cast<double>(p.start.load(std::memory_order_relaxed)), 0.0), 0.999) * frames;
    if (rev)
        s = frames - 1.0 - s;
    v.position = std::clamp(s, 0.0, frames - 1.0);

    const float vel = std::clamp(velocity / 127.0f, 0.0f, 1.0f);
    const float sens = std::clamp(p.velocitySensitivity.load(std::memory_order_relaxed), 0.0f, 1.0f);
    const float gain = (vel * vel * sens + (1.0f - sens)) * std::max(p.gain.load(std::memory_order_relaxed), 0.0f);
    const double theta = (std::clamp(static_cast<double>(p.pan.load(std::memory_order_relaxed)), -1.0, 1.0) + 1.0) * M_PI / 4.0;
    v.gainLeft = static_cast<float>(std::cos(theta) * gain);
    v.gainRight = static_cast<float>(std::sin(theta) * gain);

    const double attack = std::max(static_cast<double>(p.attackMs.load(std::memory_order_relaxed)), 0.0) * rate / 1000.0;
    if (attack >= 1.0) {
        v.stage = 1;
        v.level = 0.0f;
        v.increment = static_cast<float>(1.0 / attack);
    } else {
        v.stage = 2;
        v.level = 1.0f;
        v.increment = 0.0f;
    }
    const double release = std::max(static_cast<double>(p.releaseMs.load(std::memory_order_relaxed)), 0.0) * rate / 1000.0;
    v.releaseIncrement = static_cast<float>(-1.0 / std::max(release, 1.0));
    v.pad = pad;
    v.generation = generation;
    v.reversed = rev ? 1 : 0;
    v.startOrder = ++m.voiceStartCounter;
    v.active = 1;

    const int w = m.hitWrite.load(std::memory_order_relaxed);
    const int next = (w + 1) % kHitLogSize;
    if (next != m.hitRead.load(std::memory_order_acquire)) {
        m.hits[w] = { pad, velocity };
        m.hitWrite.store(next, std::memory_order_release);
    }
}

void applyCommand(const CommandData& c)
{
    PadModule& m = pm();
    if (c.pad == -1) {
        for (PadVoice& v : m.voices)
            if (v.active && v.stage != 4)
                fastFade(v);
        return;
    }
    if (!c.noteOff) {
        startVoiceAt(c.pad, c.velocity);
        return;
    }
    if (!validPad(c.pad) || !m.pads[c.pad].gateMode.load(std::memory_order_relaxed))
        return;
    for (PadVoice& v : m.voices)
        if (v.active && v.pad == c.pad && v.stage != 3 && v.stage != 4) {
            v.stage = 3;
            v.increment = v.releaseIncrement;
        }
}

bool renderSegment(PadModule& m, float* left, float* right, float* const* channelLefts, float* const* channelRights,
                   int channelSlots, int from, int to, float* peaks)
{
    bool produced = false;
    for (PadVoice& v : m.voices) {
        if (!v.active || !v.sample || v.sample->frames == 0)
            continue;
        const PadSample& s = *v.sample;
        const double last = static_cast<double>(s.frames - 1);
        float* outL = left;
        float* outR = right;
        const int k = m.pads[v.pad].outputChannel.load(std::memory_order_relaxed);
        if (k >= 0 && k < channelSlots && channelLefts && channelRights && channelLefts[k] && channelRights[k]) {
            outL = channelLefts[k];
            outR = channelRights[k];
        }
        float peak = peaks[v.pad];
        bool ended = false;
        for (int i = from; i < to && v.position >= 0.0 && v.position <= last; ++i) {
            const auto k0 = static_cast<std::uint64_t>(v.position);
            const std::uint64_t k2 = k0 + 1 < s.frames ? k0 + 1 : k0;
            const float f = static_cast<float>(v.position - static_cast<double>(k0));
            const float sL = s.left[k0] + (s.left[k2] - s.left[k0]) * f;
            const float sR = s.right[k0] + (s.right[k2] - s.right[k0]) * f;
            if (v.increment != 0.0f) {
                v.level += v.increment;
                if (v.stage == 1 && v.level >= 1.0f) {
                    v.level = 1.0f;
                    v.increment = 0.0f;
                    v.stage = 2;
                } else if (v.level <= 0.0f) {
                    freeVoice(v);
                    ended = true;
                    break;
                }
            }
            float factor = 1.0f;
            if (!v.reversed && v.position > last - 64.0)
                factor = static_cast<float>((last - v.position) / 64.0);
            else if (v.reversed && v.position < 64.0)
                factor = static_cast<float>(v.position / 64.0);
            const float cl = sL * v.gainLeft * v.level * factor;
            const float cr = sR * v.gainRight * v.level * factor;
            outL[i] += cl;
            outR[i] += cr;
            peak = std::max(peak, std::max(std::fabs(cl), std::fabs(cr)));
            produced = true;
            v.position += v.reversed ? -v.step : v.step;
        }
        peaks[v.pad] = std::max(peaks[v.pad], peak);
        if (!ended && v.active && (v.position < 0.0 || v.position > last))
            freeVoice(v);
    }
    return produced;
}

void sweepRetiredLocked()
{
    PadModule& m = pm();
    const bool running = audioSideRunning();
    const std::uint64_t renders = m.renderCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < m.retired.size();) {
        if (!running || renders >= m.retired[i].stamp) {
            deleteSample(m.retired[i].sample);
            m.retired[i] = m.retired.back();
            m.retired.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

void padNoteOn(int pad, int velocity)
{
    if (!validPad(pad))
        return;
    const int v = std::clamp(velocity, 0, 127);
    pm().commands.push({ pad, v, 0, 0, static_cast<std::uint8_t>(v < 1 ? 1 : 0) });
}

void padNoteOff(int pad)
{
    if (!validPad(pad))
        return;
    pm().commands.push({ pad, 0, 0, 0, 1 });
}

void padNoteAt(int pad, int velocity, std::uint64_t frame)
{
    if (!validPad(pad))
        return;
    const int v = std::clamp(velocity, 0, 127);
    pm().timed.push({ pad, v, frame, pm().timedGeneration.load(std::memory_order_acquire),
                      static_cast<std::uint8_t>(v < 1 ? 1 : 0) });
}

void cancelTimedPadNotes() { pm().timedGeneration.fetch_add(1, std::memory_order_acq_rel); }

int resetPadVoices() { return pm().commands.push({ -1, 0, 0, 0, 1 }) ? 0 : -1; }

void resetAllPads()
{
    resetPadVoices();
    for (int i = 0; i < kPadCount; ++i) {
        PadParams defaults;
        defaults.note = 36 + i;
        setPadParams(i, defaults);
        clearPadSample(i);
    }
    cancelTimedPadNotes();
}

void setPadParams(int pad, const PadParams& p)
{
    if (!validPad(pad))
        return;
    PadState& s = pm().pads[pad];
    auto clampf = [](float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); };
    s.gain.store(clampf(p.gain, 0.0f, 4.0f));
    s.pan.store(clampf(p.pan, -1.0f, 1.0f));
    s.pitch.store(clampf(p.pitch, -24.0f, 24.0f));
    s.attackMs.store(clampf(p.attackMs, 0.0f, 2000.0f));
    s.releaseMs.store(clampf(p.releaseMs, 0.0f, 5000.0f));
    s.velocitySensitivity.store(clampf(p.velocitySensitivity, 0.0f, 1.0f));
    s.start.store(clampf(p.start, 0.0f, 1.0f));
    s.chokeGroup.store(std::clamp(p.chokeGroup, 0, 8));
    s.note.store(std::clamp(p.note, 0, 127));
    s.gateMode.store(p.mode == 1 ? 1 : 0);
    s.muted.store(p.muted != 0 ? 1 : 0);
    s.reversed.store(p.reversed != 0 ? 1 : 0);
    s.outputChannel.store(std::max(p.outputChannel, -1));
}

bool loadPadSample(int pad, const float* samples, std::int64_t frames, int channels, int sampleRate)
{
    if (!validPad(pad))
        return false;
    PadModule& m = pm();
    PadSample* fresh = nullptr;
    if (samples && frames > 0 && channels > 0) {
        fresh = newSample();
        const auto n = static_cast<std::size_t>(frames);
        fresh->left.resize(n);
        fresh->right.resize(n);
        const auto stride = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < n; ++i) {
            fresh->left[i] = samples[i * stride];
            fresh->right[i] = channels >= 2 ? samples[i * stride + 1] : samples[i * stride];
        }
        fresh->sampleRate = sampleRate < 1 ? 44100 : sampleRate;
        fresh->frames = n;
    }

    std::lock_guard<std::mutex> lock(m.mutex);
    PadState& p = m.pads[pad];
    PadSample* old = p.sample.exchange(fresh, std::memory_order_acq_rel);
    p.generation.fetch_add(1, std::memory_order_acq_rel);
    if (old) {
        if (audioSideRunning()) {
            m.retired.push_back({ old, m.renderCount.load(std::memory_order_acquire) + kRetireRenders });
        } else {
            for (PadVoice& v : m.voices)
                if (v.sample == old)
                    freeVoice(v);
            deleteSample(old);
        }
    }
    sweepRetiredLocked();
    return true;
}

void clearPadSample(int pad) { loadPadSample(pad, nullptr, 0, 0, 0); }

int padForNote(int note)
{
    for (int i = 0; i < kPadCount; ++i)
        if (pm().pads[i].note.load(std::memory_order_relaxed) == note)
            return i;
    return -1;
}

float padMeterLevel(int pad) { return validPad(pad) ? pm().pads[pad].meterLevel.load(std::memory_order_relaxed) : 0.0f; }
float padPlayPosition(int pad) { return validPad(pad) ? pm().pads[pad].playPosition.load(std::memory_order_relaxed) : -1.0f; }
int padOutputChannel(int pad) { return validPad(pad) ? pm().pads[pad].outputChannel.load(std::memory_order_relaxed) : -1; }

bool takePadHit(int& pad, int& velocity)
{
    PadModule& m = pm();
    const int r = m.hitRead.load(std::memory_order_relaxed);
    if (r == m.hitWrite.load(std::memory_order_acquire))
        return false;
    pad = m.hits[r].pad;
    velocity = m.hits[r].velocity;
    m.hitRead.store((r + 1) % kHitLogSize, std::memory_order_release);
    return true;
}

void setPadSampleRate(double rate)
{
    if (rate > 0.0)
        pm().sampleRate.store(rate, std::memory_order_relaxed);
}

void setPadStreamRunning(bool running) { pm().streamRunning.store(running, std::memory_order_release); }

void collectRetiredPadSamples()
{
    std::lock_guard<std::mutex> lock(pm().mutex);
    sweepRetiredLocked();
}

void startPadVoice(int pad, int velocity) { startVoiceAt(pad, velocity); }

bool renderPadVoices(float* left, float* right, float* const* channelLefts, float* const* channelRights,
                     int channelSlots, int frames, std::uint64_t blockStartFrame)
{
    if (!left || !right || frames < 1)
        return false;
    PadModule& m = pm();
    m.renderCount.fetch_add(1, std::memory_order_acq_rel);

    for (PadVoice& v : m.voices)
        if (v.active && v.stage != 4
            && static_cast<std::uint32_t>(m.pads[v.pad].generation.load(std::memory_order_acquire)) != v.generation)
            fastFade(v);

    CommandData c;
    while (m.commands.pop(c))
        applyCommand(c);

    // Timed requests split the sub-block: voices render up to each one's frame.
    float peaks[kPadCount] = {};
    bool produced = false;
    const std::int32_t currentGeneration = m.timedGeneration.load(std::memory_order_acquire);
    const std::uint64_t blockEnd = blockStartFrame + static_cast<std::uint64_t>(frames);
    int cursor = 0;
    for (;;) {
        PadCommand* h = m.timed.head();
        if (h && !h->noteOff && h->timedGeneration != currentGeneration) {
            m.timed.popHead();
            continue;
        }
        if (!h || h->frame >= blockEnd) {
            produced = renderSegment(m, left, right, channelLefts, channelRights, channelSlots, cursor, frames, peaks)
                || produced;
            break;
        }
        const int at = h->frame > blockStartFrame ? static_cast<int>(h->frame - blockStartFrame) : 0;
        if (at > cursor) {
            produced = renderSegment(m, left, right, channelLefts, channelRights, channelSlots, cursor, at, peaks)
                || produced;
            cursor = at;
        }
        m.timed.pop(c);
        applyCommand(c);
    }

    for (int p = 0; p < kPadCount; ++p) {
        PadState& ps = m.pads[p];
        const float old = ps.meterLevel.load(std::memory_order_relaxed);
        ps.meterLevel.store(peaks[p] >= old ? peaks[p] : old * 0.82f + peaks[p] * 0.18f, std::memory_order_relaxed);
        const PadVoice* newest = nullptr;
        for (const PadVoice& v : m.voices)
            if (v.active && v.pad == p && v.sample && (!newest || v.startOrder >= newest->startOrder))
                newest = &v;
        float pos = -1.0f;
        if (newest && newest->sample->frames > 1)
            pos = static_cast<float>(std::clamp(newest->position / static_cast<double>(newest->sample->frames - 1), 0.0, 1.0));
        ps.playPosition.store(pos, std::memory_order_relaxed);
    }
    return produced;
}

int activePadVoices()
{
    int n = 0;
    for (const PadVoice& v : pm().voices)
        n += v.active ? 1 : 0;
    return n;
}

std::int64_t livePadSamples() { return g_liveSamples.load(); }

std::size_t retiredPadSampleCount()
{
    std::lock_guard<std::mutex> lock(pm().mutex);
    return pm().retired.size();
}

} // namespace engine
