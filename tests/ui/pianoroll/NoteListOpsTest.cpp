// The list rules of the grid: quantize and merge, chop, note lengths,
// folding into an octave, scales, arpeggio rates and the edge speed.
#include "ui/pianoroll/NoteListOps.h"

#include "GridTestSupport.h"

#include <gtest/gtest.h>

using namespace gridtest;

// The phase is added before rounding and taken off again afterwards: 3.4 with phase 0.5 becomes
// 3.9, rounds to 4 and ends at 3.5.
TEST(NoteListOps, quantizeRoundsHalvesAwayFromZeroAfterTheBarPhase)
{
    struct Case { double start; double grid; double phase; double largest; double out; };
    // With grid 4, 1.9 is 0.475 of a grid and goes to 0, while 2.0 is exactly half and goes up to
    // 4. A largest of 0 means no upper limit. In the last case 1023.5 would round to 1024, so it
    // is held at the given largest start.
    const Case cases[] = {
        {3.4, 1, 0, 0, 3}, {3.5, 1, 0, 0, 4}, {2.5, 1, 0, 0, 3}, {3.4, 1, 0.5, 0, 3.5},
        {0.2, 4, 0, 0, 0}, {1.9, 4, 0, 0, 0}, {2.0, 4, 0, 0, 4}, {0.5, 4, 1, 0, 0},  // -1 becomes 0
        {1020, 4, 0, 1023.99609375, 1020}, {1023.5, 4, 0, 1023.99609375, 1023.99609375},
    };
    for (const Case& c : cases) {
        QList<NoteData> notes = {note(60, c.start)};
        // The empty selection stands for all notes, and the null pointer says that the caller
        // doesn't want the removed ids.
        quantizeNoteList(notes, {}, c.grid, false, c.largest, nullptr, c.phase);
        EXPECT_DOUBLE_EQ(notes[0].startStep, c.out) << c.start << " grid " << c.grid << " phase " << c.phase;
    }
    // The result tells whether anything changed. An empty list, a grid of 0 and a note already on
    // the grid each give false.
    QList<NoteData> none;
    EXPECT_FALSE(quantizeNoteList(none, {}, 1, false, 0, nullptr, 0));
    QList<NoteData> one = {note(60, 3.4)};
    EXPECT_FALSE(quantizeNoteList(one, {}, 0, false, 0, nullptr, 0));
    QList<NoteData> exact = {note(60, 3)};
    EXPECT_FALSE(quantizeNoteList(exact, {}, 1, false, 0, nullptr, 0));
}

TEST(NoteListOps, quantizeLengthsToAtLeastOneGrid)
{
    struct Case { double length; double out; };
    // A length of 0.2 would round to 0, so it is raised to one grid. 1.5 goes up to 2 and 2.4 down
    // to 2.
    for (const Case& c : {Case {0.2, 1}, Case {1.5, 2}, Case {2.4, 2}}) {
        QList<NoteData> notes = {note(60, 0, c.length)};
        quantizeNoteList(notes, {}, 1, true, 0, nullptr, 0);
        EXPECT_DOUBLE_EQ(notes[0].lengthSteps, c.out);
    }
}

TEST(NoteListOps, quantizeMergesOntoTheEarlierEntryWithTheLouderFields)
{
    // The later note is louder: the earlier entry takes its fields and id.
    QList<NoteData> notes = {note(60, 3.8, 1, 50, 1), note(62, 4, 1, 90, 2), note(60, 4.1, 2, 110, 3)};
    QList<int> removed;
    EXPECT_TRUE(quantizeNoteList(notes, {}, 1, false, 0, &removed, 0));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].id, 3);
    EXPECT_EQ(notes[0].velocity, 110);
    EXPECT_DOUBLE_EQ(notes[0].lengthSteps, 2);
    EXPECT_EQ(notes[1].id, 2);
    EXPECT_EQ(removed, QList<int>({3}));

    // The earlier one is louder: it stays as it is.
    notes = {note(60, 4, 1, 120, 1), note(60, 4.2, 3, 20, 2)};
    removed.clear();
    quantizeNoteList(notes, {}, 1, false, 0, &removed, 0);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].id, 1);
    EXPECT_DOUBLE_EQ(notes[0].lengthSteps, 1);

    // Only the selection moves, but merging looks at every note.
    notes = {note(60, 4, 1, 100, 1), note(60, 4.3, 1, 100, 2), note(64, 7.4, 1, 100, 3)};
    removed.clear();
    quantizeNoteList(notes, {2}, 1, false, 0, &removed, 0);
    EXPECT_EQ(layout(notes), (QList<std::pair<double, int>> {{4, 60}, {7.4, 64}}));

    // Three at one place fold into the first.
    notes = {note(60, 1, 1, 10, 1), note(60, 1.1, 1, 30, 2), note(60, 0.9, 1, 20, 3)};
    removed.clear();
    quantizeNoteList(notes, {}, 1, false, 0, &removed, 0);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].velocity, 30);
    EXPECT_EQ(removed.size(), 2);
}

TEST(NoteListOps, chopCutsAtTheSnapAndAbsorbsShortTails)
{
    struct Case { double length; double chop; QList<double> pieces; };
    // In the second case 0.002 would be left after three cuts. That is too short for a note, so
    // the last piece takes it and becomes 1.002. A note no longer than the chop stays whole.
    const Case cases[] = {
        {3.5, 1, {1, 1, 1, 0.5}},
        {3.002, 1, {1, 1, 1.002}},
        {1, 1, {1}},
        {0.5, 1, {0.5}},
        {8, 4, {4, 4}},
    };
    for (const Case& c : cases) {
        QList<NoteData> notes = {note(60, 2, c.length, 100, 1)};
        // New pieces get ids from 10 upwards, clear of the original's id 1.
        int next = 10;
        noteops::chopNoteList(notes, {}, c.chop, noteops::kMinLength, [&] { return next++; });
        QList<double> lengths;
        for (const NoteData& n : notes)
            lengths.append(n.lengthSteps);
        ASSERT_EQ(lengths.size(), c.pieces.size()) << c.length;
        // The pieces come from repeated subtraction, so they are compared with a small tolerance.
        for (int i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(lengths[i], c.pieces[i], 1e-9) << c.length;
    }
    // A chop of 0 could never get through the note, so the call must refuse it and return false.
    QList<NoteData> notes = {note(60, 0, 4)};
    EXPECT_FALSE(noteops::chopNoteList(notes, {}, 0, noteops::kMinLength, [] { return 1; }));
}

TEST(NoteListOps, articulationLengthsReachToTheNextStart)
{
    struct Case { double fraction; QList<double> starts; QList<double> lengths; bool changed; };
    // Each length is the fraction of the distance to the next later start. Both notes at 0 skip
    // each other and reach to 2, so a chord stays even. With 0.8 and a gap of 5 the length is 4. A
    // note with nothing after it keeps its length, so a single note counts as unchanged.
    const Case cases[] = {
        {1.0, {0, 0, 2, 4}, {2, 2, 2, 1}, true},   // Legato; the last keeps its length
        {0.5, {0, 4}, {2, 1}, true},               // Staccato
        {0.8, {0, 5}, {4, 1}, true},               // Portato
        {0.5, {0}, {1}, false},
    };
    for (const Case& c : cases) {
        QList<NoteData> notes;
        for (double s : c.starts)
            notes.append(note(60, s, 1, 100, int(notes.size()) + 1));
        EXPECT_EQ(noteops::fitNoteLengths(notes, {}, c.fraction, noteops::kMinLength), c.changed);
        for (int i = 0; i < notes.size(); ++i)
            EXPECT_DOUBLE_EQ(notes[i].lengthSteps, c.lengths[i]) << c.fraction << " " << i;
    }
    // A second Staccato changes nothing.
    QList<NoteData> notes = {note(60, 0, 1, 100, 1), note(60, 2, 1, 100, 2)};
    EXPECT_FALSE(noteops::fitNoteLengths(notes, {}, 0.5, noteops::kMinLength));
}

TEST(NoteListOps, limitToRangeFoldsIntoOneOctave)
{
    struct Case { QList<int> pitches; QList<int> out; };
    // Notes move by whole octaves, so they keep their pitch class: 30 goes up three octaves and 90
    // down two, and both land on 66. In the second case 127 lies above 126 and goes down to 115.
    const Case cases[] = {
        {{30, 90}, {66, 66}},        // 60..71
        {{125, 127}, {125, 115}},    // 115..126
        {{60, 64}, {60, 64}},
        {{0, 5}, {0, 5}},
    };
    for (const Case& c : cases) {
        QList<NoteData> notes;
        for (int p : c.pitches)
            notes.append(note(p, 0));
        noteops::limitToRange(notes, {});
        for (int i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].note, c.out[i]) << c.pitches[0] << "," << c.pitches[1];
    }
}

TEST(NoteListOps, scaleMasksAndArpeggioRates)
{
    // Both the first index and the last give 4095, which has all twelve low bits set.
    const std::uint16_t masks[] = {4095, 2741, 1453, 2477, 2733, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257, 4095};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(noteops::scaleMask(i), masks[i]) << i;
    EXPECT_STREQ(noteops::scales()[12].name, "Blues");

    struct Rate { double snap; int index; const char* name; };
    // One step is a sixteenth, so snap 1 gives 1/16 and snap 3 a dotted eighth. 0.6 fits no rate
    // exactly: the triplet at 2/3 is closer than 1/32 at 0.5. Snap 0 gives the same rate as 1.
    for (const Rate& r : {Rate {0.5, 14, "1/32"}, Rate {0.6, 12, "1/16T"}, Rate {16, 0, "1/1"}, Rate {0, 11, "1/16"},
                          Rate {1, 11, "1/16"}, Rate {3, 7, "1/8."}}) {
        EXPECT_EQ(noteops::arpeggiateRateIndex(r.snap), r.index) << r.snap;
        EXPECT_STREQ(noteops::rates()[r.index].name, r.name);
    }
}

TEST(NoteListOps, edgeSpeedAndDuplicateOffset)
{
    struct Case { double pointer; double remembered; double speed; };
    // A 500-px range: margin 44.
    const Case cases[] = {
        {250, 250, 0}, {30, 100, -(44 - 30) * 0.45}, {30, 20, 0}, {-200, 100, -36}, {480, 300, (480 - 456) * 0.45},
        {480, 490, 0},
    };
    for (const Case& c : cases) {
        double remembered = c.remembered;
        EXPECT_NEAR(noteops::autoScrollSpeed(c.pointer, remembered, 0, 500), c.speed, 1e-9) << c.pointer;
    }
    double r = 0;
    noteops::autoScrollSpeed(100, r, 0, 50); // margin never under 8
    EXPECT_DOUBLE_EQ(r, 0);

    // The notes reach from 1 to 3.5, a span of 2.5. With snap 1 the copy is offset by 3, so it
    // keeps to the grid, while snap 0 uses the span itself.
    const QList<NoteData> span = {note(60, 1, 1), note(60, 2.5, 1)};
    EXPECT_DOUBLE_EQ(noteops::duplicateOffset(span, 1), 3);
    EXPECT_DOUBLE_EQ(noteops::duplicateOffset(span, 0), 2.5);
    // The octave is the pitch divided by 12, less one: 60 gives 4 and 0 gives -1.
    EXPECT_EQ(noteops::pitchName(60), "C4");
    EXPECT_EQ(noteops::pitchName(0), "C-1");
    EXPECT_EQ(noteops::pitchName(127), "G9");
}
