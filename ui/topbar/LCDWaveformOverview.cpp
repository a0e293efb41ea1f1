/*
 * Shows the incoming sound as a scope trace, spectrum bars or a stereo point cloud, or nothing
 * when off. feedFromEngine limits the frame rate, reads the samples and passes them to the push
 * method of the current mode, which turns them into stored trace, band or point data and asks for
 * a repaint. paintEvent then draws that data over a cached grid. setMode switches views and may
 * start a timed on or off animation and a caption; both are driven by tick through a listener that
 * is registered only while one of them runs.
 */
#include "ui/topbar/LCDWaveformOverview.h"

#include "services/crash/PerfLog.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/topbar/MonitorRings.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lcdmonitor {

// Milliseconds since the first call, which starts the timer. The values have meaning only against
// each other, as with pulseStart and captionUntil.
std::int64_t clockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Forward radix-2 transform without scaling; the result replaces the input. The length must be a
// power of two, while the code itself only turns away lengths under 2 and arrays of unequal size.
void fftInPlace(std::vector<float>& re, std::vector<float>& im)
{
    const std::size_t n = re.size();
    if (n < 2 || im.size() != n)
        return;
    // Puts the samples in bit-reversed order; j counts upwards with its bits mirrored. For n = 8,
    // i = 1 pairs with j = 4 and i = 3 with j = 6. The test i < j swaps each pair once; without it
    // the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Joins neighbouring blocks of half the width into blocks of the full width, from 2 up to n.
    // The factor w starts at 1 in each block and is turned by one step per k, which saves a sine
    // and cosine for each butterfly.
    for (std::size_t width = 2; width <= n; width <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(width);
        const float stepRe = static_cast<float>(std::cos(angle));
        const float stepIm = static_cast<float>(std::sin(angle));
        const std::size_t half = width / 2;
        for (std::size_t start = 0; start < n; start += width) {
            float wRe = 1.0f;
            float wIm = 0.0f;
            for (std::size_t k = 0; k < half; ++k) {
                const std::size_t a = start + k;
                const std::size_t b = a + half;
                const float tRe = re[b] * wRe - im[b] * wIm;
                const float tIm = re[b] * wIm + im[b] * wRe;
                // re[b] and im[b] are written while re[a] and im[a] still hold their old values,
                // so this order matters.
                re[b] = re[a] - tRe;
                im[b] = im[a] - tIm;
                re[a] += tRe;
                im[a] += tIm;
                // Held in a temporary because the line for wIm still needs the old wRe.
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

} // namespace lcdmonitor

namespace {

const char* const kModeKey = "lcd/monitorMode";

QColor role(PaletteRole r) { return currentPalette()[r]; }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

// A stored value that is not a number or lies outside 0 to 3 falls back to 0, so the result is
// always one of the four modes that a click cycles through.
int readMode()
{
    bool ok = false;
    const int v = QSettings().value(QLatin1String(kModeKey), 0).toInt(&ok);
    return ok && v >= 0 && v <= 3 ? v : 0;
}

} // namespace

using namespace lcdmonitor;

LCDWaveformOverview::LCDWaveformOverview(QWidget* parent)
    : QWidget(parent)
{
    // The stylesheet in setWellLook selects the widget by this name, and a plain QWidget subclass
    // needs WA_StyledBackground for a stylesheet background to be painted.
    setObjectName(QStringLiteral("LCDWavePanel"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(124, 70);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to switch: scope, spectrum, stereo, off"));
    // Set directly and not through setMode, so that starting up neither writes the setting back
    // nor starts an animation.
    mode = readMode();
    fftRe.assign(kFftSize, 0.0f);
    fftIm.assign(kFftSize, 0.0f);
}

LCDWaveformOverview::~LCDWaveformOverview()
{
    // The registered callback captures this, so it must not outlive the widget.
    if (listenerId)
        unregisterChangeListener(listenerId);
}

// In the well look the widget leaves out its own fill and border, so whatever lies behind it shows
// through.
void LCDWaveformOverview::setWellLook(bool on)
{
    if (on == wellLook)
        return;
    wellLook = on;
    setStyleSheet(on ? QStringLiteral("#LCDWavePanel { background: transparent; }") : QString());
    background = QPixmap();
    update();
}

void LCDWaveformOverview::setMode(int newMode, bool animate)
{
    if (newMode == mode)
        return;
    const std::int64_t now = clockMs();
    // Any running animation ends here, before grab() below, which renders through paintEvent and
    // would otherwise capture a frame of that animation.
    pulseKind = 0;
    offSnapshot = QPixmap();
    if (animate) {
        if (newMode == Off) {
            // Taken while mode still holds the old view; after the assignment below there would be
            // no picture left to collapse.
            offSnapshot = grab();
            pulseKind = 1;
            pulseStart = now;
        } else if (mode == Off) {
            pulseKind = 2;
            pulseStart = now;
        }
    }
    mode = newMode;
    background = QPixmap();
    // Bands and points from an earlier visit are dropped. The scope trace is kept and shows again
    // until new frames replace it.
    spectrumBands.clear();
    stereoPoints.clear();
    captionUntil = 0;
    // When switching on, the 340 ms of the animation are added because no caption is painted
    // during it: 900 + 340 = 1240 ms from now leaves the usual 900 ms of caption.
    if (newMode != Off && animate)
        captionUntil = now + 900 + (pulseKind == 2 ? 340 : 0);
    QSettings().setValue(QLatin1String(kModeKey), newMode);
    // One listener serves both animation and caption, so a second is not registered while one is
    // active. If nothing is left to animate, the next tick removes the running one.
    if ((pulseKind != 0 || now < captionUntil) && listenerId == 0)
        startPulse();
    update();
}

void LCDWaveformOverview::startPulse()
{
    listenerId = registerChangeListener(this, [this] { tick(); });
}

void LCDWaveformOverview::tick()
{
    const std::int64_t now = clockMs();
    if (pulseKind != 0) {
        // update() only schedules the paint. When this tick also ends the animation, that paint
        // already sees pulseKind 0 and draws the normal view.
        update();
        if (now - pulseStart >= (pulseKind == 1 ? 460 : 340)) {
            pulseKind = 0;
            offSnapshot = QPixmap();
            pulseFrame = QPixmap();
        }
    } else if (captionUntil > 0) {
        update();
        if (now >= captionUntil)
            captionUntil = 0;
    }
    // After a switch-on animation the caption time is still set, so the listener stays until the
    // caption has run out. After a switch-off both are zero and it goes at once.
    if (pulseKind == 0 && captionUntil == 0 && listenerId != 0) {
        unregisterChangeListener(listenerId);
        listenerId = 0;
    }
}

void LCDWaveformOverview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setMode((mode + 1) % 4, uiprefs::current().animatePanels);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LCDWaveformOverview::pushScopeFrame(const std::vector<float>& s)
{
    if (mode != Scope)
        return;
    const int n = static_cast<int>(s.size());
    // Three samples or fewer count as silence, and the last trace shrinks instead of vanishing. A
    // peak of 1.0 falls to 0.001 or less after 14 such calls, and then the history is emptied. A
    // picture set by showWaveform has no history and is removed in one step.
    if (n <= 3) {
        if (scopeHistory.empty()) {
            if (!scopeTrace.empty()) {
                scopeTrace.clear();
                update();
            }
            return;
        }
        bool any = false;
        for (float& h : scopeHistory) {
            h *= 0.6f;
            any = any || std::fabs(h) > 0.001f;
        }
        if (!any)
            scopeHistory.clear();
        scopeTrace = scopeHistory;
        update();
        return;
    }
    // Three-tap mean, two taps at the ends.
    thread_local std::vector<float> smooth;
    smooth.resize(s.size());
    smooth[0] = (s[0] + s[1]) / 2.0f;
    for (int i = 1; i < n - 1; ++i)
        smooth[i] = (s[i - 1] + s[i] + s[i + 1]) / 3.0f;
    smooth[n - 1] = (s[n - 2] + s[n - 1]) / 2.0f;
    // Looks for the first rising zero crossing in the first half of the frame, so that a steady
    // tone starts at the same phase each time and stands still. Without a crossing the trace
    // starts at sample 0.
    int a = 0;
    if (n / 2 >= 2) {
        for (int i = 1; i < n / 2; ++i) {
            if (smooth[i - 1] <= 0.0f && smooth[i] > 0.0f) {
                a = i;
                break;
            }
        }
    }
    int start = a;
    // Too few samples after the crossing would be stretched over the whole width. With n = 10 and
    // a = 4 only 6 remain, so the whole frame is drawn.
    if (n - a < 8)
        start = 0;
    const int length = n - start;
    if (scopeHistory.size() != 128)
        scopeHistory.assign(128, 0.0f);
    // Starts as true when the old trace has another length, and the test on changed in the loop
    // then also keeps the code from indexing that trace.
    bool changed = scopeTrace.size() != 128;
    for (int j = 0; j < 128; ++j) {
        // Spreads 128 points evenly from start to the last sample and interpolates between
        // neighbours. At j = 127 the position is n - 1, where the limit on i1 prevents a read past
        // the end.
        const double pos = start + j / 127.0 * (length - 1);
        const int i0 = std::min(static_cast<int>(pos), n - 1);
        const int i1 = std::min(i0 + 1, n - 1);
        const double f = pos - i0;
        const float v = static_cast<float>(smooth[i0] + (smooth[i1] - smooth[i0]) * f);
        float& h = scopeHistory[static_cast<std::size_t>(j)];
        // Moves 70 percent of the way to the new value per frame: a jump from 0 to 1 shows as 0.7,
        // 0.91, 0.973.
        h += 0.7f * (v - h);
        if (!changed && std::fabs(h - scopeTrace[static_cast<std::size_t>(j)]) > 1e-4f)
            changed = true;
    }
    scopeTrace = scopeHistory;
    if (changed)
        update();
}

// Shows the given samples as they are, in any number, without smoothing or resampling. The history
// is cleared so that the next live frame does not blend with an older one.
void LCDWaveformOverview::showWaveform(const std::vector<float>& samples)
{
    scopeHistory.clear();
    scopeTrace = samples;
    update();
}

bool LCDWaveformOverview::feedFromEngine(std::int64_t nowMs, double sampleRate)
{
    if (!isVisible() || mode == Off)
        return false;
    // Accepts a frame only 16 ms or more after the last accepted one; a negative lastFeedMs means
    // none yet. The caller must keep to one clock, because a time that jumps back is refused until
    // it catches up.
    if (lastFeedMs >= 0 && nowMs - lastFeedMs < 16)
        return false;
    lastFeedMs = nowMs;
    if (mode == Scope) {
        readScopeMid(feedMid);
        pushScopeFrame(feedMid);
        return true;
    }
    readScopePair(feedMid, feedSide);
    if (mode == Spectrum)
        pushSpectrumFrame(feedMid, sampleRate);
    else
        pushStereoFrame(feedMid, feedSide);
    return true;
}

void LCDWaveformOverview::pushSpectrumFrame(const std::vector<float>& s, double sampleRate)
{
    if (mode != Spectrum)
        return;
    const double rate = sampleRate < 1.0 ? 44100.0 : sampleRate;
    // A Hann window, computed once and then reused. It fades the block out at both ends, which
    // keeps a tone from smearing over distant bins.
    if (window.size() != kFftSize) {
        window.resize(kFftSize);
        for (int i = 0; i < kFftSize; ++i)
            window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kFftSize - 1)));
    }
    fftRe.assign(kFftSize, 0.0f);
    fftIm.assign(kFftSize, 0.0f);
    const int n = static_cast<int>(s.size());
    bool signal = false;
    for (int i = 0; i < kFftSize; ++i) {
        // Takes the newest kFftSize samples. If 100 are lacking, k is negative for the first 100
        // slots, which stay zero.
        const int k = n - kFftSize + i;
        if (k < 0)
            continue;
        const float v = s[static_cast<std::size_t>(k)];
        signal = signal || v != 0.0f;
        fftRe[i] = v * window[i];
    }
    static std::int64_t lastFrame = -1;
    const std::int64_t now = clockMs();
    // The step is limited to 100 ms, so after a long pause the bars drop by at most 3.6 dB in the
    // first frame.
    const double dt = lastFrame < 0 ? 0.0 : std::clamp(static_cast<double>(now - lastFrame), 0.0, 100.0) / 1000.0;
    lastFrame = now;

    float targets[kBandCount];
    std::fill(std::begin(targets), std::end(targets), kFloorDb);
    if (signal) {
        fftInPlace(fftRe, fftIm);
        // Bands stop at 18 kHz or just below half the sample rate, whichever is lower: 18000 Hz at
        // 44.1 kHz, 15520 Hz at 32 kHz. Bands that begin above this keep the floor value.
        const double top = std::min(rate * 0.5 * 0.97, 18000.0);
        const double binHz = rate / kFftSize;
        auto power = [this](int j) {
            // Leaves out bin 0, the constant offset, and the bin at half the sample rate, and
            // keeps o + 1 and the rounded-up band edge inside the array.
            j = std::clamp(j, 1, kFftSize / 2 - 1);
            return static_cast<double>(fftRe[j]) * fftRe[j] + static_cast<double>(fftIm[j]) * fftIm[j];
        };
        for (int k = 0; k < kBandCount; ++k) {
            // Forty equal steps on a logarithmic scale from 30 Hz to 18 kHz, each edge about 1.17
            // times the one before. The vertical grid lines in ensureBackground use the same 30
            // and 600, so change them together.
            const double lo = 30.0 * std::pow(600.0, k / 40.0);
            const double hi = 30.0 * std::pow(600.0, (k + 1) / 40.0);
            if (lo >= top)
                break;
            const double loBin = lo / binHz;
            const double hiBin = std::min(hi, top) / binHz;
            double p = 0.0;
            // Low bands can be narrower than one bin, so the power is interpolated at the band's
            // centre: edges 1.4 and 1.6 give z = 1.5, half of bin 1 and half of bin 2. Wider bands
            // take the strongest bin, so a single tone is not averaged away.
            if (hiBin - loBin < 1.0) {
                const double z = (loBin + hiBin) / 2.0;
                const int o = static_cast<int>(z);
                p = power(o) * (1.0 - (z - o)) + power(o + 1) * (z - o);
            } else {
                for (int j = static_cast<int>(std::floor(loBin)); j <= static_cast<int>(std::ceil(hiBin)); ++j)
                    p = std::max(p, power(j));
            }
            // The Hann window leaves a sine of amplitude 1 with a bin magnitude of about kFftSize
            // / 4, so the factor 4 / kFftSize brings it to 0 dB. The 1e-12 avoids the logarithm of
            // zero. The second term tilts the display by 3 dB per octave around 1 kHz: +6 dB at 4
            // kHz, -6 dB at 250 Hz.
            const double level = 20.0 * std::log10(std::sqrt(p) * 4.0 / kFftSize + 1e-12)
                + 3.0 * std::log2(std::sqrt(lo * hi) / 1000.0);
            targets[k] = static_cast<float>(std::clamp(level, -66.0, 6.0));
        }
    }
    const bool wasEmpty = spectrumBands.empty();
    bool changed = false;
    if (wasEmpty) {
        spectrumBands.assign(kBandCount, kFloorDb);
        changed = signal;
    }
    bool active = false;
    for (int k = 0; k < kBandCount; ++k) {
        float& shown = spectrumBands[static_cast<std::size_t>(k)];
        const float before = shown;
        // Bars rise at once and fall at 36 dB per second, never below the target. From -10 dB with
        // a target of -40 dB, a 16 ms step shows -10.58 dB.
        if (targets[k] >= shown)
            shown = targets[k];
        else
            shown = std::max(targets[k], static_cast<float>(shown - 36.0 * dt));
        changed = changed || std::fabs(shown - before) > 0.05f;
        active = active || shown > -65.99f;
    }
    if (signal || active) {
        if (changed)
            update();
    } else {
        // Once the input is silent and the bars have run down, the empty list stands for nothing
        // to draw. Only the first such frame asks for a repaint.
        spectrumBands.clear();
        if (!wasEmpty)
            update();
    }
}

void LCDWaveformOverview::pushStereoFrame(const std::vector<float>& mid, const std::vector<float>& side)
{
    if (mode != Stereo)
        return;
    const bool wasEmpty = stereoPoints.empty();
    stereoPoints.clear();
    const std::size_t n = std::min(mid.size(), side.size());
    // Uses the newest 1024 pairs at most and every second one of them, so up to 512 points.
    const std::size_t first = n > 1024 ? n - 1024 : 0;
    double largest = 0.0;
    for (std::size_t i = first; i < n; i += 2) {
        double m = mid[i];
        double s = side[i];
        // Turning both signs keeps the ratio of mid to side and folds the lower half of the
        // picture onto the upper one, so y is never negative.
        if (m < 0.0) {
            m = -m;
            s = -s;
        }
        const double g = std::sqrt(m * m + s * s);
        // Also keeps the divisions by g below away from zero.
        if (g < 1e-5)
            continue;
        largest = std::max(largest, g);
        // The square root lifts quiet sounds away from the centre, and anything from g = 0.5 up
        // lands on the rim. For m = 0.06 and s = 0.08, g is 0.1 and rho 0.447, which puts the
        // point at (-0.358, 0.268).
        const double rho = std::min(std::sqrt(2.0 * g), 1.0);
        stereoPoints.emplace_back(-s / g * rho, m / g * rho);
    }
    if (largest < 1e-4)
        stereoPoints.clear();
    if (!(wasEmpty && stereoPoints.empty()))
        update();
}

namespace {

struct Frame
{
    QRectF outer;
    QRectF plot;
};

// Shared by the grid, the live drawing and the animation, so that they line up. A 124 by 70 widget
// gets an outer frame of 121 by 67 and a plot of 109 by 59.
Frame frameOf(const QRect& r)
{
    Frame f;
    f.outer = QRectF(r).adjusted(1, 1, -2, -2);
    f.plot = f.outer.adjusted(6, 4, -6, -4);
    return f;
}

} // namespace

// Redraws the cached grid only when something it depends on has changed. The colours are part of
// the key, so a new palette is noticed at the next paint. Anything new that affects this drawing
// must be added to the key, or a stale picture stays.
void LCDWaveformOverview::ensureBackground(double r)
{
    const ThemePalette& pal = currentPalette();
    BackgroundKey key;
    key.size = size();
    key.ratio = r;
    key.mode = mode;
    key.workspace = pal[PaletteRole::workspaceBg].rgba();
    key.accent = pal[PaletteRole::accent].rgba();
    key.border = pal[PaletteRole::borderSubtle].rgba();
    key.well = wellLook;
    const bool same = !background.isNull() && key.size == backgroundKey.size
        && std::fabs(key.ratio - backgroundKey.ratio) <= 1e-12 * std::max(1.0, std::fabs(key.ratio))
        && key.mode == backgroundKey.mode && key.workspace == backgroundKey.workspace
        && key.accent == backgroundKey.accent && key.border == backgroundKey.border && key.well == backgroundKey.well;
    if (same)
        return;
    backgroundKey = key;
    background = QPixmap(std::max(1, int(std::ceil(width() * r))), std::max(1, int(std::ceil(height() * r))));
    background.setDevicePixelRatio(r);
    background.fill(Qt::transparent);
    QPainter p(&background);
    p.setRenderHint(QPainter::Antialiasing);
    const Frame f = frameOf(rect());
    if (!wellLook) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::workspaceBg]);
        p.drawRoundedRect(f.outer, 3, 3);
    }
    const QPen minor(withAlpha(pal[PaletteRole::accent], 24), 1);
    const QPen major(withAlpha(pal[PaletteRole::accent], 48), 1);
    const QRectF& pl = f.plot;
    const double w = std::max(pl.width(), 1.0);
    const double cy = pl.center().y();
    p.setBrush(Qt::NoBrush);
    if (mode == Scope) {
        p.setPen(minor);
        p.drawLine(QPointF(pl.left(), cy - pl.height() / 4), QPointF(pl.right(), cy - pl.height() / 4));
        p.drawLine(QPointF(pl.left(), cy + pl.height() / 4), QPointF(pl.right(), cy + pl.height() / 4));
        for (int i = 1; i <= 3; ++i) {
            const double x = pl.left() + i * w / 4;
            p.drawLine(QPointF(x, pl.top()), QPointF(x, pl.bottom()));
        }
        p.setPen(major);
        p.drawLine(QPointF(pl.left(), cy), QPointF(pl.right(), cy));
    } else if (mode == Spectrum) {
        p.setPen(minor);
        for (int i = 1; i <= 2; ++i) {
            // The plot height covers 66 dB, so these lines stand at -22 and -44 dB.
            const double y = pl.top() + pl.height() * i / 3;
            p.drawLine(QPointF(pl.left(), y), QPointF(pl.right(), y));
        }
        for (double hz : { 100.0, 1000.0, 10000.0 }) {
            // The same logarithmic scale as the bands: 100 Hz, 1 kHz and 10 kHz fall at about 19,
            // 55 and 91 percent of the width.
            const double x = pl.left() + std::log(hz / 30.0) / std::log(600.0) * w;
            p.drawLine(QPointF(x, pl.top()), QPointF(x, pl.bottom()));
        }
        p.setPen(major);
        p.drawLine(QPointF(pl.left(), pl.bottom()), QPointF(pl.right(), pl.bottom()));
    } else if (mode == Stereo) {
        // The same radius and centre as for the points in paintLive. The two diagonals mark equal
        // amounts of mid and side.
        const double rho = std::min(pl.width() / 2, pl.height());
        const QPointF c(pl.center().x(), pl.bottom());
        p.setPen(minor);
        for (double radius : { rho, rho / 2 }) {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), 0);
            arc.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), 0, 180);
            p.drawPath(arc);
        }
        p.drawLine(c, QPointF(c.x() - 0.7071 * rho, c.y() - 0.7071 * rho));
        p.drawLine(c, QPointF(c.x() + 0.7071 * rho, c.y() - 0.7071 * rho));
        p.setPen(major);
        p.drawLine(c, QPointF(c.x(), c.y() - rho));
        p.drawLine(QPointF(c.x() - rho, c.y()), QPointF(c.x() + rho, c.y()));
    }
    if (!wellLook) {
        p.setPen(QPen(pal[PaletteRole::borderSubtle], 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(f.outer, 3, 3);
    }
}

void LCDWaveformOverview::paintLive(QPainter& p, double r)
{
    ensureBackground(r);
    p.drawPixmap(0, 0, background);
    const Frame f = frameOf(rect());
    const QRectF& pl = f.plot;
    const QColor wave = role(PaletteRole::waveTop);
    if (mode == Scope) {
        p.setRenderHint(QPainter::Antialiasing);
        const std::size_t n = scopeTrace.size();
        // Two points are the minimum, as the x position divides by n - 1.
        if (n < 2) {
            p.setPen(QPen(role(PaletteRole::textMuted), 1));
            p.drawText(f.outer, Qt::AlignCenter, tr("NO SIGNAL"));
        } else {
            pointBuffer.resize(static_cast<int>(n));
            const double w = std::max(pl.width(), 1.0);
            for (std::size_t i = 0; i < n; ++i) {
                // Samples are enlarged 3.4 times, so those beyond about 0.29 are cut flat. The
                // factor 0.94 below keeps these peaks just inside the plot.
                const double v = std::clamp(3.4 * scopeTrace[i], -1.0, 1.0);
                pointBuffer[static_cast<int>(i)]
                    = QPointF(pl.left() + double(i) / double(n - 1) * w, pl.center().y() - pl.height() / 2 * v * 0.94);
            }
            auto shifted = [&](double dx, double dy) {
                p.translate(dx, dy);
                p.drawPolyline(pointBuffer);
                p.translate(-dx, -dy);
            };
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(withAlpha(wave, 46), 0));
            // Faint copies around the line form a glow, drawn first so that the bright line lies
            // on top.
            for (const QPointF d : { QPointF(0, -1.2), QPointF(0, 1.2), QPointF(-1.2, 0), QPointF(1.2, 0),
                                     QPointF(0, -0.6), QPointF(0, 0.6) })
                shifted(d.x(), d.y());
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(wave, 0));
            p.drawPolyline(pointBuffer);
            if (r >= 1.5) {
                // A pen of width 0 is one device pixel wide and looks thin on dense screens, so
                // shifted copies thicken it. At ratio 2, m is 0.25, half a device pixel; at ratio
                // 3 it is 0.33, a whole one.
                const double m = std::floor(r * 1.3 * 0.5 + 0.5) * 0.5 / r;
                shifted(0, -m);
                shifted(0, m);
                shifted(-m, 0);
                shifted(m, 0);
            } else {
                shifted(0, 0.35);
            }
        }
    } else if (mode == Spectrum && !spectrumBands.empty()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const double w = pl.width() / kBandCount;
        for (int i = 0; i < kBandCount; ++i) {
            // -66 dB gives no height and 0 dB the full height; levels above 0 dB are cut to the
            // full bar.
            const double h = pl.height() * std::clamp((spectrumBands[static_cast<std::size_t>(i)] + 66.0) / 66.0, 0.0, 1.0);
            if (h < 0.75)
                continue;
            const QRectF bar(pl.left() + i * w + 0.5, pl.bottom() - h, std::max(w - 1, 1.0), h);
            p.fillRect(bar, withAlpha(wave, 120));
            p.fillRect(QRectF(bar.left(), bar.top(), bar.width(), 1), wave);
        }
    } else if (mode == Stereo && !stereoPoints.empty()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const double rho = std::min(pl.width() / 2, pl.height());
        pointBuffer.resize(static_cast<int>(stereoPoints.size()));
        for (std::size_t i = 0; i < stereoPoints.size(); ++i)
            pointBuffer[static_cast<int>(i)]
                = QPointF(pl.center().x() + rho * stereoPoints[i].x(), pl.bottom() - rho * stereoPoints[i].y());
        p.setPen(QPen(withAlpha(wave, 190), 0));
        p.drawPoints(pointBuffer);
    }
}

void LCDWaveformOverview::paintPulse(QPainter& p, double r)
{
    const std::int64_t now = clockMs();
    // These lengths must match those in tick, which ends the animation, and the 340 in setMode.
    const double length = pulseKind == 1 ? 460.0 : 340.0;
    const double t = std::clamp((now - pulseStart) / length, 0.0, 1.0);
    const Frame f = frameOf(rect());
    const QRectF& outer = f.outer;
    const QColor wave = role(PaletteRole::waveTop);
    p.setRenderHint(QPainter::Antialiasing);
    if (!wellLook) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::workspaceBg));
        p.drawRoundedRect(outer, 3, 3);
    }
    p.setClipRect(outer.adjusted(1, 1, -1, -1));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = outer.center();
    auto line = [&](double len, double intensity) {
        p.fillRect(QRectF(c.x() - len / 2, c.y() - 3, len, 6), withAlpha(wave, int(70 * intensity)));
        p.fillRect(QRectF(c.x() - len / 2, c.y() - 1, len, 2), QColor(255, 255, 255, int(255 * intensity)));
    };
    auto dot = [&](double d, double intensity) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(wave, int(90 * intensity)));
        p.drawEllipse(c, 2.6 * d, 2.6 * d);
        p.setBrush(QColor(255, 255, 255, int(255 * intensity)));
        p.drawEllipse(c, d, d);
    };
    // Stretches the whole picture into a band of height h around the centre line and lays white of
    // strength veil over it. The source rectangle counts the pixmap's own pixels, so it covers the
    // full picture at any device ratio.
    auto squeezed = [&](const QPixmap& picture, double h, int veil) {
        const QRectF band(outer.left(), c.y() - h / 2, outer.width(), h);
        if (!picture.isNull())
            p.drawPixmap(band, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
        p.fillRect(band, QColor(255, 255, 255, std::clamp(veil, 0, 255)));
    };
    // Switching off: the snapshot collapses to a line until about 193 ms, the line shrinks until
    // about 340 ms, then a dot fades away. Halfway through the first part the picture still has 75
    // percent of its height.
    if (pulseKind == 1) {
        if (t < 0.42) {
            const double u = t / 0.42;
            squeezed(offSnapshot, std::max((1 - u * u) * outer.height(), 2.0), int(std::min(u * u * 235, 255.0)));
        } else if (t < 0.74) {
            const double v = 1 - (t - 0.42) / 0.32;
            line(std::max(v * v * outer.width(), 3.0), 1.0);
        } else {
            const double q = (t - 0.74) / 0.26;
            dot((1 - 0.4 * q) * 2.2, 1 - q);
        }
    } else {
        // Switching on runs the other way: a growing dot until about 75 ms, a widening line until
        // 153 ms, then the picture unfolds.
        if (t < 0.22) {
            const double u = t / 0.22;
            dot(1.6 + 0.8 * u, u);
        } else if (t < 0.45) {
            const double v = 1 - (t - 0.22) / 0.23;
            line(std::max((1 - v * v) * outer.width(), 3.0), 1.0);
        } else {
            // Rendered anew for each paint, so the view keeps moving with the sound while it
            // unfolds. The inner painter has to end before the pixmap is drawn.
            pulseFrame = QPixmap(std::max(1, int(std::ceil(width() * r))), std::max(1, int(std::ceil(height() * r))));
            pulseFrame.setDevicePixelRatio(r);
            pulseFrame.fill(Qt::transparent);
            {
                QPainter live(&pulseFrame);
                paintLive(live, r);
            }
            const double k = std::pow(1 - (t - 0.45) / 0.55, 3);
            squeezed(pulseFrame, std::max((1 - k) * outer.height(), 2.0), int(k * 200));
        }
    }
}

void LCDWaveformOverview::paintEvent(QPaintEvent*)
{
    const PerfPaintScope timing(PerfView::Chrome, std::int64_t(width()) * height());
    QPainter p(this);
    const double r = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (pulseKind != 0) {
        paintPulse(p, r);
        return;
    }
    paintLive(p, r);
    const std::int64_t left = captionUntil - clockMs();
    if (captionUntil > 0 && left > 0) {
        const Frame f = frameOf(rect());
        QFont font = p.font();
        font.setPixelSize(10);
        p.setFont(font);
        // Fades out over the last 300 ms: with 150 ms left the opacity is 0.5 * 0.85 = 0.425.
        p.setOpacity(std::min(left / 300.0, 1.0) * 0.85);
        p.setPen(role(PaletteRole::textStandard));
        const QString name = mode == Spectrum ? tr("Spectrum") : mode == Stereo ? tr("Stereo") : tr("Scope");
        p.drawText(f.plot.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, name);
        p.setOpacity(1.0);
    }
}
