/*
 * Judges a dropped plug-in file, copies it into the per-user folder of its format and can extend
 * the list of scanned folders. inspectDroppedPluginFile() fills a record, existingInstallTarget()
 * tells whether something already occupies its target, and installDroppedPlugin() carries the
 * record out. Plug-in and companions are both copied to a staging name inside the target folder
 * and then renamed. Folder comparisons go through one normalised form, so spelling differences
 * such as a trailing slash do not matter.
 */
#include "ui/mainwindow/plugins/PluginFileInstall.h"

#include "model/WinPath.h"
#include "plugins/load/PluginFileVerdict.h"
#include "plugins/scan/PlacementChecks.h"
#include "plugins/scan/SearchFolders.h"
#include "ui/plugins/PluginIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Starts with the slash, so folder + kStaging + name is an entry of the target folder itself. The
// final rename then stays within one folder instead of becoming a second copy.
const QString kStaging = QStringLiteral("/.morvellan-partial-");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

/** Something is at the path: a file, a folder or a link (also a broken one). */
bool occupied(const QString& path)
{
    // exists() follows links and is false for a broken one, hence the separate link test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

/** Slashes, cleaned, no trailing "/", and lower case only where names ignore case. */
QString folderForm(const QString& folder)
{
    QString form = winpath::clean(folder);
    // The size test keeps the root "/" from being chopped to nothing.
    while (form.size() > 1 && form.endsWith(QLatin1Char('/')))
        form.chop(1);
    return winpath::isCaseInsensitive(form) ? form.toLower() : form;
}

// Both arguments must already be in folderForm(). The added slash makes "/a/VST2" cover
// "/a/VST2/x.so" but not "/a/VST2old"; the root already ends with its slash.
bool underForm(const QString& form, const QString& folder)
{
    return form == folder || form.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

/** Stages the source beside the destination, then renames it over the destination. */
bool stageAndRename(const QString& source, const QString& folder, const QString& destination, bool removeOld)
{
    const QString staging = folder + kStaging + QFileInfo(destination).fileName();
    // Clears a staging copy left by an interrupted run, because QFile::copy() refuses an existing
    // destination.
    if (!pluginui::removePathRecursively(staging))
        return false;
    if (!copyTree(source, staging)) {
        pluginui::removePathRecursively(staging);
        return false;
    }
    // QFile::rename() does not overwrite, so an old destination has to be removed first, and only
    // after the new copy is complete.
    if ((removeOld && !pluginui::removePathRecursively(destination)) || !QFile::rename(staging, destination)) {
        pluginui::removePathRecursively(staging);
        return false;
    }
    return true;
}

} // namespace

QString DroppedPluginFile::installTarget() const
{
    // With ownsFolder, "/dl/Synth/Synth.dll" is installed as "Synth" under the target folder,
    // otherwise as "Synth.dll".
    const QFileInfo info(path);
    const QString name = ownsFolder ? QFileInfo(info.absolutePath()).fileName() : info.fileName();
    return targetFolder + QLatin1Char('/') + name;
}

namespace pluginui {

QString droppedPluginFolder(int format)
{
    static const char* const names[] = { "VST2", "VST3", "CLAP" };
    if (format < 1 || format > 3)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Programs/Common/") +
           QLatin1String(names[format - 1]);
}

DroppedPluginFile inspectDroppedPluginFile(const QString& path)
{
    const PluginFileVerdict v = explainLoadFailure(path);
    DroppedPluginFile d;
    d.path = v.path;
    d.name = v.name.isEmpty() ? QFileInfo(v.path).fileName() : v.name;
    d.format = v.format;
    d.is32Bit = v.is32Bit;
    d.problem = v.message;
    // Leaves targetFolder empty: a record with a problem or without a format is not meant for
    // installDroppedPlugin().
    if (!d.problem.isEmpty() || d.format == 0)
        return d;
    d.targetFolder = droppedPluginFolder(d.format);
    if (d.targetFolder.isEmpty()) {
        d.problem = QStringLiteral("Morvellan has no folder for %1 here.").arg(QFileInfo(d.path).fileName());
        return d;
    }
    // The scanned folders and every per-user folder, the drop's own among them.
    d.alreadyInPluginFolder = v.insideFolder;
    const QString form = folderForm(d.path);
    for (int format = 1; format <= 3 && !d.alreadyInPluginFolder; ++format)
        d.alreadyInPluginFolder = underForm(form, folderForm(droppedPluginFolder(format)));
    // Only a VST2 file that is not yet in a plug-in folder gets these fields. Either its whole
    // folder is copied, or the file alone with its companions listed one by one, never both.
    if (d.format == 1 && !d.alreadyInPluginFolder) {
        d.ownsFolder = v.ownFolder;
        if (!d.ownsFolder)
            d.companions = v.companions;
    }
    return d;
}

} // namespace pluginui

bool copyTree(const QString& source, const QString& destination)
{
    // The link test must come before isDir(), which follows links: a link to a folder would
    // otherwise be copied as a full tree.
    const QFileInfo info(source);
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget().isEmpty() ? QFile::symLinkTarget(source) : info.symLinkTarget(),
                           destination);
    if (info.isDir()) {
        if (!QDir().mkpath(destination))
            return false;
        const QDir dir(source);
        // Hidden entries are left out by default and broken links are listed only with System;
        // without these flags the copy could silently lack files.
        const QStringList entries =
            dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Unsorted);
        for (const QString& entry : entries)
            if (!copyTree(dir.filePath(entry), destination + QLatin1Char('/') + entry))
                return false;
        return true;
    }
    return QFile::copy(source, destination);
}

QString existingInstallTarget(const DroppedPluginFile& file)
{
    const QString target = file.installTarget();
    return occupied(target) ? target : QString();
}

// Replaces an occupied target only when `replace` is set; otherwise it reports an error and leaves
// the target as it was. r.ok speaks for the plug-in itself, not for its companions.
PluginInstallResult installDroppedPlugin(const DroppedPluginFile& file, bool replace)
{
    PluginInstallResult r;
    r.installedPath = file.installTarget();
    const QString folder = file.targetFolder;
    if (!QDir().mkpath(folder)) {
        r.error = QStringLiteral("The folder %1 could not be created.").arg(native(folder));
        return r;
    }
    const QString source = file.ownsFolder ? QFileInfo(file.path).absolutePath() : file.path;
    const QString staging = folder + kStaging + QFileInfo(r.installedPath).fileName();
    pluginui::removePathRecursively(staging);
    // The copy is finished before the target is looked at, so a full disk or an unreadable source
    // leaves the installed plug-in untouched.
    if (!copyTree(source, staging)) {
        pluginui::removePathRecursively(staging);
        r.error = QStringLiteral("It could not be copied into %1.").arg(native(folder));
        return r;
    }
    if (!existingInstallTarget(file).isEmpty()) {
        if (!replace) {
            pluginui::removePathRecursively(staging);
            r.error = QStringLiteral("A plug-in of that name is already there.");
            return r;
        }
        if (!pluginui::removePathRecursively(r.installedPath)) {
            pluginui::removePathRecursively(staging);
            r.error = QStringLiteral("The copy already in %1 could not be replaced (is it in use?).").arg(native(folder));
            return r;
        }
    }
    if (!QFile::rename(staging, r.installedPath)) {
        pluginui::removePathRecursively(staging);
        r.error = QStringLiteral("It could not be put into %1.").arg(native(folder));
        return r;
    }
    // Set before the companions are handled: one that fails only yields a warning, since the
    // plug-in is already in place.
    r.ok = true;

    for (const QString& companion : file.companions) {
        const QString name = QFileInfo(companion).fileName();
        const QString destination = folder + QLatin1Char('/') + name;
        const bool there = occupied(destination);
        // Without `replace` an existing companion is kept and does not appear in companionsCopied.
        if (there && !replace)
            continue;
        if (stageAndRename(companion, folder, destination, there))
            r.companionsCopied << name;
        else
            r.warning = QStringLiteral("%1 could not be copied beside it, and it may need it.").arg(name);
    }
    return r;
}

// Returns false and writes nothing when a listed folder is the same as or above the given one. The
// comparison uses the normalised form, while the setting receives the folder as the caller spelled
// it.
bool addPluginSearchFolder(const QString& folder)
{
    const QString form = folderForm(folder);
    QStringList folders = pluginSearchFolders();
    for (const QString& known : std::as_const(folders)) {
        const QString k = folderForm(known);
        // An empty entry has to be skipped: underForm() would turn it into "/" and find every
        // absolute path covered.
        if (!k.isEmpty() && underForm(form, k))
            return false;
    }
    folders << folder;
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    settings.setValue(QStringLiteral("plugins/searchPaths"), folders);
    settings.setValue(QStringLiteral("plugins/standardPathsVersion"), 2);
    return true;
}
