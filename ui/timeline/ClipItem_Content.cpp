// What a clip item draws from: its peaks and level envelope (a quick fill,
// then a sample job on the global pool), the waveform and pattern preview
// pictures with their keys, its sample edits and tempo; and the view's side of
// it (track colours and mutes, span index, merged repaints, bar lines).
#include "ui/timeline/ClipItem.h"

#include "app/core/WorkflowState.h"

#include "model/edits/ClipLevels.h"
#include "ui/browser/BeatGrid.h"
#include "ui/editors/cliprender/StretchRenderer.h"
#include "ui/timeline/ClipSampleEdits.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The variable is read once, on the first call, so changing it later in the run has no effect. Any
// non-zero integer keeps envelopes on the peaks. Unset or non-numeric text reads as 0 and leaves
// the sample job enabled.
bool noSampleEnvelope()
{
    static const bool off = qEnvironmentVariableIntValue("MORVELLAN_NO_SAMPLE_ENVELOPE") != 0;
    return off;
}

/** One peak per 256 frames of the channel mix, 0..1. */
std::vector<float> peaksOf(const std::vector<std::int16_t>& samples, int channels)
{
    // A channel count of zero or less is taken as mono, so the divisions below stay defined.
    const int ch = std::max(1, channels);
    const std::size_t frames = samples.size() / std::size_t(ch);
    // Rounds up so a short tail gets its own peak: 257 frames give two peaks, the second covering
    // a single frame. No samples give an empty vector.
    std::vector<float> out((frames + 255) / 256);
    for (std::size_t b = 0; b < out.size(); ++b) {
        int peak = 0;
        const std::size_t end = std::min(frames, (b + 1) * 256);
        for (std::size_t f = b * 256; f < end; ++f) {
            int sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += samples[f * std::size_t(ch) + std::size_t(c)];
            // The channels are averaged before the absolute value, so opposite phases cancel: 1000
            // and -1000 in one frame count as 0.
            peak = std::max(peak, std::abs(sum / ch));
        }
        // A sample of -32768 has magnitude 32768, slightly above the divisor, hence the cap at 1.
        out[b] = std::min(1.0f, float(peak) / 32767.0f);
    }
    return out;
}

// One step of an FNV-1a style hash over a whole 64-bit value. The result depends on the order of
// the calls, and the multiplication wraps, as unsigned arithmetic may.
std::uint64_t mixKey(std::uint64_t h, std::uint64_t v) { return (h ^ v) * clipwave::kFnvPrime; }

} // namespace

// ---- Envelope.

int ClipItem::envelopeColumns() const
{
    if (!clip)
        return 2;
    const std::int64_t ch = std::max(1, clip->channels);
    std::int64_t frames = std::int64_t(clip->playingAudio.samples().size()) / ch;
    // Without playable audio the peaks decide the column count, so a clip that has only peaks
    // still gets an envelope. With neither, the count comes from zero frames.
    if (frames <= 1)
        frames = clipPeaks ? std::int64_t(clipPeaks->size()) : 0;
    return clipwave::envelopeColumns(frames);
}

// Identifies the playing audio by its content. The background job carries this value along, and
// takeSampleEnvelope compares it again to drop results computed from audio that has since changed.
std::uint64_t ClipItem::sampleFingerprint() const
{
    return clip ? clipwave::sampleFingerprint(clip->playingAudio.samples()) : 0;
}

// Decides whether the stored peaks are good enough or the samples must be read. The order of the
// tests matters: the switch and a held edge copy override everything, and an envelope already
// taken from samples is not given up merely because a zoom is running.
bool ClipItem::envelopeFromPeaksOnly() const
{
    // Without peaks the answer is no, which sends the callers to the samples if the clip has some.
    if (!clipPeaks || clipPeaks->empty())
        return false;
    if (noSampleEnvelope() || edgeCopyValid)
        return true;
    if (m_fromSamples)
        return false;
    if (view && view->zoomInProgress())
        return true;
    // At no more than one pixel per peak the peaks carry enough detail. With 1000 peaks a width of
    // 800 stays on them, while 1200 asks for the samples.
    return width <= double(clipPeaks->size());
}

std::uint64_t ClipItem::envelopeKey() const
{
    if (!clip)
        return 0;
    const std::uint64_t h = clipwave::levelHash(clip->levels);
    // The buffer's identity and edit count join the key: two buffers of one length that agree at
    // the sampled points are still told apart.
    std::uint64_t identity = mixKey(clipwave::kFnvBasis, std::uint64_t(reinterpret_cast<std::uintptr_t>(clip->playingAudio.pcm.get())));
    identity = mixKey(identity, contentRevision);
    // The m_fromSamples term gives the quick fill and the finished sample envelope different keys,
    // so a picture drawn from the first is not taken for one drawn from the second.
    if (!envelopeFromPeaksOnly() && !clip->playingAudio.samples().empty())
        return (sampleFingerprint() ^ (m_fromSamples ? clipwave::kGoldenMix : 0) ^ h) + identity;
    return (h ^ clipwave::sampledFingerprint(clipPeaks ? *clipPeaks : std::vector<float>())) + identity;
}

void ClipItem::ensureEnvelope(int columns)
{
    if (!clip)
        return;
    // The clamped count is what gets remembered in m_envRequest, so equal requests keep matching
    // after clamping.
    const int cols = std::clamp(columns, 2, 32768);
    // Missing peaks are built before the key is computed, because both the key and the choice
    // between peaks and samples depend on them.
    if (!clipPeaks && !clip->playingAudio.samples().empty())
        clipPeaks = std::make_shared<const std::vector<float>>(peaksOf(clip->playingAudio.samples(), clip->channels));
    const std::uint64_t k = envelopeKey();
    if (m_env.count > 1 && m_env.isValid() && cols == m_envRequest && k == m_envKey)
        return;
    m_envRequest = cols;
    m_envKey = k;
    // The job only runs in the background. The fill from peaks below happens either way, so there
    // is something to draw until takeSampleEnvelope replaces it.
    if (!envelopeFromPeaksOnly() && !clip->playingAudio.samples().empty())
        startSampleEnvelopeJob(cols);
    m_env = clipwave::envelopeFromPeaks(clipPeaks ? *clipPeaks : std::vector<float>(), cols);
    // Fewer than two peaks cannot describe a shape. A count of 0 also fails the cache test above,
    // so the next call tries again instead of keeping an empty envelope.
    if (!clipPeaks || clipPeaks->size() < 2)
        m_env.count = 0;
    // The fill is made from unscaled peaks, so the levels go on once, directly after it. The range
    // 0 to 1 means the envelope spans the whole clip.
    applyLevelsToEnvelope(0.0, 1.0);
}

cliplevel::Knots ClipItem::levelKnotsOnClip() const
{
    return clip ? levelKnotsOf(*clip) : cliplevel::Knots();
}

cliplevel::Knots ClipItem::levelKnotsOf(const morvellan::ClipData& c)
{
    // Knots in seconds of the clip: the ranges' source times through the warp map, mirrored when reversed.
    if (c.levels.isEmpty() || !(c.clipLengthSeconds > 0.0))
        return {};
    return cliplevel::knotsFromRegions(c.levels, c.clipLengthSeconds, c.reversed, c, 1.0, 0.0);
}

// Multiplies the level gains into m_env in place. It must run exactly once on each freshly filled
// envelope, since a second call would apply the gain twice. The arguments are the fractions of the
// clip at which the envelope begins and ends.
void ClipItem::applyLevelsToEnvelope(double a, double b)
{
    if (!clip || clip->levels.isEmpty() || m_env.count <= 1 || !m_env.isValid())
        return;
    const cliplevel::Knots knots = levelKnotsOnClip();
    if (!knots || knots->empty())
        return;
    const double length = clip->clipLengthSeconds;
    std::size_t cursor = 0;
    for (int i = 0; i < m_env.count; ++i) {
        // The gain is taken at the column's centre. With 4 columns over an 8 second clip, column 1
        // is read at 1.5 / 4 * 8 = 3 seconds. The times rise from column to column while one
        // cursor is carried through the loop.
        const float g = cliplevel::gainAt(*knots, ((i + 0.5) / m_env.count * (b - a) + a) * length, cursor);
        m_env.peak[std::size_t(i)] *= g;
        m_env.dip[std::size_t(i)] *= g;
        m_env.rms[std::size_t(i)] *= g;
    }
}

void ClipItem::startSampleEnvelopeJob(int columns)
{
    // One job at a time for each item. Requests made meanwhile are dropped, and a later
    // ensureEnvelope that finds its key outdated can ask again once the flag is cleared.
    if (m_jobPending || !clip || clip->playingAudio.samples().empty())
        return;
    m_jobPending = true;
    // The worker gets its own copies of the buffer pointer, channel count, fingerprint and id, so
    // it never reads the clip or the item, which the GUI thread may change or delete meanwhile.
    auto buffer = clip->playingAudio.pcm;
    const int channels = std::max(1, clip->channels);
    const std::uint64_t fingerprint = sampleFingerprint();
    const QPointer<TimelineView> guard(view);
    const int id = clip->id;
    QThreadPool::globalInstance()->start([buffer, channels, columns, fingerprint, guard, id]() {
        auto env = std::make_shared<EnvelopeColumns>(clipwave::sampleEnvelope(*buffer, channels, columns));
        // With no application object left there is no GUI thread to deliver to, and the result is
        // dropped.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The view may be gone by the time this runs on the GUI thread: it is looked up there.
        QMetaObject::invokeMethod(
            app,
            [env, fingerprint, columns, guard, id]() {
                if (!guard)
                    return;
                // The item is looked up by id instead of being captured, because it may have been
                // removed while the job ran.
                if (ClipItem* item = guard->clipItemForId(id))
                    item->takeSampleEnvelope(env, fingerprint, columns);
            },
            Qt::QueuedConnection);
    });
}

void ClipItem::takeSampleEnvelope(const std::shared_ptr<EnvelopeColumns>& env, std::uint64_t fingerprint, int count)
{
    // Cleared before the result is judged, so that a rejected result does not block later jobs.
    m_jobPending = false;
    // A result counts only if the audio and the wanted column count are still those the job
    // started with. Level changes need no test here, because the levels are applied below as they
    // are now.
    if (!env || !env->isValid() || env->count <= 1 || fingerprint != sampleFingerprint() || count != envelopeColumns())
        return;
    m_env = *env;
    applyLevelsToEnvelope(0.0, 1.0);
    // Must be set before envelopeKey is called, which depends on it. Otherwise the stored key
    // would not match at the next ensureEnvelope, and the peaks would overwrite this envelope.
    m_fromSamples = true;
    m_envRequest = count;
    m_envKey = envelopeKey();
    // The pictures are dropped outright, since their keys may not change: when m_fromSamples was
    // already set, the quick fill was drawn under the same key as this envelope.
    m_fullWave = QPixmap();
    m_smallWave = QPixmap();
    ++TimelineView::benchCounters().envApplied;
    update();
}

// ---- Waveform.

QPixmap ClipItem::waveformPicture(double height, double ratio, int columns)
{
    // A positive column count uses the small picture and 0 the full one. Each has its own slot and
    // key, so switching between the two sizes does not throw the other away.
    QPixmap& pic = columns > 0 ? m_smallWave : m_fullWave;
    std::uint64_t& picKey = columns > 0 ? m_smallWaveKey : m_fullWaveKey;
    // The key must cover everything that affects the pixels: height, envelope, colour, pixel ratio
    // in thousandths, column count and drawing style. An input added to the drawing has to be
    // mixed in here too, or old pictures will be reused.
    std::uint64_t key = mixKey(clipwave::kFnvBasis, std::uint64_t(std::ceil(height)));
    key = mixKey(key, envelopeKey());
    key = mixKey(key, waveColor().rgba());
    key = mixKey(key, std::uint64_t(std::lround(ratio * 1000)));
    key = mixKey(key, std::uint64_t(columns));
    key = mixKey(key, std::uint64_t(view && view->solidClips()));
    if (!pic.isNull() && key == picKey)
        return pic;
    // Once 5 ms have been spent on pictures, an outdated one is shown for now and a repaint is
    // scheduled. An item without any picture is still rendered, whatever the budget, so it does
    // not stay blank.
    if (!pic.isNull() && view && view->pictureBudgetNs >= 5000000) {
        view->scheduleClipRepaint(clip ? clip->id : 0);
        return pic;
    }
    QElapsedTimer timer;
    timer.start();
    ensureEnvelope(envelopeColumns());
    const bool solid = view && view->solidClips();
    const int N = m_env.isValid() ? m_env.count : envelopeColumns();
    // The full picture has one pixel column for each envelope column, up to 8192. Longer envelopes
    // are resampled to that width.
    const int w = columns > 0 ? columns : std::min(N, 8192);
    EnvelopeColumns source;
    if (m_env.isValid()) {
        if (columns > 0 || w < N)
            source.resampleFrom(m_env, w);
        else
            source = m_env;
        if (solid)
            source.smooth();
    }
    QPixmap out = cliplook::clearPicture(w, height, ratio);
    {
        // The inner scope ends the painter before the pixmap is stored, as a pixmap should not be
        // copied while it is being painted on.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        // Two pixels stay free at the top and bottom. For a height of 100 the centre line is at 96
        // / 2 + 2 = 50, and full scale reaches 38.4 pixels from it, or 36.48 when solid.
        clipwave::drawPeakColumns(&p, source, 0, 1, (height - 4) / 2 + 2, (solid ? 0.38 : 0.40) * (height - 4), waveColor(),
                                  solid);
    }
    pic = out;
    picKey = key;
    if (view)
        view->pictureBudgetNs += std::max<qint64>(0, timer.nsecsElapsed());
    return pic;
}

// Draws straight from m_env without a stored picture, computing columns of about one pixel for the
// exposed range only, so the cost follows what is visible and not the clip's width.
void ClipItem::paintWaveformDirect(QPainter* painter, const QRectF& r, const QRectF& x)
{
    const double a = r.height() - 4;
    if (a <= 0 || r.width() <= 0)
        return;
    const bool solid = view && view->solidClips();
    const double scale = (solid ? 0.38 : 0.40) * a, e = solid ? 3 : 0;
    // Drawing extends one pixel past the exposed range, four when solid, but never beyond the
    // clip's rectangle.
    const double x0 = std::max(x.left() - 1 - e, r.left()), x1 = std::min(r.right(), x.right() + 1 + e);
    if (x0 >= x1)
        return;
    ensureEnvelope(envelopeColumns());
    if (!m_env.isValid())
        return;
    const int n = std::clamp(int(std::ceil(x1 - x0)), 1, 32768);
    const double w = (x1 - x0) / n;
    const int N = m_env.count;
    EnvelopeColumns cols;
    cols.peak.resize(std::size_t(n));
    cols.dip.resize(std::size_t(n));
    cols.rms.resize(std::size_t(n));
    cols.count = n;
    for (int i = 0; i < n; ++i) {
        // Maps the pixel column to the envelope entries from u up to but not including v. With
        // 1000 entries over 100 pixels, the column at pixel 10 covers entries 100 to 109.
        const int u = std::clamp(int(std::floor((x0 + i * w - r.left()) / r.width() * N)), 0, N - 1);
        // At least one entry is read even when the clip is wider than the envelope. Neighbouring
        // columns then share an entry.
        const int v = std::min(N, std::max(u + 1, int(std::floor((x0 + (i + 1) * w - r.left()) / r.width() * N))));
        float p = 0, d = 0;
        double sq = 0;
        for (int j = u; j < v; ++j) {
            p = std::max(p, m_env.peak[std::size_t(j)]);
            d = std::max(d, m_env.dip[std::size_t(j)]);
            sq += double(m_env.rms[std::size_t(j)]) * m_env.rms[std::size_t(j)];
        }
        cols.peak[std::size_t(i)] = p;
        cols.dip[std::size_t(i)] = d;
        // RMS values are merged through their squares, not averaged: 0.3 and 0.4 give the root of
        // 0.125, about 0.354.
        cols.rms[std::size_t(i)] = float(std::sqrt(sq / std::max(1, v - u)));
    }
    if (solid)
        cols.smooth();
    clipwave::drawPeakColumns(painter, cols, x0, w, r.top() + 2 + a / 2, scale, waveColor(), solid);
}

void ClipItem::paintSampleWaveform(QPainter* painter, const QRectF& r, const QRectF& x,
                                   const std::vector<std::int16_t>* given)
{
    // The clip must exist, which paintWaveform checks before coming here. A null third argument
    // means the clip's playing audio, and other samples are laid over r from end to end in the
    // same way.
    const std::vector<std::int16_t>& samples = given ? *given : clip->playingAudio.samples();
    const int k = std::max(1, clip->channels);
    const std::int64_t F = std::int64_t(samples.size()) / k;
    if (F < 2)
        return;
    const double a = r.height() - 4;
    const bool solid = view && view->solidClips();
    const double scale = (solid ? 0.38 : 0.40) * a, e = solid ? 3 : 0;
    const double x0 = std::max(x.left() - 1 - e, r.left()), x1 = std::min(r.right(), x.right() + 1 + e);
    if (a <= 0 || r.width() <= 0 || x0 >= x1)
        return;
    const double mid = r.top() + 2 + a / 2;
    const QColor colour = waveColor();
    auto frameValue = [&](std::int64_t f) {
        // Frames are averaged over the channels as in peaksOf, but keep their sign, because the
        // line needs to know which side of the centre it is on.
        const std::int16_t* s = samples.data() + f * k;
        if (k == 1)
            return int(s[0]);
        if (k == 2)
            return (int(s[0]) + int(s[1])) / 2;
        int sum = 0;
        for (int c = 0; c < k; ++c)
            sum += s[c];
        return sum / k;
    };
    // The sample line takes over from the columns as fewer frames fall on a pixel.
    const double rho = double(F) / r.width();
    double o = 0.0;
    if (rho <= 1.5)
        o = 1.0;
    else if (rho < 6.0) {
        // A smooth step between 6 and 1.5 frames per pixel. At 3.75 frames u is 0.5 and the weight
        // 0.5, so line and columns are mixed evenly. At the two ends it meets 0 and 1 without a
        // jump.
        const double u = (6.0 - rho) / 4.5;
        o = u * u * (3 - 2 * u);
    }
    trace.sampleLineWeight = o;
    // The level ranges scale what the clip plays; other samples are drawn as they are. During a trim
    // drag the playing audio is still the clip as the press found it.
    const bool trimming = m_edgeActive && !m_edgeStretch && edgeCopyValid;
    const morvellan::ClipData& basis = trimming ? edgeCopy : *clip;
    const cliplevel::Knots knots = given ? cliplevel::Knots() : levelKnotsOf(basis);
    const double length = basis.clipLengthSeconds;
    std::size_t cursor = 0;
    auto gainAt = [&](double fraction) {
        return knots ? double(cliplevel::gainAt(*knots, fraction * length, cursor)) : 1.0;
    };
    // Accumulated rather than assigned, since paintTrimWaveform may call this several times in one
    // paint and a later part without knots must not clear the flag.
    trace.levelGain = trace.levelGain || bool(knots);
    const double opacity = painter->opacity();
    if (o < 1.0) {
        const int n = std::clamp(int(std::ceil(x1 - x0)), 2, 32768);
        const double w = (x1 - x0) / n;
        EnvelopeColumns cols;
        cols.peak.resize(std::size_t(n));
        cols.dip.resize(std::size_t(n));
        cols.rms.resize(std::size_t(n));
        cols.count = n;
        for (int i = 0; i < n; ++i) {
            // Frame ranges are clamped into the audio, and each column gets at least one frame, so
            // the division by f1 - f0 below is never by zero.
            const std::int64_t f0 = std::clamp<std::int64_t>(std::int64_t(std::floor((x0 - r.left() + i * w) * F / r.width())), 0, F - 1);
            const std::int64_t f1 = std::min(F, std::max(f0 + 1, std::int64_t(std::floor((x0 - r.left() + (i + 1) * w) * F / r.width()))));
            // Both extremes start at 0, so they are measured from the centre line: a column with
            // only positive samples gets a dip of 0.
            int hi = 0, lo = 0;
            double sq = 0;
            for (std::int64_t f = f0; f < f1; ++f) {
                const int v = frameValue(f);
                hi = std::max(hi, v);
                lo = std::min(lo, v);
                sq += double(v) * v;
            }
            // The column's centre as a fraction of the whole rectangle, not of the exposed part,
            // so the gain does not shift while scrolling.
            const double g = gainAt(((i + 0.5) / n * (x1 - x0) / r.width() + (x0 - r.left()) / r.width()));
            cols.peak[std::size_t(i)] = float(hi / 32767.0 * g);
            cols.dip[std::size_t(i)] = float(-lo / 32767.0 * g);
            cols.rms[std::size_t(i)] = float(std::sqrt(sq / double(f1 - f0)) / 32767.0 * g);
        }
        if (solid)
            cols.smooth();
        // The columns fade out by the same weight with which the line fades in. The painter's own
        // opacity is multiplied in and restored, so a dimmed clip stays dimmed.
        painter->setOpacity(opacity * (1.0 - o));
        clipwave::drawPeakColumns(painter, cols, x0, w, mid, scale, colour, solid);
        painter->setOpacity(opacity);
        if (o <= 0.0)
            return;
    }
    const double p = r.width() / double(F);
    // Starts a frame before the visible range and ends past it, so that the line's segments cross
    // both borders instead of stopping short of them.
    const std::int64_t i0 = std::max<std::int64_t>(0, std::int64_t(std::floor((x0 - r.left()) / p)) - 1);
    const std::int64_t i1 = std::min<std::int64_t>(F, std::int64_t(std::ceil((x1 - r.left()) / p)) + 2);
    QPolygonF line;
    line.reserve(int(std::max<std::int64_t>(0, i1 - i0)));
    // The line is a second pass from the left, so the cursor has to go back to the start after the
    // column pass.
    cursor = 0;
    for (std::int64_t i = i0; i < i1; ++i)
        line.append(QPointF(r.left() + double(i) * p, mid - frameValue(i) / 32767.0 * gainAt((double(i) + 0.5) / double(F)) * scale));
    if (line.size() < 2)
        return;
    painter->save();
    painter->setOpacity(opacity * o);
    QColor faint = colour;
    faint.setAlphaF(faint.alphaF() * 0.3f);
    painter->setPen(QPen(faint, 1));
    painter->drawLine(QPointF(x0, mid), QPointF(x1, mid));
    painter->setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(line);
    // Single frames get a dot once they are at least 7 pixels apart. The radius grows from 0.98
    // pixels there to its limit of 2.6 at about 18.6 pixels.
    if (p >= 7) {
        const double radius = std::min(2.6, p * 0.14);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        for (const QPointF& pt : std::as_const(line))
            painter->drawEllipse(pt, radius, radius);
    }
    painter->restore();
}

void ClipItem::paintTrimWaveform(QPainter* painter, const QRectF& k, const QRectF& x)
{
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const double s = clip->timelinePositionSeconds;
    // The audio built for the press still plays the extent the clip had then: drawn where it was.
    const QRectF then(k.left() + (m_edgeS0 - s) / spp, k.top(), m_edgeL0 / spp, k.height());
    trace.trim = true;
    painter->save();
    painter->setClipRect(k, Qt::IntersectClip);
    // The exposed range is widened by 4 pixels for the drawing, while the clip rectangle set below
    // keeps that margin from showing.
    if (const QRectF shown = x & then.adjusted(-4, 0, 4, 0); !shown.isEmpty()) {
        painter->save();
        painter->setClipRect(then, Qt::IntersectClip);
        paintSampleWaveform(painter, then, shown);
        painter->restore();
    }
    // What the drag uncovers past that extent.
    QList<QRectF> outside;
    // The min and max with the opposite edge keep each part inside the current rectangle, even
    // when the old extent no longer overlaps it.
    if (then.left() > k.left())
        outside.append(QRectF(k.left(), k.top(), std::min(then.left(), k.right()) - k.left(), k.height()));
    if (then.right() < k.right())
        outside.append(QRectF(std::max(then.right(), k.left()), k.top(), k.right() - std::max(then.right(), k.left()), k.height()));
    const std::vector<std::int16_t>& source = clip->sourceAudio.samples();
    // The source can be laid out by a plain shift only if the clip plays it forwards, unwarped and
    // at its own speed. Otherwise the playing audio spread over the current rectangle is drawn in
    // the uncovered part.
    const bool plain = !clip->reversed && clip->warp.markers.size() < 2 && std::abs(clip->stretchFactor() - 1.0) < 1e-9
        && !source.empty() && clip->sampleRate > 0;
    for (const QRectF& part : std::as_const(outside)) {
        const QRectF shown = x & part.adjusted(-4, 0, 4, 0);
        if (part.width() <= 0 || shown.isEmpty())
            continue;
        painter->save();
        painter->setClipRect(part, Qt::IntersectClip);
        if (plain) {
            // The whole source laid out on the timeline as the clip plays it.
            const double seconds = double(source.size() / std::size_t(std::max(1, clip->channels))) / clip->sampleRate;
            // The source begins m_edgeO0 seconds before the clip's old start: with a start of 5 s
            // and an offset of 2 s, it is laid out from 3 s. Passing it as given samples also
            // means that no level ranges are applied.
            const QRectF whole(k.left() + (m_edgeS0 - m_edgeO0 - s) / spp, k.top(), seconds / spp, k.height());
            paintSampleWaveform(painter, whole, shown, &source);
        } else {
            paintSampleWaveform(painter, k, shown);
        }
        painter->restore();
    }
    painter->restore();
}

void ClipItem::paintWaveform(QPainter* painter, const QRectF& R, const QRectF& K, const QRectF& X)
{
    if (!clip)
        return;
    const bool has16 = !clip->playingAudio.samples().empty();
    // Without samples, at least two peaks are needed to have anything to draw.
    if (!has16 && !(clipPeaks && clipPeaks->size() >= 2))
        return;
    if (R.width() <= 0)
        return;
    const int N = envelopeColumns();
    // A trim drag keeps the width of the extent at the press, so the way of drawing holds while the edge moves.
    const bool trimming = m_edgeActive && !m_edgeStretch;
    const double spp = view ? std::max(view->secondsPerPixel(), 1e-12) : 1.0;
    const double W = trimming && m_edgeL0 > 0 ? m_edgeL0 / spp : R.width();
    // Chooses between samples and envelope with a dead band, so that small width changes do not
    // flip the look. With 1000 columns it switches to samples above 1000 pixels and back below
    // 920; at 950 it stays as it was. Zooming, stretching or missing samples force the envelope.
    if (!has16 || (view && view->zoomInProgress()) || (m_edgeActive && (m_edgeStretch || !(m_edgeL0 > 0))))
        m_vector = false;
    else if (W > N)
        m_vector = true;
    else if (W < 0.92 * N)
        m_vector = false;
    if (m_vector) {
        if (trimming)
            paintTrimWaveform(painter, K, X);
        else
            paintSampleWaveform(painter, K, X);
        trace.vector = true;
        return;
    }
    // Pictures are at most 8192 columns wide, so wider clips are drawn directly for the exposed
    // part.
    if (R.width() > 8192) {
        paintWaveformDirect(painter, K, X);
        return;
    }
    const double ratio = std::min(painter->device() ? painter->device()->devicePixelRatioF() : 1.0, 1.0);
    QPixmap pic;
    // When the envelope has more than twice the columns needed, a smaller picture is used. Its
    // width is the next power of two from 16 up to 4096, for example 512 for a clip of 300 pixels,
    // so nearby widths share one picture.
    if (std::min(N, 8192) > 2 * R.width()) {
        int n = 16;
        while (n < R.width() && n < 4096)
            n *= 2;
        pic = waveformPicture(K.height(), ratio, n);
    } else {
        pic = waveformPicture(K.height(), ratio, 0);
    }
    if (pic.isNull() || pic.width() == 0) {
        paintWaveformDirect(painter, K, X);
        return;
    }
    const double pw = pic.width() / pic.devicePixelRatio();
    // A relative comparison, since both widths are floating point and may differ by rounding
    // alone.
    const bool exact = std::abs(R.width() - pw) * 1e12 <= std::min(R.width(), pw);
    const bool plain = exact || (view && view->zoomInProgress()) || (!view->solidClips() && R.width() > pw);
    // Smoothed scaling mixes neighbouring pixels, so more is redrawn around the exposed range than
    // in the plain case.
    const double m = plain ? 1 : 4;
    const double a = std::max(X.left() - m, R.left()), b = std::min(R.right(), X.right() + m);
    if (b <= a)
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !plain);
    const double f = pic.width() / R.width();
    // Only the exposed slice is copied. The source rectangle is in the pixmap's own pixels: a 512
    // pixel picture on a 256 pixel clip gives a factor of 2, so target pixels 10 to 20 come from
    // 20 to 40.
    painter->drawPixmap(QRectF(a, K.top(), b - a, K.height()), pic, QRectF((a - R.left()) * f, 0, (b - a) * f, pic.height()));
    painter->restore();
    trace.picture = true;
}

// ---- Pattern preview.

int ClipItem::patternContent() const
{
    // Returns 0 for nothing to show, 1 for notes and 2 for steps only. Notes take precedence, and
    // renderPatternPreview then adds any active steps beneath them.
    if (!clip)
        return 0;
    if (!clip->midiNotes.isEmpty())
        return 1;
    for (const morvellan::PatternStepLane& lane : clip->stepLanes)
        for (const morvellan::LaneStep& step : lane.steps)
            if (step.on)
                return 2;
    return 0;
}

int ClipItem::patternLengthSteps() const
{
    if (!clip)
        return 1;
    // The length grows until every note and lane fits. With 16 steps and an offset of 0.5 it
    // starts at 17, and a note at 15.5 that lasts 4 steps raises it to 20. Negative note lengths
    // count as 0.
    int n = std::max(clip->patternSteps, 1) + int(std::ceil(clip->patternOffsetSteps));
    for (const morvellan::Note& note : clip->midiNotes)
        n = std::max(n, int(std::ceil(note.startStep + std::max(note.lengthSteps, 0.0))));
    for (const morvellan::PatternStepLane& lane : clip->stepLanes)
        n = std::max(n, int(lane.steps.size()));
    return n;
}

void ClipItem::renderPatternPreview(double height, double ratio, int width)
{
    // Needs a clip, as its notes are read without a further check. The result goes into m_preview;
    // nothing is returned.
    const int mode = patternContent();
    const int N = std::max(1, patternLengthSteps());
    // A given width is held between 16 and 8192 pixels. Without one, each step gets 4 pixels
    // within the same limits, so 16 steps make 64.
    const int P = width >= 1 ? std::max(16, std::min(width, 8192)) : std::max(16, std::min(4 * N, 8192));
    const QColor colour = patternNoteColor();
    std::uint64_t content = clipwave::kFnvBasis;
    const int count = int(clip->midiNotes.size());
    auto note = [&](const morvellan::Note& n) {
        content = mixKey(content, std::uint64_t(std::uint32_t(n.note)));
        content = mixKey(content, std::uint64_t(std::llround(n.startStep * 256)));
        content = mixKey(content, std::uint64_t(std::llround(n.lengthSteps * 256)));
    };
    if (count <= 2048)
        for (const morvellan::Note& n : clip->midiNotes)
            note(n);
    else
        for (int k = 0; k < 2048; ++k)
            note(clip->midiNotes[int(std::int64_t(count - 1) * k / 2047)]);
    for (const morvellan::PatternStepLane& lane : clip->stepLanes) {
        content = mixKey(content, std::uint64_t(lane.steps.size()));
        std::uint64_t word = 0;
        for (int j = 0; j < lane.steps.size(); ++j) {
            // The on and off states are packed 64 to a word, and a word is mixed in when it is
            // full or the lane ends. The lane size mixed in before it tells trailing off steps
            // apart from missing ones.
            if (lane.steps[j].on)
                word |= 1ull << (j % 64);
            if (j % 64 == 63 || j + 1 == lane.steps.size()) {
                content = mixKey(content, word);
                word = 0;
            }
        }
    }
    content = mixKey(content, std::uint64_t(N));
    content = mixKey(content, std::uint64_t(view && view->solidClips()));
    // The item's content revision joins the key: an edit past the sampled notes still shows.
    content = mixKey(content, contentRevision);
    std::uint64_t key = mixKey(content, colour.rgba());
    // Height and width share one value, the height in the upper 32 bits. The width is at most
    // 8192, so the two do not overlap.
    key = mixKey(key, std::uint64_t(std::ceil(height)) << 32 | std::uint64_t(P));
    key = mixKey(key, std::uint64_t(std::lround(ratio * 1000)));
    if (!m_preview.isNull() && key == m_previewKey)
        return;
    // Over budget, the old picture may stay only if the content and colour are unchanged and just
    // the size, ratio or height differs. An edit is rendered at once, so the preview does not show
    // old notes.
    if (!m_preview.isNull() && m_previewContent == mixKey(content, colour.rgba()) && view && view->pictureBudgetNs >= 5000000) {
        view->scheduleClipRepaint(clip->id);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QPixmap pic = cliplook::clearPicture(P, height, ratio);
    QPainter p(&pic);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const bool solid = view && view->solidClips();
    bool anyStep = false;
    for (const morvellan::PatternStepLane& lane : clip->stepLanes)
        for (const morvellan::LaneStep& step : lane.steps)
            anyStep = anyStep || step.on;
    auto stepLanes = [&](double top, double h) {
        QList<const morvellan::PatternStepLane*> shown;
        QList<int> indices;
        // Only lanes with an active step are shown, at most 12 of them. Their original indices are
        // kept because lanes without an asset are named by index, and that name decides their
        // look.
        for (int i = 0; i < clip->stepLanes.size() && shown.size() < 12; ++i) {
            const auto& lane = clip->stepLanes[i];
            if (std::any_of(lane.steps.begin(), lane.steps.end(), [](const morvellan::LaneStep& s) { return s.on; })) {
                shown.append(&lane);
                indices.append(i);
            }
        }
        if (shown.isEmpty() || h <= 0.5)
            return;
        p.save();
        p.translate(0, top);
        p.setRenderHint(QPainter::Antialiasing, true);
        const double r = h / shown.size();
        const double gap = std::clamp(r * 0.16, 0.4, 2.0);
        const double q = double(P) / N;
        const double cw = std::max(1.0, 0.72 * q);
        for (int k = 0; k < shown.size(); ++k) {
            const QString name = shown[k]->assetPath.isEmpty() ? QStringLiteral("lane%1").arg(indices[k]) : shown[k]->assetPath;
            // The fixed seed makes the hash depend on the name alone, so a lane keeps its hue and
            // shape when other lanes appear or vanish.
            const uint H = qHash(name, 0);
            QColor c = colour;
            const int hue = c.hsvHue() < 0 ? 0 : c.hsvHue();
            // Shifts the hue by -12 to +11 degrees: adding 348 is the same as subtracting 12 on
            // the circle, without a negative operand. A grey has hue -1, taken as 0, and stays
            // grey because its saturation is kept.
            c.setHsv((hue + int(H % 24) + 348) % 360, c.hsvSaturation(), c.value(), 255);
            const int shape = int(H % 4);
            for (int j = 0; j < shown[k]->steps.size(); ++j) {
                const morvellan::LaneStep& step = shown[k]->steps[j];
                if (!step.on)
                    continue;
                QColor b = c;
                // Velocity sets the opacity from 0.45 at zero to 1 at full, so that quiet steps
                // remain visible.
                b.setAlphaF(float(std::clamp(step.velocity * 0.55 + 0.45, 0.45, 1.0)));
                p.setBrush(b);
                const int t = std::clamp(step.ratchet, 1, 4);
                for (int i = 0; i < t; ++i) {
                    // A step with a ratchet of 2 to 4 is split into that many narrower cells, each
                    // shortened by 0.6 pixels to leave a gap. The minimum sizes keep cells visible
                    // when steps are very narrow.
                    const QRectF cell(j * q + (q - cw) / 2 + cw / t * i, k * r + gap / 2,
                                      std::max(0.75, cw / t - (t >= 2 ? 0.6 : 0.0)), std::max(1.0, r - gap));
                    switch (shape) {
                    case 0: p.drawRoundedRect(cell, std::min(2.0, 0.35 * cell.height()), std::min(2.0, 0.35 * cell.height())); break;
                    case 1: p.drawEllipse(cell); break;
                    case 2: {
                        const QPointF pts[4] = { { cell.center().x(), cell.top() }, { cell.right(), cell.center().y() },
                                                 { cell.center().x(), cell.bottom() }, { cell.left(), cell.center().y() } };
                        p.drawPolygon(pts, 4);
                        break;
                    }
                    default: p.drawRect(cell); break;
                    }
                }
            }
        }
        p.restore();
    };
    if (mode == 2) {
        stepLanes(0, height);
    } else if (mode == 1) {
        int lo = 127, hi = 0;
        for (const morvellan::Note& n : clip->midiNotes) {
            lo = std::min(lo, std::clamp(n.note, 0, 127));
            hi = std::max(hi, std::clamp(n.note, 0, 127));
        }
        // Pads the pitch range so notes do not fill it to the edge. Notes from 60 to 72 show 58 to
        // 74. A range under 8 semitones becomes a window around its middle, so 60 to 64 shows 56
        // to 68 and a single pitch is not at an extreme.
        if (hi - lo >= 8) {
            lo -= 2;
            hi += 2;
        } else {
            const int mid = (hi + lo) / 2;
            lo = mid - 6;
            hi = mid + 6;
        }
        const int top = std::min(hi, 127), bottom = std::max(lo, 0);
        const int rows = std::max(1, top - bottom);
        // Active steps take the lower 40 percent: of a height of 50, notes get 30 pixels and lanes
        // 20.
        const double lanesH = anyStep ? std::floor(height * 0.4) : 0.0;
        const double hn = height - lanesH;
        const double e = solid ? std::clamp(hn * 0.06, 2.0, 4.0) : 3.0;
        for (const morvellan::Note& n : clip->midiNotes) {
            const double x = std::floor(n.startStep / N * P);
            const double x2 = std::floor(std::max(n.lengthSteps / N * P, 1.5) + n.startStep / N * P);
            double w = std::max(1.0, x2 - x);
            // Trims the right end so that notes following each other on one pitch stay visibly
            // separate. From 4 pixels up two are removed, from 2 pixels one, and narrower notes
            // are left alone.
            w -= w >= 4 ? 2 : (w >= 2 ? 1 : 0);
            // The highest shown pitch sits at the top and the lowest at hn - e, so the bar's full
            // height stays within the note area.
            const double y = (hn - e) * (1.0 - double(std::clamp(n.note, bottom, top) - bottom) / rows);
            p.drawRect(QRectF(x, y, w, e));
        }
        if (anyStep)
            stepLanes(hn, height - hn);
    }
    // The painter must end before the pixmap is assigned to m_preview, since p would otherwise
    // outlive the copy.
    p.end();
    m_preview = pic;
    m_previewKey = key;
    m_previewContent = mixKey(content, colour.rgba());
    if (view)
        view->pictureBudgetNs += std::max<qint64>(0, timer.nsecsElapsed());
}

// ---- The clip's window of the file peaks.

const std::vector<float>* ClipItem::filePeaks()
{
    if (!clip)
        return nullptr;
    const void* source = clip->sourceAudio.pcm.get();
    // The peaks are rebuilt only when the source buffer is a different one. The returned pointer
    // refers to the member, so its content changes when a later call finds a new source.
    if (source != m_filePeaksOf) {
        m_filePeaksOf = source;
        m_filePeaks = source ? peaksOf(clip->sourceAudio.samples(), clip->channels) : std::vector<float>();
    }
    return &m_filePeaks;
}

// Cuts the clip's part out of the peaks of the whole source and fits it to the clip's length,
// without reading samples again unless the source changed. Patterns and items without a view are
// left alone.
void ClipItem::rewindowPeaks()
{
    if (!clip || isPattern || !view)
        return;
    const std::vector<float>* file = filePeaks();
    if (!file || file->empty())
        return;
    const double D = std::max(sourceDuration(), 0.001);
    // The smallest window handled: six pixels at the current zoom, but at least 0.04 seconds.
    const double m = std::max(6.0 * view->secondsPerPixel(), 0.04);
    const double r = clip->stretchFactor();
    const double O = std::clamp(clip->sourceWindowStartSeconds, 0.0, std::max(D - m, 0.0));
    const double L = std::max(clip->clipLengthSeconds, m);
    // Turns the clip's length into source time. Without warping, a 4 second clip at a stretch
    // factor of 2 covers 2 seconds of source. The next line limits this to what remains after the
    // offset.
    double span = clip->warp.isActive() ? warpedSourceEnd(O, L) - O : L / r;
    span = std::min(span, std::max(m, D - O));
    const int n = int(file->size());
    const double q = n / D;
    const int first = std::max(0, int(q * O));
    const int last = int((std::max(span, m) + O) * q);
    // Asks for at least two peaks, as fewer cannot be drawn, but never reads past the end of the
    // file's peaks.
    const int end = std::min(n, std::max(last, first + 2));
    if (first >= end)
        return;
    std::vector<float> out;
    if (std::abs(r - 1.0) < 1e-6) {
        out.assign(file->begin() + first, file->begin() + end);
    } else {
        // The window's peaks stretched linearly to the clip's length.
        int B = int(std::lround(q * L));
        if (B < 3)
            B = 2;
        out.resize(std::size_t(B));
        resamplePeaks(file->data() + first, end - first, out.data(), B);
    }
    // Reversing comes last, because the window was chosen in forward source time.
    if (clip->reversed)
        std::reverse(out.begin(), out.end());
    // A new vector is published instead of changing the old one, so anyone still holding the
    // previous peaks keeps them intact.
    clipPeaks = std::make_shared<const std::vector<float>>(std::move(out));
}

// ---- Sample edits and tempo.

void ClipItem::applySampleEdits()
{
    if (!clip || isPattern)
        return;
    // Without an edit the audio and peaks stay untouched. A gain within a millionth of a decibel
    // counts as none.
    if (!clip->reversed && !clip->normalized && !clip->phaseInverted && std::abs(clip->gainDb) <= 1e-6)
        return;
    // Peaks made later from the edited audio match it, except for a boost, which only the peaks carry.
    if (!clipPeaks && clip->gainDb > 1e-6 && !clip->playingAudio.samples().empty())
        clipPeaks = std::make_shared<const std::vector<float>>(peaksOf(clip->playingAudio.samples(), clip->channels));
    // Holding the old buffer keeps its address from being reused, so the comparison below reliably
    // tells whether the edits produced a new one.
    const auto before = clip->playingAudio.pcm;
    clipedit::Peaks peaks = clipPeaks;
    clipedit::applySampleEdits(*clip, peaks);
    clipPeaks = peaks;
    // The revision is part of the envelope and preview keys, so raising it makes cached pictures
    // outdated.
    if (clip->playingAudio.pcm != before)
        ++contentRevision;
}

double ClipItem::detectTempo(beatgrid::BeatGridResult* out) const
{
    // Returns 0 when there is no audio clip or no view to supply the tempo map, and the result
    // argument is then left as it was.
    if (!view || !clip || isPattern)
        return 0.0;
    return clipedit::detectTempo(*clip, view->tempoMap(), out);
}

// ---- The view's side.

std::function<int()>& timeline::activeWorkflow()
{
    // Returned by reference, so assigning to it replaces the hook for every caller. Until then it
    // reports the application's active workflow.
    static std::function<int()> hook = [] { return workflow::active(); };
    return hook;
}

QColor TimelineView::trackColour(int track) const
{
    // The host's colour wins if it is valid, then the one stored by setTrackColour. With neither,
    // the result is an invalid colour that callers have to expect.
    if (m_host) {
        const QColor c = m_host->trackColor(track);
        if (c.isValid())
            return c;
    }
    return track >= 0 && track < m_trackColours.size() ? m_trackColours[track] : QColor();
}

void TimelineView::setTrackColour(int track, const QColor& colour)
{
    if (track < 0 || track >= 128)
        return;
    // The list is padded with invalid colours up to this track, which trackColour passes on as not
    // set.
    while (m_trackColours.size() <= track)
        m_trackColours.append(QColor());
    m_trackColours[track] = colour;
    viewport()->update();
}

void TimelineView::setTrackMuted(int track, bool muted)
{
    // Setting the state a track already has returns early and saves a repaint.
    if (track < 0 || track >= 128 || m_mutedTracks[std::size_t(track)] == muted)
        return;
    m_mutedTracks[std::size_t(track)] = muted;
    viewport()->update();
}

const QList<TimelineView::TrackSpan>& TimelineView::trackSpans(int track)
{
    // The index is rebuilt on demand, when marked dirty or when the clip revision has moved. A
    // rebuild clears the map, so a returned reference must not be kept beyond it.
    if (m_spansDirty || m_spansRevision != m_clipsRevision) {
        m_spans.clear();
        for (const ClipItem* item : std::as_const(m_items))
            if (item->clip)
                m_spans[item->clip->trackIndex].append(
                    { item->clip->timelinePositionSeconds, item->clip->timelinePositionSeconds + item->clip->clipLengthSeconds, item });
        // Each track is sorted by start time, because the items are visited in no particular time
        // order.
        for (auto& list : m_spans)
            std::sort(list.begin(), list.end(), [](const TrackSpan& a, const TrackSpan& b) { return a.start < b.start; });
        m_spansDirty = false;
        m_spansRevision = m_clipsRevision;
        ++m_spansGeneration;
    }
    // Gives tracks without clips a lasting empty list to refer to.
    static const QList<TrackSpan> none;
    auto it = m_spans.constFind(track);
    return it == m_spans.constEnd() ? none : *it;
}

TimelineView::BenchCounters& TimelineView::benchCounters()
{
    static BenchCounters counters;
    return counters;
}

void TimelineView::scheduleClipRepaint(int clipId)
{
    // A set, so a clip asked for repeatedly within one interval is repainted once.
    m_repaintIds.insert(clipId);
    if (!m_repaintTimer) {
        m_repaintTimer = new QTimer(this);
        m_repaintTimer->setSingleShot(true);
        m_repaintTimer->setInterval(16);
        connect(m_repaintTimer, &QTimer::timeout, this, [this]() {
            ++benchCounters().deferredRepaints;
            // The set is emptied before the updates, so ids added from then on belong to the next
            // round. Clips deleted in the meantime are not found and are skipped.
            const QSet<int> ids = std::exchange(m_repaintIds, {});
            for (int id : ids)
                if (ClipItem* item = clipItemForId(id))
                    item->update();
        });
    }
    // A running timer is not restarted, otherwise a steady stream of requests could postpone the
    // repaint for ever.
    if (!m_repaintTimer->isActive())
        m_repaintTimer->start();
}

void TimelineView::onClipRendered(quint64 renderKey)
{
    // A key of 0 stands for no render and would match every item that has none.
    if (renderKey == 0)
        return;
    int refreshed = 0;
    for (ClipItem* item : std::as_const(m_items))
        if (item->renderKey == renderKey) {
            item->refreshContent();
            item->syncGeometry();
            item->update();
            ++refreshed;
        }
    // Detached items only take over the new content. They are not counted, so they alone cause
    // neither the signal nor a new layout.
    for (const QPointer<ClipItem>& item : std::as_const(m_detached))
        if (item && item->renderKey == renderKey)
            item->refreshContent();
    if (refreshed == 0)
        return;
    emit clipsRerendered();
    // Renders finishing close together share one layout pass, which runs when control returns to
    // the event loop.
    if (m_renderRelayoutPending)
        return;
    m_renderRelayoutPending = true;
    ++m_renderRelayouts;
    QTimer::singleShot(0, this, [guard = QPointer<TimelineView>(this)]() {
        if (!guard)
            return;
        guard->m_renderRelayoutPending = false;
        guard->relayoutClips();
    });
}

bool TimelineView::isPatternShared(const QString& patternId) const
{
    if (patternId.isEmpty())
        return false;
    int n = 0;
    // The counter comes last in the condition, so only clips that pass all the other tests are
    // counted. The search stops at the second one.
    for (const ClipItem* item : m_items)
        if (item->isPattern && item->clip && item->clip->patternId == patternId && !isCompClip(item->clip) && ++n > 1)
            return true;
    return false;
}

QList<double> TimelineView::barLinePositions(double from, double to) const
{
    const double s = std::max(m_secondsPerPixel, 1e-12);
    // One list per paint and scale, over the visible scene and what was asked.
    const bool sameRun = m_barLinesPaint == m_paintCount && m_barLinesScale == s;
    // The stored list serves any request inside its range during the same paint at the same scale.
    // Positions are scene pixels, and multiplying by the scale gives seconds.
    if (!(sameRun && from >= m_barLinesFrom && to <= m_barLinesTo)) {
        const QRectF visible = m_paintRegion.isEmpty() ? m_visibleScene : mapToScene(m_paintRegion.boundingRect()).boundingRect();
        double a = std::min(from, visible.isNull() ? from : visible.left());
        double b = std::max(to, visible.isNull() ? to : visible.right());
        // Within one paint the range only grows, so callers with different ranges do not keep
        // replacing each other's list.
        if (sameRun) {
            a = std::min(a, m_barLinesFrom);
            b = std::max(b, m_barLinesTo);
        }
        m_barLines = barLinesBetween(a, b);
        m_barLinesFrom = a;
        m_barLinesTo = b;
        m_barLinesScale = s;
        m_barLinesPaint = m_paintCount;
    }
    QList<double> out;
    for (double x : std::as_const(m_barLines))
        if (x >= from - 1 && x <= to + 1)
            out.append(x);
    return out;
}

QList<double> TimelineView::barLinesBetween(double from, double to) const
{
    QList<double> out;
    const double s = std::max(m_secondsPerPixel, 1e-12);
    // Begins with the bar that contains the left end, so a line at or just before it is found.
    // Positions before zero are treated as zero.
    BarInfo bar = m_meterMap.barAt(m_tempoMap.beatsAt(std::max(from, 0.0) * s));
    const double endBeats = m_tempoMap.beatsAt(std::max(to, 0.0) * s);
    for (int guard = 0; guard < 1048576 && bar.startBeats <= endBeats + 1e-9; ++guard) {
        const Grid g = gridFor(bar);
        const std::int64_t n = std::max(1, g.barsPerCell);
        // When a grid cell spans several bars, only bar numbers divisible by that count get a
        // line. The second modulo makes negative numbers behave: -1 with 4 bars gives 3, not -1.
        if (((bar.number % n) + n) % n == 0) {
            // Rounded to whole pixels: a bar at 2.004 s with 0.01 s per pixel lands on 200.
            const double x = std::round(m_tempoMap.secondsAt(bar.startBeats) / s);
            if (x >= from - 1 && x <= to + 1)
                out.append(x);
        }
        const BarInfo next = m_meterMap.barBounds(bar.number + 1);
        // The walk needs each bar to start later than the one before. If the meter map no longer
        // advances it stops here instead of running to the loop's limit.
        if (!(next.startBeats > bar.startBeats))
            break;
        bar = next;
    }
    return out;
}
