// The arrangement picker: its texts, sizes, clicks, the follower that re-places
// it once per pass, and its pictures.

#include "ui/timeline/ArrangementPicker.h"

#include "ui/theme/UiFonts.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes the folder on each call, since QPixmap::save and QImage::save do not create missing
// directories and would return false.
QString artefact(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name;
}

/** The rightmost column holding a pixel of the text colour's brightness in the picker's middle row band. */
int lastInkColumn(const QImage& image, int fromX, int toX)
{
    // Stays -1 when no pixel is bright enough, so a picture without a visible name fails the later
    // check for ink right of column 27.
    int last = -1;
    for (int x = fromX; x < toX; ++x)
        for (int y = 6; y < image.height() - 6; ++y)
            if (qGray(image.pixel(x, y)) > 150)
                last = x;
    return last;
}

TEST(ArrangementPicker, CountTextSizesAndPictures)
{
    QWidget host;
    host.resize(260, 40);
    ArrangementPicker picker(&host);
    picker.setGeometry(10, 8, 200, 24);
    host.show();
    EXPECT_EQ(picker.objectName(), "ArrangementPicker");
    EXPECT_EQ(picker.height(), 24);
    EXPECT_EQ(picker.name, "Arrangement 1");
    const int nameAdvance = QFontMetrics(makeUiFont(12, 500, false)).horizontalAdvance("Arrangement 1");
    // A single arrangement takes 51 pixels plus the name. With three, the count text and 8 more
    // pixels join in, which gives the 59 further down.
    EXPECT_EQ(picker.minimumSizeHint().width(), 51 + nameAdvance);
    EXPECT_EQ(picker.sizeHint(), QSize(200, 24));
    EXPECT_TRUE(picker.grab().save(artefact("arrangement-picker-1.png")));

    // The index counts from 0, so 1 of 3 reads "2 of 3". The minimum width below still uses the
    // advance of "Arrangement 1", so it does not follow the new name.
    picker.setArrangement("Chorus", 1, 3);
    EXPECT_EQ(picker.countText(), "2 of 3");
    const int countAdvance = QFontMetrics(makeUiFont(11, 400, false)).horizontalAdvance("2 of 3");
    EXPECT_EQ(picker.minimumSizeHint().width(), countAdvance + 59 + nameAdvance);
    EXPECT_TRUE(picker.grab().save(artefact("arrangement-picker-3.png")));

    // A long name is cut before the count text.
    picker.setArrangement("The very long name of an arrangement that goes on and on", 1, 3);
    const QImage shot = picker.grab().toImage();
    EXPECT_TRUE(shot.save(artefact("arrangement-picker-long.png")));
    // The scan stops where the count text begins, or its ink would be taken for the name's. The
    // name has to end at least 8 pixels before that column (32 against 24).
    const int countLeft = 200 - 24 - countAdvance;
    const int nameInk = lastInkColumn(shot, 27, countLeft);
    EXPECT_GT(nameInk, 27);
    EXPECT_LT(nameInk, 200 - countAdvance - 32);
}

TEST(ArrangementPicker, OnlyALeftPressRunsTheHandler)
{
    QWidget host;
    ArrangementPicker picker(&host);
    picker.setGeometry(0, 0, 200, 24);
    int runs = 0;
    picker.onClick = [&] { ++runs; };
    host.show();
    for (Qt::MouseButton b : { Qt::RightButton, Qt::MiddleButton })
        QTest::mousePress(&picker, b, {}, QPoint(40, 12));
    EXPECT_EQ(runs, 0);
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(runs, 1);
}

TEST(ArrangementPicker, TheFollowerPlacesOncePerPass)
{
    QWidget watched;
    ArrangementPicker picker(nullptr);
    int placed = 0;
    auto* follower = new ArrangementPicker::Follower(&picker, [&] { ++placed; });
    watched.installEventFilter(follower);
    watched.show();
    QApplication::processEvents();
    // Showing the widget may already have placed the picker, so the count starts over once those
    // events have run.
    placed = 0;
    for (int w = 300; w < 310; ++w)
        watched.resize(w, 100);
    watched.move(5, 5);
    // Ten resizes and a move have happened by now, yet the placement waits for the event loop,
    // where they collapse into one call.
    EXPECT_EQ(placed, 0);
    QApplication::processEvents();
    EXPECT_EQ(placed, 1);
    EXPECT_FALSE(follower->pending);
}

} // namespace
