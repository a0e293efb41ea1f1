#pragma once
// Questions other parts ask of the plug-in catalogue and its scan: the tag
// of a plug-in path, the kind of an instance found by its Audio Unit
// identifier, whether no scan has happened yet, and the last scan's step
// timings. [[ gui_thread ]]

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace pluginscan {

/** The catalogue's "a" text of the entry whose path is the plug-in's path or a
    folder holding it (exact case first, then ignoring case); empty when none. */
QString catalogTagForPath(const QString& path);

/** 0 instrument, 1 effect: the catalogue entry whose "a" text is the
    instance's Audio Unit identifier exactly; 1 without one. */
int catalogKindForInstance(std::int32_t pluginId);

/** The identifier query: (id, buffer, capacity) -> length, or -1; by default
    `engine::pluginAuId`, an empty function restores it. */
using AuIdQuery = std::function<int(std::int32_t, char*, int)>;
void setAuIdQuery(AuIdQuery query);

/** True while no usable catalogue cache was found and no scan has completed. */
bool notScannedYet();

/** A shared copy of the last scan's step timings; empty before any scan. */
QVariantMap lastScanSteps();

} // namespace pluginscan
