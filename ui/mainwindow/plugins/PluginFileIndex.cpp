/*
 * Builds two lookup tables from lower-case base names to plug-in paths by walking the search
 * folders on the first build() call. Each listed path is tried as part of a VST3 bundle first and
 * as a loose ".so" or ".dll" second, and the two tables settle name clashes by different rules.
 * The remaining functions pass straight through to the VST2-to-VST3 class id mapping and the
 * ready-copy cost.
 */
#include "ui/mainwindow/plugins/PluginFileIndex.h"

#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/Vst3WrapperIds.h"

#include <QFileInfo>

namespace {

bool endsWith(const QString& path, const char* suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

bool isProgramFile(const QString& path)
{
    return endsWith(path, ".so") || endsWith(path, ".dll");
}

QString bundleRootOf(const QString& path)
{
    // Files inside a bundle stand for the bundle: "/p/Foo.vst3/Contents/x/Foo.so" gives
    // "/p/Foo.vst3", so its inner program never reaches the dll table.
    const qsizetype at = path.indexOf(QLatin1String("/Contents/"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at);
    if (endsWith(path, ".vst3"))
        return path; // a bundle folder or a single-file plug-in
    return QString();
}

} // namespace

void PluginFileIndex::addDll(QHash<QString, QString>& table, const QString& key, const QString& path)
{
    // A file called just ".so" has an empty base name and could not be looked up by name.
    if (key.isEmpty())
        return;
    const auto it = table.find(key);
    if (it == table.end()) {
        table.insert(key, path);
        return;
    }
    // This system runs ".so" programs: one replaces a stored Windows ".dll", never the other way.
    if (endsWith(path, ".so") && endsWith(*it, ".dll"))
        *it = path;
}

void PluginFileIndex::addFiles(const QStringList& files)
{
    for (const QString& path : files) {
        const QString root = bundleRootOf(path);
        if (!root.isEmpty()) {
            const QString key = QFileInfo(root).completeBaseName().toLower();
            // Several files of one bundle give the same key; the first root found stays, so
            // earlier folders win.
            if (!vst3.contains(key))
                vst3.insert(key, root);
        } else if (isProgramFile(path)) {
            addDll(dll, QFileInfo(path).completeBaseName().toLower(), path);
        }
    }
}

void PluginFileIndex::build()
{
    if (built)
        return;
    built = true;
    // The configured folders come before the standard ones, which gives them precedence in the
    // vst3 table.
    QStringList folders = pluginSearchFolders();
    for (const QString& folder : pluginscan::standardFolders())
        if (QFileInfo(folder).isDir())
            folders << folder;
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        QStringList files;
        for (const pluginscan::FileRecord& record : pluginscan::listPluginFiles(folder))
            files << record.path;
        addFiles(files);
    }
}

QString ImportedPlugin::vst3ClassIdsForVst2(std::uint32_t id, const QStringList& names)
{
    return vst3WrapperClassIds(id, names);
}

std::int64_t pluginLoadCostBytes(const QString& path)
{
    return std::int64_t(readyCopyCostBytes(path));
}
