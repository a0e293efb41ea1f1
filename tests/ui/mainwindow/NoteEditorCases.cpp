// The note editor through the window: the dialog's texts, articulations and pad
// names, Apply written back as one "Edit Note" step (undone and redone),
// Cancel and bad indices changing nothing; instrument labels.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/NoteEditor.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/noteattrs/NoteAttributeWidgets.h"
#include "ui/noteattrs/NoteAttributesDialog.h"
#include "ui/noteattrs/RegionOverlay.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QUndoStack>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

// The only id the fixture reports as running. With it set on the clip, the note editor treats the
// pattern as played by an instrument and offers no sample view.
constexpr std::int32_t kInstrument = 7;

/** Two seconds of a falling sine, mono 44.1 kHz. */
QString writeWav(const QString& path)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    // Two seconds at 44100 frames each. With one channel a frame is a single value, so the
    // vector's size is also the frame count passed on below.
    std::vector<float> frames(88200);
    // The peak starts at 0.8, below full scale, so nothing clips in 16 bits, and falls to about
    // 0.04 by the last frame. A step of 0.05 radians per frame is roughly 351 Hz.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(0.8 * std::exp(-double(i) / 30000.0) * std::sin(double(i) * 0.05));
    sf_writef_float(f, frames.data(), sf_count_t(frames.size()));
    // The file is complete only after the close, so the path must not be handed out earlier.
    sf_close(f);
    return path;
}

// Opens a clip with two notes in the roll. Tests replace the modal dialog with w.runNoteDialog,
// act on the dialog inside that hook and return its result code; openNoteEditor then writes the
// edit back or drops it.
class NoteEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.instrumentAlive = [](std::int32_t id) { return id == kInstrument; };
        clip = patternclips::addMidiPatternClip(w, 1, 0.0, false);
        ASSERT_TRUE(clip);
        clip->pluginId = kInstrument;
        NoteData a;
        a.note = 64;
        // Five steps match none of the named note lengths, so the dialog has to spell the length
        // out.
        a.lengthSteps = 5;
        NoteData b;
        b.note = 60;
        b.velocity = 90;
        // In 4/4 a bar has 16 steps, so step 21 is five steps into bar 2, which is beat 2. In 6/8
        // a bar has 12 steps and a beat 2, so the same step is nine into bar 2, which is beat 5.
        b.startStep = 21;
        b.lengthSteps = 6;
        clip->midiNotes = { a, b };
        w.showClipInRoll(clip);
        ASSERT_EQ(w.pianoRollView->clip, clip);
        w.undoStack->clear();
    }

    // openNoteEditor takes a position in the grid's list, whose order need not be that of the
    // clip. Returns the first match, or -1 when no note has the pitch.
    int indexOf(int pitch) const
    {
        const QList<NoteData>& notes = w.pianoRollView->grid->notes();
        for (int i = 0; i < notes.size(); ++i)
            if (notes[i].note == pitch)
                return i;
        return -1;
    }

    // findChildren searches the whole widget tree, so labels inside nested containers are found
    // too.
    static QStringList labels(const QDialog& d)
    {
        QStringList out;
        for (const QLabel* l : d.findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    MainWindow w;
    morvellan::ClipData* clip = nullptr;
};

// Creates the folder on first use; mkpath also succeeds when it is already there.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QDir(QStringLiteral(UI_ARTEFACT_DIR)).filePath(name);
}

} // namespace

TEST_F(NoteEditor, ApplyWritesTheEditedNoteBackAsOneUndoStep)
{
    artic::Map map;
    map.items = { { 1, QStringLiteral("Legato") }, { 2, QStringLiteral("Staccato") } };
    // The default names Staccato, which is why the box opens with "Staccato (the default)" ahead
    // of the map's own items. Its entries are therefore one place behind the items: index 1 is
    // Legato, with id 1.
    map.defaultId = 2;
    w.articulationMaps.insert(kInstrument, map);
    const int index = indexOf(60);
    ASSERT_GE(index, 0);
    const int id = w.pianoRollView->grid->notes()[index].id;

    int runs = 0;
    w.runNoteDialog = [&](noteattrs::Dialog& d) {
        ++runs;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Note - C4"));
        EXPECT_TRUE(labels(d).contains(QStringLiteral("Bar 2, beat 2  \u00b7  dotted 1/4")));
        EXPECT_EQ(d.waveform, nullptr) << "an instrument plays it: no sample";
        // A fatal assertion returns no value and so can't stand in a lambda that returns int. The
        // check is followed by an ordinary early return, which keeps a missing box from being
        // dereferenced.
        EXPECT_NE(d.articulationBox, nullptr);
        if (!d.articulationBox)
            return int(QDialog::Rejected);
        QStringList items;
        for (int i = 0; i < d.articulationBox->count(); ++i)
            items << d.articulationBox->itemText(i);
        EXPECT_EQ(items, (QStringList { "Staccato (the default)", "Legato", "Staccato" }));
        d.levelBar->setValue(40);
        d.muteSwitch->setChecked(true);
        d.articulationBox->setCurrentIndex(1);
        // Takes the larger value in each direction: at least 480 wide, with the height left to the
        // size hint.
        d.resize(d.sizeHint().expandedTo(QSize(480, 0)));
        d.show();
        // Lets the pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        d.grab().save(artefact(QStringLiteral("note-editor.png")));
        return int(QDialog::Accepted);
    };
    w.openNoteEditor(index);
    ASSERT_EQ(runs, 1);

    const NoteData edited = w.pianoRollView->grid->notes()[index];
    EXPECT_EQ(edited.id, id) << "the note keeps its identity";
    EXPECT_EQ(edited.velocity, 40);
    EXPECT_TRUE(edited.mute);
    EXPECT_EQ(edited.artic, 1);
    EXPECT_EQ(edited.startStep, 21.0);
    // The edit also sets the velocity the grid gives to the next note drawn.
    EXPECT_EQ(w.pianoRollView->grid->lastVelocity(), 40) << "new notes take its velocity";
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Edit Note"));
    // Searches the clip rather than the grid, which shows that the edit reached the model. It
    // looks the note up anew and returns a copy, so it holds even if undo replaces the list.
    auto noteOf = [this](int pitch) {
        for (const morvellan::Note& n : clip->midiNotes)
            if (n.note == pitch)
                return n;
        return morvellan::Note {};
    };
    EXPECT_EQ(noteOf(60).velocity, 40);

    w.undoStack->undo();
    EXPECT_EQ(noteOf(60).velocity, 90);
    EXPECT_FALSE(noteOf(60).mute);
    // 0 is the value of a note with no articulation of its own, the state before the edit.
    EXPECT_EQ(noteOf(60).artic, 0);
    w.undoStack->redo();
    EXPECT_EQ(noteOf(60).velocity, 40);
    EXPECT_TRUE(noteOf(60).mute);
    EXPECT_EQ(noteOf(60).artic, 1);
}

TEST_F(NoteEditor, CancelAndIndicesOutsideThePatternChangeNothing)
{
    int runs = 0;
    w.runNoteDialog = [&](noteattrs::Dialog& d) {
        ++runs;
        // Changes the level before rejecting, so the test would fail if the dialog wrote to the
        // note while still open.
        d.levelBar->setValue(3);
        return int(QDialog::Rejected);
    };
    const QList<NoteData> before = w.pianoRollView->grid->notes();
    w.openNoteEditor(indexOf(60));
    EXPECT_EQ(runs, 1);
    // The two notes have the indices 0 and 1, so -1 and 2 are the nearest values outside the range
    // on either side.
    w.openNoteEditor(-1);
    w.openNoteEditor(2);
    EXPECT_EQ(runs, 1) << "no dialog for a note that is not there";
    EXPECT_EQ(w.pianoRollView->grid->notes(), before);
    EXPECT_EQ(w.undoStack->count(), 0);
}

TEST_F(NoteEditor, TheMetreAndANamedPadMakeTheTitles)
{
    w.songMetreNumerator = 6;
    w.songMetreDenominator = 8;
    QTemporaryDir dir;
    const QString file = writeWav(dir.filePath(QStringLiteral("hit.wav")));
    PadSamplerPanel pads;
    PadSlot kick;
    kick.filePath = file;
    kick.name = QStringLiteral("Kick");
    kick.params.note = 60;
    PadSlot empty; // named but without a sample: not loaded
    empty.name = QStringLiteral("Snare");
    empty.params.note = 64;
    pads.applyKit({ kick, empty }, 0);
    // Without these two checks a WAV that failed to load would only show up later, as a wrong
    // title.
    ASSERT_TRUE(pads.padSlots().value(0).loaded);
    ASSERT_FALSE(pads.padSlots().value(1).loaded);
    // The window merely borrows this local panel. The pointer is reset below, before the panel is
    // destroyed, because the window belongs to the fixture and lives longer.
    w.padSamplerPanel = &pads;
    QString title, sixteenthTitle;
    QStringList texts;
    // The first call finds `title` empty and fills it; the second goes to sixteenthTitle. The
    // order of the two openNoteEditor calls below therefore matters.
    w.runNoteDialog = [&](noteattrs::Dialog& d) {
        (title.isEmpty() ? title : sixteenthTitle) = d.windowTitle();
        texts << labels(d);
        return int(QDialog::Rejected);
    };
    w.openNoteEditor(indexOf(60));
    w.openNoteEditor(indexOf(64));
    w.padSamplerPanel = nullptr;
    EXPECT_EQ(title, QStringLiteral("Note - Kick")) << "a loaded pad with a name names the note";
    EXPECT_EQ(sixteenthTitle, QStringLiteral("Note - E4")) << "a pad without a sample does not";
    EXPECT_TRUE(texts.contains(QStringLiteral("Bar 2, beat 5  \u00b7  dotted 1/4")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Bar 1, beat 1  \u00b7  5 steps long")));
}

TEST_F(NoteEditor, ASamplePatternShowsItsSampleAndTheChosenStartIsKept)
{
    QTemporaryDir dir;
    clip->pluginId = 0; // the pattern plays its sample
    clip->samplePath = writeWav(dir.filePath(QStringLiteral("loop.wav")));
    w.instrumentAlive = [](std::int32_t) { return false; };
    const int index = indexOf(60);
    w.runNoteDialog = [&](noteattrs::Dialog& d) {
        EXPECT_NE(d.waveform, nullptr) << "the sampler's note shows where it starts";
        EXPECT_EQ(d.articulationBox, nullptr);
        EXPECT_FALSE(d.slideSwitch->isEnabled());
        d.adjustSize();
        d.show();
        // The timer is still invalid on entry, which lets the first pass in to start it. After
        // that the loop handles events every 10 ms until 400 ms have passed.
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < 400;) { // the picture settles over a few turns
            if (!t.isValid())
                t.start();
            QApplication::processEvents();
            QThread::msleep(10);
        }
        d.grab().save(artefact(QStringLiteral("note-editor-sample.png")));
        // Comes after the picture, which therefore still shows the old start. The overlay is moved
        // too when there is one, so both agree on 0.05 when the dialog is accepted.
        d.showStart(0.05);
        if (d.regionOverlay)
            d.regionOverlay->setPosition(0.05);
        return int(QDialog::Accepted);
    };
    w.openNoteEditor(index);
    EXPECT_NEAR(w.pianoRollView->grid->notes()[index].sampleStart, 0.05, 1e-3);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Edit Note"));
}

TEST(InstrumentLabel, NamesInstancesSamplesAndTheSampler)
{
    MainWindow w;
    // The path need not exist, since only its file name goes into the label. Its two dots show
    // that just the last suffix is removed.
    morvellan::ClipData sampled;
    sampled.samplePath = QStringLiteral("/songs/kit/Kick 01.v2.wav");
    const morvellan::ClipData plain;
    struct Case { std::int32_t id; const morvellan::ClipData* clip; const char* label; };
    // An id other than 0 wins over the sample, even a negative one. With id 0 the sample's name is
    // used, and a clip without a sample or no clip at all gives "Sampler".
    for (const Case& c : { Case { 42, &sampled, "Instrument 42" }, Case { -3, nullptr, "Instrument -3" },
                           Case { 0, &sampled, "Kick 01.v2" }, Case { 0, &plain, "Sampler" },
                           Case { 0, nullptr, "Sampler" } })
        EXPECT_EQ(instrumentLabel(w, c.id, c.clip), QString::fromUtf8(c.label)) << c.id;
    // An instance with a display name is called by it.
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    // The backends must be registered before an instance can be created; the shutdown at the end
    // is the counterpart.
    morvellan::plugins::registerPluginBackends();
    const std::int32_t id = morvellan::plugins::InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    ASSERT_GT(id, 0);
    pluginui::instanceNames().insert(id, QStringLiteral("Lead EQ"));
    // The name was put straight into the table, so the revision is raised by hand for whoever
    // compares it to notice a change.
    ++pluginui::instanceNamesRevision();
    const QString shown = pluginui::instanceDisplayName(id);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(instrumentLabel(w, id, &sampled), shown);
    // The table lies outside the window and would carry the name over into later tests.
    pluginui::instanceNames().remove(id);
    testsupport::shutdownPluginBackends();
}
