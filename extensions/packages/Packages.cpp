#include "extensions/packages/Packages.h"

#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Packages {
namespace {

const QString kBuiltInName = QStringLiteral("Varazuv Odid");

bool readTheme(const QString& file, QString& name, ThemePalette& palette)
{
    QString readName;
    ThemePalette read;
    fillDefaultPalette(read);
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
    if (text.compare(kBuiltInName, Qt::CaseInsensitive) == 0) {
        ThemePalette p;
        fillDefaultPalette(p);
        palette = p;
        name = kBuiltInName;
        return true;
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
