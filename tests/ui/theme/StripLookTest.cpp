// The shared look functions: dB text, the light-theme test, the cap
// pictures and their cache, the skin-block step, and the OKLCH tones of a
// track colour against values from a separate implementation.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/StripCaps.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/TrackTones.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

namespace {

// Checks the look helpers against fixed values, with the global palette as their shared input.
// Tests that depend on the theme install built-in theme 0 or write single palette entries, call
// the helper, and compare text, pixels, cache sizes or colours. The cap cache and the tone cache
// outlive a single call, so counts are taken after a clear or a forced restart, or relative to a
// value read first. Palette entries edited by hand are put back from a copy. The skin-block test
// installs acceptField as the global hook and reads g_asked to see how often the expander
// consulted it.
QStringList g_asked;
// Matches one name exactly, so a name passed on with its surrounding spaces would be refused.
// Logging before the answer makes refused names count as well.
bool acceptField(const QString& name)
{
    g_asked.append(name);
    return name == QLatin1String("control.field");
}

} // namespace

TEST(StripLook, formatDbRoundsToOneDecimalWithoutMinusZero)
{
    struct Case { double db; const char* text; };
    for (const Case c : { Case { -0.04, "0.0" }, Case { 0.05, "+0.1" }, Case { -12.34, "-12.3" }, Case { 3.0, "+3.0" },
                          Case { 0.0, "0.0" }, Case { 0.04, "0.0" }, Case { -60.0, "-60.0" }, Case { 6.0, "+6.0" } })
        EXPECT_EQ(formatDb(c.db), QString::fromLatin1(c.text)) << c.db;
}

TEST(StripLook, lightThemeByTheDarkFlagElseByTheWorkspaceLuma)
{
    // currentPalette() hands out the live palette, so this must be a copy; a reference would
    // follow the edits below and restore nothing.
    const ThemePalette saved = currentPalette();
    struct Case { int dark; QRgb workspace; bool light; };
    // With dark at -1 the workspace colour decides, and the limit lies between the greys 0x7f and
    // 0x80. A flag of 1 or 0 wins even over a plain white or plain black workspace.
    for (const Case c : { Case { -1, 0x808080, true }, Case { -1, 0x7f7f7f, false }, Case { 1, 0xffffff, false },
                          Case { 0, 0x000000, true } }) {
        currentPalette().dark = c.dark;
        currentPalette()[PaletteRole::workspaceBg] = QColor(c.workspace);
        EXPECT_EQ(isLightTheme(), c.light) << std::hex << c.workspace << " dark " << c.dark;
    }
    currentPalette() = saved;
}

// A cap is cached under a 64-bit key folded from its drawing inputs and the palette key. An input
// left out of the fold would let one cap be served in place of another.
TEST(StripLook, capKeysFoldEveryInputAndTheCacheIsBounded)
{
    theme::applyBuiltInTheme(0);
    trackhdr::clearCapCache();
    const std::uint64_t key = trackhdr::capPaletteKey();
    // Each input changes the key.
    const std::uint64_t base = trackhdr::capKey(0, 0, 0, false, 22, 20, 1.0, key);
    EXPECT_NE(base, trackhdr::capKey(1, 0, 0, false, 22, 20, 1.0, key));
    EXPECT_NE(base, trackhdr::capKey(0, 1, 0, false, 22, 20, 1.0, key));
    EXPECT_NE(base, trackhdr::capKey(0, 0, 1, false, 22, 20, 1.0, key));
    EXPECT_NE(base, trackhdr::capKey(0, 0, 0, true, 22, 20, 1.0, key));
    // Width and height trade places here: the two must enter the key with different weights, or 22
    // by 20 and 20 by 22 would collide.
    EXPECT_NE(base, trackhdr::capKey(0, 0, 0, false, 20, 22, 1.0, key));
    EXPECT_NE(base, trackhdr::capKey(0, 0, 0, false, 22, 20, 2.0, key));
    EXPECT_NE(base, trackhdr::capKey(0, 0, 0, false, 22, 20, 1.0, key + 1));
    // The folding as written out.
    std::uint64_t k = key;
    // The fold starts from the palette key, and kind, state, wear and the flag are all zero for
    // the base cap. XOR with zero changes nothing, so these four rounds are plain multiplications,
    // yet they still have to be counted.
    for (const std::uint64_t v : { 0ull, 0ull, 0ull, 0ull })
        k = (k ^ v) * 0x100000001b3ull;
    // Both sizes share one round: height 20 plus width 22 times 4096 gives 90132.
    k = (k ^ std::uint64_t(20 + 22 * 4096)) * 0x100000001b3ull;
    // The pixel ratio enters as a whole number of hundredths, 1.0 as 100.
    k = (k ^ 100ull) * 0x100000001b3ull;
    EXPECT_EQ(base, k);

    // Sizes are passed in logical pixels: 22 by 20 at ratio 2.0 gives a 44 by 40 pixmap that
    // carries the ratio, so it still paints at 22 by 20.
    const QPixmap first = trackhdr::renderCap(0, 3, 0, false, 22, 20, 2.0, key);
    EXPECT_EQ(first.size(), QSize(44, 40));
    EXPECT_EQ(first.devicePixelRatio(), 2.0);
    EXPECT_EQ(trackhdr::capCacheSize(), 1);
    trackhdr::renderCap(0, 3, 0, false, 22, 20, 2.0, key);
    EXPECT_EQ(trackhdr::capCacheSize(), 1) << "a hit adds nothing";
    trackhdr::clearCapCache();
    // Widths 10 to 250 make 241 different keys, all misses. The 400 used afterwards lies outside
    // that range and is therefore a miss too.
    for (int i = 0; i < 241; ++i)
        trackhdr::renderCap(0, 0, 0, false, 10 + i, 20, 1.0, key);
    EXPECT_EQ(trackhdr::capCacheSize(), 241);
    trackhdr::renderCap(0, 0, 0, false, 400, 20, 1.0, key); // the 242nd empties the cache first
    EXPECT_EQ(trackhdr::capCacheSize(), 1);
}

// Drawn caps are sampled at one pixel and compared with the palette role that should fill the
// plate for that kind, state and wear.
TEST(StripLook, builtInCapsTakeTheLitColoursAndDropAnEdgeLikeThePlate)
{
    theme::applyBuiltInTheme(0);
    const ThemePalette& pal = currentPalette();
    struct Case { int kind; int state; int wear; PaletteRole plate; };
    // State 3 is lit and takes the colour of its kind; states 0, 1 and 2 are rest, hover and
    // pressed. At rest the wear value picks the plate, as the three rows with kind 0 and state 0
    // show.
    for (const Case c : { Case { 0, 3, 0, PaletteRole::muteBg }, Case { 1, 3, 0, PaletteRole::soloBg },
                          Case { 2, 3, 1, PaletteRole::armBg }, Case { 0, 0, 0, PaletteRole::buttonBg },
                          Case { 0, 0, 1, PaletteRole::capOnPlate }, Case { 0, 0, 2, PaletteRole::surfaceRaised },
                          Case { 3, 3, 0, PaletteRole::buttonBg } /* fx is never lit */,
                          Case { 1, 1, 0, PaletteRole::buttonHover }, Case { 1, 2, 0, PaletteRole::buttonPressed } }) {
        const QImage img = trackhdr::drawCap(c.kind, c.state, c.wear, false, 22, 20, 1.0).toImage();
        // A pixel inside the plate, away from the edge and the glyph.
        EXPECT_EQ(QColor(img.pixel(3, 10)).rgb(), pal[c.plate].rgb()) << c.kind << "/" << c.state << "/" << c.wear;
    }
    // State 4 is lit with the pointer over it: the lit colour made lighter by a factor of 1.08,
    // not the plain hover role.
    const QImage onHover = trackhdr::drawCap(0, 4, 0, false, 22, 20, 1.0).toImage();
    EXPECT_EQ(QColor(onHover.pixel(3, 10)).rgb(), pal[PaletteRole::muteBg].lighter(108).rgb());
}

// The expander edits the string in place, pairing an opening with the next end mark. The hook
// decides whether the body stays; the marks themselves go either way.
TEST(StripLook, skinBlocksResolveInOrderWithoutNesting)
{
    // The asks column counts hook calls. It shows that a block without an end is not offered to
    // the hook and that a kept body is not scanned again for openings.
    struct Case { const char* in; const char* out; int asks; };
    const Case cases[] = {
        { "a${skin control.field}X{}${skinend}b", "aX{}b", 1 },
        { "a${skin  control.field  }X${skinend}b", "aXb", 1 },
        { "a${skin control.action}X${skinend}b", "ab", 1 },
        // Unclosed: stops there, the blocks before it are resolved.
        { "${skin control.field}A${skinend}-${skin control.field}B", "A-${skin control.field}B", 1 },
        { "${skin control.field}A", "${skin control.field}A", 0 },
        // No nesting: the outer body keeps the inner opening, the outer end stays.
        { "${skin control.field}o${skin control.action}i${skinend}r${skinend}", "o${skin control.action}ir${skinend}", 1 },
        { "${skin control.action}o${skin control.field}i${skinend}r${skinend}", "r${skinend}", 1 },
        { "${skin control.field}1${skinend}${skin control.field}2${skinend}", "12", 2 },
        { "plain", "plain", 0 },
    };
    skinBlockHook = &acceptField;
    for (const Case& c : cases) {
        // The log is global, so without this the calls of earlier rows would add to the count.
        g_asked.clear();
        QString t = QString::fromLatin1(c.in);
        expandSkinBlocks(t);
        EXPECT_EQ(t, QString::fromLatin1(c.out)) << c.in;
        EXPECT_EQ(g_asked.size(), c.asks) << c.in;
    }
    // The hook must be reset in any case, since it is a global pointer that would keep routing
    // later expansions to acceptField.
    skinBlockHook = nullptr;
    QString t = QStringLiteral("a${skin control.field}X${skinend}b");
    expandSkinBlocks(t);
    EXPECT_EQ(t, QStringLiteral("ab")) << "no hook drops every body";
}

// Reference values from a separate float64 script that inverts the OKLab
// matrices itself rather than taking the published inverse.
TEST(TrackTones, oklchMatchesTheReferenceWithin1e6)
{
    // Lightness and chroma are plain fractions and hue is in degrees, as the 264.05 of pure blue
    // shows.
    struct Case { QRgb rgb; double l, c, h; };
    const Case cases[] = {
        { 0xff0000, 0.627955361, 0.257683308, 29.233885 },
        { 0x00ff00, 0.866439612, 0.294827240, 142.495339 },
        { 0x0000ff, 0.452013718, 0.313214372, 264.052021 },
        { 0xe6c828, 0.833890473, 0.163398185, 97.455801 },
        { 0x2878c8, 0.565741327, 0.145127457, 252.091898 },
        { 0x0c2238, 0.246716730, 0.050582070, 250.603481 },
        { 0xc83c96, 0.587711418, 0.197331201, 345.402985 },
    };
    for (const Case& c : cases) {
        const Oklch o = oklchFromRgb(QColor(c.rgb));
        EXPECT_NEAR(o.l, c.l, 1e-6) << std::hex << c.rgb;
        EXPECT_NEAR(o.c, c.c, 1e-6) << std::hex << c.rgb;
        // Hue runs to hundreds where the other two stay below 1, so it gets a wider tolerance.
        EXPECT_NEAR(o.h, c.h, 1e-4) << std::hex << c.rgb;
    }
    // The way back must also cope with colours sRGB cannot show. Chroma 0.40 at hue 140 is more
    // than even pure green holds (0.295 in the table above), yet a definite colour has to come
    // out.
    struct Back { double l, c, h; QRgb rgb; };
    for (const Back b : { Back { 0.70, 0.10, 30, 0xd58679 }, Back { 0.50, 0.40, 140, 0x227701 },
                          Back { 0.90, 0.30, 260, 0xccdfff }, Back { 0.30, 0.05, 200, 0x023538 },
                          Back { 0.62, 0.20, 100, 0x98870a } })
        EXPECT_EQ(rgbFromOklch(b.l, b.c, b.h).rgb() & 0xffffff, b.rgb) << b.l << " " << b.c << " " << b.h;
}

TEST(TrackTones, defaultTonesMatchTheReference)
{
    // For the mid grey the lightness is about 0.60 and the band lands near 0.48, which is the
    // default band.light of -0.12 at work. With no chroma to scale, all its tones stay grey.
    struct Case { QRgb colour, body, band, nameOnBand, mutedBand, mutedName; };
    const Case cases[] = {
        { 0xe63c3c, 0xd3564f, 0xa03b37, 0xffedeb, 0x362321, 0xb6a7a5 },
        { 0xf0dc28, 0xad9e07, 0x857906, 0xf4f3e3, 0x2c2a18, 0xadab9f }, // warm: lifted
        { 0x3cc85a, 0x35a44b, 0x1f7c34, 0xeaf6ea, 0x1f2d20, 0xa4aea4 },
        { 0x2878c8, 0x2878c8, 0x055599, 0xe9f3ff, 0x1e2a37, 0xa3acb6 }, // lightness inside the bounds: kept
        { 0x808080, 0x808080, 0x5d5d5d, 0xf2f2f2, 0x292929, 0xababab },
        { 0xfaf5e6, 0x938f81, 0x706c5f, 0xf7f2e3, 0x2c291d, 0xadaba2 }, // very light: lowered
    };
    const auto numbers = kDefaultClipTones;
    for (const Case& c : cases) {
        // The third argument is the selection colour. It does not shape the five tones compared
        // first; white makes selectionIsLight true.
        const ClipTones t = deriveClipTones(QColor(c.colour), numbers, QColor(0xffffff));
        // rgb() sets the alpha byte to 0xff, so it is masked off before comparing with the
        // six-digit table values.
        EXPECT_EQ(t.body.rgb() & 0xffffff, c.body) << std::hex << c.colour;
        EXPECT_EQ(t.band.rgb() & 0xffffff, c.band) << std::hex << c.colour;
        EXPECT_EQ(t.nameOnBand.rgb() & 0xffffff, c.nameOnBand) << std::hex << c.colour;
        EXPECT_EQ(t.mutedBand.rgb() & 0xffffff, c.mutedBand) << std::hex << c.colour;
        EXPECT_EQ(t.mutedName.rgb() & 0xffffff, c.mutedName) << std::hex << c.colour;
        EXPECT_EQ(t.bodyCopy, t.body);
        EXPECT_EQ(t.bandCopy, t.band);
        EXPECT_TRUE(t.selectionIsLight);
    }
    // The two lightness bounds given the other way round act the same.
    auto swapped = numbers;
    // Entries 0 and 1 are body.lightMin and body.lightMax. The very light colour is used because
    // its body is lowered by a bound, so a mix-up of the two would show.
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(deriveClipTones(QColor(0xfaf5e6), swapped, Qt::white).body, deriveClipTones(QColor(0xfaf5e6), numbers, Qt::white).body);
}

// Tones are cached per colour, and the whole cache is valid for one set of tone numbers. The steps
// below build on each other, so their order matters.
TEST(TrackTones, theCacheIgnoresAlphaAndFollowsTheToneNumbers)
{
    theme::applyBuiltInTheme(0);
    const ThemePalette saved = currentPalette();
    const ClipTones a = clipToneFor(QColor(40, 120, 200, 255));
    // Read after the first call has stored its entry, so the second call must leave it unchanged
    // to count as a hit.
    const int size = clipToneCacheSize();
    const ClipTones b = clipToneFor(QColor(40, 120, 200, 10));
    EXPECT_EQ(clipToneCacheSize(), size) << "alpha is not part of the key";
    EXPECT_EQ(a.body, b.body);
    currentPalette().clipTone[11] = 0.5f; // muted.light
    const ClipTones c = clipToneFor(QColor(40, 120, 200));
    EXPECT_EQ(clipToneCacheSize(), 1) << "a changed number starts afresh";
    EXPECT_NE(c.mutedBody, a.mutedBody);
    // A NaN is unequal to itself. Compared as floats, the numbers would seem changed at each call
    // and the cache would restart each time, leaving one entry instead of the two expected below.
    currentPalette().clipTone[11] = std::numeric_limits<float>::quiet_NaN();
    clipToneFor(QColor(40, 120, 200));
    // Taken after one call with the NaN in place, because setting it is itself a change that
    // raises the generation.
    const quint64 afterNaN = clipToneGeneration();
    clipToneFor(QColor(40, 120, 200));
    clipToneFor(QColor(90, 20, 20));
    EXPECT_EQ(clipToneCacheSize(), 2);
    EXPECT_EQ(clipToneGeneration(), afterNaN) << "numbers compare by their bits: a NaN keeps the cache";
    currentPalette() = saved;
    // Near-black as the selection colour turns the flag off, though the clip colour is the same as
    // before: the cached result must not outlive a new selection colour.
    currentPalette()[PaletteRole::clipSelected] = QColor(10, 10, 10);
    EXPECT_FALSE(clipToneFor(QColor(40, 120, 200)).selectionIsLight);
    currentPalette() = saved;
}

// The generation lets holders of derived tones see that theirs are stale. Asking for it does the
// comparison with the palette, so no tone lookup is needed before it moves.
TEST(TrackTones, theGenerationGrowsOnlyWhenTheToneNumbersOrTheSelectionChange)
{
    theme::applyBuiltInTheme(0);
    const ThemePalette saved = currentPalette();
    const quint64 g = clipToneGeneration();
    EXPECT_EQ(clipToneGeneration(), g);
    // The lookup that follows gives the cache a chance to react; the generation must still stand.
    currentPalette()[PaletteRole::textMuted] = QColor(1, 2, 3);
    clipToneFor(QColor(40, 120, 200));
    EXPECT_EQ(clipToneGeneration(), g) << "a colour the tones are not made from";
    currentPalette().clipTone[15] = 0.9f;
    EXPECT_EQ(clipToneGeneration(), g + 1);
    EXPECT_EQ(clipToneGeneration(), g + 1) << "asked again, unchanged";
    currentPalette()[PaletteRole::clipSelected] = QColor(10, 10, 10);
    EXPECT_EQ(clipToneGeneration(), g + 2);
    // Both the tone number and the selection colour go back at once, and that counts as one step,
    // from g + 2 to g + 3.
    currentPalette() = saved;
    EXPECT_EQ(clipToneGeneration(), g + 3) << "back to the theme's numbers is a change too";
}
