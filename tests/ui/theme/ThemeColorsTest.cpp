// The colours object of a theme: plain colours, "@" references and the
// completion of the derived roles.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeColors.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Feeds small JSON texts to the colour reader and compares the resulting palette with the built-in
// one it started from. The text is parsed by object(), read() lays it over a built-in palette, and
// the reader sets plain colours, resolves "@" references in passes and then fills the derived
// roles by rule. A role whose value cannot be used falls back to the base or to its rule, and that
// choice is what many of the cases are about. The last two tests call the text entry point and the
// derivation step directly.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The base defaults to built-in theme 1, the same one the tests load separately for their expected
// values.
ThemePalette read(const char* json, int base = 1)
{
    return readThemeColors(builtInPalette(base), object(json));
}

} // namespace

// The forms are a bare reference, one with an opacity, one mixed over a second role, and one with
// a lightness shift.
TEST(ThemeColors, theFourReferenceFormsOfTheThemeFileHelp)
{
    const ThemePalette base = builtInPalette(1);
    // None of the roles referred to is named in the text, so accent and panelBg come from the base
    // palette.
    const ThemePalette p = read(R"({"accentDim":"@accent", "hoverBg":"@accent 40%",
                                    "selectionBg":"@accent 18% over @panelBg", "panelBgAlt":"@panelBg +6"})");
    EXPECT_EQ(p[PaletteRole::accentDim], base[PaletteRole::accent]);

    const QColor faded = p[PaletteRole::hoverBg];
    // 40% of 255 is 102. The percentage sets the alpha and leaves red, green and blue alone.
    EXPECT_EQ(faded.alpha(), 102);
    EXPECT_EQ(faded.rgb(), base[PaletteRole::accent].rgb());

    const QColor a = base[PaletteRole::accent];
    const QColor b = base[PaletteRole::panelBg];
    const QColor over = p[PaletteRole::selectionBg];
    // "over" mixes right away instead of leaving a transparent colour: 18% of the way from panelBg
    // to accent, with the alpha of panelBg.
    EXPECT_NEAR(over.redF(), b.redF() + (a.redF() - b.redF()) * 0.18, 3e-3);
    EXPECT_NEAR(over.blueF(), b.blueF() + (a.blueF() - b.blueF()) * 0.18, 3e-3);
    EXPECT_EQ(over.alpha(), b.alpha());

    // "+6" adds 0.06 to the HSL lightness. The tolerance absorbs the rounding to eight bits per
    // channel.
    EXPECT_NEAR(p[PaletteRole::panelBgAlt].lightnessF(), b.lightnessF() + 0.06, 5e-3);
    EXPECT_NEAR(p[PaletteRole::panelBgAlt].hslHueF(), b.hslHueF(), 0.01);
}

TEST(ThemeColors, aLightnessShiftIsClampedAndCombinesWithAPercentage)
{
    ThemePalette base = builtInPalette(1);
    // A panel lightness of 0.97 is chosen so that +6 would reach 1.03 and has to be cut to 1.
    base[PaletteRole::panelBg] = QColor::fromHslF(0.5f, 0.2f, 0.97f);
    const ThemePalette p = readThemeColors(base, object(R"({"panelBgAlt":"@panelBg +6",
        "border":"@panelBg -100", "hoverBg":"@panelBg 50% -6"})"));
    EXPECT_FLOAT_EQ(p[PaletteRole::panelBgAlt].lightnessF(), 1.0f);
    EXPECT_FLOAT_EQ(p[PaletteRole::border].lightnessF(), 0.0f);
    // 50% of 255 is 127.5, which rounds up to 128. The shift in the same reference still applies:
    // 0.97 less 0.06 is 0.91.
    EXPECT_EQ(p[PaletteRole::hoverBg].alpha(), 128);
    EXPECT_NEAR(p[PaletteRole::hoverBg].lightnessF(), 0.91, 1e-2);
}

TEST(ThemeColors, refusedReferencesAndUnreadableColoursLeaveTheRoleAsItWas)
{
    const ThemePalette base = builtInPalette(1);
    // A reference is taken whole or not at all. "over" needs a percentage before it and a role
    // after it, percentages end at 100, shifts at 100 either way, one shift is allowed, and
    // leftover words spoil the rest.
    const char* refused[] = { "@accent over @panelBg", "@accent 150%", "@accent 40% +6 x", "@", "@accent +6 +6",
                              "@accent x", "@accent -101", "@accent 40% over", "not a colour", "#12345" };
    for (const char* value : refused) {
        QJsonObject o;
        o.insert(QStringLiteral("hoverBg"), QString::fromLatin1(value));
        // One value per object, so a refused entry cannot be hidden by another one.
        const ThemePalette p = readThemeColors(base, o);
        EXPECT_EQ(p[PaletteRole::hoverBg].rgba(), base[PaletteRole::hoverBg].rgba()) << value;
    }
    // Only string members count; names are exact.
    const ThemePalette p = read(R"({"accent": 12, "Accent":"#ff0000", "border":"#80ff0000", "panelBg":"red"})");
    EXPECT_EQ(p[PaletteRole::accent], base[PaletteRole::accent]);
    // Eight hex digits put the alpha first, so 0x80 is the alpha of 128 and the colour is red.
    EXPECT_EQ(p[PaletteRole::border].rgba(), qRgba(255, 0, 0, 128));
    EXPECT_EQ(p[PaletteRole::panelBg], QColor(Qt::red));
}

// A reference waits until its target is settled, so the position of the target in the text makes
// no difference. The third text needs two links: accent to accentBright to danger.
TEST(ThemeColors, referencesResolveWhateverTheOrderAndCyclesKeepTheBase)
{
    const ThemePalette base = builtInPalette(1);
    for (const char* json : { R"({"accent":"@accentBright","accentBright":"#ff0000"})",
                              R"({"accentBright":"#ff0000","accent":"@accentBright"})",
                              R"({"accentBright":"@danger","accent":"@accentBright","danger":"#ff0000"})" }) {
        const ThemePalette p = read(json);
        EXPECT_EQ(p[PaletteRole::accent], QColor(Qt::red)) << json;
    }
    // Two roles waiting for each other, a role waiting for itself and an unknown target can never
    // settle. The passes must end anyway, with the base colour in place.
    const ThemePalette cycle = read(R"({"accent":"@accentBright","accentBright":"@accent","border":"@border",
                                        "danger":"@noSuchRole","warning":"@accent 50% over @nothing"})");
    for (PaletteRole r : { PaletteRole::accent, PaletteRole::accentBright, PaletteRole::border, PaletteRole::danger,
                           PaletteRole::warning })
        EXPECT_EQ(cycle[r], base[r]) << static_cast<int>(r);
}

TEST(ThemeColors, aChainNeedingMoreThanSixteenPassesStopsAndKeepsTheBase)
{
    // Role i refers to role i + 1: one link resolves per pass.
    auto chain = [](int links) {
        QJsonObject o;
        for (int i = 0; i < links; ++i)
            o.insert(QLatin1String(paletteRoleTable()[i].name),
                     QStringLiteral("@") + QLatin1String(paletteRoleTable()[i + 1].name));
        // The far end of the chain holds the plain colour, so the value travels back from role
        // "links" to role 0.
        o.insert(QLatin1String(paletteRoleTable()[links].name), QStringLiteral("#123456"));
        return readThemeColors(builtInPalette(1), o);
    };
    const ThemePalette sixteen = chain(16);
    EXPECT_EQ(sixteen.colors[0], QColor(0x12, 0x34, 0x56));
    // With 17 links the sixteen passes bring the colour as far as role 1. Role 0 would need one
    // more and keeps its base colour.
    const ThemePalette seventeen = chain(17);
    EXPECT_EQ(seventeen.colors[1], QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(seventeen.colors[0], builtInPalette(1).colors[0]);
}

// After the named roles are read, roles that the text leaves out are recomputed from their
// primaries, so a theme that changes danger alone gets matching mute and arm colours.
TEST(ThemeColors, derivedRolesFollowTheNewPrimariesUnlessNamed)
{
    const ThemePalette base = builtInPalette(1);
    const ThemePalette p = read(R"({"danger":"#ff0000"})");
    for (PaletteRole r : { PaletteRole::muteFill, PaletteRole::muteInk, PaletteRole::armFill, PaletteRole::armInk })
        EXPECT_EQ(p[r], QColor(Qt::red));
    // The rest colour is a mix that goes 45% of the way from buttonBg to the new danger colour.
    EXPECT_EQ(p[PaletteRole::armRest], mixColorsWithAlpha(base[PaletteRole::buttonBg], QColor(Qt::red), 0.45));

    // Being named is enough to switch the rule off, even when the value is unreadable: muteFill
    // keeps the base colour while muteInk, which is not named, turns red.
    const ThemePalette unreadable = read(R"({"danger":"#ff0000","muteFill":"nonsense"})");
    EXPECT_EQ(unreadable[PaletteRole::muteFill], QColor(0xE0, 0x56, 0x6E));
    EXPECT_EQ(unreadable[PaletteRole::muteInk], QColor(Qt::red));

    // A derived role named by a reference follows it; one left pending takes its rule.
    const ThemePalette referenced = read(R"({"danger":"#ff0000","muteFill":"@accent","muteBg":"@muteBg"})");
    EXPECT_EQ(referenced[PaletteRole::muteFill], base[PaletteRole::accent]);
    // The rule for muteBg takes dangerBg, which this text does not touch, so the base value is
    // expected and not red.
    EXPECT_EQ(referenced[PaletteRole::muteBg], base[PaletteRole::dangerBg]);

    // An empty object still recomputes navCardRest from panelBg.
    const ThemePalette empty = read("{}");
    EXPECT_NE(base[PaletteRole::navCardRest], empty[PaletteRole::navCardRest]);
    EXPECT_EQ(empty[PaletteRole::navCardRest].rgba(), base[PaletteRole::panelBg].lighter(135).rgba());
}

TEST(ThemeColors, theSettingsTextThatIsNoObjectLeavesTheBase)
{
    ThemePalette base = builtInPalette(2);
    base.look[3] = 2;
    // Text that is no object must skip the derivation as well, not act like "{}". As the test
    // above shows, an empty object can already change navCardRest.
    for (const char* text : { "", "[1,2]", "{\"accent\":", "null" }) {
        const ThemePalette p = themeColorsFromJsonText(base, QString::fromLatin1(text));
        for (int i = 0; i < kPaletteRoleCount; ++i)
            EXPECT_EQ(p.colors[i].rgba(), base.colors[i].rgba()) << text;
        EXPECT_EQ(p.look[3], 2);
    }
    const ThemePalette p = themeColorsFromJsonText(base, QStringLiteral("{\"accent\":\"#010203\"}"));
    EXPECT_EQ(p[PaletteRole::accent], QColor(1, 2, 3));
    EXPECT_EQ(p.look[3], 2); // only colours change
}

// Calls the derivation step alone with its three filters: roles already resolved, roles named in
// the object, and marked roles whose name should not hold them back.
TEST(ThemeColors, deriveMissingRolesSkipsResolvedAndNamedRolesUnlessMarked)
{
    const int muteFill = static_cast<int>(PaletteRole::muteFill);
    const QColor kept(0x12, 0x34, 0x56);
    struct Case {
        bool resolved, named, marked;
        QColor want;
    };
    // Resolved outranks the rest, so the last row keeps its colour although it is marked. Marking
    // matters for a named role that did not resolve: it goes back to its rule, as a pending
    // reference does.
    const Case cases[] = {
        { false, false, false, QColor(Qt::red) },
        { false, true, false, kept },
        { false, true, true, QColor(Qt::red) },
        { true, false, false, kept },
        { true, true, true, kept },
    };
    for (const Case& c : cases) {
        ThemePalette p = builtInPalette(1);
        // Set directly on the palette, since the step reads its primaries from there and not from
        // the object.
        p[PaletteRole::danger] = Qt::red;
        p[PaletteRole::muteFill] = kept;
        p[PaletteRole::muteInk] = kept;
        const QSet<int> resolved = c.resolved ? QSet<int> { muteFill } : QSet<int>();
        const QJsonObject colors = c.named ? object(R"({"muteFill":"#123456"})") : QJsonObject();
        const QSet<int> marked = c.marked ? QSet<int> { muteFill } : QSet<int>();
        deriveMissingRoles(p, resolved, colors, marked);
        EXPECT_EQ(p[PaletteRole::muteFill], c.want) << c.resolved << c.named << c.marked;
        EXPECT_EQ(p[PaletteRole::muteInk], QColor(Qt::red)) << "an unnamed role follows its rule";
    }
}
