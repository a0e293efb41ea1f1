/*
 * Converts the sound of a source file into one of five audio formats and puts the result in place
 * of the output file. run wraps convert, which decodes the source into floats, encodes them in
 * blocks to a temporary file, renames that file to the output and loads it again. For the lossy
 * formats it then measures how far the encoder shifted the sound. A failing step leaves its text
 * in the job's error and ends the conversion, and run decides from that text whether the temporary
 * file is removed.
 */
#include "ui/mainwindow/media/VideoConvert.h"

#include "ui/shared/AudioLoader.h"
#include "ui/mainwindow/media/EncoderOffset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cmath>

namespace videoconvert {

namespace {

// The index is the format number that the encoder options and makeEncoder use. Names must be lower
// case, since formatByName lowers what it compares with them.
constexpr Format kFormats[] = {
    { 0, "wav", "WAV", "wav" },   { 1, "aiff", "AIFF", "aiff" }, { 2, "flac", "FLAC", "flac" },
    { 3, "mp3", "MP3", "mp3" },   { 4, "m4a", "M4A (AAC)", "m4a" },
};

void convert(Job& job)
{
    std::vector<float> floats;
    const AudioFile decoded = audio::loadFile(job.sourcePath, floats);
    if (!decoded.ok || floats.empty()) {
        job.error = decoded.error.isEmpty() ? QStringLiteral("its sound could not be read") : decoded.error;
        return;
    }
    const int C = std::max(1, decoded.channels);
    const int R = std::max(1, decoded.sampleRate);
    bool aboveOne = false;
    // A single sample beyond full scale is enough to choose float output for WAV, so the scan
    // stops at the first one; exactly 1.0 does not count.
    for (float v : floats)
        if (std::fabs(v) > 1.0f) {
            aboveOne = true;
            break;
        }
    const audioenc::Options options = encoderOptions(job.formatIndex, C, R, aboveOne);
    std::unique_ptr<audioenc::BaseEncoder> encoder = audioenc::makeEncoder(job.formatIndex);
    QString text;
    if (!encoder->open(job.temporaryPath, options, R, text)) {
        job.error = text.isEmpty() ? QStringLiteral("the file could not be created") : text;
        return;
    }
    const std::size_t frames = floats.size() / std::size_t(C);
    const int outC = options.channels;
    std::vector<float> block;
    bool written = true;
    for (std::size_t at = 0; at < frames && written; at += 8192) {
        const int n = int(std::min<std::size_t>(8192, frames - at));
        const float* data = floats.data() + at * std::size_t(C);
        // The counts differ just for sources of more than two channels. The first two are kept and
        // the rest dropped: of six channels, 0 and 1 go into the file.
        if (C != outC) {
            block.resize(std::size_t(n) * std::size_t(outC));
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < outC; ++c)
                    block[std::size_t(i * outC + c)] = data[std::size_t(i * C + c)];
            data = block.data();
        }
        written = encoder->write(data, n);
    }
    QString finishText;
    const bool finished = encoder->finish(&finishText);
    // The encoder is destroyed before the file is renamed, and the decoded floats are freed before
    // the new file is loaded, so both sounds are not held in memory together.
    encoder.reset();
    std::vector<float>().swap(floats);
    if (!written) {
        job.error = QStringLiteral("writing the file failed (is the disk full?)");
        return;
    }
    if (!finished) {
        job.error = finishText.isEmpty() ? QStringLiteral("the file could not be finished") : finishText;
        return;
    }
    // One rename puts the new file in place; the old one is never deleted first.
    if (std::rename(QFile::encodeName(job.temporaryPath).constData(), QFile::encodeName(job.outputPath).constData())
        != 0) {
        // run recognises this failure by building the same text again, so the two wordings must
        // stay identical.
        job.error = QStringLiteral("%1 could not be replaced").arg(QDir::toNativeSeparators(job.outputPath));
        return;
    }
    job.result = audio::loadFile(job.outputPath);
    if (!job.result.ok) {
        job.error = QStringLiteral("the new file could not be read back: %1").arg(job.result.error);
        return;
    }
    // The shift is counted in frames, so it is measured just when the clip's samples and the new
    // file share a sample rate; otherwise the lag keeps its value.
    if ((job.formatIndex == 3 || job.formatIndex == 4) && job.clipSound && job.clipSampleRate == job.result.sampleRate)
        job.lag = audio::measureEncoderOffset(*job.clipSound, job.clipChannels, job.result.samples,
                                              job.result.channels, job.result.sampleRate);
}

} // namespace

std::optional<Format> formatByName(const QString& name)
{
    const QString lower = name.toLower();
    for (const Format& f : kFormats)
        if (lower == QLatin1String(f.name))
            return f;
    return std::nullopt;
}

audioenc::Options encoderOptions(int formatIndex, int channels, int rate, bool anyAboveOne)
{
    audioenc::Options o;
    o.format = formatIndex;
    o.channels = channels == 1 ? 1 : 2;
    const bool lossless = formatIndex <= 2;
    const bool kept = rate == 44100 || rate == 48000 || (formatIndex == 3 && rate == 32000)
                      || (lossless && (rate == 88200 || rate == 96000 || rate == 176400 || rate == 192000));
    // A rate the format does not keep moves to 44100 or 48000: 22050 becomes 44100, while 96000
    // stays for FLAC but becomes 48000 for MP3.
    o.sampleRate = kept ? rate : rate <= 44100 ? 44100 : 48000;
    o.bitRate = formatIndex == 4 ? 192 : 320;
    // Samples above 1.0 do not fit integer PCM, so such a WAV is written as 32-bit float; other
    // cases ask for 24-bit.
    o.depth = formatIndex == 0 && anyAboveOne ? 2 : 1;
    o.dither = true;
    return o;
}

QString temporaryPathFor(const QString& outputPath)
{
    const QFileInfo info(outputPath);
    // The suffix stays last: "take.one.mp3" gives "take.one.converting.mp3". Staying in the
    // output's folder lets a plain rename finish the job.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".converting.") + info.suffix());
}

void run(Job& job)
{
    QElapsedTimer timer;
    timer.start();
    if (job.temporaryPath.isEmpty())
        job.temporaryPath = temporaryPathFor(job.outputPath);
    try {
        convert(job);
    } catch (const std::exception& e) {
        job.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        job.error = QStringLiteral("the conversion stopped with an error");
    }
    // A failed rename keeps the finished temporary file; every other failure removes it.
    const bool renameFailed
        = job.error == QStringLiteral("%1 could not be replaced").arg(QDir::toNativeSeparators(job.outputPath));
    // When reading back fails after the rename, the temporary name no longer exists, so this
    // removes nothing and the new file stays.
    if (!job.error.isEmpty() && !renameFailed)
        QFile::remove(job.temporaryPath);
    job.elapsed = double(timer.nsecsElapsed()) / 1e9;
}

} // namespace videoconvert
