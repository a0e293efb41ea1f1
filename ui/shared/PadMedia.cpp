/*
 * Small media helpers that keep no state and do not depend on one another. loadRaw wraps the audio
 * loader's result in a shareable form; the others build a file-dialog filter, average channels to
 * mono and provide a folder for temporary files.
 */
#include "ui/shared/PadMedia.h"

#include "ui/shared/AudioLoader.h"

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
    if (f.ok) {
        r.channels = f.channels;
        r.sampleRate = f.sampleRate;
        // Moving the vector avoids copying a long file. On failure samples stays null, so callers
        // must look at ok first.
        r.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    }
    return r;
}

} // namespace audio

namespace media {

QString fileDialogMediaFilter()
{
    auto patterns = [](const QStringList& suffixes) {
        QStringList out;
        for (const QString& s : suffixes)
            out << QStringLiteral("*.") + s;
        return out.join(QLatin1Char(' '));
    };
    const QString audio = patterns(audioFileSuffixes());
    const QString video = patterns(videoFileSuffixes());
    return QStringLiteral("Audio & Video (%1 %2);;Audio Files (%1);;Video Files (%2)").arg(audio, video);
}

} // namespace media

std::vector<float> mixDownToMono(const std::vector<float>& in, int channels)
{
    // A count below 1 is taken as mono, which avoids dividing by zero. The integer division below
    // drops an incomplete last frame: 7 samples in 2 channels give 3 values.
    const int ch = std::max(1, channels);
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
