// The roll's keyboard (lit keys, lines by row height, the lane-label column)
// and its ruler (tick and label steps, the loop gestures, seeking), with
// their pictures.
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollAudition.h"
#include "ui/skin/SkinDataParts.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

// Checks the roll's keyboard and ruler by painting them into images and probing single pixels, and
// by sending the ruler mouse events. Keyboard tests light keys in a RollAudition table, hand it
// over through the keyTable callback and call pulse() before rendering. Ruler tests share a
// fixture with one view at 24 px per step, so an x position divided by 24 is a step until the
// ruler is scrolled. Tests that change the process-wide palette, preferences or skin runtime put
// their values back at the end, because later tests read the same objects. The saved pictures are
// for looking at; the pixel checks decide the result.
QString artefacts()
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

QImage render(QWidget& w)
{
    // A new QImage holds undefined pixels, so it is filled first. Magenta makes a spot the widget
    // leaves unpainted stand out in the saved picture and miss the expected colours.
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// Compares each colour channel on its own and includes the limit: with tolerance 6, a red of 230
// matches 236 but not 237. Alpha is ignored.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(RollKeyboard, velocityShadeAlpha)
{
    // The three points lie on one falling line, 60 * (127 - velocity) / 126: velocity 64 gives 60
    // * 63 / 126 = 30. A softer note therefore gets the stronger shade.
    for (auto [velocity, alpha] : { std::pair { 1, 60 }, { 64, 30 }, { 127, 0 } })
        EXPECT_EQ(PianoRollKeyboardWidget::velocityShadeAlpha(velocity), alpha) << velocity;
}

TEST(RollKeyboard, litKeysAndPicture)
{
    PianoRollKeyboardWidget keyboard;
    // 128 notes of 12 px each, so no row is cut off. Rows count down from note 127 at the top: a
    // note's row is 127 - note, and its middle is at row * 12 + 6.
    keyboard.resize(78, 128 * 12);
    keyboard.setKeyHeight(12);
    RollAudition table;
    keyboard.keyTable = [&] { return &table; };
    table.lightRollKey(60, 0, 127);
    keyboard.pulse();
    QImage image = render(keyboard);
    // C4 (row 67) lit at full velocity: the pure lit fill on its wide part and no shade.
    const int c4 = 67 * 12 + 6;
    EXPECT_TRUE(near(image.pixelColor(60, c4), QColor(60, 196, 244), 40)) << image.pixelColor(60, c4).name().toStdString();
    // The tolerance of 40 above is wide, so this also demands a clear blue cast, which a white or
    // grey key with nearly equal channels cannot show.
    EXPECT_GT(image.pixelColor(60, c4).blue(), image.pixelColor(60, c4).red() + 120);
    // D4 (row 65) stays white.
    EXPECT_GT(image.pixelColor(60, 65 * 12 + 6).red(), 170);
    // 480 px from row 40 on are rows 40 to 79, notes 87 down to 48, so the lit C4 is in the
    // picture.
    const QImage band = image.copy(0, 40 * 12, 78, 480);
    EXPECT_TRUE(band.save(artefacts() + QStringLiteral("/keyboard_lit_78.png")));

    // A black key (C#4, row 66) at velocity 1 is shaded darker than at 127.
    auto blackKeyAt = [](int velocity) {
        // Each call has its own table and keyboard, so the key lit at velocity 1 cannot colour the
        // picture taken at 127.
        RollAudition keys;
        keys.lightRollKey(61, 0, velocity);
        PianoRollKeyboardWidget other;
        other.resize(78, 128 * 12);
        other.setKeyHeight(12);
        other.keyTable = [&] { return &keys; };
        other.pulse();
        // x = 20 lies on the black key itself; further right the same row shows the white keys.
        return render(other).pixelColor(20, 66 * 12 + 6);
    };
    const QColor softKey = blackKeyAt(1);
    const QColor hardKey = blackKeyAt(127);
    EXPECT_GT(hardKey.blue(), 200);
    // Both pixels carry the lit colour and differ only by the velocity shade, alpha 60 at velocity
    // 1 and 0 at 127.
    EXPECT_LT(softKey.blue(), hardKey.blue() - 40);
}

TEST(RollKeyboard, blackRowLinesAndBevelsByRowHeight)
{
    // C#4 is row 66; its line runs through the middle of the row right of the black key.
    struct Case { int height; bool line; bool bevel; };
    // The heights sit on both sides of the two limits: the line appears from 6 px and the bevel
    // under it from 7 px.
    for (const Case c : { Case { 5, false, false }, Case { 6, true, false }, Case { 7, true, true } }) {
        PianoRollKeyboardWidget keyboard;
        keyboard.resize(78, 128 * c.height);
        keyboard.setKeyHeight(c.height);
        const QImage image = render(keyboard);
        // The half pixel is cut off: at height 7 the line is expected at 66 * 7 + 3.5 = 465.5, so
        // y is 465, and the bevel at 466.
        const int y = int(66 * c.height + c.height / 2.0);
        // Comparing two booleans makes the case fail both when a line is missing and when one is
        // drawn in a row too low for it.
        EXPECT_EQ(near(image.pixelColor(65, y), QColor(150, 157, 168), 3), c.line) << c.height;
        EXPECT_EQ(near(image.pixelColor(65, y + 1), QColor(243, 246, 250), 3), c.bevel) << c.height;
    }
}

TEST(RollKeyboard, laneLabelColumnAndPicture)
{
    PianoRollKeyboardWidget keyboard;
    // 174 px is the 96 px label column plus the 78 px of keys used in the other tests.
    keyboard.resize(174, 128 * 16);
    keyboard.setKeyHeight(16);
    // The three lanes cover three colour states: Kick has a colour, Snare has an invalid QColor
    // and Closed Hat has no colour entry.
    keyboard.setLaneLabels({ { 36, "Kick" }, { 38, "Snare" }, { 42, "Closed Hat" } },
                           { { 36, QColor(230, 90, 60) }, { 38, QColor() } }, true);
    EXPECT_TRUE(keyboard.lanesOnly());
    const int repaints = keyboard.repaints;
    // Setting equal labels and colours again must leave the repaint counter alone, so a caller may
    // pass them repeatedly at no painting cost.
    keyboard.setLaneLabels(keyboard.laneLabels(), { { 36, QColor(230, 90, 60) }, { 38, QColor() } }, true);
    EXPECT_EQ(keyboard.repaints, repaints);
    RollAudition table;
    table.lightRollKey(36, 0, 100);
    keyboard.keyTable = [&] { return &table; };
    keyboard.pulse();
    const QImage image = render(keyboard);
    // The column is 96 px wide; the keys start right of it.
    const QColor panel = currentPalette()[PaletteRole::panelBg];
    // Row 60 is note 67, which has no label, so the column shows plain panel background there.
    EXPECT_TRUE(near(image.pixelColor(50, 60 * 16 + 8), panel, 2));
    EXPECT_FALSE(near(image.pixelColor(96 + 60, 60 * 16 + 8), panel, 2));
    // Snare's stripe falls back to the default chip colour; Kick's takes its own.
    EXPECT_TRUE(near(image.pixelColor(4, (127 - 38) * 16 + 8), QColor(69, 198, 245), 3));
    EXPECT_TRUE(near(image.pixelColor(4, (127 - 36) * 16 + 8), QColor(230, 90, 60), 3));
    // 480 px from row 80 on are 30 rows, notes 47 down to 18, which takes in all three labelled
    // lanes.
    EXPECT_TRUE(image.copy(0, 80 * 16, 174, 480).save(artefacts() + QStringLiteral("/keyboard_lanes_174.png")));
}

TEST(RollRuler, tickAndLabelSteps)
{
    struct Case { double pps; int num, den; int tick, label; bool beats; };
    // Read as bars of 16 steps, the results keep ticks and labels apart on screen. At 0.5 px per
    // step a bar is 8 px, so tick 2 is 16 px and label 8 is 64 px; at 2 px per step a bar is 32
    // px, so tick 1 is enough and label 2 again gives 64 px.
    for (const Case c : { Case { 24, 4, 4, 1, 1, true }, Case { 0.5, 4, 4, 2, 8, false }, Case { 24, 6, 8, 1, 1, true },
                          Case { 0.001, 4, 4, 1024, 4096, false }, Case { 2, 4, 4, 1, 2, false } }) {
        const PianoRollRuler::Steps s = PianoRollRuler::tickSteps(c.pps, c.num, c.den);
        EXPECT_EQ(s.tick, c.tick) << c.pps;
        EXPECT_EQ(s.label, c.label) << c.pps;
        EXPECT_EQ(s.beats, c.beats) << c.pps;
    }
}

class RollRulerGestures : public ::testing::Test
{
protected:
    // With scroll 0 and 24 px per step, x = 48 is step 2 and x = 240 is step 10. The ruler gets
    // its size after the view, so 1200 by 22 is the last size set.
    void SetUp() override
    {
        view.resize(1400, 600);
        view.setZoom(24.0, 20.0);
        ruler = view.ruler;
        ruler->resize(1200, 22);
        ruler->scrollTo(0);
    }
    PianoRollView view;
    // Points at the view's own ruler and is null until SetUp has run.
    PianoRollRuler* ruler = nullptr;
};

TEST_F(RollRulerGestures, rightDragDrawsALoopAndAShortClickClearsIt)
{
    QSignalSpy spy(&view, &PianoRollView::loopRegionChanged);
    QTest::mousePress(ruler, Qt::RightButton, {}, QPoint(48, 16));
    QTest::mouseMove(ruler, QPoint(50, 16)); // under 4 px: nothing yet
    EXPECT_FALSE(view.loopEndSteps > view.loopStartSteps);
    // The move is built by hand because QTest::mouseMove takes no button, and the drag has to
    // arrive with the right button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 16), ruler->mapToGlobal(QPointF(240, 16)), Qt::NoButton,
                     Qt::RightButton, {});
    QApplication::sendEvent(ruler, &move);
    QTest::mouseRelease(ruler, Qt::RightButton, {}, QPoint(240, 16));
    // The press at x = 48 is step 2 and the release at x = 240 is step 10. Both go through the
    // grid's snap, so the expected values do too.
    EXPECT_NEAR(view.loopStartSteps, view.grid->snapStep(2.0), 1e-9);
    EXPECT_NEAR(view.loopEndSteps, view.grid->snapStep(10.0), 1e-9);
    EXPECT_TRUE(view.loopOn);
    EXPECT_GE(spy.count(), 2);

    // A right press left of the loop keeps the loop end as its anchor.
    QTest::mousePress(ruler, Qt::RightButton, {}, QPoint(0, 16));
    QMouseEvent left(QEvent::MouseMove, QPointF(10, 16), ruler->mapToGlobal(QPointF(10, 16)), Qt::NoButton,
                     Qt::RightButton, {});
    QApplication::sendEvent(ruler, &left);
    QTest::mouseRelease(ruler, Qt::RightButton, {}, QPoint(10, 16));
    // The drag ended at x = 10, step 0.42. The end is still where the first drag put it, and only
    // the start has moved.
    EXPECT_NEAR(view.loopEndSteps, view.grid->snapStep(10.0), 1e-9);
    EXPECT_LT(view.loopStartSteps, 1.0);

    // Dragging the end edge left past the start swaps the ends.
    const int endX = int(view.loopEndSteps * 24);
    // The end edge answers with 2 when the pointer is 3 px off; 30 px off is no handle and gives
    // 0.
    EXPECT_EQ(ruler->loopHandleAt(endX + 3), 2);
    EXPECT_EQ(ruler->loopHandleAt(endX + 30), 0);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(endX, 5));
    // A press that grabs a loop edge must not start a seek as well, or the playhead would jump at
    // each loop edit.
    EXPECT_FALSE(view.rulerSeeking);
    QMouseEvent back(QEvent::MouseMove, QPointF(600, 5), ruler->mapToGlobal(QPointF(600, 5)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(ruler, &back);
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(600, 5));
    // The drag went from endX right to x = 600, which is 600 / 24 = step 25. The end follows it
    // and the start stays below step 1.
    EXPECT_NEAR(view.loopEndSteps, view.grid->snapStep(25.0), 1e-9);
    EXPECT_LT(view.loopStartSteps, 1.0);

    // A right click moving under 4 px clears the loop.
    QTest::mousePress(ruler, Qt::RightButton, {}, QPoint(300, 16));
    QTest::mouseRelease(ruler, Qt::RightButton, {}, QPoint(302, 16));
    // A loop counts as empty when its span is at most 1e-4 steps, so rounding in the stored ends
    // cannot make a cleared loop look set.
    EXPECT_FALSE(view.loopEndSteps - view.loopStartSteps > 1e-4);
    EXPECT_FALSE(view.loopOn);
}

TEST_F(RollRulerGestures, leftPressSeeksWhileHeldAndStepsFollowTheScroll)
{
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(300, 16));
    EXPECT_TRUE(view.rulerSeeking);
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(300, 16));
    EXPECT_FALSE(view.rulerSeeking);
    EXPECT_DOUBLE_EQ(ruler->stepAt(240), 10.0);
    ruler->scrollTo(480);
    // The scroll is in pixels and is added before dividing: (240 + 480) / 24 = 30. For x = -600
    // the sum is -120, step -5, which is held at 0.
    EXPECT_DOUBLE_EQ(ruler->stepAt(240), 30.0);
    EXPECT_DOUBLE_EQ(ruler->stepAt(-600), 0.0);
}

TEST_F(RollRulerGestures, pictureWithLoopAndPlayhead)
{
    view.setLoopRange(16, 48);
    view.loopOn = true;
    // Times are in seconds, so step counts are multiplied by stepSeconds(). The playhead stands on
    // step 20, inside the loop from 16 to 48.
    view.setPlayhead(20 * view.stepSeconds(), true, 64 * view.stepSeconds(), false);
    const QImage image = render(*ruler);
    ASSERT_EQ(image.size(), QSize(1200, 22));
    const QColor playhead = currentPalette()[PaletteRole::playhead];
    // The position is asked from the grid, so this also checks that ruler and grid draw the
    // playhead at the same x.
    const int x = int(std::floor(view.grid->playheadX()));
    EXPECT_TRUE(near(image.pixelColor(x, 19), playhead, 40)) << x;
    // A bar tick at bar 2 (x = 384) and a beat tick between.
    EXPECT_FALSE(near(image.pixelColor(384, 16), currentPalette()[PaletteRole::workspaceBg], 2));
    // x = 96 is step 4, one beat. Its tick is painted at y = 20 but not yet at y = 16, where the
    // bar tick already shows, so beat ticks are the shorter ones.
    EXPECT_FALSE(near(image.pixelColor(96, 20), currentPalette()[PaletteRole::workspaceBg], 2));
    EXPECT_TRUE(near(image.pixelColor(96, 16), currentPalette()[PaletteRole::workspaceBg], 2));
    EXPECT_TRUE(image.save(artefacts() + QStringLiteral("/ruler_loop_playhead.png")));
}

TEST_F(RollRulerGestures, edgeOverlayShowsACutHeadAfterHalfASecond)
{
    view.show();
    qint64 clock = 1000;
    // The overlay's time comes from this variable, so the test moves it on in exact milliseconds
    // instead of waiting.
    ruler->reveal.now = [&] { return clock; };
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    view.setPlayhead(0.125 * view.stepSeconds(), true, 64 * view.stepSeconds(), false); // x = 3: the head is cut
    (void)render(*ruler);
    // The flag is set by the time the ruler has painted with the head at 0.125 * 24 = 3 px, which
    // is why the render comes first.
    ASSERT_TRUE(ruler->reveal.pastEdge);
    clock += 400;
    notifyChangeListeners();
    // After 400 ms the overlay may be missing altogether or exist hidden; both count as not shown.
    EXPECT_FALSE(ruler->reveal.overlay && ruler->reveal.overlay->isVisible());
    clock += 200;
    notifyChangeListeners();
    auto* overlay = static_cast<playheadptr::EdgeOverlay*>(ruler->reveal.overlay.data());
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    // At 600 ms the fade is 100 ms into its 180 ms, after a wait of 500. The curve starts fast and
    // slows down: 1 - (1 - 100/180)^3 is about 0.91.
    EXPECT_NEAR(overlay->opacity, 1 - std::pow(1 - 100 / 180.0, 3), 1e-9);
    // Qt clips a child widget to its parent, so the overlay belongs to the window to be able to
    // reach past the ruler's edge.
    EXPECT_EQ(overlay->parentWidget(), static_cast<QWidget&>(view).window());
    EXPECT_EQ(overlay->width(), 17);
    clock += 500;
    notifyChangeListeners();
    EXPECT_DOUBLE_EQ(overlay->opacity, 1.0);

    // A press on the overlay reaches the ruler as a seek.
    const QPoint centre = overlay->rect().center();
    QTest::mousePress(overlay, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(view.rulerSeeking);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(view.rulerSeeking);

    // The head back inside the ruler hides it.
    view.setPlayhead(4 * view.stepSeconds(), true, 64 * view.stepSeconds(), false);
    (void)render(*ruler);
    // At step 4 the head is at x = 96, well inside. The overlay is only hidden, so the pointer
    // taken earlier is still good here.
    EXPECT_FALSE(overlay->isVisible());
    uiprefs::current().animatePanels = animate;
}

TEST(RollKeyboard, theThemesLookChoosesFlatKeys)
{
    auto picture = [](bool flat) {
        PianoRollKeyboardWidget keyboard;
        keyboard.resize(78, 128 * 12);
        keyboard.setKeyHeight(12);
        keyboard.flatKeys = flat;
        return render(keyboard);
    };
    const QImage modelled = picture(false);
    const QImage flat = picture(true);
    // If both styles looked the same, the comparisons further down would pass without showing
    // anything.
    ASSERT_NE(modelled, flat);
    const auto option = std::find_if(lookOptionTable().begin(), lookOptionTable().end(),
                                     [](const LookOption& o) { return std::strcmp(o.key, "pianoKeys.style") == 0; });
    ASSERT_NE(option, lookOptionTable().end());
    // A full copy of the look, put back at the end because the palette is shared by the whole
    // process.
    const LookBlock saved = currentPalette().look;
    option->set(currentPalette().look, 1);
    // The keyboard's own flatKeys is false here, so the flat picture can only come from the look
    // option.
    EXPECT_EQ(picture(false), flat) << "\"flat\" in the look";
    option->set(currentPalette().look, 0);
    EXPECT_EQ(picture(false), modelled) << "\"modelled\"";
    currentPalette().look = saved;
}

namespace {

/** The keyboard with C4 and C#4 sounding at full velocity, rendered at a ratio. */
QImage litKeyboard(double ratio = 1.0)
{
    PianoRollKeyboardWidget keyboard;
    keyboard.resize(78, 128 * 12);
    keyboard.setKeyHeight(12);
    RollAudition table;
    keyboard.keyTable = [&] { return &table; };
    table.lightRollKey(60, 0, 127);
    table.lightRollKey(61, 0, 127);
    keyboard.pulse();
    // At ratio 2 the image has 156 by 3072 device pixels. The ratio set on it keeps the painter in
    // the widget's own coordinates, so the keyboard fills the image.
    QImage image(keyboard.size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    keyboard.render(&image);
    return image;
}

// Returns the process-wide skin runtime to an unworn state. The parts, the queue with its keys and
// the cache with its byte count are cleared together so that they agree, and the generation is
// raised last, once the new state is complete.
void takeOffKeySkin()
{
    skinparts::Runtime& r = skinparts::runtime();
    r.dataParts[25] = {};
    r.hasScriptPart[25] = false;
    r.worn = false;
    r.queue.clear();
    r.queuedKeys.clear();
    r.cache.clear();
    r.cacheBytes = 0;
    r.bump(r.skinGeneration);
}

} // namespace

TEST(RollKeyboard, aWornSkinsKeyPiecesAreSlicedOverTheKeysAndOnlyAllFourCount)
{
    // Taken before any skin is worn; the end of the test compares against it pixel by pixel.
    const QImage own = litKeyboard();
    skinparts::Runtime& r = skinparts::runtime();
    r.worn = true;
    r.bump(r.skinGeneration);
    // The first rule has no condition and applies to every key. Later rules replace only what they
    // set: a lit black key takes the fill of the last rule, while the edge still comes from the
    // first.
    const QJsonObject plate = QJsonDocument::fromJson(R"({"radius":3,"rules":[
        {"set":{"fill":"#ffd8c8a0","edge":"#ff503820"}},
        {"when":{"kind":"black"},"set":{"fill":"#ff402818"}},
        {"when":{"kind":"white","state":"lit"},"set":{"fill":"#ff30e060"}},
        {"when":{"kind":"black","state":"lit"},"set":{"fill":"#ffe04080"}}]})")
                                  .object();
    QString error;
    ASSERT_TRUE(skinparts::parseDataPart(25, plate, r.dataParts[25], error, nullptr)) << error.toStdString();
    const QImage skinned = litKeyboard();
    // Rows: D4 65, C4 67 (lit), C#4 66 (lit), C#5 54; the wide part of a white key right of the black keys.
    struct Case { int x, row; QColor colour; const char* what; };
    for (const Case c : { Case { 30, 65, QColor(0xd8, 0xc8, 0xa0), "white at rest" },
                          Case { 65, 53, QColor(0xd8, 0xc8, 0xa0), "white beside a black key" },
                          Case { 20, 54, QColor(0x40, 0x28, 0x18), "black at rest" },
                          Case { 40, 67, QColor(0x30, 0xe0, 0x60), "white lit" },
                          Case { 20, 66, QColor(0xe0, 0x40, 0x80), "black lit" } })
        EXPECT_TRUE(near(skinned.pixelColor(c.x, c.row * 12 + 6), c.colour, 2))
            << c.what << " " << skinned.pixelColor(c.x, c.row * 12 + 6).name().toStdString();
    // A run of white keys ends on the C row, under the line drawn below it (C5 is row 55).
    const QColor runEnd = skinned.pixelColor(30, 55 * 12 + 11), runMiddle = skinned.pixelColor(30, 55 * 12);
    // y = 55 * 12 + 11 is the last pixel of the row. Plain plate would have red 0xd8, so a value
    // below 0xb0 shows that the run is closed off here.
    EXPECT_LT(runEnd.red(), 0xb0) << runEnd.name().toStdString();
    EXPECT_TRUE(near(runMiddle, QColor(0xd8, 0xc8, 0xa0), 2)) << runMiddle.name().toStdString();
    // The host's right border stays.
    EXPECT_TRUE(near(skinned.pixelColor(77, 65 * 12 + 6), QColor(18, 21, 27), 2));
    EXPECT_TRUE(skinned.copy(0, 40 * 12, 78, 480).save(artefacts() + QStringLiteral("/keyboard_skinned_78.png")));
    // The pieces are asked at the painter's ratio.
    const QImage doubled = litKeyboard(2.0);
    // The crop is in device pixels: 960 / 24 = row 40 and 960 px are 40 rows, the same keys as in
    // the picture at ratio 1.
    EXPECT_TRUE(doubled.copy(0, 80 * 12, 156, 960).save(artefacts() + QStringLiteral("/keyboard_skinned_78@2x.png")));
    // Each cache key starts with the part number, the piece size and the ratio in percent, so @200
    // shows the pieces were made for ratio 2 and not scaled up.
    const QList<QByteArray> keys = r.cache.keys();
    for (const char* size : { "25|32x24@200|", "25|24x12@200|" })
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const QByteArray& k) { return k.startsWith(size); })) << size;

    // A script part not built yet: no picture, so the host's own keys.
    r.dataParts[25] = {};
    r.hasScriptPart[25] = true;
    // The pictures of the data part must go, or the keyboard could still find them and hide the
    // missing script part.
    r.cache.clear();
    r.cacheBytes = 0;
    r.bump(r.skinGeneration);
    EXPECT_EQ(litKeyboard(), own) << "fewer than four pictures";
    takeOffKeySkin();
    EXPECT_EQ(litKeyboard(), own) << "taken off";
}
