#include "ui/theme/PackageServices.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/Icons.h"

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

QString resourceFolder()
{
    static const QString folder = findResourceRoot();
    return folder;
}

QString& bundledFolderOverride()
{
    static QString folder;
    return folder;
}

QString bundledFolder()
{
    if (!bundledFolderOverride().isEmpty())
        return bundledFolderOverride();
    return resourceFolder() + QStringLiteral("/Packages");
}

QString effectiveThemeId()
{
    return sessionThemeId().isEmpty() ? activeThemeId() : sessionThemeId();
}

QString fontsExtraDir()
{
    const QString extra = qEnvironmentVariable("MORVELLAN_FONTS_EXTRA_DIR");
    if (extra.isEmpty() || !QFileInfo(extra).isDir())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(extra));
}

bool isTrustedFontFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString extra = fontsExtraDir();
    if (!extra.isEmpty() && cleaned == extra)
        return true;
    const QString bundled = QDir::cleanPath(bundledFolder());
    return !bundled.isEmpty() && cleaned.startsWith(bundled + QLatin1Char('/'))
           && cleaned.endsWith(QLatin1String("/fonts"));
}

namespace {

bool active(const Package& p)
{
    return p.usable() && !inSafeMode();
}

} // namespace

QStringList iconSearchFolders(const PackageList& packages)
{
    QStringList folders;
    if (inSafeMode())
        return folders;
    const QString extra = qEnvironmentVariable("MORVELLAN_ICONS_EXTRA_DIR");
    if (!extra.isEmpty() && QFileInfo(extra).isDir())
        folders << QDir::fromNativeSeparators(extra);
    const QString theme = QStringLiteral("theme"), icons = QStringLiteral("icons");
    if (const Package* p = findById(packages, effectiveThemeId()))
        if (active(*p) && p->payloads.contains(theme) && p->payloads.contains(icons))
            folders << p->iconFolder();
    for (const Package& p : packages)
        if (active(p) && p.payloads.contains(icons) && !p.payloads.contains(theme))
            folders << p.iconFolder();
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

QString packageFontsFolder(const Packages::PackageList& packages)
{
    if (Packages::inSafeMode())
        return QString();
    if (const Packages::Package* p = Packages::findById(packages, Packages::effectiveThemeId()))
        if (p->builtIn && p->usable() && p->payloads.contains(QStringLiteral("theme"))
            && p->payloads.contains(QStringLiteral("fonts")))
            return p->folder + QStringLiteral("/fonts");
    return Packages::fontsExtraDir();
}
