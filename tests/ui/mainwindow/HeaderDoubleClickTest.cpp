// A double-click on a track header opens the track's chain in the linear and
// simple workflows, unless it lands on one of the header's tip areas.
#include "ui/mainwindow/header/HeaderDoubleClick.h"
#include "ui/kit/HoverTipWidgets.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

TEST(OpenOnDoubleClick, OpensOnlyInTheTrackWorkflowsAndAwayFromTips)
{
    TrackHeaderWidget header(QStringLiteral("Bass"), 3);
    header.resize(200, 60);
    QList<int> opened;
    int workflow = 0;
    new OpenOnDoubleClick(&header, [&](int track) { opened << track; }, [&] { return workflow; });
    tooltipProviders()[&header] = [](const QPoint& p, QRect& area) {
        area = QRect(0, 0, 20, 20);
        return area.contains(p) ? QStringLiteral("Instrument") : QString();
    };
    auto doubleClick = [&](QPoint at, Qt::MouseButton button) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(header.mapToGlobal(at)), button, button,
                      Qt::NoModifier);
        e.ignore();
        QCoreApplication::sendEvent(&header, &e);
        return !opened.isEmpty();
    };
    const struct { int workflow; QPoint at; Qt::MouseButton button; bool opens; } cases[] = {
        { 0, { 100, 30 }, Qt::LeftButton, false }, // the pattern workflow keeps the header's own double-click
        { 1, { 100, 30 }, Qt::LeftButton, true },
        { 2, { 100, 30 }, Qt::LeftButton, true },
        { 1, { 10, 10 }, Qt::LeftButton, false },  // over a tip area
        { 1, { 100, 30 }, Qt::RightButton, false },
    };
    for (const auto& c : cases) {
        opened.clear();
        workflow = c.workflow;
        EXPECT_EQ(doubleClick(c.at, c.button), c.opens) << c.workflow << " " << c.at.x();
        if (c.opens)
            EXPECT_EQ(opened, QList<int> { 3 });
    }
    header.trackIndex = 5; // the header shows another track now
    opened.clear();
    workflow = 1;
    doubleClick(QPoint(100, 30), Qt::LeftButton);
    EXPECT_EQ(opened, QList<int> { 5 });
    tooltipProviders().remove(&header);
}
