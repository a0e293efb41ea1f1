// Track instruments under the linear workflow with real instruments (Kars on
// track 3, Nekobi on track 1, both VST2 in their host program, the engine
// rendering without a device): a live note goes to the lowest armed track's
// instrument, the clips that follow their tracks take the tracks' instruments,
// and a saved state keeps them.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportControl.h"
#include "ui/mixer/MixerView.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "support/KarsRender.h"
#include "support/PluginBackendsShutdown.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kNekobi = "/usr/lib/vst/Nekobi-vst.so";

// The state comes from the shared Kars helper whichever path is given, so Nekobi uses it too. The
// refId is the project's own id for the plugin, which pluginIdMap later turns into a running
// instance id, and mixerChannel puts the instrument on its track.
morvellan::PluginState instrument(int refId, const char* path, int track)
{
    morvellan::PluginState p = testsupport::karsInstrument(path);
    p.refId = refId;
    p.mixerChannel = track;
    return p;
}

// The clip follows its track and is given no pluginId here, so an instrument id found on it later
// was put there by the window.
morvellan::ClipState followingClip(int id, const QString& pattern, int track, double start)
{
    morvellan::ClipState c;
    c.clipId = id;
    c.kind = QStringLiteral("pattern");
    c.name = QStringLiteral("Riff");
    c.patternId = pattern;
    c.trackIndex = track;
    c.timelinePositionSeconds = start;
    c.clipLengthSeconds = 2.0;
    c.patternSteps = 16;
    c.patternBeats = 4.0;
    c.followsTrack = true;
    morvellan::Note n;
    n.note = 60;
    n.velocity = 100;
    n.lengthSteps = 4.0;
    c.midiNotes = { n };
    return c;
}

} // namespace

TEST(WorkflowInstruments, LiveNotesPlayTheLowestArmedTracksInstrumentAndSavedClipsKeepTheirTracks)
{
    // The check comes before the engine starts, so a skipped run has nothing to shut down.
    if (!QFileInfo::exists(QString::fromLatin1(kKars)) || !QFileInfo::exists(QString::fromLatin1(kNekobi)))
        GTEST_SKIP() << "Kars or Nekobi missing";
    testsupport::startKarsRenderEngine();
    engine::setProcessing(true); // the render-only device counts as a running stream

    morvellan::ProjectState state;
    state.tracks.resize(4);
    // Track 3's plugin is listed first on purpose: an answer that took the first plugin instead of
    // the lowest track would be Kars and fail below.
    state.plugins = { instrument(13, kKars, 3), instrument(14, kNekobi, 1) };
    morvellan::PatternState riff;
    riff.id = QStringLiteral("pattern_1");
    riff.name = QStringLiteral("Riff");
    riff.patternSteps = 16;
    riff.patternBeats = 4.0;
    morvellan::PatternState lead = riff;
    lead.id = QStringLiteral("pattern_2");
    lead.name = QStringLiteral("Lead");
    state.patterns = { riff, lead };
    // Each pattern is placed on one track only, so each has a single instrument to take: pattern_1
    // that of track 1, pattern_2 that of track 3.
    state.tracks[1].clips = { followingClip(1, riff.id, 1, 0.0) };
    state.tracks[3].clips = { followingClip(2, lead.id, 3, 0.0) };
    {
        // The window lives in a block of its own, so it is destroyed before the engine and the
        // plugin backends are stopped below.
        MainWindow w;
        w.headless = true;
        w.activeWorkflow = [] { return 1; };
        w.applyProjectState(state);
        // Project ids 13 and 14 become running instance ids here. The checks on the live window
        // use these, while the saved state further down has ref ids again.
        const std::int32_t kars = w.pluginIdMap->value(13);
        const std::int32_t nekobi = w.pluginIdMap->value(14);
        ASSERT_GT(kars, 0) << "Kars did not load";
        ASSERT_GT(nekobi, 0) << "Nekobi did not load";
        ASSERT_TRUE(w.mixerView());
        EXPECT_TRUE(engine::isProcessing());
        EXPECT_TRUE(engine::pluginExists(kars));
        EXPECT_EQ(w.mixerView()->instrumentPluginOf(3), kars);
        EXPECT_EQ(w.mixerView()->instrumentPluginOf(1), nekobi);
        ASSERT_EQ(w.liveTrackInstrument(3), kars);
        ASSERT_EQ(w.liveTrackInstrument(1), nekobi);

        w.armedTracks = { 3, 1 };
        EXPECT_EQ(w.armedTrackInstrument(), nekobi);
        std::vector<std::pair<std::int32_t, int>> heard;
        bool taken = false;
        // The engine's own call is copied before the member is replaced, and the wrapper holds
        // that copy. It therefore passes the note on to the engine instead of calling itself.
        const auto engineNoteOn = w.liveMidi.calls.noteOn;
        ASSERT_TRUE(engineNoteOn);
        w.liveMidi.calls.noteOn = [&heard, &taken, engineNoteOn](std::int32_t id, int note, int velocity) {
            heard.emplace_back(id, note);
            taken = engineNoteOn(id, note, velocity);
            return taken;
        };
        // Note 64 differs from the clips' note 60, so a clip's note cannot be mistaken for the
        // live one. The release follows so that the note is not left held.
        w.auditionLiveMidiNote(64, 100);
        w.releaseLiveMidiNote(64);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (std::pair<std::int32_t, int> { nekobi, 64 })) << "track 1's instrument, not track 3's";
        EXPECT_TRUE(taken) << "the engine took the note for Nekobi";

        w.syncPatternInstruments();
        ASSERT_TRUE(w.timeline);
        for (const morvellan::ClipData* c : std::as_const(w.timeline->clips))
            EXPECT_EQ(c->pluginId, c->trackIndex == 1 ? nekobi : kars) << "clip on track " << c->trackIndex;
        EXPECT_EQ(w.patterns[riff.id].pluginId, nekobi);
        EXPECT_EQ(w.patterns[lead.id].pluginId, kars);

        const morvellan::ProjectState saved = w.buildProjectState();
        // Saved ref ids need not be 13 and 14 again, so they are looked up by plugin path. Zero
        // stands for not found, and the two asserts stop the test before it compares clips against
        // it.
        std::int32_t savedKars = 0, savedNekobi = 0;
        for (const morvellan::PluginState& p : saved.plugins) {
            if (p.path == QLatin1String(kKars))
                savedKars = p.refId;
            if (p.path == QLatin1String(kNekobi))
                savedNekobi = p.refId;
        }
        ASSERT_NE(savedKars, 0);
        ASSERT_NE(savedNekobi, 0);
        for (const morvellan::TrackState& t : saved.tracks)
            for (const morvellan::ClipState& c : t.clips) {
                EXPECT_TRUE(c.followsTrack);
                // A saved clip must name a plugin by the ref id in the same saved state. The
                // running ids in kars and nekobi belong to another numbering and would prove
                // nothing here.
                EXPECT_EQ(c.pluginId, c.trackIndex == 1 ? savedNekobi : savedKars) << "saved clip " << c.clipId;
            }
        for (const morvellan::PatternState& p : saved.patterns)
            EXPECT_EQ(p.pluginId, p.id == riff.id ? savedNekobi : savedKars) << p.id.toStdString();
    }
    // Processing stops first, then the sequencer thread, and the plugin backends go last.
    engine::setProcessing(false);
    engine::stopSequencerThread();
    testsupport::shutdownPluginBackends();
}
