// Clip items in the timeline: the cursor each tool shows over a clip, the
// label fade, the look switch, and the edge auto-scroll of a clip drag.
#include "TimelineTestSupport.h"

#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"

#include <QGraphicsScene>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGraphicsSceneHoverEvent>
#include <QTest>

#include <gtest/gtest.h>

using tltest::Fixture;

namespace {

// Sends a hover move straight to the item and returns the cursor it has set. The position is in
// item coordinates, so neither the real mouse nor a visible view is needed.
Qt::CursorShape hoverAt(QGraphicsScene* scene, ClipItem* item, QPointF pos)
{
    QGraphicsSceneHoverEvent move(QEvent::GraphicsSceneHoverMove);
    move.setPos(pos);
    move.setScenePos(item->mapToScene(pos));
    scene->sendEvent(item, &move);
    return item->cursor().shape();
}

} // namespace

TEST(ClipItem, EachToolShowsItsCursorOverAClip)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(1.0, 4.0, 0); // 200 px wide
    clip->fadeInSeconds = 1.0;                      // its handle at x 50
    ClipItem* item = f.view->clipItemForId(clip->id);
    struct Case {
        int tool;
        QPointF at;
        Qt::CursorShape shape;
    };
    // Tool 0 depends on the spot: edge zone, fade handle or plain body. The other tools show one
    // cursor wherever they are tried, so Cut keeps its own on the edge and on the handle too.
    const Case cases[] = {
        { 0, { 100, 30 }, Qt::ArrowCursor },     { 0, { 2, 30 }, Qt::SizeHorCursor },  // edge zone
        { 0, { 50, 5 }, Qt::SizeHorCursor },     { 0, { 50, 14 }, Qt::ArrowCursor },   // fade handle only in the top 13 px
        { 3, { 2, 30 }, Qt::SplitHCursor },      { 3, { 50, 5 }, Qt::SplitHCursor },   // Cut: the whole clip
        { 1, { 100, 30 }, Qt::SizeHorCursor },   { 5, { 100, 30 }, Qt::ForbiddenCursor },
        { 6, { 100, 30 }, Qt::PointingHandCursor },
    };
    for (const Case& c : cases) {
        f.view->setEditingTool(c.tool);
        EXPECT_EQ(hoverAt(f.view->scene(), item, c.at), c.shape) << c.tool << " at " << c.at.x() << "," << c.at.y();
    }
    // The moves alone have set this, as no enter event was sent.
    EXPECT_TRUE(item->hovered);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    f.view->scene()->sendEvent(item, &leave);
    EXPECT_FALSE(item->hovered);
    // The last tool showed a pointing hand, so the arrow proves that leaving resets the cursor.
    EXPECT_EQ(item->cursor().shape(), Qt::ArrowCursor);
}

TEST(ClipItem, TheLabelFadeMovesTowardsItsTargetsAndJumpsWithoutAnimation)
{
    Fixture f;
    ClipItem* item = f.view->clipItemForId(f.add(0.0, 2.0, 0)->id);
    item->labelTarget[0] = 1.0;
    // A global preference, saved here and put back at the end so that later tests see the old
    // setting.
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    // Returns true while the label is still on its way: 0.08 of 0.16 s is half. The next 0.1 s
    // would reach 1.125, so it is held at 1.0 and the call returns false.
    EXPECT_TRUE(item->stepLabelFade(0.08));
    EXPECT_DOUBLE_EQ(item->labelShown[0], 0.5) << "a full change takes 0.16 s";
    EXPECT_FALSE(item->stepLabelFade(0.1));
    EXPECT_DOUBLE_EQ(item->labelShown[0], 1.0) << "never past the target";
    uiprefs::current().animatePanels = false;
    item->labelTarget[1] = 0.7;
    // Without animation even a 0.016 s step lands on the target at once.
    EXPECT_FALSE(item->stepLabelFade(0.016));
    EXPECT_DOUBLE_EQ(item->labelShown[1], 0.7);
    uiprefs::current().animatePanels = animate;
}

TEST(ClipItem, AnItemDeletedWhileItsLabelFadesLeavesTheFade)
{
    Fixture f;
    ClipItem* stays = f.view->clipItemForId(f.add(0.0, 2.0, 0)->id);
    morvellan::ClipData* goes = f.add(3.0, 2.0, 0);
    ClipItem* gone = f.view->clipItemForId(goes->id);
    stays->labelTarget[0] = 1.0;
    gone->labelTarget[0] = 1.0;
    f.view->startLabelFade(stays);
    f.view->startLabelFade(gone);
    f.view->startLabelFade(gone); // once only
    EXPECT_EQ(f.view->labelFadeCount(), 2);
    // Removes the clip in mid-fade. Its item has to leave the fade list as well, or the next step
    // would work on a deleted item.
    f.view->removeClipById(goes->id);
    // Ten seconds are an upper bound; the loop ends as soon as the list is empty. qWait runs the
    // event loop, which lets the fade go on.
    QDeadlineTimer deadline(10000);
    while (f.view->labelFadeCount() > 0 && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(f.view->labelFadeCount(), 0);
    EXPECT_DOUBLE_EQ(stays->labelShown[0], 1.0);
    EXPECT_FALSE(stays->fadeRegistered);
}

TEST(ClipItem, SwitchingToTheLookInUseChangesNothing)
{
    Fixture f;
    ClipItem* item = f.view->clipItemForId(f.add(0.0, 2.0, 1)->id);
    // Row 1 starts at 72. The solid look insets the clip by 1 px and the classic look by 8, so the
    // view starts out solid and the first switch has nothing to change.
    EXPECT_EQ(item->pos().y(), 72 + 1);
    f.view->setSolidClips(true);
    EXPECT_EQ(item->pos().y(), 72 + 1);
    f.view->setSolidClips(false);
    EXPECT_EQ(item->pos().y(), 72 + 8);
    // The classic inset applies above and below, leaving 56 px.
    EXPECT_EQ(item->clipRect().height(), 72 - 16);
}

TEST(ClipItem, ADragThatStartsInTheRightEdgeZoneScrollsOnlyFurtherRight)
{
    Fixture f;
    f.view->show();
    ClipItem* item = f.view->clipItemForId(f.add(0.0, 2.0, 0)->id);
    const int right = f.view->viewport()->width() - 10; // inside the zone of 44 px
    QTest::mousePress(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right, 30));
    f.view->setActiveDragClip(item);
    // The same point as the press: inside the zone, but the pointer has not gone further right, so
    // there is no speed. Four pixels on, scrolling starts, at no more than 36.
    f.view->updateEdgeAutoScroll(QPointF(right, 30));
    EXPECT_EQ(f.view->autoScrollVelocityX(), 0.0);
    EXPECT_FALSE(f.view->autoScrollRunning());
    f.view->updateEdgeAutoScroll(QPointF(right + 4, 30));
    EXPECT_GT(f.view->autoScrollVelocityX(), 0.0);
    EXPECT_LE(f.view->autoScrollVelocityX(), 36.0);
    EXPECT_TRUE(f.view->autoScrollRunning());
    f.view->setActiveDragClip(nullptr);
    f.view->updateEdgeAutoScroll(QPointF(right + 4, 30));
    EXPECT_FALSE(f.view->autoScrollRunning()) << "no drag, no scrolling";
    // Pairs the press above, as QTest remembers held buttons from one test to the next.
    QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right, 30));
}

TEST(ClipItem, ClipsSitInTheirRowsOnTheTimeAxis)
{
    Fixture f;
    f.view->resize(900, 420);
    f.view->show();
    f.add(0.0, 2.0, 0);          // bar 1
    f.add(2.0, 4.0, 1);          // bars 2 and 3
    f.add(1.0, 1.0, 2)->isMuted = true;
    f.add(6.0, 2.0, 4, 0, QStringLiteral("pattern"));
    f.view->relayoutClips();
    QApplication::processEvents();
    const QImage shot = f.view->grab().toImage();
    // QImage::save does not create folders, so the folder has to exist first.
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(shot.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/timeline-clips.png"));
    // The second clip covers x 100..300 of row 1 (72..144).
    const QColor body = shot.pixelColor(200, 72 + 36);
    // Row 2 at x 200 is bare lane, because the muted clip there covers only x 50 to 100.
    const QColor lane = shot.pixelColor(200, 36 + 144);
    EXPECT_NE(body, lane);
    // Start 2 s and length 4 s give x 100 and width 200; the solid look's 1 px inset turns the row
    // 72..144 into 73..143.
    EXPECT_EQ(f.view->clipItemForId(2)->sceneBoundingRect(), QRectF(100, 73, 200, 70));
}
