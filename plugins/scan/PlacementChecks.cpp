#include "plugins/scan/PlacementChecks.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/SearchFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace pluginscan {

namespace {

constexpr int kOwnFolderFiles = 2000;
constexpr qint64 kOwnFolderBytes = 268435456;
constexpr int kCompanionFiles = 20000;
constexpr qint64 kCompanionBytes = 4294967296LL;

bool neverCompanion(const QString& lowerName)
{
    static const char* const suffixes[] = { ".dll", ".so", ".vst3", ".clap", ".vst", ".component", ".dylib",
                                            ".aaxplugin", ".exe", ".msi", ".dmg", ".pkg", ".zip", ".rar",
                                            ".7z", ".tar", ".gz", ".bz2", ".xz", ".tgz" };
    for (const char* s : suffixes)
        if (lowerName.endsWith(QLatin1String(s)))
            return true;
    return false;
}

QStringList generalFolders()
{
    QStringList out { QDir::homePath(), QDir::rootPath(), QDir::tempPath() };
    for (const auto location : { QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation,
                                 QStandardPaths::DocumentsLocation, QStandardPaths::MusicLocation })
        out << QStandardPaths::writableLocation(location);
    return out;
}

} // namespace

QString userPluginFolder(int kind)
{
    switch (kind) {
    case PlacementVst2:
        return QDir::homePath() + QStringLiteral("/.vst");
    case PlacementVst3:
        return QDir::homePath() + QStringLiteral("/.vst3");
    case PlacementClap:
        return QDir::homePath() + QStringLiteral("/.clap");
    default:
        return QString();
    }
}

QString placementComparisonForm(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString form = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    while (form.size() > 1 && form.endsWith(QLatin1Char('/')))
        form.chop(1);
    return form.toLower();
}

bool isInsidePluginFolder(const QString& path)
{
    QStringList folders = pluginSearchFolders();
    for (int kind : { PlacementVst2, PlacementVst3, PlacementClap })
        folders << userPluginFolder(kind);
    const QString form = placementComparisonForm(path);
    for (const QString& folder : folders) {
        const QString f = placementComparisonForm(folder);
        if (f.isEmpty())
            continue;
        if (form == f || form.startsWith(f == QLatin1String("/") ? f : f + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isGeneralFolder(const QString& folder)
{
    const QString form = placementComparisonForm(folder);
    for (const QString& general : generalFolders()) {
        const QString g = placementComparisonForm(general);
        if (!g.isEmpty() && g == form)
            return true;
    }
    if (QDir(folder).isRoot())
        return true;
    return form.count(QLatin1Char('/')) < 2;
}

bool folderHoldsOnlyPlugin(const QString& pluginPath)
{
    const QFileInfo plugin(pluginPath);
    const QString folder = plugin.absolutePath();
    if (isGeneralFolder(folder))
        return false;
    const QString self = placementComparisonForm(plugin.absoluteFilePath());
    int count = 0;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        ++count;
        total += info.size();
        if (count > kOwnFolderFiles || total > kOwnFolderBytes)
            return false;
        const QString form = placementComparisonForm(file);
        if (form == self)
            continue;
        if (form.endsWith(QLatin1String(".dll")) || form.endsWith(QLatin1String(".so"))) {
            if (inspectPluginBinary(file, vst2EntryNames()).hasExport)
                return false;
        }
        if (form.endsWith(QLatin1String(".vst3")) || form.endsWith(QLatin1String(".clap")) ||
            form.contains(QLatin1String(".vst3/")) || form.contains(QLatin1String(".clap/")))
            return false;
    }
    return true;
}

QStringList companionFiles(const QString& pluginPath)
{
    const QFileInfo plugin(pluginPath);
    const QString fileName = plugin.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 ? fileName : fileName.left(dot);
    if (stem.isEmpty())
        return {};
    const QDir folder(plugin.absolutePath());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList out;
    int count = 0;
    qint64 total = 0;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == fileName)
            continue;
        if (name.compare(stem, Qt::CaseInsensitive) != 0 &&
            !name.startsWith(stem + QLatin1Char('.'), Qt::CaseInsensitive))
            continue;
        if (neverCompanion(name.toLower()))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            QDirIterator it(entry.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                ++count;
                total += it.fileInfo().size();
                if (count > kCompanionFiles || total > kCompanionBytes)
                    return {};
            }
        } else {
            ++count;
            total += entry.size();
            if (count > kCompanionFiles || total > kCompanionBytes)
                return {};
        }
        out << entry.absoluteFilePath();
    }
    return out;
}

} // namespace pluginscan
