// The transport capsule's looks, the arrange/pattern switch and the knob.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/ModeTrack.h"
#include "ui/kit/TransportKnob.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/topbar/HoverButton.h"

#include "HeaderTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>

// Checks the transport controls on three levels: the capsule inside a full MainWindow, the
// ModeTrack with its two halves, and the TransportKnob alone. The tests write a look, a preference
// or a field, call the method that applies it or send mouse events, and then read geometry,
// position or value directly. The animatePanels preference is shared by all windows: with it off
// the thumb and the play icon reach their end state without a slide, and each test that switches
// it off turns it on again at its end. Picture tests also save sheets for viewing.
TEST(TransportCapsule, NamesTooltipsAndBothTrayLooks)
{
    MainWindow w;
    EXPECT_EQ(w.transportCapsule->objectName(), QStringLiteral("TransportCapsule"));
    // value(0) gives a null pointer on an empty list, so a missing frame fails the check instead
    // of stopping the run.
    EXPECT_EQ(w.capsuleFrames.value(0), w.transportCapsule);
    EXPECT_EQ(w.modeTrack->objectName(), QStringLiteral("TransportModeGroup"));
    EXPECT_EQ(w.arrangeModeButton->objectName(), QStringLiteral("ModeSegLeft"));
    EXPECT_EQ(w.patternModeButton->objectName(), QStringLiteral("ModeSegRight"));
    EXPECT_EQ(w.modeTrack->shortTextLeft, QStringLiteral("ARR"));
    EXPECT_EQ(w.modeTrack->shortTextRight, QStringLiteral("PAT"));
    EXPECT_TRUE(w.arrangeModeButton->isChecked());
    EXPECT_EQ(w.stopButton->toolTip(), QStringLiteral("Stop  -  press again to go back to the start"));
    EXPECT_EQ(w.recordButton->toolTip(), QStringLiteral("Record  -  right-click for punch and count-in options"));
    EXPECT_EQ(w.historyButton->toolTip(),
              QStringLiteral("History  -  what changed since the last save, and every saved version"));
    // The window is not shown here, so isHidden is the right question: it is true only for widgets
    // that are hidden themselves.
    EXPECT_TRUE(w.arrangementSwitchButton->isHidden());
    EXPECT_TRUE(w.launcherButton->isHidden());

    auto margins = [](QFrame* f) { return f->layout()->contentsMargins(); };
    EXPECT_EQ(margins(w.transportCapsule), QMargins(10, 6, 10, 6));
    EXPECT_EQ(w.transportCapsule->layout()->spacing(), 8);
    EXPECT_EQ(w.playButton->size(), QSize(34, 30));

    setLook("tray.style", "recessed");
    // Writing the look does not restyle the window that is already open; this call brings the new
    // margins and sizes to it.
    w.applySkinToTransport();
    EXPECT_TRUE(w.recessedTrays);
    // The tray look must reach all the frames, not just the transport capsule.
    for (QFrame* frame : w.capsuleFrames) {
        EXPECT_EQ(margins(frame), QMargins(3, 3, 3, 3));
        EXPECT_EQ(frame->layout()->spacing(), 2);
    }
    EXPECT_EQ(w.playButton->size(), QSize(40, 32));
    EXPECT_EQ(w.mixerButton->size(), QSize(30, 30));
    EXPECT_TRUE(w.playButton->recessed);

    // Going back must restore the first measurements exactly, so nothing of the recessed look may
    // stick. It also leaves the capsule look for later tests.
    setLook("tray.style", "capsule");
    w.applySkinToTransport();
    EXPECT_EQ(margins(w.transportCapsule), QMargins(10, 6, 10, 6));
    EXPECT_EQ(w.playButton->size(), QSize(34, 30));
    EXPECT_EQ(w.mixerButton->size(), QSize(34, 30));
}

TEST(TransportCapsule, ThePatternHalfSetsThePatternModeAndTheThumbFollows)
{
    // Without the slide the thumb's position can be checked straight after the click.
    uiprefs::current().animatePanels = false;
    MainWindow w;
    QTest::mouseClick(w.patternModeButton, Qt::LeftButton);
    EXPECT_EQ(w.transportMode, QStringLiteral("pattern"));
    EXPECT_TRUE(w.modeTrack->rightActive);
    EXPECT_DOUBLE_EQ(w.modeTrack->position, 1.0);
    EXPECT_TRUE(w.patternModeButton->isChecked());
    EXPECT_FALSE(w.arrangeModeButton->isChecked());
    QTest::mouseClick(w.arrangeModeButton, Qt::LeftButton);
    // The arrange half stands for the mode named song.
    EXPECT_EQ(w.transportMode, QStringLiteral("song"));
    EXPECT_TRUE(w.songModeChosen);
    EXPECT_DOUBLE_EQ(w.modeTrack->position, 0.0);
    uiprefs::current().animatePanels = true;
}

TEST(TransportCapsule, PlayIconChangesAtOnceWithoutAnimation)
{
    uiprefs::current().animatePanels = false;
    MainWindow w;
    w.animatePlayStateChange(true);
    // The icon may need the event loop, but no waiting time: two rounds without a pause must be
    // enough.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(w.playButtonPlaying);
    // While playing, the button shows the pause sign, the action a press would take.
    EXPECT_EQ(w.playButton->glyph, QStringLiteral("transport.pause"));
    uiprefs::current().animatePanels = true;
}

namespace {

/** A track with two halves whose texts need `textWidth` pixels. */
struct Track
{
    // The host comes first because the track is built on it and the halves on the track. Members
    // are initialised in this order, and the host deletes all three as its children.
    QWidget host;
    transportmode::ModeTrack* track = new transportmode::ModeTrack(&host);
    QPushButton* left = new QPushButton(QStringLiteral("Arrange"), track);
    QPushButton* right = new QPushButton(QStringLiteral("Pattern"), track);
    Track(int preferred)
    {
        track->shortTextLeft = QStringLiteral("ARR");
        track->shortTextRight = QStringLiteral("PAT");
        // The track adds 18 px to each text width, so passing preferred - 18 makes a half prefer
        // exactly the wanted width: 72 + 18 = 90.
        track->setHalves(left, right, preferred - 18, preferred - 18);
    }
};

} // namespace

/** A short text whose advance in the button's font is 22 px, so the half minimum is 40. */
QString textOfAdvance22(QPushButton* button)
{
    // Fonts differ between machines, so the size and the number of letters are searched until the
    // advance is exactly 22 px.
    QFont font = button->font();
    for (int px = 6; px <= 40; ++px) {
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        for (int k = 1; k <= 12; ++k) {
            const QString text(k, QLatin1Char('x'));
            if (fm.horizontalAdvance(text) == 22) {
                // The button must carry the font that was measured, or the track would measure the
                // text differently.
                button->setFont(font);
                return text;
            }
        }
    }
    // Empty when no size fits; the caller has to check for it.
    return {};
}

TEST(ModeTrack, HalvesForEachWidth)
{
    struct Case {
        int width;
        int left, right, x0;
    };
    // Both halves prefer 90 and need at least 40. At 150 the active left one takes 90 and leaves
    // 60, which is enough for the right; at 200 the pair takes 180 and the spare 20 px are split
    // into 10 on each side.
    const Case cases[] = {
        { 60, 30, 30, 0 },   // 67 px or less: two halves
        { 68, 34, 34, 0 },   // short of both minimums of 40: proportional
        { 150, 90, 60, 0 },  // the active left half keeps its preferred 90
        { 200, 90, 90, 10 }, // room for both: centred
    };
    for (const Case& c : cases) {
        Track t(90);
        const QString shortText = textOfAdvance22(t.left);
        ASSERT_FALSE(shortText.isEmpty());
        // Both halves need the same font, or the right one's minimum would not be 40 as well.
        t.right->setFont(t.left->font());
        t.track->shortTextLeft = t.track->shortTextRight = shortText;
        // 22 px of text plus 18 px make 40. The widths in the table rest on this, so the test
        // stops here if it does not hold.
        ASSERT_EQ(t.track->halfMinimum(t.left, shortText, {}), 40);
        t.track->resize(c.width, 30);
        t.track->layoutHalves();
        EXPECT_EQ(t.left->geometry(), QRect(c.x0, 0, c.left, 30)) << c.width;
        EXPECT_EQ(t.right->geometry(), QRect(c.x0 + c.left, 0, c.right, 30)) << c.width;
        // A half too narrow for its full text shows the short one.
        if (c.width == 68)
            EXPECT_NE(t.left->text(), QStringLiteral("Arrange"));
    }
}

TEST(ModeTrack, AFullSlideTakes170msAndTurningBackReturnsToTheStart)
{
    uiprefs::current().animatePanels = true;
    Track t(90);
    t.host.show();
    t.track->resize(180, 30);
    qint64 now = 0;
    // Replaces the slide's clock, so the test decides how many milliseconds have passed and calls
    // slideTick itself.
    t.track->slideElapsed = [&now] { return now; };
    t.track->setRightActive(true);
    // A running slide holds a listener, and its id is 0 when there is none. Reaching the end must
    // release it, or the track would go on being ticked while at rest.
    ASSERT_NE(t.track->listenerId, 0);
    now = 85;
    t.track->slideTick();
    // Half of 170 ms is half of the way.
    EXPECT_NEAR(t.track->position, 0.5, 1e-9);
    now = 170;
    t.track->slideTick();
    EXPECT_DOUBLE_EQ(t.track->position, 1.0);
    EXPECT_TRUE(t.track->settled);
    EXPECT_EQ(t.track->listenerId, 0);

    // Back and forth during a slide: the thumb returns to where the slide began.
    now = 0;
    t.track->setRightActive(false);
    now = 50;
    t.track->slideTick();
    // The clock still reads 50 after the turn, and a single tick must bring the thumb back to 1.0,
    // where this slide began.
    t.track->setRightActive(true);
    t.track->slideTick();
    EXPECT_DOUBLE_EQ(t.track->position, 1.0);

    // Without animation the thumb jumps.
    uiprefs::current().animatePanels = false;
    t.track->setRightActive(false);
    EXPECT_DOUBLE_EQ(t.track->position, 0.0);
    // A jump needs no ticks, so no listener may be left behind.
    EXPECT_EQ(t.track->listenerId, 0);
    uiprefs::current().animatePanels = true;
}

TEST(ModeTrack, Picture)
{
    uiprefs::current().animatePanels = false;
    MainWindow w;
    w.resize(1700, 900);
    w.show();
    QApplication::processEvents();
    // Room for two pictures below each other with 10 px around and between them: song above,
    // pattern below.
    QImage sheet(QSize(w.modeTrack->width() + 20, 2 * (w.modeTrack->height() + 10) + 10), QImage::Format_ARGB32);
    sheet.fill(currentPalette()[PaletteRole::panelBgAlt]);
    QPainter p(&sheet);
    for (int i = 0; i < 2; ++i) {
        w.setTransportMode(i ? QStringLiteral("pattern") : QStringLiteral("song"));
        p.drawPixmap(10, 10 + i * (w.modeTrack->height() + 10), w.modeTrack->grab());
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    EXPECT_TRUE(sheet.save(artefact(QStringLiteral("modetrack.png"))));
    uiprefs::current().animatePanels = true;
}

TEST(TransportKnob, DragsWheelResetAndValueRules)
{
    TransportKnob knob;
    knob.defaultValue = 50;
    knob.setValue(0);
    int changes = 0, finishes = 0;
    knob.onValueChanged = [&changes](double) { ++changes; };
    knob.onEditFinished = [&finishes] { ++finishes; };
    struct Drag {
        QPoint to;
        Qt::KeyboardModifiers modifiers;
        double gain;
    };
    // Up and right add together, so 15 + 15 px count like 30 px up. 30 px give 10, a third per
    // pixel; with Shift the same way gives 1.5, or 0.05 per pixel.
    const Drag drags[] = {
        { QPoint(16, -14), Qt::NoModifier, 10.0 },   // 30 px up
        { QPoint(31, 1), Qt::NoModifier, 10.0 },     // 15 up and 15 right
        { QPoint(16, -14), Qt::ShiftModifier, 1.5 }, // fine
    };
    for (const Drag& d : drags) {
        // Each drag starts from 0, so the value afterwards is the gain.
        knob.setValue(0);
        QTest::mousePress(&knob, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
        // The move is built by hand because it must carry the held button and the modifier. Shift
        // is present only here, not in the press, so the knob has to read it from the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(d.to), knob.mapToGlobal(QPointF(d.to)), Qt::NoButton,
                         Qt::LeftButton, d.modifiers);
        QApplication::sendEvent(&knob, &move);
        QTest::mouseRelease(&knob, Qt::LeftButton, Qt::NoModifier, d.to);
        EXPECT_NEAR(knob.value, d.gain, 1e-9) << d.to.x() << "," << d.to.y();
    }
    // One finished edit per drag, however the value changed on the way.
    EXPECT_EQ(finishes, 3);

    // Control with a press sets the default at once. It counts as a finished edit without waiting
    // for the release, and it must not begin a drag.
    QTest::mousePress(&knob, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
    EXPECT_DOUBLE_EQ(knob.value, 50.0);
    EXPECT_EQ(finishes, 4);
    EXPECT_FALSE(knob.dragging);

    knob.integerSteps = true;
    // The drags above may have counted changes too, so the count starts afresh.
    changes = 0;
    knob.setValueNotify(3.4);
    EXPECT_DOUBLE_EQ(knob.value, 3.0);
    // 3.4 was already rounded to 3, so this sets the same value again and must not report a
    // change.
    knob.setValueNotify(3.0);
    EXPECT_EQ(changes, 1);
    knob.caption = QStringLiteral("Mix");
    knob.refreshText();
    // The text keeps one decimal even when the knob moves in whole steps.
    EXPECT_EQ(knob.toolTip(), QStringLiteral("Mix  -  3.0"));

    // An empty range paints at the minimum without dividing by zero.
    TransportKnob flat;
    flat.setRange(5, 5);
    EXPECT_DOUBLE_EQ(flat.fractionOf(flat.value), 0.0);
    // The ring is drawn from the fraction, so painting it also runs through the empty range.
    flat.ringLook = true;
    EXPECT_FALSE(flat.grab().isNull());
}

TEST(TransportKnob, ADoubleClickOpensTheBigKnobWithoutChangingTheValue)
{
    TransportKnob knob;
    knob.setValue(40);
    knob.show();
    // The presses within a double click must not shift the value from 40 either.
    QTest::mouseDClick(&knob, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    QWidget* popup = nullptr;
    // The knob hands out no pointer to the popup, so it is found among the visible top-level
    // windows by its size of 212 by 240.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &knob && top->isVisible() && top->size() == QSize(212, 240))
            popup = top;
    EXPECT_NE(popup, nullptr);
    EXPECT_DOUBLE_EQ(knob.value, 40.0);
    // Removes the popup so that it does not stay open for later tests; deleting a null pointer
    // does nothing if none was found.
    delete popup;
}

TEST(TransportKnob, Looks)
{
    const int side = 52;
    // Three looks across and two rows down, each cell 52 + 16 = 68 px, plus a last margin of 16:
    // 220 by 152 px.
    QImage sheet(QSize(3 * (side + 16) + 16, 2 * (side + 16) + 16), QImage::Format_ARGB32);
    sheet.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&sheet);
    for (int look = 0; look < 3; ++look) {
        for (int row = 0; row < 2; ++row) {
            TransportKnob knob;
            knob.setFixedSize(side, side);
            // Column 0 sets neither flag and shows the plain look, column 1 the modelled one and
            // column 2 the ring.
            knob.modelledLook = look == 1;
            knob.ringLook = look == 2;
            // The first row has its default at 0 and the value at 30; the second has a default of
            // 50 with the value above it at 80.
            knob.defaultValue = row ? 50 : 0;
            knob.setValue(row ? 80 : 30);
            p.drawPixmap(16 + look * (side + 16), 16 + row * (side + 16), knob.grab());
        }
    }
    p.end();
    EXPECT_TRUE(sheet.save(artefact(QStringLiteral("knob-looks.png"))));
}
