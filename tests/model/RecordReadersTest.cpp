/*
 * Pins the rules by which single records of a project are read from JSON and written back, from
 * scalar fields up to tracks, clips, automation, plug-ins, racks and markers. Tests mostly feed a
 * small JSON text to a reader, compare the resulting fields, then inspect the written object for
 * keys that must appear or stay away. Three outcomes recur for odd input: a fallback, a clamp to
 * the nearest limit, or a dropped entry. Which one applies differs from field to field, so the
 * expected values here are the reference when a reader is changed.
 */
#include "ProjectFileTestUtil.h"

#include "model/JsonFields.h"
#include "model/MarkerPalette.h"
#include "model/edits/ClipLevels.h"
#include "model/edits/MidiFxChain.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

using namespace morvellan;
using projtest::obj;
using projtest::sorted;

// ---- field readers -------------------------------------------------------

TEST(JsonFieldReaders, ScalarRules)
{
    const QJsonObject o = obj(R"({"one": 1, "t": true, "half": 2.5, "three": 3.0, "big": 3000000000,
        "neg": -3.9, "pos": 3.9, "str": "1.5", "nul": null, "huge": 1e300, "nhuge": -1e300,
        "min": -2147483648, "max": 2147483647})");
    // The number 1 is not accepted as true; a value that is no boolean gives the fallback.
    EXPECT_EQ(jsonBool(o, "one", false), false);
    EXPECT_EQ(jsonBool(o, "t", false), true);
    EXPECT_EQ(jsonBool(o, "nul", true), true);
    // jsonInt takes whole numbers within 32 bits and gives the fallback for the rest: 2.5 and
    // 3000000000 both give 7, while 3.0 counts as 3. It never rounds or clamps.
    EXPECT_EQ(jsonInt(o, "half", 7), 7);
    EXPECT_EQ(jsonInt(o, "three", 7), 3);
    EXPECT_EQ(jsonInt(o, "big", 7), 7);
    EXPECT_EQ(jsonInt(o, "nul", 7), 7);
    EXPECT_EQ(jsonInt(o, "missing", 7), 7);
    EXPECT_EQ(jsonInt(o, "huge", 7), 7);
    // Both ends of the 32-bit range still belong to it.
    EXPECT_EQ(jsonInt(o, "min", 7), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(jsonInt(o, "max", 7), std::numeric_limits<int32_t>::max());
    // jsonInt64 is more lenient: it cuts the fraction towards zero, so -3.9 becomes -3, and it
    // stops at the ends of the 64-bit range for 1e300 and -1e300. Only values that are no numbers
    // give the fallback.
    EXPECT_EQ(jsonInt64(o, "neg", 9), -3);
    EXPECT_EQ(jsonInt64(o, "pos", 9), 3);
    EXPECT_EQ(jsonInt64(o, "str", 9), 9);
    EXPECT_EQ(jsonInt64(o, "big", 9), 3000000000LL);
    EXPECT_EQ(jsonInt64(o, "huge", 9), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(jsonInt64(o, "nhuge", 9), std::numeric_limits<int64_t>::min());
    // A string is not parsed as a number, even when it holds one.
    EXPECT_EQ(jsonDouble(o, "str", 0.25), 0.25);
    EXPECT_EQ(jsonDouble(o, "nul", 0.25), 0.25);
    EXPECT_EQ(jsonDouble(o, "half", 0.25), 2.5);
}

TEST(JsonFieldReaders, NoteLanes)
{
    // Whole numbers from 0 to 127 pass and a repeat is dropped, so 60, 61 and 64 remain of the ten
    // entries. Fractions are refused, not rounded.
    const QJsonArray a = obj(R"({"a": [60, 61, 60, 128, -1, 62.5, "63", 64, null, 1e300]})").value("a").toArray();
    EXPECT_EQ(noteLanesFromJson(a), (QList<int32_t>{60, 61, 64}));
    // Writing keeps the order of the list and does not sort it.
    EXPECT_EQ(noteLanesToJson({3, 1}), (QJsonArray{3, 1}));
}

// ---- tracks --------------------------------------------------------------

TEST(TrackJson, DefaultTrackWritesItsFixedKeys)
{
    const QJsonObject o = TrackState().toJson();
    // These keys are written even at their default values; other track fields get a key when they
    // differ from the default.
    EXPECT_EQ(sorted(o.keys()), sorted({"trackId", "trackName", "trackColorHex", "isMuted", "isSoloed", "isArmed",
                                        "volumeLevel", "panLevel", "trackKind", "parentTrack", "collapsed", "sortKey",
                                        "clips"}));
    EXPECT_TRUE(o.value("clips").toArray().isEmpty());
    EXPECT_EQ(TrackState::fromJson(o), TrackState());
}

TEST(TrackJson, ReadingRules)
{
    TrackState t;
    // A width this close to 1 counts as 1 and is left out, so reading back gives exactly 1.0 and
    // the tiny difference is gone.
    t.widthLevel = 1.0000005;
    EXPECT_FALSE(t.toJson().contains("widthLevel"));
    EXPECT_EQ(TrackState::fromJson(t.toJson()).widthLevel, 1.0);

    t = TrackState();
    // The default is true, so false is the value that needs a key.
    t.mainOutput = false;
    EXPECT_EQ(t.toJson().value("mainOutput"), QJsonValue(false));
    EXPECT_TRUE(TrackState::fromJson(obj("{}")).mainOutput);

    // Lists treat bad entries in two ways. A send without a valid "dest" is dropped, which leaves
    // one of four. Members and segments keep their places: 2.5 and "x" become -1, and the number 4
    // becomes a default segment.
    t = TrackState::fromJson(obj(R"({"sends": [{"dest": 3}, {"level": 0.5}, 7, {"dest": -2}],
        "vcaMembers": [2, 2.5, "x"], "compSegments": [{"start": 1.5}, 4], "trackId": 2.5})"));
    ASSERT_EQ(t.sends.size(), 1);
    EXPECT_EQ(t.sends[0], (SendState{3, 1.0, false}));
    EXPECT_EQ(t.vcaMembers, (QList<int32_t>{2, -1, -1}));
    ASSERT_EQ(t.compSegments.size(), 2);
    EXPECT_EQ(t.compSegments[0], (CompSegmentState{1.5, 0.0, -1}));
    EXPECT_EQ(t.compSegments[1], CompSegmentState());
    // A fractional track id is not cut to 2 but falls back to 0.
    EXPECT_EQ(t.trackId, 0);
}

// ---- clips ---------------------------------------------------------------

TEST(ClipJson, EmptyObjectReadsTheDefaults)
{
    // Literal values stand beside the comparison with ClipState(), so a changed default shows up
    // even though both sides of that comparison would move together.
    const ClipState c = ClipState::fromJson(obj("{}"));
    EXPECT_EQ(c, ClipState());
    EXPECT_EQ(c.kind, QStringLiteral("audio"));
    EXPECT_EQ(c.timeStretchRatio, 1.0);
    EXPECT_EQ(c.fadeInCurve, 1);
    EXPECT_EQ(c.fadeOutCurve, 1);
    EXPECT_EQ(c.targetMixerChannel, -1);
    EXPECT_EQ(c.freezeOfTrack, -1);
    EXPECT_EQ(c.channels, 1);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_TRUE(c.patternLoops);
    EXPECT_EQ(c.sampleLevel, 1.0f);
    const QJsonObject o = c.toJson();
    // The pattern block and a freezeOfTrack of -1 are left out, and reading the result still gives
    // the same clip.
    EXPECT_FALSE(o.contains("patternId"));
    EXPECT_FALSE(o.contains("freezeOfTrack"));
    EXPECT_EQ(ClipState::fromJson(o), c);
}

TEST(ClipJson, ScalarRules)
{
    ClipState c = ClipState::fromJson(obj(R"({"kind": 5, "fadeInBend": 3, "fadeOutBend": -7, "trackIndex": 2.5,
        "isMuted": 1, "sourceSampleOffsetEnd": 1e300, "sourceSampleOffsetStart": -7.9, "sampleLevel": 1e300})"));
    // A kind of the wrong type gives an empty string, not the default "audio", which stands for a
    // missing key only. The empty kind is also written back as it is.
    EXPECT_EQ(c.kind, QString());
    // Bends are clamped to the range from -1 to 1, while a fractional track index falls back to 0.
    EXPECT_EQ(c.fadeInBend, 1.0);
    EXPECT_EQ(c.fadeOutBend, -1.0);
    EXPECT_EQ(c.trackIndex, 0);
    EXPECT_FALSE(c.isMuted);
    // The offsets follow the 64-bit rule: 1e300 stops at the largest integer and -7.9 loses its
    // fraction. The level stops at the largest float and does not become infinite.
    EXPECT_EQ(c.sourceSampleOffsetEnd, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(c.sourceSampleOffsetStart, -7);
    EXPECT_EQ(c.sampleLevel, std::numeric_limits<float>::max());
    EXPECT_EQ(c.toJson().value("kind"), QJsonValue(QString()));
    EXPECT_FALSE(c.toJson().contains("patternId"));

    c = ClipState();
    // This is 2^53 + 1, which has no exact double; read as a double it gives 2^53.
    c.sourceSampleOffsetEnd = 9007199254740993LL;
    EXPECT_EQ(c.toJson().value("sourceSampleOffsetEnd").toDouble(), 9007199254740992.0);
}

TEST(ClipJson, WarpMarkers)
{
    struct Case {
        const char* json;
        QList<WarpMarker> markers;
        bool on;
    };
    // Markers are sorted by their first value, then each must lie clearly beyond the last kept one
    // in both values. After {1.0, 4.0}, the entry at 1.0005 is too near in the first value and
    // 4.002 too near in the second. In the third case 8.002 is measured against the kept 4.0, not
    // the dropped 8.0, so it stays. In the fourth "x" reads as 0, a third number is ignored, and
    // {2, 1} falls out behind {1, 3}.
    const Case cases[] = {
        {R"({"warp": {"on": true}})", {}, true},
        {R"({"warp": {"markers": [[1.0, 4.0], [1.0005, 8.0], [2.0, 4.002], [3]]}})", {{1.0, 4.0}}, false},
        {R"({"warp": {"markers": [[1.0, 4.0], [1.0005, 8.0], [2.0, 8.002]]}})", {{1.0, 4.0}, {2.0, 8.002}}, false},
        {R"({"warp": {"markers": [[2, 1], ["x", 0], [1, 3, 9]]}})", {{0, 0}, {1, 3}}, false},
        {R"({"warp": 4})", {}, false},
    };
    for (const Case& tc : cases) {
        const ClipState c = ClipState::fromJson(obj(tc.json));
        EXPECT_EQ(c.warp.markers, tc.markers) << tc.json;
        EXPECT_EQ(c.warp.on, tc.on) << tc.json;
    }
    ClipState c = ClipState::fromJson(obj(R"({"warp": {"on": true}})"));
    // Switched on without markers is not active, yet the switch is still written so that it
    // survives a save.
    EXPECT_FALSE(c.warp.isActive());
    EXPECT_EQ(c.toJson().value("warp").toObject(), obj(R"({"on": true, "markers": []})"));
    c.warp.on = false;
    // The block is written when the switch is on or markers exist; it disappears once both are
    // gone.
    c.warp.markers = {{0, 0}};
    EXPECT_TRUE(c.toJson().contains("warp"));
    c.warp.markers.clear();
    EXPECT_FALSE(c.toJson().contains("warp"));

    ClipWarp w;
    w.markers = {{0, 0}, {0.0005, 1}, {1, 2}};
    // The result tells whether anything was changed, so a second call on the cleaned list returns
    // false.
    EXPECT_TRUE(w.normalize());
    EXPECT_EQ(w.markers, (QList<WarpMarker>{{0, 0}, {1, 2}}));
    EXPECT_FALSE(w.normalize());
    // {2, 3} falls behind the 4 before it, and a marker holding NaN is dropped as well.
    w.markers = {{0, 0}, {1, 4}, {2, 3}, {std::nan(""), 1}};
    EXPECT_TRUE(w.normalize());
    EXPECT_EQ(w.markers, (QList<WarpMarker>{{0, 0}, {1, 4}}));
}

TEST(ClipJson, NoteLanesAndThePatternBlock)
{
    ClipState c = ClipState::fromJson(obj(R"({"mutedNoteLanes": [60, 60, 128, -1, "61", 62.5, 61]})"));
    EXPECT_EQ(c.mutedNoteLanes, (QList<int32_t>{60, 61}));

    c = ClipState();
    // A clip of kind "pattern" writes its block even when the values are defaults. The keys in the
    // second list stay away until they carry something else.
    c.kind = QStringLiteral("pattern");
    QJsonObject o = c.toJson();
    for (const char* key : {"patternId", "samplePath", "patternSteps", "patternBeats", "patternLengthLocked",
                            "midiNotes", "stepLanes"})
        EXPECT_TRUE(o.contains(key)) << key;
    for (const char* key : {"pluginId", "patternLoops", "midiEvents", "sampleLevel", "patternGrownFromSteps"})
        EXPECT_FALSE(o.contains(key)) << key;

    // The kind is compared with its case, so "Pattern" does not bring the block. A patternId that
    // is set does, whatever the kind.
    c.kind = QStringLiteral("Pattern");
    EXPECT_FALSE(c.toJson().contains("patternId"));
    c.patternId = QStringLiteral("p1");
    c.patternLoops = false;
    o = c.toJson();
    EXPECT_EQ(o.value("patternId").toString(), QStringLiteral("p1"));
    EXPECT_EQ(o.value("patternLoops"), QJsonValue(false));

    // Fields that only stand with their owner come back as defaults.
    c = ClipState();
    c.waitsFor = QStringLiteral("Piano");
    c.bounceHash = QStringLiteral("h");
    c.patternSteps = 8;
    EXPECT_EQ(ClipState::fromJson(c.toJson()), ClipState());
}

TEST(ClipJson, LevelRanges)
{
    // Five entries go in and three come out: [0, 1] has no gain and [3, 4, 0] a gain of zero, so
    // neither has an effect to keep. The text "x" in place of a ramp gives the default 0.005.
    ClipState c = ClipState::fromJson(obj(R"({"levels": [[2, 1, 30], [0, 1], [3, 4, 0], [1.5, 3, -200, 1, 1],
        [5, 6, -3, "x"]]})"));
    ASSERT_EQ(c.levels.size(), 3);
    // Reversed range ordered, gain clamped, ramps kept.
    EXPECT_EQ(c.levels[0].start, 1.0);
    EXPECT_EQ(c.levels[0].end, 2.0);
    EXPECT_EQ(c.levels[0].gain, 24.0);
    EXPECT_EQ(c.levels[0].fadeIn, 0.005);
    // Overlap cut to start at the previous end, ramps scaled into the 1 s range.
    EXPECT_EQ(c.levels[1].start, 2.0);
    EXPECT_EQ(c.levels[1].gain, -100.0);
    // The ramps of 1 and 1 were asked for, but the range shrank from 1.5 s to 1 s when its start
    // moved from 1.5 to 2. Their sum is therefore brought down to 1.
    EXPECT_DOUBLE_EQ(c.levels[1].fadeIn + c.levels[1].fadeOut, 1.0);
    EXPECT_EQ(c.levels[2].fadeIn, 0.005);
    // All five values are written, also when the ramps were absent in the input.
    EXPECT_EQ(c.toJson().value("levels").toArray().at(0).toArray().size(), 5);

    // The first range ends at 5. The second lies wholly inside it and vanishes; the third would
    // start at 3 and is cut to 5, although the range just before it ended at 2. The ramp of 0.001
    // is raised to the minimum 0.002.
    QList<cliplevel::Level> l{{0, 5, 3, 0.001, 0.001}, {1, 2, 2, 0.005, 0.005}, {3, 6, 1, 0.005, 0.005}};
    cliplevel::normaliseLevels(l);
    // The running maximum of all earlier ends counts, not only the previous one.
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1].start, 5.0);
    EXPECT_EQ(l[0].fadeIn, 0.002);
}

// ---- asset bin -----------------------------------------------------------

TEST(AssetJson, EntriesAndAudioEdits)
{
    AssetState a = AssetState::fromJson(obj(R"({"path": "a.wav"})"));
    EXPECT_EQ(a.timeStretchRatio, 1.0);
    // Presence is a state of its own here: an asset without the block and one with an empty block
    // are written differently.
    EXPECT_FALSE(a.audioEdit.present);
    EXPECT_EQ(a.toJson(), obj(R"({"path": "a.wav"})"));

    a = AssetState::fromJson(obj(R"({"path": "a.wav", "audioEdit": {}})"));
    EXPECT_TRUE(a.audioEdit.present);
    // An edit block defaults to curve 0, whereas a clip defaults to curve 1.
    EXPECT_EQ(a.audioEdit.fadeInCurve, 0);
    EXPECT_EQ(a.toJson(), obj(R"({"path": "a.wav", "audioEdit": {}})"));

    // The key alone marks the edit as present, even when its value is no object.
    a = AssetState::fromJson(obj(R"({"audioEdit": 3})"));
    EXPECT_TRUE(a.audioEdit.present);
    a = AssetState::fromJson(obj(R"({"audioEdit": {"fadeInBend": 2.5, "timeStretchRatio": "2"}})"));
    EXPECT_EQ(a.audioEdit.fadeInBend, 1.0);
    // The string "2" is not taken as a ratio, so the neutral 1.0 stays.
    EXPECT_EQ(a.audioEdit.timeStretchRatio, 1.0);
}

TEST(AssetJson, PitchEdits)
{
    struct Case {
        const char* json;
        QList<pitchedit::Edit> edits;
    };
    // Reversed bounds are swapped, and entries that are too short or change nothing are dropped.
    // The third number is limited to 12, and 20 becomes 12; the fourth stops at 1. An overlap
    // moves the later start, here from 1 to 2. An entry whose third number is 0 stays when the
    // values after it have an effect, and text in place of a start reads as 0.
    const Case cases[] = {
        {R"([[3, 1, 2]])", {{1, 3, 2, 0, 0}}},
        {R"([[0, 1], [0, 1, 0]])", {}},
        {R"([[0, 1, 20], [2, 3, 1, 5]])", {{0, 1, 12, 0, 0}, {2, 3, 1, 1, 0}}},
        {R"([[0, 2, 1], [1, 3, -1]])", {{0, 2, 1, 0, 0}, {2, 3, -1, 0, 0}}},
        {R"([[0, 1, 0, 0.5, -30]])", {{0, 1, 0, 0.5, -12}}},
        {R"([["a", 1, 2]])", {{0, 1, 2, 0, 0}}},
    };
    for (const Case& tc : cases) {
        const QJsonObject o{{"pitchEdits", QJsonDocument::fromJson(tc.json).array()}};
        EXPECT_EQ(readPitchEdits(o), tc.edits) << tc.json;
    }
    // The last two values are written as a pair: both are left out when they are zero, and 0.5
    // with 0 writes both.
    EXPECT_EQ(writePitchEdits({{1, 3, 2, 0, 0}, {4, 5, 1, 0.5, 0}}),
              QJsonDocument::fromJson("[[1, 3, 2], [4, 5, 1, 0.5, 0]]").array());
}

// ---- automation ----------------------------------------------------------

TEST(AutomationJson, LanesAndPoints)
{
    AutomationLaneState lane = AutomationLaneState::fromJson(obj("{}"));
    EXPECT_EQ(lane, AutomationLaneState());
    // The three -1 defaults keep an unset reference apart from index 0, which would be a valid
    // position.
    EXPECT_EQ(lane.parentTrack, -1);
    EXPECT_EQ(lane.trackIndex, -1);
    EXPECT_EQ(lane.paramIndex, -1);
    EXPECT_TRUE(lane.expanded);
    EXPECT_EQ(lane.maxValue, 1.0);
    QJsonObject o = lane.toJson();
    EXPECT_FALSE(o.contains("muted"));
    EXPECT_FALSE(o.contains("paramIndex"));

    lane = AutomationLaneState::fromJson(obj(R"({"paramId": 3000000000})"));
    // The id is unsigned 32-bit. 3000000000 lies above the signed limit, so it must be read and
    // written through a wider integer.
    EXPECT_EQ(lane.paramId, 3000000000u);
    EXPECT_EQ(lane.toJson().value("paramId").toInteger(), 3000000000LL);
    EXPECT_EQ(AutomationLaneState::fromJson(lane.toJson()).paramId, 3000000000u);
    // The live target keeps the full unsigned id, so it still matches the stored one.
    Automation::Target target;
    target.paramId = lane.paramId;
    EXPECT_EQ(target.paramId, lane.paramId);
    EXPECT_GT(target.paramId, 2147483647u);
    // Ids that are negative, fractional or above 4294967295 give 0; they are not wrapped or cut,
    // which could make them match another parameter.
    for (const char* bad : {R"({"paramId": -1})", R"({"paramId": 4294967296})", R"({"paramId": 1.5})",
                            R"({"paramId": 1e300})"})
        EXPECT_EQ(AutomationLaneState::fromJson(obj(bad)).paramId, 0u) << bad;

    struct Case {
        const char* json;
        AutomationPointState point;
        const char* written;
    };
    // The handles y1 and y2 count for s = 2 alone: they are ignored for s = 1, default to 1/3 and
    // 2/3, and are limited to -8 and 8. Values of s outside the known range become 0, and c is
    // limited to -1 and 1. A null in the last column skips the comparison of the written text.
    const Case cases[] = {
        {R"({"t": 1, "v": 0.5, "c": 3, "s": 1, "y1": 5})", {1, 0.5, 1, 1, 0, 0}, R"({"t": 1, "v": 0.5, "c": 1, "s": 1})"},
        {R"({"s": 2})", {0, 0, 0, 2, 1.0 / 3.0, 2.0 / 3.0}, nullptr},
        {R"({"s": 2, "y1": -20, "y2": 20})", {0, 0, 0, 2, -8, 8}, R"({"t": 0, "v": 0, "s": 2, "y1": -8, "y2": 8})"},
        {R"({"s": 7})", {}, R"({"t": 0, "v": 0})"},
        {R"({"s": -1, "c": -4})", {0, 0, -1, 0, 0, 0}, R"({"t": 0, "v": 0, "c": -1})"},
    };
    for (const Case& tc : cases) {
        const AutomationPointState p = AutomationPointState::fromJson(obj(tc.json));
        EXPECT_EQ(p, tc.point) << tc.json;
        if (tc.written) {
            EXPECT_EQ(p.toJson(), obj(tc.written)) << tc.json;
        }
        // Reading back must give the same point in all cases, including the thirds, whose text is
        // not compared.
        EXPECT_EQ(AutomationPointState::fromJson(p.toJson()), p) << tc.json;
    }

    const AutomationClipState clip =
        AutomationClipState::fromJson(obj(R"({"points": [{"t": 3}, {"t": 1}, 5]})"));
    // The entry that is no object becomes a default point. The points stay in file order here, 3
    // before 1, so code that needs ascending times cannot rely on this reader.
    ASSERT_EQ(clip.points.size(), 3);
    EXPECT_EQ(clip.points[0].t, 3.0);
    EXPECT_EQ(clip.points[1].t, 1.0);
}

// ---- patterns, notes, step lanes ----------------------------------------

TEST(PatternJson, NotesDefaultsAndClamps)
{
    QList<Note> notes;
    readPatternNotes(QJsonDocument::fromJson(R"([{}, {"ratchet": 0, "probability": 1.5, "artic": -3,
        "sampleStart": -1}, {"ratchet": 9, "probability": -0.2}, {"probability": 0.5, "note": 1e300}, 4])")
                         .array(),
                     notes);
    ASSERT_EQ(notes.size(), 5);
    // An empty object reads as a default note, and such a note is written with four keys; its
    // other fields are left out.
    EXPECT_EQ(notes[0], Note());
    EXPECT_EQ(sorted(writePatternNotes({notes[0]}).at(0).toObject().keys()),
              sorted({"note", "velocity", "startStep", "lengthSteps"}));
    // Note fields are clamped on reading: ratchet to 1 and 4, probability to 0 and 1, and artic
    // and sampleStart to no less than 0.
    EXPECT_EQ(notes[1].ratchet, 1);
    EXPECT_EQ(notes[1].probability, 1.0f);
    EXPECT_EQ(notes[1].artic, 0);
    EXPECT_EQ(notes[1].sampleStart, 0.0);
    EXPECT_EQ(notes[2].ratchet, 4);
    EXPECT_EQ(notes[2].probability, 0.0f);
    // A note number of 1e300 is not clamped to the top but replaced by the default 60.
    EXPECT_EQ(notes[3].note, 60);
    EXPECT_EQ(notes[4], Note());
    const QJsonObject half = writePatternNotes({notes[3]}).at(0).toObject();
    EXPECT_EQ(half.value("probability").toDouble(), 0.5);
}

TEST(PatternJson, NoteExpression)
{
    auto read = [](const char* json) { return readNoteExpression(obj(json)); };
    // A lane is a flat list of position and value in turn. The lone 1 at the end has no value and
    // is dropped.
    mpe::ExpressionPtr e = read(R"({"p": [0, 2, 1]})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->lanes[0], (QList<mpe::ExprPoint>{{0, 2}}));
    // Values are limited per lane: 200 in "p" becomes 96 and -1 in "z" becomes 0. A point with a
    // negative position is dropped. The "y" points are sorted by position, where "x" reads as 0,
    // and the two points at 1 keep their file order, 0.25 before 0.75.
    e = read(R"({"p": [0, 200], "z": [0, -1, -1, 0.5], "y": [2, 0.5, 1, 0.25, 1, 0.75, "x", 0.5]})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->lanes[0], (QList<mpe::ExprPoint>{{0, 96}}));
    EXPECT_EQ(e->lanes[1], (QList<mpe::ExprPoint>{{0, 0}}));
    EXPECT_EQ(e->lanes[2], (QList<mpe::ExprPoint>{{0, 0.5f}, {1, 0.25f}, {1, 0.75f}, {2, 0.5f}}));
    // When no lane keeps a point the result is a null pointer, not an empty expression. Callers
    // can test the pointer alone.
    EXPECT_FALSE(read("{}"));
    EXPECT_FALSE(read(R"({"p": [-1, 2], "z": [0.5], "y": 3})"));
    e = read(R"({"z": [1e300, 0.5]})");
    ASSERT_TRUE(e);
    // A position too large for a float stops at the largest float, so no infinity gets into the
    // list.
    EXPECT_EQ(e->lanes[1], (QList<mpe::ExprPoint>{{std::numeric_limits<float>::max(), 0.5f}}));

    QList<Note> notes;
    readPatternNotes(QJsonDocument::fromJson(R"([{"expr": {}}, {"expr": {"z": [0, 0.5]}}])").array(), notes);
    // An empty "expr" object reads as no expression, so it is not written again; the second note
    // keeps its own.
    EXPECT_FALSE(notes[0].expression);
    const QJsonArray written = writePatternNotes(notes);
    EXPECT_FALSE(written.at(0).toObject().contains("expr"));
    EXPECT_EQ(written.at(1).toObject().value("expr").toObject(), obj(R"({"z": [0, 0.5]})"));

    // Copies share one expression.
    const Note copy = notes[1];
    EXPECT_EQ(copy.expression.get(), notes[1].expression.get());
}

TEST(PatternJson, PatternKeys)
{
    PatternState p = PatternState::fromJson(obj(R"({"mutedNoteLanes": [60, 60, 128, -1, "64", 62.5],
        "sampleLevel": 1.0, "durationSeconds": "2"})"));
    EXPECT_EQ(p.mutedNoteLanes, (QList<int32_t>{60}));
    // A duration given as text is ignored in favour of the default 1.0.
    EXPECT_EQ(p.durationSeconds, 1.0);
    // With the muted lanes cleared and the level at 1.0, neither has a key in the list below. The
    // other keys are written at any value.
    p.mutedNoteLanes.clear();
    const QJsonObject o = p.toJson();
    EXPECT_EQ(sorted(o.keys()), sorted({"id", "name", "samplePath", "pluginId", "patternLengthLocked", "patternSteps",
                                        "patternBeats", "durationSeconds", "midiNotes", "stepLanes"}));
    EXPECT_EQ(PatternState::fromJson(o), p);
}

TEST(StepLaneJson, LanesStepsAndControllerPoints)
{
    QList<PatternStepLane> lanes;
    readStepLanes(QJsonDocument::fromJson(R"([{}, {"flLevel": -0.5, "steps": [{"on": true},
        {"ratchet": 9, "probability": 3}]}])").array(), lanes);
    ASSERT_EQ(lanes.size(), 2);
    EXPECT_EQ(lanes[0], PatternStepLane());
    EXPECT_EQ(lanes[0].volume, 0.8f);
    const QJsonObject first = writeStepLanes({lanes[0]}).at(0).toObject();
    EXPECT_EQ(sorted(first.keys()), sorted({"assetPath", "volume", "pan", "muted", "soloed", "mixerChannel", "steps"}));
    // A negative flLevel is kept in memory but not written, so it does not survive a save.
    EXPECT_EQ(lanes[1].flLevel, -0.5f);
    EXPECT_FALSE(writeStepLanes({lanes[1]}).at(0).toObject().contains("flLevel"));
    ASSERT_EQ(lanes[1].steps.size(), 2);
    EXPECT_EQ(lanes[1].steps[0], (LaneStep{true, 0.78f, 1, 1.0f}));
    // Steps are taken as they are: 9 and 3.0 stay, while the notes of a pattern limit the same two
    // fields to 4 and 1.
    EXPECT_EQ(lanes[1].steps[1].ratchet, 9);
    EXPECT_EQ(lanes[1].steps[1].probability, 3.0f);
    // A step writes its four values even when only one of them was given.
    EXPECT_EQ(writeStepLanes({lanes[1]}).at(0).toObject().value("steps").toArray().at(0).toObject().size(), 4);

    QList<MidiCcPoint> points;
    readMidiCcPoints(QJsonDocument::fromJson(R"([{"step": 4}, {"param": -1, "step": 1, "value": 8192}])").array(),
                     points);
    ASSERT_EQ(points.size(), 2);
    // A point without "param" gets 1, not 0. The points also keep their file order, step 4 before
    // step 1.
    EXPECT_EQ(points[0], (MidiCcPoint{1, 4.0, 0, 0}));
    EXPECT_EQ(points[1].step, 1.0);
    EXPECT_EQ(writeMidiCcPoints(points).at(0).toObject(), obj(R"({"param": 1, "step": 4, "value": 0})"));
}

// ---- plug-in records -----------------------------------------------------

TEST(PluginJson, ReadingRules)
{
    PluginState p = PluginState::fromJson(obj(R"({"refId": 4})"));
    // The indices default to -1, for nothing assigned, and the mix and trim to the neutral 1.0.
    EXPECT_EQ(p.role, QStringLiteral("effect"));
    EXPECT_EQ(p.mixerChannel, -1);
    EXPECT_EQ(p.slotIndex, -1);
    EXPECT_EQ(p.pitchBendRange, 2);
    EXPECT_EQ(p.mpeBendRange, 48);
    EXPECT_EQ(p.insertMix, 1.0);
    EXPECT_EQ(p.outputTrim, 1.0);
    EXPECT_EQ(p.rackChain, -1);
    EXPECT_EQ(PluginState::fromJson(p.toJson()), p);

    // As with a clip's kind, a role of the wrong type gives an empty string and not the default.
    EXPECT_EQ(PluginState::fromJson(obj(R"({"role": 3})")).role, QString());
    // The semitone key is converted at 100 cents each, so 3 becomes 300, but it is used only when
    // no cents are given. 2147483647 semitones would overflow 32 bits, so the result stops at the
    // largest value instead of turning negative.
    EXPECT_EQ(PluginState::fromJson(obj(R"({"transposeSemitones": 3})")).transposeCents, 300);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"transposeSemitones": 3, "transposeCents": 250})")).transposeCents, 250);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"transposeSemitones": 2147483647})")).transposeCents, 2147483647);
    // The range is held between 1 and 96; the mix lies between 0 and 1, and the trim goes no
    // higher than 4.
    EXPECT_EQ(PluginState::fromJson(obj(R"({"mpeBendRange": 0})")).mpeBendRange, 1);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"mpeBendRange": 200})")).mpeBendRange, 96);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"insertMix": 1.7})")).insertMix, 1.0);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"insertMix": -1})")).insertMix, 0.0);
    EXPECT_EQ(PluginState::fromJson(obj(R"({"outputTrim": 9})")).outputTrim, 4.0);
    // Bad routes become -1 in place. Removing them would shift the later entries to other outputs.
    EXPECT_EQ(PluginState::fromJson(obj(R"({"outputRoutes": [2, "x", 1.5]})")).outputRoutes,
              (QList<int32_t>{2, -1, -1}));
    // Characters outside the Base64 alphabet, here the blank, the star and the line break, are
    // skipped, which leaves "AAECCw==". The length 4 is needed because the first byte is zero.
    EXPECT_EQ(PluginState::fromJson(obj(R"({"stateChunk": "AA E*C\nCw=="})")).stateChunk, QByteArray("\x00\x01\x02\x0b", 4));
}

TEST(PluginJson, WritingRules)
{
    PluginState p;
    // Routes that are all -1 say nothing and are left out. The rack slot is not written either
    // while rackChain stays at its default -1.
    p.outputRoutes = {-1, -1};
    p.rackSlot = 4;
    QJsonObject o = p.toJson();
    EXPECT_FALSE(o.contains("outputRoutes"));
    EXPECT_FALSE(o.contains("rackSlot"));
    EXPECT_FALSE(o.contains("mpe"));
    EXPECT_FALSE(o.contains("stateChunk"));
    // One real route brings the whole list, including the -1 before it, since the position carries
    // the meaning.
    p.outputRoutes = {-1, 3};
    EXPECT_EQ(p.toJson().value("outputRoutes").toArray(), (QJsonArray{-1, 3}));

    p = PluginState();
    p.insertMix = 0.999;
    EXPECT_EQ(PluginState::fromJson(p.toJson()).insertMix, 0.999);
    // A mix just under full and an MPE range set while MPE is off both survive a save.
    p.insertMix = 0.9996;
    p.mpeBendRange = 24;
    o = p.toJson();
    EXPECT_FALSE(o.contains("mpe"));
    const PluginState back = PluginState::fromJson(o);
    EXPECT_EQ(back.insertMix, 0.9996);
    EXPECT_EQ(back.mpeBendRange, 24);
    EXPECT_FALSE(back.mpe);
    // 48 is the default and is left out while MPE is off. With MPE on the range is written even at
    // 48.
    p.mpeBendRange = 48;
    EXPECT_FALSE(p.toJson().contains("mpeBendRange"));
    p.mpe = true;
    EXPECT_EQ(p.toJson().value("mpeBendRange").toInt(), 48);
}

TEST(PluginJson, StateBytesRoundTrip)
{
    QByteArray bytes(4096, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. About a
    // quarter of the bytes are forced to zero, since zeros are what string handling would lose.
    QRandomGenerator rng(1234);
    for (char& b : bytes)
        b = char(rng.bounded(256) & (rng.bounded(4) == 0 ? 0 : 0xff));
    ASSERT_TRUE(bytes.contains('\0'));
    PluginState p;
    p.stateChunk = bytes;
    // The round trip goes through JSON text, not just through the object, so the encoding of the
    // chunk has to survive the printer and the parser as well.
    const QByteArray doc = QJsonDocument(p.toJson()).toJson();
    EXPECT_EQ(PluginState::fromJson(QJsonDocument::fromJson(doc).object()).stateChunk, bytes);
}

TEST(MidiFxJson, ChainReadingAndWriting)
{
    struct Case {
        const char* json;
        int slot;
        float value;
    };
    // Each row names a position in the settings array and the value expected there. Out-of-range
    // numbers are clamped, 30 to 24, 0.01 to 0.05 and a mask of 0 to 1, and whole-number settings
    // are rounded, 1.6 to 2.
    const Case cases[] = {
        {R"([{"kind": "transpose", "p": {"semitones": 30}}])", 0, 24.0f},
        {R"([{"kind": "transpose", "p": {"octaves": 1.6}}])", 1, 2.0f},
        {R"([{"kind": "arp", "p": {"gate": 0.01}}])", 2, 0.05f},
        {R"([{"kind": "scale", "p": {"mask": 0}}])", 1, 1.0f},
        {R"([{"kind": "arp", "p": {"rate": "1/8"}}])", 1, 11.0f},
        {R"([{"kind": "transpose", "p": {"semitones": 1e300}}])", 0, 24.0f},
    };
    for (const Case& tc : cases) {
        const midifx::Chain chain = midifx::chainFromJson(QJsonDocument::fromJson(tc.json).array());
        ASSERT_EQ(chain.size(), 1) << tc.json;
        EXPECT_EQ(chain[0].settings[tc.slot], tc.value) << tc.json;
    }
    // Kinds are matched with their case, so "Transpose" is unknown and dropped before the limit of
    // 8 applies. The chain therefore starts with the first "repeat", which is on, followed by one
    // that is off.
    QJsonArray eleven;
    eleven.append(QJsonObject{{"kind", "Transpose"}});
    for (int i = 0; i < 10; ++i)
        eleven.append(QJsonObject{{"kind", "repeat"}, {"on", i % 2 == 0}});
    const midifx::Chain chain = midifx::chainFromJson(eleven);
    ASSERT_EQ(chain.size(), 8);
    EXPECT_EQ(chain[0].kind, 8);
    EXPECT_TRUE(chain[0].on);
    EXPECT_FALSE(chain[1].on);
    // The switch is written when it is off, and settings at their defaults bring no "p" object.
    EXPECT_EQ(midifx::chainToJson({chain[0], chain[1]}),
              QJsonDocument::fromJson(R"([{"kind": "repeat"}, {"kind": "repeat", "on": false}])").array());
    const QJsonArray example =
        QJsonDocument::fromJson(R"([{"kind": "transpose", "p": {"semitones": 7}}, {"kind": "arp", "on": false,
        "p": {"mode": 2, "rate": 8}}])").array();
    // The example lists only settings that differ from their defaults, so an exact match shows
    // that nothing else is added.
    EXPECT_EQ(midifx::chainToJson(midifx::chainFromJson(example)), example);
    EXPECT_TRUE(PluginState::fromJson(obj("{}")).midiFx.isEmpty());
}

// ---- articulation maps ---------------------------------------------------

TEST(ArticulationJson, ReadWriteAndNormalise)
{
    artic::Map map = articulationMapFromJson(obj("{}"));
    QJsonObject o = articulationMapToJson(map);
    // An empty map still writes its name, its next id and its list. The ids start at 1, which
    // leaves 0 free to mean no default.
    EXPECT_EQ(o, obj(R"({"name": "", "nextId": 1, "items": []})"));

    map = articulationMapFromJson(obj(R"({"default": 9, "items": [{"id": 5, "colour": "#00FF00"},
        {"id": 5, "cc": [[64], [64, 200]], "earlyMs": 750, "keyVelocity": 0, "keys": [1, 2, 3, 4, 5, 300],
         "sign": 13, "colour": "00ff00"}, {"id": -1}, 3]})"));
    ASSERT_EQ(map.items.size(), 4);
    // The first holder of an id keeps it. The second 5, the -1 and the entry that is no object
    // then get 6, 7 and 8, and the next id has to lie above them.
    EXPECT_EQ(map.items[0].id, 5);
    EXPECT_EQ(map.items[1].id, 6);
    EXPECT_EQ(map.items[2].id, 7);
    EXPECT_EQ(map.items[3].id, 8);
    EXPECT_GE(map.nextId, 9);
    // The default 9 names no item in the list, so it is reset to 0 and not written.
    EXPECT_EQ(map.defaultId, 0);
    EXPECT_EQ(map.items[0].colour, 0x00FF00u);
    // A colour needs the leading "#"; without it the value is 0.
    EXPECT_EQ(map.items[1].colour, 0u);
    // The pair with one number is dropped and 200 is limited to 127. Further down, 750 ms is cut
    // to 500, a velocity of 0 is raised to 1, the keys stop after four, and a sign of 13 is reset
    // to 0 instead of being clamped.
    EXPECT_EQ(map.items[1].cc, (QList<std::pair<int32_t, int32_t>>{{64, 127}}));
    EXPECT_EQ(map.items[1].earlyMs, 500.0);
    EXPECT_EQ(map.items[1].keyVelocity, 1);
    EXPECT_EQ(map.items[1].keys, (QList<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(map.items[1].sign, 0);
    o = articulationMapToJson(map);
    EXPECT_EQ(o.value("items").toArray().at(0).toObject(), obj(R"({"id": 5, "name": "", "colour": "#00ff00"})"));
    EXPECT_FALSE(o.contains("default"));
    // A normalised map reads back equal, so saving again changes nothing.
    EXPECT_EQ(articulationMapFromJson(o), map);

    // The list is cut at 64 items, so the ids run from 1 to 64 and the next one is 65. The default
    // 3 is among the kept items and stays; the unknown key is ignored.
    QJsonArray seventy;
    for (int i = 0; i < 70; ++i)
        seventy.append(QJsonObject{{"id", i + 1}});
    map = articulationMapFromJson(QJsonObject{{"items", seventy}, {"default", 3}, {"colourless", true}});
    EXPECT_EQ(map.items.size(), 64);
    EXPECT_EQ(map.defaultId, 3);
    EXPECT_EQ(map.nextId, 65);
    // normalize keeps the lower 24 bits, so the top byte AB is removed.
    map.items[0].colour = 0xAB123456u;
    map.normalize();
    EXPECT_EQ(map.items[0].colour, 0x123456u);
}

// ---- racks, pads, markers, arrangements ---------------------------------

TEST(RackJson, RacksAndChains)
{
    RackState r = RackState::fromJson(obj(R"({"mixerChannel": 3})"));
    EXPECT_EQ(r.slotIndex, -1);
    EXPECT_EQ(r.mix, 1.0);
    // A mix of 1 is neutral and left out, while the slot index is written even at -1.
    EXPECT_EQ(r.toJson(), obj(R"({"mixerChannel": 3, "slotIndex": -1, "name": "", "mode": 0, "chains": []})"));
    EXPECT_EQ(RackState::fromJson(obj(R"({"mix": 1.2})")).mix, 1.0);
    EXPECT_FALSE(RackState::fromJson(obj(R"({"mix": 1.2})")).toJson().contains("mix"));
    EXPECT_EQ(RackState::fromJson(obj(R"({"mix": 0.5})")).toJson().value("mix").toDouble(), 0.5);
    // A mix just under full is kept.
    EXPECT_EQ(RackState::fromJson(RackState::fromJson(obj(R"({"mix": 0.9996})")).toJson()).mix, 0.9996);
    // The mode is not checked against known values: 9 is kept and written again.
    EXPECT_EQ(RackState::fromJson(obj(R"({"mode": 9})")).toJson().value("mode").toInt(), 9);

    r = RackState::fromJson(obj(R"({"chains": [{"pan": 3}, {"pan": -7, "gain": 7}, {}, 2]})"));
    ASSERT_EQ(r.chains.size(), 4);
    // The pan of a chain is limited to -1 and 1, but its gain of 7 passes. The number in the list
    // becomes a default chain, so the later ones keep their index.
    EXPECT_EQ(r.chains[0].pan, 1.0);
    EXPECT_EQ(r.chains[1].pan, -1.0);
    EXPECT_EQ(r.chains[1].gain, 7.0);
    EXPECT_EQ(r.chains[2], RackChainState());
    EXPECT_EQ(r.chains[3], RackChainState());
    // A chain writes nothing but its differences from the defaults, so a default chain is an empty
    // object.
    EXPECT_EQ(RackChainState().toJson(), QJsonObject());
}

TEST(PadJson, PadsAndKit)
{
    const PadState p = PadState::fromJson(obj("{}"));
    EXPECT_EQ(p, PadState());
    // A pad is the opposite of a chain: its 20 keys are written at any value.
    EXPECT_EQ(p.toJson().size(), 20);
    EXPECT_EQ(PadState::fromJson(p.toJson()), p);
    struct Case {
        const char* json;
        int64_t start;
    };
    // The slice start follows the 64-bit rule, with fractions cut towards zero and huge values
    // held at the ends of the range; text gives 0.
    const Case cases[] = {{R"({"sliceStart": 1000.9})", 1000},
                          {R"({"sliceStart": -3.7})", -3},
                          {R"({"sliceStart": 1e300})", std::numeric_limits<int64_t>::max()},
                          {R"({"sliceStart": -1e300})", std::numeric_limits<int64_t>::min()},
                          {R"({"sliceStart": "9"})", 0}};
    for (const Case& tc : cases)
        EXPECT_EQ(PadState::fromJson(obj(tc.json)).sliceStart, tc.start) << tc.json;
    EXPECT_EQ(PadState::fromJson(obj(R"({"sliceStart": 1000.9})")).toJson().value("sliceStart").toDouble(), 1000.0);
    const PadState odd = PadState::fromJson(obj(R"({"pan": 5, "releaseMs": -2})"));
    // Pad values are not limited on reading, so code that uses them has to expect a pan of 5 or a
    // negative release.
    EXPECT_EQ(odd.pan, 5.0);
    EXPECT_EQ(odd.releaseMs, -2.0);

    // A pad list that is no array leaves the kit at its defaults.
    const PadKitState kit = PadKitState::fromJson(obj(R"({"pads": 4})"));
    EXPECT_EQ(kit, PadKitState());
}

TEST(MarkerJson, ClampsAndWrittenKeys)
{
    EXPECT_EQ(sorted(MarkerState().toJson().keys()), sorted({"id", "beats", "name"}));
    struct Case {
        const char* json;
        double tempo;
        int shape;
        double bend;
        int num;
        int den;
        int group;
        double beats;
    };
    // A positive tempo is held between 20 and 999, while a negative one becomes 0, which means no
    // tempo. A time signature stands or falls as a pair: 7/6 and 40/4 clear both numbers. Group
    // ends at 1, the shape at 0 and 3, and the bend at 1. Beats have a lower limit of 0 but no
    // upper one.
    const Case cases[] = {
        {R"({"tempo": 10})", 20, 0, 0, 0, 0, 0, 0},
        {R"({"tempo": 1500})", 999, 0, 0, 0, 0, 0, 0},
        {R"({"tempo": -5})", 0, 0, 0, 0, 0, 0, 0},
        {R"({"sigNum": 7, "sigDen": 8})", 0, 0, 0, 7, 8, 0, 0},
        {R"({"sigNum": 7, "sigDen": 6})", 0, 0, 0, 0, 0, 0, 0},
        {R"({"sigNum": 40, "sigDen": 4})", 0, 0, 0, 0, 0, 0, 0},
        {R"({"group": 5, "tempoShape": -2, "tempoBend": 3})", 0, 0, 1, 0, 0, 1, 0},
        {R"({"tempoShape": 9, "beats": -2})", 0, 3, 0, 0, 0, 0, 0},
        {R"({"beats": 1e300, "tempo": 1e300})", 999, 0, 0, 0, 0, 0, 1e300},
    };
    for (const Case& tc : cases) {
        const MarkerState m = MarkerState::fromJson(obj(tc.json));
        EXPECT_EQ(m.tempo, tc.tempo) << tc.json;
        EXPECT_EQ(m.tempoShape, tc.shape) << tc.json;
        EXPECT_EQ(m.tempoBend, tc.bend) << tc.json;
        EXPECT_EQ(m.sigNum, tc.num) << tc.json;
        EXPECT_EQ(m.sigDen, tc.den) << tc.json;
        EXPECT_EQ(m.group, tc.group) << tc.json;
        EXPECT_EQ(m.beats, tc.beats) << tc.json;
    }
    const MarkerState shaped = MarkerState::fromJson(obj(R"({"tempoShape": 2, "tempoBend": 0.5})"));
    // Shape and bend are kept in memory without a tempo, but they are written only along with one.
    EXPECT_EQ(shaped.tempoShape, 2);
    EXPECT_FALSE(shaped.toJson().contains("tempoShape"));
    EXPECT_FALSE(shaped.toJson().contains("tempoBend"));

    EXPECT_EQ(markers::paletteColors().size(), 48);
    // The equal addresses show that the list is not built anew on each call.
    EXPECT_EQ(&markers::paletteColors(), &markers::paletteColors());
    EXPECT_EQ(markers::paletteColors()[0], QColor::fromHsvF(0.0f, 0.66f, 0.88f));
}

TEST(MarkerPalette, ColoursWithDarkCompanions)
{
    const QList<markers::PaletteEntry>& palette = markers::palette();
    ASSERT_EQ(palette.size(), 48);
    EXPECT_EQ(&markers::palette(), &palette) << "built once";
    // Hue moves by 1/48 from entry to entry, and the first two differ in brightness, 0.88 and 0.8,
    // so neighbours are easier to tell apart.
    EXPECT_NEAR(palette[0].colour.hsvHueF(), 0.0, 1e-4);
    EXPECT_NEAR(palette[0].colour.valueF(), 0.88, 1e-4);
    EXPECT_NEAR(palette[1].colour.hsvHueF(), 1.0 / 48.0, 1e-4);
    EXPECT_NEAR(palette[1].colour.valueF(), 0.8, 1e-4);
    for (int i = 0; i < 48; ++i) {
        const markers::PaletteEntry& e = palette[i];
        // Both palette functions must agree index by index, since a colour picked from one list is
        // looked up in the other by position.
        EXPECT_EQ(e.colour, markers::paletteColors()[i]) << i;
        EXPECT_NEAR(e.colour.hsvSaturationF(), 0.66, 1e-4) << i;
        EXPECT_NEAR(e.dark.valueF(), 0.3, 1e-4) << i;
        // The dark companion is compared more loosely in hue and saturation, because QColor stores
        // components as integers and at a brightness of 0.3 the rounding weighs more.
        EXPECT_NEAR(e.dark.hsvSaturationF(), 0.959, 1e-3) << i;
        EXPECT_NEAR(e.dark.hsvHueF(), e.colour.hsvHueF(), 1e-3) << i;
        EXPECT_EQ(e.dark.alpha(), 255) << i;
    }
}

TEST(ArrangementJson, LoopTempoAndLists)
{
    ArrangementState a;
    a.active = true;
    // Loop, tempo and track lists at their defaults bring no keys; the id and the name are written
    // even when empty.
    EXPECT_EQ(a.toJson(), obj(R"({"id": "", "name": "", "active": true})"));

    // A reversed loop is kept with its switch, so nothing the user set is lost.
    a = ArrangementState();
    a.loopStart = 4;
    a.loopEnd = 2;
    a.loopEnabled = true;
    const ArrangementState back = ArrangementState::fromJson(a.toJson());
    EXPECT_EQ(back.loopStart, 4.0);
    EXPECT_EQ(back.loopEnd, 2.0);
    EXPECT_TRUE(back.loopEnabled);

    // Values are limited one by one: a negative loop start becomes 0 and a base tempo of 1200
    // becomes 999. A base tempo of 10 stays, although a marker would raise it to 20.
    EXPECT_EQ(ArrangementState::fromJson(obj(R"({"loopStart": -1.5})")).loopStart, 0.0);
    EXPECT_EQ(ArrangementState::fromJson(obj(R"({"baseTempo": 1200})")).baseTempo, 999.0);
    EXPECT_EQ(ArrangementState::fromJson(obj(R"({"baseTempo": 10})")).baseTempo, 10.0);
    // The negative tempo becomes 0, which counts as unset and is not written. A track list of the
    // wrong type reads as empty.
    const ArrangementState slow = ArrangementState::fromJson(obj(R"({"baseTempo": -3, "tracks": 4})"));
    EXPECT_EQ(slow.baseTempo, 0.0);
    EXPECT_FALSE(slow.toJson().contains("baseTempo"));
    EXPECT_TRUE(slow.tracks.isEmpty());
}
