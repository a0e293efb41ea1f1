#pragma once
// The window's arrangements: each one an entry that holds its clips, lanes,
// markers, loop and comp segments while another arrangement is in the
// timeline. Here: the entry, the names and ids the window makes, and the
// conversions to and from the records of the project file. [[ gui_thread ]]

#include "model/ArrangementState.h"
#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "model/ClipState.h"
#include "model/MarkerState.h"
#include "model/ProjectState.h"
#include "model/TrackState.h"
#include "ui/timeline/TimelineMarker.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

/** One arrangement as the window holds it: live form (clip objects taken out of
    the timeline, not copies) or stored form (records read from a file). */
struct ArrangementEntry {
    QString id;
    QString name;
    QList<morvellan::ClipData*> clips;
    QList<Automation::Lane> lanes;
    TimelineMarkers markers;
    QHash<int, QList<morvellan::CompSegmentState>> compSegments;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool loopEnabled = false;
    double baseTempo = 0.0;
    bool storedAsState = false;
    QList<morvellan::ClipState> storedClips;
    QList<morvellan::AutomationLaneState> storedLanes;
    QList<morvellan::MarkerState> storedMarkers;
};

/** Frees the entry's clip objects (those `keep` does not claim) and empties its clip list. */
void freeEntryClips(ArrangementEntry& entry, const std::function<bool(const morvellan::ClipData*)>& keep = {});

namespace arrangements {

/** "Arrangement %1" with n = count + 1, count + 2, ... until no name equals it exactly. */
QString newArrangementName(const QList<ArrangementEntry>& list);
/** "%1 copy", then "%1 copy %2" with 2, 3, ... until free. */
QString duplicateName(const QList<ArrangementEntry>& list, const QString& name);
/** "arr%1" from the counter (which grows), repeated while the id is taken. */
QString freshId(const QList<ArrangementEntry>& list, int& nextNumber);
/** The number of an id "arr" + decimal digits; -1 for any other id. */
int arrNumber(const QString& id);

// Field-by-field conversions between the live and the stored records.
morvellan::MarkerState markerToState(const TimelineMarker& m);
TimelineMarker markerFromState(const morvellan::MarkerState& m);
morvellan::AutomationLaneState laneToState(const Automation::Lane& lane);
/** The same with its clip references given the written clips' numbers (0 for a clip not written). */
morvellan::AutomationLaneState laneToState(const Automation::Lane& lane, const QHash<int, std::int32_t>& clipNumbers);
Automation::Lane laneFromState(const morvellan::AutomationLaneState& lane);

/** What writing and reading need of the window. */
struct FileContext {
    /** The live clip as a record under a clip number (the window's clip conversion). */
    std::function<morvellan::ClipState(const morvellan::ClipData&, std::int32_t number)> clipToState;
    /** Comp clips are derived from comp segments and never written. */
    std::function<bool(const morvellan::ClipData&)> isCompClip;
    /** Plug-in ids of the project: a plug-in lane keeps its reference only when it is among them. */
    std::function<bool(std::int32_t pluginId)> hasPlugin;
    /** A saved plug-in reference to the id the load gave it (0 when none). */
    std::function<std::int32_t(std::int32_t refId)> loadedPluginId;
    /** A stored media path against the project folder (empty stays empty). */
    std::function<QString(const QString&)> absoluteMediaPath;
};

/** The project's arrangement list from the window's: nothing for one entry named
    exactly "Arrangement 1"; the current entry by id and name only; the others with
    their content, clips numbered from 1 across the pass and the clip-bound lanes
    pointed at the numbers their clips got. */
void writeArrangements(const QList<ArrangementEntry>& list, int current, const FileContext& context,
                       morvellan::ProjectState& project);

/** The window's list from a project: repairs names and ids, the first active one
    current (id and name only), the others in stored form; "arr_front" in front when
    none is active. Returns the entries; `current` and `nextNumber` are set. */
QList<ArrangementEntry> readArrangements(const morvellan::ProjectState& project, const FileContext& context,
                                         int& current, int& nextNumber);

/** Every media path the entries hold (live clips, then stored records; each
    followed by its step lanes' sample paths); the visitor may change them. */
void forEachMediaPath(QList<ArrangementEntry>& list, const std::function<void(QString&)>& visitor);

} // namespace arrangements
