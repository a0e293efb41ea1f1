/*
 * Turns the clips seen through Host into flat lists of notes, expression points, controller rows
 * and step hits for playback, and into per-instrument tracks for export. publish lets one Builder
 * fill a Snapshot: a song pass walks the pattern clips of the timeline, a pattern pass covers the
 * followed clip, and the results are handed to the host. Both passes resolve an instrument for the
 * notes, group them by it, then apply articulations and glides. Several stages read what earlier
 * ones left in the Builder or Snapshot, so the order in run is binding. State carries what the
 * next publish needs to know about this one.
 */
#include "ui/mainwindow/transport/SequencerPublish.h"

#include "model/PatternPlay.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

namespace seqpub {

using morvellan::ClipData;
using morvellan::MidiCcPoint;
using morvellan::Note;

namespace {

// Step positions and seconds have separate tolerances. The first absorbs rounding in loop and
// offset arithmetic; the second decides whether two clip edges or controller rows fall on the same
// moment.
constexpr double kStepEps = 1e-9;
constexpr double kTimeEps = 1e-6;

bool isPattern(const ClipData& clip) { return clip.kind == QLatin1String("pattern"); }

} // namespace

// An explicit mixer channel wins, channel 0 included; a negative one means the clip plays on the
// channel of its track.
int clipChannel(const ClipData& clip) { return clip.targetMixerChannel >= 0 ? clip.targetMixerChannel : clip.trackIndex; }

const QList<ClipData*>& Host::clips() const
{
    // The result is a reference, so the empty list has to be static to outlive the call.
    static const QList<ClipData*> none;
    return none;
}

// This body assumes one step length for the whole clip. A clip at 4 s with steps of 0.125 s has
// its step 8 at 5 s.
double Host::secondsAfterClipStart(const ClipData& clip, double steps) const
{
    return clip.timelinePositionSeconds + steps * secondsPerStep();
}

int Host::clipLoopCount(const ClipData& clip) const { return std::max(1, clip.patternSteps); }

// The result refers to the clip's own notes and the second list stays untouched, so the reference
// must not outlive the clip.
const QList<Note>& Host::notesByInstrument(const ClipData& clip, QList<Note>&) const { return clip.midiNotes; }

// Picks the instrument in a fixed order: the track's, if the clip follows its track and has one;
// then the note's own; then the clip's. The track's instrument is returned even while the engine
// is stopped. A result of 0 means no instrument, and the passes then let the clip's own sample
// play the note.
std::int32_t effectiveInstrumentId(const Host& host, std::int32_t pluginId, const ClipData& clip)
{
    if (clip.followsTrack) {
        const std::int32_t track = host.trackInstrument(clip);
        if (track > 0)
            return track;
    }
    if (!host.engineRunning())
        return 0;
    if (pluginId != 0 && host.pluginExists(pluginId))
        return pluginId;
    if (clip.pluginId != 0 && host.pluginExists(clip.pluginId))
        return clip.pluginId;
    return 0;
}

// Maps a pitch offset to the 14-bit bend value, with 8192 as centre. One semitone in a range of 2
// gives 0.5 * 8191 + 8192, rounded to 12288. Offsets beyond the range are held at its edge, which
// is 16383 upwards and 1 downwards. A range of zero or less gives the centre and avoids the
// division.
int bendValue(double semitones, double range)
{
    if (range <= 0.0)
        return 8192;
    const double v = std::round(std::clamp(semitones / range, -1.0, 1.0) * 8191.0 + 8192.0);
    return static_cast<int>(std::clamp(v, 0.0, 16383.0));
}

// Rounds a 0 to 1 level to a MIDI velocity: 0.5 becomes 64. The lower limit is 1 because a note-on
// with velocity 0 means note-off in MIDI.
int stepVelocity(double v)
{
    return std::clamp(static_cast<int>(v * 127.0 + 0.5), 1, 127);
}

// Mixes slot, channel and playback rate into one number in the manner of an FNV hash, a whole part
// at a time. The rate is rounded to five decimals first, so tiny floating point differences still
// give the same key. The result is never 0, because the step hits use 0 for having no choke group.
std::uint32_t variationKey(int slot, int channel, double ratio)
{
    std::uint32_t h = 2166136261u;
    const std::int64_t parts[3] = {std::int64_t(slot) + 1, std::int64_t(channel) + 2,
                                   static_cast<std::int64_t>(std::llround(ratio * 100000.0))};
    for (std::int64_t p : parts) {
        h ^= static_cast<std::uint32_t>(p);
        h *= 16777619u;
    }
    return h == 0 ? 1u : h;
}

// Moves notes and adds key switches and controllers so that an instrument gets its articulation
// before the note sounds. It picks an item for each note, shifts the note by the item's lead,
// gives notes that start together a slot per distinct item, and merges the switch keys in by start
// time. The notes, o.spacing, o.earliest and o.unitsPerMs must share one time unit; playback
// passes seconds, the export passes steps.
void processArticulations(const artic::Map& map, std::vector<ArticNote> notes, const ArticOptions& o,
                          std::vector<ArticOutNote>& outNotes, std::vector<ArticCc>& outCcs)
{
    outNotes.clear();
    outCcs.clear();
    // Without items the notes go out unchanged and in their input order; the sort by start at the
    // end of the function is skipped.
    if (map.items.isEmpty()) {
        for (const ArticNote& n : notes)
            outNotes.push_back({n.start, n.end, n.pitch, n.velocity, n.slide, false, n.source});
        return;
    }
    auto indexOf = [&](std::int32_t id) -> int {
        if (id <= 0)
            return -1;
        for (int i = 0; i < map.items.size(); ++i) {
            if (map.items[i].id == id)
                return i;
        }
        return -1;
    };
    std::vector<int> articIndex(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        ArticNote& n = notes[i];
        int k = indexOf(n.artic);
        // An unknown or unset articulation falls back to the map's default, and an unknown default
        // to the first item. That item exists, because an empty map has already returned.
        if (k < 0)
            k = indexOf(map.defaultId);
        if (k < 0)
            k = 0;
        // Start and end move together, so the length is kept unless the start meets o.earliest. A
        // note from 0.01 to 0.51 with a lead of 0.05 and an earliest time of 0 becomes 0 to 0.46.
        const double lead = o.unitsPerMs > 0.0 ? o.unitsPerMs * map.items[k].earlyMs : 0.0;
        n.start = std::max(o.earliest, n.start - lead);
        n.end = std::max(n.start, n.end - lead);
        articIndex[i] = k;
    }
    // The sort works on indices, since articIndex and the callers' source numbers refer to the
    // notes' original positions.
    std::vector<std::size_t> order(notes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return notes[a].start < notes[b].start; });

    const double b = o.spacing;
    // Starts count as equal within a hundredth of the spacing, with a floor that keeps the test
    // usable when the spacing is 0.
    const double h = std::max(b * 0.01, 1e-9);
    std::vector<ArticOutNote> keys;
    for (std::size_t g = 0; g < order.size();) {
        const double groupStart = notes[order[g]].start;
        std::size_t e = g;
        // The distance is measured from the group's first note rather than from the previous one,
        // so a run of close notes cannot chain into one long group.
        while (e < order.size() && notes[order[e]].start - groupStart <= h)
            ++e;
        std::vector<int> switches;
        for (std::size_t i = g; i < e; ++i) {
            // Slide notes request no switch and keep their times.
            if (!notes[order[i]].slide)
                switches.push_back(articIndex[order[i]]);
        }
        std::sort(switches.begin(), switches.end());
        switches.erase(std::unique(switches.begin(), switches.end()), switches.end());
        // An item that sends neither keys nor controllers would only use up a slot and delay the
        // notes behind it. Its own notes are not moved either.
        std::erase_if(switches, [&](int k) { return map.items[k].keys.isEmpty() && map.items[k].cc.isEmpty(); });
        // The slots start one spacing before the group. With a group at 1.0 and a spacing of 0.01,
        // the first switch is held from 0.99 to 1.01 and its notes stay at 1.0; the second is held
        // from 1.01 to 1.03 and its notes move to 1.02. A group at o.earliest has no room in
        // front, so even its first notes move back by one spacing.
        const double w = std::max(o.earliest, groupStart - b);
        for (std::size_t i = g; i < e; ++i) {
            ArticNote& n = notes[order[i]];
            if (n.slide)
                continue;
            const auto it = std::find(switches.begin(), switches.end(), articIndex[order[i]]);
            if (it == switches.end())
                continue;
            const double len = n.end - n.start;
            n.start = w + (2.0 * double(it - switches.begin()) + 1.0) * b;
            n.end = n.start + len;
        }
        for (std::size_t s = 0; s < switches.size(); ++s) {
            const artic::Item& item = map.items[switches[s]];
            const double c = w + 2.0 * double(s) * b;
            for (std::int32_t key : item.keys)
                keys.push_back({c, c + 2.0 * b, key, item.keyVelocity, false, true, -1});
            for (const auto& [controller, value] : item.cc)
                outCcs.push_back({c, controller, value});
        }
        g = e;
    }
    // Sorting by pitch first puts possible collisions of the same switch key next to each other.
    std::stable_sort(keys.begin(), keys.end(), [](const ArticOutNote& x, const ArticOutNote& y) {
        return x.pitch != y.pitch ? x.pitch < y.pitch : x.start < y.start;
    });
    std::vector<ArticOutNote> kept;
    for (const ArticOutNote& k : keys) {
        if (!kept.empty() && kept.back().pitch == k.pitch) {
            ArticOutNote& last = kept.back();
            // A repeated key that starts with the kept one is dropped. One that starts while the
            // kept one is still held cuts it short, so the earlier release does not end the later
            // press.
            if (std::abs(k.start - last.start) <= h)
                continue;
            if (k.start < last.end)
                last.end = k.start;
        }
        kept.push_back(k);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ArticOutNote& x, const ArticOutNote& y) { return x.start < y.start; });
    outNotes = std::move(kept);
    // The switch keys are already in the list when the notes are appended, and the stable sort
    // keeps them in front of notes with an equal start.
    for (const ArticNote& n : notes)
        outNotes.push_back({n.start, n.end, n.pitch, n.velocity, n.slide, false, n.source});
    std::stable_sort(outNotes.begin(), outNotes.end(),
                     [](const ArticOutNote& x, const ArticOutNote& y) { return x.start < y.start; });
}

// Replaces slide notes with pitch bend on the note sounding before them. A slide within reach is
// not returned as a note: it lengthens the last returned one and adds a ramp to its interval. With
// note 60 from 0 to 1 and a slide to 64 from 0.5 to 1, one note 60 comes back, and the bends rise
// from the centre to 8875 in a range of 48. A slide that is not allowed, too wide or without a
// note before it sounds as an ordinary note. Times are in seconds.
std::vector<GlideNote> glidePass(std::vector<GlideNote> notes, double range, double tuningCents, bool allowed,
                                 std::vector<BendPoint>& bends)
{
    bends.clear();
    std::stable_sort(notes.begin(), notes.end(), [](const GlideNote& a, const GlideNote& b) {
        // At an equal start the plain note comes first, so that the slide finds it as the note to
        // bend.
        if (a.start != b.start)
            return a.start < b.start;
        return !a.slide && b.slide;
    });
    std::vector<GlideNote> out;
    std::vector<double> offsets; // bend offsets of `bends`, before quantising
    double offset = 0.0;
    struct Ramp {
        double start = 0.0, end = 0.0, from = 0.0, to = 0.0;
        std::size_t firstPoint = 0;
        bool valid = false;
    } ramp;
    // A tuning offset uses up part of the bend range. With a range of 2 semitones and 50 cents of
    // tuning, slides of up to 1.5 semitones remain possible.
    const double reach = std::max(0.0, range - std::abs(tuningCents) / 100.0);
    auto rampAt = [&](double t) {
        // A ramp without length counts as finished, which also avoids dividing by zero.
        if (ramp.end <= ramp.start)
            return ramp.to;
        const double u = std::clamp((t - ramp.start) / (ramp.end - ramp.start), 0.0, 1.0);
        return ramp.from + (ramp.to - ramp.from) * u;
    };
    auto addPoint = [&](double t, double s) {
        bends.push_back({t, bendValue(s, range)});
        offsets.push_back(s);
    };
    for (const GlideNote& n : notes) {
        // A note that starts during a ramp cuts it off: the points after its start are withdrawn,
        // and the offset becomes what the ramp had reached there. Walking backwards keeps the
        // remaining indices valid, and firstPoint protects the points of earlier ramps.
        if (ramp.valid) {
            bool withdrawn = false;
            for (std::size_t i = bends.size(); i > ramp.firstPoint; --i) {
                if (bends[i - 1].time > n.start) {
                    bends.erase(bends.begin() + std::ptrdiff_t(i - 1));
                    offsets.erase(offsets.begin() + std::ptrdiff_t(i - 1));
                    withdrawn = true;
                }
            }
            if (withdrawn)
                offset = rampAt(n.start);
        }
        if (n.slide && !out.empty() && allowed) {
            // The interval is counted from the pitch of the returned note, not from the last
            // slide's target, because bend is relative to the key that is held.
            const double interval = double(n.pitch - out.back().pitch);
            if (std::abs(interval) <= reach) {
                out.back().end = std::max(out.back().end, n.end);
                ramp = {n.start, n.end, offset, interval, bends.size(), true};
                const double step = 1.0 / 375.0;
                // Points follow every 1/375 s while they lie before the end. A slide without
                // length adds none here, and the point after the loop then jumps straight to the
                // target.
                for (int k = 0;; ++k) {
                    const double t = n.start + double(k) * step;
                    if (k > 0 && t >= n.end)
                        break;
                    if (k == 0 && t >= n.end)
                        break;
                    addPoint(t, rampAt(t));
                }
                addPoint(n.end, interval);
                offset = interval;
                continue;
            }
        }
        // Bend acts on the whole instrument, so a new plain note needs the wheel back at the
        // centre before it starts.
        if (offset != 0.0) {
            addPoint(n.start, 0.0);
            offset = 0.0;
        }
        out.push_back(n);
    }
    // Once there are bends, the first note also begins with a centre value, so that a bend left
    // over from earlier playback does not colour it.
    if (!bends.empty() && !notes.empty())
        bends.insert(bends.begin(), BendPoint{notes.front().start, bendValue(0.0, range)});
    return out;
}

namespace {

/** A note of one instrument before post-processing: a glide note with its articulation. */
struct Pending : GlideNote {
    std::int32_t artic = 0;
};

/** A note with expression curves and its clip-time position. */
struct ExprEntry {
    const ClipData* clip = nullptr;
    mpe::ExpressionPtr expression;
    // The note's start before it is cut at the clip's edge, so it can be negative. The curves are
    // measured from here and keep their place when the head of the note is missing.
    double x0 = 0.0;
    double length = kMinSteps;
};

/** One pass (song or pattern) of note, point and controller lists. */
struct Pass {
    std::vector<engine::SeqNote> notes;
    std::vector<engine::SeqExprPoint> points;
    std::vector<engine::SeqCtrlRow> ctrl;
    std::vector<ExprEntry> exprs;
};

/** A clip's sample notes into a pass, sounding on `target`; with slides they first
    become bend ramps under a 48-semitone range. */
void addSampleNotes(std::vector<GlideNote> samples, bool slide, std::int32_t target, Pass& pass)
{
    std::vector<BendPoint> bends;
    // Without slides the notes pass through unchanged. With them, an interval above 48 semitones
    // still sounds as a note of its own.
    if (slide)
        samples = glidePass(std::move(samples), 48.0, 0.0, true, bends);
    for (const GlideNote& n : samples) {
        engine::SeqNote e;
        e.start = n.start;
        e.end = n.end;
        e.target = target;
        e.pitch = n.pitch;
        e.velocity = n.velocity;
        e.sampleOffset = n.sampleStart;
        pass.notes.push_back(e);
    }
    for (const BendPoint& b : bends)
        pass.ctrl.push_back({b.time, target, -1, b.value});
}

/** Instruments of one clip with their pending notes, in the order met. */
struct ByInstrument {
    std::vector<std::pair<std::int32_t, std::vector<Pending>>> lists;
    // Searches in order and adds a list for an instrument not met before. The returned reference
    // holds only until the next call, as adding a list can move the others.
    std::vector<Pending>& of(std::int32_t id)
    {
        for (auto& [key, list] : lists) {
            if (key == id)
                return list;
        }
        lists.emplace_back(id, std::vector<Pending>{});
        return lists.back().second;
    }
};

// Gives the value a parameter has when nothing sets it. Here -1 is pitch bend, resting at 8192,
// and -2 is the switch of an effect region. Controllers 8 and 10 rest in the middle at 64, 7 and
// 11 at full level, and the others at 0.
int defaultValue(int param)
{
    switch (param) {
    case -1: return 8192;
    case 8:
    case 10: return 64;
    case 7:
    case 11:
    case -2: return 127;
    default: return 0;
    }
}

// These parameters keep their last value from before the clip's visible start. The ones below also
// get a default when nothing sets them; a region switch is chased but has no default.
bool chased(int param) { return param == -2 || param == -1 || param == 7 || param == 10; }
bool defaulted(int param) { return param == -1 || param == 7 || param == 10; }

using Pair = std::pair<std::int32_t, int>;

// Gives the resolution at which sampleCurves notices a change. Dimension 0 spans 48 semitones
// either way in 14 bits; the two sides have their own scale, so that -48 gives 0, 0 gives 8192 and
// +48 gives 16383. The other dimensions map 0 to 1 onto 0 to 127.
int quantised(int dim, double v)
{
    if (dim == 0) {
        const double q = v >= 0.0 ? std::round(v / 48.0 * 8191.0 + 8192.0) : std::round(v / 48.0 * 8192.0 + 8192.0);
        return static_cast<int>(std::clamp(q, 0.0, 16383.0));
    }
    return static_cast<int>(std::clamp(std::round(v * 127.0), 0.0, 127.0));
}

// Interpolates linearly between knots and holds the first and last values outside them. The list
// must not be empty and must be ordered by t. Knots (0, 0) and (4, 1) give 0.25 at x = 1.
double curveAt(const QList<mpe::ExprPoint>& knots, double x)
{
    if (x <= knots.front().t)
        return knots.front().v;
    if (x >= knots.back().t)
        return knots.back().v;
    for (int i = 1; i < knots.size(); ++i) {
        const mpe::ExprPoint& a = knots[i - 1];
        const mpe::ExprPoint& b = knots[i];
        if (x <= b.t) {
            if (b.t <= a.t)
                return b.v;
            return a.v + (b.v - a.v) * (x - a.t) / (b.t - a.t);
        }
    }
    return knots.back().v;
}

/** Samples a note's curves into points relative to the event's start. */
template <typename ToSeconds>
void sampleCurves(const ExprEntry& e, engine::SeqNote& event, std::vector<engine::SeqExprPoint>& points,
                  const ToSeconds& T)
{
    if (!e.expression)
        return;
    const double x0 = e.x0;
    const double D = e.length;
    // This is the note's average length of a step in seconds, with a floor against division by
    // zero. At 0.125 s per step the interval is 0.08 steps, which is one sample every 10 ms.
    const double rate = std::max((T(x0 + D) - T(x0)) / D, 1e-6);
    const double interval = 0.01 / rate;
    const std::size_t first = points.size();
    for (int dim = 0; dim < 3; ++dim) {
        const QList<mpe::ExprPoint>& knots = e.expression->lanes[std::size_t(dim)];
        if (knots.isEmpty())
            continue;
        // The buffer is kept between calls, so that dense curves do not allocate anew for each
        // lane.
        thread_local std::vector<double> positions;
        positions.clear();
        // The knots are sampled as well as the regular grid; otherwise a peak lying between two
        // grid positions would be missed.
        for (const mpe::ExprPoint& k : knots) {
            if (k.t >= 0.0 && k.t < D)
                positions.push_back(k.t);
        }
        for (int m = 0;; ++m) {
            const double x = double(m) * interval;
            if (x >= D)
                break;
            positions.push_back(x);
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        bool emitted = false;
        int lastQ = 0;
        for (double x : positions) {
            const double v = curveAt(knots, x);
            const int q = quantised(dim, v);
            // A point is written when the quantised value changes, and for the first position
            // regardless. A flat curve therefore costs a single point.
            if (emitted && q == lastQ)
                continue;
            // The time is relative to the event's start, so it is negative for the part of a curve
            // that lies before a cut note head.
            points.push_back({float(T(x0 + x) - event.start), float(v), dim});
            lastQ = q;
            emitted = true;
        }
    }
    if (points.size() > first) {
        // The event refers to its points by index in the pass's list, so that list must not be
        // reordered afterwards. run moves it out whole for this reason.
        event.firstPoint = std::int32_t(first);
        event.pointCount = std::int64_t(points.size() - first);
    }
}

// Holds the working state of one publish. The host, state and snapshot are kept by reference and
// must outlive it. It is good for a single run: the lists are moved out at the end, and flags such
// as anySolo are set but not cleared.
class Builder {
public:
    Builder(Host& host, State& state, Snapshot& out) : h(host), st(state), out(out) {}

    void run();

private:
    Host& h;
    State& st;
    Snapshot& out;

    double sps = 0.125;
    int channelCount = 16;
    bool anySolo = false;
    bool patternMode = false;
    Pass song;
    Pass pattern;
    // Region switch-offs that fall exactly on a clip's end. They wait here until finishControllers
    // can see whether something else sets the same switch at that moment.
    std::vector<engine::SeqCtrlRow> pendingEnds;
    // Instruments that received bend rows in the song pass. crossClipRules uses this to centre the
    // bend for clips that have no slides themselves.
    std::set<std::int32_t> glideSet;
    std::vector<std::pair<std::int32_t, double>> resetCandidates; // notes of clips without glides
    QList<Note> scratch;

    // Mute and solo are applied only to channels below both the channel count and 128; others
    // pass. In pattern mode everything passes, so that the followed clip is heard whatever the
    // mixer says.
    bool audible(int c) const
    {
        if (c < 0 || c >= std::min(channelCount, 128) || patternMode)
            return true;
        return !h.channelMuted(c) && (!anySolo || h.channelSoloed(c));
    }
    std::int32_t resolve(std::int32_t x, const ClipData& clip) const
    {
        return h.twinFor(clip, effectiveInstrumentId(h, x, clip));
    }
    bool silenced(const ClipData& clip, const Note& n) const
    {
        return morvellan::noteLaneSilenced(clip.mutedNoteLanes, clip.soloedNoteLanes, n, clip.pluginId);
    }
    double at(const ClipData& clip, double x) const { return h.secondsAfterClipStart(clip, x); }
    // Returns the cycle length, or 0 when the clip does not repeat. A 64-step clip of a 16-step
    // library pattern gives 16; a pattern as long as the clip or longer gives 0, as one round
    // covers it.
    int loopSteps(const ClipData& clip, int S) const
    {
        if (!clip.patternLoops)
            return 0;
        const LibraryInfo info = h.library(clip);
        return info.found && info.steps > 0 && info.steps < S ? info.steps : 0;
    }
    // The path is looked up as written first. The cleaned form is tried only on request and only
    // when it differs. -1 means that no slot holds the sample.
    int findSlot(const QString& path, bool retryClean)
    {
        if (path.isEmpty())
            return -1;
        int slot = h.sampleSlot(path);
        if (slot < 0 && retryClean) {
            const QString clean = QDir::cleanPath(path);
            if (clean != path)
                slot = h.sampleSlot(clean);
        }
        return slot;
    }

    void regionChains();
    void channelState();
    void recordRouting(const ClipData& clip, int K);
    void record(std::int32_t id, int channel);
    int channelOfInstrument(std::int32_t I, int K) const;
    void songClip(const ClipData& clip);
    template <typename ToSeconds>
    void finishInstrument(std::int32_t id, std::vector<Pending>& list, bool glideClip, Pass& pass, bool songPass,
                          const ToSeconds& T);
    void songControllers(const ClipData& clip, int S, double O, int L, int R);
    void crossClipRules();
    void instrumentSpans();
    int followedChannel(const ClipData& clip) const;
    void patternPass();
    void finishControllers();
    void sampleChannels();
    void bendCheck();
    void feeds();
    void steps();
    void songStepEvents();
};

// Must run before the clips are visited, because audible reads what is set here. The channel count
// comes from the mixer, else from the timeline, else it is 16, and is at least 1.
void Builder::channelState()
{
    if (h.hasMixer())
        channelCount = std::max(1, h.stripCount());
    else if (h.hasTimeline())
        channelCount = std::max(1, h.timelineTrackCount());
    else
        channelCount = 16;
    for (int c = 0; c < std::min(channelCount, 128); ++c) {
        if (h.channelSoloed(c)) {
            anySolo = true;
            break;
        }
    }
    patternMode = h.patternMode();
    if (h.hasTimeline() && h.hasMixer()) {
        const int strips = std::min(h.stripCount(), 128);
        for (int j = 0; j < strips; ++j) {
            bool muted = h.stripMuted(j);
            int p = j;
            // A strip counts as muted when a folder above it is muted. The walk stops after 8
            // levels, which also ends it if the parents form a loop.
            for (int depth = 0; !muted && depth < 8; ++depth) {
                p = h.folderParent(p);
                if (p < 0 || p >= h.stripCount())
                    break;
                muted = h.stripMuted(p);
            }
            out.folderMuted.set(std::size_t(j), muted);
        }
        h.setFolderMutedTracks(out.folderMuted);
    }
}

// Collects the channels an instrument is used on, without duplicates and in the order met.
// try_emplace leaves an existing entry alone, so firstChannel keeps the channel of the first use.
void Builder::record(std::int32_t id, int channel)
{
    if (id <= 0 || channel < 0 || id == kPadSampler)
        return;
    std::vector<int>& set = out.channelSets[id];
    if (std::find(set.begin(), set.end(), channel) == set.end())
        set.push_back(channel);
    out.firstChannel.try_emplace(id, channel);
}

int Builder::channelOfInstrument(std::int32_t I, int K) const
{
    if (h.hasMixer()) {
        const int track = h.trackForInstrument(I);
        if (track >= 0)
            return track;
    }
    return K;
}

void Builder::recordRouting(const ClipData& clip, int K)
{
    // The start value only has to differ from real ids, so that the first call is not taken for a
    // repeat.
    std::int32_t lastX = std::numeric_limits<std::int32_t>::min();
    auto one = [&](std::int32_t x) {
        if (x == lastX)
            return; // the same id records the same pair
        lastX = x;
        const std::int32_t I = effectiveInstrumentId(h, x, clip);
        const std::int32_t T = h.twinFor(clip, I);
        if (T == I)
            record(x, K);
        else
            record(T, channelOfInstrument(I, K));
    };
    one(clip.pluginId);
    for (const Note& n : clip.midiNotes)
        one(n.pluginId);
}

// Turns the collected notes of one instrument into events of a pass. Articulations come first,
// because they move the starts that the glides are then built on. T converts a step in a clip to
// seconds and differs between the passes: the song pass asks the host, the pattern pass multiplies
// by a fixed step length.
template <typename ToSeconds>
void Builder::finishInstrument(std::int32_t id, std::vector<Pending>& list, bool glideClip, Pass& pass,
                               bool songPass, const ToSeconds& T)
{
    std::vector<engine::SeqNote> generated;
    if (const artic::Map* map = h.articulationMap(id); map && !map->items.isEmpty()) {
        std::vector<ArticNote> in;
        in.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Pending& p = list[i];
            // The index i travels along as the source, so that the moved times can be written back
            // to the right entry of list.
            in.push_back({p.start, p.end, p.pitch, p.velocity, p.artic, p.slide, int(i)});
        }
        std::vector<ArticOutNote> notes;
        std::vector<ArticCc> ccs;
        processArticulations(*map, std::move(in), ArticOptions{}, notes, ccs);
        for (const ArticOutNote& n : notes) {
            // Switch keys stay out of list, since glidePass would otherwise treat them as notes
            // that a slide can bend.
            if (n.generated) {
                engine::SeqNote e;
                e.start = n.start;
                e.end = n.end;
                e.target = id;
                e.pitch = n.pitch;
                e.velocity = n.velocity;
                e.stackedVelocities[0] = 0;
                generated.push_back(e);
            } else if (n.source >= 0) {
                // Only the times are taken back; pitch, velocity, slide flag and expression remain
                // those of the pending note.
                list[std::size_t(n.source)].start = n.start;
                list[std::size_t(n.source)].end = n.end;
            }
        }
        for (const ArticCc& c : ccs)
            pass.ctrl.push_back({c.time, id, c.controller, c.value});
    }
    for (const engine::SeqNote& e : generated)
        pass.notes.push_back(e);

    auto addEvent = [&](double start, double end, int pitch, int velocity, double sampleStart, int expr) {
        engine::SeqNote e;
        e.start = start;
        e.end = end;
        e.target = id;
        e.pitch = pitch;
        e.velocity = velocity;
        e.sampleOffset = sampleStart;
        if (expr >= 0 && expr < int(pass.exprs.size()))
            sampleCurves(pass.exprs[std::size_t(expr)], e, pass.points, [&](double x) {
                return T(*pass.exprs[std::size_t(expr)].clip, x);
            });
        pass.notes.push_back(e);
    };
    // The flag belongs to the clip: one slide anywhere in it sends the notes of all its
    // instruments through glidePass.
    if (glideClip) {
        std::vector<GlideNote> in;
        in.reserve(list.size());
        for (const Pending& p : list)
            in.push_back(p);
        std::vector<BendPoint> bends;
        const std::vector<GlideNote> merged =
            glidePass(std::move(in), h.bendRange(id), h.subSemitoneTuning(), h.allowsGlides(id), bends);
        for (const GlideNote& n : merged)
            addEvent(n.start, n.end, n.pitch, n.velocity, n.sampleStart, n.expr);
        for (const BendPoint& b : bends)
            pass.ctrl.push_back({b.time, id, -1, b.value});
        // Only the song pass matters here, as the pattern pass has no neighbouring clips that
        // could inherit a bend.
        if (songPass && !bends.empty())
            glideSet.insert(id);
    } else {
        for (const Pending& p : list) {
            addEvent(p.start, p.end, p.pitch, p.velocity, p.sampleStart, p.expr);
            // Whether a reset is needed is unknown until the remaining clips have been seen, so
            // the note starts are only noted down.
            if (songPass)
                resetCandidates.emplace_back(id, p.start);
        }
    }
}

// Adds one pattern clip to the song pass. Notes with an instrument go through ByInstrument and
// finishInstrument, notes without one play the clip's own sample, and the controllers follow.
// Positions are in steps of the visible clip: the offset hides the beginning of the pattern, and
// looping patterns are laid out round by round.
void Builder::songClip(const ClipData& clip)
{
    const int K = clipChannel(clip);
    // The routing is recorded before the audibility test, so muted clips still tell the mixer
    // where their instruments belong.
    recordRouting(clip, K);
    if (!audible(K) || clip.isMuted || h.onTakeLane(clip))
        return;
    const int S = std::max(1, clip.patternSteps);
    const double O = std::max(0.0, clip.patternOffsetSteps);
    const double E = at(clip, S);
    const int L = loopSteps(clip, S);
    // The number of rounds that touch the visible part. With 32 steps, an offset of 8 and a cycle
    // of 16, 40 / 16 = 2.5 gives 3 rounds. The epsilon keeps an exact quotient with a rounding
    // error from adding an empty round.
    const int R = L > 0 ? int(std::ceil((double(S) + O) / double(L) - kStepEps)) : 1;
    const QList<Note>& notes = h.notesByInstrument(clip, scratch);

    // Each note's instrument, resolved once; below 0 for notes that never sound.
    std::vector<std::int32_t> ids(std::size_t(notes.size()), -1);
    {
        std::int32_t lastX = std::numeric_limits<std::int32_t>::min(), lastId = 0;
        for (int i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            if (n.mute || silenced(clip, n))
                continue;
            // Neighbouring notes usually share an instrument, so the lookup is repeated only when
            // the id changes.
            if (n.pluginId != lastX) {
                lastX = n.pluginId;
                lastId = resolve(n.pluginId, clip);
            }
            ids[std::size_t(i)] = lastId;
        }
    }
    ByInstrument byInstrument;
    bool glideClip = false;
    for (int j = 0; j < R; ++j) {
        for (int i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            const std::int32_t id = ids[std::size_t(i)];
            if (id < 1)
                continue;
            const double P0 = n.startStep - O + double(j) * double(L);
            double P = P0;
            double D = std::max(n.lengthSteps, kMinSteps);
            // A note that begins before the clip's visible start keeps only what reaches into it.
            // Start 2, length 4 and offset 4 give P = -2, so 2 steps remain from the clip's start.
            if (P < 0.0) {
                D += P;
                P = 0.0;
                if (D <= kStepEps)
                    continue;
            }
            if (P >= double(S))
                continue;
            Pending p;
            p.start = at(clip, P);
            // Notes that ring past the clip are cut at its end.
            p.end = std::min(E, at(clip, P + D));
            p.pitch = n.note;
            p.velocity = std::clamp(n.velocity, 1, 127);
            p.slide = n.slide;
            p.artic = n.artic;
            if (n.expression) {
                p.expr = int(song.exprs.size());
                // The curve entry gets the uncut start and length, while the pending note has the
                // cut ones; sampleCurves needs the first to keep the shape in place.
                song.exprs.push_back({&clip, n.expression, P0, std::max(n.lengthSteps, kMinSteps)});
            }
            byInstrument.of(id).push_back(p);
            glideClip = glideClip || n.slide;
        }
    }
    auto T = [this](const ClipData& c, double x) { return at(c, x); };
    // This waits until the whole clip has been read, because a slide in the last note still
    // changes how the first instrument is handled.
    for (auto& [id, list] : byInstrument.lists)
        finishInstrument(id, list, glideClip, song, true, T);

    // The clip's own sample for notes without an instrument.
    if (!clip.sampleOneShot) {
        const int slot = findSlot(clip.samplePath, false);
        if (slot >= 0) {
            // The clip is registered as soon as its sample has a slot, even if no note turns out
            // to play it.
            st.songSamplerClips.insert(clip.id);
            const std::int32_t sid = songSamplerId(K, slot);
            std::vector<GlideNote> samples;
            bool anySlide = false;
            for (int j = 0; j < R; ++j) {
                for (int i = 0; i < notes.size(); ++i) {
                    const Note& n = notes[i];
                    // Here 0 means that the note has no instrument and may play the sample. Muted
                    // and silenced notes are still at -1 and stay silent.
                    if (ids[std::size_t(i)] != 0)
                        continue;
                    double P = n.startStep - O + double(j) * double(L);
                    double D = std::max(n.lengthSteps, kMinSteps);
                    double sampleStart = std::max(0.0, n.sampleStart);
                    if (P < 0.0) {
                        // The part of the sample that belongs to the cut head is skipped. With P =
                        // -2 and steps of 0.125 s, playback begins 0.25 s further into it.
                        sampleStart += at(clip, 0.0) - at(clip, P);
                        D += P;
                        P = 0.0;
                        if (D <= kStepEps)
                            continue;
                    }
                    if (P >= double(S))
                        continue;
                    const double start = at(clip, P);
                    const double end = std::min(E, at(clip, P + D));
                    if (end <= start)
                        continue;
                    samples.push_back({start, end, n.note, std::clamp(n.velocity, 1, 127), n.slide, sampleStart, -1});
                    anySlide = anySlide || n.slide;
                }
            }
            addSampleNotes(std::move(samples), anySlide, sid, song);
        }
    }
    songControllers(clip, S, O, L, R);
}

// Writes the clip's controller rows, together with the values a listener would expect at its
// start. Rows hidden by the offset are chased, so their last value applies from the start. Bend,
// volume and pan without any such value get their default, and adopted effects are switched off at
// the end unless a following clip carries on. S, O, L and R are the values that songClip worked
// out.
void Builder::songControllers(const ClipData& clip, int S, double O, int L, int R)
{
    struct Chase {
        double step = 0.0;
        int value = 0;
    };
    std::map<Pair, Chase> candidates;
    std::set<Pair> setAtStart;
    std::vector<std::int32_t> targets;
    targets.reserve(std::size_t(clip.midiEvents.size()));
    // A region switch addresses the effect by its own id, while the other parameters go to the
    // instrument that plays. Targets of 0 or less are skipped below.
    for (const MidiCcPoint& ev : clip.midiEvents)
        targets.push_back(ev.param == -2 ? std::max(0, ev.pluginId) : resolve(ev.pluginId, clip));

    for (int j = 0; j < R; ++j) {
        for (int i = 0; i < clip.midiEvents.size(); ++i) {
            const MidiCcPoint& ev = clip.midiEvents[i];
            const std::int32_t target = targets[std::size_t(i)];
            if (target <= 0)
                continue;
            const double P = ev.step - O + double(j) * double(L);
            const Pair pair{target, ev.param};
            // Chasing looks at the first round only, as later rounds begin inside the visible
            // part. The latest hidden step wins, and among equal steps the later entry.
            if (j == 0 && chased(ev.param)) {
                if (P < 0.0) {
                    const auto it = candidates.find(pair);
                    if (it == candidates.end() || ev.step >= it->second.step)
                        candidates[pair] = {ev.step, ev.value};
                    continue;
                }
                // A row right at the start makes the chased value for the same pair unnecessary.
                if (P < kStepEps)
                    setAtStart.insert(pair);
            }
            // A switch-off exactly at the clip's end would fail the range test below, and the
            // effect would stay on. It is set aside because a clip that starts there may switch
            // the same effect on.
            if (ev.param == -2 && ev.value < 1 && std::abs(P - double(S)) < kStepEps) {
                pendingEnds.push_back({at(clip, double(S)), target, -2, ev.value});
                continue;
            }
            if (P >= 0.0 && P < double(S))
                song.ctrl.push_back({at(clip, P), target, ev.param, ev.value});
        }
    }
    std::set<Pair> chasedPairs;
    for (const auto& [pair, c] : candidates) {
        if (setAtStart.count(pair))
            continue;
        song.ctrl.push_back({at(clip, 0.0), pair.first, pair.second, c.value});
        chasedPairs.insert(pair);
    }
    std::set<Pair> pairs;
    std::set<Pair> atFirstStep;
    for (int i = 0; i < clip.midiEvents.size(); ++i) {
        const MidiCcPoint& ev = clip.midiEvents[i];
        if (!defaulted(ev.param) || targets[std::size_t(i)] <= 0)
            continue;
        const Pair pair{targets[std::size_t(i)], ev.param};
        pairs.insert(pair);
        if (ev.step < kStepEps)
            atFirstStep.insert(pair);
    }
    // Each controlled pair needs a known value at the start; otherwise it would keep what an
    // earlier clip left behind.
    for (const Pair& pair : pairs) {
        if (!setAtStart.count(pair) && !chasedPairs.count(pair))
            song.ctrl.push_back({at(clip, 0.0), pair.first, pair.second, defaultValue(pair.second)});
        if (atFirstStep.count(pair))
            continue;
        // The rounds after the first start from the default too, unless the pattern sets a value
        // on its first step. With a cycle of 16 and an offset of 4, the resets fall on steps 12,
        // 28 and so on.
        for (int j = 1; j < R; ++j) {
            const double x = double(j) * double(L) - O;
            if (x > kStepEps && x < double(S))
                song.ctrl.push_back({at(clip, x), pair.first, pair.second, defaultValue(pair.second)});
        }
    }
    if (h.hasAdoptedEffects()) {
        const double end = at(clip, double(S));
        std::set<std::int32_t> ended;
        for (const MidiCcPoint& ev : clip.midiEvents) {
            if (ev.param != -2 || !h.isAdoptedEffect(ev.pluginId) || ended.count(ev.pluginId))
                continue;
            ended.insert(ev.pluginId);
            bool continues = false;
            // Looks for an unmuted pattern clip that starts where this one ends and has rows for
            // the same effect. If there is one, the effect is left on, so it does not drop out at
            // the seam.
            for (const ClipData* other : h.clips()) {
                if (!other || other == &clip || !isPattern(*other) || other->isMuted)
                    continue;
                if (std::abs(other->timelinePositionSeconds - end) > kTimeEps)
                    continue;
                for (const MidiCcPoint& oe : other->midiEvents) {
                    if (oe.param == -2 && oe.pluginId == ev.pluginId) {
                        continues = true;
                        break;
                    }
                }
                if (continues)
                    break;
            }
            if (!continues)
                song.ctrl.push_back({end, ev.pluginId, -2, 0});
        }
    }
}

// Handles values that leak from one clip into another through a shared instrument. If some clip
// automates a parameter, a clip that plays the instrument without controlling it gets the default
// at its start, unless an automating clip is still running there. It must follow the song clips,
// since the bend resets at the end depend on the complete glideSet.
void Builder::crossClipRules()
{
    struct Span {
        double start, end;
    };
    // Controlled pairs by instrument: parameter -> spans of the clips that control it.
    std::map<std::int32_t, std::map<int, std::vector<Span>>> automated;
    for (const ClipData* clip : h.clips()) {
        if (!clip || !isPattern(*clip) || clip->isMuted || clip->midiEvents.isEmpty() || h.onTakeLane(*clip))
            continue;
        const int S = std::max(1, clip->patternSteps);
        const Span span{at(*clip, 0.0), at(*clip, double(S))};
        for (const MidiCcPoint& ev : clip->midiEvents) {
            if (ev.param == -2)
                continue;
            const std::int32_t target = resolve(ev.pluginId, *clip);
            if (target > 0)
                automated[target][ev.param].push_back(span);
        }
    }
    if (!automated.empty()) {
        // Each pair's spans by start with the furthest end reached so far, so that
        // whether a time lies inside one of them is a binary search.
        for (auto& [id, params] : automated) {
            for (auto& [param, spans] : params) {
                std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
                double reach = -std::numeric_limits<double>::infinity();
                for (Span& span : spans) {
                    reach = std::max(reach, span.end);
                    // The ends become running maxima: spans 0 to 10 and 2 to 4 are stored with the
                    // ends 10 and 10, so one look at the last started span is enough.
                    span.end = reach;
                }
            }
        }
        std::vector<std::int32_t> instruments;
        for (const ClipData* clip : h.clips()) {
            if (!clip || !isPattern(*clip) || clip->isMuted || h.onTakeLane(*clip) || !audible(clipChannel(*clip)))
                continue;
            instruments.clear();
            auto addInstrument = [&](std::int32_t id) {
                // Instruments that no clip automates are left out, as there is nothing to reset
                // for them.
                if (id > 0 && automated.count(id) &&
                    std::find(instruments.begin(), instruments.end(), id) == instruments.end())
                    instruments.push_back(id);
            };
            std::int32_t lastX = std::numeric_limits<std::int32_t>::min();
            if (clip->pluginId > 0) {
                lastX = clip->pluginId;
                addInstrument(resolve(clip->pluginId, *clip));
            }
            for (const Note& n : clip->midiNotes) {
                if (n.mute || n.pluginId == lastX)
                    continue;
                lastX = n.pluginId;
                addInstrument(resolve(n.pluginId, *clip));
            }
            if (instruments.empty())
                continue;
            // Pairs the clip controls itself are excluded, because songControllers has already
            // given them their values.
            std::set<Pair> own;
            for (const MidiCcPoint& ev : clip->midiEvents) {
                if (ev.param != -2)
                    own.insert({resolve(ev.pluginId, *clip), ev.param});
            }
            const double start = at(*clip, 0.0);
            // Testing slightly after the start means that a span ending exactly there does not
            // count as still running.
            const double t = start + kTimeEps;
            for (std::int32_t id : instruments) {
                for (const auto& [param, spans] : automated.at(id)) {
                    if (own.count({id, param}))
                        continue;
                    // The last span starting at or before t; its reach covers every earlier one.
                    const auto after = std::upper_bound(spans.begin(), spans.end(), t,
                                                        [](double x, const Span& s) { return x < s.start; });
                    const bool inside = after != spans.begin() && t < std::prev(after)->end;
                    if (!inside)
                        song.ctrl.push_back({start, id, param, defaultValue(param)});
                }
            }
        }
    }
    // A clip without slides gets the bend centred at its notes if the same instrument glides in
    // another clip.
    for (const auto& [id, start] : resetCandidates) {
        if (glideSet.count(id))
            song.ctrl.push_back({start, id, -1, 8192});
    }
}

// Tells the mixer when an instrument changes channel over the song, for instruments used by clips
// on different channels. Instruments that stay on one channel need no spans and get none. Mute is
// not considered, so the spans do not change when a clip is muted.
void Builder::instrumentSpans()
{
    if (!h.hasMixer())
        return;
    std::map<std::int32_t, std::vector<ChannelSpan>> spans;
    for (const ClipData* clip : h.clips()) {
        if (!clip || !isPattern(*clip) || clip->clipLengthSeconds <= 0.0)
            continue;
        const int K = clipChannel(*clip);
        if (K < 0)
            continue;
        std::vector<std::int32_t> ids;
        std::map<std::int32_t, int> remembered;
        auto use = [&](std::int32_t x) {
            if (x <= 0)
                return;
            const std::int32_t I = effectiveInstrumentId(h, x, *clip);
            const std::int32_t T = h.twinFor(*clip, I);
            std::int32_t id = x;
            if (T != I) {
                id = T;
                remembered[T] = channelOfInstrument(I, K);
            }
            if (id != kPadSampler && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        };
        use(clip->pluginId);
        // Notes without an instrument of their own count for the clip's.
        for (const Note& n : clip->midiNotes)
            use(n.pluginId < 1 ? clip->pluginId : n.pluginId);
        for (std::int32_t id : ids) {
            if (id <= 0)
                continue;
            const auto it = remembered.find(id);
            spans[id].push_back({clip->timelinePositionSeconds,
                                 clip->timelinePositionSeconds + clip->clipLengthSeconds,
                                 it != remembered.end() ? it->second : K});
        }
    }
    for (auto& [id, list] : spans) {
        bool switched = false;
        for (const ChannelSpan& s : list)
            switched = switched || s.channel != list.front().channel;
        if (!switched || h.mixerPlaces(id))
            continue;
        std::stable_sort(list.begin(), list.end(),
                         [](const ChannelSpan& a, const ChannelSpan& b) { return a.start < b.start; });
        std::vector<ChannelSpan> merged;
        for (const ChannelSpan& s : list) {
            // Spans on the same channel that touch or overlap become one. Clips from 0 to 4 and 4
            // to 8 give a single span from 0 to 8.
            if (!merged.empty() && merged.back().channel == s.channel && s.start <= merged.back().end + kTimeEps)
                merged.back().end = std::max(merged.back().end, s.end);
            else
                merged.push_back(s);
        }
        out.spans[id] = std::move(merged);
    }
    h.setPluginChannelSpans(out.spans);
}

// Finds the channel for the clip being edited, which need not be on the timeline itself. If it is
// not, the first placed clip with the same pattern id decides. With a timeline but no such clip
// the result is -1; without a timeline the clip's own channel is used.
int Builder::followedChannel(const ClipData& clip) const
{
    const QList<ClipData*>& clips = h.clips();
    if (h.hasTimeline() && clips.contains(const_cast<ClipData*>(&clip)))
        return clipChannel(clip);
    if (!clip.patternId.isEmpty()) {
        for (const ClipData* c : clips) {
            if (c && isPattern(*c) && c->patternId == clip.patternId)
                return clipChannel(*c);
        }
    }
    return h.hasTimeline() ? -1 : clipChannel(clip);
}

// Builds the looped playback of the followed clip. Times count from the start of the pattern with
// a fixed step length, and neither offset nor library looping applies. 16 steps of 0.125 s make a
// pattern length of 2 s.
void Builder::patternPass()
{
    const ClipData* clip = h.followedClip();
    if (!clip)
        return;
    const int N = std::max(1, h.clipLoopCount(*clip));
    out.notes.patternLength = double(N) * sps;
    const int K = followedChannel(*clip);
    // This is stored before the audibility test, because sampleChannels and steps use it even when
    // the notes are muted.
    out.followedChannel = K;
    recordRouting(*clip, K);
    if (!audible(K))
        return;
    const QList<Note>& notes = h.notesByInstrument(*clip, scratch);
    ByInstrument byInstrument;
    std::vector<GlideNote> samples;
    bool glideClip = false;
    bool sampleSlide = false;
    const bool playsSample = !clip->samplePath.isEmpty() && !clip->sampleOneShot;
    for (const Note& n : notes) {
        if (n.mute || silenced(*clip, n))
            continue;
        const std::int32_t id = resolve(n.pluginId, *clip);
        if (id < 0)
            continue;
        const double D = std::max(n.lengthSteps, kMinSteps);
        const double start = n.startStep * sps;
        const double end = start + D * sps;
        const int velocity = std::clamp(n.velocity, 1, 127);
        if (id > 0) {
            Pending p;
            p.start = start;
            p.end = end;
            p.pitch = n.note;
            p.velocity = velocity;
            p.slide = n.slide;
            p.artic = n.artic;
            if (n.expression) {
                p.expr = int(pattern.exprs.size());
                pattern.exprs.push_back({clip, n.expression, n.startStep, D});
            }
            byInstrument.of(id).push_back(p);
            // As in the song pass, one slide makes the whole clip take the glide path.
            glideClip = glideClip || n.slide;
        } else if (playsSample) {
            samples.push_back({start, end, n.note, velocity, n.slide, std::max(0.0, n.sampleStart), -1});
            sampleSlide = sampleSlide || n.slide;
        }
    }
    // Target 0 plays the followed clip's sample; the song pass uses ids from songSamplerId
    // instead.
    addSampleNotes(std::move(samples), sampleSlide, 0, pattern);
    // The clip argument is ignored, as tempo changes on the timeline have no meaning for a pattern
    // played on its own.
    auto T = [this](const ClipData&, double x) { return x * sps; };
    for (auto& [id, list] : byInstrument.lists)
        finishInstrument(id, list, glideClip, pattern, false, T);

    // Controller lanes, whatever their step.
    std::set<Pair> pairs, atFirst;
    for (const MidiCcPoint& ev : clip->midiEvents) {
        const std::int32_t target = ev.param == -2 ? std::max(0, ev.pluginId) : resolve(ev.pluginId, *clip);
        if (target <= 0)
            continue;
        pattern.ctrl.push_back({ev.step * sps, target, ev.param, ev.value});
        if (defaulted(ev.param)) {
            pairs.insert({target, ev.param});
            if (ev.step < kStepEps)
                atFirst.insert({target, ev.param});
        }
    }
    // On each repeat the pattern starts again at 0, so a lane without a row on the first step
    // needs its default there.
    for (const Pair& pair : pairs) {
        if (!atFirst.count(pair))
            pattern.ctrl.push_back({0.0, pair.first, pair.second, defaultValue(pair.second)});
    }
}

// Sorts the rows by time and settles the postponed switch-offs. The sort is stable, so rows at the
// same moment keep the order in which they were added.
void Builder::finishControllers()
{
    auto byTime = [](const engine::SeqCtrlRow& a, const engine::SeqCtrlRow& b) { return a.time < b.time; };
    std::stable_sort(song.ctrl.begin(), song.ctrl.end(), byTime);
    // The comparison covers only the rows present before this loop, so postponed ends do not rule
    // each other out. An end is dropped when the same switch is already set at that time, which
    // keeps an effect on across two adjoining clips.
    const std::size_t sorted = song.ctrl.size();
    for (const engine::SeqCtrlRow& end : pendingEnds) {
        bool decided = false;
        for (std::size_t i = 0; i < sorted && !decided; ++i) {
            const engine::SeqCtrlRow& r = song.ctrl[i];
            decided = std::abs(r.time - end.time) <= kTimeEps && r.target == end.target && r.controller == end.controller;
        }
        if (!decided)
            song.ctrl.push_back(end);
    }
    if (song.ctrl.size() > sorted)
        std::stable_sort(song.ctrl.begin(), song.ctrl.end(), byTime);
    std::stable_sort(pattern.ctrl.begin(), pattern.ctrl.end(), byTime);
}

// Lists the channels on which a clip's own sample is played by at least one note. The bit set
// removes duplicates and gives ascending order.
void Builder::sampleChannels()
{
    std::bitset<128> set;
    for (const ClipData* clip : h.clips()) {
        if (!clip || !isPattern(*clip) || clip->isMuted || h.onTakeLane(*clip) || clip->sampleOneShot ||
            clip->samplePath.isEmpty())
            continue;
        const int c = clipChannel(*clip);
        if (c < 0 || c >= 128 || set.test(std::size_t(c)))
            continue;
        for (const Note& n : clip->midiNotes) {
            if (!n.mute && resolve(n.pluginId, *clip) == 0) {
                set.set(std::size_t(c));
                break;
            }
        }
    }
    for (int c = 0; c < 128; ++c) {
        if (set.test(std::size_t(c)))
            out.sampleChannels.push_back(c);
    }
    // Channels from 128 up are outside the range handled here, so the followed channel becomes -1.
    // steps runs later and sees this value.
    if (out.followedChannel >= 128)
        out.followedChannel = -1;
}

// Finds the widest pitch curve per instrument over both passes, so that the host can compare it
// with the bend range. It reads the points through the events' index ranges and must run before
// the lists are moved out.
void Builder::bendCheck()
{
    auto scan = [&](const Pass& pass) {
        for (const engine::SeqNote& e : pass.notes) {
            if (e.target <= 0 || e.firstPoint < 0 || e.pointCount <= 0)
                continue;
            double largest = 0.0;
            for (std::int64_t k = 0; k < e.pointCount; ++k) {
                const engine::SeqExprPoint& p = pass.points[std::size_t(e.firstPoint + k)];
                if (p.kind == 0)
                    largest = std::max(largest, double(std::abs(p.value)));
            }
            if (largest > 0.0) {
                double& best = out.bendExcursions[e.target];
                best = std::max(best, largest);
            }
        }
    };
    scan(song);
    scan(pattern);
    if (!out.bendExcursions.empty())
        h.checkBendRanges(out.bendExcursions);
}

// Groups the channels by the mixer track that hosts their instrument. Two instruments on the same
// track are merged into one list without duplicates.
void Builder::feeds()
{
    h.setInstrumentChannels(out.firstChannel);
    if (!h.hasMixer())
        return;
    for (const auto& [id, channels] : out.channelSets) {
        const int host = h.resolveTrackForPlugin(id);
        if (host < 0)
            continue;
        std::vector<int>& list = out.feeds[host];
        for (int c : channels) {
            if (std::find(list.begin(), list.end(), c) == list.end())
                list.push_back(c);
        }
    }
    QSet<int> hosts;
    for (const auto& [host, list] : out.feeds) {
        if (host >= 128)
            continue;
        std::vector<int> channels;
        for (int c : list) {
            if (c >= 0 && c < 128)
                channels.push_back(c);
        }
        h.setChannelFeeds(host, channels);
        hosts.insert(host);
    }
    // Tracks that were fed by the previous publish but not by this one get an empty list, since
    // otherwise their old feeds would remain.
    for (int old : std::as_const(st.feedHosts)) {
        if (!hosts.contains(old))
            h.setChannelFeeds(old, {});
    }
    st.feedHosts = hosts;
}

// Collects the step hits of the followed clip from two sources: the cells of the step panel and,
// for a one-shot clip, its notes. The step count stays 0 when neither applies.
void Builder::steps()
{
    const ClipData* followed = h.followedClip();
    int n = 0;
    const int C = followed ? out.followedChannel : -1;
    std::vector<engine::SeqStepHit>& hits = out.steps.hits;
    if (followed && h.hasStepPanel() && h.activeClipIsFollowed()) {
        n = std::max(1, h.clipLoopCount(*followed));
        h.pushClipLoopCount(n);
        const bool cMuted = C >= 0 && h.channelMuted(C);
        for (const StepCell& cell : h.stepCells(n)) {
            // Muting the clip's channel also silences cells that are sent to other channels. Cells
            // on the clip's own channel are still passed on.
            if (cMuted && cell.mixerChannel >= 0 && cell.mixerChannel != C)
                continue;
            const int slot = findSlot(cell.samplePath, false);
            if (slot < 0)
                continue;
            engine::SeqStepHit hit;
            hit.step = cell.step;
            hit.slot = slot;
            hit.channel = cell.mixerChannel >= 0 ? cell.mixerChannel : C;
            hit.velocity = stepVelocity(cell.velocity);
            hit.ratchets = std::clamp(cell.ratchet, 1, 4);
            hit.probability = cell.probability;
            hit.gain = std::clamp(cell.volume, 0.0f, 1.0f);
            // 1200 cents are one octave, which doubles the playback rate.
            hit.rate = float(std::pow(2.0, double(cell.pitchCents) / 1200.0));
            hit.offset = 0.0f;
            hit.length = 0.0;
            hit.chokeGroup = 0;
            // With a level set, the velocity is turned into gain and the hit goes out at a fixed
            // 127, so it is not applied twice. Hits with the same slot, channel and rate share a
            // choke group.
            if (cell.flLevel > 0.0f) {
                hit.gain = morvellan::velocityGain(double(cell.velocity) * 127.0) * cell.flLevel * hit.gain;
                hit.velocity = 127;
                hit.chokeGroup = std::int32_t(variationKey(slot, hit.channel, hit.rate));
            }
            hits.push_back(hit);
        }
    }
    if (followed && followed->sampleOneShot && !followed->samplePath.isEmpty()) {
        const int slot = findSlot(followed->samplePath, true);
        if (slot >= 0) {
            if (n == 0)
                n = std::max(1, h.clipLoopCount(*followed));
            for (const Note& note : h.notesByInstrument(*followed, scratch)) {
                // Slides and notes that have an instrument do not trigger the sample.
                if (note.mute || note.slide || resolve(note.pluginId, *followed) != 0)
                    continue;
                // The position is split into a whole step and the rest: 3.25 becomes step 3 with
                // an offset of 0.25.
                const double s = std::floor(note.startStep);
                if (s < 0.0 || s >= double(n))
                    continue;
                engine::SeqStepHit hit;
                hit.step = int(s);
                hit.offset = float(note.startStep - s);
                hit.slot = slot;
                hit.velocity = 127;
                hit.ratchets = std::clamp(note.ratchet, 1, 4);
                hit.probability = note.probability;
                hit.channel = C;
                hit.gain = morvellan::velocityGain(note.velocity) * followed->sampleLevel;
                // Note 60 plays the sample at its own pitch. With no extra cents, note 72 gives a
                // rate of 2.
                hit.rate = float(std::pow(2.0, ((note.note - 60) * 100.0 + followed->samplePitchCents) / 1200.0));
                hit.chokeGroup = std::int32_t(variationKey(slot, C, hit.rate));
                // A length of 0 stands for the full sample; otherwise the note's length in seconds
                // limits it.
                hit.length = note.fullSample ? 0.0 : std::max(note.lengthSteps, kMinSteps) * sps;
                hits.push_back(hit);
            }
        }
    }
    out.steps.stepCount = n;
    out.steps.stepLength = sps;
}

// Writes the step lanes and one-shot notes of the timeline's pattern clips as hits in song time.
// Unlike steps it covers whole clips, so lanes are repeated and positions go through the host's
// tempo-aware conversion.
void Builder::songStepEvents()
{
    std::vector<engine::SeqSongStep>& hits = out.songSteps.hits;
    const bool tempo = h.tempoChanges();
    // A hit carries the length of its own step only when the tempo changes. Otherwise it is 0, and
    // the default span set at the end applies.
    auto span = [&](const ClipData& clip, double x) { return tempo ? at(clip, x + 1.0) - at(clip, x) : 0.0; };
    for (const ClipData* clip : h.clips()) {
        if (!clip || !isPattern(*clip) || clip->isMuted || h.onTakeLane(*clip))
            continue;
        const int S = std::max(1, clip->patternSteps);
        if (!clip->stepLanes.isEmpty()) {
            bool anyOn = false;
            bool anySoloLane = false;
            for (const morvellan::PatternStepLane& lane : clip->stepLanes) {
                anySoloLane = anySoloLane || lane.soloed;
                for (const morvellan::LaneStep& s : lane.steps)
                    anyOn = anyOn || s.on;
            }
            if (anyOn) {
                const LibraryInfo info = h.library(*clip);
                // The cycle is the library pattern's length if that is fixed, else the clip's
                // length.
                const int A = std::max(1, info.found && info.fixesLength && info.steps > 0 ? info.steps : S);
                const int O = std::max(0, int(std::lround(clip->patternOffsetSteps)));
                // C++ keeps the sign of a remainder, so the cycle is added once more to get a
                // positive shift. Offset 3 in a cycle of 16 gives 13, and step 3 then lands on (3
                // + 13) % 16 = 0, the clip's start.
                const int z = ((-O) % A + A) % A;
                const int P = clipChannel(*clip);
                for (const morvellan::PatternStepLane& lane : clip->stepLanes) {
                    if (anySoloLane && !lane.soloed)
                        continue;
                    if (lane.assetPath.isEmpty() || lane.steps.isEmpty() || lane.muted || lane.volume <= 0.0f)
                        continue;
                    const int Q = lane.mixerChannel >= 0 ? lane.mixerChannel : P;
                    // A lane sent to another channel is still silenced when the clip's channel is
                    // muted. If both are the same channel, the hit is kept.
                    if (!(P == Q || P < 0 || !h.channelMuted(P)))
                        continue;
                    const int slot = findSlot(lane.assetPath, false);
                    if (slot < 0)
                        continue;
                    const float rate = float(std::pow(2.0, double(lane.pitchCents) / 1200.0));
                    const int count = std::min(int(lane.steps.size()), A);
                    for (int j = 0; j < count; ++j) {
                        const morvellan::LaneStep& step = lane.steps[j];
                        if (!step.on)
                            continue;
                        // Repeats the step through the clip. With a cycle of 16 and a clip of 40
                        // steps, a step at 4 is hit at 4, 20 and 36.
                        for (int x = (j + z) % A; x < S; x += A) {
                            engine::SeqSongStep hit;
                            hit.start = at(*clip, x);
                            hit.span = span(*clip, x);
                            hit.slot = slot;
                            hit.velocity = stepVelocity(step.velocity);
                            hit.ratchets = std::clamp(step.ratchet, 1, 4);
                            hit.probability = step.probability;
                            hit.channel = Q;
                            hit.gain = std::clamp(lane.volume, 0.0f, 1.0f);
                            hit.rate = rate;
                            hit.length = 0.0;
                            hit.chokeGroup = 0;
                            if (lane.flLevel > 0.0f) {
                                hit.gain = morvellan::velocityGain(double(step.velocity) * 127.0) * lane.flLevel * hit.gain;
                                hit.velocity = 127;
                                hit.chokeGroup = std::int32_t(variationKey(slot, Q, rate));
                            }
                            hits.push_back(hit);
                        }
                    }
                }
            }
        }
        if (clip->sampleOneShot && !clip->samplePath.isEmpty()) {
            const int slot = findSlot(clip->samplePath, true);
            if (slot < 0)
                continue;
            // For one-shots the mute test uses the track's channel, while the sound goes to the
            // clip's target channel.
            const int P = clip->trackIndex;
            const int Q = clipChannel(*clip);
            if (!(P == Q || P < 0 || !h.channelMuted(P)))
                continue;
            const double O = std::max(0.0, clip->patternOffsetSteps);
            const int L = loopSteps(*clip, S);
            const int R = L > 0 ? int(std::ceil((double(S) + O) / double(L) - kStepEps)) : 1;
            const double E = at(*clip, S);
            for (int j = 0; j < R; ++j) {
                for (const Note& n : h.notesByInstrument(*clip, scratch)) {
                    if (n.mute || n.slide || resolve(n.pluginId, *clip) != 0)
                        continue;
                    const double x = n.startStep - O + double(j) * double(L);
                    // A one-shot that starts before the visible part is left out entirely; it is
                    // not cut as the instrument notes are.
                    if (x < 0.0 || x >= double(S))
                        continue;
                    engine::SeqSongStep hit;
                    hit.start = at(*clip, x);
                    hit.span = span(*clip, x);
                    hit.slot = slot;
                    hit.velocity = 127;
                    hit.ratchets = std::clamp(n.ratchet, 1, 4);
                    hit.probability = n.probability;
                    hit.channel = Q;
                    hit.gain = morvellan::velocityGain(n.velocity) * clip->sampleLevel;
                    hit.rate = float(std::pow(2.0, ((n.note - 60) * 100.0 + clip->samplePitchCents) / 1200.0));
                    hit.chokeGroup = std::int32_t(variationKey(slot, Q, hit.rate));
                    // The note ends with the clip at the latest. The small minimum keeps a very
                    // short hit from getting 0, which would mean the full sample.
                    hit.length = n.fullSample
                                     ? 0.0
                                     : std::max(std::min(E, at(*clip, x + std::max(n.lengthSteps, kMinSteps))) - hit.start,
                                                0.0001);
                    hits.push_back(hit);
                }
            }
        }
    }
    // The default span is the longest step found, and at least the basic step length.
    double longest = sps;
    for (const engine::SeqSongStep& hit : hits)
        longest = std::max(longest, hit.span);
    out.songSteps.defaultSpan = longest;
}

// The effect regions' chains: per playing instrument, the adopted pattern effects its
// clips' region lanes switch, in the order found.
void Builder::regionChains()
{
    std::map<std::int32_t, std::vector<std::int32_t>>& table = out.regionChains;
    if (h.hasTimeline() && h.hasAdoptedEffects()) {
        for (const ClipData* clip : h.clips()) {
            if (!clip || !isPattern(*clip))
                continue;
            const std::int32_t instrument = resolve(clip->pluginId, *clip);
            if (instrument <= 0)
                continue;
            for (const MidiCcPoint& ev : clip->midiEvents) {
                if (ev.param != -2 || ev.pluginId <= 0 || !h.isAdoptedEffect(ev.pluginId))
                    continue;
                // The list is limited to kMaxRegionEffects entries without duplicates, and further
                // effects are ignored. Muted clips count too, so muting does not change the
                // chains.
                std::vector<std::int32_t>& list = table[instrument];
                if (int(list.size()) < kMaxRegionEffects && std::find(list.begin(), list.end(), ev.pluginId) == list.end())
                    list.push_back(ev.pluginId);
            }
        }
    }
    h.setRegionChains(table);
}

// Runs the stages in the order their data requires. Channel state comes before the clips,
// crossClipRules after the last clip, and the controller sort after both passes. sampleChannels
// may still change the followed channel, so it comes before steps.
void Builder::run()
{
    h.prepare();
    regionChains();
    sps = h.secondsPerStep();
    if (h.hasTimeline()) {
        std::size_t notes = 0;
        for (const ClipData* clip : h.clips())
            notes += clip ? std::size_t(clip->midiNotes.size()) : 0;
        // The note count is only an estimate that saves regrowth; loops and generated keys can
        // exceed it.
        song.notes.reserve(notes);
        song.ctrl.reserve(notes);
    }
    // State lives on between publishes, so the clips registered last time have to go before
    // songClip adds the current ones.
    st.songSamplerClips.clear();
    channelState();
    if (h.hasTimeline()) {
        for (const ClipData* clip : h.clips()) {
            if (clip && isPattern(*clip))
                songClip(*clip);
        }
        crossClipRules();
    }
    instrumentSpans();
    patternPass();
    finishControllers();
    sampleChannels();
    h.setSampleChannels(out.followedChannel, out.sampleChannels);
    bendCheck();

    // From here on the passes are empty, so stages that read notes or points belong above.
    out.notes.songNotes = std::move(song.notes);
    out.notes.patternNotes = std::move(pattern.notes);
    out.notes.songPoints = std::move(song.points);
    out.notes.patternPoints = std::move(pattern.points);
    out.controllers.songRows = std::move(song.ctrl);
    out.controllers.patternRows = std::move(pattern.ctrl);
    h.publishNotes(out.notes);
    h.publishControllers(out.controllers);
    feeds();
    steps();
    h.publishSteps(out.steps);
    songStepEvents();
    h.publishSongSteps(out.songSteps);
}

} // namespace

// Adds one clip to the export, with times in steps from the start of the song. Calls for several
// clips share state, so an instrument keeps one track across them. Articulations are written out
// as key notes and controllers, while slides stay plain notes.
void collectClipNotesForExport(const Host& host, const ClipData& clip, ExportState& state,
                               const std::function<QString(std::int32_t)>& nameOf)
{
    auto trackFor = [&](std::int32_t id) -> ExportTrack& {
        auto it = state.tracks.find(id);
        if (it == state.tracks.end()) {
            // Channel 9, counted from 0, is the percussion channel in General MIDI, so numbering
            // goes from 8 to 10.
            if (state.channelCounter == 9)
                state.channelCounter = 10;
            ExportTrack track;
            track.name = nameOf ? nameOf(id) : QString();
            track.channel = state.channelCounter % 16;
            ++state.channelCounter;
            it = state.tracks.emplace(id, std::move(track)).first;
        }
        return it->second;
    };
    QList<Note> scratch;
    const QList<Note>& notes = host.notesByInstrument(clip, scratch);
    std::vector<std::pair<std::int32_t, std::vector<ArticNote>>> articulated;
    for (const Note& n : notes) {
        if (n.mute || morvellan::noteLaneSilenced(clip.mutedNoteLanes, clip.soloedNoteLanes, n, clip.pluginId))
            continue;
        const std::int32_t id = effectiveInstrumentId(host, n.pluginId, clip);
        // A filter of -1 exports all instruments; another value keeps just that one, 0 being the
        // notes without an instrument.
        if (state.instrumentFilter != -1 && id != state.instrumentFilter)
            continue;
        ExportTrack& track = trackFor(id);
        const double start = state.clipPositionSteps + n.startStep;
        // Notes of an articulated instrument are collected first, because processArticulations has
        // to see neighbouring notes together.
        if (host.articulationMap(id)) {
            auto it = std::find_if(articulated.begin(), articulated.end(), [&](const auto& e) { return e.first == id; });
            if (it == articulated.end())
                it = articulated.insert(articulated.end(), {id, {}});
            it->second.push_back({start, start + n.lengthSteps, n.note, n.velocity, n.artic, n.slide, -1});
        } else {
            track.notes.push_back({n.note, n.velocity, start, n.lengthSteps});
        }
    }
    // The options are in steps, four to a beat. At a tempo of 120 that is 8 steps per second, or
    // 0.008 per millisecond.
    const ArticOptions options{1.0 / 120.0, state.tempo / 60.0 * 4.0 / 1000.0, 0.0};
    for (auto& [id, list] : articulated) {
        std::vector<ArticOutNote> out;
        std::vector<ArticCc> ccs;
        processArticulations(*host.articulationMap(id), std::move(list), options, out, ccs);
        ExportTrack& track = trackFor(id);
        // Notes that lost their length in the shifting still get a small one, so they remain
        // visible as notes in the file.
        for (const ArticOutNote& n : out)
            track.notes.push_back({n.pitch, n.velocity, n.start, std::max(n.end - n.start, 1.0 / 240.0)});
        for (const ArticCc& c : ccs)
            track.controllers.push_back({c.controller, c.time, c.value});
    }
    for (const MidiCcPoint& ev : clip.midiEvents) {
        const std::int32_t id = effectiveInstrumentId(host, ev.pluginId, clip);
        if (state.instrumentFilter != -1 && id != state.instrumentFilter)
            continue;
        // Controllers join existing tracks only; an instrument with controllers but no exported
        // notes gets no track.
        const auto it = state.tracks.find(id);
        if (it != state.tracks.end())
            it->second.controllers.push_back({ev.param, state.clipPositionSteps + ev.step, ev.value});
    }
}

// Does nothing while plugins are loading or the engine is stopped, because instruments could not
// be resolved then. In that case false is returned and keep is left as it was.
bool publish(Host& host, State& state, Snapshot* keep)
{
    if (host.loadingPlugins() || !host.engineRunning())
        return false;
    Snapshot local;
    Snapshot& out = keep ? *keep : local;
    // A snapshot from an earlier call is emptied first, since the Builder appends to its lists and
    // maps.
    out = Snapshot{};
    Builder builder(host, state, out);
    builder.run();
    return true;
}

} // namespace seqpub
