// The hardware page's device list: audio interfaces merged across drivers
// (the scripted PortAudio table), MIDI ports merged by name (the scripted
// MIDI back end), pretend devices, the gear list, and JACK's dummy server.
#include "MidiFixtures.h"

#include "../../engine/devices/FakePortAudio.h"
#include "../../engine/devices/JackServer.h"
#include "support/JackMidiSender.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceInput.h"
#include "ui/settings/HardwareNames.h"

using namespace settingstest;
using namespace hwpage;
using devtest::FakeWorld;
using devtest::installFakePortAudio;

namespace {

// Gives the tests a clean start for the state that outlives a single test: the pretend variable,
// the audio engine, the PortAudio table, the forced input count and the MIDI inputs. Tests script
// a world, ask describeAudioDevice() for the rows and compare them in order.
class HardwareDetect : public MidiSettingsTest
{
protected:
    void SetUp() override
    {
        MidiSettingsTest::SetUp();
        // A value set in the developer's own shell would add rows to the lists the tests compare.
        qunsetenv("MORVELLAN_HW_PRETEND");
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_HW_PRETEND");
        // The engine stops while the scripted table is still installed, so a stream opened through
        // that table is also closed through it. Only then is the table taken away.
        audiodev::stopEngine();
        audiodev::setPortAudioApi(nullptr);
        // The forced count is global, so it goes back to 0 here; otherwise the 4 set by one test
        // would reach the next.
        engine::setForcedInputChannels(0);
        closeMidi();
        SettingsTest::TearDown();
    }

    /** Windows-style hosts: WASAPI first, ASIO second. */
    static FakeWorld& windowsHosts()
    {
        // Returned by reference, so a test can go on editing the world's devices and defaults
        // after this call.
        FakeWorld& w = installFakePortAudio();
        // A device names its host by position in this list: 0 is WASAPI and 1 is ASIO. The -1
        // entries leave both hosts without default devices until a test sets one.
        w.hosts = {{"Windows WASAPI", paWASAPI, -1, -1}, {"ASIO", paASIO, -1, -1}};
        return w;
    }

    // Keeps the order of the rows, so one comparison checks both which devices are listed and
    // where; joined with bars it also serves as the failure text.
    static QStringList names(const QList<Device>& rows)
    {
        QStringList out;
        for (const Device& d : rows)
            out << d.name;
        return out;
    }
};

} // namespace

// The two drivers spell the same box differently, yet one row must result, and it must point at
// the ASIO entry whichever driver is listed first.
TEST_F(HardwareDetect, OneInterfaceListedByTwoDriversIsOneRowWithTheDirectDriver)
{
    struct Case
    {
        bool asioFirst;
        // The ASIO entry's place in the device table: 1 when WASAPI comes first, 0 when ASIO does.
        // Running both orders shows that the choice follows the driver and not the position.
        int asioIndex;
    };
    for (const Case& c : {Case {false, 1}, Case {true, 0}}) {
        FakeWorld& w = windowsHosts();
        const devtest::FakeDevice wasapi {.name = "Speakers (Focusrite USB Audio)", .host = 0, .inputs = 4};
        const devtest::FakeDevice asio {.name = "Focusrite USB ASIO", .host = 1, .inputs = 4};
        w.devices = c.asioFirst ? std::vector {asio, wasapi} : std::vector {wasapi, asio};
        const QList<Device> rows = describeAudioDevice();
        ASSERT_EQ(rows.size(), 1) << names(rows).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rows[0].name, QStringLiteral("Focusrite USB"));
        EXPECT_EQ(rows[0].kind, AudioInterface);
        EXPECT_EQ(rows[0].audioDevice, c.asioIndex);
        EXPECT_TRUE(rows[0].hasAsio);
        EXPECT_FALSE(rows[0].inUse) << "no output is open";
        EXPECT_EQ(rows[0].description, QStringLiteral("Audio interface"));
        // Both entries report 4 inputs and the row has 4, not 8: merging does not add the counts.
        EXPECT_EQ(rows[0].inputs.size(), 4);
    }
}

TEST_F(HardwareDetect, ComputerSoundHeadphonesAndVirtualDriversAreNotListed)
{
    FakeWorld& w = windowsHosts();
    // One name for each reason to leave a device out: the computer's own sound chip, headphones, a
    // virtual cable, an ASIO wrapper and a virtual ASIO driver. The last two show that being ASIO
    // is not enough to be listed.
    w.devices = {{.name = "Speakers (Realtek High Definition Audio)", .host = 0},
                 {.name = "Headphones (WH-1000XM4 Stereo)", .host = 0},
                 {.name = "CABLE Input (VB-Audio Virtual Cable)", .host = 0},
                 {.name = "ASIO4ALL v2", .host = 1},
                 {.name = "Voicemeeter AUX Virtual ASIO", .host = 1}};
    // Makes the Realtek output the default, so the engine opens it and it is in use when the list
    // is read. Even then it must stay out.
    w.hosts[0].defaultOutput = 0;
    w.defaultOutput = 0;
    // rfind with position 0 matches at the start alone, so this is a prefix test and the rest of
    // the engine's message may vary.
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    // Checks that the stream really runs on the Realtek device; without it the empty list below
    // would say nothing about a device in use.
    ASSERT_EQ(audiodev::outputDeviceLabel(), "Speakers (Realtek High Definition Audio) (Windows WASAPI)");
    EXPECT_TRUE(describeAudioDevice().isEmpty()) << names(describeAudioDevice()).join(QLatin1Char('|')).toStdString();
}

TEST_F(HardwareDetect, InterfacesShowWhenDirectOrInUseTheOneInUseFirstWithItsInputs)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = {{"ALSA", paALSA, -1, -1}};
    // The two names with "hw:" count as direct and are listed while idle. Nordlys Box has no such
    // mark and shows up once it is in use.
    w.devices = {{.name = "Studio Card: USB Audio (hw:2,0)", .inputs = 40},
                 {.name = "Nordlys Box", .inputs = 8},
                 {.name = "Quiet Card: USB Audio (hw:3,0)", .inputs = 0}};
    const QList<Device> idle = describeAudioDevice();
    EXPECT_EQ(names(idle), (QStringList {QStringLiteral("Studio Card: USB Audio"), QStringLiteral("Quiet Card: USB Audio")}))
        << "an interface neither direct nor in use is hidden";
    EXPECT_EQ(idle[0].inputs.size(), 32) << "inputs stop at 32";
    // A device that reports 0 inputs still gets two named ones, so its row is not left without
    // any.
    EXPECT_EQ(idle[1].inputs, (QStringList {QStringLiteral("Input 1"), QStringLiteral("Input 2")}));

    // Both the global default and the host's default point at entry 1, so the engine picks Nordlys
    // Box without a device name being chosen.
    w.defaultOutput = 1;
    w.hosts[0].defaultOutput = 1;
    // Opens 4 live channels on a device that reports 8, so the row has to fill in inputs 5 to 8
    // from the device itself.
    engine::setForcedInputChannels(4);
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    ASSERT_EQ(audiodev::outputDeviceLabel(), "Nordlys Box (ALSA)");
    ASSERT_EQ(audiodev::inputChannelCount(), 4);
    const QList<Device> rows = describeAudioDevice();
    ASSERT_EQ(rows.size(), 3);
    // Nordlys Box is second in the table but first in the rows, because the device in use moves
    // ahead of the idle ones.
    EXPECT_EQ(rows[0].name, QStringLiteral("Nordlys Box"));
    EXPECT_TRUE(rows[0].inUse);
    EXPECT_FALSE(rows[0].hasAsio);
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << QStringLiteral("Input %1").arg(i);
    EXPECT_EQ(rows[0].inputs, eight) << "four live inputs, then the rest of the device's";
    EXPECT_EQ(rows[1].name, QStringLiteral("Studio Card: USB Audio"));
    EXPECT_FALSE(rows[1].inUse);
}

TEST_F(HardwareDetect, TheAudioListStopsAtNinetySixDevices)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = {{"ALSA", paALSA, -1, -1}};
    // The names differ by a padded number, Unit000 to Unit099, so merging by name can't shrink the
    // list, and "hw:" makes each one direct. What cuts 100 down to 96 is the limit alone.
    for (int i = 0; i < 100; ++i)
        w.devices.push_back({.name = QStringLiteral("Unit%1 (hw:%2,0)").arg(i, 3, 10, QLatin1Char('0')).arg(i).toStdString()});
    EXPECT_EQ(describeAudioDevice().size(), 96);
}

TEST_F(HardwareDetect, UsbMicrophonesOncePerModel)
{
    FakeWorld& w = windowsHosts();
    // No outputs and some inputs make these microphones. The first two are one Yeti seen through
    // two drivers and the third belongs to the computer's sound chip, so one row is left.
    w.devices = {{.name = "Microphone (Yeti Stereo Microphone)", .host = 0, .inputs = 2, .outputs = 0},
                 {.name = "Yeti Stereo Microphone", .host = 1, .inputs = 2, .outputs = 0},
                 {.name = "Microphone (Realtek Audio)", .host = 0, .inputs = 2, .outputs = 0}};
    const QList<Device> rows = describeAudioDevice();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("Yeti Stereo Microphone"));
    EXPECT_EQ(rows[0].kind, Microphone);
    EXPECT_EQ(rows[0].modelKey, QStringLiteral("blue-yeti"));
    EXPECT_EQ(rows[0].description, QStringLiteral("USB microphone"));
    // The WASAPI entry at index 0 is kept here, although an ASIO entry exists; for audio
    // interfaces the ASIO entry wins.
    EXPECT_EQ(rows[0].audioDevice, 0);
}

TEST_F(HardwareDetect, PortsOfOneNameAreOneRowTheLaterPortLast)
{
    installFakePortAudio();
    miditest::FakeMidi& midi = fakeMidi();
    // "Launchkey 49" is at ports 0 and 2 with another device between them, so the merge has to
    // work for ports that are not neighbours.
    midi.inputs = {"Launchkey 49", "X-Touch", "Launchkey 49", "Drum Brain"};
    midiio::scanInputPorts();
    // The scan goes on after scanInputPorts() returns. Reading the list before it ends could miss
    // ports, so the test waits for it, 10 s at most.
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    const QList<Device> rows = describeAudioDevice();
    ASSERT_EQ(names(rows), (QStringList {QStringLiteral("Launchkey 49"), QStringLiteral("X-Touch"), QStringLiteral("Drum Brain")}));
    // The row keeps the place of its first port, and the later port is added at the end of its
    // list.
    EXPECT_EQ(rows[0].midiPorts, (QList<int> {0, 2}));
    EXPECT_EQ(rows[0].kind, Keyboard);
    EXPECT_EQ(rows[0].description, QStringLiteral("Keyboard"));
    EXPECT_EQ(rows[1].kind, FaderController);
    EXPECT_EQ(rows[1].description, QStringLiteral("Fader controller"));
    EXPECT_EQ(rows[1].midiPorts, QList<int> {1});
    // The name matches no known keyboard or fader controller, so the row gets the general kind.
    EXPECT_EQ(rows[2].kind, MidiController);
    EXPECT_EQ(rows[2].description, QStringLiteral("MIDI controller"));
}

// Stored gear is text with fields split by bars: s or m for the kind, a model key, the user's own
// name and, for microphones, a type number. Entries that can't be used are skipped without moving
// the indexes of the others.
TEST_F(HardwareDetect, GearEntriesFollowTheirFields)
{
    installFakePortAudio();
    // Entry 3 is dropped because its key is unknown and it has no name, entry 6 because x is no
    // kind, and entry 7 because its third field is missing. An unknown key with a name, as in
    // entry 2, is kept.
    app::openNativeSettings()->setValue(
        QStringLiteral("hardware/gear"),
        QStringList {QStringLiteral("s|yamaha-hs5|"), QStringLiteral("m|shure-sm7b||"), QStringLiteral("s|unknown-key|My monitors"),
                     QStringLiteral("s|unknown-key|"), QStringLiteral("m||Old dynamic mic|0"), QStringLiteral("m||Odd mic|x"),
                     QStringLiteral("x|a|b"), QStringLiteral("s|yamaha-hs5"), QStringLiteral("m||Ribbon one|2")});
    const QList<Device> rows = describeAudioDevice();
    struct Row
    {
        QString name;
        int kind, gearIndex, micType;
        QString modelKey;
    };
    // gearIndex is the place in the stored list, not among the rows, so it runs 0, 1, 2, 4, 5, 8.
    // An empty microphone type gives -1, while the unreadable "x" gives 0, the same as a real 0.
    const Row expected[] = {
        {QStringLiteral("Yamaha HS5"), Speakers, 0, -1, QStringLiteral("yamaha-hs5")},
        {QStringLiteral("Shure SM7B"), Microphone, 1, -1, QStringLiteral("shure-sm7b")},
        {QStringLiteral("My monitors"), Speakers, 2, -1, QStringLiteral("unknown-key")},
        {QStringLiteral("Old dynamic mic"), Microphone, 4, 0, QString()},
        {QStringLiteral("Odd mic"), Microphone, 5, 0, QString()},
        {QStringLiteral("Ribbon one"), Microphone, 8, 2, QString()},
    };
    // Stops the test on a wrong count, because the loop below indexes the rows by the expected
    // table.
    ASSERT_EQ(rows.size(), std::size(expected)) << names(rows).join(QLatin1Char('|')).toStdString();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Device& d = rows[int(i)];
        EXPECT_EQ(d.name, expected[i].name);
        EXPECT_EQ(d.kind, expected[i].kind) << d.name.toStdString();
        EXPECT_EQ(d.gearIndex, expected[i].gearIndex) << d.name.toStdString();
        EXPECT_EQ(d.micType, expected[i].micType) << d.name.toStdString();
        EXPECT_EQ(d.modelKey, expected[i].modelKey) << d.name.toStdString();
        EXPECT_TRUE(d.addedByUser);
        EXPECT_TRUE(d.description.isEmpty()) << "the profile describes gear";
    }
}

TEST_F(HardwareDetect, PretendDevicesComeFirstAndTheirGearLast)
{
    installFakePortAudio();
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Real Keys 61"};
    midiio::scanInputPorts();
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    app::openNativeSettings()->setValue(QStringLiteral("hardware/gear"), QStringList {QStringLiteral("s||Desk pair")});
    // Pieces are split at semicolons and trimmed, and empty ones are skipped: of the six pieces
    // here, the "" and the blank one give no row, so four pretend devices remain.
    qputenv("MORVELLAN_HW_PRETEND", " audio:Studio Box:4 ;Launchkey 49;;  ;speakers:yamaha-hs5;mic:shure-sm7b");
    const QList<Device> rows = describeAudioDevice();
    // The order is pretend audio and MIDI, then the real port, then stored gear, and pretend gear
    // at the very end.
    ASSERT_EQ(names(rows), (QStringList {QStringLiteral("Studio Box"), QStringLiteral("Launchkey 49"),
                                         QStringLiteral("Real Keys 61"), QStringLiteral("Desk pair"),
                                         QStringLiteral("Yamaha HS5"), QStringLiteral("Shure SM7B")}));
    EXPECT_EQ(rows[0].kind, AudioInterface);
    EXPECT_EQ(rows[0].inputs, (QStringList {QStringLiteral("Input 1"), QStringLiteral("Input 2"), QStringLiteral("Input 3"),
                                            QStringLiteral("Input 4")}));
    EXPECT_EQ(rows[0].description, QStringLiteral("Audio interface"));
    EXPECT_EQ(rows[1].kind, Keyboard) << "from its profile";
    // Port -1 marks a MIDI row with no real port behind it; the real keyboard in the next row has
    // port 0.
    EXPECT_EQ(rows[1].midiPorts, QList<int> {-1});
    EXPECT_EQ(rows[2].midiPorts, QList<int> {0});
    EXPECT_EQ(rows[3].gearIndex, 0);
    // Pretend gear has no place in the stored list, so its index is -1, while the stored pair
    // before it has index 0.
    EXPECT_EQ(rows[4].gearIndex, -1);
    EXPECT_EQ(rows[4].kind, Speakers);
    EXPECT_EQ(rows[5].gearIndex, -1);
    EXPECT_EQ(rows[5].kind, Microphone);
    EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(), QStringList {QStringLiteral("s||Desk pair")})
        << "pretend gear is never stored";

    struct Count
    {
        const char* piece;
        QString name;
        // The expected number of inputs, or -1 when the piece should not be read as audio at all.
        int inputs;
    };
    // The count is held between 1 and 32: 0, "abc" and an empty count all give 1, and 40 gives 32.
    // With no second colon the count is missing altogether and 2 is used. "Audio:X" lacks the
    // lower-case prefix, so the whole text becomes a MIDI device's name.
    for (const Count& c : {Count {"audio:X:0", QStringLiteral("X"), 1}, Count {"audio:X:abc", QStringLiteral("X"), 1},
                           Count {"audio:X:40", QStringLiteral("X"), 32}, Count {"audio:X", QStringLiteral("X"), 2},
                           Count {"audio:X:", QStringLiteral("X"), 1}, Count {"audio:", QString(), 2},
                           Count {"Audio:X", QStringLiteral("Audio:X"), -1}}) {
        qputenv("MORVELLAN_HW_PRETEND", c.piece);
        const QList<Device> one = describeAudioDevice();
        // The real port and the stored gear from above still add their rows, so the size has only
        // a lower bound and the checks look at row 0, where the pretend device stands.
        ASSERT_GE(one.size(), 1) << c.piece;
        EXPECT_EQ(one[0].name, c.name) << c.piece;
        if (c.inputs < 0) {
            EXPECT_EQ(one[0].midiPorts, QList<int> {-1}) << "prefixes are case-sensitive";
        } else {
            EXPECT_EQ(one[0].inputs.size(), c.inputs) << c.piece;
        }
    }
}

TEST_F(HardwareDetect, JackDummyServerAndAJackMidiKeyboard)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    // This test talks to a running JACK server, so no scripted table may be in place when the
    // engine starts.
    audiodev::setPortAudioApi(nullptr);
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        // The inner block ends the sender's life before server.stop(), so the client leaves while
        // its server is still up.
        testsupport::JackMidiSender sender;
        ASSERT_TRUE(sender.open("Launchkey 49"));
        // The engine's output is chosen by its full label, device name and host, before the start;
        // the same label is checked once it runs.
        audiodev::setOutputDeviceName("system (JACK Audio Connection Kit)");
        ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
        ASSERT_EQ(audiodev::outputDeviceLabel(), "system (JACK Audio Connection Kit)");
        midiio::scanInputPorts();
        ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
        // Not const, because applyDeviceProfile() fills in each row in place; the model key, key
        // count and fader count checked below are read after that.
        QList<Device> rows = describeAudioDevice();
        for (Device& d : rows)
            applyDeviceProfile(d);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows[0].name, QStringLiteral("system"));
        EXPECT_EQ(rows[0].kind, AudioInterface);
        EXPECT_TRUE(rows[0].inUse);
        // Points into rows, so the list must not change while this pointer is in use. The name is
        // searched for as a part, since the port's full name may hold more than the sender's.
        const Device* keys = nullptr;
        for (const Device& d : rows)
            if (d.name.contains(QLatin1String("Launchkey 49")))
                keys = &d;
        ASSERT_TRUE(keys) << names(rows).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(keys->kind, Keyboard);
        EXPECT_EQ(keys->modelKey, QStringLiteral("launchkey"));
        EXPECT_EQ(keys->keys, 49);
        EXPECT_EQ(keys->faders, 9);
        EXPECT_FALSE(keys->midiPorts.isEmpty());
        // The engine and the MIDI inputs are closed while the sender and server still exist, so
        // neither is left holding a dead connection.
        audiodev::stopEngine();
        midiio::closeInputs();
    }
    server.stop();
}

// Cleans one raw name at a time, with no device table involved, so each rule can be checked by
// itself.
TEST(HardwareNames, DeviceNamesAreCleanedOfBracketsDriverWordsAndIndexes)
{
    // Text from the first bracket on is cut, closed or not, unless nothing stands before it, as in
    // "(Acme USB)". When a bracketed name is followed by a number such as "(2)", the name inside
    // is used instead. "ASIO" goes from either end in upper or lower case, as does a leading index
    // such as "3- " or "12-". Colons and trailing port numbers stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Speakers (2- Acme USB Audio)", "Speakers"},
        {"Microphone (Acme(R) Audio)", "Microphone"},
        {"(Acme USB)", "(Acme USB)"},
        {"Line (Acme USB) (2)", "Acme USB"},
        {"Line ( Acme USB ASIO ) (2)", "Acme USB"},
        {"ASIO Acme USB", "Acme USB"},
        {"Acme USB ASIO", "Acme USB"},
        {"Acme USB asio", "Acme USB"},
        {"3- Acme Keys", "Acme Keys"},
        {"12-Acme Keys", "Acme Keys"},
        {"Acme Keys (MIDI", "Acme Keys"},
        {"  Acme Keys  ", "Acme Keys"},
        {"system (JACK Audio Connection Kit)", "system"},
        {"HDA Intel PCH: ALC3246 Analog (hw:0,0)", "HDA Intel PCH: ALC3246 Analog"},
        {"Scarlett 2i2 USB: USB Audio (hw:2,0)", "Scarlett 2i2 USB: USB Audio"},
        {"Acme Keys:Acme Keys MIDI 1 20:0", "Acme Keys:Acme Keys MIDI 1 20:0"},
        {"", ""},
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(cleanDeviceName(QString::fromUtf8(raw)), QString::fromUtf8(clean)) << raw;
}
