// Under a display server: a message box becomes a sheet over its window, the
// theme fade covers and uncovers windows, and the title bar variant is set.
#include "ui/theme/InputSheet.h"
#include "ui/theme/SheetDim.h"
#include "ui/theme/ThemeFade.h"
#include "ui/theme/WindowChrome.h"
#include "ui/theme/WindowFollowers.h"

#include "KitTestSupport.h"
#include "devtools/shots/SheetShots.h"
#include "ui/theme/UiPrefs.h"

#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace uisheet::detail;

// Checks window behaviour that needs a real display server, with both followers installed as
// application-wide event filters for the life of a Followers object. The message box and title bar
// tests create it before their windows, so that the filters see those windows being shown. The
// fade test needs no followers and works on the shared lists of live covers and recorded opacities
// instead.
struct Followers
{
    Followers()
    {
        qApp->installEventFilter(&chrome);
        qApp->installEventFilter(&sheets);
    }
    // Runs before the members are destroyed, so the application never calls a filter that is
    // already gone.
    ~Followers()
    {
        qApp->removeEventFilter(&sheets);
        qApp->removeEventFilter(&chrome);
    }
    windowchrome::Follower chrome;
    uisheet::detail::Follower sheets;
};

TEST(KitX11, AnInformationBoxBecomesASheetOverADimmedHost)
{
    Followers followers;
    kittest::Host host({ 1000, 620 }, { 300, 120 });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    bool checked = false;
    // QMessageBox::information blocks in its own event loop, so the checks are queued first and
    // run from inside that loop.
    QTimer::singleShot(0, &host.window, [&] {
        QMessageBox* box = nullptr;
        // Waits for the settled state, as opacity and dimming may still be changing when the box
        // first becomes modal.
        QTest::qWaitFor([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->windowOpacity() == 1.0 && dimOf(box) && dimOf(box)->card.isNull();
        }, 10000);
        ASSERT_NE(box, nullptr);
        // The box's title has become its main text, and its former text the informative text.
        EXPECT_EQ(box->text(), "Export");
        EXPECT_EQ(box->informativeText(), "Done");
        EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(box->windowFlags().toInt() & 0x803, 0x803);
        // Clears the permitted bits and expects zero, so a window flag outside both masks fails.
        EXPECT_EQ(box->windowFlags().toInt() & ~0xF7FE0F00 & ~0x803, 0);
        const QPoint h = host.window.mapToGlobal(QPoint(0, 0));
        // Centred across the host and flush with its top: a box 400 wide would start 300 to the
        // right.
        EXPECT_EQ(box->geometry().topLeft(), QPoint(h.x() + (1000 - box->width()) / 2, h.y()));
        EXPECT_EQ(box->windowOpacity(), 1.0);
        Dim* dim = dimOf(box);
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(dim->parentWidget(), &host.window);
        EXPECT_EQ(dim->geometry(), host.window.rect());
        EXPECT_DOUBLE_EQ(dim->easedValue(), 1.0);
        // Adding 0.5 rounds to nearest: 1.0 * 140 + 0.5 is cut to 140.
        EXPECT_EQ(dimColour(int(dim->easedValue() * 140 + 0.5)), QColor(4, 7, 9, 140));
        checked = sheetshots::captureWithPopups(&host.window, kittest::artefact("sheet-messagebox.png"));
        // Ends the nested loop, so it has to come after all checks that need the box open.
        box->accept();
    });
    QMessageBox::information(&host.window, "Export", "Done");
    // Fails if the queued checks stopped early or the picture was not saved.
    EXPECT_TRUE(checked);
}

TEST(KitX11, FadeCoversWindowsAndLeavesNoneAfter1500Ms)
{
    kittest::Host first({ 600, 400 }, { 50, 50 });
    kittest::Host second({ 500, 300 }, { 700, 120 });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window));
    // The list is shared by the whole process, so values from earlier fades must go first.
    themeswitch::detail::recordedOpacities().clear();
    themeswitch::fadeAllWindows();
    // A reference to the live list, so it shows the new covers after the second switch. The old
    // ones are copied before that.
    auto& covers = themeswitch::detail::liveFades();
    ASSERT_EQ(covers.size(), 2);
    for (const auto& cover : covers) {
        ASSERT_TRUE(cover);
        EXPECT_TRUE(cover->property("morvellanThemeFade").toBool());
        EXPECT_TRUE(cover->isVisible());
        EXPECT_NEAR(cover->windowOpacity(), 0.998, 0.003); // kept in 1/255 steps on X11
        // A cover must not count as a window to fade, or the second switch would cover the covers.
        EXPECT_FALSE(themeswitch::detail::canFade(cover));
    }
    // A second switch at once: the first covers go, new ones come.
    QList<QPointer<themeswitch::detail::FadeWindow>> old = covers;
    themeswitch::fadeAllWindows();
    // Runs pending deleteLater calls now, without waiting for the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& cover : old)
        EXPECT_TRUE(cover.isNull() || !cover->isVisible());
    ASSERT_EQ(covers.size(), 2);
    first.window.update();
    QTest::qWait(1600);
    auto allGone = [&] {
        return std::all_of(covers.begin(), covers.end(), [](const auto& cover) { return cover.isNull(); });
    };
    EXPECT_TRUE(QTest::qWaitFor(allGone, 10000)); // a busy machine may run the safety close late
    const QList<double>& values = themeswitch::detail::recordedOpacities();
    ASSERT_FALSE(values.isEmpty());
    for (double v : values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 0.998);
    }
}

TEST(KitX11, TheTitleBarVariantFollowsTheTheme)
{
    Followers followers;
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QProcess xprop;
    // Asks the X server itself, through the native window id, so the property must really have
    // reached the window.
    xprop.start("xprop", { "-id", QString::number(window.winId()), "_GTK_THEME_VARIANT" });
    ASSERT_TRUE(xprop.waitForFinished(20000));
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    EXPECT_EQ(out, QString("_GTK_THEME_VARIANT(UTF8_STRING) = \"%1\"").arg(windowchrome::titleBarVariant()));
}

} // namespace
