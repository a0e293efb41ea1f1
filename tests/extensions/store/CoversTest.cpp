// Cover pictures: the device-size read and centre crop, the pixmap cache and
// its bound, the background loader that reads a file once for two waiting
// tiles, the placeholder colours of a name, and the chip layout.
#include "StoreTestSupport.h"

#include "extensions/store/ExtensionShelf.h"
#include "extensions/store/PackViews.h"
#include "ui/browser/library/CoverPictures.h"
#include "ui/browser/library/LibraryFolders.h"

#include <QImage>
#include <QPainter>

using namespace storetest;

namespace {

/** 1000 x 500: red up to x 250, green to 750, blue after. */
QString bandsPicture(const QTemporaryDir& dir, const QString& name = "cover.png")
{
    QImage image(1000, 500, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 250, 500, Qt::red);
    p.fillRect(250, 0, 500, 500, Qt::green);
    p.fillRect(750, 0, 250, 500, Qt::blue);
    p.end();
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Counts paint events, so a test can see that a finished load made a waiting tile draw itself
// again.
class Repaints : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(Covers, ReadAtTheDeviceSizeAndCroppedToTheCentre)
{
    QTemporaryDir dir;
    const QString path = bandsPicture(dir);
    const QImage image = loadCoverImage(path, QSize(200, 200));
    ASSERT_EQ(image.size(), QSize(200, 200));
    // Read at 400 x 200 and cut from x 100: green from end to end.
    EXPECT_EQ(QColor(image.pixel(1, 100)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(198, 100)), QColor(Qt::green));
    // This shape is wider than the picture, so the 400 x 200 read loses 50 rows at top and bottom
    // and no columns. Pixel 10 is column 25 of the file, inside the red band.
    const QImage wide = loadCoverImage(path, QSize(400, 100));
    ASSERT_EQ(wide.size(), QSize(400, 100));
    EXPECT_EQ(QColor(wide.pixel(10, 50)), QColor(Qt::red));
    EXPECT_TRUE(loadCoverImage(dir.filePath("none.png"), QSize(20, 20)).isNull());

    // The cache outlives a single test, so it is emptied before entries are counted. Its key holds
    // device pixels: 100 x 100 at ratio 2 is stored as 200 x 200, apart from the entry at ratio 1.
    soundpacks::clearCoverPixmapCache();
    const QPixmap one = soundpacks::coverPixmap(path, QSize(100, 100), 1.0);
    const QPixmap two = soundpacks::coverPixmap(path, QSize(100, 100), 2.0);
    EXPECT_EQ(one.size(), QSize(100, 100));
    EXPECT_EQ(two.size(), QSize(200, 200));
    EXPECT_DOUBLE_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 2) << "one entry per device size";
    soundpacks::coverPixmap(path, QSize(100, 100), 1.0);
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 2);
    userlib::raiseCoverGeneration();
    soundpacks::coverPixmap(path, QSize(100, 100), 1.0);
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 3) << "a new cover generation misses the cache";
    EXPECT_TRUE(soundpacks::coverPixmap(QString(), QSize(10, 10), 1.0).isNull());
    EXPECT_TRUE(soundpacks::coverPixmap(path, QSize(0, 10), 1.0).isNull());
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 3) << "nothing is cached for no path or no size";

    soundpacks::clearCoverPixmapCache();
    // A missing file gives a null cover that still takes an entry, so 400 widths fill the cache
    // without decoding a picture. Widths start at 1 because an empty size is not cached.
    for (int i = 1; i <= 400; ++i)
        soundpacks::coverPixmap(dir.filePath("none.png"), QSize(i, 1), 1.0);
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 400);
    soundpacks::coverPixmap(dir.filePath("none.png"), QSize(401, 1), 1.0);
    EXPECT_EQ(soundpacks::coverPixmapCacheSize(), 1) << "the 401st cover empties the cache first";
}

TEST(Covers, TwoTilesWaitingForOneKeyAreRepaintedAndTheFileIsReadOnce)
{
    QTemporaryDir dir;
    const QString path = bandsPicture(dir, "async.png");
    soundpacks::clearCoverPixmapCache();
    Repaints a, b;
    a.resize(40, 40);
    b.resize(40, 40);
    a.show();
    b.show();
    QApplication::processEvents();
    // Showing the tiles paints them too. Those events are handled first and the counts reset, so a
    // later paint can be put down to the loader.
    a.paints = b.paints = 0;
    EXPECT_TRUE(soundpacks::coverPixmap(path, QSize(40, 40), 1.0, &a).isNull()) << "not ready while it loads";
    EXPECT_TRUE(soundpacks::coverPixmap(path, QSize(40, 40), 1.0, &b).isNull());
    // Rebuilds the key by hand: path, device size, generation. It must follow the format the cover
    // code uses, or the inFlight checks look at a different key.
    const QString key = path + "|40x40#" + QString::number(userlib::coverGeneration());
    EXPECT_TRUE(coverLoader().inFlight(key));
    ASSERT_TRUE(waitFor([&] { return a.paints > 0 && b.paints > 0; }, 10000));
    EXPECT_FALSE(coverLoader().inFlight(key));
    const QPixmap ready = soundpacks::coverPixmap(path, QSize(40, 40), 1.0, &a);
    EXPECT_EQ(ready.size(), QSize(40, 40));

    int loads = 0;
    ImageLoader small(2);
    for (const char* k : { "x", "y" })
        small.request(k, nullptr, [&loads] { ++loads; return QImage(1, 1, QImage::Format_RGB32); });
    // Both results must be stored before z is asked for. Only then is the loader at its limit of
    // 2, so that storing z drops x and y and leaves 1.
    EXPECT_TRUE(waitFor([&] { return small.size() == 2; }, 10000));
    small.request("z", nullptr, [&loads] { ++loads; return QImage(1, 1, QImage::Format_RGB32); });
    EXPECT_TRUE(waitFor([&] { return small.size() == 1; }, 10000)) << "a full loader is emptied before it stores";
    EXPECT_EQ(loads, 3);
}

TEST(Covers, PlaceholderColoursComeFromTheNamesHash)
{
    struct Case
    {
        QString name;
        int hue1, hue2;
    };
    // The second hue lies 24 degrees past the first and wraps at 360: 61 gives 85, and 340 gives
    // 364, which is 4. An empty name is valid and has colours of its own.
    for (const Case& c : { Case { "", 61, 85 }, Case { "a", 340, 4 } }) {
        QColor a, b;
        soundpacks::placeholderColors(c.name, a, b);
        EXPECT_EQ(a, QColor::fromHsv(c.hue1, 150, 120)) << c.name.toStdString();
        EXPECT_EQ(b, QColor::fromHsv(c.hue2, 170, 34)) << c.name.toStdString();
    }
    QColor x1, x2, y1, y2;
    soundpacks::placeholderColors("Drum Box", x1, x2);
    soundpacks::placeholderColors("Drum Box", y1, y2);
    EXPECT_EQ(x1, y1);
    EXPECT_EQ(x2, y2);
}

TEST(Covers, ChipsFlowFromTheLeftInRowsOf27)
{
    // The first chip is its text advance plus 18 wide, later ones plus 28, with gaps of 5. The
    // second ends at 73 + 68 = 141; a third beside it would end at 214, past 200, so it starts a
    // new row at 22 + 5 = 27.
    EXPECT_EQ(soundpacks::layoutChipAdvances({ 40, 40, 40 }, 200),
              (QList<QRect> { { 10, 0, 58, 22 }, { 73, 0, 68, 22 }, { 10, 27, 68, 22 } }));
    EXPECT_EQ(soundpacks::layoutChipAdvances({ 30 }, 200), (QList<QRect> { { 10, 0, 48, 22 } }));
    EXPECT_TRUE(soundpacks::layoutChipAdvances({}, 200).isEmpty());
    soundpacks::ChipRow row;
    EXPECT_EQ(row.heightForWidth(200), 0) << "no chips, no height";
    row.setLabels({ "All", "Drums", "Keys", "Strings", "Pads and Textures" });
    const QList<QRect> rects = soundpacks::layoutChips(row.labels, 200);
    EXPECT_EQ(row.heightForWidth(200), rects.last().top() + 30);
}

} // namespace
