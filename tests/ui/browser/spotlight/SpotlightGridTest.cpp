// The picture grid's painting, its format fan and the result list's pictures: shimmer and fade-in of
// arriving pictures, unavailable cards in grey, ghost cards, chips and the
// star, the caption cache, and the fan's geometry, animation, presses and texts.
#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using spotlight::Entry;
using spotlight::GridView;

namespace {

// Paints the picture grid and the result list into images and reads single pixels back, and drives
// the format fan with hand-fed time steps and synthetic mouse events. Pictures are loaded by a
// shared worker pool, so the tests poll it while events run and then paint again to see the
// arrived state. The views fetch entries through a callback into a list that has to outlive them.
// Favourites, preferred formats and the animation switch live outside the views, so the tests put
// back what they change.
Entry make(const QString& name, const QString& format = QStringLiteral("VST3"))
{
    Entry e;
    e.name = name;
    e.maker = QStringLiteral("Zam");
    e.category = QStringLiteral("dynamics");
    e.format = format;
    e.path = QStringLiteral("/p/%1.%2").arg(name, format.toLower());
    e.key = QStringLiteral("path:") + e.path.toLower();
    e.pathKey = e.key;
    return e;
}

// The single flat colour makes pixel checks independent of scaling and cropping: the centre of the
// card has the same colour whichever part of the picture is shown.
QString writePicture(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path));
    return path;
}

QImage render(GridView& grid, const QRect& area = QRect())
{
    QImage out(grid.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before the widget paints into it.
    out.fill(Qt::transparent);
    if (area.isNull())
        grid.render(&out);
    else
        grid.render(&out, area.topLeft(), QRegion(area));
    return out;
}

// Blends a colour onto an opaque background, channel by channel with rounding. A value of 100 at
// alpha 0.45 over 20 gives 45 + 11 = 56.
QColor over(const QColor& top, double alpha, const QColor& under)
{
    return QColor(int(std::lround(top.red() * alpha + under.red() * (1 - alpha))),
                  int(std::lround(top.green() * alpha + under.green() * (1 - alpha))),
                  int(std::lround(top.blue() * alpha + under.blue() * (1 - alpha))));
}

void expectNear(const QColor& got, const QColor& want, int tolerance, const char* what)
{
    EXPECT_NEAR(got.red(), want.red(), tolerance) << what;
    EXPECT_NEAR(got.green(), want.green(), tolerance) << what;
    EXPECT_NEAR(got.blue(), want.blue(), tolerance) << what;
}

// Owns both the entries and the view that points into them. The entries are declared first and
// therefore destroyed last, so the callback's pointers stay valid for the whole life of the view.
struct Grid {
    QList<Entry> entries;
    GridView view;
    explicit Grid(QList<Entry> list, int width = 1000, int height = 700) : entries(std::move(list))
    {
        // Hands out a pointer into this fixture's own list, or null for an index out of range.
        // Later changes to the test's list do not reach the view, because the list was passed by
        // value.
        view.calls.entryAt = [this](int i) { return i >= 0 && i < entries.size() ? &entries[i] : nullptr; };
        view.resize(width, height);
        QList<int> all;
        for (int i = 0; i < entries.size(); ++i)
            all << i;
        view.setGroups({ { QStringLiteral("Zam"), QString::number(all.size()), all } });
        // Laying out at once lets a test read the card rectangles without waiting for a paint. The
        // size must already be set, since the cards are fitted to it.
        view.layoutCards();
    }
};

} // namespace

TEST(SpotlightGridPainting, PicturesShimmerThenFadeInAndUnavailableCardsAreGrey)
{
    QTemporaryDir dir;
    QList<Entry> list{ make(QStringLiteral("Red")), make(QStringLiteral("Gone")), make(QStringLiteral("Plain")),
                       make(QStringLiteral("Broken")) };
    list[0].picturePath = writePicture(dir, QStringLiteral("red.png"), QColor(220, 40, 40));
    list[1].picturePath = writePicture(dir, QStringLiteral("green.png"), QColor(30, 160, 90));
    list[1].unavailableReason = QStringLiteral("Needs a newer system library");
    // This file exists but cannot be decoded, which exercises the failure path and not the one for
    // an entry without a picture.
    list[3].picturePath = dir.filePath(QStringLiteral("broken.png"));
    QFile broken(list[3].picturePath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    Grid g(list);
    GridView& grid = g.view;
    const QColor bg = currentPalette()[PaletteRole::workspaceBg];

    render(grid);
    EXPECT_EQ(grid.placeholderCount(), 3) << "three pictures loading, the one without a file gets its art";
    // A card counts as cached once its look is final. "Plain" has no picture path, so its art is
    // final on the first paint.
    EXPECT_TRUE(grid.cards()[2].cached);

    // The red picture arrives: first painted over the shimmer, after 180 ms in full.
    FinderWorkerPool& pool = finderWorkerPool();
    const QSizeF size = grid.cards()[0].picture.size();
    const double dpr = grid.devicePixelRatioF();
    // The pool returns a null picture until the one for this size and pixel ratio is ready, so the
    // request doubles as the condition to wait for.
    ASSERT_TRUE(waitForEvents([&] { return !pool.requestPicture(list[0].picturePath, size, dpr, 7).isNull(); }));
    const qint64 seen = spotlight::clockMs();
    qint64 arrived = 0;
    pool.requestPicture(list[0].picturePath, size, dpr, 7, &arrived);
    const QPoint centre = grid.cards()[0].picture.center().toPoint();
    QImage frame = render(grid);
    // The middle of the fade can be checked only if the arrival was noticed quickly. On a slow
    // machine the 180 ms may be nearly over by the time of the paint, so the check is skipped from
    // 100 ms on.
    if (seen - arrived < 100) {
        EXPECT_FALSE(grid.cards()[0].cached) << "still fading in";
        const QColor mid = frame.pixelColor(centre);
        // The finished picture has a red of 220, so a value below 215 shows that the blend is
        // still under way.
        EXPECT_LT(mid.red(), 215) << "not yet the full picture";
    }
    // The broken file never yields a picture, so its end is recognised by the failure flag, while
    // the green one is polled as before.
    ASSERT_TRUE(waitForEvents([&] { return pool.hasFailed(list[3].picturePath)
                                     && !pool.requestPicture(list[1].picturePath, size, dpr, 7).isNull(); }));
    qint64 greenArrived = 0;
    pool.requestPicture(list[1].picturePath, size, dpr, 7, &greenArrived);
    // The wait counts from the later of the two arrivals, so both fades have passed their 180 ms
    // before the final paint.
    const qint64 last = std::max(arrived, greenArrived);
    ASSERT_TRUE(waitForEvents([&] { return spotlight::clockMs() - last > 200; }));
    frame = render(grid);
    EXPECT_EQ(grid.placeholderCount(), 0);
    EXPECT_TRUE(grid.cards()[0].cached);
    expectNear(frame.pixelColor(centre), QColor(220, 40, 40), 2, "the picture in full");
    // The unavailable card: its picture in grey at 45 %.
    const int grey = (11 * 30 + 16 * 160 + 5 * 90) >> 5;
    expectNear(frame.pixelColor(grid.cards()[1].picture.center().toPoint()), over(QColor(grey, grey, grey), 0.45, bg),
               3, "grey at 45 %");
    EXPECT_TRUE(grid.cards()[3].cached) << "a failed picture falls back to the art";
}

TEST(SpotlightGridPainting, GhostCardsChipsStarAndTheCaptionCache)
{
    QList<Entry> list{ make(QStringLiteral("Triple")), make(QStringLiteral("Single")) };
    list[0].offerFormats = true;
    // The entry itself plus two others make three formats, hence the three chips expected below.
    list[0].otherFormats = { make(QStringLiteral("Triple"), QStringLiteral("CLAP")),
                             make(QStringLiteral("Triple (32-bit)"), QStringLiteral("VST2")) };
    list[1].key = QStringLiteral("path:/p/single-fav");
    // Favourites are stored under the entry's key and not in the entry, so the key is set first
    // and the mark is removed again after the check.
    pluginscan::setFavoritePlugin(list[1].key, true);
    Grid g(list);
    GridView& grid = g.view;
    const QImage frame = render(grid);
    const ThemePalette& pal = currentPalette();

    const GridView::Card& triple = grid.cards()[0];
    ASSERT_EQ(triple.chips.size(), 3) << "one chip per format";
    // Sampling 3 px inside the left edge at half height aims at the chip's fill beside its
    // lettering, and the wide tolerance absorbs blending.
    expectNear(frame.pixelColor(QPoint(int(triple.chips[0].left()) + 3, int(triple.chips[0].center().y()))),
               pal[PaletteRole::accent], 12, "the first chip in the accent colour");
    expectNear(frame.pixelColor(QPoint(int(triple.chips[1].left()) + 3, int(triple.chips[1].center().y()))),
               QColor(12, 16, 20), 14, "the others dark");
    // Ghost cards peek out above the picture's top edge.
    const QColor ghost = frame.pixelColor(QPoint(int(triple.picture.right()) - 20, int(triple.picture.top()) - 4));
    EXPECT_NE(ghost, pal[PaletteRole::workspaceBg]);
    const GridView::Card& single = grid.cards()[1];
    // The same spot relative to the picture on a card with one format serves as the counter-check:
    // plain background there proves that the colour above came from a ghost card.
    EXPECT_EQ(frame.pixelColor(QPoint(int(single.picture.right()) - 20, int(single.picture.top()) - 4)),
              pal[PaletteRole::workspaceBg])
        << "no ghost cards for one format";
    // The favourite's caption carries the gold star.
    bool star = false;
    // Scans the caption strip under the picture for one pixel close to the gold (232, 195, 90), so
    // the test does not depend on where exactly the star is drawn.
    for (int y = int(single.picture.bottom()) + 6; y < int(single.picture.bottom()) + 24; ++y)
        for (int x = int(single.picture.left()); x < int(single.picture.right()); ++x) {
            const QColor c = frame.pixelColor(x, y);
            star = star || (std::abs(c.red() - 232) < 12 && std::abs(c.green() - 195) < 12 && std::abs(c.blue() - 90) < 12);
        }
    EXPECT_TRUE(star);
    pluginscan::setFavoritePlugin(list[1].key, false);

    // A narrow card shows fewer chips.
    Grid narrow(list, 300);
    render(narrow.view);
    // Chips are dropped when the width runs out, but at least one must remain.
    EXPECT_LT(narrow.view.cards()[0].chips.size(), 3);
    EXPECT_GE(narrow.view.cards()[0].chips.size(), 1);

    // 700 captions: the cache empties once it would pass 600.
    QList<Entry> many;
    // Each name is different, so each card needs a caption of its own and none can share a cached
    // one.
    for (int i = 0; i < 700; ++i)
        many << make(QStringLiteral("P%1").arg(i));
    Grid big(many, 1000, 2000);
    // The view grows to its full content height, so that the strips below can reach every card.
    // The layout is repeated because the size has changed.
    big.view.resize(1000, big.view.contentHeight());
    big.view.layoutCards();
    QImage chunk(1000, 2000, QImage::Format_ARGB32_Premultiplied);
    // Paints the view in strips of 2000 px into one reused image. Its pixels are not looked at;
    // the painting matters because it fills the caption cache.
    for (int y = 0; y < big.view.height(); y += 2000)
        big.view.render(&chunk, QPoint(), QRegion(0, y, 1000, 2000));
    // The first 600 captions fill the cache, the 601st empties it and is stored alone, and by the
    // 700th it holds 100.
    EXPECT_EQ(big.view.captionCacheSize(), 100);
}

TEST(SpotlightFan, GeometryForTwoAndFiveChoicesAndTheMargin)
{
    QList<Entry> list{ make(QStringLiteral("Two")), make(QStringLiteral("Five")) };
    list[0].offerFormats = true;
    list[0].otherFormats = { make(QStringLiteral("Two"), QStringLiteral("CLAP")) };
    list[1].offerFormats = true;
    for (const char* f : { "CLAP", "VST2", "AU", "LV2" })
        list[1].otherFormats << make(QStringLiteral("Five"), QString::fromLatin1(f));
    Grid g(list);
    GridView& grid = g.view;
    for (int card : { 0, 1 }) {
        grid.openFan(card, 0);
        // Jumps straight to fully open. The hit test takes no openness argument and uses the
        // grid's own state, so it would otherwise work on a closed fan.
        grid.setFanOpenness(1);
        const QRectF P = grid.cards()[card].picture;
        const double w = P.width() * 0.86;
        const int n = grid.fanChoiceCount();
        ASSERT_EQ(n, card == 0 ? 2 : 5);
        // Up to three choices stand side by side with a gap of 22 px; more of them overlap, each
        // covering 18 % of its neighbour's width. With w = 200 the step is 222 or 164.
        const double spacing = n <= 3 ? w + 22 : w * 0.82;
        double tilt0 = 0, tilt1 = 0;
        const QRectF r0 = grid.fanChoiceRect(0, 1, &tilt0);
        const QRectF r1 = grid.fanChoiceRect(1, 1, &tilt1);
        EXPECT_NEAR(r0.width(), w, 1e-9);
        EXPECT_NEAR(r1.center().x() - r0.center().x(), spacing, 1e-9) << n;
        if (n == 2) {
            // Two choices sit half a step either side of the middle, so a step of 2.5 tilts them
            // by -1.25 and 1.25.
            EXPECT_NEAR(tilt0, -1.25, 1e-9);
            EXPECT_NEAR(tilt1, 1.25, 1e-9);
            // 0.43 is half of the 0.86 scale, so the first terms give the top of a centred choice.
            // It then rises by 10 and drops by half a step of 8, which is the 4.
            EXPECT_NEAR(r0.top(), P.center().y() - P.height() * 0.43 - 10 + 4, 1e-9) << "rises 10, drops 8 a step";
        } else {
            EXPECT_NEAR(tilt1 - tilt0, 4, 1e-9);
            // Five choices tilt by 4 a step around the middle one: -8, -4, 0, 4 and 8.
            EXPECT_NEAR(tilt0, -8, 1e-9);
            // The fan moves as a whole to keep this margin, as the spacing checked above still
            // holds after the shift.
            EXPECT_NEAR(r0.left(), 24, 1e-9) << "the leftmost choice keeps 24 px";
        }
        // Starts at a value other than zero, so the check for 0 proves that the call wrote it.
        double tilt = 1;
        const QRectF closed = grid.fanChoiceRect(n - 1, 0, &tilt);
        EXPECT_NEAR(closed.center().x(), P.center().x(), 1e-9) << "closed, every choice on the card";
        EXPECT_EQ(tilt, 0);
        // Later choices lie on top: the point between two overlapping neighbours hits the later one.
        EXPECT_EQ(grid.fanChoiceAt(grid.fanChoiceRect(n - 1, 1).center()), n - 1);
        // A point outside every choice gives -1.
        EXPECT_EQ(grid.fanChoiceAt(QPointF(2, 2)), -1);
    }
}

TEST(SpotlightFan, AnimationPressesMovesAndTexts)
{
    QList<Entry> list{ make(QStringLiteral("Two")), make(QStringLiteral("Other")) };
    list[0].offerFormats = true;
    list[0].otherFormats = { make(QStringLiteral("Two (32-bit)"), QStringLiteral("VST2")) };
    Grid g(list);
    GridView& grid = g.view;
    grid.show();
    QList<QPair<int, int>> chosen;
    grid.formatChosen = [&](int e, int k) { chosen.append({ e, k }); };

    grid.openFan(0, 7);
    // Only two choices exist, so the requested 7 ends at index 1.
    EXPECT_EQ(grid.fanChoice, 1) << "clamped to the last choice";
    grid.step(0.05);
    // Opening runs linearly over 0.22 s, so one step of 0.05 s reaches about 0.23. Further steps
    // must stop at exactly 1.
    EXPECT_NEAR(grid.fanOpenness(), 0.05 / 0.22, 1e-9);
    for (int i = 0; i < 10; ++i)
        grid.step(0.05);
    EXPECT_EQ(grid.fanOpenness(), 1);
    grid.closeFan();
    EXPECT_FALSE(grid.fanOpen());
    // The card index survives until the closing animation ends, so openness and card have to be
    // read separately: the fan is no longer open but still belongs to card 0.
    EXPECT_EQ(grid.fanCard(), 0) << "still closing";
    grid.step(0.05);
    // Closing is quicker, 0.14 s, so one step leaves about 0.64. Three more bring the total to 0.2
    // s and release the card.
    EXPECT_NEAR(grid.fanOpenness(), 1 - 0.05 / 0.14, 1e-9);
    for (int i = 0; i < 3; ++i)
        grid.step(0.05);
    EXPECT_EQ(grid.fanCard(), -1);
    {
        uiprefs::current().animatePanels = false;
        grid.openFan(0, 0);
        grid.step(0.016);
        EXPECT_EQ(grid.fanOpenness(), 1) << "without animations in one frame";
        // The switch is shared by the whole process, so it is turned back on for the code that
        // follows.
        uiprefs::current().animatePanels = true;
    }

    // Moving over a choice highlights it; a right press inside closes without choosing.
    const QPoint second = grid.fanChoiceRect(1, 1).center().toPoint();
    const QPoint first = grid.fanChoiceRect(0, 1).center().toPoint() - QPoint(20, 0);
    QTest::mouseMove(&grid, first);
    EXPECT_EQ(grid.fanChoice, 0);
    QTest::mouseMove(&grid, second);
    EXPECT_EQ(grid.fanChoice, 1);
    QTest::mousePress(&grid, Qt::RightButton, {}, second);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(grid.fanOpen());
    // The right press started the closing, so the fan is opened again and set to full before the
    // same point is pressed with the left button.
    grid.openFan(0, 0);
    grid.setFanOpenness(1);
    QTest::mousePress(&grid, Qt::LeftButton, {}, second);
    ASSERT_EQ(chosen.size(), 1);
    // The callback receives the entry's index first and the choice's index second.
    EXPECT_EQ(chosen[0], qMakePair(0, 1));
    EXPECT_EQ(grid.fanCard(), -1) << "taking a choice skips the closing";
    EXPECT_EQ(grid.fanOpenness(), 0);
    // New groups close the fan at once.
    grid.openFan(0, 0);
    // Handing back the very same groups is enough to close the fan; the grid does not look for a
    // difference.
    grid.setGroups(grid.groups);
    EXPECT_EQ(grid.fanCard(), -1);

    struct Text {
        Entry choice;
        int index;
        const char* title;
        const char* subtitle;
    };
    const Text texts[] = {
        { make(QStringLiteral("Two")), 0, "VST3", "Opens by default" },
        { make(QStringLiteral("Two (32-bit)"), QStringLiteral("VST2")), 1, "VST2, 32-bit", "Runs in a bridge" },
        { make(QStringLiteral("Two"), QStringLiteral("VST2")), 1, "VST2", "Click to use this one" },
        { make(QStringLiteral("Two"), QStringLiteral("CLAP")), 2, "CLAP", "Click to use this one" },
    };
    // Index 0 is the default whatever its format. Beyond it the text depends on the entry: a
    // 32-bit copy runs in a bridge, while the plain VST2 at the same index can just be clicked.
    for (const Text& t : texts) {
        EXPECT_EQ(GridView::fanChoiceTitle(t.choice), QString::fromLatin1(t.title));
        EXPECT_EQ(GridView::fanChoiceSubtitle(t.choice, t.index), QString::fromLatin1(t.subtitle));
    }
    EXPECT_EQ(GridView::fanHintText(),
              QStringLiteral("Left and Right to choose, Enter adds it. It opens this way from now on."));
}

TEST(SpotlightFan, AChoiceInTheOverlayAddsThatFormat)
{
    QList<Entry> list{ make(QStringLiteral("Two")) };
    list[0].offerFormats = true;
    list[0].otherFormats = { make(QStringLiteral("Two"), QStringLiteral("CLAP")) };
    QWidget parent;
    parent.resize(1200, 800);
    QStringList added;
    spotlight::Hooks hooks;
    hooks.add = [&](const Entry& e, bool) { added << e.format; };
    auto* overlay = new spotlight::Overlay(&parent, list, hooks, false);
    // The overlay deletes itself when it has finished, and this pointer then turns null, which is
    // how the loop below notices the end.
    QPointer<spotlight::Overlay> live(overlay);
    parent.show();
    overlay->present();
    GridView* grid = overlay->grid();
    ASSERT_EQ(grid->cards().size(), 1);
    grid->openFan(0, 0);
    grid->setFanOpenness(1);
    // Choice 0 is the entry itself, so choice 1 maps to the first of the other formats, the CLAP
    // one.
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->fanChoiceRect(1, 1).center().toPoint());
    // Advances the overlay by hand in 16 ms steps until it is gone. The pointer is tested before
    // each step because event handling may already have deleted it.
    waitForEvents([&] {
        if (live)
            live->step(0.016);
        return live.isNull();
    });
    EXPECT_EQ(added, QStringList{ QStringLiteral("CLAP") }) << "choice 1 is other format 0";
    // Taking a choice makes it the preferred format from then on, so the stored map is removed to
    // keep later tests independent of it.
    QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")).remove(QStringLiteral("plugins/preferredFormats"));
}

TEST(SpotlightResultsPictures, RowIconAndDetailShimmerThenShowThePictureInItsOwnShape)
{
    QTemporaryDir dir;
    // A 4 x 1 picture differs clearly from the provisional 16 x 10 box, so the change of shape
    // shows up in the pixels.
    QImage wide(1200, 300, QImage::Format_RGB32);
    wide.fill(QColor(40, 110, 210));
    QList<Entry> list{ make(QStringLiteral("Wide")) };
    list[0].picturePath = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(wide.save(list[0].picturePath));
    spotlight::ResultsView view;
    view.calls.entryAt = [&](int i) { return i >= 0 && i < list.size() ? &list[i] : nullptr; };
    view.resize(1000, 600);
    view.setRows({ { false, QString(), 0, QString() } });
    const QColor bg = currentPalette()[PaletteRole::panelBg];
    const auto frame = [&] {
        QImage out(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&out);
        return out;
    };
    // The detail box is 518 px wide: 16 x 10 (324 high) until the picture's own 4 x 1 (130 high) is known.
    const QPoint inBox(715, 80);
    // This lies inside the 324 px box but 142 px below the other detail point, so a picture 130 px
    // high that covers that one cannot reach here.
    const QPoint belowWide(715, 222);
    const QPoint icon(39, 35);
    QImage before = frame();
    EXPECT_NE(before.pixelColor(belowWide), bg) << "the shimmer fills the 16 x 10 box";
    EXPECT_NE(before.pixelColor(icon), QColor(40, 110, 210));
    FinderWorkerPool& pool = finderWorkerPool();
    // The natural size stays invalid until the pool has read the file, and the detail box cannot
    // take the picture's own shape before that.
    ASSERT_TRUE(waitForEvents([&] { return pool.naturalSize(list[0].picturePath).isValid(); }));
    EXPECT_EQ(pool.naturalSize(list[0].picturePath), QSize(1200, 300));
    // The detail and the row need the picture at different sizes, so both requests have to be
    // fulfilled. Painting on each round lets the view itself react to the newly known shape.
    ASSERT_TRUE(waitForEvents([&] {
        frame();
        return !pool.requestPicture(list[0].picturePath, QSizeF(518, 130), view.devicePixelRatioF(), 8).isNull()
               && !pool.requestPicture(list[0].picturePath, QSizeF(38, 24), view.devicePixelRatioF(), 4).isNull();
    }));
    const QImage after = frame();
    expectNear(after.pixelColor(inBox), QColor(40, 110, 210), 2, "the picture in the detail");
    // The point that shimmered before must now show the bare panel, which proves that the box
    // shrank and the picture was not stretched to fill it.
    expectNear(after.pixelColor(belowWide), bg, 1, "nothing below the wide picture");
    expectNear(after.pixelColor(icon), QColor(40, 110, 210), 2, "the picture in the row");
}
