// The sheet-shot step: a picture 450 ms after the opening step, then the
// modal dialog it opened is rejected.
#include "devtools/shots/SheetShots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The folder has to exist before the picture is saved.
QString artefact(const char* name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name;
}

TEST(SheetShot, ThePictureComesAfterTheDelayAndTheModalDialogIsRejected)
{
    QWidget window;
    window.resize(640, 400);
    window.setStyleSheet("background: #334;");
    window.show();
    QDialog dialog(&window);
    dialog.resize(300, 150);
    dialog.setStyleSheet("background: #dde;");
    const QString path = artefact("sheet-shot.png");
    // A picture left by an earlier run would satisfy the checks below, so it goes first.
    QFile::remove(path);

    QElapsedTimer sinceOpening;
    qint64 rejectedAfter = -1;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejectedAfter = sinceOpening.elapsed(); });
    // The stopwatch starts inside the opening step, so the time covers the delay alone. open()
    // makes the dialog modal but returns at once, which lets the delay run in the test's own event
    // loop. The limit of 440 leaves 10 ms for an early timer.
    sheetshots::shotAfterDelay(&window, path, [&] {
        sinceOpening.start();
        dialog.open();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rejectedAfter >= 0; }, 10000));
    EXPECT_GE(rejectedAfter, 440);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.size());
    // The dialog is in the picture, over the window.
    const QPoint inDialog = dialog.geometry().center() - window.geometry().topLeft();
    // The window system may place the dialog elsewhere, so the colour is compared when its centre
    // falls inside the picture.
    if (QRect(QPoint(), picture.size()).contains(inDialog)) {
        EXPECT_EQ(picture.pixelColor(inDialog), QColor("#dde"));
    }
}

TEST(SheetShot, WithNothingModalThePictureIsTakenAndNothingCloses)
{
    QWidget window;
    window.resize(320, 200);
    window.show();
    QDialog loose(&window);
    loose.setModal(false);
    const QString path = artefact("sheet-shot-nothing-modal.png");
    QFile::remove(path);
    sheetshots::shotAfterDelay(&window, path, [&] { loose.show(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 10000));
    // The file can appear before the step has ended; the short wait would let a mistaken close
    // happen before the check.
    QTest::qWait(20);
    EXPECT_TRUE(loose.isVisible());
}

} // namespace
