#pragma once
// Plug-in files dropped on the window: what each one is, where it goes in the
// per-user plug-in folders, and the staged copy that puts it there. A copy is
// made beside the target under a hidden name and renamed into place, so a
// failed copy never leaves a half plug-in where the scan would find it.
// [[ gui_thread ]]

#include <QString>
#include <QStringList>

struct DroppedPluginFile {
    QString path;          // forward slashes, cleaned, no trailing "/"
    QString name;          // the file name without its last suffix
    int format = 0;        // 0 not a plug-in, 1 VST2, 2 VST3, 3 CLAP, 4 Audio Unit
    bool is32Bit = false;
    QString targetFolder;  // the per-user folder of the format
    bool ownsFolder = false;
    QStringList companions;
    bool alreadyInPluginFolder = false;
    QString problem;       // why it cannot be installed; empty when it can

    /** targetFolder + "/" + the file name, or + the plug-in's folder name when it owns it. */
    QString installTarget() const;
};

struct PluginInstallResult {
    bool ok = false;
    QString installedPath;
    QString error;
    QStringList companionsCopied;
    QString warning;
};

namespace pluginui {

/** The per-user folder of a format under the data folder: ".../Programs/Common/VST2",
    "VST3" or "CLAP"; empty for other formats. */
QString droppedPluginFolder(int format);

/** Judges the dropped path and fills its install record. */
DroppedPluginFile inspectDroppedPluginFile(const QString& path);

} // namespace pluginui

/** Copies a file, a folder tree or a symbolic link (recreated, not followed). */
bool copyTree(const QString& source, const QString& destination);

/** The install target when something is there (a broken link counts); else empty. */
QString existingInstallTarget(const DroppedPluginFile& file);

/** Copies the plug-in (and its companions) into its target folder through a staging copy. */
PluginInstallResult installDroppedPlugin(const DroppedPluginFile& file, bool replace);

/** Adds the folder to "plugins/searchPaths" unless a listed folder covers it. */
bool addPluginSearchFolder(const QString& folder);
