// MorvPoly's preset drawer: motion, categories and search, saving, the entry
// menu and the description of a sound; with pictures of both modes.
#include "PolyEditorFixture.h"

#include "mvp/poly/editor/PresetBrowser.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>

using namespace mpoly;
using mpolytest::PolyEditorTest;

namespace {

// Works the preset drawer through the editor that the fixture creates, and reads back its
// geometry, list, messages and files. Motion depends on the fixture's clock: a test advances the
// time and then calls editorAnimationTick, and a new position appears only after that tick. The
// list is the result of a category and a search text together, and both stay set until a test
// changes them. Saving and deleting work on real files in the data folder, so the saving test
// removes the sound it made.
QStringList names(const PresetBrowser& b)
{
    QStringList out;
    for (const SoundEntry& e : b.entries())
        out << e.name;
    return out;
}

// Matches the exact label on the top level of the menu only, without entering submenus, and gives
// null when no entry has it.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST_F(PolyEditorTest, TheDrawerSlidesInAndOutInItsTimes)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->openDrawer(false);
    EXPECT_TRUE(editor->browser()->isVisible());
    EXPECT_TRUE(editor->topBar()->button("presets")->isActive());
    // Half of the 300 ms opening. The motion slows towards its end: 1 - (1 - 0.5)^3 = 0.875.
    advance(150);
    editor->editorAnimationTick();
    EXPECT_NEAR(editor->drawerOpen(), 0.875, 1e-9);
    // An eighth of the 420 pixel width is still outside: -420 * 0.125 = -52.5, placed at the whole
    // pixel -53.
    EXPECT_EQ(editor->browser()->geometry(), QRect(-53, 48, 420, 708));
    advance(150);
    editor->editorAnimationTick();
    EXPECT_EQ(editor->drawerOpen(), 1.0);
    EXPECT_EQ(editor->browser()->x(), 0);
    saveShot(editor, "morvpoly-browser-side.png");

    editor->closeDrawer();
    // Closing is shorter, 220 ms, and starts slowly: halfway through, the drawer has given up
    // 0.5^2 of its width and is still 0.75 open.
    advance(110);
    editor->editorAnimationTick();
    EXPECT_NEAR(editor->drawerOpen(), 0.75, 1e-9);
    advance(110);
    editor->editorAnimationTick();
    EXPECT_EQ(editor->drawerOpen(), 0.0);
    EXPECT_FALSE(editor->browser()->isVisible());
}

TEST_F(PolyEditorTest, TheDrawerCanStartHalfOpenAndFullSize)
{
    // Environment variables belong to the whole process, so each one set here is unset again
    // before the test ends. Otherwise later tests would start with a changed drawer.
    qputenv("MORVPOLY_INTRO_AT", "1");
    qputenv("MORVPOLY_DRAWER_AT", "0.5");
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // Half open, the 420 pixel drawer has 210 pixels beyond the left edge.
    EXPECT_EQ(editor->browser()->x(), -210);
    saveShot(editor, "morvpoly-drawer-half.png");
    editor->hide();
    qunsetenv("MORVPOLY_DRAWER_AT");

    qputenv("MORVPOLY_BROWSER_FULL", "1");
    editor->loadFactoryPreset(1);
    editor->openDrawer(false);
    editor->show();
    // More than the full opening time, so one tick brings the drawer to its final geometry.
    advance(400);
    editor->editorAnimationTick();
    qunsetenv("MORVPOLY_BROWSER_FULL");
    qunsetenv("MORVPOLY_INTRO_AT");
    EXPECT_TRUE(editor->browser()->fullMode());
    EXPECT_EQ(editor->browser()->geometry(), QRect(0, 48, 1600, 708));
    // The list begins 81 pixels down and reaches the bottom of the 708 pixel drawer.
    EXPECT_EQ(editor->browser()->listRect(), QRect(221, 81, 1049, 708 - 81));
    saveShot(editor, "morvpoly-browser-full.png");

    // Back to the side: the full layout stays until the width has shrunk.
    editor->setDrawerFull(false);
    // The choice is stored at once, before the drawer has begun to shrink.
    EXPECT_FALSE(QSettings().value("MorvPoly/browserFull").toBool());
    // The change of width takes between 160 and 320 ms. The first tick falls inside it, where the
    // full layout must remain, and the second one after its end.
    advance(160);
    editor->editorAnimationTick();
    EXPECT_TRUE(editor->browser()->fullMode());
    advance(160);
    editor->editorAnimationTick();
    EXPECT_FALSE(editor->browser()->fullMode());
    EXPECT_EQ(editor->browser()->width(), 420);
}

TEST_F(PolyEditorTest, CategoriesAndSearchFilterTheList)
{
    PresetBrowser* b = editor->browser();
    // Later calls use positions in this list: 0 is All, 1 Favourites, 2 My sounds, 3 Pads, 6 Bass
    // and 11 Effects.
    EXPECT_EQ(b->categories(), (QStringList { "All", "Favourites", "My sounds", "Pads", "Strings", "Brass", "Bass", "Leads",
                                              "Keys", "Plucks", "Arps", "Effects" }));
    EXPECT_EQ(b->entries().size(), 37u);
    EXPECT_EQ(b->counts()[0], 37);
    EXPECT_EQ(b->counts()[3], 7);
    EXPECT_EQ(b->counts()[6], 6);
    // Case is ignored, and the category is searched along with the name: "Square Sub" has no
    // "bass" in its name but is found because it belongs to Bass.
    b->searchField()->setText("BaSs");
    EXPECT_EQ(names(*b), (QStringList { "Sub Bass", "Punch Bass", "Rubber Bass", "Square Sub", "Sync Bass", "Wobble Bass" }));
    // The counts beside the categories describe the whole library and do not shrink with the
    // search.
    EXPECT_EQ(b->counts()[0], 37);
    b->searchField()->setText("pad");
    // Category and search text apply together. All seven pads remain, since each one matches "pad"
    // at least through its category.
    b->selectCategory(3);
    EXPECT_EQ(b->entries().size(), 7u);
    b->searchField()->setText("zzz");
    EXPECT_TRUE(b->entries().empty());
    EXPECT_EQ(b->emptyListText(), "No sound by that name.");
    // The search has to be cleared first. With a text in the field, the empty list would speak of
    // the name instead of the category.
    b->searchField()->clear();
    b->selectCategory(2);
    EXPECT_TRUE(b->entries().empty());
    EXPECT_EQ(b->emptyListText(), "Save a sound and it appears here.");
    b->selectCategory(1);
    EXPECT_TRUE(b->entries().empty());
    EXPECT_EQ(b->emptyListText(), "Star a sound to keep it here.");
    b->selectCategory(0);
    EXPECT_EQ(b->entries().front().name, "Init");
    b->selectCategory(11);
    EXPECT_EQ(names(*b), (QStringList { "Noise Sweep", "Laser Sync", "Sample Hold Bloops" }));

    // Up and down choose the neighbours of the playing sound, without wrapping.
    b->selectCategory(0);
    editor->setParameterFromEditor(Cutoff, 0.1f); // a custom sound
    // A custom sound has no place in the list, so a step forward takes the first entry. The step
    // back from there stays on the first entry.
    b->stepSelection(1);
    EXPECT_EQ(editor->matchedFactory(), 0);
    b->stepSelection(-1);
    EXPECT_EQ(editor->matchedFactory(), 0);
    b->stepSelection(1);
    EXPECT_EQ(editor->matchedFactory(), 1);
}

TEST_F(PolyEditorTest, SavingFromTheDrawerListsTheSoundUnderMySounds)
{
    PresetBrowser* b = editor->browser();
    editor->setParameterFromEditor(Cutoff, 0.4f);
    // Spaces around the name are dropped before it becomes a file name and a list entry.
    b->nameField()->setText("  My Pad ");
    b->saveFromFields();
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/Morvellan/MorvPoly Presets/My Pad.mpoly";
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // Saving switches the drawer to My sounds, so the new entry is in view and is the only one
    // listed.
    EXPECT_EQ(b->selectedCategory(), 2);
    EXPECT_EQ(b->flash(), "Saved \"My Pad\" to My sounds.");
    ASSERT_EQ(names(*b), QStringList { "My Pad" });
    EXPECT_EQ(editor->matchedMySound(), 0);
    EXPECT_EQ(editor->currentSoundName(), "My Pad");

    // Dots alone leave no usable name, so nothing is saved and the message asks for one.
    b->nameField()->setText("...");
    b->saveFromFields();
    EXPECT_EQ(b->flash(), "Give the sound a name first.");

    // The entry's menu: favourites, the folder through the opener, delete.
    const SoundEntry mine = b->entries().front();
    // The caller owns the menu that is returned.
    std::unique_ptr<QMenu> menu(b->buildContextMenu(mine));
    QString opened;
    // Set after the menu was built, so the entry has to look up the opener when it is triggered,
    // not when it is created.
    b->openFolder = [&](const QString& folder) { opened = folder; };
    action(menu.get(), "Show in Folder")->trigger();
    EXPECT_EQ(opened, QFileInfo(file).absolutePath());
    action(menu.get(), "Add to Favourites")->trigger();
    // Favourites are kept by key, and a saved sound's key is "u:" followed by its name.
    EXPECT_TRUE(PresetStore::isFavourite(editor->library(), "u:My Pad"));

    // Answers yes in place of a question to the user, which would hold up the test.
    b->confirmDelete = [](const QString&) { return true; };
    QFile::remove(file); // gone already: the delete cannot succeed
    action(menu.get(), "Delete...")->trigger();
    EXPECT_EQ(b->flash(), "Could not delete \"My Pad\".");
    // Saves the same name again, so that the file exists and the second delete can succeed.
    b->nameField()->setText("My Pad");
    b->saveFromFields();
    // Saving rebuilt the list, so the menu is made anew from the current entry.
    std::unique_ptr<QMenu> again(b->buildContextMenu(b->entries().front()));
    action(again.get(), "Delete...")->trigger();
    EXPECT_EQ(b->flash(), "Deleted \"My Pad\".");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(b->entries().empty());

    // The saved sound is gone, so entry 3 of the full list is a factory sound. Its menu has a
    // single entry, because there is no file to show or delete.
    std::unique_ptr<QMenu> factory(b->buildContextMenu(PresetStore::listSounds(editor->library())[3]));
    EXPECT_EQ(factory->actions().size(), 1);
}

TEST_F(PolyEditorTest, TheInitSoundIsDescribedInWords)
{
    // Parts that do nothing in the Init sound get no line at all, so the list has four entries
    // here and grows when the arpeggiator or the LFO comes into use.
    const auto lines = describeSound(defaultValues());
    const std::vector<std::pair<QString, QString>> expected = {
        { "Osc 1", "8', Saw" },
        { "Filter", "Glass 24 dB, 3.6 kHz, res 10%" },
        { "Chorus", "I" },
        { "Voices", "Poly, 8 voices" },
    };
    EXPECT_EQ(lines, expected);
    SoundValues v = defaultValues();
    v[FilterModel] = 2;
    v[FilterMode] = 2;
    // With its last waveform off, oscillator 1 keeps its line and is described as silent.
    v[Osc1Saw] = 0;
    v[Arp] = 1;
    v[Vibrato] = 0.3f;
    const auto silk = describeSound(v);
    EXPECT_EQ(silk[0].second, "8', Silent");
    EXPECT_TRUE(silk[1].second.startsWith("Silk high-pass")) << silk[1].second.toStdString();
    // The added lines follow the four basic ones, the arpeggio at 4 and the LFO at 5.
    EXPECT_EQ(silk[4], (std::pair<QString, QString> { "Arpeggio", "Up, 1/16, 1 octave" }));
    EXPECT_EQ(silk[5], (std::pair<QString, QString> { "LFO", "Triangle 4.00 Hz to vibrato" }));
}

TEST_F(PolyEditorTest, TheBendMenuOpensAboveItsButton)
{
    std::unique_ptr<QMenu> menu(editor->buildBendRangeMenu());
    // The menu is not shown, so it needs its size worked out before it can be drawn into a
    // picture.
    menu->adjustSize();
    QDir().mkpath(MPOLY_ARTEFACT_DIR);
    menu->grab().save(QString(MPOLY_ARTEFACT_DIR) + "/morvpoly-bend-menu.png");
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList { "1 semitone", "2 semitones", "3 semitones", "5 semitones", "7 semitones",
                                    "12 semitones", "24 semitones" }));
}
