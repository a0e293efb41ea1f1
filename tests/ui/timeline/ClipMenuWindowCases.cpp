// The clip menu on a real main window: a pattern clip rendered to audio
// through a real instrument (Kars, VST2 in its host program), the bounce
// link kept through undo and redo, its update from the changed pattern, and
// the audio tools whose engines this build does not have.
// The plug-in headers come before Qt's (their fields are named "slots").
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/KarsRender.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "engine/sequencer/SequencerThread.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"

#include "ClipMenuTestSupport.h"
#include "ui/timeline/TimelineView.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace morvellan::plugins;

namespace {

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";

// Builds the menu through the same populate call for each clip, with the real window in the place
// of the fake one. The clip's item is found by its id, so the clip has to be on the timeline. The
// caller owns the menu, and the tests build a new one after changing a clip or its pattern, since
// the labels are chosen while populating.
std::unique_ptr<QMenu> windowMenu(MainWindow& w, morvellan::ClipData* clip)
{
    auto menu = std::make_unique<QMenu>();
    TimelineView* view = w.timeline.data();
    MorvellanClipMenu::populate(menu.get(), clip, view->clipItemForId(view->assignClipId(clip)), view, &w);
    return menu;
}

// Returns the first match, or null when the track holds no clip of that kind. The tests call it
// again after each undo, redo or update and do not rely on a clip pointer from before.
morvellan::ClipData* clipOn(MainWindow& w, int track, const QString& kind)
{
    for (morvellan::ClipData* c : std::as_const(w.timeline->clips))
        if (c->trackIndex == track && c->kind == kind)
            return c;
    return nullptr;
}

// Loudness as a fraction of full scale, after the clip's own scale factor. Samples that are all
// 1000 at scale 1 give 1000 / 32767, about 0.03. A clip without samples gives 0, which avoids a
// division by zero and fails a loudness check just as silence does.
double rmsOf(const morvellan::ClipData& c)
{
    const std::vector<std::int16_t>& s = c.sourceAudio.samples();
    double sum = 0.0;
    for (std::int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size())) / 32767.0 * c.sourceAudio.scale;
}

// The clip gets its own copy of the pattern's notes and plug-in id besides the link by patternId.
// Its 4 beats in 2 seconds amount to 120 beats per minute.
morvellan::ClipState patternClipAt(const morvellan::PatternState& p, int track, double seconds)
{
    morvellan::ClipState clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternId = p.id;
    clip.name = p.name;
    clip.trackIndex = track;
    clip.timelinePositionSeconds = seconds;
    clip.clipLengthSeconds = 2.0;
    clip.pluginId = p.pluginId;
    clip.patternSteps = 16;
    clip.patternBeats = 4.0;
    clip.midiNotes = p.midiNotes;
    return clip;
}

} // namespace

// One project is taken through rendering, undo and redo, a pattern edit, an update and the loss of
// the pattern. Each stage starts from what the one before left behind, so the stages cannot be
// reordered or run alone.
TEST(ClipMenuWindow, RenderToAudioClipThroughARealInstrumentAndUpdateItsBounce)
{
    // The skip comes before the engine is started, so there is nothing to shut down on this path.
    if (!QFileInfo::exists(QString::fromLatin1(kKars)))
        GTEST_SKIP() << "Kars missing";
    testsupport::startKarsRenderEngine();

    morvellan::ProjectState state;
    // The two pattern clips take tracks 0 and 1, which makes index 2 the first empty track. The
    // status text counts from one and calls it Track 3.
    state.tracks.resize(4);
    morvellan::PluginState kars = testsupport::karsInstrument(kKars);
    state.plugins = { kars };
    const morvellan::PatternState pattern = testsupport::karsChords();
    state.patterns = { pattern };
    state.tracks[0].clips.append(patternClipAt(pattern, 0, 0.0)); // track 0 is taken
    // Starting at 8 seconds and not at 0 shows that the audio takes over the position of its
    // source.
    state.tracks[1].clips.append(patternClipAt(pattern, 1, 8.0));

    QStringList written;
    {
        // The window lives in its own block so that it is destroyed before the sequencer thread
        // and the plug-in backends are stopped below.
        MainWindow w;
        w.headless = true;
        w.applyProjectState(state);
        ASSERT_GT(w.pluginIdMap->value(13), 0) << "Kars did not load";
        ASSERT_EQ(w.patterns.count(QStringLiteral("pattern_1")), 1u);
        w.patterns[QStringLiteral("pattern_1")].beats = 4.0;
        morvellan::ClipData* source = clipOn(w, 1, QStringLiteral("pattern"));
        // A second clip of the same pattern, there to show that rendering mutes the clip it was
        // asked for and not its siblings.
        morvellan::ClipData* other = clipOn(w, 0, QStringLiteral("pattern"));
        ASSERT_TRUE(source && other);
        // The id is kept because the clip is looked up by it after undo and redo, when the old
        // pointer may no longer hold.
        const int sourceId = w.timeline->assignClipId(source);
        // Emptied so that the count of 1 further down stands for the render alone.
        w.undoStack->clear();

        auto menu = windowMenu(w, source);
        clipmenu::Row* render = cmtest::row(menu.get(), "Render to Audio Clip");
        ASSERT_NE(render, nullptr);
        // Called directly, with no mouse event. The checks follow at once, so the render and the
        // placing have to be finished when this returns.
        render->onClick();

        morvellan::ClipData* audio = clipOn(w, 2, QStringLiteral("audio"));
        ASSERT_NE(audio, nullptr) << w.statusText.toStdString();
        written << audio->filePath;
        EXPECT_NEAR(audio->timelinePositionSeconds, 8.0, 1e-9);
        // The limit is about 164 of 32767 in sample values, low enough for a quiet instrument but
        // above silence.
        EXPECT_GT(rmsOf(*audio), 0.005) << "Kars is heard in the clip";
        EXPECT_EQ(audio->bounceOfPattern, QStringLiteral("pattern_1"));
        // The hash is taken from the pattern while it is still unedited. It ties the audio to the
        // notes it was rendered from.
        EXPECT_EQ(audio->bounceHash, w.patternContentHashById(QStringLiteral("pattern_1")));
        EXPECT_TRUE(source->isMuted);
        EXPECT_FALSE(other->isMuted);
        EXPECT_TRUE(w.statusText.startsWith(
            QStringLiteral("Rendered \"Chords\" to audio on Track 3 - the pattern clip is muted")))
            << w.statusText.toStdString();
        EXPECT_TRUE(w.pendingBounceLinks.isEmpty());
        // Adding the audio clip and muting the source make up one step, so the single undo below
        // has to take back both.
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Render to Audio Clip"));

        w.undoStack->undo();
        EXPECT_EQ(clipOn(w, 2, QStringLiteral("audio")), nullptr);
        ClipItem* back = w.timeline->clipItemForId(sourceId);
        ASSERT_TRUE(back && back->clip);
        EXPECT_FALSE(back->clip->isMuted);
        w.undoStack->redo();
        audio = clipOn(w, 2, QStringLiteral("audio"));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->bounceOfPattern, QStringLiteral("pattern_1")) << "the redone clip is still a bounce";
        EXPECT_TRUE(w.timeline->clipItemForId(sourceId)->clip->isMuted);

        // Show Pattern Notes makes the pattern's clip the active one.
        ClipMenuWindow* calls = clipMenuWindowFor(&w);
        patternclips::setActiveClip(w, other);
        calls->showBouncePattern(audio);
        ASSERT_NE(patternclips::activeClip(w), nullptr);
        EXPECT_EQ(patternclips::activeClip(w)->patternId, QStringLiteral("pattern_1"));

        // The pattern changes: the bounce says so and renders again in its place (and route), one step.
        EXPECT_FALSE(calls->bounceChanged(audio));
        // Moving one note by an octave is enough to make the bounce count as changed. The edit
        // goes straight into the pattern and adds no undo step.
        w.patterns[QStringLiteral("pattern_1")].notes.front().note += 12;
        EXPECT_TRUE(calls->bounceChanged(audio));
        // An empty text means that nothing stands in the way of the update.
        EXPECT_EQ(calls->bounceRefreshBlocker(audio), QString());
        auto bounceMenu = windowMenu(w, audio);
        QAction* update = cmtest::entry(bounceMenu.get(), "Update from Pattern (notes changed)");
        ASSERT_NE(update, nullptr);
        // Copied before the update, because the clip behind this pointer may be replaced by it.
        const QString oldFile = audio->filePath;
        // Set on the clip directly, before the steps are counted. The new audio must take the
        // channel over, and undo must bring it back on the old clip as well.
        audio->targetMixerChannel = 3;
        const int steps = w.undoStack->count();
        update->trigger();
        morvellan::ClipData* renewed = clipOn(w, 2, QStringLiteral("audio"));
        ASSERT_NE(renewed, nullptr);
        written << renewed->filePath;
        EXPECT_NE(renewed->filePath, oldFile);
        EXPECT_NEAR(renewed->timelinePositionSeconds, 8.0, 1e-9);
        EXPECT_EQ(renewed->bounceHash, w.patternContentHashById(QStringLiteral("pattern_1")));
        EXPECT_EQ(renewed->targetMixerChannel, 3) << "the new audio plays where the old one did";
        EXPECT_FALSE(calls->bounceChanged(renewed));
        EXPECT_EQ(w.statusText, QStringLiteral("Updated the bounce of \"Chords\""));
        // Removing the old audio and adding the new one count as a single step.
        ASSERT_EQ(w.undoStack->count(), steps + 1);
        EXPECT_EQ(w.undoStack->text(steps), QStringLiteral("Update Bounce"));
        // Counts over every track, since a leftover clip on another track would go unnoticed by a
        // lookup on track 2.
        int audioClips = 0;
        for (const morvellan::ClipData* c : std::as_const(w.timeline->clips))
            audioClips += c->kind == QLatin1String("audio");
        EXPECT_EQ(audioClips, 1) << "the old audio went";
        w.undoStack->undo();
        morvellan::ClipData* old = clipOn(w, 2, QStringLiteral("audio"));
        ASSERT_NE(old, nullptr);
        // Undo points back at the earlier file, so an update must leave that file on disk.
        EXPECT_EQ(old->filePath, oldFile);
        EXPECT_EQ(old->targetMixerChannel, 3);
        EXPECT_EQ(old->bounceOfPattern, QStringLiteral("pattern_1"));
        w.undoStack->redo();
        renewed = clipOn(w, 2, QStringLiteral("audio"));
        ASSERT_NE(renewed, nullptr);
        EXPECT_NE(renewed->filePath, oldFile);
        EXPECT_EQ(renewed->bounceOfPattern, QStringLiteral("pattern_1"));
        EXPECT_EQ(renewed->targetMixerChannel, 3);

        // The pattern goes: the update is refused with its reason and the clip is left alone.
        w.patterns.erase(QStringLiteral("pattern_1"));
        const QString blocker = calls->bounceRefreshBlocker(renewed);
        EXPECT_EQ(blocker, QStringLiteral("The pattern it was rendered from is no longer in this project"));
        auto goneMenu = windowMenu(w, renewed);
        // The reason is part of the entry's label, so finding the entry also checks that the menu
        // and the blocker agree on the wording.
        QAction* refused = cmtest::entry(goneMenu.get(), "Cannot Update Here: " + blocker);
        ASSERT_NE(refused, nullptr);
        EXPECT_FALSE(refused->isEnabled());
        const int before = w.undoStack->count();
        const QString kept = renewed->filePath;
        // Called on the window itself because a disabled action ignores trigger. The window has to
        // refuse on its own, without leaning on the menu.
        w.updateBounceFromPattern(renewed);
        EXPECT_EQ(w.statusText, blocker + QStringLiteral(" - the bounce was left as it is."));
        calls->showBouncePattern(renewed);
        EXPECT_EQ(w.statusText, QStringLiteral("The pattern this was rendered from is no longer in the project."));
        // Both refused calls may change the status text, but they must leave the undo stack and
        // the clip's file alone.
        EXPECT_EQ(w.undoStack->count(), before);
        EXPECT_EQ(renewed->filePath, kept);
    }
    engine::stopSequencerThread();
    testsupport::shutdownPluginBackends();
    // The rendered files are removed last, once the window that used them is gone and the backends
    // are shut down.
    for (const QString& f : written)
        QFile::remove(f);
}

// The same clip is tried first without samples and then with them, so each tool is seen to stop at
// the loading check before it gets as far as its missing engine. A pattern clip comes last.
TEST(ClipMenuWindow, AudioToolsWithoutTheirEnginesSayWhatIsMissing)
{
    MainWindow w;
    w.headless = true;
    w.timeline->setTrackCount(2);
    morvellan::ClipData data;
    data.kind = QStringLiteral("audio");
    data.name = QStringLiteral("Vocal.wav");
    data.filePath = QStringLiteral("/tmp/Vocal.wav");
    data.trackIndex = 0;
    data.clipLengthSeconds = 1.0;
    ClipItem* item = w.timeline->createClipFromData(data, true);
    ASSERT_TRUE(item && item->clip);
    morvellan::ClipData* clip = item->clip;
    // Counted after the clip was created, so the comparison further down covers the tools alone.
    const int steps = w.undoStack->count();

    // No sound yet.
    w.transcribeClipToMidi(clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Extract MIDI: this clip's audio has not finished loading"));
    // This message drops the file ending and says "Vocal", while the transcription message below
    // names the clip in full as "Vocal.wav".
    w.turnClipIntoSynthPatch(clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Convert to Instrument: \"Vocal\" has not finished loading"));

    // A constant value is enough here, as the samples just have to exist for the tools to get past
    // the loading check. At 44.1 kHz, 44100 mono samples fill the clip's length of 1 second.
    clip->sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(44100, std::int16_t(1000));
    clip->channels = 1;
    auto menu = windowMenu(w, clip);
    clipmenu::Row* stems = cmtest::row(menu.get(), "Separate Stems (coming soon)");
    ASSERT_NE(stems, nullptr) << "no separation model";
    // The row stays in the menu but cannot be used, and its label carries the note that the lookup
    // above relies on.
    EXPECT_FALSE(stems->enabled);
    cmtest::row(menu.get(), "Extract MIDI...")->onClick();
    // The status line keeps the opening message, while the failure itself arrives as a harness
    // note. Both are there as soon as the click returns.
    EXPECT_EQ(w.statusText, QStringLiteral("Listening to \"Vocal.wav\"..."));
    ASSERT_FALSE(w.harnessNotes.isEmpty());
    EXPECT_EQ(w.harnessNotes.last(),
              QStringLiteral("The audio could not be transcribed:\nthe transcriber is not part of this build"));
    auto again = windowMenu(w, clip);
    cmtest::row(again.get(), "Convert to Instrument...")->onClick();
    EXPECT_EQ(w.statusText, QStringLiteral("Convert to Instrument: the instrument could not be loaded"));
    // Called directly since its row is disabled, which shows that the window also checks for the
    // model by itself.
    w.separateStemsFromClip(clip);
    EXPECT_EQ(w.harnessNotes.last(), QStringLiteral("stems: no separation model on this computer"));
    EXPECT_EQ(w.undoStack->count(), steps) << "nothing was made";

    // A pattern clip is never handed to them.
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.patternId = QStringLiteral("pattern_1");
    // Both are remembered because the refusal is silent. A tool that went on to report something
    // would change the status text or add a note.
    const QString status = w.statusText;
    const qsizetype notes = w.harnessNotes.size();
    w.transcribeClipToMidi(&pattern);
    w.turnClipIntoSynthPatch(&pattern);
    w.separateStemsFromClip(&pattern);
    EXPECT_EQ(w.statusText, status);
    EXPECT_EQ(w.harnessNotes.size(), notes);
}
