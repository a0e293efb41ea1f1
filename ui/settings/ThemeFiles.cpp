/*
 * Turns themes into what a settings list needs (rank, display name, swatch) and moves them to and
 * from disk and the settings store. Theme files are read through readThemeJson, and a file that
 * fails there yields no list entry and no swatch. The name helpers only build strings or look for
 * a free path; creating the file is left to the caller. storeThemeSettings and checkMarkStyle work
 * on the shared currentPalette, so the palette must be up to date before they are called, whereas
 * the other functions use what they are passed.
 */
#include "ui/settings/ThemeFiles.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

// The position in this list is the rank themeOrder returns, so inserting a name shifts the ranks
// of all names after it.
const QStringList& orderedNames()
{
    static const QStringList names = {
        QStringLiteral("Dizidar Ezaz 2"), QStringLiteral("Ink"),      QStringLiteral("Daylight"),
        QStringLiteral("Ash"),            QStringLiteral("Plum"),     QStringLiteral("Sand"),
        QStringLiteral("Midnight"),       QStringLiteral("Walnut"),   QStringLiteral("Moss"),
        QStringLiteral("Abyss"),          QStringLiteral("Nebula"),   QStringLiteral("Aurora"),
        QStringLiteral("Outrun"),         QStringLiteral("Silk"),     QStringLiteral("Varazuv Odid"),
        QStringLiteral("Onyx"),           QStringLiteral("Graphite"), QStringLiteral("Morvellan Light"),
        QStringLiteral("Prototype")};
    return names;
}

const QString kOldTheming = QStringLiteral(" (Old Theming)");

} // namespace

// Strips the display suffix before comparing, so a stored name and its display form rank alike:
// "Onyx" and "Onyx (Old Theming)" both give 15. Case is ignored.
int themeOrder(const QString& name)
{
    QString plain = name;
    if (plain.endsWith(kOldTheming, Qt::CaseInsensitive))
        plain.chop(kOldTheming.size());
    for (int i = 0; i < orderedNames().size(); ++i)
        if (plain.compare(orderedNames()[i], Qt::CaseInsensitive) == 0)
            return i;
    return 100;
}

// Compares the whole name, so one that already carries the suffix matches nothing and does not get
// it twice.
QString themeDisplayName(const QString& name)
{
    for (const char* classic : {"Varazuv Odid", "Onyx", "Graphite", "Morvellan Light"})
        if (name.compare(QLatin1String(classic), Qt::CaseInsensitive) == 0)
            return name + kOldTheming;
    return name;
}

// Draws a small preview: workspace colour as the ground, a panel strip on the left, an accent dot
// and a muted outline. The pixmap is sized in device pixels but painted in logical ones; 24 x 16
// at a ratio of 1.5 gives 36 x 24 pixels.
QIcon themeSwatchIcon(const ThemePalette& palette, QSize size, double dpr)
{
    const int w = size.width(), h = size.height();
    QPixmap pixmap(int(std::lround(w * dpr)), int(std::lround(h * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels at ratio 1, so it stays
    // sharp and is not cut off at the edge.
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    painter.fillPath(path, palette[PaletteRole::workspaceBg]);
    painter.save();
    // The clip keeps the square-cornered strip inside the rounded outline; restore lifts it again
    // for the dot and the edge.
    painter.setClipPath(path);
    painter.fillRect(QRectF(0, 0, w * 0.34, h), palette[PaletteRole::panelBg]);
    painter.restore();
    const double d = h * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette[PaletteRole::accent]);
    // 0.67 is the middle of the area right of the strip, (0.34 + 1) / 2, so the dot sits centred
    // there.
    painter.drawEllipse(QRectF(w * 0.67 - d / 2, (h - d) / 2, d, d));
    QColor edge = palette[PaletteRole::textMuted];
    edge.setAlphaF(0.45f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    return QIcon(pixmap);
}

QIcon builtInThemeSwatch(int kind, QSize size, double dpr) { return themeSwatchIcon(builtInPalette(kind), size, dpr); }

QIcon swatchForThemeFile(const QString& path, QSize size, double dpr)
{
    QString name;
    ThemePalette palette;
    if (!readThemeJson(path, name, palette))
        return {};
    return themeSwatchIcon(palette, size, dpr);
}

QString themesFolder() { return documentsRoot() + QStringLiteral("/themes"); }

bool ensureThemesFolder()
{
    const QString folder = themesFolder();
    return QFileInfo(folder).isDir() || QDir().mkpath(folder);
}

// Sorted by file name, not theme name. Files that do not read as themes are left out, and a
// missing folder gives an empty list without being created.
QList<QPair<QString, QString>> listThemeFiles()
{
    QList<QPair<QString, QString>> files;
    const QDir folder(themesFolder());
    if (!folder.exists())
        return files;
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QString name;
        ThemePalette palette;
        if (readThemeJson(info.absoluteFilePath(), name, palette))
            files.append({name, info.absoluteFilePath()});
    }
    return files;
}

bool writeThemeFile(const QString& path, const QString& name, const ThemePalette& palette)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray text = writeThemeJson(name, palette, false);
    const bool written = file.write(text) == text.size();
    // Closing flushes the buffer, so an error such as a full disk may show up only now; that is
    // why error() is tested after close and not just the written count.
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return false;
    noteOwnWrite(path, text);
    return true;
}

// "My Theme #2" becomes "My-Theme--2.json": each replaced character gives its own dash, and runs
// are not merged. Letters outside ASCII stay.
QString themeFileNameFor(const QString& name)
{
    QString file = name;
    for (QChar& c : file)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('-');
    return file + QStringLiteral(".json");
}

QString exportFileNameFor(const QString& name)
{
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    return file.toLower() + QStringLiteral(".json");
}

// Tries the plain name first and then counts from 2: with ink.json and ink-2.json present the
// result is ink-3.json. The extension keeps its case, so Ink.JSON leads to Ink-2.JSON. Nothing is
// created here, so the path is free only at the time of the check.
QString freeThemePath(const QString& folder, const QString& fileName)
{
    QString path = folder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path))
        return path;
    QString stem = fileName;
    QString suffix;
    if (stem.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        suffix = stem.right(5);
        stem.chop(5);
    }
    for (int n = 2;; ++n) {
        path = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n) + suffix;
        if (!QFileInfo::exists(path))
            return path;
    }
}

// Mixes each channel separately: 100 towards 200 gives 135, and 200 towards 100 gives 165. Alpha
// is not carried over, so the result is opaque.
QColor topBarColour(const ThemePalette& palette)
{
    const QColor a = palette[PaletteRole::panelBg], b = palette[PaletteRole::workspaceBg];
    auto channel = [](int x, int y) { return int(std::lround(x + (y - x) * 0.35)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

QString checkMarkStyle()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString colour = currentPalette()[PaletteRole::textOnAccent].name(QColor::HexRgb);
    // The colour is part of the file name, so each tick colour gets its own picture and an
    // existing one is reused. White gives settings-check-ffffff.svg; mid(1) drops the "#".
    const QString path = folder + QStringLiteral("/settings-check-%1.svg").arg(colour.mid(1));
    if (!QFileInfo::exists(path)) {
        // Written whole or not at all, so a cut-off write never stays behind.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
                                  "<path d=\"M3.6 8.4l2.9 2.9 5.9-6.4\" fill=\"none\" stroke=\"%1\" stroke-width=\"2\" "
                                  "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
                       .arg(colour)
                       .toUtf8());
        if (!file.commit())
            return {};
    }
    return QStringLiteral("QCheckBox::indicator:checked { image: url(\"%1\"); }").arg(QDir::fromNativeSeparators(path));
}

void storeThemeSettings()
{
    const ThemePalette& palette = currentPalette();
    auto compact = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };

    QJsonObject colours;
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        const QColor& c = palette[entry.role];
        // Opaque colours are stored as #RRGGBB; the longer #AARRGGBB form is used only where alpha
        // would otherwise be lost.
        colours.insert(QLatin1String(entry.name), c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }

    const auto store = app::openNativeSettings();
    store->setValue(settingskey::themeName, theme::currentThemeName());
    store->setValue(settingskey::themePalette, compact(colours));

    // Removing the key for a default look matters as much as writing it: a value stored for an
    // earlier theme would otherwise remain beside the new palette. Shape and extra below follow
    // the same rule.
    if (palette.look == LookBlock {}) {
        store->remove(settingskey::themeLook);
    } else {
        QJsonObject look;
        for (const LookOption& option : lookOptionTable()) {
            const int choice = option.get(palette.look);
            look.insert(QLatin1String(option.key),
                        choice >= 0 && choice < int(option.choices.size()) ? QString::fromLatin1(option.choices[choice])
                                                                           : QString());
        }
        store->setValue(settingskey::themeLook, compact(look));
    }

    const QJsonObject shape = shapeTokensToJson(palette.shape);
    if (shape.isEmpty())
        store->remove(settingskey::themeShape);
    else
        store->setValue(settingskey::themeShape, compact(shape));

    const QString extra = themeExtraText(palette);
    if (extra.isEmpty())
        store->remove(settingskey::themeExtra);
    else
        store->setValue(settingskey::themeExtra, extra);
}

