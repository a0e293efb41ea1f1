// Edits made in the mixer strips and inside a plug-in's editor become the
// window's undo steps.
// The in-process host's headers name members `slots`: they come before Qt's.
#include "tests/ui/mainwindow/ZamCompEditor.h"

#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/WindowTracks.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

TEST(WindowTrackEdits, StripMuteAndSoloClicksAreUndoSteps)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer && w.trackHeaders.size() > 2 && w.trackHeaders[2]);
    MixerStrip* strip = mixer->stripWidgetFor(2);
    ASSERT_TRUE(strip && strip->muteButton && strip->soloButton);
    const QString name = mixer->trackName(2);

    strip->muteButton->click();
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Mute %1").arg(name));
    EXPECT_TRUE(mixer->isStripMuted(2));
    EXPECT_TRUE(w.trackHeaders[2]->muted) << "the header follows the strip";
    strip->soloButton->click();
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Solo %1").arg(name));
    const int steps = w.undoStack->count();

    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripSoloed(2));
    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripMuted(2));
    EXPECT_FALSE(w.trackHeaders[2]->muted);
    EXPECT_FALSE(strip->muteButton->isChecked());
    EXPECT_EQ(w.undoStack->count(), steps) << "undoing records nothing new";
    w.undoStack->redo();
    w.undoStack->redo();
    EXPECT_TRUE(mixer->isStripMuted(2));
    EXPECT_TRUE(mixer->isStripSoloed(2));
    EXPECT_TRUE(w.trackHeaders[2]->soloed);
}

TEST(WindowTrackEdits, StripVolumePanAndWidthGesturesAreOneStepEach)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer);
    const QString name = mixer->trackName(1);
    struct Case {
        int channel;
        int param;
        float middle, value;
        QString text;
    };
    const Case cases[] = {
        { 1, 0, 0.8f, 0.5f, QStringLiteral("Change %1 Volume").arg(name) },
        { 1, 1, -0.1f, -0.25f, QStringLiteral("Change %1 Pan").arg(name) },
        { 1, 2, 1.2f, 1.5f, QStringLiteral("Change %1 Width").arg(name) },
        { kMasterTrackId, 0, 0.9f, 0.7f, QStringLiteral("Change Master Volume") },
    };
    auto read = [mixer](int channel, int param) {
        return param == 0 ? mixer->stripGain(channel) : param == 1 ? mixer->stripPan(channel) : mixer->stripWidth(channel);
    };
    auto set = [mixer](int channel, int param, float v) {
        if (param == 0)
            mixer->setStripVolume(channel, v);
        else if (param == 1)
            mixer->setStripPan(channel, v);
        else
            mixer->setStripWidth(channel, v);
    };
    qulonglong gesture = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const float before = read(c.channel, c.param);
        const int steps = w.undoStack->count();
        // A drag: the strip moves and reports each value with its gesture's number.
        ++gesture;
        for (float v : { c.middle, c.value }) {
            set(c.channel, c.param, v);
            emit mixer->channelParamEdited(c.channel, c.param, before, v, gesture);
        }
        ASSERT_EQ(w.undoStack->count(), steps + 1);
        EXPECT_EQ(w.undoStack->undoText(), c.text);
        w.undoStack->undo();
        EXPECT_FLOAT_EQ(read(c.channel, c.param), before);
        w.undoStack->redo();
        EXPECT_FLOAT_EQ(read(c.channel, c.param), c.value);
        EXPECT_EQ(w.undoStack->count(), steps + 1);
    }
    // A gesture that ends where it began records nothing.
    const int steps = w.undoStack->count();
    emit mixer->channelParamEdited(1, 0, 0.5f, 0.5f, ++gesture);
    EXPECT_EQ(w.undoStack->count(), steps);
}

TEST(WindowTrackEdits, ARealZamCompEditorEditBecomesOneWindowStep)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    engine::setProcessing(false);
    auto& host = vst3host::host();
    const int id = vst3host::loadInProcess(host, kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    ZamCompEditor zam(host, id);
    ASSERT_TRUE(zam.found);
    ASSERT_NO_FATAL_FAILURE(zam.process());
    const double start = zam.value();
    const double other = start < 0.5 ? 0.8 : 0.2;

    {
        MainWindow w;
        qint64 now = 7'000'000;
        w.wallClockMs = [&] { return now; };
        w.undoStack->clear();
        watchWindowPluginEditor(w, id);
        ASSERT_TRUE(w.stateBaselines.contains(id));
        auto runTicks = [&](qint64 until) {
            for (; now <= until; now += 100)
                tickWindowPluginEdits(w);
        };
        runTicks(now);

        zam.set((start + other) / 2);
        runTicks(now + 1000);
        EXPECT_EQ(w.undoStack->count(), 0) << "the editor settling only moves the baseline";
        const QByteArray settled = pluginStateBytes(id);
        EXPECT_EQ(w.stateBaselines.value(id).bytes, settled);

        now += 1500;
        for (double v : { other * 0.9, other })
            zam.set(v);
        runTicks(now + 200);
        EXPECT_EQ(w.undoStack->count(), 0) << "still within the quiet time";
        runTicks(now + 600);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_TRUE(w.undoStack->undoText().endsWith(QStringLiteral(" Settings")));
        const QByteArray edited = pluginStateBytes(id);
        EXPECT_NE(edited, settled);

        w.undoStack->undo();
        EXPECT_EQ(pluginStateBytes(id), settled);
        runTicks(now + 1200);
        EXPECT_EQ(w.undoStack->count(), 1) << "an undo is no new edit";
        w.undoStack->redo();
        EXPECT_EQ(pluginStateBytes(id), edited);
    }
    EXPECT_TRUE(vst3host::removeInstance(host, id));
    vst3host::shutdownAll();
}
