// Which chain a pattern clip's notes get, instrument by instrument: the
// stored chain by id, the pattern's chain for notes no instrument plays, the
// MORVELLAN_MIDI_FX chain otherwise (read in child processes), or none.
#include "model/PatternPlay.h"
#include "model/edits/MidiFxProcess.h"
#include "model/edits/MidiFxText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace morvellan;

namespace {

midifx::Chain chain(bool on)
{
    midifx::Effect e = midifx::makeEffect(1);
    e.settings[0] = 3;
    e.on = on;
    return {e};
}

const midifx::Chain kActive = chain(true), kOff = chain(false), kEnv = chain(true), kEnvOff = chain(false);

} // namespace

TEST(MidiFxChoice, storedChainsComeFirstThenTheEnvironment)
{
    enum Pick { None, ById, ByPattern, Env };
    struct Row { int id; const midifx::Chain* byId; const midifx::Chain* byPattern; const midifx::Chain* env; Pick pick; };
    const Row rows[] = {
        {5, &kActive, nullptr, &kEnv, ById},        // its own chain: never the environment's
        {5, &kOff, nullptr, &kEnv, Env},            // all switched off: the environment's
        {5, &kOff, nullptr, &kEnvOff, None},        // plays as written
        {5, nullptr, &kActive, &kEnvOff, None},     // a pattern's chain is only for id 0
        {0, nullptr, &kActive, &kEnv, ByPattern},
        {0, nullptr, &kOff, &kEnv, Env},
        {0, &kActive, nullptr, &kEnv, Env},         // id 0 has no chain of its own
        {0, nullptr, nullptr, nullptr, None},
        {-1, &kActive, &kActive, &kEnv, None},      // a negative id never gets one
    };
    for (const Row& r : rows) {
        const midifx::Chain* expected = r.pick == ById ? r.byId : r.pick == ByPattern ? r.byPattern
                                        : r.pick == Env ? r.env : nullptr;
        EXPECT_EQ(chooseMidiFxChain(r.id, r.byId, r.byPattern, r.env), expected) << r.id << " pick " << r.pick;
    }
}

namespace {

// A clip of three notes: two on instrument 7, one that no instrument plays.
ClipData fixtureClip()
{
    ClipData clip;
    clip.patternId = QStringLiteral("p1");
    for (const auto& [pitch, start, plugin] : {std::tuple {60, 0.0, 7}, {64, 0.0, 7}, {50, 2.0, 0}}) {
        Note n;
        n.note = pitch;
        n.startStep = start;
        n.lengthSteps = 2.0;
        n.pluginId = plugin;
        clip.midiNotes.append(n);
    }
    return clip;
}

QList<int> playedPitches(const std::map<std::int32_t, midifx::Chain>& byId,
                         const std::map<QString, midifx::Chain>& byPattern)
{
    const ClipData clip = fixtureClip();
    NotePlayContext context;
    context.instrumentChains = &byId;
    context.patternChains = &byPattern;
    context.environmentChain = &midifx::environmentChain();
    context.runChain = [](const midifx::Chain& c, const std::vector<MidiFxEvent>& in) {
        std::vector<midifx::Note> notes;
        for (const MidiFxEvent& e : in)
            notes.push_back({e.startStep, e.lengthSteps, e.pitch, e.velocity, e.slide, e.source});
        std::vector<MidiFxEvent> out;
        for (const midifx::Note& n : runMidiFxChain(c, notes, midifx::Context {}))
            out.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.index});
        return out;
    };
    QList<Note> scratch;
    QList<int> pitches;
    for (const Note& n : notesByInstrument(&clip, context, scratch))
        pitches.append(n.note);
    return pitches;
}

[[noreturn]] void childPlays(const char* value, const QList<int>& expected, bool ownChain)
{
    if (value)
        ::setenv("MORVELLAN_MIDI_FX", value, 1);
    else
        ::unsetenv("MORVELLAN_MIDI_FX");
    std::map<std::int32_t, midifx::Chain> byId;
    if (ownChain)
        byId[7] = kActive;
    const QList<int> first = playedPitches(byId, {});
    std::_Exit(first == expected && playedPitches(byId, {}) == first ? 0 : 1);
}

} // namespace

TEST(MidiFxChoice, theEnvironmentChainPlaysEveryClipWithoutOneOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unset: the notes as written, in their order.
    EXPECT_EXIT(childPlays(nullptr, {60, 64, 50}, false), ::testing::ExitedWithCode(0), "");
    // Transposed and arpeggiated at 1/16 up and down over what is held, the same twice:
    // instrument 7's pair on steps 0 and 1, then the unplayed note on steps 2 and 3.
    EXPECT_EXIT(childPlays("transpose semitones=7; arp mode=updown rate=1/16", {67, 71, 57, 57}, false),
                ::testing::ExitedWithCode(0), "");
    // Instrument 7's own chain (+3) wins; the unplayed note still takes the environment's.
    EXPECT_EXIT(childPlays("transpose semitones=7", {63, 67, 57}, true), ::testing::ExitedWithCode(0), "");
    // A text that does not parse: as written.
    EXPECT_EXIT(childPlays("transpose up", {60, 64, 50}, false), ::testing::ExitedWithCode(0), "");
}
