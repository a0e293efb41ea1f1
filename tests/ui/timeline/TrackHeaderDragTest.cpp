// Dragging a track header onto another, in both looks, and renaming a header.

#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TrackHeaderLayout.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Zone 1 is above, 2 is into and 3 is below. At 72 px a quarter is 18, so 17.9 is still zone 1,
// both 18 and 54 belong to zone 2, and 54.1 is zone 3. With noInto the header splits at its middle
// instead: 35.9 gives 1 and 36 gives 3.
TEST(TrackHeaderDrag, ZonesSitAtAQuarterFromEachEdgeAndAVcaHasNoInto)
{
    struct Case { int h; double y; bool noInto; int zone; };
    const Case cases[] = {
        { 72, 0, false, 1 },   { 72, 17.9, false, 1 }, { 72, 18, false, 2 },  { 72, 54, false, 2 },
        { 72, 54.1, false, 3 }, { 72, 71, false, 3 },  { 72, 35.9, true, 1 }, { 72, 36, true, 3 },
        { 44, 10, false, 1 },  { 44, 11, false, 2 },   { 44, 34, false, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackHeaderWidget::headerDropZone(c.h, c.y, c.noInto), c.zone) << c.h << " " << c.y;
}

/** Three headers stacked in a shown window; the last is a VCA track. */
struct Stack
{
    QWidget window;
    // The window is the parent of the headers and deletes them; these pointers only give access.
    TrackHeaderWidget* headers[3] {};

    explicit Stack(bool paintedLook)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const char* names[] = { "Drums", "Bass", "Group" };
        for (int i = 0; i < 3; ++i) {
            headers[i] = new TrackHeaderWidget(QString::fromLatin1(names[i]), i, &window);
            headers[i]->setPaintedLook(paintedLook);
            headers[i]->setRowHeight(72);
            layout->addWidget(headers[i]);
        }
        headers[2]->setLaneKind(2);
        // 216 is 3 x 72. With no margins or spacing each header gets its full row, so the zone
        // limits lie at 18 and 54, or at 36 for the VCA.
        window.resize(240, 216);
        window.move(40, 40);
        window.show();
        // Lets the show and the layout take effect before a test maps points between headers or
        // looks one up on the screen.
        QApplication::processEvents();
    }

    /** Where a press on a header starts a drag (the name in the painted look). */
    QPoint grip(TrackHeaderWidget* h) const
    {
        // The name's rectangle comes from the painted layout, so the look made of child widgets
        // uses a fixed spot near the bottom right corner instead.
        return h->paintedLook() ? h->partRect(trackhdr::Name).center() : QPoint(h->width() - 30, h->height() - 6);
    }

    // Delivers the event straight to h whatever lies under the pointer, so the header that was
    // pressed gets the whole gesture. The buttons argument is the state after the event: left for
    // the press and the moves, none for the release.
    static void send(TrackHeaderWidget* h, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        const QPointF global = h->mapToGlobal(QPointF(local));
        // A move is caused by no button, while a press and a release name the left one.
        QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(h, &e);
    }

    /** Presses on `from`, moves onto `to` at y, and releases there. */
    void drag(TrackHeaderWidget* from, TrackHeaderWidget* to, int y)
    {
        const QPoint start = grip(from);
        send(from, QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(from, QEvent::MouseMove, start + QPoint(1, 1), Qt::LeftButton);
        // The events go to the source header and need its coordinates, so the target point passes
        // through global ones. From header 0 to y 8 of header 1 the local y is 72 + 8 = 80, beyond
        // the source's own height.
        const QPoint over = from->mapFromGlobal(to->mapToGlobal(QPoint(to->width() / 2 - 20, y)));
        send(from, QEvent::MouseMove, over, Qt::LeftButton);
        send(from, QEvent::MouseButtonRelease, over, Qt::NoButton);
    }
};

TEST(TrackHeaderDrag, AHeaderDraggedOntoAnotherReportsTheTargetAndZoneInBothLooks)
{
    for (const bool paintedLook : { false, true }) {
        Stack s(paintedLook);
        // A precondition for the cases: if a global point did not resolve to a header, the target
        // indices below would mean nothing.
        ASSERT_EQ(TrackHeaderWidget::headerAt(s.headers[1]->mapToGlobal(QPoint(50, 30))), s.headers[1])
            << "the window system finds the header";
        // The same height can give another zone on another target: y 40 would be zone 2 on an
        // ordinary 72 px header, but the VCA splits at 36 and reports 3.
        struct Case { int from, to, y; int zone; bool cancelled; const char* what; };
        const Case cases[] = {
            { 0, 1, 36, 2, false, "into the middle half" },
            { 0, 1, 8, 1, false, "above" },
            { 0, 1, 66, 3, false, "below" },
            { 0, 2, 30, 1, false, "a VCA: above" },
            { 0, 2, 40, 3, false, "a VCA: below, never into" },
            { 1, 1, 36, 0, true, "onto itself" },
        };
        for (const Case& c : cases) {
            TrackHeaderWidget* from = s.headers[c.from];
            // The spies are made anew for each case, so their sizes count this one drag.
            QSignalSpy hover(from, &TrackHeaderWidget::headerDragHover);
            QSignalSpy dropped(from, &TrackHeaderWidget::headerDragDropped);
            QSignalSpy cancelled(from, &TrackHeaderWidget::headerDragCancelled);
            s.drag(from, s.headers[c.to], c.y);
            const std::string what = std::string(c.what) + (paintedLook ? " (painted)" : " (widgets)");
            EXPECT_FALSE(from->headerDragRunning()) << what;
            ASSERT_FALSE(hover.isEmpty()) << what;
            // Argument 1 of a hover is the target's index and argument 2 the zone. The last hover
            // is the one in force when the button is released.
            EXPECT_EQ(hover.last()[1].toInt(), c.to) << what;
            if (c.cancelled) {
                // A header cannot go into itself, so its own area splits at the middle too: y 36
                // is not below 36 and gives 3. The zone 0 in the table is not compared for this
                // case.
                EXPECT_EQ(hover.last()[2].toInt(), c.y < 36 ? 1 : 3) << "its own header has no into: " << what;
                EXPECT_EQ(cancelled.size(), 1) << what;
                EXPECT_TRUE(dropped.isEmpty()) << what;
                // Without a drop there is no dropped[0] for the checks below to read.
                continue;
            }
            EXPECT_EQ(hover.last()[2].toInt(), c.zone) << what;
            ASSERT_EQ(dropped.size(), 1) << what;
            EXPECT_EQ(dropped[0][0].toInt(), c.from) << what;
            EXPECT_EQ(dropped[0][1].toInt(), c.to) << what;
            EXPECT_EQ(dropped[0][2].toInt(), c.zone) << what;
            EXPECT_TRUE(cancelled.isEmpty()) << what;
        }
    }
}

TEST(TrackHeaderDrag, AMoveShorterThanTheStartDistanceIsAClick)
{
    Stack s(false);
    TrackHeaderWidget* h = s.headers[0];
    QSignalSpy hover(h, &TrackHeaderWidget::headerDragHover);
    QSignalSpy select(h, &TrackHeaderWidget::selectRequested);
    QSignalSpy dropped(h, &TrackHeaderWidget::headerDragDropped);
    QSignalSpy cancelled(h, &TrackHeaderWidget::headerDragCancelled);
    const QPoint start = s.grip(h);
    // Taken from Qt, because the distance is a setting that can differ between platforms. The
    // moves below are placed one pixel short of it and two pixels past it.
    const int d = QApplication::startDragDistance();
    Stack::send(h, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Stack::send(h, QEvent::MouseMove, start + QPoint(d - 1, 0), Qt::LeftButton);
    EXPECT_FALSE(h->headerDragRunning());
    Stack::send(h, QEvent::MouseButtonRelease, start + QPoint(d - 1, 0), Qt::NoButton);
    // A press and release that never became a drag asks for a selection. None of the three drag
    // signals may fire, not even the cancellation.
    EXPECT_EQ(select.size(), 1);
    EXPECT_TRUE(hover.isEmpty());
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_TRUE(cancelled.isEmpty());

    // Released away from every header: cancelled.
    Stack::send(h, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Stack::send(h, QEvent::MouseMove, start + QPoint(d + 2, 0), Qt::LeftButton);
    EXPECT_TRUE(h->headerDragRunning());
    // The window is 240 x 216, so (600, 600) in its coordinates lies outside it and outside all
    // three headers.
    const QPoint away = h->mapFromGlobal(s.window.mapToGlobal(QPoint(600, 600)));
    Stack::send(h, QEvent::MouseMove, away, Qt::LeftButton);
    ASSERT_FALSE(hover.isEmpty());
    // No header under the pointer is reported as target -1 with zone 0, so the hover still fires
    // and a listener can take its mark away.
    EXPECT_EQ(hover.last()[1].toInt(), -1);
    EXPECT_EQ(hover.last()[2].toInt(), 0);
    Stack::send(h, QEvent::MouseButtonRelease, away, Qt::NoButton);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(dropped.isEmpty());
}

TEST(TrackHeaderDrag, TheDropMarkBarStartsPastTheIndentOfEachLook)
{
    // Classic: from depth x 14 + 12; painted: from depth x 14 + 8.
    for (const bool paintedLook : { false, true }) {
        Stack s(paintedLook);
        TrackHeaderWidget* h = s.headers[1];
        h->setDepth(1);
        // With depth 1 these are 14 + 8 = 22 and 14 + 12 = 26.
        const int left = paintedLook ? 22 : 26;
        const QColor accent = currentPalette()[PaletteRole::accent];
        for (const int zone : { 1, 3 }) {
            h->setDropMark(zone);
            const QImage img = h->grab().toImage();
            // Zone 1 is sampled in the second pixel row from the top, zone 3 in the second from
            // the bottom, which is row 70 of the 72 px header.
            const int y = zone == 1 ? 1 : h->height() - 2;
            const std::string what = (paintedLook ? "painted, zone " : "widgets, zone ") + std::to_string(zone);
            EXPECT_EQ(img.pixelColor(left, y).rgb(), accent.rgb()) << what;
            EXPECT_EQ(img.pixelColor(h->width() - 1, y).rgb(), accent.rgb()) << what;
            // The pixel just left of the bar must differ; together with the check at left this
            // pins the exact column where the bar begins.
            EXPECT_NE(img.pixelColor(left - 1, y).rgb(), accent.rgb()) << what;
        }
        h->setDropMark(0);
    }
}

TEST(TrackHeaderDrag, RenamingTrimsAndIgnoresBlankOrUnchangedNames)
{
    for (const bool paintedLook : { false, true }) {
        // A null asked means that no request may be sent and the old name must stay. The header
        // starts as "Keys", so typing that is the unchanged case, and three spaces trim to
        // nothing.
        struct Case { const char* typed; const char* asked; };
        const Case cases[] = { { "  Lead Vox  ", "Lead Vox" }, { "   ", nullptr }, { "Keys", nullptr },
                               { "", nullptr } };
        for (const Case& c : cases) {
            TrackHeaderWidget h(QStringLiteral("Keys"), 4);
            h.setPaintedLook(paintedLook);
            h.resize(240, 72);
            h.show();
            QApplication::processEvents();
            QSignalSpy renamed(&h, &TrackHeaderWidget::renameRequested);
            h.beginRename();
            QLineEdit* edit = h.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), "Keys");
            edit->setText(QString::fromLatin1(c.typed));
            // Stands in for Return or a loss of focus, the events on which a QLineEdit emits this
            // signal.
            emit edit->editingFinished();
            if (!c.asked) {
                EXPECT_TRUE(renamed.isEmpty()) << c.typed;
                EXPECT_EQ(h.displayName(), "Keys");
                continue;
            }
            ASSERT_EQ(renamed.size(), 1);
            // Argument 0 is the track index given to the constructor and argument 1 the name after
            // trimming.
            EXPECT_EQ(renamed[0][0].toInt(), 4);
            EXPECT_EQ(renamed[0][1].toString(), QString::fromLatin1(c.asked));
            EXPECT_EQ(h.displayName(), QString::fromLatin1(c.asked));
        }
    }
}

} // namespace
