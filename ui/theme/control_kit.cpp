/*
 * Builds style-sheet templates as plain strings. A builder fills its selector and declarations
 * into a block of base rules, then appends the markup that expandSkinMarkup() writes from a list
 * of selector suffixes and states. That markup restates the padding as numbers, read out of the
 * declarations by parsePaddingDeclarations(). The ${...} tokens stay unresolved until the template
 * is expanded or applied, as menuStyleSheet() and makeInspectorMenuButton() do at the end. The
 * kit-off flag is shared by them all: with it set the skin markup is empty and the switch
 * functions return their plain side.
 */
#include "ui/theme/control_kit.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QPushButton>

namespace {

// Index into ThemePalette::look of the entry menuStyleSheet() tests. It is a bare position, so it
// has to move with the layout of that array.
constexpr int kLookPopupsStyle = 11;

// Counterpart of kit::allEdges() for parts whose rules draw no border: menu items, scroll bar
// grooves and handles.
const QString kNoEdges = QStringLiteral("0,0,0,0");

// The order matters twice. These suffixes have equal specificity in a Qt style sheet, so the later
// rule wins: a button held down matches both :hover and :pressed and must end up pressed. The bare
// selector comes first because expandSkinMarkup() gives firstStateDeclarations to the first entry.
std::vector<SkinState> standardStates()
{
    return { { QString(), QStringLiteral("rest") },
             { QStringLiteral(":hover"), QStringLiteral("hover") },
             { QStringLiteral(":pressed"), QStringLiteral("pressed") },
             { QStringLiteral(":disabled"), QStringLiteral("disabled") } };
}

// Reads "6px" or "6" as 6. Text that is no whole number gives 0, so "1.5px", "1em" and an
// unexpanded ${...} token all count as no inset. Negative numbers pass through.
int insetValue(QString value)
{
    value = value.trimmed();
    if (value.endsWith(QLatin1String("px")))
        value.chop(2);
    return value.toInt();
}

// Extra declarations for a skinned menu button. The chevron moves from the background image set by
// menuButton() to the image property, which Qt paints above background and border, so a skin
// picture cannot cover it. Clearing background-image prevents a second chevron.
const QString kChevron = QStringLiteral("background-image: none; image: url(\"${glyph ui.chevronDown iconInk}\"); "
                                        "image-position: right center;");

} // namespace

bool kitStyleDisabled()
{
    // A static local is set on the first call and then fixed, so templates built at different
    // times agree even if the environment changes while the program runs.
    static const bool disabled = [] {
        bool ok = false;
        // Text that is not an integer, such as "yes", or a number too large for qlonglong leaves
        // ok false, and the kit stays on. A negative number switches it off like any other
        // non-zero value.
        const qlonglong v = qEnvironmentVariable("MORVELLAN_KIT_OFF").trimmed().toLongLong(&ok, 0);
        return ok && v != 0;
    }();
    return disabled;
}

// Works through the declarations from left to right, so a later one overrides an earlier one as in
// CSS: "padding: 4px; padding-left: 10px" gives 4,4,4,10, while the reverse order gives 4,4,4,4.
void parsePaddingDeclarations(const QString& declarations, std::array<int, 4>& insets)
{
    // Clears whatever the caller passed in, so sides that are not mentioned end as 0 and not as
    // leftovers.
    insets = { 0, 0, 0, 0 };
    for (const QString& part : declarations.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // Skips pieces that are no declaration, such as the blank after a last semicolon.
        if (colon < 0)
            continue;
        const QString name = part.left(colon).trimmed().toLower();
        const QString value = part.mid(colon + 1).trimmed();
        if (name == QLatin1String("padding")) {
            // CSS shorthand: one value for all sides, two for top/bottom and right/left, three for
            // top, right/left and bottom, four clockwise from the top. "4px 8px" becomes 4,8,4,8.
            // Values past the fourth are ignored, and an empty value leaves the insets as they
            // were.
            const QStringList v = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (v.size() == 1)
                insets.fill(insetValue(v[0]));
            else if (v.size() == 2)
                insets = { insetValue(v[0]), insetValue(v[1]), insetValue(v[0]), insetValue(v[1]) };
            else if (v.size() == 3)
                insets = { insetValue(v[0]), insetValue(v[1]), insetValue(v[2]), insetValue(v[1]) };
            else if (v.size() >= 4)
                insets = { insetValue(v[0]), insetValue(v[1]), insetValue(v[2]), insetValue(v[3]) };
        } else if (name == QLatin1String("padding-top")) {
            insets[0] = insetValue(value);
        } else if (name == QLatin1String("padding-right")) {
            insets[1] = insetValue(value);
        } else if (name == QLatin1String("padding-bottom")) {
            insets[2] = insetValue(value);
        } else if (name == QLatin1String("padding-left")) {
            insets[3] = insetValue(value);
        }
    }
}

// Puts both sheets into one template and leaves the choice to its expansion, so a look option
// changed later takes effect when the template is expanded again, without rebuilding the string.
QString controlsKitSwitch(const QString& kitSheet, const QString& plainSheet)
{
    if (kitStyleDisabled())
        return plainSheet;
    return QStringLiteral("${if controls.style=kit}") + kitSheet + QStringLiteral("${else}") + plainSheet
        + QStringLiteral("${end}");
}

// Same form as controlsKitSwitch() but tied to its own option, so menus and other pop-ups can wear
// the kit while buttons do not.
QString popupsKitSwitch(const QString& kitSheet, const QString& plainSheet)
{
    if (kitStyleDisabled())
        return plainSheet;
    return QStringLiteral("${if popups.style=kit}") + kitSheet + QStringLiteral("${else}") + plainSheet
        + QStringLiteral("${end}");
}

// Writes one skin block with a rule per state. Slot "popup.item", selector "QMenu::item", padding
// "5px 28px 5px 24px", edges "0,0,0,0" and the pair ":selected"/"hover" give: ${skin
// popup.item}QMenu::item:selected { ${skinpart popup.item state=hover pad=5,28,5,24 edge=0,0,0,0}
// }${skinend}. The suffix is added to the end of the selector text, so pass a single selector: in
// a list "A, B" only B would get the suffix, and A would match in every state.
QString expandSkinMarkup(const char* slot, const QString& selector, const QString& paddingDeclarations,
                         const QString& edges, const std::vector<SkinState>& states, const QString& extraFacts,
                         const QString& firstStateDeclarations, const QString& trailer)
{
    // An empty string lets the builders append the result without a test of their own.
    if (kitStyleDisabled())
        return QString();
    std::array<int, 4> pad {};
    parsePaddingDeclarations(paddingDeclarations, pad);
    // The brace at the end closes the skinpart token opened in the loop below, so further facts
    // must be added before this text and declarations after it.
    const QString tail = QStringLiteral(" pad=%1,%2,%3,%4 edge=%5}").arg(pad[0]).arg(pad[1]).arg(pad[2]).arg(pad[3]).arg(edges);
    const QString slotName = QString::fromLatin1(slot);
    QString out = QStringLiteral("${skin ") + slotName + QLatin1Char('}');
    bool first = true;
    // The rules come out in the order of the list, which decides between states of equal
    // specificity.
    for (const SkinState& state : states) {
        out += selector + state.first + QStringLiteral(" { ${skinpart ") + slotName + QStringLiteral(" state=")
            + state.second;
        // Facts are key=value words inside the token, such as "kind=menu", that tell apart uses of
        // the same slot.
        if (!extraFacts.isEmpty())
            out += QLatin1Char(' ') + extraFacts;
        out += tail;
        // Written once, into the first rule. With an empty first suffix that rule matches in all
        // states, so the declarations need no repeating.
        if (first && !firstStateDeclarations.isEmpty())
            out += QLatin1Char(' ') + firstStateDeclarations;
        out += QStringLiteral(" }");
        first = false;
    }
    // The trailer stands before the end mark, so its rules belong to the skin block and follow the
    // state rules they may correct.
    out += trailer + QStringLiteral("${skinend}");
    return out;
}

namespace kit {

const QString& allEdges()
{
    static const QString edges = QStringLiteral("w,w,w,w");
    return edges;
}

// Switches a single value inside a declaration instead of a whole sheet. The roles "buttonBg" and
// "surfaceRaised" give ${if controls.style=kit}${buttonBg}${else}${surfaceRaised}${end}.
QString tokenSwitch(const char* kitRole, const char* plainRole)
{
    if (kitStyleDisabled())
        return QStringLiteral("${%1}").arg(QLatin1String(plainRole));
    return QStringLiteral("${if controls.style=kit}${%1}${else}${%2}${end}")
        .arg(QLatin1String(kitRole), QLatin1String(plainRole));
}

// Shorthand for controls with a normal frame: the edges follow the theme's border width and no
// extra facts are sent.
QString skinStates(const char* slot, const QString& selector, const QString& paddingDeclarations,
                   const QString& firstStateDeclarations)
{
    return expandSkinMarkup(slot, selector, paddingDeclarations, allEdges(), standardStates(), QString(),
                            firstStateDeclarations, QString());
}

// The selector is repeated in front of :hover, :pressed and :disabled, so it must be a single
// selector here too. Give skinPadding when the padding the skin should know is not written in the
// declarations; if it is empty, the declarations are parsed instead.
QString action(const QString& selector, const QString& declarations, const QString& skinPadding)
{
    const QString rules = QStringLiteral(
        "%1 { background-color: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} solid "
        "${buttonBorder}; border-radius: ${radius.control|5px}; %2 }%1:hover { background-color: ${buttonHover}; "
        "border-color: ${buttonHover}; color: ${textBright}; }%1:pressed { background-color: ${buttonPressed}; "
        "border-color: ${buttonPressed}; }%1:disabled { color: ${textMuted}; }")
                              .arg(selector, declarations);
    return rules + skinStates("control.action", selector, skinPadding.isEmpty() ? declarations : skinPadding, QString());
}

// The radius goes into the rules as given and may be a template token; its text also picks the
// size fact for the skin.
QString toggle(const QString& selector, const QString& declarations, const QString& radius)
{
    const QString rules = QStringLiteral(
        "%1 { background-color: transparent; color: ${textSecondary}; border: ${border.width|1px} solid transparent; "
        "border-radius: %3; %2 }%1:hover { background-color: ${buttonBg}; border-color: ${buttonBg}; color: "
        "${textBright}; }%1:checked { background-color: ${buttonActiveBg}; border-color: ${buttonActiveBg}; color: "
        "${buttonActiveText}; }%1:disabled { color: ${textMuted}; }")
                              .arg(selector, declarations, radius);
    // :checked follows :hover so that it wins between the two, and :checked:hover beats both
    // because it names two states. :disabled stands last to win over a plain :checked.
    const std::vector<SkinState> states { { QString(), QStringLiteral("rest") },
                                          { QStringLiteral(":hover"), QStringLiteral("hover") },
                                          { QStringLiteral(":checked"), QStringLiteral("on") },
                                          { QStringLiteral(":checked:hover"), QStringLiteral("onHover") },
                                          { QStringLiteral(":disabled"), QStringLiteral("disabled") } };
    // Tests the token's text, not its value: "${radius.chip|3px}" gives size=chip, but a literal
    // "3px" gives size=control.
    const QString size = radius.contains(QLatin1String("radius.chip")) ? QStringLiteral("size=chip")
                                                                       : QStringLiteral("size=control");
    return rules + expandSkinMarkup("control.toggle", selector, declarations, allEdges(), states, size, QString(), QString());
}

// background-origin: content places the chevron inside the padding, so the right padding in the
// declarations sets its distance from the edge. With a skin, kChevron takes over the drawing.
QString menuButton(const QString& selector, const QString& declarations)
{
    const QString rules = QStringLiteral(
        "%1 { text-align: left; background-color: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} "
        "solid ${buttonBorder}; border-radius: ${radius.field|5px}; background-image: url(\"${glyph ui.chevronDown "
        "iconInk}\"); background-repeat: no-repeat; background-position: right center; background-origin: content; "
        "%2 }%1:hover { background-color: ${buttonHover}; border-color: ${buttonHover}; color: ${textBright}; "
        "}%1:pressed { background-color: ${buttonPressed}; border-color: ${buttonPressed}; }%1:disabled { color: "
        "${textMuted}; }")
                              .arg(selector, declarations);
    return rules + skinStates("control.menuButton", selector, declarations, kChevron);
}

// Uses the menu button's slot, so combo boxes wear the same skin pictures as menu buttons. There
// is no pressed state here.
QString combo(const QString& declarations)
{
    const QString rules = QStringLiteral(
        "QComboBox { background-color: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} solid "
        "${buttonBorder}; border-radius: ${radius.field|5px}; %1 }QComboBox:hover { background-color: ${buttonHover}; "
        "border-color: ${buttonHover}; }QComboBox:disabled { color: ${textMuted}; }QComboBox::drop-down { border: "
        "none; width: 20px; }QComboBox::down-arrow { image: url(\"${glyph ui.chevronDown iconInk}\"); width: 16px; "
        "height: 16px; }")
                              .arg(declarations);
    // Offsets of one border width from the border box keep the drop-down part inside the frame
    // line. As the trailer, this rule applies with the skin block and not in the plain kit rules.
    const QString dropDown = QStringLiteral(
        "QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: top right; position: absolute; top: "
        "${border.width|1px}; right: ${border.width|1px}; bottom: ${border.width|1px}; }");
    const std::vector<SkinState> states { { QString(), QStringLiteral("rest") },
                                          { QStringLiteral(":hover"), QStringLiteral("hover") },
                                          { QStringLiteral(":disabled"), QStringLiteral("disabled") } };
    return rules + expandSkinMarkup("control.menuButton", QStringLiteral("QComboBox"), declarations, allEdges(),
                                    states, QString(), QString(), dropDown);
}

// Has no padding to report, so the markup carries pad=0,0,0,0. The fact kind=list separates it
// from menus, tooltips and toasts, which share the "popup" slot.
QString comboList()
{
    const QString rules = QStringLiteral(
        "QComboBox QAbstractItemView { background-color: ${popupBg}; color: ${textStandard}; border: "
        "${border.width|1px} solid ${popupEdge}; selection-background-color: ${popupHover}; selection-color: "
        "${textBright}; outline: none; }");
    return rules + expandSkinMarkup("popup", QStringLiteral("QComboBox QAbstractItemView"), QString(), allEdges(),
                                    { { QString(), QStringLiteral("rest") } }, QStringLiteral("kind=list"),
                                    QString(), QString());
}

QString menu()
{
    const QString rules = QStringLiteral(
        "QMenu { background-color: ${popupBg}; color: ${textStandard}; border: ${border.width|1px} solid "
        "${popupEdge}; border-radius: ${radius.popup|5px}; padding: 4px 0px; }QMenu::item { background: "
        "transparent; color: ${textStandard}; padding: 5px 28px 5px 24px; margin: 0px 4px; border-radius: "
        "${radius.chip|3px}; }QMenu::item:selected { background-color: ${popupHover}; color: ${textBright}; "
        "}QMenu::item:disabled { background: transparent; color: ${textMuted}; }QMenu::separator { height: 1px; "
        "background: ${popupEdge}; margin: 4px 10px; }QMenu::indicator { width: 14px; height: 14px; left: 6px; }");
    // The padding texts repeat those in the rules above and must be changed with them, or the skin
    // is told wrong insets. Items have a picture for the selected state alone; the trailer removes
    // it again from a disabled item under the pointer, which also matches :selected.
    return rules
        + expandSkinMarkup("popup", QStringLiteral("QMenu"), QStringLiteral("padding: 4px 0px;"), allEdges(),
                           { { QString(), QStringLiteral("rest") } }, QStringLiteral("kind=menu"), QString(), QString())
        + expandSkinMarkup("popup.item", QStringLiteral("QMenu::item"), QStringLiteral("padding: 5px 28px 5px 24px;"),
                           kNoEdges, { { QStringLiteral(":selected"), QStringLiteral("hover") } }, QString(), QString(),
                           QStringLiteral("QMenu::item:selected:disabled { border-image: none; }"));
}

// The padding stands both in the rules and in the markup call, where it becomes pad=3,6,3,6; keep
// the two equal.
QString toolTip()
{
    const QString rules = QStringLiteral(
        "QToolTip { background-color: ${popupBg}; color: ${textStandard}; border: ${border.width|1px} solid "
        "${popupEdge}; border-radius: ${radius.chip|3px}; padding: 3px 6px; }");
    return rules + expandSkinMarkup("popup", QStringLiteral("QToolTip"), QStringLiteral("padding: 3px 6px;"), allEdges(),
                                    { { QString(), QStringLiteral("rest") } }, QStringLiteral("kind=tooltip"), QString(),
                                    QString());
}

// The caller's declarations serve twice, as style rules and as the source of the insets, so the
// padding belongs in them.
QString toast(const QString& selector, const QString& declarations)
{
    const QString rules = QStringLiteral(
        "%1 { background-color: ${popupBg}; color: ${textStandard}; border: ${border.width|1px} solid ${popupEdge}; "
        "border-radius: ${radius.popup|5px}; %2 }")
                              .arg(selector, declarations);
    return rules + expandSkinMarkup("popup", selector, declarations, allEdges(), { { QString(), QStringLiteral("rest") } },
                                    QStringLiteral("kind=toast"), QString(), QString());
}

// Lines of zero size remove the arrow buttons, and pages without a background let the trough show
// on both sides of the handle.
QString scrollBars()
{
    const QString rules = QStringLiteral(
        "QScrollBar:vertical { background: ${scrollTrough}; width: 10px; margin: 0px; border: none; "
        "}QScrollBar::handle:vertical { background: ${scrollHandle}; border-radius: 3px; min-height: 28px; margin: "
        "2px; }QScrollBar::handle:vertical:hover { background: ${scrollOutline}; }QScrollBar::add-line:vertical, "
        "QScrollBar::sub-line:vertical { height: 0px; }QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
        "{ background: none; }QScrollBar:horizontal { background: ${scrollTrough}; height: 10px; margin: 0px; border: "
        "none; }QScrollBar::handle:horizontal { background: ${scrollHandle}; border-radius: 3px; min-width: 28px; "
        "margin: 2px; }QScrollBar::handle:horizontal:hover { background: ${scrollOutline}; "
        "}QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; "
        "}QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }");
    const QString groove = QStringLiteral("QScrollBar");
    const QString handle = QStringLiteral("QScrollBar::handle");
    const QString vertical = QStringLiteral("orientation=vertical");
    const QString horizontal = QStringLiteral("orientation=horizontal");
    const QString rest = QStringLiteral("rest");
    const QString hover = QStringLiteral("hover");
    // Each direction gets blocks of its own because the orientation fact holds for a whole
    // expandSkinMarkup() call. The direction is part of the suffix, so hover is written
    // ":vertical:hover", which outranks ":vertical" by naming one more state.
    return rules
        + expandSkinMarkup("scrollBar.groove", groove, QString(), kNoEdges, { { QStringLiteral(":vertical"), rest } },
                           vertical, QString(), QString())
        + expandSkinMarkup("scrollBar.groove", groove, QString(), kNoEdges, { { QStringLiteral(":horizontal"), rest } },
                           horizontal, QString(), QString())
        + expandSkinMarkup("scrollBar.handle", handle, QString(), kNoEdges,
                           { { QStringLiteral(":vertical"), rest }, { QStringLiteral(":vertical:hover"), hover } },
                           vertical, QString(), QString())
        + expandSkinMarkup("scrollBar.handle", handle, QString(), kNoEdges,
                           { { QStringLiteral(":horizontal"), rest }, { QStringLiteral(":horizontal:hover"), hover } },
                           horizontal, QString(), QString());
}

} // namespace kit

namespace uikit {

// Returns a sheet with its colours filled in, so a string kept by the caller does not follow a
// later palette change; ask again after one.
QString menuStyleSheet()
{
    const ThemePalette& p = currentPalette();
    // Makes in code the choice that popupsKitSwitch() leaves to the template. With the kit off,
    // the classic sheet is used whatever the look option says.
    if (!kitStyleDisabled() && p.look[kLookPopupsStyle] == 1)
        return expandThemeTemplate(kit::menu());
    // HexRgb drops the alpha, so a translucent palette colour becomes opaque in the classic menu.
    auto hex = [&p](PaletteRole r) { return p[r].name(QColor::HexRgb); };
    return QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}QMenu::item{padding:6px 30px "
                          "6px 24px;border-radius:5px;margin:1px 4px;}QMenu::item:selected{background:%4;color:%5;}"
                          "QMenu::item:disabled{color:%6;}QMenu::separator{height:1px;background:%3;margin:5px 10px;}")
        .arg(hex(PaletteRole::panelBg), hex(PaletteRole::textStandard), hex(PaletteRole::border),
             hex(PaletteRole::accent), hex(PaletteRole::textOnAccent), hex(PaletteRole::textMuted));
}

} // namespace uikit

// The button belongs to its parent in the usual Qt way. The caller still has to attach a menu or a
// click handler.
QPushButton* makeInspectorMenuButton(QWidget* parent, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, and Tab passes the button by.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString classic = QStringLiteral(
        "QPushButton { text-align: left; background: ${surfaceRaised}; color: ${textStandard}; border: 1px solid "
        "${border}; border-radius: ${radius.field|5px}; padding: 4px 10px; font-size: 11px; }QPushButton:hover { "
        "border-color: ${accent}; color: ${textActive}; }");
    // menuButton() reads 4,8,4,10 from this padding and skips font-size. The classic sheet is the
    // other branch and draws no chevron.
    applyThemeTemplate(button, controlsKitSwitch(kit::menuButton(QStringLiteral("QPushButton"),
                                                                 QStringLiteral("padding: 4px 8px 4px 10px; font-size: 11px;")),
                                                 classic));
    return button;
}
