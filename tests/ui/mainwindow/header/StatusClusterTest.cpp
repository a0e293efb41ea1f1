// The header status cluster: memory and frame-rate texts, the badge table,
// the output cell's peak text and clip latch, and the input choices.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/mainwindow/tracks/DemoMeters.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/tracks/InputChoices.h"
#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include "HeaderTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>

#include <cmath>

// Checks the status cluster, the output cell, the input choice decoding and the demo meter levels,
// with fake sources and clocks except in one test that counts real repaints. The cluster tests
// replace usageSource, call trackWindow to begin a run of frames, feed noteFrame or let the window
// paint, and then call sample with the elapsed milliseconds before reading the badge texts. The
// look, the built-in theme and the stored settings live outside the cluster, so they are set
// before a cluster is built, and tests that change the look end by setting it to badges.
TEST(StatusCluster, MemoryTexts)
{
    // The unit is chosen from the byte count before rounding. 1073217536 bytes are 1023.5 MB,
    // still below one GB, so they read 1024MB and not 1.0GB; 1048575 bytes round up to 1MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 1048575ull, "1MB" },
        { 1073741824ull, "1.0GB" },
        { 1073217536ull, "1024MB" },
        { 1610612736ull, "1.5GB" },
        { 0ull, "0MB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(statusbadge::formatMemory(bytes), QLatin1String(text)) << bytes;
    EXPECT_EQ(displayVersionText(), QStringLiteral("2027 Beta"));
}

TEST(StatusCluster, FrameRateIsWeightedByHowLongEachFrameStayed)
{
    HeaderStatusCluster cluster;
    // A source that returns false leaves the processor and memory badges alone, so only the frame
    // rate is at work here.
    cluster.usageSource = [](double*, std::uint64_t*) { return false; };
    struct Case {
        std::vector<double> intervalsMs;
        const char* text;
    };
    // Each interval counts in proportion to its own length: (10*10 + 10*10 + 100*100) / 120 = 85
    // ms, and 1000 / 85 = 11.8 gives 12FPS. Three frames in 120 ms would read 25 and hide the long
    // stall.
    const Case cases[] = {
        { { 10, 10, 100 }, "12FPS" },                 // not the plain average of 25
        { std::vector<double>(31, 16.0), "63FPS" },   // 62.5 rounds up
    };
    for (const Case& c : cases) {
        cluster.trackWindow();
        qint64 ns = 1'000'000;
        // The first stamp only starts the run, so three intervals take four calls. Stamps are in
        // nanoseconds, while sample takes milliseconds.
        cluster.noteFrame(ns);
        double total = 0;
        for (double ms : c.intervalsMs) {
            ns += qint64(ms * 1e6);
            total += ms;
            cluster.noteFrame(ns);
        }
        cluster.sample(qint64(total));
        EXPECT_EQ(cluster.fpsBadge->text, QLatin1String(c.text));
    }
    // A window that stops repainting keeps its rate for three seconds, then reads 0.
    cluster.sample(1500);
    // No frame was noted since the last case, so the idle time adds up: 1500 + 1500 = 3000 ms
    // still keeps the old rate, and one more millisecond drops it to 0.
    cluster.sample(1500);
    EXPECT_EQ(cluster.fpsBadge->text, QStringLiteral("63FPS"));
    cluster.sample(1);
    EXPECT_EQ(cluster.fpsBadge->text, QStringLiteral("0FPS"));
}

TEST(StatusCluster, OnlyUpdateRequestsThatPaintAreFrames)
{
    QWidget top;
    top.resize(200, 100);
    auto* cluster = new HeaderStatusCluster(&top);
    cluster->usageSource = [](double*, std::uint64_t*) { return false; };
    cluster->tickTimer->stop(); // the test samples by hand
    auto* canvas = new QWidget(&top);
    canvas->setGeometry(0, 40, 200, 60);
    canvas->setAutoFillBackground(true);
    top.show();
    QTest::qWait(50);
    // Showing the window paints it as well. A fresh run and a short sample keep those paints apart
    // from the measurements below.
    cluster->trackWindow();
    cluster->sample(1);

    // A flood of update requests with nothing to paint is no frame rate.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        // The event is delivered by processEvents, but no widget has called update, so there is
        // nothing to paint.
        QCoreApplication::postEvent(&top, new QEvent(QEvent::UpdateRequest));
        QApplication::processEvents();
    }
    // restart returns the time of the flood and sets the clock back to zero, so the 600 ms below
    // count from here.
    cluster->sample(clock.restart());
    EXPECT_LT(cluster->fpsBadge->text.chopped(3).toInt(), 10) << qPrintable(cluster->fpsBadge->text);

    // A widget repainted every 20 ms reads about 50 frames per second.
    cluster->trackWindow(); // as every tick does
    while (clock.elapsed() < 600) {
        canvas->update();
        // The wait runs the event loop, so each update is painted before the next one; without it
        // Qt would merge them into a single paint.
        QTest::qWait(20);
    }
    cluster->sample(clock.elapsed());
    const int fps = cluster->fpsBadge->text.chopped(3).toInt();
    // toInt gives 0 for a text that is no number, hence the check of the ending. The range is wide
    // because a wait can last longer than 20 ms.
    EXPECT_TRUE(cluster->fpsBadge->text.endsWith(QLatin1String("FPS")) && fps >= 30 && fps <= 55)
        << qPrintable(cluster->fpsBadge->text);
}

TEST(StatusCluster, ProcessorAndMemoryOnEverySecondTick)
{
    HeaderStatusCluster cluster;
    int reads = 0;
    cluster.usageSource = [&reads](double* cpu, std::uint64_t* bytes) {
        ++reads;
        *cpu = 140.0;
        *bytes = 3u << 20;
        return true;
    };
    // Fixes where the alternation starts; four samples then hold two that read the source.
    cluster.cpuTick = false;
    for (int i = 0; i < 4; ++i)
        cluster.sample(500);
    EXPECT_EQ(reads, 2);
    EXPECT_DOUBLE_EQ(cluster.cpuBadge->percent, 100.0); // clamped
    EXPECT_EQ(cluster.memoryBadge->text, QStringLiteral("3MB"));
    // A failed sample leaves both badges.
    cluster.usageSource = [](double*, std::uint64_t*) { return false; };
    // Two samples in a row are sure to include one that asks the failing source.
    cluster.sample(500);
    cluster.sample(500);
    EXPECT_EQ(cluster.memoryBadge->text, QStringLiteral("3MB"));
}

TEST(StatusCluster, BadgesFollowTheLookAndTheSettings)
{
    struct Case {
        const char* style;
        bool compact, simpleFace, fpsOn;
        bool cpu, memory, fps, version, output;
        int height;
    };
    // The frame-rate setting alone does not show its badge: the compact well and the simple quiet
    // face hide it although fpsOn is true. The second row differs from the first only in that
    // setting.
    const Case cases[] = {
        { "badges", false, false, true, true, true, true, true, false, 24 },
        { "badges", false, false, false, true, true, false, true, false, 24 },
        { "well", false, false, true, true, true, false, true, true, 80 },
        { "well", true, false, true, true, false, false, false, true, 26 },
        { "quiet", false, true, true, false, false, false, false, true, 80 },
    };
    for (const Case& c : cases) {
        setLook("status.style", c.style);
        app::openSettings()->setValue(settingskey::statusBadgeFps, c.fpsOn);
        HeaderStatusCluster cluster;
        cluster.simpleFace = c.simpleFace;
        cluster.compact = c.compact;
        // The face and the compact state are set after construction, so the flag is cleared before
        // the theme is applied again.
        cluster.lookApplied = false;
        cluster.applyThemeToBadges();
        // The cluster is never shown, so isVisible would be false for every badge; isHidden tells
        // whether the badge itself was hidden.
        EXPECT_EQ(!cluster.cpuBadge->isHidden(), c.cpu) << c.style;
        EXPECT_EQ(!cluster.memoryBadge->isHidden(), c.memory) << c.style;
        EXPECT_EQ(!cluster.fpsBadge->isHidden(), c.fps) << c.style;
        EXPECT_EQ(!cluster.versionBadge->isHidden(), c.version) << c.style;
        EXPECT_EQ(!cluster.outputCell->isHidden(), c.output) << c.style;
        EXPECT_EQ(cluster.height(), c.height) << c.style;
    }
    setLook("status.style", "well");
    app::openSettings()->setValue(settingskey::statusBadgeRam, false);
    HeaderStatusCluster cluster;
    // With the memory badge switched off the full width is 352.
    EXPECT_EQ(cluster.fullWidth(), 356 + 64 - 68);
    EXPECT_EQ(cluster.versionBadge->sizeHint(), QSize(76, 80));
    setLook("status.style", "badges");
}

TEST(StatusCluster, BadgeTextStandsOutFromTheHeaderInDarkAndLightThemes)
{
    // Each badge drawn over the header's own colour: its text must differ
    // clearly from that colour somewhere.
    auto contrast = [](const QImage& image, QColor behind) {
        // The measure is the largest sum of the three channel differences, from 0 to 765. A pixel
        // of 130,130,130 on a ground of 30,30,30 gives 300, which just meets the limit used below.
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                best = std::max(best, std::abs(c.red() - behind.red()) + std::abs(c.green() - behind.green())
                                          + std::abs(c.blue() - behind.blue()));
            }
        return best;
    };
    for (int kind : { 1, 2 }) {
        for (const char* look : { "badges", "quiet" }) {
            theme::applyBuiltInTheme(kind);
            setLook("status.style", look);
            HeaderStatusCluster cluster;
            cluster.lookApplied = false;
            cluster.applyThemeToBadges();
            cluster.memoryBadge->setText(QStringLiteral("93MB"));
            const QColor behind = currentPalette()[PaletteRole::transportBgTop];
            // The list names the base class so that badges of different classes can stand in it.
            for (QWidget* badge : std::initializer_list<QWidget*> { cluster.cpuBadge, cluster.memoryBadge, cluster.versionBadge }) {
                // Grows the badge to its hint in each direction but never shrinks it, so the text
                // is not cut off.
                badge->resize(badge->sizeHint().expandedTo(badge->size()));
                QImage image(badge->size(), QImage::Format_ARGB32);
                image.fill(behind);
                // DrawChildren without DrawWindowBackground leaves out the widget's own
                // background, so the filled header colour stays behind the text.
                badge->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                EXPECT_GE(contrast(image, behind), 300) << kind << " " << look << " " << badge->metaObject()->className();
            }
            cluster.resize(cluster.sizeHint());
            QImage shot(cluster.size(), QImage::Format_ARGB32);
            shot.fill(behind);
            cluster.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            // The picture is only for looking at; no check depends on it.
            shot.save(artefact(QStringLiteral("status-%1-%2.png").arg(QLatin1String(look), kind == 2 ? QStringLiteral("light") : QStringLiteral("dark"))));
        }
    }
    theme::applyBuiltInTheme(1);
    setLook("status.style", "badges");
}

TEST(StatusCluster, OutputCellPeakTextAndLatch)
{
    StatusOutputCell cell;
    std::int64_t now = 0;
    cell.clock = [&now] { return now; };
    struct Case {
        float peak;
        const char* text;
    };
    // 0.99999 is slightly below 0 dB and must not read -0.0. 1.0116 is 20 * log10(1.0116) = 0.1 dB
    // and gets a plus sign; zero has no level in dB and gives an empty text.
    const Case cases[] = { { 0.0f, "" }, { 1.0f, "0.0" }, { 0.99999f, "0.0" }, { 1.0116f, "+0.1" }, { 0.5f, "-6.0" } };
    for (const Case& c : cases) {
        // With 200 ms between calls the text follows each new peak, also downwards, as from +0.1
        // to -6.0.
        now += 200;
        cell.setLevels(c.peak, c.peak, c.peak, c.peak, false);
        EXPECT_EQ(cell.peakText, QLatin1String(c.text)) << c.peak;
    }
    // A click clears a lit latch once; without a latch it does nothing.
    int resets = 0;
    cell.onClick = [&resets] { ++resets; };
    cell.setLevels(1.2f, 1.2f, 1.2f, 1.2f, true);
    QTest::mouseClick(&cell, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    // The cell puts out its own latch on the click, besides calling onClick, so the second click
    // finds nothing to clear.
    EXPECT_FALSE(cell.clipped);
    QTest::mouseClick(&cell, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
}

TEST(InputChoices, MonoStereoAndFallbacks)
{
    struct Case {
        int choice, channels, defaultChoice;
        InputChannels expected;
    };
    // A choice from 1 up is a mono input, channel choice - 1. From 1001 up it is a stereo pair
    // starting at choice - 1001, which must be even and have both channels on the device: 1063 is
    // the pair 62/63 and just fits 64 inputs. Anything else, such as 0 or 65 on 64 inputs, goes to
    // the default choice, which has to pass the same test.
    const Case cases[] = {
        { 1, 8, 1, { 0, false } },
        { 64, 64, 1, { 63, false } },
        { 1001, 8, 1, { 0, true } },
        { 1063, 64, 1, { 62, true } },
        { 1002, 8, 3, { 2, false } },   // even: no stereo pair, the default
        { 1003, 1, 1, { 0, false } },   // the pair does not fit one input: the default
        { 1001, 1, 1005, { 0, false } }, // neither fits: channel 0, mono with one input
        { 9, 4, 1007, { 0, true } },     // neither fits: channel 0, stereo with two or more
        { 65, 64, 2, { 1, false } },
        { 0, 2, 1001, { 0, true } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeInputChoice(c.choice, c.channels, c.defaultChoice), c.expected) << c.choice;
    int left = 0, right = 0;
    // The right side would be channel 64, so it is held at 63, the last index.
    inputChannelPair({ 63, true }, left, right);
    EXPECT_EQ(left, 63);
    EXPECT_EQ(right, 63);
}

TEST(DemoMeters, EachChannelSwingsBetweenMinus36AndMinus3dB)
{
    float left[128], right[128];
    // Both start on the far side of the expected range, so the first levels replace them.
    double low = 0, high = -100;
    for (double t = 0; t < 20; t += 0.05) {
        demoMeterLevels(t, left, right);
        for (int i = 0; i < 128; ++i) {
            for (float v : { left[i], right[i] }) {
                // A level of zero would become minus infinity here and fail the lower bound.
                const double db = 20 * std::log10(v);
                low = std::min(low, db);
                high = std::max(high, db);
            }
        }
    }
    EXPECT_NEAR(low, -36.0, 0.05);
    EXPECT_NEAR(high, -3.0, 0.05);
    demoMeterLevels(0.0, left, right);
    // At time zero channel 1 has the phase 0.9: sin(0.9) * 16.5 - 19.5 is about -6.6 dB, a level
    // near 0.47. The sine's ends give -19.5 - 16.5 = -36 and -19.5 + 16.5 = -3.
    EXPECT_NEAR(left[1], std::pow(10.0, (std::sin(0.9) * 16.5 - 19.5) / 20.0), 1e-6);
    EXPECT_NE(left[1], left[2]); // own phases
}
