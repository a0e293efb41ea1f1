// The palette record, the colour-role tables, the derived rules, the colour
// mixers and the five built-in themes.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// One row of expected colours: a role name and its hex text in every built-in theme. A row's place
// in kBuiltInTable is the role's palette index, so rows may not be reordered or left out;
// eachThemeSetsTheSixtyEightColoursOfTheTable walks the table and the palette with the same i.
struct BuiltInRow
{
    // Compared as text with paletteRoleTable()[i].name, so a row that has slipped out of place
    // fails by name and not just by colour.
    const char* role;
    // Indexed by kind, so colours[1] is Varazuv Odid. A row with fewer strings than
    // kBuiltInThemeCount still compiles and leaves null pointers at its end.
    const char* colours[kBuiltInThemeCount]; // by kind
};

// Positions 0 to 67, columns in kind order: Prototype, Varazuv Odid,
// Morvellan Light, Graphite, Onyx.
const BuiltInRow kBuiltInTable[] = {
    { "workspaceBg", { "#0D1117", "#0D141A", "#F4F5F7", "#1D1D1D", "#000000" } },
    { "panelBg", { "#0F151D", "#11161A", "#FBFBFD", "#232323", "#0A0A0A" } },
    { "panelBgAlt", { "#101A26", "#12181B", "#EEF0F3", "#272727", "#0E0E0E" } },
    { "trackHeaderBg", { "#0F141B", "#171D20", "#E9ECF0", "#252525", "#0C0C0C" } },
    { "trackHeaderTop", { "#161B22", "#181E21", "#FFFFFF", "#2C2C2C", "#131313" } },
    { "trackHeaderBottom", { "#161B22", "#12181B", "#ECEEF2", "#242424", "#0A0A0A" } },
    { "surfaceRaised", { "#161B22", "#1B2024", "#FFFFFF", "#2E2E2E", "#161616" } },
    { "border", { "#252525", "#1F2528", "#D5DAE0", "#373737", "#1F1F1F" } },
    { "borderSubtle", { "#24303A", "#191F23", "#E3E7EC", "#2B2B2B", "#161616" } },
    { "borderActive", { "#00F2FF", "#40B2E9", "#1E88C7", "#2F86E0", "#FFFFFF" } },
    { "accent", { "#00F2FF", "#40B2E9", "#1E88C7", "#2F86E0", "#E0E0E0" } },
    { "accentDim", { "#1F2E3F", "#2C7AA6", "#1565A0", "#245C8F", "#6E6E6E" } },
    { "accentBright", { "#3DB5FF", "#6FC8F2", "#2BA0E0", "#54A2EF", "#FFFFFF" } },
    { "accentCyan", { "#00F2FF", "#00F2FF", "#0095C7", "#2F9FE0", "#FFFFFF" } },
    { "textStandard", { "#E6EDF3", "#C2CDD6", "#1F2733", "#BCBCBB", "#E4E4E7" } },
    { "textSecondary", { "#C8D8E8", "#94A2AD", "#46505E", "#8E8E8D", "#A1A1A6" } },
    { "textMuted", { "#8BADC7", "#6A767F", "#7A8593", "#6A6A6A", "#6B6B70" } },
    { "textActive", { "#EAF7FF", "#EAF4FB", "#0B1118", "#ECECEB", "#FFFFFF" } },
    { "textBright", { "#E6EDF3", "#F5F6F8", "#10161E", "#EFEFEE", "#FFFFFF" } },
    { "textOnAccent", { "#0C1B2B", "#06121A", "#FFFFFF", "#08161F", "#0A0A0A" } },
    { "gridBar", { "#2A3544", "#2A3544", "#C9D0D8", "#3A3A3A", "#2B2B2B" } },
    { "gridBeat", { "#18212B", "#1E2730", "#E4E8ED", "#262626", "#171717" } },
    { "gridTrackSep", { "#252525", "#1A2024", "#D9DEE4", "#2A2A2A", "#1A1A1A" } },
    { "trackLane", { "#0D1117", "#11161A", "#F4F5F7", "#1F1F1F", "#050505" } },
    { "rulerTick", { "#4A5F75", "#3A4A55", "#8A95A2", "#5A5A5A", "#6A6A6A" } },
    { "rulerBeatTick", { "#243142", "#1E262C", "#C2C9D1", "#2E2E2E", "#242424" } },
    { "headerStripe", { "#8090A0", "#33414B", "#A9B4BF", "#4A4A4A", "#3A3A3A" } },
    { "clipFill", { "#3DB5FF", "#40B2E9", "#2BA0E0", "#2F86E0", "#C8C8C8" } },
    { "clipWave", { "#0C1B2B", "#0A1820", "#0E3550", "#0B1925", "#1A1A1A" } },
    { "waveTop", { "#0C1B2B", "#00F2FF", "#1E88C7", "#54A2EF", "#FFFFFF" } },
    { "waveBottom", { "#0C1B2B", "#46B1F4", "#6FC8F2", "#2F86E0", "#9A9A9A" } },
    { "patternFill", { "#221838", "#1E1A2E", "#ECE6FA", "#241F30", "#141414" } },
    { "patternBorder", { "#A878FF", "#6E5BA8", "#8B6FD0", "#6A57A4", "#4A4A4A" } },
    { "patternNote", { "#C8A8FF", "#9A8BD0", "#6E4FB0", "#9A8BD0", "#C4C4C4" } },
    { "patternText", { "#F0E8FF", "#D8D0EC", "#2A2050", "#D8D0EC", "#EDEDED" } },
    { "playhead", { "#00F2FF", "#4FC3F0", "#0A84FF", "#2E8AEA", "#FFFFFF" } },
    { "ledActive", { "#33D95A", "#3FBF6A", "#2B9E54", "#46C46A", "#3DDC84" } },
    { "ledGold", { "#FFD166", "#E0A93B", "#C7901F", "#E8A33D", "#FBBF24" } },
    { "meterLow", { "#33D95A", "#33C062", "#2BB35C", "#43C063", "#3DDC84" } },
    { "meterMid", { "#F2D43D", "#E0B23B", "#D7A12A", "#E8C23D", "#FBBF24" } },
    { "meterHigh", { "#FFC300", "#E0563B", "#D9533A", "#E8563B", "#FF5A52" } },
    { "buttonBg", { "#161B22", "#171D20", "#FFFFFF", "#2A2A2A", "#121212" } },
    { "buttonHover", { "#21262D", "#222A2F", "#EAEEF3", "#373737", "#222222" } },
    { "buttonPressed", { "#1F2E3F", "#0E1318", "#DDE3EA", "#1D1D1D", "#080808" } },
    { "buttonBorder", { "#252525", "#1F2528", "#CBD2D9", "#373737", "#232323" } },
    { "buttonActiveBg", { "#1F2E3F", "#15323F", "#E1F0FA", "#1B3A56", "#383838" } },
    { "buttonActiveText", { "#00F2FF", "#40B2E9", "#1E88C7", "#2F86E0", "#FFFFFF" } },
    { "sliderGroove", { "#131A23", "#0E1318", "#DCE1E7", "#181818", "#0D0D0D" } },
    { "sliderHandle", { "#2C3A4A", "#2A343A", "#B6BEC8", "#3C3C3C", "#D8D8D8" } },
    { "sliderFill", { "#3DB5FF", "#40B2E9", "#1E88C7", "#2F86E0", "#E0E0E0" } },
    { "knobBody", { "#1C2430", "#1B2024", "#E9ECF0", "#2A2A2A", "#151515" } },
    { "knobIndicator", { "#00F2FF", "#40B2E9", "#1E88C7", "#2F86E0", "#FFFFFF" } },
    { "selectionBg", { "#2A3F5F", "#16323F", "#D4E9F8", "#233444", "#262626" } },
    { "hoverBg", { "#1A2332", "#1A2125", "#EDF1F5", "#2A2A2A", "#1A1A1A" } },
    { "danger", { "#FF6B7E", "#E0566E", "#D24B5E", "#E85C6E", "#FF5A52" } },
    { "warning", { "#FFC300", "#E0A93B", "#C7901F", "#E8A33D", "#FBBF24" } },
    { "dangerBg", { "#5A1E26", "#3A1A20", "#F7D9DE", "#3A1E22", "#3A1114" } },
    { "warningBg", { "#5A4A18", "#33301A", "#F6ECCB", "#332C18", "#33260A" } },
    { "scrollHandle", { "#2C3A4A", "#2A343A", "#BCC4CD", "#3C3C3C", "#2A2A2A" } },
    { "scrollTrough", { "#0F151D", "#11161A", "#EDEFF2", "#232323", "#0A0A0A" } },
    { "scrollOutline", { "#384454", "#384454", "#C4CCD4", "#444444", "#2E2E2E" } },
    { "scrollGradTop", { "#00F2FF", "#91FFFF", "#6FC8F2", "#54A2EF", "#FFFFFF" } },
    { "scrollGradBottom", { "#3DB5FF", "#3BACEE", "#1E88C7", "#2F86E0", "#8A8A8A" } },
    { "statusPillBg", { "#35485C", "#46505E", "#46505E", "#4E4E4E", "#262626" } },
    { "statusPillText", { "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF" } },
    { "navCardRest", { "#151B24", "#171C21", "#EDEFF3", "#2A2A2A", "#101010" } },
    { "navCardGradA", { "#5F5BFF", "#5F5BFF", "#5F5BFF", "#5F5BFF", "#5F5BFF" } },
    { "navCardGradB", { "#00FF66", "#00FF66", "#00FF66", "#00FF66", "#00FF66" } },};

// Takes the palette as const and returns a copy, so a caller may go on to change the colour
// without touching the palette.
QColor role(const ThemePalette& p, PaletteRole r)
{
    return p[r];
}

} // namespace

// Reads the process-wide palette before anything in the body applies a theme, so it depends on
// that palette still being in its start state.
TEST(ThemePalette, theFirstCurrentPaletteIsVarazuvOdidWithEveryOtherFieldAtItsDefault)
{
    const ThemePalette& p = currentPalette();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    // A separate copy built from kind 1, so the loop compares two objects: the palette the program
    // starts with and the one kind 1 yields.
    const ThemePalette fresh = builtInPalette(1);
    for (int i = 0; i < kPaletteRoleCount; ++i)
        EXPECT_EQ(p.colors[i].rgba(), fresh.colors[i].rgba()) << paletteRoleTable()[i].name;
    // An option nobody has set holds choice 0; there is no separate mark for unset, unlike shape
    // and dark, which use -1.
    for (auto choice : p.look)
        EXPECT_EQ(choice, 0);
    // -1 means that the theme gives no value, and a template's ${name|fallback} then uses its
    // fallback.
    for (float s : p.shape)
        EXPECT_EQ(s, -1.0f);
    // EXPECT_EQ asks for the very same float, not a near one. The loop runs to kClipToneCount, so
    // this list of 18 must grow with that constant.
    const float tones[] = { 0.47f, 0.63f, 0.16f, -0.12f, 0.135f, 0.91f, 0.045f, 0.96f, 0.02f,
                            -0.05f, 0.07f, 0.34f, 0.03f, 0.6f, 0.06f, 0.66f, 0.12f, 0.02f };
    for (int i = 0; i < kClipToneCount; ++i)
        EXPECT_EQ(p.clipTone[i], tones[i]) << i;
    EXPECT_TRUE(p.trackColors.isEmpty());
    // -1 leaves light or dark to the workspace colour, while 0 forces light and 1 forces dark.
    EXPECT_EQ(p.dark, -1);
    EXPECT_TRUE(p.typeUi.isEmpty() && p.typeNumeric.isEmpty() && p.fontDir.isEmpty() && p.wallpaperImage.isEmpty());
    EXPECT_FLOAT_EQ(p.wallpaperStrength, 0.42f);
    EXPECT_FLOAT_EQ(p.wallpaperBlur, 0.6f);
    EXPECT_EQ(p.wallpaperTile, 0);
}

// Invalid is the mark for unset: fillDerivedRoles fills the colours that are not valid, so a new
// palette must not start out with black or any other real colour.
TEST(ThemePalette, aConstructedPaletteHasNoValidColour)
{
    const ThemePalette p;
    for (const QColor& c : p.colors)
        EXPECT_FALSE(c.isValid());
}

// Ties together three things that must agree: the enumerator's value, the position in
// paletteRoleTable() and the index into colors. A role inserted in the middle shifts all later
// ones and breaks the fixed positions checked below.
TEST(ThemePalette, theRoleTableListsTheHundredAndOneRolesInPaletteOrder)
{
    const auto& table = paletteRoleTable();
    ASSERT_EQ(table.size(), 101u);
    // A set drops repeats, so a size of 101 after the loop proves that no two roles share a name.
    // A shared name could not lead paletteRoleIndex back to both positions.
    QSet<QString> names;
    for (int i = 0; i < kPaletteRoleCount; ++i) {
        // p.colors[i] and p[role] can be mixed freely only while each enumerator equals its index.
        EXPECT_EQ(static_cast<int>(table[i].role), i);
        names.insert(QString::fromLatin1(table[i].name));
        EXPECT_EQ(paletteRoleIndex(QString::fromLatin1(table[i].name)), i);
    }
    EXPECT_EQ(names.size(), 101);
    // Fixed points at the edges: 64 is the last role before the derived ones, 65 the first derived
    // role and 100 the last of all.
    EXPECT_STREQ(table[64].name, "statusPillText");
    EXPECT_STREQ(table[65].name, "navCardRest");
    EXPECT_STREQ(table[100].name, "rollOctaveLine");
    EXPECT_EQ(paletteRoleIndex(u"Accent"), -1); // exact case

    // The derived roles are the tail of the palette: 101 roles less the first 65 leaves 36, and
    // entry i is role 65 + i, so entry 0 is navCardRest and entry 35 is rollOctaveLine.
    const auto& derived = derivedRoleTable();
    ASSERT_EQ(derived.size(), 36u);
    // Rules are gathered by address, cast to void* so that QSet can hash them. With 26 distinct
    // among 36 entries, 10 entries reuse a rule that another role already has.
    QSet<void*> rules;
    for (std::size_t i = 0; i < derived.size(); ++i) {
        EXPECT_EQ(static_cast<int>(derived[i].role), 65 + int(i));
        EXPECT_STREQ(derived[i].name, table[65 + i].name);
        rules.insert(reinterpret_cast<void*>(derived[i].rule));
    }
    EXPECT_EQ(rules.size(), 26); // several roles share one rule
}

// Runs in two halves for each kind: the first 68 colours against the literal table, then the whole
// palette against a fresh run of fillDerivedRoles. A colour above position 67 that strays from its
// rule fails the second half.
TEST(BuiltInThemes, eachThemeSetsTheSixtyEightColoursOfTheTable)
{
    // Has to stop the test on failure, since the loop below indexes 68 rows without looking at the
    // table's size again.
    ASSERT_EQ(std::size(kBuiltInTable), 68u);
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        const ThemePalette p = builtInPalette(kind);
        for (int i = 0; i < 68; ++i) {
            EXPECT_STREQ(paletteRoleTable()[i].name, kBuiltInTable[i].role);
            // Six hex digits give an opaque colour: #0D141A becomes 13, 20, 26 with alpha 255.
            // rgba() carries alpha as well, so a translucent colour in the palette would not
            // match.
            const QColor want = QColor::fromString(QLatin1String(kBuiltInTable[i].colours[kind]));
            EXPECT_EQ(p.colors[i].rgba(), want.rgba()) << builtInThemeName(kind).toStdString() << " "
                                                       << kBuiltInTable[i].role;
        }
        // The rest follows the derived rules; every colour is set.
        ThemePalette derivedOnly = p;
        // Starts at 68 and not at 65, where the derived roles begin: the three navCard colours
        // have rules, but the themes set them outright. Graphite's navCardRest is #2A2A2A in the
        // table, while the rule, panelBg #232323 with lighter(135), would give #2F2F2F.
        for (int i = 68; i < kPaletteRoleCount; ++i)
            derivedOnly.colors[i] = QColor();
        // Fills just the colours cleared above, because valid ones are left alone; the first 68
        // stay in place as sources for the rules.
        fillDerivedRoles(derivedOnly);
        for (int i = 0; i < kPaletteRoleCount; ++i) {
            EXPECT_TRUE(p.colors[i].isValid());
            EXPECT_EQ(p.colors[i].rgba(), derivedOnly.colors[i].rgba()) << i;
        }
    }
}

// An unknown kind, below zero or past the last, is answered as kind 1 by both builtInThemeName and
// applyBuiltInTheme.
TEST(BuiltInThemes, namesIdsAndUnknownKinds)
{
    const char* names[] = { "Prototype", "Varazuv Odid", "Morvellan Light", "Graphite", "Onyx" };
    // An id cannot be worked out from the shown name: kind 1 is builtin:StealthDark although it is
    // called Varazuv Odid, and kind 2 drops the space.
    const char* ids[] = { "builtin:Prototype", "builtin:StealthDark", "builtin:MorvellanLight", "builtin:Graphite",
                          "builtin:Onyx" };
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        EXPECT_EQ(builtInThemeName(kind), QLatin1String(names[kind]));
        EXPECT_EQ(builtInThemeSettingsId(kind), QLatin1String(ids[kind]));
    }
    // -1 and 5 sit just outside the range 0 to 4.
    for (int kind : { -1, 5, 9, 1000 })
        EXPECT_EQ(builtInThemeName(kind), QStringLiteral("Varazuv Odid"));

    theme::applyBuiltInTheme(1);
    // A copy is needed, since currentPalette() returns a reference to one lasting object; a
    // reference would compare that object with itself after the next call.
    const ThemePalette one = currentPalette();
    theme::applyBuiltInTheme(9);
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    for (int i = 0; i < kPaletteRoleCount; ++i)
        EXPECT_EQ(currentPalette().colors[i].rgba(), one.colors[i].rgba());
}

// The workspace colours agree with the expected answers: kind 2 has #F4F5F7, while the other four
// run from #000000 to #1D1D1D.
TEST(BuiltInThemes, onlyMorvellanLightIsLightAndOnyxKeepsItsOwnAccent)
{
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        EXPECT_EQ(isLightTheme(), kind == 2) << kind;
        const ThemePalette& p = currentPalette();
        // Both sides are booleans. Kinds 0 to 3 use one colour for accent and borderActive, such
        // as #2F86E0 in Graphite; Onyx has #E0E0E0 against #FFFFFF, so the left side must be false
        // for kind 4.
        EXPECT_EQ(p[PaletteRole::accent] == p[PaletteRole::borderActive], kind != 4) << kind;
    }
}

// A built-in theme replaces the look, shape, wallpaper, track colours and dark flag along with the
// colours; a field left out of that would carry over from the custom theme.
TEST(BuiltInThemes, applyingABuiltInThemeDropsTheLookAndWallpaperOfTheOneBefore)
{
    ThemePalette custom = builtInPalette(3);
    custom.look[13] = 1;
    custom.shape[0] = 4.0f;
    custom.wallpaperImage = QStringLiteral("/x.png");
    custom.trackColors = { Qt::red };
    // Forces light. Were it kept, Onyx with its black workspace would be reported as a light
    // theme.
    custom.dark = 0;
    theme::setCurrentTheme(custom, QStringLiteral("Mine"));
    theme::applyBuiltInTheme(4);
    const ThemePalette& p = currentPalette();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Onyx"));
    EXPECT_EQ(p.look[13], 0);
    EXPECT_EQ(p.shape[0], -1.0f);
    EXPECT_TRUE(p.wallpaperImage.isEmpty());
    EXPECT_TRUE(p.trackColors.isEmpty());
    EXPECT_EQ(p.dark, -1);
}

// Checks derived values against their source colours first, and then that a colour which is
// already valid stays as it is.
TEST(DerivedRoles, rulesFollowTheirThemeAndNeverOverwriteASetColour)
{
    const ThemePalette odid = builtInPalette(1);
    const ThemePalette light = builtInPalette(2);
    // The numbers are the danger colours of the two themes, #E0566E and #D24B5E, so muteFill moves
    // with the theme.
    EXPECT_EQ(role(odid, PaletteRole::muteFill), QColor(0xE0, 0x56, 0x6E));
    EXPECT_EQ(role(light, PaletteRole::muteFill), QColor(0xD2, 0x4B, 0x5E));
    EXPECT_EQ(role(odid, PaletteRole::soloInk), role(odid, PaletteRole::ledGold));
    EXPECT_EQ(role(odid, PaletteRole::iconOnInk), role(odid, PaletteRole::buttonActiveText));
    EXPECT_EQ(role(odid, PaletteRole::trackMeterWell).rgba(), qRgba(0, 0, 0, 55));
    EXPECT_EQ(role(odid, PaletteRole::rollKeyLine).rgba(),
              qRgba(0x1E, 0x27, 0x30, 45)); // gridBeat with alpha 45
    // The three channels are those of Odid's gridBar, #2A3544; alpha 130 makes this line stronger
    // than rollKeyLine with its 45.
    EXPECT_EQ(role(odid, PaletteRole::rollOctaveLine).rgba(), qRgba(0x2A, 0x35, 0x44, 130));
    // 45 percent of the way from buttonBg #171D20 to danger #E0566E: red goes from 23 to about
    // 113, as 23 + 0.45 * 201 is 113.45.
    EXPECT_EQ(role(odid, PaletteRole::armRest),
              mixColorsWithAlpha(role(odid, PaletteRole::buttonBg), role(odid, PaletteRole::danger), 0.45));
    // The same kind of mix, 18 percent of the way to accent #40B2E9: red goes from 23 to about 30.
    EXPECT_EQ(role(odid, PaletteRole::capOnPlate),
              mixColorsWithAlpha(role(odid, PaletteRole::buttonBg), role(odid, PaletteRole::accent), 0.18));
    // lighter(118) scales the HSV value by 1.18, so the largest channel of #1B2024 goes from 36 to
    // 42. It keeps the alpha it is given, so opacity is a separate step.
    QColor title = role(odid, PaletteRole::surfaceRaised).lighter(118);
    title.setAlpha(255);
    EXPECT_EQ(role(odid, PaletteRole::titleBarBg).rgba(), title.rgba());

    ThemePalette p = odid;
    // Every role with a rule is cleared first, because fillDerivedRoles skips valid colours and
    // the old values would hide a rule that did not run.
    for (int i = 65; i < kPaletteRoleCount; ++i)
        p.colors[i] = QColor();
    // Plays the part of a colour that a theme has chosen itself. It must survive the fill, while
    // muteBg is still invalid and takes dangerBg.
    p[PaletteRole::muteFill] = QColor(1, 2, 3);
    fillDerivedRoles(p);
    EXPECT_EQ(p[PaletteRole::muteFill], QColor(1, 2, 3));
    EXPECT_EQ(p[PaletteRole::muteBg], p[PaletteRole::dangerBg]);
}

// The panel's own brightness decides, not the workspace's: the workspace stays #0D141A in all four
// cases, and two of them still darken.
TEST(DerivedRoles, navCardRestDarkensALightPanelAndLightensADarkOne)
{
    struct Case { QColor panel; bool darker; };
    // The greys 128 and 129 pin the boundary, since a grey's brightness equals its channel: 129
    // counts as light and is darkened to about 122, 128 counts as dark and is lightened to about
    // 173.
    const Case cases[] = { { QColor(0xFB, 0xFB, 0xFD), true }, { QColor(0x11, 0x16, 0x1A), false },
                           { QColor(129, 129, 129), true }, { QColor(128, 128, 128), false } };
    for (const Case& c : cases) {
        ThemePalette p = builtInPalette(1);
        p[PaletteRole::panelBg] = c.panel;
        // The built-in theme sets this colour, so it has to be made invalid again or the rule
        // would be skipped.
        p[PaletteRole::navCardRest] = QColor();
        fillDerivedRoles(p);
        EXPECT_EQ(p[PaletteRole::navCardRest].rgba(), (c.darker ? c.panel.darker(106) : c.panel.lighter(135)).rgba())
            << c.panel.name().toStdString();
    }
}

// blendColor takes the factor as it comes, bounds each channel and returns an opaque colour;
// mixColors and mixColorsWithAlpha hold the factor within 0 to 1 and mix alpha too.
TEST(ColourMixers, blendExtrapolatesWhileTheMixersClamp)
{
    const QColor a(100, 50, 0, 10);
    const QColor b(150, 150, 200, 210);
    EXPECT_EQ(blendColor(a, b, 0.5).rgba(), qRgba(125, 100, 100, 255));
    // Red is 100 + 1.5 * 50 = 175 and green 50 + 1.5 * 100 = 200; blue would reach 300 and stops
    // at 255.
    EXPECT_EQ(blendColor(a, b, 1.5).rgba(), qRgba(175, 200, 255, 255)); // blue bounded to the channel
    // Before the fraction is cut red is 116.65, green 83.3 and blue 66.6; rounding would give 117
    // and 67 instead.
    EXPECT_EQ(blendColor(a, b, 0.333).rgba(), qRgba(116, 83, 66, 255)); // truncated
    EXPECT_EQ(mixColors(a, b, 1.5).rgba(), b.rgba());
    EXPECT_EQ(mixColors(a, b, -1).rgba(), a.rgba());
    // QColor's == compares the stored 16-bit channels and the colour spec, so it asks for more
    // than the rgba() comparison above, which sees eight bits a channel.
    EXPECT_EQ(mixColorsWithAlpha(a, b, 1.5), b);
    EXPECT_EQ(mixColorsWithAlpha(a, b, -1), a);
    // Alpha is mixed like the other channels: halfway between 10 and 210 is 110.
    EXPECT_EQ(mixColorsWithAlpha(a, b, 0.5).rgba(), qRgba(125, 100, 100, 110));
    EXPECT_EQ(mixColors(a, b, 0.5).alpha(), 110);
}

TEST(ThemePalette, lightOrDarkByTheFlagOrByTheLumaOfTheWorkspace)
{
    struct Case { int dark; QColor workspace; bool light; };
    // The first two rows set the flag against the colour: black is still light with 0, and white
    // is still dark with 1. In the other two, -1 hands the choice to the workspace.
    const Case cases[] = {
        { 0, Qt::black, true }, { 1, Qt::white, false },
        { -1, QColor(0xF4, 0xF5, 0xF7), true }, { -1, QColor(0x0D, 0x14, 0x1A), false },
    };
    for (const Case& c : cases) {
        ThemePalette p = builtInPalette(1);
        p.dark = c.dark;
        p[PaletteRole::workspaceBg] = c.workspace;
        // isLightTheme() takes no argument and reads the current theme, so the edited copy has to
        // be made current first.
        theme::setCurrentTheme(p, QStringLiteral("x"));
        EXPECT_EQ(isLightTheme(), c.light) << c.dark;
    }
}

// setCurrentTheme writes into the existing palette object instead of swapping in another. Code
// that keeps a reference depends on this: the address stays and the colours change under it.
TEST(ThemePalette, aReferenceTakenBeforeAThemeChangeShowsTheNewColours)
{
    ThemePalette& before = currentPalette();
    theme::setCurrentTheme(builtInPalette(2), QStringLiteral("Morvellan Light"));
    EXPECT_EQ(before[PaletteRole::workspaceBg], QColor(0xF4, 0xF5, 0xF7));
    EXPECT_EQ(&before, &currentPalette());
}

TEST(ThemePalette, qtPaletteTakesTheTabledRoles)
{
    // Graphite's window, Dark and button colours are three different greys, #232323, #272727 and
    // #2A2A2A, so a mix-up among them shows.
    theme::applyBuiltInTheme(3);
    const ThemePalette& p = currentPalette();
    const QPalette q = theme::qtPalette();
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Window), p[PaletteRole::panelBg]);
    EXPECT_EQ(q.color(QPalette::Inactive, QPalette::Button), p[PaletteRole::buttonBg]);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Highlight), p[PaletteRole::accent]);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::LinkVisited), p[PaletteRole::accentDim]);
    // The Dark role goes by its assigned palette role, not by its Qt name: panelBgAlt is a little
    // lighter here than the window.
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Dark), p[PaletteRole::panelBgAlt]);
    // Text depends on the colour group: textMuted #6A6A6A when disabled, textStandard #BCBCBB when
    // active.
    EXPECT_EQ(q.color(QPalette::Disabled, QPalette::Text), p[PaletteRole::textMuted]);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Text), p[PaletteRole::textStandard]);
}
