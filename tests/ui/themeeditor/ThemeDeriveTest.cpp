// The theme editor's colour maths: OKLab against published values, gamut
// by chroma, the derivation and inference of seeds, the role table and
// the readability check.
#include "ui/theme/BuiltInThemes.h"
#include "ui/themeeditor/ThemeDerive.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

using namespace themederive;

namespace {

// A palette of mid greys with a red accent; every role valid.
ThemePalette greyPalette()
{
    // Grey 60 has an OKLab lightness of about 0.356, so the palette counts as dark. Tests change
    // single roles from here.
    ThemePalette p;
    for (QColor& c : p.colors)
        c = QColor(60, 60, 60);
    p[PaletteRole::accent] = QColor(220, 40, 40);
    return p;
}

// The largest gap among red, green and blue; alpha is left out and checked separately where it
// matters.
int channelGap(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

TEST(ThemeColourMaths, okLabMatchesPublishedValuesForWhiteBlackAndThePrimaries)
{
    struct Case
    {
        QColor colour;
        double l, a, b;
    };
    const Case cases[] = {
        {QColor(255, 255, 255), 1.0, 0.0, 0.0},
        {QColor(0, 0, 0), 0.0, 0.0, 0.0},
        {QColor(255, 0, 0), 0.627955, 0.224863, 0.125846},
        {QColor(0, 255, 0), 0.866440, -0.233888, 0.179498},
        {QColor(0, 0, 255), 0.452014, -0.032457, -0.311528},
    };
    for (const Case& c : cases) {
        // The polar form is turned back into a = c * cos(h) and b = c * sin(h) before comparing.
        // White and black have next to no chroma, so their hue is arbitrary and could not be
        // compared directly.
        const Oklch o = toOklch(c.colour);
        const double rad = o.h * M_PI / 180.0;
        EXPECT_NEAR(o.l, c.l, 1e-4) << c.colour.name().toStdString();
        EXPECT_NEAR(o.c * std::cos(rad), c.a, 1e-4) << c.colour.name().toStdString();
        EXPECT_NEAR(o.c * std::sin(rad), c.b, 1e-4) << c.colour.name().toStdString();
        EXPECT_GE(o.h, 0.0);
        EXPECT_LT(o.h, 360.0);
    }
}

TEST(ThemeColourMaths, eightBitColoursRoundTripWithinAStepAndKeepTheirAlpha)
{
    // Steps of 17 hit both 0 and 255, giving 16 levels a channel and 4096 colours. Rounding to 8
    // bits may cost one step.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const QColor c(r, g, b);
                const Oklch o = toOklch(c);
                // The alpha travels beside the lightness, chroma and hue, so the value passed in,
                // not that of the source colour, must come out.
                const QColor back = fromOklch(o.l, o.c, o.h, 77);
                ASSERT_LE(channelGap(c, back), 1) << c.name().toStdString();
                ASSERT_EQ(back.alpha(), 77);
            }
}

TEST(ThemeColourMaths, outOfGamutColoursEndInGamutAndHuesWrap)
{
    for (int h = 0; h < 360; h += 15) {
        // No colour with chroma 0.3 exists at lightness 1, so each hue here has to be brought in
        // and must end close to white.
        const QColor c = fromOklch(1.0, 0.3, h, 255);
        ASSERT_TRUE(c.isValid());
        // Only white has lightness 1: what is left after the chroma steps is clamped to it.
        EXPECT_GE(std::min({c.red(), c.green(), c.blue()}), 245) << h;
    }
    // A strong chroma at a mid lightness is brought in by chroma alone.
    const Oklch reduced = toOklch(fromOklch(0.6, 0.4, 140, 255));
    EXPECT_LT(reduced.c, 0.4);
    EXPECT_NEAR(reduced.l, 0.6, 0.02);
    // Hues wrap at 360, so 400 is the same as 40 and 360 the same as 0.
    EXPECT_EQ(fromOklch(0.6, 0.1, 400, 255), fromOklch(0.6, 0.1, 40, 255));
    EXPECT_EQ(fromOklch(0.6, 0.1, 360, 255), fromOklch(0.6, 0.1, 0, 255));
}

TEST(ThemeDerivation, neutralsFollowTintBrightnessContrastAndTheLightMirror)
{
    ThemePalette base = greyPalette();
    // A half-transparent role and an unset one: deriving must keep the alpha of 128 and must not
    // turn the unset border into a colour.
    base[PaletteRole::panelBg] = QColor(60, 60, 60, 128);
    base[PaletteRole::border] = QColor();
    const double l = toOklch(QColor(60, 60, 60)).l;

    struct Case
    {
        const char* what;
        Seeds seeds;
        double lightness;
    };
    Seeds plain;
    // Without tint the greys must stay grey, so each case shows the effect of one seed on
    // lightness alone.
    plain.tintStrength = 0;
    Seeds brighter = plain;
    brighter.brightness = 0.1;
    Seeds contrast = plain;
    contrast.contrast = 1.3;
    Seeds light = plain;
    light.light = true;
    // With l about 0.356, brightness gives 0.456. Contrast spreads lightness around 0.5: -0.144 *
    // 1.3 + 0.5 = 0.313, so dark greys get darker. The light mirror turns the scale over: 1.13 -
    // 0.96 * 0.356 = 0.788, so the darkest role becomes the lightest.
    const Case cases[] = {
        {"unchanged", plain, l},
        {"brightness", brighter, l + 0.1},
        {"contrast", contrast, (l - 0.5) * 1.3 + 0.5},
        {"light", light, 1.13 - 0.96 * l},
    };
    for (const Case& c : cases) {
        const ThemePalette out = derivePalette(base, c.seeds, {});
        const Oklch o = toOklch(out[PaletteRole::workspaceBg]);
        EXPECT_NEAR(o.l, c.lightness, 0.005) << c.what;
        EXPECT_LT(o.c, 0.002) << c.what;
        EXPECT_EQ(out[PaletteRole::panelBg].alpha(), 128) << c.what;
        EXPECT_FALSE(out[PaletteRole::border].isValid()) << c.what;
        EXPECT_EQ(out.dark, c.seeds.light ? 0 : 1) << c.what;
    }

    Seeds tinted;
    tinted.tint = 150;
    tinted.tintStrength = 0.05;
    const Oklch t = toOklch(derivePalette(base, tinted, {})[PaletteRole::workspaceBg]);
    EXPECT_NEAR(t.h, 150, 2.0);
    EXPECT_NEAR(t.c, 0.6 * 0.05, 0.003); // a true grey gets 0.6 times the tint strength
}

// Roles whose hue is near the accent's are its family and turn with it. The playhead, a red like
// the accent, moves to hue 250 with half its chroma and keeps its lightness, while the green meter
// stays as it was.
TEST(ThemeDerivation, theAccentFamilyFollowsTheAccentAndStatusColoursStay)
{
    ThemePalette base = greyPalette();
    base[PaletteRole::playhead] = QColor(200, 60, 50);
    base[PaletteRole::selectionBg] = QColor(160, 40, 40);
    base[PaletteRole::borderActive] = QColor(230, 50, 50);
    base[PaletteRole::meterLow] = QColor(30, 200, 60);
    base[PaletteRole::textOnAccent] = QColor(20, 20, 20);
    Seeds s;
    s.accentHue = 250;
    s.accentStrength = 0.5;

    const ThemePalette dark = derivePalette(base, s, {});
    const Oklch was = toOklch(base[PaletteRole::playhead]);
    const Oklch now = toOklch(dark[PaletteRole::playhead]);
    EXPECT_NEAR(now.h, 250, 3.0);
    EXPECT_NEAR(now.c, was.c * 0.5, 0.01);
    EXPECT_NEAR(now.l, was.l, 0.01);
    EXPECT_EQ(dark[PaletteRole::meterLow], base[PaletteRole::meterLow]);

    // In a light theme some roles get fixed values, because mirroring would not keep them
    // readable: text on the accent turns white, the active border gets lightness 0.62 and the
    // selection 0.88. The selection's chroma is scaled twice, by 0.45 for the light theme and by
    // the accent strength of 0.5.
    s.light = true;
    const ThemePalette light = derivePalette(base, s, {});
    EXPECT_EQ(light[PaletteRole::textOnAccent], QColor(255, 255, 255));
    EXPECT_NEAR(toOklch(light[PaletteRole::borderActive]).l, 0.62, 0.01);
    const Oklch sel = toOklch(light[PaletteRole::selectionBg]);
    EXPECT_NEAR(sel.l, 0.88, 0.01);
    EXPECT_NEAR(sel.c, toOklch(base[PaletteRole::selectionBg]).c * 0.45 * 0.5, 0.01);
    EXPECT_LE(toOklch(light[PaletteRole::accent]).l, 0.565);

    // A grey accent still has a hue: coloured roles near it are the family.
    ThemePalette greyAccent = greyPalette();
    greyAccent[PaletteRole::accent] = QColor(128, 128, 128);
    // Read from the conversion, since a grey's hue comes from tiny rounding remainders and cannot
    // be known beforehand. The playhead is then placed 10 degrees from it, inside the family, and
    // the meter 120 degrees away, outside.
    const double h0 = toOklch(greyAccent[PaletteRole::accent]).h;
    greyAccent[PaletteRole::playhead] = fromOklch(0.6, 0.1, h0 + 10, 255);
    greyAccent[PaletteRole::meterLow] = fromOklch(0.6, 0.1, h0 + 120, 255);
    Seeds g;
    // The opposite hue makes the move unmistakable, and fmod keeps it below 360.
    g.accentHue = std::fmod(h0 + 180, 360);
    const ThemePalette out = derivePalette(greyAccent, g, {});
    EXPECT_NEAR(toOklch(out[PaletteRole::playhead]).h, g.accentHue, 3.0);
    EXPECT_EQ(out[PaletteRole::meterLow], greyAccent[PaletteRole::meterLow]);
}

// The choice in tracks selects the source: 0 keeps the base colours, 1 softens them, 2 builds them
// around the accent and 3 takes the user's own. An empty own list and an unknown number such as 7
// both fall back to the base.
TEST(ThemeDerivation, trackColoursByChoice)
{
    ThemePalette base = greyPalette();
    for (int i = 0; i < 12; ++i)
        base.trackColors << QColor::fromHsv(i * 30, 200, 220, 200);
    const QList<QColor> own {QColor(1, 2, 3), QColor(4, 5, 6)};
    Seeds s;
    s.accentHue = 100;

    s.tracks = 0;
    EXPECT_EQ(deriveTrackColours(base, s, own), base.trackColors);
    s.tracks = 3;
    EXPECT_EQ(deriveTrackColours(base, s, own), own);
    EXPECT_EQ(deriveTrackColours(base, s, {}), base.trackColors);
    s.tracks = 7;
    EXPECT_EQ(deriveTrackColours(base, s, own), base.trackColors);

    // Softening lowers lightness by 0.04 and keeps 0.55 of the chroma. The result is opaque
    // although the base colours have an alpha of 200.
    s.tracks = 1;
    const QList<QColor> soft = deriveTrackColours(base, s, own);
    ASSERT_EQ(soft.size(), 12);
    const Oklch a = toOklch(base.trackColors[3]), b = toOklch(soft[3]);
    EXPECT_NEAR(b.l, a.l - 0.04, 0.01);
    EXPECT_NEAR(b.c, a.c * 0.55, 0.01);
    EXPECT_EQ(soft[3].alpha(), 255);

    s.tracks = 2;
    const QList<QColor> matched = deriveTrackColours(base, s, own);
    ASSERT_EQ(matched.size(), 12);
    // The hues fan out from the accent's 100 to alternate sides in steps of 9.375: first 100
    // itself, then +9.375, -9.375, +18.75 and -18.75.
    const double hues[] = {100, 109.375, 90.625, 118.75, 81.25};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(toOklch(matched[i]).h, hues[i], 1.0) << i;
        EXPECT_EQ(matched[i].alpha(), 255);
    }
    // The number of matched colours follows the base, 12 above; with no base colours to count, 16
    // are made.
    base.trackColors.clear();
    EXPECT_EQ(deriveTrackColours(base, s, own).size(), 16);
    EXPECT_EQ(derivePalette(base, s, own).trackColors.size(), 16);
}

TEST(ThemeDerivation, inferredSeedsReproduceTheTarget)
{
    ThemePalette base;
    fillDefaultPalette(base);
    // A palette compared with itself must give neutral seeds, with factors of 1 and offsets of 0;
    // otherwise opening an unchanged theme would already alter it.
    const Seeds self = inferSeeds(base, base);
    EXPECT_FALSE(self.light);
    EXPECT_NEAR(self.brightness, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(self.accentStrength, 1.0);
    EXPECT_DOUBLE_EQ(self.accentLight, 0.0);
    EXPECT_DOUBLE_EQ(self.contrast, 1.0);
    EXPECT_EQ(self.tracks, 0);
    EXPECT_NEAR(self.accentHue, toOklch(base[PaletteRole::accent]).h, 1e-9);

    Seeds wanted;
    wanted.tint = 40;
    wanted.tintStrength = 0.03;
    wanted.brightness = 0.05;
    wanted.accentHue = 140;
    wanted.accentStrength = 1.2;
    wanted.accentLight = 0.05;
    // Derives a palette from known seeds and infers them again. The derived colours are rounded to
    // 8 bits, so the seeds come back close but not exact, and the hue of a weak tint suffers most.
    const Seeds back = inferSeeds(base, derivePalette(base, wanted, {}));
    EXPECT_NEAR(back.tint, 40, 4.0); // a faint 8-bit tint
    EXPECT_NEAR(back.tintStrength, 0.03, 0.004);
    EXPECT_NEAR(back.brightness, 0.05, 0.01);
    EXPECT_NEAR(back.accentHue, 140, 2.0);
    EXPECT_NEAR(back.accentStrength, 1.2, 0.1);
    EXPECT_NEAR(back.accentLight, 0.05, 0.01);

    // A base without any real colour. The target differs in its workspace background and track
    // colours alone: the bright background must be enough to set light, the unchanged accent
    // leaves strength at 1 and lightness at 0, and track colours unlike the base's count as the
    // user's own, choice 3.
    ThemePalette grey = greyPalette();
    grey[PaletteRole::accent] = QColor(90, 90, 90);
    grey.trackColors = {QColor(1, 1, 1)};
    ThemePalette target = grey;
    target[PaletteRole::workspaceBg] = QColor(240, 240, 240);
    target.trackColors = {QColor(2, 2, 2)};
    const Seeds g = inferSeeds(grey, target);
    EXPECT_TRUE(g.light);
    EXPECT_NEAR(g.tintStrength, 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(g.accentStrength, 1.0);
    EXPECT_DOUBLE_EQ(g.accentLight, 0.0);
    EXPECT_EQ(g.tracks, 3);
}

TEST(ThemeDerivation, seedsWrittenToAThemeFileReadBackTheSame)
{
    Seeds s;
    s.light = true;
    s.tint = 12.5;
    s.tintStrength = 0.021;
    s.brightness = -0.05;
    s.contrast = 1.2;
    s.accentHue = 301;
    s.accentStrength = 0.8;
    s.accentLight = 0.1;
    s.tracks = 2;
    // The seeds go through the text of a whole file, nested as editor and then seeds, so numbers
    // are tested as they are written and parsed, not as they sit in memory.
    const QJsonObject file {{QStringLiteral("editor"), QJsonObject {{QStringLiteral("seeds"), seedsToJson(s)}}}};
    const QByteArray bytes = QJsonDocument(file).toJson();
    Seeds back;
    ASSERT_TRUE(seedsFromJson(
        QJsonDocument::fromJson(bytes).object().value("editor").toObject().value("seeds").toObject(), back));
    // Comparing the JSON covers the written fields together. Since a field missing from both sides
    // would go unnoticed there, tracks is also compared by value.
    EXPECT_EQ(seedsToJson(back), seedsToJson(s));
    EXPECT_EQ(back.tracks, 2);
}

TEST(ThemeRoleTable, holdsEveryRoleOnceWithWordsAndAGroup)
{
    const auto& table = themeeditor::colourRoleTable();
    QSet<QString> seen;
    for (const themeeditor::ColourRoleRow& row : table) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_FALSE(seen.contains(key)) << row.key;
        seen.insert(key);
        // The key must also lead back to a role, so a misspelt key in the table fails here.
        EXPECT_NE(themeeditor::roleByKey(key), nullptr) << row.key;
        EXPECT_GE(row.group, 0);
        EXPECT_LT(row.group, 12);
        const qsizetype words = QString::fromUtf8(row.label).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        EXPECT_GE(words, 1) << row.key;
        EXPECT_LE(words, 4) << row.key;
        EXPECT_GT(qstrlen(row.description), 0u) << row.key;
    }
    // No key occurred twice and each one named a role, so an equal count means that no role is
    // left out.
    EXPECT_EQ(seen.size(), kPaletteRoleCount);
    // A few rows are pinned by position, so moving them or changing their words is noticed.
    EXPECT_STREQ(table[2].key, "panelBgAlt");
    EXPECT_STREQ(table[1].label, "Panels");
    EXPECT_STREQ(table[1].description, "Sidebars, editors, this window");

    // A key is split before its capitals and all but the first word is written small. A key that
    // starts with a capital is returned unchanged, as the third line shows.
    EXPECT_EQ(themeeditor::wordsFromKey("trackHeaderBg"), QStringLiteral("Track header bg"));
    EXPECT_EQ(themeeditor::wordsFromKey("accentCyan"), QStringLiteral("Accent cyan"));
    EXPECT_EQ(themeeditor::wordsFromKey("ABCname"), QStringLiteral("ABCname"));
    // The lookup is case-sensitive: a capital P finds nothing.
    EXPECT_EQ(themeeditor::roleByKey(QStringLiteral("PanelBg")), nullptr);
    EXPECT_EQ(themeeditor::roleByKey(QStringLiteral("panelBg"))->role, PaletteRole::panelBg);
}

namespace {

// A palette in which every pair of the readability table passes.
ThemePalette readable()
{
    // Black text on white everywhere, a ratio of 21, so a test that spoils one role knows the
    // source of the warning.
    ThemePalette p;
    for (QColor& c : p.colors)
        c = QColor(255, 255, 255);
    for (PaletteRole r : {PaletteRole::textStandard, PaletteRole::textSecondary, PaletteRole::textMuted,
                          PaletteRole::textOnAccent, PaletteRole::buttonActiveText})
        p[r] = QColor(0, 0, 0);
    return p;
}

// The grey whose contrast ratio on white is closest to the ratio.
QColor greyAtRatio(double ratio)
{
    // Tries all 256 greys. White has luminance 1, so the contrast ratio is (1 + 0.05) / (y +
    // 0.05). Whole grey levels seldom hit a ratio exactly, so the result is the nearest one and
    // should not be used right at a limit.
    QColor best;
    double gap = 1e9;
    for (int v = 0; v < 256; ++v) {
        const double y = themecheck::relativeLuminance(QColor(v, v, v));
        const double r = 1.05 / (y + 0.05);
        if (std::abs(r - ratio) < gap) {
            gap = std::abs(r - ratio);
            best = QColor(v, v, v);
        }
    }
    return best;
}

// An empty string stands for no warning, because contrastWarnings returns null when the pairs
// pass.
QString messageOf(const ThemePalette& p)
{
    const themecheck::ContrastPair* pair = themecheck::contrastWarnings(p);
    return pair ? pair->message : QString();
}

} // namespace

TEST(ThemeReadability, measuresTheTablePairsInOrder)
{
    ThemePalette p = readable();
    EXPECT_NEAR((1.0 + 0.05) / (themecheck::relativeLuminance(QColor(0, 0, 0)) + 0.05), 21.0, 1e-9);
    EXPECT_EQ(themecheck::contrastWarnings(p), nullptr);

    // The ratio 3.2 lies between two limits: enough for muted text, too little for secondary text.
    // The same grey therefore passes in one role and warns in the other.
    const QColor at32 = greyAtRatio(3.2);
    ThemePalette muted = readable();
    muted[PaletteRole::textMuted] = at32;
    EXPECT_EQ(themecheck::contrastWarnings(muted), nullptr);
    ThemePalette second = readable();
    second[PaletteRole::textSecondary] = at32;
    EXPECT_EQ(messageOf(second), QStringLiteral("Second text is hard to read on panels"));

    // Two roles fail at once, and the one earlier in the table is reported.
    ThemePalette both = readable();
    both[PaletteRole::textStandard] = QColor(250, 250, 250);
    both[PaletteRole::textMuted] = QColor(250, 250, 250);
    EXPECT_EQ(messageOf(both), QStringLiteral("Main text is hard to read on panels"));
    const themecheck::ContrastPair* pair = themecheck::contrastWarnings(both);
    ASSERT_NE(pair, nullptr);
    EXPECT_STREQ(pair->textKey, "textStandard");
    EXPECT_EQ(pair, themecheck::contrastWarnings(both)); // the table row itself

    // The panel is black under light texts, so its pairs pass. Main text and background are both
    // 250, a ratio of 1, which makes theirs the warning, even with the track header colour unset.
    ThemePalette unset = readable();
    unset[PaletteRole::trackHeaderBg] = QColor();
    unset[PaletteRole::workspaceBg] = QColor(250, 250, 250);
    unset[PaletteRole::textStandard] = QColor(250, 250, 250);
    unset[PaletteRole::panelBg] = QColor(0, 0, 0);
    unset[PaletteRole::textSecondary] = QColor(255, 255, 255);
    unset[PaletteRole::textMuted] = QColor(255, 255, 255);
    EXPECT_EQ(messageOf(unset), QStringLiteral("Main text is hard to read on the background"));

    // Alpha plays no part in the measure: black at alpha 10 is nearly invisible on screen, yet it
    // counts as full black and gives no warning.
    ThemePalette clear = readable();
    clear[PaletteRole::textStandard] = QColor(0, 0, 0, 10);
    EXPECT_EQ(themecheck::contrastWarnings(clear), nullptr);
    EXPECT_DOUBLE_EQ(themecheck::relativeLuminance(QColor(10, 200, 30, 0)),
                     themecheck::relativeLuminance(QColor(10, 200, 30)));
}
