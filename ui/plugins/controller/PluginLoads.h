#pragma once
// The main window's entry points that hand a plug-in file or an insert record
// to the back ends by format. [[ gui_thread ]]

#include <QJsonObject>
#include <QString>

class MainWindow;

/** A CLAP, VST2 (".so", or ".dll" from projects made elsewhere) or VST3 file; the id or negative. */
int loadPluginByPath(const QString& path, int channel, const QString& classIdText);

/** A VST2 file through the router; the router picks the 32- or 64-bit host program. */
int loadVst2ByPath(const QString& path, int channel);

/** A CLAP file; an empty id takes the file's first plug-in. */
int loadClapByPath(const QString& path, const QString& clapPluginId, int channel);

/** The module of the CLAP folders that offers the plug-in id; empty when none does. */
QString clapModuleForId(const QString& clapPluginId);

/** A plug-in from an insert record ("stockUid", "clapPluginId", "path"; "auId" is
    refused) on channel 0, its "state" (base64) queued for it; the id or negative. */
int createPluginFromJson(MainWindow* window, const QJsonObject& insert);
