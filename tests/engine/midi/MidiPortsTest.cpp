// MIDI input ports: display names, folding, controller kinds, opening and rescans.

#include "FakeMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using miditest::FakeMidi;

namespace {

// Fills in nothing but the name, so the result depends on the text alone. The flag pointer may be
// left null.
std::string displayName(const std::string& raw, bool* primary = nullptr)
{
    midiio::InputPort port;
    port.name = raw;
    return midiio::portDisplayName(port, primary);
}

// Names longer than 63 characters would come back cut to fit the buffer.
std::string nameOf(int index)
{
    char buffer[64];
    midiio::inputPortName(index, buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST(MidiPorts, DisplayNamesDropDriverDecorations)
{
    // The pairs mark the edges of each rule. MIDIIN before a bracket needs a digit or a space
    // between, a leading number needs both dash and space, and port suffixes match in any case. A
    // name that would be left empty stays whole. Among the names that get shortened, the "MIDI
    // Port" one stays primary.
    const struct {
        const char* raw;
        const char* shown;
        bool primary;
    } cases[] = {
        { "MIDIIN3 (Pad X)", "Pad X", false }, { "MIDIIN (Pad X)", "Pad X", false },
        { "MIDIIN3 Pad X", "MIDIIN3 Pad X", true }, { "MIDIIN(Pad X)", "MIDIIN(Pad X)", true },
        { "MIDIIN2(Y)", "Y", false },          { "MIDIIN(Y)", "MIDIIN(Y)", true },
        { "2- Keys", "Keys", false },          { "-Keys", "-Keys", true },
        { "2-Keys", "2-Keys", true },          { "Keys MIDI Port", "Keys", true },
        { "Keys DAW Port", "Keys", false },    { "keys mackie port", "keys", false },
        { " MIDI Port", " MIDI Port", true },  { "MPK mini 3:MPK mini 3 MIDI 1 20:0", "MPK mini 3:MPK mini 3 MIDI 1 20:0", true },
    };
    for (const auto& c : cases) {
        // The flag starts with the wrong value, so a call that fails to write it is caught.
        bool primary = !c.primary;
        EXPECT_EQ(displayName(c.raw, &primary), c.shown) << c.raw;
        EXPECT_EQ(primary, c.primary) << c.raw;
    }
}

TEST(MidiPorts, PadControllerKindsFollowTheTableOrder)
{
    // Names with MPK give 16, yet the MPK mini spellings give 8, so the narrower match has to win
    // over the broader one. KeyStep and BeatStep show the same for one maker's name. An unknown
    // name gives 0.
    const struct {
        const char* name;
        int kind;
    } cases[] = { { "Akai MPK Mini", 8 },  { "MPK249", 16 },   { "Arturia BeatStep", 16 }, { "Arturia KeyStep", 8 },
                  { "MPKmini2", 8 },       { "Launchpad X", 16 }, { "Generic Keys", 0 },    { "Novation Launchkey 49", 16 } };
    for (const auto& c : cases) {
        midiio::InputPort port;
        port.name = c.name;
        EXPECT_EQ(midiio::recogniseController(port), c.kind) << c.name;
    }
}

TEST(MidiPorts, ScanListsAtMost32AndNamesUnnamedPorts)
{
    FakeMidi fake;
    // Forty ports are offered and 32 are kept. The one without a name is called after its index,
    // counted from 0.
    for (int i = 0; i < 40; ++i)
        fake.inputs.push_back(i == 3 ? "" : "Port " + std::to_string(i));
    midiio::scanInputPorts();
    EXPECT_EQ(midiio::inputPortCount(), 32);
    EXPECT_EQ(nameOf(3), "MIDI Input 3");
    EXPECT_EQ(nameOf(31), "Port 31");
    // Five bytes hold "Port" and the terminator, so a longer name is cut and still ends properly.
    // A bad index leaves an empty string in the buffer, and a null buffer is refused.
    char buffer[5];
    EXPECT_FALSE(midiio::inputPortName(32, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(midiio::inputPortName(0, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Port");
    EXPECT_FALSE(midiio::inputPortName(0, nullptr, 4));
    EXPECT_EQ(midiio::inputOpenGeneration(), 1u);
}

TEST(MidiPorts, FoldedPortsOpenOnlyTheirRepresentative)
{
    FakeMidi fake;
    // Ports with the same display name form one group. "Keys MIDI Port" stands for Keys, and plain
    // "Pads" stands for its group although "2- Pads" comes earlier, because a primary name beats
    // the order of the list.
    fake.inputs = { "Keys MIDI Port", "Keys DAW Port", "2- Pads", "Pads", "MPK mini" };
    midiio::scanInputPorts();
    EXPECT_FALSE(midiio::isDuplicatePortName(0));
    EXPECT_TRUE(midiio::isDuplicatePortName(1));
    EXPECT_TRUE(midiio::isDuplicatePortName(2));
    EXPECT_FALSE(midiio::isDuplicatePortName(3));
    EXPECT_EQ(midiio::firstControllerPort(), 4);
    EXPECT_EQ(midiio::inputPortController(4), 8);

    midiio::setPreferredInput("Keys");
    EXPECT_EQ(midiio::openPreferredInputs(), 1);
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_FALSE(midiio::isInputPortOpen(1));

    // When no port matches the preferred name, each representative is opened. The result 3
    // includes port 0, which the previous call had opened already.
    midiio::setPreferredInput("Nothing like it");
    EXPECT_EQ(midiio::openPreferredInputs(), 3); // representatives 0, 3 and 4
    EXPECT_TRUE(midiio::isInputPortOpen(3));
    EXPECT_TRUE(midiio::isInputPortOpen(4));
    EXPECT_FALSE(midiio::isInputPortOpen(2));
}

TEST(MidiPorts, RescanKeepsHandlesOnlyWhereIndexAndNameMatch)
{
    FakeMidi fake;
    fake.inputs = { "A", "B", "C" };
    midiio::scanInputPorts();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(midiio::openInputDevice(i));
    // The record is cleared after the opening, so what it holds later comes from the rescan.
    fake.calls.clear();
    // Index 0 changes from A to B, so its handle is closed. Index 1 is still B and index 2 still
    // C, so these two stay open without being reopened. The new B at index 0 is not opened by the
    // scan.
    fake.inputs = { "B", "B", "C" }; // device 0 unplugged, the others renumbered... and a new B
    midiio::scanInputPorts();
    EXPECT_FALSE(midiio::isInputPortOpen(0));
    EXPECT_TRUE(midiio::isInputPortOpen(1));
    EXPECT_TRUE(midiio::isInputPortOpen(2));
    EXPECT_EQ(fake.calls, std::vector<std::string>({ "close in 0" }));
    midiio::closeInputPort(1);
    // Closing an index outside the list has no effect, and opening one reports failure.
    midiio::closeInputPort(7);
    EXPECT_FALSE(midiio::isInputPortOpen(1));
    EXPECT_FALSE(midiio::openInputDevice(5));
    // A device that opens but does not start must not be left marked as open.
    fake.failStart = true;
    EXPECT_FALSE(midiio::openInputDevice(0));
    EXPECT_FALSE(midiio::isInputPortOpen(0));
}

TEST(MidiPorts, ScanThreadOpensAndShutdownClosesEverything)
{
    FakeMidi fake;
    fake.inputs = { "A", "B" };
    // With true the thread also opens the ports it finds, so no call to open them follows here.
    midiio::startInputThread(true);
    for (int i = 0; i < 500 && midiio::isScanPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(midiio::isScanPending());
    EXPECT_TRUE(midiio::isInputPortOpen(0));
    EXPECT_TRUE(midiio::isInputPortOpen(1));
    midiio::closeInputs();
    EXPECT_EQ(midiio::inputPortCount(), 0);
    // Exactly one close for each port: shutdown neither leaks a handle nor closes it twice.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "close in 0"), 1);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "close in 1"), 1);
}
