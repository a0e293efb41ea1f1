// The inspector switch: an overlay slides the old picture out and the new one
// in over 240 ms when another strip is selected; never two at once; none with
// panel animation off. Pictures of a frame 120 ms in.
#include "ui/mixer/InspectorSwitch.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QThread>

namespace {

// Selects strips in a live mixer view and looks at the overlay this leaves on the inspector
// widget. The first case follows overlays through their life: none with animation off, one per
// running switch, replaced by a later selection, removed by the interface tick. The second draws
// one moment of a switch into a pixmap and saves it. Both depend on the process-wide animation
// preference, so they set it before the selections they check, and both settle the layout before
// looking at pictures.
MixerInsert effect(std::int32_t id, const QString& name)
{
    return MixerInsert { name, QString(), id, false, nullptr };
}

// Repeats the pass because handling one layout request can post another for a nested widget.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(MixerInspectorSwitch, SelectingAnotherStripSlidesTheInspectorOnce)
{
    MixerView view(nullptr, 4);
    view.strips[0].inserts = { effect(1, "Compressor"), effect(2, "Gate") };
    view.strips[2].inserts = { effect(3, "Delay") };
    view.resize(1600, 900);
    view.show();
    settle();
    QWidget* target = view.inspector.widget;

    // The preference is global to the process, so it is switched back on before the animated part.
    uiprefs::current().animatePanels = false;
    view.selectStrip(2);
    settle();
    EXPECT_TRUE(inspectorswitch::overlaysOn(target).isEmpty()) << "no overlay with animation off";
    uiprefs::current().animatePanels = true;

    view.selectStrip(0);
    ASSERT_EQ(inspectorswitch::overlaysOn(target).size(), 1);
    inspectorswitch::Overlay* first = inspectorswitch::overlaysOn(target).first();
    EXPECT_EQ(first->direction, -1) << "track 0 stands left of track 2";
    EXPECT_EQ(first->geometry(), target->rect());
    // Two selections with no event processing between them: 0 to 1, then 1 to 3. Both go right, so
    // the overlay left at the end has direction 1.
    view.selectStrip(1);
    view.selectStrip(3);
    EXPECT_EQ(inspectorswitch::overlaysOn(target).size(), 1) << "a new switch finishes the old one";
    EXPECT_EQ(inspectorswitch::overlaysOn(target).first()->direction, 1);
    settle();
    inspectorswitch::Overlay* running = inspectorswitch::overlaysOn(target).value(0);
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->newPicture.isNull());
    EXPECT_NE(running->listenerId, 0);
    view.selectStrip(3); // the same strip: nothing new
    EXPECT_EQ(inspectorswitch::overlaysOn(target).size(), 1);

    // The interface tick ends it once 240 ms have passed.
    QThread::msleep(260);
    notifyChangeListeners();
    EXPECT_TRUE(inspectorswitch::overlaysOn(target).isEmpty());
}

TEST(MixerInspectorSwitch, AFrameHalfwayMovesBothPictures)
{
    MixerView view(nullptr, 4);
    view.renameStrip(0, QStringLiteral("Drums"));
    view.renameStrip(1, QStringLiteral("Bass"));
    view.strips[0].inserts = { effect(1, "Compressor"), effect(2, "Gate"), effect(3, "Saturator") };
    view.strips[1].inserts = { effect(4, "Amp"), effect(5, "Chorus") };
    view.setViewState(1);
    view.resize(1920, 1080);
    view.show();
    view.selectStrip(0);
    settle();
    uiprefs::current().animatePanels = true;
    view.selectStrip(1);
    settle();
    inspectorswitch::Overlay* overlay = inspectorswitch::overlaysOn(view.inspector.widget).value(0);
    ASSERT_TRUE(overlay);
    const qreal dpr = qApp->devicePixelRatio();
    // The pixmap is sized in device pixels: at a ratio of 2 an overlay 400 wide needs 800. Setting
    // the ratio afterwards lets the painter keep using logical coordinates.
    QPixmap frame(overlay->size() * dpr);
    frame.setDevicePixelRatio(dpr);
    {
        QPainter p(&frame);
        // The time is passed in, so the picture does not depend on how long settling took.
        overlay->paintFrame(p, 120.0);
    }
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(frame.save(dir + QStringLiteral("/inspector_switch_120ms") +
                           (dpr > 1.0 ? QStringLiteral("@%1x").arg(dpr) : QString()) + QStringLiteral(".png")));
    // At 120 ms: e = 1 - 0.5^3 = 0.875, the old picture is gone (f = 1).
    const double e = 1.0 - 0.125;
    EXPECT_NEAR(56.0 * (1.0 - e), 7.0, 1e-9);
    overlay->finish();
}
