// The track list: one checkable button per strip (none for lane kind 4), the
// master's its own name; clicks select, exactly one stays checked; the list
// scrolls pixel-exact under a fine wheel.
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

QStringList buttonTexts(const MixerView& view)
{
    QStringList out;
    // The entries are guarded pointers that turn null when their button is deleted, so a stale one
    // shows as "(gone)" and fails the comparison without a crash.
    for (const QPointer<QPushButton>& b : view.navigatorButtons)
        out.append(b ? b->text() + QLatin1Char(':') + b->objectName() : QStringLiteral("(gone)"));
    return out;
}

// The id is written only when a checked button is found, so callers set it beforehand and read it
// only if the count is not 0.
int checkedCount(const MixerView& view, int* which)
{
    int n = 0;
    for (const QPointer<QPushButton>& b : view.navigatorButtons)
        if (b && b->isChecked()) {
            ++n;
            *which = b->property("chIndex").toInt();
        }
    return n;
}

} // namespace

TEST(MixerNavigator, OneButtonPerShownStripAndOneChecked)
{
    MixerView view(nullptr, 3);
    EXPECT_EQ(buttonTexts(view), QStringList({ "Track 1:TrackNavItem", "Track 2:TrackNavItem", "Track 3:TrackNavItem",
                                               "Master:TrackNavMaster" }));
    TrackTree tree;
    tree.setTrackCount(3);
    tree.kinds[1] = TrackTree::TakenOut;
    tree.rebuildOrder();
    view.setTrackTree(&tree);
    view.applyTrackKinds();
    view.rebuildTrackNavigator();
    EXPECT_EQ(buttonTexts(view), QStringList({ "Track 1:TrackNavItem", "Track 3:TrackNavItem", "Master:TrackNavMaster" }));

    struct Case { int select; int checked; int which; };
    // Track 1 has no button, so selecting it leaves nothing checked; the last field of that case
    // is not looked at.
    for (const Case c : { Case { 2, 1, 2 }, Case { kMasterTrackId, 1, kMasterTrackId }, Case { 1, 0, 0 } }) {
        view.selectStrip(c.select);
        int which = 0;
        EXPECT_EQ(checkedCount(view, &which), c.checked) << c.select;
        if (c.checked)
            EXPECT_EQ(which, c.which);
    }

    view.renameStrip(2, QStringLiteral("Keys"));
    // Index 1 is track id 2 here, because track 1 has no button: positions in the list are not
    // track ids.
    EXPECT_EQ(view.navigatorButtons[1]->text(), QStringLiteral("Keys")) << "a rename shows in the list";

    // A click selects; rebuilding inside the click leaves the button alive until it returns.
    QPushButton* first = view.navigatorButtons.first();
    QObject::connect(first, &QPushButton::clicked, &view, [&view] { view.rebuildTrackNavigator(); });
    first->click();
    EXPECT_EQ(view.selectedTrackId, 0);
    // Qt carries out deferred deletions from the event loop, which does not run here, so they are
    // forced before the list is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.navigatorButtons.size(), 3);
    view.setTrackTree(nullptr);
}

TEST(MixerNavigator, TheListScrollsAPixelEverySecondFineWheelEvent)
{
    MixerView view(nullptr, 60);
    view.setViewState(1);
    view.resize(1600, 900);
    view.show();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    QScrollBar* v = view.trackListScroll()->verticalScrollBar();
    // The sixty tracks must overflow the list, and the layout passes above must have run, or the
    // bar has no range to move in.
    ASSERT_LT(v->minimum(), v->maximum());
    QWidget* viewport = view.trackListScroll()->viewport();
    QList<int> values;
    // Each event is worth half a pixel, and the fraction has to be carried over: sums of 0.5, 1.0,
    // 1.5 and 2.0 cut to whole pixels give 0, 1, 1, 2. Rounding each event by itself would lose
    // the movement or double it.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent fine(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -1), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        EXPECT_TRUE(view.wheelFilter(viewport, &fine));
        values.append(v->value());
    }
    EXPECT_EQ(values, QList<int>({ 0, 1, 1, 2 }));
    QWheelEvent sideways(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                         Qt::NoScrollPhase, false);
    EXPECT_FALSE(view.wheelFilter(viewport, &sideways)) << "the list cannot scroll sideways";
}
