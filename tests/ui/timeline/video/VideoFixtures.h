#pragma once
// Short test videos and sounds made with ffmpeg and sox, ffprobe's answers,
// and a bounded wait for work done on other threads.

#include "support/TestSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

namespace videotest {

/** Waits up to `ms` for `done`; with `handleEvents` the thread's events run between looks. */
template<typename F> bool waitFor(F done, int ms = 20000, bool handleEvents = false)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (handleEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/** The wait for work whose answers arrive as events of this thread. */
template<typename F> bool waitWithEvents(F done, int ms = 20000)
{
    return waitFor(done, ms, true);
}

inline QString sandboxFile(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

inline bool run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** A testsrc2 clip; H.264 with a key frame every gop frames, or lossless FFV1 for odd sizes. */
inline QString makeVideo(const QString& name, int w, int h, double rate, double seconds, int gop = 30)
{
    const QString path = sandboxFile(name);
    QStringList args { "-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(w).arg(h).arg(rate).arg(seconds) };
    if (w % 2 || h % 2)
        args << "-c:v" << "ffv1";
    else
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << QString::number(gop) << "-pix_fmt"
             << "yuv420p";
    args << path;
    return run("ffmpeg", args) ? path : QString();
}

/** A sine tone WAV made with sox. */
inline QString makeWav(const QString& name, int rate, int channels, double seconds)
{
    const QString path = sandboxFile(name);
    const bool ok = run("sox", { "-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b", "16",
                                 path, "synth", QString::number(seconds), "sine", "440", "vol", "0.5" });
    return ok ? path : QString();
}

/** ffprobe's streams of a file. */
inline QJsonArray probeStreams(const QString& path)
{
    QProcess p;
    p.start("ffprobe", { "-v", "error", "-show_entries",
                         "stream=codec_type,codec_name,width,height,r_frame_rate,channels,sample_rate,duration",
                         "-of", "json", path });
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray();
}

inline QJsonObject probeStream(const QString& path, const QString& type)
{
    for (const auto& s : probeStreams(path))
        if (s.toObject()["codec_type"].toString() == type)
            return s.toObject();
    return {};
}

/** The key-frame flags of the picture stream's frames, in order. */
inline QList<bool> keyFrames(const QString& path)
{
    QProcess p;
    p.start("ffprobe", { "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=key_frame", "-of",
                         "csv=p=0", path });
    p.waitForFinished(120000);
    QList<bool> keys;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            keys << (line.trimmed().left(1) == "1");
    return keys;
}

} // namespace videotest
