/*
 * Loads two click sounds and mixes clicks into the output frame by frame. Loading decodes both
 * files at the engine rate into a fresh ClickSounds, publishes it through the atomic g_clicks and
 * hands the old one to the retire list. On the audio thread rtMetronomeFrame detects each new
 * metre beat, picks the accent and plays the published sound, or a sine burst when there is none.
 * Beat position and click progress are kept between frames in the shared metronomeState().
 */
#include "engine/metronome/Metronome.h"

#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"
#include "model/MeterMap.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

namespace engine {
namespace {

namespace fs = std::filesystem;

struct ClickSounds {
    std::vector<float> firstBeatClick;
    std::vector<float> otherBeatClick;
    int clickSampleRate = 0;
};

std::atomic<const ClickSounds*> g_clicks { nullptr }; // null: synthesised clicks
// Serialises loads from decoding to publication. It is taken before the control mutex, and that
// order must be kept.
std::mutex g_prepareMutex;

bool fileExists(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

int engineRate()
{
    const int r = sampleRate();
    return r > 0 ? r : 44100;
}

} // namespace

std::string programFolder()
{
    char buffer[520];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // buffer is treated as a failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer))
        return {};
    return fs::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path().string();
}

std::string searchMetronomeFolder(const std::string& baseText)
{
    if (baseText.empty())
        return {};
    const fs::path base(baseText);
    if (fileExists(base / "Audio" / "Tempo" / "1st-beep.wav"))
        return (base / "Audio" / "Tempo").string();
    fs::path dir = base;
    // Looks in the base and up to three parents: /a/b/c/d is followed by /a/b/c, /a/b and /a. The
    // root is its own parent, which ends the climb early.
    for (int i = 0; i < 4; ++i) {
        const fs::path candidate = dir / "Morvellan" / "Audio" / "Tempo";
        if (fileExists(candidate / "1st-beep.wav"))
            return candidate.string();
        const fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir)
            break;
        dir = parent;
    }
    // Nothing was found, so loading from this folder will fail and leave the sounds in use as they
    // are.
    return (base / "Audio" / "Tempo").string();
}

std::string findMetronomeFolder()
{
    static const std::string folder = searchMetronomeFolder(programFolder());
    return folder;
}

bool loadClickSample(const std::string& path, std::vector<float>& out)
{
    out.clear();
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    if (info.frames <= 0 || (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
        sf_close(file);
        return false;
    }
    const int channels = std::max(info.channels, 1);
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got <= 0)
        return false;
    // Sized by the frames actually read, so a short read adds no silent tail. Averaging the
    // channels keeps a stereo click at the level of a mono one.
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[static_cast<std::size_t>(i) * channels + c];
        mono[static_cast<std::size_t>(i)] = sum / channels;
    }
    const int rate = engineRate();
    const int fileRate = info.samplerate > 0 ? info.samplerate : rate;
    if (fileRate == rate) {
        out = std::move(mono);
        return true;
    }
    const double ratio = static_cast<double>(rate) / fileRate;
    const std::size_t n = mono.size();
    const auto length = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) * ratio));
    out.resize(length);
    // Interpolates linearly at source position i / ratio. From 22050 to 44100 Hz the ratio is 2,
    // and output frame 3 reads position 1.5, the mean of source frames 1 and 2. Both indices are
    // clamped to n - 1, so the end does not read past the buffer.
    for (std::size_t i = 0; i < length; ++i) {
        const double p = static_cast<double>(i) / ratio;
        const auto k = std::min(static_cast<std::size_t>(p), n - 1);
        const double f = p - static_cast<double>(k);
        out[i] = static_cast<float>((1.0 - f) * mono[k] + f * mono[std::min(k + 1, n - 1)]);
    }
    return true;
}

void prepareMetronome(bool force)
{
    if (!force && g_clicks.load(std::memory_order_acquire))
        return;
    loadMetronomeClicks(findMetronomeFolder());
}

void prepareMetronomeForRate(int rate)
{
    // With no sounds loaded there is nothing to convert: the synthesised click takes its rate as
    // an argument on each frame.
    if (metronomeClicksLoaded() && metronomeClickSampleRate() != rate)
        prepareMetronome(true);
}

bool loadMetronomeClicks(const std::string& folderText)
{
    std::lock_guard<std::mutex> prepareLock(g_prepareMutex);
    const fs::path folder(folderText);
    auto fresh = std::make_unique<ClickSounds>();
    if (folder.empty() || !loadClickSample((folder / "1st-beep.wav").string(), fresh->firstBeatClick)
        || !loadClickSample((folder / "next-3-beep.wav").string(), fresh->otherBeatClick))
        return false;
    fresh->clickSampleRate = engineRate();
    // Taken only after decoding, so file reading does not hold up other users of the control
    // mutex.
    std::lock_guard<std::mutex> lock(controlMutex());
    const ClickSounds* old = g_clicks.exchange(fresh.release(), std::memory_order_acq_rel);
    // The audio thread may still be reading the old sounds, so they are retired and not deleted on
    // the spot.
    if (old)
        retireSnapshot(old, [](const void* p) { delete static_cast<const ClickSounds*>(p); });
    collectRetired();
    return true;
}

bool metronomeClicksLoaded() { return g_clicks.load(std::memory_order_acquire) != nullptr; }

int metronomeClickSampleRate()
{
    const ClickSounds* c = g_clicks.load(std::memory_order_acquire);
    return c ? c->clickSampleRate : 0;
}

void rtMetronomeFrame(float& left, float& right, float transportGain, bool playing, double beatsPerFrame,
                     bool patternMode, double rate)
{
    const TransportState& t = transportState();
    MetronomeState& m = metronomeState();
    const std::int64_t idx = meterBeatIndexAt(m.metronomeBeat, patternMode);
    float level = transportGain;
    if (playing) {
        level = 1.0f;
        // A click starts when onBeat asks for it or when the beat index rises. A jump back lowers
        // the index, so it needs onBeat to click at once. A click still sounding is restarted.
        if (m.onBeat || idx > m.lastBeatIndex) {
            m.lastBeatIndex = idx;
            m.onBeat = false;
            m.clickPlaying = true;
            m.clickPosition = 0;
            const MeterMap& meter = publishedTempoMap()->meter;
            if (patternMode || meter.segments.empty()) {
                std::int32_t n = patternMode ? t.timeSignatureNumerator.load() : 4;
                if (n <= 0)
                    n = 4;
                // The remainder keeps the sign of idx, so beat -1 in a bar of 4 gives -1 and is
                // moved to 3.
                const std::int64_t b = idx % n;
                m.beatInBar = static_cast<std::int32_t>(b < 0 ? b + n : b);
            } else {
                const ::BarInfo bar = meter.barAt(m.metronomeBeat);
                const double beatLength = 4.0 / std::max(bar.denominator, 1);
                // Counts in units of the bar's denominator: in 6/8 beatLength is 0.5, so a
                // position 1.5 past the bar start is beat 3. The 1e-9 keeps a value rounded to
                // just under 3 from falling to 2, and the clamp holds the result inside the bar.
                const double b = std::floor((m.metronomeBeat - bar.startBeats) / beatLength + 1e-9);
                m.beatInBar = static_cast<std::int32_t>(
                    std::clamp(b, 0.0, static_cast<double>(std::max(bar.numerator - 1, 0))));
            }
            m.accent = m.beatInBar == 0;
        }
    }
    m.metronomeBeat += beatsPerFrame;
    // A click begun before a stop runs on to its end, scaled by the transport gain while the
    // transport is not playing.
    if (!m.clickPlaying)
        return;
    if (const ClickSounds* clicks = g_clicks.load(std::memory_order_acquire)) {
        const std::vector<float>& buffer = m.accent ? clicks->firstBeatClick : clicks->otherBeatClick;
        if (m.clickPosition >= buffer.size()) {
            m.clickPlaying = false;
            return;
        }
        const float v = buffer[m.clickPosition] * 0.85f * level;
        left += v;
        right += v;
        ++m.clickPosition;
        return;
    }
    const std::uint64_t length = clickLengthFrames();
    if (m.clickPosition >= length) {
        m.clickPlaying = false;
        return;
    }
    const double p = static_cast<double>(m.clickPosition);
    // Rises over the first frames (0, 0.25, 0.5, 0.75, then full) and falls in a line to 0 at
    // length, which avoids a jump at either end.
    const double env = std::max(0.0, std::min(p * 0.25, 1.0) * (1.0 - p / static_cast<double>(length)));
    const double freq = m.accent ? 2400.0 : 1600.0;
    const double amp = m.accent ? 0.9 : 0.55;
    const auto v = static_cast<float>(env * amp * std::sin(2.0 * M_PI * freq * (p / rate)) * level);
    left += v;
    right += v;
    ++m.clickPosition;
}

bool metronomeActive(bool offline)
{
    return !offline && transportState().metronomeEnabled.load(std::memory_order_relaxed);
}

void rtRenderMetronome(float* left, float* right, const float* frameGain, std::uint32_t advancing, bool playing,
                       double beatsPerFrame, bool patternMode, double rate)
{
    // Frames past advancing are left alone, so neither the beat position nor a sounding click
    // moves in them.
    for (std::uint32_t s = 0; s < advancing; ++s)
        rtMetronomeFrame(left[s], right[s], frameGain[s], playing, beatsPerFrame, patternMode, rate);
}

} // namespace engine
