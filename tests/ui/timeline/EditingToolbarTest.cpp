// The editing toolbar's two contexts with their remembered tools, the names it
// reports, the snap modes of its list, and its pictures in both contexts.
#include "ui/timeline/TimelineEditingToolbar.h"

#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Creates the folder first, because saving a picture does not create missing folders. The suffix
// from the environment goes between name and extension: with "-b" set, "editing-toolbar-arranger"
// becomes "editing-toolbar-arranger-b.png"; unset, it adds nothing.
QString artefact(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

} // namespace

TEST(EditingToolbar, NamesAndSnapModes)
{
    const QStringList names { "SELECT", "SLIP", "STRETCH", "CUT", "DRAW", "ERASE", "MUTE" };
    // The names run by tool id here, not in the order the buttons are shown.
    for (int id = 0; id < 7; ++id)
        EXPECT_EQ(toolNameFor(id), names[id]);
    // Ids just past either end of 0 to 6 fall back to "SELECT".
    EXPECT_EQ(toolNameFor(7), "SELECT");
    EXPECT_EQ(toolNameFor(-1), "SELECT");
    struct Case { const char* text; int mode; };
    // The last two rows cover text that is no exact entry: lower-case "beat" and empty text both
    // give 1, the same mode as "Beat".
    for (const Case c : { Case { "Bar", 0 }, Case { "Beat", 1 }, Case { "1/2 Step", 2 }, Case { "1/4 Step", 3 },
                          Case { "1/8 Step", 4 }, Case { "Line", 5 }, Case { "Cell", 6 }, Case { "None", 7 },
                          Case { "beat", 1 }, Case { "", 1 } })
        EXPECT_EQ(snapModeFromText(c.text), c.mode) << c.text;
}

TEST(EditingToolbar, EachContextKeepsItsToolAndThePianoRollShowsNoteTools)
{
    TimelineEditingToolbar toolbar;
    toolbar.setAttribute(Qt::WA_DontShowOnScreen);
    toolbar.show();
    QSignalSpy tools(&toolbar, &TimelineEditingToolbar::toolChanged);
    toolbar.toolButton(3)->click();
    EXPECT_EQ(tools.takeLast().at(0).toString(), "CUT");
    EXPECT_TRUE(toolbar.grab().save(artefact("editing-toolbar-arranger")));

    // Tool 3 is not among the piano roll's 4, 0, 5, 6, so switching context cannot check it. The
    // toolbar falls back to 4 and reports "DRAW" through the signal, which keeps listeners in step
    // with the button.
    toolbar.setRememberedTool(1, 3); // Cut, which the piano roll lacks
    toolbar.setEditingContext(1);
    EXPECT_EQ(toolbar.currentTool(), 4);
    EXPECT_EQ(tools.takeLast().at(0).toString(), "DRAW");
    EXPECT_EQ(toolbar.visibleTools(), (QList<std::int32_t> { 4, 0, 5, 6 }));
    struct Tip { int id; const char* text; };
    for (const Tip t : { Tip { 4, "Draw notes" }, Tip { 0, "Select / move notes" }, Tip { 5, "Erase notes" },
                         Tip { 6, "Mute / unmute notes" } })
        EXPECT_EQ(toolbar.toolButton(t.id)->toolTip(), t.text);
    // isHidden asks whether the button itself was hidden, whatever the state of its parent.
    for (int hidden : { 3, 2, 1 })
        EXPECT_TRUE(toolbar.toolButton(hidden)->isHidden());
    EXPECT_TRUE(toolbar.grab().save(artefact("editing-toolbar-piano-roll")));

    toolbar.setEditingContext(0);
    EXPECT_EQ(toolbar.currentTool(), 3) << "the arranger's own tool";
    EXPECT_EQ(toolbar.toolButton(3)->toolTip(), "Cut");

    // Setting the context again re-reports the checked tool once.
    tools.clear();
    toolbar.setEditingContext(0);
    // Stops the case here if the count is wrong, since first() on an empty list is invalid.
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools.first().at(0).toString(), "CUT");

    toolbar.resetRememberedTool(1);
    toolbar.setEditingContext(1);
    EXPECT_EQ(toolbar.currentTool(), 4);
    toolbar.setCurrentTool(9);
    EXPECT_EQ(toolbar.currentTool(), 4) << "no button, no change";
}

TEST(EditingToolbar, TheSnapListAndTheLook)
{
    TimelineEditingToolbar toolbar;
    QSignalSpy snaps(&toolbar, &TimelineEditingToolbar::snapSettingsChanged);
    EXPECT_EQ(toolbar.snapDivisionBox->currentText(), "Line");
    EXPECT_EQ(toolbar.currentSnapMode(), 5);
    toolbar.snapDivisionBox->setCurrentText("Bar");
    EXPECT_EQ(toolbar.currentSnapMode(), 0);
    toolbar.snapButton->click();
    EXPECT_FALSE(toolbar.isSnapEnabled());
    // One signal came from the new division and one from switching snap off.
    EXPECT_EQ(snaps.size(), 2);
    EXPECT_FALSE(toolbar.recessedLook());
    EXPECT_EQ(toolbar.toolButton(0)->height(), 28);
    // Without a chevron picture the recessed list draws its triangle.
    const QString arrow = trayChevronStyle();
    EXPECT_TRUE(arrow.startsWith("QComboBox::down-arrow {"));
}

TEST(EditingToolbar, TheRecessedTrayIsAppliedOncePerLook)
{
    // The palette is shared by the whole program and this case edits it in place, so a copy is
    // kept and put back on the last line. The ASSERT below may leave early, but at that point
    // nothing has been changed yet.
    ThemePalette saved = currentPalette();
    const LookOption* tray = nullptr;
    // The option is looked up by key, so its place in the table may change. Wrapping the key in
    // QByteArray compares the characters, not the pointers.
    for (const LookOption& option : lookOptionTable())
        if (QByteArray(option.key) == "tray.style")
            tray = &option;
    ASSERT_NE(tray, nullptr);
    TimelineEditingToolbar toolbar;
    // The toolbar was built before this change, so the new heights must come from applyLook: 24 in
    // the recessed look, 28 otherwise.
    tray->set(currentPalette().look, 1);
    toolbar.applyLook();
    EXPECT_TRUE(toolbar.recessedLook());
    EXPECT_EQ(toolbar.toolButton(0)->height(), 24);
    EXPECT_EQ(toolbar.snapButton->height(), 24);
    EXPECT_EQ(toolbar.snapDivisionBox->height(), 24);
    EXPECT_TRUE(toolbar.snapDivisionBox->styleSheet().contains("QComboBox::down-arrow"));
    // The same look again leaves the buttons' styles alone.
    toolbar.toolButton(0)->setStyleSheet("/* mark */");
    toolbar.applyLook();
    EXPECT_EQ(toolbar.toolButton(0)->styleSheet(), "/* mark */");
    tray->set(currentPalette().look, 0);
    toolbar.applyLook();
    EXPECT_FALSE(toolbar.recessedLook());
    EXPECT_EQ(toolbar.toolButton(0)->height(), 28);
    currentPalette() = saved;
}
