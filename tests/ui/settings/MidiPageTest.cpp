// The Hardware / MIDI page: the port list from a scripted MIDI back end and
// from a JACK client, the activity lamp, the velocity controls and the
// MIDI output grants of a package.
#include "MidiFixtures.h"

#include "../../engine/devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "ui/settings/SoundPages.h"
#include "ui/settings/VelocityCurveWidget.h"
#include "ui/settings/SettingsKit.h"
#include "support/JackMidiSender.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <mutex>
#include <vector>

using namespace settingstest;

namespace {

// Checks the MIDI page of the settings dialog and its velocity curve, mostly against a scripted
// back end and once against a running JACK server. A test usually scripts the input names, scans,
// and then builds the dialog, whose page shows one box per device and a status line. An input
// thread lists ports in the background, so tests wait for it to stop before they change the script
// or take a picture. The velocity settings live in the MIDI layer outside the fixture and outlast
// a dialog.
class MidiPage : public MidiSettingsTest
{
protected:
    // closeMidi comes first because it waits for the input thread before the ports and the back
    // end go. The fixed velocity and the curve exponent are then put back to off, 100 and 1.0, or
    // the next test would start with the values this one chose.
    void TearDown() override
    {
        closeMidi();
        midiio::setFixedVelocity(false, 100);
        midiio::setVelocityCurvePower(1.0);
        SettingsTest::TearDown();
    }

    // The page is found by position, with the same pair of indices that Picture hands to showPage,
    // so reordering the dialog's pages means changing both.
    static QWidget* page(SettingsDialog& dialog) { return dialog.pageWidget(3, 1); }

    // Lists the texts of the boxes that are not hidden themselves. The dialog is usually not shown
    // in these tests, so isVisible would be false for all of them; isHidden still tells a box
    // taken out of the list from one whose window is merely closed.
    static QStringList portTexts(QWidget* page)
    {
        QStringList out;
        for (auto* box : page->findChildren<ui::WrapCheckBox*>(QStringLiteral("MidiPort")))
            if (box->isVisibleTo(page) || !box->isHidden())
                out << box->wrapText();
        return out;
    }

    // The label is looked up on each call, so the text is the current one even after a rescan.
    static QString status(QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("MidiStatus"))->text(); }
};

using MidiSender = testsupport::JackMidiSender;

} // namespace

TEST_F(MidiPage, OneBoxPerDisplayNameWithPadCounts)
{
    miditest::FakeMidi& midi = fakeMidi();
    // Four ports make three boxes, since the two ports of the same name share one. Port indices
    // count from 0 in this order: the shared name has 0 and 1, the next device 2, the last 3.
    midi.inputs = {"Nova Keys", "Nova Keys", "Maschine Mikro", "MPK mini"};
    // Scanned before the dialog is built, because the list is checked right after the page is
    // opened, without a wait.
    midiio::scanInputPorts();
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    const QStringList expected {QStringLiteral("Nova Keys"), QStringLiteral("Maschine Mikro   (16 pads detected)"),
                                QStringLiteral("MPK mini   (8 pads detected)")};
    EXPECT_EQ(portTexts(p), expected);
    EXPECT_EQ(status(p), QStringLiteral("3 MIDI device(s) available."));

    // The switch opens and closes its own port.
    auto boxes = p->findChildren<ui::WrapCheckBox*>(QStringLiteral("MidiPort"));
    ASSERT_EQ(boxes.size(), 3);
    boxes[1]->setChecked(true);
    // The second box belongs to port 2, not port 1, because the first box already covers ports 0
    // and 1.
    EXPECT_TRUE(midiio::isInputPortOpen(2));
    boxes[1]->setChecked(false);
    EXPECT_FALSE(midiio::isInputPortOpen(2));

    // A finished re-listing with a changed list rebuilds it once.
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    // The script is changed only after the wait above, so that the input thread is not running
    // while the names are replaced.
    midi.inputs = {"Nova Keys"};
    midiio::startInputThread(false);
    // The new list arrives from the thread, so the test keeps the event loop turning until the
    // boxes match, and prints the boxes it found if they never do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return portTexts(p) == QStringList {QStringLiteral("Nova Keys")}; }, 10000)) << portTexts(p).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(p), QStringLiteral("1 MIDI device(s) available."));
}

TEST_F(MidiPage, NoPortsSaysSoAndRescanLooks)
{
    miditest::FakeMidi& midi = fakeMidi();
    midiio::scanInputPorts();
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    EXPECT_EQ(status(p), QStringLiteral("Connect a controller and press Rescan."));
    // The label may exist while hidden, so the text alone is not enough; it has to be on show as
    // well.
    bool hint = false;
    for (QLabel* label : p->findChildren<QLabel*>())
        hint |= label->text() == QStringLiteral("No MIDI input devices found.") && !label->isHidden();
    EXPECT_TRUE(hint);

    // Holding the scan keeps the page in its intermediate state long enough to read the status
    // text. The new device is scripted before the hold is lifted, so the same scan finds it.
    midi.holdScan = true;
    for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Rescan Devices"))
            b->click();
    EXPECT_EQ(status(p), QStringLiteral("Looking for MIDI devices..."));
    midi.inputs = {"Pad Box"};
    midi.holdScan = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return portTexts(p) == QStringList {QStringLiteral("Pad Box")}; }, 10000)) << portTexts(p).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(p), QStringLiteral("1 MIDI device(s) available."));
}

TEST_F(MidiPage, VelocityControlsStoreAndReachTheMidiLayer)
{
    // Puts the scripted back end in place before the dialog opens, so that the page does not
    // depend on the MIDI devices of the machine.
    miditest::FakeMidi& midi = fakeMidi();
    // Stored before the dialog exists, because the page takes its values when it is built. 9.0
    // lies beyond the 6.0 the curve shows, and merely opening the page must not replace the user's
    // number.
    app::openNativeSettings()->setValue(settingskey::velocityCurveGamma, 9.0);
    SettingsDialog dialog;
    QWidget* p = page(dialog);
    auto* curve = p->findChild<VelocityCurveWidget*>();
    auto* ignore = p->findChild<QCheckBox*>(QStringLiteral("IgnoreVelocity"));
    auto* level = p->findChild<QSpinBox*>(QStringLiteral("FixedLevel"));
    ASSERT_TRUE(curve && ignore && level);
    EXPECT_DOUBLE_EQ(curve->power, 6.0) << "shown clamped";
    EXPECT_DOUBLE_EQ(native(settingskey::velocityCurveGamma).toDouble(), 9.0) << "and not rewritten";
    EXPECT_FALSE(ignore->isChecked());
    EXPECT_EQ(level->value(), 100);
    EXPECT_FALSE(level->isEnabled());
    EXPECT_TRUE(curve->isEnabled());

    // The two controls exclude each other: with the velocity ignored the level counts and the
    // curve has no effect, so one is enabled while the other is not.
    ignore->setChecked(true);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_FALSE(curve->isEnabled());
    EXPECT_TRUE(native(settingskey::velocityFixed).toBool());
    level->setValue(127);
    EXPECT_EQ(native(settingskey::velocityFixedValue).toInt(), 127);
    EXPECT_EQ(midiio::fixedVelocityValue(), 127);
    // 0 is raised to 1, both in the box and in the store. In MIDI a note-on with velocity 0 means
    // note-off, so a fixed level of 0 would silence every key.
    level->setValue(0);
    EXPECT_EQ(level->value(), 1);
    EXPECT_EQ(native(settingskey::velocityFixedValue).toInt(), 1);
    ignore->setChecked(false);
    EXPECT_TRUE(curve->isEnabled());

    // A drag up the plot makes soft hits louder; reset and double-click go back to linear.
    curve->resize(300, 200);
    const QRectF plot = curve->plotRect();
    // The point sits at half the input range. A press a quarter down from the top asks for about
    // 0.75 of the output there, which gives an exponent of log 0.75 / log 0.5, about 0.42, and so
    // below 1.
    QTest::mousePress(curve, Qt::LeftButton, {}, QPoint(int(plot.center().x()), int(plot.top() + plot.height() * 0.25)));
    QTest::mouseRelease(curve, Qt::LeftButton, {}, QPoint(int(plot.center().x()), int(plot.top() + plot.height() * 0.25)));
    EXPECT_LT(curve->power, 1.0);
    EXPECT_FALSE(curve->dragging);
    EXPECT_DOUBLE_EQ(native(settingskey::velocityCurveGamma).toDouble(), curve->power);
    EXPECT_DOUBLE_EQ(midiio::velocityCurvePower(), curve->power);
    EXPECT_TRUE(curve->captionText().startsWith(QStringLiteral("Curve ")));
    for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Reset to Linear"))
            b->click();
    EXPECT_DOUBLE_EQ(native(settingskey::velocityCurveGamma).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(midiio::velocityCurvePower(), 1.0);
    // With an exponent of 1 half the input gives half the output, so the point is back in the
    // middle of the plot; half a pixel is allowed for rounding.
    EXPECT_NEAR(curve->nodePoint().y(), plot.center().y(), 0.5);
    EXPECT_EQ(curve->captionText(), QStringLiteral("Linear  (no change)"));

    QTest::mousePress(curve, Qt::LeftButton, {}, QPoint(int(plot.center().x()), int(plot.bottom() - 5)));
    QTest::mouseRelease(curve, Qt::LeftButton, {}, QPoint(int(plot.center().x()), int(plot.bottom() - 5)));
    EXPECT_GT(curve->power, 1.0);
    // The exponent is above 1 at this moment, so the 1.0 read next is a real change. The click
    // lies in a corner, away from the point.
    QTest::mouseDClick(curve, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(native(settingskey::velocityCurveGamma).toDouble(), 1.0);
}

TEST_F(MidiPage, CurveCaptionsAndGrants)
{
    VelocityCurveWidget curve;
    struct Case
    {
        double power;
        QString text;
    };
    // The exponent is applied to velocity / 127: for 2.0, 127 * (64 / 127)^2 is 32.3 and shows as
    // 32, and for 0.5 it is 90.2 and shows as 90. 1.004 is not exactly 1, yet it is captioned as
    // linear.
    for (const Case& c : {Case {1.004, QStringLiteral("Linear  (no change)")},
                          Case {2.0, QStringLiteral("Curve 2.00  -  velocity 64 plays as 32")},
                          Case {0.5, QStringLiteral("Curve 0.50  -  velocity 64 plays as 90")},
                          Case {6.0, QStringLiteral("Curve 6.00  -  velocity 64 plays as 2")}}) {
        curve.power = c.power;
        EXPECT_EQ(curve.captionText(), c.text);
    }

    EXPECT_EQ(midiOutGrantKey(QStringLiteral("x")), QStringLiteral("packages/grants/x/midiOut"));
    // An empty id and a package without a stored grant both give an empty list, not an error.
    EXPECT_TRUE(midiOutGrants(QString()).isEmpty());
    EXPECT_TRUE(midiOutGrants(QStringLiteral("com.a")).isEmpty());
    app::openSettings()->setValue(midiOutGrantKey(QStringLiteral("com.a")), QStringList {QStringLiteral("Synth Out")});
    EXPECT_EQ(midiOutGrants(QStringLiteral("com.a")), QStringList {QStringLiteral("Synth Out")});
}

TEST_F(MidiPage, CurveDragLimitsAndPictures)
{
    VelocityCurveWidget curve;
    curve.resize(320, 200);
    QList<double> reported;
    curve.onChange = [&](double p) { reported << p; };
    struct Drag
    {
        int y;
        QString caption;
    };
    // The top of the plot and below it: the exponent stops near 0.029 and 5.644.
    for (const Drag& d : {Drag {8, QStringLiteral("Curve 0.03  -  velocity 64 plays as 124")},
                          Drag {190, QStringLiteral("Curve 5.64  -  velocity 64 plays as 3")}}) {
        // Each round starts a fresh drag in the middle, so the second limit does not depend on
        // where the first drag ended. Both stops fit outputs of 0.98 and 0.02 at half input: log
        // 0.98 / log 0.5 is 0.029 and log 0.02 / log 0.5 is 5.644.
        QTest::mousePress(&curve, Qt::LeftButton, {}, QPoint(160, 100));
        // A move event names no button of its own; the held left button goes into the buttons
        // argument, which marks the move as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(160, d.y), curve.mapToGlobal(QPointF(160, d.y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&curve, &move);
        QTest::mouseRelease(&curve, Qt::LeftButton, {}, QPoint(160, d.y));
        EXPECT_EQ(curve.captionText(), d.caption);
    }
    // A double-click also delivers ordinary presses, which may report exponents of their own, so
    // the list is cleared here and only the last report is compared.
    reported.clear();
    QTest::mouseDClick(&curve, Qt::LeftButton, {}, QPoint(160, 100));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_DOUBLE_EQ(reported.last(), 1.0) << "a double-click reports the straight line";
    for (const double p : {1.0, 0.5, 2.0}) {
        curve.power = p;
        EXPECT_TRUE(curve.grab().save(artefactsDir() + QStringLiteral("/velocity-curve-%1.png").arg(p)));
    }
    // Too short to have a plot: presses and drags change nothing.
    VelocityCurveWidget flat;
    flat.resize(320, 23);
    bool called = false;
    flat.onChange = [&](double) { called = true; };
    QTest::mousePress(&flat, Qt::LeftButton, {}, QPoint(160, 5));
    QTest::mouseRelease(&flat, Qt::LeftButton, {}, QPoint(160, 5));
    EXPECT_FALSE(called);
    EXPECT_DOUBLE_EQ(flat.power, 1.0);
}

TEST_F(MidiPage, Picture)
{
    miditest::FakeMidi& midi = fakeMidi();
    midi.inputs = {"Nova Keys", "Maschine Mikro"};
    midiio::scanInputPorts();
    SettingsDialog dialog;
    dialog.resize(920, 680);
    dialog.showPage(3, 1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    // Gives the page time to take in the finished listing and repaint before the picture is taken.
    QTest::qWait(300);
    saveShot(&dialog, QStringLiteral("settings-midi.png"));
}

TEST_F(MidiPage, JackClientPortIsListedOpenedAndLightsTheLamp)
{
    // Only a machine without the server skips the test; a server that is installed but does not
    // start is a failure.
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        // The sender and the dialog live in an inner block, so both are gone before the server is
        // stopped.
        MidiSender sender;
        ASSERT_TRUE(sender.open("Maschine"));
        midiio::scanInputPorts();
        SettingsDialog dialog;
        QWidget* p = page(dialog);
        ASSERT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
        ui::WrapCheckBox* box = nullptr;
        const bool listed = QTest::qWaitFor(
            [&] {
                // Matched by its beginning, because the box text holds more than the client's
                // name. The status line is likewise compared only by its ending, since other ports
                // may be listed and change the number.
                for (auto* b : p->findChildren<ui::WrapCheckBox*>(QStringLiteral("MidiPort")))
                    if (!b->isHidden() && b->wrapText().startsWith(QStringLiteral("Maschine")))
                        box = b;
                return box != nullptr;
            },
            10000);
        ASSERT_TRUE(listed) << "the JACK client's port is not listed";
        EXPECT_TRUE(box->wrapText().endsWith(QStringLiteral("   (16 pads detected)"))) << box->wrapText().toStdString();
        EXPECT_TRUE(status(p).endsWith(QStringLiteral(" MIDI device(s) available.")));
        box->setChecked(true);
        // The note is sent only once the ports are connected; before that it would reach nobody
        // and the lamp would stay dark.
        ASSERT_TRUE(sender.waitConnected()) << "the sender never reached the input";

        auto* lamp = p->findChild<QLabel*>(QStringLiteral("MidiLamp"));
        // The lamp's state is read from its style sheet, where the lit colour appears as #AARRGGBB
        // text.
        const QString cyan = currentPalette()[PaletteRole::accentCyan].name(QColor::HexArgb);
        EXPECT_FALSE(lamp->styleSheet().contains(cyan));
        // A note-on on the first channel: note 60 with velocity 100. No note-off follows, so the
        // lamp has to go out by itself.
        sender.send({0x90, 60, 100});
        ASSERT_TRUE(QTest::qWaitFor([&] { return lamp->styleSheet().contains(cyan); }, 5000));
        EXPECT_EQ(lamp->toolTip(), QStringLiteral("Receiving MIDI"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lamp->styleSheet().contains(cyan); }, 5000));
        EXPECT_EQ(lamp->toolTip(), QStringLiteral("Idle"));
        // Closed here, while the server and the sender still exist; TearDown runs only after the
        // server has been stopped.
        midiio::closeInputs();
    }
    server.stop();
}

TEST(VelocityCurve, OnlyTheLeftButtonMovesThePoint)
{
    VelocityCurveWidget curve;
    curve.resize(240, 160);
    QList<double> changes;
    curve.onChange = [&changes](double e) { changes << e; };
    // Ten pixels below the top of the plot, far from the middle where the point rests, so a button
    // that moved it would change the exponent visibly.
    const QPoint high(int(curve.plotRect().center().x()), int(curve.plotRect().top() + 10));
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(&curve, b, {}, high);
        EXPECT_FALSE(curve.dragging);
        EXPECT_DOUBLE_EQ(curve.power, 1.0);
        QTest::mouseRelease(&curve, b, {}, high);
    }
    EXPECT_TRUE(changes.isEmpty());
    QTest::mousePress(&curve, Qt::LeftButton, {}, high);
    EXPECT_TRUE(curve.dragging);
    EXPECT_LT(curve.power, 1.0); // a point above the diagonal: a curve that lifts soft notes
    QTest::mouseRelease(&curve, Qt::LeftButton, {}, high);
}
