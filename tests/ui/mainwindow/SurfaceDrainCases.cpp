// The window's MIDI drain and the control surfaces: a surface port's messages
// drive the mixer and never reach the live MIDI path, the hardware page's
// mapping keeps them from both, and every drain refreshes the surface.
#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/MidiIo.h"
#include "ui/editors/surfaces/ControlSurface.h"
#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/mixer/MixerView.h"
#include "ui/settings/HardwareNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the MIDI ports with two inputs and one output. The X-Touch name appears on input 1
// and on the output, while input 0 is an ordinary keyboard; this difference is what tells surface
// messages from played notes.
struct FakePorts final : SurfacePorts
{
    // Each record is status, data 1 and data 2. The port number is dropped, as there is just one
    // output.
    std::vector<std::array<int, 3>> sent;
    int inputPortCount() override { return 2; }
    QString inputPortRawName(int i) override { return i == 1 ? QStringLiteral("X-Touch") : QStringLiteral("Keys"); }
    int outputPortCount() override { return 1; }
    QString outputPortName(int) override { return QStringLiteral("X-Touch"); }
    bool isOutputPortOpen(int) override { return true; }
    bool openOutputPort(int) override { return true; }
    void ensureOutputOpen() override {}
    void sendShortMessage(int, int s, int d1, int d2) override { sent.push_back({s, d1, d2}); }
    void markSurfacePort(int, bool) override {}
    // The number never changes, so the inputs look the same from one drain to the next.
    std::uint32_t inputOpenGeneration() override { return 3; }
    bool isInputRunning() override { return false; }
};

class SurfaceDrain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window member already exists when SetUp runs, so the surface is looked for at the
        // first drain and not while the window is built.
        ControlSurface::setPorts(&ports);
        // Hands out the queued messages in the order they were pushed; false tells the drain that
        // the queue is empty.
        w.liveMidi.calls.popInput = [this](midiio::InputEvent* e) {
            if (ring.empty())
                return false;
            *e = ring.front();
            ring.pop_front();
            return true;
        };
        w.liveMidi.calls.noteOn = [this](std::int32_t, int note, int) {
            live.push_back(note);
            return true;
        };
        w.liveMidi.calls.noteOff = [](std::int32_t, int) { return true; };
        // Fixed answers, so that what reaches noteOn depends only on the messages a test has
        // queued.
        w.liveMidi.calls.padForNote = [](int) { return -1; };
        w.liveMidi.calls.isPluginLoaded = [](std::int32_t) { return true; };
        w.liveMidi.calls.sequencerHoldsNote = [](std::int32_t, int) { return false; };
        w.liveMidi.newPatternInstrumentId = [] { return 5; };
        w.activeWorkflow = [] { return 0; };
    }
    void TearDown() override
    {
        // The capture flag, the device list and the ports pointer are shared by all tests in the
        // process. They are reset here, while the fake ports still exist, so the next test finds
        // no device tied to them.
        hwpage::capturingMidi = false;
        ControlSurface::instance().devices.clear();
        ControlSurface::setPorts(nullptr);
    }
    void push(int port, int status, int data1, int data2)
    {
        midiio::InputEvent e;
        e.type = std::uint8_t(status);
        e.data1 = std::uint8_t(data1);
        e.data2 = std::uint8_t(data2);
        e.port = std::uint32_t(port);
        ring.push_back(e);
    }

    FakePorts ports;
    std::deque<midiio::InputEvent> ring;
    std::vector<int> live;
    // Declared last and therefore destroyed first, while the queue and the note list used by its
    // callbacks are still alive.
    MainWindow w;
};

} // namespace

TEST_F(SurfaceDrain, surfaceMessagesDriveTheMixerAndTheSurfaceIsRefreshed)
{
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_NE(mixer, nullptr);
    w.drainMidiInput(); // the first drain finds the surface on port 1
    ASSERT_EQ(ControlSurface::instance().devices.size(), 1u);
    EXPECT_EQ(ControlSurface::instance().devices.front()->inputPort, 1);
    // What the first drain sent is discarded, so the solo light found later must come from the
    // second drain.
    ports.sent.clear();

    push(1, 0x90, 8, 127);   // solo on strip 0
    // A pitch bend message carries its low seven bits first: 0x00 + 0x40 × 128 = 8192, out of at
    // most 16383.
    push(1, 0xE0, 0x00, 0x40); // strip 0's fader (channel 0) at half travel
    push(1, 0x90, 60, 100);  // a note of the surface is no live key
    push(0, 0x90, 62, 100);  // the keyboard's is
    w.drainMidiInput();
    EXPECT_TRUE(mixer->isStripSoloed(0));
    // The fader travel maps linearly to decibels from -60 to +6: 66 × 8192 / 16383 - 60 is about
    // -27 dB. The gain is converted to decibels before comparing.
    EXPECT_NEAR(20.0 * std::log10(mixer->stripGain(0)), 66.0 * 8192.0 / 16383.0 - 60.0, 0.05);
    EXPECT_EQ(live, (std::vector<int> {62}));
    // The solo LED went out to the surface in the same drain.
    const std::array<int, 3> soloLit {0x90, 8, 127};
    // The message is searched for, as a refresh may send others before or after it.
    EXPECT_NE(std::find(ports.sent.begin(), ports.sent.end(), soloLit), ports.sent.end());

    // While the hardware page maps controls the surface's messages go nowhere.
    hwpage::capturingMidi = true;
    // The strip keeps its solo state and note 61 is not added to the list, so neither the mixer
    // nor the live path has taken these two messages.
    push(1, 0x90, 8, 127);
    push(1, 0x90, 61, 100);
    w.drainMidiInput();
    EXPECT_TRUE(mixer->isStripSoloed(0));
    EXPECT_EQ(live, (std::vector<int> {62}));
}

// The fixture is not used here, because the window has to be destroyed inside the test while the
// ports are still installed and can record what it sends.
TEST(SurfaceDrainWindow, theWindowSwitchesLitSurfaceLightsOffWhenItGoes)
{
    FakePorts ports;
    ControlSurface::setPorts(&ports);
    // Declared outside the inner block, so it outlives the window whose callback refers to it.
    std::deque<midiio::InputEvent> ring;
    {
        auto w = std::make_unique<MainWindow>();
        w->liveMidi.calls.popInput = [&ring](midiio::InputEvent* e) {
            if (ring.empty())
                return false;
            *e = ring.front();
            ring.pop_front();
            return true;
        };
        w->drainMidiInput(); // finds the surface
        midiio::InputEvent solo;
        solo.type = 0x90;
        solo.data1 = 8;
        solo.data2 = 127;
        solo.port = 1;
        ring.push_back(solo);
        w->drainMidiInput();
        const std::array<int, 3> lit {0x90, 8, 127};
        ASSERT_NE(std::find(ports.sent.begin(), ports.sent.end(), lit), ports.sent.end());
        // Cleared as the last step before the window goes, so whatever is found afterwards was
        // sent during its destruction.
        ports.sent.clear();
    }
    // The same note with velocity 0 switches the light off.
    const std::array<int, 3> dark {0x90, 8, 0};
    EXPECT_NE(std::find(ports.sent.begin(), ports.sent.end(), dark), ports.sent.end());
    ControlSurface::instance().devices.clear();
    ControlSurface::setPorts(nullptr);
}
