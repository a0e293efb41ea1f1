/*
 * Builds the interface fonts and keeps them in step with the theme. Bundled fonts are registered
 * once, package fonts are swapped when the palette names another folder, and syncThemeFonts then
 * resolves the theme's family names into two process-wide overrides that makeUiFont and other font
 * code read. Whether a family exists is remembered in a table that registerPackageFonts clears, so
 * bundled fonts should be registered before the first question about them.
 */
#include "ui/theme/UiFonts.h"

#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <cmath>

namespace {

constexpr int kMaxFamilyLength = 64;
constexpr int kMaxPackageFonts = 12;
constexpr qint64 kMaxFontBytes = 4 << 20;

QStringList& registeredFamilies()
{
    static QStringList families;
    return families;
}

void addFamilies(int id, QStringList& into)
{
    // Qt reports a font that could not be loaded as id -1; such a file adds no family.
    if (id < 0)
        return;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (!into.contains(family))
            into.append(family);
}

// Looks at the start of each file name in the folder itself, ignoring case, so "OFL.txt" and
// "LICENSE-fonts.md" both count while a licence in a subfolder does not.
bool hasLicence(const QDir& dir)
{
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QString lower = name.toLower();
        for (const char* stem : { "license", "licence", "ofl", "copying" })
            if (lower.startsWith(QLatin1String(stem)))
                return true;
    }
    return false;
}

QHash<QString, bool>& familyAnswers()
{
    static QHash<QString, bool> answers;
    return answers;
}

} // namespace

void registerAppFonts()
{
    static bool done = false;
    if (done)
        return;
    // Set before the folder is looked at, so a build without bundled fonts does not search again
    // on each call.
    done = true;
    const QDir dir(QStringLiteral(":/fonts"));
    if (!dir.exists())
        return;
    for (const QString& file : dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files))
        addFamilies(QFontDatabase::addApplicationFont(dir.filePath(file)), registeredFamilies());
}

const QStringList& appFontFamilies()
{
    return registeredFamilies();
}

bool hasFontFamily(const QString& family)
{
    QHash<QString, bool>& answers = familyAnswers();
    const auto it = answers.constFind(family);
    if (it != answers.constEnd())
        return it.value();
    // The match is exact, including case. A "no" is kept too and stays until the package fonts
    // change, even if the family is added in the meantime.
    const bool has = QFontDatabase::families().contains(family);
    answers.insert(family, has);
    return has;
}

// Heavy weights round down to a named face and light ones round up: 650 gives SemiBold (600) and
// 250 gives Light (300). Around 400 the result is empty because plain "Inter" serves there.
QString interFamilyForWeight(int weight)
{
    if (weight >= 900) return QStringLiteral("Inter Black");
    if (weight >= 800) return QStringLiteral("Inter ExtraBold");
    if (weight >= 700) return QStringLiteral("Inter Bold");
    if (weight >= 600) return QStringLiteral("Inter SemiBold");
    if (weight >= 500) return QStringLiteral("Inter Medium");
    if (weight >= 301) return QString();
    if (weight >= 201) return QStringLiteral("Inter Light");
    if (weight >= 101) return QStringLiteral("Inter ExtraLight");
    return QStringLiteral("Inter Thin");
}

QStringList uiFontFamily()
{
    const QString& override = uiFontOverride();
    // The list is in order of preference: a theme's family leads, and the others only fill in when
    // it is missing.
    if (!override.isEmpty())
        return { override, QStringLiteral("Inter"), QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI") };
    if (hasFontFamily(QStringLiteral("Inter")))
        return { QStringLiteral("Inter") };
    return { QStringLiteral("Inter"), QStringLiteral("Inter Display"), QStringLiteral("Inter 18pt"),
             QStringLiteral("Inter Variable"), QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI") };
}

QString& uiFontOverride()
{
    static QString family;
    return family;
}

QFont makeUiFont(int pixelSize, int weight, bool)
{
    // The weight axis has no Qt 6.4 call; setWeight carries the weight either way.
    registerAppFonts();
    QStringList families;
    // The per-weight Inter face goes in front of the list, so it is left out under an override;
    // otherwise it would win over the theme's own family.
    if (uiFontOverride().isEmpty()) {
        const QString perWeight = interFamilyForWeight(weight);
        if (!perWeight.isEmpty() && hasFontFamily(perWeight))
            families.append(perWeight);
    }
    families.append(uiFontFamily());
    QFont font;
    font.setFamilies(families);
    // QFont takes weights from 1 to 1000, so other values are pulled to the nearest end.
    font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QString cssFontFamilies(int weight)
{
    registerAppFonts();
    // Same precedence as makeUiFont: the theme's family first, then the per-weight face if
    // installed, then plain Inter.
    if (!uiFontOverride().isEmpty())
        return QStringLiteral("'%1', 'Inter'").arg(uiFontOverride());
    const QString perWeight = interFamilyForWeight(weight);
    if (!perWeight.isEmpty() && hasFontFamily(perWeight))
        return QStringLiteral("'%1', 'Inter'").arg(perWeight);
    return QStringLiteral("'Inter'");
}

QFont scaledUiFont(double pixelSize, int weight)
{
    // Looked up once, on the first call; a display face that arrives later is not picked up by
    // this function.
    static const QString display = anybodyFontFamily();
    // Rounds to whole pixels and never below 1, as QFont rejects a pixel size of 0: 11.5 becomes
    // 12 and 0.3 becomes 1.
    const int px = std::max(1, int(std::lround(pixelSize)));
    if (display.isEmpty()) {
        // The fallback ignores the requested weight and asks for 300, which is "Inter Light" where
        // that family exists.
        QFont font = makeUiFont(px, 300, true);
        font.setPixelSize(px);
        return font;
    }
    QFont font(display);
    font.setPixelSize(px);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setStretch(150); // the face's widest
    font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    return font;
}

QString anybodyFontFamily()
{
    registerAppFonts();
    for (const QString& family : appFontFamilies())
        if (family.startsWith(QLatin1String("Anybody"), Qt::CaseInsensitive))
            return family;
    // Reached when none of the registered families matched; a missing file yields id -1 and so an
    // empty name.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Anybody-Variable.ttf"));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

// Unlike anybodyFontFamily, this searches the whole font database, so a copy installed on the
// system counts, and it does not register the bundled fonts first.
QString findAnybodyFontFamily()
{
    for (const QString& family : QFontDatabase::families())
        if (family.startsWith(QLatin1String("Anybody"), Qt::CaseInsensitive))
            return family;
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Anybody-Variable.ttf"));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

QPainterPath glyphOutline(const QString& text, const QPointF& centre, double pixelSize)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(std::max(1, int(pixelSize)));
    font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, text);
    // Centres the drawn shape, not the baseline or advance width. If the outline's box is centred
    // at (5, -7) and the target is (20, 20), the path moves by (15, 27). Empty text gives an empty
    // path.
    path.translate(centre - path.boundingRect().center());
    return path;
}

QString resolveThemeFamily(const QString& family)
{
    const QString name = family.trimmed();
    if (name.isEmpty() || name.size() > kMaxFamilyLength)
        return QString();
    // Case is ignored for the match, but the name is returned in the theme's spelling.
    if (Packages::packageFonts().families.contains(name, Qt::CaseInsensitive)
        || QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        return name;
    return QString();
}

bool syncThemeFamilies()
{
    const QString ui = resolveThemeFamily(currentPalette().typeUi);
    const QString numeric = resolveThemeFamily(currentPalette().typeNumeric);
    // Both names are resolved before either override is written, and an unchanged pair reports
    // false so the caller need not set the application font again.
    if (ui == uiFontOverride() && numeric == theme::displayFontFamily())
        return false;
    uiFontOverride() = ui;
    theme::displayFontFamily() = numeric;
    return true;
}

void syncThemeFonts()
{
    const bool registered = Packages::registerPackageFonts(currentPalette().fontDir);
    // The package fonts come first because the theme may name a family they bring. The result has
    // its own variable so that this call also runs when the folder changed; written inside the ||
    // below it would be skipped.
    const bool families = syncThemeFamilies();
    if ((registered || families) && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(makeUiFont(0, 400, false));
}

namespace theme {

QString& displayFontFamily()
{
    static QString family;
    return family;
}

} // namespace theme

namespace Packages {

PackageFonts& packageFonts()
{
    static PackageFonts fonts;
    return fonts;
}

bool registerPackageFonts(const QString& folder)
{
    // A refused folder becomes the empty target, which still unregisters the previous package's
    // fonts. Cleaning the path makes "fonts/a/" and "fonts/a" count as the same folder.
    const QString target = isTrustedFontFolder(folder) ? QDir::cleanPath(QDir::fromNativeSeparators(folder)) : QString();
    PackageFonts& record = packageFonts();
    if (target == record.folder)
        return false;
    // The old ids must be released before the record is replaced, since it is the only place that
    // holds them.
    for (int id : record.fontIds)
        QFontDatabase::removeApplicationFont(id);
    record = PackageFonts {};
    // Recorded even if no licence or usable font is found, so the same folder is not scanned again
    // on the next call.
    record.folder = target;
    const QDir dir(target);
    if (!target.isEmpty() && hasLicence(dir)) {
        const QFileInfoList files = dir.entryInfoList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") },
                                                      QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // The limit counts fonts that loaded, not files seen; skipped files take no place.
            // Sorting by name keeps the choice stable.
            if (record.fontIds.size() >= kMaxPackageFonts)
                break;
            if (file.isSymLink() || file.size() < 1 || file.size() > kMaxFontBytes)
                continue;
            const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
            if (id < 0)
                continue;
            record.fontIds.append(id);
            addFamilies(id, record.families);
        }
    }
    // Fonts may have come and gone, so remembered answers of hasFontFamily could be wrong in both
    // directions.
    familyAnswers().clear();
    return true;
}

} // namespace Packages
