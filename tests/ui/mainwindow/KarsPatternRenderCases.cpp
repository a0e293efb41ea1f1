// A pattern rendered offline to a WAV file through a real VST2 instrument (Kars,
// in its host program) with the dynamic equaliser as its track's insert: the
// file holds sound, and the insert turned down silences it.
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginId.h"
#include "engine/sequencer/SequencerThread.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "support/KarsRender.h"
#include "support/PluginBackendsShutdown.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace morvellan::plugins;

namespace {

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";

// A length of -1 marks a file that could not be opened, which an rms of 0 alone would not tell
// from silence.
struct Wav {
    double seconds = -1.0;
    double rms = 0.0;
    int rate = 0;
};

Wav readWav(const QString& path)
{
    Wav out;
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return out;
    std::vector<float> data(std::size_t(info.frames) * std::size_t(info.channels));
    // Counts frames, not samples, so the loop and the mean below multiply by the channel count.
    // The rms thus covers all channels together, and only what was really read.
    const sf_count_t read = sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    double sum = 0.0;
    for (std::size_t i = 0; i < std::size_t(read) * std::size_t(info.channels); ++i)
        sum += double(data[i]) * data[i];
    out.seconds = double(info.frames) / info.samplerate;
    out.rms = read > 0 ? std::sqrt(sum / double(read * info.channels)) : 0.0;
    out.rate = info.samplerate;
    return out;
}

} // namespace

// Renders the same pattern twice through the window, once as it is and once with the equaliser's
// gain at zero, and compares the loudness of the two files. The window lives in an inner scope, so
// it is gone before the sequencer thread and the backends are stopped.
TEST(KarsPatternRender, TheWavHoldsTheInstrumentThroughItsInsert)
{
    const QString dynEq = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
    if (!QFileInfo::exists(QString::fromLatin1(kKars)) || !QFileInfo::exists(dynEq))
        GTEST_SKIP() << "Kars or the built dynamic equaliser missing";
    testsupport::startKarsRenderEngine();

    morvellan::ProjectState state;
    state.tracks.resize(2);
    morvellan::PluginState kars = testsupport::karsInstrument(kKars);
    morvellan::PluginState eq;
    eq.refId = 15;
    eq.path = dynEq;
    eq.stockUid = QStringLiteral("morvellan.dynamiceq");
    // Channel 1 matches the track index of the clip below, which puts the equaliser in the path of
    // Kars's sound.
    eq.mixerChannel = 1;
    eq.slotIndex = 0;
    state.plugins = { kars, eq };
    const morvellan::PatternState pattern = testsupport::karsChords();
    state.patterns = { pattern };
    morvellan::ClipState clip; // the pattern on Kars's track, the clip a pattern render follows
    clip.kind = QStringLiteral("pattern");
    clip.patternId = pattern.id;
    clip.trackIndex = 1;
    clip.clipLengthSeconds = 2.0;
    // The saved id of Kars, the same one looked up in pluginIdMap after the restore.
    clip.pluginId = 13;
    clip.patternSteps = 16;
    clip.patternBeats = 4.0;
    clip.midiNotes = pattern.midiNotes;
    state.tracks[1].clips.append(clip);

    QTemporaryDir dir;
    {
        MainWindow w;
        w.headless = true;
        w.applyProjectState(state);
        const std::int32_t eqId = w.pluginIdMap->value(15);
        // Both ids are checked before rendering, so a plug-in that did not load is reported as
        // such and not as a silent file.
        ASSERT_GT(w.pluginIdMap->value(13), 0) << "Kars did not load";
        ASSERT_GT(eqId, 0) << "the equaliser did not load";
        ASSERT_EQ(w.patterns.count(QStringLiteral("pattern_1")), 1u);
        w.patterns[QStringLiteral("pattern_1")].beats = 4.0;

        const QString file = dir.filePath(QStringLiteral("chords.wav"));
        const patternbounce::Result r = w.renderPatternToAudio(QStringLiteral("pattern_1"), file, nullptr, nullptr);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const Wav heard = readWav(file);
        EXPECT_EQ(heard.rate, 48000);
        EXPECT_GE(heard.seconds, 2.0);
        EXPECT_LE(heard.seconds, 4.1);
        EXPECT_GT(heard.rms, 0.005) << "Kars is heard in the file";

        // The insert is turned down and not Kars itself: a quiet file then shows that the sound
        // runs through the equaliser. The limit of one hundredth of the first rms is 40 dB lower,
        // so it follows however loud Kars plays.
        engine::setPluginGain(eqId, 0.0f);
        const QString quietFile = dir.filePath(QStringLiteral("quiet.wav"));
        ASSERT_TRUE(w.renderPatternToAudio(QStringLiteral("pattern_1"), quietFile, nullptr, nullptr).ok);
        EXPECT_LT(readWav(quietFile).rms, heard.rms * 0.01) << "the sound passes through the insert";
        engine::setPluginGain(eqId, 1.0f);
    }
    // The sequencer thread is stopped before the backends go, so it cannot call into a plug-in
    // that is being shut down.
    engine::stopSequencerThread();
    testsupport::shutdownPluginBackends();
}
