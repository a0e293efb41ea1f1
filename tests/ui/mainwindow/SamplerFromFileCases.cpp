// Samples and instrument files dropped on tracks through the stock Sampler's
// uid (a test module that keeps its state blob), undone and redone, and the
// clip editor's quick chop; new instruments taking the notes of a pattern and
// the other patterns that nothing plays yet.

#include "engine/instances/PluginInstances.h"
#include "model/SamplerState.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/plugins/SamplerFromFile.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "tests/support/WriteFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWidget>

using morvellan::plugins::InHousePluginHost;

namespace {

// Expects and does not assert, since an assertion cannot leave a function that returns a value.
// After a failed decode the caller goes on with whatever the state then holds.
SamplerState stateOf(std::int32_t id)
{
    SamplerState state;
    EXPECT_TRUE(decodeSamplerState(pluginStateBytes(id), state));
    return state;
}

// Hands the bytes to the engine directly, past the window's own loading path. A failed assertion
// leaves this helper and not the calling test, which runs on with the failure recorded.
void setState(std::int32_t id, const QByteArray& bytes)
{
    ASSERT_TRUE(engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::int32_t(bytes.size())));
}

/** The track's strip plays the instrument. */
void playInstrumentOn(MixerView& mixer, int track, std::int32_t id)
{
    // Writes the strip's state by hand, so a track can appear to play an id for which no instance
    // was made.
    MixerStripState* strip = mixer.stripFor(track);
    ASSERT_TRUE(strip);
    strip->kind = 2;
    strip->pluginId = id;
}

// A window with a mixer, six timeline rows and a folder for files. The folder is declared before
// the window and so is destroyed after it, which keeps the files in place while the window closes.
// The mixer is a child of the window, and the pointer here does not own it.
struct SamplerRig {
    QTemporaryDir files;
    MainWindow w;
    MixerView* mixer = nullptr;

    SamplerRig()
    {
        // Opened before a test asks for a Sampler, since the instances come from this module. The
        // host is one object shared by the tests.
        InHousePluginHost::instance().openModule(QStringLiteral(SAMPLER_TEST_MODULE));
        mixer = new MixerView(&w);
        w.mixerViewWidget = mixer;
        w.timeline->setRowCount(6);
    }
    // Writes four bytes, enough for a file that exists but not for real audio. The tests compare
    // paths and state, not sound.
    QString sample(const QString& name)
    {
        const QString path = files.filePath(name);
        writeFile(path, "RIFF");
        return path;
    }
};

} // namespace

// Drops a sample on an empty track, reshapes the Sampler as a user would, then drops a second
// sample on it. That shows what a replacement keeps, what it resets and what undo brings back.
TEST(SamplerFromFile, ASampleMakesASamplerAndASecondReplacesItsZonesUndoably)
{
    SamplerRig rig;
    MainWindow& w = rig.w;
    const QString kick = rig.sample(QStringLiteral("kick.wav"));
    w.createSamplerFromFile(2, kick);
    const std::int32_t id = rig.mixer->instrumentPluginOf(2);
    ASSERT_GT(id, 0) << w.statusText.toStdString();
    ASSERT_TRUE(w.isStockSampler(id));
    SamplerState made = stateOf(id);
    ASSERT_EQ(made.zones.size(), 1);
    // The state holds the path cleaned and in UTF-8, so expected paths take the same form.
    EXPECT_EQ(made.zones[0].path, QDir::cleanPath(kick).toUtf8());
    EXPECT_TRUE(w.projectModified);

    // Shaped by the user: its envelope and filter, chop mode with cuts, extra fields.
    made.zones[0].hasOwnEnvelope = true;
    made.zones[0].ampEnvelope.attack = 55.0f;
    made.zones[0].hasOwnFilter = true;
    made.zones[0].filter.cutoff = 900.0f;
    made.zones[0].keyLow = 40;
    made.zones[0].start = 100;
    // A second zone, so that the one zone found later proves a replacement and not an addition.
    made.zones.append(made.zones[0]);
    made.mode = 2;
    made.chop.bpm = 128.0;
    made.chop.cuts = { 10, 20 };
    // Kept as bytes, so the undo can be checked exactly and not just by the decoded fields.
    const QByteArray shaped = encodeSamplerState(made);
    setState(id, shaped);

    const QString snare = rig.sample(QStringLiteral("snare.wav"));
    w.createSamplerFromFile(2, snare);
    // Rows count from 0 and the message counts from 1, so row 2 reads as Track 3.
    EXPECT_EQ(w.statusText, QStringLiteral("snare loaded into Track 3's Sampler"));
    // The Sampler is filled again in place. A new instance would have another id.
    EXPECT_EQ(rig.mixer->instrumentPluginOf(2), id);
    const SamplerState after = stateOf(id);
    ASSERT_EQ(after.zones.size(), 1);
    EXPECT_EQ(after.zones[0].path, QDir::cleanPath(snare).toUtf8());
    // The envelope and filter of the earlier zone carry over to the new sample. What belonged to
    // the old sample, its key range, start, chop mode, cuts and tempo, goes back to the defaults.
    EXPECT_FLOAT_EQ(after.zones[0].ampEnvelope.attack, 55.0f);
    EXPECT_FLOAT_EQ(after.zones[0].filter.cutoff, 900.0f);
    EXPECT_EQ(after.zones[0].keyLow, 0);
    EXPECT_EQ(after.zones[0].start, 0);
    EXPECT_EQ(after.mode, 0);
    EXPECT_TRUE(after.chop.cuts.isEmpty());
    EXPECT_EQ(after.chop.bpm, 0.0);

    // Just a lower bound on the count; the text below identifies the step that matters.
    ASSERT_GE(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Load snare into Sampler"));
    w.undoStack->undo();
    // Undo restores the blob byte for byte, with both zones and the chop settings.
    EXPECT_EQ(pluginStateBytes(id), shaped);
    EXPECT_EQ(stateOf(id).zones, made.zones);
    w.undoStack->redo();
    EXPECT_EQ(stateOf(id), after);
}

// Each refusal must give its own message and leave the track without an instrument and the undo
// stack empty.
TEST(SamplerFromFile, FilesAndRowsThatCannotTakeASampler)
{
    SamplerRig rig;
    MainWindow& w = rig.w;
    writeFile(rig.files.filePath(QStringLiteral("bad.mvinst")), "{ \"format\": 3 }");
    // The capital suffix shows that case is ignored: the file is read as an instrument and refused
    // for its empty zone list, not for its type.
    writeFile(rig.files.filePath(QStringLiteral("empty.MVINST")), "{ \"format\": 1, \"zones\": [] }");
    // Rows 1 and 2 get kinds that cannot hold an instrument. Row 9, used further down, lies past
    // the rig's six rows.
    w.timeline->setTrackKind(1, TimelineView::Vca);
    w.timeline->setTrackKind(2, TimelineView::TakenOut);
    struct Case {
        int row;
        QString path;
        QString message;
    };
    // Two of these files are not written at all. The missing instrument file fails on opening,
    // while the text file is refused by its suffix.
    const Case cases[] = {
        { 0, rig.files.filePath(QStringLiteral("missing.mvinst")), "The instrument file could not be opened" },
        { 0, rig.files.filePath(QStringLiteral("bad.mvinst")), "This instrument file needs a newer Morvellan" },
        { 0, rig.files.filePath(QStringLiteral("empty.MVINST")), "The instrument has no samples" },
        { 0, rig.files.filePath(QStringLiteral("notes.txt")), "TXT files are not supported" },
        { 1, rig.sample(QStringLiteral("a.wav")), "That row cannot hold an instrument" },
        { 2, rig.sample(QStringLiteral("b.wav")), "That row cannot hold an instrument" },
        { 9, rig.sample(QStringLiteral("c.wav")), "That row cannot hold an instrument" },
    };
    for (const Case& c : cases) {
        // Emptied for each case, so a message left by the one before cannot pass for this one's.
        w.statusText.clear();
        w.createSamplerFromFile(c.row, c.path);
        EXPECT_EQ(w.statusText, c.message) << c.path.toStdString();
        EXPECT_EQ(rig.mixer->instrumentPluginOf(c.row), 0) << c.path.toStdString();
    }
    EXPECT_EQ(w.undoStack->count(), 0);

    // A track whose instrument is not a Sampler keeps it.
    const std::int32_t other = 12345;
    // The strip is given an id with no instance behind it, since the refusal depends on the strip
    // having an instrument that is not a Sampler.
    rig.mixer->setStripInstrument(3, other, QStringLiteral("Keys"), QStringLiteral("/x/Keys.so"), false);
    w.createSamplerFromFile(3, rig.sample(QStringLiteral("d.wav")));
    EXPECT_EQ(w.statusText, QStringLiteral("Track 4 already has an instrument - drop the sample on an empty track, or "
                                           "on the lane to place it as audio"));
    EXPECT_EQ(rig.mixer->instrumentPluginOf(3), other);
}

// An instrument file sets everything, unlike a single sample, which keeps the envelope and filter.
// Loading over bytes that cannot be decoded must also work, starting from an empty state.
TEST(SamplerFromFile, AnInstrumentFileReplacesTheWholeStateAndADamagedStateStartsOver)
{
    SamplerRig rig;
    MainWindow& w = rig.w;
    w.createSamplerFromFile(1, rig.sample(QStringLiteral("kick.wav")));
    const std::int32_t id = rig.mixer->instrumentPluginOf(1);
    ASSERT_GT(id, 0);

    writeFile(rig.files.filePath(QStringLiteral("Kit/a.wav")), "RIFF");
    writeFile(rig.files.filePath(QStringLiteral("Kit/b.wav")), "RIFF");
    const QString inst = rig.files.filePath(QStringLiteral("Kit/kit.mvinst"));
    // The zones name their samples without a folder, so the names count from the folder of the
    // instrument file.
    writeFile(inst, R"({ "format": 1, "name": "Brush Kit", "maxVoices": 8,
        "zones": [ { "sample": "a.wav", "keyLow": 36, "keyHigh": 36 }, { "sample": "b.wav", "keyLow": 38, "keyHigh": 38 } ] })");
    w.createSamplerFromFile(1, inst);
    EXPECT_EQ(w.statusText, QStringLiteral("Brush Kit loaded into Track 2's Sampler"));
    const SamplerState kit = stateOf(id);
    EXPECT_EQ(kit.zones.size(), 2);
    EXPECT_EQ(kit.maxVoices, 8);

    // Bytes that do not decode, so there is no earlier zone to take an envelope or filter from.
    setState(id, QByteArray("MSMP broken"));
    w.createSamplerFromFile(1, rig.sample(QStringLiteral("tom.wav")));
    // A remark in brackets follows the usual message here, and its wording is left open.
    EXPECT_TRUE(w.statusText.startsWith(QStringLiteral("tom loaded into Track 2's Sampler (")))
        << w.statusText.toStdString();
    // The expected state is a default one filled with the sample alone. A leftover of the kit,
    // such as its 8 voices, would make the two differ.
    SamplerState fresh;
    SamplerFill fill;
    fill.path = QDir::cleanPath(rig.files.filePath(QStringLiteral("tom.wav"))).toUtf8();
    fill.applyTo(fresh);
    EXPECT_EQ(stateOf(id), fresh);
}

// First opens the chop editor with no way to create one, which must leave nothing behind, then
// with a creator that works, and last with input that is refused.
TEST(SamplerFromFile, TheQuickChopSamplerGoesAgainWithoutAnEditor)
{
    SamplerRig rig;
    MainWindow& w = rig.w;
    QWidget parent;
    const QString sample = rig.sample(QStringLiteral("loop.wav"));
    // Starts out pointing at a live widget, so finding it null afterwards proves that the call
    // cleared it.
    QPointer<QWidget> editor(&parent);
    EXPECT_EQ(w.openQuickChopSampler(sample, &parent, 1.5, 3.25, &editor), 0);
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(w.statusText, QStringLiteral("The Sampler's editor could not be opened"));
    // The mode and the region in seconds are set on the parent widget, where an editor created
    // inside it can read them.
    EXPECT_EQ(parent.property("mvpEditorPresentation").toString(), QStringLiteral("quickChop"));
    EXPECT_EQ(parent.property("mvpChopRegionSeconds").toList(), (QVariantList{ 1.5, 3.25 }));
    EXPECT_TRUE(w.hiddenPluginIds.isEmpty());
    // Goes through the instances of the shared host, since a Sampler whose editor failed would
    // have no window left to close it from.
    for (const auto& [id, uid] : InHousePluginHost::instance().instanceList())
        EXPECT_NE(uid, "morvellan.sampler") << "the sampler without an editor stays behind";

    // With an editor: the id is kept out of the lists and the Sampler is in chop mode.
    std::int32_t seen = 0;
    // Returns a plain widget owned by its parent and notes the id, which shows that the instance
    // exists before its editor is made.
    w.samplerEditorCreator = [&](std::int32_t id, QWidget* p) {
        seen = id;
        return new QWidget(p);
    };
    const std::int32_t id = w.openQuickChopSampler(sample, &parent, 0.0, 2.0, &editor);
    ASSERT_GT(id, 0);
    EXPECT_EQ(seen, id);
    EXPECT_FALSE(editor.isNull());
    // Kept here only on success; after the failed call above the set was empty.
    EXPECT_TRUE(w.hiddenPluginIds.contains(id));
    const SamplerState state = stateOf(id);
    EXPECT_EQ(state.mode, 2);
    ASSERT_EQ(state.zones.size(), 1);
    EXPECT_EQ(state.zones[0].path, QDir::cleanPath(sample).toUtf8());

    EXPECT_EQ(w.openQuickChopSampler(rig.files.filePath(QStringLiteral("x.txt")), &parent, 0, 1), 0);
    EXPECT_EQ(w.statusText, QStringLiteral("TXT files are not supported"));
    // Without a parent widget there is no place for the editor, so the answer is 0 even for a good
    // sample.
    EXPECT_EQ(w.openQuickChopSampler(sample, nullptr, 0, 1), 0);
}

// Runs the binding once per kind of pattern. A pattern takes the instrument if it has neither a
// plug-in nor a sample of its own, and the notes that have no plug-in are counted for the message.
TEST(PatternInstruments, ANewInstrumentTakesTheNotesThatHaveNone)
{
    struct Case {
        const char* what;
        // An undecided answer binds nothing yet and puts the id on the waiting list.
        int kind;          // the controller's answer: 1 instrument, 0 effect, -1 undecided
        QString path;
        std::int32_t clipPlugin;
        QString sample;
        QList<std::int32_t> notePlugins;
        std::int32_t boundTo; // the clip's plug-in afterwards
        QString message;
        bool pending;
    };
    // With notes 0 and 5 the message counts one, since the second already has a plug-in. With 5
    // alone the pattern is still bound, but there is nothing to report. A pattern that has plug-in
    // 7 or a sample stays as it was.
    const Case cases[] = {
        { "one free note", 1, "/x/Synth.so", 0, "", { 0, 5 }, 42, "Bound 1 existing note to the new instrument", false },
        { "two free notes", 1, "/x/Synth.so", 0, "", { 0, 0 }, 42, "Bound 2 existing notes to the new instrument", false },
        { "notes with their own", 1, "/x/Synth.so", 0, "", { 5 }, 42, "", false },
        { "an effect", 0, "/x/Synth.so", 0, "", { 0 }, 0, "", false },
        { "a pattern that plays", 1, "/x/Synth.so", 7, "", { 0 }, 7, "", false },
        { "a sample pattern", 1, "/x/Synth.so", 0, "/x/hit.wav", { 0 }, 0, "", false },
        { "undecided synth", -1, "/x/Big Synth.so", 0, "", { 0 }, 0, "", true },
    };
    for (const Case& c : cases) {
        // A new window for each case, so the last message and the waiting list start out empty.
        MainWindow w;
        auto* clip = new morvellan::ClipData;
        clip->kind = QStringLiteral("pattern");
        clip->patternId = QStringLiteral("pattern_1");
        clip->pluginId = c.clipPlugin;
        clip->samplePath = c.sample;
        for (const std::int32_t p : c.notePlugins) {
            morvellan::Note note;
            note.pluginId = p;
            clip->midiNotes.append(note);
        }
        w.timeline->clips.append(clip);
        // The binding works on the active clip, so this has to come before the call.
        patternclips::setActiveClip(w, clip);
        w.instrumentKindProbe = [&](std::int32_t, const QString&) { return c.kind; };
        w.bindNotesToNewInstrument(42, c.path);
        EXPECT_EQ(clip->pluginId, c.boundTo) << c.what;
        EXPECT_EQ(w.lastToast, c.message) << c.what;
        EXPECT_EQ(w.pendingInstrumentBindings.contains(42), c.pending) << c.what;
        // Checks that no note is left without a plug-in; a note that had its own passes as well.
        if (c.boundTo == 42)
            for (const morvellan::Note& n : clip->midiNotes)
                EXPECT_NE(n.pluginId, 0) << c.what;
    }
}

// Binds once with many patterns present. The active one takes the instrument together with its
// note, the others just when they are empty and neither they nor their track has something to
// play.
TEST(PatternInstruments, ANewInstrumentAlsoGoesToTheOtherPatternsNothingPlaysYet)
{
    MainWindow w;
    auto* mixer = new MixerView(&w, 8);
    w.mixerViewWidget = mixer;
    struct Case {
        const char* id;
        int notes, stepsOn;
        std::int32_t plugin;
        QString sample;
        int track;
        std::int32_t after; // the pattern's plug-in afterwards
    };
    // Plug-in 5 gives way to 42, while 800000 and 1900000001 stay, although the test makes no
    // instance for them either. A missing instance is therefore not enough by itself to call a
    // pattern free.
    const Case cases[] = {
        { "edited", 1, 0, 0, "", 0, 42 },            // the piano roll's own pattern: bound with its note
        { "empty", 0, 0, 0, "", 1, 42 },
        { "gone instrument", 0, 0, 5, "", 1, 42 },    // no such instance: nothing plays it
        { "notes", 2, 0, 0, "", 1, 0 },
        { "steps", 0, 1, 0, "", 1, 0 },
        { "sample", 0, 0, 0, "/x/hit.wav", 1, 0 },
        { "pads", 0, 0, 800000, "", 1, 800000 },
        { "still loading", 0, 0, 1900000001, "", 1, 1900000001 },
        { "track plays another", 0, 0, 0, "", 3, 0 },
    };
    // Track 3 has an instrument of its own, so the empty pattern on it must be left alone.
    playInstrumentOn(*mixer, 3, 41);
    QHash<QString, morvellan::ClipData*> clips;
    for (const Case& c : cases) {
        auto* clip = new morvellan::ClipData;
        clip->kind = QStringLiteral("pattern");
        clip->patternId = QString::fromLatin1(c.id);
        clip->trackIndex = c.track;
        clip->pluginId = c.plugin;
        clip->samplePath = c.sample;
        for (int i = 0; i < c.notes; ++i)
            clip->midiNotes.append(morvellan::Note());
        // Every pattern gets a lane of 16 steps. A lane with no step on still counts as empty; a
        // single step on is content.
        morvellan::PatternStepLane lane;
        lane.steps.resize(16);
        for (int i = 0; i < c.stepsOn; ++i)
            lane.steps[i].on = true;
        clip->stepLanes.append(lane);
        w.timeline->clips.append(clip);
        clips.insert(clip->patternId, clip);
    }
    // Library patterns no clip places.
    w.patterns[QStringLiteral("shelf empty")].samplePath.clear();
    w.patterns[QStringLiteral("shelf notes")].notes.push_back(morvellan::Note());
    patternclips::setActiveClip(w, clips.value(QStringLiteral("edited")));
    w.instrumentKindProbe = [](std::int32_t, const QString&) { return 1; };
    const int steps = w.undoStack->count();

    w.bindNotesToNewInstrument(42, QStringLiteral("/x/Synth.so"));
    for (const Case& c : cases) {
        EXPECT_EQ(clips.value(QString::fromLatin1(c.id))->pluginId, c.after) << c.id;
        if (c.after == 42) {
            // The window keeps patterns in two maps, and a binding has to reach both or the clip
            // and its library entry would disagree.
            EXPECT_EQ(w.patterns[QString::fromLatin1(c.id)].pluginId, 42) << c.id << ": copied into the library";
            EXPECT_EQ(w.patternLibrary[QString::fromLatin1(c.id)].pluginId, 42) << c.id;
        }
    }
    EXPECT_EQ(w.patterns[QStringLiteral("shelf empty")].pluginId, 42);
    EXPECT_EQ(w.patternLibrary[QStringLiteral("shelf empty")].pluginId, 42);
    // A library pattern with notes is not touched, just like the placed one with notes.
    EXPECT_EQ(w.patterns[QStringLiteral("shelf notes")].pluginId, 0);
    // Counts the one note of the edited pattern; the empty patterns bound along with it add
    // nothing.
    EXPECT_EQ(w.lastToast, QStringLiteral("Bound 1 existing note to the new instrument"));
    EXPECT_EQ(w.undoStack->count(), steps) << "the binding is no undo step of its own";
}

// Two ids wait for their kind. One is now known as an instrument and gets bound, the other is no
// longer loaded and is dropped, so the list ends empty for two different reasons.
TEST(PatternInstruments, PendingBindingsWaitForTheKindAndGoWhenUnloaded)
{
    MainWindow w;
    auto* clip = new morvellan::ClipData;
    clip->kind = QStringLiteral("pattern");
    clip->patternId = QStringLiteral("pattern_1");
    clip->midiNotes.append(morvellan::Note());
    w.timeline->clips.append(clip);
    patternclips::setActiveClip(w, clip);
    w.pendingInstrumentBindings = { { 42, QStringLiteral("/x/Synth.so") }, { 43, QStringLiteral("/x/Gone.so") } };
    w.instrumentKindProbe = [](std::int32_t, const QString&) { return 1; };
    // The engine lists 42 but not 43, which is how the window can tell that 43 has been unloaded.
    w.enginePluginNames = [] { return QList<QPair<std::int32_t, QString>>{ { 42, QStringLiteral("Synth") } }; };
    // The refresh settles the waiting ids, with no further call to bind them.
    w.refreshAfterPluginTypesChange();
    EXPECT_TRUE(w.pendingInstrumentBindings.isEmpty());
    EXPECT_EQ(clip->pluginId, 42);
    EXPECT_EQ(w.lastToast, QStringLiteral("Bound 1 existing note to the new instrument"));
}

// The notice uses the file name without its last suffix, so Zam.Comp.vst3 becomes Zam.Comp and
// keeps its inner dot.
TEST(PatternInstruments, IsolationNotices)
{
    MainWindow w;
    w.notePluginIsolationChanged(QStringLiteral("/usr/lib/vst/Kars-vst.so"), true);
    EXPECT_EQ(w.lastToast, QStringLiteral("Kars-vst will run in a separate process (reload it to apply)"));
    w.notePluginIsolationChanged(QStringLiteral("/usr/lib/vst3/Zam.Comp.vst3"), false);
    EXPECT_EQ(w.lastToast, QStringLiteral("Zam.Comp will run inside Morvellan (reload it to apply)"));
    morvellan::PluginState out;
    // Id 0 stands for no plug-in, so there is no state to capture and the call reports failure.
    EXPECT_FALSE(w.capturePluginState(0, out));
}
