// MIDI between extensions and real ports, through JACK's dummy server: a
// mapping met by a controller a client sends, and notes a script sends to the
// client it was granted.

#include "../../engine/devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"
#include "support/JackMidiReceiver.h"
#include "support/JackMidiSender.h"
#include "support/MidiInputPorts.h"
#include "ui/mainwindow/extensions/ExtensionHooks.h"

#include "app/core/ActionRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Takes MIDI through a live JACK server in both directions, with the script host in the middle.
// Inbound, a client's controller is popped from the input queue, offered to the scripts by hand
// and read back from a Lua table. Outbound, chunks run in a loaded extension send to a granted
// port and the receiving client's bytes are compared. In both tests the client opens before its
// port is looked up, and the connection is awaited before traffic starts. The host is one shared
// instance, so both tests unload what they loaded.
Packages::Package writePackage(const QString& root, const QString& id, const QByteArray& main,
                               const QStringList& permissions)
{
    return scripttest::scriptPackage(root + QLatin1Char('/') + id, id, main, permissions);
}

TEST(ScriptRuntimeJack, AMappedControllerReachesTheActionAndPlayFiresTheHookOnce)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        testsupport::JackMidiSender sender;
        ASSERT_TRUE(sender.open("scriptsource"));
        const int index = testsupport::inputPortNamed("scriptsource:out");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(midiio::openInputDevice(index));
        ASSERT_TRUE(sender.waitConnected()) << "the sender never reached the input";

        QTemporaryDir dir;
        Scripts::Host& host = Scripts::Host::instance();
        // Makes the host the target of offerMidiToScripts, which is a free function and reaches
        // extensions through this registration.
        Scripts::setExtensions(&host);
        ASSERT_TRUE(host.loadExtension(writePackage(dir.path(), QStringLiteral("pkg"),
                                                    "got = {} started = {}\n"
                                                    "morvellan.actions.register('tidy', 'Tidy', function(p) got[#got + 1] = p end)\n"
                                                    "morvellan.events.on('transportStarted', function(p) started[#started + 1] = p.mode end)\n"
                                                    "morvellan.midi.map({ status = morvellan.midi.CC, data1 = 7 }, 'pkg.tidy')",
                                                    {}))
                        .ok);

        // A message written in the first cycles after the connection can be lost
        // while JACK reorders its graph under load: send again until one arrives.
        midiio::InputEvent e;
        // The first pass sends at once because resend starts at the current time; later sends
        // follow at least 500 ms apart. The loop ends at the first event popped, so repeated
        // messages that arrive later stay in the queue and the script still counts one.
        bool got = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto resend = std::chrono::steady_clock::now();
        while (!got && std::chrono::steady_clock::now() < end) {
            if (std::chrono::steady_clock::now() >= resend) {
                // 0xB3 is a control change on channel 3 counted from zero, which the script later
                // sees split into status 176 and channel 3.
                sender.send({ 0xB3, 7, 100 });
                resend = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            }
            got = midiio::popInputEvent(&e);
            if (!got)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(got);
        // What the window's drain does with every message it routes to instruments.
        Scripts::offerMidiToScripts(e.type, e.channel, e.data1, e.data2);

        // The window's periodic pass: stopped, then playing twice.
        scripthooks::State state;
        // State carries what the previous pass saw and facts what is true now, so the same two
        // objects have to be used in the three passes. The second pass sees playing change and
        // fires; the third sees no change and must stay silent.
        scripthooks::Facts facts;
        const auto send = [&host](int kind, const QVariantMap& payload) { host.runHook(kind, payload); };
        scripthooks::dispatch(state, facts, host.hookMask(), send);
        facts.playing = true;
        scripthooks::dispatch(state, facts, host.hookMask(), send);
        scripthooks::dispatch(state, facts, host.hookMask(), send);

        // Prints what the handlers stored: one controller with status 176, channel 3, data1 7,
        // data2 100 and value 100, then one start whose mode is song.
        const Scripts::LoadResult r = host.runChunk(
            QStringLiteral("pkg"),
            "local p = got[1] print(#got .. ' ' .. p.status .. ' ' .. p.channel .. ' ' .. p.data1 .. ' ' .. p.data2 .. "
            "' ' .. p.value .. ' ' .. #started .. ' ' .. started[1])",
            "=check");
        ASSERT_TRUE(r.ok) << qPrintable(r.message);
        EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("1 176 3 7 100 100 1 song"));
        // Unloads before the registration is cleared and the inputs close, so the shared host
        // keeps no mapping or listener for a later test.
        host.unloadAll();
        Scripts::setExtensions(nullptr);
        midiio::closeInputs();
    }
    server.stop();
}

TEST(ScriptRuntimeJack, ScriptNotesReachTheGrantedClientWithSevenBitData)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        testsupport::JackMidiReceiver receiver;
        ASSERT_TRUE(receiver.open("scriptsink"));
        midiio::refreshOutputPorts();
        const int port = midiio::findOutputPort("scriptsink:in");
        ASSERT_GE(port, 0);
        ASSERT_TRUE(midiio::openOutputPort(port));
        ASSERT_TRUE(receiver.waitConnected()) << "the output never reached the receiver";

        QTemporaryDir dir;
        Scripts::Host& host = Scripts::Host::instance();
        // Scripts address devices by their place in this list, counting from 1. The second name
        // has no port behind it, which gives the cases below a device that is granted but not
        // connected.
        host.storeMidiGrants(QStringLiteral("com.example.out"),
                             { QStringLiteral("scriptsink:in"), QStringLiteral("unplugged:in") });
        ASSERT_TRUE(host.loadExtension(writePackage(dir.path(), QStringLiteral("com.example.out"), "",
                                                    { QStringLiteral("midi.out") }))
                        .ok);
        // Out-of-range arguments are cut to their low bits: channel 17 becomes 1, note 200 becomes
        // 72 and velocity 300 becomes 44. A velocity or controller value left out is sent as 0.
        // The refused calls run under pcall, so the chunk succeeds and prints false, a tab and the
        // message.
        const struct {
            const char* code;
            const char* printed;
        } cases[] = {
            { "print(morvellan.midi.noteOn(1, 17, 200, 300))", "true" },
            { "print(morvellan.midi.noteOff(1, 0, 60))", "true" },
            { "print(morvellan.midi.cc(1, 15, 7))", "true" },
            { "print(morvellan.midi.send(1, 0xE2, 0, 64))", "true" },
            { "local d = morvellan.midi.devices() print(#d, d[1].connected, d[2].connected, d[2].name)",
              "2\ttrue\tfalse\tunplugged:in" },
            { "print(pcall(morvellan.midi.send, 1, 0xF0))",
              "false\tmorvellan.midi.send: only channel-voice messages (0x80-0xEF) can be sent; system and sysex "
              "messages are not available to extensions" },
            { "print(pcall(morvellan.midi.noteOn, 2, 0, 60))",
              "false\tmorvellan.midi.noteOn: the granted device 'unplugged:in' is not connected" },
            { "print(pcall(morvellan.midi.cc, 3, 0, 1))",
              "false\tmorvellan.midi.cc: device 3 is outside the 2 device(s) granted to this extension" },
        };
        for (const auto& c : cases) {
            const Scripts::LoadResult r = host.runChunk(QStringLiteral("com.example.out"), c.code, "=send");
            ASSERT_TRUE(r.ok) << c.code << qPrintable(r.message);
            EXPECT_EQ(host.consoleEntries().last().text, QString::fromUtf8(c.printed)) << c.code;
        }
        // The bytes of the first four cases in call order; 0x91 is note on for channel 1 and 0xBF
        // a control change for channel 15.
        const std::vector<std::vector<unsigned char>> expected {
            { 0x91, 72, 44 }, { 0x80, 60, 0 }, { 0xBF, 7, 0 }, { 0xE2, 0, 64 } };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (receiver.received().size() < expected.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Unloading may append silencing messages to what the receiver holds, which is why the
        // size is checked as a minimum and just the first four messages are compared.
        host.unloadAll(); // silences the port afterwards
        const auto got = receiver.received();
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(std::vector<std::vector<unsigned char>>(got.begin(), got.begin() + 4), expected);
        midiio::closeOutput();
    }
    server.stop();
}

} // namespace
