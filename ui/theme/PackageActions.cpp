/*
 * Answers small questions about packages and stores the chosen layout in the settings, beside a
 * table of callbacks that other code fills. Proposing an id goes through that table and falls back
 * to packageauthoring; the remaining helpers work from their arguments or from the settings store.
 */
#include "ui/theme/PackageActions.h"

#include "app/core/SettingsStore.h"
#include "ui/theme/PackageAuthoring.h"

#include <QDir>

namespace packageactions {

Hooks& hooks()
{
    static Hooks table;
    return table;
}

QString proposePackageId(const QString& author, const QString& name)
{
    // An unset std::function tests false; calling it would throw.
    if (hooks().proposePackageId)
        return hooks().proposePackageId(author, name);
    return packageauthoring::suggestPackageId(author, name);
}

bool declaresPermission(const Packages::Package& package, int permission)
{
    // The position is the permission number, so the order must not change.
    static const char* const names[] = {"files.read", "files.write", "network", "midi.out", "process.spawn"};
    for (const QString& entry : package.permissions) {
        const QString name = entry.trimmed();
        // Both the name and its number must match, so a number outside 0 to 4 gives false.
        for (int i = 0; i < 5; ++i)
            if (name == QLatin1String(names[i]) && i == permission)
                return true;
    }
    return false;
}

QString providesText(const Packages::Package& package)
{
    return package.provides.isEmpty() ? QStringLiteral("provides nothing") : package.provides.join(QStringLiteral(", "));
}

bool isInsideFolder(const QString& folder, const QString& path)
{
    const QString f = QDir::cleanPath(folder);
    const QString p = QDir::cleanPath(path);
    if (f.isEmpty() || p.isEmpty())
        return false;
    // The added slash keeps "/a/bc" from counting as inside "/a/b"; a root such as "/" already
    // ends in one.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

QString activeLayoutId()
{
    return app::openSettings()->value(QStringLiteral("packages/activeLayout")).toString();
}

void setActiveLayoutId(const QString& id)
{
    auto settings = app::openSettings();
    if (id.isEmpty())
        settings->remove(QStringLiteral("packages/activeLayout"));
    else
        settings->setValue(QStringLiteral("packages/activeLayout"), id);
}

void setActiveBuiltInLayout(const QString& name)
{
    auto settings = app::openSettings();
    if (name.isEmpty())
        settings->remove(QStringLiteral("layout/builtIn"));
    else
        settings->setValue(QStringLiteral("layout/builtIn"), name);
}

} // namespace packageactions
