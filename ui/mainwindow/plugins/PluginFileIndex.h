#pragma once
// Lookups of plug-in files on this computer: the installed files by name (for
// foreign projects whose stored paths do not exist here), the class ids under
// which a VST3 version of a VST2 plug-in would be found, and the memory a
// ready copy of a plug-in costs. [[ gui_thread ]]

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

class PluginFileIndex {
public:
    /** Fills the tables on the first call; later calls do nothing. */
    void build();
    /** Files found under the folders, in order (the folder walk of build()). */
    void addFiles(const QStringList& files);
    /** The program-file table's insertion rule: a program of this system wins over a Windows one. */
    static void addDll(QHash<QString, QString>& table, const QString& key, const QString& path);

    QHash<QString, QString> vst3; // lower-case base name of the bundle root or ".vst3" file
    QHash<QString, QString> dll;  // lower-case base name of the ".so" or ".dll" file
    bool built = false;
};

struct ImportedPlugin {
    /** The candidate class ids (32 upper-case hex digits each) joined with ",". */
    static QString vst3ClassIdsForVst2(std::uint32_t id, const QStringList& names);
};

/** Bytes of memory a ready copy of the plug-in is taken to cost. */
std::int64_t pluginLoadCostBytes(const QString& path);
