// Painting the track chain page with twelve cards at 1920 x 260 while its
// animations run (every step repaints, pictures come from the per-picture memo)
// and once settled. Budget: a fifth of a 60 Hz frame (3.33 ms) per paint;
// budget_ratio >= 1 means within budget.
#include "ui/workflow/chain/TrackChainPage.h"

#include "bench/BenchApplication.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>

namespace {

// Generated gradient pictures fill a page's content, which is rendered into an off-screen image
// with just the render call inside the clock. An iteration that finds the page at rest first sets
// content with a new last plug-in id, to start the animation again, and then steps it. The state
// after that step decides whether the time goes to the animated or the settled sum. The
// panel-animation preference is shared by the whole process, so it is forced on for the run and
// put back afterwards.
QPixmap cardPicture(int i)
{
    QPixmap pm(420, 260);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 420, 260);
    // The remainder keeps the hue within the 0 to 359 that fromHsv accepts: i = 10 gives 370,
    // which wraps to 10.
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 150, 180));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 150, 60));
    p.fillRect(pm.rect(), g);
    return pm;
}

// Two calls that differ only in extraKey give contents that differ only in the last effect's
// plug-in id; the other plug-ins keep 100 to 108. pictures needs at least 11 entries, since the
// last effect reads index 10.
trackchain::Content twelveCards(const QList<QPixmap>& pictures, int extraKey)
{
    trackchain::Content c;
    c.track = 0;
    c.name = QStringLiteral("Lead");
    c.color = QColor(220, 120, 60);
    c.instrumentId = 1;
    c.instrumentName = QStringLiteral("Synth");
    c.instrumentPicture = pictures[0];
    c.midiEffects = { QStringLiteral("Chord"), QStringLiteral("Arpeggiator (off)") };
    for (int i = 0; i < 10; ++i) {
        trackchain::EffectEntry e;
        e.insertIndex = i;
        e.pluginId = i == 9 ? extraKey : 100 + i;
        e.name = QStringLiteral("Effect %1").arg(i + 1);
        e.isRack = i == 4;
        // The rack at i = 4 carries id 0 instead of 104, and a null picture.
        if (e.isRack)
            e.pluginId = 0;
        e.off = i == 6;
        e.picture = e.isRack ? QPixmap() : pictures[1 + i];
        c.effects << e;
    }
    return c;
}

void TrackChain_TwelveCardsAnimatedAndSettled(benchmark::State& state)
{
    const BenchApplication benchApp;
    theme::applyBuiltInTheme(0);
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    QList<QPixmap> pictures;
    for (int i = 0; i < 12; ++i)
        pictures << cardPicture(i);
    trackchain::Page page({});
    page.resize(1920, 260);
    page.show();
    // Sized in device pixels and then told the ratio, so page coordinates still fit: at ratio 2,
    // 3840 x 520 pixels measure 1920 x 260.
    QImage image(page.size() * page.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(page.devicePixelRatioF());
    int key = 1000;
    page.setContent(twelveCards(pictures, key));
    page.render(&image);
    double animatedMs = 0.0, settledMs = 0.0, worst = 0.0;
    int animated = 0, settled = 0;
    for (auto _ : state) {
        if (!page.animating())
            page.setContent(twelveCards(pictures, ++key)); // a new last card grows in
        page.stepAnimation();
        const bool running = page.animating();
        const auto start = std::chrono::steady_clock::now();
        page.render(&image);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        (running ? animatedMs : settledMs) += ms;
        ++(running ? animated : settled);
    }
    uiprefs::current().animatePanels = animate;
    // Weighted by frames: 150 animated at 2 ms and 50 settled at 1 ms average 1.75 ms.
    const double avg = (animatedMs + settledMs) / std::max(1, animated + settled);
    state.counters["avg_ms"] = avg;
    state.counters["worst_ms"] = worst;
    state.counters["animated_ms"] = animated ? animatedMs / animated : 0.0;
    state.counters["settled_ms"] = settled ? settledMs / settled : 0.0;
    state.counters["budget_ratio"] = avg > 0.0 ? (16.7 / 5.0) / avg : 0.0;
}

} // namespace

BENCHMARK(TrackChain_TwelveCardsAnimatedAndSettled)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
