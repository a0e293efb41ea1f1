/*
 * Works the editor as a user or host would and reads the outcome back from parameters, the
 * selection and the list of touched parameters. Pointer positions mostly come from the editor's
 * own mapping between frequency, gain and pixels, so the tests aim at handles without repeating
 * the layout. Bands are usually switched on directly in the plug-in, then changed by a gesture, a
 * menu action or a call to the editor. Tests that depend on real window delivery or visibility
 * show the editor and wait for it first.
 */
#include "EditorFixture.h"
#include "tests/support/MenuTexts.h"

#include "mvp/dynamiceq/Biquad.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace mvde;
using editortest::EditorTest;

namespace {

// Submenus are not entered: each counts once, by its title, so the list gives the order a user
// sees on opening the menu.
QStringList topLevelTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

TEST_F(EditorTest, StructureAndZones)
{
    EXPECT_EQ(editor->sizeHint(), QSize(1040, 620));
    EXPECT_EQ(editor->minimumSizeHint(), QSize(760, 440));
    EXPECT_TRUE(editor->property("mvpEditorResizable").toBool());
    // In the 1040 by 620 editor this leaves 46 pixels above the graph, 40 to its right and 24
    // below.
    EXPECT_EQ(editor->graphRect(), QRectF(0, 46, 1000, 550));

    EXPECT_EQ(editor->selected(), -1);
    EXPECT_TRUE(editor->bandPanelRect().isEmpty());
    EXPECT_EQ(editor->zone(5)->property("mvpParamId").toUInt(), 88u);
    EXPECT_EQ(editor->zone(5)->property("mvpParamName").toString(), QStringLiteral("Output"));
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // The output zone is placed from the right edge, starting at 1040 - 196 = 844, so it moves
    // with the editor's width.
    EXPECT_EQ(editor->zone(5)->geometry(), QRect(1040 - 196, 9, 150, 28));
    for (int z = 0; z < 5; ++z)
        EXPECT_TRUE(editor->zone(z)->isHidden()) << z;

    editor->applyPreset(1); // "Vocal: tame harsh S": bands 1 and 2
    editor->selectBand(1);
    const char* names[5] = { "Freq", "Gain", "Q", "Dynamic", "Threshold" };
    // Band index 1 is shown as "Band 2". The ids skip 16, which belongs to none of the zones
    // checked here.
    const unsigned ids[5] = { 13, 14, 15, 17, 18 };
    const QPointF panel = editor->bandPanelRect().topLeft();
    for (int z = 0; z < 5; ++z) {
        EXPECT_FALSE(editor->zone(z)->isHidden());
        EXPECT_EQ(editor->zone(z)->property("mvpParamId").toUInt(), ids[z]);
        EXPECT_EQ(editor->zone(z)->property("mvpParamName").toString(), QStringLiteral("Band 2 %1").arg(names[z]));
    }
    // The zones are child widgets laid over the panel, so their positions have to follow its top
    // left corner.
    EXPECT_EQ(editor->zone(2)->geometry().topLeft(), (panel + QPointF(204, 52)).toPoint());
}

TEST_F(EditorTest, TextFormats)
{
    // Frequencies keep three significant digits, so the number of decimals changes with the size:
    // 48.0, 480, 4.80k, 12.0k.
    EXPECT_EQ(DynEqEditor::formatFrequency(48), QStringLiteral("48.0Hz"));
    EXPECT_EQ(DynEqEditor::formatFrequency(480), QStringLiteral("480Hz"));
    EXPECT_EQ(DynEqEditor::formatFrequency(4800), QStringLiteral("4.80kHz"));
    EXPECT_EQ(DynEqEditor::formatFrequency(12000), QStringLiteral("12.0kHz"));
    EXPECT_EQ(DynEqEditor::formatGainDb(0), QStringLiteral("+0.0dB"));
    // The sign has to be chosen after rounding: -0.04 becomes zero and must not read "-0.0", while
    // -0.06 rounds to -0.1 and keeps its minus.
    EXPECT_EQ(DynEqEditor::formatGainDb(-0.04), QStringLiteral("+0.0dB"));
    EXPECT_EQ(DynEqEditor::formatGainDb(-0.06), QStringLiteral("-0.1dB"));
    EXPECT_EQ(DynEqEditor::formatGainDb(12), QStringLiteral("+12.0dB"));
    EXPECT_EQ(DynEqEditor::formatGainDb(6 - 3.04), QStringLiteral("+3.0dB"));
    EXPECT_EQ(DynEqEditor::displayStatusText(true, false, -3.04, -9, 1), QStringLiteral("DYN -3.0 / -9.0"));
    EXPECT_EQ(DynEqEditor::displayStatusText(true, false, -0.04, 4, 1), QStringLiteral("DYN +0.0 / +4.0"));
    // The last argument is the slope index, not decibels: 1 stands for 24 and 3 for 48 dB per
    // octave. It plays no part in the dynamic text above.
    EXPECT_EQ(DynEqEditor::displayStatusText(false, true, 0, 0, 1), QStringLiteral("24dB/OCT"));
    EXPECT_EQ(DynEqEditor::displayStatusText(false, true, 0, 0, 3), QStringLiteral("48dB/OCT"));
    EXPECT_TRUE(DynEqEditor::displayStatusText(false, false, 0, 0, 1).isEmpty());
}

TEST_F(EditorTest, AddBandByFrequencyAndTheNinthAddChangesNothing)
{
    struct Case {
        double freq, gainAtPointer;
        int type;
        float gain;
    };
    // The frequency picks the type: 30 Hz gives type 3 and 16000 Hz type 4, both with gain 0
    // whatever the pointer height, while 40 and 14999 Hz still give type 0. There the gain is
    // rounded to 0.1 dB, 5.04 to 5.0 and 3.06 to 3.1, and limited, -30 to -24.
    const Case cases[] = {
        { 30, 5, 3, 0.f }, { 16000, 5, 4, 0.f }, { 40, 5.04, 0, 5.0f }, { 14999, -30, 0, -24.f }, { 1000, 3.06, 0, 3.1f },
    };
    int band = 0;
    for (const Case& c : cases) {
        const int got = editor->addBandAt(QPointF(editor->freqToX(c.freq), editor->gainToY(c.gainAtPointer)));
        ASSERT_EQ(got, band);
        EXPECT_EQ(param(band, FieldType), float(c.type)) << c.freq;
        // The tolerance is relative, because the frequency has gone through pixels and back and is
        // stored as a float.
        EXPECT_NEAR(param(band, FieldFreq), c.freq, c.freq * 1e-5);
        EXPECT_NEAR(param(band, FieldGain), c.gain, 1e-5);
        EXPECT_EQ(param(band, FieldQ), 1.f);
        EXPECT_EQ(param(band, FieldThreshold), -24.f);
        EXPECT_EQ(editor->selected(), band);
        ++band;
    }
    // The remaining bands all land on one spot, which shows that an existing handle there does not
    // stop addBandAt from adding another.
    for (; band < kBandCount; ++band)
        ASSERT_EQ(editor->addBandAt(QPointF(editor->freqToX(500), editor->gainToY(0))), band);
    const std::vector<std::pair<int, float>> before = host.touched;
    EXPECT_EQ(editor->addBandAt(QPointF(editor->freqToX(700), editor->gainToY(2))), -1);
    // A refused add must also stay silent towards the host, so the list of touched parameters may
    // not grow.
    EXPECT_EQ(host.touched.size(), before.size());
}

TEST_F(EditorTest, HitTestRadiusAndTies)
{
    makeBand(2, 0, 1000, 0);
    makeBand(5, 0, 1000, 0);
    const QPointF h = editor->bandHandlePos(2);
    EXPECT_EQ(editor->hitTestBand(h + QPointF(3, 0)), 5); // equal distance: the higher band
    EXPECT_EQ(editor->hitTestBand(h + QPointF(12.99, 0)), 5);
    // The radius is exclusive: 12.99 pixels away still hits, exactly 13 misses, and the limit is
    // the same sideways and upwards.
    EXPECT_EQ(editor->hitTestBand(h + QPointF(13, 0)), -1);
    EXPECT_EQ(editor->hitTestBand(h + QPointF(0, -13)), -1);
}

TEST_F(EditorTest, CutHandleSitsAtItsCornerResponse)
{
    for (int slope = 0; slope < 4; ++slope) {
        makeBand(0, 3, 200, 0);
        setParam(0, FieldSlope, float(slope));
        const QPointF h = editor->bandHandlePos(0);
        // The handle follows the computed response, which at the corner is half power, 10
        // log10(0.5) = -3.01 dB, for each of the four slopes. The resting position uses a plain -3
        // instead, hence the much tighter tolerance on the next check.
        EXPECT_NEAR(editor->yToGain(h.y()), -3.01, 0.02) << slope;
        EXPECT_NEAR(editor->yToGain(editor->restingHandlePos(0).y()), -3.0, 1e-9);
    }
}

TEST_F(EditorTest, DoubleClickAddsABandAndResetsGain)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // Casting to int drops the fraction of a pixel, so the expected gain below is worked out from
    // this point again and not from 6 dB.
    const QPoint at(int(editor->freqToX(1000)), int(editor->gainToY(6)));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, at);
    ASSERT_EQ(param(0, FieldOn), 1.f);
    EXPECT_EQ(param(0, FieldType), 0.f);
    EXPECT_NEAR(param(0, FieldGain), std::round(editor->yToGain(at.y()) * 10) / 10, 1e-4);
    EXPECT_EQ(editor->selected(), 0);
    ASSERT_FALSE(host.touched.empty());
    // The values are reported before the switch, so a host that follows the reports sees the band
    // go on with its settings already made.
    EXPECT_EQ(host.touched.back(), std::make_pair(0, 1.f)); // On last

    // On the handle (outside the panel) the gain goes back to 0 dB.
    const QPointF h = editor->bandHandlePos(0);
    // The panel could cover the handle and take the click, so the test makes sure that it does
    // not.
    ASSERT_FALSE(editor->bandPanelRect().contains(h));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, h.toPoint());
    EXPECT_EQ(param(0, FieldGain), 0.f);
    // The second double-click must reset the existing band and not add another one on top of it.
    EXPECT_EQ(param(1, FieldOn), 0.f);
}

TEST_F(EditorTest, DraggingHandles)
{
    makeBand(0, 0, 1000, 0);
    // Fine mode: 100 pixels to the right move the frequency by 20 pixels' worth.
    QPointF h = editor->bandHandlePos(0);
    drag(editor, h, h + QPointF(100, 0), Qt::ShiftModifier);
    // The result is turned back into pixels because the fine mode's rule, a fifth of the pointer's
    // way, is stated in pixels and not in hertz.
    EXPECT_NEAR(editor->freqToX(param(0, FieldFreq)), h.x() + 20, 1e-3);
    EXPECT_NEAR(param(0, FieldGain), 0, 1e-4);

    // Plain drag: the handle follows the pointer in both directions.
    h = editor->bandHandlePos(0);
    drag(editor, h, h + QPointF(-50, -40));
    EXPECT_NEAR(editor->freqToX(param(0, FieldFreq)), h.x() - 50, 1e-2);
    EXPECT_NEAR(param(0, FieldGain), editor->yToGain(h.y() - 40), 1e-3);

    // A Low Cut only moves in frequency.
    makeBand(1, 3, 60, 0);
    // A gain other than zero makes both kinds of mistake visible: following the pointer 80 pixels
    // up, and resetting to 0.
    setParam(1, FieldGain, 2);
    h = editor->bandHandlePos(1);
    drag(editor, h, h + QPointF(30, -80));
    EXPECT_EQ(param(1, FieldGain), 2.f);
    EXPECT_NEAR(editor->freqToX(param(1, FieldFreq)), h.x() + 30, 1e-2);
}

TEST_F(EditorTest, RangeDragSetsTheDepthAtThePointer)
{
    makeBand(0, 0, 300, 4, true);
    setParam(0, FieldRange, -6);
    editor->selectBand(0);
    const QPointF r = editor->rangeHandlePos(0);
    // The range is the pointer's gain minus the band's gain, rounded to 0.1 dB. With the band at 4
    // dB the pointer is at 7.04, so 3.04 becomes 3.0, and the drag also carries the range from
    // negative to positive.
    drag(editor, r, QPointF(r.x(), editor->gainToY(4 + 3.04)));
    EXPECT_NEAR(param(0, FieldRange), 3.0, 1e-5);
    const QPointF r2 = editor->rangeHandlePos(0);
    // Here the pointer is at 4 - 7.47 = -3.47 dB, which gives -7.47 and rounds to -7.5.
    drag(editor, r2, QPointF(r2.x(), editor->gainToY(4 - 7.47)));
    EXPECT_NEAR(param(0, FieldRange), -7.5, 1e-5);
}

TEST_F(EditorTest, WheelChangesQOrSlope)
{
    makeBand(0, 0, 1000, 0);
    EXPECT_TRUE(wheel(editor, editor->bandHandlePos(0), 120));
    // Q runs on a logarithmic scale, 0.1 times 100 to the power of a knob position. Q 1 is
    // position 0.5, and one notch adds 0.08: 0.1 * 100^0.58 = 1.445.
    EXPECT_NEAR(param(0, FieldQ), 0.1 * std::pow(100.0, 0.58), 1e-4);
    EXPECT_NEAR(param(0, FieldQ), 1.445, 1e-3);
    setParam(0, FieldQ, 1);
    wheel(editor, editor->bandHandlePos(0), 120, Qt::ShiftModifier);
    // With Shift a notch adds only 0.02 to the knob position: 0.1 * 100^0.52 is about 1.096.
    EXPECT_NEAR(param(0, FieldQ), 1.096, 1e-3);

    makeBand(1, 3, 40, 0);
    setParam(1, FieldSlope, 1);
    // The slope moves one step for each event, whatever its size: three notches at once go from 1
    // to 2, and a fifth of a notch goes from 2 to 3.
    wheel(editor, editor->bandHandlePos(1), 360);
    EXPECT_EQ(param(1, FieldSlope), 2.f);
    wheel(editor, editor->bandHandlePos(1), 24); // a high-resolution fifth of a notch
    EXPECT_EQ(param(1, FieldSlope), 3.f);
    // 3 is the steepest slope, so a further turn leaves it there and does not wrap round to 0.
    wheel(editor, editor->bandHandlePos(1), 120);
    EXPECT_EQ(param(1, FieldSlope), 3.f);

    // A wheel turn over empty graph is left unaccepted, so the editor does not claim a turn that
    // it has no use for.
    EXPECT_FALSE(wheel(editor, QPointF(editor->freqToX(10000), editor->gainToY(-12)), 120)); // nothing there
}

TEST_F(EditorTest, ZoneGestures)
{
    makeBand(0, 0, 1000, 0, true);
    editor->selectBand(0);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QWidget* thresh = editor->zone(4);
    const QRectF meter = QRectF(294, 42, 44, 72).translated(editor->bandPanelRect().topLeft());
    auto threshAt = [&](double y) {
        // The meter's place is known in editor coordinates, but the event goes to the zone widget
        // and needs a position local to it.
        const QPointF local = thresh->mapFrom(editor, QPointF(meter.center().x(), y));
        mouse(thresh, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
        mouse(thresh, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
        return param(0, FieldThreshold);
    };
    // The scale has a margin of 5 pixels at both ends, leaving 62 of the 72 pixels for 60 dB. The
    // centre is 31 pixels down the scale, which is exactly -30.
    EXPECT_EQ(threshAt(meter.top() + 5), 0.f);
    EXPECT_EQ(threshAt(meter.bottom() - 5), -60.f);
    EXPECT_EQ(threshAt(meter.center().y()), -30.f);

    // Q knob: drag up, then double-click resets to 1.
    QWidget* q = editor->zone(2);
    const QPointF c = QRectF(q->rect()).center();
    mouse(q, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    mouse(q, QEvent::MouseMove, c - QPointF(0, 20), Qt::NoButton, Qt::LeftButton);
    mouse(q, QEvent::MouseButtonRelease, c - QPointF(0, 20), Qt::LeftButton, Qt::NoButton);
    // Twenty pixels up move the knob position from 0.5 to 0.6, so the full range of Q takes 200
    // pixels.
    EXPECT_NEAR(param(0, FieldQ), 0.1 * std::pow(100.0, 0.6), 1e-4);
    mouse(q, QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(param(0, FieldQ), 1.f);

    // The dynamic switch toggles on press and ignores double-clicks.
    QWidget* dyn = editor->zone(3);
    mouse(dyn, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(param(0, FieldDynamic), 0.f);
    // Qt delivers a quick second press as a double-click, so only the first press of such a pair
    // toggles the switch.
    mouse(dyn, QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(param(0, FieldDynamic), 0.f);

    // Output: wheel up half a dB, then drag down 30 pixels (-3 dB), double-click back to 0.
    QWidget* out = editor->zone(5);
    EXPECT_TRUE(wheel(out, QPointF(10, 10), 120));
    EXPECT_NEAR(plugin->getParameter(kOutputParam), 0.5, 1e-5);
    mouse(out, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    mouse(out, QEvent::MouseMove, QPointF(10, 40), Qt::NoButton, Qt::LeftButton);
    // The drag counts from the value at the press, 0.1 dB for each pixel: 0.5 - 30 * 0.1 = -2.5.
    EXPECT_NEAR(plugin->getParameter(kOutputParam), -2.5, 1e-5);
    mouse(out, QEvent::MouseButtonRelease, QPointF(10, 40), Qt::LeftButton, Qt::NoButton);
    mouse(out, QEvent::MouseButtonDblClick, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(plugin->getParameter(kOutputParam), 0.f);
}

TEST_F(EditorTest, PressesSelectAndClear)
{
    makeBand(3, 0, 2000, 3);
    const QPointF h = editor->bandHandlePos(3);
    mouse(editor, QEvent::MouseButtonPress, h, Qt::LeftButton, Qt::LeftButton);
    mouse(editor, QEvent::MouseButtonRelease, h, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(editor->selected(), 3);
    const QPointF empty(editor->freqToX(40), editor->gainToY(-13));
    ASSERT_FALSE(editor->bandPanelRect().contains(empty));
    // A right press on empty graph keeps the selection; only the left press after it clears it.
    mouse(editor, QEvent::MouseButtonPress, empty, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(editor->selected(), 3);
    mouse(editor, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(editor->selected(), -1);
}

TEST_F(EditorTest, RightPressOnAHandleRunsTheBandMenu)
{
    makeBand(0, 0, 1000, 0);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // The menu runs modally: a timer finds it, picks "Remove Band" and closes it.
    bool sawMenu = false;
    int attempts = 0;
    // Declared after the variables its callback refers to, the timer is destroyed before them, so
    // no late tick can touch them.
    QTimer picker;
    picker.setInterval(20);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        ++attempts;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu) {
            sawMenu = true;
            if (QAction* remove = nestedMenuAction(menu, QStringLiteral("Remove Band")))
                remove->trigger();
            // Closing the menu even when the action was not found lets the blocked click return,
            // so the test can fail and not hang.
            menu->close();
        }
        // The limit of 250 ticks at 20 ms ends the search after about five seconds.
        if (menu || attempts > 250)
            picker.stop();
    });
    picker.start();
    // This call returns only once the menu has closed; the timer fires meanwhile in the menu's own
    // event loop.
    QTest::mouseClick(editor, Qt::RightButton, {}, editor->bandHandlePos(0).toPoint());
    EXPECT_TRUE(sawMenu);
    EXPECT_EQ(param(0, FieldOn), 0.f);
    EXPECT_EQ(editor->selected(), -1);
}

TEST_F(EditorTest, BandMenuContents)
{
    makeBand(0, 3, 80, 0);
    std::unique_ptr<QMenu> cut(editor->buildBandMenu(0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(topLevelTexts(cut.get()), (QStringList { "Shape", "Slope", "Remove Band" }));
    // The slope was not set by this test, so the check mark shows the default, index 1.
    EXPECT_TRUE(nestedMenuAction(cut.get(), QStringLiteral("24 dB per octave"))->isChecked());
    nestedMenuAction(cut.get(), QStringLiteral("48 dB per octave"))->trigger();
    EXPECT_EQ(param(0, FieldSlope), 3.f);

    makeBand(1, 0, 1000, 0, true);
    auto speedChecked = [&](float attack) {
        setParam(1, FieldAttack, attack);
        setParam(1, FieldRelease, 120);
        // Each call builds a new menu, because the check marks are compared with the parameters as
        // they were when it was built.
        std::unique_ptr<QMenu> m(editor->buildBandMenu(1));
        return nestedMenuAction(m.get(), QStringLiteral("Medium"))->isChecked();
    };
    EXPECT_TRUE(speedChecked(5));
    // Speeds are matched with a small tolerance: an attack of 5.005 still counts as 5, but 6
    // matches no longer.
    EXPECT_TRUE(speedChecked(5.005f));
    EXPECT_FALSE(speedChecked(6));

    setParam(1, FieldRange, -6);
    std::unique_ptr<QMenu> bell(editor->buildBandMenu(1));
    EXPECT_EQ(topLevelTexts(bell.get()), (QStringList { "Shape", "Dynamic", "Speed", "Lift When Loud Instead", "Remove Band" }));
    // The action only flips the sign of the range, -6 to 6. The label names the opposite
    // direction, so a menu built afterwards offers "Cut When Loud Instead".
    nestedMenuAction(bell.get(), QStringLiteral("Lift When Loud Instead"))->trigger();
    EXPECT_EQ(param(1, FieldRange), 6.f);
    std::unique_ptr<QMenu> again(editor->buildBandMenu(1));
    EXPECT_NE(nestedMenuAction(again.get(), QStringLiteral("Cut When Loud Instead")), nullptr);

    // Making a dynamic Bell a Low Cut switches its dynamics off, and back to Bell keeps them off.
    nestedMenuAction(again.get(), QStringLiteral("Low Cut"))->trigger();
    EXPECT_EQ(param(1, FieldType), 3.f);
    EXPECT_EQ(param(1, FieldDynamic), 0.f);
    std::unique_ptr<QMenu> back(editor->buildBandMenu(1));
    nestedMenuAction(back.get(), QStringLiteral("Bell"))->trigger();
    EXPECT_EQ(param(1, FieldDynamic), 0.f);
    std::unique_ptr<QMenu> plain(editor->buildBandMenu(1));
    // With the dynamics off these entries stay in the menu, but disabled. The second still says
    // "Cut" because the range is still 6.
    for (const char* text : { "Speed", "Cut When Loud Instead" }) {
        QAction* a = nestedMenuAction(plain.get(), QLatin1String(text));
        ASSERT_NE(a, nullptr) << text;
        EXPECT_FALSE(a->isEnabled()) << text;
    }
    EXPECT_EQ(editor->buildBandMenu(5), nullptr); // an off band has no menu
}

TEST_F(EditorTest, PresetsNameStepAndMatch)
{
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Init"));
    // Stepping back from the first preset wraps to the last one, and the two steps forward then
    // pass "Init" and reach preset 1.
    editor->stepPreset(-1);
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Vocal: lift when dull"));
    editor->stepPreset(1);
    editor->stepPreset(1);
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Vocal: tame harsh S"));
    EXPECT_EQ(plugin->presetIndex, 1);
    EXPECT_EQ(editor->selected(), 0);

    // Settings of an off band are ignored; a knob of a band that is on is not.
    setParam(5, FieldFreq, 333);
    EXPECT_EQ(editor->findMatchingPreset(kFactoryPresetCount, 1), 1);
    setParam(1, FieldQ, 3);
    // The shown name comes from comparing the settings, so one changed knob is enough to lose it,
    // while the preset applied last is still remembered for stepping.
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Custom"));
    editor->stepPreset(1); // from the preset applied last
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Vocal: de-box"));

    // The preset menu checks the matching preset and applies a choice.
    std::unique_ptr<QMenu> menu(editor->buildPresetMenu());
    ASSERT_EQ(menu->actions().size(), kFactoryPresetCount);
    // Preset 2 was applied by the step above. Actions stand in preset order without separators, so
    // the indices agree.
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    menu->actions()[0]->trigger();
    EXPECT_EQ(editor->shownPresetName(), QStringLiteral("Init"));
    EXPECT_EQ(editor->selected(), -1);
}

TEST_F(EditorTest, HeaderInsetFollowsTheWidth)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // The property belongs to the application and outlives this test, so it is cleared again at
    // the end for the tests that follow.
    qApp->setProperty("mvpAnimateInterface", false); // no glide
    editor->resize(760, 440);
    EXPECT_EQ(editor->headerSlideGoal(), 16);
    EXPECT_EQ(editor->headerSlideValue(), 16);
    const auto narrow = editor->headerRects();
    editor->resize(1200, 620);
    EXPECT_EQ(editor->headerSlideGoal(), 0);
    const auto wide = editor->headerRects();
    // The terms add up to 32: at the narrow width the name starts 32 pixels to the right of the
    // previous button's left edge.
    EXPECT_EQ(narrow.prev.left() - 16 + 32 + 16, narrow.name.left());
    EXPECT_DOUBLE_EQ(wide.next.left(), wide.name.right() + 2);
    // The output zone starts 196 pixels from the right edge, so even at the smallest width the
    // next button must end before it.
    EXPECT_LE(narrow.next.right(), 760 - 196);
    qApp->setProperty("mvpAnimateInterface", QVariant());
}

TEST_F(EditorTest, PanelPlacementAndGlide)
{
    makeBand(0, 0, 1000, 14); // near the top of the graph: the panel goes below
    editor->selectBand(0);
    const QRectF r = editor->bandPanelRect();
    const QPointF rest = editor->restingHandlePos(0);
    EXPECT_GT(r.top(), rest.y());
    EXPECT_EQ(r.size(), QSizeF(360, 136));
    // The panel has to stay 16 pixels clear of a handle, which is why the rectangle is widened
    // before the check.
    EXPECT_FALSE(r.adjusted(-16, -16, 16, 16).contains(rest));

    // A second band where the panel would go pushes it elsewhere.
    makeBand(1, 0, 1000, 0);
    setParam(1, FieldGain, float(editor->yToGain(r.center().y())));
    EXPECT_FALSE(editor->bandPanelRect().adjusted(-16, -16, 16, 16).contains(editor->restingHandlePos(1)));

    // Bookkeeping happens at paint time: a far move glides, a short one jumps.
    setParam(1, FieldOn, 0);
    // Grabbing paints the editor, and this first paint records where the panel is; later moves are
    // measured from there. Band 1 is off by now, so it no longer influences the placement.
    editor->grab();
    setParam(0, FieldFreq, 1100);
    editor->grab();
    EXPECT_EQ(editor->panelShiftAt(editor->now()), QPointF());
    setParam(0, FieldFreq, 8000);
    editor->grab();
    // One time is used for the checks below, so the running clock cannot move the glide on between
    // them.
    const double t = editor->now();
    EXPECT_GT(std::abs(editor->panelShiftAt(t).x()), 40);
    // The shift is the distance still to be covered, and after 0.34 seconds none is left.
    EXPECT_EQ(editor->panelShiftAt(t + 0.34), QPointF());
    EXPECT_TRUE(editor->animationsRunning(t));
}

TEST_F(EditorTest, FrameTickAndStateLoadFollowThePlugin)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->applyPreset(1);
    editor->selectBand(1);
    ASSERT_FALSE(editor->zone(0)->isHidden());

    // The host switches the band off: the next tick drops the selection.
    setParam(1, FieldOn, 0);
    // The tick is called directly, so the test does not depend on when a timer would fire.
    editor->frameTick();
    EXPECT_EQ(editor->selected(), -1);
    EXPECT_TRUE(editor->zone(0)->isHidden());

    // A state that turns the selected band off does the same at once.
    editor->selectBand(0);
    mvde::DynEqPlugin* other = new mvde::DynEqPlugin(&host);
    std::vector<std::uint8_t> empty(kStateBytes);
    other->getState(empty.data(), kStateBytes); // every band off
    other->destroy();
    // No tick follows here: loading the state has to reach the editor by itself.
    ASSERT_TRUE(plugin->setState(empty.data(), kStateBytes));
    EXPECT_EQ(editor->selected(), -1);
    EXPECT_TRUE(editor->zone(0)->isHidden());
}

TEST_F(EditorTest, DestroyAndHostDeletion)
{
    // The host deletes the editor: the plug-in forgets it and makes a new one.
    delete editor;
    EXPECT_EQ(plugin->editor(), nullptr);
    editor = static_cast<DynEqEditor*>(plugin->createEditor(nullptr));
    ASSERT_NE(editor, nullptr);
    // A plug-in has one editor at a time, so asking again returns the one that exists.
    EXPECT_EQ(plugin->createEditor(nullptr), editor);

    // Closed by the host but kept alive: cut off, so it never reaches a freed plug-in.
    plugin->editorClosed();
    EXPECT_EQ(plugin->editor(), nullptr);
    EXPECT_EQ(editor->readParam(bandParam(0, FieldFreq)), 80.f); // table default now
    // After editorClosed the plug-in no longer holds the editor, so destroying the plug-in in
    // TearDown would leave it behind.
    delete editor;
    editor = nullptr;
}
