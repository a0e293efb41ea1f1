#pragma once
// The judgement of one file the user wants to add as a plug-in: its format,
// computer and bitness, where it lies and what travels with it, and the one
// sentence that says why it cannot be used. Reads names, folder listings and
// module headers only; never loads plug-in code. [[ gui_thread ]]

#include <QString>
#include <QStringList>

namespace pluginui {

struct PluginFileVerdict {
    QString path;             // "/" separators, cleaned, no trailing "/" (a lone "/" stays)
    QString name;             // the file name without its last extension
    int format = 0;           // 0 not usable, 1 VST2, 2 VST3, 3 CLAP, 4 Audio Unit
    int platform = 0;         // 0 not told, 1 Windows, 2 Linux, 3 macOS
    bool is32Bit = false;
    QString userFolder;       // where such a plug-in is installed for this user
    bool ownFolder = false;   // a VST2 outside the plug-in folders alone in its folder
    QStringList companions;   // what travels with it when it is installed
    bool insideFolder = false;
    QString message;          // empty when this computer can run it
};

/** Judges the file at the path. */
PluginFileVerdict explainLoadFailure(const QString& path);

} // namespace pluginui

/** The file's first four bytes are 0x7F "ELF". */
bool isElfFile(const QString& path);

/** The file's first two bytes are "MZ". */
bool isPeFile(const QString& path);
