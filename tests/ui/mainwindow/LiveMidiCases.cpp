// Live MIDI through a fake engine: the ring drained in slices, the port clocks,
// the routing order, note-offs that follow their note-on, live keys through
// MIDI effects with key switches, controllers and the song sampler.
#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/MidiIo.h"
#include "model/AudioFile.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/transport/CaptureHistory.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/patterns/BendRange.h"
#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/transport/SurfaceActions.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/noteattrs/NoteAttributesDialog.h"
#include "ui/pianoroll/PianoRollView.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the place of the audio engine behind the window's live MIDI. The lambdas from calls() hold
// this object's address and write to log in the order the window makes the calls, so a test can
// compare whole sequences as text. The object must stay where it is and outlive the window that
// holds the calls.
struct FakeEngine
{
    // Events wait here oldest first: tests push at the back and popInput takes from the front.
    std::deque<midiio::InputEvent> ring;
    // Counts only the pops that delivered an event; asking an empty ring leaves it unchanged, so
    // it equals the number of events drained.
    int pops = 0;
    std::vector<std::string> log;
    // Ids that isPluginLoaded accepts. LiveTargetChoice relies on 77, 800000 and 1900000001 being
    // absent, to tell a plain unloaded id from the special ones that are kept anyway.
    QSet<std::int32_t> loaded { 5, 6, 9 };
    bool failNoteOn = false;
    int samplesSet = 0;

    livemidi::EngineCalls calls()
    {
        livemidi::EngineCalls c;
        c.popInput = [this](midiio::InputEvent* e) {
            if (ring.empty())
                return false;
            *e = ring.front();
            ring.pop_front();
            ++pops;
            return true;
        };
        c.noteOn = [this](std::int32_t id, int note, int velocity) {
            // Throws before the log line is written, so a failed note-on leaves no trace in log
            // and the test can expect it to be empty.
            if (failNoteOn)
                throw std::runtime_error("no instance");
            log.push_back("on " + std::to_string(id) + " " + std::to_string(note) + " " + std::to_string(velocity));
            return true;
        };
        c.noteOff = [this](std::int32_t id, int note) {
            log.push_back("off " + std::to_string(id) + " " + std::to_string(note));
            return true;
        };
        // The last three arguments are dropped to keep the log lines short. The note editor test
        // replaces this lambda with one that records the start offset and the channel as well.
        c.samplerNoteOn = [this](int note, int velocity, double, bool, int) {
            log.push_back("sampler on " + std::to_string(note) + " " + std::to_string(velocity));
            return true;
        };
        c.samplerNoteOff = [this](int note) {
            log.push_back("sampler off " + std::to_string(note));
            return true;
        };
        c.controlChange = [this](std::int32_t id, int controller, int value) {
            log.push_back("cc " + std::to_string(id) + " " + std::to_string(controller) + " " + std::to_string(value));
            return true;
        };
        c.pitchBend = [this](std::int32_t id, int value) {
            log.push_back("bend " + std::to_string(id) + " " + std::to_string(value));
        };
        // With -1 no note belongs to a pad, so keys go on to the instruments. The pad test swaps
        // in a lambda that gives note 36 to pad 0.
        c.padForNote = [](int) { return -1; };
        c.resetPadVoices = [] {};
        c.setPadsTakeInput = [](bool) {};
        c.isPluginLoaded = [this](std::int32_t id) { return loaded.contains(id); };
        // Only counts, which is enough to tell whether a second note loaded the sample again. It
        // reports success, so the sampler note that follows is played.
        c.setSamplerSample = [this](const AudioFile&) {
            ++samplesSet;
            return true;
        };
        // No note is reported as held by the sequencer, so note-offs in these tests depend only on
        // the live keys.
        c.sequencerHoldsNote = [](std::int32_t, int) { return false; };
        return c;
    }
};

// Lives outside the class, so it outlasts a single test; SetUp empties it to keep one test's
// messages out of the next.
std::vector<std::string> scriptSeen;

/** A script host that keeps the messages offered to it. */
class RecordingScripts : public Scripts::Extensions
{
public:
    // An empty mask says that no hook is listened to. That leaves the midiRouting switch as the
    // one thing that decides whether routeMidi is called.
    uint32_t hookMask() const override { return 0; }
    void runHook(int, const QVariantMap&) override {}
    void setProjectBridge(Scripts::ProjectBridge*) override {}
    QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override { return {}; }
    void routeMidi(int status, int channel, int data1, int data2) override
    {
        // The numbers are written in decimal: a note-on 0x90 on channel 2 for note 60 at velocity
        // 100 becomes "144 2 60 100".
        scriptSeen.push_back(std::to_string(status) + " " + std::to_string(channel) + " " + std::to_string(data1)
                             + " " + std::to_string(data2));
    }
};

// Builds a real MainWindow and replaces its engine calls and instrument choice. Members are
// destroyed in reverse order, so w goes first, while the fake engine and the script host it may
// still call exist. Keep w declared last.
class LiveMidi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.engineReady);
        w.liveMidi.calls = fake.calls();
        // Reads the member at call time, not at setup, so a test can change instrument while a key
        // is down and the next note sees the new value.
        w.liveMidi.newPatternInstrumentId = [this] { return instrument; };
        w.activeWorkflow = [] { return 0; };
        scriptSeen.clear();
    }
    void TearDown() override
    {
        // The script host is registered through a global pointer, so it must be cleared before
        // this fixture's scripts member is destroyed. The comparison leaves a host that some other
        // code installed alone.
        if (Scripts::extensions() == &scripts)
            Scripts::setExtensions(nullptr);
        // The switches are global too; resetting them keeps midiRouting from staying on for later
        // tests.
        Scripts::switches() = {};
    }
    /** Installs the recording host; `mapping` is the routing switch. */
    void listenAsScripts(bool mapping)
    {
        Scripts::setExtensions(&scripts);
        Scripts::switches().midiRouting = mapping;
    }
    RecordingScripts scripts;

    // Sends a note-on on channel 0. The final false marks the message as coming from a MIDI input;
    // the pad test passes true for the typing keys, which are routed differently.
    void on(int note, int velocity = 100) { w.routeMidiMessage(0x90, 0, note, velocity, false); }
    void off(int note) { w.routeMidiMessage(0x80, 0, note, 0, false); }
    /** A chain whose one effect is on, so live keys run the processor. */
    void giveChain(std::int32_t id, std::vector<int> kinds = { 4 })
    {
        midifx::Chain chain;
        for (int k : kinds)
            chain.append(midifx::makeEffect(k));
        // The chain is keyed by instrument id, so it affects a key only when that id is the live
        // target or is passed to liveKeyThroughMidiFx directly.
        w.midiFxChains.insert(id, chain);
    }

    FakeEngine fake;
    std::int32_t instrument = 5;
    MainWindow w;
};

using Log = std::vector<std::string>;

// One drain takes at most 512 events and leaves the rest for the next, which bounds the work of a
// single call. Nothing may be lost or reordered at the cut.
TEST_F(LiveMidi, RingOfSixHundredDrainsAsFiveHundredTwelveThenEightyEight)
{
    // Builds 300 pairs of note-on and note-off, stepping through notes 40 to 79. The last event, i
    // = 599, belongs to pair 299, and 299 % 40 = 19 gives note 59, hence the final "off 5 59".
    // Event 512 is even, so the first slice ends on a complete pair.
    for (int i = 0; i < 600; ++i) {
        midiio::InputEvent e;
        e.type = (i % 2) ? 0x80 : 0x90;
        e.data1 = std::uint8_t(40 + (i / 2) % 40);
        e.data2 = (i % 2) ? 0 : 90;
        fake.ring.push_back(e);
    }
    w.drainMidiInput();
    EXPECT_EQ(fake.pops, 512);
    EXPECT_EQ(fake.ring.size(), 88u);
    // Each event must give exactly one engine call. A note-off is sent only for a note that is
    // held, so this also shows that every note-on was recorded before its note-off arrived.
    EXPECT_EQ(fake.log.size(), 512u);
    w.drainMidiInput();
    EXPECT_EQ(fake.pops, 600);
    EXPECT_TRUE(fake.ring.empty());
    EXPECT_EQ(fake.log.size(), 600u);
    EXPECT_EQ(fake.log.back(), "off 5 59");
    // The age belongs to the event being routed; once the drain has ended it must be 0 again, or
    // later notes that do not come from the ring would count as late.
    EXPECT_DOUBLE_EQ(w.liveMidi.liveEventAgeSeconds, 0.0);
}

// An event's offset is the drain time minus its own time stamp in seconds, and its age is how far
// that offset lies above the smallest one seen on its port. The steps share one PortClocks object,
// so each result depends on the steps before it and their order matters.
TEST(LiveMidiPortClocks, AgesFollowTheSmallestOffsetAndResetWhenLate)
{
    struct Step {
        int port;
        double now;
        std::uint32_t timeMs;
        double age;
    };
    // Port 1's clock runs 10 s behind the drain's; port 2 stands alone.
    const Step steps[] = {
        { 1, 10.0, 0, 0.0 },      // first message: the offset is taken, age 0
        { 1, 10.3, 100, 0.2 },    // arrived 0.1 s after the first, seen 0.3 s later
        { 1, 10.35, 300, 0.05 },  // a larger offset leaves the stored one
        { 1, 10.35, 400, 0.0 },   // a smaller offset wins: 9.95
        { 2, 10.4, 5000, 0.0 },   // another port has its own offset
        { 1, 11.5, 310, 0.0 },    // would be 1.24 s old: the offset resets to 11.19
        { 1, 11.6, 360, 0.05 },   // measured from the reset offset
    };
    livemidi::PortClocks clocks;
    for (const Step& s : steps)
        EXPECT_NEAR(clocks.ageOf(s.port, s.now, s.timeMs), s.age, 1e-9) << s.port << " at " << s.now;
}

// Each case sends one message and checks three receivers: the engine, a waiting note-learn and the
// scripts. The scripts must get the message even when a learn or the keyboard sample takes it away
// from the instrument.
TEST_F(LiveMidi, RoutingOrderTable)
{
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> arrange;
        int status, data1, data2;
        Log engine;
        bool learnt;
    };
    // The bend case joins two seven-bit data bytes with the second as the high part: 0 + 64 * 128
    // = 8192, the centre of the wheel. The learn cases show that a waiting learn swallows
    // note-offs without reporting them, while controllers still reach the instrument.
    const Case cases[] = {
        { "note to the live instrument", [](MainWindow&) {}, 0x90, 60, 100, { "on 5 60 100" }, false },
        { "velocity-0 note-on is a note-off", [](MainWindow&) {}, 0x90, 60, 0, {}, false },
        { "controller to the live instrument", [](MainWindow&) {}, 0xB0, 7, 99, { "cc 5 7 99" }, false },
        { "pitch bend joins its data bytes", [](MainWindow&) {}, 0xE0, 0, 64, { "bend 5 8192" }, false },
        { "other kinds end after capture", [](MainWindow&) {}, 0xA0, 60, 10, {}, false },
        { "a waiting note-learn takes the note-on",
          [](MainWindow& m) { m.liveMidi.noteLearnCallback = [](int) {}; }, 0x90, 61, 100, {}, true },
        { "and a note-off too", [](MainWindow& m) { m.liveMidi.noteLearnCallback = [](int) {}; }, 0x80, 61, 0, {},
          false },
        { "a controller passes a waiting learn",
          [](MainWindow& m) { m.liveMidi.noteLearnCallback = [](int) {}; }, 0xB0, 1, 3, { "cc 5 1 3" }, false },
        { "a keyboard sample takes the keys",
          [](MainWindow& m) {
              m.liveMidi.keyboardSamplePath = QStringLiteral("/s/kick.wav");
              // Naming the same path here tells the router that the song sampler already holds the
              // sample, so the key sounds at once without any decoded audio in the media host.
              m.liveMidi.songSamplerPath = QStringLiteral("/s/kick.wav");
          },
          0x90, 62, 80, { "sampler on 62 80" }, false },
        { "a keyboard sample ignores controllers",
          [](MainWindow& m) { m.liveMidi.keyboardSamplePath = QStringLiteral("/s/kick.wav"); }, 0xB0, 7, 1, {},
          false },
    };
    listenAsScripts(true);
    for (const Case& c : cases) {
        MainWindow& m = w;
        // One window serves all cases, so what a case leaves behind must be removed. The first
        // case leaves note 60 held; without the clearing, the velocity-0 note-on of the second
        // would log "off 5 60" instead of nothing.
        m.liveMidi.noteLearnCallback = nullptr;
        m.liveMidi.keyboardSamplePath.clear();
        m.liveMidi.songSamplerPath.clear();
        m.liveMidi.heldAuditionNotes.clear();
        m.liveMidi.liveKeyNotes.clear();
        fake.log.clear();
        scriptSeen.clear();
        int learnt = -1;
        c.arrange(m);
        // The cases install an empty callback only to say that a learn is waiting. It is replaced
        // by one that writes to this iteration's learnt variable.
        if (m.liveMidi.noteLearnCallback)
            m.liveMidi.noteLearnCallback = [&learnt](int note) { learnt = note; };
        m.routeMidiMessage(c.status, 2, c.data1, c.data2, false);
        EXPECT_EQ(fake.log, c.engine) << c.name;
        // learnt starts at -1, which no data byte equals, so the comparison is true only when the
        // callback ran with the note that was sent.
        EXPECT_EQ(learnt == c.data1, c.learnt) << c.name;
        ASSERT_EQ(scriptSeen.size(), 1u) << c.name << ": the scripts see every message first";
        EXPECT_EQ(scriptSeen[0], std::to_string(c.status) + " 2 " + std::to_string(c.data1) + " "
                                     + std::to_string(c.data2))
            << c.name;
    }
}

// The host is installed but routing is off and its hook mask is 0, so the message skips the
// scripts and still reaches the instrument.
TEST_F(LiveMidi, ScriptsAreNotCalledWhileNothingMapsOrListens)
{
    listenAsScripts(false);
    on(60);
    EXPECT_TRUE(scriptSeen.empty());
    EXPECT_EQ(fake.log, Log({ "on 5 60 100" }));
}

// A note-off must go to the instrument that got the note-on, not to the current live target. Note
// 60 started on 5, so "off 5 60" follows even though 6 is now live; sending it to 6 would leave
// the note hanging on 5.
TEST_F(LiveMidi, NoteOffFollowsTheInstrumentOfItsNoteOnAndRetriggersRelease)
{
    on(60);
    instrument = 6; // the live target changes while the key is down
    on(62);
    off(60);
    on(62, 70); // a second note-on of a held note: off first, then on
    off(62);
    EXPECT_EQ(fake.log, Log({ "on 5 60 100", "on 6 62 100", "off 5 60", "off 6 62", "on 6 62 70", "off 6 62" }));
    EXPECT_TRUE(w.liveMidi.heldAuditionNotes.isEmpty());
}

// The router has to absorb the exception from the engine and enter the note as held only after a
// successful note-on. Otherwise the later key release would send a note-off for a note that never
// sounded.
TEST_F(LiveMidi, FailedNoteOnIsNotHeldAndItsNoteOffSendsNothing)
{
    fake.failNoteOn = true;
    on(60);
    off(60);
    EXPECT_TRUE(fake.log.empty());
    EXPECT_TRUE(w.liveMidi.heldAuditionNotes.isEmpty());
}

// Checks which id live keys go to, from the workflow, the armed track, the active clip and the
// fallback. A negative fallback such as -3 ends as 0. A clip with a sample and no plug-in also
// gives 0, and the fallback 5 must not replace it.
TEST_F(LiveMidi, LiveTargetChoice)
{
    struct Case {
        const char* name;
        int workflow;
        std::int32_t armed;
        bool withClip;
        std::int32_t clipInstrument;
        const char* samplePath;
        std::int32_t fallback;
        std::int32_t expected;
    };
    const Case cases[] = {
        { "no clip: the new-pattern instrument", 0, 0, false, 0, "", 5, 5 },
        { "no clip, none: 0", 0, 0, false, 0, "", -3, 0 },
        { "linear: the armed track's instrument first", 1, 9, true, 6, "", 5, 9 },
        { "simple without an armed instrument: the clip", 2, 0, true, 6, "", 5, 6 },
        { "default workflow ignores arming", 0, 9, true, 6, "", 5, 6 },
        { "a loaded clip instrument", 0, 0, true, 6, "", 5, 6 },
        { "the pad sampler always", 0, 0, true, 800000, "", 5, 800000 },
        { "a placeholder of a missing plug-in", 0, 0, true, 1900000001, "", 5, 1900000001 },
        { "an instrument not loaded: the new-pattern one", 0, 0, true, 77, "", 5, 5 },
        { "an instrument not loaded, no fallback: itself", 0, 0, true, 77, "", 0, 77 },
        { "a sample clip: the song sampler", 0, 0, true, 0, "/s/a.wav", 5, 0 },
    };
    morvellan::ClipData* clip = nullptr; // placed at the first case that has one (cases without come first)
    for (const Case& c : cases) {
        w.activeWorkflow = [&c] { return c.workflow; };
        w.liveMidi.armedTrackInstrument = [&c] { return c.armed; };
        instrument = c.fallback;
        if (c.withClip && !clip) {
            clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
            ASSERT_NE(clip, nullptr);
            patternclips::setActiveClip(w, clip);
        }
        // The one active clip is rewritten for each case. Before it exists the target must be
        // null, which the comparison with clip below covers too.
        if (clip) {
            clip->pluginId = c.clipInstrument;
            clip->samplePath = QString::fromLatin1(c.samplePath);
        }
        EXPECT_EQ(w.liveMidiTarget(), clip) << c.name;
        EXPECT_EQ(w.liveMidiPluginId(), c.expected) << c.name;
    }
}

// Track 1 is the lowest armed one but has instrument 0, so it is passed over; track 3 gives 9 and
// wins over track 6. The result must not depend on the order in which the tracks were armed.
TEST_F(LiveMidi, ArmedTracksPlayTheLowestOneWithAnInstrumentUnderTheLinearWorkflow)
{
    // Without this hook the window has to find a fallback by itself, which the check under
    // workflow 0 relies on.
    w.liveMidi.newPatternInstrumentId = nullptr;
    w.trackInstrumentPluginId = [](int track) { return track == 1 ? 0 : track == 3 ? 9 : track == 6 ? 6 : 0; };
    w.armedTracks = { 6, 3, 1 };
    EXPECT_EQ(w.armedTrackInstrument(), 9);
    w.activeWorkflow = [] { return 1; };
    EXPECT_EQ(w.liveMidiPluginId(), 9);
    w.activeWorkflow = [] { return 0; };
    EXPECT_EQ(w.liveMidiPluginId(), 9) << "without a clip: the first track that has an instrument";
    w.armedTracks.clear();
    EXPECT_EQ(w.armedTrackInstrument(), 0);
}

// Each held key keeps the list of pitches its effects produced. Releasing a key stops only those
// pitches that no other held key lists, and the release uses the stored list instead of running
// the effects again.
TEST_F(LiveMidi, ChordReleaseKeepsNotesAnotherKeyHolds)
{
    giveChain(5);
    // Turns one key into a major chord: 60 gives 60, 64 and 67, while 64 gives 64, 68 and 71.
    // Pitch 64 is therefore in both lists.
    w.liveMidi.runChain = [](const std::vector<midifx::MidiFxNote>& in, const midifx::Chain&,
                             const midifx::MidiFxContext&) {
        std::vector<midifx::MidiFxNote> out;
        for (int step : { 0, 4, 7 }) {
            midifx::MidiFxNote e = in[0];
            e.pitch += step;
            out.push_back(e);
        }
        return out;
    };
    on(60); // C E G
    on(64); // E G# B; E retriggers
    fake.log.clear();
    off(60);
    EXPECT_EQ(fake.log, Log({ "off 5 60", "off 5 67" })) << "E stays: its own key lists it";
    fake.log.clear();
    off(64);
    EXPECT_EQ(fake.log, Log({ "off 5 64", "off 5 68", "off 5 71" }));
    EXPECT_TRUE(w.liveMidi.liveKeyNotes.isEmpty());
}

// Pitches 130 and 128 lie above the MIDI limit of 127 and are dropped, not clamped. Of the two
// notes at 61 the first stays, and its velocity 200 is cut to 127; the later one with velocity 10
// is ignored.
TEST_F(LiveMidi, EffectResultsDropHighAndRepeatedPitchesAndClampVelocity)
{
    giveChain(5);
    w.liveMidi.runChain = [](const std::vector<midifx::MidiFxNote>&, const midifx::Chain&,
                             const midifx::MidiFxContext&) {
        std::vector<midifx::MidiFxNote> out(4);
        out[0].pitch = 130;
        out[1].pitch = 128;
        out[2].pitch = 61, out[2].velocity = 200;
        out[3].pitch = 61, out[3].velocity = 10;
        return out;
    };
    const auto notes = w.liveKeyThroughMidiFx(5, 60, 100);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], std::make_pair(61, 127));
}

// Effects that need time to pass are switched off in the chain handed to runChain, yet they stay
// in it: the size is still 4, so positions do not shift.
TEST_F(LiveMidi, LiveKeysAreNeverLengthenedArpeggiatedOrRepeated)
{
    giveChain(5, { 1, 5, 7, 8 });
    midifx::Chain seen;
    w.liveMidi.runChain = [&seen](const std::vector<midifx::MidiFxNote>& in, const midifx::Chain& chain,
                                  const midifx::MidiFxContext&) {
        seen = chain;
        return in;
    };
    w.liveKeyThroughMidiFx(5, 60, 100);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].on) << "transpose stays";
    EXPECT_FALSE(seen[1].on);
    EXPECT_FALSE(seen[2].on);
    EXPECT_FALSE(seen[3].on);

    // Only switched-off kinds: the key passes unchanged and the counter stays.
    giveChain(6, { 7, 8 });
    // When nothing in the chain is left on, runChain is skipped altogether. The empty seen and the
    // unmoved counter prove it, so such keys do not shift the seed of later ones.
    const int counter = w.liveMidi.liveKeyCounter;
    seen.clear();
    EXPECT_EQ(w.liveKeyThroughMidiFx(6, 62, 90), (QList<std::pair<int, int>> { { 62, 90 } }));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(w.liveMidi.liveKeyCounter, counter);
}

// runChain is left as the window set it, so the effects really run. A transpose of 5 turns 60 into
// 65, and the release must name 65 too; "off 5 60" would leave the sounding note on.
TEST_F(LiveMidi, RealChainTransposesButDoesNotArpeggiate)
{
    midifx::Effect up = midifx::makeEffect(1);
    up.settings[0] = 5;
    midifx::Chain chain { up, midifx::makeEffect(7), midifx::makeEffect(8) };
    w.midiFxChains.insert(5, chain);
    on(60);
    off(60);
    EXPECT_EQ(fake.log, Log({ "on 5 65 100", "off 5 65" }));
}

// First checks the song key through the effects themselves, then replaces runChain to inspect the
// context each key is given.
TEST_F(LiveMidi, LiveKeysRunInTheSongsMetreAndKeyWithACountingSeed)
{
    midifx::Effect scale = midifx::makeEffect(2);
    // 4095 has all twelve pitch bits set. If the effect used this scale instead of the song key, C
    // would pass unchanged and the first check would fail.
    scale.settings[1] = 4095; // its own scale lets every note through
    scale.settings[3] = 1;    // follow the song key
    w.midiFxChains.insert(5, { scale });
    w.timeSigNumerator = 3;
    w.timeSigDenominator = 8;
    w.songKeyRoot = 2;
    w.songKeyMode = 1; // D major
    // Counted from the root D, C is step 10, which a major scale lacks; steps 9 and 11, B and C
    // sharp, are equally near and the lower one wins. F sharp, note 66, is step 4 and belongs to
    // the scale, so it passes.
    EXPECT_EQ(w.liveKeyThroughMidiFx(5, 60, 100), (QList<std::pair<int, int>> { { 59, 100 } })) << "C to B, ties down";
    EXPECT_EQ(w.liveKeyThroughMidiFx(5, 66, 100), (QList<std::pair<int, int>> { { 66, 100 } }));

    midifx::MidiFxContext seen;
    w.liveMidi.runChain = [&seen](const std::vector<midifx::MidiFxNote>& in, const midifx::Chain&,
                                  const midifx::MidiFxContext& context) {
        seen = context;
        return in;
    };
    // The keys played above have already moved the counter, so its present value is the base: the
    // next key gets counter + 1 as its seed and the one after it counter + 2.
    const int counter = w.liveMidi.liveKeyCounter;
    w.liveKeyThroughMidiFx(5, 62, 100);
    // Both timings count sixteenth steps: a 3/8 bar has 3 * 16 / 8 = 6 and one eighth-note beat
    // has 16 / 8 = 2.
    EXPECT_DOUBLE_EQ(seen.timingA, 6.0);
    EXPECT_DOUBLE_EQ(seen.timingB, 2.0);
    EXPECT_DOUBLE_EQ(seen.lengthSteps, 0.0) << "no clip";
    EXPECT_EQ(seen.keyRoot, 2);
    // One bit for each step of the major scale above the root, 0, 2, 4, 5, 7, 9 and 11: 1 + 4 + 16
    // + 32 + 128 + 512 + 2048 = 2741.
    EXPECT_EQ(seen.keyMask, 2741);
    EXPECT_EQ(seen.seed, std::uint32_t(counter + 1));
    w.songKeyMode = 0;
    w.liveKeyThroughMidiFx(5, 62, 100);
    EXPECT_EQ(seen.keyMask, 0) << "no song key";
    EXPECT_EQ(seen.seed, std::uint32_t(counter + 2));
}

// An articulation must be selected before the key sounds, so its controller and key-switch note go
// out first. The switch is released only after the played note has started, which makes it still
// down at that note-on.
TEST_F(LiveMidi, KeySwitchSoundsAroundTheKeysNoteOns)
{
    artic::Map map;
    artic::Item legato;
    legato.id = 3;
    legato.keys = { 24 };
    legato.keyVelocity = 90;
    legato.cc = { { 32, 5 } };
    map.items.append(legato);
    w.articulationMaps.insert(5, map);
    w.liveMidi.liveArticulationFor = [](std::int32_t) { return 3; };

    on(60);
    EXPECT_EQ(fake.log, Log({ "cc 5 32 5", "on 5 24 90", "on 5 60 100", "off 5 24" }));
    EXPECT_TRUE(w.liveMidi.heldKeySwitches.isEmpty());
    // The switch no longer sounds but is remembered. The second key below still sends the whole
    // articulation again, even though the same switch was the last one used.
    EXPECT_EQ(w.liveMidi.lastKeySwitch, QList<int>({ 24 }));

    fake.log.clear();
    on(24); // the played key is the key switch itself: it keeps sounding
    // No "off 5 24" may follow here: it would cut off the note the player is holding, since both
    // share the same pitch.
    EXPECT_EQ(fake.log, Log({ "cc 5 32 5", "on 5 24 90", "on 5 24 100" }));
}

// Arming cleans the path, so "/s/../s/pad.wav" and "/s/pad.wav" are one key in the decoded audio.
// Loading into the sampler is left to the first note, and a note that comes before the decode is
// dropped, not played late.
TEST_F(LiveMidi, KeyboardSampleLoadsOnceAndWaitsForItsDecode)
{
    audioclips::Host& media = w.audioClips();
    QStringList asked;
    media.ensureAudioLoaded = [&asked](const QString& p) { asked << p; };
    w.armKeyboardPitchSample(QStringLiteral("/s/../s/pad.wav"));
    EXPECT_EQ(w.liveMidi.keyboardSamplePath, QStringLiteral("/s/pad.wav"));

    on(60); // not decoded yet: asked for, the note dropped
    EXPECT_EQ(asked, QStringList({ QStringLiteral("/s/pad.wav") }));
    EXPECT_TRUE(fake.log.empty());

    AudioFile file;
    file.ok = true;
    media.decodedAudio.insert(QStringLiteral("/s/pad.wav"), file);
    on(60);
    on(64);
    off(60);
    EXPECT_EQ(fake.samplesSet, 1) << "the second note does not swap the sampler again";
    EXPECT_EQ(fake.log, Log({ "sampler on 60 100", "sampler on 64 100", "sampler off 60" }));

    // A new sample releases what the old one holds before it is armed.
    fake.log.clear();
    // Key 60 is already up, so only 64 is left to release. It must stop before the swap, and its
    // key light must go out with it.
    w.armKeyboardPitchSample(QStringLiteral("/s/other.wav"));
    EXPECT_EQ(fake.log, Log({ "sampler off 64" }));
    EXPECT_EQ(livemidi::keyLightFlags(64) & livemidi::kLiveLight, 0);
}

// The lights are read through a free function that takes only the note number, and each source has
// its own bit. The mask keeps this check to live keys, whatever other bits are set for the same
// key.
TEST_F(LiveMidi, KeyLightsFollowLiveNotes)
{
    on(70, 90);
    EXPECT_NE(livemidi::keyLightFlags(70) & livemidi::kLiveLight, 0);
    off(70);
    EXPECT_EQ(livemidi::keyLightFlags(70) & livemidi::kLiveLight, 0);
}

// A new preview first stops the one that sounds, so previews cannot pile up. The clip is a local
// object outside the song, and its own instrument 6 is used, not the live target 5.
TEST_F(LiveMidi, PreviewNoteIsOneAtATime)
{
    morvellan::ClipData clip;
    clip.pluginId = 6;
    w.previewNote(&clip, 60, 100);
    w.previewNote(&clip, 62, 90);
    w.stopAuditionNotes();
    EXPECT_EQ(fake.log, Log({ "on 6 60 100", "off 6 60", "on 6 62 90", "off 6 62" }));
    EXPECT_EQ(w.liveMidi.previewKey, -1);
    EXPECT_EQ(livemidi::keyLightFlags(62) & livemidi::kPreviewLight, 0);
}

TEST_F(LiveMidi, TransportModeChangeStopsThePreviewNote)
{
    // Replacing these calls keeps the mode change from touching a real transport, so the note-off
    // in the log comes from the preview being stopped.
    w.transportCalls.isPlaying = [] { return false; };
    w.transportCalls.switchPatternMode = [](bool) {};
    w.transportCalls.stop = [] {};
    morvellan::ClipData clip;
    clip.pluginId = 6;
    w.previewNote(&clip, 64, 100);
    w.setTransportMode(QStringLiteral("pattern"));
    EXPECT_EQ(fake.log, Log({ "on 6 64 100", "off 6 64" }));
    EXPECT_EQ(w.liveMidi.previewKey, -1);
}

// Values from the settings are limited on their way to the input layer: a fixed velocity of 300
// becomes 127.
TEST_F(LiveMidi, VelocitySettingsReachTheInputLayer)
{
    QSettings settings;
    settings.setValue(QStringLiteral("midi/velocityCurveGamma"), 2.5);
    settings.setValue(QStringLiteral("midi/velocityFixed"), true);
    settings.setValue(QStringLiteral("midi/velocityFixedValue"), 300);
    w.applyMidiVelocitySettings();
    EXPECT_DOUBLE_EQ(midiio::velocityCurvePower(), 2.5);
    EXPECT_EQ(midiio::fixedVelocityValue(), 127);
    // QSettings keeps values between runs, and the input layer keeps them beyond this window. Both
    // steps are needed: removing the keys restores the defaults in the store, and applying again
    // passes them on.
    settings.remove(QStringLiteral("midi/velocityCurveGamma"));
    settings.remove(QStringLiteral("midi/velocityFixed"));
    settings.remove(QStringLiteral("midi/velocityFixedValue"));
    w.applyMidiVelocitySettings();
}

} // namespace

namespace {

// Plays a plug-in with its own bend parameters. Values that are set are also stored, so an undo or
// redo acts on the state the previous step left, as with a real plug-in.
struct FakeBendPlugin
{
    QString name;
    QList<bendrange::Parameter> params;
    int engineRange = 48;
    std::vector<std::string> log;

    bendrange::Calls calls()
    {
        bendrange::Calls c;
        c.title = [this](std::int32_t) { return name; };
        c.parameters = [this](std::int32_t) { return std::optional<QList<bendrange::Parameter>>(params); };
        c.setParameter = [this](std::int32_t, std::int32_t index, double value) {
            for (bendrange::Parameter& p : params)
                if (p.index == index)
                    p.normalized = value;
            log.push_back("param " + std::to_string(index) + " " + QString::number(value).toStdString());
            return true;
        };
        c.engineRange = [this](std::int32_t) { return engineRange; };
        // Stores the range as well as logging it, so the undo step can read the old range of 48
        // before the change and the redo check can see 24 again.
        c.setMpe = [this](std::int32_t, bool on, int range) {
            engineRange = range;
            log.push_back(std::string(on ? "mpe on " : "mpe off ") + std::to_string(range));
        };
        return c;
    }
};

// The request is for 48 semitones, but this plug-in ends at 24, so its two bend parameters go to
// the ends of their normalised range, up to 1 and down to 0, and the engine is set to the same 24.
// Cutoff is left alone. An undo must restore all three values in one step: 0.6, 0.4 and 48.
TEST_F(LiveMidi, OwnBendRangeOfKnownPluginsIsOneUndoStep)
{
    FakeBendPlugin serum;
    serum.name = QStringLiteral("Serum 2.vst3");
    serum.params = { { 0, QStringLiteral("Cutoff"), 0.3 }, { 4, QStringLiteral("Bend Up"), 0.6 },
                     { 5, QStringLiteral("Bend Down"), 0.4 } };
    w.liveMidi.bend = serum.calls();
    // With an empty text the window composes the status line itself, leaving ".vst3" out of the
    // plug-in's name. The refusal test passes a text of its own, which is shown as it is.
    ASSERT_TRUE(w.setPluginBendRange(7, 48, QString()));
    EXPECT_EQ(serum.log, (std::vector<std::string> { "param 4 1", "param 5 0", "mpe on 24" }));
    EXPECT_EQ(w.statusText, QStringLiteral("Serum 2's bend range set to 24 semitones, to match MPE"));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Set Serum 2's bend range to 24"));
    EXPECT_TRUE(w.liveMidi.ownBendRangeChanges.contains(7));

    serum.log.clear();
    w.undoStack->undo();
    EXPECT_EQ(serum.log, (std::vector<std::string> { "param 4 0.6", "param 5 0.4", "mpe on 48" }))
        << "MPE stays on after an undo";
    w.undoStack->redo();
    EXPECT_DOUBLE_EQ(serum.params[1].normalized, 1.0);
    EXPECT_EQ(serum.engineRange, 24);
}

// The value written is a share of the parameter's full range: 12 of 48 semitones gives 0.25. A
// refused request must leave the plug-in untouched and add no undo step.
TEST_F(LiveMidi, OwnBendRangeRefusals)
{
    struct Case {
        const char* name;
        const char* plugin;
        std::int32_t id;
        int semitones;
        bool ok;
        const char* log;
    };
    const Case cases[] = {
        { "vital has only an up range", "Vital", 3, 12, true, "param 9 0.25" },
        { "unknown plug-in", "Surge XT", 3, 12, false, "" },
        { "no id", "Vital", 0, 12, false, "" },
        { "no range", "Vital", 3, 0, false, "" },
    };
    for (const Case& c : cases) {
        FakeBendPlugin plugin;
        plugin.name = QString::fromLatin1(c.plugin);
        plugin.params = { { 9, QStringLiteral("Pitch Bend Range"), 0.5 } };
        w.liveMidi.bend = plugin.calls();
        // The undo stack carries over from case to case, so each one is measured against its count
        // at the start: one more on success, the same on refusal.
        const int steps = w.undoStack->count();
        EXPECT_EQ(w.setPluginBendRange(c.id, c.semitones, QStringLiteral("custom")), c.ok) << c.name;
        EXPECT_EQ(w.undoStack->count(), steps + (c.ok ? 1 : 0)) << c.name;
        // Compares only the first call, which is the parameter change; whatever follows it for the
        // engine's range is not checked here.
        EXPECT_EQ(plugin.log.empty() ? std::string() : plugin.log.front(), std::string(c.log)) << c.name;
        if (c.ok) {
            EXPECT_EQ(w.statusText, QStringLiteral("custom")) << c.name;
        }
    }
}

} // namespace

// A pattern with no plug-in previews through the song sampler. The test goes from a sample that is
// not loaded, through a loaded one, to the fallback taken when the pattern names no sample.
TEST_F(LiveMidi, NoteEditorPreviewPlaysTheSongSamplerWithThePatternsSample)
{
    audioclips::Host& media = w.audioClips();
    QStringList asked;
    media.ensureAudioLoaded = [&asked](const QString& p) { asked << p; };
    fake.log.clear();
    // Replaces the fixture's shorter lambda, since here the offset handed to onPreview and the
    // channel must be seen to arrive at the sampler.
    w.liveMidi.calls.samplerNoteOn = [this](int note, int velocity, double into, bool, int channel) {
        fake.log.push_back("sampler on " + std::to_string(note) + " " + std::to_string(velocity) + " at "
                           + QString::number(into).toStdString() + " ch " + std::to_string(channel));
        return true;
    };
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 1, 0.0, false);
    ASSERT_TRUE(clip);
    clip->pluginId = 0;
    clip->samplePath = QStringLiteral("/s/loop.wav");
    NoteData quiet;
    quiet.note = 60;
    quiet.velocity = 0;
    quiet.lengthSteps = 4;
    NoteData loud = quiet;
    loud.note = 64;
    loud.velocity = 90;
    loud.startStep = 8;
    clip->midiNotes = { quiet, loud };
    w.showClipInRoll(clip);
    ASSERT_EQ(w.pianoRollView->clip, clip);
    // The editor is opened by position in the grid's list, so the position is looked up by pitch
    // each time instead of assuming that the grid keeps the clip's order.
    const auto indexOf = [&](int pitch) {
        const QList<NoteData>& notes = w.pianoRollView->grid->notes();
        for (int i = 0; i < notes.size(); ++i)
            if (notes[i].note == pitch)
                return i;
        return -1;
    };
    const auto holdBox = [&](int pitch) {
        // Runs in place of the modal dialog, which would otherwise wait for a user. It presses and
        // releases the preview, then answers Rejected so that the note itself is not edited.
        w.runNoteDialog = [](noteattrs::Dialog& d) {
            d.onPreview(0.25);
            d.onPreviewStop();
            return int(QDialog::Rejected);
        };
        fake.log.clear();
        w.openNoteEditor(indexOf(pitch));
        return fake.log;
    };

    EXPECT_EQ(holdBox(64), Log({ "sampler off 64" })) << "a sample that is not loaded is asked for and not played";
    EXPECT_EQ(asked, QStringList({ QStringLiteral("/s/loop.wav") }));

    AudioFile file;
    file.ok = true;
    media.decodedAudio.insert(QStringLiteral("/s/loop.wav"), file);
    // The pitch is released before it is started, so a preview begins cleanly even if the same
    // note still sounds; the last line is the box being let go.
    EXPECT_EQ(holdBox(64), Log({ "sampler off 64", "sampler on 64 90 at 0.25 ch -1", "sampler off 64" }));
    EXPECT_EQ(fake.samplesSet, 1);
    EXPECT_EQ(w.liveMidi.songSamplerPath, QStringLiteral("/s/loop.wav"));
    EXPECT_EQ(holdBox(60), Log({ "sampler off 60", "sampler on 60 1 at 0.25 ch -1", "sampler off 60" }))
        << "velocity 0 plays at 1, and the sampler keeps its sample";
    EXPECT_EQ(fake.samplesSet, 1);

    // Without a sample of its own the pattern previews the asset bin's choice.
    clip->samplePath.clear();
    media.lastSelectedAssetPath = QStringLiteral("/s/hat.wav");
    media.decodedAudio.insert(QStringLiteral("/s/hat.wav"), file);
    // The fallback path differs from the one the sampler holds, so this preview must load again,
    // which raises samplesSet from 1 to 2.
    holdBox(64);
    EXPECT_EQ(w.liveMidi.songSamplerPath, QStringLiteral("/s/hat.wav"));
    EXPECT_EQ(fake.samplesSet, 2);
}

// While a pad waits for its note, the key becomes that pad's mapping and goes no further.
// Afterwards the same window shows how a pad note is captured from each kind of keyboard.
TEST_F(LiveMidi, APadWaitingForItsNoteTakesTheKeyAndCaptureNamesPadsForMidiOnly)
{
    w.showPadSamplerWorkspace();
    PadSamplerPanel* panel = w.padSamplerPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(w.padSamplerWindow && w.padSamplerWindow->isVisible());
    // Cleared after the workspace is open, so that only calls caused by the keys below are
    // compared.
    fake.log.clear();
    const std::size_t before = w.captureHistory.events().size();
    panel->beginMidiLearn(2);
    on(45);
    EXPECT_FALSE(panel->isLearningNotes());
    EXPECT_EQ(panel->padSlots()[2].params.note, 45);
    EXPECT_EQ(w.captureHistory.events().size(), before) << "the mapping takes the key: the capture misses it";
    off(45);
    EXPECT_EQ(fake.log, Log()) << "and no instrument hears it";
    // Without this flag the capture would not name 5, because it records a plug-in as target only
    // when it counts as an instrument.
    w.pluginController()->instrumentFlags.insert(5, true);

    // Note 36 plays a pad: from MIDI the capture names the pads, from the typing keys the live instrument.
    w.liveMidi.calls.padForNote = [](int note) { return note == 36 ? 0 : -1; };
    // The pads must own the keyboard for the next two messages to tell the sources apart: the same
    // note 36 goes to the pads from MIDI and to instrument 5 from the typing keys.
    ASSERT_TRUE(w.padsOwnKeyboard());
    on(36);
    ASSERT_FALSE(w.captureHistory.events().empty());
    EXPECT_EQ(w.captureHistory.events().back().target, livemidi::kPadSamplerId);
    EXPECT_EQ(fake.log, Log()) << "the pads sound from the input itself";
    w.routeMidiMessage(0x90, 0, 36, 100, true);
    EXPECT_EQ(w.captureHistory.events().back().target, 5);
    EXPECT_EQ(fake.log, Log({ "on 5 36 100" }));
}

// Id 9 is flagged as an effect. Captured notes skip it and take the pattern's plug-in; when that
// is 9 as well, the target becomes 0, because a recorded note could not be played by an effect.
TEST_F(LiveMidi, CapturedNotesNameAnInstrumentNeverAnEffect)
{
    PluginController* plugins = w.pluginController();
    ASSERT_NE(plugins, nullptr);
    plugins->instrumentFlags.insert(5, true);
    plugins->instrumentFlags.insert(6, true);
    plugins->instrumentFlags.insert(9, false);
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    patternclips::setActiveClip(w, clip);
    struct Case {
        const char* name;
        std::int32_t armed;     // the linear workflow's armed instrument, 0: none
        std::int32_t pattern;   // the active pattern's instrument
        std::int32_t expected;
    };
    const Case cases[] = {
        { "the pattern's instrument", 0, 6, 6 },
        { "an effect gives way to the pattern's instrument", 9, 6, 6 },
        { "an effect over a pattern without one gives 0", 9, 9, 0 },
        { "an armed instrument stays", 5, 6, 5 },
    };
    // Arming counts only under this workflow; under the default one the armed ids in the table
    // would have no influence.
    w.activeWorkflow = [] { return 1; };
    for (const Case& c : cases) {
        w.liveMidi.armedTrackInstrument = [&c] { return c.armed; };
        clip->pluginId = c.pattern;
        on(50);
        off(50);
        const auto& events = w.captureHistory.events();
        // The history grows with each case and ends with the note-off of the key just played, so
        // the search runs backwards to the newest note-on.
        auto it = std::find_if(events.rbegin(), events.rend(),
                               [](const CapturedEvent& e) { return e.kind == CapturedEvent::NoteOn; });
        ASSERT_NE(it, events.rend()) << c.name;
        EXPECT_EQ(it->target, c.expected) << c.name;
    }
}

// The memory holds the last seen timeline and mixer selections, and a change in one of them moves
// the focus. The steps share it, so they form one story and cannot be reordered. A result that is
// not among the listed tracks becomes -1 unless the selected track can take over.
TEST(SurfaceFocus, FollowsWhicheverSelectionChangedLastWhileTheSurfaceListsIt)
{
    struct Step {
        int selected, strip;
        QList<std::int32_t> tracks;
        int expected;
    };
    const QList<std::int32_t> all { 0, 1, 2, 3 };
    const Step steps[] = {
        { 1, 2, all, 1 },       // the first mixer selection seen takes nothing
        { 1, 3, all, 3 },       // the strip moved last
        { 1, 3, all, 3 },       // nothing moved: it stands
        { 2, 3, all, 2 },       // the timeline moved last
        { 2, 0, { 1, 3 }, -1 }, // a strip the surface does not list, nor the selected track
        { 3, 0, { 1, 3 }, 3 },
        { 3, 1, {}, -1 },       // no tracks: 0, which the list lacks
    };
    surfacefocus::Memory memory;
    int at = 0;
    for (const Step& s : steps)
        EXPECT_EQ(surfacefocus::focusedTrack(memory, s.selected, s.strip, s.tracks), s.expected) << "step " << at++;
}

TEST(SurfaceActions, TracksFoldingSelectionTogglesAndSeekStepReachTheWindow)
{
    MainWindow w;
    // The window may open with fewer rows; the loop fills it up to four, so tracks 0 to 3 exist
    // for the steps below.
    while (w.trackHeaders.size() < 4)
        w.addTrackHeaderRow(int(w.trackHeaders.size()), QStringLiteral("Track"));
    ASSERT_TRUE(w.timeline);
    ASSERT_GE(w.timeline->trackCount(), 4);
    const ControlSurface::Actions a = surfaceActionsFor(w);
    // The list is read from the timeline at the moment of the call, in display order, so it has to
    // be fetched again after each fold.
    const QList<std::int32_t> shown = a.tracks();
    EXPECT_EQ(shown, QList<std::int32_t>(w.timeline->tree.displayOrder.cbegin(), w.timeline->tree.displayOrder.cend()));

    const int folder = w.timeline->groupTracks({ 1, 2 });
    ASSERT_GE(folder, 0);
    w.timeline->setFolderCollapsed(folder, true);
    // A collapsed folder is listed itself while its two tracks are hidden, so the surface shows
    // what the timeline shows.
    const QList<std::int32_t> folded = a.tracks();
    EXPECT_TRUE(folded.contains(folder));
    EXPECT_FALSE(folded.contains(1));
    EXPECT_FALSE(folded.contains(2));
    EXPECT_TRUE(folded.contains(3));
    w.timeline->setFolderCollapsed(folder, false);

    // Selecting from the surface is a plain click on the header row.
    a.selectedTrack(); // the first look sets the memory
    a.selectTrack(3);
    EXPECT_TRUE(w.trackHeaders[3]->selected);
    EXPECT_EQ(a.selectedTrack(), 3);
    a.selectTrack(0);
    EXPECT_FALSE(w.trackHeaders[3]->selected);
    EXPECT_EQ(a.selectedTrack(), 0);

    // Mute and solo go through the header, which tells the mixer.
    w.projectModified = false;
    a.toggleMute(0);
    EXPECT_TRUE(w.trackHeaders[0]->muted);
    EXPECT_TRUE(a.isMuted(0));
    EXPECT_TRUE(w.projectModified);
    a.toggleMute(0);
    EXPECT_FALSE(w.trackHeaders[0]->muted);
    EXPECT_FALSE(a.isMuted(0));
    a.toggleSolo(3);
    EXPECT_TRUE(w.trackHeaders[3]->soloed);
    EXPECT_TRUE(a.isSoloed(3));
    // An index below 0 must be ignored, because the surface can report -1 when no track has the
    // focus.
    a.toggleMute(-1); // nothing

    // One press moves a bar at the timeline's tempo.
    w.timeline->setTempo(100.0);
    EXPECT_NEAR(a.seekStep(), w.timeline->secondsPerBarAt(100.0), 1e-9);
    // At 100 beats a minute a beat lasts 0.6 s and four of them 2.4 s, which the formula scales by
    // the metre: 4/4 stays at 2.4, and 3/4 would give 2.4 * 3 * 4 / 4 / 4 = 1.8.
    EXPECT_NEAR(a.seekStep(), 2.4 * timeline::songNumerator() * 4.0 / timeline::songDenominator() / 4.0, 1e-9);
}
