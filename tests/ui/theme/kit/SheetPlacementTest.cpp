// Sheet placement, the roll-in and exit of the Dim, the backdrop and its undim.
#include "ui/theme/SheetDim.h"

#include "KitTestSupport.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/WindowFollowers.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace uisheet::detail;

// With a host, the sheet is centred on the host's width and hangs from its top edge: (1000 - 460)
// / 2 = 270 to the right of the host's left side. Without one it is centred on the given screen
// area, a fifth of the area's height down: for 1920 by 1000 at (0, 40), x = (1920 - 500) / 2 = 710
// and y = 40 + 200 = 240. Fractions are cut off: a width of 401 in 1280 leaves 439.5, so x = 1920
// + 439, and 1024 / 5 gives 204.
TEST(SheetPlacement, TargetPoints)
{
    kittest::Host host({ 1000, 600 }, { 200, 100 });
    const QPoint h = host.window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(sheetTarget(&host.window, 460, {}), QPoint(h.x() + 270, h.y()));
    const struct {
        QRect area;
        int width;
        QPoint point;
    } cases[] = {
        { QRect(0, 40, 1920, 1000), 500, { 710, 240 } },
        { QRect(), 400, { 440, 160 } }, // no screen
        { QRect(1920, 0, 1280, 1024), 401, { 2359, 204 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetTarget(nullptr, c.width, c.area), c.point);
}

// The dim lays a dark level v at 140/255 over a picture level j, and the table has to lead back
// from the dimmed level to j. For j = 255 and v = 4 the dimmed level is 115 + 2.2, about 117, and
// entry 117 must be near 255. Since 256 levels were squeezed into about 116, one entry stands for
// two or three of them, hence the tolerance of 3.
TEST(SheetPlacement, UndimTableTakesTheFullDimOut)
{
    for (const int v : { 4, 7, 9 }) {
        const auto table = undimTable(v);
        for (int j = 0; j < 256; ++j) {
            const double dimmed = j * 115.0 / 255.0 + v * 140.0 / 255.0;
            EXPECT_NEAR(table[std::clamp(int(std::lround(dimmed)), 0, 255)], j, 3) << v << " " << j;
        }
        // A dimmed picture reaches neither end of the table by itself, or hardly so, but the ends
        // must still clamp to black and white.
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[255], 255);
    }
}

// The roll-in's clock starts with a paint, so a Dim that is never painted would leave the sheet at
// opacity 0 for good. A fallback has to finish the entrance instead: run the completion step, stop
// the frame timer and set progress to its end.
TEST(SheetPlacement, ADimThatNeverPaintsStillShowsTheSheetAfter600Ms)
{
    kittest::Host host({ 800, 500 });
    QDialog sheet(&host.window, Qt::Dialog | Qt::FramelessWindowHint);
    sheet.resize(400, 200);
    sheet.show();
    sheet.setWindowOpacity(0.0);
    auto* dim = new Dim(&host.window);
    dim->hide(); // never paints: the clock never starts
    QElapsedTimer since;
    since.start();
    // The completion step runs later from the event loop, so it reaches the sheet through a
    // guarded pointer.
    QPointer<QDialog> guarded(&sheet);
    qint64 shownAfter = -1;
    dim->rollIn(&sheet, sheet.grab(), QRect(200, 0, 400, 200), [&] {
        guarded->setWindowOpacity(1.0);
        shownAfter = since.elapsed();
    });
    EXPECT_FALSE(dim->animationClock.isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAfter >= 0; }, 10000));
    // The stopwatch starts just before rollIn, and the 10 ms below 600 leave room for a timer that
    // fires slightly early.
    EXPECT_GE(shownAfter, 590);
    EXPECT_EQ(sheet.windowOpacity(), 1.0);
    EXPECT_FALSE(dim->frameTimer.isActive());
    EXPECT_DOUBLE_EQ(dim->progress, 1.0);
    delete dim;
}

// An exit that begins before the entrance is over has less dim to take away, so it is shortened in
// proportion: 0.5 * 210 = 105 ms. A second call must not restart the clock, or the Dim would
// linger.
TEST(SheetPlacement, ExitLastsProgressTimes210Ms)
{
    kittest::Host host({ 800, 500 });
    const struct {
        double progress;
        int ms;
    } cases[] = { { 1.0, 210 }, { 0.5, 105 } };
    for (const auto& c : cases) {
        auto* dim = new Dim(&host.window);
        dim->progress = c.progress;
        // The Dim deletes itself when its exit ends. The test therefore never deletes it and
        // watches for the guarded pointer to turn null.
        QPointer<Dim> guarded(dim);
        dim->fadeOutAndGo(QPixmap(), QRect());
        EXPECT_TRUE(dim->closing);
        EXPECT_EQ(dim->duration, c.ms);
        EXPECT_TRUE(dim->animationClock.isValid());
        dim->fadeOutAndGo(QPixmap(), QRect()); // a second exit does nothing
        EXPECT_EQ(dim->duration, c.ms);
        EXPECT_TRUE(QTest::qWaitFor([&] { return guarded.isNull(); }, 10000));
    }
}

TEST(SheetPlacement, WithAnimationsOffNoDimStaysAndNothingIsGrabbed)
{
    // This preference is shared by the whole process, so the last line of the test puts it back
    // for the tests that follow.
    uiprefs::current().animatePanels = false;
    kittest::Host host({ 800, 500 });
    uisheet::detail::Follower follower;
    qApp->installEventFilter(&follower);
    QMessageBox box(QMessageBox::Information, "Export", "Done", QMessageBox::Ok, &host.window);
    bool checked = false;
    // exec() blocks until the box closes, so the checks have to run from a timer inside its event
    // loop.
    QTimer::singleShot(0, &box, [&] {
        QTest::qWaitFor([&] { return dimOf(&box) != nullptr; }, 10000);
        Dim* dim = dimOf(&box);
        // A non-fatal check followed by an if: a fatal one would leave the lambda before accept(),
        // and exec() would never return.
        EXPECT_NE(dim, nullptr);
        if (dim) {
            EXPECT_TRUE(dim->card.isNull());
            EXPECT_TRUE(dim->backdropImage.isNull());
            EXPECT_DOUBLE_EQ(dim->easedValue(), 1.0);
        }
        EXPECT_EQ(box.windowOpacity(), 1.0);
        checked = true;
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(checked);
    QApplication::processEvents();
    EXPECT_EQ(dimOf(&box), nullptr);
    // processEvents() does not carry out deleteLater() requests when no event loop is running, so
    // they are delivered by hand before the host's children are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.window.findChildren<Dim*>().isEmpty());
    qApp->removeEventFilter(&follower);
    uiprefs::current().animatePanels = true;
}

TEST(SheetPlacement, AMessageBoxWithNoSheetStaysAsItIs)
{
    kittest::Host host({ 800, 500 });
    uisheet::detail::Follower follower;
    qApp->installEventFilter(&follower);
    QMessageBox box(QMessageBox::Information, "Export", "Done", QMessageBox::Ok, &host.window);
    // The property opts a box out: it gets no Dim, is not marked as prepared, and keeps its text
    // and opacity.
    box.setProperty("morvellanNoSheet", true);
    // The wait of 100 ms gives a placement that was merely queued time to show itself, since the
    // checks are for something that must not happen.
    QTimer::singleShot(100, &box, [&] {
        EXPECT_EQ(dimOf(&box), nullptr);
        EXPECT_FALSE(box.property("uisheetPrepared").toBool());
        EXPECT_EQ(box.text(), "Done");
        EXPECT_EQ(box.windowOpacity(), 1.0);
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(host.window.findChildren<Dim*>().isEmpty());
    qApp->removeEventFilter(&follower);
}

TEST(SheetPlacement, ASheetWithoutHostSlidesDownOnItsScreen)
{
    uisheet::detail::Follower follower;
    qApp->installEventFilter(&follower);
    QMessageBox box(QMessageBox::Warning, "Render", "The render stopped early.");
    QPoint early, late;
    double earlyOpacity = -1;
    // Two samples are taken, one early in the slide and one well after it. The sheet starts at
    // most 18 px above its target and moves straight down, so x must agree and the early y must
    // lie between late y - 18 and late y, with 2 px to spare.
    QTimer::singleShot(20, &box, [&] {
        early = box.geometry().topLeft();
        earlyOpacity = box.windowOpacity();
    });
    QTimer::singleShot(600, &box, [&] {
        late = box.geometry().topLeft();
        box.accept();
    });
    box.exec();
    const QRect area = box.screen() ? box.screen()->availableGeometry() : QRect();
    const QPoint target = sheetTarget(nullptr, box.width(), area);
    // Offscreen windows may keep a 2 px frame margin of their first flags.
    EXPECT_LE((late - target).manhattanLength(), 4) << late.x() << "," << late.y();
    EXPECT_EQ(box.windowOpacity(), 1.0);
    EXPECT_LE(std::abs(early.x() - late.x()), 2);
    EXPECT_GE(early.y(), late.y() - 18 - 2);
    EXPECT_LE(early.y(), late.y());
    // On a slow machine the first sample may come after the slide has ended, so the opacity is
    // compared just when the sheet was still above its place.
    if (early.y() < late.y())
        EXPECT_LT(earlyOpacity, 1.0); // still sliding: still fading in
    EXPECT_EQ(dimOf(&box), nullptr); // no Dim without a host
    qApp->removeEventFilter(&follower);
}

TEST(SheetPlacement, RollInThenExitOverALiveHost)
{
    kittest::Host host({ 1000, 620 });
    uisheet::detail::Follower follower;
    qApp->installEventFilter(&follower);
    QMessageBox box(QMessageBox::Question, "Delete Track", "The track and its clips go.", QMessageBox::Yes | QMessageBox::No,
                    &host.window);
    QPointer<Dim> seen;
    bool midway = false;
    // While the Dim rolls in, it paints a picture of the sheet, the card, and the real window
    // stays at opacity 0. The state is stored in midway and checked after exec(), and the reject
    // comes once the entrance has settled.
    QTimer::singleShot(0, &box, [&] {
        QTest::qWaitFor([&] { return dimOf(&box) != nullptr; }, 10000);
        seen = dimOf(&box);
        midway = seen && !seen->card.isNull() && !seen->backdropImage.isNull() && box.windowOpacity() == 0.0;
        // Settled: the sheet opaque, the card and the frozen backdrop dropped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen && seen->card.isNull() && seen->backdropImage.isNull(); }, 10000));
        EXPECT_EQ(box.windowOpacity(), 1.0);
        box.reject();
    });
    box.exec();
    EXPECT_TRUE(midway);
    // The Dim outlives the closed box to play its exit, so it must still exist here, marked as
    // closing, and vanish a little later.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->closing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.isNull(); }, 10000));
    qApp->removeEventFilter(&follower);
}

} // namespace

namespace {

// A busy picture: every pixel differs from its neighbours.
QPixmap busyPicture(QSize logical, double dpr)
{
    // The image is sized in device pixels and told its ratio afterwards: 460 by 180 at 2.0 becomes
    // 920 by 360 pixels that still count as 460 by 180.
    QImage image(logical * dpr, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7 + y * 3) & 255, (x * 13) & 255, (y * 11 + x) & 255);
    }
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(image);
}

// Compares in device pixels, alpha included, and returns the largest gap in a single channel. The
// rectangle must lie inside both images. QRect's bottom() and right() are themselves inside it,
// hence the <= in both loops.
int largestDifference(const QImage& a, const QImage& b, const QRect& within)
{
    int most = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return most;
}

} // namespace

// A large frame is painted in bands on several threads straight into the
// target image; it must look exactly as the frame painted in one go, and
// touch nothing outside the painted region.
TEST(SheetPlacement, AFramePaintedInBandsLooksAsOnePaintedWhole)
{
    const struct {
        double dpr;
        double progress;
        bool card;
        QRegion region;
        QPoint at;
    } cases[] = {
        { 2.0, 0.3, false, QRegion(0, 0, 1200, 700), {} },
        { 2.0, 0.3, true, QRegion(0, 0, 1200, 700), {} },
        { 1.0, 0.7, true, QRegion(0, 0, 1200, 700), { 6, 4 } },
        { 2.0, 1.0, true, QRegion(0, 0, 1200, 700), {} },
        { 2.0, 0.5, true, QRegion(100, 50, 900, 400) + QRegion(0, 600, 1200, 100), {} },
    };
    for (const auto& c : cases) {
        QWidget host;
        host.resize(1200, 700);
        Dim dim(&host);
        dim.resize(1200, 700);
        if (c.card) {
            dim.sheetRect = QRect(370, 0, 460, 180);
            dim.buildCard(busyPicture({ 460, 180 }, c.dpr));
        }
        dim.setBackdrop(busyPicture({ 1200, 700 }, c.dpr));
        dim.progress = c.progress;
        // The target is 12 logical pixels larger than the Dim each way, which leaves room for the
        // offset (6, 4) and a strip that must keep its fill.
        const QSize device = QSize(1212, 712) * c.dpr;
        QImage banded(device, QImage::Format_ARGB32_Premultiplied);
        banded.setDevicePixelRatio(c.dpr);
        banded.fill(QColor(250, 0, 250));
        // Copied before any painting, so both images start from the same fill and stray pixels
        // show up as differences.
        QImage reference = banded;
        const QRect box = c.region.boundingRect();
        // render() puts the top left of the region's bounding box at the given offset. Adding that
        // corner keeps the region at its own place: the two-part region starts at (0, 50), so it
        // is drawn there and not at the origin.
        dim.render(&banded, c.at + box.topLeft(), c.region, QWidget::DrawChildren);
        // A process-wide switch; it is turned on again straight away so that the next case is
        // painted in bands.
        bandedFrames = false;
        dim.render(&reference, c.at + box.topLeft(), c.region, QWidget::DrawChildren);
        bandedFrames = true;
        // The card's smooth strips may round one step apart; everything else is exact.
        EXPECT_LE(largestDifference(banded, reference, banded.rect()), c.card ? 1 : 0) << c.dpr << " " << c.progress;
        // The card ends at 180, far above row 400, so from there down the match must be exact even
        // in the cases with a card.
        const QRect below(0, int(400 * c.dpr), banded.width(), int(300 * c.dpr));
        EXPECT_EQ(largestDifference(banded, reference, below), 0) << c.dpr << " " << c.progress;
        EXPECT_EQ(banded.pixel(banded.width() - 1, 0), qRgb(250, 0, 250)); // outside the region
    }
}
