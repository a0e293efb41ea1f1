// What the roll's header and instrument picker ask of the window: the last
// chosen sample or instrument giving new patterns their sound, provisional
// sounds of empty patterns, single-instrument clips, the ruler seek's mark,
// the close button, activated rows (the finder, the typing keyboard) and the
// finder's pick loading a real instrument that the roll then plays.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include "RollPickerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUndoStack>

#include <optional>

using morvellan::ClipData;

namespace {

// Drives the picker as a user would, by changing the combo box or emitting its signals, and then
// reads the clip, the pattern book and the window's remembered choices. RollPickerSeams replaces
// the roll's lists of live plug-ins and samples, so its tests load no plug-in. The RollPickerLoads
// tests load real modules: backends are registered before the window exists and shut down after it
// is gone. In notes, clips and patterns alike, a plug-in id of 0 means that none is bound.
NoteData note(int pitch, double start, std::int32_t plugin = 0)
{
    NoteData n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = 1.0;
    n.velocity = 100;
    n.pluginId = plugin;
    return n;
}

// Feeds the roll two fixed lists instead of the loaded plug-ins and project samples. The callbacks
// read the members on each call, so a test can change a list half way and the next query sees it.
class RollPickerSeams : public RollPickerFixture
{
protected:
    void SetUp() override
    {
        roll = w.pianoRollView;
        ASSERT_TRUE(roll);
        roll->livePlugins = [this] { return plugins; };
        roll->instrumentSamples = [this] { return samples; };
        // Building the window may leave steps on the stack; the tests start from an empty one.
        w.undoStack->clear();
    }

    // The last value tells instruments from effects: 5 and 9 can be chosen, 6 cannot.
    QList<instrpicker::LivePlugin> plugins = { { 5, QStringLiteral("Kars"), QStringLiteral("VST2"), true },
                                               { 6, QStringLiteral("ZamComp"), QStringLiteral("VST2"), false },
                                               { 9, QStringLiteral("Nekobi"), QStringLiteral("VST2"), true } };
    QStringList samples = { QStringLiteral("/s/kick.wav"), QStringLiteral("/s/snare.wav") };
};

} // namespace

TEST_F(RollPickerSeams, theLastChoiceSampleOrInstrumentGivesNewPatternsTheirSound)
{
    ClipData* c = makeClip({ note(60, 0) });
    roll->showPattern(c);
    EXPECT_EQ(w.defaultInstrumentId(), 0) << "nothing chosen yet";

    // Changing the index runs the same path as a pick: the window notes the instrument and the
    // time it was chosen.
    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("plugin:9")));
    EXPECT_EQ(w.chosenInstrumentId, 9);
    EXPECT_GT(w.chosenInstrumentTimeMs, 0);
    EXPECT_EQ(w.defaultInstrumentId(), 9);
    const QString byInstrument = w.createAndRecordPattern();
    ASSERT_TRUE(w.patternBook.find(byInstrument));
    EXPECT_EQ(w.patternBook.find(byInstrument)->pluginId, 9);
    // Both ways to a new pattern, recording one and placing a clip, must take the same default.
    ClipData* placed = patternclips::addMidiPatternClip(w, 1, 4.0, false);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->pluginId, 9);
    // Instrument and sample exclude each other: a new clip carries either an id or a path.
    EXPECT_TRUE(placed->samplePath.isEmpty());

    // A sample chosen afterwards wins; the instrument is still remembered but older.
    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("/s/snare.wav")));
    EXPECT_EQ(w.pickedSamplePath, QStringLiteral("/s/snare.wav"));
    // The newer of the two choices decides. With the sample picked last, the default instrument is
    // 0 although an instrument is still remembered.
    EXPECT_EQ(w.defaultInstrumentId(), 0);
    const QString bySample = w.createAndRecordPattern();
    EXPECT_EQ(w.patternBook.find(bySample)->pluginId, 0);
    EXPECT_EQ(w.patternBook.find(bySample)->samplePath, QStringLiteral("/s/snare.wav"));
    // The pair is plug-in id first, sample path second.
    EXPECT_EQ(w.patternInstruments.value(bySample), std::make_pair(std::int32_t(0), QStringLiteral("/s/snare.wav")));
    placed = patternclips::addMidiPatternClip(w, 1, 8.0, false);
    EXPECT_EQ(placed->samplePath, QStringLiteral("/s/snare.wav"));
    EXPECT_EQ(placed->pluginId, 0);

    // The same sample again takes no new number; an instrument after it does.
    const int revision = w.currentSampleRevision;
    w.noteChosenSample(QStringLiteral("/s/snare.wav"));
    // Choosing the same path again must not make the sample look newer, or it would overrule an
    // instrument chosen in between.
    EXPECT_EQ(w.currentSampleRevision, revision);
    w.noteChosenInstrument(5);
    EXPECT_EQ(w.defaultInstrumentId(), 5);
    // Effects, unloaded ids and nothing are no instrument choice.
    for (const std::int32_t id : { 6, 77, 0 }) {
        // 6 is in the list but is an effect, 77 is not in the list and 0 is no plug-in. Each must
        // leave the earlier choice of 5 in place.
        w.noteChosenInstrument(id);
        EXPECT_EQ(w.chosenInstrumentId, 5) << id;
    }
    // Unloaded since: new patterns fall back to the sample.
    plugins.removeIf([](const instrpicker::LivePlugin& p) { return p.id == 5; });
    // The remembered id is checked against the live list when it is asked for, so a removed
    // plug-in is not handed to new patterns.
    EXPECT_EQ(w.defaultInstrumentId(), 0);

    // Creating a pattern stays one undo step either way.
    const int patterns = int(w.patterns.size());
    // One undo reaches the pattern itself, although a clip was placed and sounds were chosen after
    // it; none of that put a step of its own on the stack.
    w.undoStack->undo();
    EXPECT_EQ(int(w.patterns.size()), patterns - 1);
    EXPECT_FALSE(w.patternBook.find(bySample));
    w.undoStack->redo();
    ASSERT_TRUE(w.patternBook.find(bySample));
    // The redone pattern must come back with its sound and not only with its id.
    EXPECT_EQ(w.patternBook.find(bySample)->samplePath, QStringLiteral("/s/snare.wav"));
}

TEST_F(RollPickerSeams, aDefaultGivenToAnEmptyPatternStaysProvisionalUntilTheUserChooses)
{
    // No notes: only an empty pattern can have a provisional sound.
    ClipData* c = makeClip({});
    roll->showPattern(c);
    ASSERT_EQ(roll->instrumentBox->currentIndex(), rowOf(QStringLiteral("/s/kick.wav")))
        << "the first project sample is the default";
    EXPECT_EQ(c->samplePath, QStringLiteral("/s/kick.wav"));
    // Merely showing the pattern filled in the sound. It is recorded as provisional so that it can
    // be told from one the user picked.
    ASSERT_TRUE(w.provisionalSounds.contains(c->patternId));
    EXPECT_EQ(w.provisionalSounds.value(c->patternId), std::make_pair(std::int32_t(0), QStringLiteral("/s/kick.wav")));
    EXPECT_TRUE(w.pickedSamplePath.isEmpty()) << "a default is no choice of the user's";
    EXPECT_EQ(w.patternInstruments.value(c->patternId).second, QStringLiteral("/s/kick.wav"))
        << "the build remembers the pattern's instrument";

    roll->instrumentBox->setCurrentIndex(rowOf(QStringLiteral("plugin:5")));
    // A pick by the user ends the provisional state at once; the pattern then owns its sound.
    EXPECT_FALSE(w.provisionalSounds.contains(c->patternId));
    EXPECT_EQ(c->pluginId, 5);

    // The last added plug-in is no provisional default: it is the user's own addition.
    ClipData* other = makeClip({});
    EXPECT_EQ(other->pluginId, 5) << "a new pattern plays the instrument chosen last";
    // Clears the inherited instrument so that showing the pattern has to look for a default again.
    other->pluginId = 0;
    roll->lastAddedPlugin = [] { return 9; };
    roll->showPattern(other);
    // The last added plug-in comes before the project's first sample, which would otherwise have
    // been the default as above.
    EXPECT_EQ(other->pluginId, 9);
    EXPECT_FALSE(w.provisionalSounds.contains(other->patternId));
    w.rememberProvisionalSound(other);
    EXPECT_TRUE(w.provisionalSounds.contains(other->patternId));
    w.forgetProvisionalSound(other->patternId);
    EXPECT_FALSE(w.provisionalSounds.contains(other->patternId));
    other->midiNotes = { note(60, 0) };
    // The call is harmless on a pattern with notes: it records nothing, so callers need not check
    // first.
    w.rememberProvisionalSound(other);
    EXPECT_FALSE(w.provisionalSounds.contains(other->patternId)) << "a pattern with notes has no provisional sound";
}

TEST_F(RollPickerSeams, aClipThatPlaysItsTracksOneInstrumentShowsEveryNoteAsItsOwn)
{
    struct Case
    {
        const char* name;
        bool follows;
        int track;
        std::int32_t plugin;
        const char* sample;
        bool single;
    };
    // A clip counts as single when it follows its track and has an instrument, or has neither
    // instrument nor sample. A sample alone makes it false; a sample left beside an instrument
    // does not matter.
    const Case cases[] = {
        { "follows with an instrument", true, 0, 5, "", true },
        { "follows with nothing", true, 0, 0, "", true },
        { "follows with a sample", true, 0, 0, "/s/kick.wav", false },
        { "instrument and a stale sample", true, 0, 5, "/s/kick.wav", true },
        { "does not follow", false, 0, 5, "", false },
    };
    for (const Case& k : cases) {
        // The two notes name different instruments, so only the clip's own state can make the grid
        // treat them as one.
        ClipData* c = makeClip({ note(60, 0, 5), note(62, 1, 9) });
        c->followsTrack = k.follows;
        c->trackIndex = k.track;
        c->pluginId = k.plugin;
        c->samplePath = QString::fromUtf8(k.sample);
        EXPECT_EQ(w.isSingleInstrumentClip(c), k.single) << k.name;
        roll->showPattern(c);
        // The window's answer has to reach the grid when the pattern is shown, so the same value
        // is checked at both ends.
        EXPECT_EQ(roll->grid->showAllInstruments(), k.single) << k.name;
    }
    ClipData audio;
    audio.kind = QStringLiteral("audio");
    audio.followsTrack = true;
    // Following a track is not enough: an audio clip has no instrument of its own, and a null clip
    // is answered with false.
    EXPECT_FALSE(w.isSingleInstrumentClip(&audio));
    EXPECT_FALSE(w.isSingleInstrumentClip(nullptr));
}

TEST_F(RollPickerSeams, aRulerSeekMarksTheRollUsedAndTheCloseButtonShowsTheSong)
{
    roll->showPattern(makeClip({ note(60, 0) }));
    roll->resize(900, 500);
    roll->show();
    QApplication::processEvents();
    // Showing the roll alone does not mark it as used; this makes the check after the click mean
    // something.
    EXPECT_FALSE(w.rollInFront);
    QTest::mouseClick(roll->ruler, Qt::LeftButton, Qt::NoModifier, QPoint(200, 16));
    EXPECT_TRUE(w.rollInFront) << "a ruler seek counts as using the roll";
    EXPECT_FALSE(roll->rulerSeeking) << "the gesture ended with the release";

    if (w.centreStack && w.timelinePage) {
        // Starts on the roll's page in pattern mode, so that both the page and the mode have to
        // change when the button is pressed.
        w.centreStack->setCurrentWidget(w.pianoRoll);
        w.transportMode = QStringLiteral("pattern");
        int back = 0;
        QObject::connect(roll, &PianoRollView::backToTimeline, roll, [&] { ++back; });
        roll->closeButton->click();
        EXPECT_EQ(w.centreStack->currentWidget(), w.timelinePage);
        EXPECT_EQ(w.transportMode, QStringLiteral("song"));
        // Exactly one signal: a second would make listeners leave the roll twice.
        EXPECT_EQ(back, 1);
    }
}

TEST_F(RollPickerSeams, anActivatedRowOpensTheFinderOrTakesTheTypingKeyboardBack)
{
    ClipData* c = makeClip({ note(60, 0, 5) });
    c->pluginId = 5;
    roll->showPattern(c);
    std::optional<PluginEditorRequest> asked;
    // Keeps the request instead of opening a finder, and returns true to report it as handled.
    w.pluginRequestHandler = [&](const PluginEditorRequest& r) {
        asked = r;
        return true;
    };
    const int find = rowOf(QStringLiteral("find:instrument"));
    ASSERT_EQ(find, 0);
    // The signal is emitted directly because QComboBox sends activated only for a user's action
    // and not when code sets the index.
    emit roll->instrumentBox->activated(find);
    // The request is checked only when the window has a plug-in controller; the clip must stay
    // unchanged either way.
    if (w.pluginController()) {
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->kind, 2) << "instruments only";
        EXPECT_EQ(asked->mode, 1);
        EXPECT_EQ(asked->targetTrack, -1);
        EXPECT_EQ(asked->title, QStringLiteral("This Pattern"));
        EXPECT_TRUE(asked->chosen);
    }
    EXPECT_EQ(c->pluginId, 5) << "the find entry chooses nothing";

    // Under the linear workflow a clip that follows its track names the track.
    w.activeWorkflow = [] { return 1; };
    c->followsTrack = true;
    // Without the reset, the request from the first activation would still be there and satisfy
    // the next check.
    asked.reset();
    emit roll->instrumentBox->activated(find);
    if (w.pluginController()) {
        ASSERT_TRUE(asked);
        // An unnamed track gets a number counted from 1, so track index 0 reads "Track 1".
        EXPECT_EQ(asked->title, w.trackName(c->trackIndex).isEmpty() ? QStringLiteral("Track %1").arg(c->trackIndex + 1)
                                                                     : w.trackName(c->trackIndex));
    }

    // With a sample path set, the typing keyboard plays that sample; clearing it gives the
    // keyboard back to the instrument.
    w.liveMidi.keyboardSamplePath = QStringLiteral("/s/kick.wav");
    emit roll->instrumentBox->activated(rowOf(QStringLiteral("/s/snare.wav")));
    EXPECT_EQ(w.liveMidi.keyboardSamplePath, QStringLiteral("/s/kick.wav")) << "a sample keeps the keyboard";
    emit roll->instrumentBox->activated(rowOf(QStringLiteral("plugin:9")));
    EXPECT_TRUE(w.liveMidi.keyboardSamplePath.isEmpty()) << "an instrument takes the keyboard back";
}

TEST_F(RollPickerSeams, thePatternChoosersOpenPatternsAndMakeNewOnesAsOneUndoStep)
{
    const QString first = w.createAndRecordPattern();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(roll->clip) << "a new pattern opens in the roll";
    EXPECT_EQ(roll->clip->patternId, first);
    ClipData* placed = makeClip({ note(60, 0) });
    // The clip was changed directly after it was made, so its pattern is copied to the library and
    // the bin rebuilt before the choosers are read.
    w.syncPatternToLibrary(*placed);
    w.refreshPatternBin();

    // Both choosers list the patterns in bin order and end in the new-pattern entry.
    QListWidget* column = roll->patternColumn->list;
    // Two patterns and the new-pattern entry make at least three rows.
    ASSERT_GE(column->count(), 3);
    QListWidgetItem* add = column->item(column->count() - 1);
    EXPECT_EQ(add->text(), QStringLiteral("+ New Pattern"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Create a new pattern"));
    // Enabled but not selectable: the entry can be clicked, yet never becomes the column's current
    // choice.
    EXPECT_EQ(add->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(roll->patternBox->currentData(Qt::UserRole).toString(), first);

    // Picking the placed pattern in the combo opens its clip.
    const int row = roll->patternBox->findData(placed->patternId, Qt::UserRole);
    ASSERT_GE(row, 0);
    roll->patternBox->setCurrentIndex(row);
    EXPECT_EQ(roll->clip, placed);
    EXPECT_EQ(roll->patternBox->currentData(Qt::UserRole).toString(), placed->patternId);

    // "+ New Pattern" makes one, opens it and is one "New Pattern" step.
    const int before = int(w.patterns.size());
    // Emptied so that the count of 1 below belongs to this pick alone.
    w.undoStack->clear();
    // The entry is found by its own data key, so it stays clear of pattern ids and of the text
    // shown.
    roll->patternBox->setCurrentIndex(roll->patternBox->findData(QStringLiteral("morvellan.new-pattern"), Qt::UserRole));
    EXPECT_EQ(int(w.patterns.size()), before + 1);
    ASSERT_TRUE(roll->clip);
    const QString made = roll->clip->patternId;
    EXPECT_TRUE(w.patternBook.find(made));
    EXPECT_EQ(roll->patternBox->currentData(Qt::UserRole).toString(), made);
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("New Pattern"));
    w.undoStack->undo();
    EXPECT_FALSE(w.patternBook.find(made));
    // Undo must refresh the lists as well as the pattern book, or a row would remain for a pattern
    // that is gone.
    EXPECT_EQ(roll->patternBox->findData(made, Qt::UserRole), -1) << "the choosers follow the undo";
    w.undoStack->redo();
    EXPECT_TRUE(w.patternBook.find(made));
    EXPECT_GE(roll->patternBox->findData(made, Qt::UserRole), 0);

    // The column's entry makes another.
    roll->patternColumn->show();
    roll->show();
    // The column needs a finished layout, since the click below is aimed at the rectangle of its
    // last row.
    QApplication::processEvents();
    const int count = int(w.patterns.size());
    QListWidgetItem* entry = column->item(column->count() - 1);
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates.
    QTest::mouseClick(column->viewport(), Qt::LeftButton, Qt::NoModifier, column->visualItemRect(entry).center());
    EXPECT_EQ(int(w.patterns.size()), count + 1);
}

TEST(RollPickerLoads, theFindersPickLoadsARealInstrumentThatThePatternThenPlays)
{
    const QString poly = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvPoly.mvp");
    // The synthesizer is built separately, so its absence skips the test and is no failure.
    if (!QFileInfo::exists(poly))
        GTEST_SKIP() << "the in-house synthesizer is not built";
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(48000.0);
    // Done before the window is made. The inner block ends the window's life before the shutdown
    // call at the end, so no plug-in is still held when the backends go.
    morvellan::plugins::registerPluginBackends();
    {
        MainWindow w;
        w.headless = true;
        PianoRollView* roll = w.pianoRollView;
        ASSERT_TRUE(roll && w.pluginController());
        ClipData* c = patternclips::addMidiPatternClip(w, 0, 0.0, false);
        ASSERT_TRUE(c);
        // Both notes have plug-in id 0, so they are free to take the instrument picked below.
        c->midiNotes = { note(60, 0), note(64, 1) };
        roll->showPattern(c);
        std::optional<PluginEditorRequest> asked;
        w.pluginRequestHandler = [&](const PluginEditorRequest& r) {
            asked = r;
            return true;
        };
        w.findInstrumentForPattern();
        ASSERT_TRUE(asked && asked->chosen);

        PluginDescriptor synth;
        synth.name = QStringLiteral("MorvPoly");
        synth.path = poly;
        // Calls the finder's answer directly with only a name and a path, as if the user had
        // picked the module.
        asked->chosen(synth);
        ASSERT_GT(c->pluginId, 0) << w.statusText.toStdString();
        EXPECT_EQ(roll->instrumentBox->currentData(Qt::UserRole).toString(), QStringLiteral("plugin:%1").arg(c->pluginId));
        // Binding the clip is not enough: each unbound note must get the id too, since notes carry
        // their own.
        for (const NoteData& n : c->midiNotes)
            EXPECT_EQ(n.pluginId, c->pluginId) << "the unbound notes play the new instrument";
        EXPECT_EQ(w.chosenInstrumentId, c->pluginId);

        // A load still running behind its placeholder tab is awaited, a failed one reported.
        PluginController* controller = w.pluginController();
        // The ids live before the load. Waiting compares against them, so an instrument that was
        // already there is not taken for the new one.
        QSet<std::int32_t> before;
        for (const auto& [id, name] : controller->live())
            before.insert(id);
        // Placeholders have negative ids, which keeps them apart from real instances and from 0.
        const int failing = controller->openLoadingPlaceholder(poly, -1, QStringLiteral("Broken"));
        ASSERT_LT(failing, 0) << "a placeholder tab";
        {
            w.statusText.clear();
            w.awaitPatternInstrument(QStringLiteral("Broken"), before, failing);
            EXPECT_TRUE(w.statusText.isEmpty()) << "still loading";
            // Resolving with id 0 reports a failed load. The message comes later through the event
            // loop, which is why the next line polls for up to 3 seconds.
            controller->resolveLoadingPlaceholder(failing, 0, QString());
            QTRY_COMPARE_WITH_TIMEOUT(w.statusText, QStringLiteral("Broken could not be loaded"), 3000);

            const int slow = controller->openLoadingPlaceholder(poly, -1, QStringLiteral("MorvPoly"));
            const std::int32_t first = c->pluginId;
            // The wait is set up before the load starts, so a load that finishes quickly cannot be
            // missed.
            w.awaitPatternInstrument(QStringLiteral("MorvPoly"), before, slow);
            controller->instantiatePlugin(poly, -1, QString(), slow);
            // The id must be a new one and above 0, so neither the earlier instrument nor the
            // negative placeholder id will do.
            QTRY_VERIFY_WITH_TIMEOUT(c->pluginId != first && c->pluginId > 0, 3000);
            EXPECT_FALSE(before.contains(c->pluginId));
        }
    }
    testsupport::shutdownPluginBackends();
}

#ifdef VST2_HOST_X64
TEST(RollPickerLoads, thePickerListsTheInstancesTheRouterLoadedAndFoldsTheirGroupsByMouse)
{
    const QString kars = QStringLiteral("/usr/lib/vst/Kars-vst.so");
    const QString nekobi = QStringLiteral("/usr/lib/vst/Nekobi-vst.so");
    const QString zamcomp = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    // Needs all three installed modules, since the expected list names each of them.
    for (const QString& f : { kars, nekobi, zamcomp })
        if (!QFileInfo::exists(f))
            GTEST_SKIP() << f.toStdString() << " missing";
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        MainWindow w;
        PluginController* controller = w.pluginController();
        ASSERT_TRUE(controller && w.pianoRollView);
        // Does nothing, so loading an instrument opens no editor window during the test.
        controller->editorOpener = [](std::int32_t, const QString&) {};
        QSignalSpy made(controller, &PluginController::instrumentInstantiated);
        // Kars is loaded twice because the list folds equal instruments into a group; ZamComp is
        // there to show that an effect is left out.
        for (const QString& f : { kars, kars, nekobi, zamcomp }) {
            const int before = int(made.size());
            controller->loadPlugin(f, -1, QString());
            // The signal may already have come during loadPlugin(), and wait() would then sit out
            // its full minute for another one. The count is therefore compared first.
            ASSERT_TRUE(made.size() > before || made.wait(60000)) << f.toStdString();
        }
        QList<std::int32_t> ids;
        for (const QList<QVariant>& m : made)
            ids << m[0].toInt();
        ASSERT_EQ(ids.size(), 4);
        PianoRollView* roll = w.pianoRollView;
        ClipData* c = patternclips::addMidiPatternClip(w, 2, 8.0, false);
        ASSERT_TRUE(c);
        // With no sound on the clip, the roll has to work out the instrument from the notes.
        c->pluginId = 0;
        c->samplePath.clear();
        // Two notes play Nekobi and one the first Kars; the fourth carries an id that no loaded
        // instance has.
        c->midiNotes = { note(60, 0, ids[2]), note(62, 1, ids[2]), note(64, 2, ids[0]), note(65, 3, 424242) };
        roll->showPattern(c);

        const auto* model = qobject_cast<QStandardItemModel*>(roll->instrumentBox->model());
        ASSERT_TRUE(model);
        const QString k1 = QString::number(ids[0]), k2 = QString::number(ids[1]), n = QString::number(ids[2]);
        // The modules name themselves by their files; the list keeps the engine's order.
        const QString group = QStringLiteral("vst2\u001fkars-vst");
        QStringList all;
        for (const instrpicker::LivePlugin& p : roll->loadedPlugins()) {
            // Follows the order of loadedPlugins(). The group row is added at the first Kars met
            // and not again at the second, while each Kars adds its own indented row.
            if (p.id == ids[2])
                all << QStringLiteral("Nekobi-vst <plugin:%1> {VST2}").arg(n);
            else if ((p.id == ids[0] || p.id == ids[1]) && !all.contains(QStringLiteral("+Kars-vst <group:%1> #2 {VST2} !").arg(group)))
                all << QStringLiteral("+Kars-vst <group:%1> #2 {VST2} !").arg(group);
            if (p.id == ids[0] || p.id == ids[1])
                all << QStringLiteral("  Kars-vst #%1 <plugin:%2> {VST2}").arg(p.id == ids[0] ? 1 : 2).arg(p.id);
        }
        QStringList expected = {
            QStringLiteral("Find an instrument\u2026 <find:instrument>"),
            QStringLiteral("---"),
            QStringLiteral("[In this pattern]"),
            QStringLiteral("Nekobi-vst <plugin:%1> #2 notes {VST2}").arg(n),
            QStringLiteral("Kars-vst #1 <plugin:%1> #1 note {VST2}").arg(k1),
            QStringLiteral("Instrument not loaded #1 note !"),
            QStringLiteral("---"),
            QStringLiteral("[All instruments]"),
        };
        expected << all << QStringLiteral("Pad Sampler <plugin:800000>");
        // Joined into one text, the lists show a readable difference when a row is wrong.
        EXPECT_EQ(instrpicker::dump(model).join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString())
            << "the effect ZamComp is left out";
        const int missing = roll->instrumentBox->findText(QStringLiteral("Instrument not loaded"));
        ASSERT_GE(missing, 0);
        EXPECT_EQ(model->item(missing)->flags(), Qt::NoItemFlags) << "a missing instrument cannot be chosen";
        // Rows count from 0 and include the find entry, the separator and the heading, so row 3 is
        // Nekobi, with two notes against one for each other id.
        EXPECT_EQ(roll->instrumentBox->currentIndex(), 3) << "the instrument most notes play";
        EXPECT_EQ(c->pluginId, ids[2]);
        EXPECT_EQ(w.chosenInstrumentId, ids[2]);

        // The group opens and closes by mouse in the real popup; a press alone neither selects nor closes.
        roll->resize(1000, 500);
        roll->show();
        roll->instrumentBox->showPopup();
        QAbstractItemView* list = roll->instrumentBox->view();
        ASSERT_TRUE(list->isVisible());
        const int header = roll->instrumentBox->findData(QStringLiteral("group:") + group, Qt::UserRole);
        const QPoint at = list->visualRect(model->index(header, 0)).center();
        auto* listView = qobject_cast<QListView*>(list);
        ASSERT_TRUE(listView);
        // The second Kars stands for the folded rows. It is in the model all the time and only
        // hidden in the view, so findData() finds it while the group is closed.
        const int member = roll->instrumentBox->findData(QStringLiteral("plugin:") + k2, Qt::UserRole);
        EXPECT_TRUE(listView->isRowHidden(member)) << "closed at first";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(roll->openInstrumentGroups.contains(group));
        EXPECT_FALSE(listView->isRowHidden(member));
        // The popup must outlive the click on the group row, whereas a click on an ordinary row
        // would close it.
        QTRY_VERIFY(roll->instrumentBox->view()->isVisible());
        EXPECT_EQ(roll->instrumentBox->currentIndex(), 3) << "a group row is never chosen: the choice stays";
        // The position is read again because opening the group may have moved or scrolled the
        // rows.
        const QPoint again = list->visualRect(model->index(header, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, again);
        EXPECT_FALSE(roll->openInstrumentGroups.contains(group));
        EXPECT_TRUE(listView->isRowHidden(member));
        roll->instrumentBox->hidePopup();

        // Choosing Kars leaves Nekobi's notes with it and says so.
        roll->instrumentBox->setCurrentIndex(roll->instrumentBox->findData(QStringLiteral("plugin:") + k1, Qt::UserRole));
        EXPECT_EQ(c->pluginId, ids[0]);
        EXPECT_EQ(w.chosenInstrumentId, ids[0]) << "a live instrument is the last chosen";
        // The clip moves to Kars, but the two notes bound to Nekobi keep their id. The count in
        // the message leaves out the note already on Kars and the one with the unknown id.
        EXPECT_EQ(w.statusText, QStringLiteral("2 note(s) stay with the previous instrument - right-click the Sample box "
                                               "to move them here"));
        // The instances are unloaded while the window and its controller still exist, ahead of the
        // backend shutdown below.
        for (std::int32_t id : ids)
            controller->unloadPlugin(id);
    }
    testsupport::shutdownPluginBackends();
}
#endif
