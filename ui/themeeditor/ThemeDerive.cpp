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

constexpr double kPi = 3.14159265358979323846;

} // namespace

QColor oklchColor(double lightness, double chroma, double hueDegrees, int alpha)
{
    const double h = hueDegrees * kPi / 180.0;
    double r = 0, g = 0, b = 0;
    for (int i = 0; i <= 40; ++i) {
        linearFromOklab(lightness, chroma * std::cos(h), chroma * std::sin(h), r, g, b);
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
    return oklchFromRgb(colour);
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
