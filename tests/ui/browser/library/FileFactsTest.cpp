// Audio files made by sox, flac, wavpack and ffmpeg: their facts and row
// texts, library copies, peaks of each decoder and square cover thumbnails.
#include "LibraryFixtures.h"

#include "ui/browser/library/Covers.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/FilePeaks.h"

#include <QImage>
#include <QWidget>

using namespace libtest;

namespace {

/** A 16-bit PCM WAV written by Python: `frames` frames of `value` on every
    channel, with one sample of `click` at frame `at` (when at >= 0). */
bool makeWav(const QString& path, int rate, int channels, int frames, int value, int at = -1, int click = 0)
{
    // With -c, Python puts the first extra argument in argv[1], so the order here must match the
    // list passed below. A frame takes 2 * ch bytes, so the click starts at byte at * 2 * ch and
    // changes the first channel only: frame 300000 in mono is byte 600000.
    const QString script = QStringLiteral(
        "import sys, wave, struct\n"
        "path, rate, ch, n, v, at, click = sys.argv[1], *map(int, sys.argv[2:])\n"
        "w = wave.open(path, 'wb'); w.setnchannels(ch); w.setsampwidth(2); w.setframerate(rate)\n"
        "frame = struct.pack('<h', v) * ch\n"
        "data = bytearray(frame * n)\n"
        "if at >= 0: data[at * 2 * ch: at * 2 * ch + 2] = struct.pack('<h', click)\n"
        "w.writeframes(bytes(data)); w.close()\n");
    return run("python3", { "-c", script, path, QString::number(rate), QString::number(channels), QString::number(frames),
                            QString::number(value), QString::number(at), QString::number(click) });
}

TEST(FileFacts, FactsAndTextsOfMadeFiles)
{
    const QString dir = freshFolder("facts");
    // 90 seconds take the duration past a minute, giving 1:30.000, and the upper-case suffix must
    // still be recognised as WAV.
    ASSERT_TRUE(run("sox", { "-n", "-r", "22050", "-c", "1", "-b", "16", dir + "/tone.WAV", "synth", "90", "sine", "440" }));
    ASSERT_TRUE(run("sox", { "-n", "-r", "48000", "-c", "6", "-b", "24", dir + "/six.wav", "synth", "0.5", "sine", "440" }));
    ASSERT_TRUE(run("sox", { "-n", "-r", "44100", "-c", "2", "-b", "16", dir + "/st.flac", "synth", "2", "sine", "440" }));
    ASSERT_TRUE(run("ffmpeg", { "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y",
                                dir + "/x.mp3" }));
    ASSERT_TRUE(run("sox", { "-n", "-r", "44100", "-c", "1", dir + "/x.aiff", "synth", "1", "sine", "440" }));
    // FLAC data under a WAV name: the facts must come out as not valid, so a known suffix alone is
    // not enough.
    QFile::copy(dir + "/st.flac", dir + "/flac-inside.wav");

    // Rates are shown in kHz with at most one decimal, so 22050 Hz reads 22.1 and 48000 Hz just
    // 48. One and two channels have names, six are counted. Files that are not valid give an empty
    // text, MP3 and AIFF among them.
    const struct { const char* file; bool valid; const char* text; } cases[] = {
        { "tone.WAV", true, "WAV  |  22.1 kHz  |  16-bit  |  Mono  |  1:30.000" },
        { "six.wav", true, "WAV  |  48 kHz  |  24-bit  |  6 ch  |  0:00.500" },
        { "st.flac", true, "FLAC  |  44.1 kHz  |  16-bit  |  Stereo  |  0:02.000" },
        { "x.mp3", false, "" },
        { "x.aiff", false, "" },
        { "flac-inside.wav", false, "" },
        { "missing.wav", false, "" },
    };
    QWidget requester;
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.file;
        const audiofileinfo::Info read = audiofileinfo::readFacts(path);
        EXPECT_EQ(read.valid, c.valid) << c.file;
        EXPECT_EQ(audioFactsText(read, true), c.text) << c.file;

        // Through the cache: not there at first, then the same record (also when not valid).
        audiofileinfo::Info peeked;
        // No file has -5 channels, so the value shows whether peek wrote to the record before it
        // had an answer.
        peeked.channels = -5;
        const bool atOnce = audiofileinfo::peek(path, peeked, &requester);
        EXPECT_FALSE(atOnce) << c.file;
        EXPECT_EQ(peeked.channels, -5) << "left alone while it is read";
        // The return value of peek says that the reading is done, not that the file is good:
        // missing.wav gets here too, with valid still false.
        ASSERT_TRUE(waitFor([&] { return audiofileinfo::peek(path, peeked, &requester); })) << c.file;
        EXPECT_EQ(peeked.valid, c.valid);
        // Cuts the duration off the expected text, since false asks for the facts without it.
        // section() returns the whole text when the separator is absent, so only one of the two
        // cuts takes effect. The colon keeps "  |  16-bit" from matching "  |  1:".
        EXPECT_EQ(audioFactsText(peeked, false), QString(c.text).section("  |  1:", 0, 0).section("  |  0:", 0, 0));
    }
}

TEST(FileFacts, DurationAndPatternTexts)
{
    // The format is chosen before rounding, so 9.999 keeps two decimals and reads 10.00 s, while
    // 10 has one. From a minute on, seconds are cut and not rounded: 125.7 is 2:05. Hours are not
    // split off, so 3600 is 60:00.
    const QList<QPair<double, QString>> durations { { -1, "" },         { 0, "0.00 s" },  { 3.25, "3.25 s" },
                                                    { 9.999, "10.00 s" }, { 10, "10.0 s" }, { 12.5, "12.5 s" },
                                                    { 60, "1:00" },      { 125.7, "2:05" }, { 3600, "60:00" } };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(durationText(seconds), text) << seconds;
    // Sixteen steps make a bar, and only whole bars are named as such: 48 / 16 is 3 bars, but 20
    // stays in steps. Zero and negative lengths give no text.
    const QList<QPair<int, QString>> lengths { { 0, "" },          { -16, "" },       { 8, "8 steps" },
                                               { 16, "1 bar" },    { 20, "20 steps" }, { 48, "3 bars" } };
    for (const auto& [steps, text] : lengths)
        EXPECT_EQ(patternLengthText(steps), text) << steps;
}

TEST(FileFacts, LibraryCopiesHaveTheNameAndTheSize)
{
    const QString audio = userLibraryFolder() + "/Audio";
    const QString source = freshFolder("source") + "/Kick.wav";
    // The content is no sound at all, so the match cannot depend on reading the audio, only on the
    // name and the 1000 bytes.
    writeFile(source, QByteArray(1000, 'k'));
    // A copy has the source's name, or that name with a number in brackets before the suffix, and
    // the same size. Each row marked false breaks one part of this: a further suffix, a number
    // without brackets, or one byte too few.
    const struct { const char* name; int size; bool copy; } files[] = {
        { "Kick.wav", 1000, true },      { "Kick (2).wav", 1000, true }, { "Kick (2).wav.bak", 1000, false },
        { "Kick 2.wav", 1000, false },   { "Kick (3).wav", 999, false }, { "kick.wav.wav", 1000, false },
    };
    QStringList expected;
    for (const auto& f : files) {
        writeFile(audio + "/" + f.name, QByteArray(f.size, 'k'));
        if (f.copy)
            expected << audio + "/" + f.name;
    }
    QStringList copies = libraryCopiesOf(source);
    // Both lists are sorted, so the order in which the folder is read does not matter.
    copies.sort();
    expected.sort();
    EXPECT_EQ(copies, expected);
    // A file that already lies in the library is its own single result. It has to exist, though,
    // as the next check shows with Gone.wav.
    EXPECT_EQ(libraryCopiesOf(audio + "/Kick (3).wav"), QStringList { audio + "/Kick (3).wav" }) << "in the library";
    EXPECT_TRUE(libraryCopiesOf(audio + "/Gone.wav").isEmpty());
    // The library folder is not a fresh one like the source folder, so files left here could turn
    // up in other tests.
    for (const auto& f : files)
        QFile::remove(audio + "/" + f.name);
}

TEST(FilePeaks, EachDecoderAndItsSlices)
{
    const QString dir = freshFolder("peaks");
    // 10 s at 44100 Hz, silent but for one click at frame 300000 (slice 149 of 220).
    ASSERT_TRUE(makeWav(dir + "/click.wav", 44100, 1, 441000, 0, 300000, 29491));
    ASSERT_TRUE(run("flac", { "-s", "-f", dir + "/click.wav", "-o", dir + "/click.flac" }));
    ASSERT_TRUE(makeWav(dir + "/half.wav", 44100, 2, 44100, 16384));
    ASSERT_TRUE(run("wavpack", { "-q", "-y", dir + "/half.wav", "-o", dir + "/half.wv" }));
    // The same data under an upper-case suffix, to show that the WavPack decoder is found whatever
    // the case.
    QFile::copy(dir + "/half.wv", dir + "/song.WV");
    ASSERT_TRUE(run("ffmpeg", { "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y",
                                dir + "/song.mp3" }));

    const QList<float> flac = peaksForFile(dir + "/click.flac", 220);
    ASSERT_EQ(flac.size(), 220);
    // 441000 frames over 220 slices are about 2004.5 each, so frame 300000 falls in slice 149. The
    // peak is 29491 / 32768, about 0.9.
    EXPECT_NEAR(flac[149], 0.9f, 0.001f) << "decoded whole: the click is in its slice";
    EXPECT_FLOAT_EQ(flac[148] + flac[150], 0.0f);
    const QList<float> wav = peaksForFile(dir + "/click.wav", 220);
    ASSERT_EQ(wav.size(), 220);
    // Slice 149 starts near frame 298677 and the click lies about 1323 frames further on, past the
    // part of a WAV slice that is read. The same sound therefore shows a peak as FLAC and none as
    // WAV.
    EXPECT_FLOAT_EQ(wav[149], 0.0f) << "sampled: the click lies past the slice's first 256 frames";

    for (const char* name : { "half.wv", "song.WV" }) {
        const QList<float> wv = peaksForFile(dir + "/" + name, 64);
        ASSERT_EQ(wv.size(), 64) << name;
        // Both channels hold 16384 throughout, and 16384 / 32768 is 0.5, so every slice must have
        // the same peak.
        for (float v : wv)
            EXPECT_FLOAT_EQ(v, 0.5f) << name;
    }
    EXPECT_EQ(wavPackPeaks(dir + "/half.wv", 10, 256).size(), 10);
    EXPECT_TRUE(wavPackPeaks(dir + "/click.flac", 10, 256).isEmpty());
    // No peaks is an empty list, not a list of zeros. It stands for a format without a decoder
    // here, a slice count of 0, an empty path and a missing file.
    EXPECT_TRUE(peaksForFile(dir + "/song.mp3", 220).isEmpty());
    EXPECT_TRUE(peaksForFile(dir + "/click.wav", 0).isEmpty());
    EXPECT_TRUE(peaksForFile(QString(), 220).isEmpty());
    EXPECT_TRUE(peaksForFile(dir + "/none.wav", 220).isEmpty());
}

TEST(CoverThumbs, EmbeddedCoversAreCutSquare)
{
    const QString dir = freshFolder("covers");
    QImage cover(200, 100, QImage::Format_RGB32);
    cover.fill(Qt::red);
    // Paints the right half blue. The centre square of 200 x 100 spans x 50 to 149, so the colour
    // border at 100 falls in its middle; a square cut from either end would be one colour.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            cover.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(cover.save(dir + "/cover.png"));
    // Maps the tone and the picture as separate streams and copies the PNG unchanged; attached_pic
    // marks it as the cover and not as a video track.
    ASSERT_TRUE(run("ffmpeg", { "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i",
                                dir + "/cover.png", "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                "-id3v2_version", "3", "-disposition:v", "attached_pic", "-y", dir + "/song.mp3" }));
    ASSERT_TRUE(run("sox", { "-n", "-r", "44100", "-c", "1", "-b", "16", dir + "/plain.wav", "synth", "1", "sine", "440" }));
    ASSERT_TRUE(run("flac", { "-s", "-f", "--picture=" + dir + "/cover.png", dir + "/plain.wav", "-o", dir + "/song.flac" }));

    QWidget requester;
    for (const char* name : { "song.mp3", "song.flac" }) {
        const QString path = dir + "/" + name;
        EXPECT_TRUE(audiocoverart::thumbAsync(path, 30, 1.5, &requester).isNull()) << "read in the background";
        QPixmap thumb;
        // The predicate stores each answer in thumb, so the pixmap that ends the wait is the one
        // checked below.
        ASSERT_TRUE(waitFor([&] { return !(thumb = audiocoverart::thumbAsync(path, 30, 1.5, &requester)).isNull(); }))
            << name;
        // 30 logical pixels at a ratio of 1.5 are 45 device pixels. The pixmap carries the ratio,
        // so it is still drawn 30 wide.
        EXPECT_EQ(thumb.size(), QSize(45, 45));
        EXPECT_DOUBLE_EQ(thumb.devicePixelRatio(), 1.5);
        const QImage image = thumb.toImage();
        // The sample points lie close to the left and right edges, away from the border near x 22,
        // where scaling may mix the colours.
        EXPECT_GT(qRed(image.pixel(2, 22)), 200) << "the centre cut: red on the left";
        EXPECT_GT(qBlue(image.pixel(42, 22)), 200) << "blue on the right";
    }
    EXPECT_TRUE(audiocoverart::thumbAsync(dir + "/plain.wav", 30, 1.0, &requester).isNull());
    EXPECT_FALSE(audiocoverart::canHaveCoverArt(dir + "/plain.wav"));
    // x.M4A does not exist, so the answer comes from the suffix alone, in any case.
    EXPECT_TRUE(audiocoverart::canHaveCoverArt("x.M4A"));
    EXPECT_TRUE(audiocoverart::squareCover(QImage(), 10).isNull());
}

} // namespace
