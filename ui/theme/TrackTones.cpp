/*
 * Derives the colours a clip is painted with from one track colour. The colour goes to OKLCH,
 * palette numbers set or shift lightness and cap chroma while the hue stays, and rgbFromOklch
 * brings each tone back into sRGB. clipToneFor keeps finished tone sets per colour in one
 * process-wide cache without a lock; it and clipToneGeneration first compare that cache with the
 * current palette, so a theme change empties it at the next call of either.
 */
#include "ui/theme/TrackTones.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double decode(int c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int encode(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}


} // namespace

void linearFromOklab(double L, double a, double b, double& r, double& g, double& bl)
{
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    // Cubing undoes the cube roots of oklchFromRgb and keeps the sign, so a colour outside sRGB
    // shows up as a channel below 0 or above 1.
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

Oklch oklchFromRgb(const QColor& c)
{
    const double r = decode(c.red()), g = decode(c.green()), b = decode(c.blue());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    Oklch out;
    out.l = L;
    out.c = std::sqrt(A * A + B * B);
    double h = std::atan2(B, A) * 180.0 / kPi;
    if (h < 0.0)
        h += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360; turning that into 0 keeps the hue
    // below 360.
    out.h = h >= 360.0 ? 0.0 : h;
    return out;
}

QColor rgbFromOklch(double lightness, double chroma, double hue)
{
    const double L = std::clamp(lightness, 0.0, 1.0);
    double ch = std::max(0.0, chroma);
    const double rad = hue * kPi / 180.0;
    double r = 0, g = 0, b = 0;
    // Lightness and hue stay fixed while chroma shrinks. The last try still has about 9 percent of
    // it, and if even that does not fit, encode clamps the channels.
    for (int attempt = 0; attempt < 80; ++attempt) {
        linearFromOklab(L, ch * std::cos(rad), ch * std::sin(rad), r, g, b);
        // The margin lets rounding errors pass, so a colour on the edge of sRGB, such as pure red,
        // does not lose chroma for nothing.
        auto inside = [](double v) { return v >= -0.0001 && v <= 1.0001; };
        if (inside(r) && inside(g) && inside(b))
            break;
        ch *= 0.97;
    }
    return QColor(encode(r), encode(g), encode(b));
}

ClipTones deriveClipTones(const QColor& k, const std::array<float, kClipToneCount>& n, const QColor& selection)
{
    // Positions in the palette's number array, from 0 for BodyLightMin to 17 for WarmChroma;
    // reordering them changes which number steers which tone.
    enum { BodyLightMin, BodyLightMax, BodyChroma, BandLight, BandChroma, ContentLight, ContentChroma, NameLight,
           NameChroma, BarLineLight, SelectedLight, MutedLight, MutedChroma, MutedContentLight, WarmLift, MapLight,
           MapChroma, WarmChroma };
    const Oklch o = oklchFromRgb(k);
    const double ch = o.c, h = o.h;
    double w = 0.0;
    // Weight of the warm correction: 1 at hue 100, falling to 0 at 50 and 150, and scaled down
    // below chroma 0.06 so greys get none. Hue 125 with chroma 0.03 gives 0.707 * 0.5, about 0.35.
    if (std::abs(h - 100.0) < 50.0)
        w = std::cos((h - 100.0) / 50.0 * kPi / 2.0) * std::min(1.0, ch / 0.06);
    // std::clamp needs its bounds in order, so a theme may give the two limits either way round.
    const double lo = std::min(n[BodyLightMin], n[BodyLightMax]);
    const double hi = std::max(n[BodyLightMin], n[BodyLightMax]);
    // The lift comes after the clamp, so a warm body may end up lighter than the upper limit.
    const double Lb = std::clamp(o.l, lo, hi) + n[WarmLift] * w;
    const double Cb = std::min(ch, n[BodyChroma] + n[WarmChroma] * w);
    const double Cn = std::min(ch, n[BandChroma] + n[WarmChroma] * w);
    const double Cm = std::min(ch, double(n[MutedChroma]));
    const double Cd = std::min(ch, 0.08);
    auto rgb = [h](double l, double c) { return rgbFromOklch(l, c, h); };
    auto light = [](const QColor& c) { return oklchFromRgb(c).l > 0.62; };

    ClipTones t;
    t.body = rgb(Lb, Cb);
    t.band = rgb(n[BandLight] + Lb, Cn);
    t.content = rgb(n[ContentLight], std::min(ch, double(n[ContentChroma])));
    t.barLine = rgb(n[BarLineLight] + Lb, Cb);
    t.selectedBody = rgb(n[SelectedLight] + Lb, Cb);
    const QColor name = rgb(n[NameLight], std::min(ch, double(n[NameChroma])));
    t.bandIsLight = light(t.band);
    t.nameOnBand = t.bandIsLight ? rgb(0.3, Cd) : name;
    t.selection = selection;
    t.selectionIsLight = light(selection);
    t.nameOnSelection = t.selectionIsLight ? rgb(0.33, Cd) : name;
    t.bodyCopy = t.body;
    t.mutedBody = rgb(n[MutedLight], Cm);
    // Muted tones keep only part of the offsets: with BandLight -0.1 and MutedLight 0.5 the band
    // gets lightness 0.45.
    t.mutedBand = rgb(0.5 * n[BandLight] + n[MutedLight], Cm);
    t.mutedContent = rgb(n[MutedContentLight], Cm);
    t.mutedBarLine = rgb(0.6 * n[BarLineLight] + n[MutedLight], Cm);
    t.mutedBandIsLight = light(t.mutedBand);
    t.mutedName = t.mutedBandIsLight ? rgb(0.3, Cm) : rgb(std::min(1.0, n[MutedContentLight] + 0.14), 0.6 * Cm);
    t.mapBlock = rgb(n[MapLight], std::min(ch, double(n[MapChroma])));
    t.bandCopy = t.band;
    return t;
}

namespace {

struct ToneCache
{
    bool filled = false;
    std::array<float, kClipToneCount> numbers {};
    QRgb selection = 0;
    quint64 generation = 0;
    QHash<QRgb, ClipTones> entries;
};

ToneCache& toneCache()
{
    static ToneCache cache;
    return cache;
}

/** The cache, emptied and its generation raised when the palette's tone inputs changed. */
ToneCache& currentToneCache()
{
    ToneCache& cache = toneCache();
    const ThemePalette& pal = currentPalette();
    const QRgb selection = pal[PaletteRole::clipSelected].rgba();
    bool stale = !cache.filled || cache.selection != selection;
    for (int i = 0; i < kClipToneCount && !stale; ++i)
        // By bit pattern: a NaN equals itself, so it does not empty the cache on every call.
        stale = std::bit_cast<std::uint32_t>(cache.numbers[i]) != std::bit_cast<std::uint32_t>(pal.clipTone[i]);
    if (stale) {
        cache.filled = true;
        cache.numbers = pal.clipTone;
        cache.selection = selection;
        // Emptying and raising the generation belong together: pictures keyed on the old number
        // must not outlive the tones they were drawn from.
        cache.entries.clear();
        ++cache.generation;
    }
    return cache;
}

} // namespace

ClipTones clipToneFor(const QColor& colour)
{
    ToneCache& cache = currentToneCache();
    const QRgb key = colour.rgb() | 0xff000000u;
    if (auto it = cache.entries.constFind(key); it != cache.entries.constEnd())
        return *it;
    // Tested before the insert, so up to 4097 entries are held. The generation stays as it is,
    // because the same colour would give the same tones again.
    if (cache.entries.size() > 4096)
        cache.entries.clear();
    const ThemePalette& pal = currentPalette();
    const ClipTones tones = deriveClipTones(QColor::fromRgb(key), pal.clipTone, pal[PaletteRole::clipSelected]);
    cache.entries.insert(key, tones);
    return tones;
}

quint64 clipToneGeneration()
{
    return currentToneCache().generation;
}

int clipToneCacheSize()
{
    // Reads the cache without the palette check, so asking for the size never empties it.
    return int(toneCache().entries.size());
}
