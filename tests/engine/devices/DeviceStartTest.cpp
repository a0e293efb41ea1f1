// Device start, fallbacks, block and rate rules, device choice, lists and the
// stop order, against a scripted PortAudio table.

#include "FakePortAudio.h"

#include "../EngineTestSupport.h"
#include "engine/Engine.h"
#include "engine/devices/DeviceStreamState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace devtest;

namespace {

// Runs the device layer against a scripted PortAudio whose world lists host APIs and devices, with
// flags for what each device refuses. A typical test sets up a world, starts the engine, then
// compares the result text, the captured log lines and the list of calls the fake recorded. Those
// calls show the order of attempts, which the final state alone cannot. Device indices are
// positions in the world's device list, and a label is the device name followed by its host API in
// brackets.
bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts lines that contain the text anywhere, for messages whose tail, such as an error text, is
// not pinned down.
int countContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// rfind with position 0 can only match at the start, so it works as a prefix test without
// searching the rest of the string.
std::vector<std::string> callsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& c : fakeWorld().calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// Sets up one ALSA host whose default input and output are the same device. The returned reference
// is the live world, so a test can change a device between two starts.
FakeWorld& alsaWorld(std::vector<FakeDevice> devices, int defaultOutput = 0)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "ALSA", paALSA, defaultOutput, defaultOutput } };
    w.devices = std::move(devices);
    w.defaultOutput = defaultOutput;
    return w;
}

} // namespace

TEST(DeviceStart, OpensDefaultDeviceDuplexWithExactResultText)
{
    alsaWorld({ { .name = "Nordlys Box" } });
    enginetest::DebugCapture log;
    EXPECT_EQ(audiodev::startEngine(),
              "Audio Engine Started - Nordlys Box (ALSA) @ 48000 Hz, 512 smp (5.0 ms in / 8.0 ms out, 13.0 ms round trip)");
    EXPECT_EQ(audiodev::statusText(), "ALSA");
    EXPECT_TRUE(audiodev::hasDeviceStream());
    EXPECT_TRUE(engine::transportState().streamRunning.load());
    EXPECT_EQ(engine::sampleRate(), 48000);
    EXPECT_EQ(engine::blockFrames(), 512);
    EXPECT_EQ(audiodev::inputChannelCount(), 2);
    EXPECT_EQ(audiodev::outputDeviceLabel(), "Nordlys Box (ALSA)");
    EXPECT_EQ(audiodev::inputDeviceLabel(), "Nordlys Box (ALSA)");
    // The round trip is the sum of both directions: 5.0 ms in plus 8.0 ms out.
    EXPECT_DOUBLE_EQ(audiodev::roundTripLatencyMs(), 13.0);
    // A single open with two inputs shows that the duplex attempt worked at once, with no
    // fallback.
    EXPECT_EQ(engineOpens(), (std::vector<std::string> { "open 0 48000 in=2" }));
    EXPECT_EQ(audiodev::startEngine(), "Audio Engine Already Running");
}

TEST(DeviceStart, ConfiguredDefaultDeviceGoesThroughTheChainAndExclusiveFallsBackToShared)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "Windows WASAPI", paWASAPI, -1, 0 }, { "MME", paMME, -1, 1 } };
    // Exclusive mode is requested through host-specific stream data, so a device that refuses such
    // data fails the exclusive attempt and still opens shared.
    w.devices = { { .name = "Speakers (Nordlys)", .host = 0, .inputs = 0, .refusesHostExtra = true },
                  { .name = "Speakers (Nordlys)", .host = 1, .inputs = 0 } };
    w.defaultOutput = 0;
    EXPECT_EQ(audiodev::setOutputDeviceName("Speakers (Nordlys) (Windows WASAPI)"), 0);
    audiodev::setWasapiExclusive(true);
    enginetest::DebugCapture log;
    const std::string result = audiodev::startEngine();
    EXPECT_EQ(result, "Audio Engine Started - Speakers (Nordlys) (Windows WASAPI) @ 48000 Hz, 512 smp (8.0 ms out, no input)");
    // Not opened directly (that would report the host API's name): the chain's shared stage opened it.
    EXPECT_EQ(audiodev::statusText(), "WASAPI shared");
    EXPECT_EQ(countContaining(log.lines, "Morvellan audio: fallback device (WASAPI exclusive) (Speakers (Nordlys)) could not be opened: "), 1);
    const auto opens = engineOpens();
    // Only the first and last opens are fixed: an exclusive attempt with the extra data, and the
    // plain shared open that succeeded. Attempts in between may vary.
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens.front(), "open 0 48000 in=0 extra");
    EXPECT_EQ(opens.back(), "open 0 48000 in=0");
}

TEST(DeviceStart, SurvivingStageSkippedWhileNoDeviceFailedSoLastResortFollows)
{
    alsaWorld({ { .name = "Card A", .failsOpen = true }, { .name = "Card B", .failsOpen = true } });
    enginetest::DebugCapture log;
    EXPECT_EQ(audiodev::startEngine(), "Open stream failed");
    EXPECT_EQ(audiodev::statusText(), "no stream");
    EXPECT_EQ(audiodev::outputDeviceIndex(), -1);
    EXPECT_FALSE(audiodev::hasDeviceStream());
    const auto opens = engineOpens();
    ASSERT_FALSE(opens.empty());
    // The last resort asks PortAudio for its default stream, output only, instead of naming a
    // device.
    EXPECT_EQ(opens.back(), "openDefault 0 48000");
    // Card B must not be opened as a surviving device. That stage applies only after some device
    // has been marked as failed, and a refused open marks none here.
    for (const auto& o : opens)
        EXPECT_EQ(o.find("open 1 "), std::string::npos) << o;
    EXPECT_TRUE(hasLine(log.lines, "Morvellan audio: default device (Card A) could not be opened: Device unavailable\n"));
}

TEST(DeviceStart, StartErrorReportsPortAudioText)
{
    alsaWorld({ { .name = "Card A" } });
    // A stream that cannot start: the fake refuses to start a stream it does not know.
    audiodev::PaApi api = audiodev::portAudio();
    // Only the start entry of the copied table is replaced, so opening still works and the failure
    // comes from the start step alone.
    api.startStream = [](PaStream*) -> PaError { return paUnanticipatedHostError; };
    audiodev::setPortAudioApi(&api);
    // The probe also cannot start, so the device is chosen as the default.
    EXPECT_EQ(audiodev::startEngine(), "Start stream failed: Unanticipated host error");
    // The stream was opened before its start failed, and it is still held afterwards.
    EXPECT_TRUE(audiodev::hasDeviceStream());
    // The table in use is a local variable, so it has to be unset before the function returns; the
    // fake is then installed again.
    audiodev::setPortAudioApi(nullptr);
    installFakePortAudio();
}

// The first start and three retries use up cards 0 to 3, each of which joins the failed list. Card
// 4 is therefore never opened, although it was probed, and the result names card 3 as the last one
// tried.
TEST(DeviceStart, DeviceWithoutAudioIsRetriedThreeTimesThenReported)
{
    std::vector<FakeDevice> devices;
    for (int i = 0; i < 5; ++i)
        devices.push_back({ .name = "Card " + std::to_string(i), .passesAudio = false });
    alsaWorld(devices);
    enginetest::DebugCapture log;
    EXPECT_EQ(audiodev::startEngine(), "No audio device is passing audio (last tried: Card 3 (ALSA))");
    EXPECT_EQ(audiodev::statusText(), "no stream");
    EXPECT_FALSE(audiodev::hasDeviceStream());
    EXPECT_FALSE(engine::transportState().streamRunning.load());
    EXPECT_EQ(countContaining(log.lines, "opened but passed no audio in time; trying another device"), 4);
    EXPECT_TRUE(hasLine(log.lines, "Morvellan audio: Card 0 (ALSA) opened but passed no audio in time; trying another device\n"));
    EXPECT_EQ(audiodev::detail::state().failedDevices,
              (std::vector<std::string> { "Card 0 (ALSA)", "Card 1 (ALSA)", "Card 2 (ALSA)", "Card 3 (ALSA)" }));
    // The check takes a device index and looks up its label: card 2 is on the list, card 4 is not,
    // and a negative index simply gives false.
    EXPECT_TRUE(audiodev::isFailedDevice(2));
    EXPECT_FALSE(audiodev::isFailedDevice(4));
    EXPECT_FALSE(audiodev::isFailedDevice(-1));
    // Each device is probed once for the process.
    EXPECT_EQ(callsStartingWith("probe").size(), 5u);
}

TEST(DeviceStart, SlowFirstBufferIsLogged)
{
    alsaWorld({ { .name = "Card A", .firstBufferAfterMs = 250 } });
    enginetest::DebugCapture log;
    // Only the beginning is compared, so the latency figures at the end of the text do not matter
    // here.
    EXPECT_EQ(audiodev::startEngine().rfind("Audio Engine Started - Card A (ALSA)", 0), 0u);
    EXPECT_TRUE(hasLine(log.lines, "Morvellan audio: the first buffer came after 245 ms\n"));
}

// When the device refuses input and output together, the engine gives up the input rather than the
// device. The channel count, the input flag and the input label all have to agree on that.
TEST(DeviceStart, DuplexRefusalRunsOutputOnly)
{
    alsaWorld({ { .name = "Card A", .refusesDuplex = true } });
    enginetest::DebugCapture log;
    EXPECT_EQ(audiodev::startEngine(), "Audio Engine Started - Card A (ALSA) @ 48000 Hz, 512 smp (8.0 ms out, no input)");
    EXPECT_TRUE(hasLine(log.lines,
                        "Morvellan audio: default device refused a duplex open; running OUTPUT-ONLY (no input capture or monitoring)\n"));
    EXPECT_EQ(audiodev::inputChannelCount(), 0);
    EXPECT_FALSE(audiodev::hasAudioInput());
    EXPECT_EQ(audiodev::inputDeviceLabel(), "none");
}

TEST(DeviceStart, AsioDeviceRefusingEightInputsOpensTwo)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "ASIO", paASIO, -1, -1 } };
    w.devices = { { .name = "Nordlys ASIO", .inputs = 8, .maxDuplexInputs = 2, .asioPreferred = 256 } };
    // There is no default output, so the configured name is what leads to the ASIO device.
    w.defaultOutput = -1;
    audiodev::setOutputDeviceName("Nordlys ASIO (ASIO)");
    enginetest::DebugCapture log;
    const std::string result = audiodev::startEngine();
    // The block of 256 is the driver's own preferred size, used because no block size was set.
    EXPECT_EQ(result.rfind("Audio Engine Started - Nordlys ASIO (ASIO) @ 48000 Hz, 256 smp (", 0), 0u) << result;
    EXPECT_TRUE(hasLine(log.lines, "Morvellan audio: device refused 8 inputs; opened the first 2\n"));
    EXPECT_EQ(audiodev::statusText(), "ASIO");
    EXPECT_EQ(audiodev::inputChannelCount(), 2);
    // The refused count of 8 is kept apart from the 2 channels that are open, so the two values
    // differ after this fallback.
    EXPECT_EQ(audiodev::asioRefusedInputs(), 8);
    EXPECT_EQ(engineOpens(), (std::vector<std::string> { "open 0 48000 in=8", "open 0 48000 in=2" }));
    char name[16];
    // Channel indices start at 0 while names start at 1, so index 1 is "In 2". Index 5 lies beyond
    // the two open channels and has no name.
    EXPECT_TRUE(audiodev::inputChannelName(1, name, sizeof name));
    EXPECT_STREQ(name, "In 2");
    EXPECT_FALSE(audiodev::inputChannelName(5, name, sizeof name));
    // With virtual input channels set, even channel 0 no longer reports a device name.
    engine::setVirtualInputChannels(2);
    EXPECT_FALSE(audiodev::inputChannelName(0, name, sizeof name));
}

TEST(DeviceStart, TheInputCountOfAnInterfaceOpenedWithTwoInputsIsKept)
{
    struct Case {
        const char* what;
        int inputs;
        int maxDuplexInputs;
        int fallback;
    };
    // The fallback count is nonzero only when the full request was refused. A device with 8 inputs
    // that allows 2 records 8, while one that opens all of its inputs records 0, whatever their
    // number.
    const Case cases[] = {
        { "eight inputs refused, two opened", 8, 2, 8 },
        { "all eight inputs open", 8, 64, 0 },
        { "a stereo interface", 2, 2, 0 },
    };
    for (const Case& c : cases) {
        alsaWorld({ { .name = "Nordlys Box", .inputs = c.inputs, .maxDuplexInputs = c.maxDuplexInputs } });
        enginetest::DebugCapture log;
        EXPECT_EQ(audiodev::startEngine().rfind("Audio Engine Started - Nordlys Box (ALSA)", 0), 0u) << c.what;
        EXPECT_EQ(audiodev::fallbackInputCount(), c.fallback) << c.what;
        // The open count is the smaller of the two limits: 2 for the first row, 8 for the second
        // and 2 for the third.
        EXPECT_EQ(audiodev::inputChannelCount(), std::min(c.inputs, c.maxDuplexInputs)) << c.what;
        EXPECT_EQ(audiodev::asioRefusedInputs(), 0) << c.what << ": no ASIO driver here";
        // Each row needs a stopped engine, since a start on a running one only reports that it is
        // already running.
        audiodev::stopEngine();
    }
}

TEST(DeviceStart, RateFallbackFrom48000To44100)
{
    // The device accepts 44100 Hz alone, so the attempt at 48000 has to fail before the lower rate
    // is tried.
    alsaWorld({ { .name = "Card A", .rates = { 44100.0 } } });
    enginetest::DebugCapture log;
    const std::string result = audiodev::startEngine();
    EXPECT_EQ(result, "Audio Engine Started - Card A (ALSA) @ 44100 Hz, 512 smp (5.0 ms in / 8.0 ms out, 13.0 ms round trip)");
    EXPECT_TRUE(hasLine(log.lines, "Morvellan audio: default device could not open at 48000 Hz; running at 44100 Hz\n"));
    EXPECT_EQ(engine::sampleRate(), 44100);
}

TEST(DeviceStart, HighRateRaisesSmallBlockToOnePointThreeMilliseconds)
{
    alsaWorld({ { .name = "Card A", .defaultRate = 96000.0 } });
    // 64 frames at 96000 Hz last only 0.67 ms. The minimum of 1.3 ms needs about 125 frames, and
    // the block becomes 128, which lasts 1.33 ms.
    audiodev::setPreferredBlockSize(64);
    EXPECT_EQ(audiodev::startEngine().rfind("Audio Engine Started - Card A (ALSA) @ 96000 Hz, 128 smp (", 0), 0u);
    EXPECT_EQ(engine::blockFrames(), 128);
}

TEST(DeviceStart, HooksSeeBlockSizeAndRateChange)
{
    // Static, because the hook lambdas capture nothing and can reach only objects with static
    // storage. It is cleared since it outlives a single run of the test.
    static std::vector<std::string> seen;
    seen.clear();
    audiodev::DeviceHooks hooks;
    hooks.setBackEndBlockSize = [](int f) { seen.push_back("block " + std::to_string(f)); };
    hooks.changePluginSampleRate = [](int r) { seen.push_back("rate " + std::to_string(r)); };
    hooks.discardVaultedStates = [] { seen.push_back("discard"); };
    hooks.restoreVaultedStates = [] { seen.push_back("restore"); };
    audiodev::setDeviceHooks(hooks);
    FakeWorld& w = alsaWorld({ { .name = "Card A" } });
    audiodev::startEngine();
    // The world is changed between two starts, so the restart finds a new default rate and has to
    // report it.
    w.devices[0].defaultRate = 44100.0;
    audiodev::restartDevice();
    // The first start reports no rate change. On the restart the new rate comes before the states
    // are restored, and the block size comes last, so restored plugins already run at the right
    // rate.
    EXPECT_EQ(seen, (std::vector<std::string> { "discard", "block 512", "rate 44100", "restore", "block 512" }));
    audiodev::setDeviceHooks({});
}

TEST(DeviceBlockSize, RulesPerHostApiAndEnvironment)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "MME", paMME }, { "Windows WDM-KS", paWDMKS }, { "ASIO", paASIO }, { "JACK Audio Connection Kit", paJACK } };
    w.devices = { { .name = "Mme", .host = 0 }, { .name = "Ks", .host = 1 }, { .name = "Asio", .host = 2, .asioPreferred = 256 },
                  { .name = "Jack", .host = 3 } };
    ASSERT_TRUE(audiodev::ensurePortAudio());
    // A null env means that the variable is unset, and a preferred size of 0 means automatic. The
    // last field tells whether the message about raising the block is expected.
    struct Case {
        const char* env;
        int preferred;
        int device;
        unsigned expected;
        bool raisedLine;
    };
    // The variable is read as a leading number: "256x" counts as 256, while "abc" and "-256" are
    // ignored and give the automatic 512. Numbers are held between 64 and 2048, so "32" becomes 64
    // and "4096" becomes 2048.
    const Case cases[] = {
        { nullptr, 256, 0, 512, true },    // MME cannot service 256
        { "256", 0, 0, 256, false },       // the variable bypasses the minimum
        { nullptr, 64, 1, 128, true },     // WDM-KS
        { nullptr, 0, 3, 512, false },     // automatic
        { nullptr, 0, -1, 512, false },
        { "32", 0, 3, 64, false },
        { "abc", 0, 3, 512, false },
        { "-256", 0, 3, 512, false },
        { "256x", 0, 3, 256, false },
        { "4096", 0, 3, 2048, false },
        { nullptr, 0, 2, 256, false },     // the ASIO driver's preferred size
    };
    for (const Case& c : cases) {
        // The environment outlives a loop pass, so each row either sets the variable or removes
        // it; otherwise a row without one would inherit the value before it.
        if (c.env)
            setenv("MORVELLAN_AUDIO_BLOCK", c.env, 1);
        else
            unsetenv("MORVELLAN_AUDIO_BLOCK");
        audiodev::setPreferredBlockSize(c.preferred);
        enginetest::DebugCapture log;
        EXPECT_EQ(audiodev::chooseBlockSize(c.device), c.expected) << (c.env ? c.env : "-") << " " << c.preferred << " " << c.device;
        EXPECT_EQ(countContaining(log.lines, "Morvellan audio: raising block from "), c.raisedLine ? 1 : 0);
    }
    unsetenv("MORVELLAN_AUDIO_BLOCK");
    audiodev::setPreferredBlockSize(256);
    enginetest::DebugCapture log;
    audiodev::chooseBlockSize(0);
    EXPECT_EQ(log.lines, (std::vector<std::string> {
                             "Morvellan audio: raising block from 256 to 512 frames -- this host API cannot service the smaller period\n" }));
    // The first preferred size an ASIO driver reports is kept for the process.
    audiodev::setPreferredBlockSize(0);
    fakeWorld().devices[2].asioPreferred = 1024;
    // The last row of the table already asked this driver and got 256, so the 1024 it would report
    // now has no effect.
    EXPECT_EQ(audiodev::chooseBlockSize(2), 256u);
}

TEST(DeviceBlockSize, PreferencesAndEffectiveBlock)
{
    unsetenv("MORVELLAN_AUDIO_BLOCK");
    EXPECT_EQ(engine::effectiveBlockFrames(), 512u);
    // 4096 is cut to 2048, 10 is raised to 64, and a negative value means automatic, which is 512.
    // A size of 300 passes unchanged, so sizes are not rounded to powers of two.
    const std::pair<int, unsigned> cases[] = { { 4096, 2048 }, { 10, 64 }, { -5, 512 }, { 300, 300 } };
    for (const auto& [set, expected] : cases) {
        audiodev::setPreferredBlockSize(set);
        EXPECT_EQ(engine::effectiveBlockFrames(), expected) << set;
    }
}

TEST(DeviceSampleRate, EnvironmentPreferenceDeviceDefault)
{
    alsaWorld({ { .name = "Card A", .defaultRate = 96000.0 } });
    ASSERT_TRUE(audiodev::ensurePortAudio());
    EXPECT_EQ(audiodev::chooseSampleRate(0), 96000.0);
    // Without a valid device there is no default rate to ask for, and 44100 is used.
    EXPECT_EQ(audiodev::chooseSampleRate(-1), 44100.0);
    // 192000 is not an accepted preference and is stored as 0, which leaves the choice to the
    // device.
    audiodev::setPreferredSampleRate(192000);
    EXPECT_EQ(audiodev::preferredSampleRate(), 0);
    audiodev::setPreferredSampleRate(48000);
    EXPECT_EQ(audiodev::preferredSampleRate(), 48000);
    EXPECT_EQ(audiodev::chooseSampleRate(0), 48000.0);
    // The variable wins over the stored preference of 48000. Text that is not a number, as set
    // further down, is ignored, and the preference applies again.
    setenv("MORVELLAN_AUDIO_RATE", "22050", 1);
    EXPECT_EQ(audiodev::chooseSampleRate(0), 22050.0);
    setenv("MORVELLAN_AUDIO_RATE", "fast", 1);
    EXPECT_EQ(audiodev::chooseSampleRate(0), 48000.0);
    unsetenv("MORVELLAN_AUDIO_RATE");
}

TEST(DeviceChoice, NameMatchingRules)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The comparison depends on the order of its arguments: "XR 22" is found inside the longer
    // name, but the longer name is not found inside "XR 22". Generic words such as "Speakers"
    // never count, so two equal names made only of them do not match.
    const Case cases[] = {
        { "Nordlys Box", "Nordlys Box 2x2 USB", true },
        { "XR 22", "Nordlys XR 22 mkII", true },
        { "Nordlys XR 22 mkII", "XR 22", false },
        { "Speakers (Realtek High Definition Audio)", "Microphone (USB Cam)", false },
        { "Line 6 UX2", "UX2 ASIO", true },   // digit and letter: a short significant word
        { nullptr, "Nordlys", false },
        { "Speakers", "Speakers", false },    // stop words only
    };
    for (const Case& c : cases)
        EXPECT_EQ(audiodev::sameHardwareName(c.a, c.b), c.same) << (c.a ? c.a : "null") << " / " << c.b;
    // Tokens are lower case and leave out generic or short words: "speakers", "box" and "usb" are
    // dropped. "2x2" stays although it is short, because it mixes digits and a letter.
    EXPECT_EQ(audiodev::nameTokens("Speakers (Nordlys Box 2x2 USB)"), (std::vector<std::string> { "nordlys", "2x2" }));
    EXPECT_EQ(audiodev::normalizedName("Speakers (Nordlys XR 22 mkII)"), "nordlys xr 22 mkii");

    // The driver name is searched without regard to case, and a null name counts as not generic.
    EXPECT_TRUE(audiodev::isGenericAsioDriver("Realtek ASIO"));
    EXPECT_TRUE(audiodev::isGenericAsioDriver("my AsIo4All v2"));
    EXPECT_FALSE(audiodev::isGenericAsioDriver("Nordlys ASIO"));
    EXPECT_FALSE(audiodev::isGenericAsioDriver(nullptr));

    PaDeviceInfo info {};
    info.name = "Headset (WH-1000 Hands-Free AG Audio)  ";
    EXPECT_TRUE(audiodev::isHandsFreeDevice(&info));
    info.name = "Headset (BTHHFENUM\\x)";
    EXPECT_TRUE(audiodev::isHandsFreeDevice(&info));
    info.name = "Headphones (WH-1000 Stereo)";
    EXPECT_FALSE(audiodev::isHandsFreeDevice(&info));
    // A missing name or a missing record is treated like a hands-free device, so entries that
    // cannot be identified are handled as the less wanted kind.
    info.name = nullptr;
    EXPECT_TRUE(audiodev::isHandsFreeDevice(&info));
    EXPECT_TRUE(audiodev::isHandsFreeDevice(nullptr));
}

TEST(DeviceChoice, FailedConfiguredDeviceFallsBackToBareNameWalk)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "ALSA", paALSA }, { "OSS", paOSS } };
    w.devices = { { .name = "Nordlys Box", .host = 0 }, { .name = "Nordlys Box", .host = 1 }, { .name = "Other", .host = 0 } };
    w.defaultOutput = 2;
    ASSERT_TRUE(audiodev::ensurePortAudio());
    // The bare name fits devices 0 and 1, and the first match, on ALSA, is returned.
    EXPECT_EQ(audiodev::setOutputDeviceName("Nordlys Box"), 0);
    audiodev::detail::state().failedDevices = { "Nordlys Box (ALSA)" };
    // Device 0 is on the failed list, so the walk goes on to the next device with the same bare
    // name, which is device 1 on OSS.
    EXPECT_EQ(audiodev::chooseOutputDevice(), 1);
    // A failed label is not used until the list is cleared.
    audiodev::setOutputDeviceName("Nordlys Box (ALSA)");
    // Setting a device name empties the failed list, so device 0 can be chosen again.
    EXPECT_EQ(audiodev::chooseOutputDevice(), 0);
    audiodev::detail::state().failedDevices = { "Nordlys Box (ALSA)" };
    // A full label names exactly one device. Once that one has failed there is no second match,
    // and the choice falls to the system default, device 2.
    EXPECT_EQ(audiodev::chooseOutputDevice(), 2);
}

TEST(DeviceChoice, DefaultHardwareFirstAsioBeforeWasapiGenericNeverProbed)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "Windows WASAPI", paWASAPI, 4, 0 }, { "ASIO", paASIO }, { "MME", paMME } };
    // Devices 0, 1 and 3 share the word "nordlys" and count as the same hardware as the default
    // output. The ASIO entry passes no audio, and the generic ASIO driver is there to show that it
    // is left out.
    w.devices = { { .name = "Speakers (Nordlys Box)", .host = 0, .inputs = 0 },
                  { .name = "Nordlys ASIO", .host = 1, .passesAudio = false },
                  { .name = "ASIO4ALL v2", .host = 1 },
                  { .name = "Speakers (Nordlys Box)", .host = 2, .inputs = 0, .lowLatency = 0.001 },
                  { .name = "Microphone (USB Cam)", .host = 0, .inputs = 1, .outputs = 0 } };
    w.defaultOutput = 3;
    ASSERT_TRUE(audiodev::ensurePortAudio());
    EXPECT_EQ(audiodev::chooseOutputDevice(), 0);
    // The ASIO driver is probed first and fails, then the WASAPI entry passes. Probing stops
    // there, so neither the generic driver nor the MME default is touched.
    EXPECT_EQ(callsStartingWith("probe"), (std::vector<std::string> { "probe 1 48000 in=0", "probe 0 48000 in=0" }));
    // Cached: a second choice probes nothing.
    fakeWorld().calls.clear();
    EXPECT_EQ(audiodev::chooseOutputDevice(), 0);
    EXPECT_TRUE(callsStartingWith("probe").empty());

    // Input: no name matches the WASAPI output, so the host API's default input.
    EXPECT_EQ(audiodev::chooseInputDevice(0), 4);
    // With input switched off the choice is -1, even though a usable default input exists.
    audiodev::setInputEnabled(false);
    EXPECT_EQ(audiodev::chooseInputDevice(0), -1);
    audiodev::setInputEnabled(true);
    // ASIO: the driver itself.
    EXPECT_EQ(audiodev::chooseInputDevice(1), 1);
    EXPECT_EQ(audiodev::isSameDriverInput(4), 1);
    EXPECT_EQ(audiodev::isSameDriverInput(1), 0);
}

TEST(DeviceLists, MergedListKeepsBestEntryPerCard)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "MME", paMME }, { "Windows DirectSound", paDirectSound }, { "Windows WASAPI", paWASAPI },
                { "Windows WDM-KS", paWDMKS } };
    // The first four entries are one card seen through four host APIs, once with a cut name and
    // once with a trailing tab. The numbered pairs at the end differ only in their last character
    // and must stay separate devices.
    w.devices = { { .name = "Speakers (Nordlys Bo", .host = 0 },   // MME cuts names
                  { .name = "Speakers (Nordlys Box Pro)", .host = 1 },
                  { .name = "Speakers (Nordlys Box Pro)", .host = 2 },
                  { .name = "Speakers (Nordlys Box Pro)\t", .host = 3 },
                  { .name = "Headset (Hands-Free AG Audio)", .host = 2 },
                  { .name = "Lautsprecher1", .host = 2 },
                  { .name = "Lautsprecher2", .host = 2 },
                  { .name = "Abcdefghijk1", .host = 2 },
                  { .name = "Abcdefghijk2", .host = 2 } };
    w.defaultOutput = -1;
    int indices[16];
    // Labels are stored in fixed slots of 64 bytes, matching the stride passed below, so the array
    // itself begins with the first label.
    char labels[16 * 64];
    int asio[16];
    int def[16];
    const int n = audiodev::listDevices(indices, labels, 64, asio, def, 16, false);
    ASSERT_EQ(n, 5);
    // The four Nordlys entries shrink to the WASAPI one, index 2, and the hands-free headset is
    // dropped. With the four numbered devices that makes 5.
    EXPECT_EQ(std::vector<int>(indices, indices + n), (std::vector<int> { 2, 5, 6, 7, 8 }));
    EXPECT_STREQ(labels, "Speakers (Nordlys Box Pro) (Windows WASAPI)");
    // The configured MME entry survives the merge.
    audiodev::setOutputDeviceName("Speakers (Nordlys Bo (MME)");
    // The label, ASIO and default arrays are optional and may be null. The count stays at 5, so
    // the configured entry takes the place of index 2 instead of being added to it.
    ASSERT_EQ(audiodev::listDevices(indices, nullptr, 0, nullptr, nullptr, 16, false), 5);
    EXPECT_EQ(std::count(indices, indices + 5, 0), 1);
    // The complete list has every output, hands-free included.
    EXPECT_EQ(audiodev::listDevices(indices, nullptr, 0, nullptr, nullptr, 16, true), 9);
    EXPECT_EQ(indices[4], 4);
    // The capacity limits the result: 3 slots give 3 entries, although 9 outputs exist.
    EXPECT_EQ(audiodev::listDevices(indices, nullptr, 0, nullptr, nullptr, 3, true), 3);
}

TEST(DeviceLists, HandsFreeBareNameNeedsFullLabel)
{
    FakeWorld& w = installFakePortAudio();
    w.hosts = { { "Windows WASAPI", paWASAPI } };
    w.devices = { { .name = "Headset (Hands-Free AG Audio)" }, { .name = "Line In", .outputs = 0 } };
    // A bare name does not select a hands-free device, so such a headset is used only when its
    // full label with the host API is given.
    EXPECT_EQ(audiodev::setOutputDeviceName("Headset (Hands-Free AG Audio)"), -1);
    EXPECT_EQ(audiodev::setOutputDeviceName("Headset (Hands-Free AG Audio) (Windows WASAPI)"), 0);
    EXPECT_EQ(audiodev::setOutputDeviceName(nullptr), -1);
    EXPECT_EQ(audiodev::inputDeviceForLabel("Line In (Windows WASAPI)"), 1);
    // Input lookup also needs the full label; the bare name finds nothing.
    EXPECT_EQ(audiodev::inputDeviceForLabel("Line In"), -1);
    EXPECT_EQ(audiodev::deviceInputChannels(1), 2);
    EXPECT_EQ(audiodev::deviceInputChannels(-1), 0);
    EXPECT_EQ(audiodev::isAsioDevice(-1), 0);
    int indices[4];
    int usable[4];
    // The headset has inputs too, so both devices are listed for capture.
    EXPECT_EQ(audiodev::listCaptureDevices(indices, nullptr, 0, usable, nullptr, 4), 2);
}

TEST(DeviceStop, StopOrder)
{
    // The hooks and the fake PortAudio write into the same list, so the calls of both appear in
    // one order. The pointer is static because the lambdas capture nothing.
    static std::vector<std::string>* calls = nullptr;
    calls = &alsaWorld({ { .name = "Card A" } }).calls;
    audiodev::DeviceHooks hooks;
    hooks.stopSequencerThread = [] { calls->push_back("sequencer"); };
    hooks.stopMixWorkers = [] { calls->push_back("workers"); };
    hooks.shutdownVst3Host = [] { calls->push_back("vst3 host"); };
    hooks.shutdownVst2Hosts = [] { calls->push_back("vst2 hosts"); };
    hooks.shutdownInHouse = [] { calls->push_back("in-house"); };
    hooks.shutdownClap = [] { calls->push_back("clap"); };
    hooks.shutdownInProcessVst3 = [] { calls->push_back("vst3 in-process"); };
    audiodev::setDeviceHooks(hooks);
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    calls->clear();
    audiodev::stopEngine();
    // The sequencer ends first, then the stream is stopped and closed and PortAudio terminated.
    // Workers and plugin hosts follow, when no callback can be using them any more.
    const std::vector<std::string> full { "sequencer", "stop",  "close",     "terminate",    "workers",
                                          "vst3 host", "vst2 hosts", "in-house", "clap", "vst3 in-process" };
    EXPECT_EQ(*calls, full);
    EXPECT_FALSE(audiodev::hasDeviceStream());
    EXPECT_FALSE(engine::transportState().streamRunning.load());
    EXPECT_FALSE(audiodev::detail::state().timerRaised);
    // Without a stream or PortAudio the hosts are still shut down.
    calls->clear();
    audiodev::stopEngine();
    // The same order as before, without the three PortAudio calls.
    EXPECT_EQ(*calls, (std::vector<std::string> { "sequencer", "workers", "vst3 host", "vst2 hosts", "in-house", "clap",
                                                  "vst3 in-process" }));
    // A later start initialises PortAudio again.
    EXPECT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    audiodev::setDeviceHooks({});
}

TEST(DeviceRestart, RescanRefusalsAndFailedList)
{
    static bool takeStream = false;
    audiodev::DeviceHooks hooks;
    // Stands for a running recording. The hook reads the static flag on each call, so the test can
    // switch it on and off without installing the hooks again.
    hooks.takeStreamActive = [] { return takeStream; };
    audiodev::setDeviceHooks(hooks);
    FakeWorld& w = alsaWorld({ { .name = "Card A" }, { .name = "Card B" } });
    audiodev::startEngine();
    // A reference to the live list, so the checks below see each change without fetching it again.
    auto& failed = audiodev::detail::state().failedDevices;
    failed = { "Card B (ALSA)" };

    engine::transportState().offlineRendering.store(true);
    EXPECT_FALSE(audiodev::rescanDevices());
    w.calls.clear();
    audiodev::restartDevice();   // a render drives the callback: the stream is left alone
    EXPECT_TRUE(w.calls.empty());
    engine::transportState().offlineRendering.store(false);
    takeStream = true;
    EXPECT_FALSE(audiodev::rescanDevices());
    EXPECT_EQ(failed.size(), 1u);
    // Neither refused rescan nor the restart skipped during the render counts as a device change.
    EXPECT_EQ(audiodev::deviceChangeCount(), 0u);

    // A restart during a take keeps PortAudio (and its enumeration) and the failed list.
    w.calls.clear();
    audiodev::restartDevice();
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "terminate"), 0);
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_EQ(audiodev::deviceChangeCount(), 1u);
    takeStream = false;
    w.calls.clear();
    audiodev::restartDevice();
    // Outside a take a restart does terminate PortAudio, which refreshes its device list, but the
    // failed list is still kept.
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "terminate"), 1);
    EXPECT_EQ(failed.size(), 1u);

    EXPECT_TRUE(audiodev::rescanDevices());
    EXPECT_TRUE(failed.empty());
    // The two restarts that went ahead and this rescan make 3. Only the rescan empties the failed
    // list.
    EXPECT_EQ(audiodev::deviceChangeCount(), 3u);
    EXPECT_TRUE(audiodev::hasDeviceStream());
    audiodev::setDeviceHooks({});
}

TEST(DeviceRenderOnly, RefusesPortAudioAfterwards)
{
    alsaWorld({ { .name = "Card A" } });
    // Both arguments are brought into range: 22050 Hz becomes 44100 and 4096 frames become 2048.
    EXPECT_EQ(audiodev::startRenderOnly(22050, 4096), "Audio Engine Started - no device (render only) @ 44100 Hz, 2048 smp");
    EXPECT_EQ(audiodev::startEngine(), "PortAudio init failed");
    EXPECT_FALSE(audiodev::rescanDevices());
    EXPECT_EQ(audiodev::listDevices(nullptr, nullptr, 0, nullptr, nullptr, 8, true), 0);
    // The missing call proves that PortAudio was never asked to initialise, so the failure text
    // above comes from the engine's own refusal.
    EXPECT_TRUE(std::find(fakeWorld().calls.begin(), fakeWorld().calls.end(), "initialize") == fakeWorld().calls.end());
}

TEST(DeviceRenderOnly, StreamRefusesRenderOnlyStart)
{
    alsaWorld({ { .name = "Card A" } });
    audiodev::startEngine();
    // A start that would replace a running device stream is turned down, and the engine does not
    // enter render-only mode.
    EXPECT_EQ(audiodev::startRenderOnly(48000, 512), "Audio Engine Already Running");
    EXPECT_FALSE(audiodev::isRenderOnly());
}

TEST(DeviceStart, InitFailure)
{
    installFakePortAudio().initFails = true;
    EXPECT_EQ(audiodev::startEngine(), "PortAudio init failed");
    EXPECT_EQ(audiodev::resultText(), "PortAudio init failed");
}

TEST(DeviceSettings, AccessorsAndClamps)
{
    // Zero and negative values select the default of 12 ms. Other values are held between 2 and
    // 60, so 1 becomes 2 and 100 becomes 60.
    const std::pair<double, double> runway[] = { { 0.0, 12.0 }, { 1.0, 2.0 }, { 100.0, 60.0 }, { -3.0, 12.0 }, { 20.0, 20.0 } };
    for (const auto& [set, stored] : runway) {
        engine::setBridgeRunwayMs(set);
        EXPECT_EQ(engine::bridgeRunwayMs(), stored) << set;
    }
    EXPECT_EQ(audiodev::outputDeviceLabel(), "none");
    EXPECT_EQ(audiodev::inputLatencyMs(), 0.0);
    // The buffer starts with a character in it, so the check below can tell that an empty report
    // was really written.
    char text[8] = "x";
    EXPECT_EQ(audiodev::realtimePriorityReport(text, sizeof text), -1);
    EXPECT_STREQ(text, "");

    engine::setForcedInputChannels(4);
    EXPECT_EQ(audiodev::inputChannelCount(), 4);
    EXPECT_TRUE(audiodev::hasAudioInput());
    engine::setForcedInputChannels(0);
    EXPECT_FALSE(audiodev::hasAudioInput());

    engine::setTrackMonitorMode(5, 2);
    EXPECT_EQ(engine::trackMonitorMode(5), 2);
    // An unknown mode is stored as 0 instead of keeping the earlier 2, and a track number out of
    // range reads as 0.
    engine::setTrackMonitorMode(5, 7);
    EXPECT_EQ(engine::trackMonitorMode(5), 0);
    engine::setTrackMonitorMode(300, 1);
    EXPECT_EQ(engine::trackMonitorMode(300), 0);

    static unsigned lmax = 0;
    audiodev::DeviceHooks hooks;
    hooks.delayCompensationLatency = [] { return lmax; };
    audiodev::setDeviceHooks(hooks);
    // No stream is open and the rate is 44100 Hz, so 441 frames are 0.01 s.
    lmax = 441;
    EXPECT_DOUBLE_EQ(audiodev::recordingOffsetSeconds(), 0.01);
    // Three seconds of compensation is beyond what is accepted, and the offset becomes 0 rather
    // than being cut to a limit.
    lmax = 44100 * 3;
    EXPECT_EQ(audiodev::recordingOffsetSeconds(), 0.0);
    hooks.masterLatencyFrames = [] { return 441u; };
    audiodev::setDeviceHooks(hooks);
    lmax = 882;
    // Mode 1 adds both latencies: 882 frames are 20 ms and the master's 441 are 10 ms.
    EXPECT_DOUBLE_EQ(engine::monitorLatencyMsForMode(3, 1), 30.0);
    EXPECT_DOUBLE_EQ(engine::monitorLatencyMsForMode(3, 7), 10.0);   // taken as mode 2
    EXPECT_EQ(engine::monitorLatencyMsForMode(3, -1), 0.0);
    // Track 128 is past the last valid index, so the latency is 0.
    EXPECT_EQ(engine::monitorLatencyMsForMode(128, 1), 0.0);
    engine::setTrackMonitorMode(3, 1);
    EXPECT_DOUBLE_EQ(engine::trackMonitorLatencyMs(3), 30.0);
    audiodev::setDeviceHooks({});
}

TEST(DeviceStart, OfflineRenderStopsTheStreamAndRestartsIt)
{
    FakeWorld& w = alsaWorld({ { .name = "Card A" } });
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);
    const std::string stats = std::string(std::getenv("HOME")) + "/render_stats.jsonl";
    setenv("MORVELLAN_CALLBACK_STATS", stats.c_str(), 1);
    w.calls.clear();
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 0.1, 0.0, false));
    // The stream is stopped but not closed, which lets the render drive the callback alone and
    // makes a quick restart possible.
    EXPECT_EQ(w.calls, (std::vector<std::string> { "stop" }));
    // The running flag stays set during the render although the device stream is paused.
    EXPECT_TRUE(engine::transportState().streamRunning.load());
    std::vector<float> out(2 * 1024);
    // A return below 1024 marks the end of the range, so the loop also takes the last, shorter
    // block.
    while (engine::renderOffline(out.data(), 1024) == 1024) {
    }
    engine::finishOfflineRender();
    EXPECT_EQ(w.calls, (std::vector<std::string> { "stop", "start" }));
    EXPECT_TRUE(audiodev::hasDeviceStream());
    std::ifstream in(stats);
    std::string line;
    // The statistics are expected after the render has finished, one JSON object per line, so
    // reading the first line is enough.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("{\"threads\":", 0), 0u) << line;
    EXPECT_NE(line.find("\"over100\":"), std::string::npos);
    unsetenv("MORVELLAN_CALLBACK_STATS");
}
