/*
 * Checks what the editor draws and the numbers behind it: stored pictures, curves, meter levels
 * and the spectrum. Audio goes through the plug-in's process call, a frame tick or meter update
 * carries the results into the editor, and a grab or render paints them. That order matters,
 * because cached pictures and animations are brought up to date while painting. Where time counts,
 * the meter test passes its own clock, while the picture test really waits. The transform, level
 * and colour functions are tested without an editor.
 */
#include "EditorFixture.h"

#include "mvp/dynamiceq/SpectrumAnalyser.h"
#include "mvp/dynamiceq/editor/EditorFonts.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>

using namespace mvde;
using editortest::EditorTest;

namespace {

QString artefactPath(const QString& name)
{
    // The path is made of joined string literals, so the macro must itself expand to a literal.
    // Creating a folder that already exists does no harm.
    QDir().mkpath(QStringLiteral(MVDE_ARTEFACT_DIR));
    return QStringLiteral(MVDE_ARTEFACT_DIR "/%1.png").arg(name);
}

// Distinct colours in a region: a crude check that something was drawn there.
int colourCount(const QImage& img, const QRect& r)
{
    QSet<QRgb> seen;
    // Looking at every second pixel in both directions is enough for a rough count and reads a
    // quarter of the region.
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

void feedTone(DynEqPlugin* plugin, double freq, float amp, int blocks)
{
    std::vector<float> l(512), r(512), ol(512), orr(512);
    // The phase survives from call to call, so consecutive blocks join without a jump that would
    // spread energy over the spectrum.
    static double phase = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i) {
            l[i] = r[i] = amp * float(std::sin(phase));
            phase += 2 * std::numbers::pi * freq / 48000.0;
        }
        float* in[2] = { l.data(), r.data() };
        float* out[2] = { ol.data(), orr.data() };
        plugin->process(in, out, 512);
    }
}

void feedNoise(DynEqPlugin* plugin, float amp, int blocks)
{
    std::vector<float> l(512), r(512), ol(512), orr(512);
    static unsigned seed = 1;
    float lp = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits are scaled to the range from -1 up to, but not including, 1. The
            // same fixed seed at program start makes the sequence repeatable.
            const float white = float(seed >> 8) / float(1 << 24) * 2.f - 1.f;
            lp += 0.05f * (white - lp); // darker than white noise
            l[i] = r[i] = amp * (lp * 3.f + 0.1f * white);
        }
        float* in[2] = { l.data(), r.data() };
        float* out[2] = { ol.data(), orr.data() };
        plugin->process(in, out, 512);
    }
}

} // namespace

TEST_F(EditorTest, PicturesOfTheEditor)
{
    struct Shot {
        const char* name;
        QSize size;
        double zoom;
    };
    const Shot shots[] = { { "1040x620", { 1040, 620 }, 1.0 }, { "760x440", { 760, 440 }, 1.0 },
                           { "1040x620_zoom1.5", { 1040, 620 }, 1.5 } };
    auto setState = [&](int which) {
        if (which == 0) {
            editor->applyPreset(0);
        } else if (which == 1) {
            editor->applyPreset(1);
            editor->selectBand(1);
        } else {
            editor->applyPreset(1);
            editor->selectBand(0);
        }
    };
    const char* states[3] = { "no_band", "tame_harsh_s_band2", "low_cut" };
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    for (const Shot& shot : shots) {
        editor->resize(shot.size);
        editor->setProperty("mvpEditorZoom", shot.zoom);
        for (int s = 0; s < 3; ++s) {
            setState(s);
            for (int i = 0; i < 8; ++i) { // some input, so that the spectrum shows
                feedNoise(plugin, 0.3f, 2);
                editor->frameTick();
            }
            // The pixmap is larger by the zoom and carries it as its pixel ratio, so the editor
            // still paints in its own units while the saved image has the full resolution.
            QPixmap pm(shot.size * shot.zoom);
            pm.setDevicePixelRatio(shot.zoom);
            // This first render starts the panel's fade, since animations are noted when painting.
            // The picture that is kept is the second one, taken after the wait on a cleared
            // pixmap.
            editor->render(&pm);
            QTest::qWait(450); // the band panel fades in and settles
            pm.fill(Qt::black);
            editor->render(&pm);
            const QImage img = pm.toImage();
            ASSERT_TRUE(img.save(artefactPath(QStringLiteral("dyneq_%1_%2").arg(states[s], shot.name))));
            EXPECT_EQ(img.size(), shot.size * shot.zoom);
            // Header, graph and meter column are painted.
            EXPECT_GT(colourCount(img, QRect(0, 0, img.width(), int(46 * shot.zoom))), 3);
            EXPECT_GT(colourCount(img, QRect(QPoint(0, int(60 * shot.zoom)), QSize(img.width() / 2, img.height() / 2))), 3);
            if (s > 0) {
                // The band panel shows over the graph.
                const QRect panel = QRectF(editor->bandPanelRect().topLeft() * shot.zoom,
                                           QSizeF(360, 136) * shot.zoom).toAlignedRect();
                EXPECT_GT(colourCount(img, panel), 10);
            }
        }
    }
    // The stored picture has a margin of 12 units round the 360 by 136 panel: 384 by 160, which at
    // zoom 1.5 is 576 by 240.
    EXPECT_EQ(editor->panelBack().size(), QSize(576, 240)); // zoom 1.5

    // A band dropping into place: pictures during its bounce.
    editor->setProperty("mvpEditorZoom", 1.0);
    editor->resize(1040, 620);
    const int added = editor->addBandAt(QPointF(editor->freqToX(900), editor->gainToY(5)));
    // The preset uses bands 0 and 1, so the next free one is 2.
    ASSERT_EQ(added, 2);
    int waited = 0;
    for (int ms : { 100, 200, 1000 }) {
        // The times count from the moment of adding, so only the difference is waited: 100, 100
        // and 800 ms.
        QTest::qWait(ms - waited);
        waited = ms;
        const QImage img = editor->grab().toImage();
        ASSERT_TRUE(img.save(artefactPath(QStringLiteral("dyneq_new_band_%1ms").arg(ms))));
    }
    EXPECT_DOUBLE_EQ(editor->bandBirthFactor(2, editor->now()), 1.0);
    editor->setProperty("mvpEditorZoom", 1.5);
    editor->grab();
    EXPECT_EQ(editor->panelFace().devicePixelRatio(), 1.5);
    editor->setProperty("mvpEditorZoom", 1.0);
    editor->grab();
    EXPECT_EQ(editor->panelBack().size(), QSize(384, 160));
}

TEST_F(EditorTest, PanelFaceIsRedrawnOnlyWhenItsTextChanges)
{
    editor->applyPreset(1);
    editor->selectBand(1);
    editor->grab();
    const QString key = editor->panelFaceKey();
    EXPECT_TRUE(key.startsWith(QStringLiteral("1|0|1|+0.0|+0.0dB|6.50kHz|"))) << key.toStdString();
    // Qt gives a pixmap a new cache key when its contents change, so an equal key shows that the
    // face was not painted again.
    const qint64 face = editor->panelFace().cacheKey();
    editor->grab();
    EXPECT_EQ(editor->panelFace().cacheKey(), face);
    setParam(1, FieldFreq, 6500.2f); // same text, knob step below 0.001
    editor->grab();
    EXPECT_EQ(editor->panelFace().cacheKey(), face);
    setParam(1, FieldFreq, 4800);
    editor->grab();
    EXPECT_NE(editor->panelFace().cacheKey(), face);
    EXPECT_TRUE(editor->panelFaceKey().contains(QStringLiteral("|4.80kHz|")));
}

TEST(DynamicsMeter, SegmentColours)
{
    // Twelve segments cover 60 dB, 5 dB each. From -60 dB, a level of -30 lights (60 - 30) / 5 = 6
    // of them, and a threshold of -45 falls at segment 3.
    const QColor blue(79, 146, 240), unlit(27, 43, 70), off(32, 35, 42);
    // -30 dB lights six segments; with the threshold at -45 dB the upper three are above it.
    for (int i = 0; i < 12; ++i) {
        const QColor c = DynEqEditor::dynamicsSegmentColour(1, i, -30, -45, true);
        if (i < 3)
            EXPECT_EQ(c, blue) << i;
        else if (i < 6)
            EXPECT_NE(c, blue) << i;
        else
            EXPECT_EQ(c, unlit) << i;
        EXPECT_EQ(DynEqEditor::dynamicsSegmentColour(1, i, -30, -45, false), off);
    }
    // The first segment above the threshold is one quarter white mixed with three quarters of the
    // colour (0, 224, 255).
    EXPECT_EQ(DynEqEditor::dynamicsSegmentColour(1, 3, -30, -45, true), QColor::fromRgbF(0.25f, 0.25f + 0.75f * 224 / 255.f, 1.f));
}

TEST_F(EditorTest, TotalCurveFollowsOutputWithNoBands)
{
    plugin->setParameter(kOutputParam, 3);
    editor->rebuildCurves();
    for (int i = 0; i < kCurvePoints; i += 50)
        EXPECT_FLOAT_EQ(editor->totalResponse()[i], 3.f);

    // A Bell's curve peaks at its gain at its frequency.
    makeBand(0, 0, 1000, 6);
    editor->rebuildCurves();
    // Curve points are spaced evenly in the logarithm of frequency, with 500 steps from 20 Hz to
    // 20 kHz. 1 kHz falls at 283.2, so point 283, about 998 Hz, is read, hence the tolerance.
    const int at1k = int(std::round(500 * std::log(1000.0 / 20) / std::log(1000.0)));
    // The output gain is added to the band's curve, 6 + 3 = 9 dB, and far below the Bell only the
    // 3 dB remain.
    EXPECT_NEAR(editor->totalResponse()[at1k], 9.0, 0.1);
    EXPECT_NEAR(editor->totalResponse()[0], 3.0, 0.1);
}

TEST(SpectrumAnalyser, TransformMatchesADirectDft)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    a->prepare(48000);
    for (int i = 0; i < SpectrumAnalyser::kSize; ++i) {
        a->re[i] = float(std::sin(0.05 * i) + 0.3 * std::cos(0.71 * i));
        a->im[i] = 0;
    }
    // The transform overwrites its input, so the direct sum needs a copy taken before it.
    std::vector<float> x(a->re, a->re + SpectrumAnalyser::kSize);
    fftInPlace(*a);
    // With 4096 points the two waves lie near bins 33 and 463, so strong bins are compared as well
    // as weak ones and both ends of the lower half.
    for (int k : { 0, 1, 33, 462, 2047 }) {
        std::complex<double> sum;
        for (int n = 0; n < SpectrumAnalyser::kSize; ++n)
            sum += double(x[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / SpectrumAnalyser::kSize);
        // The allowed error grows with the size of the sum but never falls below 0.002, which
        // leaves room for float rounding in weak bins.
        EXPECT_NEAR(a->re[k], sum.real(), 2e-3 * (1 + std::abs(sum))) << k;
        EXPECT_NEAR(a->im[k], sum.imag(), 2e-3 * (1 + std::abs(sum))) << k;
    }
}

TEST(SpectrumAnalyser, LevelsTiltAndRange)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    a->prepare(48000);
    EXPECT_NEAR(spectrumLevelDb(*a, 1000), -160, 1e-3);
    // Levels are tilted by 4.5 dB per octave around 1 kHz: 8 kHz is three octaves above, +13.5,
    // and 125 Hz three below, -13.5. Even the -160 dB floor is tilted.
    EXPECT_NEAR(spectrumLevelDb(*a, 8000), -160 + 13.5, 1e-3);
    EXPECT_NEAR(spectrumLevelDb(*a, 125), -160 - 13.5, 1e-3);
    for (float& s : a->spectrum)
        s = 1.f;
    EXPECT_NEAR(spectrumLevelDb(*a, 1000), 0, 1e-4);
    EXPECT_NEAR(spectrumLevelDb(*a, 8000), 13.5, 1e-4);
    // Bin positions of 2047 and above read -160 dB.
    EXPECT_NEAR(spectrumLevelDb(*a, 2047 * 48000.0 / 4096), -160 + 4.5 * std::log2(2047 * 48000.0 / 4096 / 1000), 1e-3);

    // A tone shows a peak at its bin.
    a->prepare(48000);
    for (int i = 0; i < 4096; ++i)
        a->push(float(std::sin(2 * std::numbers::pi * 1500.0 * i / 48000.0)));
    for (int i = 0; i < 30; ++i)
        updateSpectrum(*a, 0.72f);
    // The tone falls exactly on bin 128, so its peak is not split between two bins.
    const int bin = int(std::round(1500.0 * 4096 / 48000));
    EXPECT_GT(a->spectrum[bin], 100 * a->spectrum[bin + 40]);
}

TEST_F(EditorTest, SpectrumFillAndFreezeOnQuietInput)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    feedTone(plugin, 1000, 0.5f, 10);
    editor->frameTick();
    EXPECT_TRUE(editor->spectrumShown());
    editor->grab();
    EXPECT_LT(editor->spectrumPictureTopRow(), editor->spectrumPicture().height());

    // Silence: analysis goes on for 59 more ticks, then freezes.
    for (int i = 0; i < 59; ++i) {
        feedTone(plugin, 1000, 0.f, 1);
        editor->frameTick();
    }
    const auto frozen = editor->spectrumLevels();
    for (int i = 0; i < 5; ++i) {
        feedTone(plugin, 1000, 0.f, 1);
        editor->frameTick();
    }
    // Ticks are still counted after the freeze: 59 + 5 = 64. Loud input sets the count back to 0
    // and starts the analysis again.
    EXPECT_EQ(editor->quietTicks(), 64);
    EXPECT_EQ(editor->spectrumLevels(), frozen);
    feedTone(plugin, 3000, 0.5f, 2);
    editor->frameTick();
    EXPECT_EQ(editor->quietTicks(), 0);
    EXPECT_NE(editor->spectrumLevels(), frozen);
}

TEST_F(EditorTest, SilentSpectrumDrawsNoFill)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->frameTick();
    ASSERT_TRUE(editor->spectrumShown());
    editor->rebuildSpectrumImage();
    // A top row equal to the height lies just below the last row, which means that no column was
    // filled.
    EXPECT_EQ(editor->spectrumPictureTopRow(), editor->spectrumPicture().height());
}

TEST_F(EditorTest, MeterBallistics)
{
    feedTone(plugin, 1000, 1.0f, 4);
    double t = 10;
    editor->updateMeters(0.016, t);
    EXPECT_NEAR(editor->meterLevel(0), 0, 0.1);
    EXPECT_NEAR(editor->meterHold(0), 0, 0.1);
    EXPECT_NEAR(editor->inputPeak(), 0, 0.1);
    // Silence: the bar falls at 24 dB a second; the hold stays 1.2 s.
    for (int i = 0; i < 100; ++i) {
        t += 0.025;
        editor->updateMeters(0.025, t);
        if (i == 46) {
            EXPECT_NEAR(editor->meterHold(0), 0, 0.1); // 1.175 s
        }
    }
    EXPECT_NEAR(editor->meterLevel(0), -60, 0.2); // 2.5 s
    // Once its time is over the hold drops straight to the -120 dB floor and does not sink along
    // with the bar.
    EXPECT_EQ(editor->meterHold(0), -120.f);
    EXPECT_EQ(editor->inputPeak(), -120.f);
}

TEST(EditorFonts, FamiliesResolve)
{
    // Embedded families when the fonts were fetched, system fallbacks otherwise.
    EXPECT_FALSE(displayFamily().isEmpty());
    EXPECT_FALSE(monoFamily().isEmpty());
    EXPECT_FALSE(uiFamily().isEmpty());
    // Pixel sizes are whole numbers in Qt, so 10.6 becomes 11 and a half such as 9.5 goes up to
    // 10.
    EXPECT_EQ(monoFont(10.6, 600).pixelSize(), 11);
    EXPECT_EQ(uiFont(9.5, 800, 116).pixelSize(), 10);
    EXPECT_EQ(uiFont(13, 600, 112).letterSpacing(), 112);
}
