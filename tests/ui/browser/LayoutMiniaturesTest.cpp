// The miniature painters of window layouts: each against a golden picture at
// two scales (a fixed palette; a small tolerance for edge smoothing), the
// mixer's strip count by width, the fallback track colour and the early
// returns of small rectangles.
#include "ui/theme/LayoutMiniatures.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

using Painter = void (*)(QPainter&, const QRectF&, double, const ThemePalette&);

QImage paint(Painter painter, const QSize& size, double scale, const ThemePalette& pal)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    painter(p, QRectF(QPointF(0, 0), QSizeF(size)), scale, pal);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QString goldenPath(const QString& name)
{
    return QStringLiteral(UI_GOLDEN_DIR "/") + name;
}

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** Pixels whose channels differ by more than 24 from the golden's. */
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 24 || std::abs(p.green() - q.green()) > 24
                || std::abs(p.blue() - q.blue()) > 24)
                ++n;
        }
    return n;
}

TEST(LayoutMiniatures, EachPainterMatchesItsGoldenAtTwoScales)
{
    ThemePalette pal = builtInPalette(1);
    struct Case
    {
        const char* name;
        Painter painter;
        QSize size;
    };
    const QList<Case> cases {
        { "topstrip", paintHeaderPicture, { 320, 18 } },      { "assetbin", paintAssetsPicture, { 60, 120 } },
        { "browser", paintBrowserPicture, { 80, 120 } },      { "pianoroll", paintPianoRollPicture, { 200, 80 } },
        { "mixer", paintMixerPicture, { 160, 60 } },
    };
    const bool write = qEnvironmentVariableIsSet("MORVELLAN_WRITE_GOLDEN");
    for (const Case& c : cases)
        for (int scale : { 1, 2 }) {
            const QString file = QStringLiteral("miniature_%1_x%2.png").arg(QLatin1String(c.name)).arg(scale);
            SCOPED_TRACE(file.toStdString());
            const QImage shot = paint(c.painter, c.size * scale, scale, pal);
            shot.save(artefact(file));
            if (write) {
                QDir().mkpath(QFileInfo(goldenPath(file)).absolutePath());
                ASSERT_TRUE(shot.save(goldenPath(file)));
                continue;
            }
            const QImage golden = QImage(goldenPath(file)).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(golden.isNull());
            EXPECT_LE(differingPixels(shot, golden), shot.width() * shot.height() / 200);
        }
}

TEST(LayoutMiniatures, MixerStripsByWidthAndTheFallbackTrackColour)
{
    ThemePalette pal = builtInPalette(1);
    pal.trackColors.clear();
    const QColor first = QColor::fromHsvF(0.0 * 0.381966 + 0.07, 0.62, 0.88);
    // 40x wide: one ordinary strip (its band in track colour 0) and the master; 22x: the master alone.
    const QImage wide = paint(paintMixerPicture, { 80, 120 }, 2, pal);
    const QImage narrow = paint(paintMixerPicture, { 44, 120 }, 2, pal);
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(wide.pixelColor(16, 11), first)) << wide.pixelColor(16, 11).name().toStdString();
    EXPECT_TRUE(near(narrow.pixelColor(16, 11), pal[PaletteRole::accent])) << narrow.pixelColor(16, 11).name().toStdString();
    EXPECT_TRUE(near(wide.pixelColor(60, 11), pal[PaletteRole::accent]));

    // The first asset tile without track colours: hue 0.451966, saturation 0.62, value 0.8.
    const QImage bin = paint(paintAssetsPicture, { 120, 240 }, 2, pal);
    EXPECT_TRUE(near(bin.pixelColor(60, 41), QColor::fromHsvF(0.451966, 0.62, 0.8)))
        << bin.pixelColor(60, 41).name().toStdString();

    // Small rectangles: the bin and browser keep only their background, the roll and mixer draw nothing.
    const QColor untouched(255, 0, 255);
    EXPECT_EQ(paint(paintAssetsPicture, { 5, 40 }, 1, pal).pixelColor(2, 20), pal[PaletteRole::panelBg]);
    EXPECT_EQ(paint(paintBrowserPicture, { 5, 40 }, 1, pal).pixelColor(2, 20), pal[PaletteRole::panelBg]);
    EXPECT_EQ(paint(paintPianoRollPicture, { 60, 2 }, 1, pal).pixelColor(30, 1), untouched);
    EXPECT_EQ(paint(paintMixerPicture, { 60, 2 }, 1, pal).pixelColor(30, 1), untouched);
    const QImage strip = paint(paintHeaderPicture, { 200, 4 }, 1, pal);
    EXPECT_EQ(strip.pixelColor(100, 1), pal[PaletteRole::titleBarBg]);
    EXPECT_EQ(strip.pixelColor(100, 3), pal[PaletteRole::borderSubtle]);
    // The roll's notes land on the same cells every time.
    EXPECT_EQ(paint(paintPianoRollPicture, { 200, 80 }, 1, pal), paint(paintPianoRollPicture, { 200, 80 }, 1, pal));
}

} // namespace
