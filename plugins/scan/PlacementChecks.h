#pragma once
// Where a plug-in file lies and what would travel with it when it is put into
// a plug-in folder. These only look at the disk; none of them moves anything.
// [[ gui_thread ]]

#include <QString>
#include <QStringList>

namespace pluginscan {

/** The format kinds of the placement checks: 1 VST2, 2 VST3, 3 CLAP. */
enum PlacementKind { PlacementVst2 = 1, PlacementVst3 = 2, PlacementClap = 3 };

/** The per-user folder of a kind: ~/.vst, ~/.vst3 or ~/.clap; empty for other kinds. */
QString userPluginFolder(int kind);

/** Forward slashes, cleaned, no trailing separator, lower case; empty for an empty path. */
QString placementComparisonForm(const QString& path);

/** The path equals or lies below a search folder or a per-user folder. */
bool isInsidePluginFolder(const QString& path);

/** Home, root, temp and the standard download, desktop, documents and music
    folders, any root, and any folder with fewer than two "/" in its form. */
bool isGeneralFolder(const QString& folder);

/** The plug-in's folder holds no other plug-in and at most 2,000 files and
    256 MiB below it; false for a general folder. */
bool folderHoldsOnlyPlugin(const QString& pluginPath);

/** The entries beside the plug-in named as its stem or stem + "." (any case),
    except plug-in and archive files, in listing order; empty when they hold
    more than 20,000 files or 4 GiB together. */
QStringList companionFiles(const QString& pluginPath);

} // namespace pluginscan
