// The note decoders on hand-made activations, the tuned settings, pitch
// bends and the bass octave check.

#include "tools/audiotomidi/Transcription.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Frames
{
    a2m::ModelFrames f;

    explicit Frames(int n)
    {
        f.frameCount = n;
        f.noteActivations.assign(std::size_t(n) * 88, 0.0f);
        f.onsetActivations.assign(std::size_t(n) * 88, 0.0f);
        f.contours.assign(std::size_t(n) * 264, 0.0f);
        for (int i = 0; i < n; ++i)
            f.frameTimes.push_back(double(i) * 256.0 / 22050.0);
    }
    Frames& note(int key, int from, int to, float v)
    {
        for (int i = from; i < to; ++i)
            f.noteActivations[std::size_t(i) * 88 + std::size_t(key)] = v;
        return *this;
    }
    Frames& onset(int key, int frame, float v)
    {
        f.onsetActivations[std::size_t(frame) * 88 + std::size_t(key)] = v;
        return *this;
    }
};

a2m::NoteParams plain()
{
    a2m::NoteParams p;
    p.inferOnsets = false;
    p.melodia = false;
    p.pitchBends = false;
    return p;
}

struct Span
{
    int start, end, pitch;
    bool operator==(const Span& o) const { return start == o.start && end == o.end && pitch == o.pitch; }
};

std::vector<Span> spans(const std::vector<a2m::Note>& notes)
{
    std::vector<Span> s;
    for (const a2m::Note& n : notes)
        s.push_back({ n.startFrame, n.endFrame, n.pitch });
    return s;
}

std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "(" << s.start << ".." << s.end << " @" << s.pitch << ")";
}

a2m::TunedSettings tuned(int mode, float sensitivity = 0.5f)
{
    a2m::Options o;
    o.mode = mode;
    o.sensitivity = sensitivity;
    return a2m::makeTunedSettings(o);
}

} // namespace

TEST(BasicDecoder, OnsetPeaksStartNotesThatTheActivationCarries)
{
    struct Case
    {
        const char* what;
        Frames frames;
        a2m::NoteParams params;
        std::vector<Span> want;
    };
    a2m::NoteParams limited = plain();
    limited.minHz = 100.0f;
    limited.maxHz = 1000.0f;
    a2m::NoteParams melodia = plain();
    melodia.melodia = true;
    std::vector<Case> cases = {
        { "two frames", Frames(2).note(40, 0, 2, 0.9f).onset(40, 0, 0.9f), plain(), {} },
        { "one note", Frames(100).note(40, 10, 41, 0.8f).onset(40, 10, 0.9f), plain(), { { 10, 41, 61 } } },
        { "too short", Frames(100).note(40, 10, 21, 0.8f).onset(40, 10, 0.9f), plain(), {} },
        { "just long enough", Frames(100).note(40, 10, 22, 0.8f).onset(40, 10, 0.9f), plain(), { { 10, 22, 61 } } },
        { "weak onset", Frames(100).note(40, 10, 41, 0.8f).onset(40, 10, 0.4f), plain(), {} },
        { "later peak first", Frames(100).note(40, 10, 70, 0.8f).onset(40, 10, 0.9f).onset(40, 30, 0.9f), plain(),
          { { 30, 70, 61 }, { 10, 30, 61 } } },
        { "earlier part too short", Frames(100).note(40, 10, 70, 0.8f).onset(40, 10, 0.9f).onset(40, 20, 0.9f), plain(),
          { { 20, 70, 61 } } },
        { "below minHz", Frames(100).note(21, 10, 41, 0.8f).onset(21, 10, 0.9f), limited, {} },
        { "at minHz", Frames(100).note(22, 10, 41, 0.8f).onset(22, 10, 0.9f), limited, { { 10, 41, 43 } } },
        { "at maxHz", Frames(100).note(62, 10, 41, 0.8f).onset(62, 10, 0.9f), limited, {} },
        // The melodia end stops one frame short of the activation (end = i - 1 - z).
        { "melodia without onsets", Frames(100).note(50, 20, 60, 0.7f), melodia, { { 20, 59, 71 } } },
        { "no melodia without onsets", Frames(100).note(50, 20, 60, 0.7f), plain(), {} },
    };
    for (Case& c : cases)
        EXPECT_EQ(spans(a2m::extractNotes(c.frames.f, c.params)), c.want) << c.what;

    // Neighbours of a note are cleared: key 0 clears key 1, key 87 clears 86.
    a2m::NoteParams m = plain();
    m.melodia = true;
    Frames edges(100);
    edges.note(0, 10, 41, 0.8f).onset(0, 10, 0.9f).note(1, 10, 41, 0.6f);
    edges.note(87, 10, 41, 0.8f).onset(87, 10, 0.9f).note(86, 10, 41, 0.6f);
    EXPECT_EQ(spans(a2m::extractNotes(edges.f, m)), (std::vector<Span> { { 10, 41, 108 }, { 10, 41, 21 } }));

    const std::vector<a2m::Note> one = a2m::extractNotes(Frames(100).note(40, 10, 41, 0.8f).onset(40, 10, 0.9f).f, plain());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].amplitude, 0.8f);
    EXPECT_EQ(one[0].start, 10 * 256.0 / 22050.0);
    EXPECT_EQ(one[0].end, 41 * 256.0 / 22050.0);
}

TEST(BasicDecoder, InferredOnsetsAndTimesPastTheEnd)
{
    Frames f(60);
    f.note(30, 10, 40, 0.8f).onset(5, 50, 0.6f); // the rise at 10 becomes an onset of 0.6
    const std::vector<float> inferred = a2m::inferOnsets(f.f.onsetActivations, f.f.noteActivations, 60);
    EXPECT_FLOAT_EQ(inferred[10 * 88 + 30], 0.6f);
    EXPECT_FLOAT_EQ(inferred[11 * 88 + 30], 0.0f);
    EXPECT_FLOAT_EQ(inferred[50 * 88 + 5], 0.6f);
    EXPECT_DOUBLE_EQ(f.f.time(60), 59 * 256.0 / 22050.0 + 256.0 / 22050.0);
    EXPECT_DOUBLE_EQ(f.f.time(62), 59 * 256.0 / 22050.0 + 3 * 256.0 / 22050.0);
    EXPECT_EQ(a2m::hzToKey(100.0), 22);
    EXPECT_EQ(a2m::hzToKey(1000.0), 62);
    EXPECT_EQ(a2m::hzToKey(440.0), 48);
}

TEST(PitchBends, FollowTheWeightedContourPeak)
{
    Frames f(10);
    const int key = 40, pitch = key + 21, bin = 3 * key;
    for (int i = 0; i < 10; ++i)
        f.f.contours[std::size_t(i) * 264 + std::size_t(bin + (i < 5 ? 0 : 2))] = 1.0f;
    a2m::Note n;
    n.pitch = pitch;
    n.startFrame = 3;
    n.endFrame = 14; // past the last frame: bends stop there
    f.f.pitchBends(n);
    ASSERT_EQ(n.bends.size(), 7u);
    EXPECT_FLOAT_EQ(n.bends[0], 0.0f);
    EXPECT_FLOAT_EQ(n.bends[6], 2.0f / 3.0f);

    // Key 0 only looks at bins 0..25: bends never go below 0.
    Frames low(2);
    low.f.contours[0] = 0.2f;
    low.f.contours[264 + 6] = 1.0f;
    a2m::Note a;
    a.pitch = 21;
    a.startFrame = 0;
    a.endFrame = 2;
    low.f.pitchBends(a);
    EXPECT_EQ(a.bends, (std::vector<float> { 0.0f, 2.0f }));
}

TEST(TunedSettings, SensitivityAndModes)
{
    struct Case
    {
        int mode;
        float sensitivity;
        float onset, frame, reonset, merge;
    };
    for (const Case& c : std::vector<Case> { { 0, 0.5f, 0.5f, 0.35f, 0.5f, 0.57f },
                                             { 0, 1.0f, 0.35f, 0.25f, 0.35f, 0.42f },
                                             { 0, 0.0f, 0.65f, 0.45f, 0.65f, 0.72f },
                                             { 0, 2.0f, 0.35f, 0.25f, 0.35f, 0.42f },
                                             { 0, -1.0f, 0.65f, 0.45f, 0.65f, 0.72f },
                                             { 4, 0.5f, 0.48f, 0.4f, 0.6f, 0.0f },
                                             { 2, 0.5f, 0.5f, 0.35f, 0.5f, 0.6f },
                                             { 3, 0.5f, 0.5f, 0.35f, 0.5f, 0.0f } }) {
        const a2m::TunedSettings t = tuned(c.mode, c.sensitivity);
        EXPECT_FLOAT_EQ(t.onsetThreshold, c.onset) << c.mode << " " << c.sensitivity;
        EXPECT_FLOAT_EQ(t.frameThreshold, c.frame) << c.mode << " " << c.sensitivity;
        EXPECT_FLOAT_EQ(t.reonsetMinSmoothed, c.reonset) << c.mode << " " << c.sensitivity;
        EXPECT_FLOAT_EQ(t.mergeBelowStrength, c.merge) << c.mode << " " << c.sensitivity;
    }
    a2m::Options o;
    o.minNoteMs = 100.0f;
    EXPECT_EQ(a2m::makeTunedSettings(o).minNoteFrames, 9);
    o.minNoteMs = 5.0f;
    EXPECT_EQ(a2m::makeTunedSettings(o).minNoteFrames, 1);
    EXPECT_EQ(tuned(0).minNoteFrames, 7);
    EXPECT_EQ(tuned(4).minNoteFrames, 6);
    EXPECT_TRUE(tuned(4).oneVoice);
    EXPECT_EQ(tuned(2).maxKey, 52);
}

TEST(TunedDecoder, ModeRulesOnHandMadeActivations)
{
    struct Case
    {
        const char* what;
        Frames frames;
        int mode;
        std::vector<Span> want;
    };
    std::vector<Case> cases = {
        { "keys note", Frames(100).note(40, 10, 41, 0.8f).onset(40, 10, 0.9f), 0, { { 10, 41, 61 } } },
        { "bass key 31 starts", Frames(100).note(31, 10, 41, 0.8f).onset(31, 10, 0.9f), 2, { { 10, 41, 52 } } },
        { "bass key 32 never", Frames(100).note(32, 10, 41, 0.8f).onset(32, 10, 0.9f), 2, {} },
        { "vocals key 16 never", Frames(100).note(16, 10, 41, 0.8f).onset(16, 10, 0.9f), 4, {} },
        { "vocals key 17", Frames(100).note(17, 10, 41, 0.8f).onset(17, 10, 0.9f), 4, { { 10, 41, 38 } } },
        { "vocals key 68 never", Frames(100).note(68, 10, 41, 0.8f).onset(68, 10, 0.9f), 4, {} },
        { "full mix has no melodia", Frames(100).note(40, 10, 60, 0.8f), 5, {} },
        { "keys melodia", Frames(100).note(40, 10, 60, 0.8f), 0, { { 10, 60, 61 } } },
        // A strong fresh onset carries the note while the activation stays at or above 0.22.
        { "strong fresh onset", Frames(100).note(40, 10, 14, 0.8f).note(40, 14, 50, 0.25f).onset(40, 10, 0.8f), 0,
          { { 10, 50, 61 } } },
    };
    for (Case& c : cases)
        EXPECT_EQ(spans(a2m::extractNotesTuned(c.frames.f, tuned(c.mode))), c.want) << c.what;

    // The carried note is weak: a louder note a semitone away that starts with it drops it.
    Frames weak(100);
    weak.note(40, 10, 14, 0.8f).note(40, 14, 50, 0.25f).onset(40, 10, 0.8f);
    weak.note(41, 10, 50, 0.9f).onset(41, 10, 0.95f);
    EXPECT_EQ(spans(a2m::extractNotesTuned(weak.f, tuned(0))), (std::vector<Span> { { 10, 50, 62 } }));
    // Not weak (the activation stays at 0.35), it stays beside the louder note.
    Frames strong(100);
    strong.note(40, 10, 50, 0.4f).onset(40, 10, 0.8f).note(41, 10, 50, 0.9f).onset(41, 10, 0.95f);
    EXPECT_EQ(spans(a2m::extractNotesTuned(strong.f, tuned(0))), (std::vector<Span> { { 10, 50, 61 }, { 10, 50, 62 } }));

    // An octave above a louder note that starts with it is an overtone.
    Frames overtone(100);
    overtone.note(30, 10, 50, 0.9f).onset(30, 10, 0.9f).note(42, 10, 50, 0.5f).onset(42, 10, 0.9f);
    EXPECT_EQ(spans(a2m::extractNotesTuned(overtone.f, tuned(1))), (std::vector<Span> { { 10, 50, 51 } }));
}

TEST(TunedDecoder, ReattackMergesAndOneVoice)
{
    // Keys at 0.5: a second peak on a sounding key with a smoothed onset in
    // [0.5, 0.57) starts its own note, which the merge step joins to the first.
    auto reattack = [](std::vector<float> g) {
        Frames re(100);
        re.note(40, 10, 30, 0.8f).note(40, 30, 60, 0.6f).onset(40, 10, 0.9f);
        for (int i = 0; i < 4; ++i)
            re.onset(40, 28 + i, g[std::size_t(i)]);
        return a2m::extractNotesTuned(re.f, tuned(0));
    };
    const std::vector<a2m::Note> merged = reattack({ 0.55f, 0.55f, 0.6f, 0.5f }); // smoothed 0.55
    ASSERT_EQ(spans(merged), (std::vector<Span> { { 10, 60, 61 } }));
    EXPECT_FLOAT_EQ(merged[0].amplitude, (30 * 0.6f + 20 * 0.8f) / 50.0f);
    // Smoothed 0.625: a note of its own that does not merge; 0.45: no re-onset at all.
    EXPECT_EQ(spans(reattack({ 0.6f, 0.6f, 0.7f, 0.6f })), (std::vector<Span> { { 10, 30, 61 }, { 30, 60, 61 } }));
    const std::vector<a2m::Note> carried = reattack({ 0.4f, 0.4f, 0.6f, 0.4f });
    ASSERT_EQ(spans(carried), (std::vector<Span> { { 10, 60, 61 } }));
    EXPECT_NEAR(carried[0].amplitude, (30 * 0.6f + 20 * 0.8f) / 50.0f, 1e-6);

    // Vocals: a note starting 2 frames into another is dropped, 3 frames in
    // and as loud it replaces the earlier one, 4 frames in both stay.
    struct Case
    {
        int offset;
        std::vector<Span> want;
    };
    for (const Case& c : std::vector<Case> { { 2, { { 10, 50, 61 } } },
                                             { 3, { { 13, 50, 66 } } },
                                             { 4, { { 10, 14, 61 }, { 14, 50, 66 } } } }) {
        Frames v(100);
        v.note(40, 10, 50, 0.8f).onset(40, 10, 0.9f);
        v.note(45, 10 + c.offset, 50, 0.8f).onset(45, 10 + c.offset, 0.9f);
        EXPECT_EQ(spans(a2m::extractNotesTuned(v.f, tuned(4))), c.want) << c.offset;
    }

    // A melodia note of the same key found just after a note ends extends it.
    Frames ext(120);
    ext.note(40, 10, 30, 0.8f).onset(40, 10, 0.9f).note(40, 31, 70, 0.9f);
    EXPECT_EQ(spans(a2m::extractNotesTuned(ext.f, tuned(0))), (std::vector<Span> { { 10, 70, 61 } }));
}

TEST(BassOctaves, EnergyAtTheOctaveDropsTheNote)
{
    EXPECT_EQ(a2m::binsNear(440.0 * std::pow(2.0, (28 - 69) / 12.0)), (std::vector<int> { 15 }));
    EXPECT_EQ(a2m::binsNear(2 * 440.0 * std::pow(2.0, (28 - 69) / 12.0)), (std::vector<int> { 30, 31 }));
    EXPECT_EQ(a2m::binsNear(1.0), (std::vector<int> { 0 }));
    EXPECT_TRUE(a2m::checkBassOctaves({}, std::vector<float>(1000), -7.0f).empty());

    const int key = 40;
    const double f0 = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    auto sine = [](double hz) {
        std::vector<float> v(22050 * 2);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / 22050.0));
        return v;
    };
    a2m::Note note;
    note.pitch = key;
    note.start = 0.0; // a = -16: frames 0..23
    note.end = 1.5;
    note.bends = { 0.5f };
    a2m::Note shortNote = note;
    shortNote.start = 1.0;
    shortNote.end = 1.001; // shorter than one hop: still one frame
    const std::vector<a2m::Note> notes = { note, shortNote };
    EXPECT_TRUE(a2m::checkBassOctaves(notes, sine(2 * f0), -7.0f).empty());
    const std::vector<a2m::Note> kept = a2m::checkBassOctaves(notes, sine(f0), -7.0f);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].bends, note.bends);

    a2m::failWorkerStartForTesting(0);
    std::string error;
    EXPECT_TRUE(a2m::checkBassOctaves(notes, sine(f0), -7.0f, &error).empty());
    EXPECT_EQ(error, "could not start worker threads");
    a2m::failWorkerStartForTesting(-1);
}

TEST(TwoRuns, TheHighPassedRunGivesTheUpperKeys)
{
    Frames first(5), second(4);
    std::fill(first.f.noteActivations.begin(), first.f.noteActivations.end(), 0.1f);
    std::fill(first.f.onsetActivations.begin(), first.f.onsetActivations.end(), 0.2f);
    std::fill(first.f.contours.begin(), first.f.contours.end(), 0.3f);
    std::fill(second.f.noteActivations.begin(), second.f.noteActivations.end(), 0.7f);
    std::fill(second.f.onsetActivations.begin(), second.f.onsetActivations.end(), 0.8f);
    std::fill(second.f.contours.begin(), second.f.contours.end(), 0.9f);
    a2m::detail::takeUpperKeys(first.f, second.f);
    for (int f = 0; f < 5; ++f) {
        const bool both = f < 4;
        for (int k = 0; k < 88; ++k) {
            const bool upper = both && k >= 31;
            ASSERT_EQ(first.f.noteActivations[std::size_t(f * 88 + k)], upper ? 0.7f : 0.1f) << f << " " << k;
            ASSERT_EQ(first.f.onsetActivations[std::size_t(f * 88 + k)], upper ? 0.8f : 0.2f) << f << " " << k;
        }
        for (int b = 0; b < 264; ++b)
            ASSERT_EQ(first.f.contours[std::size_t(f * 264 + b)], both && b >= 92 ? 0.9f : 0.3f) << f << " " << b;
    }
}
