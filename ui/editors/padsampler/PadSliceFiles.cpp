/*
 * Cuts ranges out of decoded audio and stores them as WAV files, with one writer choosing the
 * sample format. Both slice functions decode the source once, clamp a range to its length, skip it
 * if nothing remains and offset into the interleaved samples by frame times channel count. The
 * folder export then writes straight to numbered names, replacing a file already there. The
 * timeline variant goes through a temporary file and a byte comparison, so existing clips keep
 * their sound and identical audio shares one file.
 */
#include "ui/editors/padsampler/PadSliceFiles.h"

#include "ui/shared/PadMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

bool writePadWav(const QString& path, const float* samples, std::int64_t frames, int channels, int sampleRate)
{
    if (!samples || frames < 1 || channels < 1)
        return false;
    const std::size_t n = std::size_t(frames) * std::size_t(channels);
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // 16-bit samples cannot hold values beyond full scale, so a louder sound is stored as float
    // instead of being clipped. A peak of exactly 1.0 still goes to 16-bit.
    const bool asFloat = peak > 1.0f;
    SF_INFO info {};
    info.samplerate = sampleRate < 1 ? 44100 : sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (asFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(QFile::encodeName(QDir::toNativeSeparators(path)).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_count_t written = 0;
    if (asFloat) {
        written = sf_writef_float(f, samples, frames);
    } else {
        std::vector<short> pcm(n);
        // Scaling by 32767 keeps both signs symmetric: 0.5 gives 16383.5 and is stored as 16384,
        // while -1.0 gives -32767.
        for (std::size_t i = 0; i < n; ++i)
            pcm[i] = short(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)); // halves away from zero
        written = sf_writef_short(f, pcm.data(), frames);
    }
    sf_close(f);
    // A short write returns false but leaves the partial file at the path; removing it is up to
    // the caller.
    return written == frames;
}

// The pad number in the result is one-based: "Kick #1!" on pad index 0 becomes "Kick 1_pad1". The
// fallback is used as passed, without the character filter.
QString padSliceBaseName(const QString& padName, int padIndex, const QString& fallback)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString base = padName;
    base.remove(outside);
    if (base.isEmpty())
        base = fallback;
    return QStringLiteral("%1_pad%2").arg(base).arg(padIndex + 1);
}

QString writeUniquePadWav(const QString& folder, const QString& base, const float* samples, std::int64_t frames,
                          int channels, int sampleRate)
{
    QDir().mkpath(folder);
    // The temporary file sits in the target folder so that the final rename stays on one volume.
    // It is deleted on leaving the function unless auto-remove has been switched off.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".slice-XXXXXX.wav")));
    if (!temp.open())
        return {};
    // Closing keeps the file and its name, which lets the WAV writer open it again by path.
    temp.close();
    if (!writePadWav(temp.fileName(), samples, frames, channels, sampleRate))
        return {};
    QFile made(temp.fileName());
    if (!made.open(QIODevice::ReadOnly))
        return {};
    // The comparison is on whole files, header included, so equal samples at another rate count as
    // a different sound.
    const QByteArray bytes = made.readAll();
    made.close();
    // Candidates run from "x.wav" through "x (2).wav" up to "x (9999).wav"; if they all hold other
    // sounds, the result is empty.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".wav") : QStringLiteral("%1 (%2).wav").arg(base).arg(n);
        const QString path = QDir(folder).filePath(name);
        QFile existing(path);
        if (!existing.exists()) {
            temp.setAutoRemove(false);
            // The rename refuses to overwrite, so a file that appears after the existence check is
            // left alone and the call fails.
            if (QFile::rename(temp.fileName(), path))
                return path;
            temp.setAutoRemove(true);
            return {};
        }
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return path; // the same sound: reuse it
    }
    return {};
}

namespace {

struct Clamped {
    std::int64_t from, to;
};

// An end at or before the start means "to the end of the file". With 1000 frames, (0, 0) gives 0
// to 1000 and (200, 5000) gives 200 to 1000, while (1500, 0) gives 1000 to 1000, which callers
// treat as empty.
Clamped clampRange(std::int64_t start, std::int64_t end, std::int64_t frames)
{
    const std::int64_t o = std::max<std::int64_t>(0, std::min(frames, start));
    const std::int64_t t = start < end ? std::max(o, std::min(frames, end)) : frames;
    return { o, t };
}

} // namespace

int exportSlicesToFolder(const QString& sourcePath, const SliceRanges& ranges, const QString& folder, QString& message)
{
    // With no source or no ranges the message is left as the caller had it.
    if (sourcePath.isEmpty() || ranges.empty())
        return 0;
    const audio::RawAudio file = audio::loadRaw(sourcePath);
    if (!file.ok || !file.samples || file.samples->empty()) {
        message = QStringLiteral("Could not read %1").arg(QFileInfo(sourcePath).fileName());
        return 0;
    }
    const int channels = std::max(1, file.channels);
    const std::int64_t frames = std::int64_t(file.samples->size()) / channels;
    const QString base = QFileInfo(sourcePath).completeBaseName();
    int written = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Clamped c = clampRange(ranges[i].first, ranges[i].second, frames);
        if (c.from >= c.to)
            continue;
        const QString path = QStringLiteral("%1/%2_slice%3.wav").arg(folder, base).arg(int(i + 1), 2, 10, QLatin1Char('0'));
        // A failed write is just not counted, and the loop goes on with the next range.
        if (writePadWav(path, file.samples->data() + c.from * channels, c.to - c.from, channels, file.sampleRate))
            ++written;
    }
    message = QStringLiteral("Exported %1 slices to %2").arg(written).arg(QDir::toNativeSeparators(folder));
    return written;
}

std::vector<std::pair<QString, double>> sliceFilesForTimeline(const QString& sourcePath, const SliceRanges& ranges)
{
    std::vector<std::pair<QString, double>> out;
    const audio::RawAudio file = audio::loadRaw(sourcePath);
    if (!file.ok || !file.samples || file.samples->empty())
        return out;
    const int channels = std::max(1, file.channels);
    const std::int64_t frames = std::int64_t(file.samples->size()) / channels;
    const QString base = QFileInfo(sourcePath).completeBaseName();
    const QString folder = scratchFolder(QStringLiteral("Slices"));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Clamped c = clampRange(ranges[i].first, ranges[i].second, frames);
        if (c.from >= c.to)
            continue;
        const QString path = writeUniquePadWav(folder, QStringLiteral("%1_slice%2").arg(base).arg(int(i + 1), 2, 10, QLatin1Char('0')),
                                               file.samples->data() + c.from * channels, c.to - c.from, channels, file.sampleRate);
        // A slice that could not be written is left out, so positions in the result need not match
        // positions in the ranges.
        if (!path.isEmpty())
            out.push_back({ path, double(c.to - c.from) / double(std::max(1, file.sampleRate)) });
    }
    return out;
}
