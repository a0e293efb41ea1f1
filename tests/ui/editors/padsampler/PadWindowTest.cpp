// The pad sampler on the main window: the record button's arming flow, a
// bounced one-clip take (its length and where the second hit lands, and a take
// kept when it cannot be written), and the project's pads opening the window.
#include "engine/devices/MidiIo.h"
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>

namespace {

QString halfSecondTone()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fixtures";
    QDir().mkpath(dir);
    std::vector<float> v(22050);
    // The offset of 0.25 makes the very first sample 0.25 and not zero, so a bounced hit has a
    // sharp, measurable start. The peak is 0.75, and 22050 frames at 44100 Hz last half a second.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f * float(std::sin(double(i) * 0.05)) + 0.25f;
    const QString path = dir + "/half.wav";
    EXPECT_TRUE(writePadWav(path, v.data(), std::int64_t(v.size()), 1, 44100));
    return path;
}

// Returns interleaved samples, so frame n of channel c sits at n * channels + c. A file that
// cannot be opened gives an empty vector.
std::vector<float> readWav(const QString& path, SF_INFO& info)
{
    info = {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    std::vector<float> out;
    if (!f)
        return out;
    out.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    return out;
}

} // namespace

// The message is posted while the panel is being built, before the window can listen to it, so the
// test checks that it is not lost. It depends on no MIDI input being present and skips otherwise.
TEST(PadWindow, thePanelsFirstPostReachesTheWindow)
{
    if (midiio::inputPortCount() != 0)
        GTEST_SKIP() << "a MIDI input is present";
    MainWindow window;
    window.showPadSamplerWorkspace();
    ASSERT_NE(window.padSamplerPanel, nullptr);
    QElapsedTimer clock;
    clock.start();
    const QString text = QStringLiteral("Pad Sampler: no MIDI input devices detected.");
    // The text may arrive through the event loop, so events are processed until it does, for at
    // most ten seconds.
    while (window.statusText != text && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.statusText, text) << "posted while the panel was built, before the window connected";
}

// Runs one window through a cancelled arming, a bounce that cannot be written, a second attempt
// that succeeds and arming from the MIDI side. The order matters, since the second bounce uses the
// hits kept by the failed one.
TEST(PadWindow, theRecordButtonArmsTheWindowsFlowAndABounceIsKeptUntilWritten)
{
    MainWindow window;
    window.showPadSamplerWorkspace();
    PadSamplerPanel* panel = window.padSamplerPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->loadSampleOntoPad(0, halfSecondTone(), 0, 0, "Half"));

    // A cancelled mode dialog turns the button off again.
    window.padTake.askMode = [](int) { return 0; };
    QTest::mouseClick(panel->recordButton(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_FALSE(window.padRecording);
    EXPECT_FALSE(panel->isRecordArmed());
    EXPECT_FALSE(panel->recordButton()->on);
    EXPECT_EQ(window.statusText, QString("Pad recording disarmed."));

    window.padTake.askMode = [](int) { return 2; };
    panel->toggleRecordArmed();
    ASSERT_TRUE(window.padRecording);
    EXPECT_EQ(window.statusText, QString("Pad recording armed - the take bounces to one clip when you stop"));
    // Hits are set directly, one second apart, so their positions in the bounce are known exactly:
    // frames 0 and 44100.
    window.padTake.hits = { { 0.0, 0, 127 }, { 1.0, 0, 127 } };

    // The scratch folder cannot be made: the take keeps its hits.
    const QString takes = audioclips::scratchFolder("Takes");
    // The folder is replaced by an ordinary file of the same name, so no folder can be created
    // there and the write has to fail.
    QDir(takes).removeRecursively();
    { QFile blocker(takes); ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); }
    // Toggling while armed ends the recording and starts the bounce.
    panel->toggleRecordArmed();
    EXPECT_FALSE(window.padRecording);
    // Mixed once the window's loader has decoded the pad's sample.
    QElapsedTimer decoded;
    decoded.start();
    while (window.statusText != QString("Could not write the pad take.") && decoded.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.statusText, QString("Could not write the pad take."));
    EXPECT_EQ(window.padTake.hits.size(), 2u);

    // Written again once it can be: 44,100 x 1.5 + 4,410 stereo frames, the second hit at 44,100.
    QFile::remove(takes);
    // The sample has been decoded by now, so the result is expected as soon as the call returns,
    // without processing events.
    window.bouncePadTake();
    EXPECT_TRUE(window.padTake.hits.empty());
    EXPECT_EQ(window.statusText, QString("Bounced 2 pad hit(s) to one clip"));
    const QStringList files = QDir(audioclips::scratchFolder("Takes")).entryList({ "Pad Take *.wav" }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    SF_INFO info;
    const std::vector<float> take = readWav(audioclips::scratchFolder("Takes") + "/" + files.first(), info);
    EXPECT_EQ(info.frames, 70560);
    EXPECT_EQ(info.channels, 2);
    ASSERT_EQ(take.size(), 70560u * 2);
    // The sample lasts 22050 frames, so the first hit is long over by frame 44099. The factor 2
    // steps over the interleaved stereo pairs.
    EXPECT_EQ(take[2 * 44099], 0.0f) << "silence between the hits";
    EXPECT_NEAR(take[2 * 44100], 0.25f, 1e-3) << "the second hit starts at 44,100";
    EXPECT_NEAR(take[0], 0.25f, 1e-3);

    // "Record MIDI" while the window is active arms the pads through the same flow.
    window.padTake.askMode = [](int) { return 3; };
    // The hook must be set before it is called, as calling an empty std::function throws.
    ASSERT_TRUE(window.midiTake.armPadRecording);
    window.midiTake.armPadRecording();
    EXPECT_TRUE(panel->isRecordArmed());
    EXPECT_TRUE(window.padRecording);
    EXPECT_EQ(window.statusText, QString("Pad recording armed - every hit lands on the timeline as an audio clip"));
}

// Applies a project with pads, then an empty one, then the first again, all on one window, to see
// what opens it and what is reset.
TEST(PadWindow, aProjectWithPadsOpensTheWindowAndOneWithoutEmptiesThePads)
{
    const QString tone = halfSecondTone();
    MainWindow window;
    // The panel does not exist until it is needed, so the project below has to create it as well
    // as fill it.
    ASSERT_EQ(window.padSamplerPanel, nullptr);
    morvellan::ProjectState state;
    morvellan::PadState pad;
    pad.padIndex = 3;
    pad.name = "Snare";
    pad.filePath = tone;
    pad.midiNote = 40;
    pad.chokeGroup = 2;
    state.padKit.layoutOverride = 8;
    state.padKit.pads = { pad };
    window.applyProjectState(state);
    ASSERT_NE(window.padSamplerPanel, nullptr);
    ASSERT_NE(window.padSamplerWindow, nullptr);
    EXPECT_TRUE(window.padSamplerWindow->isVisible());
    PadSamplerPanel* panel = window.padSamplerPanel;
    EXPECT_TRUE(panel->padSlots()[3].loaded);
    EXPECT_EQ(panel->padSlots()[3].params.note, 40);
    EXPECT_EQ(panel->visiblePadCount(), 8);
    // Building the state from the window must give back the one pad that differs from the
    // defaults, along with the layout of 8.
    const morvellan::ProjectState saved = window.buildProjectState();
    ASSERT_EQ(saved.padKit.pads.size(), 1);
    EXPECT_EQ(saved.padKit.pads[0].name, QString("Snare"));
    EXPECT_EQ(saved.padKit.layoutOverride, 8);

    // A closed window stays closed; the pads return to their defaults.
    window.padSamplerWindow->close();
    // The panel pointer is still used after the window was closed, so closing must hide the panel
    // and not delete it.
    window.applyProjectState(morvellan::ProjectState());
    EXPECT_FALSE(window.padSamplerWindow->isVisible());
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(panel->padSlots()[i].loaded);
        EXPECT_EQ(panel->padSlots()[i].params.note, 36 + i);
    }
    EXPECT_EQ(panel->padLayoutChoice(), 0);

    // Relocating the sample reloads the pads that use it.
    window.applyProjectState(state);
    const QString moved = tone + ".moved.wav";
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(moved);
    ASSERT_TRUE(QFile::copy(tone, moved));
    window.relocateAudioPath(tone, moved);
    // The stored path is in cleaned form, so the expected one is cleaned too before they are
    // compared.
    EXPECT_EQ(panel->padSlots()[3].filePath, QDir::cleanPath(moved));
    EXPECT_TRUE(panel->padSlots()[3].loaded);
}
