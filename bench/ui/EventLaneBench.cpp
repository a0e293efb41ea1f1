// The piano roll's event lane painted at 1200 x 150. Velocities of 10,000
// notes: the lane (stems batched per shade, dots stamped from sprites) against
// a plain paint of one stem line and one antialiased ellipse per dot;
// speedup >= 3 is the target. Controllers: a sweep of 100,000 points;
// budget_ratio >= 1 means a paint fits in one 60 Hz frame.
#include "bench/BenchApplication.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Builds a pattern clip with a chosen number of notes and controller points, shows it in the main
// window's piano roll and paints the event lane directly into an image, outside Qt's paint events.
// One benchmark passes notes only and compares the lane with a simple reference painting; the
// other passes points only and holds the lane against a frame. The clip must be shown before the
// lane is set up, since zoom, instrument and lane are all taken from the roll.
morvellan::ClipData* busyClip(MainWindow& w, int notes, int points)
{
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    clip->patternSteps = 4096;
    clip->patternBeats = 1024.0;
    clip->patternLengthLocked = true;
    for (int i = 0; i < notes; ++i) {
        // Starts lie 0.1 step apart and each note lasts 1 step, so about ten sound at once. The
        // last of 10,000 starts at step 999.9, well inside the 4096 steps. Velocities stay within
        // 1 to 127 and go through all of them before repeating, as 37 and 127 share no factor.
        NoteData n;
        n.note = 36 + i % 60;
        n.startStep = i * 0.1;
        n.lengthSteps = 1.0;
        n.velocity = 1 + (i * 37) % 127;
        clip->midiNotes.append(n);
    }
    // A dense controller sweep: five slow waves, about 83 points to a pixel column.
    for (int i = 0; i < points; ++i)
        clip->midiEvents.append(
            morvellan::MidiCcPoint {7, i * 0.01, int(std::lround(64 + 63 * std::sin(i * 3.1416e-4))), 0});
    return clip;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void EventLanePaint_10000Notes(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    morvellan::ClipData* clip = busyClip(w, 10'000, 0);
    w.showClipInRoll(clip);
    PianoRollView* roll = w.pianoRollView;
    roll->setZoom(1.2, 20.0); // the 1000 steps of notes across 1200 px
    PianoRollEventLane* lane = roll->eventLane;
    lane->setFixedSize(1200, 150);
    QImage image(1200, 150, QImage::Format_ARGB32_Premultiplied);
    const QRect all(0, 0, 1200, 150);

    double lanePaint = 0.0, plainPaint = 0.0;
    int rounds = 0;
    std::size_t dotsSeen = 0;
    // Kept outside the loop so that its storage can be reused from round to round.
    std::vector<PianoRollEventLane::Dot> dots;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The painter lives in its own scope, so its destructor has ended the painting before
            // the clock is read.
            QPainter p(&image);
            lane->paintLane(p, all);
        }
        lanePaint += msSince(start);

        start = std::chrono::steady_clock::now();
        {
            QPainter p(&image);
            p.fillRect(all, Qt::black);
            // The range goes 8 px past both edges, because a dot of radius 3.6 centred just
            // outside still shows. Collecting the dots counts towards the plain time.
            lane->velocityDots(-8, 1208, dots);
            p.setRenderHint(QPainter::Antialiasing, true);
            for (const PianoRollEventLane::Dot& d : dots) {
                const double y = lane->yForNorm(d.n);
                p.setPen(QPen(QColor(60, 200, 230), d.selected ? 3 : 2));
                p.drawLine(QPointF(d.x, y), QPointF(d.x, lane->bottomLine()));
                p.setPen(Qt::NoPen);
                // Brightness follows the value: 0.5 gives 0.75. Pen and brush are set anew for
                // every dot, which is the cost the lane's batching is measured against.
                p.setBrush(QColor::fromHsvF(0.52f, 0.7f, float(0.5 + 0.5 * d.n)));
                p.drawEllipse(QPointF(d.x, y), 3.6, 3.6);
            }
        }
        plainPaint += msSince(start);
        dotsSeen = dots.size();
        ++rounds;
    }
    state.counters["lane_ms"] = rounds ? lanePaint / rounds : 0.0;
    state.counters["ellipse_ms"] = rounds ? plainPaint / rounds : 0.0;
    // Both totals cover the same rounds, so they need no averaging: 90 ms against 30 ms gives 3.
    state.counters["speedup"] = lanePaint > 0.0 ? plainPaint / lanePaint : 0.0;
    state.counters["dots"] = double(dotsSeen);
}

void EventLanePaint_100000ControllerPoints(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    morvellan::ClipData* clip = busyClip(w, 0, 100'000);
    w.showClipInRoll(clip);
    PianoRollView* roll = w.pianoRollView;
    // The points are tied to the instrument the roll shows, which is known only once the clip is
    // in the roll.
    for (morvellan::MidiCcPoint& e : clip->midiEvents)
        e.pluginId = roll->instrumentId;
    roll->setZoom(1.2, 20.0); // the 1000 steps of points across 1200 px
    PianoRollEventLane* lane = roll->eventLane;
    lane->setFixedSize(1200, 150);
    // Matches the controller number 7 that busyClip gives its points.
    lane->setParameter(7);
    QImage image(1200, 150, QImage::Format_ARGB32_Premultiplied);
    double total = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter p(&image);
            lane->paintLane(p, QRect(0, 0, 1200, 150));
        }
        total += msSince(start);
        ++rounds;
    }
    const double mean = rounds ? total / rounds : 0.0;
    state.counters["paint_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0) / mean : 0.0;
    // Counts the points the roll finds for this lane, which shows whether the paint had the full
    // 100,000 to deal with.
    state.counters["points"] = double(roll->eventsForLane(7).size());
}

} // namespace

BENCHMARK(EventLanePaint_10000Notes)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(EventLanePaint_100000ControllerPoints)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
