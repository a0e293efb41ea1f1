#pragma once
// Plug-in list files (".mvplugins": what another computer has installed) and
// the one form in which plug-in names are compared in collaboration.

#include <QList>
#include <QSet>
#include <QString>

/** Trimmed, without a trailing " #<n>" and any " (32-bit)", lower case. */
QString normalisePluginName(const QString& name);

/** Replaces `names` by the file's normalised names; false (and `names`
    untouched) when the file is no plug-in list. */
bool readPluginList(const QString& path, QSet<QString>& names);

namespace collab {
/** The catalogue's instruments, then its effects, by name. */
QList<QString> installedPluginNames();
} // namespace collab
