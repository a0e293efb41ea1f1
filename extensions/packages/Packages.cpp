/*
 * Turns a theme argument into a palette and words the reason why no skin is worn.
 * resolveThemeArgument tries listed packages, a package folder, built-in names and a theme file,
 * in that order, and the first match wins. It notes the source in sessionThemeId, as a package id
 * or as "-" when no package supplies the theme. A package given as a folder is also kept whole in
 * sessionThemePackage, since the scanned list need not contain it, and skinOffReason therefore
 * looks there before searching the list.
 */
#include "extensions/packages/Packages.h"

#include "extensions/packages/PackageRecord.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"

#include <QFileInfo>

namespace Packages {
namespace {

// Safe mode turns every theme package away, which leaves the built-in themes and plain theme files
// to choose from.
bool themeUsable(const Package& p)
{
    return p.payloads.contains(QStringLiteral("theme")) && p.usable() && !inSafeMode();
}

// Built-in kinds in the order a name is matched.
constexpr int kMatchOrder[] = { 1, 4, 3, 2, 0 };

} // namespace

bool resolveThemeArgument(const QString& argument, QString& name, ThemePalette& palette, QString* error)
{
    QString text = argument.trimmed();
    // The prefix skips packages, folders and files, so a built-in theme stays reachable when a
    // package has the same name. Its 8 characters are cut and the rest trimmed, so a space after
    // the colon does no harm.
    const bool builtinOnly = text.startsWith(QLatin1String("builtin:"), Qt::CaseInsensitive);
    if (builtinOnly)
        text = text.mid(8).trimmed();
    if (!builtinOnly) {
        for (const Package& p : scanPackages()) {
            if (!themeUsable(p))
                continue;
            // Read into locals, because a package that turns out not to match must not change the
            // caller's name and palette. The file has to be read before the comparison, since its
            // theme name is one of the three names that may match.
            QString themeName;
            ThemePalette read;
            if (!readThemeJson(p.themeJsonPath(), themeName, read))
                continue;
            if (text.compare(p.id, Qt::CaseInsensitive) != 0 && text.compare(p.name, Qt::CaseInsensitive) != 0
                && text.compare(themeName, Qt::CaseInsensitive) != 0)
                continue;
            name = themeName.isEmpty() ? p.name : themeName;
            palette = read;
            sessionThemeId() = p.id;
            return true;
        }
        // A folder with a manifest is settled here, by success or by an error that carries the
        // package's own problem. A folder without one falls through to the built-in names.
        if (!text.isEmpty() && QFileInfo(text).isDir() && QFileInfo::exists(text + QStringLiteral("/manifest.json"))) {
            const Package p = readPackageFolder(text, false);
            QString themeName;
            ThemePalette read;
            if (themeUsable(p) && readThemeJson(p.themeJsonPath(), themeName, read)) {
                name = themeName.isEmpty() ? p.name : themeName;
                palette = read;
                sessionThemeId() = p.id;
                sessionThemePackage() = p;
                return true;
            }
            if (error)
                *error = QStringLiteral("--theme: the folder '%1' is not a usable theme package (%2)")
                             .arg(argument, p.problem.isEmpty() ? QStringLiteral("no theme.json") : p.problem);
            return false;
        }
    }
    // From here on no package can supply the theme; skinOffReason knows "-" as that case.
    sessionThemeId() = QStringLiteral("-");
    for (const int kind : kMatchOrder) {
        if (text.compare(builtInThemeName(kind), Qt::CaseInsensitive) == 0) {
            palette = builtInPalette(kind);
            name = builtInThemeName(kind);
            return true;
        }
    }
    if (!builtinOnly && QFileInfo(text).isFile() && readThemeJson(text, name, palette))
        return true;
    if (error)
        *error = QStringLiteral("--theme: nothing is called '%1' (give a theme's name, a package id, "
                                "builtin:<name> or a theme file)")
                     .arg(argument);
    return false;
}

} // namespace Packages

namespace skinparts {

// Returns the first reason that applies, going from the run's switches through the choice of theme
// to the package itself. The usable test comes before the payload tests, so a disabled package is
// reported as such even if it also has no skin.
QString skinOffReason(const Packages::PackageList& packages)
{
    if (noSkinRequested())
        return QStringLiteral("--no-skin");
    if (Packages::inSafeMode())
        return QStringLiteral("safe mode");
    const QString id = Packages::effectiveThemeId();
    if (id.isEmpty() || id == QLatin1String("-"))
        return QStringLiteral("the theme comes from no package");
    const Packages::Package* p = &Packages::sessionThemePackage();
    if (p->id != id)
        p = Packages::findById(packages, id);
    if (!p)
        return QStringLiteral("the theme package '%1' was not found").arg(id);
    if (!p->usable())
        return QStringLiteral("'%1' is disabled, broken or incompatible").arg(id);
    const bool theme = p->payloads.contains(QStringLiteral("theme"));
    const bool skin = p->payloads.contains(QStringLiteral("skin"));
    // Both payloads are there and the package is usable, so none of the reasons known here
    // explains a missing skin.
    if (theme && skin)
        return QStringLiteral("unknown");
    if (theme)
        return QStringLiteral("'%1' is not a Look (it has no skin/ folder)").arg(id);
    return QStringLiteral("'%1' provides no theme").arg(id);
}

} // namespace skinparts
