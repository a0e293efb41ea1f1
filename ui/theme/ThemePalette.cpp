#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace {

QJsonObject objectOf(const QString& text, bool* ok = nullptr)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.isObject() ? doc.object() : QJsonObject();
}

void readColors(const QJsonObject& o, ThemePalette& palette)
{
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        const QJsonValue v = o.value(QLatin1String(entry.name));
        if (!v.isString())
            continue;
        const QColor c = QColor::fromString(v.toString());
        if (c.isValid())
            palette[entry.role] = c;
    }
}

QMap<QString, double> readNumbers(const QJsonObject& o)
{
    QMap<QString, double> out;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isDouble())
            out.insert(it.key(), it.value().toDouble());
    return out;
}

void readExtra(const QJsonObject& o, ThemePalette& palette)
{
    if (o.value(QLatin1String("clipTone")).isString())
        palette.clipTone = o.value(QLatin1String("clipTone")).toString();
    if (o.value(QLatin1String("trackColors")).isArray()) {
        palette.trackColors.clear();
        for (const QJsonValue& v : o.value(QLatin1String("trackColors")).toArray())
            if (v.isString())
                palette.trackColors.append(v.toString());
    }
    if (o.value(QLatin1String("dark")).isBool())
        palette.dark = o.value(QLatin1String("dark")).toBool();
    if (o.value(QLatin1String("type")).isString())
        palette.type = o.value(QLatin1String("type")).toString();
    if (o.value(QLatin1String("fontDir")).isString())
        palette.fontDir = o.value(QLatin1String("fontDir")).toString();
    if (o.value(QLatin1String("wallpaper")).isString())
        palette.wallpaper = o.value(QLatin1String("wallpaper")).toString();
}

} // namespace

const std::array<PaletteRoleEntry, static_cast<int>(PaletteRole::Count)>& paletteRoleTable()
{
    static const std::array<PaletteRoleEntry, static_cast<int>(PaletteRole::Count)> table { {
        { "workspaceBg", PaletteRole::workspaceBg },
        { "panelBg", PaletteRole::panelBg },
        { "panelAltBg", PaletteRole::panelAltBg },
        { "border", PaletteRole::border },
        { "text", PaletteRole::text },
        { "textMuted", PaletteRole::textMuted },
        { "accent", PaletteRole::accent },
        { "accentText", PaletteRole::accentText },
        { "selection", PaletteRole::selection },
        { "clipBg", PaletteRole::clipBg },
    } };
    return table;
}

void fillDefaultPalette(ThemePalette& palette)
{
    palette[PaletteRole::workspaceBg] = QColor(0x16, 0x18, 0x1c);
    palette[PaletteRole::panelBg] = QColor(0x1f, 0x22, 0x28);
    palette[PaletteRole::panelAltBg] = QColor(0x27, 0x2b, 0x33);
    palette[PaletteRole::border] = QColor(0x34, 0x39, 0x42);
    palette[PaletteRole::text] = QColor(0xe4, 0xe7, 0xec);
    palette[PaletteRole::textMuted] = QColor(0x8d, 0x95, 0xa3);
    palette[PaletteRole::accent] = QColor(0x3d, 0x9b, 0xff);
    palette[PaletteRole::accentText] = QColor(0xff, 0xff, 0xff);
    palette[PaletteRole::selection] = QColor(0x2b, 0x5b, 0x94);
    palette[PaletteRole::clipBg] = QColor(0x3a, 0x50, 0x6b);
    palette.dark = true;
}

ThemePalette& currentPalette()
{
    static ThemePalette palette = [] {
        ThemePalette p;
        fillDefaultPalette(p);
        return p;
    }();
    return palette;
}

bool readThemeJson(const QString& path, QString& name, ThemePalette& palette)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const QJsonObject o = objectOf(QString::fromUtf8(file.readAll()), &ok);
    if (!ok)
        return false;
    name = o.value(QLatin1String("name")).toString();
    readColors(o.value(QLatin1String("palette")).isObject() ? o.value(QLatin1String("palette")).toObject() : o, palette);
    if (o.value(QLatin1String("look")).isObject())
        palette.look = readNumbers(o.value(QLatin1String("look")).toObject());
    if (o.value(QLatin1String("shape")).isObject())
        palette.shape = readNumbers(o.value(QLatin1String("shape")).toObject());
    readExtra(o.value(QLatin1String("extra")).isObject() ? o.value(QLatin1String("extra")).toObject() : o, palette);
    return true;
}

QFont makeUiFont(int pixelSize, int weight, bool)
{
    QFont font = QGuiApplication::font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    return font;
}

namespace theme {

QString& currentThemeName()
{
    static QString name = QStringLiteral("Varazuv Odid");
    return name;
}

ThemePalette parsePaletteJson(const QString& text, const ThemePalette& base)
{
    ThemePalette out = base;
    readColors(objectOf(text), out);
    return out;
}

QMap<QString, double> parseLook(const QString& text)
{
    return readNumbers(objectOf(text));
}

QMap<QString, double> parseShape(const QString& text)
{
    return readNumbers(objectOf(text));
}

void parseExtra(const QString& text, ThemePalette& palette)
{
    readExtra(objectOf(text), palette);
}

void setCurrentTheme(const ThemePalette& palette, const QString& name)
{
    currentPalette() = palette;
    currentThemeName() = name;
}

void refreshFontForTheme()
{
    const QString folder = currentPalette().fontDir;
    if (folder.isEmpty() || !QCoreApplication::instance())
        return;
    const QDir dir(folder);
    for (const QString& file : dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(file));
}

QPalette qtPalette()
{
    const ThemePalette& p = currentPalette();
    auto pick = [&](PaletteRole role, const QColor& fallback) {
        return p[role].isValid() ? p[role] : fallback;
    };
    QPalette q;
    q.setColor(QPalette::Window, pick(PaletteRole::panelBg, Qt::darkGray));
    q.setColor(QPalette::Base, pick(PaletteRole::workspaceBg, Qt::black));
    q.setColor(QPalette::AlternateBase, pick(PaletteRole::panelAltBg, Qt::darkGray));
    q.setColor(QPalette::Button, pick(PaletteRole::panelAltBg, Qt::darkGray));
    q.setColor(QPalette::WindowText, pick(PaletteRole::text, Qt::white));
    q.setColor(QPalette::Text, pick(PaletteRole::text, Qt::white));
    q.setColor(QPalette::ButtonText, pick(PaletteRole::text, Qt::white));
    q.setColor(QPalette::PlaceholderText, pick(PaletteRole::textMuted, Qt::gray));
    q.setColor(QPalette::Highlight, pick(PaletteRole::selection, Qt::blue));
    q.setColor(QPalette::HighlightedText, pick(PaletteRole::accentText, Qt::white));
    q.setColor(QPalette::Link, pick(PaletteRole::accent, Qt::blue));
    q.setColor(QPalette::Mid, pick(PaletteRole::border, Qt::gray));
    return q;
}

void applyAppearance(QWidget* window)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setPalette(qtPalette());
    if (window)
        window->setPalette(qtPalette());
}

} // namespace theme

QVariantMap themeColourMap()
{
    const ThemePalette& palette = currentPalette();
    QVariantMap map;
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        map.insert(QString::fromLatin1(entry.name), palette[entry.role].name(QColor::HexRgb));
    return map;
}
