// The notes view and the tune slider on a synthetic analysis and on a real
// flute recording: tuning to the song key, moving by semitones and cents,
// group limits, keys, the slider, the menu and late analyses.
#include "ui/editors/clipeditor/ClipPitchView.h"

#include "devtools/hooks/PitchAnalysisCore.h"
#include "engine/audition/Audition.h"
#include "interchange/media/DecodeInterleaved.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/editors/clipeditor/TuneSlider.h"

#include "ClipEditorFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pitchedit::Edit;

/** Three notes over 3 s: 30 cents under D4, a little over E4, on F#4. Rows 58..69 at 20 px. */
struct Notes {
    // Declared before the view, which holds a pointer to it: the canvas is built first and
    // destroyed last.
    ClipWaveformCanvas canvas;
    ClipPitchView view { &canvas };
    std::vector<std::pair<QList<Edit>, QString>> changes;

    Notes()
    {
        applyProjectKey(2, 1); // D major
        const auto pcm = clipfx::tone(3.0, 44100, 1, 293.66);
        canvas.resize(1060, 240);
        canvas.setWaveform(pcm, 1, 44100, {}, 3.0, QColor(90, 200, 140));
        view.resize(1060, 300);
        ClipPitchView::Source s;
        s.audio = pcm;
        s.sampleRate = 44100;
        s.windowStart = 0.0;
        s.windowEnd = 3.0;
        s.colour = QColor(90, 200, 140);
        view.setSource(s);
        EXPECT_TRUE(clipfx::waitFor([&] { return view.analysisResults >= 1; })); // the empty answer first
        // Hands in the made-up notes under the current request number, so that they pass as the
        // answer to the view's own request and replace the empty one.
        view.takeAnalysis(view.analysisRequest,
                          clipfx::analysisOf({ { 0.2, 0.8, 61.7, 0.4f }, { 1.0, 1.6, 64.2, 0.4f }, { 1.8, 2.4, 66.0, 0.4f } }, 3.0));
        // Set after the analysis, because taking one can fit the rows to its notes. With 12 rows
        // in the 300 px view, (300 - 60) / 12 gives the 20 px per row that the drag tests count
        // on.
        view.userZoomed = true;
        view.lowRow = 58;
        view.highRow = 69;
        view.editsChanged = [this](const QList<Edit>& e, const QString& text) { changes.emplace_back(e, text); };
    }
    QPoint centre(int i) const { return view.blobCenter(i).toPoint(); }
    // Puts edits in place as if they had been there from the start: editsChanged is not called, so
    // changes still holds just what the test itself causes.
    void setEdits(const QList<Edit>& edits)
    {
        view.source.edits = edits;
        view.rebuildNotes();
    }
};

} // namespace

TEST(PitchView, geometryFollowsTheHeightAndTheCanvas)
{
    ClipWaveformCanvas canvas;
    ClipPitchView view(&canvas);
    EXPECT_EQ(view.property("morvellanNoteKeys").toInt(), 1);
    EXPECT_EQ(view.minimumHeight(), 120);
    EXPECT_EQ(view.focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(view.lowRow, 52);
    EXPECT_EQ(view.highRow, 70);
    view.resize(600, 200);
    // 52 to 70 are 19 rows, both ends included. A view 200 px high gives 42 px to other things; at
    // 220 px it is 60, so the taller view gains little row height.
    EXPECT_DOUBLE_EQ(view.rowHeight(), (200.0 - 42) / 19);
    EXPECT_DOUBLE_EQ(view.plotBottom(), 178.0);
    view.resize(600, 220);
    EXPECT_DOUBLE_EQ(view.rowHeight(), (220.0 - 60) / 19);
    EXPECT_DOUBLE_EQ(view.timeToX(5.0), 46.0); // the canvas shows nothing yet
    canvas.resize(600, 200);
    canvas.setWaveform(clipfx::tone(10.0, 1000, 1), 1, 1000, {}, 10.0, QColor(1, 2, 3));
    // The plot begins at 46 and is 540 px wide in a view of 600, which leaves 14 px on the right.
    // Five of ten seconds is its middle, x = 316.
    EXPECT_DOUBLE_EQ(view.timeToX(5.0), 46.0 + 540.0 * 0.5);
    // The plot ends at 586, so 580 still belongs to it, while 590 is on the pitch scroll bar.
    EXPECT_EQ(view.pitchScrollHit(QPointF(580, 100)), 0);
    EXPECT_NE(view.pitchScrollHit(QPointF(590, 100)), 0);
}

TEST(PitchView, rowsFitTheNotes)
{
    struct Row {
        std::vector<pitchedit::Note> notes;
        int low, high;
    };
    // Three semitones of margin are added on both sides after rounding outwards: 48 gives 45, and
    // 72.4 goes up to 73 and gives 76. A single note at 60 would give 57 to 63, which is widened
    // evenly to 53 to 67.
    const Row table[] = {
        { {}, 52, 70 },                                   // no notes: 55 - 3 .. 67 + 3
        { { { 0.1, 0.9, 60.0, 0.3f } }, 53, 67 },         // one note widened to 14 semitones
        { { { 0.1, 0.9, 48.0, 0.3f }, { 1.0, 1.9, 72.4, 0.3f } }, 45, 76 },
    };
    for (const Row& row : table) {
        Notes n;
        // The fixture marks the rows as set by hand. Clearing this lets the new analysis fit them.
        n.view.userZoomed = false;
        n.view.takeAnalysis(n.view.analysisRequest, clipfx::analysisOf(row.notes, 3.0));
        EXPECT_EQ(n.view.lowRow, row.low);
        EXPECT_EQ(n.view.highRow, row.high);
    }
}

TEST(PitchView, doubleClickTunesToTheKeyAndAgainPutsItBack)
{
    Notes n;
    QTest::mouseDClick(&n.view, Qt::LeftButton, Qt::NoModifier, n.centre(0));
    ASSERT_EQ(n.changes.size(), 1u);
    EXPECT_EQ(n.changes[0].second, "Tune Note");
    ASSERT_EQ(n.changes[0].first.size(), 1);
    // The note lies at 61.7 and the nearest note of D major is D at 62, so it moves by 0.3. The
    // same amount in tune records that the move came from tuning.
    EXPECT_NEAR(n.changes[0].first[0].shift, 0.3, 1e-9);
    EXPECT_NEAR(n.changes[0].first[0].tune, 0.3, 1e-9);
    QTest::mouseDClick(&n.view, Qt::LeftButton, Qt::NoModifier, n.centre(0));
    ASSERT_EQ(n.changes.size(), 2u);
    EXPECT_EQ(n.changes[1].second, "Put Back as Sung");
    // A note put back leaves no edit behind, not even one of zeros.
    EXPECT_TRUE(n.changes[1].first.isEmpty());

    n.setEdits({ { 1.0, 1.6, -0.2, 0.0, 0.0 } }); // moved by hand exactly onto E: in tune
    // 64.2 - 0.2 is exactly 64. What counts is where the note now sounds, not how it got there, so
    // the double click takes the manual move back.
    QTest::mouseDClick(&n.view, Qt::LeftButton, Qt::NoModifier, n.centre(1));
    ASSERT_EQ(n.changes.size(), 3u);
    EXPECT_EQ(n.changes[2].second, "Put Back as Sung");
}

TEST(PitchView, moveDragGoesBySemitonesOrByCentsWithAlt)
{
    struct Row {
        Qt::KeyboardModifiers mods;
        double shift;
        const char* pill;
    };
    // Thirty pixels are 1.5 rows. Without Alt this rounds to 2 semitones, and 61.7 + 2 = 63.7 is
    // named E4. With Alt it stays at 150 cents, and 63.2 is named D#4.
    const Row table[] = { { Qt::NoModifier, 2.0, "+2   E4" }, { Qt::AltModifier, 1.5, "+150 ct   D#4" } };
    for (const Row& row : table) {
        Notes n;
        const QPoint p = n.centre(0);
        QTest::mousePress(&n.view, Qt::LeftButton, Qt::NoModifier, p);
        // The value is 1 with nothing selected and turns to 2 as soon as the press selects the
        // note, before any movement.
        EXPECT_EQ(n.view.property("morvellanNoteKeys").toInt(), 2);
        clipfx::dragTo(&n.view, QPointF(p.x(), p.y() - 30.0), row.mods); // 1.5 rows up
        EXPECT_EQ(n.view.pillText(), QString::fromLatin1(row.pill));
        QTest::mouseRelease(&n.view, Qt::LeftButton, row.mods, QPoint(p.x(), p.y() - 30));
        ASSERT_EQ(n.changes.size(), 1u);
        EXPECT_EQ(n.changes[0].second, "Move Note");
        ASSERT_EQ(n.changes[0].first.size(), 1);
        EXPECT_NEAR(n.changes[0].first[0].shift, row.shift, 1e-9);
        // A move by hand does not count as tuning, so tune stays 0.
        EXPECT_EQ(n.changes[0].first[0].tune, 0.0);
    }
}

TEST(PitchView, aGroupStopsWhereItsHighestMemberReachesTwelve)
{
    Notes n;
    n.setEdits({ { 1.0, 1.6, 11.0, 0.0, 0.0 } });
    // Notes are selected by their start times. Pressing on one of them keeps the whole selection,
    // which is why the drag below moves both.
    n.view.setSelection({ 0.2, 1.0 });
    const QPoint p = n.centre(0);
    QTest::mousePress(&n.view, Qt::LeftButton, Qt::NoModifier, p);
    clipfx::dragTo(&n.view, QPointF(p.x(), p.y() - 60.0)); // three rows up
    QTest::mouseRelease(&n.view, Qt::LeftButton, Qt::NoModifier, QPoint(p.x(), p.y() - 60));
    ASSERT_EQ(n.changes.size(), 1u);
    EXPECT_EQ(n.changes[0].second, "Move Notes");
    ASSERT_EQ(n.changes[0].first.size(), 2);
    // The drag asks for +3, but the second note is at +11 and may rise by 1 at most. The whole
    // group takes that smaller step, so the interval between its notes is kept.
    EXPECT_DOUBLE_EQ(n.changes[0].first[0].shift, 1.0);
    EXPECT_DOUBLE_EQ(n.changes[0].first[1].shift, 12.0);
}

TEST(PitchView, keysMoveSelectedNotesOrRefuse)
{
    Notes n;
    n.setEdits({ { 1.0, 1.6, 12.0, 0.0, 0.0 } });
    n.view.setSelection({ 1.0 });
    QTest::keyClick(&n.view, Qt::Key_Up); // already at +12: refused as a whole
    EXPECT_TRUE(n.changes.empty());
    QTest::keyClick(&n.view, Qt::Key_Down);
    ASSERT_EQ(n.changes.size(), 1u);
    EXPECT_EQ(n.changes[0].second, "Move Note");
    EXPECT_DOUBLE_EQ(n.changes[0].first[0].shift, 11.0);
    // Delete removes the edit and not the note: the list becomes empty and the note is as sung
    // again, while it stays selected.
    QTest::keyClick(&n.view, Qt::Key_Delete);
    ASSERT_EQ(n.changes.size(), 2u);
    EXPECT_EQ(n.changes[1].second, "Put Back as Sung");
    EXPECT_TRUE(n.changes[1].first.isEmpty());
    QTest::keyClick(&n.view, Qt::Key_Escape);
    EXPECT_EQ(n.view.selectedCount(), 0);
    EXPECT_EQ(n.view.property("morvellanNoteKeys").toInt(), 1);
    QTest::keyClick(&n.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(n.view.selectedCount(), 3);
    EXPECT_EQ(n.view.property("morvellanNoteKeys").toInt(), 2);
}

// The slider's lower half tunes the notes, up to fully in tune at 0.5; its upper half also
// flattens their movement, up to 1. With nothing selected it works on all three notes.
TEST(PitchView, sliderSnapsToInTuneAndStraightSetsEverything)
{
    Notes n;
    TuneSlider slider(&n.view);
    slider.resize(400, 32);
    EXPECT_EQ(slider.objectName(), "TuneSlider");
    // The track runs from 30 to 370, so 340 px cover 0 to 1, and x = 0 is held at 0. Near the
    // middle the value snaps to 0.5: 0.476 is close enough, 0.474 and 0.53 are not.
    const struct { double x, v; } table[] = { { 30, 0.0 }, { 370, 1.0 }, { 30 + 340 * 0.51, 0.5 },
                                              { 30 + 340 * 0.476, 0.5 }, { 30 + 340 * 0.474, 0.474 }, { 30 + 340 * 0.53, 0.53 }, { 0, 0.0 } };
    for (const auto& row : table)
        EXPECT_NEAR(slider.valueForX(row.x), row.v, 1e-9) << row.x;
    EXPECT_DOUBLE_EQ(slider.xForValue(0.5), 200.0);
    EXPECT_DOUBLE_EQ(slider.shownValue(), 0.0);

    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(380, 10)); // the name "Straight"
    ASSERT_EQ(n.changes.size(), 1u);
    EXPECT_EQ(n.changes[0].second, "Tune Notes");
    // The third note at 66.0 is already in tune but still gets an edit, because steady applies to
    // it as well.
    ASSERT_EQ(n.changes[0].first.size(), 3);
    for (const Edit& e : n.changes[0].first)
        EXPECT_DOUBLE_EQ(e.steady, 1.0);
    EXPECT_NEAR(n.changes[0].first[0].tune, 0.3, 1e-9);
    EXPECT_NEAR(n.changes[0].first[1].tune, -0.2, 1e-9);
    EXPECT_DOUBLE_EQ(slider.shownValue(), 1.0);

    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 24)); // the track at "In tune"
    EXPECT_EQ(n.view.dragMode, ClipPitchView::SliderDrag);
    EXPECT_EQ(n.view.property("morvellanNoteKeys").toInt(), 2);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 24));
    ASSERT_EQ(n.changes.size(), 2u);
    // Going back to the middle takes out the flattening but keeps the tuning, so the slider shows
    // 0.5 and not 0.
    for (const Edit& e : n.changes[1].first)
        EXPECT_EQ(e.steady, 0.0);
    EXPECT_DOUBLE_EQ(slider.shownValue(), 0.5);
}

TEST(PitchView, rightClickSelectsTheNoteAndTunesItFromTheMenu)
{
    Notes n;
    n.view.setSelection({ 1.8 });
    // The menu runs its own event loop and blocks sendEvent below until it closes. The timer has
    // to be set beforehand, so that it fires inside that loop and can choose an entry.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        EXPECT_EQ(texts, (QStringList { "Put in Tune", "Take Out the Wobble", "Put Back as Sung", "Select All Notes" }));
        menu->setActiveAction(menu->actions()[0]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, n.centre(0), n.view.mapToGlobal(n.centre(0)));
    QCoreApplication::sendEvent(&n.view, &e);
    // The third note was selected before. A right click on a note outside the selection selects
    // that note instead, and the menu acts on it.
    EXPECT_EQ(n.view.selectedIndices(), (std::vector<int> { 0 }));
    ASSERT_EQ(n.changes.size(), 1u);
    EXPECT_EQ(n.changes[0].second, "Tune Note");
    EXPECT_NEAR(n.changes[0].first[0].shift, 0.3, 1e-9);
}

TEST(PitchView, aLateAnalysisForOtherSamplesIsDropped)
{
    Notes n;
    // A request number older than the current one marks an answer to an earlier question, so its
    // single note must not replace the three shown.
    const std::uint64_t stale = n.view.analysisRequest - 1;
    acceptAnalysis(&n.view, stale, clipfx::analysisOf({ { 0.1, 0.3, 40.0, 0.2f } }, 3.0));
    EXPECT_EQ(n.view.notes.size(), 3u);
    acceptAnalysis(nullptr, n.view.analysisRequest, clipfx::analysisOf({}, 3.0)); // the view is gone: released

    pitchedit::installPitchAnalysisCore();
    ClipWaveformCanvas canvas;
    canvas.resize(800, 200);
    canvas.setWaveform(clipfx::tone(2.0, 44100, 1, 440.0), 1, 44100, {}, 2.0, QColor(1, 2, 3));
    ClipPitchView view(&canvas);
    ClipPitchView::Source a, b;
    a.audio = clipfx::tone(2.0, 44100, 1, 440.0, 0.4);
    b.audio = clipfx::tone(2.0, 44100, 1, 329.63, 0.4);
    a.windowEnd = b.windowEnd = 2.0;
    view.setSource(a);
    view.setSource(b); // before the first answer can land
    ASSERT_TRUE(clipfx::waitFor([&] { return view.analysisResults >= 1; }));
    // Waits until the first source's analysis has finished too and its answer has had the chance
    // to arrive. Without this the count of 1 could merely mean that it was still on its way.
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.analysisResults, 1);
    ASSERT_FALSE(view.notes.empty());
    EXPECT_NEAR(view.notes.front().pitch, 64.0, 0.3); // E4, not A4
}

TEST(PitchView, anAuditionPlaysTheEditedNote)
{
    Notes n;
    engine::unloadPreview();
    n.view.auditionNote(0, { 1.0, 0.0, 0.0 });
    EXPECT_EQ(n.view.auditionCount, 1);
    // The note lasts from 0.2 to 0.8 s; with 0.015 and 0.04 s added around it the preview is 0.655
    // s long. Moving it up a semitone does not shorten it.
    EXPECT_NEAR(engine::previewDurationSeconds(), 0.6 + 0.015 + 0.04, 0.01);
    n.view.auditionNote(0, { 1.0, 0.0, 0.0 }); // the same edit at once: throttled
    EXPECT_EQ(n.view.auditionCount, 1);
    // A different edit is played at once, so the throttle does not swallow the new pitch while a
    // note is dragged.
    n.view.auditionNote(0, { 2.0, 0.0, 0.0 });
    EXPECT_EQ(n.view.auditionCount, 2);
    n.view.auditionOn = false;
    n.view.auditionNote(1, {});
    EXPECT_EQ(n.view.auditionCount, 2);
}

TEST(PitchView, fluteNotesAreFoundAndTunedToTheNearestSemitone)
{
    const QString path = QStringLiteral("/usr/share/lmms/samples/instruments/flute01.ogg");
    if (!QFile::exists(path))
        GTEST_SKIP() << "lmms-common missing";
    std::vector<float> decoded;
    std::int32_t channels = 0;
    double rate = 0.0;
    QString error;
    ASSERT_TRUE(media::decodeInterleaved(path, decoded, channels, rate, error)) << qPrintable(error);
    auto pcm = std::make_shared<std::vector<std::int16_t>>(decoded.size());
    // Clamping comes before scaling, since a decoded peak slightly over 1 would not fit into 16
    // bits.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        (*pcm)[i] = std::int16_t(std::lround(std::clamp(decoded[i], -1.0f, 1.0f) * 32767.0f));
    const double seconds = double(decoded.size()) / channels / rate;
    pitchedit::installPitchAnalysisCore();
    applyProjectKey(0, 0); // no key: the nearest semitone
    ClipWaveformCanvas canvas;
    canvas.resize(1280, 240);
    canvas.setWaveform(pcm, channels, int(rate), {}, seconds, QColor(220, 140, 60));
    ClipPitchView view(&canvas);
    view.resize(1280, 300);
    ClipPitchView::Source s;
    s.audio = pcm;
    s.channels = channels;
    s.sampleRate = int(rate);
    s.windowEnd = seconds;
    s.colour = QColor(220, 140, 60);
    view.setSource(s);
    ASSERT_TRUE(clipfx::waitFor([&] { return view.analysisResults >= 1; }));
    ASSERT_GE(view.notes.size(), 1u); // one held note, with its vibrato
    clipfx::shoot(view, QStringLiteral("pitchview_notes_1280x300.png"), 1.0);
    clipfx::shoot(view, QStringLiteral("pitchview_notes_1280x300.png"), 2.0);

    int pick = -1;
    double worst = 0.0;
    for (int i = 0; i < int(view.notes.size()); ++i) {
        const double off = std::fabs(view.notes[std::size_t(i)].pitch - std::round(view.notes[std::size_t(i)].pitch));
        // Looks for the note furthest from a semitone. It must last longer than 0.15 s, and its
        // centre must hit the note itself, or the double click could land on an overlapping one.
        if (off > worst && view.blobAt(view.blobCenter(i)) == i && view.notes[std::size_t(i)].end - view.notes[std::size_t(i)].start > 0.15) {
            worst = off;
            pick = i;
        }
    }
    ASSERT_GE(pick, 0);
    // A note already in tune would be put back by the double click instead of tuned, so the chosen
    // one has to be measurably off.
    ASSERT_GT(worst, 0.005);
    std::vector<std::pair<QList<Edit>, QString>> changes;
    view.editsChanged = [&](const QList<Edit>& e, const QString& t) { changes.emplace_back(e, t); };
    const double pitch = view.notes[std::size_t(pick)].pitch;
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, view.blobCenter(pick).toPoint());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, "Tune Note");
    ASSERT_EQ(changes[0].first.size(), 1);
    EXPECT_NEAR(changes[0].first[0].shift, std::round(pitch) - pitch, 1e-9);
}

TEST(PitchView, sourceTimeMapFollowsTheWarpPointsOrTheStretch)
{
    ClipPitchView::Source s;
    // Without warp points the map is the distance from the window's start times the stretch: (4 -
    // 2) * 1.5 = 3.
    s.setTimeMap(false, {}, 2.0, 1.5);
    EXPECT_DOUBLE_EQ(s.timeMap(4.0), 3.0);
    s.setTimeMap(true, { { 0.0, 1.0 } }, 2.0, 1.5); // one warp point is no map
    EXPECT_DOUBLE_EQ(s.timeMap(4.0), 3.0);
    // Each point gives clip time first, then source time. Source 2.25 is halfway between 2.0 and
    // 2.5 and so maps to clip time 3. Past the last point its segment's slope of 4 goes on: 3.0
    // gives 4 + 0.5 * 4 = 6.
    s.setTimeMap(true, { { 0.0, 1.0 }, { 2.0, 2.0 }, { 4.0, 2.5 } }, 1.0, 1.0);
    const struct { double source, clip; } table[] = { { 1.0, 0.0 }, { 1.5, 1.0 }, { 2.25, 3.0 }, { 2.5, 4.0 }, { 3.0, 6.0 } };
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(s.timeMap(row.source), row.clip) << row.source;
}

namespace {

// Sends one wheel event straight to the widget; an angle of 120 is one notch of a usual wheel.
void wheelAt(QWidget& w, const QPointF& pos, int dy, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

TEST(PitchView, wheelScrollsTimeOverThePlotAndPitchOverTheNames)
{
    Notes n;
    wheelAt(n.view, QPointF(546, 150), 120, Qt::ControlModifier); // the plot: the canvas zooms
    EXPECT_NEAR(n.canvas.zoom, 1.2, 1e-12);
    // At zoom 1.2 the plot shows 3 / 1.2 = 2.5 s. The time under the pointer is 1.5 s and stays in
    // the middle, so the view starts at 1.5 - 1.25 = 0.25.
    EXPECT_NEAR(n.canvas.viewStart, 0.25, 1e-9); // 546 is the plot's middle: the time there stays
    const int rows = n.view.highRow - n.view.lowRow + 1;
    wheelAt(n.view, QPointF(546, 150), 120, Qt::AltModifier); // Alt anywhere: taller rows
    EXPECT_LT(n.view.highRow - n.view.lowRow + 1, rows);
    EXPECT_NEAR(n.canvas.zoom, 1.2, 1e-12);
    // Far more notches than needed, to run into the limits: between 8 and 61 rows, and when
    // scrolling no higher than row 115 and no lower than 12.
    for (int i = 0; i < 30; ++i)
        wheelAt(n.view, QPointF(20, 150), 120, Qt::ControlModifier);
    EXPECT_EQ(n.view.highRow - n.view.lowRow + 1, 8);
    for (int i = 0; i < 30; ++i)
        wheelAt(n.view, QPointF(20, 150), -120, Qt::ControlModifier);
    EXPECT_EQ(n.view.highRow - n.view.lowRow + 1, 61);
    for (int i = 0; i < 60; ++i)
        wheelAt(n.view, QPointF(20, 150), 120, Qt::NoModifier);
    EXPECT_EQ(n.view.highRow, 115);
    for (int i = 0; i < 60; ++i)
        wheelAt(n.view, QPointF(20, 150), -120, Qt::NoModifier);
    EXPECT_EQ(n.view.lowRow, 12);
    EXPECT_TRUE(n.view.userZoomed);
    QTest::mouseDClick(&n.view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 150)); // fit the notes again
    EXPECT_FALSE(n.view.userZoomed);
    // Notes from 61.7 to 66 with their margin of three give 58 to 69, and the widening of short
    // ranges adds a row on each side.
    EXPECT_EQ(n.view.lowRow, 57);
    EXPECT_EQ(n.view.highRow, 70);
}

TEST(PitchView, pitchScrollBarMovesAndStretchesTheRows)
{
    Notes n;
    const QRectF thumb = n.view.pitchScrollThumb();
    const QPoint body(int(thumb.center().x()), int(thumb.center().y()));
    EXPECT_EQ(n.view.pitchScrollHit(body), 1);
    QTest::mousePress(&n.view, Qt::LeftButton, Qt::NoModifier, body);
    const double perRow = n.view.pixelsPerRow;
    clipfx::dragTo(&n.view, QPointF(body.x(), body.y() - 3 * perRow)); // up three rows
    // Released back at the starting point on purpose: the rows stay where the last move left them,
    // so the release position has no effect on them.
    QTest::mouseRelease(&n.view, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_EQ(n.view.lowRow, 61);
    EXPECT_EQ(n.view.highRow, 72);
    const QRectF moved = n.view.pitchScrollThumb();
    const QPoint topEdge(int(moved.center().x()), int(moved.top() + 1));
    EXPECT_EQ(n.view.pitchScrollHit(topEdge), 2);
    QTest::mousePress(&n.view, Qt::LeftButton, Qt::NoModifier, topEdge);
    // Dragging the top edge changes the highest row alone. Forty rows down would take it below the
    // lowest one, so it stops at 61 + 7 = 68, the same 8 rows at which the wheel stops.
    clipfx::dragTo(&n.view, QPointF(topEdge.x(), topEdge.y() + 40 * n.view.pixelsPerRow)); // at least 7 rows stay
    QTest::mouseRelease(&n.view, Qt::LeftButton, Qt::NoModifier, topEdge);
    EXPECT_EQ(n.view.lowRow, 61);
    EXPECT_EQ(n.view.highRow, 68);
}
