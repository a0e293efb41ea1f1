// MorvPoly's arpeggiator, driven through the plug-in with the tempo from the
// host's transport, and timed on the 32-frame control grid.
#include "PolyTestHost.h"

#include "mvp/poly/PolyPlugin.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mpoly;
using mpolytest::TestHost;

namespace {

// Holds keys on a PolyPlugin with its arpeggiator on and checks which notes start, in what order
// and when. ArpRig plays 32-frame blocks and polls the engine's voice slots after each one,
// turning changes in the slots into lists of starts and releases. Times are therefore counted in
// whole blocks from the rig's creation, and the clock carries on from one run to the next. At 120
// bpm a 1/16 step is 6000 frames, which most run lengths here are multiples of.
struct Step {
    long frame;
    int note;
};

// Releases are listed in the order they are seen. The arpeggiator plays one note at a time with a
// gap after it, so entry n here ends entry n of the starts.
struct Released {
    long frame;
    int note;
};

// The plug-in holds a pointer to the host member, so the destructor body destroys the plug-in
// while the host still exists. Octave range, mode and hold stay at their defaults until a test
// changes them.
class ArpRig {
public:
    explicit ArpRig(double tempo)
    {
        host.tempo = tempo;
        plugin = new PolyPlugin(&host);
        plugin->setParameter(Arp, 1.f);
        plugin->setParameter(ArpRate, 3.f); // 1/16
        plugin->setParameter(ArpGate, 0.5f);
        plugin->setParameter(Voices, 16.f);
    }
    ~ArpRig() { plugin->destroy(); }

    /** Runs blocks of 32 frames and notes every voice start and release. */
    void run(long frames)
    {
        std::vector<float> l(32), r(32);
        float* out[2] = { l.data(), r.data() };
        // A length that is not a multiple of 32 is rounded up to a whole block: run(6000) plays
        // 188 blocks, 6016 frames. Step 1, due at 6000, belongs to the block starting at 6016, so
        // it falls into the next run.
        for (long end = clock + frames; clock < end; clock += 32) {
            plugin->process(nullptr, out, 32);
            const SlotTable& t = plugin->engine().slotTable();
            for (int i = 0; i < kVoiceCount; ++i) {
                const VoiceSlot& s = t.entries[i];
                // The order number of a slot grows when a new note takes it. Comparing it with the
                // last one seen counts a sounding note once, and still notices the same pitch
                // struck again in the same slot.
                if (s.inUse && s.order > lastOrder[i]) {
                    lastOrder[i] = s.order;
                    steps.push_back({ clock, s.note });
                    wasReleased[i] = false;
                }
                // A separate test rather than an else, so a note that starts and is released
                // within one block gives both records. The flag keeps a long release tail from
                // being recorded again in each block.
                if (s.inUse && s.released && !wasReleased[i]) {
                    wasReleased[i] = true;
                    releases.push_back({ clock, s.note });
                }
            }
        }
    }

    std::vector<int> notes() const
    {
        std::vector<int> n;
        for (const Step& s : steps)
            n.push_back(s.note);
        return n;
    }

    TestHost host;
    PolyPlugin* plugin = nullptr;
    long clock = 0;
    std::uint64_t lastOrder[kVoiceCount] {};
    bool wasReleased[kVoiceCount] {};
    std::vector<Step> steps;
    std::vector<Released> releases;
};

} // namespace

// Step lengths are 60 / tempo / 4 seconds at 48 kHz: 6000, 4800 and, at 97 bpm, 7422.68 rounded up
// to 7423. The run covers 24 of them, four rounds of the six notes that three keys give over two
// octaves.
TEST(PolyArp, UpOverTwoOctavesStepsOnTheGridWithoutDrift)
{
    struct Case {
        double tempo;
        long stepFrames;
    } cases[] = { { 120.0, 6000 }, { 150.0, 4800 }, { 97.0, 7423 } };
    for (const Case& c : cases) {
        ArpRig rig(c.tempo);
        rig.plugin->setParameter(ArpRange, 2.f);
        for (int n : { 60, 64, 67 })
            rig.plugin->noteOn(n, 0.9f, 0);
        rig.run(24 * c.stepFrames);
        ASSERT_EQ(rig.steps.size(), 24u) << c.tempo;
        const int pattern[6] = { 60, 64, 67, 72, 76, 79 };
        for (std::size_t n = 0; n < rig.steps.size(); ++n) {
            // The due time is worked out from the step number, not from the previous step, so
            // rounding that piled up would show. At 120 bpm step 1 is due at 6000 and starts at
            // 6016, but step 2 must be back at exactly 12000.
            const double due = double(n) * 60.0 / c.tempo * 0.25 * 48000.0;
            EXPECT_EQ(rig.steps[n].note, pattern[n % 6]) << n;
            // Each step starts at the first period boundary at or after its time.
            EXPECT_EQ(rig.steps[n].frame % 32, 0) << n;
            EXPECT_GE(double(rig.steps[n].frame), due - 1e-6) << c.tempo << " step " << n;
            EXPECT_LT(double(rig.steps[n].frame), due + 32.0) << c.tempo << " step " << n;
        }
        // Each note lasts half a step ("Arp Gate" 0.5), to the period.
        for (std::size_t n = 0; n + 1 < rig.steps.size(); ++n) {
            // Stops the test before it would read past the end of the releases.
            ASSERT_LT(n, rig.releases.size());
            const long length = rig.releases[n].frame - rig.steps[n].frame;
            EXPECT_EQ(rig.releases[n].note, rig.steps[n].note);
            // At 120 bpm half a step is 3000 frames, and the first block boundary after that gives
            // 3008.
            EXPECT_GE(length, c.stepFrames / 2) << n;
            EXPECT_LE(length, c.stepFrames / 2 + 32) << n;
        }
    }
}

// The keys go down out of pitch order, so rising, falling and played order each give a different
// result. Up-down does not repeat its end notes: three keys make a cycle of four, 60 64 67 64. A
// single key has no way back down and must simply repeat.
TEST(PolyArp, ModesOrderTheHeldKeys)
{
    struct Case {
        const char* what;
        float mode;
        std::vector<int> keys;
        std::vector<int> played;
    } cases[] = {
        { "UP", 0, { 67, 60, 64 }, { 60, 64, 67, 60, 64, 67, 60 } },
        { "DOWN", 1, { 67, 60, 64 }, { 67, 64, 60, 67, 64, 60, 67 } },
        { "UP DOWN", 2, { 67, 60, 64 }, { 60, 64, 67, 64, 60, 64, 67 } },
        { "PLAYED", 4, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64, 67 } },
        { "UP DOWN, one key", 2, { 62 }, { 62, 62, 62, 62, 62, 62, 62 } },
    };
    for (const Case& c : cases) {
        ArpRig rig(120.0);
        rig.plugin->setParameter(ArpMode, c.mode);
        for (int n : c.keys)
            rig.plugin->noteOn(n, 0.9f, 0);
        // Ends between step 6, due at 36000, and step 7, due at 42000, so exactly seven notes are
        // heard.
        rig.run(7 * 6000 - 100);
        EXPECT_EQ(rig.notes(), c.played) << c.what;
    }
}

// Each round builds a new plug-in, so the random choice has to begin from the same state in every
// new instance for the two lists to agree.
TEST(PolyArp, RandomPicksHeldKeysReproducibly)
{
    std::vector<int> first;
    for (int run = 0; run < 2; ++run) {
        ArpRig rig(120.0);
        rig.plugin->setParameter(ArpMode, 3.f);
        for (int n : { 60, 62, 64, 65 })
            rig.plugin->noteOn(n, 0.9f, 0);
        rig.run(40 * 6000);
        for (int n : rig.notes())
            EXPECT_TRUE(n == 60 || n == 62 || n == 64 || n == 65) << n;
        if (run == 0)
            first = rig.notes();
        else
            EXPECT_EQ(rig.notes(), first);
    }
    EXPECT_EQ(first.size(), 40u);
}

// Keys 40 to 55 fill the sixteen places and 56 is dropped. Seventeen steps are played so that the
// last one shows the pattern wrapping to 40 instead of reaching 56.
TEST(PolyArp, ASeventeenthKeyIsIgnored)
{
    ArpRig rig(120.0);
    for (int k = 0; k < 17; ++k)
        rig.plugin->noteOn(40 + k, 0.9f, 0);
    rig.run(17 * 6000);
    EXPECT_EQ(rig.plugin->engine().arpStepCount(), 16);
    std::vector<int> expected;
    for (int k = 0; k < 17; ++k)
        expected.push_back(40 + k % 16);
    EXPECT_EQ(rig.notes(), expected);
}

TEST(PolyArp, HoldKeepsTheChordUntilANewOneStarts)
{
    ArpRig rig(120.0);
    rig.plugin->setParameter(ArpHold, 1.f);
    for (int n : { 60, 64 })
        rig.plugin->noteOn(n, 0.9f, 0);
    rig.run(6000);
    for (int n : { 60, 64 })
        rig.plugin->noteOff(n, 0);
    rig.run(2 * 6000); // the latched chord plays on
    EXPECT_EQ(rig.notes(), (std::vector<int> { 60, 64, 60 }));
    // Both latched keys are already up, so this key replaces the chord rather than joining it. The
    // step count of 1 below confirms that 60 and 64 are gone.
    rig.plugin->noteOn(70, 0.9f, 0); // a new chord from its first step
    rig.run(2 * 6000);
    EXPECT_EQ(rig.notes(), (std::vector<int> { 60, 64, 60, 70, 70 }));
    EXPECT_EQ(rig.plugin->engine().arpStepCount(), 1);
}

TEST(PolyArp, AddedKeysKeepTheStepCounterAndReleasedKeysStop)
{
    ArpRig rig(120.0);
    for (int n : { 60, 64, 67 })
        rig.plugin->noteOn(n, 0.9f, 0);
    rig.run(2 * 6000); // steps 0 and 1: 60 64
    // A key added while others are held changes the sorted list but not the counter. A restart
    // would have played 60 next, whereas the counter at 2 finds 64 again.
    rig.plugin->noteOn(62, 0.9f, 0);
    rig.run(6000); // counter 2 of 60 62 64 67: 64
    EXPECT_EQ(rig.notes(), (std::vector<int> { 60, 64, 64 }));
    for (int n : { 60, 62, 64, 67 })
        rig.plugin->noteOff(n, 0);
    rig.run(3 * 6000);
    EXPECT_EQ(rig.notes().size(), 3u);
    // -1 means that the arpeggiator has no note sounding.
    EXPECT_EQ(rig.plugin->engine().arpSoundingNote(), -1);
    // Keys held when the arpeggiator goes off do not reach the voices.
    rig.plugin->noteOn(60, 0.9f, 0);
    // Two blocks are enough for the new key's first step, the fourth note in the list. The count
    // must still be four after the arpeggiator is switched off with the key held.
    rig.run(64);
    rig.plugin->setParameter(Arp, 0.f);
    rig.run(64);
    EXPECT_EQ(rig.notes().size(), 4u);
    EXPECT_EQ(rig.plugin->engine().arpSoundingNote(), -1);
}
