// The window's capture of played notes: the captured-MIDI list and its
// pictures, writing a freely played passage with or without its own tempo.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/transport/CapturePanel.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Creates the folder before handing out the path, because saving a picture does not make missing
// directories. mkpath also succeeds when the folder is already there, so repeated calls are fine.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Each test gets a fresh window whose capture history reads its time from `now`. The tests move
// that field by hand, feed note events through captureMidiEvent and then look at the rows, the
// panel or the undo stack, so pauses of many seconds cost no real waiting.
class CaptureWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("MORVELLAN_CAPTURE_TEMPO_ANSWER");
        w = std::make_unique<MainWindow>();
        // The lambda holds `this` and reads the field at each call, so assigning `now` is enough
        // to move the capture's time. The fixture therefore has to outlive the window.
        w->captureHistory.clock = [this] { return now; };
        w->liveMidi.liveEventAgeSeconds = 0.0;
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so an answer left behind would reach the
        // tests that run later.
        qunsetenv("MORVELLAN_CAPTURE_TEMPO_ANSWER");
        w.reset();
    }
    /** Notes an eighth apart at the tempo, each held for half of it, jittered by up to `jitter` seconds. */
    void playEighths(double from, int count, double bpm, double jitter)
    {
        // The fixed seed repeats the same jitter on every run.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> shift(-jitter, jitter);
        // A beat is two eighths: at 96 BPM it lasts 0.625 s, so an eighth is 0.3125 s.
        const double eighth = 60.0 / bpm * 0.5;
        for (int i = 0; i < count; ++i) {
            // The first note is not shifted, so the passage begins exactly at `from`. Time only
            // moves forward while the jitter stays below a quarter of an eighth, since each note
            // is released half an eighth after its start.
            now = from + i * eighth + (i ? shift(random) : 0.0);
            w->captureMidiEvent(0x90, 60 + i % 7, 100);
            now += eighth * 0.5;
            w->captureMidiEvent(0x80, 60 + i % 7, 0);
        }
    }
    // The texts run from the oldest entry to the newest. Entries that were undone but can still be
    // redone count too.
    QStringList undoTexts() const
    {
        QStringList out;
        for (int i = 0; i < w->undoStack->count(); ++i)
            out << w->undoStack->text(i);
        return out;
    }

    std::unique_ptr<MainWindow> w;
    double now = 0.0;
};

TEST_F(CaptureWindow, AFreePassageIsListedWithItsTempoAndAgesOut)
{
    EXPECT_FALSE(w->captureHasNew());
    playEighths(1.0, 32, 96.0, 0.010);
    EXPECT_TRUE(w->captureHasNew());
    now += 20.0;
    std::vector<capturepanel::Row> rows = w->capturedMidiRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tempoText, QStringLiteral("~96 BPM"));
    EXPECT_EQ(rows[0].ageText, QStringLiteral("20 s ago"));
    // The last of 32 notes starts 31 * 0.3125 = 9.69 s after the first and is held for 0.16 s, so
    // about 9.84 s are shown rounded as 0:10.
    EXPECT_EQ(rows[0].detailText, QStringLiteral("0:10 \u00B7 32 notes"));
    EXPECT_FALSE(w->captureHasNew());

    // A held key shows the newest passage as playing, with no tempo badge yet.
    now += 10.0;
    w->captureMidiEvent(0x90, 72, 90);
    rows = w->capturedMidiRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].playingNow);
    EXPECT_TRUE(rows[0].tempoText.isEmpty());
    EXPECT_FALSE(rows[1].playingNow);
}

TEST_F(CaptureWindow, ThePanelListsPassagesAndPicturesAreWritten)
{
    w->toggleCaptureMidi();
    ASSERT_TRUE(w->captureMidiWindowOpen());
    capturepanel::Panel* panel = w->capturePanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->emptyLabel->isVisible());
    EXPECT_EQ(panel->countLabel->text(), QStringLiteral("0 passages"));
    EXPECT_FALSE(panel->writeButton->isEnabled());
    EXPECT_FALSE(panel->newButton->isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(w->captureWindow->grab().save(artefact(QStringLiteral("captured_midi_empty.png"))));

    playEighths(1.0, 32, 96.0, 0.010);
    // The eighths end near 10.8 s, these six notes run from 40.0 to 41.8 s, and the held key
    // starts at 46.0 s. Both gaps are longer than the pause that splits passages, which makes
    // three.
    now = 40.0;
    for (int i = 0; i < 6; ++i) {
        w->captureMidiEvent(0x90, 48 + 5 * i, 100);
        now += 0.3;
        w->captureMidiEvent(0x80, 48 + 5 * i, 0);
    }
    now = 46.0;
    w->captureMidiEvent(0x90, 67, 100); // still held
    panel->refresh(true);
    EXPECT_EQ(panel->list->count(), 3);
    EXPECT_EQ(panel->countLabel->text(), QStringLiteral("3 passages"));
    EXPECT_EQ(panel->list->currentRow(), 0);
    EXPECT_TRUE(panel->newButton->isEnabled());
    // Whether a clip is open in the piano roll is up to the new window, so the button is compared
    // with that state and not with a fixed value.
    EXPECT_EQ(panel->writeButton->isEnabled(), w->pianoRollView && w->pianoRollView->clip);

    // The chosen row follows its passage when a newer one arrives.
    panel->list->setCurrentRow(2);
    // The id is remembered because the row number will not do: the newer passage goes in at the
    // top and moves the chosen one from row 2 to row 3.
    const double chosen = panel->rows[2].id;
    now = 60.0;
    w->captureMidiEvent(0x80, 67, 0);
    now = 65.0;
    w->captureMidiEvent(0x90, 50, 100);
    w->captureMidiEvent(0x80, 50, 0);
    panel->refresh(false);
    ASSERT_EQ(panel->list->count(), 4);
    EXPECT_EQ(panel->rows[std::size_t(panel->list->currentRow())].id, chosen);
    panel->list->setCurrentRow(0);
    QApplication::processEvents();
    EXPECT_EQ(w->captureWindow->size(), QSize(340, 420));
    EXPECT_TRUE(w->captureWindow->grab().save(artefact(QStringLiteral("captured_midi_passages.png"))));

    w->toggleCaptureMidi();
    EXPECT_FALSE(w->captureMidiWindowOpen());
}

TEST_F(CaptureWindow, WritingAFreePassageAsksForItsTempo)
{
    // An eighth at 96 BPM fills 2 steps when the song takes that tempo over. At the kept 120 BPM
    // the same 0.3125 s is 0.625 beats, which at four steps a beat gives 2.5.
    struct Case {
        const char* answer;
        double tempoAfter;
        double stepsPerEighth;
        QStringList steps;
    };
    const Case cases[] = {
        { "use", 96.0, 2.0, { QStringLiteral("Change Tempo"), QStringLiteral("Capture MIDI") } },
        { "keep", 120.0, 2.5, { QStringLiteral("Capture MIDI") } },
    };
    for (const Case& c : cases) {
        // Called by hand so that each answer starts with a new window and an empty capture. The
        // variable has to be set after it, as SetUp clears it.
        SetUp();
        qputenv("MORVELLAN_CAPTURE_TEMPO_ANSWER", c.answer);
        playEighths(1.0, 32, 96.0, 0.004);
        now += 5.0;
        const std::vector<capturepanel::Row> rows = w->capturedMidiRows();
        ASSERT_EQ(rows.size(), 1u) << c.answer;
        // Only entries added from here on are compared, whatever the stack held before the write.
        const int before = w->undoStack->count();
        w->writeCapturedPassage(rows[0].id, true);
        EXPECT_NEAR(w->songTempo, c.tempoAfter, 0.05) << c.answer;
        QStringList made = undoTexts().mid(before);
        EXPECT_EQ(made, c.steps) << c.answer;
        const morvellan::ClipData* clip = patternclips::activeClip(*w);
        ASSERT_NE(clip, nullptr) << c.answer;
        ASSERT_EQ(clip->midiNotes.size(), 32) << c.answer;
        // The tolerance leaves room for the jitter: 4 ms is about 0.03 step at 120 BPM, where a
        // second holds 8 steps.
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(clip->midiNotes[i].startStep, i * c.stepsPerEighth, 0.12) << c.answer << " note " << i;
        EXPECT_EQ(w->statusText, QStringLiteral("Captured 32 notes into %1").arg(clip->name));

        // One undo takes the whole write away, one redo brings it back.
        const QString pattern = clip->patternId;
        w->undoStack->undo();
        EXPECT_EQ(patternclips::firstClipOfPattern(*w, pattern), nullptr) << c.answer;
        w->undoStack->redo();
        const morvellan::ClipData* again = patternclips::firstClipOfPattern(*w, pattern);
        ASSERT_NE(again, nullptr) << c.answer;
        EXPECT_EQ(again->midiNotes.size(), 32) << c.answer;
        TearDown();
    }
}

TEST_F(CaptureWindow, APassageThatAgedOutIsReported)
{
    playEighths(1.0, 4, 120.0, 0.0);
    const int before = w->undoStack->count();
    // No passage has this id. The write must then explain itself in the status text and leave the
    // undo stack without a new entry.
    w->writeCapturedPassage(123.0, true);
    EXPECT_EQ(w->statusText, QStringLiteral("That passage is no longer in the capture"));
    EXPECT_EQ(w->undoStack->count(), before);
}

} // namespace
