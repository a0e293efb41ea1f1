#include "extensions/packages/Packages.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Packages {
namespace {

bool readTheme(const QString& file, QString& name, ThemePalette& palette)
{
    QString readName;
    ThemePalette read;
    if (!readThemeJson(file, readName, read))
        return false;
    name = readName.isEmpty() ? QFileInfo(file).dir().dirName() : readName;
    palette = read;
    return true;
}

} // namespace

QString builtInFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Packages");
}

bool resolveThemeArgument(const QString& argument, QString& name, ThemePalette& palette, QString* error)
{
    QString text = argument.trimmed();
    const bool builtinOnly = text.startsWith(QLatin1String("builtin:"), Qt::CaseInsensitive);
    if (builtinOnly)
        text = text.mid(8).trimmed();
    if (!builtinOnly && !text.isEmpty()) {
        const QString own = builtInFolder() + QLatin1Char('/') + text + QStringLiteral("/theme.json");
        if (!text.contains(QLatin1Char('/')) && readTheme(own, name, palette))
            return true;
        if (QFileInfo(text).isDir() && readTheme(text + QStringLiteral("/theme.json"), name, palette))
            return true;
    }
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        if (text.compare(builtInThemeName(kind), Qt::CaseInsensitive) == 0) {
            palette = builtInPalette(kind);
            name = builtInThemeName(kind);
            return true;
        }
    }
    if (!builtinOnly && QFileInfo(text).isFile() && readTheme(text, name, palette))
        return true;
    if (error)
        *error = QStringLiteral("--theme: nothing is called '%1' (give a theme's name, a package id, "
                                "builtin:<name> or a theme file)")
                     .arg(argument);
    return false;
}

} // namespace Packages
