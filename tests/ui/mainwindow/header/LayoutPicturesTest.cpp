// The pictures of window layouts: the regions computed from a record, the
// track colours, and the pictures of the built-in layouts.
#include "ui/browser/BuiltInLayouts.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LayoutPictures.h"
#include "ui/theme/ThemePalette.h"

#include "HeaderTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

// Checks the layout pictures from numbers to pixels. layoutPictureGeometry turns a layout state
// and a rectangle into one rectangle per region, which is compared with values worked out by hand.
// Track colours are checked with and without colours in the theme, and the last test paints each
// built-in layout in both themes and saves the result. That test changes the shared palette and
// puts theme 1 back at its end.
TEST(LayoutPictures, GeometryOfEachArrangement)
{
    const QRectF rect(0, 0, 400, 200); // header round(18) = 18, stage 182, floor 54.6
    struct Case {
        const char* what;
        std::function<void(LayoutIO::State&)> change;
        QRectF header, assets, timeline, browser, pianoRoll, mixer, stepSequencer;
    };
    const double stage = 182, top = 18;
    // Columns share the 400 px in proportion to their sizes. The default total is 1760, so assets
    // take 400 * 280 / 1760 = 63.6 px and the timeline starts at 104.5. Without the browser's 320
    // the total is 1440 and assets grow to 77.8 px. A closed drawer keeps a rectangle of height 0
    // at the bottom edge, and a hidden browser one of width 0 at the right edge.
    const Case cases[] = {
        { "default", [](LayoutIO::State&) {}, QRectF(0, 0, 400, 18), QRectF(0, top, 400 * 280 / 1760.0, stage),
          QRectF(400 * 460 / 1760.0, top, 400 * 980 / 1760.0, stage), QRectF(400 * 1440 / 1760.0, top, 400 * 320 / 1760.0, stage),
          QRectF(0, 200, 400, 0), QRectF(0, 200, 400, 0), QRectF(0, 200, 400, 0) },
        { "no browser", [](LayoutIO::State& s) { s.browserVisible = false; }, QRectF(0, 0, 400, 18),
          QRectF(0, top, 400 * 280 / 1440.0, stage), QRectF(400 * 460 / 1440.0, top, 400 * 980 / 1440.0, stage),
          QRectF(400, top, 0, stage), QRectF(0, 200, 400, 0), QRectF(0, 200, 400, 0), QRectF(0, 200, 400, 0) },
        { "fullscreen mixer and docked steps",
          [](LayoutIO::State& s) {
              // The steps take a quarter of the stage, 45.5 px, and the fullscreen mixer the other
              // 136.5. The columns keep that height but shrink to width 0.
              s.mixerOpen = true;
              s.mixerPlacement = QStringLiteral("fullscreen");
              s.stepSequencerOpen = true;
          },
          QRectF(0, 0, 400, 18), QRectF(0, top, 0, stage * 0.75), QRectF(0, top, 0, stage * 0.75),
          QRectF(0, top, 0, stage * 0.75), QRectF(0, top + stage * 0.75, 400, 0), QRectF(0, top, 400, stage * 0.75),
          QRectF(0, top + stage * 0.75, 400, stage * 0.25) },
        { "every drawer large: the floor holds, the piano roll shrinks first",
          [](LayoutIO::State& s) {
              s.stepSequencerOpen = true;
              s.mixerOpen = true;
              // Both splitters ask for nine tenths for their second part, more than fits. The
              // steps get 45.5 px and the columns keep the floor of 54.6, so 81.9 of 182 are left;
              // the mixer takes them all and the piano roll ends at 0.
              s.outerSplitterSizes = { 100, 900 };
              s.pianoRollDockOpen = true;
              s.centerSplitterSizes = { 100, 900 };
          },
          QRectF(0, 0, 400, 18), QRectF(0, top, 400 * 280 / 1760.0, stage * 0.3),
          QRectF(400 * 460 / 1760.0, top, 400 * 980 / 1760.0, stage * 0.3),
          QRectF(400 * 1440 / 1760.0, top, 400 * 320 / 1760.0, stage * 0.3),
          QRectF(0, top + stage * 0.3, 400, 0), QRectF(0, top + stage * 0.3, 400, stage * 0.45),
          QRectF(0, top + stage * 0.75, 400, stage * 0.25) },
    };
    // Quotients such as 400 * 460 / 1760 are not exact, hence the tolerance. Position is compared
    // even for empty rectangles, so a collapsed region must also sit at the right edge.
    auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 && std::abs(a.width() - b.width()) < 1e-6
            && std::abs(a.height() - b.height()) < 1e-6;
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so one case's changes do not reach the next.
        LayoutIO::State s;
        c.change(s);
        const LayoutPictureGeometry g = layoutPictureGeometry(s, rect);
        EXPECT_TRUE(near(g.header, c.header)) << c.what;
        EXPECT_TRUE(near(g.assets, c.assets)) << c.what;
        EXPECT_TRUE(near(g.timeline, c.timeline)) << c.what;
        EXPECT_TRUE(near(g.browser, c.browser)) << c.what;
        EXPECT_TRUE(near(g.pianoRoll, c.pianoRoll)) << c.what;
        EXPECT_TRUE(near(g.mixer, c.mixer)) << c.what;
        EXPECT_TRUE(near(g.stepSequencer, c.stepSequencer)) << c.what;
    }
    // A name given twice keeps its last slot.
    LayoutIO::State twice;
    // The sizes add up to 400, so one unit is one pixel: the second slot runs from 100 to 400 and
    // replaces the first. Assets are not named in the order and get width 0.
    twice.mainSplitterOrder = { QStringLiteral("timeline"), QStringLiteral("timeline") };
    twice.mainSplitterSizes = { 100, 300 };
    const LayoutPictureGeometry g = layoutPictureGeometry(twice, rect);
    EXPECT_DOUBLE_EQ(g.timeline.left(), 100);
    EXPECT_DOUBLE_EQ(g.timeline.width(), 300);
    EXPECT_DOUBLE_EQ(g.assets.width(), 0);
}

TEST(LayoutPictures, TrackColoursFromTheThemeOrFallbackHues)
{
    ThemePalette pal = builtInPalette(1);
    // An empty list forces the computed colours; the theme's own would win otherwise.
    pal.trackColors.clear();
    const QColor c0 = pictureTrackColour(pal, 0), c1 = pictureTrackColour(pal, 1);
    EXPECT_NEAR(c0.valueF(), 0.88, 0.005);
    EXPECT_NEAR(c1.valueF(), 0.80, 0.005);
    EXPECT_NEAR(c0.hueF(), 0.07, 0.005);
    // Each index moves the hue on by 0.381966 from 0.07, which gives 0.451966 for index 1; fmod
    // keeps it within one turn of the colour wheel.
    EXPECT_NEAR(c1.hueF(), std::fmod(0.381966 + 0.07, 1.0), 0.005);
    pal.trackColors = { QColor(Qt::red), QColor(Qt::blue) };
    // The index wraps round the theme's list: 3 modulo 2 is 1, the blue entry.
    EXPECT_EQ(pictureTrackColour(pal, 3), QColor(Qt::blue));
}

TEST(LayoutPictures, PicturesOfTheBuiltInLayouts)
{
    for (int kind : { 1, 2 }) {
        theme::applyBuiltInTheme(kind);
        for (const LayoutIO::NamedLayout& layout : builtInLayoutPresets()) {
            morvellan::ui::LayoutOfferPicture picture(layout.state);
            picture.setFixedSize(320, 195);
            const QImage shot = picture.grab().toImage();
            EXPECT_EQ(shot.height(), 195);
            // The first word names the file, so "Ableton Live style" becomes "ableton". The names
            // below are set by hand because their first word alone, such as "pro" or "studio",
            // would say too little.
            QString slug = layout.name.section(QLatin1Char(' '), 0, 0).toLower();
            if (layout.name.startsWith(QLatin1String("Pro Tools")))
                slug = QStringLiteral("protools");
            else if (layout.name.startsWith(QLatin1String("Studio One")))
                slug = QStringLiteral("studioone");
            else if (layout.name.startsWith(QLatin1String("FL")))
                slug = QStringLiteral("flstudio");
            const QString name = QStringLiteral("layoutpicture-%1-%2.png").arg(slug, kind == 2 ? "light" : "dark");
            EXPECT_TRUE(shot.save(artefact(name))) << name.toStdString();
        }
    }
    // Restored before the last check as well, which paints with the current palette and reads it
    // again for the expected colour.
    theme::applyBuiltInTheme(1);
    // Pictures narrower than 6 px paint only the background of their arrangement.
    QImage tiny(5, 40, QImage::Format_ARGB32);
    QPainter p(&tiny);
    paintTimelinePicture(p, QRectF(0, 0, 5, 40), 1.0, currentPalette());
    // The painter has to end before the image is read, so that all drawing has reached it.
    p.end();
    EXPECT_EQ(tiny.pixelColor(2, 2), currentPalette()[PaletteRole::trackLane]);
}
