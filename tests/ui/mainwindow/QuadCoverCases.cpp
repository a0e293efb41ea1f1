// A tilted picture sized to fill its box.
#include "ui/mainwindow/project/QuadCover.h"

#include <QLineF>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>

TEST(QuadCover, TheSmallestCoveringScaleTimesTheMargin)
{
    // A rectangle of the box's own shape fills the box exactly, times the margin.
    const QPolygonF wide({{10, 10}, {382, 10}, {382, 219}, {10, 219}});
    const QPolygonF fit = fitQuadToCover(wide, 744, 418, 1.01);
    ASSERT_EQ(fit.size(), 4);
    EXPECT_NEAR(fit.boundingRect().width(), 744 * 1.01, 1e-6);
    EXPECT_NEAR(fit.boundingRect().height(), 418 * 1.01, 1e-6);
    EXPECT_NEAR(fit.boundingRect().center().x(), 372, 1e-9);

    // A square in 372 x 209: a centred square whose side is 372 x 1.01, never less.
    const QPolygonF square({{0, 0}, {50, 0}, {50, 50}, {0, 50}});
    const QPolygonF s = fitQuadToCover(square, 372, 209, 1.01);
    ASSERT_EQ(s.size(), 4);
    EXPECT_NEAR(s.boundingRect().center().x(), 186, 1e-9);
    EXPECT_NEAR(s.boundingRect().center().y(), 104.5, 1e-9);
    const double side = s.boundingRect().width();
    EXPECT_GE(side, 372 * 1.01 - 1e-9);
    EXPECT_NEAR(side, 372 * 1.01, 372 * 1e-5);
    EXPECT_NEAR(s.boundingRect().height(), side, 1e-9);

    // Both windings give the same quad (in their own point order).
    const QPolygonF tilted({{10, 0}, {100, 20}, {90, 80}, {0, 60}});
    QPolygonF reversed;
    for (int i = 3; i >= 0; --i)
        reversed << tilted[i];
    const QPolygonF a = fitQuadToCover(tilted, 300, 200, 1.01);
    const QPolygonF b = fitQuadToCover(reversed, 300, 200, 1.01);
    ASSERT_EQ(a.size(), 4);
    ASSERT_EQ(b.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(QLineF(a[i], b[3 - i]).length(), 1e-9);
}

TEST(QuadCover, ShapesThatCannotCoverGiveNothing)
{
    const QPolygonF cases[] = {
        QPolygonF({{0, 0}, {10, 0}, {10, 10}}),                   // three points
        QPolygonF({{0, 0}, {10, 0}, {10, 10}, {5, 12}, {0, 10}}), // five
        QPolygonF({{0, 0}, {5, 5}, {10, 10}, {20, 20}}),          // on one line: no area to cover with
        QPolygonF({{0, 0}, {100, 1}, {100, 1.02}, {0, 0.02}}),    // too thin for 12 growths
    };
    for (const QPolygonF& q : cases)
        EXPECT_TRUE(fitQuadToCover(q, 300, 200, 1.01).isEmpty()) << q.size();
    EXPECT_TRUE(fitQuadToCover(QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 0, 200, 1.01).isEmpty());
}
