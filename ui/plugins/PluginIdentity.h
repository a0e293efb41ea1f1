#pragma once
// Small facts about plug-in files and instances, and the two file steps of
// installing a dropped plug-in. [[ gui_thread ]]

#include <QString>

#include <cstdint>

struct PluginDescriptor;

namespace pluginui {

/** 1 VST3, 2 VST2, 3 CLAP, 4 in-house: by the stock uid, the CLAP id, else the file's suffix. */
int knownPluginFileName(const QString& path, const QString& stockUid, const QString& clapId);
/** The first of stock uid, CLAP id and AU id; else "vst3:" and the class id; else empty. */
QString pluginCatalogKey(const PluginDescriptor& descriptor);
/** "stock", "clap", "au", "vst3" or "vst2" by the id's range; `bridgedPath` is the
    file the VST2 host process runs, for its ids. */
QString pluginFormatName(std::int32_t pluginId, const QString& bridgedPath = QString());

/** A dropped plug-in and where it goes. */
struct PluginInstallItem
{
    QString sourcePath;
    QString targetFolder;
    bool bundle = false; // the source is a file inside a folder bundle

    /** Where the copy goes; empty when that would not be strictly inside the target folder. */
    QString destinationPath() const;
};

/** Adds a positive id once to the process-wide hidden ids, or removes its first occurrence. */
void setPluginHidden(std::int32_t pluginId, bool hidden);
/** A new in-house instance of the uid on the mixer channel; the host's answer (0 or less: failed). */
int addInHousePlugin(const QString& uid, int channel);

/** True when nothing is there; files and links go as files, folders with all inside. */
bool removePathRecursively(const QString& path);

/** Nothing on this system undoes the GUI thread's set-up: always false. */
inline bool restoreUiThreadOle()
{
    return false;
}

} // namespace pluginui
