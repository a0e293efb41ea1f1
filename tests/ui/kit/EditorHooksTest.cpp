// The editor hooks: the region marker's clamp and single report, the
// strips' gesture ids and wheel gestures, the piano roll's hooks, and the
// settings dialog's theme change reaching the main window.
#include "MotionTestSupport.h"

#include "model/ArticulationMap.h"
#include "ui/kit/CenterNotice.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/noteattrs/RegionOverlay.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/Icons.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QWheelEvent>

// The highest position is the strip's length - 0.0001, and positionChanged fires only when the
// clamped result differs from the current position.
TEST(RegionOverlay, ClampsBelowTheStripsEndAndReportsAChangeOnce)
{
    noteattrs::AttributeStrip strip;
    noteattrs::RegionOverlay overlay;
    QList<double> reports;
    overlay.positionChanged = [&](double p) { reports.append(p); };

    overlay.setPosition(3); // no strip: everything is 0, and 0 is no change
    EXPECT_EQ(overlay.position(), 0.0);
    EXPECT_TRUE(reports.isEmpty());

    overlay.strip = &strip;
    struct Case { double length, x, expected; };
    const Case cases[] = {{8, 3, 3}, {8, 20, 8 - 0.0001}, {8, -5, 0}, {0.0001, 0.5, 0}, {4, 2.5, 2.5}};
    // The overlay keeps its position from case to case. In the fourth, 0.0001 - 0.0001 leaves only
    // 0, where the marker already is, so five cases make four reports.
    for (const Case& c : cases) {
        strip.length = c.length;
        overlay.setPosition(c.x);
        EXPECT_DOUBLE_EQ(overlay.position(), c.expected) << c.length << " " << c.x;
    }
    EXPECT_EQ(reports, (QList<double> {3, 8 - 0.0001, 0, 2.5}));
    overlay.setPosition(2.5);
    // qFuzzyCompare scales the difference by 1e12: 1e-13 becomes 0.1, which is below 2.5, so the
    // two count as equal.
    overlay.setPosition(2.5 + 1e-13); // within the fuzzy compare: no change
    EXPECT_EQ(reports.size(), 4);
}

// All strips draw their ids from one counter, so the ids 1, 2 and 3 hold only if nothing earlier
// in the process has opened a gesture.
TEST(MixerStrip, GestureIdsStartAtOneAndWheelTurnsGroupWithin700Ms)
{
    // Moves time by hand, so the 700 ms window is tested without waiting.
    kittest::SteppedClock clock;
    ChannelParams params {0.8f, -0.2f, 1.0f};
    MixerStrip first;
    MixerStrip second;
    first.record = &params;
    first.beginEditGesture();
    EXPECT_EQ(first.gestureId, 1);
    EXPECT_EQ(first.startVolume, 0.8f);
    second.beginEditGesture();
    EXPECT_EQ(second.gestureId, 2);

    QWidget fader;
    MixerStrip strip;
    // The turns are sent to the fader and not to the strip; watching is what lets the strip see
    // them.
    strip.watchControl(&fader, 0);
    auto turn = [&] {
        QWheelEvent e(QPointF(2, 2), QPointF(2, 2), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&fader, &e);
    };
    turn();
    const std::int64_t gesture = strip.gestureId;
    EXPECT_EQ(gesture, 3);
    clock.advance(300);
    turn();
    clock.advance(300);
    turn();
    EXPECT_EQ(strip.gestureId, gesture); // three turns 300 ms apart: one gesture
    // 800 ms after the last turn is past the window, so the next turn takes a new id.
    clock.advance(800);
    turn();
    EXPECT_EQ(strip.gestureId, gesture + 1);

    // A change without an open gesture opens one with the value from before it.
    MixerStrip plain;
    plain.record = &params;
    QSignalSpy edits(&plain, &MixerStrip::paramEdited);
    plain.parameterChanged(1, -0.2f, 0.4f);
    ASSERT_EQ(edits.count(), 1);
    // Argument 2 carries the old value and argument 4 the gesture id, which must be the one the
    // strip has just opened by itself.
    EXPECT_EQ(edits[0][2].toFloat(), -0.2f);
    EXPECT_EQ(edits[0][4].toLongLong(), plain.gestureId);
}

TEST(PianoRollHooks, StoredAndTheArticulationsRebuiltAtOnce)
{
    PianoRollView roll;
    int applied = 0;
    roll.installMidiFxHooks([&] { ++applied; }, [] { return true; });
    roll.applyMidiFx();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(roll.hasActiveMidiFx());
    roll.installInstrumentCheck([](int id) { return id > 0; });
    EXPECT_TRUE(roll.isInstrumentLoaded(3));

    artic::Map map;
    map.items.append(artic::Item {});
    map.items.last().name = QStringLiteral("Staccato");
    map.items.append(artic::Item {});
    map.items.last().name = QStringLiteral("Legato");
    // Set before the hooks go in, because installing them fills the combo at once, and the map
    // hook answers only for id 7.
    roll.instrumentId = 7;
    roll.installArticulationHooks([&](int id) { return id == 7 ? &map : nullptr; }, {}, [] { return true; });
    ASSERT_EQ(roll.articulationCombo->count(), 2);
    EXPECT_EQ(roll.articulationCombo->itemText(1), QStringLiteral("Legato"));
    // This also drops the lambda that refers to `map`, which is destroyed before `roll`.
    roll.installArticulationHooks({}, {}, {}); // empty hooks clear it
    EXPECT_EQ(roll.articulationCombo->count(), 0);
    roll.installMidiFxHooks({}, {});
    // An empty std::function tests as false, so callers can check a hook before calling it.
    EXPECT_FALSE(roll.applyMidiFx);
}

TEST(SettingsThemeChange, ReachesTheMainWindowsThemeRefresh)
{
    MainWindow window;
    SettingsDialog* dialog = window.makeSettingsDialog();
    // A marker entry in the shared cache: the refresh empties it, so its absence proves that the
    // signal arrived.
    icons::tintedPixmapCache().insert(QStringLiteral("stale"), QPixmap(2, 2));
    emit dialog->themeChanged();
    EXPECT_FALSE(icons::tintedPixmapCache().contains(QStringLiteral("stale"))); // the refresh ran
    delete dialog;
}

// Without a visible overlay the notice has offset 0; with one it moves up by half the overlay's
// height plus 60, so a height of 200 gives -160.
TEST(MainWindowNotice, FlashesAboveTheProjectLoadOverlay)
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    window.showCenterNotice(QStringLiteral("3 of 12 loaded"));
    ASSERT_TRUE(window.centerNotice);
    EXPECT_EQ(window.centerNotice->title, QStringLiteral("Plug-ins still loading"));
    EXPECT_EQ(window.centerNotice->yOffset, 0);
    EXPECT_FALSE(window.centerNotice->isHidden());

    QWidget* overlay = window.projectLoadOverlay();
    overlay->show();
    // Even an empty text places the notice anew, now that the overlay is shown.
    window.showCenterNotice(QString());
    EXPECT_EQ(window.centerNotice->yOffset, -(overlay->height() / 2) - 60);
}
