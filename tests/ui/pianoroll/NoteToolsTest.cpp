// The note tools of the grid: each tool's rule on small note lists, its undo
// text and undo, no step for a tool that changes nothing, humanize from a
// fixed seed, and MIDI effects rendered into notes with the note slide.
#include "GridTestSupport.h"

#include "ui/pianoroll/NoteTools.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <functional>

using namespace gridtest;

namespace {

// The member pointer picks the field and also fixes the element type, so starts, lengths and
// pitches share one loop. The values keep the order of the note list, which the expected lists
// rely on.
template <typename T>
QList<T> fieldOf(const QList<NoteData>& notes, T NoteData::*field)
{
    QList<T> out;
    for (const NoteData& n : notes)
        out.append(n.*field);
    return out;
}

QList<double> startsOf(const QList<NoteData>& notes) { return fieldOf(notes, &NoteData::startStep); }
QList<double> lengthsOf(const QList<NoteData>& notes) { return fieldOf(notes, &NoteData::lengthSteps); }
QList<int> pitchesOf(const QList<NoteData>& notes) { return fieldOf(notes, &NoteData::note); }

} // namespace

// Every case gets its own grid and is checked three ways: the result itself, the list after undo
// and the list after redo.
TEST(NoteTools, eachToolChangesItsNotesAsOneUndoStep)
{
    struct Case {
        // This names the case in failure messages and is also the exact undo text expected.
        const char* text;
        QList<NoteData> notes;
        QSet<int> selection;
        double snap;
        // The result is not checked here. Tools that return nothing are wrapped to return true, so
        // that they fit the same signature.
        std::function<bool(PianoRollGridWidget&)> run;
        std::function<void(const QList<NoteData>&)> check;
    };
    // Staccato halves a gap of 0.001, which is raised to the shortest length, 1/256. Pitch flip
    // mirrors within 60 to 72, so 64 becomes 68. Time flip mirrors the selected span 0 to 4: the
    // note from 0 to 1 starts at 3, the one from 2 to 4 at 0, and the unselected one stays. Strum
    // Up delays each higher note by 0.25 at snap 1 and by 1/256 at snap 0. The second fold passes
    // its bounds high to low, and both are still kept.
    const QList<Case> cases {
        {"Legato", {note(60, 0, 1, 100, 1), note(64, 0, 1, 100, 2), note(67, 4, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { g.applyNoteLengths(1.0, "Legato"); return true; },
         [](const QList<NoteData>& n) { EXPECT_EQ(lengthsOf(n), (QList<double> {4, 4, 1})); }},
        {"Staccato", {note(60, 0, 1, 100, 1), note(62, 1, 1, 100, 2), note(64, 1.001, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { g.applyNoteLengths(0.5, "Staccato"); return true; },
         [](const QList<NoteData>& n) { EXPECT_EQ(lengthsOf(n), (QList<double> {0.5, 1.0 / 256, 1})); }},
        {"Glue Notes",
         {note(60, 0, 2, 100, 1), note(60, 2, 1, 100, 2), note(62, 1, 1, 100, 3), note(60, 2.5, 3, 100, 4),
          note(60, 8, 1, 100, 5)}, {}, 1,
         [](PianoRollGridWidget& g) { return g.glueNotes(); },
         [](const QList<NoteData>& n) {
             // The notes of pitch 60 at 0 to 2, 2 to 3 and 2.5 to 5.5 touch or overlap, so they
             // become one of length 5.5. The one at 8 is apart and the 62 has another pitch, so
             // both stay.
             EXPECT_EQ(pitchesOf(n), (QList<int> {60, 62, 60}));
             EXPECT_EQ(lengthsOf(n), (QList<double> {5.5, 1, 1}));
         }},
        {"Flip in Pitch", {note(60, 0, 1, 100, 1), note(64, 1, 1, 100, 2), note(72, 2, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { return g.flipNotesInPitch(); },
         [](const QList<NoteData>& n) { EXPECT_EQ(pitchesOf(n), (QList<int> {72, 68, 60})); }},
        {"Flip in Time", {note(60, 0, 1, 100, 1), note(64, 2, 2, 100, 2), note(72, 8, 1, 100, 3)}, {1, 2}, 1,
         [](PianoRollGridWidget& g) { return g.flipNotesInTime(); },
         [](const QList<NoteData>& n) { EXPECT_EQ(startsOf(n), (QList<double> {3, 0, 8})); }},
        {"Strum Up", {note(67, 8, 1, 100, 1), note(60, 8, 1, 100, 2), note(64, 8, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { return g.strumNotes(false); },
         [](const QList<NoteData>& n) { EXPECT_EQ(startsOf(n), (QList<double> {8.5, 8, 8.25})); }},
        {"Strum Down", {note(67, 8, 1, 100, 1), note(60, 8, 1, 100, 2), note(64, 8, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { return g.strumNotes(true); },
         [](const QList<NoteData>& n) { EXPECT_EQ(startsOf(n), (QList<double> {8, 8.5, 8.25})); }},
        {"Strum Up", {note(64, 8, 1, 100, 1), note(60, 8, 1, 100, 2)}, {}, 0,
         [](PianoRollGridWidget& g) { return g.strumNotes(false); },
         [](const QList<NoteData>& n) { EXPECT_EQ(startsOf(n), (QList<double> {8 + 1.0 / 256, 8})); }},
        {"Make Slide Notes", {note(60, 0, 1, 100, 1), note(62, 1, 1, 100, 2)}, {2}, 1,
         [](PianoRollGridWidget& g) { return g.setSlideOnSelection(true); },
         [](const QList<NoteData>& n) { EXPECT_FALSE(n[0].slide); EXPECT_TRUE(n[1].slide); }},
        {"Limit to Range", {note(30, 0, 1, 100, 1), note(90, 1, 1, 100, 2)}, {}, 1,
         [](PianoRollGridWidget& g) { g.limitToOneOctave(); return true; },
         [](const QList<NoteData>& n) { EXPECT_EQ(pitchesOf(n), (QList<int> {66, 66})); }},
        {"Limit to Range", {note(20, 0, 1, 100, 1), note(100, 1, 1, 100, 2), note(127, 2, 1, 100, 3)}, {}, 1,
         [](PianoRollGridWidget& g) { return g.foldNotesIntoRange(62, 50); },
         [](const QList<NoteData>& n) { EXPECT_EQ(pitchesOf(n), (QList<int> {56, 52, 55})); }},
        {"Quantize Notes", {note(60, 1.1, 1, 100, 1), note(62, 2.9, 1, 100, 2)}, {}, 0,
         [](PianoRollGridWidget& g) { g.quantizeWithGrid(2.0); return true; }, // "1/2 Step"
         [](const QList<NoteData>& n) { EXPECT_EQ(startsOf(n), (QList<double> {2, 2})); }},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setSnap(c.snap);
        // The quantize case passes its own grid of 2 and must not use this one: 1.1 and 2.9 both
        // go to 2, while a grid of 1 would give 1 and 3.
        f.grid->setQuantizeGrid(1.0);
        f.load(c.notes);
        // The selection is made of note ids, so it is set once the notes with those ids are
        // loaded.
        f.grid->setSelection(c.selection);
        const QList<NoteData> before = f.grid->notes();
        c.run(*f.grid);
        // The list must hold exactly this one text, so a tool that recorded two steps fails here.
        // Going on to undo would make no sense then, hence the assertion.
        ASSERT_EQ(f.texts(), QStringList({c.text})) << c.text;
        c.check(f.grid->notes());
        const QList<NoteData> after = f.grid->notes();
        f.undo();
        EXPECT_EQ(f.grid->notes(), before) << c.text;
        f.redo();
        EXPECT_EQ(f.grid->notes(), after) << c.text;
    }
}

TEST(NoteTools, aToolThatChangesNothingRecordsNothing)
{
    // Each tool must report false and leave the undo list empty. The entries reach this in
    // different ways: some find no notes to work on, some compute what is there already, and one
    // has its effect switched off.
    const QList<std::pair<const char*, std::function<bool(PianoRollGridWidget&)>>> tools {
        {"flip pitch", [](PianoRollGridWidget& g) { return g.flipNotesInPitch(); }},
        {"glue", [](PianoRollGridWidget& g) { return g.glueNotes(); }},
        {"strum", [](PianoRollGridWidget& g) { return g.strumNotes(false); }},
        {"slides without selection", [](PianoRollGridWidget& g) { return g.setSlideOnSelection(true); }},
        {"fold", [](PianoRollGridWidget& g) { return g.foldNotesIntoRange(60, 71); }},
        {"transpose by 0", [](PianoRollGridWidget& g) {
             // The effect keeps its default settings, which shift by 0, so the rendered notes
             // equal the input.
             return g.applyMidiEffects({midifx::makeEffect(1)}, "Transpose", -1, 0);
         }},
        {"snap into the scale it is in", [](PianoRollGridWidget& g) { return g.snapNotesToScale(0, 1); }},
        {"chain switched off", [](PianoRollGridWidget& g) {
             // An effect that is off is passed over, so the chain leaves the notes as they are and
             // adds no chord tones.
             midifx::Effect e = midifx::makeEffect(4);
             e.on = false;
             return g.applyMidiEffects({e}, "Chord", -1, 0);
         }},
    };
    for (const auto& [name, run] : tools) {
        // A fresh grid for each tool keeps a step recorded by one from showing up in the check of
        // the next.
        Fixture f;
        // One pitch, notes apart: nothing to flip, glue, strum or fold.
        f.load({note(60, 4, 1, 100, 1), note(60, 0, 1, 100, 2)});
        EXPECT_FALSE(run(*f.grid)) << name;
        EXPECT_TRUE(f.texts().isEmpty()) << name;
    }
}

TEST(NoteTools, humanizeIsTheSameForTheSameSeedAndStaysInItsRanges)
{
    QList<NoteData> notes;
    // The first start is 2.0 and the velocity 64, so a shift of 1/64 step or 12 can't reach the
    // lower limits. The ranges checked below are then those of the tool, not of any clamping.
    for (int i = 0; i < 40; ++i)
        notes.append(note(60 + i % 12, 2.0 + i, 1, 64, i + 1));
    Fixture a, b;
    a.grid->setSnap(0);
    b.grid->setSnap(0);
    a.load(notes);
    b.load(notes);
    // The arguments are the largest time shift in steps, the largest velocity change, the seed and
    // the latest start allowed. Two grids with the same notes and seed must agree note for note.
    ASSERT_TRUE(a.grid->humanizeNotes(1.0 / 64, 12, 0xC0FFEE, a.grid->largestToolStart()));
    b.grid->humanizeNotes(1.0 / 64, 12, 0xC0FFEE, b.grid->largestToolStart());
    EXPECT_EQ(a.grid->notes(), b.grid->notes());
    EXPECT_EQ(a.texts(), QStringList({"Humanize"}));
    bool moved = false;
    for (int i = 0; i < notes.size(); ++i) {
        const NoteData& n = a.grid->notes()[i];
        // The generator's top value is 16777215 / 8388607 - 1, about 1.00000012, so a shift can
        // exceed 1/64 by a hair. The factor allows for that.
        EXPECT_LE(std::abs(n.startStep - notes[i].startStep), 1.0 / 64 * 1.0000002);
        EXPECT_LE(std::abs(n.velocity - 64), 12);
        // Notes that didn't move at all would pass both range checks, so at least one start has to
        // differ.
        moved = moved || n.startStep != notes[i].startStep;
    }
    EXPECT_TRUE(moved);

    // The generator: xorshift 13/17/5, seed 0 starts from 0x9E3779B9.
    notetools::Xorshift32 zero(0), golden(0x9E3779B9u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zero.next(), golden.next());
    // The first value is worked out by hand. From 1 the three shifts give 8193, 8193 and 270369.
    // The low 24 bits of that, divided by 8388607 and less 1, are about -0.968, so results lie
    // between -1 and roughly 1.
    std::uint32_t s = 1;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    notetools::Xorshift32 one(1);
    EXPECT_DOUBLE_EQ(one.next(), double(s & 0xFFFFFF) / 8388607.0 - 1.0);
}

TEST(NoteTools, makeChordsGivesSelectedCopiesTheFirstKeepingItsId)
{
    Fixture f;
    f.load({note(60, 4, 2, 100, 7), note(50, 0, 1, 100, 8)});
    // Only note 7 becomes a chord. Note 8 is left as it is and comes first in the result, with the
    // chord tones after it.
    f.grid->setSelection({7});
    ASSERT_TRUE(f.grid->makeChords(2, 0)); // Major, root position
    EXPECT_EQ(f.texts(), QStringList({"Make Chords"}));
    const QList<NoteData>& n = f.grid->notes();
    ASSERT_EQ(n.size(), 4);
    EXPECT_EQ(n[0].id, 8); // untouched notes first
    EXPECT_EQ(pitchesOf(n.mid(1)), (QList<int> {60, 64, 67}));
    EXPECT_EQ(n[1].id, 7);
    // The added tones need ids of their own, since selection and undo tell notes apart by id. All
    // three tones end up selected, so the next tool works on the whole chord.
    EXPECT_NE(n[2].id, 7);
    EXPECT_NE(n[3].id, n[2].id);
    EXPECT_EQ(f.grid->selection(), (QSet<int> {n[1].id, n[2].id, n[3].id}));

    // Inversions and the seventh chords.
    struct Case { int row, inversion; QList<int> pitches; };
    // Each inversion lifts the lowest tone by an octave. Major on 60 is 60, 64, 67: one inversion
    // gives 64, 67, 72 and two give 67, 72, 76. Row 0 holds the note and its octave, so its
    // inversion puts both tones on 72, and neither is dropped.
    const Case cases[] = {{2, 1, {64, 67, 72}}, {2, 2, {67, 72, 76}}, {8, 3, {71, 72, 76, 79}},
                          {0, 1, {72, 72}}, {12, 0, {60, 63, 67, 70, 74}}};
    for (const Case& c : cases) {
        Fixture g;
        g.load({note(60, 0, 1, 100, 1)});
        ASSERT_TRUE(g.grid->makeChords(c.row, c.inversion));
        QList<int> got = pitchesOf(g.grid->notes());
        // The order of the tones in the list is not under test, so both sides are compared in
        // rising pitch.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.pitches) << c.row << "/" << c.inversion;
    }
}

TEST(NoteTools, renderingHonoursTheFilterMutesAndTheGridEnd)
{
    Fixture f;
    f.grid->setLengthSteps(64);
    // One note for each reason to be passed over: this one belongs to another instrument, the next
    // is muted. Both must come through unchanged.
    NoteData other = note(60, 0, 1, 100, 1);
    other.pluginId = 9;
    NoteData muted = note(61, 0, 1, 100, 2);
    muted.mute = true;
    NoteData own = note(62, 1, 1, 100, 3); // pluginId 0: the default instrument 5
    f.load({other, muted, own});
    midifx::Effect up = midifx::makeEffect(1);
    up.settings[0] = 2;
    // The first 5 is the instrument filter and the second is the one that unbound notes count as.
    // The last note has plug-in 0, so it passes as 5 and goes from 62 to 64. Elsewhere in these
    // tests -1 is passed to apply no filter.
    ASSERT_TRUE(f.grid->applyMidiEffects({up}, "Transpose", 5, 5));
    EXPECT_EQ(pitchesOf(f.grid->notes()), (QList<int> {60, 61, 64}));
    EXPECT_EQ(f.texts(), QStringList({"Transpose"}));
    // An output past the end sits at extent - 1/256; its length stays.
    Fixture g;
    // The note starts so late that the effect pushes it past the end of the grid. Its start is
    // held just inside the end, while the length of 1.0 is not cut and reaches beyond it.
    g.load({note(60, 1023.5, 2, 100, 1)});
    midifx::Effect later = midifx::makeEffect(5);
    later.settings[0] = 2;
    later.settings[2] = 11;
    ASSERT_TRUE(g.grid->applyMidiEffects({later}, "Length", -1, 0));
    EXPECT_DOUBLE_EQ(g.grid->notes()[0].startStep, g.grid->gridExtent() - 1.0 / 256);
    EXPECT_DOUBLE_EQ(g.grid->notes()[0].lengthSteps, 1.0);
    // Arpeggiate with the grid's own render: Up over a held triad at 1/16.
    Fixture h;
    // The triad is held for 3 steps and snap 1 gives the rate 1/16, one step a note. That leaves
    // room for one pass upwards, at 0, 1 and 2.
    h.load({note(60, 0, 3, 100, 1), note(64, 0, 3, 100, 2), note(67, 0, 3, 100, 3)});
    h.grid->setSnap(1);
    h.grid->arpeggiate(2);
    EXPECT_EQ(pitchesOf(h.grid->notes()), (QList<int> {60, 64, 67}));
    EXPECT_EQ(startsOf(h.grid->notes()), (QList<double> {0, 1, 2}));
    EXPECT_EQ(h.texts(), QStringList({"Arpeggiate"}));
}

TEST(NoteTools, snapToScaleSlidesTheMovedNotesFor220Milliseconds)
{
    // The slide is an animation, so the switch is held on for the whole test.
    const AnimationsSwitch on(true);
    Fixture f;
    QList<NoteData> notes;
    for (int i = 0; i < 10; ++i)
        notes.append(note(61 + (i % 2) * 5, i * 2.0, 2, 100, i + 1)); // C# and F#: out of C major
    f.load(notes);
    ASSERT_TRUE(f.grid->snapNotesToScale(0, 1));
    EXPECT_EQ(f.texts(), QStringList({"Snap to Scale"}));
    ASSERT_TRUE(f.grid->slideRunning());
    EXPECT_EQ(f.grid->slideOffsets().size(), 10);
    // The offset is the old pitch less the new one, 61 - 60, looked up by note id. It is the
    // distance the drawn note still has to travel.
    EXPECT_DOUBLE_EQ(f.grid->slideOffsets().value(1).pitch, 1.0); // C# went down to C
    // The fixture's clock moves only when the test sets it, so the progress can be checked at
    // exact milliseconds.
    const qint64 start = f.nowMs;
    f.nowMs = start + 110;
    f.grid->slideTick();
    // At 110 of 220 ms half the time is gone, and 0.5 cubed is 0.125.
    EXPECT_NEAR(f.grid->slideProgress(), 0.125, 1e-9);
    {
        f.grid->setZoom(40, 14);
        // Pitch 127 is the top row and rows are 14 pixels high. The picture starts at pitch 70 and
        // takes 14 rows down to 57, which covers the old pitches 61 and 66 as well as their new
        // places.
        const QRect r(0, int((127 - 70) * 14), 800, 14 * 14);
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        f.grid->render(&image, QPoint(), QRegion(r), QWidget::RenderFlags());
        QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
        EXPECT_TRUE(image.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/grid_note_slide_110ms.png")));
        f.grid->paintTooSlow = false; // a cold first paint may take long; that ending is tested elsewhere
    }
    EXPECT_TRUE(f.grid->slideRunning()) << "after the picture";
    // The slide still runs at 219 ms and has to end on the tick at exactly 220.
    f.nowMs = start + 219;
    f.grid->slideTick();
    EXPECT_TRUE(f.grid->slideRunning());
    f.nowMs = start + 220;
    f.grid->slideTick();
    EXPECT_FALSE(f.grid->slideRunning());

    // More than 4000 moved notes: no slide, the edit itself happens.
    Fixture big;
    // Every note is C sharp, so all 4500 move and the count is over the limit. The last note is
    // checked to show that the edit covers the whole list even without a slide.
    QList<NoteData> many;
    for (int i = 0; i < 4500; ++i)
        many.append(note(61, i * 0.2, 0.2, 100, i + 1));
    big.load(many);
    ASSERT_TRUE(big.grid->snapNotesToScale(0, 1));
    EXPECT_FALSE(big.grid->slideRunning());
    EXPECT_EQ(big.grid->notes()[4499].note, 60);
}

TEST(NoteTools, fileNamesThatCountAsMidiOrAudio)
{
    struct Case { const char* path; bool midi, audio; };
    // Only the last extension of the file name counts, in upper or lower case. A further ending
    // such as .bak hides .midi, and an extension on a folder has no effect. A .flac file counts as
    // neither kind.
    const Case cases[] = {
        {"/a/b/song.mid", true, false}, {"SONG.MID", true, false},   {"x.MIDI", true, false},
        {"x.midi.bak", false, false},   {"noext", false, false},     {"/dir.mid/file", false, false},
        {"loop.WAV", false, true},      {"a.mp3", false, true},      {"a.m4a", false, true},
        {"a.flac", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notetools::isMidiFileName(c.path), c.midi) << c.path;
        EXPECT_EQ(notetools::isAudioFileName(c.path), c.audio) << c.path;
    }
}
