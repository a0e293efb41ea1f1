/*
 * Cuts mono samples into overlapping or adjacent windows, runs the embedded graph on each and
 * stitches the results into per-frame activations. The calling thread pads the audio, sizes the
 * result arrays and starts workers, which claim windows from a shared counter and write straight
 * into those arrays. Meanwhile the caller polls for completion, failure or cancellation, and joins
 * every started worker before it returns. The finished frames can then be asked for their times
 * and for the pitch bends of a note.
 */
#include "tools/audiotomidi/Transcription.h"

#include "tools/audiotomidi/Graph.h"
#include "platform/WorkerCount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace a2m {

namespace {

// Worker indices count from 0, so -1 matches none and all starts go ahead.
std::atomic<int> failingWorker { -1 };

// State of one run, owned by runModel's stack frame. The pointers, n and windows are set before
// the first thread starts and only read afterwards; what changes later is atomic or guarded by
// messageMutex.
struct WindowShared
{
    const Graph* graph = nullptr;
    const std::vector<float>* padded = nullptr;
    std::int64_t n = 0;
    std::int32_t windows = 0;
    ModelFrames* frames = nullptr;
    std::atomic<std::int32_t> next { 0 };
    std::atomic<std::int32_t> finished { 0 };
    std::atomic<std::uint8_t> failed { 0 };
    std::atomic<std::uint8_t> cancel { 0 };
    std::mutex messageMutex;
    std::string message;
};

void fail(WindowShared& s, const std::string& text)
{
    std::lock_guard<std::mutex> lock(s.messageMutex);
    // The first failure wins. An empty message means none is recorded yet, so empty text is
    // replaced to keep the caller from getting a blank error.
    if (s.message.empty())
        s.message = text.empty() ? "model produced no output" : text;
    s.failed.exchange(1);
}

} // namespace

void failWorkerStartForTesting(int index) { failingWorker.store(index); }

bool detail::workerStartFails(int index) { return failingWorker.load() == index; }

// Runs until the windows are used up or a stop flag is seen. The flags are checked only between
// windows, so a graph run already under way is completed first.
void windowWorker(WindowShared& s)
{
    std::vector<float> buffer(kWindow);
    Tensor input;
    input.dtype = 0;
    input.shape = { 1, kWindow, 1 };
    std::vector<Tensor> outputs;
    std::string error;
    ModelFrames& frames = *s.frames;
    for (;;) {
        // The atomic increment hands each window to exactly one worker. Windows map to disjoint
        // frame ranges, which is why the copies into frames need no lock.
        const std::int32_t w = s.next.fetch_add(1);
        if (w >= s.windows || s.failed.load() || s.cancel.load())
            return;
        // Clearing first leaves silence after a short last window instead of samples from the
        // worker's previous one.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const std::int64_t from = std::int64_t(w) * kWindowHop;
        const std::int64_t take = std::min<std::int64_t>(s.n - from, kWindow);
        if (take > 0)
            std::memcpy(buffer.data(), s.padded->data() + from, std::size_t(take) * sizeof(float));
        input.floatData = buffer;
        outputs.clear();
        error.clear();
        if (!Graph::run(*s.graph, input, outputs, &error)) {
            fail(s, error);
            return;
        }
        // The contour output is recognised by its last dimension; the other two are told apart
        // only by their order in the graph, onset first and note second.
        const Tensor* contour = nullptr;
        const Tensor* others[2] = { nullptr, nullptr };
        int otherCount = 0;
        if (outputs.size() == 3)
            for (const Tensor& t : outputs) {
                if (!t.shape.empty() && t.shape.back() == kBins && !contour)
                    contour = &t;
                else if (otherCount < 2)
                    others[otherCount++] = &t;
            }
        // The raw copies below do no bounds checks, so each output must hold 157 rows of its width
        // in floatData.
        const auto enough = [](const Tensor* t, std::int64_t width) {
            return t && t->floatData.size() >= std::size_t(157 * width);
        };
        if (!contour || otherCount != 2 || !enough(contour, kBins) || !enough(others[0], kKeys) ||
            !enough(others[1], kKeys)) {
            fail(s, std::string());
            return;
        }
        const Tensor* onset = others[0];
        const Tensor* note = others[1];
        for (std::int32_t k = 0; k < kFramesPerWindow; ++k) {
            const std::int64_t f = std::int64_t(w) * kFramesPerWindow + k;
            // The last window can reach beyond frameCount; its surplus frames are dropped.
            if (f >= frames.frameCount)
                break;
            // The first 15 rows of each window's output are skipped, so frame k comes from row 15
            // + k.
            const std::size_t src = std::size_t(15 + k);
            std::memcpy(frames.noteActivations.data() + f * kKeys, note->floatData.data() + src * kKeys,
                        kKeys * sizeof(float));
            std::memcpy(frames.onsetActivations.data() + f * kKeys, onset->floatData.data() + src * kKeys,
                        kKeys * sizeof(float));
            std::memcpy(frames.contours.data() + f * kBins, contour->floatData.data() + src * kBins,
                        kBins * sizeof(float));
        }
        // Counted only after the copies. A failing worker returns without counting, so the caller
        // must watch failed as well as finished.
        s.finished.fetch_add(1);
    }
}

bool runModel(const float* samples, std::int64_t count, ModelFrames& frames, const Progress* progress,
              std::int32_t threads, std::string* error)
{
    const Graph* graph = embeddedModel();
    if (!graph) {
        if (error)
            *error = "the embedded Basic Pitch model failed to load";
        return false;
    }
    count = std::max<std::int64_t>(0, count);
    std::vector<float> padded(std::size_t(count + kLeadIn), 0.0f);
    if (count > 0)
        std::memcpy(padded.data() + kLeadIn, samples, std::size_t(count) * sizeof(float));
    const std::int64_t n = count + kLeadIn;
    // Rounds up, so a partial hop at the end still gets a window.
    const std::int32_t windows = std::int32_t((n + kWindowHop - 1) / kWindowHop);

    frames = ModelFrames();
    // Based on the count without the lead-in, so padding adds no frames to the result.
    const std::int64_t byCount = std::int64_t(double(count) / kWindowHop * kFramesPerWindow);
    frames.frameCount = std::int32_t(std::min<std::int64_t>(std::int64_t(windows) * kFramesPerWindow, byCount));
    frames.noteActivations.assign(std::size_t(frames.frameCount) * kKeys, 0.0f);
    frames.onsetActivations.assign(std::size_t(frames.frameCount) * kKeys, 0.0f);
    frames.contours.assign(std::size_t(frames.frameCount) * kBins, 0.0f);
    frames.frameTimes.resize(std::size_t(frames.frameCount));
    for (std::int32_t f = 0; f < frames.frameCount; ++f) {
        const std::int64_t w = f / kFramesPerWindow, k = f % kFramesPerWindow;
        // Times restart from w * kWindowHop in each window, so rounding in the frame hop does not
        // build up over a long recording.
        frames.frameTimes[std::size_t(f)] = double(k * kFrameHop + w * kWindowHop) / kSampleRate;
    }

    WindowShared shared;
    shared.graph = graph;
    shared.padded = &padded;
    shared.n = n;
    shared.windows = windows;
    shared.frames = &frames;

    const int T = platform::workerCount(threads);
    const int workerTotal = std::max(1, std::min<int>(windows, T));
    std::vector<std::thread> workers;
    // With the capacity reserved, emplace_back never has to reallocate while threads are running.
    workers.reserve(std::size_t(workerTotal));
    bool startFailed = false;
    for (int i = 0; i < workerTotal; ++i) {
        try {
            // Takes the same path as a real std::thread start failure.
            if (detail::workerStartFails(i))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            workers.emplace_back([&shared] { windowWorker(shared); });
        } catch (const std::system_error&) {
            startFailed = true;
            // Workers already started must stop early, because they are still joined below.
            shared.cancel.store(1);
            break;
        }
    }

    if (!startFailed) {
        // Progress is reported from the calling thread about every 15 ms and stays at or below
        // 0.98; 1.0 is sent only on success.
        while (shared.finished.load() < windows && !shared.failed.load()) {
            const auto stepStart = std::chrono::steady_clock::now();
            if (progress && *progress) {
                if (!(*progress)(double(shared.finished.load()) * 0.98 / windows)) {
                    shared.cancel.store(1);
                    break;
                }
            }
            std::this_thread::sleep_until(stepStart + std::chrono::milliseconds(15));
        }
    }
    // The workers hold references to shared and padded, so they must end before these locals do.
    // After the joins, message can be read without the lock.
    for (std::thread& t : workers)
        t.join();

    // Tested first because a failed start also sets cancel and would otherwise be reported as a
    // cancellation. A worker's failure likewise takes precedence over cancel.
    if (startFailed) {
        if (error)
            *error = "could not start worker threads";
        return false;
    }
    if (shared.failed.load()) {
        if (error)
            *error = shared.message;
        return false;
    }
    if (shared.cancel.load()) {
        if (error)
            *error = "cancelled";
        return false;
    }
    if (progress && *progress)
        (*progress)(1.0);
    return true;
}

double ModelFrames::time(std::int64_t i) const
{
    if (i < frameCount)
        return frameTimes[std::size_t(i)];
    // With no frames there is no last time to extend, so the time is counted from zero. Otherwise
    // indices past the end continue from the last frame, one kFrameHop each: i == frameCount lies
    // one hop after it.
    if (frameCount <= 0)
        return double(i) * kFrameHop / kSampleRate;
    return frameTimes[std::size_t(frameCount - 1)] + double(i - frameCount + 1) * kFrameHop / kSampleRate;
}

namespace {

// Bell curve with a standard deviation of 5 bins, centred on index 25: entry 25 is 1.0, entries 20
// and 30 about 0.61. It is built once, on first use.
const std::vector<float>& gaussTable()
{
    static const std::vector<float> g = [] {
        std::vector<float> t(51);
        for (int i = 0; i < 51; ++i)
            t[std::size_t(i)] = float(std::exp(-0.5 * double((i - 25) * (i - 25)) / 25.0));
        return t;
    }();
    return g;
}

} // namespace

// For each frame, finds the strongest contour bin near the note's own bin, weighted towards the
// centre, and stores its offset in semitones. Frames outside 0 to frameCount - 1 add no entry, so
// bends can be shorter than the note.
void ModelFrames::pitchBends(Note& note) const
{
    const std::vector<float>& gauss = gaussTable();
    const double hz = 440.0 * std::pow(2.0, (note.pitch - 69) / 12.0);
    // Bins are a third of a semitone apart, starting at 27.5 Hz. Pitch 69 is 440 Hz, four octaves
    // up, so m = 36 * 4 = 144.
    const int m = int(std::lround(36.0 * std::log2(hz / 27.5)));
    const int lo = std::max(m - 25, 0), hi = std::min(m + 26, kBins);
    // Near the bottom the range is cut at bin 0, so the table start and the centre move with it.
    // For pitch 21, m = 0 gives lo = 0, g0 = 25 and shift = 0, which keeps weight 1.0 on the
    // note's bin.
    const int g0 = std::max(25 - m, 0), shift = std::min(m, 25);
    note.bends.clear();
    for (std::int32_t f = note.startFrame; f < note.endFrame && f < frameCount; ++f) {
        if (f < 0)
            continue;
        float best = -1.0f;
        int at = 0;
        for (int b = lo; b < hi; ++b) {
            const float v = contours[std::size_t(f) * kBins + std::size_t(b)] * gauss[std::size_t(g0 + b - lo)];
            // The strict comparison keeps the lowest bin on a tie.
            if (v > best) {
                best = v;
                at = b - lo;
            }
        }
        // For pitch 69 the search starts at bin 119; a peak at bin 146 gives at = 27 and a bend of
        // (27 - 25) / 3, about 0.67 semitones.
        note.bends.push_back(float(at - shift) / 3.0f);
    }
}

} // namespace a2m
