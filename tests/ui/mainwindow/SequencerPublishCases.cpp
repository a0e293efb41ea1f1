// The sequencer snapshot builder without a window: song and pattern notes,
// controllers, glides, articulations, steps and the channel tables.
#include "SequencerPublishSupport.h"

#include "model/PatternPlay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pubtest;
using seqpub::Snapshot;

namespace {

// Seconds per step in the fake projects: a 16-step clip lasts 2 s, so a clip added at 2.0 touches
// one that starts at 0. Being a power of two, it adds no rounding when times are divided by it,
// which lets some cases compare step positions for exact equality.
constexpr double kSps = 0.125;

// Turns published seconds back into steps counted from the origin, so expectations can be written
// in clip steps. With origin 2.0, a note at 2.75 s becomes step 6. The pairs are sorted by start
// and then by end, so callers may index the result whatever order the notes were published in.
std::vector<std::pair<double, double>> spansOf(const std::vector<engine::SeqNote>& notes, std::int32_t id,
                                               double origin = 0.0)
{
    std::vector<std::pair<double, double>> out;
    for (const engine::SeqNote& n : notes) {
        if (n.target == id)
            out.emplace_back((n.start - origin) / kSps, (n.end - origin) / kSps);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the published order, unlike spansOf. Callers rely on that when they read the first row as
// the starting value and the last as the end of a ramp. The rows are copied, so the result may
// outlive a temporary snapshot.
std::vector<engine::SeqCtrlRow> rowsOf(const std::vector<engine::SeqCtrlRow>& rows, int param)
{
    std::vector<engine::SeqCtrlRow> out;
    for (const engine::SeqCtrlRow& r : rows) {
        if (r.controller == param)
            out.push_back(r);
    }
    return out;
}

// Starts from a fresh State, so nothing remembered from an earlier publication reaches this one.
// Cases about what carries over between publications keep a State of their own and call publish
// directly. EXPECT is used because ASSERT needs a function that returns void.
Snapshot run(FakeHost& host)
{
    seqpub::State state;
    Snapshot s;
    EXPECT_TRUE(seqpub::publish(host, state, &s));
    return s;
}

// Round 0 stops the engine and round 1 sets the loading flag; either alone must make publish
// return false before it hands anything to the host.
TEST(SequencerPublish, GateLeavesEverythingAlone)
{
    for (int which = 0; which < 2; ++which) {
        FakeHost host;
        host.live = {900001};
        host.add(0, 0.0, 16, 900001)->midiNotes = {note(60, 0, 1)};
        (which == 0 ? host.running : host.loading) = which == 0 ? false : true;
        seqpub::State state;
        // Stands for a host track fed by an earlier publication. A refused call must keep the
        // entry, because a later successful one still has to clear that track's feeds.
        state.feedHosts = {3};
        Snapshot s;
        EXPECT_FALSE(seqpub::publish(host, state, &s)) << which;
        EXPECT_TRUE(host.calls.empty()) << which;
        EXPECT_TRUE(host.feedCalls.empty()) << which;
        EXPECT_TRUE(state.feedHosts.contains(3));
    }
}

// No clips are needed: the tables are handed over even when they are empty. Comparing the whole
// list catches a swapped, missing or extra hand-over alike.
TEST(SequencerPublish, HandsOverInPublicationOrder)
{
    FakeHost host;
    host.mixer = true;
    run(host);
    const std::vector<std::string> expected = {"spans", "sampleChannels", "notes", "controllers", "strips", "steps",
                                               "songSteps"};
    EXPECT_EQ(host.calls, expected);
}

// One note in a 16-step clip. start, length and offset are in steps, and librarySteps is the
// length of the library pattern; with 0 or the clip's own 16 nothing repeats inside the clip.
struct SongNoteCase {
    const char* what;
    double start, length, offset;
    int librarySteps;
    bool loops;
    std::vector<std::pair<double, double>> expected; // clip steps
};

// A note sounds at its step minus the offset, then again one pattern length later if the clip
// loops, and is finally cut to the clip. In the first case 2 - 4 = -2 lies before the clip, and
// adding 8 gives 6 and 14. In the third, -2 to 1 keeps its part inside the clip, 0 to 1; the
// fourth ends exactly at 0 and vanishes.
TEST(SequencerPublish, SongNotesFollowOffsetLoopsAndClipEnd)
{
    const double tiny = 1.0 / 256.0;
    const SongNoteCase cases[] = {
        {"looping 8-step pattern in 16 steps with offset 4", 2, 1, 4, 8, true, {{6, 7}, {14, 15}}},
        {"no loop when the clip does not loop", 2, 1, 4, 8, false, {}},
        {"starts 2 before the visible start, 3 long", 2, 3, 4, 0, true, {{0, 1}}},
        {"starts 2 before the visible start, 2 long", 2, 2, 4, 0, true, {}},
        {"runs past the clip end", 14, 4, 0, 0, true, {{14, 16}}},
        {"zero length lasts 1/256 step", 3, 0, 0, 0, true, {{3, 3 + tiny}}},
        {"starts at the clip end", 16, 1, 0, 0, true, {}},
        {"library as long as the clip does not loop", 1, 1, 0, 16, true, {{1, 2}}},
    };
    for (const SongNoteCase& c : cases) {
        FakeHost host;
        host.live = {900001};
        // The clip starts at 2 s rather than 0, so a builder that forgot to add the clip's
        // position would fail each case that expects notes.
        ClipData* clip = host.add(0, 2.0, 16, 900001);
        clip->patternId = QStringLiteral("p");
        clip->patternOffsetSteps = c.offset;
        clip->patternLoops = c.loops;
        host.libraryInfo[clip->patternId] = {true, c.librarySteps, false};
        clip->midiNotes = {note(60, c.start, c.length)};
        const Snapshot s = run(host);
        const auto got = spansOf(s.notes.songNotes, 900001, 2.0);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9) << c.what;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9) << c.what;
        }
    }
}

// The followed clip is published in its pattern's own time: the clip's place at 4 s and its offset
// of 4 steps are left out, so a note at step 14 stays at 14 and not at 10. It may also reach from
// before step 0 or past the end.
TEST(SequencerPublish, PatternModeNotesAreNotCutAndIgnoreChannelMutes)
{
    FakeHost host;
    host.live = {900001};
    host.pattern = true;
    host.muted = {0};
    ClipData* clip = host.add(0, 4.0, 16, 900001);
    clip->patternOffsetSteps = 4;
    clip->isMuted = true; // the followed clip's own mute is not consulted
    // One note runs from 14 to 18, past the 16 steps, and one from -1 to 1. On the song both would
    // be cut.
    clip->midiNotes = {note(60, 14, 4), note(62, -1, 2)};
    host.followed = clip;
    const Snapshot s = run(host);
    const auto got = spansOf(s.notes.patternNotes, 900001);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].first, -1, 1e-9);
    EXPECT_NEAR(got[1].first, 14, 1e-9);
    EXPECT_NEAR(got[1].second, 18, 1e-9);
    // The length comes from the clip's 16 steps, 2 s, and isn't stretched by the note that ends at
    // step 18.
    EXPECT_DOUBLE_EQ(s.notes.patternLength, 16 * kSps);
    EXPECT_TRUE(s.notes.songNotes.empty()); // the clip is muted on the song
}

// Without a followed clip the pattern side stays empty with length 0, while the song side is
// filled as usual. The two sides don't depend on each other.
TEST(SequencerPublish, NoFollowedClipLeavesPatternListsEmpty)
{
    FakeHost host;
    host.live = {900001};
    host.add(0, 0.0, 16, 900001)->midiNotes = {note(60, 0, 1)};
    const Snapshot s = run(host);
    EXPECT_TRUE(s.notes.patternNotes.empty());
    EXPECT_EQ(s.notes.patternLength, 0.0);
    EXPECT_EQ(s.notes.songNotes.size(), 1u);
}

// Whether a clip sounds and where its instrument is routed are separate results. Dropping a silent
// clip too early would lose the instrument's channel, so the routing is checked in the silent
// cases as well.
TEST(SequencerPublish, SilentClipsStillCollectRouting)
{
    struct Case {
        const char* what;
        bool clipMuted, takeLane, channelMuted, otherSoloed, patternMode;
        bool sounds;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, false, true},
        {"muted clip", true, false, false, false, false, false},
        {"take lane", false, true, false, false, false, false},
        {"muted channel", false, false, true, false, false, false},
        {"another channel soloed", false, false, false, true, false, false},
        {"pattern mode ignores mute", false, false, true, false, true, true},
        {"pattern mode ignores solo", false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.live = {900001};
        ClipData* clip = host.add(2, 0.0, 16, 900001);
        // Differs from the clip's track, 2, so the expected channel 3 shows that an explicit mixer
        // target wins over the track. The mute case names channel 3 for the same reason, and the
        // solo case uses 5 as some other channel.
        clip->targetMixerChannel = 3;
        clip->isMuted = c.clipMuted;
        clip->midiNotes = {note(60, 0, 1)};
        if (c.takeLane)
            host.takeLaneClips.insert(clip->id);
        if (c.channelMuted)
            host.muted.insert(3);
        if (c.otherSoloed)
            host.soloed.insert(5);
        host.pattern = c.patternMode;
        const Snapshot s = run(host);
        EXPECT_EQ(!s.notes.songNotes.empty(), c.sounds) << c.what;
        // Asserted first because at() throws on a missing key, which would hide the name of the
        // failing case.
        ASSERT_TRUE(s.firstChannel.count(900001)) << c.what;
        EXPECT_EQ(s.firstChannel.at(900001), 3) << c.what;
    }
}

// Gives each note its own pitch, so that the map from pitch to target shows which rule decided.
// Pitches 60 and 61 must be missing: one is muted itself, the other through its lane.
TEST(SequencerPublish, NoteLaneMutesAndInstrumentResolution)
{
    FakeHost host;
    host.live = {900001, 900002};
    host.trackInstruments[1] = 900009;
    ClipData* a = host.add(0, 0.0, 16, 900001);
    // Pitch 62 names a live instrument, for which this clip has a twin, so it goes to 900077.
    // Pitch 63 names an id that isn't live and falls back to the clip's 900001.
    a->midiNotes = {note(60, 0, 1), note(61, 1, 1), note(62, 2, 1, 900002), note(63, 3, 1, 123456)};
    a->midiNotes[0].mute = true;
    a->mutedNoteLanes = {61};
    ClipData* b = host.add(1, 0.0, 16, 900001);
    // Following the track beats both the clip's instrument and the one named by the note: pitch 64
    // names 900002, yet goes to 900009, the instrument of track 1.
    b->followsTrack = true;
    b->midiNotes = {note(64, 0, 1, 900002)};
    host.twins[{a->id, 900002}] = 900077;
    const Snapshot s = run(host);
    std::map<int, std::int32_t> byPitch;
    for (const engine::SeqNote& n : s.notes.songNotes)
        byPitch[n.pitch] = n.target;
    const std::map<int, std::int32_t> expected = {{62, 900077}, {63, 900001}, {64, 900009}};
    EXPECT_EQ(byPitch, expected);
}

// With the engine stopped, the clip's own instrument resolves to 0 even though its id is listed as
// live, while a clip that follows its track still gets the track's instrument. Once the engine
// runs, an unknown id (5) and no id (0) both fall back to the clip's instrument.
TEST(SequencerPublish, EngineStoppedResolvesOnlyTheTrackRule)
{
    FakeHost host;
    host.running = false;
    host.live = {900001};
    host.trackInstruments[1] = 900009;
    ClipData clip;
    clip.pluginId = 900001;
    EXPECT_EQ(seqpub::effectiveInstrumentId(host, 900001, clip), 0);
    clip.followsTrack = true;
    clip.trackIndex = 1;
    EXPECT_EQ(seqpub::effectiveInstrumentId(host, 900001, clip), 900009);
    host.running = true;
    clip.followsTrack = false;
    EXPECT_EQ(seqpub::effectiveInstrumentId(host, 5, clip), 900001);
    EXPECT_EQ(seqpub::effectiveInstrumentId(host, 0, clip), 900001);
}

// The same sample clip is published in two ways: on the song its notes go to a sampler id made
// from channel and slot, and as the followed clip they go to target 0. The clip sits on track 1
// but targets channel 5, so 5 has to appear in the id and in the channel tables.
TEST(SequencerPublish, SampleClipPlaysThroughSongSamplerAndFollowedSample)
{
    FakeHost host;
    host.sampleSlots[QStringLiteral("/s/kick.wav")] = 2;
    ClipData* clip = host.add(1, 1.0, 16);
    clip->targetMixerChannel = 5;
    clip->samplePath = QStringLiteral("/s/kick.wav");
    clip->midiNotes = {note(60, -1, 3), note(62, 4, 1)};
    clip->midiNotes[0].sampleStart = 0.25;
    clip->patternOffsetSteps = 0;
    host.followed = clip;
    // Kept outside run() because the case checks which clips the state remembers and then
    // publishes again with the same state.
    seqpub::State state;
    Snapshot s;
    ASSERT_TRUE(seqpub::publish(host, state, &s));
    // Channel 5 and slot 2 give 4000001 + 5 + 512 = 4000518.
    const std::int32_t sid = 4000001 + 5 + 256 * 2;
    EXPECT_TRUE(state.songSamplerClips.contains(clip->id));
    ASSERT_EQ(s.notes.songNotes.size(), 2u);
    for (const engine::SeqNote& n : s.notes.songNotes) {
        EXPECT_EQ(n.target, sid);
        // The note that starts a step before the clip starts later in its sample.
        EXPECT_NEAR(n.sampleOffset, n.pitch == 60 ? 0.25 + kSps : 0.0, 1e-9);
    }
    ASSERT_EQ(s.notes.patternNotes.size(), 2u);
    for (const engine::SeqNote& n : s.notes.patternNotes)
        EXPECT_EQ(n.target, 0);
    EXPECT_EQ(s.sampleChannels, std::vector<int>{5});
    EXPECT_EQ(s.followedChannel, 5);

    // Shortened at the start: the sample starts later by the cut.
    clip->patternOffsetSteps = 1;
    ASSERT_TRUE(seqpub::publish(host, state, &s));
    // No valid offset is negative here, so the check below also fails if the note of pitch 60 has
    // disappeared. With an offset of one step that note starts at -2, and its sample offset
    // becomes 0.25 + 0.25 = 0.5.
    double offset = -1;
    for (const engine::SeqNote& n : s.notes.songNotes) {
        if (n.pitch == 60)
            offset = n.sampleOffset;
    }
    EXPECT_NEAR(offset, 0.25 + 2 * kSps, 1e-9);
}

// The clip shows 16 steps of an 8-step pattern from its step 4 on, so a pattern step p falls at p
// - 4, p + 4 and p + 12 where these lie inside the clip. Repetitions therefore start at clip steps
// 4 and 12. Each controller below follows a different rule for its starting value and for those
// repetition starts.
TEST(SequencerPublish, ControllerDefaultsChasingAndRepetitions)
{
    FakeHost host;
    host.live = {900001};
    ClipData* clip = host.add(0, 0.0, 16, 900001);
    clip->patternId = QStringLiteral("p");
    host.libraryInfo[clip->patternId] = {true, 8, false};
    clip->patternOffsetSteps = 4;
    // The last field is the id an event may name; 0 names none, so the rows go with the clip's
    // instrument.
    auto cc = [](int param, double step, int value) { return morvellan::MidiCcPoint{param, step, value, 0}; };
    // Volume (7) has two events before the visible start, and the later one, 90, must win over 80.
    // Pan (10) has its first event after the visible start, so it needs a default. Modulation (1)
    // has one before it that isn't carried over, and -1 is pitch bend.
    clip->midiEvents = {cc(7, 1, 80), cc(7, 2, 90), cc(10, 6, 20), cc(1, 2, 33), cc(-1, 0, 9000)};
    const Snapshot s = run(host);
    const auto& rows = s.controllers.songRows;

    // Volume: chased to the later event before the visible start, at every repetition its events.
    const auto vol = rowsOf(rows, 7);
    // An empty list has to fail here, because the next lines read its first element.
    ASSERT_FALSE(vol.empty());
    EXPECT_NEAR(vol[0].time, 0.0, 1e-12);
    EXPECT_EQ(vol[0].value, 90);
    // Pan: first event at step 6 -> default 64 from the clip start and at each repetition start (step 4, 12).
    std::vector<std::pair<double, int>> pan;
    for (const auto& r : rowsOf(rows, 10))
        pan.emplace_back(r.time / kSps, r.value);
    const std::vector<std::pair<double, int>> panExpected = {{0, 64}, {2, 20}, {4, 64}, {10, 20}, {12, 64}};
    EXPECT_EQ(pan, panExpected);
    // Modulation is not chased: only its repetitions inside the clip.
    std::vector<double> mod;
    for (const auto& r : rowsOf(rows, 1))
        mod.push_back(r.time / kSps);
    // Step 2 lands on 6 and 14. A row at 0 would mean that the hidden event at -2 had been chased.
    EXPECT_EQ(mod, (std::vector<double>{6, 14}));
    // Pitch bend at the pattern's first step lies before the visible start: chased, and no
    // defaults at the repetitions.
    std::vector<std::pair<double, int>> bend;
    for (const auto& r : rowsOf(rows, -1))
        bend.emplace_back(r.time / kSps, r.value);
    const std::vector<std::pair<double, int>> bendExpected = {{0, 9000}, {4, 9000}, {12, 9000}};
    EXPECT_EQ(bend, bendExpected);
}

// When a followed pattern has its first event after step 0, a default is put at time 0: the centre
// for bend, 127 for volume, 64 for pan. Otherwise the pattern would start with whatever value was
// left from before.
TEST(SequencerPublish, PatternControllerDefaultsByParameter)
{
    const std::pair<int, int> cases[] = {{-1, 8192}, {7, 127}, {10, 64}};
    for (const auto& [param, value] : cases) {
        FakeHost host;
        host.live = {900001};
        ClipData* clip = host.add(0, 0.0, 16, 900001);
        // Step 4 leaves a gap at the front that calls for the default. Step 40 lies far beyond the
        // 16 steps. Together with the default that makes three rows.
        clip->midiEvents = {{param, 4, 5, 0}, {param, 40, 7, 0}};
        host.followed = clip;
        auto rows = rowsOf(run(host).controllers.patternRows, param);
        ASSERT_EQ(rows.size(), 3u) << param;
        EXPECT_EQ(rows[0].time, 0.0);
        EXPECT_EQ(rows[0].value, value) << param;
        EXPECT_NEAR(rows[2].time, 40 * kSps, 1e-12); // after the pattern's end, still published

        // An event at a negative step counts as the first step's: no default.
        clip->midiEvents.append({param, -2, 6, 0});
        rows = rowsOf(run(host).controllers.patternRows, param);
        // Still three rows: the event at -2 takes the place of the default, and the ones at 4 and
        // 40 stay.
        ASSERT_EQ(rows.size(), 3u) << param;
        EXPECT_NEAR(rows[0].time, -2 * kSps, 1e-12);
        EXPECT_EQ(rows[0].value, 6);
    }
}

// Once one clip has moved a controller, a later clip on the same instrument that doesn't automate
// it would inherit the last value, here 99. A default row at that clip's start prevents this. None
// of the expected defaults is 99, so a row that merely repeats the old value can't pass.
TEST(SequencerPublish, AutomationGapDefaultsByParameter)
{
    // Clip A automates the instrument; clip B does not and starts after A's span.
    const std::pair<int, int> cases[] = {{1, 0}, {8, 64}, {11, 127}, {7, 127}, {64, 0}};
    for (const auto& [param, value] : cases) {
        // Clip A covers 0 to 2 s. A start at 2.0 lies after it and gets the reset; a start at 1.0
        // falls inside, where a reset would break the automation that is still running.
        for (double bStart : {2.0, 1.0}) {
            FakeHost host;
            host.live = {900001};
            ClipData* a = host.add(0, 0.0, 16, 900001);
            a->midiEvents = {{param, 0, 99, 0}};
            host.add(1, bStart, 16, 900001)->midiNotes = {note(60, 0, 1)};
            const Snapshot s = run(host);
            int atB = 0;
            for (const auto& r : rowsOf(s.controllers.songRows, param)) {
                // Rows of clip A may lie elsewhere on the time line, so just those at B's start
                // are counted.
                if (std::abs(r.time - bStart) < 1e-9) {
                    ++atB;
                    EXPECT_EQ(r.value, value) << param;
                }
            }
            EXPECT_EQ(atB, bStart >= 2.0 ? 1 : 0) << param << " clip B at " << bStart;
        }
    }
}

// Controller -2 switches an effect region on (1) or off (0), and the event's last field names the
// effect. Both the off event at step 16 and the clip's end fall at 2 s, yet a single row with 0
// may come out. If the next clip switches the same effect on at 2 s, there must be no off row at
// all, or the two would compete at the same moment.
TEST(SequencerPublish, EffectRegionEndsOnceAndContinuesAcrossClips)
{
    for (bool next : {false, true}) {
        FakeHost host;
        host.live = {900001};
        host.adopted = {700};
        ClipData* a = host.add(0, 0.0, 16, 900001);
        a->midiEvents = {{-2, 0, 1, 700}, {-2, 16, 0, 700}};
        if (next)
            host.add(0, 2.0, 16, 900001)->midiEvents = {{-2, 0, 1, 700}};
        const Snapshot s = run(host);
        int ends = 0;
        for (const auto& r : rowsOf(s.controllers.songRows, -2)) {
            if (std::abs(r.time - 2.0) < 1e-9 && r.value == 0)
                ++ends;
        }
        // With the next clip the pending end at 2 s finds the next clip's own switch (value 1).
        EXPECT_EQ(ends, next ? 0 : 1) << next;
    }
}

// The chain of an instrument lists its region effects in the order they first appear, without
// repeats. Clip a gives 701 and 700; the second 701 is a repeat, 555 isn't adopted, and 702 is
// named by a volume event rather than by a region switch. The 702 in the expected chain comes from
// the muted clip b.
TEST(SequencerPublish, RegionChainsOfAdoptedEffectsPerInstrument)
{
    FakeHost host;
    host.live = {900001, 900002};
    host.adopted = {700, 701, 702, 703, 704, 705, 706, 707, 708, 709};
    // Switches of 701 and 700 (twice), a foreign id, and a controller lane naming an adopted id.
    ClipData* a = host.add(0, 0.0, 16, 900001);
    a->midiEvents = {{-2, 0, 1, 701}, {-2, 2, 1, 700}, {-2, 4, 0, 701}, {-2, 6, 1, 555}, {7, 0, 90, 702}};
    // A muted clip of the same instrument still names its regions' effects.
    ClipData* b = host.add(1, 2.0, 16, 900001);
    b->isMuted = true;
    b->midiEvents = {{-2, 0, 1, 702}};
    // Ten effects on one instrument: the first eight are kept.
    ClipData* c = host.add(2, 0.0, 16, 900002);
    // Appended from 709 down to 700, so the expected list from 709 to 702 shows that the limit
    // keeps the first eight in event order and not the lowest ids.
    for (std::int32_t id = 709; id >= 700; --id)
        c->midiEvents.append({-2, 0, 1, id});
    // No instrument plays this clip: nothing to chain to.
    host.add(3, 0.0, 16)->midiEvents = {{-2, 0, 1, 703}};

    const Snapshot s = run(host);
    // The maps are compared whole, so an entry under id 0 for the clip without an instrument would
    // fail as well.
    const std::map<std::int32_t, std::vector<std::int32_t>> expected = {
        {900001, {701, 700, 702}}, {900002, {709, 708, 707, 706, 705, 704, 703, 702}}};
    EXPECT_EQ(s.regionChains, expected);
    EXPECT_EQ(host.regionChains, expected);

    // Without adopted effects the table is handed over empty.
    host.adopted.clear();
    // Puts an old table into the host first. It has to be gone afterwards, which proves that an
    // empty table is really handed over and the call isn't skipped.
    host.regionChains = expected;
    EXPECT_TRUE(run(host).regionChains.empty());
    EXPECT_TRUE(host.regionChains.empty());
}

// The value is the centre 8192 plus semitones / range * 8191, rounded and limited. 7 of 12
// semitones gives 8192 + 4778.08, so 12970; a full bend down gives 1 and not 0. 30 of 12 stops at
// 16383. A range of 0 or below returns the centre, which avoids a division by zero.
TEST(SequencerPublish, BendValues)
{
    const struct {
        double s, range;
        int value;
    } cases[] = {{0, 2, 8192}, {2, 2, 16383}, {-2, 2, 1}, {7, 12, int(std::lround(7.0 / 12 * 8191 + 8192))},
                 {30, 12, 16383}, {1, 0, 8192}, {-1, -3, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(seqpub::bendValue(c.s, c.range), c.value) << c.s << " / " << c.range;
}

// Scales 0..1 to 1..127: 0.5 * 127 = 63.5 rounds up to 64. Zero and negative input give 1, since a
// MIDI note-on with velocity 0 counts as a note-off; input above 1 stops at 127.
TEST(SequencerPublish, StepVelocities)
{
    const std::pair<double, int> cases[] = {{0.0, 1}, {0.5, 64}, {1.0, 127}, {2.0, 127}, {-1.0, 1}, {0.004, 1}};
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(seqpub::stepVelocity(v), expected) << v;
}

// A slide of seven semitones fits a bend range of 12 but not one of 2. Where it fits, the two
// notes become one held note with a bend ramp; where it doesn't, both stay as separate notes and
// no bend is sent.
TEST(SequencerPublish, GlidesOfAFifth)
{
    const struct {
        int range;
        std::size_t notes;
    } cases[] = {{2, 2}, {12, 1}};
    for (const auto& c : cases) {
        FakeHost host;
        host.live = {900001};
        host.bends[900001] = c.range;
        ClipData* clip = host.add(0, 0.0, 16, 900001);
        clip->midiNotes = {note(60, 0, 4), note(67, 4, 4)};
        clip->midiNotes[1].slide = true;
        const Snapshot s = run(host);
        ASSERT_EQ(s.notes.songNotes.size(), c.notes) << c.range;
        const auto bends = rowsOf(s.controllers.songRows, -1);
        if (c.range == 12) {
            // The first note absorbs the slide and lasts until the slide's end at step 8, 1 s. The
            // ramp starts at the centre and arrives at seven semitones at that same moment. At
            // least three rows are asked for so that a plain jump from start to end fails.
            EXPECT_NEAR(s.notes.songNotes[0].end, 8 * kSps, 1e-12);
            ASSERT_GE(bends.size(), 3u);
            EXPECT_EQ(bends.front().value, 8192);
            EXPECT_NEAR(bends.back().time, 8 * kSps, 1e-12);
            EXPECT_EQ(bends.back().value, seqpub::bendValue(7, 12));
        } else {
            EXPECT_TRUE(bends.empty()); // no glide, no bend reset needed
        }
    }
}

// Note 60 is held while two slides overlap. The first climbs four semitones from 0.5 to 1.5, and
// the second takes over at 0.75 with a target two semitones above 60. A quarter of the first ramp
// is done by then, so the bend there is one semitone. The result is one note that lasts until 2.0.
TEST(SequencerPublish, GlideRampCutByALaterSlide)
{
    std::vector<seqpub::GlideNote> notes = {{0.0, 1.0, 60}, {0.5, 1.5, 64, 100, true}, {0.75, 2.0, 62, 100, true}};
    std::vector<seqpub::BendPoint> bends;
    const auto out = seqpub::glidePass(notes, 12, 0, true, bends);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].end, 2.0, 1e-12);
    // The first ramp is cut where the second starts, at its value then (1 of 4 semitones).
    int atCut = 0;
    for (const seqpub::BendPoint& b : bends) {
        // What remained of the first ramp would climb towards four semitones. A point above two
        // semitones between 0.75 and 2.0 would therefore show that the first ramp wasn't cut.
        EXPECT_FALSE(b.time > 0.75 && b.time < 2.0 && b.value > seqpub::bendValue(2, 12)) << b.time;
        if (std::abs(b.time - 0.75) < 1e-12) {
            EXPECT_EQ(b.value, seqpub::bendValue(1, 12));
            ++atCut;
        }
    }
    // The end of the first ramp and the start of the second share this moment and may leave just
    // one point.
    EXPECT_EQ(atCut, 1);
    EXPECT_EQ(bends.back().value, seqpub::bendValue(2, 12));
    EXPECT_NEAR(bends.back().time, 2.0, 1e-12);
    // Two ramps are merged into one list, and its times must not run backwards. Equal times are
    // allowed.
    for (std::size_t i = 1; i < bends.size(); ++i)
        EXPECT_GE(bends[i].time, bends[i - 1].time);
}

// Clip a ends its glide with the bend four semitones up. The later clip has no slides of its own,
// so without a reset its note would sound too high. The note starts at 4 + 2 * 0.125 = 4.25 s, and
// exactly one centre row must lie there.
TEST(SequencerPublish, BendResetForNotesOfClipsWithoutGlides)
{
    FakeHost host;
    host.live = {900001};
    host.bends[900001] = 12;
    ClipData* a = host.add(0, 0.0, 16, 900001);
    a->midiNotes = {note(60, 0, 4), note(64, 4, 4)};
    a->midiNotes[1].slide = true;
    host.add(0, 4.0, 16, 900001)->midiNotes = {note(60, 2, 1)};
    const Snapshot s = run(host);
    int resets = 0;
    for (const auto& r : rowsOf(s.controllers.songRows, -1)) {
        if (std::abs(r.time - (4.0 + 2 * kSps)) < 1e-9 && r.value == 8192)
            ++resets;
    }
    EXPECT_EQ(resets, 1);
}

// Two articulations shared by several cases. Item 1 is the default, presses key 12 and moves its
// notes ahead by leadMs; item 2 presses key 13 and also sends controller 32 with value 5. The
// expected pitches 12 and 13 further down come from here.
artic::Map keySwitchMap(double leadMs)
{
    artic::Map map;
    artic::Item legato;
    legato.id = 1;
    legato.keys = {12};
    legato.keyVelocity = 90;
    legato.earlyMs = leadMs;
    artic::Item staccato;
    staccato.id = 2;
    staccato.keys = {13};
    staccato.cc = {{32, 5}};
    map.items = {legato, staccato};
    map.defaultId = 1;
    return map;
}

// Four notes are expected from a clip with two: a key switch goes out ahead of each note, although
// both use the default articulation. The clip starts at 1 s, which leaves room for the lead of 30
// ms.
TEST(SequencerPublish, ArticulationKeySwitchAndLead)
{
    FakeHost host;
    host.live = {900001};
    host.maps[900001] = keySwitchMap(30);
    ClipData* clip = host.add(0, 1.0, 16, 900001);
    clip->midiNotes = {note(60, 0, 4), note(62, 8, 4)};
    const Snapshot s = run(host);
    std::vector<std::tuple<int, double, double>> got;
    for (const engine::SeqNote& n : s.notes.songNotes)
        got.emplace_back(n.pitch, n.start, n.end);
    // Ordered by start so that the first entry is the switch and the second the note it belongs
    // to.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    ASSERT_EQ(got.size(), 4u);
    // The note moves 30 ms early; its key switch sounds 0.5 ms before it, for 1 ms.
    EXPECT_EQ(std::get<0>(got[0]), 12);
    EXPECT_NEAR(std::get<1>(got[0]), 1.0 - 0.030 - 0.0005, 1e-9);
    EXPECT_NEAR(std::get<2>(got[0]), 1.0 - 0.030 + 0.0005, 1e-9);
    EXPECT_EQ(std::get<0>(got[1]), 60);
    EXPECT_NEAR(std::get<1>(got[1]), 1.0 - 0.030, 1e-9);
    EXPECT_NEAR(std::get<2>(got[1]), 1.5 - 0.030, 1e-9);
}

// Calls the processor directly, with notes given as start, end, pitch, velocity and articulation
// id, so that the timing can be checked without clips or a host.
TEST(SequencerPublish, ArticulationProcessorChordsRepeatsAndTimeZero)
{
    const artic::Map map = keySwitchMap(0);
    std::vector<seqpub::ArticOutNote> out;
    std::vector<seqpub::ArticCc> ccs;
    // A chord needing two articulations: switches 0.5 ms apart, notes spread after their own switch.
    seqpub::processArticulations(map, {{1.0, 2.0, 60, 100, 1}, {1.0, 2.0, 64, 100, 2}}, {}, out, ccs);
    // Two chord notes and their two switches, in playing order: key 12 at 0.9995, note 60 at 1.0,
    // key 13 at 1.0005, note 64 at 1.001. The second note gives way by 1 ms, because at 1.0 the
    // instrument would still be set to the first articulation.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].generated);
    EXPECT_EQ(out[0].pitch, 12);
    EXPECT_NEAR(out[0].start, 0.9995, 1e-12);
    EXPECT_EQ(out[1].pitch, 60);
    EXPECT_NEAR(out[1].start, 1.0, 1e-12);
    EXPECT_EQ(out[2].pitch, 13);
    EXPECT_NEAR(out[2].start, 1.0005, 1e-12);
    EXPECT_EQ(out[3].pitch, 64);
    EXPECT_NEAR(out[3].start, 1.001, 1e-12);
    // Just the second articulation has a controller, and it is sent together with its key at
    // 1.0005.
    ASSERT_EQ(ccs.size(), 1u);
    EXPECT_NEAR(ccs[0].time, 1.0005, 1e-12);
    EXPECT_EQ(ccs[0].controller, 32);

    // Lead never before time 0.
    seqpub::processArticulations(keySwitchMap(30), {{0.01, 0.5, 60, 100, 1}}, {}, out, ccs);
    // The output list held four notes before this call, so a size of two also shows that the
    // processor replaces its output and doesn't append. The note at 0.01 with a lead of 0.03 would
    // land at -0.02, and its switch even earlier.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GE(out[0].start, 0.0);
    EXPECT_GE(out[1].start, 0.0);

    // The same switch in two close groups: the first is cut where the second starts.
    seqpub::processArticulations(map, {{1.0, 2.0, 60, 100, 1}, {1.0008, 2.0, 62, 100, 1}}, {0.0005, 0.0, 0.0},
                                 out, ccs);
    // Collects the generated key presses alone. With switches half a millisecond ahead and 1 ms
    // long, as above, the first would last until 1.0005 while the second starts at about 1.0003.
    // The same key would overlap itself, so the first has to end where the second begins.
    std::vector<std::pair<double, double>> keys;
    for (const auto& n : out) {
        if (n.generated)
            keys.emplace_back(n.start, n.end);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NEAR(keys[0].second, keys[1].first, 1e-12);
    // Two identical switches within 5 us collapse into one.
    seqpub::processArticulations(map, {{1.0, 2.0, 60, 100, 1}, {1.000004, 2.0, 62, 100, 1}}, {0.0005, 0.0, 0.0},
                                 out, ccs);
    // The starts lie 4 microseconds apart, within the limit, so a single press serves both notes.
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& n) { return n.generated; }), 1);
}

// The points of the notes lie together in one list, and each note refers to its share by a first
// index and a count. The flat curve shows that equal values are thinned out, the rising one that a
// changing pitch is sampled closely.
TEST(SequencerPublish, ExpressionPointsAndBendCheck)
{
    FakeHost host;
    host.live = {900001};
    ClipData* clip = host.add(0, 0.0, 16, 900001);
    Note flat = note(60, 0, 4);
    flat.expression = morvellan::makeNoteExpression({{0, 3}, {4, 3}}, {}, {});
    Note rising = note(64, 8, 4);
    // The pitch climbs five semitones over the four steps of the note, and a single pressure point
    // of 0.5 sits at its start.
    rising.expression = morvellan::makeNoteExpression({{0, 0}, {4, 5}}, {{0, 0.5f}}, {});
    clip->midiNotes = {flat, rising};
    FakeHost& h = host;
    const Snapshot s = run(h);
    ASSERT_EQ(s.notes.songNotes.size(), 2u);
    for (const engine::SeqNote& n : s.notes.songNotes) {
        // Must hold before the index is converted to size_t below, as a negative one would become
        // a huge number.
        ASSERT_GE(n.firstPoint, 0);
        if (n.pitch == 60) {
            EXPECT_EQ(n.pointCount, 1); // a flat curve: one point at the start
            EXPECT_FLOAT_EQ(s.notes.songPoints[std::size_t(n.firstPoint)].time, 0.0f);
        } else {
            EXPECT_GT(n.pointCount, 10);
            const auto& last = s.notes.songPoints[std::size_t(n.firstPoint + n.pointCount - 1)];
            EXPECT_EQ(last.kind, 1); // the pressure curve follows the pitch curve
            // Point times count from the start of the note, not of the song: this note begins at 1
            // s and lasts 0.5 s. The last pitch sample has to lie before the note's end.
            EXPECT_LT(s.notes.songPoints[std::size_t(n.firstPoint + n.pointCount - 2)].time, 0.5f);
        }
    }
    ASSERT_TRUE(host.bendChecks.count(900001));
    // The host is told the largest bend of the expression, in semitones, for its check. The last
    // sample lies just before the end of the curve, so the value comes close to 5 and needn't
    // reach it.
    EXPECT_GT(host.bendChecks.at(900001), 4.8);
    EXPECT_LE(host.bendChecks.at(900001), 5.0);
}

// A lane step moves by the offset like a note and repeats if the library pattern has a fixed
// length. With 16 fixed steps and offset 4, lane step 4 falls at 0 and 16; step 0 falls at -4,
// before the clip, and then at 12 and 28. Without the fixed length, step 3 of the 32-step clip
// plays once and not again at 19.
TEST(SequencerPublish, StepLaneEventsWithFixedLoopAndOffset)
{
    struct Case {
        const char* what;
        bool fixed;
        double offset;
        int laneStep;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"fixed 16 of 32, offset 4, step 4", true, 4, 4, {0, 16}},
        {"fixed 16 of 32, offset 4, step 0", true, 4, 0, {12, 28}},
        {"not fixed: plays once", false, 0, 3, {3}},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.sampleSlots[QStringLiteral("/s/hat.wav")] = 1;
        ClipData* clip = host.add(0, 1.0, 32);
        clip->patternId = QStringLiteral("p");
        clip->patternOffsetSteps = c.offset;
        host.libraryInfo[clip->patternId] = {true, 16, c.fixed};
        morvellan::PatternStepLane lane;
        lane.assetPath = QStringLiteral("/s/hat.wav");
        // One entry per step; the case below switches on just the one it needs.
        lane.steps = QList<morvellan::LaneStep>(16);
        lane.steps[c.laneStep].on = true;
        clip->stepLanes = {lane};
        const Snapshot s = run(host);
        std::vector<double> got;
        // The clip starts at 1 s, so that is subtracted before turning the time into steps.
        for (const engine::SeqSongStep& hit : s.songSteps.hits)
            got.push_back((hit.start - 1.0) / kSps);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.what;
        // The length of a step is stored once for the whole list, and the hits leave their own
        // span at 0.
        EXPECT_DOUBLE_EQ(s.songSteps.defaultSpan, kSps) << c.what;
        for (const engine::SeqSongStep& hit : s.songSteps.hits)
            EXPECT_EQ(hit.span, 0.0) << c.what;
    }
}

// Each case changes one condition of a lane that would otherwise sound. The last two both mute the
// clip's channel 3: a lane sent to another channel, 5, falls silent with its clip, while a lane
// that names channel 3 itself is still published.
TEST(SequencerPublish, StepLanesThatStaySilent)
{
    enum Kind { Volume0, Muted, NotSoloed, NoSlot, OtherChannelWhileClipMuted, OwnChannelWhileClipMuted };
    const std::pair<Kind, bool> cases[] = {{Volume0, false},   {Muted, false},
                                           {NotSoloed, false}, {NoSlot, false},
                                           {OtherChannelWhileClipMuted, false}, {OwnChannelWhileClipMuted, true}};
    for (const auto& [kind, sounds] : cases) {
        FakeHost host;
        host.sampleSlots[QStringLiteral("/s/a.wav")] = 1;
        ClipData* clip = host.add(0, 0.0, 16);
        clip->targetMixerChannel = 3;
        morvellan::PatternStepLane lane;
        lane.assetPath = QStringLiteral("/s/a.wav");
        lane.steps = QList<morvellan::LaneStep>(16);
        lane.steps[0].on = true;
        // Copied before the switch changes the lane, so that it differs only by what its own case
        // sets.
        morvellan::PatternStepLane other = lane;
        switch (kind) {
        case Volume0: lane.volume = 0; break;
        case Muted: lane.muted = true; break;
        // The soloed lane loses its sample, so it can't produce a hit itself, and an empty result
        // proves that the solo silenced the first lane.
        case NotSoloed: other.soloed = true; other.assetPath.clear(); break;
        case NoSlot: lane.assetPath = QStringLiteral("/s/missing.wav"); break;
        case OtherChannelWhileClipMuted: lane.mixerChannel = 5; host.muted = {3}; break;
        case OwnChannelWhileClipMuted: lane.mixerChannel = 3; host.muted = {3}; break;
        }
        clip->stepLanes = {lane};
        if (kind == NotSoloed)
            clip->stepLanes.append(other);
        const Snapshot s = run(host);
        EXPECT_EQ(!s.songSteps.hits.empty(), sounds) << kind;
    }
}

// The cells are used when the step panel is open and its active clip is the followed one. Of the
// three, the cell at step 40 lies outside the 16 steps and is dropped.
TEST(SequencerPublish, StepCellsOfTheFollowedClip)
{
    FakeHost host;
    host.sampleSlots[QStringLiteral("/s/a.wav")] = 4;
    ClipData* clip = host.add(0, 0.0, 16);
    clip->targetMixerChannel = 2;
    host.followed = clip;
    host.stepPanel = true;
    host.activeFollowed = true;
    // Several values are out of range on purpose: 9 ratchets come out as 4 and a volume of 1.5 as
    // gain 1.0. Channel -1 means the clip's channel, 2, and 1200 cents double the playback rate.
    seqpub::StepCell plain{3, QStringLiteral("/s/a.wav"), 0.5f, 9, 0.5f, 1.5f, -1, 1200.0f, 0.0f};
    seqpub::StepCell shaped = plain;
    shaped.step = 5;
    shaped.volume = 0.6f;
    // With the level at 1 the velocity no longer goes to the hit, which gets 127; it goes into the
    // gain instead. 0.5 * 127 = 63.5 is passed on unrounded and then multiplied by the volume of
    // 0.6.
    shaped.flLevel = 1.0f;
    seqpub::StepCell late = plain;
    late.step = 40;
    host.cells = {plain, shaped, late};
    const Snapshot s = run(host);
    EXPECT_EQ(host.pushedLoopCount, 16);
    EXPECT_EQ(s.steps.stepCount, 16);
    EXPECT_DOUBLE_EQ(s.steps.stepLength, kSps);
    ASSERT_EQ(s.steps.hits.size(), 2u);
    const engine::SeqStepHit& a = s.steps.hits[0];
    EXPECT_EQ(a.velocity, 64);
    EXPECT_EQ(a.ratchets, 4);
    EXPECT_EQ(a.channel, 2);
    EXPECT_FLOAT_EQ(a.gain, 1.0f);
    EXPECT_FLOAT_EQ(a.rate, 2.0f);
    // The plain cell belongs to no choke group, written as 0. The shaped one gets a key made from
    // slot 4, channel 2 and rate 2.
    EXPECT_EQ(a.chokeGroup, 0);
    const engine::SeqStepHit& b = s.steps.hits[1];
    EXPECT_EQ(b.velocity, 127);
    EXPECT_FLOAT_EQ(b.gain, morvellan::velocityGain(63.5) * 0.6f);
    EXPECT_EQ(std::uint32_t(b.chokeGroup), seqpub::variationKey(4, 2, 2.0));
    EXPECT_NE(b.chokeGroup, 0);

    // Not the followed clip: no cells.
    host.activeFollowed = false;
    EXPECT_TRUE(run(host).steps.hits.empty());
}

// Notes of a one-shot clip become step hits, both for the followed pattern and for the song. Three
// notes go in and two hits come out, because the slide note is left out.
TEST(SequencerPublish, OneShotClipNotes)
{
    FakeHost host;
    host.sampleSlots[QStringLiteral("/s/one.wav")] = 3;
    ClipData* clip = host.add(1, 2.0, 16);
    clip->sampleOneShot = true;
    clip->samplePath = QStringLiteral("/s//one.wav"); // found through the cleaned path
    clip->samplePitchCents = 100;
    clip->sampleLevel = 0.5f;
    // Position 2.5 splits into step 2 and an offset of 0.5. Pitch 72 is 1200 cents above 60, and
    // with the clip's 100 that makes 1300, a rate of about 2.12.
    Note half = note(72, 2.5, 2, 0, 100);
    Note full = note(60, 15, 4);
    full.fullSample = true;
    Note slid = note(60, 4, 1);
    slid.slide = true;
    clip->midiNotes = {half, full, slid};
    host.followed = clip;
    const Snapshot s = run(host);
    ASSERT_EQ(s.steps.hits.size(), 2u);
    const engine::SeqStepHit& a = s.steps.hits[0];
    EXPECT_EQ(a.step, 2);
    EXPECT_FLOAT_EQ(a.offset, 0.5f);
    EXPECT_EQ(a.velocity, 127);
    EXPECT_FLOAT_EQ(a.gain, morvellan::velocityGain(100) * 0.5f);
    EXPECT_FLOAT_EQ(a.rate, float(std::pow(2.0, 1300.0 / 1200.0)));
    EXPECT_NEAR(a.length, 2 * kSps, 1e-9);
    // Length 0 stands for playing the sample to its end, so the note's own 4 steps aren't used.
    EXPECT_EQ(s.steps.hits[1].length, 0.0);
    ASSERT_EQ(s.songSteps.hits.size(), 2u);
    EXPECT_NEAR(s.songSteps.hits[0].start, 2.0 + 2.5 * kSps, 1e-9);
    // The clip names no mixer channel, so its track, 1, is used.
    EXPECT_EQ(s.songSteps.hits[0].channel, 1);
    EXPECT_EQ(s.songSteps.hits[1].length, 0.0); // the whole sample
    EXPECT_TRUE(s.notes.songNotes.empty()); // a one-shot clip is no song-sampler clip
}

// An instrument shared by clips on several channels gets a list of when it belongs to which one.
// Its clips from 0 to 2 s and 2 to 4 s are both on channel 1 and merge into one span; channel 3
// follows from 4 to 6 s.
TEST(SequencerPublish, ChannelSpansOfSharedInstruments)
{
    FakeHost host;
    host.mixer = true;
    host.live = {900001, 900002};
    host.add(1, 0.0, 16, 900001);
    host.add(1, 2.0, 16, 900001);
    host.add(3, 4.0, 16, 900001);
    host.add(2, 0.0, 16, 900002); // one channel only: no spans
    host.add(0, 0.0, 16, 800000); // the pad sampler never appears
    const Snapshot s = run(host);
    ASSERT_EQ(s.spans.size(), 1u);
    const std::vector<seqpub::ChannelSpan> expected = {{0.0, 4.0, 1}, {4.0, 6.0, 3}};
    EXPECT_EQ(s.spans.at(900001), expected);
    EXPECT_FALSE(s.firstChannel.count(800000));
    EXPECT_FALSE(s.channelSets.count(800000));

    host.placed = {900001}; // an insert: the mixer places it
    EXPECT_TRUE(run(host).spans.empty());
}

// The instrument is hosted by track 5 but played by a clip on channel 2, so track 5 has to be told
// that 2 feeds it. Both publications share one State: that is how the second knows that track 5
// was fed before.
TEST(SequencerPublish, FeedsOfHostingTracksAndTheirClearing)
{
    FakeHost host;
    host.mixer = true;
    host.live = {900001};
    host.hostTracks[900001] = 5;
    ClipData* clip = host.add(2, 0.0, 16, 900001);
    seqpub::State state;
    Snapshot s;
    ASSERT_TRUE(seqpub::publish(host, state, &s));
    ASSERT_EQ(host.feedCalls.size(), 1u);
    EXPECT_EQ(host.feedCalls[0].first, 5);
    EXPECT_EQ(host.feedCalls[0].second, std::vector<int>{2});

    host.feedCalls.clear();
    clip->pluginId = 0;
    ASSERT_TRUE(seqpub::publish(host, state, &s));
    // The clip no longer has an instrument, so nothing in the project leads to track 5 any more.
    // It still gets one call, with an empty list, or it would keep the old feed. After that the
    // state forgets it, and later publications needn't clear it again.
    ASSERT_EQ(host.feedCalls.size(), 1u);
    EXPECT_EQ(host.feedCalls[0].first, 5);
    EXPECT_TRUE(host.feedCalls[0].second.empty());
    EXPECT_TRUE(state.feedHosts.isEmpty());
}

// The first clip has no instrument and its note names none, so there is nothing to route, and no
// entry for id 0 may appear. The second clip plays through a twin, and the routing is stored under
// the twin's id instead of that of 900002.
TEST(SequencerPublish, RoutingOfTwinsAndInheritedNotes)
{
    FakeHost host;
    host.mixer = true;
    host.live = {900001, 900002};
    host.instrumentTracks[900002] = 7;
    ClipData* inherits = host.add(1, 0.0, 16);
    inherits->midiNotes = {note(60, 0, 1)};
    ClipData* twin = host.add(2, 0.0, 16, 900002);
    host.twins[{twin->id, 900002}] = 900050;
    const Snapshot s = run(host);
    EXPECT_FALSE(s.firstChannel.count(0));
    ASSERT_TRUE(s.firstChannel.count(900050));
    EXPECT_EQ(s.firstChannel.at(900050), 7); // the twin follows the strip of the instrument it stands in for
    EXPECT_FALSE(s.firstChannel.count(900002));
}

// A muted folder takes its descendants along at any depth: 1 is muted, 2 lies in 1, and 3 lies in
// 2. Parent 9 of track 4 is no strip among the six, and track 5 has no parent, so neither is
// affected.
TEST(SequencerPublish, FolderMutedTracks)
{
    FakeHost host;
    host.mixer = true;
    host.strips = 6;
    host.stripsMuted = {1};
    host.parents = {{2, 1}, {3, 2}, {4, 9}, {5, -1}};
    run(host);
    // A bitset prints its highest bit first, so the last six characters are tracks 5 down to 0,
    // and 001110 means tracks 3, 2 and 1.
    EXPECT_EQ(host.folderSet.to_string().substr(128 - 6), "001110");
}

// Zero already means that a hit has no choke group, so a key must not take that value. Rates that
// differ by rounding alone have to share a key, or equal variations would stop choking each other;
// another channel must give another key.
TEST(SequencerPublish, VariationKeyIsNeverZero)
{
    EXPECT_NE(seqpub::variationKey(0, -2, 0.0), 0u);
    EXPECT_EQ(seqpub::variationKey(3, 4, 1.0), seqpub::variationKey(3, 4, 1.0000001));
    EXPECT_NE(seqpub::variationKey(3, 4, 1.0), seqpub::variationKey(3, 5, 1.0));
}

// A sampler id is 4000001 + channel + 256 * slot, so channel and slot can't run into each other
// while the channel stays below 256. The checks take the id of channel 127 and slot 127, and the
// number just below the range.
TEST(SequencerPublish, IdRanges)
{
    EXPECT_EQ(seqpub::songSamplerId(4, 2), 4000001 + 4 + 512);
    EXPECT_TRUE(seqpub::isSongSamplerId(seqpub::songSamplerId(127, 127)));
    EXPECT_FALSE(seqpub::isSongSamplerId(4000000));
    EXPECT_TRUE(seqpub::isPlaceholderId(1900000000));
    EXPECT_FALSE(seqpub::isPlaceholderId(999999));
}

} // namespace

// Bars under the metre map.
#include "ui/mainwindow/transport/BarPosition.h"

namespace {

// Expected values are whole bars plus the fraction of the current one. At 120 BPM 7 s are 14
// beats, or 3.5 bars of four. A 6/8 bar lasts 6 * 4 / 8 = 3 beats. In the last case 5.5 s are 11
// beats: two 4/4 bars up to beat 8, then one bar of three.
TEST(BarPosition, SecondsToBarPositions)
{
    struct Case {
        const char* what;
        double bpm;
        std::vector<MeterChange> changes;
        int num, den;
        double seconds, expected;
    };
    const Case cases[] = {
        {"7 s at 120 in 4/4", 120, {}, 4, 4, 7.0, 3.5},
        {"6/8 bars last 3 beats", 120, {}, 6, 8, 3.0, 2.0},
        {"7/16 bars last 1.75 beats", 120, {}, 7, 16, 1.75, 2.0},
        {"before the song start", 120, {}, 4, 4, -1.0, -0.5},
        {"after a change to 3/4 at beat 8", 120, {{8, 3, 4}}, 4, 4, 5.5, 3.0},
    };
    for (const Case& c : cases) {
        const MeterMap metre = buildMeterMap(c.num, c.den, c.changes);
        EXPECT_NEAR(barPositionAtSeconds(TempoMap(c.bpm), metre, c.seconds), c.expected, 1e-9) << c.what;
    }
    // With a null pointer instead of the maps the result equals that of 120 BPM in 4/4.
    EXPECT_NEAR(barPositionAtSeconds(nullptr, 7.0), 3.5, 1e-9);
}

// The metre changes at beat 10, in the middle of the third 4/4 bar. Bars 0 and 1 are whole, bar 2
// keeps just beats 8 to 10, and bar 3 opens the new 3/4 segment.
TEST(BarPosition, BarLookupsAcrossMetreChanges)
{
    const MeterMap metre{std::vector<MeterSegment>{{0.0, 4, 4, 0, 0}, {10.0, 3, 4, 3, 0}}};
    const BarInfo cut = metre.barBounds(2);
    EXPECT_DOUBLE_EQ(cut.startBeats, 8.0);
    EXPECT_DOUBLE_EQ(cut.lengthBeats, 2.0); // cut at the change
    const BarInfo bar3 = metre.barBounds(3);
    EXPECT_DOUBLE_EQ(bar3.startBeats, 10.0);
    EXPECT_EQ(bar3.numerator, 3);
    // Counted on in 4/4, bar 3 would start at beat 12. The change at 10 comes first, so the lookup
    // has to move on to the next segment even though it was told to begin at segment 0.
    EXPECT_DOUBLE_EQ(metre.barFrom(0, 3).startBeats, 10.0); // starts at the change: the next segment's first bar
    EXPECT_EQ(metre.barFrom(0, 3).number, 3);
    EXPECT_DOUBLE_EQ(metre.barBounds(0).startBeats, 0.0);
    // Bars before the song start continue the first metre backwards, so bar -1 begins four beats
    // before 0.
    EXPECT_DOUBLE_EQ(metre.barBounds(-1).startBeats, -4.0);

    // Two segments at the same start: a zero-length bar never divides by zero.
    const MeterMap stacked{std::vector<MeterSegment>{{0.0, 4, 4, 0, 0}, {0.0, 3, 4, 0, 0}}};
    const double p = barPositionAtSeconds(TempoMap(120.0), stacked, 0.0);
    EXPECT_TRUE(std::isfinite(p));
}

} // namespace

// The whole publication of a fixture project against checked-in JSON.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Rounds seconds to nine decimals, so that tiny floating-point differences between builds don't
// change the comparison with the stored file.
double r9(double v) { return std::round(v * 1e9) / 1e9; }

// Each note becomes a plain array, so the order of the fields and of the notes is part of the
// stored result. Changing either means writing the file anew. The cast to qint64 settles which
// QJsonValue constructor takes the count.
QJsonArray notesJson(const std::vector<engine::SeqNote>& notes)
{
    QJsonArray a;
    for (const engine::SeqNote& n : notes)
        a.append(QJsonArray{r9(n.start), r9(n.end), n.target, n.pitch, n.velocity, r9(n.sampleOffset), n.firstPoint,
                            qint64(n.pointCount)});
    return a;
}

// Points hold single-precision floats, which carry about seven significant digits, so they are
// rounded to six decimals and not to nine.
QJsonArray pointsJson(const std::vector<engine::SeqExprPoint>& points)
{
    QJsonArray a;
    for (const engine::SeqExprPoint& p : points)
        a.append(QJsonArray{std::round(double(p.time) * 1e6) / 1e6, std::round(double(p.value) * 1e6) / 1e6, p.kind});
    return a;
}

QJsonArray rowsJson(const std::vector<engine::SeqCtrlRow>& rows)
{
    QJsonArray a;
    for (const engine::SeqCtrlRow& r : rows)
        a.append(QJsonArray{r9(r.time), r.target, r.controller, r.value});
    return a;
}

// Turns the snapshot into one object with a key per table, so a mismatch can be reported by table.
// The region chains aren't part of it; they have a test of their own.
QJsonObject snapshotJson(const Snapshot& s)
{
    QJsonObject o;
    o["songNotes"] = notesJson(s.notes.songNotes);
    o["patternNotes"] = notesJson(s.notes.patternNotes);
    o["patternLength"] = r9(s.notes.patternLength);
    o["songPoints"] = pointsJson(s.notes.songPoints);
    o["patternPoints"] = pointsJson(s.notes.patternPoints);
    o["songControllers"] = rowsJson(s.controllers.songRows);
    o["patternControllers"] = rowsJson(s.controllers.patternRows);
    QJsonArray steps;
    // The choke group goes through uint32 first, so a key with its top bit set is written as a
    // positive number.
    for (const engine::SeqStepHit& h : s.steps.hits)
        steps.append(QJsonArray{h.step, h.slot, h.velocity, h.ratchets, r9(h.probability), h.channel,
                                std::round(double(h.gain) * 1e6) / 1e6, r9(h.offset),
                                std::round(double(h.rate) * 1e6) / 1e6, r9(h.length), qint64(std::uint32_t(h.chokeGroup))});
    o["steps"] = QJsonObject{{"hits", steps}, {"stepCount", s.steps.stepCount}, {"stepLength", r9(s.steps.stepLength)}};
    QJsonArray song;
    for (const engine::SeqSongStep& h : s.songSteps.hits)
        song.append(QJsonArray{r9(h.start), h.slot, h.velocity, h.ratchets, r9(h.probability), h.channel,
                               std::round(double(h.gain) * 1e6) / 1e6, std::round(double(h.rate) * 1e6) / 1e6,
                               r9(h.length), qint64(std::uint32_t(h.chokeGroup)), r9(h.span)});
    // The key longestStep holds defaultSpan. It is part of the stored file, so renaming it here
    // alone makes the comparison fail.
    o["songSteps"] = QJsonObject{{"hits", song}, {"longestStep", r9(s.songSteps.defaultSpan)}};
    // Serves both the channel sets and the feeds, which map an id or a track to a list of
    // channels. JSON object keys are strings, hence the conversion of the number.
    const auto channelLists = [](const auto& lists) {
        QJsonObject out;
        for (const auto& [key, list] : lists) {
            QJsonArray a;
            for (int c : list)
                a.append(c);
            out[QString::number(key)] = a;
        }
        return out;
    };
    QJsonObject first;
    for (const auto& [id, c] : s.firstChannel)
        first[QString::number(id)] = c;
    o["firstChannel"] = first;
    o["channelSets"] = channelLists(s.channelSets);
    QJsonObject spans;
    for (const auto& [id, list] : s.spans) {
        QJsonArray a;
        for (const seqpub::ChannelSpan& sp : list)
            a.append(QJsonArray{r9(sp.start), r9(sp.end), sp.channel});
        spans[QString::number(id)] = a;
    }
    o["spans"] = spans;
    o["feeds"] = channelLists(s.feeds);
    QJsonArray sample;
    for (int c : s.sampleChannels)
        sample.append(c);
    o["sampleChannels"] = sample;
    o["followedChannel"] = s.followedChannel;
    return o;
}

// The fixture project: a looping pattern clip with an offset, a volume lane, slides a fifth
// apart, a key-switched instrument, a step lane shaped by its level and a sample clip.
void fixtureProject(FakeHost& host)
{
    host.mixer = true;
    host.live = {900001, 900002, 900003};
    host.bends[900002] = 12;
    host.maps[900003] = keySwitchMap(30);
    host.hostTracks = {{900001, 6}};
    host.sampleSlots[QStringLiteral("/s/clap.wav")] = 1;
    host.sampleSlots[QStringLiteral("/s/loop.wav")] = 2;

    // The note at step 2 sounds at steps 6 and 14, or 0.75 and 1.75 s. The volume event at step 4
    // falls exactly on the visible start and again 8 steps later.
    ClipData* looping = host.add(0, 0.0, 16, 900001);
    looping->patternId = QStringLiteral("looping");
    looping->patternOffsetSteps = 4;
    host.libraryInfo[looping->patternId] = {true, 8, false};
    looping->midiNotes = {note(60, 2, 1)};
    looping->midiEvents = {{7, 4, 96, 0}};

    // The seven semitones fit the bend range of 12 set above, so the stored result holds one long
    // note and a ramp.
    ClipData* slides = host.add(1, 2.0, 16, 900002);
    slides->midiNotes = {note(48, 0, 4), note(55, 4, 4)};
    slides->midiNotes[1].slide = true;

    // Starts at 1 s so that the lead of 30 ms isn't limited by the start of the song.
    ClipData* switched = host.add(2, 1.0, 16, 900003);
    switched->midiNotes = {note(72, 0, 2)};

    ClipData* lanes = host.add(3, 0.0, 16);
    morvellan::PatternStepLane lane;
    lane.assetPath = QStringLiteral("/s/clap.wav");
    lane.steps = QList<morvellan::LaneStep>(16);
    lane.steps[4].on = true;
    lane.steps[4].velocity = 0.5f;
    lane.flLevel = 1.0f;
    lanes->stepLanes = {lane};

    ClipData* sample = host.add(4, 2.0, 16);
    sample->samplePath = QStringLiteral("/s/loop.wav");
    sample->midiNotes = {note(60, 0, 8)};

    // Fills the pattern lists as well, so the stored file covers both the song and the followed
    // clip.
    host.followed = looping;
}

// Guards the whole output at once, where the cases above check single rules. An intended change of
// the output needs the stored file written again, and its differences show what changed.
TEST(SequencerPublish, FixtureProjectMatchesGolden)
{
    FakeHost host;
    fixtureProject(host);
    const QJsonObject got = snapshotJson(run(host));
    const QString path = QStringLiteral(SEQ_GOLDEN_DIR "/publish_fixture.json");
    // With the variable set, the current result replaces the stored file before the comparison.
    // The writer is destroyed at the end of this block, which closes and flushes the file before
    // it is opened for reading.
    if (qEnvironmentVariableIsSet("MORVELLAN_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(got).toJson(QJsonDocument::Indented));
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(in.readAll()).object();
    // Compared key by key so that a failure names the table concerned.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();
    // The loop sees just the keys of the stored file. This line catches a table that is new in the
    // result, and also a stored file that couldn't be parsed, which yields an empty object and
    // would pass the loop.
    EXPECT_EQ(got.keys(), expected.keys());
}

} // namespace

// Clips and step lanes following the mixer's routing.
#include "ui/mainwindow/transport/SequencerRouting.h"

namespace {

// Routing a file to channel 4 moves its clips there and sends clips of other files on that channel
// back to -1. Clips a, b and e belong to the file, b through its cleaned path; c and the clip
// without a path are pushed off; f on channel 7 isn't touched.
TEST(SequencerRouting, FileRoutedToAChannelMovesItsClipsAndFreesTheChannel)
{
    // Owns the clips while the list passed to the functions holds bare pointers. These stay valid
    // as the vector grows, because it moves the unique_ptrs and not the clips.
    std::vector<std::unique_ptr<ClipData>> owned;
    QList<ClipData*> clips;
    auto audio = [&](const QString& path, int target) {
        owned.push_back(std::make_unique<ClipData>());
        owned.back()->filePath = path;
        owned.back()->targetMixerChannel = target;
        clips.append(owned.back().get());
        return owned.back().get();
    };
    ClipData* a = audio(QStringLiteral("/a/drums.wav"), 2);
    ClipData* b = audio(QStringLiteral("/a//drums.wav"), -1);
    ClipData* c = audio(QStringLiteral("/a/bass.wav"), 4);
    ClipData* d = audio(QString(), 4);
    ClipData* e = audio(QStringLiteral("/a/drums.wav"), 7);
    ClipData* f = audio(QStringLiteral("/a/keys.wav"), 7);
    const seqrouting::FileRouting r = seqrouting::routeFileToChannel(clips, 4, QStringLiteral("/a/drums.wav"));
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(a->targetMixerChannel, 4);
    EXPECT_EQ(b->targetMixerChannel, 4);
    EXPECT_EQ(c->targetMixerChannel, -1);
    EXPECT_EQ(d->targetMixerChannel, -1);
    EXPECT_EQ(e->targetMixerChannel, 4);
    EXPECT_EQ(f->targetMixerChannel, 7);
    // Lists where the moved clips came from. Clip b had no channel, so its -1 isn't included.
    EXPECT_EQ(r.previousChannels, (QList<int>{2, 7}));
    // Channel 7 still has a clip of another file; channel 2 is left behind.
    EXPECT_EQ(seqrouting::channelsLeftBehind(clips, r.previousChannels), QList<int>{2});
    // Once more changes nothing.
    EXPECT_FALSE(seqrouting::routeFileToChannel(clips, 4, QStringLiteral("/a/drums.wav")).changed);
}

// Step lanes exist in three places: in the clip, in the pattern table and in the library.
// Unrouting must reach all of them, or a lane would get its old channel back from a copy that was
// missed.
TEST(SequencerRouting, ClearingAChannelAndUnroutingStepLanes)
{
    ClipData clip;
    clip.targetMixerChannel = 3;
    morvellan::PatternStepLane lane;
    lane.mixerChannel = 3;
    morvellan::PatternStepLane other;
    other.mixerChannel = 5;
    clip.stepLanes = {lane, other};
    QList<ClipData*> clips{&clip};
    morvellan::PatternTable patterns;
    patterns[QStringLiteral("p")].stepLanes = {lane};
    std::map<QString, morvellan::PatternState> library;
    library[QStringLiteral("p")].stepLanes = {lane, other};

    // -1 already means no channel, so asking to unroute it must be refused and reported as no
    // change. The same holds for a channel that nothing uses.
    EXPECT_FALSE(seqrouting::unrouteStepLanes(clips, patterns, library, -1));
    EXPECT_FALSE(seqrouting::unrouteStepLanes(clips, patterns, library, 9)); // nothing uses it
    EXPECT_FALSE(seqrouting::clearClipRouting(clips, 9));
    EXPECT_EQ(clip.targetMixerChannel, 3);

    EXPECT_TRUE(seqrouting::clearClipRouting(clips, 3));
    EXPECT_EQ(clip.targetMixerChannel, -1);
    EXPECT_TRUE(seqrouting::unrouteStepLanes(clips, patterns, library, 3));
    EXPECT_EQ(clip.stepLanes[0].mixerChannel, -1);
    EXPECT_EQ(clip.stepLanes[1].mixerChannel, 5);
    EXPECT_EQ(patterns[QStringLiteral("p")].stepLanes[0].mixerChannel, -1);
    EXPECT_EQ(library[QStringLiteral("p")].stepLanes[0].mixerChannel, -1);
    EXPECT_EQ(library[QStringLiteral("p")].stepLanes[1].mixerChannel, 5);
    // The return value tells whether something changed, so a repeated call must give false.
    EXPECT_FALSE(seqrouting::unrouteStepLanes(clips, patterns, library, 3));
}

} // namespace

// Notes of clips for the MIDI export.
namespace {

// Channels count from 0, so 9 is the General MIDI percussion channel and has to be skipped. That
// leaves 15 channels for 17 instruments, and the last two start over at 0 and 1.
TEST(SequencerExport, ChannelsSkipNineOnlyWhenReachingIt)
{
    FakeHost host;
    for (int i = 0; i < 17; ++i)
        host.live.insert(900001 + i);
    seqpub::ExportState state;
    ClipData clip;
    clip.kind = QStringLiteral("pattern");
    for (int i = 0; i < 17; ++i)
        clip.midiNotes.append(note(60, i, 1, 900001 + i));
    // The callback supplies the track name for an instrument id; returning the id itself makes the
    // name easy to check.
    seqpub::collectClipNotesForExport(host, clip, state, [](std::int32_t id) { return QString::number(id); });
    std::vector<int> channels;
    for (int i = 0; i < 17; ++i)
        channels.push_back(state.tracks.at(900001 + i).channel);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 1};
    EXPECT_EQ(channels, expected);
    EXPECT_EQ(state.tracks.at(900004).name, QStringLiteral("900004"));
}

// One clip is split into a track per instrument. The muted note is left out, the note that names
// 900002 goes to a track of its own, and the other note and both controller events go to the
// clip's instrument.
TEST(SequencerExport, NotesFiltersControllersAndKeySwitches)
{
    FakeHost host;
    host.live = {900001, 900002};
    host.maps[900002] = keySwitchMap(0);
    ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.pluginId = 900001;
    clip.midiNotes = {note(60, 1, 2), note(62, 3, 1, 900002), note(64, 5, 1)};
    clip.midiNotes[2].mute = true;
    clip.midiEvents = {{7, 2, 99, 0}, {1, 4, 10, 555}};
    seqpub::ExportState state;
    // The clip's place in the song is added to each exported position: the note at step 1 lands on
    // 17, the controller at 2 on 18 and the note at 3 on 19.
    state.clipPositionSteps = 16;
    // The name callback is left empty here, which the collector has to accept.
    seqpub::collectClipNotesForExport(host, clip, state, {});
    ASSERT_EQ(state.tracks.size(), 2u);
    const seqpub::ExportTrack& plain = state.tracks.at(900001);
    ASSERT_EQ(plain.notes.size(), 1u);
    EXPECT_DOUBLE_EQ(plain.notes[0].startStep, 17.0);
    ASSERT_EQ(plain.controllers.size(), 2u); // the unknown plug-in's event falls to the clip's instrument
    EXPECT_DOUBLE_EQ(plain.controllers[0].step, 18.0);
    const seqpub::ExportTrack& switched = state.tracks.at(900002);
    ASSERT_EQ(switched.notes.size(), 2u); // the key switch and the note
    EXPECT_EQ(switched.notes[0].pitch, 12);
    // The key switch comes 1/120 step before its note at 19 and is kept at least 1/240 step long,
    // so it doesn't shrink to nothing in the file.
    EXPECT_NEAR(switched.notes[0].startStep, 19.0 - 1.0 / 120.0, 1e-12);
    EXPECT_GE(switched.notes[0].lengthSteps, 1.0 / 240.0);

    seqpub::ExportState only;
    // The filter leaves the track of this instrument alone. Its controller list is empty because
    // both events belong to 900001.
    only.instrumentFilter = 900002;
    seqpub::collectClipNotesForExport(host, clip, only, {});
    EXPECT_EQ(only.tracks.size(), 1u);
    EXPECT_TRUE(only.tracks.at(900002).controllers.empty());
}

} // namespace

// The engine's side tables that the publication fills.
#include "engine/sequencer/SeqChannelTables.h"

namespace {

// Exceeds each limit of the table once: 70 ids, 130 spans for the first id, and one span per id on
// channel 200.
TEST(SeqChannelTables, SpansAreLimitedAndReplacedOnlyWhenTheyDiffer)
{
    // These tables are shared by the whole process, so each case starts by resetting them to be
    // independent of the ones run before.
    engine::resetSeqChannelTables();
    std::vector<std::int32_t> ids;
    std::vector<int> counts, channels;
    std::vector<double> starts, ends;
    for (int i = 0; i < 70; ++i) {
        ids.push_back(900001 + i);
        const int n = i == 0 ? 130 : 2;
        counts.push_back(n);
        // The spans of the ids follow one another in flat arrays, and the counts tell where one
        // id's share ends. A wrong count would shift the spans of the ids after it.
        for (int k = 0; k < n; ++k) {
            starts.push_back(k);
            ends.push_back(k + 1);
            channels.push_back(k == 1 ? 200 : k % 4); // one span on a channel out of range
        }
    }
    // The counter is read after the reset, and the checks are relative to it, so they don't depend
    // on earlier cases.
    const auto before = engine::pluginChannelSpanChanges();
    engine::setPluginChannelSpans(ids.data(), counts.data(), starts.data(), ends.data(), channels.data(), 70);
    EXPECT_EQ(engine::pluginChannelSpanChanges(), before + 1);
    // Of 130 spans one is dropped for its channel, and the remaining 129 are cut to 128.
    EXPECT_EQ(engine::pluginChannelSpans(900001).size(), 128u);
    EXPECT_EQ(engine::pluginChannelSpans(900002).size(), 1u); // its second span was out of range
    // Id 900064 is the 64th and the last one taken.
    EXPECT_FALSE(engine::pluginChannelSpans(900064).empty());
    EXPECT_TRUE(engine::pluginChannelSpans(900065).empty()); // the 65th id is not taken
    engine::setPluginChannelSpans(ids.data(), counts.data(), starts.data(), ends.data(), channels.data(), 70);
    // Handing over equal data again leaves the counter alone, so whoever watches it sees no change
    // where there is none.
    EXPECT_EQ(engine::pluginChannelSpanChanges(), before + 1);
    engine::setPluginChannelSpans(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(engine::pluginChannelSpans(900001).empty());
}

TEST(SeqChannelTables, RegionChainsAreLimitedAndReplacedOnlyWhenTheyDiffer)
{
    engine::resetSeqChannelTables();
    const std::int32_t instruments[] = {900001, 900002, 900003};
    const int counts[] = {3, 10, 1};
    // Read with the counts 3, 10 and 1: the first instrument gets 700, 0, 700, the second 1 to 10,
    // the third a single 0. Once zeros and repeats are dropped and the limit of eight applied, 700
    // alone, 1 to 8, and nothing remain.
    const std::int32_t effects[] = {700, 0, 700, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    const auto before = engine::patternFxRegionChainChanges();
    engine::setPatternFxRegionChains(instruments, counts, effects, 3);
    EXPECT_EQ(engine::patternFxRegionChainChanges(), before + 1);
    EXPECT_EQ(engine::patternFxRegionChain(900001), std::vector<std::int32_t>{700}) << "no repeats, no zero ids";
    EXPECT_EQ(engine::patternFxRegionChain(900002), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(engine::patternFxRegionChain(900003).empty());
    engine::setPatternFxRegionChains(instruments, counts, effects, 3);
    EXPECT_EQ(engine::patternFxRegionChainChanges(), before + 1);
    engine::setPatternFxRegionChains(nullptr, nullptr, nullptr, 0);
    // Clearing a filled table is a change and counts as one.
    EXPECT_EQ(engine::patternFxRegionChainChanges(), before + 2);
    EXPECT_TRUE(engine::patternFxRegionChain(900001).empty());
}

TEST(SeqChannelTables, FeedsSampleChannelsAndPatternMode)
{
    engine::resetSeqChannelTables();
    // 300 and -1 are no valid channels; they have to be ignored without disturbing 2 and 3.
    const int feeds[] = {2, 3, 300, -1};
    engine::setChannelFeeds(5, feeds, 4);
    EXPECT_TRUE(engine::channelFeeds(5, 2));
    EXPECT_TRUE(engine::channelFeeds(5, 3));
    EXPECT_FALSE(engine::channelFeeds(5, 4));
    engine::setChannelFeeds(200, feeds, 4); // no hosting channel past 127
    EXPECT_FALSE(engine::channelFeeds(200, 2));
    engine::setChannelFeeds(5, nullptr, 0);
    EXPECT_FALSE(engine::channelFeeds(5, 2));

    const int samples[] = {4, 127, 128};
    // The followed channel 130 is out of range and must read back as -1, while the valid channels
    // of the same call are still taken.
    engine::setSampleChannels(130, samples, 3);
    EXPECT_TRUE(engine::sampleChannelUsed(4));
    EXPECT_TRUE(engine::sampleChannelUsed(127));
    EXPECT_FALSE(engine::sampleChannelUsed(128));
    EXPECT_EQ(engine::followedSampleChannel(), -1);
    engine::setSampleChannels(7, samples, 1);
    EXPECT_EQ(engine::followedSampleChannel(), 7);
    // The second call passes just the first entry, so 127 is gone: a new list replaces the old one
    // and isn't added to it.
    EXPECT_FALSE(engine::sampleChannelUsed(127));

    engine::storePatternModeFlag(true);
    EXPECT_TRUE(engine::patternModeFlag());
    EXPECT_FALSE(engine::allowsGlideBends(0));
    EXPECT_TRUE(engine::allowsGlideBends(900001));
    EXPECT_FALSE(engine::allowsGlideBends(5)); // an in-process VST3 id that names no instance
    // The reset clears the pattern mode flag too, which also keeps it from leaking into cases that
    // run later.
    engine::resetSeqChannelTables();
    EXPECT_FALSE(engine::patternModeFlag());
}

} // namespace
