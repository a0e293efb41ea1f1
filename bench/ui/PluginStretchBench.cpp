// A stretched editor's picture update as the window's 40 ms sync runs it: the
// stage's bookkeeping (measure, compare, apply, bridge) for a picture whose size
// moves every time, over a window system that only counts; and one frame of the
// resize ghost at 1920 x 1080 (chrome bands in slices, the editor scaled).
// Budget: a quarter of a 60 Hz frame each. budget_ratio >= 1 means the work
// stays inside its budget.
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchResizeGhost.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <chrono>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

struct CountingPlatform : pluginui::StretchPlatform
{
    int applied = 0;
    const char* name() const override { return "counting"; }
    bool compositionAvailable() override { return true; }
    bool isWindow(std::uint32_t w) override { return w != 0; }
    std::uint32_t parentOf(std::uint32_t) override { return 7; }
    QList<QRect> visibleChildren(std::uint32_t) override { return {QRect(0, 0, 400, 300), QRect(10, 10, 80, 20)}; }
    bool hasChildWindow(std::uint32_t) override { return true; }
    std::optional<QPoint> clientOrigin(std::uint32_t) override { return QPoint(100, 100); }
    std::uint32_t makeStage(std::uint32_t, std::uint32_t, const QSize&) override { return 9; }
    void keepInPlace(pluginui::PluginStretchStage&) override {}
    std::uint32_t makePicture(pluginui::PluginStretchStage&) override { return 8; }
    void applyPicture(pluginui::PluginStretchStage&, const QRect&, const QSize&, int, bool) override { ++applied; }
    void applyOpacity(pluginui::PluginStretchStage&, int, bool) override {}
    void unstage(pluginui::PluginStretchStage&, const QRect&) override {}
    bool primaryButtonDown() override { return false; }
    void fillWindowRectBlack(std::uint32_t, int, int, int, int) override {}
    bool pageHasForeignChild(std::uint32_t) override { return false; }
};

void PluginStretch_StagePictureUpdate(benchmark::State& state)
{
    const BenchApplication benchApp;
    CountingPlatform platform;
    pluginui::setStretchPlatform(&platform);
    pluginui::PluginStretchStage* stage = pluginui::PluginStretchStage::create(5, 7);
    double total = 0.0;
    int i = 0;
    for (auto _ : state) {
        const int x = i++ & 1; // a moved picture is sent again; a resized one would also be logged
        const auto start = std::chrono::steady_clock::now();
        pluginui::PluginStretchStage::place(stage, x, 46, 600, 450, true);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(platform.applied);
    pluginui::PluginStretchStage::end(stage, 0, 46, 400, 300);
    pluginui::setStretchPlatform(nullptr);
    const double each = total / double(state.iterations());
    state.counters["ms"] = each;
    state.counters["budget_ratio"] = each > 0.0 ? (kFrameMs / 4.0) / each : 0.0;
}
BENCHMARK(PluginStretch_StagePictureUpdate);

void PluginStretch_GhostPaint(benchmark::State& state)
{
    const BenchApplication benchApp;
    QImage chrome(900, 700, QImage::Format_RGB32);
    chrome.fill(QColor(40, 42, 48));
    QImage editor(880, 634, QImage::Format_RGB32);
    for (int y = 0; y < editor.height(); ++y)
        for (int x = 0; x < editor.width(); ++x)
            editor.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    StretchResizeGhost ghost;
    ghost.setWindowPicture(QPixmap::fromImage(chrome), 46, 20);
    ghost.setEditorPicture(QPixmap::fromImage(editor));
    ghost.setLabelStyle(QRect(4, 0, 110, 20), QFont(), Qt::white, QColor(30, 30, 34));
    ghost.setLabel(QStringLiteral("Size 218%"));
    ghost.fast = true; // unsmoothed while the geometry changes
    QImage frame(1920, 1080, QImage::Format_RGB32);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter p(&frame);
            ghost.paintInto(p, frame.rect());
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(frame.constBits());
    }
    const double each = total / double(state.iterations());
    state.counters["ms"] = each;
    state.counters["budget_ratio"] = each > 0.0 ? (kFrameMs / 4.0) / each : 0.0;
}
BENCHMARK(PluginStretch_GhostPaint)->Unit(benchmark::kMillisecond);

} // namespace
