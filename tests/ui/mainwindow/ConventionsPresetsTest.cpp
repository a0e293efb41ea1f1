// The six editing-convention presets over the defaults, applied with and
// without the editing toolbar, and a hand change that drops the preset name.
#include "ui/mainwindow/actions/EditingConventions.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

// Removes the stored editing conventions and the preset name, so that the next load yields the
// defaults. Each test calls it first, because presets are written to the settings store and would
// otherwise carry over from one test to the next. The tests then apply presets by name through an
// EditingConventionsHost and read the result back from the store, not from the host object.
void clearConventions()
{
    auto settings = app::openSettings();
    // A convention stored under a further key has to be added here too, or a value left by an
    // earlier test could break the comparison with the defaults.
    for (const QString& key : { settingskey::conventionsArrangerTool, settingskey::conventionsPianoRollTool,
                                settingskey::conventionsSnapEnabled, settingskey::conventionsSnapDivision,
                                settingskey::timelineAutoScroll, settingskey::conventionsRightClickDeletes,
                                settingskey::conventionsPreset })
        settings->remove(key);
}

} // namespace

TEST(ConventionsPresets, DefaultsAndTheSixPresets)
{
    clearConventions();
    const EditingConventions loaded = EditingConventionsHost::loadEditingConventions();
    // Compares against the struct's own defaults; the literal checks after it pin those defaults,
    // so changing one in the struct alone still fails here.
    EXPECT_EQ(loaded, EditingConventions {});
    EXPECT_EQ(loaded.arrangerTool, 0);
    EXPECT_EQ(loaded.pianoRollTool, 4);
    EXPECT_TRUE(loaded.snapEnabled);
    EXPECT_EQ(loaded.snapDivision, QStringLiteral("Line"));
    EXPECT_FALSE(loaded.autoScroll);
    EXPECT_FALSE(loaded.rightClickDeletes);

    struct Expect { const char* name; const char* description; int arranger; bool snap; bool follow; bool deletes; };
    // Rows are matched to the preset list by index, so the order counts as well as the values.
    const Expect presets[] = {
        { "Morvellan (default)", "Morvellan's own editing behaviour.", 0, true, false, false },
        { "FL Studio style", "Draw tool, right-click deletes.", 4, true, true, true },
        { "Ableton Live style", "Select tool, follow playback on.", 0, true, true, false },
        { "Pro Tools style", "Free positioning: snap off.", 0, false, false, false },
        { "Studio One style", "Adaptive snap, follow playback on.", 0, true, true, false },
        { "REAPER style", "Close to Morvellan's defaults.", 0, true, true, false },
    };
    const auto& list = conventionsPresets();
    ASSERT_EQ(list.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& p = list[i];
        const Expect& e = presets[i];
        EXPECT_EQ(p.name, QLatin1String(e.name));
        EXPECT_EQ(p.description, QLatin1String(e.description));
        EXPECT_EQ(p.conventions.arrangerTool, e.arranger) << e.name;
        // The piano roll tool and the snap division are the same in all six presets, hence
        // literals here and no columns in the table.
        EXPECT_EQ(p.conventions.pianoRollTool, 4) << e.name;
        EXPECT_EQ(p.conventions.snapEnabled, e.snap) << e.name;
        EXPECT_EQ(p.conventions.snapDivision, QStringLiteral("Line")) << e.name;
        EXPECT_EQ(p.conventions.autoScroll, e.follow) << e.name;
        EXPECT_EQ(p.conventions.rightClickDeletes, e.deletes) << e.name;
    }
}

TEST(ConventionsPresets, EachPresetStartsFromTheDefaultsEvenWithoutAToolbar)
{
    clearConventions();
    EditingConventionsHost window; // no toolbar, no timeline yet
    ASSERT_TRUE(applyConventionsPreset(&window, QStringLiteral("FL Studio style")));
    // The first preset sets arranger tool 4, auto-scroll and right-click delete. The second must
    // bring these back to 0, false and false, which would fail if it wrote only its own
    // difference, snap off, over the stored values.
    ASSERT_TRUE(applyConventionsPreset(&window, QStringLiteral("Pro Tools style")));
    const EditingConventions c = EditingConventionsHost::loadEditingConventions();
    EXPECT_EQ(c.arrangerTool, 0);
    EXPECT_FALSE(c.autoScroll);
    EXPECT_FALSE(c.rightClickDeletes);
    EXPECT_FALSE(c.snapEnabled);
    EXPECT_EQ(app::openSettings()->value(settingskey::conventionsPreset).toString(), QStringLiteral("Pro Tools style"));

    // Names match by exact case. A refused name, whether miscased or unknown, must leave both the
    // stored conventions and the stored preset name as they were.
    EXPECT_FALSE(applyConventionsPreset(&window, QStringLiteral("pro tools style")));
    EXPECT_FALSE(applyConventionsPreset(&window, QStringLiteral("Cubase style")));
    EXPECT_EQ(EditingConventionsHost::loadEditingConventions(), c);
    EXPECT_EQ(app::openSettings()->value(settingskey::conventionsPreset).toString(), QStringLiteral("Pro Tools style"));
}

TEST(ConventionsPresets, AHandChangeOfTheDivisionDropsThePresetAndTheSameValueDoesNot)
{
    clearConventions();
    QWidget root;
    // The toolbar and the view are children of root, which deletes them, so they are allocated
    // with new and never deleted here.
    auto* toolbar = new TimelineEditingToolbar(&root);
    auto* view = new TimelineView(&root);
    EditingConventionsHost window;
    window.installEditingControls(&root, toolbar, view);
    ASSERT_TRUE(applyConventionsPreset(&window, QStringLiteral("Studio One style")));
    QComboBox* box = toolbar->snapDivisionBox;
    ASSERT_NE(box, nullptr);
    // Two entries are needed so that the later switch has another index to go to.
    ASSERT_GE(box->count(), 2);
    box->setCurrentIndex(box->currentIndex()); // the value it already has
    // Setting the current index again emits no change signal in Qt, so the name stays. This also
    // shows that applying the preset with the toolbar installed left its name stored.
    EXPECT_TRUE(app::openSettings()->contains(settingskey::conventionsPreset));
    // Picks an index that surely differs: 1 when the box is at 0, otherwise 0.
    box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
    EXPECT_FALSE(app::openSettings()->contains(settingskey::conventionsPreset));
    // The new division must reach the store too, not just clear the preset name.
    EXPECT_EQ(EditingConventionsHost::loadEditingConventions().snapDivision, box->currentText());
}
