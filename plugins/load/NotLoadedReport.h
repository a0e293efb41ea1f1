#pragma once
// The plug-ins of a project that did not load, as the missing plug-ins dialog
// lists them; the located files handed back from it; the explanation of a
// stock plug-in that failed; the effect-chain file beside an audio file.
// [[ gui_thread ]]

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace missingplugins {

/** One row of the missing plug-ins dialog. */
struct Entry {
    QString name;
    QString tag;              // "VST3", "VST2", "CLAP", "AU", "Morvellan" or empty
    QString why;
    int uses = 1;             // the project's plug-ins it stands for
    bool searchable = true;
    bool locatable = false;
    QStringList paths;        // the paths the project knew it under
};

/** A plug-in the user located: every path the project knew and the file picked. */
struct Relocation {
    QStringList paths;
    QString path;
};

} // namespace missingplugins

/** Entries with the same name (any case) and the same tag (exactly) become one:
    uses added, new paths appended, locatable when any is; the first one's texts stay. */
QList<missingplugins::Entry> mergeNotLoadedEntries(const QList<missingplugins::Entry>& entries);

/** Why the stock plug-in file failed, from the in-house host's load report. */
QString stockPluginLoadReport(const QString& fileName);
/** The same over a given report text. */
QString stockPluginLoadReportFrom(const QString& fileName, const QString& report);

/** The effect-chain file beside an audio file: its full path with ".mvfx" appended. */
QString effectChainSidecarPath(const QString& audioPath);

/** An insert of an effect-chain file may be rebuilt: a stock or CLAP id, or a
    file inside the plug-in folders (a CLAP id is looked up among the CLAP
    folders' modules, never by its path). A shared sound pack's audio must never make
    the program load code lying beside it. */
bool sidecarInsertAllowed(const QJsonObject& insert);

namespace engine {

/** Copies the in-house host's load report ("folder: " lines and "path: reason"
    lines) into the buffer, cut to size - 1 and terminated; returns its full
    length. A null buffer only returns the length. */
int inHousePluginReport(char* buffer, int size);

} // namespace engine
