// Launcher slots from the window's clips: what the engine is given, the
// sample slots the hits play from, and an audio slot rendered at 48 kHz.
// The launch runtime names a member after a Qt keyword: it comes before Qt.
#include "LaunchContent.h"

#include "../../engine/EngineTestSupport.h"
#include "../../engine/sources/SourcesTestSupport.h"

#include "interchange/media/DecodeInterleaved.h"
#include "model/AudioFile.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <cmath>

using morvellan::ClipData;

namespace {

// Gives a test its own window at 120 BPM, where one beat lasts half a second. A 16-step pattern of
// 2 seconds is then 4 beats long, so one step is a quarter beat, and the hit starts below are in
// beats. The uploader is replaced by one that notes the slot number and reports success, so
// uploads records what would have been sent to the engine.
class LauncherWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        patternclips::setSampleUploader(w, [this](int slot, const AudioFile&) {
            uploads.append(slot);
            return true;
        });
    }
    // The slot contents belong to the launch runtime and not to the window, so without this a slot
    // defined by one test would still be filled in the next.
    void TearDown() override { launchrt::clearAll(); }

    // The local clip only supplies the starting data. The pointer returned is the timeline item's
    // own clip, so later edits through it are what the launcher finds by clip id. Returns null
    // when the view makes no item.
    ClipData* addPattern(int track)
    {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.trackIndex = track;
        clip.patternSteps = 16;
        clip.clipLengthSeconds = 2.0;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Hands over 64 mono samples in a newly made buffer. A second call for the same path therefore
    // counts as a new buffer even though its values are equal.
    void giveSample(const QString& path)
    {
        patternclips::setDecodedSample(w, path, morvellan::Pcm16Buffer::fromFloats(std::vector<float>(64, 0.5f)), 1,
                                       48000);
    }

    MainWindow w;
    TimelineView* view = nullptr;
    QList<int> uploads;
};

TEST_F(LauncherWindow, StepLaneRatchetsBecomeHitsOfTheLaneSample)
{
    ClipData* clip = addPattern(1);
    ASSERT_TRUE(clip);
    const QString kick = QStringLiteral("/samples/./kick.wav");
    patternclips::setAssetSampleSlot(w, kick, 3);
    giveSample(kick);
    morvellan::PatternStepLane lane;
    lane.assetPath = kick;
    lane.steps = QList<morvellan::LaneStep>(16);
    // The third value splits the step into three hits. Step 5 starts at 5 x 0.25 = 1.25 beats and
    // the hits are 0.25 / 3 = 0.0833 beats apart, which gives 1.25, 1.3333 and 1.4167.
    lane.steps[5] = { true, 1.0f, 3, 1.0f };
    morvellan::PatternStepLane muted = lane;
    muted.muted = true;
    clip->stepLanes = { lane, muted };

    w.headlessRender = true;
    QString why;
    ASSERT_TRUE(patternclips::defineLaunchSlotFromClip(w, 9, clip->id, &why)) << why.toStdString();
    const launchrt::Content* content = launchContent(9);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, 2);
    EXPECT_EQ(content->group, 1);
    ASSERT_EQ(content->hits.size(), 3u) << "the muted lane plays nothing";
    EXPECT_NEAR(content->hits[0].start, 1.25, 1e-9);
    EXPECT_NEAR(content->hits[1].start, 1.3333, 1e-4);
    EXPECT_NEAR(content->hits[2].start, 1.4167, 1e-4);
    EXPECT_EQ(content->hits[0].slot, 3);
    // Both lanes name the same sample, yet it is uploaded once, to the slot assigned above.
    EXPECT_EQ(uploads, QList<int> { 3 });
    EXPECT_EQ(w.harnessNotes, QStringList { QStringLiteral("slot 3 uploaded: /samples/./kick.wav") });

    // The same buffer again does not reach the engine; a new one does.
    ASSERT_TRUE(patternclips::defineLaunchSlotFromClip(w, 9, clip->id, &why));
    EXPECT_EQ(uploads.size(), 1);
    // The values are the same 64 as before, so the upload depends on which buffer was handed over
    // and not on comparing samples.
    giveSample(kick);
    ASSERT_TRUE(patternclips::ensureSlotUploaded(w, kick));
    EXPECT_EQ(uploads.size(), 2);
}

TEST_F(LauncherWindow, OneShotSampleNotesPlayAsHits)
{
    ClipData* clip = addPattern(0);
    ASSERT_TRUE(clip);
    morvellan::Note n;
    n.note = 72;
    n.startStep = 4.0;
    clip->midiNotes = { n };
    QString why;
    // Without a one-shot sample the clip's notes cannot become hits, so the call fails and gives
    // its reason through the last argument.
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 2, clip->id, &why));
    EXPECT_EQ(why, QStringLiteral("its notes play on the built-in sampler, which the launcher cannot play yet"));

    clip->sampleOneShot = true;
    clip->samplePath = QStringLiteral("/samples/vox.wav");
    giveSample(clip->samplePath);
    // Pattern samples take their slots from 64 upwards, apart from the slot 3 that the lane test
    // assigns by hand.
    ASSERT_EQ(patternclips::patternSampleSlot(w, clip), 64);
    ASSERT_TRUE(patternclips::defineLaunchSlotFromClip(w, 2, clip->id, &why)) << why.toStdString();
    const launchrt::Content* content = launchContent(2);
    ASSERT_TRUE(content && content->hits.size() == 1u);
    // Step 4 x 0.25 beats is beat 1.
    EXPECT_DOUBLE_EQ(content->hits[0].start, 1.0);
    EXPECT_EQ(content->hits[0].slot, 64);
    // Note 72 lies 12 semitones above note 60, and 2^(12/12) doubles the playback rate.
    EXPECT_NEAR(content->hits[0].rate, 2.0f, 1e-6);
    EXPECT_NE(content->hits[0].chokeGroup, 0);
}

TEST_F(LauncherWindow, PatternSampleSlotsRecycleSamplesNoLongerPlaced)
{
    // One clip more than the 64 slots available, each with its own sample path, so the last one
    // can only get a slot once another is given up.
    QList<ClipData*> clips;
    for (int i = 0; i < 65; ++i) {
        ClipData* clip = addPattern(i % 4);
        ASSERT_TRUE(clip);
        clip->samplePath = QStringLiteral("/samples/s%1.wav").arg(i);
        giveSample(clip->samplePath);
        clips.append(clip);
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(patternclips::patternSampleSlot(w, clips[i]), 64 + i);
    EXPECT_EQ(patternclips::patternSampleSlot(w, clips[64]), -1) << "all 64 still in use";
    // The path is copied before the clip is removed, since the clip must not be read afterwards.
    const QString gone = clips[10]->samplePath;
    view->removeClipById(clips[10]->id);
    // Clip 10 held slot 64 + 10 = 74, and that is the slot passed on. Its old path no longer leads
    // to any slot.
    EXPECT_EQ(patternclips::patternSampleSlot(w, clips[64]), 74);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, gone), -1);
    EXPECT_EQ(patternclips::patternSampleSlot(w, clips[3]), 67) << "a placed sample keeps its slot";
}

TEST_F(LauncherWindow, AudioClipLaunchesAtItsGainRenderedOffline)
{
    REQUIRE_SOX();
    const std::string dir = sourcestest::freshFolder("launcher");
    // A 0 Hz sine shifted by 0.5 is a constant level, 48000 samples or one second long, and -D
    // turns dither off so the samples stay equal. The rendered peak can then be compared with a
    // single number.
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -b 16 " + dir + "/dc.wav synth 48000s sine 0 dcshift 0.5"));
    std::vector<float> samples;
    std::int32_t channels = 0;
    double rate = 0.0;
    QString error;
    ASSERT_TRUE(media::decodeInterleaved(QString::fromStdString(dir + "/dc.wav"), samples, channels, rate, error));

    ClipData source;
    source.kind = QStringLiteral("audio");
    source.filePath = QString::fromStdString(dir + "/dc.wav");
    source.channels = channels;
    source.sampleRate = int(rate);
    source.playingAudio = morvellan::Pcm16Buffer::fromFloats(samples);
    source.targetMixerChannel = 200;  // no mixer channel: straight to the output
    source.clipLengthSeconds = 1.0;
    source.timelinePositionSeconds = 300.0;  // the song does not reach it while the slot plays
    // The expected level is read back from the 16-bit buffer, so the rounding of the conversion is
    // already part of it.
    const float v = float((*source.playingAudio.pcm)[100]) / 32767.0f;

    // -20 x log10(2) is about -6.02 dB, which halves the amplitude.
    const struct {
        double gainDb;
        float factor;
    } cases[] = { { 0.0, 1.0f }, { -20.0 * std::log10(2.0), 0.5f } };
    for (const auto& c : cases) {
        source.gainDb = c.gainDb;
        ClipItem* item = view->createClipFromData(source, false);
        ASSERT_TRUE(item);
        QString why;
        ASSERT_TRUE(patternclips::defineLaunchSlotFromClip(w, 11, item->clip->id, &why)) << why.toStdString();
        const launchrt::Content* content = launchContent(11);
        ASSERT_TRUE(content);
        EXPECT_DOUBLE_EQ(content->length, 2.0) << "one second at 120 BPM";
        EXPECT_EQ(content->group, -1);

        enginetest::playFromStart(48000);
        engine::setSongEndSeconds(600.0);
        ASSERT_TRUE(launchrt::launchSlot(11, 0));
        // 24000 frames are half a second at 48 kHz, so rendering stops well inside the one-second
        // clip.
        const std::vector<float> out = enginetest::runFrames(24000, 512);
        engine::stopTransport();
        float peak = 0.0f;
        for (float s : out)
            peak = std::max(peak, std::fabs(s));
        EXPECT_NEAR(peak, v * c.factor, 1e-3) << c.gainDb;
        launchrt::stopAll(0);
        // Renders another tenth of a second after the stop, before the next gain defines slot 11
        // again.
        enginetest::runFrames(4800, 512);
    }
}

TEST_F(LauncherWindow, AudioRefusals)
{
    ClipData source;
    source.kind = QStringLiteral("audio");
    source.channels = 2;
    source.sampleRate = 48000;
    ClipItem* item = view->createClipFromData(source, false);
    ASSERT_TRUE(item);
    QString why;
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 1, item->clip->id, &why));
    EXPECT_EQ(why, QStringLiteral("its audio has not finished loading"));
    // Set on the timeline's own clip, because the local source was only used to create it. Five
    // samples in two channels would be two and a half frames.
    item->clip->playingAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(5, 0.1f));
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 1, item->clip->id, &why));
    EXPECT_EQ(why, QStringLiteral("the engine refused the clip")) << "five samples do not make stereo frames";
    EXPECT_FALSE(launchContent(1)) << "the slot keeps what it had";
}

} // namespace
