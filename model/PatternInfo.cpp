/*
 * Converts patterns between the stored and the live form, swapping QList for std::vector on the
 * way. Saving copies the numbers as they are, while loading raises lengths to their floors and may
 * lengthen an unlocked pattern until its notes fit. A field added to both records must be copied
 * in both directions here, or a save and load loses it.
 */
#include "model/PatternInfo.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {
template <typename T>
QList<T> toList(const std::vector<T>& v) { return QList<T>(v.begin(), v.end()); }
template <typename T>
std::vector<T> toVector(const QList<T>& l) { return std::vector<T>(l.begin(), l.end()); }

constexpr int32_t kMaxPatternSteps = 4096;
} // namespace

PatternState patternStateFromInfo(const QString& key, const PatternInfo& info)
{
    PatternState s;
    s.id = key;
    s.name = info.name;
    s.samplePath = info.samplePath;
    s.pluginId = info.pluginId;
    s.patternLengthLocked = info.lengthLocked;
    s.patternSteps = info.steps;
    s.patternBeats = info.beats;
    s.durationSeconds = info.durationSeconds;
    s.midiNotes = toList(info.notes);
    s.stepLanes = toList(info.stepLanes);
    s.midiEvents = toList(info.controllerPoints);
    s.sampleOneShot = info.sampleOneShot;
    s.samplePitchCents = info.samplePitchCents;
    s.sampleLevel = info.sampleLevel;
    s.instrumentGroup = info.instrumentGroup;
    s.mutedNoteLanes = toList(info.mutedNoteLanes);
    s.soloedNoteLanes = toList(info.soloedNoteLanes);
    // HexRgb writes #rrggbb, so alpha is not stored. An invalid colour becomes an empty string,
    // which loading turns back into an invalid colour.
    s.color = info.color.isValid() ? info.color.name(QColor::HexRgb) : QString();
    return s;
}

void storePatternTable(const PatternTable& table, QList<PatternState>& out)
{
    for (const auto& [key, info] : table)
        if (!key.isEmpty())
            out.append(patternStateFromInfo(key, info));
}

PatternInfo patternInfoFromState(const PatternState& s)
{
    PatternInfo p;
    p.id = s.id;
    p.name = s.name;
    p.samplePath = s.samplePath;
    p.pluginId = s.pluginId;
    p.lengthLocked = s.patternLengthLocked;
    // The floor of 1 also keeps the division by steps below away from zero.
    p.steps = std::max(s.patternSteps, 1);
    p.beats = std::max(s.patternBeats, 0.25);
    p.durationSeconds = std::max(s.durationSeconds, 0.1);
    p.lengthSettled = true;
    p.notes = toVector(s.midiNotes);
    p.stepLanes = toVector(s.stepLanes);
    p.controllerPoints = toVector(s.midiEvents);
    p.sampleOneShot = s.sampleOneShot;
    p.samplePitchCents = s.samplePitchCents;
    p.sampleLevel = s.sampleLevel;
    p.instrumentGroup = s.instrumentGroup;
    p.mutedNoteLanes = toVector(s.mutedNoteLanes);
    p.soloedNoteLanes = toVector(s.soloedNoteLanes);
    if (!s.color.isEmpty())
        p.color = QColor(s.color);

    if (!p.lengthLocked && p.steps < kMaxPatternSteps) {
        double end = 0.0;
        // Notes whose end is infinite or NaN are skipped, so they cannot stretch the pattern.
        for (const Note& n : p.notes)
            if (std::isfinite(n.startStep + n.lengthSteps))
                end = std::max(end, n.startStep + n.lengthSteps);
        if (end > p.steps) {
            // The 1e-9 keeps rounding noise from adding a step: an end of 20.0000000001 gives 20,
            // not 21. The cap comes before the cast, so a huge end stays within int32_t.
            const int32_t grown = static_cast<int32_t>(std::min<double>(std::ceil(end - 1e-9), kMaxPatternSteps));
            if (grown > p.steps) {
                // Scaled before steps is overwritten, as it needs the old count. With 16 steps, 2
                // s and a last note ending at 20, this gives 2.5 s, 20 steps and 5 beats.
                p.durationSeconds *= static_cast<double>(grown) / p.steps;
                p.steps = grown;
                p.beats = grown * 0.25;
            }
        }
    }
    return p;
}

} // namespace morvellan
