// The style-sheet template language: pass order, conditions, skin blocks,
// shape tokens, glyphs, skin parts and colour roles.
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeTemplate.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// Expands against the current palette and hooks, so whatever a test wants to see has to be set
// before the call.
QString expand(const char* templ)
{
    return expandThemeTemplate(QString::fromUtf8(templ));
}

// Writes straight into the live palette, so the next expand sees the choice without a theme being
// applied. It stays until another setLook or a new theme replaces it.
void setLook(int option, int choice)
{
    currentPalette().look[option] = static_cast<std::uint8_t>(choice);
}

// Positions in ThemePalette::look of the options that templates call controls.style and
// popups.style. Both constants have to move if the order of the options changes.
constexpr int kControlsStyle = 10;
constexpr int kPopupsStyle = 11;

// Nothing clears this list, so the exact comparison in the hook test needs its three glyphs to be
// the first ones recorded.
QStringList g_glyphCalls;
// The returned path leaves the colour out, so the colour handed to the hook shows in g_glyphCalls
// and not in the expanded text.
QString glyphFile(const QString& name, const QColor& colour)
{
    g_glyphCalls.append(name + QLatin1Char(' ') + colour.name());
    return QStringLiteral("/g/") + name + QStringLiteral(".svg");
}
// True for one slot, so a single template can hold a block that is kept and one that is dropped.
bool onlyActionSlot(const QString& slot)
{
    return slot == QLatin1String("control.action");
}
// Puts spec into the result unchanged, which shows how the template trimmed it.
QString partDeclarations(const QString& spec)
{
    return QStringLiteral("border-image: url(/p/") + spec + QStringLiteral(");");
}

} // namespace

TEST(ThemeTemplate, colourRolesAreOpaqueLowerCaseHexAndUnknownTextStays)
{
    currentPalette()[PaletteRole::panelBg] = QColor(30, 31, 36);
    // Alpha 10 is lost on the way: the role pass writes #abcdef.
    currentPalette()[PaletteRole::hoverBg] = QColor(0xAB, 0xCD, 0xEF, 10);
    EXPECT_EQ(expand("a ${panelBg} ${hoverBg}${panelBg}"), QStringLiteral("a #1e1f24 #abcdef#1e1f24"));
    // Four cases stay as written: an unknown name, a shape token without a fallback, a name in the
    // wrong case and a placeholder that never closes.
    EXPECT_EQ(expand("${notARole} ${radius.control} ${Accent} ${panelBg"),
              QStringLiteral("${notARole} ${radius.control} ${Accent} ${panelBg"));
    // The inner placeholder is replaced and the result is not read again, so the outer braces
    // stay.
    EXPECT_EQ(expand("${${panelBg}}"), QStringLiteral("${#1e1f24}"));
    EXPECT_EQ(expand("no placeholders { }"), QStringLiteral("no placeholders { }"));
}

TEST(ThemeTemplate, shapeTokensTakeTheirFallbackExactlyAsWritten)
{
    EXPECT_EQ(expand("${radius.control|5px}"), QStringLiteral("5px"));
    currentPalette().shape[0] = 6.0f;
    EXPECT_EQ(expand("${radius.control|5px}"), QStringLiteral("6px"));
    currentPalette().shape[0] = 4.5f;
    // 4.5 rounds up to 5, and the fallback 9px plays no part once the shape is set.
    EXPECT_EQ(expand("${radius.control|9px}"), QStringLiteral("5px"));
    // Blanks in the fallback are kept, while those around the token name, two lines on, are
    // trimmed.
    EXPECT_EQ(expand("[${radius.chip| 3px}]"), QStringLiteral("[ 3px]"));
    currentPalette().shape[4] = 2.0f;
    EXPECT_EQ(expand("${ radius.chip |3px}"), QStringLiteral("2px"));
    // The bar form takes precedence: accent is a colour role, yet the fallback comes out and not
    // the role's colour.
    EXPECT_EQ(expand("${accent|#ffffff}"), QStringLiteral("#ffffff"));
    EXPECT_EQ(expand("${glyph a|b}"), QStringLiteral("b"));
    EXPECT_EQ(expand("${radius.popup|}x"), QStringLiteral("x"));
}

TEST(ThemeTemplate, conditionsChooseABranchAndDoNotNest)
{
    // Puts the look back to its defaults, so controls.style is not kit at the first check.
    theme::applyBuiltInTheme(1);
    const QString bright = currentPalette()[PaletteRole::textBright].name();
    const QString accent = currentPalette()[PaletteRole::accent].name();
    const char* choice = "${if controls.style=kit}${textBright}${else}${accent}${end}";
    EXPECT_EQ(expand(choice), accent);
    setLook(kControlsStyle, 1);
    EXPECT_EQ(expand(choice), bright);
    EXPECT_EQ(expand("${if controls.style = kit}K${end}"), QStringLiteral("K"));
    // Each of these counts as false rather than as an error: no equals sign, no option name, an
    // unknown option and a value in the wrong case.
    for (const char* falseTest : { "${if controls.style}K${end}", "${if =kit}K${end}", "${if no.option=kit}K${end}",
                                   "${if controls.style=Kit}K${end}" })
        EXPECT_EQ(expand(falseTest), QString()) << falseTest;

    // The first ${end} closes the condition, so the later ${else} belongs to nothing and stays as
    // text.
    EXPECT_EQ(expand("${if controls.style=kit}x${end}y${else}z"), QStringLiteral("xy${else}z"));
    setLook(kControlsStyle, 0);
    EXPECT_EQ(expand("${if controls.style=kit}x${end}y${else}z"), QStringLiteral("y${else}z"));
    setLook(kControlsStyle, 1);
    setLook(kPopupsStyle, 1);
    // The outer condition pairs with the first ${end}. Its body is x, the inner opening and y; z
    // and the second ${end} then follow as plain text, although popups.style is kit here.
    EXPECT_EQ(expand("${if controls.style=kit}x${if popups.style=kit}y${end}z${end}"),
              QStringLiteral("x${if popups.style=kit}yz${end}"));
    EXPECT_EQ(expand("a${if controls.style=kit}b c"), QStringLiteral("a${if controls.style=kit}b c"));
    EXPECT_EQ(expand("1${if controls.style=kit}a${end}2${if popups.style=classic}b${else}c${end}3"),
              QStringLiteral("1a2c3"));
}

// Needs all three hooks to be null, which is why the hook test below resets them at its end.
TEST(ThemeTemplate, withoutHooksGlyphsAndSkinPartsAreEmptyAndSkinBlocksDropped)
{
    EXPECT_EQ(expand("url(\"${glyph ui.chevronDown iconInk}\")"), QStringLiteral("url(\"\")"));
    EXPECT_EQ(expand("a${skinpart control.action state=rest}b"), QStringLiteral("ab"));
    EXPECT_EQ(expand("a${skin control.action}X { ${panelBg} }${skinend}b"), QStringLiteral("ab"));
    // Without ${skinend} there is no block to drop, so the text stays whole.
    EXPECT_EQ(expand("a${skin control.action}X"), QStringLiteral("a${skin control.action}X"));
}

TEST(ThemeTemplate, hooksAnswerGlyphsSkinBlocksAndSkinParts)
{
    glyphHook = &glyphFile;
    skinBlockHook = &onlyActionSlot;
    skinPartHook = &partDeclarations;
    theme::applyBuiltInTheme(1);
    const ThemePalette& p = currentPalette();
    // The bars stand outside the braces and are plain text. With no role, or an unknown one, the
    // glyph's colour is textSecondary.
    EXPECT_EQ(expand("${glyph ui.chevronDown iconInk}|${glyph ui.x}|${glyph ui.y noSuchRole}"),
              QStringLiteral("/g/ui.chevronDown.svg|/g/ui.x.svg|/g/ui.y.svg"));
    EXPECT_EQ(g_glyphCalls, (QStringList { QStringLiteral("ui.chevronDown ") + p[PaletteRole::iconInk].name(),
                                           QStringLiteral("ui.x ") + p[PaletteRole::textSecondary].name(),
                                           QStringLiteral("ui.y ") + p[PaletteRole::textSecondary].name() }));
    // The kept block loses its markers and has its skin part expanded inside it; the blank after
    // rest is trimmed before the hook sees the spec.
    EXPECT_EQ(expand("${skin control.action}A { ${skinpart control.action state=rest } }${skinend}"
                     "${skin  control.toggle }B${skinend}"),
              QStringLiteral("A { border-image: url(/p/control.action state=rest); }"));
    // A hook's text is seen only by the passes after it: here the role pass.
    skinPartHook = [](const QString&) { return QStringLiteral("${accent}${if controls.style=kit}"); };
    EXPECT_EQ(expand("${skinpart x}"), p[PaletteRole::accent].name() + QStringLiteral("${if controls.style=kit}"));
    glyphHook = nullptr;
    skinBlockHook = nullptr;
    skinPartHook = nullptr;
}

TEST(ThemeTemplate, applyRemembersTheTemplateAndClearsTheStaleMark)
{
    // A null widget has to be accepted; all that is asked is that the call returns.
    applyThemeTemplate(nullptr, QStringLiteral("x"));
    QWidget w;
    w.setProperty("morvellanThemeStale", true);
    applyThemeTemplate(&w, QStringLiteral("QWidget { color: ${accent}; }"));
    EXPECT_STREQ(themeTemplateProperty(), "morvellanThemeTemplate");
    // The property keeps the template with its placeholders, so it can be expanded again under
    // another theme, which the finished style sheet could not.
    EXPECT_EQ(w.property("morvellanThemeTemplate").toString(), QStringLiteral("QWidget { color: ${accent}; }"));
    // An invalid variant means that the dynamic property is gone, not merely set to false.
    EXPECT_FALSE(w.property("morvellanThemeStale").isValid());
    EXPECT_EQ(w.styleSheet(), QStringLiteral("QWidget { color: ") + currentPalette()[PaletteRole::accent].name()
                                  + QStringLiteral("; }"));
}
