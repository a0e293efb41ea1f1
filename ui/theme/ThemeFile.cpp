/*
 * Converts themes between JSON and ThemePalette in two forms. readThemeJson and writeThemeJson
 * handle the full theme file. readThemeExtra and themeExtraText handle a compact text with only
 * the parts beyond colours, look and shape. Both readers share readNonColourParts and
 * readWallpaper, which replace old values even when a key is absent, so a palette never keeps
 * parts of the theme before it. The writers leave out unset parts and depend on those same
 * defaults when the text is read back.
 */
#include "ui/theme/ThemeFile.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeColors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxTrackColors = 64;
constexpr int kMaxFamilyLength = 64;
// The position of the clip style in the palette's look block; writeThemeJson uses it to decide
// whether clip tones are written.
constexpr int kLookClipStyle = 13;

QList<QColor> readTrackColors(const QJsonValue& value)
{
    QList<QColor> colours;
    for (const QJsonValue& v : value.toArray()) {
        // The limit counts accepted colours, so invalid entries are skipped without using up one
        // of the 64 places.
        if (colours.size() >= kMaxTrackColors)
            break;
        if (!v.isString())
            continue;
        QColor c = QColor::fromString(v.toString());
        if (!c.isValid())
            continue;
        // Track colours are made opaque whatever alpha the text gives, which is why they can be
        // written back as plain "#rrggbb".
        c.setAlpha(255);
        colours.append(c);
    }
    return colours;
}

std::int32_t readDark(const QJsonValue& value)
{
    // Three states: 1 dark, 0 light, -1 not stated. A number such as 1 is no JSON boolean and also
    // gives -1.
    return value.isBool() ? (value.toBool() ? 1 : 0) : -1;
}

void setWallpaper(ThemePalette& palette, const ThemeWallpaper& w)
{
    palette.wallpaperImage = w.image;
    palette.wallpaperStrength = w.strength;
    palette.wallpaperBlur = w.blur;
    palette.wallpaperTile = w.tile;
}

// Palette parts that come from the file's keys and never from the base.
void readNonColourParts(const QJsonObject& o, ThemePalette& palette)
{
    // Tones missing from the file start from the defaults and not from the base theme.
    palette.clipTone = readClipTones(o.value(QLatin1String("clipTone")).toObject(), kDefaultClipTones);
    palette.trackColors = readTrackColors(o.value(QLatin1String("trackColors")));
    palette.dark = readDark(o.value(QLatin1String("dark")));
    const QJsonObject type = o.value(QLatin1String("type")).toObject();
    palette.typeUi = readTypeFamily(type, QStringLiteral("ui"));
    palette.typeNumeric = readTypeFamily(type, QStringLiteral("numeric"));
}

int builtInKindNamed(const QString& base)
{
    // Names are compared without spaces or case, so "My Theme" and "mytheme" are equal. A missing
    // or unknown name falls back to kind 1.
    const QString wanted = QString(base).remove(QLatin1Char(' '));
    if (wanted.isEmpty())
        return 1;
    for (int kind : { 0, 2, 3, 4, 1 })
        if (builtInThemeName(kind).remove(QLatin1Char(' ')).compare(wanted, Qt::CaseInsensitive) == 0)
            return kind;
    return 1;
}

double significant6(float v)
{
    // Widening a float to double exposes its error: 0.7f would be written as 0.699999988. Six
    // significant digits bring back 0.7.
    return QString::number(double(v), 'g', 6).toDouble();
}

double twoDecimals(float v)
{
    // Does the same for the wallpaper values with a fixed step: 0.42f scales to about 41.999999,
    // rounds to 42 and is written as 0.42.
    return std::round(double(v) * 100.0) / 100.0;
}

QJsonObject clipTonesToJson(const ThemePalette& palette)
{
    QJsonObject o;
    for (const ClipTone& tone : clipToneTable())
        o.insert(QLatin1String(tone.key), significant6(palette.clipTone[tone.index]));
    return o;
}

bool clipTonesDiffer(const ThemePalette& palette)
{
    // An exact comparison: one tone that differs in the slightest makes the whole set be written.
    return palette.clipTone != kDefaultClipTones;
}

QJsonArray trackColorsToJson(const ThemePalette& palette)
{
    QJsonArray a;
    for (const QColor& c : palette.trackColors)
        a.append(c.name(QColor::HexRgb));
    return a;
}

} // namespace

bool readThemeJson(const QString& path, QString& name, ThemePalette& palette)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Theme files come from foreign packages too: a huge one is refused, not read whole.
    const QByteArray bytes = file.read(kThemeFileMaxBytes + 1);
    file.close();
    // The read asked for one byte more than the limit, so a longer result proves the file too
    // large while a file of exactly the limit passes.
    if (bytes.size() > kThemeFileMaxBytes)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    const QFileInfo info(path);

    const QJsonValue nameValue = root.value(QLatin1String("name"));
    // Without a text name the file name serves, less its last suffix: "night.v2.json" becomes
    // "night.v2".
    const QString readName = nameValue.isString() ? nameValue.toString() : info.completeBaseName();

    const ThemePalette base = builtInPalette(builtInKindNamed(root.value(QLatin1String("base")).toString()));
    QJsonObject colours = root.value(QLatin1String("colors")).toObject();
    // A file with no colours object, or an empty one, may keep its roles at the top level, so the
    // root is searched instead. Other keys there do no harm, as only known role names are looked
    // up.
    if (colours.isEmpty())
        colours = root;
    ThemePalette read = readThemeColors(base, colours);

    // Look and shape start from neutral values, so the named base supplies colours only.
    read.look = readLookOptions(root.value(QLatin1String("look")).toObject(), LookBlock {});
    ShapeValues unset;
    // -1 marks a shape value as unset, and readers of the palette then use their own default, as
    // for a chip radius below 0.
    unset.fill(-1.0f);
    read.shape = readShapeTokens(root.value(QLatin1String("shape")).toObject(), unset);
    readNonColourParts(root, read);
    // A theme file cannot set the font folder; only the extra text carries it.
    read.fontDir.clear();
    setWallpaper(read, readWallpaper(root.value(QLatin1String("wallpaper")).toObject(), info.absolutePath()));

    // The results are handed over last, so each earlier return of false leaves the caller's name
    // and palette as they were.
    name = readName;
    palette = read;
    return true;
}

void readThemeExtra(const QString& text, ThemePalette& palette)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // A text that is no JSON object is read as an empty one, which resets these parts. Colours,
    // look and shape are not touched.
    const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
    readNonColourParts(o, palette);
    const QJsonValue fontDir = o.value(QLatin1String("fontDir"));
    palette.fontDir = fontDir.isString() ? fontDir.toString() : QString();
    // There is no folder to resolve against here, so a relative image gives no wallpaper.
    // themeExtraText therefore writes the full path.
    setWallpaper(palette, readWallpaper(o.value(QLatin1String("wallpaper")).toObject(), QString()));
}

// Finds the picture and its settings; each refusal returns a default-made wallpaper and drops
// strength and blur too.
ThemeWallpaper readWallpaper(const QJsonObject& object, const QString& folder)
{
    const QString image = object.value(QLatin1String("image")).toString().trimmed();
    if (image.isEmpty())
        return {};
    QString path;
    if (QDir::isRelativePath(image)) {
        if (folder.isEmpty())
            return {};
        const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        path = QDir::cleanPath(cleanFolder + QLatin1Char('/') + image);
        // The slash in the prefix matters: from folder /a/night, "../night2/x.png" becomes
        // /a/night2/x.png, which starts with "/a/night" but not with "/a/night/".
        if (!path.startsWith(cleanFolder + QLatin1Char('/')))
            return {};
        // Symlinks are followed before the check, and Linux names are case-sensitive.
        const QString realFolder = QFileInfo(cleanFolder).canonicalFilePath();
        const QString realPath = QFileInfo(path).canonicalFilePath();
        // The canonical path of a file that does not exist is empty, so a missing picture is
        // refused here as well.
        if (realFolder.isEmpty() || !realPath.startsWith(realFolder + QLatin1Char('/')))
            return {};
    } else {
        path = QDir::cleanPath(image);
    }
    // A folder or a missing file counts as no wallpaper.
    if (!QFileInfo(path).isFile())
        return {};
    ThemeWallpaper w;
    w.image = path;
    const QJsonValue strength = object.value(QLatin1String("strength"));
    const QJsonValue blur = object.value(QLatin1String("blur"));
    // A value that is not a number takes the default and a number is clamped: "0.5" in quotes
    // gives 0.42, 1.7 gives 1.
    w.strength = float(std::clamp(strength.isDouble() ? strength.toDouble() : 0.42, 0.0, 1.0));
    w.blur = float(std::clamp(blur.isDouble() ? blur.toDouble() : 0.6, 0.0, 1.0));
    w.tile = object.value(QLatin1String("fit")).toString() == QLatin1String("tile") ? 1 : 0;
    return w;
}

QString readTypeFamily(const QJsonObject& type, const QString& role)
{
    const QString family = type.value(role).toObject().value(QLatin1String("family")).toString().trimmed();
    // An overlong family name is dropped whole, since a shortened one would name another font.
    return family.size() > kMaxFamilyLength ? QString() : family;
}

QJsonObject wallpaperToJson(const ThemeWallpaper& wallpaper, bool fileNameOnly)
{
    QJsonObject o;
    if (wallpaper.image.isEmpty())
        return o;
    // With the bare name, "/pics/sea.png" is written as "sea.png" and read back relative to the
    // theme file's folder, so the picture has to lie beside that file.
    o.insert(QLatin1String("image"), fileNameOnly ? QFileInfo(wallpaper.image).fileName() : wallpaper.image);
    o.insert(QLatin1String("strength"), twoDecimals(wallpaper.strength));
    o.insert(QLatin1String("blur"), twoDecimals(wallpaper.blur));
    o.insert(QLatin1String("fit"), wallpaper.tile ? QStringLiteral("tile") : QStringLiteral("fill"));
    return o;
}

QJsonObject themeTypeToJson(const ThemePalette& palette)
{
    QJsonObject o;
    auto family = [](const QString& name) { return QJsonObject { { QStringLiteral("family"), name } }; };
    if (!palette.typeUi.isEmpty())
        o.insert(QLatin1String("ui"), family(palette.typeUi));
    if (!palette.typeNumeric.isEmpty())
        o.insert(QLatin1String("numeric"), family(palette.typeNumeric));
    return o;
}

ThemeWallpaper paletteWallpaper(const ThemePalette& palette)
{
    // Filled by position, so the order here must follow the fields of ThemeWallpaper. It is the
    // reverse of setWallpaper.
    return { palette.wallpaperImage, palette.wallpaperStrength, palette.wallpaperBlur, palette.wallpaperTile };
}

QByteArray writeThemeJson(const QString& name, const ThemePalette& palette, bool fileNameOnly)
{
    QJsonObject root;
    root.insert(QLatin1String("format"), QStringLiteral("morvellan-theme"));
    root.insert(QLatin1String("version"), 3);
    root.insert(QLatin1String("name"), name);

    QJsonObject colours;
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        const QColor& c = palette[entry.role];
        // Opaque colours are written as "#rrggbb"; others need the "#aarrggbb" form or their alpha
        // would be lost.
        colours.insert(QLatin1String(entry.name), c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }
    root.insert(QLatin1String("colors"), colours);

    QJsonObject look;
    for (const LookOption& option : lookOptionTable()) {
        const int choice = option.get(palette.look);
        look.insert(QLatin1String(option.key),
                    choice < int(option.choices.size()) ? QString::fromLatin1(option.choices[choice]) : QString());
    }
    root.insert(QLatin1String("look"), look);

    const QJsonObject shape = shapeTokensToJson(palette.shape);
    if (!shape.isEmpty())
        root.insert(QLatin1String("shape"), shape);
    // Tones equal to the defaults are still written when the clip style is not 0; the extra text
    // writes them only when they differ.
    if (clipTonesDiffer(palette) || palette.look[kLookClipStyle] != 0)
        root.insert(QLatin1String("clipTone"), clipTonesToJson(palette));
    if (!palette.trackColors.isEmpty())
        root.insert(QLatin1String("trackColors"), trackColorsToJson(palette));
    // An unset value is left out, and readDark turns the missing key back into -1.
    if (palette.dark == 0 || palette.dark == 1)
        root.insert(QLatin1String("dark"), palette.dark == 1);
    const QJsonObject type = themeTypeToJson(palette);
    if (!type.isEmpty())
        root.insert(QLatin1String("type"), type);
    if (!palette.wallpaperImage.isEmpty())
        root.insert(QLatin1String("wallpaper"), wallpaperToJson(paletteWallpaper(palette), fileNameOnly));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString themeExtraText(const ThemePalette& palette)
{
    QJsonObject o;
    // Leaving out default tones loses nothing, because readThemeExtra fills absent ones with the
    // same defaults.
    if (clipTonesDiffer(palette))
        o.insert(QLatin1String("clipTone"), clipTonesToJson(palette));
    if (!palette.trackColors.isEmpty())
        o.insert(QLatin1String("trackColors"), trackColorsToJson(palette));
    if (palette.dark == 0 || palette.dark == 1)
        o.insert(QLatin1String("dark"), palette.dark == 1);
    const QJsonObject type = themeTypeToJson(palette);
    if (!type.isEmpty())
        o.insert(QLatin1String("type"), type);
    if (!palette.fontDir.isEmpty())
        o.insert(QLatin1String("fontDir"), palette.fontDir);
    if (!palette.wallpaperImage.isEmpty())
        o.insert(QLatin1String("wallpaper"), wallpaperToJson(paletteWallpaper(palette), false));
    // A palette with nothing to store gives a null text instead of "{}"; readThemeExtra treats
    // both alike.
    if (o.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

namespace skinparts::style {

// Reads four comma-separated edge widths. Any other count returns false before the output is
// touched.
bool parseEdgeList(const QString& text, std::array<int, 4>& out, bool allowThemeWidth)
{
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString item = items[i].trimmed();
        if (allowThemeWidth && item == QLatin1String("w")) {
            const float width = currentPalette().shape[5];
            // "w" stands for the theme's own width, rounded to a whole number, or 1 when unset:
            // with a width of 2.5, "4, w, 4, w" gives 4, 3, 4, 3.
            out[i] = width >= 0.0f ? int(std::lround(width)) : 1;
        } else {
            out[i] = item.toInt();
        }
    }
    return true;
}

QStringList splitWordList(const QString& text)
{
    // Empty parts are kept, so positions stay stable: "a, ,b" gives three words with an empty one
    // in the middle, and an empty text gives one empty word.
    QStringList words = text.split(QLatin1Char(','));
    for (QString& w : words)
        w = w.trimmed();
    return words;
}

} // namespace skinparts::style
