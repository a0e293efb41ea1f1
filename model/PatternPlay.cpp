/*
 * Works out what a clip sounds like before it is played: gains for velocities, silenced note
 * lanes, notes after their MIDI effect chains, step counts, and which effect plug-ins an
 * instrument's events address. For the chains, notes are grouped by instrument, each group gets at
 * most one chain, and the results are merged with the notes that have none. The functions keep no
 * state between calls; tables and callbacks arrive through the context, and its pointers may be
 * null.
 */
#include "model/PatternPlay.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

constexpr double kNormalise = 2.48506;

double db(double gain) { return 20.0 * std::log10(gain); }

} // namespace

// Interpolates between the table points in decibels, then divides by the common normalising
// factor. Level 48 lies halfway between 32 and 64, giving the geometric mean of 0.1117 and 0.3524,
// about 0.198, and a result of about 0.080.
float velocityGain(double level)
{
    static constexpr double xs[] = {10, 32, 64, 100, 128};
    static constexpr double gs[] = {0.0262, 0.1117, 0.3524, 0.9683, 1.9877};
    // Written as a negation so that NaN returns 0 as well.
    if (!(level > 0.0))
        return 0.0f;
    double gain = 0.0;
    // Linear down to zero, as zero has no finite decibel value to interpolate towards. It meets
    // the table at level 10.
    if (level < 10.0) {
        gain = level * 0.0262 / 10.0;
    } else if (level <= 128.0) {
        int i = 1;
        while (i < 4 && level > xs[i])
            ++i;
        const double t = (level - xs[i - 1]) / (xs[i] - xs[i - 1]);
        gain = std::pow(10.0, (db(gs[i - 1]) + (db(gs[i]) - db(gs[i - 1])) * t) / 20.0);
    } else {
        // Above the table the last segment's slope carries on; 28 is that segment's width, 128 -
        // 100.
        const double slope = db(1.9877) - db(0.9683);
        gain = std::pow(10.0, (db(1.9877) + slope * (level - 128.0) / 28.0) / 20.0);
    }
    return float(gain / kNormalise);
}

// Mute wins over solo: with 36 muted and 36 and 38 soloed, 38 alone sounds. The lanes apply to
// notes with instrument 0 or the given one; notes of other instruments are never silenced here.
bool noteLaneSilenced(const QList<std::int32_t>& muted, const QList<std::int32_t>& soloed, const Note& note,
                      std::int32_t instrument)
{
    if (muted.isEmpty() && soloed.isEmpty())
        return false;
    if (note.pluginId != 0 && note.pluginId != instrument)
        return false;
    return muted.contains(note.note) || (!soloed.isEmpty() && !soloed.contains(note.note));
}

bool chainActive(const midifx::Chain& chain)
{
    return std::any_of(chain.begin(), chain.end(), [](const midifx::Effect& e) { return e.on && e.kind != 0; });
}

// An inactive chain counts as absent, so the environment chain can step in for it. A negative
// instrument gets no chain.
const midifx::Chain* chooseMidiFxChain(std::int32_t instrument, const midifx::Chain* byId,
                                       const midifx::Chain* byPattern, const midifx::Chain* environment)
{
    if (instrument > 0 && byId && chainActive(*byId))
        return byId;
    if (instrument == 0 && byPattern && chainActive(*byPattern))
        return byPattern;
    if (instrument >= 0 && environment && chainActive(*environment))
        return environment;
    return nullptr;
}

namespace {

// The result points into the context's tables or at its environment chain, so it must not outlive
// them.
const midifx::Chain* chainFor(std::int32_t instrument, const ClipData& clip, const NotePlayContext& c)
{
    const midifx::Chain* byId = nullptr;
    const midifx::Chain* byPattern = nullptr;
    if (instrument > 0 && c.instrumentChains) {
        const auto it = c.instrumentChains->find(instrument);
        if (it != c.instrumentChains->end())
            byId = &it->second;
    }
    if (instrument == 0 && c.patternChains && !clip.patternId.isEmpty()) {
        const auto it = c.patternChains->find(clip.patternId);
        if (it != c.patternChains->end())
            byPattern = &it->second;
    }
    return chooseMidiFxChain(instrument, byId, byPattern, c.environmentChain);
}

} // namespace

// Callers must use the returned reference, not `out`: when no chain applies it is the clip's own
// list and `out` is left untouched. `out` must not be the clip's list, as it is cleared before the
// notes are read.
const QList<Note>& notesByInstrument(const ClipData* clip, const NotePlayContext& context, QList<Note>& out)
{
    static const QList<Note> empty;
    if (!clip)
        return empty;
    if (clip->midiNotes.isEmpty())
        return clip->midiNotes;
    const bool tablesEmpty = (!context.instrumentChains || context.instrumentChains->empty())
                             && (!context.patternChains || context.patternChains->empty());
    if (tablesEmpty && !(context.environmentChain && chainActive(*context.environmentChain)))
        return clip->midiNotes;

    struct Group {
        std::int32_t instrument = 0;
        const midifx::Chain* chain = nullptr;
        std::vector<MidiFxEvent> input;
    };
    std::vector<Group> groups;
    std::vector<int> passThrough;
    bool anyChain = false;
    for (int i = 0; i < clip->midiNotes.size(); ++i) {
        const Note& note = clip->midiNotes[i];
        const std::int32_t instrument =
            context.effectiveInstrument ? context.effectiveInstrument(note.pluginId) : note.pluginId;
        // Groups use the instrument after mapping, so notes with different stored ids can share
        // one chain run.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.instrument == instrument; });
        if (g == groups.end()) {
            groups.push_back({instrument, chainFor(instrument, *clip, context), {}});
            g = groups.end() - 1;
        }
        if (!g->chain) {
            passThrough.push_back(i);
            continue;
        }
        // Set before the mute check, so a clip whose chained notes are all silenced yields an
        // empty list instead of its original notes.
        anyChain = true;
        // Silenced notes are dropped before the chain so that they cannot drive its output. Notes
        // without a chain pass through unfiltered, with their mute flag intact.
        if (note.mute || noteLaneSilenced(clip->mutedNoteLanes, clip->soloedNoteLanes, note, clip->pluginId))
            continue;
        // Length is raised to at least 1/256 step and velocity kept in 1..127. The index travels
        // along as the source, to find the original note again afterwards.
        g->input.push_back({note.startStep, std::max(note.lengthSteps, 1.0 / 256.0), note.note,
                            std::clamp(note.velocity, 1, 127), note.slide, i});
    }
    if (!anyChain)
        return clip->midiNotes;
    out.clear();
    // Unchained notes come first, then each group's output, so the list is not sorted by start.
    for (int i : passThrough)
        out.append(clip->midiNotes[i]);
    for (const Group& g : groups) {
        if (!g.chain)
            continue;
        const std::vector<MidiFxEvent> played = context.runChain ? context.runChain(*g.chain, g.input) : g.input;
        for (const MidiFxEvent& e : played) {
            if (e.source < 0 || e.source >= clip->midiNotes.size())
                continue;
            // Starts from the source note to keep the fields the event does not carry over, then
            // takes pitch, velocity, start and length from the chain.
            Note note = clip->midiNotes[e.source];
            note.note = e.pitch;
            note.velocity = e.velocity;
            note.startStep = e.startStep;
            note.lengthSteps = e.lengthSteps;
            out.append(note);
        }
    }
    return out;
}

// A locked clip of 16 steps whose settled entry has 32 gives 32; unlocked, or with an unsettled
// entry, it gives 16. The result is at least 1, also for a null clip.
int clipStepCount(const ClipData* clip, const PatternLibraryEntry* entry)
{
    if (!clip)
        return 1;
    int steps = std::max(1, clip->patternSteps);
    if (clip->patternLengthLocked && entry && entry->lengthSettled)
        steps = std::max(steps, std::max(1, entry->steps));
    return steps;
}

// The first clip whose event names an effect plug-in claims it for its instrument, so the order of
// the clips decides and a plug-in appears under one instrument at most. Rows follow the order of
// first claims.
std::vector<EventTargetRow> eventTargetTable(const std::vector<EventTargetClip>& clips,
                                             const QSet<std::int32_t>& effectPlugins)
{
    std::vector<EventTargetRow> rows;
    if (effectPlugins.isEmpty())
        return rows;
    std::map<std::int32_t, std::vector<std::int32_t>> lists;
    QSet<std::int32_t> claimed;
    for (const EventTargetClip& clip : clips) {
        if (clip.instrument <= 0 || !clip.events)
            continue;
        for (const MidiCcPoint& event : *clip.events) {
            if (event.param != -2 || !effectPlugins.contains(event.pluginId) || claimed.contains(event.pluginId))
                continue;
            claimed.insert(event.pluginId);
            auto row = std::find_if(rows.begin(), rows.end(),
                                    [&](const EventTargetRow& r) { return r.instrument == clip.instrument; });
            if (row == rows.end()) {
                rows.push_back({clip.instrument, 0, {}});
                row = rows.end() - 1;
            }
            lists[clip.instrument].push_back(event.pluginId);
        }
    }
    for (EventTargetRow& row : rows) {
        const std::vector<std::int32_t>& list = lists[row.instrument];
        // Targets past the eighth are left out of the row but stay claimed, so no other instrument
        // receives them: ten claims give a count of 8.
        row.count = int(std::min<std::size_t>(list.size(), 8));
        std::copy_n(list.begin(), row.count, row.targets.begin());
    }
    return rows;
}

} // namespace morvellan
