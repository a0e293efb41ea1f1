/*
 * Checks that a pattern's content hash stays the same from build to build and follows what is
 * heard, not names, paths or ids. Small helpers fill notes, expressions and steps, and fixture
 * puts them together into a pattern chosen by name. One test compares the hashes with fixed
 * digests, one changes fields that must not matter, and one changes fields that must. Editing a
 * fixture therefore breaks its digest, just as a change in how the hash is built does.
 */
#include "model/PatternContentHash.h"

#include <gtest/gtest.h>

#include <memory>

using morvellan::LaneStep;
using morvellan::MidiCcPoint;
using morvellan::Note;
using morvellan::PatternInfo;
using morvellan::PatternStepLane;
using morvellan::patternContentHash;

namespace {

Note note(int n, int v, double start, double length)
{
    Note x;
    x.note = n;
    x.velocity = v;
    x.startStep = start;
    x.lengthSteps = length;
    return x;
}

mpe::ExpressionPtr expression(std::array<QList<mpe::ExprPoint>, 3> lanes)
{
    auto e = std::make_shared<mpe::NoteExpression>();
    e->lanes = std::move(lanes);
    return e;
}

LaneStep step(bool on, float velocity, int ratchet, float probability)
{
    LaneStep s;
    s.on = on;
    s.velocity = velocity;
    s.ratchet = ratchet;
    s.probability = probability;
    return s;
}

// The fixtures of tests/model/fixtures/pattern_hash_oracle.py, built the same way.
PatternInfo fixture(const std::string& name)
{
    // A name that matches no branch gives a four-beat pattern without notes. That is how empty4 is
    // made, and a misspelt name would end up the same.
    PatternInfo p;
    p.beats = 4.0;
    if (name == "empty8")
        p.beats = 8.0;
    if (name == "artic_prob") {
        Note a = note(60, 100, 0.0, 1.0);
        a.artic = 2;
        a.probability = 0.3f;
        Note b = note(64, 90, 4.5, 2.0);
        b.mute = true;
        b.ratchet = 3;
        b.sampleStart = 0.25;
        b.slide = true;
        b.fullSample = true;
        p.notes = { a, b };
    }
    // Both names carry an expression object. In expr_empty its three lanes are empty, which the
    // hash does not treat like a null pointer.
    if (name == "expr" || name == "expr_empty") {
        Note a = note(62, 80, 1.0, 3.0);
        a.expression = name == "expr" ? expression({ QList<mpe::ExprPoint> { { 0.0f, 0.5f }, { 1.5f, -2.0f } },
                                                     QList<mpe::ExprPoint> {},
                                                     QList<mpe::ExprPoint> { { 0.25f, 0.75f } } })
                                      : expression({});
        p.notes = { a };
    }
    if (name == "lanes") {
        p.beats = 2.0;
        PatternStepLane a;
        a.volume = 0.8f;
        a.pan = -0.25f;
        a.soloed = true;
        a.pitchCents = 50.0f;
        a.steps = { step(true, 0.78f, 1, 1.0f), step(false, 0.5f, 2, 0.3f) };
        PatternStepLane b;
        b.volume = 1.0f;
        b.muted = true;
        p.stepLanes = { a, b };
    }
    if (name == "events") {
        MidiCcPoint a;
        a.param = 1;
        a.step = 0.5;
        a.value = 64;
        MidiCcPoint b;
        b.param = -1;
        b.step = 3.0;
        b.value = 8191;
        p.controllerPoints = { a, b };
    }
    return p;
}

} // namespace

TEST(PatternContentHash, MatchesTheOracleDigests)
{
    const struct {
        const char* name;
        const char* digest;
    } cases[] = {
        { "empty4", "1eea9c698e06803ba1931f6c42a4a6a0" },
        { "empty8", "0bf37a5823c131509224aa6898e62d3a" },
        { "artic_prob", "e9f0c239b2448de2fe6e938c448e8b81" },
        { "expr", "373c3e772ef4e939bc0cebe0ebfacca1" },
        { "expr_empty", "0fd1ba4d8b32e299e4bcfb995cef81df" },
        { "lanes", "a79292ae769cb10202f339c5fba0dcf4" },
        { "events", "946901d8bbd5be477576329d69c2d829" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternContentHash(fixture(c.name)), QString::fromLatin1(c.digest)) << c.name;
}

TEST(PatternContentHash, IgnoresWhatDoesNotSound)
{
    // The fixture is built twice, so the edits below touch p alone and base stays the hash of an
    // unchanged pattern.
    const QString base = patternContentHash(fixture("artic_prob"));
    PatternInfo p = fixture("artic_prob");
    p.name = QStringLiteral("Renamed");
    p.samplePath = QStringLiteral("/tmp/kick.wav");
    p.pluginId = 7;
    p.notes[0].pluginId = 12;
    p.notes[1].id = 99;
    EXPECT_EQ(patternContentHash(p), base);

    // A lane's asset, mixer channel and flLevel are outside the hash, so lanes that differ just in
    // these count as equal content.
    PatternInfo lanes = fixture("lanes");
    const QString laneBase = patternContentHash(lanes);
    lanes.stepLanes[0].assetPath = QStringLiteral("/tmp/snare.wav");
    lanes.stepLanes[0].mixerChannel = 5;
    lanes.stepLanes[1].flLevel = 0.4f;
    EXPECT_EQ(patternContentHash(lanes), laneBase);

    PatternInfo events = fixture("events");
    const QString eventBase = patternContentHash(events);
    events.controllerPoints[0].pluginId = 3;
    EXPECT_EQ(patternContentHash(events), eventBase);
}

TEST(PatternContentHash, ChangesWithWhatSounds)
{
    PatternInfo one;
    one.notes = { note(60, 100, 0, 1), note(64, 100, 4, 1) };
    const QString base = patternContentHash(one);
    EXPECT_EQ(base.size(), 32);

    // Notes are hashed in list order, so the same two notes swapped give another hash. Patterns
    // have to list their notes in the same order to compare as equal.
    PatternInfo reordered = one;
    std::swap(reordered.notes[0], reordered.notes[1]);
    EXPECT_NE(patternContentHash(reordered), base);

    // 1 is the lowest articulation that is hashed: -1 leaves the hash as it was with the default,
    // while 1 changes it.
    PatternInfo negative = one;
    negative.notes[0].artic = -1;
    EXPECT_EQ(patternContentHash(negative), base); // articulations below 1 are not appended
    PatternInfo artic = one;
    artic.notes[0].artic = 1;
    EXPECT_NE(patternContentHash(artic), base);

    EXPECT_EQ(patternContentHash(fixture("expr_empty")).size(), 32);
    EXPECT_NE(patternContentHash(fixture("expr_empty")), patternContentHash(fixture("expr")));
    // Resetting the pointer is the only difference here, so an expression with empty lanes must
    // still add something to the hash.
    PatternInfo noExpr = fixture("expr_empty");
    noExpr.notes[0].expression.reset();
    EXPECT_NE(patternContentHash(noExpr), patternContentHash(fixture("expr_empty")));
}
