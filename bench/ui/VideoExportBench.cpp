// The video export against ffmpeg itself: 60 s of 1080p30 with a 48 kHz stereo
// mixdown through VideoExport::run, next to the same encode by the ffmpeg
// command line (libx264 at the plan's bit rate, AAC at 192 kbit/s).
// budget_ratio >= 1 means the export takes at most 1.5 times as long.
#include "ui/timeline/video/VideoExport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Each iteration encodes the same picture and sound twice, first with the ffmpeg command line and
// then through VideoExport::run, and adds each wall-clock time to its own sum. The source files
// are made beforehand by ffmpeg and sox, and the benchmark is skipped if either fails. A failed
// encode does not stop the run, so the times mean something only when the ok counter is 1.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Waits without a time limit. False covers a program that cannot start, one that crashes and one
// that exits with a non-zero code.
bool tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void VideoExport_Minute1080p30(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("source.mp4"), sound = dir.filePath("mix.wav");
    if (!tool("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video })
        || !tool("sox", { "-n", "-r", "48000", "-c", "2", "-b", "16", sound, "synth", "60", "pinknoise", "vol",
                          "0.3" })) {
        state.SkipWithError("could not make the fixtures (ffmpeg, sox)");
        return;
    }
    videoexport::Plan plan;
    plan.sources << video;
    plan.width = 1920;
    plan.height = 1080;
    plan.framesPerSecond = 30;
    // 60 s at 30 frames per second. Frame 45 shows source 0, the only one, at 1.5 s.
    plan.frames.resize(1800);
    for (int i = 0; i < 1800; ++i)
        plan.frames[std::size_t(i)] = { 0, i / 30.0, 1.0f };
    const QString bitRate = QString::number(videoexport::pictureBitRate(1920, 1080, 30));
    double ours = 0, theirs = 0;
    bool ok = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The encode stands before && ok, so it runs even after an earlier failure, and one
        // failure keeps ok false.
        ok = tool("ffmpeg", { "-v", "error", "-y", "-i", video, "-i", sound, "-map", "0:v", "-map", "1:a", "-c:v",
                              "libx264", "-b:v", bitRate, "-c:a", "aac", "-b:a", "192k", dir.filePath("ffmpeg.mp4") })
            && ok;
        theirs += msSince(start);
        start = std::chrono::steady_clock::now();
        QString error;
        ok = VideoExport::run(plan, sound, dir.filePath("ours.mp4"), nullptr, nullptr, &error) && ok;
        ours += msSince(start);
    }
    state.counters["export_ms"] = ours / double(state.iterations());
    state.counters["ffmpeg_ms"] = theirs / double(state.iterations());
    state.counters["ok"] = ok ? 1 : 0;
    // With 60 s for the export and 50 s for ffmpeg this gives 1.25.
    state.counters["budget_ratio"] = ours > 0 ? 1.5 * theirs / ours : 0.0;
}

} // namespace

BENCHMARK(VideoExport_Minute1080p30)->Unit(benchmark::kMillisecond)->Iterations(1);
