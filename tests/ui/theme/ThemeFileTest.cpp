// theme.json and the theme extras: reading, writing back, the wallpaper and
// type blocks, and files that cannot be read.
#include "support/TestSandbox.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Writes theme files into a sandbox folder, reads them back and compares palettes, and does the
// same with JSON made by the writer. writeFile() puts bytes on disk, readText() sends them through
// the file reader, written() parses the writer's output, and expectSameTheme() compares two
// palettes field by field. The wallpaper block and the one-line extras text are tested through
// their own readers, because a relative picture depends on the folder they are given. A last test
// covers the edge and word lists of skin styles.
QString sandbox(const QString& relative)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + relative;
}

// Creates the parent folders and replaces an existing file, so tests can reuse a path. The QFile
// closes when the function returns, and the bytes are flushed before a caller opens the path.
QString writeFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = sandbox(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns a QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The outcome of one read. It starts from a default palette, so what a test finds there was set by
// the reader or is a default.
struct Read
{
    bool ok = false;
    QString name;
    ThemePalette palette;
};

// The usual path is shared and overwritten by each call; tests that care about the file name pass
// their own.
Read readText(const QByteArray& json, const QString& file = QStringLiteral("t/theme.json"))
{
    Read r;
    r.ok = readThemeJson(writeFile(file, json), r.name, r.palette);
    return r;
}

// Goes through the bytes and a parser, so tests compare values and do not depend on the layout of
// the text.
QJsonObject written(const ThemePalette& p, bool fileNameOnly = false)
{
    return QJsonDocument::fromJson(writeThemeJson(QStringLiteral("W"), p, fileNameOnly)).object();
}

// Compares what a theme file carries. fontDir is left out because the file reader empties it; the
// extras test compares it separately.
void expectSameTheme(const ThemePalette& a, const ThemePalette& b)
{
    // rgba() brings the alpha into the comparison, which rgb() would hide.
    for (int i = 0; i < kPaletteRoleCount; ++i)
        EXPECT_EQ(a.colors[i].rgba(), b.colors[i].rgba()) << paletteRoleTable()[i].name;
    EXPECT_EQ(a.look, b.look);
    EXPECT_EQ(a.shape, b.shape);
    for (int i = 0; i < kClipToneCount; ++i)
        EXPECT_FLOAT_EQ(a.clipTone[i], b.clipTone[i]);
    EXPECT_EQ(a.trackColors, b.trackColors);
    EXPECT_EQ(a.dark, b.dark);
    EXPECT_EQ(a.typeUi, b.typeUi);
    EXPECT_EQ(a.typeNumeric, b.typeNumeric);
    EXPECT_EQ(a.wallpaperImage, b.wallpaperImage);
    // The writer rounds strength and blur to two decimals, which can move a value by up to 0.005.
    EXPECT_NEAR(a.wallpaperStrength, b.wallpaperStrength, 0.005);
    EXPECT_NEAR(a.wallpaperBlur, b.wallpaperBlur, 0.005);
    EXPECT_EQ(a.wallpaperTile, b.wallpaperTile);
}

} // namespace

TEST(ThemeFile, theReferenceFixtureSurvivesReadWriteRead)
{
    const QString fixture = QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/ui/theme-refs/theme.json");
    QString name;
    ThemePalette first;
    // ASSERT stops here if the fixture cannot be read; the checks below would then only report
    // defaults.
    ASSERT_TRUE(readThemeJson(fixture, name, first));
    EXPECT_EQ(name, QStringLiteral("Reference Test"));

    const ThemePalette light = builtInPalette(2);
    EXPECT_EQ(first[PaletteRole::workspaceBg], light[PaletteRole::workspaceBg]);
    EXPECT_EQ(first[PaletteRole::panelBgAlt].rgb(), qRgb(255, 255, 255)); // lightness clamped at 1
    // An alpha of 102 is 40% of 255, the opacity form of a reference.
    EXPECT_EQ(first[PaletteRole::hoverBg].alpha(), 102);
    EXPECT_EQ(first[PaletteRole::muteFill], QColor(0xC0, 0x30, 0x40));
    EXPECT_EQ(first[PaletteRole::accentDim].alpha(), 255);
    EXPECT_NE(first[PaletteRole::accentDim], light[PaletteRole::accentDim]);
    EXPECT_EQ(first.look[13], 1);
    EXPECT_EQ(first.look[7], 1);
    EXPECT_FLOAT_EQ(first.shape[0], 6.0f);
    EXPECT_FLOAT_EQ(first.shape[5], 1.5f);
    EXPECT_FLOAT_EQ(first.clipTone[3], -0.2f);
    EXPECT_EQ(first.trackColors, (QList<QColor> { QColor(Qt::red), QColor(Qt::green) }));
    EXPECT_EQ(first.dark, 0);
    EXPECT_EQ(first.typeUi, QStringLiteral("Inter"));
    EXPECT_EQ(first.typeNumeric, QStringLiteral("DejaVu Sans Mono"));
    // A relative picture is resolved against the folder of the theme file and stored as an
    // absolute path.
    EXPECT_EQ(first.wallpaperImage, QFileInfo(fixture).absolutePath() + QStringLiteral("/img/wall.png"));
    EXPECT_FLOAT_EQ(first.wallpaperStrength, 0.5f);
    EXPECT_FLOAT_EQ(first.wallpaperBlur, 0.25f);
    EXPECT_EQ(first.wallpaperTile, 1);

    // The copy goes to another folder on purpose. With the full path written, the picture is still
    // found from there; a bare file name would not be.
    const QString copy = writeFile(QStringLiteral("elsewhere/copy.json"), writeThemeJson(name, first, false));
    QString secondName;
    ThemePalette second;
    ASSERT_TRUE(readThemeJson(copy, secondName, second));
    EXPECT_EQ(secondName, name);
    expectSameTheme(first, second);
}

TEST(ThemeFile, anEmptyObjectIsVarazuvOdidNamedAfterTheFile)
{
    ThemePalette out;
    // Set beforehand to show that a successful read clears it instead of leaving the old folder in
    // the palette.
    out.fontDir = QStringLiteral("/fonts");
    QString name;
    ASSERT_TRUE(readThemeJson(writeFile(QStringLiteral("e/theme.json"), "{}"), name, out));
    EXPECT_EQ(name, QStringLiteral("theme"));
    // The expected palette is also passed through the colour reader, because reading an empty
    // object recomputes derived roles such as navCardRest. The plain built-in palette would
    // differ.
    const ThemePalette odid = readThemeColors(builtInPalette(1), QJsonObject());
    expectSameTheme(out, odid);
    EXPECT_TRUE(out.fontDir.isEmpty());
    // An empty name that is present is kept as it is; the file name steps in when the key is
    // missing.
    EXPECT_EQ(readText(R"({"name":""})").name, QString());
    // Just the last suffix is cut, so "my.dark.json" gives "my.dark".
    EXPECT_EQ(readText("{}", QStringLiteral("e/my.dark.json")).name, QStringLiteral("my.dark"));
}

// Names are compared without spaces and in one case. An unknown or empty base falls back to kind
// 1.
TEST(ThemeFile, baseNamesIgnoreSpacesAndCase)
{
    struct Case { const char* base; int kind; };
    const Case cases[] = { { "onyx", 4 }, { "O n y x", 4 }, { "morvellanlight", 2 }, { "MORVELLAN LIGHT", 2 },
                           { "Graphite", 3 }, { "prototype", 0 }, { "varazuv odid", 1 }, { "Sunrise", 1 },
                           { "", 1 } };
    for (const Case& c : cases) {
        const Read r = readText(QByteArray("{\"base\":\"") + c.base + "\"}");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.palette[PaletteRole::workspaceBg], builtInPalette(c.kind)[PaletteRole::workspaceBg]) << c.base;
    }
    // The base gives colours only: the rest comes from the file.
    EXPECT_EQ(readText(R"({"base":"Onyx"})").palette.look, LookBlock {});
}

// A flat file with roles beside the other keys is accepted as long as "colors" holds nothing
// usable. One entry in it is enough for the top level to be ignored.
TEST(ThemeFile, rolesAtTheTopLevelCountWhenColorsIsMissingOrEmpty)
{
    for (const char* json : { R"({"accent":"#010203"})", R"({"colors":{},"accent":"#010203"})",
                              R"({"colors":"x","accent":"#010203"})" })
        EXPECT_EQ(readText(json).palette[PaletteRole::accent], QColor(1, 2, 3)) << json;
    EXPECT_NE(readText(R"({"colors":{"border":"#000001"},"accent":"#010203"})").palette[PaletteRole::accent],
              QColor(1, 2, 3));
}

TEST(ThemeFile, readerRulesForTrackColoursDarkAndTypeFamilies)
{
    QJsonArray colours;
    colours.append(12);
    colours.append(QStringLiteral("nonsense"));
    colours.append(QStringLiteral("#80ff0000"));
    // 70 more valid colours make 71 with the red one, so the list has to be cut at 64.
    for (int i = 0; i < 70; ++i)
        colours.append(QColor(i, 0, 0).name());
    // The longest family name accepted and one character more. The two leading spaces make the
    // first 66 characters long, so it passes only if it is trimmed before it is measured.
    const QString family64(64, QLatin1Char('a'));
    const QString family65(65, QLatin1Char('b'));
    QJsonObject root { { QStringLiteral("trackColors"), colours },
                       { QStringLiteral("dark"), QStringLiteral("true") },
                       { QStringLiteral("type"), QJsonObject {
                             { QStringLiteral("ui"), QJsonObject { { QStringLiteral("family"), QStringLiteral("  ") + family64 } } },
                             { QStringLiteral("numeric"), QJsonObject { { QStringLiteral("family"), family65 } } } } } };
    const Read r = readText(QJsonDocument(root).toJson());
    ASSERT_EQ(r.palette.trackColors.size(), 64);
    EXPECT_EQ(r.palette.trackColors[0], QColor(Qt::red)); // made opaque
    // The number and the unreadable text take no place in the list: red is entry 0, so entry 63 is
    // the colour made with i = 62.
    EXPECT_EQ(r.palette.trackColors[63], QColor(62, 0, 0));
    // Only a JSON boolean sets the flag. The text "true" and the number 1 both leave it at -1,
    // where the workspace colour decides.
    EXPECT_EQ(r.palette.dark, -1);
    EXPECT_EQ(r.palette.typeUi, family64);
    // A name that is too long is dropped whole, not shortened.
    EXPECT_TRUE(r.palette.typeNumeric.isEmpty());
    EXPECT_EQ(readText(R"({"dark":true})").palette.dark, 1);
    EXPECT_EQ(readText(R"({"dark":1})").palette.dark, -1);
}

// Builds a theme folder with neighbours and links around it. The rule has to look at where a path
// really leads, since a path may look local and end elsewhere.
TEST(ThemeWallpaper, aRelativePictureMustStayInsideTheThemeFolder)
{
    writeFile(QStringLiteral("w/x.png"), "png");
    writeFile(QStringLiteral("w/Theme/img/in.png"), "png");
    // A sibling that differs from the theme folder in the case of one letter. Comparing folder
    // names without case would take its picture as one from inside.
    writeFile(QStringLiteral("w/theme/y.png"), "png");
    // Two kinds of links leave the folder: one on the picture itself and one on a directory above
    // it.
    QFile::link(sandbox(QStringLiteral("w/x.png")), sandbox(QStringLiteral("w/Theme/img/out.png")));
    QDir().mkpath(sandbox(QStringLiteral("w/outside")));
    QFile::link(sandbox(QStringLiteral("w/outside")), sandbox(QStringLiteral("w/Theme/linked")));
    writeFile(QStringLiteral("w/outside/z.png"), "png");
    const QString folder = sandbox(QStringLiteral("w/Theme"));

    struct Case { const char* image; bool taken; };
    // A path may go up and come back, as in "./img/../img/in.png", and spaces around it are
    // ignored. The plain "../", both links, the sibling folder, a missing file and an empty text
    // are refused.
    const Case cases[] = { { "img/in.png", true }, { "  img/in.png  ", true }, { "./img/../img/in.png", true },
                           { "../x.png", false }, { "img/out.png", false }, { "linked/z.png", false },
                           { "../theme/y.png", false }, { "img/missing.png", false }, { "", false } };
    for (const Case& c : cases) {
        const ThemeWallpaper w = readWallpaper(QJsonObject { { QStringLiteral("image"), QLatin1String(c.image) } }, folder);
        EXPECT_EQ(!w.image.isEmpty(), c.taken) << c.image;
        if (c.taken) {
            // All accepted spellings end in the same tidy path, not in the text that was given.
            EXPECT_EQ(w.image, folder + QStringLiteral("/img/in.png"));
        }
    }
    // An absolute picture is taken as it is; without a folder a relative one is not.
    const QString absolute = sandbox(QStringLiteral("w/x.png"));
    EXPECT_EQ(readWallpaper(QJsonObject { { QStringLiteral("image"), absolute } }, folder).image, absolute);
    // An empty folder gives a relative path nothing to be resolved against, so the picture is
    // dropped.
    EXPECT_TRUE(readWallpaper(QJsonObject { { QStringLiteral("image"), QStringLiteral("img/in.png") } }, QString()).image.isEmpty());
}

TEST(ThemeWallpaper, numbersAreClampedAndOnlyTileTiles)
{
    const QString image = writeFile(QStringLiteral("p/pic.png"), "png");
    // Takes the inside of an object without its braces and adds a picture that exists, because the
    // numbers are taken over only with a usable picture.
    auto read = [&image](const char* extra) {
        QJsonObject o = QJsonDocument::fromJson(QByteArray("{") + extra + "}").object();
        o.insert(QStringLiteral("image"), image);
        return readWallpaper(o, QString());
    };
    // 3 is cut to 1 and -2 to 0. The fit word is compared with case, so "Tile" does not tile.
    ThemeWallpaper w = read(R"("strength":3,"blur":-2,"fit":"Tile")");
    EXPECT_FLOAT_EQ(w.strength, 1.0f);
    EXPECT_FLOAT_EQ(w.blur, 0.0f);
    EXPECT_EQ(w.tile, 0);
    // A number written as text is not read as one: strength falls back to 0.42, and the missing
    // blur to 0.6.
    w = read(R"("strength":"0.1","fit":"tile")");
    EXPECT_FLOAT_EQ(w.strength, 0.42f);
    EXPECT_FLOAT_EQ(w.blur, 0.6f);
    EXPECT_EQ(w.tile, 1);
    const ThemeWallpaper none = readWallpaper(QJsonObject { { QStringLiteral("image"), QStringLiteral("/no/such.png") },
                                                            { QStringLiteral("strength"), 0.9 } }, QString());
    EXPECT_TRUE(none.image.isEmpty());
    // With no picture the given 0.9 is not taken over and the default stays.
    EXPECT_FLOAT_EQ(none.strength, 0.42f);
}

// Colours and look options are always written in full, while the other blocks appear when they
// have something to say.
TEST(ThemeFileWriter, writesEveryRoleAndLookOptionAndOnlyWhatIsSet)
{
    ThemePalette p = builtInPalette(1);
    p[PaletteRole::hoverBg] = QColor(0xAB, 0xCD, 0xEF, 0x40);
    const QJsonObject o = written(p);
    EXPECT_EQ(o.value(QStringLiteral("format")).toString(), QStringLiteral("morvellan-theme"));
    EXPECT_EQ(o.value(QStringLiteral("version")).toInt(), 3);
    EXPECT_EQ(o.value(QStringLiteral("name")).toString(), QStringLiteral("W"));
    // The file holds each colour itself, so it names no base and does not depend on a built-in
    // theme when it is read.
    EXPECT_FALSE(o.contains(QStringLiteral("base")));
    const QJsonObject colours = o.value(QStringLiteral("colors")).toObject();
    EXPECT_EQ(colours.size(), 101);
    // A colour that is not opaque is written with its alpha first, 0x40 here; an opaque one gets
    // the six-digit form.
    EXPECT_EQ(colours.value(QStringLiteral("hoverBg")).toString(), QStringLiteral("#40abcdef"));
    EXPECT_EQ(colours.value(QStringLiteral("workspaceBg")).toString(), QStringLiteral("#0d141a"));
    const QJsonObject look = o.value(QStringLiteral("look")).toObject();
    EXPECT_EQ(look.size(), 23);
    EXPECT_EQ(look.value(QStringLiteral("clip.style")).toString(), QStringLiteral("classic"));
    for (const char* key : { "shape", "clipTone", "trackColors", "dark", "type", "wallpaper" })
        EXPECT_FALSE(o.contains(QLatin1String(key))) << key;

    p.look[13] = 1;
    // A choice outside the option's range has no word to write, so the value reads back as an
    // empty string.
    p.look[0] = 7; // no such choice
    p.shape[3] = 4.0f;
    p.dark = 1;
    p.trackColors = { QColor(1, 2, 3) };
    p.typeNumeric = QStringLiteral("Mono");
    const QJsonObject full = written(p);
    EXPECT_EQ(full.value(QStringLiteral("look")).toObject().value(QStringLiteral("browserCard.style")).toString(), QString());
    // Only the radius that was set is written, unlike the tones below, which come as a whole
    // block.
    EXPECT_EQ(full.value(QStringLiteral("shape")).toObject(), (QJsonObject { { QStringLiteral("radius.popup"), 4 } }));
    // No tone number was changed here and yet all 18 are written: the block can be brought in by
    // another of the settings made above.
    EXPECT_EQ(full.value(QStringLiteral("clipTone")).toObject().size(), 18);
    EXPECT_EQ(full.value(QStringLiteral("dark")), QJsonValue(true));
    EXPECT_EQ(full.value(QStringLiteral("trackColors")).toArray().at(0).toString(), QStringLiteral("#010203"));
    EXPECT_EQ(full.value(QStringLiteral("type")).toObject(),
              (QJsonObject { { QStringLiteral("numeric"), QJsonObject { { QStringLiteral("family"), QStringLiteral("Mono") } } } }));
}

// Two different measures are at work: the stored floats decide whether the block is written, and
// the rounded numbers are what it then contains.
TEST(ThemeFileWriter, clipTonesAreWrittenWhenOneDiffersAtSixSignificantDigits)
{
    ThemePalette p = builtInPalette(1);
    p.clipTone[0] = 0.4699999f;
    const QJsonObject unchanged = written(p);
    ASSERT_TRUE(unchanged.contains(QStringLiteral("clipTone"))); // float noise still differs from 0.47f
    p.clipTone[1] = 0.123456789f;
    const QJsonObject tones = written(p).value(QStringLiteral("clipTone")).toObject();
    // 0.4699999 is 0.47 at six digits. The rounding also keeps the float form of -0.12 from being
    // written with a tail of stray digits when it is widened to double.
    EXPECT_EQ(tones.value(QStringLiteral("body.lightMin")).toDouble(), 0.47);
    EXPECT_EQ(tones.value(QStringLiteral("body.lightMax")).toDouble(), 0.123457);
    EXPECT_EQ(tones.value(QStringLiteral("band.light")).toDouble(), -0.12);
}

// A package carries the picture next to its theme file, so the bare file name is right there;
// otherwise the full path is written.
TEST(ThemeFileWriter, theWallpaperIsNamedByFileNameForPackages)
{
    ThemePalette p = builtInPalette(1);
    p.wallpaperImage = QStringLiteral("/some/where/pic.png");
    p.wallpaperStrength = 0.456f;
    p.wallpaperBlur = 0.125f;
    const QJsonObject packaged = written(p, true).value(QStringLiteral("wallpaper")).toObject();
    EXPECT_EQ(packaged.value(QStringLiteral("image")).toString(), QStringLiteral("pic.png"));
    // Strength and blur are cut to two decimals: 0.456 becomes 0.46.
    EXPECT_EQ(packaged.value(QStringLiteral("strength")).toDouble(), 0.46);
    EXPECT_EQ(packaged.value(QStringLiteral("blur")).toDouble(), 0.13); // half away from zero
    EXPECT_EQ(packaged.value(QStringLiteral("fit")).toString(), QStringLiteral("fill"));
    EXPECT_EQ(written(p, false).value(QStringLiteral("wallpaper")).toObject().value(QStringLiteral("image")).toString(),
              p.wallpaperImage);
}

// The extras hold what the colours, look and shape do not: tones, track colours, the dark flag,
// type families, the font folder and the wallpaper, as one line of text.
TEST(ThemeExtras, everyPartIsAssignedSoAnEmptyTextResetsThem)
{
    // The file has to exist, because the reader drops a picture it cannot find and the round trip
    // would then fail.
    const QString image = writeFile(QStringLiteral("x/wall.png"), "png");
    ThemePalette p = builtInPalette(1);
    p.clipTone[4] = 0.3f;
    p.trackColors = { QColor(9, 9, 9) };
    p.dark = 0;
    p.typeUi = QStringLiteral("Inter");
    p.fontDir = QStringLiteral("/fonts/here");
    p.wallpaperImage = image;
    p.wallpaperTile = 1;
    const QString text = themeExtraText(p);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));

    ThemePalette back = builtInPalette(1);
    readThemeExtra(text, back);
    expectSameTheme(back, p);
    EXPECT_EQ(back.fontDir, p.fontDir);

    // Read into the palette just filled, so anything the reader failed to assign would remain from
    // the earlier text and show up here.
    readThemeExtra(QString(), back);
    expectSameTheme(back, builtInPalette(1));
    EXPECT_TRUE(back.fontDir.isEmpty());
    // A palette with nothing beyond the defaults gives an empty text, which matches what reading
    // an empty text restores.
    EXPECT_TRUE(themeExtraText(builtInPalette(1)).isEmpty());

    // The extras have no folder: a relative picture is dropped.
    readThemeExtra(QStringLiteral(R"({"wallpaper":{"image":"wall.png"}})"), back);
    EXPECT_TRUE(back.wallpaperImage.isEmpty());
}

TEST(ThemeFile, unreadableFilesGiveFalseAndLeaveTheOutputsUntouched)
{
    // Valid JSON that is refused for its size: 2 << 20 is 2097152 bytes of padding, plus the rest
    // of the object.
    QByteArray huge = "{\"name\":\"Huge\",\"pad\":\"";
    huge.append(QByteArray(2 << 20, 'x'));
    huge.append("\"}");
    // The others are cut off, an array at the top, empty, absent, and a folder in place of a file.
    const QString files[] = { writeFile(QStringLiteral("bad/truncated.json"), R"({"name":"T","colors":{"accent":)"),
                              writeFile(QStringLiteral("bad/array.json"), R"([{"name":"A"}])"),
                              writeFile(QStringLiteral("bad/huge.json"), huge),
                              writeFile(QStringLiteral("bad/empty.json"), ""), sandbox(QStringLiteral("bad/missing.json")),
                              sandbox(QStringLiteral("bad")) };
    for (const QString& file : files) {
        // Name and palette are filled with values the reader would not produce, so a write before
        // the failure is noticed.
        QString name = QStringLiteral("kept");
        ThemePalette palette = builtInPalette(3);
        palette.fontDir = QStringLiteral("/kept");
        EXPECT_FALSE(readThemeJson(file, name, palette)) << file.toStdString();
        EXPECT_EQ(name, QStringLiteral("kept"));
        EXPECT_EQ(palette.fontDir, QStringLiteral("/kept"));
        EXPECT_EQ(palette[PaletteRole::accent], builtInPalette(3)[PaletteRole::accent]);
    }

    // 1e300 is valid JSON but does not fit a float. The file is still read, and each such entry is
    // treated as not given.
    const Read big = readText(R"({"shape":{"radius.control":1e300},"clipTone":{"body.chroma":1e300},
        "trackColors":[1e300],"wallpaper":{"image":1e300}})");
    ASSERT_TRUE(big.ok);
    // -1 marks a shape value as not set; the tone falls back to its default of 0.16.
    EXPECT_EQ(big.palette.shape[0], -1.0f);
    EXPECT_FLOAT_EQ(big.palette.clipTone[2], 0.16f);
    EXPECT_TRUE(big.palette.trackColors.isEmpty());
    EXPECT_TRUE(big.palette.wallpaperImage.isEmpty());
}

// An edge list is exactly four numbers, and the last argument says whether the letter "w" stands
// for the theme's border width.
TEST(SkinStyleValues, edgeListsAndWordLists)
{
    std::array<int, 4> edges {};
    ASSERT_TRUE(skinparts::style::parseEdgeList(QStringLiteral("1, 2,3 ,4"), edges, false));
    EXPECT_EQ(edges, (std::array<int, 4> { 1, 2, 3, 4 }));
    ASSERT_TRUE(skinparts::style::parseEdgeList(QStringLiteral("w,w,0,x"), edges, true));
    // "w" gives 1 here, and the unknown "x" counts as 0 without spoiling the list.
    EXPECT_EQ(edges, (std::array<int, 4> { 1, 1, 0, 0 }));
    // Entry 5 of the shape is the width behind "w"; 1.6 is rounded to 2 whole pixels.
    currentPalette().shape[5] = 1.6f;
    ASSERT_TRUE(skinparts::style::parseEdgeList(QStringLiteral("w,w,0,0"), edges, true));
    EXPECT_EQ(edges, (std::array<int, 4> { 2, 2, 0, 0 }));
    ASSERT_TRUE(skinparts::style::parseEdgeList(QStringLiteral("w,1,1,1"), edges, false));
    // With the flag off "w" is just another word that is no number, so it gives 0 and the list is
    // still accepted.
    EXPECT_EQ(edges[0], 0);
    EXPECT_FALSE(skinparts::style::parseEdgeList(QStringLiteral("1,2,3"), edges, true));
    EXPECT_FALSE(skinparts::style::parseEdgeList(QStringLiteral("1,2,3,4,5"), edges, true));
    // Words are trimmed, but the gap between two commas stays as an empty entry, so later words
    // keep their position.
    EXPECT_EQ(skinparts::style::splitWordList(QStringLiteral(" a, b ,,c")),
              (QStringList { QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c") }));
}
