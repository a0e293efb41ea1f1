// The capture history cut into passages: pauses, the pedal, transport jumps and
// pattern loops; the tempo guess of freely played passages; previews and ages.
#include "ui/mainwindow/transport/CapturedPassages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Writes a capture history by hand for buildCapturedPassages. Every event is stamped with the
// transport fields as they stand when it is pushed, so changing `running` or `patternMode` affects
// later events only. note() appends the press and the release together, so notes that overlap have
// to be pushed singly to keep the list in time order.
struct Player {
    std::deque<CapturedEvent> events;
    bool running = false;
    bool patternMode = false;
    double loop = 0.0;

    void push(double t, CapturedEvent::Kind kind, int number, int value, double position = 0.0)
    {
        CapturedEvent e;
        e.time = t;
        e.kind = kind;
        e.number = std::uint8_t(number);
        e.value = std::uint16_t(value);
        e.playing = running;
        e.patternMode = patternMode;
        e.position = position;
        // Outside pattern mode the loop length is 0, whatever `loop` holds.
        e.loopLength = patternMode ? loop : 0.0;
        events.push_back(e);
    }
    // The position of the release is not wrapped: a note of 0.25 s that starts at 1.75 in a
    // two-second loop is released at 2.0.
    void note(double t, double length, int number, double position = 0.0)
    {
        push(t, CapturedEvent::NoteOn, number, 100, position);
        push(t + length, CapturedEvent::NoteOff, number, 0, position + length);
    }
};

TEST(CapturedPassages, PausesAndThePedalDecideWherePassagesSplit)
{
    // Silence counts from the release of the first note at 0.1 s, hence the 0.1 in each start
    // time. A pause of exactly 3.0 s already splits.
    struct Case {
        const char* what;
        double secondStart;
        bool pedalHeldBetween;
        std::size_t passages;
    };
    const Case cases[] = {
        { "2.9 s of silence keeps one passage", 0.1 + 2.9, false, 1 },
        { "3.0 s of silence starts a new one", 0.1 + 3.0, false, 2 },
        { "a held pedal bridges a long pause", 0.1 + 8.0, true, 1 },
    };
    for (const Case& c : cases) {
        // The pedal, controller 64, goes down before the first note and comes up 0.1 s after the
        // second one ends, so it covers the whole 8 s pause.
        Player p;
        if (c.pedalHeldBetween)
            p.push(0.0, CapturedEvent::Controller, 64, 127);
        p.note(0.0, 0.1, 60);
        p.note(c.secondStart, 0.1, 62);
        if (c.pedalHeldBetween)
            p.push(c.secondStart + 0.2, CapturedEvent::Controller, 64, 0);
        const auto passages = buildCapturedPassages(p.events, 30.0);
        EXPECT_EQ(passages.size(), c.passages) << c.what;
        EXPECT_FALSE(passages.back().open) << c.what;
    }
}

TEST(CapturedPassages, PedalStateStartsANewPassageAndItsReleaseIsTheLastActivity)
{
    Player p;
    p.push(0.0, CapturedEvent::Controller, 64, 100);
    p.note(0.5, 0.2, 60);
    p.push(4.0, CapturedEvent::Controller, 64, 0); // released 3.3 s after the note: still the same passage
    // Counted from the first note's release at 0.7 s the pause would be 5.8 s and would split.
    // Counted from the pedal's release at 4.0 s it is 2.5 s, so the passage goes on.
    p.note(6.5, 0.2, 64);                          // 2.5 s after the release
    p.note(20.0, 0.2, 65);
    const auto passages = buildCapturedPassages(p.events, 30.0);
    ASSERT_EQ(passages.size(), 2u);
    EXPECT_EQ(passages[0].notes.size(), 2u);
    ASSERT_FALSE(passages[0].controls.empty());
    // The pedal went down 0.5 s before the first note, yet its value has to be in the passage, or
    // the notes would be played back without it.
    EXPECT_EQ(passages[0].controls.front().controller, 64);
    EXPECT_EQ(passages[0].controls.front().value, 100);
    // Notes count from the start of their passage, 6.5 - 0.5 = 6.0, while a passage's own start
    // stays on the capture clock.
    EXPECT_DOUBLE_EQ(passages[0].notes[1].start, 6.0);
    EXPECT_DOUBLE_EQ(passages[1].start, 20.0);
}

TEST(CapturedPassages, HeldNotesEndAtTheCaptureTimeAndShowAsOpen)
{
    Player p;
    p.note(1.0, 0.5, 60);
    p.push(2.0, CapturedEvent::NoteOn, 64, 0); // velocity 0 kept as 1
    auto passages = buildCapturedPassages(p.events, 5.0);
    ASSERT_EQ(passages.size(), 1u);
    EXPECT_TRUE(passages[0].open);
    // The held note is cut at the capture time 5.0, which is 4.0 after the passage start at 1.0.
    // The passage's own end below stays on the clock at 5.0.
    EXPECT_DOUBLE_EQ(passages[0].notes[1].end, 4.0);
    EXPECT_EQ(passages[0].notes[1].velocity, 1);
    EXPECT_DOUBLE_EQ(passages[0].end, 5.0);

    // A second note-on of a held number ends the first one there.
    Player q;
    q.push(0.0, CapturedEvent::NoteOn, 60, 90);
    q.push(1.0, CapturedEvent::NoteOn, 60, 90);
    q.push(1.5, CapturedEvent::NoteOff, 60, 0);
    passages = buildCapturedPassages(q.events, 9.0);
    ASSERT_EQ(passages[0].notes.size(), 2u);
    EXPECT_DOUBLE_EQ(passages[0].notes[0].end, 1.0);
    EXPECT_DOUBLE_EQ(passages[0].notes[1].end, 1.5);
    EXPECT_FALSE(passages[0].open);
}

TEST(CapturedPassages, TransportJumpsAndModeChangesSplitWhileLoopsUnwrap)
{
    // A two-second pattern looping: positions wrap, the notes keep growing.
    Player loop;
    loop.running = loop.patternMode = true;
    loop.loop = 2.0;
    // The fifth note is played at 12.0 s, but its position has wrapped from 1.75 back to 0.25.
    // Without unwrapping this would look like a jump backwards and split the passage.
    for (int i = 0; i < 8; ++i)
        loop.note(10.0 + 0.5 * i, 0.25, 60 + i, std::fmod(0.5 * i + 0.25, 2.0));
    auto passages = buildCapturedPassages(loop.events, 20.0);
    ASSERT_EQ(passages.size(), 1u);
    ASSERT_EQ(passages[0].notes.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(passages[0].notes[std::size_t(i)].start, 0.5 * i, 1e-9) << i;
    // The origin is the transport position of the first note, 0.25, and not the start of the loop.
    EXPECT_NEAR(passages[0].transportOrigin, 0.25, 1e-9);

    struct Case {
        const char* what;
        double jump;
        bool switchToStanding;
        std::size_t passages;
    };
    const Case cases[] = {
        { "a 0.2 s seek stays", 0.2, false, 1 },
        { "a 0.35 s seek splits", 0.35, false, 2 },
        { "stopping the transport splits", 0.0, true, 2 },
    };
    for (const Case& c : cases) {
        Player song;
        song.running = true;
        song.note(0.0, 0.2, 60, 4.0);
        song.note(0.5, 0.2, 62, 4.5);
        // When the transport stops, the position still runs on as expected, so the change of state
        // alone must cause the split.
        song.running = !c.switchToStanding;
        // One second after position 4.0 the song should be at 5.0, so `jump` is exactly the
        // distance from the expected position.
        song.note(1.0, 0.2, 64, 5.0 + c.jump);
        EXPECT_EQ(buildCapturedPassages(song.events, 3.0).size(), c.passages) << c.what;
    }
}

TEST(CapturedPassages, OnlyTheNewest64PassagesStay)
{
    Player p;
    // Each pause lasts 4.9 s, so every note is a passage of its own. Of the 70 the first six drop
    // out, and the oldest one left starts at 6 * 5.0 = 30 s.
    for (int i = 0; i < 70; ++i)
        p.note(5.0 * i, 0.1, 60);
    const auto passages = buildCapturedPassages(p.events, 400.0);
    ASSERT_EQ(passages.size(), 64u);
    EXPECT_DOUBLE_EQ(passages.front().start, 30.0);
}

// Makes notes that count from 0, as they do inside a passage, with the first one free of jitter.
// With `chords` each note gets a partner four semitones higher and 10 ms later, near enough for
// the two to count as one onset.
std::vector<CapturedNote> eighths(int count, double bpm, double jitter, unsigned seed, bool chords = false)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    std::vector<CapturedNote> notes;
    const double eighth = 60.0 / bpm * 0.5;
    for (int i = 0; i < count; ++i) {
        CapturedNote n;
        n.start = std::max(0.0, i * eighth + (i ? offset(random) : 0.0));
        n.end = n.start + eighth * 0.8;
        n.note = 60 + i % 5;
        notes.push_back(n);
        if (chords) {
            n.note += 4;
            n.start += 0.01;
            notes.push_back(n);
        }
    }
    return notes;
}

TEST(CapturedPassages, TempoGuess)
{
    // A guess of 0 means that no tempo is offered. Each case without one is meant to fail a single
    // condition: nine eighths at 300 BPM are enough onsets but last only 0.88 s, and seven chords
    // are 14 notes but only seven onsets.
    struct Case {
        const char* what;
        std::vector<CapturedNote> notes;
        double songTempo;
        double guess;
    };
    const Case cases[] = {
        { "32 eighths at 96 BPM with 10 ms jitter", eighths(32, 96.0, 0.010, 7), 120.0, 96.0 },
        { "chords count once", eighths(16, 96.0, 0.0, 1, true), 120.0, 96.0 },
        { "folded into the song tempo's octave", eighths(32, 96.0, 0.0, 3), 200.0, 192.0 },
        { "seven chords get none", eighths(7, 96.0, 0.0, 1, true), 120.0, 0.0 },
        { "shorter than 2 s gets none", eighths(9, 300.0, 0.0, 1), 120.0, 0.0 },
        { "on the song tempo's grid gets none", eighths(32, 120.0, 0.0, 1), 120.0, 0.0 },
        { "no song tempo gets none", eighths(32, 96.0, 0.0, 1), 0.0, 0.0 },
    };
    for (const Case& c : cases) {
        CapturedPassage p;
        p.notes = c.notes;
        const TempoGuess g = guessPassageTempo(p, c.songTempo);
        // A found tempo may be off by 0.6 BPM, but a missing one has to be exactly 0.
        if (c.guess > 0.0)
            EXPECT_NEAR(g.guess, c.guess, 0.6) << c.what;
        else
            EXPECT_EQ(g.guess, 0.0) << c.what;
    }
}

TEST(CapturedPassages, MainInstrumentAndPreview)
{
    CapturedPassage p;
    EXPECT_EQ(passageMainInstrument(p), 0);
    // 800000 comes first in the list, so the tie cannot be settled in favour of the instrument
    // seen first.
    for (std::int32_t id : { 800000, 7, 7, 800000, 3 }) {
        CapturedNote n;
        n.instrument = id;
        p.notes.push_back(n);
    }
    EXPECT_EQ(passageMainInstrument(p), 7); // 7 and 800000 tie: the smaller id

    std::vector<CapturedNote> notes(2);
    notes[0] = { 0.0, 0.5, 60, 100, 0 };
    notes[1] = { 0.5, 1.0, 62, 100, 0 };
    const std::vector<float> bars = passagePreview(notes);
    // Each note gives three numbers: its start and end as fractions of the passage length, and its
    // height.
    ASSERT_EQ(bars.size(), 6u);
    EXPECT_FLOAT_EQ(bars[0], 0.0f);
    EXPECT_FLOAT_EQ(bars[1], 0.5f);
    EXPECT_FLOAT_EQ(bars[3], 0.5f);
    EXPECT_FLOAT_EQ(bars[4], 1.0f);
    // The notes 60 and 62 have their middle at 61, so the range becomes 55 to 67 and note 60 gets
    // 1 - 5/12 = 0.583. Higher notes give smaller values.
    EXPECT_FLOAT_EQ(bars[2], float(1.0 - (60 - 55.0) / 12.0)); // a narrow range is widened to the middle +- 6
    EXPECT_EQ(passagePreview(std::vector<CapturedNote>(2000)).size(), 2000u / 4 * 3); // every 4th note
}

TEST(CapturedPassages, AgeAndDetailTexts)
{
    // Units are cut off, not rounded: 9.9 s is not yet 10 s, and 7300 s, a little over two hours,
    // reads as 2 h. An age below zero counts as just now.
    const std::pair<double, const char*> ages[] = {
        { -1.0, "Just now" }, { 9.9, "Just now" }, { 10.0, "10 s ago" }, { 125.0, "2 min ago" }, { 7300.0, "2 h ago" },
    };
    for (const auto& [age, text] : ages)
        EXPECT_EQ(captureAgeText(age), QString::fromLatin1(text)) << text;
    EXPECT_EQ(captureDetailText(75.4, 1), QStringLiteral("1:15 \u00B7 1 note"));
    EXPECT_EQ(captureDetailText(5.0, 12), QStringLiteral("0:05 \u00B7 12 notes"));
}

} // namespace
