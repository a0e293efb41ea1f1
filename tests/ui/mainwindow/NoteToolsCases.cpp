// The note tools through the window: the mixer's MIDI effects panel bound to
// an instrument's chain with every change an undo step and every step a
// refresh; articulation set-up with its undo texts, links and learning; the
// live key switch around a played key against a recording engine stand-in.
#include "model/ClipData.h"
#include "model/edits/MidiFxChain.h"
#include "ui/editors/articulations/ArticulationsDialog.h"
#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxPreview.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/midifx/MidiFxPanel.h"
#include "ui/mixer/MixerInspector.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QUndoStack>

namespace {

// The id reported as running, and the key under which the chains and articulation maps are looked
// up.
constexpr std::int32_t kInstrument = 7;

// Shows a clip with a single note, pitch 62, in the roll. Panel tests drive the mixer's MIDI
// effects panel through its hooks, and articulation tests act on the dialog through setUp, which
// is a helper of this class and not the SetUp override.
class NoteTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.instrumentAlive = [](std::int32_t id) { return id == kInstrument; };
        clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
        ASSERT_TRUE(clip);
        clip->pluginId = kInstrument;
        NoteData n;
        n.note = 62;
        n.lengthSteps = 4;
        clip->midiNotes.append(n);
        w.showClipInRoll(clip);
        ASSERT_EQ(w.pianoRollView->clip, clip);
        w.undoStack->clear();
    }

    /** Runs the set-up with `inside` acting on the open dialog; returns its result. */
    void setUp(std::function<int(articui::Dialog&)> inside)
    {
        // The hook is in place for this one call only. The callbacks may capture locals of a test,
        // so a later opening must not find an old one.
        w.runArticulationDialog = std::move(inside);
        w.openArticulationSetup();
        w.runArticulationDialog = nullptr;
    }

    MainWindow w;
    morvellan::ClipData* clip = nullptr;
};

} // namespace

TEST_F(NoteTools, TheInspectorsPanelCommitsStepsAndFollowsUndoAndRedo)
{
    ASSERT_TRUE(w.mixerViewWidget->instrumentPanelHooks); // installed with the window
    midifxui::Panel* panel = w.mixerViewWidget->inspector.midiFxPanel;
    ASSERT_NE(panel, nullptr);
    // Binds the panel to the instrument. From here on it has to follow each change of the chain
    // without being bound again.
    panel->setTarget(kInstrument, w.midiFxPanelHooks(kInstrument));
    EXPECT_TRUE(panel->cards().isEmpty());

    // Stands in for the pop-up menu and returns the chosen kind; 4 is the chord, as the undo text
    // confirms.
    panel->runAddMenu = [](QMenu&) { return 4; };
    panel->showAddMenu(QPoint());
    ASSERT_EQ(w.midiFxChains.value(kInstrument).size(), 1);
    EXPECT_EQ(w.undoStack->undoText(), "Add Chord");
    EXPECT_EQ(panel->cards().size(), 1);
    EXPECT_TRUE(w.projectModified);

    // The preview shows the roll's notes of this instrument.
    ASSERT_NE(panel->preview(), nullptr);
    ASSERT_EQ(panel->preview()->written().size(), 1u);
    EXPECT_EQ(panel->preview()->written()[0].pitch, 62);
    // One written note and three played ones: a new chord effect adds two voices to the note in
    // the roll.
    EXPECT_EQ(panel->preview()->played().size(), 3u);

    // One drag's commits merge; an unchanged chain records nothing.
    midifx::Chain chain = w.midiFxChains.value(kInstrument);
    // Both commits in the loop carry the merge key 99 and end up in a single step. The one after
    // it passes the chain as it already stands and records nothing, so the count is 2: "Add Chord"
    // and the merged change.
    midifxui::Hooks hooks = w.midiFxPanelHooks(kInstrument);
    for (float inversion : { 1.0f, 2.0f }) {
        chain[0].settings[12] = inversion;
        hooks.commit(chain, "Chord Inversion", 99);
    }
    hooks.commit(chain, "Chord Inversion", 0);
    EXPECT_EQ(w.undoStack->count(), 2);
    EXPECT_EQ(panel->cards()[0]->effect().settings[12], 2.0f); // refreshed in place

    w.undoStack->undo();
    // Back to 0 and not to 1, since the merged step keeps the value from before the first commit.
    EXPECT_EQ(panel->cards()[0]->effect().settings[12], 0.0f);
    w.undoStack->undo();
    EXPECT_TRUE(w.midiFxChains.value(kInstrument).isEmpty());
    // Carries out deletions put off with deleteLater, which would otherwise wait for a running
    // event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel->cards().isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(panel->cards().size(), 1);
}

TEST_F(NoteTools, AnInstrumentStripShowsThePanelInTheInspector)
{
    for (int kind : { 7, 4, 2 })
        w.midiFxChains[kInstrument].append(midifx::makeEffect(kind));
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_FALSE(mixer->strips.isEmpty());
    // Turns an existing strip into an instrument strip by hand. This has to happen before it is
    // selected and the section built, because the inspector reads the strip at that point.
    mixer->strips[0].kind = 2;
    mixer->strips[0].pluginId = kInstrument;
    mixer->selectStrip(mixer->strips[0].trackId);
    mixer->buildInsertsSection();
    midifxui::Panel* panel = mixer->inspector.midiFxPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->pluginId(), kInstrument);
    // The window is not on screen yet, so isVisible would be false in any case. isHidden tells
    // only whether the panel itself was hidden.
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->cards().size(), 3);

    w.resize(1500, 950);
    w.show();
    w.mixerDock->show();
    // The geometry checks below need a settled layout, and one layout pass can post further
    // events.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget* host = mixer->inspector.host;
    ASSERT_NE(host, nullptr);
    // The panel lies inside the inspector, above the inserts heading, as wide as its column.
    const QRect inHost(panel->mapTo(host, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(host->rect().contains(inHost));
    if (mixer->inspector.insertsHeading)
        EXPECT_LT(inHost.bottom(), mixer->inspector.insertsHeading->mapTo(host, QPoint(0, 0)).y());
    EXPECT_GT(panel->width(), 150);
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(host->grab().save(dir + QStringLiteral("/mixer-inspector-midifx.png")));
}

TEST_F(NoteTools, TheSongKeyRefreshesTheBoundPanel)
{
    clip->midiNotes[0].note = 61; // C#: outside D minor, nearest below on a tie
    midifx::Effect scale = midifx::makeEffect(2);
    scale.settings[3] = 1; // follows the song key
    w.midiFxChains.insert(kInstrument, { scale });
    midifxui::Panel* panel = w.mixerViewWidget->inspector.midiFxPanel;
    ASSERT_NE(panel, nullptr);
    panel->setTarget(kInstrument, w.midiFxPanelHooks(kInstrument));
    ASSERT_NE(panel->preview(), nullptr);
    // No song key is set yet, so the effect lets the note through unchanged.
    EXPECT_EQ(panel->preview()->played().at(0).pitch, 61);
    // D minor contains 60 and 62, both one semitone from 61, and the lower one wins. The panel is
    // not bound again, so the new pitch shows that the key change refreshed it.
    w.setSongKey(2, 2);
    EXPECT_EQ(panel->preview()->played().at(0).pitch, 60);
    w.undoStack->undo();
    EXPECT_EQ(panel->preview()->played().at(0).pitch, 61);
}

TEST_F(NoteTools, SetUpArticulationsIsOneUndoStepAndNothingForAnUnchangedOk)
{
    // Accepts the dialog as it opens. The instrument had no map, so even the untouched starting
    // rows are a change and get stored.
    setUp([](articui::Dialog& d) {
        EXPECT_EQ(d.windowTitle(), "Articulations - this instrument");
        d.acceptIfValid();
        return d.result();
    });
    ASSERT_TRUE(w.articulationMaps.contains(kInstrument));
    EXPECT_EQ(w.undoStack->undoText(), "Set Up Articulations");
    EXPECT_EQ(w.articulationMaps.value(kInstrument).items.size(), 2);
    EXPECT_EQ(w.pianoRollView->articulationCombo->count(), 2);

    const int steps = w.undoStack->count();
    // This time the same content is already stored, so accepting it adds no step.
    setUp([](articui::Dialog& d) {
        d.acceptIfValid();
        return d.result();
    });
    EXPECT_EQ(w.undoStack->count(), steps);
    // Edits a name and then rejects, which must leave both the map and the stack alone.
    setUp([](articui::Dialog& d) {
        d.table()->item(0, articui::Dialog::NameColumn)->setText("Long");
        d.reject();
        return d.result();
    });
    EXPECT_EQ(w.undoStack->count(), steps);

    w.undoStack->undo(); // back to no map at all
    // Undo takes the entry away altogether; an empty map left in its place would still be found by
    // contains.
    EXPECT_FALSE(w.articulationMaps.contains(kInstrument));
    w.undoStack->redo();
    EXPECT_TRUE(w.articulationMaps.contains(kInstrument));

    setUp([](articui::Dialog& d) {
        d.removeMap();
        return d.result();
    });
    EXPECT_EQ(w.undoStack->undoText(), "Remove Articulation Map");
    EXPECT_FALSE(w.articulationMaps.contains(kInstrument));
    const int after = w.undoStack->count();
    setUp([](articui::Dialog& d) { // removing no map pushes nothing
        d.removeMap();
        return d.result();
    });
    EXPECT_EQ(w.undoStack->count(), after);
}

TEST_F(NoteTools, ALinkedInstanceChangesTheMapOfTheOneItStandsFor)
{
    // The first id of the link stands for the others: 7 leads to 9, and 9 to itself. An id in no
    // link, such as 0, comes back unchanged.
    w.instanceLinks.insert("layer", { 9, kInstrument });
    EXPECT_EQ(w.linkedPluginId(kInstrument), 9);
    EXPECT_EQ(w.linkedPluginId(9), 9);
    EXPECT_EQ(w.linkedPluginId(0), 0);
    setUp([](articui::Dialog& d) {
        d.acceptIfValid();
        return d.result();
    });
    EXPECT_TRUE(w.articulationMaps.contains(9));
    EXPECT_FALSE(w.articulationMaps.contains(kInstrument));
    // The roll's clip plays 7, yet its list shows the two items stored under 9, so the roll
    // follows the link as well.
    EXPECT_EQ(w.pianoRollView->articulationCombo->count(), 2);
}

TEST_F(NoteTools, LearningTakesTheNextLiveNoteAndEndsWithTheDialog)
{
    setUp([this](articui::Dialog& d) {
        d.startLearn(1);
        EXPECT_TRUE(bool(w.liveMidi.noteLearnCallback));
        // Note 12 is C0, because octaves are counted from -1: 12 / 12 - 1 = 0.
        w.liveMidi.noteLearnCallback(12); // what the MIDI drain hands over and swallows
        EXPECT_EQ(d.table()->item(1, articui::Dialog::KeysColumn)->text(), "C0");
        d.startLearn(0); // still waiting when the dialog closes
        d.acceptIfValid();
        return d.result();
    });
    // The second learn never got its note. Closing the dialog must still clear the callback, or it
    // would reach into a dialog that is gone.
    EXPECT_FALSE(bool(w.liveMidi.noteLearnCallback));
    EXPECT_EQ(w.articulationMaps.value(kInstrument).items[1].keys, QList<int32_t>({ 12 }));
}

TEST_F(NoteTools, ASecondLearnReplacesTheFirstAndOnlyTheLatestHearsThePlayedNote)
{
    setUp([this](articui::Dialog& d) {
        d.startLearn(0);
        d.startLearn(1);
        // A note-on for key 40 on the first channel. 40 is three octaves and four semitones, which
        // makes it E2. Only row 1, the last to ask, may take it.
        w.routeMidiMessage(0x90, 0, 40, 100, false); // through the live path, as the drain hands it over
        w.routeMidiMessage(0x80, 0, 40, 0, false);
        EXPECT_EQ(d.table()->item(1, articui::Dialog::KeysColumn)->text(), "E2");
        EXPECT_NE(d.table()->item(0, articui::Dialog::KeysColumn)->text(), "E2");
        EXPECT_FALSE(bool(w.liveMidi.noteLearnCallback)) << "the note empties the listener";
        d.startLearn(0);
        d.endLearn(); // stops listening: the next note is not learnt
        // Key 43 would read G2. After endLearn it has to pass by row 0 without being written
        // there.
        w.routeMidiMessage(0x90, 0, 43, 100, false);
        w.routeMidiMessage(0x80, 0, 43, 0, false);
        EXPECT_NE(d.table()->item(0, articui::Dialog::KeysColumn)->text(), "G2");
        return int(QDialog::Rejected);
    });
}

TEST_F(NoteTools, LiveKeySwitchSendsControllersThenKeysAndKeepsAHeldKey)
{
    QStringList sent;
    w.engineReady = true;
    // The three hooks write each call into one list, so the order across controllers and keys can
    // be checked as well as the values.
    w.liveMidi.calls.controlChange = [&](std::int32_t id, int c, int v) {
        sent.append(QStringLiteral("cc %1 %2 %3").arg(id).arg(c).arg(v));
        return true;
    };
    w.liveMidi.calls.noteOn = [&](std::int32_t id, int n, int v) {
        sent.append(QStringLiteral("on %1 %2 %3").arg(id).arg(n).arg(v));
        return true;
    };
    w.liveMidi.calls.noteOff = [&](std::int32_t id, int n) {
        sent.append(QStringLiteral("off %1 %2").arg(id).arg(n));
        return true;
    };
    artic::Map map;
    map.addItem("Legato");
    map.addItem("Staccato");
    // Taken only after both items were added, since a growing list may move its elements and leave
    // the reference dangling.
    artic::Item& legato = map.items[0];
    legato.keys = { 24, 26 };
    legato.keyVelocity = 90;
    legato.cc = { { 32, 1 }, { 1, 64 } };
    map.items[1].keys = { 25 };
    w.applyArticulationMap(kInstrument, map);

    EXPECT_EQ(w.liveArticulationFor(kInstrument), map.items[0].id); // the roll's first choice
    EXPECT_EQ(w.liveArticulationFor(3), 0);                   // another instrument
    w.sendLiveArticulationSwitch(kInstrument);
    // The controllers go out first, in their stored order, so they are in effect before the keys
    // sound. Both keys use the item's own velocity of 90.
    EXPECT_EQ(sent, QStringList({ "cc 7 32 1", "cc 7 1 64", "on 7 24 90", "on 7 26 90" }));

    sent.clear();
    // Marks key 26 as played by hand on the same instrument. The release then sends a note-off for
    // 24 alone, as ending 26 would cut off a key that is still down.
    w.liveMidi.heldAuditionNotes.insert(26, kInstrument); // the user holds that very key
    w.releaseLiveArticulationSwitch(kInstrument);
    EXPECT_EQ(sent, QStringList({ "off 7 24" }));
    sent.clear();
    // The first release forgets what was sent, including the key it skipped, so a repeated call
    // has nothing left to do.
    w.releaseLiveArticulationSwitch(kInstrument); // released once only
    EXPECT_TRUE(sent.isEmpty());

    // The live switch follows the choice in the roll's list, so another entry there changes the
    // articulation sent with the next key.
    w.pianoRollView->articulationCombo->setCurrentIndex(1);
    EXPECT_EQ(w.liveArticulationFor(kInstrument), map.items[1].id);
}
