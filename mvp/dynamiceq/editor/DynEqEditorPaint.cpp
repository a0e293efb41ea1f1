// Painting of the dynamic equaliser's editor: background, spectrum picture,
// curve layer, band handles, band panel, header and output meter.
#include "mvp/dynamiceq/editor/DynEqEditor.h"

#include "mvp/dynamiceq/Biquad.h"
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "mvp/dynamiceq/editor/EditorFonts.h"
#include "mvp/kit/EditorKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace mvde {

namespace {

// The band number, counted from 0, is the index, so the entries must stay in band order. Curves,
// handles, the panel accent and the lit meter segments all take their colour from here.
const QColor kBandColours[kBandCount] = {
    QColor(0x00, 0xFF, 0xA3), QColor(0x00, 0xE0, 0xFF), QColor(0x3D, 0x8B, 0xFF), QColor(0x8A, 0x5C, 0xFF),
    QColor(0xD9, 0x4C, 0xFF), QColor(0xFF, 0x4F, 0x9A), QColor(0xFF, 0x78, 0x49), QColor(0xFF, 0xD2, 0x3F),
};

const QColor kPanelBase(0x1A, 0x1C, 0x21);
const QColor kBackground(0x10, 0x12, 0x15);
const QColor kHeaderFoot(0x13, 0x14, 0x18);
const QColor kTextStrong(0xE8, 0xE9, 0xEC);
const QColor kTextMuted(0x8B, 0x8F, 0x98);
const QColor kAxisText(0x5A, 0x5E, 0x67);
const QColor kGlowBlue(0x9C, 0xBF, 0xFF);
const QColor kMeterGreen(0x3E, 0xCF, 0x6E);

// Replaces the alpha rather than scaling it, and clamps it to 0..1, so callers can pass products
// of strength, boost and birth factor without a range check of their own.
QColor alphaF(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Moves each channel the fraction x of its distance to full: a channel at 0.5 with x = 0.3 becomes
// 0.65. The result is opaque whatever alpha c had, so transparency has to be applied afterwards,
// as in alphaF(mixTowardWhite(col, 0.3), a).
QColor mixTowardWhite(const QColor& c, double x)
{
    const auto mix = [x](float v) { return v + float(x) * (1.f - v); };
    return QColor::fromRgbF(mix(c.redF()), mix(c.greenF()), mix(c.blueF()));
}

// A cosmetic pen of width 0 draws one device pixel wide at any zoom. Thicker curves come from
// drawing the same line several times with small offsets, see drawPolylineOffsets.
QPen cosmeticPen(const QColor& c)
{
    QPen pen(c, 0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

QPen pen(const QColor& c, double width, Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin)
{
    QPen p(c, width);
    p.setCapStyle(cap);
    p.setJoinStyle(join);
    return p;
}

// Since y grows downwards on screen, increasing angles turn clockwise here, the opposite of the
// angles QPainter::drawArc takes.
QPointF polar(QPointF c, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return { c.x() + radius * std::cos(a), c.y() + radius * std::sin(a) };
}

// Maps a 0..1 position to a 270 degree sweep for polar(): 0 gives -225 (lower left), 0.5 gives -90
// (straight up) and 1 gives 45 (lower right).
double knobAngle(double t)
{
    return t * 270.0 - 225.0;
}

void drawPolylineOffsets(QPainter& p, const QPolygonF& line, const QColor& colour, std::initializer_list<QPointF> offsets)
{
    p.setPen(cosmeticPen(colour));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& o : offsets)
        p.drawPolyline(line.translated(o));
}

// Builds a closed outline around a polyline: forwards along one side, then back along the other. h
// is the distance to each side, so the ribbon is 2h wide.
QPolygonF ribbonPolygon(const QPolygonF& line, double h)
{
    const int n = int(line.size());
    QPolygonF out;
    out.reserve(2 * n);
    std::vector<QPointF> normals(n);
    for (int k = 0; k < n; ++k) {
        // The direction at a point comes from its two neighbours. Clamping the indices makes the
        // end points use their single neighbour instead of reading outside the line.
        const QPointF d = line[std::min(k + 1, n - 1)] - line[std::max(k - 1, 0)];
        // The floor keeps coinciding neighbours from dividing by zero; such a point gets a zero
        // normal and the ribbon pinches there.
        const double len = std::max(std::hypot(d.x(), d.y()), 1e-6);
        normals[k] = QPointF(-d.y(), d.x()) / len * h;
    }
    for (int k = 0; k < n; ++k)
        out << line[k] + normals[k];
    for (int k = n - 1; k >= 0; --k)
        out << line[k] - normals[k];
    return out;
}

// Draws the parts of a knob that don't depend on a value. They are baked into the cached panel
// back, while drawKnobPointer adds the pointer on the panel face, so both must be given the same
// centre and radius.
void drawKnobBody(QPainter& p, QPointF c, double r, const QString& left, const QString& right, const QString& caption,
                  double captionShift)
{
    p.setPen(pen(QColor(180, 184, 192, 150), 1.1, Qt::RoundCap));
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        // Eleven ticks lie 27 degrees apart over the sweep; the two ends and the middle are 1.5
        // units longer.
        const double outer = (i == 0 || i == 5 || i == 10) ? r + 8 : r + 6.5;
        p.drawLine(polar(c, r + 4, knobAngle(t)), polar(c, outer, knobAngle(t)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawEllipse(QPointF(c.x() + 0.6, c.y() + 2), r + 1.5, r + 1.5);
    p.setBrush(QColor(29, 31, 35));
    p.drawEllipse(c, r + 0.8, r + 0.8);
    p.setPen(pen(QColor(85, 89, 96), 0.8));
    for (int i = 0; i < 40; ++i)
        p.drawLine(polar(c, r - 1.5, i * 9.0), polar(c, r + 0.4, i * 9.0));
    QRadialGradient cap(QPointF(c.x() - 0.3 * r, c.y() - 0.35 * r), 1.1 * r);
    cap.setColorAt(0, QColor(241, 242, 244));
    cap.setColorAt(0.55, QColor(198, 201, 207));
    cap.setColorAt(1, QColor(140, 144, 152));
    p.setBrush(cap);
    p.setPen(pen(QColor(0, 0, 0, 90), 0.7));
    p.drawEllipse(c, 0.74 * r, 0.74 * r);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(255, 255, 255, 50), 0.6));
    p.drawEllipse(c, 0.5 * r, 0.5 * r);
    p.drawEllipse(c, 0.28 * r, 0.28 * r);

    p.setFont(uiFont(9, 700, 104));
    p.setPen(QColor(168, 172, 180));
    p.drawText(QRectF(c.x() - r - 22, c.y() + r + 6, 30, 12), Qt::AlignCenter, left);
    p.drawText(QRectF(c.x() + r - 8, c.y() + r + 6, 30, 12), Qt::AlignCenter, right);
    p.setFont(uiFont(9.5, 800, 116));
    p.setPen(QColor(216, 219, 224));
    p.drawText(QRectF(c.x() - 40, c.y() + r + 18 + captionShift, 80, 13), Qt::AlignCenter, caption);
}

// The position is clamped, so a value outside the knob's scale parks the pointer at the end of its
// travel rather than running past it.
void drawKnobPointer(QPainter& p, QPointF c, double r, double position, bool enabled)
{
    const double a = knobAngle(std::clamp(position, 0.0, 1.0));
    p.setPen(pen(enabled ? QColor(26, 27, 31) : QColor(96, 99, 106), 2.2, Qt::RoundCap));
    p.drawLine(polar(c, 0.18 * r, a), polar(c, 0.66 * r, a));
    // The knob body is already part of the copied back and can't be drawn in other colours here,
    // so a disabled knob is greyed by laying a translucent disc over body and pointer.
    if (!enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(42, 44, 50, 150));
        p.drawEllipse(c, r + 1, r + 1);
    }
}

// The glow is four faint copies shifted by 0.8 units left, right, up and down. The sharp text has
// to be drawn last or the copies would tint it.
void drawGlowText(QPainter& p, const QRectF& rect, int align, const QString& text, const QFont& font, bool dim)
{
    p.setFont(font);
    p.setPen(alpha(kGlowBlue, dim ? 30 : 55));
    for (const QPointF o : { QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8) })
        p.drawText(rect.translated(o), align, text);
    p.setPen(dim ? QColor(170, 195, 245) : QColor(242, 246, 255));
    p.drawText(rect, align, text);
}

void drawChevron(QPainter& p, const QRectF& rect, bool pointingLeft, bool highlighted)
{
    const QPointF c = rect.center();
    // The sign of s mirrors the arrow: the tip is at c.x - s, which is left of the centre for 3
    // and right of it for -3.
    const double s = pointingLeft ? 3 : -3;
    QPainterPath path;
    path.moveTo(c.x() + s, c.y() - 6);
    path.lineTo(c.x() - s, c.y());
    path.lineTo(c.x() + s, c.y() + 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(highlighted ? kTextStrong : kTextMuted, 1.7, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Four parabola pieces running from 0 at x = 0 to 1 at x = 1. The curve touches 1 at x = 4/11,
// 8/11 and 10/11 on the way; paintHandles has the same three fractions in its impact table, so the
// two must change together.
double bounceOut(double x)
{
    constexpr double n1 = 7.5625, d1 = 2.75;
    if (x < 1 / d1)
        return n1 * x * x;
    if (x < 2 / d1) {
        x -= 1.5 / d1;
        return n1 * x * x + 0.75;
    }
    if (x < 2.5 / d1) {
        x -= 2.25 / d1;
        return n1 * x * x + 0.9375;
    }
    x -= 2.625 / d1;
    return n1 * x * x + 0.984375;
}

QString typeName(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("LOW SHELF");
    case 2:
        return QStringLiteral("HIGH SHELF");
    case 3:
        return QStringLiteral("LOW CUT");
    case 4:
        return QStringLiteral("HIGH CUT");
    // Type 0 and any number outside 1..4 read as a bell; the curve icon in paintBandPanel falls
    // back the same way.
    default:
        return QStringLiteral("BELL");
    }
}

// Logarithmic position of a frequency on the 20 Hz to 20 kHz knob: 20 gives 0, about 632 gives
// 0.5, 20000 gives 1. The floor keeps zero or negative input out of the logarithm. The result
// isn't clamped; drawKnobPointer does that.
double normFreqPos(double f)
{
    return std::log(std::max(f, 1e-9) / 20.0) / std::log(1000.0);
}

// The same mapping for Q over 0.1 to 10: 0.1 gives 0, 1 gives 0.5 and 10 gives 1.
double normQPos(double q)
{
    return std::log(std::max(q, 1e-9) / 0.1) / std::log(100.0);
}

// Device pixels for the panel plus 24 units in both directions for its shadow. The panel is drawn
// at (12, 10) inside, which leaves 12 units left and right, 10 above and 14 below. At zoom 1.5 the
// size is 540 + 36 by 204 + 36.
QSize panelPixmapSize(double z)
{
    return { int(std::ceil(kPanelWidth * z)) + int(24 * z), int(std::ceil(kPanelHeight * z)) + int(24 * z) };
}

} // namespace

// The const_cast is needed because readEditorZoom is handed a non-const widget while this getter
// is const. The value serves as device pixel ratio for the layers and is part of their cache keys.
double DynEqEditor::zoom() const
{
    return mvpui::readEditorZoom(const_cast<DynEqEditor*>(this));
}

// ---- background ------------------------------------------------------------

void DynEqEditor::renderBackground()
{
    const double z = zoom();
    // Zoom and widget size are the whole key, so nothing that depends on a parameter, the
    // selection or the mouse may be drawn into this layer; it would go stale.
    if (!backgroundPixmap.isNull() && backgroundZoom == z && backgroundSize == size())
        return;
    backgroundZoom = z;
    backgroundSize = size();
    const double w = width(), h = height();
    backgroundPixmap = QPixmap(int(std::ceil(w * z)), int(std::ceil(h * z)));
    // Set before the painter is opened, so that the drawing below can use widget coordinates while
    // the pixmap holds device pixels.
    backgroundPixmap.setDevicePixelRatio(z);
    QPainter p(&backgroundPixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF g = graphRect();

    p.fillRect(QRectF(0, 0, w, h), kBackground);
    QLinearGradient plot(0, g.top(), 0, g.bottom());
    plot.setColorAt(0, kPanelBase);
    plot.setColorAt(1, kBackground);
    p.fillRect(g, plot);
    QLinearGradient shade(0, g.top(), 0, g.top() + 18);
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(g.left(), g.top(), g.width(), 18), shade);

    // Grid lines are rounded to whole units and filled without antialiasing, which keeps them from
    // smearing over two neighbouring columns or rows as faint double lines.
    p.setRenderHint(QPainter::Antialiasing, false);
    static const double kMinor[] = { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 };
    static const double kMajor[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    for (double f : kMinor)
        p.fillRect(QRectF(std::round(freqToX(f)), g.top(), 1, g.height()), QColor(255, 255, 255, 7));
    for (double f : kMajor)
        p.fillRect(QRectF(std::round(freqToX(f)), g.top(), 1, g.height()), QColor(255, 255, 255, 15));
    static const int kGains[] = { -12, -6, 0, 6, 12 };
    for (int gain : kGains) {
        const QColor c = gain == 0 ? QColor(150, 210, 200, 60) : QColor(255, 255, 255, 13);
        p.fillRect(QRectF(g.left(), std::round(gainToY(gain)), g.width(), 1), c);
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(monoFont(11, 500));
    p.setPen(kAxisText);
    // Paired by index with kMajor, so a frequency added there needs a label at the same place here
    // and a new loop limit below.
    static const char* kLabels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    for (int i = 0; i < 10; ++i) {
        const double x = std::round(freqToX(kMajor[i]));
        const double top = g.bottom() + 4;
        const QString text = QLatin1String(kLabels[i]);
        // The first label starts 4 units right of its line and the last ends 4 units left of its
        // line, instead of being centred, so that both stay within the span of the axis.
        if (i == 0)
            p.drawText(QRectF(x + 4, top, 60, 16), Qt::AlignLeft | Qt::AlignTop, text);
        else if (i == 9)
            p.drawText(QRectF(x - 4 - 60, top, 60, 16), Qt::AlignRight | Qt::AlignTop, text);
        else
            p.drawText(QRectF(x - 30, top, 60, 16), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    for (int gain : kGains) {
        const double y = std::round(gainToY(gain));
        const QString text = gain > 0 ? QStringLiteral("+%1").arg(gain) : QString::number(gain);
        p.drawText(QRectF(g.right() - 44, y - 15, 38, 14), Qt::AlignRight | Qt::AlignBottom, text);
    }

    QLinearGradient head(0, 0, 0, 46);
    head.setColorAt(0, QColor(23, 24, 28));
    head.setColorAt(1, kHeaderFoot);
    p.fillRect(QRectF(0, 0, w, 46), head);
    p.fillRect(QRectF(0, 45, w, 1), QColor(0, 0, 0, 160));
    p.fillRect(QRectF(0, 44, w, 1), QColor(255, 255, 255, 10));

    const QFont brand = uiFont(13, 600, 112);
    p.setFont(brand);
    p.setPen(kTextMuted);
    p.drawText(QRectF(24, 0, 200, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MORVELLAN"));
    // The second word is placed 16 units after the measured width of the first, so the two keep
    // their gap whatever font is actually used.
    const double a = QFontMetricsF(brand).horizontalAdvance(QStringLiteral("MORVELLAN"));
    p.setFont(uiFont(13, 800, 112));
    p.setPen(kTextStrong);
    p.drawText(QRectF(24 + 16 + a, 0, 220, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DYNAMIC EQ"));

    p.fillRect(QRectF(g.right(), g.top(), w - g.right(), h - g.top()), kBackground);
    p.setPen(pen(QColor(255, 255, 255, 12), 1));
    p.setBrush(QColor(10, 11, 13));
    // The well of the output meter. paintOutputMeter works out the same rectangle, 28 wide and
    // starting 34 from the right edge, and draws its bars inside it.
    p.drawRoundedRect(QRectF(w - 34, g.top(), 28, g.height()), 3, 3);
}

// ---- band curves -----------------------------------------------------------

void DynEqEditor::computeBandCurve(const double* key, double gain, float* dest) const
{
    // A rate of zero or less would break the divisions below, so 44100 stands in for it.
    const double fs = key[7] > 0 ? key[7] : 44100.0;
    BiquadCoeffs sections[kMaxBandSections];
    std::int32_t count = 1;
    designBandFilter(std::int32_t(key[0]), std::int32_t(key[1]), key[2], gain, key[4], fs, sections, count);
    count = std::clamp(count, 0, kMaxBandSections);
    for (int i = 0; i < kCurvePoints; ++i) {
        // Frequencies above half the sample rate have no response of their own and are held at
        // that limit. At a rate of 32000, the points above 16000 all show the value at 16000.
        const double f = std::clamp(pointFreqs[i], 0.0, fs / 2);
        const double w = 2.0 * std::numbers::pi * f / fs;
        // z1 and z2 are z^-1 and z^-2 on the unit circle at this frequency. The denominator starts
        // with 1.0, so the coefficients are expected to be already divided by a0.
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
        double db = 0;
        for (int s = 0; s < count; ++s) {
            const BiquadCoeffs& c = sections[s];
            const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
            const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
            const double den2 = std::norm(den);
            // std::norm is the squared magnitude, hence 10 * log10 rather than 20: h2 = 4 gives
            // about 6 dB. A vanishing denominator counts as unity gain, and a vanishing numerator
            // becomes -300 dB instead of minus infinity. Sections run in series, so their dB
            // values add up.
            const double h2 = den2 < 1e-300 ? 1.0 : std::norm(num) / den2;
            db += h2 < 1e-30 ? -300.0 : 10.0 * std::log10(h2);
        }
        dest[i] = float(db);
    }
}

// Brings the per-band curves and their sum up to date with as little filter evaluation as
// possible. A band's set and range curves depend on its key, its live curve also on the current
// dynamic gain. curvesVersion grows when the sum is rebuilt, which is how renderCurvesLayer learns
// that its pixmap is out of date.
void DynEqEditor::rebuildCurves()
{
    const double rate = plugin ? plugin->engine().sampleRate() : 48000.0;
    bool changed = false;
    for (int b = 0; b < kBandCount; ++b) {
        if (!bandOn(b)) {
            // Dropping the valid flag takes the band out of the sum and forces a full
            // recomputation when it is switched on again, even if its parameters are the same.
            if (curveValid[b]) {
                curveValid[b] = false;
                changed = true;
            }
            continue;
        }
        const bool cut = isCutBand(b);
        const bool dynamic = bandDynamic(b);
        // Gain is stored as 0 for a cut band and range as 0 for a static one, so moving a
        // parameter that has no effect in the current state doesn't trigger a rebuild.
        const CurveKey key { { double(bandType(b)), double(std::lround(bandParam(b, FieldSlope))),
                               double(bandParam(b, FieldFreq)), cut ? 0.0 : double(bandParam(b, FieldGain)),
                               double(bandParam(b, FieldQ)), dynamic ? double(bandParam(b, FieldRange)) : 0.0,
                               dynamic ? 1.0 : 0.0, rate } };
        bool same = curveValid[b];
        for (int k = 0; k < 8 && same; ++k)
            same = key.v[k] == curveKeys[b].v[k];
        if (!same) {
            computeBandCurve(key.v, key.v[3], bandCurves[b].data());
            if (dynamic)
                computeBandCurve(key.v, key.v[3] + key.v[5], rangeCurves[b].data());
            curveKeys[b] = key;
            curveValid[b] = true;
            // NaN marks the live curve as out of date. Without it the tolerance test below could
            // keep a live curve that was computed from the old key.
            liveGainShown[b] = std::numeric_limits<float>::quiet_NaN();
            changed = true;
        }
        float live = liveGainDb(b);
        // Tiny gains snap to exactly 0, which lets the branch below copy the set curve instead of
        // evaluating the filter again.
        if (std::abs(live) <= 0.01f)
            live = 0.f;
        const float shown = liveGainShown[b];
        // A change of up to 0.01 dB keeps the existing curve. The comparison is with the value
        // last drawn, not the last one read, so a slow drift still gets through: from 1.000, a
        // reading of 1.008 is skipped but 1.016 redraws.
        if (!std::isnan(shown) && std::abs(live - shown) <= 0.01f && ((live == 0.f) == (shown == 0.f)))
            continue;
        if (live != 0.f)
            computeBandCurve(key.v, key.v[3] + live, liveCurves[b].data());
        else
            liveCurves[b] = bandCurves[b];
        liveGainShown[b] = live;
        changed = true;
    }
    const float out = readParam(kOutputParam);
    // A change of the output gain alone gets past this test and redoes just the sum; the band
    // curves stay as they are.
    if (!changed && out == lastOutputGain)
        return;
    for (int i = 0; i < kCurvePoints; ++i) {
        // The bands act one after another, so their dB values are added, and the output gain
        // shifts the whole line.
        float sum = out;
        for (int b = 0; b < kBandCount; ++b)
            if (curveValid[b])
                sum += liveCurves[b][i];
        totalCurve[i] = sum;
    }
    ++curvesVersion;
    lastOutputGain = out;
}

// Redraws the transparent curve pixmap when its key changes. rebuildCurves has to run first,
// because the key sees parameter changes through curvesVersion alone.
void DynEqEditor::renderCurvesLayer(double t)
{
    const double z = zoom();
    std::vector<double> key { double(curvesVersion), double(selectedBand), double(hoverBand), z, double(width()),
                              double(height()) };
    for (int b = 0; b < kBandCount; ++b)
        key.push_back(std::round(40.0 * bandBirthFactor(b, t)));
    if (!curvesPixmap.isNull() && key == curvesKey)
        return;
    curvesKey = key;
    const QRectF g = graphRect();
    const QSize px(int(std::ceil(g.width() * z)), int(std::ceil(g.height() * z)));
    if (curvesPixmap.isNull() || curvesPixmap.size() != px)
        curvesPixmap = QPixmap(px);
    curvesPixmap.setDevicePixelRatio(z);
    curvesPixmap.fill(Qt::transparent);
    QPainter p(&curvesPixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin moved, the code below can use the same widget coordinates as graphRect and
    // gainToY, although the pixmap covers just the graph.
    p.translate(-g.topLeft());
    p.setClipRect(g);
    // One device pixel in logical units, the offset that thickens a cosmetic line by exactly one
    // pixel.
    const double d = 1.0 / z;

    // Point i lands at i / 500 of the graph width, so the 501 samples must be evenly spaced along
    // the frequency axis; sample 250 is in the middle. Both end indices are included.
    auto polyline = [&](const float* values, int i0, int i1) {
        QPolygonF poly;
        poly.reserve(i1 - i0 + 1);
        for (int i = i0; i <= i1; ++i)
            poly << QPointF(g.left() + g.width() * i / 500.0, gainToY(values[i]));
        return poly;
    };
    // Closes the area between a curve and a second one by running back along the latter; without a
    // second curve the area is closed along the 0 dB line.
    auto bandPolygon = [&](const float* values, const float* second, int i0, int i1) {
        QPolygonF poly = polyline(values, i0, i1);
        for (int i = i1; i >= i0; --i)
            poly << QPointF(g.left() + g.width() * i / 500.0, gainToY(second ? second[i] : 0.0));
        return poly;
    };

    std::vector<int> order;
    for (int b = 0; b < kBandCount; ++b)
        if (curveValid[b] && b != selectedBand)
            order.push_back(b);
    // The selected band goes last so that it is painted over the others.
    if (selectedBand >= 0 && selectedBand < kBandCount && curveValid[selectedBand])
        order.push_back(selectedBand);

    int listed = 0;
    for (int b : order) {
        const double m = bandBirthFactor(b, t);
        // A band that has hardly begun to appear is skipped and isn't counted in listed, so it
        // doesn't bring up the total line by itself.
        if (m <= 0.001)
            continue;
        ++listed;
        const QColor col = kBandColours[b];
        const bool sel = b == selectedBand;
        const bool hov = b == hoverBand;
        const bool dynamic = bandDynamic(b);
        const bool cut = isCutBand(b);
        const float* live = liveCurves[b].data();
        const float* set = bandCurves[b].data();

        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        if (dynamic) {
            p.setBrush(alphaF(col, std::min(1.8 * (sel ? 0.14 : 0.09), 1.0) * m));
            // A dynamic band shows two areas against its set curve: a faint one for how far the
            // range can take it, and a stronger one for where the gain is now.
            p.drawPolygon(bandPolygon(rangeCurves[b].data(), set, 0, 500), Qt::OddEvenFill);
            p.setBrush(alphaF(col, std::min(1.8 * (sel ? 0.34 : 0.24), 1.0) * m));
            p.drawPolygon(bandPolygon(live, set, 0, 500), Qt::OddEvenFill);
            QPen dash = cosmeticPen(alphaF(col, 0.35 * m));
            // Dash lengths count in pen widths, which for this cosmetic pen means device pixels.
            // Multiplying by the zoom keeps them at 4 and 3 logical units: 8 and 6 pixels at zoom
            // 2.
            dash.setDashPattern({ 4 * z, 3 * z });
            p.setPen(dash);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(polyline(rangeCurves[b].data(), 0, 500));
            p.setPen(Qt::NoPen);
        } else {
            const double y0 = gainToY(0);
            // The gradient runs from the 0 dB line towards the side the gain points to, so the
            // tint grows with the distance from that line for boosts and cuts alike.
            const double y1 = gainToY(bandParam(b, FieldGain) >= 0 ? 12 : -12);
            QLinearGradient grad(0, y0, 0, y1);
            grad.setColorAt(0, alphaF(col, 0.02 * m));
            grad.setColorAt(1, alphaF(col, std::min(1.8 * (sel ? 0.20 : 0.11), 1.0) * m));
            p.setBrush(grad);
            p.drawPolygon(bandPolygon(live, nullptr, 0, 500), Qt::OddEvenFill);
        }

        p.setRenderHint(QPainter::Antialiasing, true);
        const QPolygonF line = polyline(live, 0, 500);
        double radius, strength;
        if (sel) {
            drawPolylineOffsets(p, line, alphaF(col, 0.85 * m), { { 0, 0 }, { d, 0 }, { 0, d }, { -d, 0 }, { 0, -d } });
            radius = 90;
            strength = 1;
        } else if (hov) {
            drawPolylineOffsets(p, line, alphaF(col, 0.85 * m), { { 0, 0 }, { d, 0 }, { 0, d } });
            radius = 70;
            strength = 0.8;
        } else {
            drawPolylineOffsets(p, line, alphaF(col, 0.62 * m), { { 0, 0 }, { d, 0 }, { 0, d } });
            radius = 48;
            strength = 0.65;
        }

        const QPointF handle = bandHandlePos(b);
        // Picks the samples near the handle, with 8 units to spare beyond the glow. For a graph
        // 1000 wide starting at 0, a handle at x = 500 and radius 90 this gives 201 to 299.
        // Clamping leaves an empty span when the handle is far outside the graph, and the glow is
        // then skipped.
        const int i0 = std::clamp(int(std::floor((handle.x() - radius - 8 - g.left()) / g.width() * 500)), 0, 500);
        const int i1 = std::clamp(int(std::ceil((handle.x() + radius + 8 - g.left()) / g.width() * 500)), 0, 500);
        if (i0 < i1) {
            const double o = strength * m;
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            QRadialGradient glow(handle, 0.85 * radius);
            glow.setColorAt(0, alphaF(col, std::min(1.8 * 0.3 * o, 1.0)));
            glow.setColorAt(1, alphaF(col, 0));
            // The filled glow is left out for cut bands; they get just the halo and the bright
            // core along the line.
            if (!cut) {
                p.setBrush(glow);
                p.drawPolygon(bandPolygon(live, dynamic ? set : nullptr, i0, i1), Qt::OddEvenFill);
            }
            const QPolygonF part = polyline(live, i0, i1);
            const double halo[2][2] = { { 3.5, 0.24 }, { 2.0, 0.26 } };
            for (const auto& hw : halo) {
                QRadialGradient rg(handle, radius);
                rg.setColorAt(0, alphaF(col, std::min(1.8 * o * hw[1], 1.0)));
                rg.setColorAt(1, alphaF(col, 0));
                p.setBrush(rg);
                // Winding fill matters because the ribbon can overlap itself at sharp bends; with
                // the odd-even rule, doubly covered parts would show as holes.
                p.drawPolygon(ribbonPolygon(part, hw[0]), Qt::WindingFill);
            }
            QRadialGradient core(handle, 0.9 * radius);
            core.setColorAt(0, alphaF(mixTowardWhite(col, 0.35), o));
            core.setColorAt(1, alphaF(col, 0));
            p.setBrush(core);
            p.drawPolygon(ribbonPolygon(part, 1.2), Qt::WindingFill);
            p.setRenderHint(QPainter::Antialiasing, true);
        }
    }

    // With no visible band and no output offset the total would be a flat line at 0 dB, so it
    // isn't drawn.
    if (listed > 0 || std::abs(lastOutputGain) > 0.001f) {
        const QPolygonF total = polyline(totalCurve.data(), 0, 500);
        // A dark copy about one unit lower gives the white line contrast over bright band fills,
        // and has to be drawn before it.
        drawPolylineOffsets(p, total, QColor(0, 0, 0, 55), { { 0, 0 }, { d, 1 }, { -d, 1 }, { 0, 1 + d }, { 0, 1 + 2 * d } });
        drawPolylineOffsets(p, total, QColor(255, 255, 255, 215),
                            { { 0, 0 }, { d, 0 }, { -d, 0 }, { 0, d }, { 0, -d }, { d, d }, { -d, -d } });
    }

    // A second pass, so that the range stems and their end bars lie above the total line. The stem
    // runs from the set gain to the range handle.
    for (int b : order) {
        const double n = bandBirthFactor(b, t);
        if (n <= 0.001 || !bandDynamic(b))
            continue;
        const QColor col = kBandColours[b];
        const bool sel = b == selectedBand;
        const QPointF r = rangeHandlePos(b);
        p.setPen(pen(alphaF(col, n * (sel ? 0.9 : 0.55)), 1.2));
        p.drawLine(QPointF(r.x(), gainToY(bandParam(b, FieldGain))), r);
        p.setPen(pen(alphaF(mixTowardWhite(col, 0.3), n * (sel ? 1.0 : 0.7)), 2, Qt::RoundCap));
        p.drawLine(QPointF(r.x() - 6, r.y()), QPointF(r.x() + 6, r.y()));
    }
}

// ---- spectrum picture --------------------------------------------------------

void DynEqEditor::rebuildSpectrumImage()
{
    const double z = zoom();
    const QRectF g = graphRect();
    const int W = std::max(1, int(std::ceil(g.width() * z)));
    const int H = std::max(1, int(std::ceil(g.height() * z)));
    // The image is kept while its size fits and isn't cleared, so rows above spectrumTopRow may
    // hold an older picture. Whoever draws it must start at that row, as paintEvent does.
    if (spectrumImage.size() != QSize(W, H))
        spectrumImage = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    spectrumImage.setDevicePixelRatio(z);
    spectrumColumnTop.assign(W, float(H));
    const double S = 0.92 * g.height() * z;
    float lowest = float(H), highest = 0.f;
    for (int k = 0; k < W; ++k) {
        const double t = std::clamp((k + 0.5) / std::max(W - 1, 1), 0.0, 1.0) * 500.0;
        // Limiting n to 499 keeps n + 1 inside the array at the right edge, where t reaches 500.
        const int n = std::min(int(std::floor(t)), 499);
        const double level = spectrumDb[n] * (1.0 - (t - n)) + spectrumDb[n + 1] * (t - n);
        // The scale covers -90 to 0 dB, with 0 dB at 92 % of the height. For H = 500 and S = 460,
        // a level of -45 gives v = 0.5 and a top edge at row 270.
        const double v = std::clamp((level + 90.0) / 90.0, 0.0, 1.0);
        const float top = float(H - S * v);
        spectrumColumnTop[k] = top;
        lowest = std::min(lowest, top);
        highest = std::max(highest, top);
    }
    spectrumTopRow = std::clamp(int(std::floor(lowest)), 0, H);
    const int lastEdge = std::clamp(int(std::ceil(highest)), 0, H);
    spectrumImageValid = true;
    // All levels are at or below -90 dB: there is nothing to fill, and paintEvent makes the same
    // comparison before drawing.
    if (spectrumTopRow >= H)
        return;
    for (int j = spectrumTopRow; j < H; ++j) {
        const double q = std::clamp((j + 0.5 - (H - S)) / S, 0.0, 1.0);
        // The opacity falls from 26 of 255 at the 0 dB height to 6 at the bottom. In a
        // premultiplied format, equal values in all four channels mean white at that opacity.
        const int B = int(std::lround(26.0 - 20.0 * q));
        auto* line = reinterpret_cast<QRgb*>(spectrumImage.scanLine(j));
        const QRgb full = qRgba(B, B, B, B);
        // Below the lowest edge every column is covered, so the row can be filled without looking
        // at the columns.
        if (j >= lastEdge) {
            std::fill(line, line + W, full);
            continue;
        }
        const double rowBottom = j + 1.0;
        for (int k = 0; k < W; ++k) {
            const double top = spectrumColumnTop[k];
            if (top <= rowBottom - 1.0) {
                line[k] = full;
            } else if (top >= rowBottom) {
                line[k] = 0;
            } else {
                // The pixel cut by the edge is weighted by the covered part, which smooths the
                // contour. With the edge at 270.25, row 270 is covered by 0.75, and an opacity of
                // 16 becomes 12.
                const int c = int(std::floor(B * (rowBottom - top) + 0.5));
                line[k] = qRgba(c, c, c, c);
            }
        }
    }
}

// ---- band handles ------------------------------------------------------------

void DynEqEditor::paintHandles(QPainter& p, double t)
{
    std::vector<int> order;
    for (int b = 0; b < kBandCount; ++b)
        if (bandOn(b) && b != selectedBand)
            order.push_back(b);
    // selectedBand can be -1, so this relies on bandOn answering false for that.
    if (bandOn(selectedBand))
        order.push_back(selectedBand);
    const QFont numberFont = monoFont(10, 600);
    for (int b : order) {
        const QPointF c = bandHandlePos(b);
        const bool sel = b == selectedBand;
        const bool hov = b == hoverBand;
        const double r = sel ? 6.5 : hov ? 6.0 : 5.5;
        const QColor col = kBandColours[b];

        double drop = 0, opacity = 1, sx = 1, sy = 1;
        const double born = bandBornAt[b];
        const double e = t - born;
        // A negative birth time means there is no animation to play. The 0.95 s window outlasts
        // both the 0.46 s fall and the later ring, which ends at about 0.71 s.
        const bool falling = born >= 0 && e < 0.95;
        double m = 1;
        if (falling) {
            m = std::clamp(e / 0.46, 0.0, 1.0);
            drop = (1.0 - bounceOut(m)) * 56.0;
            opacity = std::clamp(e / 0.06, 0.0, 1.0);
            // The first column holds the moments when bounceOut touches the ground, the second the
            // force of the hit. v peaks at a hit and fades within 0.07 of the fall time; at the
            // first hit the dot is 1.38 times as wide and 0.68 times as high.
            const double impacts[3][2] = { { 4.0 / 11, 1.0 }, { 8.0 / 11, 0.45 }, { 10.0 / 11, 0.18 } };
            double v = 0;
            for (const auto& im : impacts)
                v = std::max(v, im[1] * std::max(0.0, 1.0 - std::abs(m - im[0]) / 0.07));
            sx = 1 + 0.38 * v;
            sy = 1 - 0.32 * v;
        }

        p.save();
        p.setOpacity(opacity);
        if (falling) {
            // The trail belongs to the free fall and ends at the first hit, growing from 10 to 36
            // units by then.
            if (m < 4.0 / 11) {
                const double len = 10 + 26 * m / (4.0 / 11);
                const QPointF bottom(c.x(), c.y() - drop);
                QLinearGradient trail(bottom.x(), bottom.y() - len, bottom.x(), bottom.y());
                const QColor tc = mixTowardWhite(col, 0.4);
                trail.setColorAt(0, alphaF(tc, 0));
                trail.setColorAt(1, tc);
                p.setPen(QPen(QBrush(trail), 3));
                p.drawLine(QPointF(bottom.x(), bottom.y() - len), bottom);
            }
            // Columns: start in seconds, growth, opacity and line width. The first ring starts
            // with the first hit, 0.46 * 4/11 = 0.1673 s, and the second 0.09 s later. Changing
            // the fall time means changing these too.
            const double rings[2][4] = { { 0.1673, 30, 0.85, 2.0 }, { 0.2573, 18, 0.5, 1.4 } };
            for (const auto& ring : rings) {
                const double pr = (e - ring[0]) / 0.45;
                if (pr < 0 || pr >= 1)
                    continue;
                const double rx = r + 3 + (1 - std::pow(1 - pr, 3)) * ring[1];
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(alphaF(mixTowardWhite(col, 0.3), std::pow(1 - pr, 1.6) * ring[2]), ring[3]));
                p.drawEllipse(c, rx, 0.92 * rx);
            }
        }
        // The scale is applied around the lowest point of the dot, so it flattens against the
        // ground; scaled around its centre it would lift off at each hit.
        p.translate(c.x(), c.y() - drop + r);
        p.scale(sx, sy);
        p.translate(0, -r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(0, 1), r + 2.5, r + 2.5);
        p.setBrush(mixTowardWhite(col, 0.85));
        p.drawEllipse(QPointF(0, 0), r + 1.5, r + 1.5);
        p.setBrush(col);
        p.drawEllipse(QPointF(0, 0), r, r);
        p.setBrush(mixTowardWhite(col, 0.7));
        p.drawEllipse(QPointF(0, 0), 0.45 * r, 0.45 * r);
        if (sel) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
            p.drawEllipse(QPointF(0, 0), r + 4.5, r + 4.5);
        }
        p.restore();

        p.save();
        p.setOpacity(opacity * ((sel || hov) ? 1.0 : 0.7));
        p.setFont(numberFont);
        p.setPen(mixTowardWhite(col, 0.45));
        // The number is drawn after the transform is undone: it follows the fall but isn't
        // squashed along with the dot.
        p.drawText(QRectF(c.x() + r + 3, c.y() - drop - r - 15, 20, 13), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(b + 1));
        p.restore();
    }
}

// ---- band panel --------------------------------------------------------------

void DynEqEditor::renderPanelBack()
{
    const double z = zoom();
    if (!panelBackPixmap.isNull() && panelBackZoom == z)
        return;
    panelBackZoom = z;
    panelBackPixmap = QPixmap(panelPixmapSize(z));
    panelBackPixmap.setDevicePixelRatio(z);
    panelBackPixmap.fill(Qt::transparent);
    QPainter p(&panelBackPixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Leaves room for the shadow. paintBandPanel shifts by the same amount and paintBandPanelLayer
    // subtracts it when placing the pixmap, so the three must agree.
    p.translate(12, 10);

    p.setPen(Qt::NoPen);
    // Six stacked faint shapes, each smaller than the one before, darken towards the panel edge.
    // The largest reaches 6 units left and right, 2 above and 10 below, which fits in the margins
    // of panelPixmapSize.
    for (int n = 6; n >= 1; --n) {
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(QRectF(-n, 4 - n, kPanelWidth + 2 * n, kPanelHeight + 2 * n), n + 7, n + 7);
    }
    QLinearGradient body(0, 0, 0, kPanelHeight);
    body.setColorAt(0, kPanelBase.lighter(112));
    body.setColorAt(1, kPanelBase);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0, 0, kPanelWidth, kPanelHeight), 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(0, 0, 0, 170), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 359, 135), 6.5, 6.5);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.drawLine(QPointF(7, 1.5), QPointF(353, 1.5));

    // The display rectangle is repeated in paintBandPanel, which writes its text into it; move
    // both together.
    const QRectF L(18, 8, 220, 37);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 12, 18));
    p.drawRoundedRect(L.adjusted(-3, -3, 3, 3), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawLine(QPointF(L.left() - 2, L.bottom() + 3.5), QPointF(L.right() + 2, L.bottom() + 3.5));

    QLinearGradient display(0, L.top(), 0, L.bottom());
    display.setColorAt(0, QColor(28, 63, 154));
    display.setColorAt(1, QColor(18, 42, 110));
    QPainterPath screen;
    screen.addRoundedRect(L, 2, 2);
    p.setPen(Qt::NoPen);
    p.fillPath(screen, display);
    p.save();
    p.setClipPath(screen);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (double x = L.left(); x < L.right(); x += 2)
        p.fillRect(QRectF(x, L.top(), 1, L.height()), QColor(0, 0, 40, 26));
    for (double y = L.top(); y < L.bottom(); y += 2)
        p.fillRect(QRectF(L.left(), y, L.width(), 1), QColor(0, 0, 40, 26));
    p.setRenderHint(QPainter::Antialiasing, true);
    QRadialGradient sheen(L.center(), 0.6 * L.width());
    sheen.setColorAt(0, QColor(120, 170, 255, 26));
    sheen.setColorAt(1, QColor(120, 170, 255, 0));
    p.fillRect(L, sheen);
    p.restore();

    // The well of the dynamics meter. paintDynamicsMeter has its bottom edge, 114, as a literal
    // and keeps 5 units clear at both ends.
    const QRectF T(294, 42, 44, 72);
    p.setBrush(QColor(11, 12, 15));
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawRoundedRect(T, 3, 3);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(QPointF(T.left() + 3, T.bottom() + 0.5), QPointF(T.right() - 3, T.bottom() + 0.5));

    // These centres and radii return in paintBandPanel for the pointers, and for the gain arc
    // around (150, 79).
    drawKnobBody(p, { 70, 78 }, 14, QStringLiteral("20"), QStringLiteral("20k"), QStringLiteral("FREQ"), 0);
    drawKnobBody(p, { 150, 79 }, 16, QStringLiteral("-24"), QStringLiteral("+24"), QStringLiteral("GAIN"), 1);
    drawKnobBody(p, { 230, 78 }, 14, QStringLiteral(".1"), QStringLiteral("10"), QStringLiteral("Q"), 0);

    p.setFont(uiFont(9, 800, 104));
    p.setPen(QColor(216, 219, 224));
    p.drawText(QRectF(T.left() - 12, T.bottom() + 5, T.width() + 24, 13), Qt::AlignCenter, QStringLiteral("THRESH"));
}

// Describes what the face shows, rounded as it is shown, so a change too small to see doesn't
// cause a redraw; knob positions, for instance, count in steps of 0.001 of their travel. Anything
// newly drawn on the face must be added. The threshold is absent because paintDynamicsMeter draws
// it outside the cached face. Without a selection the key is empty.
QString DynEqEditor::panelFaceKey() const
{
    const int s = selectedBand;
    if (s < 0 || s >= kBandCount)
        return {};
    const float live = liveGainDb(s);
    const float gain = bandParam(s, FieldGain);
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(s)
        .arg(bandType(s))
        .arg(bandDynamic(s) ? 1 : 0)
        .arg(formatSigned(live))
        .arg(formatGainDb(gain + live))
        .arg(formatFrequency(bandParam(s, FieldFreq)))
        .arg(QString::asprintf("%.3f|%.3f|%.3f|%.1f|%d", normFreqPos(bandParam(s, FieldFreq)), double(gain),
                               normQPos(bandParam(s, FieldQ)), double(bandParam(s, FieldRange)),
                               int(std::lround(bandParam(s, FieldSlope)))))
        .arg(QString::number(zoom()))
        .arg(QString());
}

void DynEqEditor::paintBandPanel()
{
    const int s = selectedBand;
    if (s < 0 || s >= kBandCount || !bandOn(s))
        return;
    const QString key = panelFaceKey();
    if (!panelPixmap.isNull() && key == panelKey)
        return;
    panelKey = key;
    // Refreshed first so that the copy has the current zoom. Drawing goes to the copy, which keeps
    // the shared back unmarked for the next face.
    renderPanelBack();
    panelPixmap = panelBackPixmap.copy();
    panelPixmap.setDevicePixelRatio(panelBackPixmap.devicePixelRatio());
    QPainter p(&panelPixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.translate(12, 10);

    const QColor col = kBandColours[s];
    const int type = bandType(s);
    const bool cut = isCutBand(s);
    const bool dynamic = bandDynamic(s);
    const double live = liveGainDb(s);
    const double gain = bandParam(s, FieldGain);
    const double range = bandParam(s, FieldRange);
    const int slope = int(std::lround(bandParam(s, FieldSlope)));
    const QRectF L(18, 8, 220, 37);

    p.setBrush(Qt::NoBrush);
    p.setPen(pen(alphaF(col, 0.55), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 359, 135), 7, 7);
    QLinearGradient accent(0, 0, 360, 0);
    accent.setColorAt(0, alphaF(col, 0));
    accent.setColorAt(0.5, alphaF(col, 0.9));
    accent.setColorAt(1, alphaF(col, 0));
    p.setPen(QPen(QBrush(accent), 1.2));
    p.drawLine(QPointF(14, 0.6), QPointF(346, 0.6));

    const QFont small = displayFont(15);
    const QString title = QStringLiteral("%1 %2").arg(s + 1).arg(typeName(type));
    drawGlowText(p, QRectF(L.left() + 7, L.top() + 1, 100, 14), Qt::AlignLeft | Qt::AlignVCenter, title, small, true);
    // The little response icon starts after the measured title, so longer type names push it to
    // the right.
    const double a = QFontMetricsF(small).horizontalAdvance(title + QLatin1Char(' '));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 218, 255, 220));
    // Thirteen dots sketch the filter shape; h is the height from 0 to 1 at the fraction F of the
    // icon's width. The shelves use a logistic step around the middle, the cuts a ramp that is
    // full after about 45 % of the width, the bell a Gaussian. Positions snap to half units to
    // keep the dots even.
    for (int j = 0; j <= 12; ++j) {
        const double F = j / 12.0;
        double h;
        switch (type) {
        case 1:
            h = 1.0 - 1.0 / (std::exp(-10.0 * (F - 0.5)) + 1.0);
            break;
        case 2:
            h = 1.0 / (std::exp(-10.0 * (F - 0.5)) + 1.0);
            break;
        case 3:
            h = std::min(2.2 * F, 1.0);
            break;
        case 4:
            h = std::min(2.2 * (1.0 - F), 1.0);
            break;
        default:
            h = std::exp(-std::pow(4.0 * (F - 0.5), 2.0));
            break;
        }
        const double x = std::round(2.0 * (L.left() + 11 + a + 20 * F)) / 2.0;
        const double y = std::round(2.0 * (L.top() + 8 + 6 * (1 - h))) / 2.0;
        p.drawRect(QRectF(x, y, 1.6, 1.6));
    }
    const QString status = displayStatusText(dynamic, cut, live, range, slope);
    if (!status.isEmpty())
        drawGlowText(p, QRectF(L.right() - 120, L.top() + 1, 113, 14), Qt::AlignRight | Qt::AlignVCenter, status, small,
                     true);

    const QFont big = displayFont(26);
    drawGlowText(p, QRectF(L.left() + 7, L.top() + 14, 110, 22), Qt::AlignLeft | Qt::AlignVCenter,
                 formatFrequency(bandParam(s, FieldFreq)), big, false);
    if (!cut)
        drawGlowText(p, QRectF(L.right() - 110, L.top() + 14, 103, 22), Qt::AlignRight | Qt::AlignVCenter,
                     formatGainDb(gain + live), big, false);

    QLinearGradient gloss(L.topLeft(), QPointF(L.left(), L.top() + L.height() / 2));
    gloss.setColorAt(0, QColor(255, 255, 255, 22));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(L.left(), L.top(), L.width(), L.height() / 2), gloss);

    const QRectF B(252, 12, 86, 22);
    QLinearGradient button(0, B.top(), 0, B.bottom());
    button.setColorAt(0, dynamic ? QColor(42, 45, 52) : QColor(36, 38, 43));
    button.setColorAt(1, QColor(23, 24, 28));
    p.setBrush(button);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawRoundedRect(B, 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, dynamic ? 30 : 18), 1));
    p.drawLine(QPointF(B.left() + 4, B.top() + 1.5), QPointF(B.right() - 4, B.top() + 1.5));
    const QPointF lamp(B.left() + 12, B.center().y());
    p.setPen(Qt::NoPen);
    if (dynamic) {
        QRadialGradient halo(lamp, 9);
        halo.setColorAt(0, QColor::fromRgbF(90 / 255.f, 160 / 255.f, 1.f, 0.55f));
        halo.setColorAt(1, QColor::fromRgbF(90 / 255.f, 160 / 255.f, 1.f, 0.f));
        p.setBrush(halo);
        p.drawEllipse(lamp, 9, 9);
        QRadialGradient bulb(lamp - QPointF(0.8, 0.8), 4);
        bulb.setColorAt(0, QColor(220, 234, 255));
        bulb.setColorAt(1, QColor(61, 139, 255));
        p.setBrush(bulb);
    } else {
        p.setBrush(QColor(26, 36, 56));
    }
    p.drawEllipse(lamp, 3.6, 3.6);
    p.setFont(uiFont(9, 800, 104));
    p.setPen(cut ? QColor(92, 96, 104) : dynamic ? QColor(238, 240, 244) : QColor(168, 172, 180));
    p.drawText(B.adjusted(22, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DYNAMIC"));

    drawKnobPointer(p, { 70, 78 }, 14, normFreqPos(bandParam(s, FieldFreq)), true);

    if (dynamic) {
        const double p0 = std::clamp((gain + 24.0) / 48.0, 0.0, 1.0);
        const double p1 = (std::clamp(gain + range, -24.0, 24.0) + 24.0) / 48.0;
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so the knob
        // angle is converted with its sign turned. Gain 0 gives p0 = 0.5 and start 1440, straight
        // up. A range of -12 gives p1 = 0.25 and span 1080, which is 67.5 degrees to the left. The
        // dot below marks the p1 end.
        const int start = int(16 * (90 - (270 * p0 - 135)));
        const int span = int(16 * (270 * (p0 - p1)));
        const QRectF arcRect(123, 52, 54, 54);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(alphaF(col, 0.35), 4, Qt::RoundCap));
        p.drawArc(arcRect, start, span);
        p.setPen(pen(mixTowardWhite(col, 0.25), 2, Qt::RoundCap));
        p.drawArc(arcRect, start, span);
        p.setPen(Qt::NoPen);
        p.setBrush(mixTowardWhite(col, 0.5));
        p.drawEllipse(polar({ 150, 79 }, 27, 270 * p1 - 225), 2.2, 2.2);
    }

    drawKnobPointer(p, { 150, 79 }, 16, (gain + 24.0) / 48.0, !cut);
    drawKnobPointer(p, { 230, 78 }, 14, normQPos(bandParam(s, FieldQ)), !cut);
}

// Places the cached panel with its fade-in, slide and motion trail. The animation changes just
// position and opacity, so the face needn't be rendered again for it.
void DynEqEditor::paintBandPanelLayer(QPainter& p, double t)
{
    paintBandPanel();
    if (panelPixmap.isNull() || panelRect.isEmpty())
        return;
    double b = 1, lift = 0;
    if (panelShowStart >= 0) {
        const double a = std::clamp((t - panelShowStart) / 0.18, 0.0, 1.0);
        // Cubic ease-out over 0.18 s: halfway through, the opacity is already 0.875 and the panel
        // sits 1.25 units below its resting place.
        b = 1 - std::pow(1 - a, 3);
        lift = (1 - b) * 10;
    }
    const QPointF base = panelRect.topLeft();
    const QPointF margin(12, 10);
    if (panelMoveStart >= 0 && t - panelMoveStart < 0.34) {
        QPointF newer = base + panelShiftAt(t);
        // Up to four earlier positions, 18 ms apart and none from before the slide began, are
        // drawn as ghosts. Their opacity follows the distance between neighbouring positions, so a
        // slow panel leaves no trail; the nearest reaches at most 0.8 * 0.26 = 0.21.
        for (int i = 1; i <= 4 && t - 0.018 * i >= panelMoveStart; ++i) {
            const QPointF ghost = base + panelShiftAt(t - 0.018 * i);
            const QPointF d = ghost - newer;
            const double op = (1 - i / 5.0) * 0.26 * std::clamp(std::hypot(d.x(), d.y()) / 14.0, 0.0, 1.0) * b;
            // Has to happen before the skip below, or the next distance would be measured over two
            // steps.
            newer = ghost;
            if (op < 0.01)
                continue;
            p.setOpacity(op);
            p.drawPixmap(ghost + QPointF(0, lift) - margin, panelPixmap);
        }
    }
    const QPointF at = base + panelShiftAt(t) + QPointF(0, lift);
    p.setOpacity(b);
    p.drawPixmap(at - margin, panelPixmap);
    // Level and threshold are drawn straight onto the widget, so they can change at every frame
    // without invalidating the cached face.
    paintDynamicsMeter(p, at);
    // The painter is shared with the header and the output meter, which would otherwise inherit
    // the panel's opacity.
    p.setOpacity(1);
}

QColor DynEqEditor::dynamicsSegmentColour(int band, int segment, double levelDb, double thresholdDb, bool dynamic)
{
    if (!dynamic)
        return QColor(32, 35, 42);
    // Twelve segments cover -60 to 0 dB, 5 dB each, rounded to the nearest. A level of -18 gives
    // 8.4 and lights 8 segments.
    const int lit = int(std::floor(std::clamp((levelDb + 60.0) / 60.0, 0.0, 1.0) * 12 + 0.5));
    if (segment >= lit)
        return QColor(27, 43, 70);
    const double f = std::clamp((thresholdDb + 60.0) / 60.0, 0.0, 1.0);
    // A lit segment takes the band's colour when its centre lies above the threshold. At -30 dB, f
    // is 0.5: segment 5 (0.458) stays blue and segment 6 (0.542) changes.
    return (segment + 0.5) / 12.0 > f ? mixTowardWhite(kBandColours[std::clamp(band, 0, kBandCount - 1)], 0.25)
                                      : QColor(79, 146, 240);
}

void DynEqEditor::paintDynamicsMeter(QPainter& p, QPointF origin)
{
    const int s = selectedBand;
    if (s < 0 || s >= kBandCount || !bandOn(s))
        return;
    const bool dynamic = bandDynamic(s);
    // A relaxed load is enough because the level is a single value that nothing else is read along
    // with. A static band or a detached plug-in reads as -120, which lights no segment.
    const float level = dynamic && plugin ? plugin->engine().meter(s).levelDb.load(std::memory_order_relaxed) : -120.f;
    const double h = (72.0 - 10.0) / 12.0;
    const double threshold = bandParam(s, FieldThreshold);
    const double f = std::clamp((threshold + 60.0) / 60.0, 0.0, 1.0);
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        const QRectF seg(302, std::round(114 - 5 - (i + 1) * h + 1), 18, std::max(std::round(h - 2), 2.0));
        const QColor c = dynamicsSegmentColour(s, i, level, threshold, dynamic);
        p.fillRect(seg, c);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor mark = dynamic ? QColor(255, 255, 255, 240) : QColor(120, 124, 132);
    // Uses the same 62 unit span as the segments, from 109 up to 47, so the mark lines up with the
    // colour change: -30 dB lies at 78.
    const double y = 114 - 5 - 62 * f;
    p.setPen(pen(mark, 2));
    p.drawLine(QPointF(300, y), QPointF(322, y));
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    const QPointF tri[3] = { { 324, y }, { 331, y - 5 }, { 331, y + 5 } };
    p.drawPolygon(tri, 3);
    p.restore();
}

// ---- header and meter ------------------------------------------------------

void DynEqEditor::paintHeader(QPainter& p)
{
    const HeaderRects r = headerRects();
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont nameFont = monoFont(16, hoverPresetName ? 600 : 500);
    p.setFont(nameFont);
    p.setPen(hoverPresetName ? kTextStrong : QColor(214, 216, 220));
    // Long names are cut with an ellipsis at the width of the name area, so they can't run under
    // the arrows. Measuring uses the hover weight, since the heavier font is wider.
    const QString name = QFontMetricsF(nameFont).elidedText(shownPresetName(), Qt::ElideRight, r.name.width());
    p.drawText(r.name, Qt::AlignCenter, name);
    drawChevron(p, r.prev, true, hoverPresetPrev);
    drawChevron(p, r.next, false, hoverPresetNext);

    p.setFont(uiFont(9, 700, 116));
    p.setPen(kTextMuted);
    p.drawText(QRectF(r.output.left(), r.output.top(), 64, r.output.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("OUTPUT"));
    p.setFont(monoFont(14, 500));
    p.setPen(kTextStrong);
    p.drawText(r.output.adjusted(60, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, formatGainDb(readParam(kOutputParam)));
    p.restore();
}

void DynEqEditor::paintOutputMeter(QPainter& p)
{
    const QRectF g = graphRect();
    const QRectF column(width() - 34, g.top(), 28, g.height());
    const double top = column.top() + 6, bottom = column.bottom() - 6;
    const double barH = bottom - top;
    const double cx = column.center().x();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const double xs[2] = { cx - 7.5, cx + 1.5 };
    for (int ch = 0; ch < 2; ++ch) {
        const QRectF bar(xs[ch], top, 6, barH);
        p.fillRect(bar, QColor(255, 255, 255, 8));
        if (meterLevelDb[ch] > -60.f) {
            // The bar covers -60 to +6 dB. Levels at or below -60 draw nothing.
            const double frac = std::clamp((meterLevelDb[ch] + 60.0) / 66.0, 0.0, 1.0);
            // The gradient spans the whole bar rather than the lit part, so a colour stands for a
            // fixed level: 0 dB lies at 60 / 66 = 0.909, next to the yellow stop at 0.91.
            QLinearGradient grad(0, bottom, 0, top);
            grad.setColorAt(0, kMeterGreen.darker(130));
            grad.setColorAt(0.8, kMeterGreen);
            grad.setColorAt(0.91, QColor(242, 208, 74));
            grad.setColorAt(1, QColor(255, 90, 74));
            p.fillRect(QRectF(bar.left(), bottom - frac * barH, 6, frac * barH), grad);
        }
        if (meterHoldDb[ch] > -60.f) {
            const double frac = std::clamp((meterHoldDb[ch] + 60.0) / 66.0, 0.0, 1.0);
            const double y = std::round(bottom - frac * barH);
            p.fillRect(QRectF(bar.left(), y - 1, 6, 2), QColor(255, 255, 255, 220));
        }
    }
    p.restore();
}

// ---- paint -------------------------------------------------------------------

void DynEqEditor::paintEvent(QPaintEvent* e)
{
    // Cleared at every paint, also for all child widgets, so that a style sheet background isn't
    // filled over the painted controls, including on children added since the last paint.
    setAttribute(Qt::WA_StyledBackground, false);
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_StyledBackground, false);

    renderBackground();
    const double t = now();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.drawPixmap(QPointF(0, 0), backgroundPixmap);
    const QRegion& region = e->region();
    const QRectF g = graphRect();

    if (region.intersects(g.toAlignedRect())) {
        // Must come before renderCurvesLayer, which compares the version number that this call may
        // raise.
        rebuildCurves();
        if (spectrumValid) {
            const double z = zoom();
            if (!spectrumImageValid || spectrumImage.devicePixelRatio() != z)
                rebuildSpectrumImage();
            const int H = spectrumImage.height();
            if (spectrumTopRow < H) {
                const double ratio = spectrumImage.devicePixelRatio();
                // The source is in image pixels and the target in logical units, hence the
                // division: row 270 at a ratio of 1.5 starts 180 units below the graph's top. Rows
                // above the start may be left over from an earlier picture and are left out.
                p.drawImage(QRectF(g.left(), g.top() + spectrumTopRow / ratio, g.width(), (H - spectrumTopRow) / ratio),
                            spectrumImage, QRectF(0, spectrumTopRow, spectrumImage.width(), H - spectrumTopRow));
            }
        }
        renderCurvesLayer(t);
        p.drawPixmap(g.topLeft(), curvesPixmap);
        p.save();
        // Keeps handles near the edge, and those still dropping in from above, from being painted
        // over the header and the meter column.
        p.setClipRect(g);
        paintHandles(p, t);
        p.restore();

        updatePanelBookkeeping(t);
        bool anyOn = false;
        for (int b = 0; b < kBandCount && !anyOn; ++b)
            anyOn = bandOn(b);
        if (panelRect.isEmpty()) {
            // The hint appears when no band is on. With bands on but no panel to show, the graph
            // is left as it is.
            if (!anyOn) {
                p.setFont(monoFont(13, 400));
                p.setPen(kAxisText);
                p.drawText(QRectF(g.left(), g.top() - 40, g.width(), g.height() + 40), Qt::AlignCenter,
                           QStringLiteral("Double-click the graph to add a band"));
            }
        } else {
            paintBandPanelLayer(p, t);
        }
    }
    if (region.intersects(QRect(0, 0, width(), 46)))
        paintHeader(p);
    if (region.intersects(meterColumn().toAlignedRect()))
        paintOutputMeter(p);
}

} // namespace mvde
