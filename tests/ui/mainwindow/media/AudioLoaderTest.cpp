/*
 * Checks the audio loader and its format readers against files made on the spot: encoded by
 * command-line tools from one sox source, written through libsndfile, or put together byte by
 * byte. The helpers place them in the test sandbox under fixed names, so a later step can reuse or
 * overwrite an earlier file. A load given an extra float vector puts the decoded samples there; a
 * load without it answers 16-bit samples together with a gain and a list of peaks. Cases whose
 * tool is not installed are skipped, not failed.
 */
#include "ui/shared/AudioFormats.h"
#include "ui/shared/AudioLoader.h"
#include "ui/shared/MediaDecode.h"

#include "support/TestSandbox.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace {

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

// findExecutable searches PATH and answers an empty string for an unknown tool, so absence can be
// told apart from a tool that runs and fails.
bool haveTool(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

bool run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    // All three must hold: ended within 120 s, did not crash, and returned exit code 0. A tool
    // that could not be started also gives false, because waitForFinished then has no process to
    // wait for.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. The QFile closes, and
// so flushes, when it goes out of scope, which is why the loader can open the path straight after
// the call.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Interleaved floats as ffmpeg decodes them at the file's own rate.
std::vector<float> ffmpegDecode(const QString& path, int channels)
{
    QProcess p;
    // Mapping 0:a:0 takes the first audio stream only. No -ar is passed, so no rate conversion
    // blurs the comparison, and f32le sends bare samples to stdout without a header.
    p.start("ffmpeg", { "-v", "error", "-i", path, "-map", "0:a:0", "-f", "f32le", "-ac", QString::number(channels),
                        "-" });
    p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput();
    // Four bytes make one float: a 1 s stereo file at 44100 Hz is 352800 bytes, so 88200 values.
    // If ffmpeg wrote nothing the vector is empty, which the caller must check before comparing.
    std::vector<float> v(std::size_t(out.size()) / 4);
    std::memcpy(v.data(), out.constData(), v.size() * 4);
    return v;
}

// A 1 s stereo 44.1 kHz sweep with sox (the reference every encoder starts from).
QString soxSource()
{
    // Made on first use and then kept, so later callers encode from the same bytes. The two sine
    // arguments go to one channel each: left sweeps from 200 to 2000 Hz, right stays at 300 Hz, so
    // swapped or mixed channels would show up in a sample comparison.
    const QString wav = sandboxPath("source.wav");
    if (!QFile::exists(wav))
        run("sox", { "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "200-2000", "sine",
                     "300", "gain", "-3" });
    return wav;
}

// A float WAV of the given interleaved values.
bool writeFloatWav(const QString& path, int rate, int channels, const std::vector<float>& values)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!sf)
        return false;
    // Turns off libsndfile's scaling of floats, so a value of 2.0 reaches the file as 2.0. The
    // headroom tests depend on levels above full scale surviving.
    sf_command(sf, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    const sf_count_t frames = sf_count_t(values.size()) / channels;
    // sf_writef_float counts frames, not values: 88200 stereo values must answer 44100. The result
    // is kept in a variable because sf_close, which completes the header, has to run before the
    // return.
    const bool ok = sf_writef_float(sf, values.data(), frames) == frames;
    sf_close(sf);
    return ok;
}

} // namespace

// The reference is ffmpeg's decode of the encoded file, not the sox source. What an encoder lost
// is therefore missing on both sides, and only differences between the decoders count.
TEST(AudioLoader, EveryFormatMatchesFfmpegsDecode)
{
    if (!haveTool("sox") || !haveTool("ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg missing";
    const QString src = soxSource();
    struct Case {
        const char* name;
        const char* tool;
        QStringList args; // %in and %out replaced
        bool lossy;
    };
    // flacinwav.wav holds FLAC data under a .wav name, and the two AIFF rows cover both byte
    // orders. The lossy flag selects between a sample-by-sample comparison and one of length and
    // level.
    const std::vector<Case> cases {
        { "plain.wav", "sox", { "%in", "%out" }, false },
        { "float.wav", "sox", { "%in", "-e", "floating-point", "-b", "32", "%out" }, false },
        { "flac.flac", "flac", { "-s", "-f", "-o", "%out", "%in" }, false },
        { "flacinwav.wav", "flac", { "-s", "-f", "-o", "%out", "%in" }, false },
        { "pack.wv", "wavpack", { "-q", "-y", "%in", "-o", "%out" }, false },
        { "big.aiff", "sox", { "%in", "%out" }, false },
        { "little.aifc", "ffmpeg", { "-v", "error", "-y", "-i", "%in", "-c:a", "pcm_s16le", "%out" }, false },
        { "vorbis.ogg", "oggenc", { "-Q", "-o", "%out", "%in" }, true },
        { "lame.mp3", "lame", { "--quiet", "-b", "192", "%in", "%out" }, true },
        { "aac.m4a", "ffmpeg", { "-v", "error", "-y", "-i", "%in", "-c:a", "aac", "-b:a", "192k", "%out" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up per row, so one missing encoder costs its own format and the remaining rows
        // still run.
        if (!haveTool(c.tool)) {
            std::cout << "skipping " << c.name << ": " << c.tool << " missing\n";
            continue;
        }
        const QString out = sandboxPath(c.name);
        // Copied first because replaceInStrings edits the list in place and the table is const.
        QStringList args = c.args;
        args.replaceInStrings("%in", src);
        args.replaceInStrings("%out", out);
        ASSERT_TRUE(run(c.tool, args));
        std::vector<float> raw;
        // With raw passed in, the decoded floats go there and f.samples has to stay empty, as
        // checked below.
        const AudioFile f = audio::loadFile(out, raw);
        ASSERT_TRUE(f.ok) << f.error.toStdString();
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_TRUE(f.samples.empty());
        const std::vector<float> ref = ffmpegDecode(out, 2);
        ASSERT_FALSE(ref.empty());
        if (!c.lossy) {
            // Must be an ASSERT: the loop indexes ref by raw's length and would read past its end
            // if the sizes differed.
            ASSERT_EQ(raw.size(), ref.size());
            double worst = 0;
            for (std::size_t i = 0; i < raw.size(); ++i)
                worst = std::max(worst, double(std::fabs(raw[i] - ref[i])));
            // One 16-bit step is 1/32768, about 3.05e-5, so even a single sample that is off by
            // one step fails this limit.
            EXPECT_LT(worst, 1e-6);
        } else {
            // Decoders may trim encoder delay differently: same length within 50 ms, same level.
            EXPECT_NEAR(double(raw.size()), double(ref.size()), 2 * 0.05 * 44100);
            // Root mean square over the values of both channels. The max with 1 keeps an empty
            // vector from dividing by zero, so it gives 0 and then fails against a reference with
            // sound in it.
            auto rms = [](const std::vector<float>& v) {
                double s = 0;
                for (float x : v)
                    s += double(x) * x;
                return std::sqrt(s / double(std::max<std::size_t>(1, v.size())));
            };
            EXPECT_NEAR(rms(raw), rms(ref), 0.02);
        }
        // raw counts values, so half of it is frames in stereo: 88200 / 2 / 44100 = 1.0 s. The
        // length must follow from the samples actually decoded, also where a lossy decoder kept
        // some padding.
        EXPECT_NEAR(f.durationSeconds, double(raw.size() / 2) / 44100.0, 1e-9);
    }
}

TEST(AudioLoader, FailuresGiveOneTextAndTheDefaults)
{
    // missing.wav is not written here, since its absence is the case. song.oga starts with the
    // genuine Ogg mark and is still refused, so the extension decides before the content does.
    writeBytes(sandboxPath("clip.xyz"), "x");
    writeBytes(sandboxPath("noext"), "x");
    writeBytes(sandboxPath("song.oga"), "OggS");
    writeBytes(sandboxPath("junk.wav"), QByteArray(64, 'j'));
    writeBytes(sandboxPath("junk.mp3"), QByteArray());
    writeBytes(sandboxPath("junk.flac"), "fLaC");
    writeBytes(sandboxPath("junk.ogg"), QByteArray(30, 'q'));
    writeBytes(sandboxPath("junk.wv"), "wvpk");
    writeBytes(sandboxPath("short.aiff"), "FORM\0\0\0\4AIF");
    // The unsupported extension appears in capitals in the text. Damaged files of five formats
    // share one general message, while AIFF reports its own reason.
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        { "missing.wav", "file not found" },
        { "clip.xyz", "XYZ files are not supported" },
        { "song.oga", "OGA files are not supported" },
        { "noext", "file has no extension" },
        { "junk.wav", "file could not be decoded (corrupt or unsupported encoding)" },
        { "junk.mp3", "file could not be decoded (corrupt or unsupported encoding)" },
        { "junk.flac", "file could not be decoded (corrupt or unsupported encoding)" },
        { "junk.ogg", "file could not be decoded (corrupt or unsupported encoding)" },
        { "junk.wv", "file could not be decoded (corrupt or unsupported encoding)" },
        { "short.aiff", "file is too small to be AIFF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFile f = audio::loadFile(sandboxPath(c.name));
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.error.toStdString(), c.error);
        EXPECT_EQ(f.path, sandboxPath(c.name));
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.sampleRate, 44100);
        // A failed load still carries its path and a full set of values: stereo, 44100 Hz and 30
        // s, with no samples. Code that reads these fields without looking at ok depends on them
        // staying as they are.
        EXPECT_DOUBLE_EQ(f.durationSeconds, 30.0);
        EXPECT_TRUE(f.samples.empty());
    }
}

TEST(AudioLoader, HeadroomGainAndRateConversion)
{
    // Float WAVs peaking at 2.0: a square wave of 100 Hz.
    const struct {
        // Both files last 1 s and peak at 2.0. At 44100 Hz the gain is that peak; at 48000 Hz it
        // is 2.0 * 1.125 = 2.25, the extra factor that HeadroomGainTable also checks, and the
        // 48000 frames come out as 44100.
        int rate;
        float gain;
        std::size_t frames;
        std::size_t buckets;
    } cases[] = {
        { 44100, 2.0f, 44100, 120 },
        { 48000, 2.25f, 44100, 120 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const QString path = sandboxPath(QStringLiteral("loud%1.wav").arg(c.rate));
        std::vector<float> square(std::size_t(c.rate) * 2);
        // i / 2 turns a value index into a frame index, so both channels hold the same wave. At
        // 44100 Hz a period is 441 frames: 0 to 219 are +2.0 and 220 to 440 are -2.0.
        for (std::size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 2) % std::size_t(c.rate / 100) < std::size_t(c.rate / 200) ? 2.0f : -2.0f;
        ASSERT_TRUE(writeFloatWav(path, c.rate, 2, square));
        const AudioFile f = audio::loadFile(path);
        ASSERT_TRUE(f.ok) << f.error.toStdString();
        EXPECT_NEAR(f.gain, c.gain, 1e-3);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_EQ(f.samples.size() / 2, c.frames);
        EXPECT_NEAR(f.durationSeconds, 1.0, 1e-9);
        // peaks is a pointer, so the test has to stop here if it is null, before the next line
        // follows it.
        ASSERT_TRUE(f.peaks);
        EXPECT_EQ(f.peaks->size(), c.buckets);
        // Value 10 belongs to frame 5, inside the first positive half-wave, so about 32767 is
        // stored and 32767 / 32767 * 2 gives 2.0. The 48 kHz file is left out because its samples
        // pass through rate conversion.
        if (c.rate == 44100) // stored at half level, restored by the gain
            EXPECT_NEAR(std::abs(f.samples[10]) / 32767.0 * f.gain, 2.0, 1e-3);
    }
    // A quiet file keeps gain 1 at any rate; a one-frame 22050 Hz file takes the linear path.
    const QString quiet = sandboxPath("quiet48.wav");
    // 24000 mono frames at 48 kHz are half a second, which is why 60 peaks are expected where a
    // full second has 120.
    std::vector<float> sine(24000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * float(std::sin(double(i) * 2 * M_PI * 440 / 48000));
    ASSERT_TRUE(writeFloatWav(quiet, 48000, 1, sine));
    const AudioFile q = audio::loadFile(quiet);
    ASSERT_TRUE(q.ok);
    EXPECT_FLOAT_EQ(q.gain, 1.0f);
    EXPECT_EQ(q.channels, 1);
    EXPECT_EQ(q.peaks->size(), 60u);
    // With gain 1 the peaks show the level directly; the tolerance leaves room for small changes
    // from rate conversion.
    EXPECT_NEAR(*std::max_element(q.peaks->begin(), q.peaks->end()), 0.5, 0.02);
    const QString one = sandboxPath("one.wav");
    ASSERT_TRUE(writeFloatWav(one, 22050, 1, { 0.25f }));
    const AudioFile o = audio::loadFile(one);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    // Going from 22050 to 44100 Hz doubles the single frame to two. At 120 peaks per second so
    // short a file would have none, yet the list holds 16, its lower bound here.
    EXPECT_EQ(o.samples.size(), 2u);
    EXPECT_EQ(o.peaks->size(), 16u);
}

TEST(AudioLoader, AlsaFrontCentreAndLongFiles)
{
    const QString alsa = QStringLiteral("/usr/share/sounds/alsa/Front_Center.wav");
    // Only checked where the ALSA sounds are installed; the long-file part below runs either way.
    if (QFile::exists(alsa)) {
        const AudioFile f = audio::loadFile(alsa);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.samples.size() / std::size_t(f.channels), 62976u);
        // 62976 frames at 44100 Hz are about 1.428 s, and 1.428 * 120 = 171.4, so 171 whole peaks.
        EXPECT_EQ(f.peaks->size(), 171u);
    }
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox missing";
    // Past an hour the length stays frames / rate and the peaks stop at 12000.
    const QString longFile = sandboxPath("long.wav");
    ASSERT_TRUE(run("sox", { "-n", "-r", "8000", "-c", "1", "-b", "8", longFile, "synth", "3700", "sine", "50" }));
    std::vector<float> raw;
    const AudioFile r = audio::loadFile(longFile, raw);
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.durationSeconds, 3700.0);
    // The raw path keeps the file's own rate: 3700 s * 8000 Hz = 29,600,000 values, not the larger
    // number that 44100 Hz would give.
    EXPECT_EQ(raw.size(), 3700u * 8000u);
}

TEST(AudioFormats, AiffReader)
{
    // Encodes a rate as the 80-bit extended float AIFF uses: sign and 15-bit exponent in two
    // bytes, then a 64-bit mantissa whose leading one is stored.
    auto ext80 = [](double rate) {
        QByteArray b(10, '\0');
        int e;
        const double m = std::frexp(rate, &e); // rate = m * 2^e, 0.5 <= m < 1
        const std::uint64_t mant = std::uint64_t(std::ldexp(m, 64));
        // frexp's mantissa lies below 1 but the format wants it from 1 up, hence e - 1, plus the
        // bias 16383. For 44100, e is 16, so the exponent is 16398 (0x400E) and the mantissa
        // starts with 0xAC44. For rate 0 the mantissa is 0, which makes the value 0 whatever the
        // exponent says.
        const int exp = e - 1 + 16383;
        b[0] = char(exp >> 8);
        b[1] = char(exp & 0xFF);
        for (int i = 0; i < 8; ++i)
            b[2 + i] = char((mant >> (56 - 8 * i)) & 0xFF);
        return b;
    };
    // The n lowest bytes of v, highest first: be(0xC000, 2) gives C0 00.
    auto be = [](std::uint32_t v, int n) {
        QByteArray b;
        for (int i = n - 1; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    auto aiff = [&](const char* form, int ch, std::uint32_t frames, int bits, double rate, const char* type,
                    const QByteArray& data, std::uint32_t ssndSize) {
        // Channels, frame count, bits and rate take 2 + 4 + 2 + 10 = 18 bytes. A compression type
        // adds 4, and without it an AIFC file has the short COMM that one row tests.
        QByteArray comm = be(ch, 2) + be(frames, 4) + be(bits, 2) + ext80(rate);
        if (type)
            comm += QByteArray(type, 4);
        QByteArray body = QByteArray(form, 4) + "COMM" + be(comm.size(), 4) + comm;
        if (comm.size() & 1)
            body += '\0';
        // The two zero words are SSND's offset and block size, and they count towards its size: 8
        // + 4 bytes of samples gives the 12 seen in the table. ssndSize is passed in rather than
        // computed, so a case can claim more than is there.
        body += QByteArray("SSND") + be(ssndSize, 4) + be(0, 4) + be(0, 4) + data;
        // The FORM size covers the form type and the chunks, but not the 8 bytes of its own
        // header.
        return QByteArray("FORM") + be(body.size(), 4) + body;
    };
    const QByteArray pcm16 = be(0x4000, 2) + be(0xC000, 2);       // 0.5, -0.5
    // The length is given explicitly because a literal alone would end at its first zero byte.
    const QByteArray sowt16 = QByteArray("\x00\x40\x00\xC0", 4);  // the same, little-endian
    // AIFF's 8-bit samples are signed: 0x80 is -128 / 128 and 0x7F is 127 / 128.
    const QByteArray pcm8 = QByteArray("\x80\x7F", 2);            // -1.0, 0.9921875
    const QByteArray pcm24 = QByteArray("\x80\x00\x00", 3);       // -1.0
    // A COMM count of 0 lets the data decide, and SSND's 4000 claimed bytes shrink to the 4
    // present, so two samples come out. A count of 1 cuts the same data to one sample. In "no
    // frames", a stereo 16-bit frame needs 4 bytes and only 2 exist.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
        std::vector<float> samples;
        int rate;
    } cases[] = {
        { "be16", aiff("AIFF", 1, 2, 16, 44100, nullptr, pcm16, 12), "", { 0.5f, -0.5f }, 44100 },
        { "sowt16", aiff("AIFC", 1, 2, 16, 48000, "sowt", sowt16, 12), "", { 0.5f, -0.5f }, 48000 },
        { "comm18 in AIFC is NONE", aiff("AIFC", 1, 2, 16, 44100, nullptr, pcm16, 12), "", { 0.5f, -0.5f }, 44100 },
        { "8 bit", aiff("AIFF", 1, 2, 8, 8000, nullptr, pcm8, 10), "", { -1.0f, 0.9921875f }, 8000 },
        { "24 bit", aiff("AIFF", 1, 1, 24, 8000, nullptr, pcm24, 11), "", { -1.0f }, 8000 },
        { "ssnd claims more", aiff("AIFF", 1, 0, 16, 44100, nullptr, pcm16, 4000), "", { 0.5f, -0.5f }, 44100 },
        { "comm count limits", aiff("AIFF", 1, 1, 16, 44100, nullptr, pcm16, 12), "", { 0.5f }, 44100 },
        { "rate 0", aiff("AIFF", 1, 2, 16, 0, nullptr, pcm16, 12), "AIFF sample rate is out of range", {}, 0 },
        { "rate 768001", aiff("AIFF", 1, 2, 16, 768001, nullptr, pcm16, 12), "AIFF sample rate is out of range", {},
          0 },
        { "channels 0", aiff("AIFF", 0, 2, 16, 44100, nullptr, pcm16, 12), "AIFF channel count is out of range", {},
          0 },
        { "bits 12", aiff("AIFF", 1, 2, 12, 44100, nullptr, pcm16, 12), "AIFF bit depth is not 8/16/24/32", {}, 0 },
        { "ulaw", aiff("AIFC", 1, 2, 16, 44100, "ulaw", pcm16, 12), "AIFC compression 'ulaw' is not supported", {},
          0 },
        { "no ssnd", aiff("AIFF", 1, 2, 16, 44100, nullptr, QByteArray(), 8), "AIFF is missing its SSND audio data",
          {}, 0 },
        { "no frames", aiff("AIFF", 2, 0, 16, 44100, nullptr, QByteArray(2, '\0'), 10),
          "AIFF contains no audio frames", {}, 0 },
        { "header only", QByteArray("FORM\0\0\0\4AIFF", 12), "AIFF is missing its COMM chunk", {}, 0 },
        { "eleven bytes", QByteArray("FORM\0\0\0\4AIF", 11), "file is too small to be AIFF", {}, 0 },
        { "not aiff", QByteArray("RIFF\0\0\0\4WAVEfmt ", 16), "not an AIFF file (missing FORM/AIFF header)", {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = sandboxPath("t.aiff");
        writeBytes(path, c.bytes);
        const AiffResult r = readAiffFile(path);
        EXPECT_EQ(r.error.toStdString(), c.error);
        EXPECT_EQ(r.ok, c.error[0] == '\0');
        // Exact equality works because these samples are divided by powers of two, which floats
        // hold without rounding. Failed rows have an empty list, so an error must leave no samples
        // behind.
        EXPECT_EQ(r.samples, c.samples);
        if (r.ok)
            EXPECT_EQ(r.sampleRate, c.rate);
    }
    EXPECT_EQ(readAiffFile(sandboxPath("absent.aiff")).error.toStdString(), "could not open file");
}

TEST(AudioFormats, HeadroomGainTable)
{
    // The peak is taken without its sign, so -2.0 counts as 2.0. A peak of exactly 1.0 keeps gain
    // 1 even with factor 1.125; above that the gain is peak * factor, 2.0 * 1.125 = 2.25, and it
    // stops at 64 for a peak of 100. No values at all give 1.
    const struct {
        std::vector<float> values;
        float factor;
        float gain;
    } cases[] = {
        { { 0.5f, -1.0f }, 1.125f, 1.0f },
        { { 0.5f, -2.0f }, 1.0f, 2.0f },
        { { 2.0f }, 1.125f, 2.25f },
        { { 100.0f }, 1.0f, 64.0f },
        { {}, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(audio::headroomGain(c.values.data(), c.values.size(), c.factor), c.gain);
}

TEST(AudioFormats, OggStreamsInWavAndInterleaved)
{
    if (!haveTool("oggenc") || !haveTool("sox"))
        GTEST_SKIP() << "oggenc or sox missing";
    const QString src = soxSource();
    const QString ogg = sandboxPath("a.ogg");
    ASSERT_TRUE(run("oggenc", { "-Q", "-o", ogg, src }));
    QFile f(ogg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray oggBytes = f.readAll();

    // A WAV carrying the Ogg stream: tag 0x6771 decodes it, tag 1 does not.
    auto le = [](std::uint32_t v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    auto wrap = [&](std::uint16_t tag) {
        // Apart from the tag, the two files are identical: stereo, 44100 Hz, 4 bytes per frame and
        // so 176400 bytes per second, 16 bits.
        const QByteArray fmt = le(tag, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
        QByteArray body = QByteArray("WAVE") + "fmt " + le(fmt.size(), 4) + fmt + "data" + le(oggBytes.size(), 4)
                          + oggBytes;
        return QByteArray("RIFF") + le(body.size(), 4) + body;
    };
    const QString vorbisWav = sandboxPath("vorbis6771.wav");
    const QString pcmWav = sandboxPath("vorbis0001.wav");
    writeBytes(vorbisWav, wrap(0x6771));
    writeBytes(pcmWav, wrap(1));
    EXPECT_EQ(audio::extractOggStream(vorbisWav), oggBytes);
    // This file carries the same Ogg bytes, so the format tag decides and not the presence of an
    // OggS mark.
    EXPECT_TRUE(audio::extractOggStream(pcmWav).isEmpty());
    std::vector<float> v;
    int ch = 0, rate = 0;
    ASSERT_TRUE(audio::decodeVorbisInWav(vorbisWav, v, ch, rate, audio::kSampleCap));
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(rate, 44100);
    const AudioFile loaded = audio::loadFile(vorbisWav);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // The loader must reach the same decode as the direct call; at 44100 Hz no rate conversion
    // changes the count.
    EXPECT_EQ(loaded.samples.size(), v.size());

    // Two interleaved streams (the second's serial rewritten, checksums aside): the first serial is kept.
    QByteArray two = oggBytes;
    QByteArray other = oggBytes;
    std::vector<qsizetype> starts;
    // Collects where each page starts. Stepping 4 bytes past a hit is needed, or indexOf would
    // find the same mark again without end.
    for (qsizetype at = 0; (at = other.indexOf("OggS", at)) >= 0; at += 4)
        starts.push_back(at);
    // An Ogg page header has its stream serial number at byte 14. XOR with a non-zero value is
    // sure to change it, so these pages belong to a different stream.
    for (qsizetype at : starts)
        other[at + 14] = char(other[at + 14] ^ 0x5A);
    // First page of the original, then the whole second stream, then the rest of the original. The
    // reader has to step over foreign pages and still join both parts into the exact original
    // bytes.
    QByteArray mixed = two.left(starts.size() > 1 ? starts[1] : two.size()) + other + two.mid(starts.size() > 1 ? starts[1] : two.size());
    EXPECT_EQ(audio::firstOggStream(mixed, 0, mixed.size()), oggBytes);
    EXPECT_EQ(audio::firstOggStream(oggBytes, 0, oggBytes.size()), oggBytes);
    // Input without any page comes back unchanged instead of empty; 39 is the length of this text.
    EXPECT_EQ(audio::firstOggStream("not ogg at all, but long enough to walk", 0, 39),
              QByteArray("not ogg at all, but long enough to walk"));
}

TEST(AudioFormats, FlacUnderWavNameAndMediaDecoderTexts)
{
    writeBytes(sandboxPath("f.wav"), "fLaC....");
    writeBytes(sandboxPath("f.flac"), "fLaC....");
    // Both files begin with the FLAC mark, so the .wav name makes the difference. The second
    // argument is the path in lower case, and a file that does not exist counts as no.
    EXPECT_TRUE(audio::isFlacInWav(sandboxPath("f.wav"), sandboxPath("f.wav").toLower()));
    EXPECT_FALSE(audio::isFlacInWav(sandboxPath("f.flac"), sandboxPath("f.flac").toLower()));
    EXPECT_FALSE(audio::isFlacInWav(sandboxPath("none.wav"), sandboxPath("none.wav")));

    writeBytes(sandboxPath("bad.m4a"), QByteArray(100, 'z'));
    EXPECT_EQ(mf::decodeAudioFile(sandboxPath("bad.m4a")).error.toStdString(), "no system codec could open this file");
    // For .m4a the decoder's own text passes through the loader unchanged, unlike the general text
    // for damaged WAV or MP3 files.
    EXPECT_EQ(audio::loadFile(sandboxPath("bad.m4a")).error.toStdString(), "no system codec could open this file");
    if (haveTool("ffmpeg")) {
        // A valid MP4 with a picture track only: it opens, so the error must speak of the missing
        // audio stream and not of a missing codec.
        const QString silent = sandboxPath("silent.mp4");
        ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=32x32:d=0.2", "-c:v",
                                    "mpeg4", silent }));
        EXPECT_EQ(audio::loadFile(silent).error.toStdString(), "file has no decodable audio stream");
    }
}
