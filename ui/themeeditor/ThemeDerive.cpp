#include "ui/themeeditor/ThemeDerive.h"

#include <algorithm>
#include <cmath>

namespace {

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toGamma(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

void oklabToLinear(double L, double a, double b, double& r, double& g, double& bl)
{
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

constexpr double kPi = 3.14159265358979323846;

} // namespace

QColor oklchColor(double lightness, double chroma, double hueDegrees, int alpha)
{
    const double h = hueDegrees * kPi / 180.0;
    double r = 0, g = 0, b = 0;
    for (int i = 0; i <= 40; ++i) {
        oklabToLinear(lightness, chroma * std::cos(h), chroma * std::sin(h), r, g, b);
        const bool outside = std::min({r, g, b}) < -0.001 || std::max({r, g, b}) > 1.001;
        if (!outside || chroma < 0.0001 || i == 40)
            break;
        chroma *= 0.92;
    }
    const auto channel = [](double v) { return std::clamp(int(std::lround(toGamma(std::clamp(v, 0.0, 1.0)) * 255.0)), 0, 255); };
    return QColor(channel(r), channel(g), channel(b), std::clamp(alpha, 0, 255));
}

Oklch toOklch(const QColor& colour)
{
    const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()), b = toLinear(colour.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double h = std::atan2(B, A) * 180.0 / kPi;
    if (h < 0)
        h += 360.0;
    return {L, std::sqrt(A * A + B * B), h};
}

namespace {

// Roles recoloured from the tint (the neutrals) and from the accent.
const PaletteRole kNeutral[] = {
    PaletteRole::workspaceBg, PaletteRole::panelBg, PaletteRole::panelBgAlt, PaletteRole::trackHeaderBg,
    PaletteRole::trackHeaderTop, PaletteRole::trackHeaderBottom, PaletteRole::surfaceRaised, PaletteRole::border,
    PaletteRole::borderSubtle, PaletteRole::textStandard, PaletteRole::textSecondary, PaletteRole::textMuted,
    PaletteRole::textBright, PaletteRole::gridBar, PaletteRole::gridBeat, PaletteRole::gridTrackSep,
    PaletteRole::trackLane, PaletteRole::rulerTick, PaletteRole::rulerBeatTick, PaletteRole::headerStripe,
    PaletteRole::buttonBg, PaletteRole::buttonHover, PaletteRole::buttonPressed, PaletteRole::buttonBorder,
    PaletteRole::sliderGroove, PaletteRole::knobBody, PaletteRole::hoverBg, PaletteRole::scrollHandle,
    PaletteRole::scrollTrough, PaletteRole::scrollOutline, PaletteRole::scrollGradTop, PaletteRole::scrollGradBottom,
    PaletteRole::statusPillBg, PaletteRole::titleBarBg, PaletteRole::transportBgTop, PaletteRole::transportBgBottom,
    PaletteRole::trayBg, PaletteRole::trayEdge, PaletteRole::fieldBg, PaletteRole::fieldEdge, PaletteRole::popupBg,
    PaletteRole::popupEdge, PaletteRole::popupHover,
};
const PaletteRole kAccent[] = {
    PaletteRole::accent, PaletteRole::accentDim, PaletteRole::accentBright, PaletteRole::borderActive,
    PaletteRole::textActive, PaletteRole::sliderFill, PaletteRole::sliderHandle, PaletteRole::knobIndicator,
    PaletteRole::buttonActiveBg, PaletteRole::selectionBg, PaletteRole::playhead,
};

bool isText(PaletteRole r)
{
    return r == PaletteRole::textStandard || r == PaletteRole::textSecondary || r == PaletteRole::textMuted
        || r == PaletteRole::textBright;
}

double referenceTintHue(const ThemePalette& reference)
{
    return toOklch(reference[PaletteRole::panelBg]).h;
}

} // namespace

themederive::Seeds deriveSeeds(const ThemePalette& reference, const ThemePalette& palette)
{
    themederive::Seeds s;
    const Oklch panel = toOklch(palette[PaletteRole::panelBg]);
    const Oklch refPanel = toOklch(reference[PaletteRole::panelBg]);
    const Oklch accent = toOklch(palette[PaletteRole::accent]);
    const Oklch refAccent = toOklch(reference[PaletteRole::accent]);
    s.light = toOklch(palette[PaletteRole::workspaceBg]).l > 0.6;
    s.tint = std::round(panel.h);
    s.tintStrength = panel.c;
    s.brightness = s.light ? 0.0 : panel.l - refPanel.l;
    s.contrast = 1.0;
    s.accentHue = std::round(accent.h);
    s.accentStrength = refAccent.c > 1e-6 ? accent.c / refAccent.c : 1.0;
    s.accentLight = accent.l - refAccent.l;
    s.tracks = 0;
    return s;
}

ThemePalette derivePalette(const ThemePalette& reference, const themederive::Seeds& seeds,
                           const QList<QColor>& trackColours)
{
    ThemePalette out = reference;
    const double refHue = referenceTintHue(reference);
    (void)refHue;
    const double mid = 0.5;
    for (PaletteRole role : kNeutral) {
        const QColor base = reference[role];
        if (!base.isValid())
            continue;
        Oklch c = toOklch(base);
        double l = c.l;
        if (seeds.light)
            l = 1.0 - l * 0.92; // the dark ground becomes light, text dark
        l = mid + (l - mid) * seeds.contrast + (isText(role) ? 0.0 : seeds.brightness);
        l = std::clamp(l, 0.0, 1.0);
        const double chroma = isText(role) ? seeds.tintStrength * 0.5 : seeds.tintStrength;
        out[role] = oklchColor(l, chroma, seeds.tint, base.alpha());
    }
    for (PaletteRole role : kAccent) {
        const QColor base = reference[role];
        if (!base.isValid())
            continue;
        const Oklch c = toOklch(base);
        out[role] = oklchColor(std::clamp(c.l + seeds.accentLight, 0.0, 1.0), c.c * seeds.accentStrength, seeds.accentHue,
                               base.alpha());
    }
    out.dark = seeds.light ? 0 : 1;
    if (!trackColours.isEmpty())
        out.trackColors = trackColours;
    return out;
}

namespace themecheck {

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto lum = [](const QColor& c) {
        return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) + 0.0722 * toLinear(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

std::optional<Warning> contrastWarnings(const ThemePalette& p)
{
    const Warning rules[] = {
        {PaletteRole::textStandard, PaletteRole::panelBg, 4.5, QStringLiteral("Main text is hard to read on panels")},
        {PaletteRole::textStandard, PaletteRole::trackHeaderBg, 4.5, QStringLiteral("Track names are hard to read")},
        {PaletteRole::textStandard, PaletteRole::workspaceBg, 4.5,
         QStringLiteral("Main text is hard to read on the background")},
        {PaletteRole::textSecondary, PaletteRole::panelBg, 4.5, QStringLiteral("Second text is hard to read on panels")},
        {PaletteRole::textMuted, PaletteRole::panelBg, 3.0, QStringLiteral("Quiet text is hard to read on panels")},
        {PaletteRole::textOnAccent, PaletteRole::accent, 3.0, QStringLiteral("Text on the accent colour is hard to read")},
        {PaletteRole::buttonActiveText, PaletteRole::buttonActiveBg, 3.0,
         QStringLiteral("A lit button's label is hard to read")},
    };
    for (const Warning& w : rules)
        if (contrastRatio(p[w.text], p[w.background]) < w.minimum)
            return w;
    return std::nullopt;
}

} // namespace themecheck
