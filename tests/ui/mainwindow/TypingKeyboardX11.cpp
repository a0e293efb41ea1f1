// Under Xvfb: real key presses from xdotool play the typing keyboard's notes,
// found by the key's place on the US layout and by its character on the
// French one; a held Control, a text field, a widget owning its edit keys or
// a modal window keeps them silent; with the
// render-only engine a typed key sounds through the song sampler.
#include "engine/callback/AudioCallback.h"
#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "ui/mainwindow/MainWindow.h"

#include "LiveNotesLog.h"

#include "model/AudioFile.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/shared/AudioLoader.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Plays the typing keyboard with real X key presses, sent by xdotool to the window that holds the
// X focus. The helpers start outside programs and pump Qt events, since a key press reaches the
// window only when its event loop turns. One test reads the notes from a string log across
// layouts, focus changes and a modal dialog. The other pulls audio blocks from the engine by hand
// and measures whether the key is heard. Tests are skipped when their tools are not installed.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // waitForFinished() is false both when the program could not start and when it ran longer than
    // 10 s, so those cases count as failure like a non-zero exit code.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** Pumps events until the log holds `count` entries or 5 s pass. */
void waitForLog(const std::vector<std::string>& log, std::size_t count)
{
    QElapsedTimer clock;
    clock.start();
    // Running out of time is not reported here; the caller's comparison of the log shows what is
    // missing.
    while (log.size() < count && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

/** Pumps events for a while (for key presses that must not play). */
void settle(int ms)
{
    // Absence cannot be waited for, so a fixed time is given in which an unwanted note would show
    // up.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/** Shows the window with the typing keyboard on and gives it the X focus. */
bool showWithKeyboardFocus(MainWindow& w)
{
    w.typingKeyboard = true;
    w.resize(900, 600);
    w.show();
    w.activateWindow();
    // Lets the window get mapped before xdotool is asked to focus it.
    settle(300);
    if (!run(QStringLiteral("xdotool"),
             { QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w.winId()) }))
        return false;
    settle(200);
    // Tells Qt that the window is active even if no window manager does, so that setFocus() takes
    // effect at once.
    QApplication::setActiveWindow(&w);
    w.setFocus();
    return true;
}

TEST(TypingKeyboardX11, KeysPlayOnEveryLayoutAndStayQuietUnderModifiersOrAModalWindow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    std::vector<std::string> log;
    MainWindow w;
    // The log is declared before the window and so outlives it, since the hook writes into it.
    logLiveNotes(w, log, 5);
    ASSERT_TRUE(showWithKeyboardFocus(w));

    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("a") }));
    // "xdotool key" presses and releases, hence two entries.
    waitForLog(log, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "on 5 60 100", "off 5 60" })) << "US layout";

    log.clear();
    if (!QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) {
        ASSERT_TRUE(run(QStringLiteral("setxkbmap"), { QStringLiteral("fr") }));
        settle(300);
        // On the French layout the key that types "a" sits where the US layout has Q. That place
        // has no row in the key table, so the character decides and the note is again 60.
        ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("a") }));
        waitForLog(log, 2);
        EXPECT_EQ(log, (std::vector<std::string> { "on 5 60 100", "off 5 60" })) << "French layout";
        // The layout belongs to the X server, not to this window, so it is put back for the key
        // presses that follow.
        run(QStringLiteral("setxkbmap"), { QStringLiteral("us") });
        settle(300);
    }

    log.clear();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+h") }));
    settle(300);
    EXPECT_TRUE(log.empty()) << "Control held";

    // A text field keeps its letters, and so does a widget that owns its edit keys.
    auto* field = new QLineEdit(&w);
    field->show();
    field->setFocus();
    // The focus change has to be processed before the key arrives.
    settle(100);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("s") }));
    settle(300);
    EXPECT_EQ(field->text(), QStringLiteral("s"));
    EXPECT_TRUE(log.empty()) << "a text field has the focus";
    delete field;
    auto* owner = new QWidget(&w);
    owner->setFocusPolicy(Qt::StrongFocus);
    owner->setProperty("morvellanOwnsEditKeys", true);
    owner->show();
    owner->setFocus();
    settle(100);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("g") }));
    settle(300);
    EXPECT_TRUE(log.empty()) << "the focus widget owns its edit keys";
    delete owner;
    w.setFocus();
    settle(100);
    // Shows that the silence before came from the focused widgets and not from lost key presses: G
    // is 60 + 7 = 67.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("g") }));
    waitForLog(log, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "on 5 67 100", "off 5 67" })) << "the window plays again";
    log.clear();

    // Created after the window, so it is destroyed first; otherwise its parent would try to delete
    // an object on the stack. show() instead of exec() lets the test carry on.
    QDialog modal(&w);
    modal.setModal(true);
    modal.show();
    settle(300);
    // Moves the X focus to the dialog, so that the key goes to the window in front as it would for
    // a user.
    run(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                     QString::number(modal.winId()) });
    settle(200);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("d") }));
    settle(300);
    EXPECT_TRUE(log.empty()) << "a modal window is in front";
}

} // namespace

namespace {

TEST(TypingKeyboardX11, TypedKeyIsHeardThroughTheSongSamplerOfTheRenderOnlyEngine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "xdotool or sox is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(run(QStringLiteral("sox"), { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                             QStringLiteral("-c"), QStringLiteral("1"), wav, QStringLiteral("synth"),
                                             QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440") }));
    // Comes before the window is built, whose engineReady is checked right after.
    audiodev::startRenderOnly(48000, 1024);
    engine::setMasterVolume(1.0f);
    // Interleaved stereo: two floats for each of the 1024 frames.
    std::vector<float> out(2 * 1024);
    // Calls the audio callback directly and returns the highest absolute sample of both channels.
    // A block lasts 1024 / 48000 s, about 21 ms, so eight blocks cover about 170 ms.
    auto loudestBlock = [&out](int blocks) {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            engine::audioCallback(nullptr, out.data(), 1024, nullptr, 0, nullptr);
            for (float v : out)
                peak = std::max(peak, std::abs(v));
        }
        return peak;
    };

    MainWindow w;
    ASSERT_TRUE(w.engineReady);
    AudioFile file = audio::loadFile(wav);
    ASSERT_TRUE(file.ok) << file.error.toStdString();
    // The cache is keyed by cleaned path, so the key is cleaned here too.
    w.audioClips().decodedAudio.insert(QDir::cleanPath(wav), file);
    w.armKeyboardPitchSample(wav);
    ASSERT_TRUE(showWithKeyboardFocus(w));
    loudestBlock(4); // the swap of the sample reaches the audio side
    EXPECT_LT(loudestBlock(2), 1e-4f) << "silent before the key";

    // Only the press is sent, so the note is still held while the blocks are pulled.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { QStringLiteral("keydown"), QStringLiteral("a") }));
    QElapsedTimer clock;
    clock.start();
    while (w.liveMidi.heldAuditionNotes.isEmpty() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The fallback of -1 tells a missing note from one held with the value 0.
    ASSERT_EQ(w.liveMidi.heldAuditionNotes.value(60, -1), 0) << "note 60 held by the song sampler";
    EXPECT_GT(loudestBlock(8), 0.01f) << "the typed key sounds";
    run(QStringLiteral("xdotool"), { QStringLiteral("keyup"), QStringLiteral("a") });
    // Gives the release event time to arrive and clear the held note.
    settle(200);
    EXPECT_TRUE(w.liveMidi.heldAuditionNotes.isEmpty());
}

} // namespace
