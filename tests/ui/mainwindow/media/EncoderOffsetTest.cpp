/*
 * Checks the measured time shift between a source sound and an encoded copy of it, using sox to
 * make copies with a known shift. One noise file in the sandbox feeds them all, and libsndfile
 * reads each copy back as 16-bit samples. Short, silent or unrelated sounds must measure as no
 * shift.
 */
#include "ui/mainwindow/media/EncoderOffset.h"

#include "support/TestSandbox.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace {

// Runs sox on the sandbox's mono noise source (made once) with the given effect and reads the result as 16-bit PCM.
std::vector<std::int16_t> soxPcm(const QString& name, const QStringList& effect, int channels, int& gotChannels)
{
    const QString dir = QString::fromStdString(testsupport::sandboxDir());
    const QString src = dir + "/offset-source.wav";
    const QString out = dir + "/" + name;
    if ((!QFile::exists(src)
         && QProcess::execute("sox", { "-n", "-r", "44100", "-c", "1", "-b", "16", src, "synth", "3", "pinknoise",
                                       "vol", "0.5" })
                != 0)
        || QProcess::execute("sox", QStringList { src, "-c", QString::number(channels), out } + effect) != 0)
        return {};
    SF_INFO info {};
    SNDFILE* sf = sf_open(out.toUtf8().constData(), SFM_READ, &info);
    if (!sf)
        return {};
    // Room for frames times channels, since the samples are interleaved; sf_readf_short counts
    // frames.
    std::vector<std::int16_t> pcm(std::size_t(info.frames * info.channels));
    sf_readf_short(sf, pcm.data(), info.frames);
    sf_close(sf);
    gotChannels = info.channels;
    return pcm;
}

} // namespace

TEST(EncoderOffset, ShiftsOfSoxCopies)
{
    if (QStandardPaths::findExecutable("sox").isEmpty())
        GTEST_SKIP() << "sox missing";
    int sourceChannels = 0;
    const std::vector<std::int16_t> source = soxPcm("same.wav", {}, 2, sourceChannels);
    ASSERT_FALSE(source.empty());
    // A copy that starts later measures positive: 2000 samples of padding are 2000 / 44100, about
    // 0.045 s, and trimming as many gives the negative. Mono copies are compared with the stereo
    // source.
    const struct {
        const char* name;
        QStringList effect;
        int channels;
        double seconds;
    } cases[] = {
        { "padded.wav", { "pad", "2000s" }, 2, 2000.0 / 44100 },
        { "trimmed.wav", { "trim", "2000s" }, 1, -2000.0 / 44100 },
        { "same-mono.wav", {}, 1, 0.0 },
        { "unrelated.wav", { "synth", "pinknoise" }, 2, 0.0 }, // fresh noise replaces the sound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int channels = 0;
        const std::vector<std::int16_t> encoded = soxPcm(c.name, c.effect, c.channels, channels);
        ASSERT_FALSE(encoded.empty());
        EXPECT_DOUBLE_EQ(audio::measureEncoderOffset(source, sourceChannels, encoded, channels, 44100), c.seconds);
    }
    // Too short, and silent.
    const std::vector<std::int16_t> shortPcm(2 * 30000, 1000);
    EXPECT_EQ(audio::measureEncoderOffset(shortPcm, 2, shortPcm, 2, 44100), 0.0);
    const std::vector<std::int16_t> silent(2 * 44100 * 2, 0);
    EXPECT_EQ(audio::measureEncoderOffset(silent, 2, source, sourceChannels, 44100), 0.0);
}
