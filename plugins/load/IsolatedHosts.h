#pragma once
// The per-file choice to run a plug-in in a separate host process
// (setting plugins/isolatedHosts). [[ gui_thread ]]

#include <QString>
#include <QVariantMap>

/** -1 nothing stored (the program-wide choice), 0 in process, 1 separate process. */
int isolatedHostModeFor(const QString& path);

/** The stored map: cleaned path to bool. */
QVariantMap loadIsolatedHosts();

namespace readycopy {

/** Stores the choice; not isolating removes the entry, except for DecentSampler,
    whose built-in default is overridden with false. */
void setIsolatedHost(const QString& path, bool isolate);

} // namespace readycopy
