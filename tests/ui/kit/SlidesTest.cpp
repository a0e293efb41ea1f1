// Row slides and reveal slides: nothing for a zero shift, a new slide clears
// the old, their lengths, and a picture half way.
#include "MotionTestSupport.h"

#include "ui/kit/RevealSlides.h"
#include "ui/kit/RowSlides.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

namespace {

/** Rows of alternating colours, `rows` of 30 px. */
class RowsWidget : public QWidget
{
public:
    int rows = 6;
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int i = 0; i < rows; ++i) {
            p.fillRect(0, i * 30, width(), 30, QColor::fromHsv((i * 47) % 360, 120, 200));
            p.drawText(8, i * 30 + 20, QStringLiteral("Row %1").arg(i + 1));
        }
    }
};

} // namespace

TEST(RowSlides, AZeroShiftShowsNothingAndAChangeSlidesFor150Ms)
{
    RowsWidget rows;
    rows.resize(300, 240);
    rows.show();
    rowanim::Slides slides;
    QObject parent;
    int applied = 0;
    EXPECT_FALSE(rowanim::run(slides, &parent, {rowanim::Target {&rows, {}, 60}}, [&] { ++applied; return 0; }));
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(slides.overlays.isEmpty());

    EXPECT_TRUE(rowanim::run(slides, &parent, {rowanim::Target {&rows, {}, 60}}, [&] {
        ++applied;
        rows.rows = 7;
        return 30;
    }));
    EXPECT_EQ(applied, 2);
    ASSERT_EQ(slides.overlays.size(), 1);
    ASSERT_TRUE(slides.animation);
    EXPECT_EQ(slides.animation->duration(), 150);
    EXPECT_EQ(slides.animation->property("morvellanNaturalMs").toInt(), 150);
    QPointer<rowanim::SlideOverlay> first = slides.overlays.first();

    // Half way: the old rows below the split sit 15 px lower.
    first->progress = 0.5;
    kittest::save(first->grab(), QStringLiteral("slide-mid.png"));

    // A second change removes the first slide's overlay at once.
    EXPECT_TRUE(rowanim::run(slides, &parent, {rowanim::Target {&rows, {}, 60}}, [&] { return -30; }));
    EXPECT_TRUE(first.isNull() || first->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(slides.overlays.isEmpty(), 10000); // gone when the animation ends
    EXPECT_FALSE(slides.animation);
}

TEST(RevealSlides, LastsTheTicksOf180MsAndNeedsABand)
{
    kittest::SteppedClock clock;
    QWidget host;
    host.resize(300, 200);
    host.show();
    const QPixmap before = host.grab();
    EXPECT_EQ(revealslide::slide(&host, before, 50, 0, -1, true), nullptr);
    host.hide();
    EXPECT_EQ(revealslide::slide(&host, before, 50, 40, -1, true), nullptr);
    host.show();
    QPointer<revealslide::Overlay> overlay = revealslide::slide(&host, before, 50, 40, -1, true);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->objectName(), QStringLiteral("MorvellanRevealSlide"));
    EXPECT_EQ(overlay->areaHeight, 200);
    clock.tick(170);
    EXPECT_TRUE(overlay->isVisible());
    clock.tick(15);
    EXPECT_FALSE(overlay && overlay->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), 10000);
}
