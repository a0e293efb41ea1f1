// Under Xvfb: F6 opens and closes the "Morvellan - Live Trigger" window, and
// real key presses from xdotool play its pads: Z at velocity 100, Shift+Z at
// 127, the release lets a gate pad go, repeats do nothing, a focused line edit
// keeps its keys and with 8 pads Q is left to the application.
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

extern "C" int XkbSetDetectableAutoRepeat(Display*, int, int*); // from libX11; its header's macros clash with Qt's names

namespace {

/**
 * The X server repeats a held key as release and press pairs; Qt calls them repeats only
 * when the press is already read when the release is handled, which a loaded machine
 * breaks (a real release, then a new press). With detectable repeats the server sends
 * presses only, so the held key's repeats reach the panel as presses of a held key.
 */
bool detectableRepeats(bool on)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    int supported = 0;
    return x11 && x11->display() && XkbSetDetectableAutoRepeat(x11->display(), on ? 1 : 0, &supported) && supported;
}

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Deadlines are generous: under a loaded machine Xvfb, xdotool and the event loop lag.
bool waitFor(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QStringList hits;

/** Runs the engine's pads for one block and collects the hits they started. */
void render()
{
    std::vector<float> l(256), r(256);
    engine::setPadStreamRunning(true);
    engine::renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 256, 0);
    int pad = 0, velocity = 0;
    while (engine::takePadHit(pad, velocity))
        hits << QStringLiteral("%1:%2").arg(pad).arg(velocity);
}

/** Pumps events and the engine (one block about every 5 ms, as in real time) for a while. */
void play(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 rendered = -5;
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() - rendered >= 5) {
            render();
            rendered = clock.elapsed();
        }
    }
}

/** Waits until \a w is mapped and exposed, gives it the X input focus and waits until Qt saw the focus arrive. */
bool focus(QWidget* w)
{
    if (!waitFor([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }))
        return false;
    w->activateWindow();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w->winId()) })
            && waitFor([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }, 3000))
            break;
    }
    QApplication::setActiveWindow(w);
    return waitFor([w] { return QApplication::activeWindow() == w && QGuiApplication::focusWindow() == w->windowHandle(); });
}

/** Plays until the pads have started \a count hits (or the deadline passed). */
bool playUntilHits(int count)
{
    return waitFor([count] {
        render();
        return hits.size() >= count;
    });
}

} // namespace

TEST(LiveTriggerX11, F6TogglesTheWindowAndRealKeysPlayThePads)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    engine::resetAllPads();
    MainWindow w;
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(focus(&w));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("F6") }));
    ASSERT_TRUE(waitFor([&] { return w.padSamplerWindow && w.padSamplerWindow->isVisible(); }));
    QWidget* window = w.padSamplerWindow;
    PadSamplerPanel* panel = w.padSamplerPanel;
    EXPECT_EQ(window->windowTitle(), QString("Morvellan - Live Trigger"));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    ASSERT_TRUE(waitFor([window] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    settle(300);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(window->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/live_trigger_1280x800.png")));

    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dir);
    std::vector<float> tone(441000); // 10 s: a held gate pad outlasts the test
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(double(i) * 0.05));
    ASSERT_TRUE(writePadWav(dir + "/tone.wav", tone.data(), std::int64_t(tone.size()), 1, 44100));
    ASSERT_TRUE(panel->loadSampleOntoPad(0, dir + "/tone.wav", 0, 0, "Tone"));
    ASSERT_TRUE(panel->loadSampleOntoPad(8, dir + "/tone.wav", 0, 0, "Tone 9"));
    panel->selectPad(0);
    panel->editSelectedPad([](PadSlot& s) { s.params.mode = 1; }); // gate: the release ends the voice
    ASSERT_TRUE(focus(window));
    play(100);
    hits.clear();

    ASSERT_TRUE(detectableRepeats(true));
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("z") }));
    ASSERT_TRUE(playUntilHits(1)) << "the press reaches the pads";
    play(900); // longer than the X server's repeat delay
    EXPECT_EQ(hits, QStringList { "0:100" }) << "one hit however long the key is held";
    EXPECT_EQ(engine::activePadVoices(), 1);
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("z") }));
    EXPECT_TRUE(waitFor([] {
        render();
        return engine::activePadVoices() == 0;
    })) << "the release sends the note-off";

    hits.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("shift+z") }));
    EXPECT_TRUE(playUntilHits(1));
    play(100);
    EXPECT_EQ(hits, QStringList { "0:127" });

    // A focused line edit keeps its keys.
    auto* edit = new QLineEdit(panel);
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(waitFor([edit] { return edit->hasFocus(); }));
    hits.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("x") }));
    EXPECT_TRUE(waitFor([edit] {
        render();
        return !edit->text().isEmpty();
    }));
    play(100);
    EXPECT_TRUE(hits.isEmpty());
    EXPECT_EQ(edit->text(), QString("x"));
    delete edit;
    panel->setFocus();
    settle(50);

    // With 8 pads Q is not the pads' key.
    panel->setPadLayout(8);
    hits.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("q") }));
    // Z after it: once Z's hit arrived, Q was handled before it.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("z") }));
    EXPECT_TRUE(playUntilHits(1));
    play(100);
    EXPECT_EQ(hits, QStringList { "0:100" }) << "Q played nothing";
    panel->setPadLayout(16);
    hits.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("q") }));
    EXPECT_TRUE(playUntilHits(1));
    play(100);
    EXPECT_EQ(hits, QStringList { "8:100" });

    // F6 again closes the window.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("F6") }));
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}
