// One frame of the sheet's Dim over a 1920 x 1080 window at device pixel
// ratios 1 and 2, from the roll-in: the whole window while the dim still
// changes (frozen backdrop, fill and the sheet's picture on its hinge), then
// the card's band once the dim is full (the pre-dimmed backdrop), and the
// steady dim over the live window. The quickest of the runs is taken, so a
// busy machine does not count; budget_ratio >= 1 means a frame takes at most
// a quarter of a 60 Hz frame (16.7 ms / 4).
#include "ui/theme/SheetDim.h"

#include "bench/BenchApplication.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

enum Frame { DimChanging = 0, CardBand = 1, Steady = 2 };

QPixmap picture(QSize logical, double dpr, QColor fill)
{
    QPixmap p(logical * dpr);
    p.setDevicePixelRatio(dpr);
    p.fill(fill);
    QPainter painter(&p);
    painter.setPen(Qt::white);
    for (int y = 10; y < logical.height(); y += 24)
        painter.drawText(12, y, QStringLiteral("Track   Audio   -6.0 dB   Insert 1   Send A"));
    return p;
}

// The card as the Dim builds it on a screen of that ratio.
QImage atRatio(const QImage& image, double dpr)
{
    if (image.isNull())
        return image;
    QImage out = image.scaled(image.size() * (dpr / image.devicePixelRatio()), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    out.setDevicePixelRatio(dpr);
    return out;
}

void Sheet_DimFrame(benchmark::State& state)
{
    const BenchApplication benchApp;
    const double dpr = double(state.range(0));
    const auto frame = Frame(state.range(1));
    QWidget host;
    host.resize(1920, 1080);
    uisheet::detail::Dim dim(&host);
    QRegion area(0, 0, 1920, 1080);
    if (frame != Steady) {
        dim.sheetRect = QRect((1920 - 460) / 2, 0, 460, 180);
        dim.buildCard(picture({ 460, 180 }, dpr, QColor(30, 34, 40)));
        dim.card = atRatio(dim.card, dpr);
        dim.cardDark = atRatio(dim.cardDark, dpr);
        dim.setBackdrop(picture({ 1920, 1080 }, dpr, QColor(20, 24, 28)));
    }
    if (frame == DimChanging) {
        dim.progress = 0.3;
    } else if (frame == CardBand) {
        dim.progress = 0.7;
        area = QRegion(0, dim.sheetRect.top(), 1920, dim.sheetRect.height() + 32);
    } else {
        dim.progress = 1.0;
    }
    QImage target(QSize(1920, 1080) * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    double quickest = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        dim.render(&target, QPoint(), area, QWidget::DrawChildren);
        quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["frame_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (1000.0 / 60.0 / 4.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(Sheet_DimFrame)
    ->ArgNames({ "dpr", "frame" })
    ->ArgsProduct({ { 1, 2 }, { DimChanging, CardBand, Steady } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
