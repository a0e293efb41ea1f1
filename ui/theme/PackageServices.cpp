#include "ui/theme/PackageServices.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Packages {

const Package* findById(const PackageList& packages, const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    for (const Package& package : packages)
        if (package.id == id)
            return &package;
    return nullptr;
}

QStringList iconSearchFolders(const PackageList& packages)
{
    QStringList folders;
    if (inSafeMode())
        return folders;
    const QString extra = qEnvironmentVariable("MORVELLAN_ICONS_EXTRA_DIR");
    if (!extra.isEmpty() && QFileInfo(extra).isDir())
        folders << QDir::fromNativeSeparators(extra);
    const QString themeId = sessionThemeId().isEmpty() ? activeThemeId() : sessionThemeId();
    if (const Package* theme = findById(packages, themeId)) {
        if (theme->usable() && theme->providesTheme() && theme->providesIcons())
            folders << theme->iconFolder();
    }
    for (const Package& package : packages)
        if (package.id != themeId && package.usable() && package.providesIcons() && !package.providesTheme())
            folders << package.iconFolder();
    return folders;
}

QString& sessionThemeId()
{
    static QString id;
    return id;
}

Package& sessionThemePackage()
{
    static Package package;
    return package;
}

std::function<PackageList()>& scanHook()
{
    static std::function<PackageList()> hook;
    return hook;
}

std::function<bool()>& safeModeHook()
{
    static std::function<bool()> hook;
    return hook;
}

bool inSafeMode()
{
    return safeModeHook() && safeModeHook()();
}

} // namespace Packages

Packages::PackageList scanPackages()
{
    return Packages::scanHook() ? Packages::scanHook()() : Packages::PackageList();
}

QString activeThemeId()
{
    return app::openSettings()->value(settingskey::activeTheme).toString();
}
