#pragma once
// The live pattern record of an open project, kept by the main window in a
// pattern table keyed by pattern id. Same content as PatternState, in forms that
// suit editing. [[ gui_thread ]]

#include "model/PatternState.h"
#include "model/StepLanes.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace morvellan {

/** One pattern of the library: its definition, kept up to date from its clips. */
struct PatternLibraryEntry {
    QString id;
    QString name;
    QString samplePath;
    int32_t pluginId = 0;
    bool lengthLocked = false;
    int32_t steps = 16;
    double beats = 4.0;
    double durationSeconds = 1.0;
    bool lengthSettled = false;            // steps, beats and duration hold the real length
    std::vector<Note> notes;
    std::vector<PatternStepLane> stepLanes;
    std::vector<MidiCcPoint> controllerPoints;
    bool sampleOneShot = false;
    int32_t samplePitchCents = 0;
    float sampleLevel = 1.0f;
    QString instrumentGroup;
    std::vector<int32_t> mutedNoteLanes;
    std::vector<int32_t> soloedNoteLanes;
    QColor color;                          // invalid: no colour
};

using PatternInfo = PatternLibraryEntry;

/** Pattern id to record, ordered by id; operator[] inserts a default record. */
using PatternTable = std::map<QString, PatternInfo>;

/** The stored record of a table entry; the id comes from the key. */
PatternState patternStateFromInfo(const QString& key, const PatternInfo& info);

/** Appends a PatternState for every entry whose id is not empty. */
void storePatternTable(const PatternTable& table, QList<PatternState>& out);

/** The live record of a stored pattern: the length settled and kept within its
    floors, an unlocked pattern grown to cover its notes (at most 4096 steps). */
PatternInfo patternInfoFromState(const PatternState& state);

} // namespace morvellan
