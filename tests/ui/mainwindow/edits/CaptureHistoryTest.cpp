// The capture history: which live messages it keeps, and its bounds.
#include "ui/mainwindow/transport/CaptureHistory.h"

#include <gtest/gtest.h>

// Each message is classified on its own, so the table needs no history. The ninth and tenth values
// show what out-of-range data becomes: a note-on with 200 and 300 gives 127 and 127, held to the
// limit, where masking to seven bits would give 72 and 44.
TEST(CaptureHistory, WhichMessagesAreKept)
{
    struct Case {
        int status, d1, d2;
        std::optional<std::uint8_t> kind;
        int number, value;
    };
    const Case cases[] = {
        {144, 60, 100, CapturedEvent::NoteOn, 60, 100},
        {144, 60, 0, CapturedEvent::NoteOff, 60, 0},
        {128, 61, 40, CapturedEvent::NoteOff, 61, 40},
        {176, 64, 127, CapturedEvent::Controller, 64, 127},
        {176, 1, 30, CapturedEvent::Controller, 1, 30},
        {176, 7, 100, std::nullopt, 0, 0},
        {224, 0x05, 0x40, CapturedEvent::PitchBend, 0, 0x40 * 128 + 5},
        {224, 0xFF, 0xFF, CapturedEvent::PitchBend, 0, 16383},
        {208, 60, 0, std::nullopt, 0, 0},
        {144, 200, 300, CapturedEvent::NoteOn, 127, 127},
    };
    for (const Case& c : cases) {
        const auto e = classifyCapture(c.status, c.d1, c.d2);
        ASSERT_EQ(e.has_value(), c.kind.has_value()) << c.status << " " << c.d1;
        // The assertion above has already made both optionals agree, so past this point both hold
        // a value and can be dereferenced.
        if (!e)
            continue;
        EXPECT_EQ(e->kind, *c.kind) << c.status;
        EXPECT_EQ(e->number, c.number) << c.status;
        EXPECT_EQ(e->value, c.value) << c.status;
    }
}

TEST(CaptureHistory, TimesNeverFallAndTheHistoryIsBounded)
{
    CaptureHistory h;
    CapturedEvent e = *classifyCapture(144, 60, 100);
    e.time = 5.0;
    h.append(e);
    // An earlier time is raised to the newest one, so this record is stored at 5.0.
    e.time = 4.0;
    h.append(e);
    EXPECT_EQ(h.events().back().time, 5.0);
    EXPECT_EQ(h.lastNoteOn(), 5.0);

    // The times end at 205.009, well inside 1800 s, so only the record limit can drop anything
    // here. The recorded count still includes the dropped ones: 2 + 200010.
    for (int i = 0; i < 200010; ++i) {
        e.time = 5.0 + i * 0.001;
        h.append(e);
    }
    EXPECT_EQ(h.events().size(), CaptureHistory::kMaxRecords);
    EXPECT_EQ(h.recordedCount(), 200012u);

    e.time = h.events().back().time + 1800.5;
    h.append(e);
    EXPECT_EQ(h.events().size(), 1u) << "older than 1800 s before the newest";
    EXPECT_EQ(h.sampleIndex(QStringLiteral("/a.wav")), 0);
    EXPECT_EQ(h.sampleIndex(QStringLiteral("/b.wav")), 1);
    EXPECT_EQ(h.sampleIndex(QStringLiteral("/a.wav")), 0);
}
