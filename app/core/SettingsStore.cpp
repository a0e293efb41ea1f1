/*
 * Opens settings stores on demand and works out the projects folder and the version text.
 * applySettingsFolder has to run before the stores it should redirect are opened, because it
 * changes process-wide QSettings defaults that existing objects do not take up.
 */
#include "app/core/SettingsStore.h"

#include "app/core/SettingsKeys.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

namespace {
constexpr int kVersionMajor = 2027;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 0;
}

std::unique_ptr<QSettings> openSettings()
{
    if (qEnvironmentVariableIsSet("MORVELLAN_SETTINGS_DIR"))
        return std::make_unique<QSettings>();
    return openNativeSettings();
}

std::unique_ptr<QSettings> openNativeSettings()
{
    // This constructor uses the native format whatever default format is set, so a settings folder
    // does not redirect it.
    return std::make_unique<QSettings>(QString::fromLatin1(kStoreName), QString::fromLatin1(kStoreName));
}

QString applySettingsFolder()
{
    const QString folder = qEnvironmentVariable("MORVELLAN_SETTINGS_DIR");
    if (folder.isEmpty())
        return QString();
    // A folder that cannot be made is not reported; the store then reads nothing.
    QDir().mkpath(folder);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    return folder;
}

QString projectsFolder()
{
    const QString stored = openNativeSettings()->value(settingskey::projectsFolder).toString().trimmed();
    // A relative path would depend on the working directory, so it gets the default, as does blank
    // text.
    if (stored.isEmpty() || QDir::isRelativePath(stored)) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QDir::cleanPath(documents + QStringLiteral("/Morvellan/Songs"));
    }
    return QDir::cleanPath(stored);
}

QString versionString()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
}

} // namespace app
