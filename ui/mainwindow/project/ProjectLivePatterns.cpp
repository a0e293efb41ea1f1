// A project's patterns into the window's pattern table and back out, with the
// length growth of an unlocked pattern and the song key and bar helpers.

#include "ui/mainwindow/project/ProjectLive.h"

#include "model/PatternLibrary.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace projectlive {

namespace {

// Carries patterns between the saved state and the window's table. applyPatterns converts each one
// through patternForWindow, which lengthens unlocked patterns to hold their content, then settles
// counters and names before the bin is refreshed. writePatterns stores the table and works out the
// bin order. bindPatternsToInstruments changes only a project state, and the key, bar and palette
// helpers are plain arithmetic.
constexpr int kMaxPatternSteps = 4096;

/** The number after the last "_" of an id (the whole id without one), else -1. */
int idNumber(const QString& id)
{
    bool ok = false;
    // Without an underscore lastIndexOf gives -1, so mid starts at 0: "p_12" gives 12, "7" gives 7
    // and "a_b" gives -1.
    const int n = id.mid(id.lastIndexOf(QLatin1Char('_')) + 1).toInt(&ok);
    return ok ? n : -1;
}

/** Gives patterns that share a name, all but the first by id, a free copy name;
    the clips that show such a pattern under the old name follow. */
void renameDuplicates(MainWindow& w)
{
    // Grouped before any renaming, so the names are not changed while they are being collected.
    std::map<QString, QStringList> byName;
    for (const auto& [id, info] : w.patterns)
        if (!info.name.isEmpty())
            byName[info.name].append(id);
    for (auto& [name, ids] : byName) {
        if (ids.size() < 2)
            continue;
        // Plain text order decides who keeps the name: "p_10" comes before "p_2".
        std::sort(ids.begin(), ids.end());
        for (qsizetype i = 1; i < ids.size(); ++i) {
            const QString fresh = morvellan::uniqueCopyName(name, ids[i], w.patterns);
            // Stored at once, so the next uniqueCopyName call sees this name as taken.
            w.patterns[ids[i]].name = fresh;
            if (!w.timeline)
                continue;
            // A clip whose name differs from the pattern's old name keeps it.
            for (morvellan::ClipData* clip : std::as_const(w.timeline->clips))
                if (clip && clip->patternId == ids[i] && clip->name == name)
                    clip->name = fresh;
        }
    }
}

} // namespace

// The second modulo brings negative roots into 0 to 11: -1 becomes 11 and 14 becomes 2. A scale
// outside 1 to 12 becomes 0.
SongKey normalizeSongKey(int root, int scale)
{
    return { ((root % 12) + 12) % 12, scale >= 1 && scale <= 12 ? scale : 0 };
}

// Counts four steps to a quarter note: 4/4 gives 16, 6/8 gives 12 and 7/16 gives 7. The result is
// at least 1, so callers can divide by it.
int stepsPerBar(int numerator, int denominator)
{
    if (denominator <= 0)
        return 16;
    return std::max(1, int(std::lround(double(numerator) * 4.0 / double(denominator) * 4.0)));
}

// Returns the number of steps needed to hold all content, 0 for an empty pattern. Positions that
// are not finite are passed over.
int contentSteps(const morvellan::PatternInfo& p)
{
    double end = 0.0;
    for (const morvellan::Note& n : p.notes) {
        // The minimum length makes a zero-length note on step 16 reach 17; without it the pattern
        // could end right where the note starts.
        const double e = std::ceil(n.startStep + std::max(n.lengthSteps, 1.0 / 256.0));
        if (std::isfinite(e))
            end = std::max(end, e);
    }
    for (const morvellan::MidiCcPoint& e : p.controllerPoints) {
        // Such an event ends at its own step, while others take up one more: at step 16 they reach
        // 16 and 17.
        const bool offSwitch = e.param == -2 && e.value <= 0;
        const double at = std::ceil(offSwitch ? e.step : e.step + 1.0);
        if (std::isfinite(at))
            end = std::max(end, at);
    }
    for (const morvellan::PatternStepLane& lane : p.stepLanes)
        for (qsizetype i = lane.steps.size() - 1; i >= 0; --i)
            if (lane.steps[i].on) {
                end = std::max(end, double(i + 1));
                break;
            }
    // Capped before the conversion, as a double too large for int has no defined result.
    return int(std::min(end, double(1 << 30)));
}

morvellan::PatternInfo patternForWindow(const morvellan::PatternState& state, int numerator, int denominator)
{
    morvellan::PatternState held = state;
    held.patternLengthLocked = true; // the growth below is by whole bars
    morvellan::PatternInfo p = morvellan::patternInfoFromState(held);
    p.lengthLocked = state.patternLengthLocked;
    if (p.lengthLocked)
        return p;
    const int bar = stepsPerBar(numerator, denominator);
    // Rounds up to whole bars: 17 steps with 16 to a bar give (17 + 15) / 16 * 16 = 32. The sum is
    // done in long long and the limit applied afterwards.
    const long long reach = (static_cast<long long>(contentSteps(p)) + bar - 1) / bar * bar;
    const int wanted = std::max(morvellan::newPatternSteps(numerator, denominator),
                                int(std::min<long long>(reach, kMaxPatternSteps)));
    // Only lengthens. The duration is scaled before steps is overwritten, as it needs the old
    // count: going from 16 to 32 steps doubles it and gives 8 beats.
    if (p.steps < wanted) {
        p.beats = wanted * 0.25;
        p.durationSeconds = p.durationSeconds * wanted / p.steps;
        p.steps = wanted;
    }
    return p;
}

// The window's time signature and media folder must be set first, because the bar length and
// sample paths depend on them.
void applyPatterns(MainWindow& w, const morvellan::ProjectState& state)
{
    w.patternBook.clear();
    w.patternLibrary.clear();
    for (const morvellan::PatternState& s : state.patterns) {
        if (s.id.isEmpty())
            continue;
        morvellan::PatternInfo info = patternForWindow(s, w.timeSigNumerator, w.timeSigDenominator);
        info.id = s.id;
        resolveMediaAgainst(info, w.mediaBaseFolder);
        w.patterns[s.id] = std::move(info);
        const int n = idNumber(s.id);
        // Keeps the counter one past the highest number seen: ids ending in 3 and 7 leave it at 8
        // or more.
        if (n >= 0 && n >= w.patternBook.libraryCounter)
            w.patternBook.libraryCounter = n + 1;
    }
    w.patternBook.raiseCountersPastIds();
    w.patternBook.order = state.metadata.patternOrder;
    // Needs the full table, and has to precede the refresh so that the bin shows the new names.
    renameDuplicates(w);
    w.refreshPatternBin();
}

// Even indexes first, then odd ones: a size of 5 gives 0, 2, 4, 1, 3.
QList<int> paletteWalkOrder(int paletteSize)
{
    QList<int> order;
    for (int start : { 0, 1 })
        for (int k = start; k < paletteSize; k += 2)
            order.append(k);
    return order;
}

// Finds the used colour followed by the longest run of unused ones in walk order, or -1 if none is
// used. With 5 colours and 0 and 4 used, 0 is followed by one free colour (2) and 4 by two (1 and
// 3), so the result is 4.
int colourCursorFor(const QList<bool>& usedByIndex)
{
    const int n = int(usedByIndex.size());
    const QList<int> order = paletteWalkOrder(n);
    int best = -1, bestRun = -1;
    for (int i = 0; i < n; ++i) {
        if (!usedByIndex[order[i]])
            continue;
        int run = 0;
        // Wraps past the end of the walk; the n - 1 limit stops it when only one colour is used.
        while (run < n - 1 && !usedByIndex[order[(i + 1 + run) % n]])
            ++run;
        if (run > bestRun) {
            bestRun = run;
            best = order[i];
        }
    }
    return best;
}

// The first pattern clip with a positive plug-in id decides, with the main tracks searched before
// the arrangements. Patterns without such a clip stay as they are.
void bindPatternsToInstruments(morvellan::ProjectState& state)
{
    QHash<QString, std::int32_t> players;
    auto look = [&players](const QList<morvellan::TrackState>& tracks) {
        for (const morvellan::TrackState& t : tracks)
            for (const morvellan::ClipState& c : t.clips)
                if (c.kind == QLatin1String("pattern") && !c.patternId.isEmpty() && c.pluginId > 0 &&
                    !players.contains(c.patternId))
                    players.insert(c.patternId, c.pluginId);
    };
    look(state.tracks);
    for (const morvellan::ArrangementState& a : std::as_const(state.arrangements))
        look(a.tracks);
    for (morvellan::PatternState& p : state.patterns) {
        const auto it = players.constFind(p.id);
        if (it == players.cend())
            continue;
        const std::int32_t id = *it;
        p.pluginId = id;
        // An id of 0 is left alone; only notes naming a different plug-in are moved to this one.
        for (morvellan::Note& n : p.midiNotes)
            if (n.pluginId != 0 && n.pluginId != id)
                n.pluginId = id;
        for (morvellan::MidiCcPoint& e : p.midiEvents)
            if (e.param != -2 && e.pluginId != 0 && e.pluginId != id)
                e.pluginId = id;
    }
}

void writePatterns(const MainWindow& w, morvellan::ProjectState& state)
{
    state.patterns.clear();
    morvellan::storePatternTable(w.patterns, state.patterns);
    // The bin's order: the stored order's ids that exist, then the rest in natural order.
    QStringList bin;
    // Ids of deleted patterns and repeats in the stored order drop out here.
    for (const QString& id : w.patternBook.order)
        if (w.patterns.count(id) && !bin.contains(id))
            bin.append(id);
    QStringList rest;
    for (const auto& [id, info] : w.patterns)
        if (!id.isEmpty() && !bin.contains(id))
            rest.append(id);
    std::stable_sort(rest.begin(), rest.end(), morvellan::naturalLess);
    bin += rest;
    QStringList natural = bin;
    std::stable_sort(natural.begin(), natural.end(), morvellan::naturalLess);
    // An order equal to the natural one is stored as an empty list, so only a custom arrangement
    // is written.
    state.metadata.patternOrder = bin == natural ? QStringList() : bin;
}

} // namespace projectlive
