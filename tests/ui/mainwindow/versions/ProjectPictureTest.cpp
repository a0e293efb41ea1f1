// The project picture: the densest window of the arrangement, the outline
// fitting behind the card enlargement, and the written PNG.
#include "ui/mainwindow/versions/ProjectPicture.h"
#include "ui/startscreen/ProjectPictures.h"
#include "VersionsViewTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace {

QList<QRectF> rows(int count, double rowHeight, double width, double left = 0)
{
    QList<QRectF> out;
    for (int i = 0; i < count; ++i)
        out << QRectF(left, i * rowHeight, width, rowHeight);
    return out;
}

} // namespace

TEST(ProjectPicture, TheWindowFramesTheDensestPartLeftmostOnTies)
{
    const double k = 740.0 / 418.0;
    const QList<QRectF> eight = rows(8, 72, 2000);
    const QRectF w = pictureWindow(eight, QRectF(0, 0, 2000, 576), k, 72);
    EXPECT_NEAR(w.height(), 720.0, 1e-9);
    EXPECT_NEAR(w.width(), 1274.6, 0.05);
    // Even coverage: one of the leftmost candidates (whole cells are counted,
    // so the second step may hold one more column).
    const double step = (2000 - w.width()) / 96;
    EXPECT_LE(w.left(), step + 1e-9);
    EXPECT_NEAR(w.center().y(), 288.0, 1e-9);

    // A dense block on the right pulls the window there.
    QList<QRectF> uneven = eight;
    for (int i = 0; i < 8; ++i)
        uneven << QRectF(1500, i * 72, 500, 72) << QRectF(1600, i * 72, 400, 72);
    const QRectF right = pictureWindow(uneven, QRectF(0, 0, 2000, 576), k, 72);
    EXPECT_NEAR(right.right(), 2000.0, 1e-6);

    // A tall song: 40 rows of which the last ten hold long clips.
    QList<QRectF> tall = rows(40, 72, 100);
    for (int i = 30; i < 40; ++i)
        tall << QRectF(100, i * 72, 1900, 72);
    const QRectF low = pictureWindow(tall, QRectF(0, 0, 2000, 2880), k, 72);
    EXPECT_NEAR(low.height(), 720.0, 1e-9);
    EXPECT_GT(low.top(), 1800.0);

    // One short clip: at least the minimum height, centred on it.
    const QRectF one = pictureWindow({ QRectF(100, 50, 40, 20) }, QRectF(0, 0, 500, 500), k, 72);
    EXPECT_NEAR(one.height(), 72.0, 1e-9);
    EXPECT_NEAR(one.center().x(), 120.0, 1e-9);
    EXPECT_NEAR(one.center().y(), 60.0, 1e-9);

    // No clips: the scene bounds, centred.
    const QRectF bare = pictureWindow({}, QRectF(0, 0, 300, 100), k, 72);
    EXPECT_EQ(bare.center(), QPointF(150, 50));
    EXPECT_TRUE(pictureWindow(eight, QRectF(), k, 72).isEmpty());
    EXPECT_TRUE(pictureWindow(eight, QRectF(0, 0, 10, 10), 0, 72).isEmpty());
}

TEST(ProjectPicture, OutlinesAreFittedOverTheRectangle)
{
    const QPolygonF same({ QPointF(0, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50) });
    EXPECT_TRUE(quadCoversRect(same, 100, 50));
    const QPolygonF small = mapQuad(same, 0.5, 100, 50);
    EXPECT_EQ(small.boundingRect(), QRectF(25, 12.5, 50, 25));
    EXPECT_FALSE(quadCoversRect(small, 100, 50));

    const QPolygonF diamond({ QPointF(0, -1), QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0) });
    const QPolygonF fitted = fitQuadToRect(diamond, 100, 50, 1.0);
    EXPECT_TRUE(quadCoversRect(fitted, 100, 50));
    // A diamond covers a w x h rectangle from a half-diagonal of (w + h) / 2.
    EXPECT_NEAR(fitted.boundingRect().width(), 150.0, 0.01);
    EXPECT_EQ(fitQuadToRect(QPolygonF({ QPointF(0, 0), QPointF(1, 1) }), 100, 50, 1.0), QPolygonF(4));
    EXPECT_EQ(fitQuadToRect(diamond, 0, 50, 1.0), QPolygonF(4));

    const QPolygonF card = tiltedCardOutline(209.0 / 372.0);
    ASSERT_EQ(card.size(), 4);
    const double c = pictureEnlargement();
    EXPECT_GE(c, 1.0);
    EXPECT_LE(c, 1.15);
    EXPECT_EQ(pictureSize(), QSize(int(std::lround(740 * c)), int(std::lround(418 * c))));
}

TEST(ProjectPicture, TheSceneIsWrittenOnlyWhenItHoldsSomething)
{
    QTemporaryDir dir;
    QGraphicsScene empty;
    EXPECT_FALSE(writeScenePicture(&empty, {}, 72, dir.filePath("none.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.png")));
    EXPECT_FALSE(writeProjectPicture(nullptr, dir.filePath("Song.morvellan")));

    QGraphicsScene scene;
    QList<QRectF> clips;
    const QColor colours[] = { QColor(0x4f, 0x9d, 0xde), QColor(0xe0, 0x8a, 0x3c), QColor(0x6c, 0xc0, 0x7a),
                               QColor(0xc7, 0x5d, 0xb8) };
    for (int row = 0; row < 8; ++row) {
        scene.addRect(QRectF(0, row * 72, 2400, 72), Qt::NoPen, QColor(0x1a, 0x20, 0x24))->setZValue(-1);
        // Sparse on the left, dense from bar 20 on.
        for (int n = 0; n < 12; ++n) {
            const double x = n < 3 ? n * 300.0 : 900 + (n - 3) * 130.0 + row * 7;
            const QRectF r(x, row * 72 + 4, n < 3 ? 120 : 118, 64);
            scene.addRect(r, QPen(Qt::black), colours[row % 4]);
            clips << r;
        }
    }
    const QString target = shot("project-picture-8-rows.png");
    QFile::remove(target);
    ASSERT_TRUE(writeScenePicture(&scene, clips, 72, target));
    const QImage picture(target);
    EXPECT_EQ(picture.size(), pictureSize());
}
