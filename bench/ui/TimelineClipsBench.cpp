// Clip painting on a 1920 x 1080 timeline with 128 tracks and 2,000 clips
// (audio with waveforms, patterns with notes): a full repaint as a share of a
// 60 Hz frame (budget_ratio >= 1 within one frame), a repaint after a 1 px
// scroll (budget_ratio >= 1 within 0.12 of a frame), and the sample job's
// throughput over ten minutes of stereo audio.
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipWaveform.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "bench/ui/TimelineBenchReport.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The view is handed raw pointers to clips that the vector owns. Members are destroyed in reverse
// order, clips before view, so the destructor has to empty the view first.
struct Arrangement
{
    TimelineView view;
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;

    Arrangement()
    {
        view.resize(1920, 1080);
        view.setTrackCount(128);
        view.setTrackHeight(44);
        for (int t = 0; t < 128; ++t)
            view.setTrackColour(t, QColor::fromHsv((t * 37) % 360, 150, 210));
        std::vector<std::shared_ptr<const std::vector<std::int16_t>>> buffers;
        // Eight shared buffers of 192,000 samples, which is 2 s of 48 kHz stereo and so exactly
        // the clip length set below. Sharing them keeps 1,334 audio clips from needing a buffer
        // each.
        for (int b = 0; b < 8; ++b) {
            auto s = std::make_shared<std::vector<std::int16_t>>(48000 * 2 * 2);
            // The peak of 12000 stays well inside the 16-bit range, so the cast can't overflow.
            // The slower sine swells and fades the tone.
            for (std::size_t i = 0; i < s->size(); ++i)
                (*s)[i] = std::int16_t(12000 * std::sin(double(i) * (0.01 + b * 0.002)) * std::sin(double(i) * 1e-4));
            buffers.push_back(s);
        }
        view.beginClipBatch();
        for (int i = 0; i < 2000; ++i) {
            auto clip = std::make_unique<morvellan::ClipData>();
            clip->id = i + 1;
            clip->name = QStringLiteral("Clip %1").arg(i + 1);
            clip->trackIndex = i % 128;
            // Integer division gives the column: clip 300 lands on track 44 in column 2, at 5.0 s.
            // Columns are 2.5 s apart and clips last 2.0 s, so clips on one track never overlap.
            clip->timelinePositionSeconds = (i / 128) * 2.5;
            clip->clipLengthSeconds = 2.0;
            // Every third clip is a pattern, 666 of the 2,000; the others carry audio.
            if (i % 3 == 2) {
                clip->kind = QStringLiteral("pattern");
                clip->patternSteps = 16;
                for (int n = 0; n < 12; ++n) {
                    morvellan::Note note;
                    // Pitches stay within 55 to 68 and don't repeat over the 12 notes; n = 3 gives
                    // 15 % 14 = 1, so 56.
                    note.note = 55 + (n * 5) % 14;
                    note.startStep = n;
                    clip->midiNotes.append(note);
                }
            } else {
                clip->channels = 2;
                clip->sampleRate = 48000;
                clip->playingAudio.pcm = buffers[std::size_t(i) % buffers.size()];
                clip->fadeInSeconds = 0.1;
                clip->fadeOutSeconds = 0.3;
            }
            clip->isMuted = i % 17 == 0;
            view.addClipItem(clip.get(), false);
            // Moving the unique_ptr leaves the ClipData at its address, so the pointer given to
            // the view stays valid even when the vector grows.
            clips.push_back(std::move(clip));
        }
        view.endClipBatch();
        view.show();
    }
    ~Arrangement() { view.clearClips(); }
};

void Timeline_PaintClipsFull(benchmark::State& state)
{
    const BenchApplication benchApp;
    Arrangement a;
    QImage target(a.view.viewport()->size(), QImage::Format_RGB32);
    {
        // This untimed paint has its own scope, so its painter is finished before the loop opens
        // another on the same image.
        QPainter p(&target);
        a.view.render(&p, QRectF(target.rect()), a.view.viewport()->rect()); // pictures made once
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter p(&target);
        a.view.render(&p, QRectF(target.rect()), a.view.viewport()->rect());
        // Ended before the clock is read, so finishing the paint is part of the measured time.
        p.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = total / double(state.iterations());
    reportFrameShare(state, "paint_ms", per, 1.0);
}

void Timeline_ScrollClips1px(benchmark::State& state)
{
    const BenchApplication benchApp;
    Arrangement a;
    QScrollBar* bar = a.view.horizontalScrollBar();
    // Starts away from the left end, so stepping back and forth by one pixel has room on both
    // sides.
    bar->setValue(200);
    const QSize size = a.view.viewport()->size();
    QImage target(size, QImage::Format_RGB32);
    {
        QPainter p(&target);
        a.view.render(&p, QRectF(target.rect()), a.view.viewport()->rect());
    }
    // A scroll by one pixel moves the picture and paints the column that came in.
    int step = 1;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + step);
        // Scrolling forward uncovers the last column and scrolling back uncovers column 0. The
        // target's old pixels aren't shifted; only the scroll itself and this strip are timed.
        const QRect strip = step > 0 ? QRect(size.width() - 1, 0, 1, size.height()) : QRect(0, 0, 1, size.height());
        QPainter p(&target);
        a.view.render(&p, QRectF(strip), strip);
        p.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        step = -step;
    }
    const double per = total / double(state.iterations());
    reportFrameShare(state, "scroll_ms", per, 0.12);
}

void Timeline_SampleEnvelopeJob(benchmark::State& state)
{
    // Ten minutes of stereo 48 kHz audio summarised into 32768 columns, as one sample job does.
    std::vector<std::int16_t> samples(std::size_t(48000) * 600 * 2);
    // The cast keeps the low 16 bits of the shifted product, so neighbours differ widely and take
    // both signs: with a 64-bit size_t, sample 1 is 20251 and sample 2 is 40503, stored as -25033.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i * 2654435761u) >> 17);
    // The column count is taken from frames, not samples: 57,600,000 samples are 28,800,000 stereo
    // frames.
    const int columns = clipwave::envelopeColumns(std::int64_t(samples.size() / 2));
    std::int64_t frames = 0;
    for (auto _ : state) {
        const EnvelopeColumns env = clipwave::sampleEnvelope(samples, 2, columns);
        benchmark::DoNotOptimize(env.peak.data());
        frames += std::int64_t(samples.size() / 2);
    }
    state.counters["columns"] = columns;
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

// Without a fixed count the library picks the iterations and may call the function several times,
// building the Arrangement again each time.
BENCHMARK(Timeline_PaintClipsFull)->Unit(benchmark::kMillisecond);
BENCHMARK(Timeline_ScrollClips1px)->Unit(benchmark::kMillisecond);
BENCHMARK(Timeline_SampleEnvelopeJob)->Unit(benchmark::kMillisecond)->Iterations(3);
