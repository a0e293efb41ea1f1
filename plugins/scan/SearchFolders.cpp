/*
 * Chooses the folders for a scan and brings a saved user list up to date on the way. Standard
 * folders come in numbered generations, and the settings remember the last one merged, so a folder
 * the user removes later is not added again. The environment variable and an empty saved list both
 * return earlier and write nothing.
 */
#include "plugins/scan/SearchFolders.h"

#include <QDir>
#include <QSettings>

namespace pluginscan {

QStringList standardFolderSet(int generation)
{
    // The standard VST3 and VST2 folders of this system; "~" is the user's home.
    const QString home = QDir::homePath();
    // A further generation also needs standardFolders and both uses of 2 in the merge below.
    switch (generation) {
    case 1:
        return { home + QStringLiteral("/.vst3"), QStringLiteral("/usr/lib/vst3"), QStringLiteral("/usr/local/lib/vst3"),
                 home + QStringLiteral("/.vst"), QStringLiteral("/usr/lib/vst"), QStringLiteral("/usr/local/lib/vst") };
    case 2:
        return { QStringLiteral("/usr/lib/lxvst") };
    default:
        return {};
    }
}

QStringList standardFolders()
{
    return standardFolderSet(1) + standardFolderSet(2);
}

} // namespace pluginscan

QStringList pluginSearchFolders()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PLUGIN_FOLDERS");
    if (!env.isEmpty())
        return env.split(QLatin1Char(';'), Qt::SkipEmptyParts);

    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    QStringList folders = settings.value(QStringLiteral("plugins/searchPaths")).toStringList();
    if (folders.isEmpty())
        return pluginscan::standardFolders();

    // Without the number, the older yes/no setting stands for generation 1 or none.
    int merged;
    if (settings.contains(QStringLiteral("plugins/standardPathsVersion")))
        merged = settings.value(QStringLiteral("plugins/standardPathsVersion")).toInt();
    else
        merged = settings.value(QStringLiteral("plugins/standardPathsMerged"), false).toBool() ? 1 : 0;
    if (merged < 2) {
        bool grown = false;
        // A stored 1 adds only "/usr/lib/lxvst"; a 0 adds both generations, skipping folders
        // already listed in any letter case.
        for (int generation = merged + 1; generation <= 2; ++generation)
            for (const QString& folder : pluginscan::standardFolderSet(generation))
                if (!folders.contains(folder, Qt::CaseInsensitive)) {
                    folders.append(folder);
                    grown = true;
                }
        // Written even when no folder was added, so the merge is not repeated.
        settings.setValue(QStringLiteral("plugins/standardPathsVersion"), 2);
        if (grown)
            settings.setValue(QStringLiteral("plugins/searchPaths"), folders);
    }
    return folders;
}
