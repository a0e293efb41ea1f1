/*
 * Produces the interleaved 16-bit audio of one clip on a pool thread and posts it to the GUI
 * thread. The job first renders an excerpt if previewParams grants one, then the full clip, and
 * falls back to plainer audio when that throws. Both go through renderClip, which applies the test
 * hooks before choosing between pitch edits, tape and stretching. The shared cancel flag is
 * checked between stages, and a cancelled run still reports back, with null samples.
 */
#include "ui/editors/cliprender/ClipStretchJob.h"

#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/PitchAnalysis.h"
#include "ui/editors/cliprender/PitchEditRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QtGlobal>

#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace clipstretch {

namespace {

// Set by tests and read on pool threads, hence atomic; -1 equals no Mode value, so nothing fails
// by default.
std::atomic<int> failMode { -1 };
std::atomic<bool> failPreview { false };
std::mutex hookMutex;
std::function<std::vector<std::int16_t>(const Params&)> renderHook;

bool stretchLogOn()
{
    static const bool on = qEnvironmentVariableIsSet("MORVELLAN_STRETCH_LOG");
    return on;
}

// Clamping before scaling makes loud samples saturate instead of wrapping: 1.5 gives 32767, and
// -1.0 gives -32767, not -32768.
inline std::int16_t toPcm(float x) { return std::int16_t(lrintf(std::min(std::max(x, -1.0f), 1.0f) * 32767.0f)); }

std::vector<std::int16_t> renderClipDirect(const Params& p);

} // namespace

void setRenderFailureForTesting(int mode) { failMode.store(mode); }
void setPreviewFailureForTesting(bool fail) { failPreview.store(fail); }
void setRenderHookForTesting(std::function<std::vector<std::int16_t>(const Params&)> hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    renderHook = std::move(hook);
}

bool previewParams(const Params& p, Params& preview, std::int32_t& startFrame, std::int32_t& leadFrames)
{
    if (p.focusFrame < 0 || p.mode == PitchEdits)
        return false;
    const int rate = std::max(1, p.sampleRate);
    const int out = std::max(1, p.outputFrames);
    if (out < int(rate * 40.0))
        return false;
    // The source range below is found by plain proportion, which holds only when the whole clip
    // maps along a straight line.
    if (p.frameMap.points.size() >= 2 && !FrameMap::isStraight(p.frameMap))
        return false;
    const int window = int(rate * 20.0);
    const int lead = int(rate * 0.5);
    // The window begins one second before the focus, moved inward at either end of the clip. At
    // 44100 Hz with 2646000 output frames and focus 1323000, start is 1278900, end 2160900 and
    // renderStart 1256850, which leaves 22050 lead-in frames.
    const int start = std::clamp(p.focusFrame - rate, 0, std::max(0, out - window));
    const int end = std::min(start + window, out);
    const int renderStart = std::max(0, start - lead);
    const double ratio = double(p.sourceFrames) / double(out);
    // Rounding outward makes the source range cover the whole window; the cap stops it passing the
    // last source frame. With ratio 0.5 the example above reads source frames 628425 to 1080450.
    const int sourceFrom = int(std::floor(renderStart * ratio));
    const int sourceTo = std::min(int(std::ceil(end * ratio)), p.sourceFrames);
    if (sourceTo - sourceFrom < 2 || end - renderStart < 2)
        return false;
    preview = p;
    // Without a focus these parameters cannot ask for a preview in turn. The map is emptied
    // because its points span the full clip.
    preview.focusFrame = -1;
    preview.frameMap = FrameMap {};
    preview.sourceStart = p.sourceStart + sourceFrom;
    preview.sourceFrames = sourceTo - sourceFrom;
    preview.outputFrames = end - renderStart;
    startFrame = start;
    // Equals start - renderStart: near the clip's beginning fewer than lead frames exist ahead of
    // the window.
    leadFrames = start - lead > 0 ? lead : start;
    return true;
}

// Works on the entire source buffer: sourceStart, sourceFrames and outputFrames are not consulted,
// so the result has the source's length.
std::vector<std::int16_t> applyPitchEdits(const Params& p)
{
    std::vector<std::int16_t> result;
    if (!p.audio)
        return result;
    result = *p.audio;
    const int ch = std::max(1, p.channels);
    const auto analysis = pitchedit::analyse(p.audio, ch, p.sampleRate);
    const std::int64_t frames = std::int64_t(result.size()) / ch;
    if (!analysis || !(analysis->sampleRate > 0.0) || analysis->pitch.empty() || p.edits.isEmpty() || frames <= 63)
        return result;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(ch), std::vector<float>(std::size_t(frames)));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(ch), std::vector<float>(std::size_t(frames)));
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c)
            in[std::size_t(c)][std::size_t(i)] = result[std::size_t(i * ch + c)] * (1.0f / 32767.0f);
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (int c = 0; c < ch; ++c) {
        inPtrs.push_back(in[std::size_t(c)].data());
        outPtrs.push_back(out[std::size_t(c)].data());
    }
    renderPitchEdits(inPtrs.data(), ch, frames, double(p.sampleRate), *analysis, p.edits, outPtrs.data(),
                     PitchEditOptions { 0, 0.03, true });
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < ch; ++c) {
            const float o = out[std::size_t(c)][std::size_t(i)];
            const float x = in[std::size_t(c)][std::size_t(i)];
            // Only altered samples are converted back: a source value of -32768 lies just below
            // -1.0 as a float, and toPcm would turn it into -32767. NaN is written as 0.
            if (o != x || std::isnan(o))
                result[std::size_t(i * ch + c)] = toPcm(std::isnan(o) ? 0.0f : o);
        }
    }
    return result;
}

namespace {

std::vector<std::int16_t> renderClipDirect(const Params& p)
{
    if (p.mode == PitchEdits)
        return applyPitchEdits(p);
    const int ch = std::max(1, p.channels);
    const int inFrames = std::max(1, p.sourceFrames);
    const int outFrames = std::max(1, p.outputFrames);
    std::vector<std::int16_t> result(static_cast<std::size_t>(ch) * std::size_t(outFrames), 0);
    // A null, too short or negatively addressed source gives silence of the requested length. The
    // sum is formed in 64 bits so a large sourceStart cannot overflow.
    if (!p.audio || std::int64_t(p.audio->size()) / ch < std::int64_t(p.sourceStart) + inFrames || p.sourceStart < 0)
        return result;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(ch), std::vector<float>(std::size_t(inFrames)));
    const auto& src = *p.audio;
    for (int i = 0; i < inFrames; ++i)
        for (int c = 0; c < ch; ++c)
            in[std::size_t(c)][std::size_t(i)] = src[std::size_t((std::int64_t(p.sourceStart) + i) * ch + c)] * (1.0f / 32767.0f);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(ch), std::vector<float>(std::size_t(outFrames), 0.0f));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (int c = 0; c < ch; ++c) {
        inPtrs.push_back(in[std::size_t(c)].data());
        outPtrs.push_back(out[std::size_t(c)].data());
    }
    FrameMap map = p.frameMap;
    if (map.points.size() < 2)
        map.points = { { 0.0, 0.0 }, { double(outFrames), double(inFrames) } };
    if (p.mode == Tape) {
        // Tape with a pitch shift takes two passes: the tape render sets length and timing in tmp,
        // then the stretcher shifts the pitch from outFrames to outFrames with an empty map.
        // Shifts up to 1e-6 semitones skip the second pass.
        if (std::fabs(p.semitones) > 1e-6) {
            std::vector<std::vector<float>> tmp(static_cast<std::size_t>(ch), std::vector<float>(std::size_t(outFrames), 0.0f));
            std::vector<float*> tmpPtrs;
            std::vector<const float*> tmpIn;
            for (auto& t : tmp) {
                tmpPtrs.push_back(t.data());
                tmpIn.push_back(t.data());
            }
            clipstretch::renderTape(inPtrs.data(), ch, inFrames, tmpPtrs.data(), outFrames, map);
            renderStretchedClip(tmpIn.data(), ch, outFrames, outPtrs.data(), outFrames, double(p.sampleRate), FrameMap {},
                                p.semitones, true);
        } else {
            clipstretch::renderTape(inPtrs.data(), ch, inFrames, outPtrs.data(), outFrames, map);
        }
    } else {
        renderStretchedClip(inPtrs.data(), ch, inFrames, outPtrs.data(), outFrames, double(p.sampleRate), map,
                            p.semitones, p.mode != Tones);
    }
    for (int i = 0; i < outFrames; ++i)
        for (int c = 0; c < ch; ++c)
            result[std::size_t(i) * std::size_t(ch) + std::size_t(c)] = toPcm(out[std::size_t(c)][std::size_t(i)]);
    return result;
}

} // namespace

std::vector<std::int16_t> renderClip(const Params& p)
{
    // Preview, full render and tape fallback all pass here, so a forced Tape failure also defeats
    // the fallback and ends in silence.
    if (p.mode == failMode.load())
        throw std::runtime_error("forced failure");
    std::function<std::vector<std::int16_t>(const Params&)> hook;
    {
        // Copied under the lock but called after its release, so parallel renders do not hold each
        // other up.
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = renderHook;
    }
    if (hook)
        return hook(p);
    return renderClipDirect(p);
}

} // namespace clipstretch

ClipStretchJob::ClipStretchJob(ClipRenderService* s, clipstretch::Key k, std::uint64_t id,
                               std::shared_ptr<std::atomic<bool>> c, std::shared_ptr<timestretch::RenderProgress> pr,
                               clipstretch::Params p)
    : service(s), key(k), runId(id), cancel(std::move(c)), progress(std::move(pr)), params(std::move(p))
{
}

namespace {

// The function runs later, in the application's thread, so it must capture copies or shared
// pointers, not references to run's locals. Without an application object the call is dropped.
template <typename F>
void postToGui(F&& f)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace

void ClipStretchJob::run()
{
    using namespace clipstretch;
    // The renderer gets a raw address that the job's shared pointer keeps alive, so it is
    // withdrawn again before run ends.
    setRenderCancelFlag(cancel.get());
    QElapsedTimer timer;
    timer.start();
    if (stretchLogOn())
        qWarning("clipstretch: run %llu start (%d frames, mode %d, %.2f st)", (unsigned long long)runId,
                 params.outputFrames, params.mode, params.semitones);
    const QPointer<ClipRenderService> target(service);
    const int ch = std::max(1, params.channels);

    Params preview;
    std::int32_t startFrame = 0, lead = 0;
    if (previewParams(params, preview, startFrame, lead)) {
        // A failed preview is only logged: the full render still runs.
        try {
            if (failPreview.load())
                throw std::runtime_error("forced preview failure");
            std::vector<std::int16_t> v = renderClip(preview);
            // The render must be longer than the lead-in that is cut off, or the first iterator
            // would pass the end.
            if (!cancel->load() && v.size() > std::size_t(ch) * std::size_t(lead)) {
                auto kept = std::make_shared<const std::vector<std::int16_t>>(
                    v.begin() + std::ptrdiff_t(std::size_t(ch) * std::size_t(lead)), v.end());
                if (!cancel->load()) {
                    const std::uint64_t id = runId;
                    const Key k = key;
                    postToGui([target, id, k, startFrame, kept] {
                        if (target)
                            target->deliverPreview(id, k, startFrame, kept);
                    });
                }
            }
        } catch (const std::exception& e) {
            qWarning("clipstretch: preview render failed (%s)", e.what());
        } catch (...) {
            qWarning("clipstretch: preview render failed");
        }
    }

    // Installed after the preview, so that the progress record follows the full render alone.
    setRenderProgress(progress.get());
    std::vector<std::int16_t> result;
    bool have = false;
    if (!cancel->load()) {
        try {
            result = renderClip(params);
            have = true;
        } catch (const std::exception& e) {
            qWarning("clipstretch: keep-pitch render failed (%s); keeping the tape render", e.what());
        } catch (...) {
            qWarning("clipstretch: keep-pitch render failed; keeping the tape render");
        }
    }
    if (!have && !cancel->load()) {
        if (params.mode == PitchEdits) {
            result = params.audio ? *params.audio : std::vector<std::int16_t> {};
        } else {
            // The fallback keeps the frame map, so length and timing stay the same; with 0
            // semitones it needs no stretcher call. Should it throw too, silence of the same
            // length takes its place.
            Params tape = params;
            tape.mode = Tape;
            tape.semitones = 0.0;
            try {
                result = renderClip(tape);
            } catch (...) {
                result.assign(std::size_t(std::max(1, params.outputFrames)) * std::size_t(ch), 0);
            }
        }
        have = true;
    }
    setRenderProgress(nullptr);
    Samples out;
    // A render interrupted by cancellation may be incomplete, so it is dropped and out stays null.
    if (have && !cancel->load())
        out = std::make_shared<const std::vector<std::int16_t>>(std::move(result));
    if (stretchLogOn())
        qWarning("clipstretch: run %llu %s after %lld ms", (unsigned long long)runId, out ? "done" : "cancelled",
                 (long long)timer.elapsed());
    setRenderCancelFlag(nullptr);
    const std::uint64_t id = runId;
    const Key k = key;
    // The target is tested on delivery, so a result for a service destroyed by then is discarded.
    postToGui([target, id, k, out] {
        if (target)
            target->finish(id, k, out);
    });
}
