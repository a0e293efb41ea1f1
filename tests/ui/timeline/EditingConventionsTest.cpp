// The editing conventions kept in step between the store, the preset name,
// the editing toolbar and the timeline view (each case in its own settings
// sandbox).
#include "ui/mainwindow/actions/EditingConventions.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A key that was never written comes back as an invalid QVariant, which converts to false, 0 or an
// empty string. An absent key therefore looks the same as a stored false or 0, and cases where
// that matters ask hasKey as well.
QVariant stored(const QString& key)
{
    return app::openSettings()->value(key);
}

bool hasKey(const QString& key)
{
    return app::openSettings()->contains(key);
}

void storeValue(const QString& key, const QVariant& value)
{
    app::openSettings()->setValue(key, value);
}

// The preset's own key is left out, because the cases check it separately: the six values may stay
// unwritten while a preset name is stored.
const QStringList kSixKeys { settingskey::conventionsArrangerTool, settingskey::conventionsPianoRollTool,
                             settingskey::conventionsSnapEnabled, settingskey::conventionsSnapDivision,
                             settingskey::timelineAutoScroll, settingskey::conventionsRightClickDeletes };

// The window's part: a toolbar and a timeline view, wired as the window does.
struct Window
{
    // Values a case wants the controls to start from must be stored before this runs, since the
    // view already shows the stored right-click setting once the constructor is done. With
    // withToolbar false the pointer stays null, and the host is wired with a null toolbar.
    explicit Window(bool withToolbar = true)
    {
        if (withToolbar) {
            toolbar = new TimelineEditingToolbar(&root);
            toolbar->setAttribute(Qt::WA_DontShowOnScreen);
            toolbar->show();
        }
        view = new TimelineView(&root);
        host.installEditingControls(&root, toolbar, view);
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Declaration order matters here. Members are destroyed in reverse, so host goes first, while
    // the toolbar and view it was wired to still exist; root then deletes those two as its
    // children. The raw pointers own nothing.
    QWidget root;
    TimelineEditingToolbar* toolbar = nullptr;
    TimelineView* view = nullptr;
    EditingConventionsHost host;
};

TEST(EditingConventions, ChoosingDrawInTheArrangementStoresItAndDropsThePreset)
{
    setConventionsPreset("FL Studio style");
    // Gives the piano roll a value of its own, so the check after the click can tell whether a
    // tool chosen in the arrangement leaks into the other context.
    storeValue(settingskey::conventionsPianoRollTool, 5);
    Window w;
    w.click(w.toolbar->toolButton(4));
    EXPECT_EQ(stored(settingskey::conventionsArrangerTool).toInt(), 4);
    EXPECT_EQ(stored(settingskey::conventionsPianoRollTool).toInt(), 5);
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
}

TEST(EditingConventions, ChoosingAToolInThePianoRollStoresOnlyThePianoRollTool)
{
    storeValue(settingskey::conventionsArrangerTool, 1);
    Window w;
    w.toolbar->setEditingContext(1); // the program's own change: nothing is stored
    EXPECT_FALSE(hasKey(settingskey::conventionsPianoRollTool));
    w.click(w.toolbar->toolButton(6));
    EXPECT_EQ(stored(settingskey::conventionsPianoRollTool).toInt(), 6);
    EXPECT_EQ(stored(settingskey::conventionsArrangerTool).toInt(), 1);
}

TEST(EditingConventions, ASyncThatMatchesTheStoreWritesNothing)
{
    setConventionsPreset("Morvellan (default)");
    Window w;
    // Nothing has been stored for the six settings, so the controls stand at their defaults. The
    // loop below tests for the keys rather than their values, because writing a default back would
    // leave every value looking right and still create the key.
    w.host.syncEditingConventions();
    w.click(w.toolbar->toolButton(0)); // already the tool in force
    for (const QString& key : kSixKeys)
        EXPECT_FALSE(hasKey(key)) << key.toStdString();
    EXPECT_EQ(stored(settingskey::conventionsPreset).toString(), "Morvellan (default)");
}

TEST(EditingConventions, AutoScrollOnAndOffWritesTwiceAndThePresetStaysGone)
{
    setConventionsPreset("REAPER style");
    Window w;
    w.click(w.toolbar->autoScrollButton);
    EXPECT_TRUE(stored(settingskey::timelineAutoScroll).toBool());
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
    w.click(w.toolbar->autoScrollButton);
    // Stored false and never stored both read as false, so the key itself has to be checked to
    // prove that the second click wrote something.
    EXPECT_TRUE(hasKey(settingskey::timelineAutoScroll));
    EXPECT_FALSE(stored(settingskey::timelineAutoScroll).toBool());
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
}

TEST(EditingConventions, ABuiltInPresetKeepsItsNameThroughTheToolbarsOwnSignals)
{
    Window w;
    // Counts what the toolbar emits while the preset is being applied. Without it the case could
    // pass simply because no signal fired; at least two show that the host did receive changes and
    // still kept the preset name.
    int emitted = 0;
    QObject::connect(w.toolbar, &TimelineEditingToolbar::toolChanged, [&] { ++emitted; });
    QObject::connect(w.toolbar, &TimelineEditingToolbar::autoScrollChanged, [&] { ++emitted; });
    ASSERT_TRUE(applyConventionsPreset(&w.host, "FL Studio style"));
    EXPECT_GE(emitted, 2);
    EXPECT_EQ(stored(settingskey::conventionsPreset).toString(), "FL Studio style");
    EXPECT_EQ(stored(settingskey::conventionsArrangerTool).toInt(), 4);
    EXPECT_TRUE(stored(settingskey::timelineAutoScroll).toBool());
    EXPECT_TRUE(w.view->rightClickDeletes());
    EXPECT_EQ(w.toolbar->currentTool(), 4);
    // The flag has to be down again once the preset is in place.
    EXPECT_FALSE(w.host.applyingControls);

    // Preset names match by exact case, and an empty name matches none. A refused name returns
    // false and leaves the stored one as it was.
    EXPECT_FALSE(applyConventionsPreset(&w.host, "fl studio style"));
    EXPECT_FALSE(applyConventionsPreset(&w.host, ""));
    EXPECT_EQ(stored(settingskey::conventionsPreset).toString(), "FL Studio style");
}

TEST(EditingConventions, ALowerCaseDivisionMatchesNoEntryAndTheNextSyncStoresTheBoxsText)
{
    storeValue(settingskey::conventionsSnapDivision, "bar");
    setConventionsPreset("Ableton Live style");
    Window w;
    EXPECT_EQ(w.toolbar->snapDivisionBox->currentText(), "Line");
    // One click would leave snap off. Two bring it back to on, so the stored division is what ends
    // up different: "bar" is replaced by "Line", the text the box shows.
    w.click(w.toolbar->snapButton);
    w.click(w.toolbar->snapButton); // back on: only the division differs now
    EXPECT_EQ(stored(settingskey::conventionsSnapDivision).toString(), "Line");
    EXPECT_TRUE(stored(settingskey::conventionsSnapEnabled).toBool());
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
}

TEST(EditingConventions, ADialogChangeDropsThePresetAndTheViewFollowsTheStore)
{
    setConventionsPreset("Pro Tools style");
    Window w;
    EXPECT_FALSE(w.view->rightClickDeletes());
    storeValue(settingskey::conventionsRightClickDeletes, true); // as the dialog stores it
    // The store was changed directly, so the host learns of it through this call, which both drops
    // the preset name and hands the new value to the view.
    w.host.onConventionsChanged();
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
    EXPECT_TRUE(w.view->rightClickDeletes());

    // Even with nothing changed the name goes.
    setConventionsPreset("Pro Tools style");
    w.host.onConventionsChanged();
    EXPECT_FALSE(hasKey(settingskey::conventionsPreset));
}

TEST(EditingConventions, WithoutAToolbarASyncReadsAndWritesNothing)
{
    setConventionsPreset("Studio One style");
    storeValue(settingskey::conventionsRightClickDeletes, true);
    Window w(false);
    EXPECT_TRUE(w.view->rightClickDeletes()); // the view still takes the stored value
    // Sets the view against the store, false against true. If the sync wrote the view's state
    // without a toolbar, the stored value would flip to false and the next check would catch it.
    w.view->setRightClickDeletes(false);
    w.host.syncEditingConventions();
    EXPECT_TRUE(stored(settingskey::conventionsRightClickDeletes).toBool());
    EXPECT_EQ(stored(settingskey::conventionsPreset).toString(), "Studio One style");
}

} // namespace
