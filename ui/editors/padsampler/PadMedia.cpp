/*
 * Decodes media files into shared sample buffers and supplies the small helpers around them: a
 * file dialog filter, a mono mixdown and a scratch folder for written audio. Samples are
 * interleaved floats throughout, so a frame is one sample per channel.
 */
#include "ui/editors/padsampler/PadMedia.h"

#include "ui/mainwindow/media/AudioLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace audio {

RawAudio loadRaw(const QString& path)
{
    RawAudio r;
    std::vector<float> samples;
    const AudioFile f = loadFile(path, samples);
    r.ok = f.ok;
    r.error = f.error;
    // Channels, rate and samples are set only on success; on failure the caller gets the error
    // text and must test ok before reading samples.
    if (f.ok) {
        r.channels = f.channels;
        r.sampleRate = f.sampleRate;
        r.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    }
    return r;
}

} // namespace audio

namespace media {

QString fileDialogMediaFilter()
{
    QStringList patterns;
    for (const QString& s : audioFileSuffixes() + videoFileSuffixes())
        patterns << QStringLiteral("*.") + s;
    return QStringLiteral("Audio and video files (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace media

std::vector<float> mixDownToMono(const std::vector<float>& in, int channels)
{
    const int ch = std::max(1, channels);
    // Incomplete trailing frames are dropped: 5 samples in 2 channels give 2 mono frames. A
    // channel count below 1 is treated as 1.
    std::vector<float> out(in.size() / std::size_t(ch));
    for (std::size_t i = 0; i < out.size(); ++i) {
        float s = 0.0f;
        for (int c = 0; c < ch; ++c)
            s += in[i * std::size_t(ch) + std::size_t(c)];
        out[i] = s / float(ch);
    }
    return out;
}

QString scratchFolder(const QString& sub)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = QDir(base).filePath(QStringLiteral("Morvellan/Temp/") + sub);
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}
