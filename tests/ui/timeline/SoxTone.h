#pragma once
// A 48 kHz 16-bit tone made by sox in the test sandbox, decoded into a clip's playing audio.

#include "model/ClipData.h"
#include "support/TestSandbox.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <memory>
#include <vector>

namespace tltest {

/** Makes `name` with `channels` channels and `seconds` of `synth` (sox's synth words after the length). */
inline bool loadSoxTone(morvellan::ClipData& clip, const QString& name, int channels, double seconds,
                        const QStringList& synth)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
    const QStringList args = QStringList { "-n", "-r", "48000", "-c", QString::number(channels), "-b", "16", path,
                                           "synth", QString::number(seconds) }
                             + synth;
    if (QProcess::execute(QStringLiteral("sox"), args) != 0)
        return false;
    SF_INFO info {};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return false;
    auto samples = std::make_shared<std::vector<std::int16_t>>(std::size_t(info.frames * info.channels));
    sf_readf_short(file, samples->data(), info.frames);
    sf_close(file);
    clip.playingAudio.pcm = samples;
    clip.channels = info.channels;
    clip.sampleRate = info.samplerate;
    clip.filePath = path;
    return true;
}

} // namespace tltest
