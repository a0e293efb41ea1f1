// A JACK client on the dummy server named like an 8-pad controller: the pad
// sampler switches "Auto" to 8 pads, the client's notes play pads from the
// MIDI input callback and reach the panel through the window's MIDI drain,
// where they learn and auto-map pads; choosing the input is remembered.
#include "../../../engine/devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "engine/pads/PadSampler.h"
#include "support/JackMidiSender.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using devtest::JackServer;

namespace {

// Keeps the Qt event loop running between checks, so timers and queued calls can bring the
// condition about. The condition is tested before the clock, so one that already holds returns
// true without processing an event; false means more than ms milliseconds passed.
bool waitFor(const std::function<bool()>& done, int ms = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Renders one block of 256 frames, then empties the engine's hit queue into "pad:velocity" strings
// with zero-based pads. Taking a hit removes it, so a caller that polls has to add the results up.
QStringList hitsAfterRender()
{
    std::vector<float> l(256), r(256);
    engine::setPadStreamRunning(true);
    engine::renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 256, 0);
    QStringList out;
    int pad = 0, velocity = 0;
    while (engine::takePadHit(pad, velocity))
        out << QStringLiteral("%1:%2").arg(pad).arg(velocity);
    return out;
}

// A loaded dummy server can skip a client's cycle, and the events of that
// cycle are gone; a message not seen within two seconds is sent again.
bool sendUntil(testsupport::JackMidiSender& sender, const std::vector<std::vector<std::uint8_t>>& messages,
               const std::function<bool()>& done)
{
    // The whole list goes out again on a retry, so done has to accept a message that arrives
    // twice. Five attempts of two seconds bound the wait at about ten seconds.
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const auto& m : messages)
            sender.send(m);
        if (waitFor(done, 2000))
            return true;
    }
    return false;
}

// Takes the first argument of the recorded emissions, oldest first, so last() on the result is the
// newest message.
QStringList texts(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

TEST(PadMidiJack, AnEightPadControllerIsDetectedPlaysLearnsAndAutoMaps)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        // The sender and the window live in this inner block so that both are destroyed before
        // server.stop() runs; neither outlives the server it talks to.
        testsupport::JackMidiSender sender;
        ASSERT_TRUE(sender.open("MPK mini"));
        // The hits are later compared with the exact velocity sent, 100 in and 100 out, so the
        // curve and the fixed velocity are set to known values first.
        midiio::setVelocityCurvePower(1.0);
        midiio::setFixedVelocity(false, 100);
        engine::resetAllPads();

        MainWindow w;
        w.resize(800, 500);
        w.show();
        w.showPadSamplerWorkspace();
        PadSamplerPanel* panel = w.padSamplerPanel;
        ASSERT_NE(panel, nullptr);
        // Only the start and the end of the text are compared, because the port name in between
        // may be longer than "MPK mini".
        EXPECT_TRUE(waitFor([&] {
            return w.statusText.startsWith("Pad controller detected: MPK mini") && w.statusText.endsWith(" (8 pads)");
        })) << "the panel's first post reaches the window: " << w.statusText.toStdString();
        ASSERT_TRUE(waitFor([&] { return panel->visiblePadCount() == 8; })) << "Auto follows the controller";
        const int port = midiio::firstControllerPort();
        ASSERT_GE(port, 0);
        // The full port name is read back because the status text, the menu entry and the stored
        // setting are all compared with it below, not with the client's short name.
        char name[65] = {};
        midiio::inputPortName(port, name, 65);
        const QString portName = QString::fromUtf8(name);
        ASSERT_TRUE(sender.waitConnected()) << "the panel opened the controller's port";

        // The spy is created after the first detection, so the message found below has to come
        // from the "Detect Controllers" action.
        QSignalSpy status(panel, &PadSamplerPanel::statusMessage);
        QMenu menu;
        panel->fillMidiInputMenu(&menu);
        QAction* detect = nullptr;
        QAction* mine = nullptr;
        for (QAction* a : menu.actions()) {
            if (a->text() == "Detect Controllers")
                detect = a;
            if (a->text() == portName + "  (8 pads)")
                mine = a;
        }
        ASSERT_NE(detect, nullptr);
        ASSERT_NE(mine, nullptr) << "the port is offered with its pad count";
        detect->trigger();
        EXPECT_TRUE(texts(status).contains(QString("Pad controller detected: %1 (8 pads)").arg(portName)))
            << texts(status).join(" | ").toStdString();
        // A note sent while the sender is unconnected reaches nobody, so the connection is
        // confirmed again after the re-scan.
        ASSERT_TRUE(sender.waitConnected());

        // A hit plays pad 1 from the input callback and names itself on the pill.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QDir().mkpath(dir);
        std::vector<float> tone(8000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * float(std::sin(double(i) * 0.1));
        ASSERT_TRUE(writePadWav(dir + "/tone.wav", tone.data(), 8000, 1, 44100));
        ASSERT_TRUE(panel->loadSampleOntoPad(0, dir + "/tone.wav", 0, 0, "Tone"));
        // Throws away hits left over from before, so the list below holds just what the
        // controller's note causes.
        hitsAfterRender();
        QStringList hits;
        // The condition does work on each poll: it renders so that a queued note becomes a hit,
        // and drains the window's MIDI so that the panel hears of it. 0x90 is a note-on on the
        // first channel, and note 36 is C2.
        ASSERT_TRUE(sendUntil(sender, { { 0x90, 36, 100 } }, [&] {
            hits += hitsAfterRender();
            w.drainMidiInput();
            return !hits.isEmpty() && panel->controllerPill()->subtitle.startsWith("Last hit");
        })) << "hits: " << hits.join(",").toStdString()
            << ", pill: " << panel->controllerPill()->subtitle.toStdString();
        EXPECT_EQ(hits, QStringList { "0:100" });
        EXPECT_EQ(panel->controllerPill()->subtitle, QString("Last hit C2 %1 pad 1, velocity 100").arg(QChar(0x2192)));

        // Learn: the next note maps pad 5.
        panel->beginMidiLearn(4);
        // Pads are counted from 0 in calls and from 1 in texts, so learning on index 4 reports
        // "Pad 5". The loop stops sending once learning has ended.
        ASSERT_TRUE(sendUntil(sender, { { 0x90, 38, 90 } }, [&] {
            w.drainMidiInput();
            return !panel->isLearningNotes();
        }));
        EXPECT_EQ(texts(status).last(), QString("Pad 5 mapped to D2"));
        EXPECT_EQ(panel->padSlots()[4].params.note, 38);

        // Auto-map: eight notes map the eight shown pads in order.
        panel->armAutoMap(true);
        // The next note waits until the learning pad has moved on from n. A lost note is thus
        // repeated for the same pad and cannot shift the rest: notes 48 to 55 land on indexes 0 to
        // 7.
        for (int n = 0; n < 8; ++n) {
            ASSERT_TRUE(sendUntil(sender, { { 0x90, std::uint8_t(48 + n), 80 }, { 0x80, std::uint8_t(48 + n), 0 } }, [&] {
                w.drainMidiInput();
                return panel->learningPad() != n;
            })) << n;
        }
        EXPECT_EQ(texts(status).last(), QString("Auto-map complete - all 8 pads mapped."));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(panel->padSlots()[i].params.note, 48 + i);

        // Choosing the input is remembered.
        QMenu second;
        panel->fillMidiInputMenu(&second);
        for (QAction* a : second.actions())
            if (a->text() == portName + "  (8 pads)")
                a->trigger();
        // What is stored is the port's name, while the panel's current choice is checked as a port
        // number.
        EXPECT_EQ(QSettings().value("midi/preferredInput").toString(), portName);
        EXPECT_EQ(panel->chosenInputPort(), port);
        EXPECT_EQ(panel->controllerPill()->title, portName);
        // The inputs are closed while the server still runs and before the sender goes away.
        midiio::closeInputs();
    }
    server.stop();
}
