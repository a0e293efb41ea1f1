// The transport's views: the play button in its two states and the knob's
// value model (clamping, whole numbers, the wheel) with a picture of its looks.
#include "ui/mainwindow/MainWindow.h"

#include "ui/topbar/HoverButton.h"
#include "ui/kit/TransportKnob.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Checks the transport's widgets by drawing them and sending them events. The play button is
// grabbed in both states and the images are compared; the knob is driven through its setter and
// through wheel events while counters record its callbacks. Pictures are saved to a folder fixed
// at build time, which the helper here creates first because saving does not create it.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Sends a wheel event to the middle of the widget. Only the angle delta is filled in, and the
// pixel delta stays empty, so a widget has to work from the angle.
bool sendWheel(QWidget* widget, int dy)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Cleared first, so that a true result comes from the handling of the event and not from its
    // initial state.
    wheel.setAccepted(false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

TEST(TransportViews, PlayButtonStates)
{
    MainWindow w;
    ASSERT_NE(w.playButton, nullptr);
    // The window is never shown, so the button may not have a useful size yet; 40 by 40 at least
    // gives the grab something to compare.
    w.playButton->resize(std::max(w.playButton->width(), 40), std::max(w.playButton->height(), 40));
    w.setPlayButtonState(false);
    const QPixmap stopped = w.playButton->grab();
    w.setPlayButtonState(true);
    const QPixmap playing = w.playButton->grab();
    EXPECT_TRUE(w.playButtonPlaying);
    EXPECT_NE(stopped.toImage(), playing.toImage()) << "the two states look different";

    // The 24 extra pixels are a margin of 8 on each side and a gap of 8 between the two pictures.
    QPixmap sheet(stopped.width() + playing.width() + 24, std::max(stopped.height(), playing.height()) + 16);
    sheet.fill(QColor(30, 30, 34));
    QPainter p(&sheet);
    p.drawPixmap(8, 8, stopped);
    p.drawPixmap(16 + stopped.width(), 8, playing);
    // The painter has to let go of the pixmap before it is saved.
    p.end();
    EXPECT_TRUE(sheet.save(artefact(QStringLiteral("play_button_states.png"))));
}

TEST(TransportViews, KnobValueModel)
{
    TransportKnob knob;
    knob.resize(48, 48);
    knob.setRange(0.0, 10.0);
    int changes = 0, finishes = 0;
    knob.onValueChanged = [&changes](double) { ++changes; };
    knob.onEditFinished = [&finishes] { ++finishes; };

    struct Case {
        const char* name;
        double start;
        bool integerOnly;
        double step;
        int wheel; // angle delta; 0 sets the value programmatically to `target`
        // Used only when `wheel` is 0. A negative target is a marker: the row then sends a wheel
        // event without vertical movement instead of setting a value.
        double target;
        double expected;
        int changes;
        int finishes;
        bool accepted;
    };
    // An angle of 120 is one notch and moves by one step, so 60 turns 3.0 into 3.5. From 0.5, -240
    // would reach -1.5 and is clamped to 0.0. In whole numbers 3.0 plus 0.4 rounds back to 3: no
    // change is reported, but the edit still finishes.
    const Case cases[] = {
        { "set clamps and calls nothing", 3.0, false, 1.0, 0, 12.0, 10.0, 0, 0, false },
        { "one notch up", 3.0, false, 1.0, 120, 0, 4.0, 1, 1, true },
        { "half a notch from a fine wheel", 3.0, false, 1.0, 60, 0, 3.5, 1, 1, true },
        { "whole numbers stay put for a small step, the edit still finishes", 3.0, true, 0.4, 120, 0, 3.0, 0, 1,
          true },
        { "no vertical part: ignored", 3.0, false, 1.0, 0, -1.0, 3.0, 0, 0, false },
        { "down past the minimum", 0.5, false, 1.0, -240, 0, 0.0, 1, 1, true },
    };
    for (const Case& c : cases) {
        knob.integerSteps = c.integerOnly;
        knob.setValue(c.start);
        knob.step = c.step;
        // Reset after the start value is in place, so that only the action under test is counted.
        changes = finishes = 0;
        bool accepted = false;
        if (c.wheel != 0)
            accepted = sendWheel(&knob, c.wheel);
        else if (c.target >= 0)
            knob.setValue(c.target);
        else
            accepted = sendWheel(&knob, 0);
        EXPECT_DOUBLE_EQ(knob.value, c.expected) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
        EXPECT_EQ(finishes, c.finishes) << c.name;
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

TEST(TransportViews, KnobLooksPicture)
{
    QWidget sheet;
    // Three columns and two rows of 72 pixel cells: a knob of 64 plus 8 of spacing, and 8 more for
    // the far edge.
    sheet.resize(3 * 72 + 8, 2 * 72 + 8);
    sheet.setStyleSheet(QStringLiteral("background: #1e1e22;"));
    int i = 0;
    for (double v : { 0.0, 35.0, 100.0 }) {
        for (int look = 0; look < 2; ++look) {
            // The sheet is the parent and deletes the knobs.
            auto* knob = new TransportKnob(&sheet);
            knob->modelledLook = look == 1;
            knob->setRange(0.0, 100.0);
            knob->setValue(v);
            knob->caption = QStringLiteral("Mix");
            knob->setGeometry(8 + (i % 3) * 72, 8 + look * 72, 64, 64);
        }
        ++i;
    }
    // Shown and given one round of events so that styles and pending layout are applied before the
    // grab.
    sheet.show();
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(artefact(QStringLiteral("transport_knob.png"))));
}

} // namespace
