/*
 * Filters transcribed notes by comparing how strongly the audio sounds at each note's own pitch
 * and one octave above it. checkBassOctaves starts workers that share one OctaveShared; each
 * claims note indices from an atomic counter, measures both pitches over windowed frames and
 * writes a keep flag. The workers must be joined before the flags are read or the function
 * returns, because the shared state lives on its stack.
 */
#include "tools/audiotomidi/Transcription.h"

#include "platform/WorkerCount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace a2m {

namespace {

constexpr int kFrame = 8192;
constexpr double kBinWidth = 22050.0 / kFrame;

// Built by the first caller; static initialisation makes the other workers wait until the table is
// complete.
const std::vector<float>& hannTable()
{
    static const std::vector<float> t = [] {
        std::vector<float> h(kFrame);
        for (int j = 0; j < kFrame; ++j)
            h[std::size_t(j)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * j / kFrame));
        return h;
    }();
    return t;
}

struct OctaveShared
{
    const std::vector<Note>* notes = nullptr;
    const std::vector<float>* audio = nullptr;
    float thresholdDb = -7.0f;
    // One byte per note, so workers can write neighbouring flags without sharing a memory
    // location, which vector<bool> would not allow.
    std::vector<std::uint8_t>* keep = nullptr;
    std::atomic<std::int64_t> next { 0 };
    std::atomic<bool> stop { false };
};

double goertzel(const std::vector<float>& x, int bin)
{
    const double k = 2.0 * std::cos(2.0 * M_PI * bin / kFrame);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s = double(v) + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Rounding can push the squared magnitude slightly below zero, so it is clamped before the
    // root.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

} // namespace

std::vector<int> binsNear(double frequency)
{
    std::vector<int> bins;
    const double lo = std::pow(2.0, -1.0 / 24.0) * frequency, hi = std::pow(2.0, 1.0 / 24.0) * frequency;
    for (int b = int(std::ceil(lo / kBinWidth)); b * kBinWidth <= hi; ++b)
        bins.push_back(b);
    // Low notes can fall between bins: pitch 23 is 30.87 Hz and spans 29.99 to 31.77 Hz, but the
    // bins lie at 29.61 and 32.30 Hz, so the nearest one, 11, is used.
    if (bins.empty())
        bins.push_back(int(std::lround(frequency / kBinWidth)));
    return bins;
}

void octaveWorker(OctaveShared& s)
{
    const std::vector<float>& hann = hannTable();
    const std::vector<float>& audio = *s.audio;
    std::vector<float> x(kFrame);
    for (;;) {
        if (s.stop.load())
            return;
        const std::int64_t i = s.next.fetch_add(1);
        if (i >= std::int64_t(s.notes->size()))
            return;
        const Note& note = (*s.notes)[std::size_t(i)];
        const double f0 = 440.0 * std::pow(2.0, (note.pitch - 69) / 12.0);
        const std::vector<int> b0 = binsNear(f0), b1 = binsNear(2.0 * f0);
        // Frame t starts at sample t * 256 and is centred 4096 samples later, so a note starting
        // at 1 s begins with frame 70.
        const std::int64_t a = std::int64_t((note.start * 22050.0 - 4096.0) / 256.0);
        const std::int64_t first = std::max<std::int64_t>(a, 0);
        std::int64_t last = std::int64_t((note.end * 22050.0 - 4096.0) / 256.0);
        // Long notes are judged on 40 frames at most. A note so early that its range ends by frame
        // 0 is skipped below and keeps its initial flag of 1.
        last = std::max(std::min(last, a + 40), a + 1);
        if (first >= last)
            continue;
        double sum0 = 0.0, sum1 = 0.0;
        for (std::int64_t t = first; t < last; ++t) {
            for (int j = 0; j < kFrame; ++j) {
                const std::int64_t at = t * 256 + j;
                x[std::size_t(j)] = at < std::int64_t(audio.size()) ? audio[std::size_t(at)] * hann[std::size_t(j)] : 0.0f;
            }
            double e0 = 0.0, e1 = 0.0;
            for (int b : b0)
                e0 = std::max(e0, goertzel(x, b));
            for (int b : b1)
                e1 = std::max(e1, goertzel(x, b));
            sum0 += e0;
            sum1 += e1;
        }
        const double frames = double(last - first);
        // Mean magnitudes of 1 and 2 give about -6 dB and pass a threshold of -7, while 1 and 3
        // give about -9.5 dB and fail. The small terms make silence come out as 0 dB.
        const double ratio = 20.0 * std::log10((sum0 / frames + 1e-9) / (sum1 / frames + 1e-9));
        (*s.keep)[std::size_t(i)] = ratio >= s.thresholdDb ? 1 : 0;
    }
}

std::vector<Note> checkBassOctaves(const std::vector<Note>& notes, const std::vector<float>& audio,
                                   float thresholdDb, std::string* error)
{
    std::vector<std::uint8_t> keep(notes.size(), 1);
    OctaveShared shared;
    shared.notes = &notes;
    shared.audio = &audio;
    shared.thresholdDb = thresholdDb;
    shared.keep = &keep;
    const int count = std::max(1, std::min<int>(int(std::min<std::size_t>(notes.size(), 1 << 20)),
                                                 platform::availableCores()));
    std::vector<std::thread> workers;
    bool startFailed = false;
    for (int i = 0; i < count; ++i) {
        try {
            if (detail::workerStartFails(i))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            workers.emplace_back([&shared] { octaveWorker(shared); });
        } catch (const std::system_error&) {
            startFailed = true;
            // Workers already running leave before claiming another note, so the joins below do
            // not wait for the whole list.
            shared.stop.store(true);
            break;
        }
    }
    for (std::thread& t : workers)
        t.join();
    if (startFailed) {
        if (error)
            *error = "could not start worker threads";
        return {};
    }
    std::vector<Note> kept;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (keep[i])
            kept.push_back(notes[i]);
    return kept;
}

} // namespace a2m
