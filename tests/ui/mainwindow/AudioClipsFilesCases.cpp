// Consolidating a clip into a file of its own and giving a clip a unique copy,
// each checked through undo and redo.
#include "AudioClipsFixtures.h"

#include "model/AssetBin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using morvellan::ClipData;

namespace {

// Returns an empty string when sox fails, so a caller asserts on the path before it builds a clip
// from it. The tests count the result as one channel at 44100 Hz: 1.0 s gives 44100 samples.
QString sine(const QTemporaryDir& dir, const QString& name, double seconds, int freq)
{
    const QString path = dir.filePath(name);
    if (!runSox(QStringLiteral("sox"), { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                         QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                                         QString::number(seconds), QStringLiteral("sine"), QString::number(freq) }))
        return {};
    return path;
}

// runSox fills the text, already trimmed, only on success. A failed run therefore gives an empty
// string, which fails the comparison in the test instead of stopping it.
QString soxi(const QString& flag, const QString& path)
{
    QString out;
    runSox(QStringLiteral("soxi"), { flag, path }, &out);
    return out;
}

// The success flag and the error text of the decoder are dropped here. A test that indexes the
// samples therefore asserts their count first, since reading past the end of a vector is
// undefined.
std::vector<float> decoded(const QString& path, int* channels = nullptr)
{
    std::vector<float> s;
    std::int32_t ch = 0;
    double rate = 0;
    QString error;
    media::decodeInterleaved(path, s, ch, rate, error);
    if (channels)
        *channels = ch;
    return s;
}

} // namespace

// Twelve semitones double the playing speed: 44100 frames become 22050, 440 Hz becomes 880 Hz and
// 1.0 s becomes 0.5 s. The checks below each look at one of these results in the written file or
// in the clip.
TEST(AudioClipsConsolidate, RepitchedUnnamedClipBecomesAnOctaveUpFileAndUndoPlaysTheOldOne)
{
    AudioClipsRig rig;
    QTemporaryDir media;
    const QString source = sine(media, QStringLiteral("tone.wav"), 1.0, 440);
    ASSERT_FALSE(source.isEmpty()) << "sox made no file";
    ClipData* clip = rig.place(clipOfFile(source));
    clip->repitchSemitones = 12.0;
    // Taken before the call, because consolidating gives the clip other audio. Undo has to bring
    // back an equal value, not just the old path.
    const auto oldAudio = clip->playingAudio.pcm;

    audioclips::consolidateClip(rig.host, clip);

    // QFileInfo keeps its own copy of the path, so it still names the bounce after undo has
    // pointed the clip back at the source. The redo check relies on that.
    const QFileInfo written(clip->filePath);
    // The rig sets XDG_DATA_HOME to its temporary folder, which is why the bounce is expected
    // below rig.data.
    EXPECT_EQ(written.absolutePath(), QDir(rig.data.path()).filePath(QStringLiteral("Morvellan/Temp/Bounces")));
    // The clip has no name, so the file is called "Clip" plus date and time. Only the shape can be
    // matched, as the time differs on each run.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Clip \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.wav$"))
                    .match(written.fileName()).hasMatch())
        << written.fileName().toStdString();
    EXPECT_EQ(soxi(QStringLiteral("-s"), clip->filePath), QStringLiteral("22050"));
    EXPECT_EQ(soxi(QStringLiteral("-b"), clip->filePath), QStringLiteral("16"));
    // A sine crosses zero upward once per cycle. About 440 crossings in 22050 frames, times 44100
    // / 22050, make 880 per second. One crossing lost at an edge shifts the result by 2, which the
    // tolerance of 5 allows.
    EXPECT_NEAR(risingCrossingsPerSecond(decoded(clip->filePath), 1, 44100), 880.0, 5.0);
    // The octave is now in the samples. A repitch left on the clip would raise the sound a second
    // time.
    EXPECT_EQ(clip->repitchSemitones, 0.0);
    EXPECT_NEAR(clip->clipLengthSeconds, 0.5, 1e-9);
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Consolidate Clip"));
    EXPECT_EQ(rig.status(), QStringLiteral("Consolidated \"\" (%1)").arg(written.fileName()));
    // Stops the test on an empty list, because last() may not be called on one.
    ASSERT_FALSE(AssetBin::instance().entries().isEmpty());
    EXPECT_EQ(AssetBin::instance().entries().last().name, QStringLiteral("Consolidated - "));

    rig.undo.undo();
    EXPECT_EQ(clip->filePath, source);
    EXPECT_EQ(clip->playingAudio.pcm, oldAudio);
    EXPECT_EQ(clip->repitchSemitones, 12.0);
    rig.undo.redo();
    EXPECT_EQ(clip->filePath, written.filePath());
    EXPECT_EQ(clip->repitchSemitones, 0.0);
    // The file is one channel, so the sample count equals the 22050 frames that soxi reported.
    EXPECT_EQ(clip->playingAudio.samples().size(), 22050u);
}

// Window, reverse and fade are rendered into the file and reset on the clip, while the gain stays
// a clip setting. Undo has to restore the settings that were reset.
TEST(AudioClipsConsolidate, TrimmedFadedReversedClipKeepsItsSoundLengthAndQuietGain)
{
    AudioClipsRig rig;
    // A ramp from 0 up: the window, reverse and fade show in the samples.
    ClipData c;
    c.name = QStringLiteral("Ramp");
    c.channels = 1;
    c.sampleRate = 1000;
    // Sample i holds i / 4000, so a value in the output tells which source frame it came from: 0.5
    // is frame 2000.
    std::vector<float> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4000.0f;
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(ramp);
    c.playingAudio = c.sourceAudio;
    // At 1000 Hz the window from 1.0 s, 2.0 s long, covers source frames 1000 to 2999.
    c.sourceWindowStartSeconds = 1.0;
    c.sourceWindowSeconds = 2.0;
    c.clipLengthSeconds = 2.0;
    c.fadeOutSeconds = 0.5;
    c.reversed = true;
    c.gainDb = -6.0;
    ClipData* clip = rig.place(c);

    audioclips::consolidateClip(rig.host, clip);

    const std::vector<float> out = decoded(clip->filePath);
    // The 2.0 s window at 1000 Hz. An assertion, since the lines below index up to 1999.
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_NEAR(clip->clipLengthSeconds, 2.0, 1e-9);
    EXPECT_NEAR(out[0], 2999.0f / 4000.0f, 1e-3) << "reversed: starts where the window ended";
    // Reversed, output frame n is source frame 2999 - n, so frame 1000 comes from 1999. The fade
    // starts at output frame 1500 and does not touch it yet.
    EXPECT_NEAR(out[1000], 1999.0f / 4000.0f, 1e-3);
    // Unfaded, the last frame would be source frame 1000, that is 0.25. Near zero here proves that
    // the fade lies at the end of the reversed sound, not at the end of the source window.
    EXPECT_NEAR(out[1999], 0.0f, 1e-3) << "faded out to silence";
    // Frame 1750 is source frame 1249, and halfway through the fade. The check asks only for less
    // than the unfaded value, so it does not depend on the shape of the curve.
    EXPECT_LT(out[1750], 1249.0f / 4000.0f) << "inside the fade";
    EXPECT_FALSE(clip->reversed);
    EXPECT_EQ(clip->fadeOutSeconds, 0.0);
    // The file begins where the window began, so a start kept at 1.0 s would cut the first second
    // again.
    EXPECT_EQ(clip->sourceWindowStartSeconds, 0.0);
    EXPECT_EQ(clip->gainDb, -6.0) << "the gain is not in the file and stays";

    rig.undo.undo();
    EXPECT_TRUE(clip->reversed);
    EXPECT_EQ(clip->sourceWindowStartSeconds, 1.0);
    EXPECT_EQ(clip->fadeOutSeconds, 0.5);
}

TEST(AudioClipsConsolidate, LevelEnvelopeIsRenderedFromTheWindowStartAndLoudAudioGoesFloat)
{
    AudioClipsRig rig;
    ClipData c;
    c.channels = 1;
    c.sampleRate = 1000;
    // The samples lie at 1.5, above full scale. The headroom variant has to keep them there for
    // the loud part of this test to mean anything.
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloatsWithHeadroom(std::vector<float>(3000, 1.5f));
    c.sourceWindowStartSeconds = 1.0;
    c.clipLengthSeconds = 2.0;
    cliplevel::Level l;
    // Level times count from the start of the source, not of the window. With the window at 1.0 s,
    // 1.5 to 2.5 s become output frames 500 to 1500.
    l.start = 1.5;
    l.end = 2.5;
    l.gain = -20.0;
    l.fadeIn = 0.01;
    l.fadeOut = 0.01;
    c.levels = { l };
    ClipData* clip = rig.place(c);

    audioclips::consolidateClip(rig.host, clip);

    // 16-bit PCM cannot hold 1.5 without clipping, hence the float file.
    EXPECT_EQ(soxi(QStringLiteral("-e"), clip->filePath), QStringLiteral("Floating Point PCM"));
    const std::vector<float> out = decoded(clip->filePath);
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_NEAR(out[200], 1.5f, 1e-3);
    // -20 dB is a factor of 0.1, so 1.5 becomes 0.15. Were the level times taken from the window
    // start, the dip would begin at frame 1500 and this frame would still read 1.5.
    EXPECT_NEAR(out[1000], 0.15f, 1e-3) << "2.0 s of the source is 1.0 s into the window";
    EXPECT_NEAR(out[1800], 1.5f, 1e-3);
    // The dip is in the file now; a level kept on the clip would lower it by another 20 dB.
    EXPECT_TRUE(clip->levels.isEmpty());
}

TEST(AudioClipsConsolidate, WarpedClipKeepsItsModeAndGetsTwoMarkersOverItsBeats)
{
    AudioClipsRig rig;
    ClipData c;
    c.channels = 2;
    c.sampleRate = 1000;
    // Interleaved stereo: 6000 floats are 3000 frames, or 3 s at 1000 Hz.
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(2 * 3000, 0.25f));
    c.timelinePositionSeconds = 1.0;
    c.clipLengthSeconds = 1.0; // warped: the whole window is heard, stretched onto the beats
    c.repitchSemitones = 5.0;  // no repitch while warping
    c.stretchMode = 2;
    c.warp.on = true;
    c.warp.markers = { { 0.0, 0.0 }, { 1.5, 2.0 }, { 3.0, 4.0 } };
    ClipData* clip = rig.place(c);

    audioclips::consolidateClip(rig.host, clip);

    // All 3000 frames are written, though the clip length is 1.0 s and the repitch is 5 semitones.
    // Neither may shorten a warped clip's file.
    EXPECT_EQ(soxi(QStringLiteral("-s"), clip->filePath), QStringLiteral("3000"));
    EXPECT_EQ(soxi(QStringLiteral("-c"), clip->filePath), QStringLiteral("2"));
    EXPECT_EQ(clip->stretchMode, 2);
    ASSERT_TRUE(clip->warp.isActive());
    ASSERT_EQ(clip->warp.markers.size(), 2);
    EXPECT_EQ(clip->warp.markers[1].sourceSeconds, 3.0);
    // 3 s at 2 beats per second are 6 beats. The beat is worked out anew, not taken from the old
    // last marker, which was at 4.
    EXPECT_NEAR(clip->warp.markers[1].beat, 6.0, 1e-9) << "3 s from 1 s at 120 BPM";
    rig.undo.undo();
    EXPECT_EQ(clip->warp.markers.size(), 3);
}

// A refused call reports why and pushes nothing. The status is read after each call, because the
// rig's status() gives only the latest message.
TEST(AudioClipsConsolidate, RefusalsLeaveClipAndStackAlone)
{
    AudioClipsRig rig;
    ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    ClipData empty;
    // The path is set but the clip holds no samples, so the refusals here turn on the absent audio
    // and not on an empty path.
    empty.filePath = QStringLiteral("/nowhere/empty.wav");
    ClipData* p = rig.place(pattern);
    ClipData* e = rig.place(empty);

    audioclips::consolidateClip(rig.host, p);
    EXPECT_EQ(rig.status(), QStringLiteral("Use \"Render to Audio Clip\" for a pattern."));
    audioclips::consolidateClip(rig.host, e);
    EXPECT_EQ(rig.status(), QStringLiteral("That clip has no audio to consolidate."));
    audioclips::makeAudioClipUnique(rig.host, e);
    EXPECT_EQ(rig.status(), QStringLiteral("Make Unique: this clip has not finished loading"));
    EXPECT_EQ(rig.undo.count(), 0);
    EXPECT_EQ(e->filePath, QStringLiteral("/nowhere/empty.wav"));
}

// The number in "Kick (3)" is dropped before a new one is sought. "Kick (1).wav" is put in the
// way, so the copy has to become "Kick (2).wav".
TEST(AudioClipsUnique, CopyTakesTheFirstFreeNumberAndCarriesTheEditMemory)
{
    AudioClipsRig rig;
    QTemporaryDir media;
    const QString kick = sine(media, QStringLiteral("Kick (3).wav"), 0.1, 60);
    ASSERT_FALSE(kick.isEmpty());
    // Asked for after the rig exists, since the rig chooses the data folder. QFile::copy makes no
    // directories, so the next step needs the returned folder to exist already.
    const QString unique = audioclips::scratchFolder(QStringLiteral("Unique"));
    QFile::copy(kick, QDir(unique).filePath(QStringLiteral("Kick (1).wav")));
    // QFile::copy passes the source's permissions on to the copy. A read-only source therefore
    // shows whether the copy is made writable afterwards.
    QFile::setPermissions(kick, QFileDevice::ReadOwner);
    morvellan::AudioEditNote note;
    note.props.gainDb = -3.0;
    // The memory is keyed by path. The copy needs an entry of its own, or the remembered -3 dB
    // would stay with the old file only.
    rig.host.editMemory.insert(kick, note);
    ClipData* clip = rig.place(clipOfFile(kick, QStringLiteral("Kick (3)")));

    audioclips::makeAudioClipUnique(rig.host, clip);

    const QString expected = QDir(unique).filePath(QStringLiteral("Kick (2).wav"));
    EXPECT_EQ(clip->filePath, expected);
    EXPECT_TRUE(QFileInfo(expected).permissions() & QFileDevice::WriteOwner) << "the copy is writable";
    EXPECT_EQ(soxi(QStringLiteral("-s"), expected), soxi(QStringLiteral("-s"), kick));
    EXPECT_EQ(rig.host.editMemory.value(expected).props.gainDb, -3.0);
    EXPECT_TRUE(rig.host.decodedAudio.value(expected).ok);
    EXPECT_EQ(clip->name, QStringLiteral("Kick (2).wav")) << "named after its file: takes the copy's name";
    EXPECT_EQ(rig.status(), QStringLiteral("\"Kick (2).wav\" now plays its own file: Kick (2).wav"));
    EXPECT_EQ(rig.undo.undoText(), QStringLiteral("Make Clip Unique"));

    rig.undo.undo();
    EXPECT_EQ(clip->filePath, kick);
    EXPECT_EQ(clip->name, QStringLiteral("Kick (3)"));
    rig.undo.redo();
    EXPECT_EQ(clip->filePath, expected);
}

TEST(AudioClipsUnique, UnsavedAudioIsWrittenAndOwnNamesStay)
{
    AudioClipsRig rig;
    ClipData c;
    c.name = QStringLiteral("a:b");
    c.channels = 1;
    c.sampleRate = 8000;
    // Only the playing audio is set and there is no file path, so nothing can be copied: the 800
    // samples themselves have to be written.
    c.playingAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(800, 0.25f));
    ClipData* clip = rig.place(c);
    audioclips::makeAudioClipUnique(rig.host, clip);
    EXPECT_EQ(QFileInfo(clip->filePath).fileName(), QStringLiteral("a_b (1).wav"));
    EXPECT_EQ(soxi(QStringLiteral("-s"), clip->filePath), QStringLiteral("800"));

    // A name of the user's own stays.
    clip->name = QStringLiteral("My take");
    // The base name now comes from the clip's file, "a_b (1).wav", not from "My take". With its
    // number dropped it is "a_b", and 2 is the next free number.
    audioclips::makeAudioClipUnique(rig.host, clip);
    EXPECT_EQ(QFileInfo(clip->filePath).fileName(), QStringLiteral("a_b (2).wav")) << "the copy's base name";
    EXPECT_EQ(clip->name, QStringLiteral("My take"));
}

TEST(AudioClipsUnique, NamesAreMadePortable)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A number in brackets goes only when it ends the name, so "Kick (3) x" stays whole. The nine
    // characters that Windows forbids in file names become one underscore each, without merging.
    for (const Case c : { Case { "a:b", "a_b" }, Case { "Kick (3)", "Kick" }, Case { "Kick (3) x", "Kick (3) x" },
                          Case { "<>:\"/\\|?*", "_________" }, Case { "Vox (12)", "Vox" } })
        EXPECT_EQ(audioclips::uniqueCopyBaseName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(audioclips::videoAudioFormatLabel(4), QStringLiteral("M4A (AAC)"));
    EXPECT_EQ(audioclips::videoAudioFormatLabel(9), QStringLiteral("WAV"));
}
