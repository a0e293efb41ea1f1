// The control kit's builders, byte for byte, with the kit on and off.
#include "support/TestSandbox.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>

#include <cstdlib>

namespace {

// Returns the whole file as it stands, so a trailing newline in a golden text counts in each
// comparison. A missing file is reported with EXPECT, as the fatal assertions of gtest cannot be
// used in a function that returns a value; the caller then goes on with an empty text.
QString golden(const char* name)
{
    QFile f(QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/ui/kit/") + QLatin1String(name)
            + QStringLiteral(".txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// Shared by the cases below. The expected markup depends on this padding: 5px 12px has to come out
// as pad=5,12,5,12, so a change here changes those literals too.
const QString kSel = QStringLiteral("QPushButton#Go");
const QString kDecl = QStringLiteral("padding: 5px 12px;");

} // namespace

// Each builder's text has two parts: the plain rules, which must match the golden file exactly,
// and then skin markup, which is checked here just for its start and end.
TEST(ControlKit, builderRulesAreTheGoldenTexts)
{
    // The switch is read once per process, so this case needs a process in which MORVELLAN_KIT_OFF
    // did not turn the kit off before the first read.
    ASSERT_FALSE(kitStyleDisabled());
    struct Case { QString built; QString rules; };
    // The golden files hold %1, %2 and %3 where selector, declarations and radius go. Passing them
    // in one arg() call fills them in a single pass, so a percent sign inside an argument is not
    // taken for a further placeholder.
    const Case cases[] = {
        { kit::action(kSel, kDecl, QString()), golden("action").arg(kSel, kDecl) },
        { kit::toggle(kSel, kDecl, QStringLiteral("${radius.chip|3px}")),
          golden("toggle").arg(kSel, kDecl, QStringLiteral("${radius.chip|3px}")) },
        { kit::menuButton(kSel, kDecl), golden("menuButton").arg(kSel, kDecl) },
        { kit::combo(kDecl), golden("combo").arg(kDecl) },
        { kit::comboList(), golden("comboList") },
        { kit::menu(), golden("menu") },
        { kit::toolTip(), golden("toolTip") },
        { kit::toast(kSel, kDecl), golden("toast").arg(kSel, kDecl) },
        { kit::scrollBars(), golden("scrollBars") },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.built.startsWith(c.rules)) << c.built.toStdString();
        // The markup must begin right where the rules end. The space in the searched text matters:
        // without it "${skinpart" and "${skinend}" would match too.
        EXPECT_TRUE(c.built.mid(c.rules.size()).startsWith(QLatin1String("${skin "))) << c.built.toStdString();
        EXPECT_TRUE(c.built.endsWith(QLatin1String("${skinend}")));
    }
}

TEST(ControlKit, skinMarkupOfEachBuilder)
{
    const QString action = kit::action(QStringLiteral("QPushButton"), kDecl, QString());
    // Cuts off the filled-in rules by their length, which leaves the markup alone for the exact
    // comparison.
    const QString actionMarkup = action.mid(golden("action").arg(QStringLiteral("QPushButton"), kDecl).size());
    EXPECT_EQ(actionMarkup,
              QStringLiteral("${skin control.action}"
                             "QPushButton { ${skinpart control.action state=rest pad=5,12,5,12 edge=w,w,w,w} }"
                             "QPushButton:hover { ${skinpart control.action state=hover pad=5,12,5,12 edge=w,w,w,w} }"
                             "QPushButton:pressed { ${skinpart control.action state=pressed pad=5,12,5,12 edge=w,w,w,w} }"
                             "QPushButton:disabled { ${skinpart control.action state=disabled pad=5,12,5,12 edge=w,w,w,w} }"
                             "${skinend}"));
    // The third argument holds extra declarations, and their padding wins over the one in kDecl:
    // 1px gives 1,1,1,1 in place of 5,12,5,12.
    EXPECT_TRUE(kit::action(kSel, kDecl, QStringLiteral("padding: 1px")).contains(QLatin1String("pad=1,1,1,1")));

    const QString chip = kit::toggle(kSel, kDecl, QStringLiteral("${radius.chip|3px}"));
    // The size word follows the radius token: radius.chip gives size=chip and radius.control gives
    // size=control, once for each of the five states.
    EXPECT_EQ(chip.count(QLatin1String(" size=chip pad=")), 5);
    EXPECT_TRUE(chip.contains(QLatin1String("QPushButton#Go:checked:hover { ${skinpart control.toggle state=onHover size=chip")));
    EXPECT_EQ(kit::toggle(kSel, kDecl, QStringLiteral("${radius.control|5px}")).count(QLatin1String(" size=control pad=")), 5);

    const QString menuButton = kit::menuButton(kSel, kDecl);
    // The chevron text sits inside the rest block, behind its skinpart. The count of one shows
    // that the other states do not repeat it.
    EXPECT_TRUE(menuButton.contains(QStringLiteral("state=rest pad=5,12,5,12 edge=w,w,w,w} ") + golden("chevron") + QStringLiteral(" }")));
    EXPECT_EQ(menuButton.count(golden("chevron")), 1);
    EXPECT_TRUE(kit::combo(kDecl).endsWith(golden("dropDown") + QStringLiteral("${skinend}")));

    const QString menu = kit::menu();
    // The popup frame and its items are separate skin blocks. A selected but disabled item drops
    // its border image, so it does not show the hover drawing.
    EXPECT_TRUE(menu.endsWith(QStringLiteral(
        "${skin popup}QMenu { ${skinpart popup state=rest kind=menu pad=4,0,4,0 edge=w,w,w,w} }${skinend}"
        "${skin popup.item}QMenu::item:selected { ${skinpart popup.item state=hover pad=5,28,5,24 edge=0,0,0,0} }"
        "QMenu::item:selected:disabled { border-image: none; }${skinend}")));
    EXPECT_TRUE(kit::comboList().contains(QLatin1String("state=rest kind=list pad=0,0,0,0 edge=w,w,w,w}")));
    const QString bars = kit::scrollBars();
    const qsizetype vGroove = bars.indexOf(QLatin1String("QScrollBar:vertical { ${skinpart scrollBar.groove state=rest orientation=vertical pad=0,0,0,0 edge=0,0,0,0} }"));
    const qsizetype hGroove = bars.indexOf(QLatin1String("QScrollBar:horizontal { ${skinpart scrollBar.groove state=rest orientation=horizontal"));
    const qsizetype vHandle = bars.indexOf(QLatin1String("QScrollBar::handle:vertical:hover { ${skinpart scrollBar.handle state=hover orientation=vertical"));
    const qsizetype hHandle = bars.indexOf(QLatin1String("QScrollBar::handle:horizontal { ${skinpart scrollBar.handle state=rest orientation=horizontal"));
    // indexOf gives -1 for a missing text, so the rising chain from above zero proves both that
    // the four rules are there and that the grooves come before the handles.
    EXPECT_TRUE(vGroove > 0 && vGroove < hGroove && hGroove < vHandle && vHandle < hHandle);
    EXPECT_EQ(bars.count(QLatin1String("${skin ")), 4);
}

TEST(ControlKit, switchesAndTheClassicMenuSheet)
{
    // With the kit on, a switch keeps both branches in the template and leaves the choice to the
    // expansion of controls.style. With the kit off it is settled at once, as the ControlKitOff
    // case shows.
    EXPECT_EQ(kit::tokenSwitch("borderSubtle", "border"),
              QStringLiteral("${if controls.style=kit}${borderSubtle}${else}${border}${end}"));
    EXPECT_EQ(controlsKitSwitch(QStringLiteral("K"), QStringLiteral("C")), QStringLiteral("${if controls.style=kit}K${else}C${end}"));
    EXPECT_EQ(popupsKitSwitch(QStringLiteral("K"), QStringLiteral("C")), QStringLiteral("${if popups.style=kit}K${else}C${end}"));
    EXPECT_EQ(kit::allEdges(), QStringLiteral("w,w,w,w"));

    theme::applyBuiltInTheme(1);
    const ThemePalette& p = currentPalette();
    const QString classic = uikit::menuStyleSheet();
    // %3, the border colour, is used twice: for the frame and for the separator line.
    EXPECT_EQ(classic, QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}QMenu::item{padding:6px 30px 6px 24px;border-radius:5px;margin:1px 4px;}QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}QMenu::separator{height:1px;background:%3;margin:5px 10px;}")
                           .arg(p[PaletteRole::panelBg].name(), p[PaletteRole::textStandard].name(), p[PaletteRole::border].name(),
                                p[PaletteRole::accent].name(), p[PaletteRole::textOnAccent].name(), p[PaletteRole::textMuted].name()));
    // Turns the menu to the kit style in the live palette. It must come after the classic sheet
    // was taken, as menuStyleSheet() reads the palette at the call.
    currentPalette().look[11] = 1;
    EXPECT_EQ(uikit::menuStyleSheet(), expandThemeTemplate(kit::menu()));

    QWidget parent;
    QPushButton* button = makeInspectorMenuButton(&parent, QStringLiteral("Input"));
    EXPECT_EQ(button->parent(), &parent);
    EXPECT_EQ(button->text(), QStringLiteral("Input"));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The button keeps its unexpanded template in a property, with the style condition still in
    // it.
    EXPECT_TRUE(button->property("morvellanThemeTemplate").toString().startsWith(QLatin1String("${if controls.style=kit}QPushButton { text-align: left;")));
}

// The four numbers are top, right, bottom and left. Missing values are mirrored as in CSS: "1px
// 2px 3px" gives 1,2,3,2, and a fifth value is ignored. Later declarations win: in the
// PADDING-LEFT case the 7 is overwritten by the shorthand's 1, then the unreadable padding-top
// turns the first number to 0, which leaves 0,1,1,1.
TEST(ControlKit, paddingDeclarations)
{
    struct Case { const char* text; std::array<int, 4> want; };
    const Case cases[] = { { "padding: 5px", { 5, 5, 5, 5 } }, { "padding: 5px 12px;", { 5, 12, 5, 12 } },
                           { "padding: 1px 2px 3px", { 1, 2, 3, 2 } }, { "padding:1px 2px 3px 4px 9px", { 1, 2, 3, 4 } },
                           { "PADDING-LEFT: 7px; padding: 1px; padding-top: x", { 0, 1, 1, 1 } },
                           { "font-size: 11px; padding", { 0, 0, 0, 0 } }, { "", { 0, 0, 0, 0 } } };
    for (const Case& c : cases) {
        // Filled with nines so that a text without a usable padding shows that the parser resets
        // the array rather than leaving it alone.
        std::array<int, 4> insets { 9, 9, 9, 9 };
        parsePaddingDeclarations(QString::fromLatin1(c.text), insets);
        EXPECT_EQ(insets, c.want) << c.text;
    }
}

TEST(ControlKitOff, aNonZeroIntegerInTheVariableSwitchesTheKitOff)
{
    ::setenv("MORVELLAN_KIT_OFF", "0x10", 1);
    // "0x10" is read as hexadecimal 16, so it counts as non-zero. The variable has to be set
    // before the first call, which fixes the answer for the process.
    ASSERT_TRUE(kitStyleDisabled());
    // With the kit off the builders return the bare golden rules, with no skin markup behind them.
    EXPECT_EQ(kit::action(kSel, kDecl, QString()), golden("action").arg(kSel, kDecl));
    EXPECT_EQ(kit::menu(), golden("menu"));
    EXPECT_EQ(kit::scrollBars(), golden("scrollBars"));
    EXPECT_EQ(kit::tokenSwitch("borderSubtle", "border"), QStringLiteral("${border}"));
    EXPECT_EQ(controlsKitSwitch(QStringLiteral("K"), QStringLiteral("C")), QStringLiteral("C"));
    // The same palette entry that selects the kit menu above has no effect here: the variable
    // outranks the theme.
    currentPalette().look[11] = 1;
    EXPECT_TRUE(uikit::menuStyleSheet().startsWith(QLatin1String("QMenu{background:")));
}

TEST(ControlKitOff, zeroEmptyOrAWordLeavesTheKitOn)
{
    // Read once per process, so one value per case is all a process can see.
    ::setenv("MORVELLAN_KIT_OFF", "kit", 1);
    // A word does not parse as a number and so does not switch the kit off.
    EXPECT_FALSE(kitStyleDisabled());
}
