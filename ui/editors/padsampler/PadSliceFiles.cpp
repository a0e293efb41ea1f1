#include "ui/editors/padsampler/PadSliceFiles.h"

#include <QDir>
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
        for (std::size_t i = 0; i < n; ++i)
            pcm[i] = short(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)); // halves away from zero
        written = sf_writef_short(f, pcm.data(), frames);
    }
    sf_close(f);
    return written == frames;
}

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
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".slice-XXXXXX.wav")));
    if (!temp.open())
        return {};
    temp.close();
    if (!writePadWav(temp.fileName(), samples, frames, channels, sampleRate))
        return {};
    QFile made(temp.fileName());
    if (!made.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = made.readAll();
    made.close();
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".wav") : QStringLiteral("%1 (%2).wav").arg(base).arg(n);
        const QString path = QDir(folder).filePath(name);
        QFile existing(path);
        if (!existing.exists()) {
            temp.setAutoRemove(false);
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
