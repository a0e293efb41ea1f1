// The view's snap setter and its note reveal.
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

// Checks what the view passes on to its grid when the snap is set, and where its scroll bars end
// up after a note is revealed.
TEST(RollViewSetters, snapGivesTheGridItsSnapQuantizeGridAndNoteLength)
{
    struct Case { double snap, quantize; double gridSnap, gridQuantize, length; };
    // A quantize of 0 or less takes the snap's value, and a negative snap turns both to 0 even
    // when a quantize is given. The note length follows the snap but is held to at least 1.
    for (const Case c : { Case { 4, 0, 4, 4, 4 }, Case { 0.5, 2, 0.5, 2, 1 }, Case { -3, 2, 0, 0, 1 },
                          Case { 8, -1, 8, 8, 8 } }) {
        PianoRollView view;
        view.setSnap(c.snap, c.quantize);
        EXPECT_DOUBLE_EQ(view.grid->snap(), c.gridSnap) << c.snap;
        EXPECT_DOUBLE_EQ(view.grid->quantizeGrid(), c.gridQuantize) << c.snap;
        EXPECT_DOUBLE_EQ(view.grid->lastLength(), c.length) << c.snap;
    }
}

TEST(RollViewSetters, revealNoteCentresThePitchAndScrollsOnlyWhenTheStepIsOutside)
{
    PianoRollView view;
    view.resize(900, 600);
    view.show();
    view.setZoom(24.0, 20.0);
    QApplication::processEvents();
    QScrollBar* h = view.gridArea->horizontalScrollBar();
    QScrollBar* v = view.gridArea->verticalScrollBar();
    // Runs the event loop for 50 ms, so scrolling that finishes through events is done before the
    // bars are read.
    auto run = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50)
            QApplication::processEvents();
    };
    view.revealNote(200, 60);
    run();
    const int width = view.gridArea->viewport()->width();
    // The step lands 40 pixels from the left edge, unless the bar's range stops it.
    EXPECT_EQ(h->value(), std::clamp(200 * 24 - 40, h->minimum(), h->maximum()));
    // Row 0 is pitch 127, so pitch 60 is row 67 and its middle is 67 * 20 + 10 = 1350 pixels down.
    EXPECT_EQ(v->value(), std::clamp(int(67 * 20 + 10) - view.gridArea->viewport()->height() / 2, v->minimum(),
                                     v->maximum()));
    // A step already in view leaves the horizontal value alone.
    const int before = h->value();
    view.revealNote((before + width / 2) / 24.0, 60);
    run();
    EXPECT_EQ(h->value(), before);
    view.revealNote(0, 200); // the pitch is held to 127
    run();
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), std::clamp(10 - view.gridArea->viewport()->height() / 2, v->minimum(), v->maximum()));
}
