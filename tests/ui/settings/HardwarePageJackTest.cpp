// The hardware page reading real MIDI: a JACK MIDI client named like a
// keyboard, on JACK's dummy server, through the MIDI layer's monitor ring.
#include "MidiFixtures.h"

#include "../../engine/devices/FakePortAudio.h"
#include "../../engine/devices/JackServer.h"
#include "support/JackMidiSender.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/MidiIo.h"
#include "ui/settings/HardwarePage.h"

#include <QTest>
#include <QTimer>

using namespace settingstest;
using namespace hwpage;

namespace {

// Works on a real MIDI path, with the page kept to its flat drawing so that no 3-D renderer is
// needed.
class HardwarePageJack : public MidiSettingsTest
{
protected:
    void SetUp() override
    {
        MidiSettingsTest::SetUp();
        qunsetenv("MORVELLAN_HW_PRETEND");
        qputenv("MORVELLAN_HW_2D", "1");
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_HW_2D");
        // The engine and the MIDI inputs are shut down here too, because a failed ASSERT leaves
        // the test before its own clean-up at the end.
        audiodev::stopEngine();
        midiio::closeInputs();
        audiodev::setPortAudioApi(nullptr);
        SettingsTest::TearDown();
    }
};

/** Sends one message and waits until the MIDI layer has counted it. */
bool sendAndWait(testsupport::JackMidiSender& sender, std::vector<std::uint8_t> message)
{
    // The count is read before sending, so a message that arrives at once is still seen as an
    // increase. After five seconds without one the result is false.
    const std::uint32_t before = midiio::inputEventCount();
    sender.send(std::move(message));
    return QTest::qWaitFor([before] { return midiio::inputEventCount() > before; }, 5000);
}

} // namespace

TEST_F(HardwarePageJack, AKeyboardsMessagesLightItsRowAndReadOut)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    audiodev::setPortAudioApi(nullptr);
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        // The inner scope makes the sender and the page go away before server.stop(), so no client
        // outlives the server.
        testsupport::JackMidiSender sender;
        ASSERT_TRUE(sender.open("Launchkey 49"));
        audiodev::setOutputDeviceName("system (JACK Audio Connection Kit)");
        // rfind with position 0 tests the start of the text alone. Whatever follows the phrase in
        // the status is not compared.
        ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
        midiio::scanInputPorts();
        // The port list is read after isInputRunning() has gone false, with ten seconds allowed
        // for it.
        ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
        int port = -1;
        for (int i = 0; i < midiio::inputPortCount(); ++i) {
            char name[256] = {};
            // A substring is searched for, since the reported port name can hold more than the
            // client's own name.
            if (midiio::inputPortName(i, name, sizeof name) && std::string(name).find("Launchkey 49") != std::string::npos)
                port = i;
        }
        ASSERT_GE(port, 0);
        ASSERT_TRUE(midiio::openInputDevice(port));
        // The main drain's view: every message, in order.
        std::vector<std::pair<int, int>> drained;
        // Popping removes events from the queue, so this runs once, after the page is gone. The
        // page must have left all four messages there.
        auto drain = [&] {
            midiio::InputEvent e;
            while (midiio::popInputEvent(&e))
                drained.emplace_back(e.type, e.data1);
        };
        ASSERT_TRUE(sendAndWait(sender, {0xB0, 99, 1})); // before the page
        auto page = std::make_unique<Page>(Page::Hooks {});
        // The page is given the same wait before its device list is searched for the port.
        ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
        int row = -1;
        for (int i = 0; i < page->devices.size(); ++i)
            if (page->devices[i].midiPorts.contains(port))
                row = i;
        ASSERT_GE(row, 0);
        ASSERT_EQ(page->devices[row].kind, int(Keyboard));
        page->select(row);
        page->resize(1100, 700);
        page->show();
        // With the timer stopped, messages are read just where the test calls poll(), so each
        // check sees one known step.
        page->timer->stop(); // the test ticks
        page->poll();
        EXPECT_TRUE(page->devices[row].seenMessages.isEmpty()) << "sent before the page existed";

        ASSERT_TRUE(sendAndWait(sender, {0xB0, 21, 64}));
        page->poll();
        EXPECT_GT(page->deviceList->activity.value(row), 0.5) << "the row's dot is lit";
        const QString dot = QStringLiteral(" \u00b7 ");
        ASSERT_GE(page->view->touchedIndex, 0);
        const QString label = page->view->layout.controls[page->view->touchedIndex].label;
        EXPECT_EQ(page->view->touchReadout, label + dot + QStringLiteral("control 21, value 64"));
        // 0xB015 is the status 0xB0 followed by the number 21 in hex. The channel plays no part
        // for a controller.
        EXPECT_TRUE(page->devices[row].seenMessages.contains(0xB015));

        // A note-on with velocity 0 counts as a release, hence "let go" in the readout.
        ASSERT_TRUE(sendAndWait(sender, {0x90, 60, 0}));
        page->poll();
        ASSERT_GE(page->view->touchedIndex, 0);
        EXPECT_EQ(page->view->touchReadout,
                  page->view->layout.controls[page->view->touchedIndex].label + dot + QStringLiteral("let go"));

        page->hide();
        // 0xB062 below is this message, controller 98. It reaches the MIDI layer and must not be
        // learned when the page shows again.
        ASSERT_TRUE(sendAndWait(sender, {0xB0, 98, 1})); // while hidden
        page->poll();
        page->show();
        page->poll();
        EXPECT_FALSE(page->devices[row].seenMessages.contains(0xB062)) << "sent while hidden";

        page.reset();
        drain();
        const std::vector<std::pair<int, int>> all {{176, 99}, {176, 21}, {144, 60}, {176, 98}};
        EXPECT_EQ(drained, all) << "the page takes nothing from the main drain";
        // Engine and inputs close while the server still runs.
        audiodev::stopEngine();
        midiio::closeInputs();
    }
    server.stop();
}
