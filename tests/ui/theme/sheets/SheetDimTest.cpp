// The sheet backdrop's animation, settle, slide-in and follow steps, offscreen.
#include "ui/theme/SheetDim.h"

#include "devtools/shots/SheetShots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

namespace {

using uisheet::detail::Dim;

// Creates the folder first, because saving a picture into a missing one would fail.
QString artefact(const char* name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name;
}

// A shown window at a known size and place for the sheets to hang from. The background rule names
// the window's object, so child dialogs, which inherit the style sheet, do not take the colour
// too.
struct Host
{
    Host()
    {
        window.resize(800, 500);
        window.setObjectName("host");
        window.setStyleSheet("#host { background: #2b3340; } QLabel { color: #d8dde6; }");
        auto* layout = new QVBoxLayout(&window);
        for (int i = 0; i < 6; ++i)
            layout->addWidget(new QLabel(QString("Track %1").arg(i + 1), &window));
        window.move(100, 80);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

// The sheet belongs to its parent and is returned hidden, so the caller decides when it is shown.
// It has no frame, which keeps its position and its geometry the same.
QDialog* makeSheet(QWidget* parent, QSize size)
{
    auto* sheet = new QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setStyleSheet("QDialog { background: #e8e8ec; border: 1px solid #888; } QLabel { color: #222; }");
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel("Save changes to the project?", sheet));
    layout->addWidget(new QPushButton("Save", sheet));
    sheet->resize(size);
    return sheet;
}

// The interval is 1000 / hz cut to whole milliseconds and held between 4 and 16: 144 Hz gives 6.9,
// so 6; 500 Hz gives 2, raised to 4; 30 Hz gives 33, lowered to 16. A rate of 0 counts as unknown
// and gets 16.
TEST(SheetDim, FrameIntervalFollowsTheRefreshRate)
{
    const struct { double hz; int ms; } cases[] = {
        { 0, 16 }, { 30, 16 }, { 60, 16 }, { 144, 6 }, { 200, 5 }, { 240, 4 }, { 500, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(uisheet::detail::frameIntervalMs(c.hz), c.ms) << c.hz;
}

// With nothing to animate, the completion step runs inside animate() itself, without waiting for a
// paint or a timer.
TEST(SheetDim, ADurationOfZeroFinishesAtOnceWithoutTicking)
{
    Host host;
    Dim dim(&host.window);
    int done = 0;
    dim.animate(0.0, 1.0, 0, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_DOUBLE_EQ(dim.progress, 1.0);
    EXPECT_FALSE(dim.frameTimer.isActive());
    dim.animate(0.2, 0.7, -30, [&] { ++done; }); // negative counts as 0
    EXPECT_EQ(done, 2);
    EXPECT_DOUBLE_EQ(dim.progress, 0.7);
}

TEST(SheetDim, TicksBeforeTheFirstPaintChangeNothingAndTheLastCompletesOnce)
{
    Host host;
    Dim dim(&host.window);
    int done = 0;
    dim.animate(0.0, 1.0, 60, [&] { ++done; });
    EXPECT_TRUE(dim.frameTimer.isActive());
    // A plain sleep, since it runs no events: neither a paint nor a timer tick can slip in. The 80
    // ms exceed the 60 ms duration, so a clock counting from animate() would make the next tick
    // finish the animation.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    dim.tick();
    EXPECT_DOUBLE_EQ(dim.progress, 0.0); // not painted yet: the clock has not started
    EXPECT_EQ(done, 0);

    dim.show();
    dim.repaint(); // the first paint starts the clock
    EXPECT_TRUE(dim.animationClock.isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 10000));
    EXPECT_EQ(done, 1);
    EXPECT_DOUBLE_EQ(dim.progress, 1.0);
    EXPECT_FALSE(dim.frameTimer.isActive());
    dim.tick(); // a late tick: the completion step was taken out
    EXPECT_EQ(done, 1);
}

// Opening uses OutCubic on twice the progress, capped at 1, so the dim is complete at half time
// while the rest of the entrance goes on. Progress 0.25 becomes 0.5 and gives 1 - 0.5^3 = 0.875.
// Closing uses the progress as it is: 1 - 0.75^2 = 0.4375.
TEST(SheetDim, EasingOpensInTheFirstHalfAndClosesWithOutQuad)
{
    Host host;
    Dim dim(&host.window);
    dim.progress = 0.5;
    EXPECT_DOUBLE_EQ(dim.easedValue(), 1.0);
    dim.progress = 0.25;
    EXPECT_NEAR(dim.easedValue(), 1.0 - 0.125, 1e-9); // OutCubic(0.5)
    dim.closing = true;
    EXPECT_NEAR(dim.easedValue(), 1.0 - 0.75 * 0.75, 1e-9); // OutQuad(0.25)
}

// The sheet sits 18 * (1 - v) px above its place, cut to whole pixels: 0.25 gives 13.5, so 13, and
// 0.97 gives 0.54, so it has already arrived. The opacity is v itself, within the small steps in
// which Qt stores it.
TEST(SheetDim, SlideInRaisesTheSheetByTruncatedStepsWithMatchingOpacity)
{
    Host host;
    QDialog* sheet = makeSheet(&host.window, { 300, 160 });
    sheet->show();
    const QPoint place(300, 200);
    const struct { double v; int raised; } cases[] = {
        { 0.0, 18 }, { 0.25, 13 }, { 0.5, 9 }, { 0.9, 1 }, { 0.97, 0 }, { 1.0, 0 },
    };
    QPointer<QWidget> guarded(sheet);
    for (const auto& c : cases) {
        uisheet::detail::slideInStep(guarded, place, c.v);
        EXPECT_EQ(sheet->pos(), QPoint(300, 200 - c.raised)) << c.v;
        EXPECT_NEAR(sheet->windowOpacity(), c.v, 0.01) << c.v;
    }
    // Deleting the sheet clears the guarded pointer. Both steps can run late from a timer, so they
    // must accept a null one.
    delete sheet;
    uisheet::detail::slideInStep(guarded, place, 0.5); // gone: not touched
    uisheet::detail::followStep(guarded);              // places no sheet
}

TEST(SheetDim, AGrowingSheetStaysCentredAndItsPictureIsRetaken)
{
    Host host;
    QDialog* sheet = makeSheet(&host.window, { 360, 180 });
    sheet->show();
    uisheet::detail::placeSheet(sheet);
    Dim* dim = uisheet::detail::dimOf(sheet);
    ASSERT_NE(dim, nullptr);
    // Taken as the resting place, before the next step raises the sheet by 18 * 0.65 = 11.7, cut
    // to 11.
    const QPoint place = uisheet::detail::sheetPlace(sheet);
    const int centre = host.window.geometry().center().x();

    // Early in the entrance: the sheet raised and faint over a light dim.
    uisheet::detail::slideInStep(QPointer<QWidget>(sheet), place, 0.35);
    dim->progress = 0.12;
    dim->repaint();
    EXPECT_EQ(sheet->pos().y(), place.y() - 11);
    EXPECT_TRUE(sheetshots::captureWithPopups(&host.window, artefact("sheet-slide-start.png")));

    const int top = dim->sheetRect.top();
    sheet->resize(440, 260);
    // The repaint above started the clock. Without it the tick would do nothing, and the resize
    // would go unnoticed.
    ASSERT_TRUE(dim->animationClock.isValid());
    // Called directly, so the check does not depend on when the timer fires. The tick has to
    // notice the new size, centre the sheet again with its top edge kept, and take a new picture.
    dim->tick();
    EXPECT_NEAR(sheet->geometry().center().x(), centre, 1);
    EXPECT_EQ(dim->sheetRect.top(), top);
    EXPECT_EQ(dim->sheetRect.size(), QSize(440, 260));
    // Measured in logical pixels, because on a scaled screen the picture holds more device pixels
    // than the sheet's size.
    EXPECT_EQ(dim->sheetPicture.deviceIndependentSize().toSize(), QSize(440, 260));

    // Let the entrance run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dim->frameTimer.isActive() && sheet->windowOpacity() > 0.99; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(sheet->pos(), uisheet::detail::sheetPlace(sheet));
    EXPECT_NEAR(sheet->geometry().center().x(), centre, 1);
    dim->repaint();
    EXPECT_TRUE(sheetshots::captureWithPopups(&host.window, artefact("sheet-settled.png")));

    // The settle step after a content change rebuilds the backdrop.
    dim->backdropImage = QPixmap();
    // The backdrop was emptied just before, so an image found after settling must be a new one.
    dim->contentChanged();
    EXPECT_TRUE(dim->settling);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dim->settling; }, 10000));
    EXPECT_FALSE(dim->backdropImage.isNull());

    // The follow step after the window moved places the sheet again: with
    // its Dim still there it slides into its new place.
    host.window.move(160, 120);
    QApplication::processEvents();
    uisheet::detail::followStep(QPointer<QWidget>(sheet));
    // The sheet slides over several frames, so the test waits for the new place and does not
    // expect it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->pos() == uisheet::detail::sheetPlace(sheet); }, 10000));
    // Deleted while the host still lives, and with it the sheet's part in any later step.
    delete sheet;
}

} // namespace
