// The note editor's texts and the MIDI-effect context's numbers.

#include "ui/noteattrs/NoteEditorTexts.h"

#include <gtest/gtest.h>

TEST(NoteEditorTexts, NamesLengthsAndPlaces)
{
    // Pitches outside 0 to 127 are pulled to the nearer end: 200 reads like 127 and -5 like 0.
    for (const auto& [n, name] : { std::pair { 60, "C4" }, { 0, "C-1" }, { 127, "G9" }, { 200, "G9" }, { -5, "C-1" },
                                   { 61, "C#4" } })
        EXPECT_EQ(noteattrs::noteName(n), QLatin1String(name)) << n;
    for (const auto& [steps, text] : { std::pair { 1.0, "1/16 note" }, { 2.0, "1/8 note" }, { 3.0, "dotted 1/8" },
                                       { 4.0, "1/4 note" }, { 6.0, "dotted 1/4" }, { 8.0, "1/2 note" },
                                       { 16.0, "whole note" }, { 5.0, "5 steps long" }, { 2.5, "2.5 steps long" } })
        EXPECT_EQ(noteattrs::lengthText(steps), QLatin1String(text)) << steps;
    // The arguments are start, length and the metre. Six eighths make 12 steps, so step 21 is nine
    // into bar 2 and, at two steps a beat, in beat 5.
    EXPECT_EQ(noteattrs::placeText(21, 6, 6, 8), QStringLiteral("Bar 2, beat 5  \u00b7  dotted 1/4"));
    EXPECT_EQ(noteattrs::placeText(21, 1, 4, 4), QStringLiteral("Bar 2, beat 2  \u00b7  1/16 note"));
    // A start before the pattern is placed at its first beat instead of in a bar 0.
    EXPECT_EQ(noteattrs::placeText(-3, 4, 4, 4), QStringLiteral("Bar 1, beat 1  \u00b7  1/4 note"));
}

TEST(NoteEditorTexts, ScaleMasksAndThePatternHash)
{
    const int masks[] = { 0, 2741, 1453, 2477, 2733, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    for (int s = 0; s <= 12; ++s)
        EXPECT_EQ(noteattrs::scaleMask(s), masks[s]) << s;
    // The first number past the table gives 4095, all twelve bits set, so an unknown scale
    // excludes no note.
    EXPECT_EQ(noteattrs::scaleMask(13), 4095);
    EXPECT_EQ(noteattrs::fnv1a(QByteArray()), 2166136261u);
    // Pins the variant that mixes a byte in before it multiplies; the reverse order gives another
    // number.
    EXPECT_EQ(noteattrs::fnv1a("a"), 0xe40c292cu);
}
