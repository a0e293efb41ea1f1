// The interface fonts: family lists, the weight rule, CSS families, the
// display face, theme families and the fonts a theme package brings.
#include "support/TestSandbox.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/UiFonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSet>

#include <cstdlib>

namespace {

// A real font file from the system, since the tests need a face that Qt can load and name. Without
// it the package tests cannot run.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Joins a path below the test's own folder and creates nothing; callers make the folders they
// need.
QString sandbox(const QString& relative)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + relative;
}

// Builds a folder with one real font and, if asked, a licence file beside it. QFile::copy does not
// overwrite and its result is not looked at, so give each use a name of its own.
QString fontFolder(const QString& name, bool licence)
{
    const QString dir = sandbox(name);
    QDir().mkpath(dir);
    QFile::copy(kDejaVu, dir + QStringLiteral("/Face.ttf"));
    if (licence) {
        // The file is closed, and its text flushed, when f leaves this block, before the caller
        // hands the folder on.
        QFile f(dir + QStringLiteral("/OFL.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("licence");
    }
    return dir;
}

} // namespace

TEST(UiFonts, theWeightRuleNamesAnInterFamily)
{
    struct Case { int weight; const char* family; };
    // From 500 up a weight takes the heaviest name it has reached, so 899 is still ExtraBold. From
    // 300 down it takes the name whose limit it does not pass, so 101 is ExtraLight and 100 Thin.
    // Weights from 301 to 499 get an empty name and use plain Inter.
    const Case cases[] = { { 1000, "Inter Black" }, { 900, "Inter Black" }, { 899, "Inter ExtraBold" }, { 700, "Inter Bold" },
                           { 600, "Inter SemiBold" }, { 500, "Inter Medium" }, { 499, "" }, { 450, "" }, { 301, "" },
                           { 300, "Inter Light" }, { 200, "Inter ExtraLight" }, { 101, "Inter ExtraLight" },
                           { 100, "Inter Thin" }, { 0, "Inter Thin" } };
    for (const Case& c : cases)
        EXPECT_EQ(interFamilyForWeight(c.weight), QLatin1String(c.family)) << c.weight;
}

TEST(UiFonts, familyListsWithAndWithoutATheme)
{
    // Expectations branch on what is installed, so the test holds on machines with and without
    // Inter.
    const bool inter = hasFontFamily(QStringLiteral("Inter"));
    if (inter)
        EXPECT_EQ(uiFontFamily(), QStringList { QStringLiteral("Inter") });
    else
        EXPECT_EQ(uiFontFamily().size(), 6);
    // The named family for the weight comes first when it is installed, with plain Inter behind
    // it.
    const QStringList semiBold = makeUiFont(13, 600, false).families();
    if (hasFontFamily(QStringLiteral("Inter SemiBold")))
        EXPECT_EQ(semiBold.mid(0, 2), (QStringList { QStringLiteral("Inter SemiBold"), QStringLiteral("Inter") }));
    else
        EXPECT_EQ(semiBold.first(), QStringLiteral("Inter"));
    // 450 has no named family, so the list starts with plain Inter whatever is installed.
    EXPECT_EQ(makeUiFont(13, 450, false).families().first(), QStringLiteral("Inter"));
    EXPECT_EQ(cssFontFamilies(400), QStringLiteral("'Inter'"));

    const QFont sized = makeUiFont(13, 600, true);
    EXPECT_EQ(sized.pixelSize(), 13);
    EXPECT_EQ(sized.weight(), 600);
    EXPECT_EQ(sized.hintingPreference(), QFont::PreferVerticalHinting);
    // A size of 0 sets no pixel size, so the font answers as a default QFont does.
    EXPECT_EQ(makeUiFont(0, 400, false).pixelSize(), QFont().pixelSize());

    // The override is a reference to shared state, so the assignment affects each font made after
    // it.
    uiFontOverride() = QStringLiteral("Segoe UI");
    // With an override the weight no longer picks a family: 700 does not bring in Inter Bold.
    EXPECT_EQ(cssFontFamilies(700), QStringLiteral("'Segoe UI', 'Inter'"));
    // Segoe UI appears twice, once as the override in front and once as the last fallback; the
    // list is not cleared of repeats.
    EXPECT_EQ(makeUiFont(12, 700, false).families(),
              (QStringList { QStringLiteral("Segoe UI"), QStringLiteral("Inter"), QStringLiteral("Segoe UI Variable Text"),
                             QStringLiteral("Segoe UI") }));
}

TEST(UiFonts, theDisplayFaceAndOutlines)
{
    // 0.4 would round to 0, which is no usable pixel size, so the result is held at 1; 20.6 simply
    // rounds to 21.
    EXPECT_EQ(scaledUiFont(0.4, 500).pixelSize(), 1);
    EXPECT_EQ(scaledUiFont(20.6, 500).pixelSize(), 21);
    // The point is the centre of the outline's bounding box, not the start of a baseline, so the
    // glyph sits in the middle whatever its shape.
    const QPainterPath path = glyphOutline(QStringLiteral("A"), QPointF(50, 40), 20);
    EXPECT_FALSE(path.isEmpty());
    EXPECT_NEAR(path.boundingRect().center().x(), 50.0, 1e-6);
    EXPECT_NEAR(path.boundingRect().center().y(), 40.0, 1e-6);
}

TEST(UiFonts, themeFamiliesResolveOnlyWhenInstalled)
{
    // Blanks are trimmed and case is ignored in the lookup, but the answer keeps the spelling it
    // was given, not the installed one.
    EXPECT_EQ(resolveThemeFamily(QStringLiteral("  dejavu sans ")), QStringLiteral("dejavu sans"));
    EXPECT_TRUE(resolveThemeFamily(QStringLiteral("No Such Face")).isEmpty());
    EXPECT_TRUE(resolveThemeFamily(QString(65, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(resolveThemeFamily(QStringLiteral("   ")).isEmpty());

    theme::applyBuiltInTheme(1);
    currentPalette().typeUi = QStringLiteral("DejaVu Sans");
    currentPalette().typeNumeric = QStringLiteral("No Such Mono");
    // The result tells whether anything changed: the first call takes over DejaVu Sans and returns
    // true, the second finds the same families and returns false. A family that is not installed
    // resolves to empty, so the display face stays unset.
    EXPECT_TRUE(syncThemeFamilies());
    EXPECT_EQ(uiFontOverride(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(theme::displayFontFamily().isEmpty());
    EXPECT_FALSE(syncThemeFamilies());
}

TEST(PackageFonts, onlyTheExtraFolderOrAProgramFontsFolderWithALicenceRegisters)
{
    ASSERT_TRUE(QFile::exists(kDejaVu));
    const QString elsewhere = fontFolder(QStringLiteral("elsewhere"), true);
    // A licence alone is not enough: the folder is neither the extra one nor below the bundled
    // packages, so nothing is registered and the record stays empty.
    EXPECT_FALSE(Packages::registerPackageFonts(elsewhere));
    EXPECT_TRUE(Packages::packageFonts().fontIds.isEmpty());

    const QString unlicensed = fontFolder(QStringLiteral("unlicensed"), false);
    ::setenv("MORVELLAN_FONTS_EXTRA_DIR", unlicensed.toLocal8Bit().constData(), 1);
    // True means that the record was replaced, not that a font was loaded. The folder is
    // remembered even without fonts, which is why the repeated call below returns false.
    EXPECT_TRUE(Packages::registerPackageFonts(unlicensed)); // replaced, by nothing
    EXPECT_TRUE(Packages::packageFonts().families.isEmpty());
    EXPECT_EQ(Packages::packageFonts().folder, unlicensed);
    EXPECT_FALSE(Packages::registerPackageFonts(unlicensed));

    const QString extra = fontFolder(QStringLiteral("extra"), true);
    QFile::link(kDejaVu, extra + QStringLiteral("/Linked.ttf"));
    {
        QFile big(extra + QStringLiteral("/Huge.otf"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 4 << 20 is 4194304, so the file is one byte over 4 MiB. The block closes it before the
        // folder is read.
        big.write(QByteArray((4 << 20) + 1, '\0'));
    }
    ::setenv("MORVELLAN_FONTS_EXTRA_DIR", (extra + QStringLiteral("/")).toLocal8Bit().constData(), 1);
    // The variable ends in a slash and the argument does not; both are brought to one form before
    // they are compared, and the record holds the form without the slash.
    EXPECT_TRUE(Packages::registerPackageFonts(extra));
    EXPECT_EQ(Packages::packageFonts().folder, extra);
    EXPECT_EQ(Packages::packageFonts().fontIds.size(), 1); // the link and the oversized file are skipped
    EXPECT_TRUE(Packages::packageFonts().families.contains(QStringLiteral("DejaVu Sans")));
    // The trailing /. names the same folder, so this counts as a repeat.
    EXPECT_FALSE(Packages::registerPackageFonts(extra + QStringLiteral("/.")));

    // An empty folder name drops what was registered, and that change is reported as true.
    EXPECT_TRUE(Packages::registerPackageFonts(QString()));
    EXPECT_TRUE(Packages::packageFonts().fontIds.isEmpty());
}

TEST(PackageFonts, aBundledFontsFolderRegistersTheFirstTwelveAcceptedFilesByName)
{
    const QString bundled = sandbox(QStringLiteral("program/Packages"));
    // Makes the sandbox folder count as the program's own packages, without which the fonts folder
    // below would be refused.
    Packages::bundledFolderOverride() = bundled;
    ::unsetenv("MORVELLAN_FONTS_EXTRA_DIR");
    // Starts from an empty record, so the later results come from this test's folder alone.
    Packages::registerPackageFonts(QString());
    const QString fonts = bundled + QStringLiteral("/com.x.look/fonts");
    QDir().mkpath(fonts);
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVu");
    const char* const sans[] = { "Sans-Bold", "Sans-BoldOblique", "Sans-ExtraLight", "Sans-Oblique", "Sans",
                                 "SansCondensed-Bold", "SansCondensed-BoldOblique", "SansCondensed-Oblique",
                                 "SansCondensed", "SansMono-Bold", "SansMono-BoldOblique", "SansMono" };
    const char* const serif[] = { "Serif-Bold", "Serif-Italic", "Serif" };
    // Numbers the copies from f01 to f15, padded to two digits so that order by name is order of
    // copying; unpadded, f10 would come before f2. The twelve sans faces thus take all the places
    // and the three serif ones come after them.
    int n = 0;
    for (const char* face : sans)
        ASSERT_TRUE(QFile::copy(dejavu + face + ".ttf", fonts + QStringLiteral("/f%1.ttf").arg(++n, 2, 10, QLatin1Char('0'))));
    for (const char* face : serif)
        ASSERT_TRUE(QFile::copy(dejavu + face + ".ttf", fonts + QStringLiteral("/f%1.TTF").arg(++n, 2, 10, QLatin1Char('0'))));
    // sorted before the others, and each skipped
    ASSERT_TRUE(QFile::link(dejavu + "Serif-Bold.ttf", fonts + "/a-link.ttf"));
    // Opening for writing is enough to create an empty file. Like the link and the huge file it
    // sorts before f01, so if skipped files used up places, fewer than twelve fonts would be
    // registered.
    QFile(fonts + "/a-empty.ttf").open(QIODevice::WriteOnly);
    {
        QFile huge(fonts + "/a-huge.otf");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(QByteArray((4 << 20) + 1, 'x'));
    }
    {
        // The licence is found under the name OFL too, with no extension.
        QFile licence(fonts + "/OFL");
        ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
        licence.write("SIL Open Font License");
    }
    EXPECT_TRUE(Packages::registerPackageFonts(fonts + "/"));
    const Packages::PackageFonts& record = Packages::packageFonts();
    EXPECT_EQ(record.folder, fonts);
    EXPECT_EQ(record.fontIds.size(), 12);
    // The Mono faces are files 10 to 12, so this shows that the last places were really used.
    EXPECT_TRUE(record.families.contains(QStringLiteral("DejaVu Sans Mono")));
    EXPECT_FALSE(record.families.contains(QStringLiteral("DejaVu Serif"))); // files 13 to 15 are left
    // Several files carry the same family, yet each family is listed once; the set comparison
    // below checks this for the whole list.
    EXPECT_EQ(record.families.count(QStringLiteral("DejaVu Sans")), 1);
    EXPECT_EQ(QSet<QString>(record.families.begin(), record.families.end()).size(), record.families.size());
    EXPECT_FALSE(Packages::registerPackageFonts(fonts));

    // an installed package's fonts are not trusted: the bundled ones go, nothing comes
    const QString installed = fontFolder(QStringLiteral("home/packages/com.x.look/fonts"), true);
    // Returns true although the folder is refused, because dropping the bundled fonts changes the
    // record. In the test above the refusal gave false, as there was nothing to drop.
    EXPECT_TRUE(Packages::registerPackageFonts(installed));
    EXPECT_TRUE(Packages::packageFonts().folder.isEmpty());
    EXPECT_TRUE(Packages::packageFonts().fontIds.isEmpty());
    Packages::bundledFolderOverride().clear();
}

TEST(PackageFonts, trustedFoldersAndTheLooksFontFolder)
{
    const QString bundled = sandbox(QStringLiteral("trust/Packages"));
    // The extra folder need not be called fonts: it is accepted for being the one the variable
    // names.
    const QString extra = sandbox(QStringLiteral("trust/any name"));
    QDir().mkpath(bundled);
    QDir().mkpath(extra);
    Packages::bundledFolderOverride() = bundled;
    ::setenv("MORVELLAN_FONTS_EXTRA_DIR", (extra + "/./").toLocal8Bit().constData(), 1);
    EXPECT_EQ(Packages::fontsExtraDir(), extra);
    // Paths are compared in cleaned form, so com.a/../com.b/fonts/ passes as com.b/fonts. The
    // com.a and com.b folders are never created, so the answer comes from the path. The row ending
    // in 2 shows that sharing a prefix is not enough, and nothing below the extra folder inherits
    // its standing.
    const struct { QString folder; bool trusted; } cases[] = {
        { bundled + "/com.a/fonts", true },
        { bundled + "/com.a/../com.b/fonts/", true },
        { bundled + "/fonts", true },
        { bundled + "/com.a/Fonts", false },    // case counts
        { bundled.toUpper() + "/com.a/fonts", false },
        { bundled + "/com.a/fonts2", false },
        { bundled, false },
        { bundled + "2/com.a/fonts", false },
        { extra, true },
        { extra + "/fonts/..", true },
        { extra + "/sub", false },
        { QString(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Packages::isTrustedFontFolder(c.folder), c.trusted) << c.folder.toStdString();
    ::setenv("MORVELLAN_FONTS_EXTRA_DIR", (extra + "/missing").toLocal8Bit().constData(), 1);
    // A folder that does not exist gives an empty extra folder, so even the exact path named by
    // the variable is refused.
    EXPECT_TRUE(Packages::fontsExtraDir().isEmpty());
    EXPECT_FALSE(Packages::isTrustedFontFolder(extra + "/missing"));
    ::setenv("MORVELLAN_FONTS_EXTRA_DIR", extra.toLocal8Bit().constData(), 1);

    // Builds a package that is valid and compatible, leaving just the three properties that the
    // cases vary.
    auto look = [](bool builtIn, QStringList payloads, bool enabled) {
        Packages::Package p;
        p.id = "com.x.look";
        p.folder = "/program/Packages/look";
        p.builtIn = builtIn;
        p.valid = p.compatible = true;
        p.enabled = enabled;
        p.payloads = payloads;
        return p;
    };
    // Has to equal the id set in look, so that the package is the theme in use.
    Packages::sessionThemeId() = "com.x.look";
    // The first row meets every condition and gets its own fonts folder. The next three each miss
    // one: built in, a theme payload, enabled; they fall back to the extra folder. Safe mode in
    // the last row gives nothing, not even the extra folder.
    const struct { Packages::Package package; bool safe; QString folder; } looks[] = {
        { look(true, { "theme", "fonts" }, true), false, "/program/Packages/look/fonts" },
        { look(false, { "theme", "fonts" }, true), false, extra },
        { look(true, { "fonts" }, true), false, extra },
        { look(true, { "theme", "fonts" }, false), false, extra },
        { look(true, { "theme", "fonts" }, true), true, QString() },
    };
    for (const auto& c : looks) {
        Packages::safeModeHook() = [&c] { return c.safe; };
        EXPECT_EQ(packageFontsFolder({ c.package }), c.folder) << c.folder.toStdString();
    }
    // The hook still refers to an entry of looks, a local of this test, so it must be cleared
    // before the test ends.
    Packages::safeModeHook() = nullptr;
    Packages::sessionThemeId().clear();
    ::unsetenv("MORVELLAN_FONTS_EXTRA_DIR");
    Packages::bundledFolderOverride().clear();
}
