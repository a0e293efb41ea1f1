#pragma once
// The scan: rebuilds the catalogue from the search folders and the plug-in
// hosts on the calling thread (the user interface's), with up to 8 threads
// reading file facts; reports progress texts and leaves timing marks and
// figures. It must not run twice at once.

#include "plugins/scan/PluginCaches.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

/** Rebuilds and saves the catalogue; forced re-reads every file's facts. */
void scanVstPlugins(bool forced);

namespace pluginscan {

/** Replaces the progress callback (called on the scanning thread); empty clears it. */
void setScanProgressCallback(std::function<void(const QString&)> callback);

/** The last scan's figures: walkMs, readMs, typeMs, vstFiles, clapMs, stockAndAuMs, totalMs. */
QMap<QString, QVariant> lastScanTimings();

/** Reads the facts of listed files that lack them (all of them when forced). */
void primeFileFacts(const QList<FileRecord>& files, bool forced);

} // namespace pluginscan
