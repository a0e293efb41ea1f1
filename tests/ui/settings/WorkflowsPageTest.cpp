// The Workflows page: three picture cards, one checked for the workflow in
// force; a click on another saves and switches, the checked card does
// nothing, and a run started with its own workflow saves on any click.
#include "SettingsFixtures.h"

#include "app/core/WorkflowState.h"
#include "ui/settings/WorkflowsPage.h"

#include <QLabel>
#include <QTest>

using namespace settingstest;

namespace {

// Drives the Workflows page inside a real SettingsDialog. open() sets the workflow state, builds
// the dialog and collects the three cards; the tests then click cards and compare the stored key,
// the active workflow and the number of listener calls. The workflow state and the listener list
// are global, so the fixture clears the list before each test and restores the state after it.
class WorkflowsPage : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        workflow::listeners().clear();
        // The listener captures this, so it must leave the global list before the fixture dies;
        // TearDown() sees to that.
        workflow::listeners().push_back([this] { ++runs; });
    }

    void TearDown() override
    {
        // The dialog goes first, so no page is alive when the state is reset and the base fixture
        // cleans up.
        dialog.reset();
        workflow::listeners().clear();
        workflow::setActiveState(0, false);
        SettingsTest::TearDown();
    }

    void open(int active, bool fromOutside)
    {
        // The state comes before the dialog, as the page checks its card and shows its hint for
        // the workflow in force when it is built.
        workflow::setActiveState(active, fromOutside);
        dialog = std::make_unique<SettingsDialog>();
        dialog->openPagePath(QStringLiteral("Workflows"));
        dialog->resize(920, 680);
        dialog->show();
        QCoreApplication::processEvents();
        cards = dialog->findChildren<workflowcards::Card*>();
        ASSERT_EQ(cards.size(), 3);
    }

    // Looks for the exact sentence among the dialog's labels, whether visible or not, so a
    // reworded hint makes this return false.
    bool hintShown() const
    {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("This run was started with a workflow of its own. Picking one here saves it."))
                return true;
        return false;
    }

    void click(int card) { QTest::mouseClick(cards[card], Qt::LeftButton, Qt::NoModifier, cards[card]->rect().center()); }

    static QVariant saved() { return stored(QStringLiteral("workflow/active")); }

    std::unique_ptr<SettingsDialog> dialog;
    QList<workflowcards::Card*> cards;
    int runs = 0;
};

TEST_F(WorkflowsPage, theCheckedCardEmitsNothingAndAnotherSwitches)
{
    open(1, false);
    EXPECT_FALSE(cards[0]->isChecked());
    EXPECT_TRUE(cards[1]->isChecked());
    EXPECT_FALSE(hintShown());
    EXPECT_FALSE(saved().isValid()) << "building the page stores nothing";
    // The counter is global and may start at any number, so later checks compare against this
    // reading.
    const int changes = workflow::changeCounter().load();

    click(1);
    EXPECT_TRUE(cards[1]->isChecked());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(saved().isValid());
    EXPECT_EQ(workflow::changeCounter().load(), changes);

    click(2);
    EXPECT_TRUE(cards[2]->isChecked());
    EXPECT_FALSE(cards[1]->isChecked());
    EXPECT_EQ(saved(), QVariant(QStringLiteral("simple")));
    EXPECT_EQ(workflow::active(), 2);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(workflow::changeCounter().load(), changes + 1);

    click(0);
    EXPECT_EQ(saved(), QVariant(QStringLiteral("morvellan")));
    EXPECT_EQ(runs, 2);
}

TEST_F(WorkflowsPage, aRunWithItsOwnWorkflowSavesOnAnyClickOnce)
{
    // Card 2 is the one already checked and card 1 is another; with a workflow from outside, both
    // must save.
    for (int clicked : {2, 1}) {
        // Reset before open(), so the count of 1 after the click also shows that opening the page
        // called no listener.
        runs = 0;
        QSettings().remove(QStringLiteral("workflow/active"));
        open(2, true);
        EXPECT_TRUE(hintShown());
        click(clicked);
        EXPECT_EQ(saved(), QVariant(workflow::settingName(clicked))) << clicked;
        EXPECT_EQ(runs, 1) << clicked;
        EXPECT_FALSE(workflow::runOverride());
        // The first click ended the override, so this card is now an ordinary checked one and a
        // click on it does nothing.
        click(clicked);
        EXPECT_EQ(runs, 1) << "saved once";
    }
}

TEST_F(WorkflowsPage, cardsFollowTheirWidthAndDropHoverWhenHidden)
{
    open(0, false);
    workflowcards::Card* card = cards[0];
    EXPECT_TRUE(card->hasHeightForWidth());
    EXPECT_GT(card->heightForWidth(400), card->heightForWidth(200));
    EXPECT_EQ(card->minimumSizeHint().width(), 200);
    // A missing picture is an area of the workspace colour.
    const QPixmap picture = card->picture(QSizeF(100, 60));
    EXPECT_EQ(picture.toImage().pixelColor(50, 30), currentPalette()[PaletteRole::workspaceBg]);
    // Set by hand, as no mouse is over the card. Hiding must drop it, or the card would come back
    // still lit.
    card->hover = 1.0;
    card->hide();
    EXPECT_EQ(card->hover, 0.0);
    card->show();

    // A narrow dialog keeps the cards at 200 or more.
    dialog->resize(900, 600);
    QCoreApplication::processEvents();
    for (auto* c : cards)
        EXPECT_GE(c->width(), 200);
}

TEST_F(WorkflowsPage, picture)
{
    open(1, true);
    QTest::mouseMove(cards[2], cards[2]->rect().center());
    // Written directly so that the saved picture shows full hover whatever the mouse move led to.
    // This test compares nothing.
    cards[2]->hover = 1.0;
    cards[2]->update();
    QCoreApplication::processEvents();
    saveShot(dialog.get(), QStringLiteral("settings-workflows.png"));
}

} // namespace
