/*
 * Makes test audio and moves it between float samples, 16-bit PCM and files by running the sox
 * tools as child processes. Float signals go out through writeWav and come back through decode,
 * both by way of a headerless 32-bit float file. A missing tool or a failed process is reported as
 * false, so that a test can skip itself.
 */
#include "AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace fixtures {

std::vector<float> sine(double hz, double seconds, int rate, float amplitude)
{
    std::vector<float> v(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return v;
}

// Full scale is 32767 on both sides, so -1.0 becomes -32767, and louder input is clamped because
// it would not fit 16 bits. With 2 channels, mono sample 5 lands at indexes 10 and 11.
std::shared_ptr<const std::vector<std::int16_t>> toPcm(const std::vector<float>& mono, int channels)
{
    auto out = std::make_shared<std::vector<std::int16_t>>(mono.size() * std::size_t(channels));
    for (std::size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < channels; ++c)
            (*out)[i * std::size_t(channels) + std::size_t(c)] =
                std::int16_t(std::lrint(std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

bool haveProgram(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

bool run(const QString& program, const QStringList& args, QByteArray* out)
{
    if (!haveProgram(program))
        return false;
    QProcess p;
    p.start(program, args);
    // A program that cannot start or runs past two minutes counts as failed.
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString scratch(const QString& name)
{
    // Made on the first call and shared until the process ends, so equal names mean the same file
    // across tests.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

bool decode(const QString& path, Decoded& out, int channels, int rate)
{
    if (!QFile::exists(path))
        return false;
    QByteArray info;
    if (!run("soxi", { "-c", path }, &info))
        return false;
    out.channels = channels > 0 ? channels : info.trimmed().toInt();
    if (!run("soxi", { "-r", path }, &info))
        return false;
    out.rate = rate > 0 ? rate : info.trimmed().toInt();
    // Channels and rate are part of the name, so decoding one file at 48000 and then at 44100 Hz
    // keeps both raw files apart.
    const QString raw = scratch(QFileInfo(path).completeBaseName() + QString("_%1_%2.raw").arg(out.channels).arg(out.rate));
    if (!run("sox", { path, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", QString::number(out.channels), "-r",
                      QString::number(out.rate), raw }))
        return false;
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    out.samples.resize(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.samples.data(), bytes.constData(), out.samples.size() * sizeof(float));
    return out.channels > 0 && out.rate > 0;
}

bool writeWav(const QString& path, const std::vector<float>& interleaved, int channels, int rate)
{
    const QString raw = path + ".raw";
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(reinterpret_cast<const char*>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
    // Closed here so that the buffered samples are written out before sox opens the file.
    f.close();
    return run("sox", { "-t", "raw", "-e", "floating-point", "-b", "32", "-c", QString::number(channels), "-r",
                        QString::number(rate), raw, "-b", "16", path });
}

} // namespace fixtures
