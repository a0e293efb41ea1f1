// The painted header's look hash and the pictures of both header looks and the colour popup.

#include "model/MarkerState.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TrackColorPopup.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Creates the folder on the way, since QImage::save() does not make missing directories. An unset
// MORVELLAN_SHOT_SUFFIX reads as an empty string, and the name then goes straight on to ".png".
QString picturePath(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

TEST(TrackHeaderLook, TheLookHashFollowsItsEighteenColoursTheChipRadiusAndTheSkin)
{
    ThemePalette pal;
    for (QColor& c : pal.colors)
        c = QColor(0, 0, 0, 0);
    // All eighteen colours transparent black: the start value times the prime eighteen times.
    std::uint64_t expected = 0x9e3779b97f4a7c15ull;
    // A colour whose value is 0 adds nothing of its own, so only the multiplications remain and
    // the result depends on how many colours take part: one more or one fewer would change it. The
    // unsigned product wraps at 64 bits by definition.
    for (int i = 0; i < 18; ++i)
        expected *= 0x100000001b3ull;
    EXPECT_EQ(trackHeaderLookHash(pal, 0.0, 0), expected);
    // The radius 3.0 enters as 48, which is 3 x 16, by exclusive or over the colours' result;
    // radius 0 leaves that result alone.
    EXPECT_EQ(trackHeaderLookHash(pal, 3.0, 0), expected ^ 48u);
    // Skin 2 enters as twice the start value, again by exclusive or, and skin 0 changes nothing.
    EXPECT_EQ(trackHeaderLookHash(pal, 0.0, 2), expected ^ (2 * 0x9e3779b97f4a7c15ull));

    const std::uint64_t base = trackHeaderLookHash(currentPalette(), 3.0, 0);
    struct Case { PaletteRole role; bool counts; };
    const Case cases[] = { { PaletteRole::muteFill, true }, { PaletteRole::armRest, true },
                           { PaletteRole::capOnPlate, true }, { PaletteRole::buttonBg, true },
                           { PaletteRole::accent, false }, { PaletteRole::trackHeaderBg, false } };
    // Each case starts from a new copy of the palette with one role changed, so the outcome tells
    // whether that role alone counts.
    for (const Case& c : cases) {
        ThemePalette changed = currentPalette();
        changed[c.role] = QColor(1, 2, 3);
        EXPECT_EQ(trackHeaderLookHash(changed, 3.0, 0) != base, c.counts) << int(c.role);
    }
}

TEST(TrackHeaderLook, AChangeOfACapColourAloneRepaintsTheHeaderPicture)
{
    TrackHeaderWidget header(QStringLiteral("Lead"), 0);
    header.setPaintedLook(true);
    header.resize(240, 72);
    header.show();
    QApplication::processEvents();
    header.grab();
    // Read after a first grab, so the count already includes the picture that the next grab should
    // reuse.
    const int builds = header.painted->pictureBuilds;
    header.grab();
    EXPECT_EQ(header.painted->pictureBuilds, builds);
    // The palette is shared by the whole process, so it is put back before the result is checked.
    // Nothing is called on the header between the change and the grab: the paint itself has to
    // notice the new colour.
    const ThemePalette saved = currentPalette();
    currentPalette()[PaletteRole::muteFill] = QColor(9, 200, 9);
    header.grab();
    currentPalette() = saved;
    EXPECT_EQ(header.painted->pictureBuilds, builds + 1);
}

TEST(TrackHeaderPictures, BothLooksAndTheColourPopup)
{
    // Both looks get exactly the same state, so the two pictures differ only by the look.
    const auto shoot = [](bool paintedLook, const QString& name) {
        TrackHeaderWidget header(QStringLiteral("Lead Vocal"), 2);
        header.setPaintedLook(paintedLook);
        header.setRowHeight(72);
        header.resize(260, 72);
        header.setColor(markers::paletteColors()[14]);
        header.setBadge(QStringLiteral("Sampler"), true, false);
        header.setMuted(true);
        header.setArmed(true);
        header.setGainShown(0.7);
        header.setInputLabel(QStringLiteral("Input 1"));
        header.setMeter(0.8f, 0.55f, 0.95f, 0.7f, false);
        header.setLevel(0.6);
        header.show();
        QApplication::processEvents();
        const QImage img = header.grab().toImage();
        EXPECT_FALSE(img.isNull());
        EXPECT_TRUE(img.save(picturePath(name)));
    };
    shoot(false, QStringLiteral("track-header"));
    shoot(true, QStringLiteral("track-header-painted"));

    TrackColorPopup popup(markers::paletteColors()[14]);
    EXPECT_EQ(popup.size(), QSize(218, 196)) << "48 colours: 8 x 6 swatches";
    popup.hovered = 20;
    popup.show();
    QApplication::processEvents();
    EXPECT_TRUE(popup.grab().toImage().save(picturePath(QStringLiteral("track-colour-popup"))));
}

} // namespace

#include "ui/timeline/TrackHeaderDelegate.h"

#include <QListWidget>

namespace {

TEST(TrackHeaderLook, TheTrackListRowIsShadedWithAStripeTextAndSeparator)
{
    QListWidget list;
    list.setFrameShape(QFrame::NoFrame);
    // The view does not take ownership of a delegate; here the list deletes it as its parent.
    list.setItemDelegate(new TrackHeaderDelegate(&list));
    auto* item = new QListWidgetItem(QStringLiteral("Drums"));
    item->setSizeHint(QSize(200, 40));
    list.addItem(item);
    list.resize(200, 60);
    list.show();
    QApplication::processEvents();
    const QImage img = list.viewport()->grab().toImage();
    // The image is in device pixels while the item's rectangle is in logical ones. At a ratio of
    // 2, the logical point (2, 20) is read from pixel (4, 40).
    const double ratio = img.devicePixelRatio();
    const QRect row = list.visualItemRect(item);
    const auto at = [&](int x, int y) { return img.pixelColor(int(x * ratio), int(y * ratio)).rgb(); };
    const ThemePalette& pal = currentPalette();
    EXPECT_EQ(at(row.left() + 2, row.center().y()), pal[PaletteRole::headerStripe].rgb());
    // QRect::bottom() is top + height - 1, so this is the last pixel row of the 40 px item.
    EXPECT_EQ(at(row.right() - 2, row.bottom()), pal[PaletteRole::gridTrackSep].rgb());
    EXPECT_EQ(at(row.right() - 2, row.top()), pal[PaletteRole::trackHeaderTop].rgb());
    // Where the glyphs fall depends on the font, so the search covers an area. Each pixel is
    // compared with one near the right edge at the same height, because the shading changes from
    // top to bottom; a difference within one row can then only come from the text. The search
    // starts at 15 px to stay clear of the stripe.
    bool inked = false;
    for (int x = row.left() + 15; x < row.left() + 60 && !inked; ++x)
        for (int y = row.top() + 8; y < row.bottom() - 8 && !inked; ++y)
            inked = at(x, y) != at(row.right() - 2, y);
    EXPECT_TRUE(inked) << "the text";
}

} // namespace
