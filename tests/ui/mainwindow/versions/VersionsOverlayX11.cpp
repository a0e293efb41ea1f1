// The versions overlay on an X server, over a shown window: the stack, a
// project never saved, the compare view with both renders ready and the
// confirmation, each written as a picture and looked at.
#include "VersionsOverlaySupport.h"
#include "VersionsViewTestSupport.h"

#include "ui/mainwindow/versions/ComparePanel.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

using versionstest::Stage;

namespace {

// The assertion needs a function returning void. If it fails it leaves only this helper, and the
// calling test goes on.
void show(Stage& stage)
{
    stage.host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stage.host.get()));
}

void save(Stage& stage, const QString& name)
{
    // Pending layout and paint events are handled first, so that the picture shows the state after
    // the last step.
    QCoreApplication::processEvents();
    const QImage image = stage.overlay->grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(shot(name)));
}

// An engine that has read back two renders: envelopes, differences and places.
versionab::ComparePanel* readyEngine(projectversions::VersionsOverlay& overlay)
{
    auto* engine = new versionab::ComparePanel(&overlay);
    engine->preview = {};
    versionab::CompareAnalysis& a = engine->analysis;
    a.bins = 240;
    a.duration = 96;
    // 240 bins over 96 s are 0.4 s each. Side A is 0.25 louder between 0.42 and 0.55 of the
    // length, which is 40.3 to 52.8 s, the first region below. The second, 76.8 to 80.6 s, is 0.8
    // to 0.84.
    for (int i = 0; i < a.bins; ++i) {
        const double t = i / double(a.bins);
        const float base = float(0.35 + 0.3 * std::sin(t * 19) * std::sin(t * 3.1));
        const float changed = t > 0.42 && t < 0.55 ? 0.25f : 0.0f;
        a.envelopeA.push_back(std::clamp(base + changed, 0.05f, 1.0f));
        a.envelopeB.push_back(std::clamp(base, 0.05f, 1.0f));
        // Comes after both envelopes because it reads their newest values. The extra 0.3 marks a
        // place that differs although both sides are equally loud.
        a.difference.push_back(std::abs(a.envelopeA.back() - a.envelopeB.back()) + (t > 0.8 && t < 0.84 ? 0.3f : 0));
    }
    a.regions = { { 40.3, 52.8, 0.6, QStringLiteral("Louder: the bass comes in") },
                  { 76.8, 80.6, 0.3, QStringLiteral("Different drums") } };
    a.displayOrder = { 0, 1 };
    a.summary = { QStringLiteral("2 places differ.") };
    a.generation = 1;
    engine->state = versionab::CompareState::Ready;
    engine->position = 31.5;
    engine->currentSide = 1;
    // Handed over last, so the overlay first sees the engine with its results complete.
    overlay.setEngine(engine);
    return engine;
}

} // namespace

TEST(VersionsOverlayX11, TheStackOfVersions)
{
    qputenv("MORVELLAN_REDUCE_MOTION", "0");
    Stage stage;
    show(stage);
    stage.open(8);
    // Well past the opening, so the cards are at rest in the picture.
    stage.run(2500);
    EXPECT_NEAR(stage.overlay->opened, 1.0, 1e-9);
    save(stage, QStringLiteral("versions-stack-1280x800.png"));
    EXPECT_GT(stage.overlay->paintCount, 0);
    qunsetenv("MORVELLAN_REDUCE_MOTION");
}

TEST(VersionsOverlayX11, AProjectNeverSaved)
{
    Stage stage;
    show(stage);
    stage.open(0, QString());
    stage.run(1500);
    save(stage, QStringLiteral("versions-never-saved.png"));
}

TEST(VersionsOverlayX11, TheCompareViewWithBothRendersReady)
{
    Stage stage;
    show(stage);
    stage.open(6);
    stage.overlay->changesSince = [](const projectversions::Entry&) {
        QStringList lines;
        // Both markers take the same number, so the third line reads "Track 3: volume +3.0 dB".
        for (int i = 1; i <= 9; ++i)
            lines << QStringLiteral("Track %1: volume +%2.0 dB").arg(i).arg(i);
        return lines;
    };
    stage.run(800);
    readyEngine(*stage.overlay);
    stage.overlay->openCompare(1);
    stage.run(800);
    save(stage, QStringLiteral("versions-compare-ready.png"));
    // The strip was drawn for this analysis and side; the other side redraws it.
    EXPECT_EQ(stage.overlay->stripGeneration, 1);
    // Matches currentSide in the prepared engine, just as the strip's generation matches the
    // analysis.
    EXPECT_EQ(stage.overlay->stripSide, 1);
    // Changing the side does not redraw the strip by itself. The steps and the grab below cause
    // the paint that does, after which stripSide follows.
    stage.overlay->engine->currentSide = 0;
    stage.run(50);
    QCoreApplication::processEvents();
    stage.overlay->grab();
    EXPECT_EQ(stage.overlay->stripSide, 0);

    // While rendering: the progress line, the bar and its percentage.
    auto* engine = stage.overlay->engine.data();
    engine->state = versionab::CompareState::Rendering;
    // The clock stands still at 20 s and the render began at 8 s, so the picture always shows 12 s
    // of work.
    engine->clockMs = [] { return qint64(20000); };
    engine->sides[0].status = QStringLiteral("Rendering 0:40 of 1:36");
    // The shown progress is set together with the real one, so the bar does not have to catch up
    // first.
    engine->sides[0].progress = engine->sides[0].progressShown = 0.65;
    engine->sides[0].renderStartMs = 8000;
    // Agrees with the status text: 0:40 of 1:36 is 40 / 96, about 0.42.
    engine->sides[0].renderFraction = 0.42;
    engine->sides[1].progress = 1.0;
    stage.run(100);
    save(stage, QStringLiteral("versions-compare-rendering.png"));
    engine->state = versionab::CompareState::Idle;
}

TEST(VersionsOverlayX11, TheConfirmationBeforeGoingBack)
{
    Stage stage;
    show(stage);
    stage.open(5);
    stage.run(800);
    QTest::mouseClick(stage.overlay, Qt::LeftButton, {}, stage.overlay->bottomButtonRect(1).center().toPoint());
    ASSERT_TRUE(stage.overlay->confirmOpen);
    // The confirmation fades in over 0.14 s, so it is fully opaque by now.
    stage.run(400);
    save(stage, QStringLiteral("versions-confirm.png"));
}

TEST(VersionsOverlayX11, TheSmallestCompareViewAndCardsWithoutPictures)
{
    Stage stage(QSize(1280, 480));
    show(stage);
    stage.open(4, QStringLiteral("/songs/Song.morvellan"), false);
    stage.overlay->changesSince = [](const projectversions::Entry&) {
        QStringList lines;
        // Eight changes are more than the six rows of a 160 px panel, so this picture shows the
        // shortened list.
        for (int i = 1; i <= 8; ++i)
            lines << QStringLiteral("Lead %1: moved 1 bar later").arg(i);
        return lines;
    };
    stage.run(800);
    save(stage, QStringLiteral("versions-no-pictures-1280x480.png"));
    stage.overlay->openCompare(0);
    stage.run(800);
    // A window 480 high brings the lower panel down to its smallest height.
    EXPECT_EQ(stage.overlay->lowerPanelRect().height(), 160);
    save(stage, QStringLiteral("versions-compare-160px.png"));
}
