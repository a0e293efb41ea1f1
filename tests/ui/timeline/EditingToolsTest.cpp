// The editing-tool table, its two orders, the toolbar's two looks and what
// the toolbar shows in each mode.
#include "ui/theme/StyleTemplate.h"
#include "ui/timeline/EditingTools.h"
#include "ui/timeline/TimelineEditingToolbar.h"

#include <QDir>
#include <QHash>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A fixed palette: each role's value is "#" and the role's number.
QString expandFixed(const QString& templ)
{
    // Every role has a different value, so a template that uses the wrong role gives a different
    // string and fails the comparison.
    static const QHash<QString, QString> roles {
        { "panelBg", "#000001" },        { "border", "#000002" },      { "buttonActiveBg", "#000003" },
        { "accent", "#000004" },         { "textSecondary", "#000005" }, { "borderSubtle", "#000006" },
        { "accentDim", "#000007" },      { "textMuted", "#000008" },   { "panelBgAlt", "#000009" },
        { "selectionBg", "#00000a" },    { "textStandard", "#00000b" }, { "trayBg", "#00000c" },
        { "trayEdge", "#00000d" },       { "iconHoverPlate", "#00000e" }, { "iconInk", "#00000f" },
    };
    // Every condition is answered with false, so a template with branches would expand to its else
    // part. A role missing from the table yields an empty string.
    return expandThemeTemplate(
        templ, [](QStringView role) { return roles.value(role.toString()); },
        [](QStringView) { return false; });
}

TEST(EditingTools, TableIdsNamesAndBothOrders)
{
    const QList<editingtools::Tool>& table = editingtools::toolTable();
    ASSERT_EQ(table.size(), 7);
    const QStringList names { "Select", "Draw", "Erase", "Cut", "Stretch", "Slip", "Mute" };
    // Rows stand in display order, not id order: row 1 is Draw with id 4, and row 3 is Cut with id
    // 3. Code that has an id must not use it as a row index.
    const QList<std::int32_t> ids { 0, 4, 5, 3, 2, 1, 6 };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(table[i].name, names[i]);
        EXPECT_EQ(table[i].id, ids[i]);
    }
    const editingtools::Tool& draw = table[1];
    EXPECT_EQ(draw.icon, "draw-second-box-timeline.svg");
    EXPECT_EQ(draw.hoverIcon, "draw-second-box-timeline-hover.svg");
    EXPECT_EQ(draw.noteTip, "Draw notes");
    EXPECT_EQ(draw.actionId, "tool.draw");
    // Row 4 is Stretch, which is not offered for note editing and so has no note tip.
    EXPECT_TRUE(table[4].noteTip.isEmpty());
    EXPECT_EQ(table[6].noteTip, "Mute / unmute notes");

    EXPECT_EQ(editingtools::arrangementOrder(), (QList<std::int32_t> { 0, 4, 5, 3, 2, 1, 6 }));
    // The note order still lists all seven ids, with the four note tools in front and 3, 2, 1
    // behind them. shownTools(true) gives just those first four.
    EXPECT_EQ(editingtools::noteEditingOrder(), (QList<std::int32_t> { 4, 0, 5, 6, 3, 2, 1 }));
    EXPECT_EQ(editingtools::shownTools(true), (QList<std::int32_t> { 4, 0, 5, 6 }));
}

TEST(EditingTools, BothStyleSetsExpandByteExact)
{
    // The comparison is on exact text, so the double spaces inside the literals count, and any
    // edit to a template has to be repeated here. Adjacent literals join without a separator.
    const editingtools::ToolbarStyles& capsule = editingtools::capsuleStyles();
    // The "${skin ...}", "${skinpart ...}" and "${skinend}" markers must come through expansion
    // untouched, while the colour roles around them are replaced.
    EXPECT_EQ(expandFixed(capsule.frame),
              "#TimelineEditingToolbar {  background-color: #000001;  border: 1px solid #000002;  border-radius: 4px;}"
              "${skin tray}#TimelineEditingToolbar { ${skinpart tray state=rest style=capsule pad=0,0,0,0 edge=1,1,1,1} }"
              "${skinend}");
    EXPECT_EQ(expandFixed(capsule.toolButtons),
              "QPushButton {  background: transparent;  border: none;  padding: 0px;  border-radius: 3px;}"
              "QPushButton:hover {  background: rgba(255, 255, 255, 18);}"
              "QPushButton:checked {  background: #000003;  border: 1px solid #000004;}");
    // The arrow is drawn from borders alone: a box of zero size with transparent 4px sides and a
    // coloured 5px top gives a triangle 8px wide and 5px high, pointing down.
    EXPECT_EQ(expandFixed(capsule.comboBox),
              "QComboBox {  background-color: #000001;  color: #000005;  border: 1px solid #000006;  "
              "border-radius: 3px;  padding: 0 6px;  font-size: 11px;}QComboBox:hover {  border-color: #000007;}"
              "QComboBox::drop-down {  border: none;  width: 16px;}QComboBox::down-arrow {  image: none;  "
              "width: 0; height: 0;  border-left: 4px solid transparent;  border-right: 4px solid transparent;  "
              "border-top: 5px solid #000008;}"
              "QComboBox QAbstractItemView {  background-color: #000009;  color: #000005;  "
              "selection-background-color: #00000a;  selection-color: #00000b;  border: 1px solid #000006;  "
              "outline: none;}");
    // The separator style has no selector, so it applies to the widget it is set on.
    EXPECT_EQ(expandFixed(capsule.separator), "background: #000006; border: none;");

    const editingtools::ToolbarStyles& recessed = editingtools::recessedStyles();
    EXPECT_EQ(expandFixed(recessed.frame),
              "#TimelineEditingToolbar {  background-color: #00000c;  border: 1px solid #00000d;  border-radius: 8px;}"
              "${skin tray}#TimelineEditingToolbar { ${skinpart tray state=rest style=recessed pad=0,0,0,0 edge=1,1,1,1} }"
              "${skinend}");
    // Unlike the capsule set, this one has no hover or checked rule, so the style sheet gives a
    // chosen button no look of its own.
    EXPECT_EQ(expandFixed(recessed.toolButtons), "QPushButton { background: transparent; border: none; padding: 0px; }");
    EXPECT_EQ(expandFixed(recessed.comboBox),
              "QComboBox {  background-color: transparent;  color: #00000b;  border: none;  border-radius: 5px;  "
              "padding: 0 4px 0 8px;  font-size: 12px;}QComboBox:hover {  background-color: #00000e;}"
              "QComboBox::drop-down {  border: none;  width: 18px;}"
              "QComboBox::down-arrow {  image: none;  width: 0; height: 0;  border-left: 4px solid transparent;  "
              "border-right: 4px solid transparent;  border-top: 5px solid #00000f;}"
              "QComboBox QAbstractItemView {  background-color: #000009;  color: #000005;  "
              "selection-background-color: #00000a;  selection-color: #00000b;  border: 1px solid #000006;  "
              "outline: none;}");
    // Uses the same role as the recessed frame's border, so separators and edge share one colour.
    EXPECT_EQ(expandFixed(recessed.separator), "background: #00000d; border: none;");
}

TEST(EditingTools, TemplateConditionsChooseOneBranch)
{
    // The kit flag decides the answer to the condition. The condition arrives as the bare text
    // after "if", here "popups.style=kit", and roles other than accent give an empty string.
    const auto expand = [](const QString& t, bool kit) {
        return expandThemeTemplate(
            t, [](QStringView role) { return role == u"accent" ? QStringLiteral("#abcdef") : QString(); },
            [kit](QStringView c) { return kit && c == u"popups.style=kit"; });
    };
    // With kit true the first branch stays and its role is expanded: "a", "K#abcdef", "z". With
    // kit false "O" takes its place. In both runs "${unknown}" remains as written, because its
    // role has no value.
    const QString t = "a${if popups.style=kit}K${accent}${else}O${end}z ${unknown}";
    EXPECT_EQ(expand(t, true), "aK#abcdefz ${unknown}");
    EXPECT_EQ(expand(t, false), "aOz ${unknown}");
}

TEST(EditingTools, ToolbarShowsFourNoteToolsAndSevenArrangementTools)
{
    TimelineEditingToolbar toolbar;
    // Read before the toolbar is ever shown, so the list must not depend on the buttons being
    // visible on screen.
    EXPECT_EQ(toolbar.visibleTools(), (QList<std::int32_t> { 0, 4, 5, 3, 2, 1, 6 }));
    EXPECT_EQ(toolbar.toolButton(0)->toolTip(), "Select");

    toolbar.setEditingContext(1);
    EXPECT_EQ(toolbar.visibleTools(), (QList<std::int32_t> { 4, 0, 5, 6 }));
    EXPECT_EQ(toolbar.toolButton(4)->toolTip(), "Draw notes");
    EXPECT_EQ(toolbar.currentTool(), 4); // the piano roll starts with Draw

    toolbar.setAttribute(Qt::WA_DontShowOnScreen);
    toolbar.show();
    // save() returns false when the folder is missing, which would fail the check for a reason
    // unrelated to the toolbar.
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(toolbar.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/editing-toolbar-notes.png"));

    // Back in the arrangement the tool is Select again: Draw, in force in the piano roll, has not
    // carried over.
    toolbar.setEditingContext(0);
    EXPECT_EQ(toolbar.visibleTools().size(), 7);
    EXPECT_EQ(toolbar.visibleTools().first(), 0);
    EXPECT_EQ(toolbar.currentTool(), 0);
}

} // namespace
