// Real recordings from Debian packages (skipped where they are not installed):
// drum loops and one-shots, a 48 kHz recording, speech and a tone shifted through the service.
#include "devtools/hooks/PitchAnalysisCore.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/ImportResampler.h"
#include "ui/editors/cliprender/SoundPieces.h"
#include "ui/editors/cliprender/TransientDetection.h"

#include "AudioFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

const QString lmms = "/usr/share/lmms/samples";

} // namespace

// Decodes the loop to mono at its own rate, then checks the order and extent of the detected hits
// rather than their exact places, which depend on the recording. The printed list is there for
// reading by eye.
TEST(DebianAudio, theHitsOfABreakComeInTimeOrder)
{
    fixtures::Decoded loop;
    if (!fixtures::decode(lmms + "/beats/break01.ogg", loop, 1))
        GTEST_SKIP() << "lmms-common or sox missing";
    const auto hits = detectTransients(loop.samples.data(), loop.frames(), loop.rate, { 0.5, 45.0, 16, 350.0 });
    ASSERT_GE(hits.size(), 4u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::printf("hit %2zu  %7.3f s  %-10s  confidence %.2f\n", i, double(hits[i].startFrame) / loop.rate,
                    qPrintable(drumClassName(hits[i].drumClass)), double(hits[i].confidence));
        // One hit may run into the next by a single frame at most: if it ends at 1001, the next
        // may start at 1000 but not at 999.
        if (i > 0)
            EXPECT_LE(hits[i - 1].endFrame, hits[i].startFrame + 1);
        EXPECT_LT(hits[i].startFrame, hits[i].endFrame);
    }
    // The last hit has no successor to end it, so it must reach the end of the loop.
    EXPECT_EQ(hits.back().endFrame, loop.frames());
}

// Each file name prefix is paired with the class it should get; claps are counted under Snare. The
// results go into a printed table of expected against detected classes, and the pass condition is
// the number of files that were classed.
TEST(DebianAudio, drumOneShotsAreClassed)
{
    const std::pair<const char*, const char*> groups[] = {
        { "kick", "Kick" }, { "bassdrum", "Kick" }, { "snare", "Snare" }, { "hihat_closed", "Closed Hat" },
        { "hihat_opened", "Open Hat" }, { "tom", "Tom" }, { "ride", "Ride" }, { "clap", "Snare" },
    };
    const QDir dir(lmms + "/drums");
    if (!dir.exists() || !fixtures::haveProgram("sox"))
        GTEST_SKIP() << "lmms-common or sox missing";
    std::map<std::string, std::map<std::string, int>> confusion;
    int classed = 0;
    for (const auto& [prefix, expected] : groups) {
        // The 0 after the prefix keeps the match to numbered files, such as kick01.ogg for the
        // prefix kick.
        for (const QString& file : dir.entryList({ QString(prefix) + "0*.ogg" }, QDir::Files, QDir::Name)) {
            fixtures::Decoded d;
            if (!fixtures::decode(dir.filePath(file), d, 1))
                continue;
            // A tenth of a second of silence, 4410 samples at 44100 Hz, so that the hit does not
            // begin on the very first sample.
            std::vector<float> padded(std::size_t(d.rate / 10), 0.0f); // room before the attack
            padded.insert(padded.end(), d.samples.begin(), d.samples.end());
            const auto hits = detectTransients(padded.data(), std::int64_t(padded.size()), d.rate, { 0.5, 45.0, 1, 350.0 });
            const std::string got = hits.empty() ? "(none)" : drumClassName(hits[0].drumClass).toStdString();
            ++confusion[expected][got];
            ++classed;
        }
    }
    ASSERT_GT(classed, 10);
    std::printf("%-12s | classed as\n", "expected");
    for (const auto& [expected, row] : confusion) {
        std::printf("%-12s |", expected.c_str());
        for (const auto& [got, n] : row)
            std::printf(" %s %d;", got.c_str(), n);
        std::printf("\n");
    }
}

// Decodes the same file twice, once at its own rate and once converted by sox, and uses the second
// as the reference for resampleForImport.
TEST(DebianAudio, a48kHzRecordingConvertsToTheRightLength)
{
    const QString wav = "/usr/share/sounds/alsa/Front_Center.wav";
    fixtures::Decoded src, ref;
    if (!fixtures::decode(wav, src, 1) || !fixtures::decode(wav, ref, 1, 44100))
        GTEST_SKIP() << "alsa-utils or sox missing";
    ASSERT_EQ(src.rate, 48000);
    // The greatest common divisor of 48000 and 44100 is 300, which leaves the ratio 147 up to 160
    // down.
    const PolyphaseFilter f = PolyphaseFilter::design(48000, 44100);
    EXPECT_EQ(f.up, 147);
    EXPECT_EQ(f.down, 160);
    // The caller fixes the output length: 48000 source frames give 44100, rounded to the nearest
    // frame.
    const int outFrames = int(std::lround(double(src.frames()) * 44100.0 / 48000.0));
    std::vector<float> out(static_cast<std::size_t>(outFrames));
    resampleForImport(src.samples.data(), int(src.frames()), 48000, out.data(), outFrames, 44100);
    EXPECT_NEAR(double(outFrames), double(ref.frames()), 2.0);
    // Against sox's own converter: the same signal up to filter differences.
    double diff = 0.0, energy = 0.0;
    // The two lengths may differ by up to two frames, so the comparison stops at the shorter one.
    const std::size_t n = std::min(out.size(), ref.samples.size());
    for (std::size_t i = 0; i < n; ++i) {
        diff += (out[i] - ref.samples[i]) * double(out[i] - ref.samples[i]);
        energy += double(ref.samples[i]) * ref.samples[i];
    }
    // The squared difference is taken relative to the reference energy, so the limit does not
    // depend on loudness; 1e-3 is 30 dB below the signal.
    EXPECT_LT(diff / energy, 1e-3);
}

TEST(DebianAudio, aSpokenSentenceIsCutIntoSoundsAndQuietSounds)
{
    // Speaks one sentence at normal level and one at a very low amplitude, then lets sox join
    // them, so the recording should hold both kinds of piece that are counted below.
    const QString loud = fixtures::scratch("sentence_loud.wav"), soft = fixtures::scratch("sentence_soft.wav");
    const QString wav = fixtures::scratch("sentence.wav");
    if (!fixtures::run("espeak-ng", { "-w", loud, "One, two. Three... and then, after a pause, four." })
        || !fixtures::run("espeak-ng", { "-a", "6", "-w", soft, "and a quiet five" })
        || !fixtures::run("sox", { loud, soft, wav }))
        GTEST_SKIP() << "espeak-ng or sox missing";
    fixtures::Decoded speech;
    ASSERT_TRUE(fixtures::decode(wav, speech, 1));
    pitchedit::installPitchAnalysisCore();
    const auto pcm = fixtures::toPcm(speech.samples, 1);
    const auto pieces = soundpieces::analyse(pcm, 1, speech.rate);
    ASSERT_TRUE(pieces);
    ASSERT_GE(pieces->size(), 4u);
    int sounds = 0, quiet = 0;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const auto& p = (*pieces)[i];
        std::printf("%7.3f .. %7.3f  %-12s peak %6.1f dB voiced %.2f\n", p.start, p.end,
                    qPrintable(soundpieces::kindName(p.kind)), double(p.peakDb), double(p.voicedShare));
        sounds += p.kind == 0;
        quiet += p.kind == 1;
        EXPECT_LT(p.start, p.end);
        // Pieces may leave gaps between them but must not overlap.
        if (i > 0)
            EXPECT_GE(p.start, (*pieces)[i - 1].end);
    }
    EXPECT_GE(sounds, 3);
    EXPECT_GE(quiet, 1);
    // A second call with the same buffer must return the very same object, which shows that the
    // result is kept and not computed again.
    EXPECT_EQ(soundpieces::analyse(pcm, 1, speech.rate).get(), pieces.get());
}

TEST(DebianAudio, aPitchEditRenderMovesTheToneAndKeepsTheRest)
{
    // 1.7 s of a 220 Hz tone followed by 0.8 s of silence, 2.5 s in all. The silence leaves
    // samples behind the note that the edit must not touch.
    const QString wav = fixtures::scratch("tone.wav");
    if (!fixtures::run("sox", { "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "1.7", "sine", "220", "gain",
                                "-8", "pad", "0", "0.8" })
        || !fixtures::haveProgram("aubiopitch"))
        GTEST_SKIP() << "sox or aubio-tools missing";
    fixtures::Decoded tone;
    ASSERT_TRUE(fixtures::decode(wav, tone, 1));
    pitchedit::installPitchAnalysisCore();
    const auto pcm = fixtures::toPcm(tone.samples, 1);
    clipstretch::Params p;
    p.audio = pcm;
    p.channels = 1;
    p.sampleRate = 44100;
    p.sourceFrames = int(pcm->size());
    p.outputFrames = int(pcm->size());
    p.mode = clipstretch::PitchEdits;
    // Raises the stretch from 0.5 s to 1.5 s by 2 semitones; the fourth and fifth values, steady
    // and tune, stay at zero.
    p.edits = { { 0.5, 1.5, 2.0, 0.0, 0.0 } };
    const auto key = clipstretch::makeKey(p);
    ClipRenderService service(1);
    service.request(key, p, 1);
    // The render runs in the background, so its result may be read from the cache only after the
    // service is idle.
    ASSERT_TRUE(service.waitIdle(60000));
    const auto out = service.cached(key);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), pcm->size());
    // The untouched part ends near frame 20327: 0.47 s is 20727 frames, less 400 for safety.
    const std::size_t before = std::size_t((0.5 - 0.03) * 44100) - 400; // margin and fade
    // The tone sounds on to 1.7 s although the edit ends at 1.5 s, so the changed part is allowed
    // to reach the end of the tone. The untouched part starts again near frame 77222.
    const std::size_t after = std::size_t((1.7 + 0.03 + 0.012) * 44100) + 400; // the note's voiced tail
    for (std::size_t i = 0; i < before; ++i)
        ASSERT_EQ((*out)[i], (*pcm)[i]) << i;
    for (std::size_t i = after; i < pcm->size(); ++i)
        ASSERT_EQ((*out)[i], (*pcm)[i]) << i;

    std::vector<float> shifted(out->size());
    // Divides by the same 32767 that toPcm multiplies by, so the level is unchanged.
    for (std::size_t i = 0; i < out->size(); ++i)
        shifted[i] = (*out)[i] / 32767.0f;
    const QString outWav = fixtures::scratch("tone_shifted.wav");
    ASSERT_TRUE(fixtures::writeWav(outWav, shifted, 1, 44100));
    QByteArray text;
    ASSERT_TRUE(fixtures::run("aubiopitch", { "-i", outWav, "-p", "yin" }, &text));
    std::vector<double> inside;
    // Each usable line holds a time in seconds and a pitch in Hz; the empty piece after the last
    // newline has fewer than two parts and is skipped.
    for (const QByteArray& line : text.split('\n')) {
        const auto parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double t = parts[0].toDouble(), hz = parts[1].toDouble();
        // Stays 0.15 s away from both ends of the edit, and drops readings of 50 Hz or less, which
        // cannot belong to this tone.
        if (t > 0.65 && t < 1.35 && hz > 50)
            inside.push_back(hz);
    }
    ASSERT_GT(inside.size(), 20u);
    // The median is used because a few wrong octave readings would pull a mean away.
    std::nth_element(inside.begin(), inside.begin() + std::ptrdiff_t(inside.size() / 2), inside.end());
    const double cents = 1200.0 * std::log2(inside[inside.size() / 2] / 220.0);
    // 2 semitones are 200 cents, so the median should be near 246.9 Hz, give or take 10 cents.
    EXPECT_NEAR(cents, 200.0, 10.0);
}
