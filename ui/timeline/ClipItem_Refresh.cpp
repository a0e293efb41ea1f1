// An audio clip's content chain: source -> pitch-edit render -> source window
// -> warp time map or stretch -> processed buffer (the slice itself, a
// background render with a quick preview meanwhile, or a plain resampling) ->
// sound edits. Also tempo sync, the warp time map and content reuse.
#include "ui/timeline/ClipContent.h"
#include "ui/timeline/ClipItem.h"

#include "model/BeatMap.h"
#include "model/TempoMap.h"
#include "ui/browser/BeatGrid.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/timeline/TimelineView.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Samples = clipstretch::Samples;

// The flag alone is not enough: with fewer than two markers there is no slope to map by, so such a
// clip takes the plain stretch path. Rendering, tempo sync and the reuse key share this test and
// must agree.
bool warpedClip(const morvellan::ClipData& c) { return c.warp.on && c.warp.markers.size() >= 2; }

// Speed factor of the repitch: +12 semitones gives 2.0, so the content lasts half as long, and -12
// gives 0.5. A warped clip gets 1.0 because its timing comes from the warp map alone.
double pitchRatioOf(const morvellan::ClipData& c)
{
    if (warpedClip(c) || std::abs(c.repitchSemitones) < 1e-9)
        return 1.0;
    return std::pow(2.0, c.repitchSemitones / 12.0);
}

/** The frames [start, start + count) of an interleaved buffer; the buffer itself when that is all of it. */
Samples sliceOf(const Samples& source, int channels, std::int64_t start, std::int64_t count)
{
    const std::size_t ch = std::size_t(channels);
    const std::size_t frames = source->size() / ch;
    // Handing back the same pointer saves a copy and lets refreshContent see by comparison that
    // the buffer did not change. The last test catches a trailing partial frame: 7 stereo samples
    // are 3 frames, so they are copied down to 6.
    if (start == 0 && std::size_t(count) == frames && source->size() == frames * ch)
        return source;
    // No bounds check here: the caller must keep start + count within the buffer, which
    // refreshContent does by clamping both beforehand.
    const auto first = source->begin() + std::ptrdiff_t(std::size_t(start) * ch);
    return std::make_shared<const std::vector<std::int16_t>>(first, first + std::ptrdiff_t(std::size_t(count) * ch));
}

// Measures each point against the chord from the first to the last point, in input frames. Fewer
// than three points cannot bend.
bool straightWithin(const std::vector<FramePoint>& points, double tolerance)
{
    if (points.size() < 3)
        return true;
    const FramePoint a = points.front(), b = points.back();
    const double dx = b.outFrame - a.outFrame;
    // Written as a negation so that NaN also fails; a chord without width would divide by zero
    // below.
    if (!(dx > 0.0))
        return false;
    for (const FramePoint& p : points) {
        const double line = a.inFrame + (p.outFrame - a.outFrame) * (b.inFrame - a.inFrame) / dx;
        if (std::abs(p.inFrame - line) > tolerance)
            return false;
    }
    return true;
}

} // namespace

// Thins the map in one pass: an inner point goes when it lies on the line from the last kept point
// to its next neighbour. With (0,0), (10,10), (20,20), (30,40) the second point goes, but the
// third stays, since the line from (0,0) to (30,40) passes at 26.67 there. The end points stay as
// they are.
std::vector<FramePoint> simplifyTimeMap(const std::vector<FramePoint>& points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<FramePoint> kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const FramePoint& a = kept.back();
        const FramePoint& b = points[i + 1];
        const FramePoint& p = points[i];
        const double dx = b.outFrame - a.outFrame;
        // On a vertical step there is no slope, so the point is compared with the input frame of
        // the last kept point.
        const double line = dx != 0.0 ? a.inFrame + (p.outFrame - a.outFrame) * (b.inFrame - a.inFrame) / dx : a.inFrame;
        if (std::abs(p.inFrame - line) > tolerance)
            kept.push_back(p);
    }
    kept.push_back(points.back());
    return kept;
}

// ---- The warp time map.

std::vector<std::pair<double, double>> ClipItem::buildWarpTimeMap(const morvellan::ClipWarp& warp, const TempoMap& tempo,
                                                                  double clipStart, double windowStart, double from,
                                                                  double to)
{
    // Collects the source times where the map can change slope, then sends each one through beats
    // to song time. The pairs hold seconds since the clip's start and source seconds, in rising
    // source order.
    std::vector<std::pair<double, double>> out;
    if (!(from < to))
        return out;
    const auto& markers = warp.markers;
    auto B = [&](double s) { return BeatMap::beatsAt(markers, s); };
    const double b0 = tempo.beatsAt(clipStart);
    // Lines the source's beats up with the song's so that windowStart sounds at clipStart. If the
    // clip starts on song beat 16 and the window on source beat 4, the shift is 12 and source beat
    // 6 plays on song beat 18.
    const double shift = b0 - B(windowStart);
    std::vector<double> seconds { from, to };
    for (const morvellan::WarpMarker& m : markers)
        if (m.sourceSeconds > from && m.sourceSeconds < to)
            seconds.push_back(m.sourceSeconds);
    const double lo = std::min(B(from), B(to)) + shift, hi = std::max(B(from), B(to)) + shift;
    bool ramp = false;
    for (std::size_t i = 0; i < tempo.segments.size(); ++i) {
        ramp = ramp || tempo.segments[i].ramp;
        // segmentBeats may be shorter than segments; the beat is then worked out from the
        // segment's start time.
        const double beat = i < tempo.segmentBeats.size() ? tempo.segmentBeats[i] : tempo.beatsAt(tempo.segments[i].startSeconds);
        // A tempo change inside the clip bends the map, so it needs a point of its own.
        // Subtracting the shift turns the song beat back into a source beat.
        if (beat > lo && beat < hi)
            seconds.push_back(BeatMap::secondsAt(markers, beat - shift));
    }
    // Along a ramp the map is a curve, so it is sampled every 1/32 beat. One ramp anywhere in the
    // song turns this on for the clip's whole range.
    if (ramp) {
        const double step = 1.0 / 32.0;
        // Starts on the first grid beat strictly after lo: for lo = 4.01 the floor gives 4.0,
        // which is stepped on to 4.03125.
        double beat = std::floor(lo / step) * step;
        if (beat <= lo)
            beat += step;
        // Bounded: a ramp over an hour-long clip still makes a few hundred thousand points at most.
        for (int guard = 0; beat < hi && guard < 4000000; ++guard, beat += step)
            seconds.push_back(BeatMap::secondsAt(markers, beat - shift));
    }
    // Markers, tempo changes and ramp samples were appended in separate groups, and the duplicate
    // check below compares neighbours only.
    std::sort(seconds.begin(), seconds.end());
    out.reserve(seconds.size());
    double last = -std::numeric_limits<double>::infinity();
    for (double s : seconds) {
        // Drops non-finite times and those within a nanosecond of the last kept one, as when a
        // marker falls on a tempo change. Source times in the result therefore rise strictly;
        // starting from minus infinity lets the first one through.
        if (!std::isfinite(s) || s - last <= 1e-9)
            continue;
        last = s;
        out.emplace_back(tempo.secondsAt(B(s) + shift) - clipStart, s);
    }
    return out;
}

// ---- The preview of a render.

std::shared_ptr<const std::vector<std::int16_t>> ClipItem::processedPreview(const std::vector<std::int16_t>& source,
                                                                            int channels, int startFrame, int frameCount,
                                                                            int outFrames, const FrameMap& map)
{
    // Resamples by linear interpolation, so a stretch heard through this buffer also moves the
    // pitch.
    const int ch = std::max(1, channels);
    const std::int64_t frames = std::int64_t(source.size()) / ch;
    auto out = std::make_shared<std::vector<std::int16_t>>();
    const std::size_t size = std::size_t(std::max(outFrames, 0)) * std::size_t(ch);
    // A range outside the source gives silence of the requested length instead of reading past the
    // buffer, and an outFrames of zero or less gives an empty one. The sum is made in 64 bits so
    // it cannot overflow int.
    if (outFrames <= 0 || frameCount <= 0 || startFrame < 0 || startFrame + std::int64_t(frameCount) > frames) {
        out->assign(size, 0);
        return out;
    }
    out->resize(size);
    std::int16_t* o = out->data();
    const std::int16_t* in = source.data() + std::size_t(startFrame) * std::size_t(ch);
    // Linear between the two neighbouring frames, rounded half away from zero; full scale is +-32767.
    auto write = [ch, &o](const std::int16_t* x, const std::int16_t* y, double f) {
        for (int c = 0; c < ch; ++c) {
            const double v = x[c] + (y[c] - x[c]) * f;
            const int r = int(v + std::copysign(0.5, v));
            *o++ = std::int16_t(std::max(r, -32767));
        }
    };
    const std::int64_t last = frameCount - 1;
    if (map.points.size() < 2 || FrameMap::isStraight(map)) {
        // End to end: frame k reads k * last / (outFrames - 1), stepped exactly in whole frames and a remainder.
        const std::int64_t den = std::max(outFrames - 1, 1);
        // With 10 input and 5 output frames, last is 9 and den is 4, so whole is 2 and part is 1:
        // the reads fall at 0, 2.25, 4.5, 6.75 and 9. A single output frame reads frame 0.
        const std::int64_t whole = outFrames > 1 ? last / den : 0, part = outFrames > 1 ? last % den : 0;
        const double inv = 1.0 / double(den);
        std::int64_t i = 0, rem = 0;
        for (int k = 0; k < outFrames; ++k) {
            const std::int16_t* x = in + i * ch;
            // At the last frame the right-hand neighbour is the frame itself, which keeps the read
            // inside the window.
            const std::int16_t* y = in + std::min(i + 1, last) * ch;
            write(x, y, double(rem) * inv);
            i += whole;
            rem += part;
            if (rem >= den) {
                rem -= den;
                ++i;
            }
        }
        return out;
    }
    const auto& p = map.points;
    std::size_t seg = 0;
    for (int k = 0; k < outFrames; ++k) {
        // k only rises, so the segment index never has to go back. It stops at the last pair,
        // which keeps p[seg + 1] valid.
        while (seg + 2 < p.size() && k >= p[seg + 1].outFrame)
            ++seg;
        const FramePoint a = p[seg], b = p[seg + 1];
        double pos = b.outFrame > a.outFrame ? a.inFrame + (k - a.outFrame) * (b.inFrame - a.inFrame) / (b.outFrame - a.outFrame)
                                             : a.inFrame;
        // The maps built by refreshContent end at frameCount, one past the last frame. Stretching
        // 10 frames to 20 puts output frame 19 at 9.5, which is held at 9.
        pos = std::clamp(pos, 0.0, double(last));
        const std::int64_t i = std::int64_t(pos);
        write(in + i * ch, in + std::min(i + 1, last) * ch, pos - double(i));
    }
    return out;
}

void ClipItem::applyProcessedPreview(const std::vector<std::int16_t>& source, int channels, int startFrame,
                                     int frameCount, int outFrames, const FrameMap& map)
{
    if (!clip)
        return;
    clip->playingAudio.pcm = processedPreview(source, channels, startFrame, frameCount, outFrames, map);
    clip->playingAudio.scale = 1.0f;
}

// ---- The chain.

void ClipItem::refreshContent()
{
    if (!clip)
        return;
    ++contentRevision;
    renderedStart = clip->timelinePositionSeconds;
    // A pattern clip has no audio chain, so counting the revision and repainting is all it needs.
    if (isPattern) {
        update();
        return;
    }
    morvellan::ClipData& c = *clip;
    const int ch = std::max(1, c.channels);
    const int rate = std::max(1, c.sampleRate);
    // Without a view there is no service, and any render below falls back to the plain resampling.
    ClipRenderService* service = view ? &view->renderService() : nullptr;

    // Only a decoded source is rebuilt from: a clip that holds nothing but its played audio keeps it
    // as it is (reading that again through its own window and stretch would cut and stretch it twice).
    Samples source = c.sourceAudio.pcm && c.sourceAudio.pcm->size() >= std::size_t(ch) ? c.sourceAudio.pcm : nullptr;
    if (!source) {
        const auto& played = c.playingAudio.samples();
        // The played buffer already has window and stretch in it, so only the repitch is still
        // divided out: 88200 frames at 44100 Hz with +12 semitones last 1 second.
        m_contentSeconds = played.empty() ? 0.0 : double(played.size() / std::size_t(ch)) / rate / pitchRatioOf(c);
        if (!(c.clipLengthSeconds > 0.0) && !played.empty())
            c.clipLengthSeconds = std::max(0.0, double(played.size() / std::size_t(ch)) / rate
                                                    - std::max(c.sourceWindowStartSeconds, 0.0)) * c.stretchFactor();
        update();
        return;
    }

    // Pitch edits: rendered over the whole source and shared by key; the plain source plays meanwhile.
    renderKey = 0;
    bool pitchPending = false;
    clipstretch::Key pitchKey;
    if (!c.pitchEdits.isEmpty() && service) {
        clipstretch::Params p;
        p.audio = source;
        p.channels = ch;
        p.sampleRate = rate;
        p.sourceStart = 0;
        p.sourceFrames = int(source->size() / std::size_t(ch));
        // The output has as many frames as the source, so the window and the warp markers apply to
        // the edited audio unchanged.
        p.outputFrames = p.sourceFrames;
        p.mode = clipstretch::PitchEdits;
        p.edits = c.pitchEdits;
        pitchKey = clipstretch::makeKey(p);
        if (Samples edited = service->cached(pitchKey); edited && !edited->empty()) {
            // From here on the edited audio stands in for the source, so the window, the stretch
            // and their render key all build on it.
            source = edited;
        } else {
            service->request(pitchKey, std::move(p), 0);
            pitchPending = true;
        }
    }

    // The source window, clamped for this build only: the stored window stays as the project has it.
    const std::int64_t frames = std::int64_t(source->size() / std::size_t(ch));
    // D is the source length and L the shortest window allowed, 8 frames or 0.1 ms, whichever is
    // longer. Both stay above zero even for a tiny source.
    const double D = std::max(double(frames) / rate, 0.001);
    const double L = std::max(8.0 / rate, 1e-4);
    // Leaves room for at least L after the start: a stored start of 12 s in a 10 s source becomes
    // 10 s minus L.
    const double start = std::max(std::min(c.sourceWindowStartSeconds, std::max(D - L, 0.0)), 0.0);
    // A stored window of zero or less means everything from the start to the end of the source.
    double length = c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds : D - start;
    length = std::max(std::min(length, std::max(D - start, L)), L);
    std::int64_t startFrame = frames < 2 ? 0 : std::min<std::int64_t>(std::llround(rate * start), frames - 1);
    startFrame = std::max<std::int64_t>(startFrame, 0);
    const std::int64_t frameCount =
        std::max<std::int64_t>(std::clamp<std::int64_t>(std::llround(rate * length), 1, std::max<std::int64_t>(frames - startFrame, 1)), 1);

    // The output length and the map of output frames to window frames.
    const bool warped = warpedClip(c) && view;
    std::int64_t outFrames = 1;
    std::vector<FramePoint> renderMap;
    double ratio = 1.0;
    bool straight = true;
    if (warped) {
        // Normalized on a copy, so the markers stored in the project are not touched by a refresh.
        morvellan::ClipWarp warp = c.warp;
        warp.normalize();
        // The map spans the whole source, not just the window, so points before the window get
        // negative times. The loop below filters those out of the render map.
        c.warpPoints = buildWarpTimeMap(warp, view->tempoMap(), c.timelinePositionSeconds, start, 0.0, D);
        const double end = double(frameCount) / rate + start;
        const double J = c.warpMap(end);
        outFrames = std::max<std::int64_t>(std::lround(rate * std::max(J, 1.0 / rate)), 1);
        // The ends are pinned to exact frames, and only points strictly between them are added. At
        // 48000 Hz a point 1.5 s into the clip and 1 s into the window becomes (72000, 48000).
        renderMap.push_back({ 0.0, 0.0 });
        for (const auto& [t, s] : c.warpPoints)
            if (s > start && s < end && t > 0.0 && rate * t < double(outFrames))
                renderMap.push_back({ rate * t, rate * (s - start) });
        renderMap.push_back({ double(outFrames), double(frameCount) });
        renderMap = simplifyTimeMap(renderMap, 0.01);
        straight = straightWithin(renderMap, 0.1);
        // A difference of one frame is rounding: 480001 against 480000 on a straight map counts as
        // no stretch, so the slice can be used without a render.
        if (std::llabs(outFrames - frameCount) <= 1 && straight) {
            outFrames = frameCount;
            renderMap = { { 0.0, 0.0 }, { double(outFrames), double(outFrames) } };
        }
        ratio = std::clamp(double(outFrames) / double(frameCount), 0.05, 20.0);
        // The map depends on where the clip sits in the song, so the position it was built for is
        // kept. An unwarped clip stores -1.
        warpStart = c.timelinePositionSeconds;
    } else {
        c.warpPoints.clear();
        // The finite test has to come first, as clamp would let NaN through.
        ratio = std::clamp(std::isfinite(c.timeStretchRatio) ? c.timeStretchRatio : 1.0, 0.05, 20.0);
        outFrames = std::max<std::int64_t>(std::llround(double(frameCount) * ratio), 1);
        renderMap = { { 0.0, 0.0 }, { double(outFrames), double(frameCount) } };
        warpStart = -1.0;
    }
    // Written back to the clip: the clamped ratio, or for a warped clip the average stretch of its
    // window.
    c.timeStretchRatio = ratio;
    const double pitchRatio = pitchRatioOf(c);
    m_contentSeconds = double(outFrames) / rate / pitchRatio;
    // The stored length is the clip's own: a refresh only fills it in when there is none.
    if (!(c.clipLengthSeconds > 0.0) || !std::isfinite(c.clipLengthSeconds))
        c.clipLengthSeconds = m_contentSeconds;

    const bool identity = outFrames == frameCount && (warped ? straight : (std::abs(ratio - 1.0) < 1e-6 || frameCount < 2));
    const bool pitched = std::abs(c.pitchSemitones) >= 1e-4;
    const bool quality = c.stretchMode == 1 || c.stretchMode == 2;
    // Stretch mode 0 changes length by resampling alone, but a pitch shift needs a render in
    // whichever mode.
    const bool needsRender = (!identity && quality) || (pitched && frameCount > 1);

    // Holding the old buffer keeps its memory from being reused, so the pointer comparison further
    // down cannot mistake a new buffer for it.
    const Samples before = c.playingAudio.pcm;
    FrameMap map;
    map.points = renderMap;
    if (identity && !pitched) {
        c.playingAudio.pcm = sliceOf(source, ch, startFrame, frameCount);
    } else if (needsRender && service) {
        clipstretch::Params p;
        p.audio = source;
        p.channels = ch;
        p.sampleRate = rate;
        p.sourceStart = int(startFrame);
        p.sourceFrames = int(frameCount);
        p.outputFrames = int(outFrames);
        p.frameMap = map;
        // Tape is used when only the pitch changes or when the clip's mode is not one of the two
        // quality modes.
        p.mode = quality && !identity ? c.stretchMode : clipstretch::Tape;
        p.semitones = pitched ? c.pitchSemitones : 0.0;
        const double focus = rate * pitchRatio * (view->playheadSeconds() - c.timelinePositionSeconds);
        // The playhead as an output frame: 2 s after the clip's start at 48000 Hz without repitch
        // gives 96000. A playhead outside the clip gives 0.
        p.focusFrame = focus >= 0.0 && focus <= double(outFrames - 1) ? int(focus) : 0;
        // The key has to be made before p is moved into the request.
        const clipstretch::Key key = clipstretch::makeKey(p);
        if (Samples done = service->cached(key); done && !done->empty()) {
            const RenderedBuffer r = RenderedBuffer::wrap(done);
            c.playingAudio.pcm = r.buffer;
            c.playingAudio.scale = r.gain;
        } else {
            // With the length unchanged, the slice plays at its original pitch until the render is
            // there.
            if (identity)
                c.playingAudio.pcm = sliceOf(source, ch, startFrame, frameCount);
            else
                applyProcessedPreview(*source, ch, int(startFrame), int(frameCount), int(outFrames), map);
            // A running render's finished part goes in at once.
            std::int32_t at = 0;
            if (Samples part = service->partial(key, &at); part && at >= 0) {
                // Spliced into a copy, because the playing buffer can be the source itself when
                // sliceOf returned it whole.
                auto spliced = std::make_shared<std::vector<std::int16_t>>(*c.playingAudio.pcm);
                const std::size_t offset = std::size_t(at) * std::size_t(ch);
                if (offset < spliced->size()) {
                    const std::size_t n = std::min(part->size(), spliced->size() - offset);
                    std::memcpy(spliced->data() + offset, part->data(), n * sizeof(std::int16_t));
                }
                c.playingAudio.pcm = std::move(spliced);
            }
            // While pitch edits are pending the source is still the unedited one, so a render of
            // it would be out of date as soon as they arrive. The clip waits on the pitch key
            // instead.
            if (!pitchPending) {
                service->request(key, std::move(p), c.id);
                pendingRender = key;
                renderKey = TimelineView::renderKeyHash(key);
            }
        }
    } else {
        applyProcessedPreview(*source, ch, int(startFrame), int(frameCount), int(outFrames), map);
    }
    if (pitchPending) {
        pendingRender = pitchKey;
        renderKey = TimelineView::renderKeyHash(pitchKey);
    }

    // The overview follows the processed buffer: rebuilt from it when it changed.
    if (c.playingAudio.pcm != before)
        clipPeaks.reset();
    const float g = c.sourceAudio.scale;
    c.playingAudio.scale = g > 0.0f && g <= 64.0f ? g : 1.0f;
    c.playingCompanion.reset();
    applySampleEdits();
    if (c.reversed || c.normalized || c.phaseInverted || std::abs(c.gainDb) > 1e-6)
        if (TimelineHost* host = view ? view->host() : nullptr)
            host->rememberProcessedAudio(clip);
    update();
}

// refreshContent keeps a stored length, so this is the way to make the clip as long as its
// content. The refresh must come first, since it works out m_contentSeconds.
void ClipItem::fitLengthToContent()
{
    refreshContent();
    if (clip && !isPattern && m_contentSeconds > 0.0 && std::abs(clip->clipLengthSeconds - m_contentSeconds) > 1e-9) {
        clip->clipLengthSeconds = m_contentSeconds;
        syncGeometry();
    }
}

// ---- Tempo sync.

void ClipItem::setSyncTempo(bool on)
{
    if (isPattern || !clip || !view)
        return;
    morvellan::ClipData& c = *clip;
    // A clip with the flag set but too few markers counts as off here, so switching it on still
    // goes ahead.
    if (warpedClip(c) == on)
        return;
    if (!on) {
        c.warp.on = false;
        if (c.stretchMode == 0 && std::abs(c.pitchSemitones) > 1e-9 && std::abs(c.timeStretchRatio - 1.0) < 1e-6)
            c.stretchMode = 1;
        fitLengthToContent();
        return;
    }
    // Three or more markers are kept as they are; two or fewer are replaced by a fresh pair from
    // the detected tempo.
    if (c.warp.markers.size() < 3) {
        const double s = c.timelinePositionSeconds;
        const double duration = sourceDuration();
        const double W = c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds
                                                     : std::max(duration - c.sourceWindowStartSeconds, 0.001);
        beatgrid::BeatGridResult found;
        double T = detectTempo(&found);
        QString text;
        if (T > 0.0) {
            // The estimator leans on a tempo written in the path or the name: the tempo came from there when it agrees.
            double hint = beatgrid::tempoHintFromPath(c.filePath);
            if (!(hint > 0.0) && !c.name.isEmpty())
                hint = beatgrid::tempoHintFromPath(c.name);
            const bool named = hint > 0.0 && std::abs(T - hint) < 0.5;
            text = QStringLiteral("Sync Tempo on: the clip's tempo is %1 BPM%2, so it now plays in time with the song")
                       .arg(T, 0, 'f', 2)
                       .arg(named ? QStringLiteral(" (from its file name)") : QString());
        } else {
            const TempoMap& map = view->tempoMap();
            // Counts the song beats under the clip and spreads them over its window, so the speed
            // stays: 8 beats over a 4 s window give 120 BPM. The pitch ratio undoes the repitch in
            // the length, as the repitch becomes a pitch shift below.
            const double beats = map.beatsAt(s + pitchRatioOf(c) * c.clipLengthSeconds) - map.beatsAt(s);
            T = beats > 0.0 && W > 0.0 ? beats * 60.0 / W : map.bpmAt(s);
            text = QStringLiteral("Sync Tempo on: no steady beat found, so the clip keeps its speed and follows tempo "
                                  "changes from here. Set its tempo in the audio editor if it should sync.");
        }
        const double E = std::max(duration, 0.002);
        const double tempo = TempoMap::clampBpm(T);
        // Two markers make one constant tempo: 120 BPM over 10 s puts the end on beat 20. The
        // lower limit on E keeps the markers apart.
        c.warp.markers = { { 0.0, 0.0 }, { E, tempo * E / 60.0 } };
        if (TimelineHost* host = view->host())
            host->flashStatus(text);
    }
    c.warp.on = true;
    // A warped clip ignores repitch, so it is moved into the pitch shift: 3 plus a repitch of 2
    // becomes 5. Left in place it would have no effect while the warp is on.
    if (std::abs(c.repitchSemitones) > 1e-9) {
        c.pitchSemitones += c.repitchSemitones;
        c.repitchSemitones = 0.0;
    }
    // Moves an unstretched clip off mode 0, which would follow the tempo by plain resampling and
    // so change its pitch.
    if (c.stretchMode == 0 && std::abs(c.timeStretchRatio - 1.0) < 1e-6)
        c.stretchMode = 1;
    fitLengthToContent();
}

// ---- Content reuse.

ClipContentReuse::Key ClipContentReuse::Key::of(const morvellan::ClipData& c)
{
    // Holds the inputs that shape the processed audio; an input added to refreshContent belongs
    // here too, or clips that differ would share a buffer. The source is compared by address, not
    // by content.
    Key k;
    k.source = c.sourceAudio.pcm.get();
    k.channels = c.channels;
    k.sampleRate = c.sampleRate;
    k.windowStart = c.sourceWindowStartSeconds;
    k.window = c.sourceWindowSeconds;
    k.ratio = c.timeStretchRatio;
    k.pitch = c.pitchSemitones;
    k.repitch = c.repitchSemitones;
    k.gainDb = c.gainDb;
    k.stretchMode = c.stretchMode;
    k.reversed = c.reversed;
    k.normalized = c.normalized;
    k.inverted = c.phaseInverted;
    k.warped = warpedClip(c);
    if (k.warped) {
        k.markers = c.warp.markers;
        // Only a warped clip depends on its place in the song; others can share their content
        // wherever they stand.
        k.clipStart = c.timelinePositionSeconds;
    }
    k.pitchEdits = c.pitchEdits;
    return k;
}

bool ClipContentReuse::refreshOrReuse(ClipItem* item)
{
    if (!item)
        return false;
    if (item->isPattern || !item->clip) {
        item->refreshContent();
        return false;
    }
    morvellan::ClipData& c = *item->clip;
    // Taken before the refresh, which writes the stretch ratio back into the clip and would change
    // the key.
    const Key key = Key::of(c);
    for (const Entry& e : std::as_const(m_entries)) {
        // An entry whose item or clip is gone is passed over, and the search goes on.
        if (!(e.key == key) || !e.item || !e.item->clip)
            continue;
        const morvellan::ClipData& from = *e.item->clip;
        c.sourceWindowStartSeconds = from.sourceWindowStartSeconds;
        c.sourceWindowSeconds = from.sourceWindowSeconds;
        c.timeStretchRatio = from.timeStretchRatio;
        if (!(c.clipLengthSeconds > 0.0))
            c.clipLengthSeconds = from.clipLengthSeconds;
        c.warpPoints = from.warpPoints;
        c.playingAudio = from.playingAudio;
        if (c.sourceAudio.samples().empty())
            c.sourceAudio = from.sourceAudio;
        // If the other clip still awaits a render, this one now waits for the same key.
        item->renderKey = e.item->renderKey;
        item->pendingRender = e.item->pendingRender;
        item->warpStart = e.item->warpStart;
        item->clipPeaks = e.item->clipPeaks;
        ++item->contentRevision;
        item->renderedStart = c.timelinePositionSeconds;
        if (c.reversed || c.normalized || c.phaseInverted || std::abs(c.gainDb) > 1e-6)
            if (TimelineHost* host = item->view ? item->view->host() : nullptr)
                host->rememberProcessedAudio(item->clip);
        item->update();
        ++m_hits;
        return true;
    }
    item->refreshContent();
    ++m_misses;
    // Clips without a decoded source are not recorded: they all have a null source address and
    // could match one another despite different played audio.
    if (!c.sourceAudio.samples().empty())
        m_entries.append({ key, item });
    return false;
}

// ---- The view's side.

namespace {

// QPointer turns null when its view is destroyed, so a dead view can be recognised and dropped
// from the list.
QList<QPointer<TimelineView>>& listeningViews()
{
    static QList<QPointer<TimelineView>> views;
    return views;
}

} // namespace

ClipRenderService& TimelineView::renderService()
{
    // Falls back to the shared instance when no service was set or the one set has been destroyed.
    ClipRenderService* service = m_renderService ? m_renderService.data() : &ClipRenderService::instance();
    QList<QPointer<TimelineView>>& views = listeningViews();
    views.removeAll(QPointer<TimelineView>());
    if (!views.contains(QPointer<TimelineView>(this))) {
        views.append(this);
        // One listener per service, handing each result to every live view that asks that service.
        service->setListener([service](const clipstretch::Key& key) {
            // Loops over a copy, because the renderService call inside the loop can itself change
            // the list.
            const QList<QPointer<TimelineView>> live = listeningViews();
            for (const QPointer<TimelineView>& v : live)
                if (v && &v->renderService() == service)
                    v->onRenderFinished(key);
        });
    }
    return *service;
}

void TimelineView::setRenderService(ClipRenderService* service)
{
    m_renderService = service;
    // Taking the view off the list makes the next call register it again, which installs the
    // listener on the new service.
    listeningViews().removeAll(QPointer<TimelineView>(this));
    renderService();
}

quint64 TimelineView::renderKeyHash(const clipstretch::Key& k)
{
    // Hashed field by field, each step seeded with the last, so padding bytes in the key never get
    // in. A result of 0 becomes 1, since 0 stands for no render awaited.
    std::uint64_t h = clipstretch::fnv1a(&k.source, sizeof k.source);
    const std::int32_t ints[6] = { k.channels, k.sampleRate, k.sourceStart, k.sourceFrames, k.outputFrames, k.mode };
    h = clipstretch::fnv1a(ints, sizeof ints, h);
    h = clipstretch::fnv1a(&k.semitones, sizeof k.semitones, h);
    h = clipstretch::fnv1a(&k.frameMapHash, sizeof k.frameMapHash, h);
    h = clipstretch::fnv1a(&k.editsHash, sizeof k.editsHash, h);
    return h ? h : 1;
}

// Clips store the hash in renderKey, so the finished key is hashed the same way to find them.
void TimelineView::onRenderFinished(const clipstretch::Key& key) { onClipRendered(renderKeyHash(key)); }
