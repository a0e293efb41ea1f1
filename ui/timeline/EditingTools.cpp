/*
 * Supplies the timeline's editing toolbar with its tools, their order in two contexts, and two
 * sets of style sheets. One static table describes the tools; the order lists hold only ids, which
 * toolById resolves against it, and shownTools picks what to offer. The style strings carry ${...}
 * placeholders and conditions that are left unresolved here, so they must pass through the theme's
 * template step before Qt can use them. Tables, orders and style sets are built on first use and
 * then kept.
 */
#include "ui/timeline/EditingTools.h"

#include "ui/skin/TransportSkinMarkup.h"
#include "ui/theme/control_kit.h"
#include "ui/theme/StyleTemplate.h"

namespace editingtools {

namespace {

// Derives the icon names and the tool key from one stem: "cut" gives cut-second-box-timeline.svg,
// its hover twin and tool.cut. Renaming a stem therefore changes all three.
Tool row(std::int32_t id, const char* name, const char* file, const char* noteTip)
{
    const QString base = QString::fromLatin1(file);
    return { id,
             QString::fromLatin1(name),
             base + QStringLiteral("-second-box-timeline.svg"),
             base + QStringLiteral("-second-box-timeline-hover.svg"),
             QString::fromLatin1(noteTip),
             QStringLiteral("tool.") + base };
}

const QString kOwnComboList = QStringLiteral(
    "QComboBox QAbstractItemView {  background-color: ${panelBgAlt};  color: ${textSecondary};  "
    "selection-background-color: ${selectionBg};  selection-color: ${textStandard};  "
    "border: 1px solid ${borderSubtle};  outline: none;}");

// Draws the arrow without an image: a box of no size whose side borders are transparent shows only
// its top border, as a triangle pointing down.
const QString kArrowFallback = QStringLiteral(
    "QComboBox::down-arrow {  image: none;  width: 0; height: 0;  border-left: 4px solid transparent;  "
    "border-right: 4px solid transparent;  border-top: 5px solid ${iconInk};}");

// The theme's chevron icon as an arrow rule; the icon set is not built yet,
// so the drawn fallback serves.
QString recessedArrowStyle()
{
    return kArrowFallback;
}

} // namespace

// An id is not a row index: the second row has id 4. An empty last column also has a meaning,
// since shownTools leaves such a tool out while notes are edited. A new tool needs its id in both
// order lists as well, or it will not be shown where it belongs.
const QList<Tool>& toolTable()
{
    static const QList<Tool> table {
        row(0, "Select", "select", "Select / move notes"),
        row(4, "Draw", "draw", "Draw notes"),
        row(5, "Erase", "erase", "Erase notes"),
        row(3, "Cut", "cut", ""),
        row(2, "Stretch", "stretch", ""),
        row(1, "Slip", "slip", ""),
        row(6, "Mute", "mute", "Mute / unmute notes"),
    };
    return table;
}

// Searches by id and gives null for an unknown one. The pointer leads into the static table, so
// callers do not own it and it stays valid after the call.
const Tool* toolById(std::int32_t id)
{
    for (const Tool& tool : toolTable())
        if (tool.id == id)
            return &tool;
    return nullptr;
}

const QList<std::int32_t>& arrangementOrder()
{
    static const QList<std::int32_t> order { 0, 4, 5, 3, 2, 1, 6 };
    return order;
}

// Holds all seven ids, including those without a note tip; shownTools does the filtering.
const QList<std::int32_t>& noteEditingOrder()
{
    static const QList<std::int32_t> order { 4, 0, 5, 6, 3, 2, 1 };
    return order;
}

QList<std::int32_t> shownTools(bool noteEditing)
{
    if (!noteEditing)
        return arrangementOrder();
    QList<std::int32_t> shown;
    // Keeps the order of the list while dropping ids without a row or without a note tip, so 4, 0,
    // 5, 6, 3, 2, 1 comes out as 4, 0, 5, 6.
    for (std::int32_t id : noteEditingOrder())
        if (const Tool* tool = toolById(id); tool && !tool->noteTip.isEmpty())
            shown.append(id);
    return shown;
}

QString comboListStyle()
{
    if (!kitPopupStylesInForce())
        return kOwnComboList;
    // Both variants go into the string, and the choice between them is made when the template is
    // resolved, by its popups.style value.
    return QStringLiteral("${if popups.style=kit}") + kit::comboList() + QStringLiteral("${else}") + kOwnComboList
           + QStringLiteral("${end}");
}

// The four strings are matched to the fields of ToolbarStyles by position: the bar, its buttons,
// the combo box and a plain fill. comboListStyle is asked only on the first call, and its answer
// stays in the stored string.
const ToolbarStyles& capsuleStyles()
{
    static const ToolbarStyles styles {
        QStringLiteral("#TimelineEditingToolbar {  background-color: ${panelBg};  border: 1px solid ${border};  "
                       "border-radius: 4px;}")
            + transportSkinMarkup(QStringLiteral("#TimelineEditingToolbar"), QStringLiteral("capsule"), 1),
        QStringLiteral("QPushButton {  background: transparent;  border: none;  padding: 0px;  border-radius: 3px;}"
                       "QPushButton:hover {  background: rgba(255, 255, 255, 18);}"
                       "QPushButton:checked {  background: ${buttonActiveBg};  border: 1px solid ${accent};}"),
        QStringLiteral("QComboBox {  background-color: ${panelBg};  color: ${textSecondary};  "
                       "border: 1px solid ${borderSubtle};  border-radius: 3px;  padding: 0 6px;  font-size: 11px;}"
                       "QComboBox:hover {  border-color: ${accentDim};}"
                       "QComboBox::drop-down {  border: none;  width: 16px;}"
                       "QComboBox::down-arrow {  image: none;  width: 0; height: 0;  "
                       "border-left: 4px solid transparent;  border-right: 4px solid transparent;  "
                       "border-top: 5px solid ${textMuted};}")
            + comboListStyle(),
        QStringLiteral("background: ${borderSubtle}; border: none;"),
    };
    return styles;
}

// Same layout as capsuleStyles, and likewise fixed on the first call. The button rule here has no
// hover or checked state, so the style sheet alone does not show which tool is active.
const ToolbarStyles& recessedStyles()
{
    // In the combo box string, arg binds tighter than +, so the arrow rule replaces %1 before the
    // list style is appended and the appended text is not searched for markers.
    static const ToolbarStyles styles {
        QStringLiteral("#TimelineEditingToolbar {  background-color: ${trayBg};  border: 1px solid ${trayEdge};  "
                       "border-radius: 8px;}")
            + transportSkinMarkup(QStringLiteral("#TimelineEditingToolbar"), QStringLiteral("recessed"), 1),
        QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px; }"),
        QStringLiteral("QComboBox {  background-color: transparent;  color: ${textStandard};  border: none;  "
                       "border-radius: 5px;  padding: 0 4px 0 8px;  font-size: 12px;}"
                       "QComboBox:hover {  background-color: ${iconHoverPlate};}"
                       "QComboBox::drop-down {  border: none;  width: 18px;}%1")
                .arg(recessedArrowStyle())
            + comboListStyle(),
        QStringLiteral("background: ${trayEdge}; border: none;"),
    };
    return styles;
}

} // namespace editingtools
