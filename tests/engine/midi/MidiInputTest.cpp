// The MIDI input callback: velocity rules, the input ring, the monitor log
// and pad triggering; and the output ports.

#include "../EngineTestSupport.h"
#include "FakeMidi.h"
#include "engine/pads/PadSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using miditest::FakeMidi;

namespace {

// Two ports are open in each test, so an event's port number can be told apart: 0 is "Keys" and 1
// is "Surface".
class MidiInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.inputs = { "Keys", "Surface" };
        midiio::scanInputPorts();
        ASSERT_TRUE(midiio::openInputDevice(0));
        ASSERT_TRUE(midiio::openInputDevice(1));
    }
    // Sends one note-on through port 0 and takes it out of the ring again, so the ring is left as
    // it was and calls can follow one another.
    int velocityAfter(int velocity)
    {
        fake.deliver(0, FakeMidi::pack(0x90, 60, velocity));
        midiio::InputEvent e;
        EXPECT_TRUE(midiio::popInputEvent(&e));
        return e.data2;
    }
    FakeMidi fake;
};

} // namespace

TEST_F(MidiInput, VelocityCurveAndFixedVelocity)
{
    const struct {
        // The curve is 127 * (in/127)^power, rounded. Velocity 1 at power 0.5 gives 11.27, hence
        // 11. At power 2 it gives 0.008, which is raised to 1, because a note-on with velocity 0
        // would mean note-off.
        double power;
        int in, out;
    } curve[] = { { 1.0, 64, 64 }, { 1.0, 1, 1 }, { 2.0, 64, 32 }, { 2.0, 1, 1 }, { 0.5, 1, 11 }, { 2.0, 127, 127 } };
    for (const auto& c : curve) {
        midiio::setVelocityCurvePower(c.power);
        EXPECT_EQ(velocityAfter(c.in), c.out) << c.power << " " << c.in;
    }
    // Powers are held to the range 0.02 to 6, so 10 becomes 6 and 0 becomes 0.02.
    midiio::setVelocityCurvePower(10);
    EXPECT_EQ(midiio::velocityCurvePower(), 6.0);
    midiio::setVelocityCurvePower(0);
    EXPECT_EQ(midiio::velocityCurvePower(), 0.02);

    midiio::setFixedVelocity(true, 100);
    EXPECT_EQ(velocityAfter(3), 100);
    EXPECT_EQ(velocityAfter(0), 0); // a note-off in disguise stays one
    // The fixed value is held to 1 to 127. A fixed 0 would turn each note-on into a note-off.
    midiio::setFixedVelocity(true, 0);
    EXPECT_EQ(midiio::fixedVelocityValue(), 1);
    midiio::setFixedVelocity(true, 300);
    EXPECT_EQ(midiio::fixedVelocityValue(), 127);
}

TEST_F(MidiInput, RingKeepsFieldsDropsSystemMessagesAndCountsOverflow)
{
    EXPECT_FALSE(midiio::popInputEvent(nullptr));
    EXPECT_FALSE(midiio::hadRecentInput());
    // Clock and active sensing are system messages, and 0x40 has no status bit. None of them may
    // reach the ring, raise the count or pass for recent playing.
    fake.deliver(0, 0xF8);
    fake.deliver(0, 0xFE);
    fake.deliver(0, 0x40); // running-status data byte
    EXPECT_EQ(midiio::inputEventCount(), 0u);
    EXPECT_FALSE(midiio::hadRecentInput());

    // The status byte is split into kind and channel, 0xB3 into 0xB0 and 3. The value 0 of a
    // controller must pass unchanged, since the velocity rules concern notes.
    fake.deliver(1, FakeMidi::pack(0xB3, 7, 0), 42);
    midiio::InputEvent e;
    ASSERT_TRUE(midiio::popInputEvent(&e));
    EXPECT_EQ(e.type, 0xB0);
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.data1, 7);
    EXPECT_EQ(e.data2, 0);
    EXPECT_EQ(e.timeStamp, 42u);
    EXPECT_EQ(e.port, 1u);
    EXPECT_TRUE(midiio::hadRecentInput());

    // One event was counted and popped before, so the count ends at 1 + 1025 = 1026. The ring
    // holds 1024, so exactly one of the new events is dropped.
    for (int i = 0; i < 1025; ++i)
        fake.deliver(0, FakeMidi::pack(0x80, i & 0x7F, 0));
    EXPECT_EQ(midiio::inputEventCount(), 1026u);
    int taken = 0;
    while (midiio::popInputEvent(&e))
        ++taken;
    EXPECT_EQ(taken, 1024);
    fake.deliver(0, FakeMidi::pack(0x80, 1, 0));
    EXPECT_TRUE(midiio::popInputEvent(&e)); // the ring works on after an overflow
}

TEST_F(MidiInput, MonitorReaderFallingBehindGetsTheNewest256)
{
    // The reader keeps its own position in the log and starts at the present count, where there is
    // nothing to read yet.
    std::uint32_t cursor = midiio::inputEventCount();
    EXPECT_FALSE(midiio::readMonitorEntry(cursor, nullptr));
    // The log keeps 256 entries, so of 300 messages the first 300 - 256 = 44 are overwritten. The
    // message number is spread over the two data bytes, seven bits each.
    for (int i = 0; i < 300; ++i)
        fake.deliver(1, FakeMidi::pack(0xE1, i & 0x7F, (i >> 7) & 0x7F));
    midiio::MonitorEntry m;
    int read = 0;
    int firstData1 = -1;
    while (midiio::readMonitorEntry(cursor, &m)) {
        if (read++ == 0)
            firstData1 = m.data1;
        EXPECT_EQ(m.type, 0xE0);
        EXPECT_EQ(m.channel, 1);
        EXPECT_EQ(m.port, 1u);
    }
    EXPECT_EQ(read, 256);
    EXPECT_EQ(firstData1, 44); // message 44 is the oldest of the last 256
}

TEST_F(MidiInput, PadsFollowNotesExceptFromExcludedPorts)
{
    audiodev::startRenderOnly(48000, 256);
    const int pad = engine::padForNote(36);
    ASSERT_GE(pad, 0);
    const std::vector<float> click(4800, 0.5f);
    ASSERT_TRUE(engine::loadPadSample(pad, click.data(), 4800, 1, 48000));
    int hitPad = -1, hitVelocity = 0;
    fake.deliver(0, FakeMidi::pack(0x90, 36, 90));
    // A pad hit is looked for after an audio block has run, since the engine handles the trigger
    // in its callback.
    enginetest::runCallback(256);
    ASSERT_TRUE(engine::takePadHit(hitPad, hitVelocity));
    EXPECT_EQ(hitPad, pad);
    EXPECT_EQ(hitVelocity, 90);

    // The exclusion holds for port 1 alone. It is lifted again before the general switch is tried,
    // so that the next silence has one possible cause.
    midiio::setPortExcludedFromPads(1, true);
    fake.deliver(1, FakeMidi::pack(0x90, 36, 90));
    enginetest::runCallback(256);
    EXPECT_FALSE(engine::takePadHit(hitPad, hitVelocity));
    midiio::setPortExcludedFromPads(1, false);
    midiio::setPadsTakeInput(false);
    fake.deliver(0, FakeMidi::pack(0x90, 36, 90));
    enginetest::runCallback(256);
    EXPECT_FALSE(engine::takePadHit(hitPad, hitVelocity));

    midiio::InputEvent e;
    int events = 0;
    while (midiio::popInputEvent(&e))
        ++events;
    // Pad settings do not filter the event ring: the note that hit a pad, the one from the
    // excluded port and the one sent with pads off are all there.
    EXPECT_EQ(events, 3); // every note reaches the ring
}

TEST(MidiOutput, WaitsForTheInputScanThenSendsChannelMessagesOnly)
{
    FakeMidi fake;
    fake.outputs = { "Synth", "Surface" };
    EXPECT_EQ(midiio::outputPortCount(), 2); // no input scan ever started: listed at once
    EXPECT_EQ(midiio::findOutputPort("Surface"), 1);
    // Names are matched exactly, with upper and lower case kept apart, and an empty name finds no
    // port.
    EXPECT_EQ(midiio::findOutputPort("surface"), -1);
    EXPECT_EQ(midiio::findOutputPort(""), -1);

    // Silencing a port that is not open sends nothing and does not open it either.
    midiio::silenceOutputPort(0);
    EXPECT_FALSE(midiio::isOutputPortOpen(0));
    EXPECT_TRUE(fake.sent.empty());

    // The refused calls are a system message, a status byte below 0x80 and a port that is not
    // listed. A valid message opens its port on the way.
    EXPECT_FALSE(midiio::sendShortMessage(0, 0xF8, 0, 0));
    EXPECT_FALSE(midiio::sendShortMessage(0, 0x7F, 0, 0));
    EXPECT_FALSE(midiio::sendShortMessage(5, 0x90, 60, 100));
    EXPECT_TRUE(midiio::sendShortMessage(0, 0x91, 200, 255));
    ASSERT_EQ(fake.sent.size(), 1u);
    // Data bytes are cut to seven bits, so 200 goes out as 72 and 255 as 127.
    EXPECT_EQ(fake.sent[0].second, FakeMidi::pack(0x91, 200 & 0x7F, 255 & 0x7F));
    EXPECT_TRUE(midiio::isOutputPortOpen(0));

    midiio::silenceOutputPort(0);
    // Silencing sends three controller messages on each of the 16 channels, 48 in all, from
    // sustain off on the first channel to all sound off on the last.
    EXPECT_EQ(fake.sent.size(), 1u + 48u);
    EXPECT_EQ(fake.sent[1].second, FakeMidi::pack(0xB0, 64, 0));
    EXPECT_EQ(fake.sent.back().second, FakeMidi::pack(0xBF, 120, 0));
    midiio::closeOutput();
    EXPECT_FALSE(midiio::isOutputPortOpen(0));
}

TEST(MidiOutput, NotListedWhileAnInputScanIsPending)
{
    FakeMidi fake;
    fake.outputs = { "Synth" };
    fake.holdScan = true;
    midiio::startInputThread(false);
    EXPECT_TRUE(midiio::isScanPending());
    // While the input scan is held, the output count is 0 and the backend is not even asked for
    // its list.
    EXPECT_EQ(midiio::outputPortCount(), 0);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "list out"), 0);
    fake.holdScan = false;
    // The scan ends on its own thread, so this waits up to 500 * 2 ms, about a second.
    for (int i = 0; i < 500 && midiio::isScanPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    midiio::refreshOutputPorts();
    EXPECT_EQ(midiio::outputPortCount(), 1);
    midiio::closeInputs();
}
