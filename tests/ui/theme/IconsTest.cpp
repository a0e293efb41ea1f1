// Icon lookup by name and size, the light-theme variants, tinted rendering
// and its caches, and the inked track-state buttons. The shipped sets are
// stood in for by a few drawings in the test's own resources.
#include "support/TestSandbox.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/control_kit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>

namespace {

// Covers its whole view box, so any pixel inside a rendering should have the tint. The black fill
// is what the tinted copies replace.
const QByteArray kSquare = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">"
                           "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#000000\"/></svg>";

QString sandbox(const QString& relative)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + relative;
}

// Creates the folders on the way and overwrites an existing file. The file is closed when the
// function returns, so the caller can look the icon up at once.
QString put(const QString& relative, const QByteArray& bytes)
{
    const QString path = sandbox(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A line glyph root with ui.close at both sizes, named before first use.
void useLineRoot()
{
    // ui.close exists at 16 and 20 but ui.add at 20 alone, which lets the lookups be tested both
    // with a fitting size and without one.
    put(QStringLiteral("line/16/ui.close.svg"), kSquare);
    put(QStringLiteral("line/20/ui.close.svg"), kSquare);
    put(QStringLiteral("line/20/ui.add.svg"), kSquare);
    ::setenv("MORVELLAN_ICONS_LINE_DIR", sandbox(QStringLiteral("line")).toLocal8Bit().constData(), 1);
    // Fails when the line root was settled before the variable was set, in which case the lookups
    // that follow would search another set.
    ASSERT_EQ(icons::lineRoot(), sandbox(QStringLiteral("line")));
}

} // namespace

TEST(Icons, aThemesDrawingOfEitherSizeBeatsTheLineGlyph)
{
    useLineRoot();
    // A request for 16 takes the 16 folder and one for 24 the 20 folder. ui.add at 12 also gets
    // the 20 drawing, as there is no smaller one, and an unknown name gives an empty path.
    EXPECT_EQ(iconFileFor(QStringLiteral("ui.close"), 16), sandbox(QStringLiteral("line/16/ui.close.svg")));
    EXPECT_EQ(iconFileFor(QStringLiteral("ui.close"), 24), sandbox(QStringLiteral("line/20/ui.close.svg")));
    EXPECT_EQ(iconFileFor(QStringLiteral("ui.add"), 12), sandbox(QStringLiteral("line/20/ui.add.svg")));
    EXPECT_TRUE(iconFileFor(QStringLiteral("ui.none"), 16).isEmpty());

    const QString theme = sandbox(QStringLiteral("theme/icons"));
    // Just the 20 size is supplied, yet it wins a request for 16 over the line set's exact match:
    // the folder is decided before the size.
    put(QStringLiteral("theme/icons/20/ui.close.svg"), kSquare);
    icons::setSearchFolders({ theme });
    EXPECT_EQ(iconFileFor(QStringLiteral("ui.close"), 16), theme + QStringLiteral("/20/ui.close.svg"));
}

TEST(Icons, oversizedEmptyAndLinkedDrawingsInExtraFoldersAreSkipped)
{
    useLineRoot();
    const QString line16 = sandbox(QStringLiteral("line/16/ui.close.svg"));
    struct Case { const char* folder; };
    // One byte over the limit of 65536, while the "fits" drawing is exactly on it and still
    // accepted. Both are nothing but spaces, so the lookup judges the file by its size and not by
    // its content.
    put(QStringLiteral("big/16/ui.close.svg"), QByteArray(65537, ' '));
    put(QStringLiteral("empty/16/ui.close.svg"), QByteArray());
    QDir().mkpath(sandbox(QStringLiteral("linked/16")));
    // The target is a usable drawing, so it is the link itself that gets the file refused.
    QFile::link(line16, sandbox(QStringLiteral("linked/16/ui.close.svg")));
    put(QStringLiteral("fits/16/ui.close.svg"), QByteArray(65536, ' '));
    // One folder at a time, so each kind of refusal has to lead back to the line glyph without
    // help from another.
    for (const char* folder : { "big", "empty", "linked" }) {
        icons::setSearchFolders({ sandbox(QLatin1String(folder)) });
        EXPECT_EQ(iconFileFor(QStringLiteral("ui.close"), 16), line16) << folder;
    }
    icons::setSearchFolders({ sandbox(QStringLiteral("fits")) });
    EXPECT_EQ(iconFileFor(QStringLiteral("ui.close"), 16), sandbox(QStringLiteral("fits/16/ui.close.svg")));

    // A loose answer for a path does not stand in for a strict one.
    const QString link = sandbox(QStringLiteral("linked/16/ui.close.svg"));
    // The loose question comes first on purpose: an answer remembered for the path alone would
    // then wrongly serve the strict question.
    EXPECT_TRUE(iconFileUsable(link, false));
    EXPECT_FALSE(iconFileUsable(link, true));
}

// The dark set's path is built from the name. For light themes the variants follow several naming
// patterns, such as mixer-dark for mixer-icon and EDIT-dark-hover for EDIT-hover, and a name
// without a variant keeps its dark path.
TEST(Icons, lightThemesTakeTheirVariantsAndFallBackToTheDarkSet)
{
    theme::applyBuiltInTheme(1);
    EXPECT_EQ(themedIcon(QStringLiteral("mixer-icon.svg")), QStringLiteral(":/icons-on-dark/mixer-icon.svg"));
    EXPECT_EQ(themedIcon(QStringLiteral("nowhere.svg")), QStringLiteral(":/icons-on-dark/nowhere.svg"));
    theme::applyBuiltInTheme(2);
    EXPECT_EQ(themedIcon(QStringLiteral("mixer-icon.svg")), QStringLiteral(":/icons-on-light/mixer-dark.svg"));
    EXPECT_EQ(themedIcon(QStringLiteral("customize-icon.svg")), QStringLiteral(":/icons-on-light/customize.svg"));
    EXPECT_EQ(themedIcon(QStringLiteral("EDIT-hover.svg")), QStringLiteral(":/icons-on-light/EDIT-dark-hover.svg"));
    EXPECT_EQ(themedIcon(QStringLiteral("open-project.svg")), QStringLiteral(":/icons-on-dark/open-project.svg"));
}

TEST(Icons, tintedRenderingsAreSizedCachedAndInTheColour)
{
    useLineRoot();
    // 16 logical pixels at a ratio of 1.25 make 20 device pixels, and the pixmap carries the
    // ratio.
    const QPixmap pm = renderTintedIcon(QStringLiteral("ui.close"), 16, QColor(255, 0, 0), 1.25);
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.size(), QSize(20, 20));
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 1.25);
    EXPECT_EQ(pm.toImage().pixelColor(10, 10), QColor(255, 0, 0));
    // 16 * 0.01 is 0.16, which would round to no pixels, so the size is held at one at least. A
    // requested size of 0 or an unknown name gives a null pixmap instead.
    EXPECT_EQ(renderTintedIcon(QStringLiteral("ui.close"), 16, Qt::red, 0.01).size(), QSize(1, 1));
    EXPECT_TRUE(renderTintedIcon(QStringLiteral("ui.close"), 0, Qt::red, 1.0).isNull());
    EXPECT_TRUE(renderTintedIcon(QStringLiteral("ui.none"), 16, Qt::red, 1.0).isNull());
    // The key is made of the file path, the size in device pixels, the colour with its alpha in
    // hex and the ratio with three decimals. A change to either of the last two parts means a
    // separate rendering.
    const QString key = sandbox(QStringLiteral("line/16/ui.close.svg")) + QStringLiteral("|20|ffff0000|1.250");
    EXPECT_TRUE(icons::tintedPixmapCache().contains(key));

    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is read.
        QPainter p(&canvas);
        // A 16 pixel icon centred in 40 starts at (40 - 16) / 2 = 12, here moved to 12.3. It must
        // snap back to 12, so it fills pixels 12 to 27 and leaves 28 empty.
        p.translate(0.3, 0.3);
        paintIcon(p, QRectF(0, 0, 40, 40), QStringLiteral("ui.close"), 16, QColor(0, 0, 255));
    }
    EXPECT_EQ(canvas.pixelColor(12, 12), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(27, 27), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(28, 28).alpha(), 0); // whole pixels: no half-covered edge
}

TEST(Icons, replacingTheSearchFoldersResetsTheCachesUnlessBothAreEmpty)
{
    useLineRoot();
    // Puts something in the caches, so that the checks below can tell a reset from caches that
    // were empty anyway.
    renderTintedIcon(QStringLiteral("ui.close"), 16, Qt::red, 1.0);
    const int before = icons::folderGeneration();
    // Empty over empty changes nothing, so the generation and the cached renderings stay.
    icons::setSearchFolders({});
    EXPECT_EQ(icons::folderGeneration(), before);
    EXPECT_FALSE(icons::tintedPixmapCache().isEmpty());
    // The folder need not hold any drawings: replacing the list is enough to raise the generation
    // and empty the three caches.
    icons::setSearchFolders({ sandbox(QStringLiteral("x")) });
    EXPECT_EQ(icons::folderGeneration(), before + 1);
    EXPECT_TRUE(icons::tintedPixmapCache().isEmpty() && iconCheckCache().isEmpty() && svgRendererCache().isEmpty());
    // Going back to an empty list is a change too, as the list before it was not empty.
    icons::setSearchFolders({});
    EXPECT_EQ(icons::folderGeneration(), before + 2);
    EXPECT_TRUE(iconSearchFolders().isEmpty());
}

TEST(Icons, trackButtonsAreInkedOnlyWhenTheLookAsksForIt)
{
    theme::applyBuiltInTheme(1);
    QIcon own(QPixmap(4, 4));
    // Equal cache keys mean that the caller's own icon came back and no new one was drawn. The
    // pixels of that icon do not matter here.
    EXPECT_EQ(trackButtonIcon(QStringLiteral("mute-track-icon.svg"), own, 16).cacheKey(), own.cacheKey());
    currentPalette().look[6] = 1; // stateCap.glyph = ink
    // Even with the ink look on, a name that is not a track-state button or a size of 0 leaves the
    // caller's icon in place.
    EXPECT_EQ(trackButtonIcon(QStringLiteral("other.svg"), own, 16).cacheKey(), own.cacheKey());
    EXPECT_EQ(trackButtonIcon(QStringLiteral("mute-track-icon.svg"), own, 0).cacheKey(), own.cacheKey());
    const QIcon inked = trackButtonIcon(QStringLiteral("mute-track-icon.svg"), own, 16);
    ASSERT_NE(inked.cacheKey(), own.cacheKey());
    const QImage on = inked.pixmap(QSize(16, 16), 1.0, QIcon::Normal, QIcon::On).toImage();
    const QImage off = inked.pixmap(QSize(16, 16), 1.0, QIcon::Normal, QIcon::Off).toImage();
    // The pressed state is drawn in the theme's mute ink and the released one in black. rgb()
    // leaves the alpha out of the comparison.
    EXPECT_EQ(on.pixelColor(8, 8).rgb(), currentPalette()[PaletteRole::muteInk].rgb());
    EXPECT_EQ(off.pixelColor(8, 8).rgb(), QColor(Qt::black).rgb());
}

TEST(KitGlyphs, tintedCopiesAreWrittenOnceAndOversizedSourcesRefused)
{
    useLineRoot();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString built = kit::glyphFile(QStringLiteral("ui.close"), QColor(0x12, 0x34, 0x56));
    // The copy is named after the glyph and its colour as six hex digits, so each colour has its
    // own file in the cache folder.
    EXPECT_EQ(built, cache + QStringLiteral("/kit-ui.close-123456.svg"));
    QFile f(built);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray copy = f.readAll();
    // The colour is written into the SVG text itself in place of the black fill, so the file can
    // be used from a style sheet as it is.
    EXPECT_TRUE(copy.contains("fill=\"#123456\""));
    EXPECT_FALSE(copy.contains("#000000"));
    EXPECT_EQ(kit::glyphFile(QStringLiteral("ui.close"), QColor(0x12, 0x34, 0x56)), built);
    EXPECT_TRUE(kit::glyphFile(QStringLiteral("ui.none"), Qt::red).isEmpty());

    // A package's drawing gets its checksum in the name; one over 64 KiB none at all.
    const QString pack = sandbox(QStringLiteral("pack/icons"));
    put(QStringLiteral("pack/icons/16/ui.add.svg"), kSquare);
    // Trailing spaces bring the square over 64 KiB while its markup stays the same, so size is the
    // one reason to refuse it.
    QByteArray huge = kSquare;
    huge.append(QByteArray(70 * 1024, ' '));
    put(QStringLiteral("pack/icons/16/ui.big.svg"), huge);
    put(QStringLiteral("line/16/ui.big.svg"), kSquare);
    icons::setSearchFolders({ pack });
    const QString packaged = kit::glyphFile(QStringLiteral("ui.add"), Qt::red);
    // The checksum of the source bytes is padded to four hex digits. Two packages with different
    // drawings for the same name and colour thus do not normally share a copy.
    EXPECT_EQ(packaged, cache + QStringLiteral("/kit-ui.add-ff0000-p%1.svg").arg(qChecksum(kSquare), 4, 16, QLatin1Char('0')));
    EXPECT_TRUE(QFile::exists(packaged));
    // Strictly checked, the oversized drawing is passed over for the line glyph.
    EXPECT_EQ(kit::glyphFile(QStringLiteral("ui.big"), Qt::red), cache + QStringLiteral("/kit-ui.big-ff0000.svg"));
    icons::setSearchFolders({});
    put(QStringLiteral("line/16/ui.big.svg"), huge);
    // The line drawing was rewritten on disk, so answers about its path must be dropped. Setting
    // empty over empty would reset nothing, hence the package goes in and out again.
    icons::setSearchFolders({ pack });
    icons::setSearchFolders({});
    // Blue has not been asked for before. A red copy of this glyph already lies in the cache
    // folder, so a new colour is needed to show that nothing gets written.
    EXPECT_TRUE(kit::glyphFile(QStringLiteral("ui.big"), Qt::blue).isEmpty());
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/kit-ui.big-0000ff.svg")));
}

TEST(LineGlyphs, theProgramsOwnSetTintsAtBothSizesInEveryTheme)
{
    // Needs a process in which the line directory variable was not set, unlike the cases above
    // that call useLineRoot().
    ASSERT_EQ(icons::lineRoot(), QStringLiteral(":/icons-line"));
    const QStringList names20 = QDir(QStringLiteral(":/icons-line/20")).entryList(QDir::Files);
    const QStringList names16 = QDir(QStringLiteral(":/icons-line/16")).entryList(QDir::Files);
    // Fixed counts, so adding or removing a glyph means changing them here too. They also keep the
    // loops below from passing over an empty folder.
    ASSERT_EQ(names20.size(), 60);
    ASSERT_EQ(names16.size(), 22);
    for (const QString& file : names20)
        EXPECT_TRUE(iconFileUsable(QStringLiteral(":/icons-line/20/") + file, true)) << file.toStdString();
    for (const QString& file : names16)
        EXPECT_TRUE(iconFileUsable(QStringLiteral(":/icons-line/16/") + file, true)) << file.toStdString();
    const QString dir = QStringLiteral(MORVELLAN_TEST_BUILD_DIR) + QStringLiteral("/tests/ui/theme/artefacts");
    QDir().mkpath(dir);
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        const ThemePalette& p = currentPalette();
        // Rows: 16 px at 1x, 20 px at 1x, 16 px at 1.5x, 20 px at 1.5x; one column per glyph.
        QImage sheet(names20.size() * 36 + 8, 4 * 40 + 8, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(1.0);
        sheet.fill(p[PaletteRole::panelBg]);
        QPainter painter(&sheet);
        int row = 0;
        for (double ratio : { 1.0, 1.5 }) {
            for (int px : { 16, 20 }) {
                for (int i = 0; i < names20.size(); ++i) {
                    // Drops ".svg", as the lookup takes the bare glyph name.
                    const QString name = names20[i].chopped(4);
                    // Names come from the 20 folder even for the 16 pixel rows. A glyph without a
                    // 16 drawing is then rendered from its 20 one, so each must still give a
                    // pixmap.
                    const QPixmap pm = renderTintedIcon(name, px, p[PaletteRole::iconInk], ratio);
                    ASSERT_FALSE(pm.isNull()) << name.toStdString();
                    // The width is in device pixels: 16 at 1.5 gives 24, and 20 gives 30.
                    EXPECT_EQ(pm.width(), int(std::lround(px * ratio)));
                    painter.drawImage(QPointF(8 + i * 36, 8 + row * 40), pm.toImage());
                }
                ++row;
            }
        }
        painter.end();
        // The theme's name in lower case without its spaces, which keeps one sheet per theme.
        const QString file = QStringLiteral("%1/icons-%2.png").arg(dir, builtInThemeName(kind).toLower().remove(QLatin1Char(' ')));
        EXPECT_TRUE(sheet.save(file));
    }
    // The chevron the kit's combo and menu button draw.
    EXPECT_FALSE(kit::glyphFile(QStringLiteral("ui.chevronDown"), QColor(0x94, 0xA2, 0xAD)).isEmpty());
}
