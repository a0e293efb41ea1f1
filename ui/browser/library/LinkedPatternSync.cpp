/*
 * Spreads one edited pattern clip over everything that shares its pattern id. The table entry is
 * built as a local copy, given the clip's content and a settled length, fitted to the content
 * where no lock forbids it, and stored; then the linked clips are updated from the clip and that
 * entry. Locks decide at each stage whose length may change, so the length steps depend on their
 * order.
 */
#include "ui/browser/library/LinkedPatternSync.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace patternsync {

namespace {

constexpr int kBarSteps = 16;
constexpr int kMaxSteps = 4096;

template <typename T>
std::vector<T> toVector(const QList<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

bool isDetached(const morvellan::ClipData& clip)
{
    // Track index -1 marks a clip that is kept off the arrangement.
    return clip.trackIndex == -1;
}

/** Notes, steps, controller points, lane mutes and solos, instrument, sample and name. */
void copyContent(const morvellan::ClipData& from, morvellan::ClipData& to)
{
    // Length, lock and timeline position are left alone here; syncLinkedPattern decides on the
    // length for each clip.
    to.midiNotes = from.midiNotes;
    to.stepLanes = from.stepLanes;
    to.midiEvents = from.midiEvents;
    to.mutedNoteLanes = from.mutedNoteLanes;
    to.soloedNoteLanes = from.soloedNoteLanes;
    to.pluginId = from.pluginId;
    to.samplePath = from.samplePath;
    to.name = from.name;
}

} // namespace

int stepsNeeded(const morvellan::ClipData& clip)
{
    double end = 0.0;
    // A NaN or infinite end is skipped, as it could not be turned into a step count below.
    for (const morvellan::Note& n : clip.midiNotes)
        if (std::isfinite(n.startStep + n.lengthSteps))
            end = std::max(end, n.startStep + n.lengthSteps);
    for (const morvellan::PatternStepLane& lane : clip.stepLanes)
        for (qsizetype i = lane.steps.size() - 1; i >= 0; --i)
            if (lane.steps[i].on) {
                // Steps count from 0, so a last active step at index 16 needs 17 steps.
                end = std::max(end, double(i + 1));
                break;
            }
    // An end of 17 gives 1.0625, rounded up to 2 bars or 32 steps. The small subtraction keeps
    // rounding noise just above a bar line from adding a bar, and the cap comes before the int
    // conversion so it cannot overflow. An empty clip gives 0 and is raised to 16 below.
    const double bars = std::ceil(std::min(end, double(kMaxSteps)) / kBarSteps - 1e-9);
    return std::clamp(int(bars) * kBarSteps, kBarSteps, kMaxSteps);
}

Outcome syncLinkedPattern(const morvellan::ClipData& clip, morvellan::PatternTable& table,
                          const QList<morvellan::ClipData*>& clips, const QList<morvellan::ClipData*>& detached)
{
    Outcome out;
    if (clip.patternId.isEmpty())
        return out;
    out.synced = true;
    const auto found = table.find(clip.patternId);
    // Starting from the stored entry keeps those of its fields that are not set below.
    morvellan::PatternInfo entry = found != table.end() ? found->second : morvellan::PatternInfo {};
    entry.id = clip.patternId;
    if (!clip.name.isEmpty() || found == table.end()) // a nameless placement keeps the pattern's name
        entry.name = clip.name;
    entry.samplePath = clip.samplePath;
    entry.pluginId = clip.pluginId;
    entry.notes = toVector(clip.midiNotes);
    entry.stepLanes = toVector(clip.stepLanes);
    entry.controllerPoints = toVector(clip.midiEvents);
    entry.mutedNoteLanes = toVector(clip.mutedNoteLanes);
    entry.soloedNoteLanes = toVector(clip.soloedNoteLanes);
    entry.sampleOneShot = clip.sampleOneShot;
    entry.samplePitchCents = clip.samplePitchCents;
    entry.sampleLevel = clip.sampleLevel;
    entry.instrumentGroup = clip.instrumentGroup;

    const bool clipLocked = clip.patternLengthLocked;
    const bool wasSized = entry.lengthSettled;
    const bool detachedClip = isDetached(clip);
    // A locked, placed clip leaves an already sized entry's length alone. Otherwise the clip's own
    // length is taken, with lower limits that keep the later scaling away from zero.
    if (!(clipLocked && wasSized && !detachedClip)) {
        entry.steps = std::max(1, clip.patternSteps);
        entry.beats = std::max(0.25, clip.patternBeats);
        entry.durationSeconds = std::max(0.1, clip.clipLengthSeconds);
        entry.lengthSettled = true;
        if (!clipLocked)
            entry.lengthLocked = false;
        else if (detachedClip)
            entry.lengthLocked = true;
    }
    // Fitting is left out for a locked entry, and when a locked clip has just given the entry its
    // first length.
    if (!entry.lengthLocked && entry.lengthSettled && !(clipLocked && !wasSized)) {
        const int n = stepsNeeded(clip);
        if (n != entry.steps) {
            entry.beats = n * 0.25;
            // The duration keeps its time per step: going from 16 to 32 steps turns 2 seconds into
            // 4. It divides by the old count, so entry.steps may change only afterwards.
            entry.durationSeconds = entry.durationSeconds * n / std::max(1, entry.steps);
            entry.steps = n;
            out.lengthChanged = true;
        }
    }
    out.logLine = QStringLiteral("sync  id=%1  clip[steps=%2 beats=%3 locked=%4]  -> lib[steps=%5 beats=%6 locked=%7]")
                      .arg(clip.patternId)
                      .arg(clip.patternSteps)
                      .arg(clip.patternBeats, 0, 'f', 2)
                      .arg(clipLocked ? 1 : 0)
                      .arg(entry.steps)
                      .arg(entry.beats, 0, 'f', 2)
                      .arg(entry.lengthLocked ? 1 : 0);
    table[clip.patternId] = entry;

    for (morvellan::ClipData* other : clips) {
        if (!other || other == &clip || other->kind != QLatin1String("pattern") || other->patternId != clip.patternId)
            continue;
        copyContent(clip, *other);
        // A lock on either clip keeps their lengths apart, while the content above is shared
        // regardless.
        if (!clipLocked && !other->patternLengthLocked) {
            other->patternSteps = clip.patternSteps;
            other->patternBeats = clip.patternBeats;
        }
        // Runs after the plain copy so that the fitted length wins over the edited clip's own.
        if (out.lengthChanged && !other->patternLengthLocked && other->patternSteps != entry.steps) {
            other->patternSteps = entry.steps;
            other->patternBeats = entry.beats;
        }
    }
    // Definition clips receive the content but keep their own length.
    for (morvellan::ClipData* other : detached)
        if (other && other != &clip && other->patternId == clip.patternId)
            copyContent(clip, *other);
    return out;
}

} // namespace patternsync

namespace diag {

void patternLog(const QString& line)
{
    if (qEnvironmentVariableIsSet("MORVELLAN_PATLOG"))
        qInfo().noquote() << line;
}

} // namespace diag
