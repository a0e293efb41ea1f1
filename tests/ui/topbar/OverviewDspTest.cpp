// The monitor panel's analysis: the FFT against a direct transform, the band
// levels of a sine, the stereo fold, the scope trigger and decay, the stored
// mode, the feed from the engine's rings, and what the three views look like.
#include "ui/topbar/LCDWaveformOverview.h"

#include "engine/callback/MasterStage.h"
#include "engine/mixer/MixerState.h"
#include "TopbarTestSupport.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Starts at phase zero, so sample 0 is 0 and the wave rises from there when the amplitude is
// positive. A negative amplitude gives the inverted wave.
std::vector<float> sine(double hz, double rate, int n, double amplitude = 1.0)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return out;
}

// The holder owns the panel and the returned pointer is just a shorthand, valid until the holder
// is reset or goes out of scope. The size is the one the classic display gives its overview.
LCDWaveformOverview* panelIn(int mode, std::unique_ptr<LCDWaveformOverview>& holder)
{
    holder = std::make_unique<LCDWaveformOverview>();
    holder->setMode(mode, false);
    holder->resize(129, 50);
    return holder.get();
}

} // namespace

TEST(OverviewFft, matchesADirectTransformForEverySize)
{
    // Powers of two, from the smallest that has a butterfly up to 2048.
    for (int n : { 2, 8, 64, 2048 }) {
        std::vector<float> re(static_cast<std::size_t>(n));
        std::vector<float> im(static_cast<std::size_t>(n), 0.0f);
        // Neither frequency fits a whole number of periods into these sizes, so energy spreads
        // over many bins and a misplaced bin or a wrong twiddle factor shows up.
        for (int i = 0; i < n; ++i)
            re[static_cast<std::size_t>(i)] = static_cast<float>(0.6 * std::sin(0.37 * i) + 0.3 * std::cos(1.9 * i + 0.2));
        // The transform overwrites its arrays, so the direct sum needs a copy of the samples.
        const std::vector<float> input = re;
        lcdmonitor::fftInPlace(re, im);
        double worst = 0.0;
        for (int k = 0; k < n; ++k) {
            // The definition of the transform, summed in double precision with a negative
            // exponent. A transform with the opposite sign would give conjugated bins and fail
            // here.
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += double(input[static_cast<std::size_t>(i)]) * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
            // Bins compared after the band levels' own scaling (4 / N).
            worst = std::max(worst, std::abs(std::complex<double>(re[k], im[k]) - sum) * 4.0 / n);
        }
        // After the scaling this allows a raw error of about 0.05 at size 2048, which leaves room
        // for single precision rounding.
        EXPECT_LT(worst, 1e-4) << "size " << n;
    }
}

TEST(OverviewSpectrum, aFullScaleSineLightsTheBandsAroundItsFrequency)
{
    std::unique_ptr<LCDWaveformOverview> holder;
    LCDWaveformOverview* panel = panelIn(LCDWaveformOverview::Spectrum, holder);
    // By the edges used in the next test, 30 * 600^(k / 40), band 21 runs from about 862 to 1012
    // Hz and band 22 on to about 1187 Hz. 1 kHz sits close to their shared edge, so both light up
    // near 0 dB while the bands on either side stay below -55.
    panel->pushSpectrumFrame(sine(1000.0, 48000.0, 4096), 48000.0);
    const std::vector<float>& bands = panel->bands();
    ASSERT_EQ(bands.size(), 40u);
    EXPECT_NEAR(bands[21], -1.0, 0.75);
    EXPECT_NEAR(bands[22], 0.0, 0.75);
    EXPECT_LT(bands[20], -55.0f);
    EXPECT_LT(bands[23], -55.0f);
}

TEST(OverviewSpectrum, bandsAboveTheTopFrequencyStayAtTheFloorAndSilenceEmpties)
{
    std::unique_ptr<LCDWaveformOverview> holder;
    LCDWaveformOverview* panel = panelIn(LCDWaveformOverview::Spectrum, holder);
    // White-ish noise at 22,050 Hz: the top frequency is 10,694.25 Hz.
    std::vector<float> noise(4096);
    // A fixed seed gives the same noise on every run, so the level checks cannot fail by chance.
    std::uint32_t seed = 12345;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which fit an int without turning negative. The remainder is 0
        // to 2000, so the samples lie between -1 and 1.
        v = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1000.0f;
    }
    panel->pushSpectrumFrame(noise, 22050.0);
    const std::vector<float>& bands = panel->bands();
    ASSERT_EQ(bands.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        // The lower edge of band k: 40 bands in equal ratios from 30 Hz to 18 kHz. Band 36 starts
        // near 9,494 Hz and still gets signal; band 37 starts near 11,140 Hz, so 37 to 39 have to
        // read exactly the floor. Bands 0 to 2 are a few hertz wide, and no level is demanded of
        // them.
        const double lo = 30.0 * std::pow(600.0, k / 40.0);
        if (lo >= 10694.25)
            EXPECT_EQ(bands[static_cast<std::size_t>(k)], -66.0f) << "band " << k;
        else if (k > 2)
            EXPECT_GT(bands[static_cast<std::size_t>(k)], -66.0f) << "band " << k;
    }
    // Bands fall at 36 dB/s; silence long enough empties the list.
    for (int i = 0; i < 60 && !panel->bands().empty(); ++i) {
        // The fall follows elapsed time, so the test has to wait for real. From 0 dB down to -66
        // at 36 dB/s takes about 1.8 s, some 37 rounds of 50 ms; the limit of 60 leaves a margin
        // and keeps a stuck panel from looping forever.
        QTest::qWait(50);
        panel->pushSpectrumFrame(std::vector<float>(4096, 0.0f), 22050.0);
    }
    EXPECT_TRUE(panel->bands().empty());
    // Another mode's feed is ignored.
    panel->setMode(LCDWaveformOverview::Scope, false);
    panel->pushSpectrumFrame(noise, 22050.0);
    EXPECT_TRUE(panel->bands().empty());
}

TEST(OverviewStereo, pointsFoldIntoTheUpperHalfByBalance)
{
    // The horizontal axis runs against the side signal and the vertical one along mid. Left only
    // gives mid = side, hence up and to the left. Where the sine is negative the same point would
    // land at the lower right; the fold turns it by half a circle, back to the upper left.
    const struct
    {
        const char* what;
        float left, right;
        double x, y; // direction of every point
    } rows[] = {
        { "mono stands on the vertical axis", 0.5f, 0.5f, 0.0, 1.0 },
        { "inverted mono folds up as well", -0.5f, -0.5f, 0.0, 1.0 },
        { "left only lies on the upper-left diagonal", 0.5f, 0.0f, -0.7071, 0.7071 },
        { "right only lies on the upper-right diagonal", 0.0f, 0.5f, 0.7071, 0.7071 },
    };
    for (const auto& row : rows) {
        std::unique_ptr<LCDWaveformOverview> holder;
        LCDWaveformOverview* panel = panelIn(LCDWaveformOverview::Stereo, holder);
        const std::vector<float> l = sine(440.0, 48000.0, 4096, row.left);
        const std::vector<float> r = sine(440.0, 48000.0, 4096, row.right);
        std::vector<float> mid(4096), side(4096);
        for (int i = 0; i < 4096; ++i) {
            // The panel takes mid and side, not left and right. Halving the sum and difference
            // keeps full-scale channels within -1 to 1.
            mid[static_cast<std::size_t>(i)] = (l[static_cast<std::size_t>(i)] + r[static_cast<std::size_t>(i)]) / 2;
            side[static_cast<std::size_t>(i)] = (l[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)]) / 2;
        }
        panel->pushStereoFrame(mid, side);
        const auto& points = panel->points();
        ASSERT_FALSE(points.empty()) << row.what;
        // The 4096 samples are thinned out, so the cost of painting stays bounded.
        EXPECT_LE(points.size(), 512u) << row.what;
        for (const QPointF& p : points) {
            const double len = std::hypot(p.x(), p.y());
            // Silent samples must not leave a point at the origin: it has no direction, and the
            // divisions below would fail on it.
            ASSERT_GT(len, 0.0);
            ASSERT_LE(len, 1.0 + 1e-9);
            ASSERT_NEAR(p.x() / len, row.x, 1e-3) << row.what;
            ASSERT_NEAR(p.y() / len, row.y, 1e-3) << row.what;
        }
        panel->pushStereoFrame(std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f));
        EXPECT_TRUE(panel->points().empty()) << row.what << ": silence empties the view";
    }
}

TEST(OverviewScope, silenceDrawsAFlatLineAndShortBlocksDecayToNoSignal)
{
    std::unique_ptr<LCDWaveformOverview> holder;
    LCDWaveformOverview* panel = panelIn(LCDWaveformOverview::Scope, holder);
    EXPECT_TRUE(panel->trace().empty()) << "NO SIGNAL before any frame";
    // Silence counts as a signal: a full block of zeros gives a flat line of 128 points, while an
    // empty trace stands for no signal at all.
    panel->pushScopeFrame(std::vector<float>(4096, 0.0f));
    ASSERT_EQ(panel->trace().size(), 128u);
    for (float v : panel->trace())
        EXPECT_EQ(v, 0.0f);

    panel->pushScopeFrame(sine(480.0, 48000.0, 4096, 0.2));
    ASSERT_EQ(panel->trace().size(), 128u);
    // The trace starts at a rising zero crossing and moves 70 % towards the new points.
    EXPECT_NEAR(panel->trace()[0], 0.0f, 0.01f);
    EXPECT_GT(panel->trace()[1], 0.0f);
    const float peak = *std::max_element(panel->trace().begin(), panel->trace().end());
    // The flat line was the starting point, so one frame covers 70 % of the way from 0 to 0.2,
    // which is 0.14.
    EXPECT_NEAR(peak, 0.7f * 0.2f, 0.01f);

    int blocks = 0;
    while (!panel->trace().empty() && blocks < 100) {
        // Two samples are too few to draw a trace from, so the old one fades instead. From a peak
        // of 0.14, three blocks at 0.6 still leave about 0.03. The limit of 100 ends the loop
        // should the trace fail to empty.
        panel->pushScopeFrame({ 0.1f, 0.2f });
        ++blocks;
    }
    EXPECT_TRUE(panel->trace().empty());
    EXPECT_GT(blocks, 3) << "the trace fades by 0.6 per short block";
}

TEST(OverviewMode, storedModesOutsideTheRangeReadAsScope)
{
    // The setting can hold anything, so a value outside 0 to 3 or text that is no number has to
    // fall back to 0 instead of becoming an invalid mode.
    const struct
    {
        QVariant stored;
        int expected;
    } rows[] = { { 2, 2 }, { 3, 3 }, { -1, 0 }, { 4, 0 }, { QStringLiteral("abc"), 0 } };
    for (const auto& row : rows) {
        QSettings().setValue(QStringLiteral("lcd/monitorMode"), row.stored);
        LCDWaveformOverview panel;
        EXPECT_EQ(panel.currentMode(), row.expected) << row.stored.toString().toStdString();
    }
    QSettings().remove(QStringLiteral("lcd/monitorMode"));
}

TEST(OverviewMode, fourClicksComeBackAndTheSwitchAnimates)
{
    // Stored before the panel is built, because the constructor reads it. Starting at 1, the
    // clicks walk through 2, 3 and 0 and return to 1.
    QSettings().setValue(QStringLiteral("lcd/monitorMode"), 1);
    uiprefs::current().animatePanels = true;
    LCDWaveformOverview panel;
    panel.resize(129, 50);
    panel.show();
    const int seen[] = { 2, 3, 0, 1 };
    for (int expected : seen) {
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(60, 25));
        EXPECT_EQ(panel.currentMode(), expected);
        // Each click stores its mode at once, so a panel built later opens where this one was
        // left.
        EXPECT_EQ(QSettings().value(QStringLiteral("lcd/monitorMode")).toInt(), expected);
        EXPECT_TRUE(panel.listening()) << "a caption or a pulse runs on the tick";
        if (expected == LCDWaveformOverview::Off)
            EXPECT_EQ(panel.runningPulse(), 1);
        if (expected == LCDWaveformOverview::Scope)
            EXPECT_EQ(panel.runningPulse(), 2) << "switching on from off";
    }
    // Other buttons do not advance the mode.
    QTest::mouseClick(&panel, Qt::RightButton, {}, QPoint(60, 25));
    EXPECT_EQ(panel.currentMode(), 1);

    uiprefs::current().animatePanels = false;
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(60, 25));
    EXPECT_EQ(panel.captionEnds(), 0) << "no caption without animations";
    // This preference is shared by the whole process, so it is set back to the value used above.
    uiprefs::current().animatePanels = true;
    QSettings().remove(QStringLiteral("lcd/monitorMode"));
}

TEST(OverviewLooks, scopeSpectrumAndStereoScreenshots)
{
    topbartest::loadInter();
    const std::vector<float> l = sine(220.0, 48000.0, 4096, 0.25);
    // A frequency of its own makes the channels differ, so that mid and side are both non-zero and
    // the stereo view has some spread.
    std::vector<float> r = sine(330.0, 48000.0, 4096, 0.2);
    std::vector<float> mid(4096), side(4096);
    for (int i = 0; i < 4096; ++i) {
        mid[static_cast<std::size_t>(i)] = (l[static_cast<std::size_t>(i)] + r[static_cast<std::size_t>(i)]) / 2;
        side[static_cast<std::size_t>(i)] = (l[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)]) / 2;
    }
    const struct
    {
        int mode;
        const char* file;
    } rows[] = { { 0, "overview_scope.png" }, { 1, "overview_spectrum.png" }, { 2, "overview_stereo.png" } };
    for (const auto& row : rows) {
        std::unique_ptr<LCDWaveformOverview> holder;
        LCDWaveformOverview* panel = panelIn(row.mode, holder);
        // All three feeds are pushed in each mode, and the panel takes the one that fits. The
        // scope closes 70 % of the gap per frame, so after five frames about 0.2 % of it is left.
        for (int i = 0; i < 5; ++i) {
            panel->pushScopeFrame(mid);
            panel->pushSpectrumFrame(mid, 48000.0);
            panel->pushStereoFrame(mid, side);
        }
        const QImage image = topbartest::shoot(*panel, QLatin1String(row.file));
        // The trace colour shows inside the plot.
        const QColor wave = currentPalette()[PaletteRole::waveTop];
        int lit = 0;
        for (int y = 5; y < 46; ++y)
            for (int x = 7; x < 120; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels. The tolerance accepts pixels that
                // smoothing or blending has shifted a little from the pure trace colour.
                if (std::abs(c.red() - wave.red()) + std::abs(c.green() - wave.green()) + std::abs(c.blue() - wave.blue()) < 60)
                    ++lit;
            }
        EXPECT_GT(lit, 8) << row.file;
    }
}

TEST(OverviewFeed, theEngineRingsReachTheModeInForceAtTheWindowsCadence)
{
    // At unity gain the output equals the input, so the sine arrives in the rings at full scale.
    engine::setMasterVolume(1.0f);
    const std::vector<float> wave = sine(1000.0, 48000.0, 4096);
    const std::vector<float> post(4096, 0.0f);
    std::vector<float> out(8192);
    engine::OutputBlockPeaks peaks;
    // Runs one master block as the engine would, which is what fills the rings the panel reads.
    // The output holds two channels of 4096 frames, hence 8192 floats.
    engine::rtMasterStage(wave.data(), wave.data(), post.data(), post.data(), out.data(), 0, 4096, peaks);

    std::unique_ptr<LCDWaveformOverview> holder;
    LCDWaveformOverview* panel = panelIn(LCDWaveformOverview::Spectrum, holder);
    EXPECT_FALSE(panel->feedFromEngine(1000, 48000.0)) << "hidden panels are not fed";
    panel->show();
    // The same time stamp as the refused call above: a refusal while hidden does not start the 16
    // ms interval.
    ASSERT_TRUE(panel->feedFromEngine(1000, 48000.0));
    ASSERT_EQ(panel->bands().size(), 40u);
    EXPECT_GT(panel->bands()[22], -3.0f) << "the output's 1 kHz reaches the bands";
    EXPECT_FALSE(panel->feedFromEngine(1010, 48000.0)) << "at most every 16 ms";
    panel->setMode(LCDWaveformOverview::Stereo, false);
    // Exactly 16 ms after the last accepted feed at 1000. The refused call at 1010 did not push
    // the interval back.
    ASSERT_TRUE(panel->feedFromEngine(1016, 48000.0));
    ASSERT_FALSE(panel->points().empty());
    EXPECT_NEAR(panel->points().front().x(), 0.0, 1e-6) << "equal channels are mono";
    panel->setMode(LCDWaveformOverview::Scope, false);
    ASSERT_TRUE(panel->feedFromEngine(1040, 48000.0));
    EXPECT_EQ(panel->trace().size(), 128u);
    panel->setMode(LCDWaveformOverview::Off, false);
    // 40 ms have passed, so it is the Off mode that refuses here, not the cadence.
    EXPECT_FALSE(panel->feedFromEngine(1080, 48000.0));
}
