/*
 * Runs a list of notes through a chain of MIDI effects, each working on the list the one before it
 * left. runMidiFxChain converts the notes to the working form and back; in between, processChain
 * normalises every active effect, calls its function and finally puts the notes in order of start.
 * Times and lengths are in steps of a sixteenth note, and notes marked passThrough come out of
 * every effect unchanged. Random choices are hashes of the seed, the place in the chain and the
 * note or step, so the same input gives the same output on each run.
 */
#include "model/edits/MidiFxProcess.h"

#include <algorithm>
#include <cmath>

namespace midifx {

namespace {

constexpr std::uint64_t kPhi = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int rounded(float v)
{
    return int(std::lround(v));
}

bool validPitch(int p)
{
    return p >= 0 && p <= 127;
}

// Starts are hashed in units of 1/1024 step, so a tiny rounding difference in a start seldom
// changes the random result.
std::int64_t timeKey(double start)
{
    return std::llround(start * 1024.0);
}

// Keeps the notes for which the callback returns true. It receives each note by reference because
// transpose, scaleFilter and randomize set the new pitch in the same pass that decides whether the
// note stays.
template <typename Keep>
void filterInPlace(std::vector<MidiFxNote>& notes, Keep keep)
{
    notes.erase(std::remove_if(notes.begin(), notes.end(), [&](MidiFxNote& n) { return !keep(n); }), notes.end());
}

} // namespace

const std::vector<RateRow>& rateTable()
{
    // Numerator over denominator is the length in sixteenth steps: "1/8T" is 4/3, three of which
    // fill a quarter. Effects store the row number as their rate, so rows must keep their order.
    static const std::vector<RateRow> rows {
        {"1/1", 16, 1},   {"1/2.", 12, 1}, {"1/2", 8, 1},    {"1/2T", 16, 3},  {"1/4.", 6, 1},   {"1/4", 4, 1},
        {"1/4T", 8, 3},   {"1/8.", 3, 1},  {"1/8", 2, 1},    {"1/8T", 4, 3},   {"1/16.", 3, 2},  {"1/16", 1, 1},
        {"1/16T", 2, 3},  {"1/32.", 3, 4}, {"1/32", 1, 2},   {"1/32T", 1, 3},  {"1/64", 1, 4},
    };
    return rows;
}

double rateSteps(double index)
{
    // A rate that is not finite counts as row 11, one step.
    const double r = std::isfinite(index) ? std::round(index) : 11.0;
    const RateRow& row = rateTable()[std::size_t(std::clamp(r, 0.0, 16.0))];
    return double(row.numerator) / double(row.denominator);
}

Effect normalizeParams(const Effect& effect)
{
    Effect e = effect;
    e.normalise();
    return e;
}

// Folds the values in one after another with a mix between them, so their order matters. The salt
// separates draws made for the same note: 1 is velocity, 2 dropping, 3 random pitch and 4 the
// arpeggiator's random order. A new random use needs its own salt, or it would move in step with
// an existing one.
std::uint64_t hash(std::uint64_t seed, std::uint64_t position, std::int64_t a, std::int64_t b, std::uint64_t salt)
{
    std::uint64_t h = seed;
    for (const std::uint64_t v : {position + 1, std::uint64_t(a), std::uint64_t(b), salt})
        h = mix(h + kPhi) ^ v;
    return mix(h + kPhi);
}

double unit(std::uint64_t value)
{
    // The upper 53 bits fit a double exactly, so the result runs from 0 to just below 1. The index
    // calculations in randomize rely on 1 never being reached.
    return double(value >> 11) * 0x1.0p-53;
}

// Moves a pitch into the scale: mode 1 only upwards, mode 2 only downwards, mode 3 not at all, and
// otherwise to the nearest pitch with ties going down. In C major (root 0, mask 2741), 61 becomes
// 60 in mode 0 and 62 in mode 1. The result can lie outside 0 to 127, so callers check it with
// validPitch.
int snapToScale(int pitch, int root, int mask, int mode)
{
    // The second modulo keeps the bit number between 0 and 11 when the pitch lies below the root.
    auto in = [&](int p) { return (mask >> (((p - root) % 12 + 12) % 12)) & 1; };
    if ((mask & 0xFFF) == 0 || in(pitch))
        return pitch;
    if (mode == 3)
        return -1;
    // Eleven steps are enough, since the scale repeats every twelve and the pitch itself has
    // already been ruled out.
    for (int d = 1; d <= 11; ++d) {
        if (mode != 1 && in(pitch - d))
            return pitch - d;
        if (mode != 2 && in(pitch + d))
            return pitch + d;
    }
    return pitch;
}

// Fills two parallel lists, with the played pitch first at full level. Voices with interval 0 or a
// pitch already present are skipped, so the lists may be shorter than seven.
void buildChord(const Effect& effect, int pitch, std::vector<int>& pitches, std::vector<float>& levels)
{
    pitches.assign(1, pitch);
    levels.assign(1, 1.0f);
    for (std::size_t i = 0; i < 6; ++i) {
        const int interval = rounded(effect.settings[i]);
        const int p = pitch + interval;
        if (interval == 0 || std::find(pitches.begin(), pitches.end(), p) != pitches.end())
            continue;
        pitches.push_back(p);
        levels.push_back(std::clamp(effect.settings[6 + i], 0.0f, 1.0f));
    }
    const int n = rounded(effect.settings[12]);
    // Each positive inversion lifts the lowest pitch by an octave, and each negative one lowers
    // the highest. With 60, 64, 67 and an inversion of 2, the lists become 72, 64, 67 and then 72,
    // 76, 67. Changing pitches in place keeps each one beside its own level.
    for (int k = 0; k < std::abs(n); ++k) {
        const auto pick = n > 0 ? std::min_element(pitches.begin(), pitches.end())
                                : std::max_element(pitches.begin(), pitches.end());
        *pick += n > 0 ? 12 : -12;
    }
}

std::vector<ChordPitch> chordPitches(const Effect& effect, int playedPitch)
{
    std::vector<int> pitches;
    std::vector<float> levels;
    buildChord(effect, playedPitch, pitches, levels);
    std::vector<ChordPitch> out;
    out.reserve(pitches.size());
    for (std::size_t i = 0; i < pitches.size(); ++i)
        out.push_back({pitches[i], double(levels[i])});
    return out;
}

namespace {

// The arpeggiator's sequence into `out`, with `idx` as scratch: both keep their
// capacity from one change of the held set to the next.
void arpOrderInto(const std::vector<MidiFxNote>& held, int order, int octaves, std::vector<ArpStep>& out,
                  std::vector<int>& idx)
{
    idx.resize(held.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = int(i);
    // Order 4 follows the starts of the notes, and the others begin from rising pitch. Equal keys
    // stay in list order because the sort is stable.
    if (order == 4)
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return held[a].start < held[b].start; });
    else
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return held[a].pitch < held[b].pitch; });
    out.clear();
    // The whole set is played before the next octave begins: two notes over two octaves give low,
    // high, then the same pair an octave up.
    for (int o = 0; o < octaves; ++o)
        for (const int i : idx)
            out.push_back({i, o});
    const std::size_t n = out.size();
    switch (order) {
    case 1:
        std::reverse(out.begin(), out.end());
        break;
    case 2: // up, then down without repeating the ends
        // Four steps 0 1 2 3 gain 2 and 1, so the loop back to 0 plays neither end twice. Under
        // three steps there is nothing between the ends to add.
        for (std::size_t k = n >= 3 ? n - 2 : 0; k >= 1 && n >= 3; --k)
            out.push_back(out[k]);
        break;
    case 3: // down, then up without repeating the ends
        std::reverse(out.begin(), out.end());
        for (std::size_t k = n >= 3 ? n - 2 : 0; k >= 1 && n >= 3; --k)
            out.push_back(out[k]);
        break;
    default:
        break;
    }
}

} // namespace

std::vector<ArpStep> arpOrder(const std::vector<MidiFxNote>& held, int order, int octaves)
{
    std::vector<ArpStep> out;
    std::vector<int> idx;
    arpOrderInto(held, order, octaves, out, idx);
    return out;
}

void transpose(std::vector<MidiFxNote>& notes, const Effect& effect)
{
    const int shift = rounded(effect.settings[0]) + 12 * rounded(effect.settings[1]);
    if (shift == 0)
        return;
    filterInPlace(notes, [shift](MidiFxNote& n) {
        if (n.passThrough)
            return true;
        n.pitch += shift;
        // A note pushed out of the MIDI range is removed, not folded back by octaves.
        return validPitch(n.pitch);
    });
}

void velocity(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position)
{
    const auto& s = effect.settings;
    const bool fixed = s[0] >= 0.5f;
    const double compress = std::clamp(double(s[2]), 0.0, 1.0);
    const double toward = s[3], scale = s[4], offset = s[5], random = s[6];
    for (MidiFxNote& n : notes) {
        if (n.passThrough)
            continue;
        const double o = fixed ? double(s[1]) : double(n.velocity);
        // Compression pulls the velocity toward the target before scale and offset apply. For
        // velocity 40, target 100, compress 0.5, scale 1 and offset 10, the result is 70 + 10 =
        // 80.
        double v = ((o - toward) * (1.0 - compress) + toward) * scale + offset;
        // The draw is spread evenly over plus or minus random. Pitch is part of the hash, so notes
        // of one chord get separate values.
        if (random > 0.0)
            v += (2.0 * unit(hash(context.seed, std::uint64_t(position), timeKey(n.start), n.pitch, 1)) - 1.0) * random;
        // The lower limit is 1 because MIDI treats a note-on with velocity 0 as a note-off.
        n.velocity = int(std::clamp(std::round(v), 1.0, 127.0));
    }
}

void noteLength(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context)
{
    const int mode = rounded(effect.settings[0]);
    const double factor = effect.settings[1];
    const double g = rateSteps(effect.settings[2]);
    const double total = context.lengthSteps;
    for (MidiFxNote& n : notes) {
        if (n.passThrough)
            continue;
        // Mode 0 scales the length and mode 1 replaces it. The remaining mode starts the note
        // where it used to end, as if played on release; past the pattern's end it wraps round, so
        // start 14 with length 4 in 16 steps moves to 18 and then to 2.
        if (mode <= 0) {
            n.length = std::max(factor * n.length, kMinLength);
        } else if (mode == 1) {
            n.length = g;
        } else {
            n.start += n.length;
            n.length = g;
            if (total > 0.0 && n.start >= total)
                n.start = std::fmod(n.start, total);
        }
        // A note is cut at the pattern's end but keeps at least kMinLength. A total of 0 means
        // there is no end to cut at.
        if (total > 0.0 && n.start + n.length > total)
            n.length = std::max(total - n.start, kMinLength);
    }
}

void scaleFilter(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context)
{
    int root = rounded(effect.settings[0]);
    int mask = rounded(effect.settings[1]);
    const int mode = rounded(effect.settings[2]);
    // Following the song key replaces root and mask together, and only when the context really has
    // a key.
    if (effect.settings[3] >= 0.5f && context.keyMask != 0) {
        root = context.keyRoot;
        mask = context.keyMask;
    }
    filterInPlace(notes, [&](MidiFxNote& n) {
        if (n.passThrough)
            return true;
        n.pitch = snapToScale(n.pitch, root, mask, mode);
        return validPitch(n.pitch);
    });
}

void chord(std::vector<MidiFxNote>& notes, const Effect& effect)
{
    // Counts the used voices merely to reserve room; skipped duplicates can make the result
    // smaller.
    std::size_t voices = 1;
    for (std::size_t i = 0; i < 6; ++i)
        voices += rounded(effect.settings[i]) != 0 ? 1 : 0;
    std::vector<MidiFxNote> out;
    out.reserve(notes.size() * voices);
    // One pair of buffers for every note: a chord never holds more than seven pitches.
    std::vector<int> pitches;
    std::vector<float> levels;
    pitches.reserve(7);
    levels.reserve(7);
    for (const MidiFxNote& n : notes) {
        if (n.passThrough) {
            out.push_back(n);
            continue;
        }
        buildChord(effect, n.pitch, pitches, levels);
        for (std::size_t i = 0; i < pitches.size(); ++i) {
            if (!validPitch(pitches[i]))
                continue;
            // Each voice inherits everything but pitch and velocity from the played note,
            // including the source index that runMidiFxChain hands back.
            MidiFxNote copy = n;
            copy.pitch = pitches[i];
            copy.velocity = int(std::clamp(std::round(n.velocity * double(levels[i])), 1.0, 127.0));
            out.push_back(copy);
        }
    }
    notes.swap(out);
}

void randomize(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position)
{
    const auto& s = effect.settings;
    const double chance = std::clamp(double(s[0]), 0.0, 1.0);
    const int range = rounded(s[1]), direction = rounded(s[2]), root = rounded(s[3]), mask = rounded(s[4]);
    const auto pos = std::uint64_t(position);
    filterInPlace(notes, [&](MidiFxNote& n) {
        if (n.passThrough)
            return true;
        const std::int64_t k = timeKey(n.start);
        // Dropping and pitch use separate salts, so changing the chance does not alter the pitches
        // of the notes that stay.
        if (chance > 0.0 && unit(hash(context.seed, pos, k, n.pitch, 2)) < chance)
            return false;
        if (range > 0) {
            const double u = unit(hash(context.seed, pos, k, n.pitch, 3));
            int offset;
            // Direction 1 moves up by 0 to range, direction 2 down by the same, and otherwise the
            // offset runs from -range to range. With range 2 and u = 0.9, int(4.5) - 2 gives +2.
            if (direction == 1)
                offset = int((range + 1) * u);
            else if (direction == 2)
                offset = -int((range + 1) * u);
            else
                offset = int((2 * range + 1) * u) - range;
            n.pitch = snapToScale(n.pitch + offset, root, mask, 0);
        }
        return validPitch(n.pitch);
    });
}

// Replaces the played notes with one note per step of a fixed grid, chosen from those held at that
// moment. Each step first admits notes that have begun, then removes those that have ended,
// rebuilds the sequence if the set changed, and picks from it. That order matters, because the
// sequence stores indices into held.
void arpeggiate(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position)
{
    const auto& s = effect.settings;
    const int order = rounded(s[0]);
    const double m = rateSteps(s[1]);
    const double gate = std::clamp(double(s[2]), 0.05, 2.0);
    const int octaves = std::clamp(rounded(s[3]), 1, 4);
    const double swing = std::clamp(double(s[4]), 0.0, 0.5);

    double h = context.lengthSteps;
    // Without a pattern length, the grid runs to the end of the last note.
    if (!(h > 0.0)) {
        h = 0.0;
        for (const MidiFxNote& n : notes)
            h = std::max(h, n.start + n.length);
    }
    std::vector<MidiFxNote> out;
    std::vector<int> played; // indices, list order
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].passThrough)
            out.push_back(notes[i]);
        else
            played.push_back(int(i));
    }
    if (played.empty() || h <= 0.0 || !(m > 0.0)) {
        notes.swap(out);
        return;
    }
    // Step times only grow, so a note joins the held set once (its start has come)
    // and leaves it once (its end has passed): the set changes at few steps, and
    // its order is worked out again only then.
    std::vector<int> byStart = played;
    std::stable_sort(byStart.begin(), byStart.end(), [&](int a, int b) { return notes[a].start < notes[b].start; });
    std::vector<char> admitted(notes.size(), 0);
    std::vector<int> active; // admitted and not ended, list order
    std::size_t nextAdmit = 0;
    double earliestEnd = INFINITY;
    bool changed = true;
    std::vector<MidiFxNote> held;
    std::vector<ArpStep> sequence;
    std::vector<int> orderScratch;
    std::uint64_t counter = 0;
    const double steps = std::min(std::ceil(h / m) + 1.0, 1048576.0);
    out.reserve(out.size() + std::size_t(steps)); // at most one note per step
    for (std::int64_t i = 0; double(i) < steps; ++i) {
        // Swing delays every odd step by a share of the step: with m = 1 and swing 0.5 the times
        // are 0, 1.5, 2, 3.5.
        const double t = double(i) * m + ((i & 1) ? m * swing : 0.0);
        if (t >= h - 1e-9)
            break;
        // A note may come up to a quarter of a step late and still join: with m = 1, one starting
        // at 4.2 already sounds at step 4.
        while (nextAdmit < byStart.size() && notes[byStart[nextAdmit]].start <= t + m / 4.0) {
            const int k = byStart[nextAdmit++];
            admitted[std::size_t(k)] = 1;
            // Inserting by index keeps the list order, which decides below which of two notes with
            // the same pitch is used.
            active.insert(std::upper_bound(active.begin(), active.end(), k), k);
            changed = true;
        }
        // The scan for ended notes waits until the earliest end is reached or a note has joined,
        // since a new note may end sooner than the others.
        if (t + 1e-9 >= earliestEnd || changed) {
            const auto ended = [&](int k) { return !(t + 1e-9 < notes[k].start + notes[k].length); };
            const auto before = active.size();
            active.erase(std::remove_if(active.begin(), active.end(), ended), active.end());
            changed = changed || active.size() != before;
            earliestEnd = INFINITY;
            for (const int k : active)
                earliestEnd = std::min(earliestEnd, notes[k].start + notes[k].length);
        }
        if (changed) {
            changed = false;
            held.clear();
            // Each pitch enters once, taken from the first note in list order, so a doubled note
            // does not get two turns.
            for (const int k : active)
                if (std::none_of(held.begin(), held.end(), [&](const MidiFxNote& x) { return x.pitch == notes[k].pitch; }))
                    held.push_back(notes[k]);
            if (held.empty())
                sequence.clear();
            else
                arpOrderInto(held, order, octaves, sequence, orderScratch);
        }
        if (held.empty()) {
            // A gap restarts the pattern, so the next notes begin at the first step of their
            // sequence. A change without a gap lets the counter run on.
            counter = 0;
            continue;
        }
        const std::size_t len = sequence.size();
        // Order 5 picks by a hash of the step number and ignores the counter. The list is not
        // empty here, so the modulo is valid.
        const std::size_t pick = order == 5
            ? std::size_t(hash(context.seed, std::uint64_t(position), i, 0, 4) % len)
            : std::size_t(counter % len);
        const ArpStep& step = sequence[pick];
        MidiFxNote n = held[std::size_t(step.held)];
        n.start = t;
        n.pitch += 12 * step.octave;
        // A gate above 1 lets a note overlap the next step, but none runs past the end h except to
        // keep kMinLength.
        n.length = std::max(std::min(m * gate, h - t), kMinLength);
        if (validPitch(n.pitch))
            out.push_back(n);
        // The counter advances even when the pitch was out of range, which leaves a rest instead
        // of shifting the notes after it.
        ++counter;
    }
    notes.swap(out);
}

// Splits each note into repeats on a grid that counts from step 0, not from the note's own start.
// With a rate of 1, no swing and a gate of 0.5, a note from 2.1 to 4 becomes notes at 2 and 3,
// each 0.5 long.
void noteRepeat(std::vector<MidiFxNote>& notes, const Effect& effect)
{
    const double f = rateSteps(effect.settings[0]);
    const double gate = std::clamp(double(effect.settings[1]), 0.05, 1.0);
    const double swing = std::clamp(double(effect.settings[2]), 0.0, 0.5);
    if (!(f > 0.0))
        return;
    std::size_t expected = 0;
    // This is only an estimate for the reservation, capped so that a very long note cannot ask for
    // unlimited memory.
    for (const MidiFxNote& n : notes)
        expected += n.passThrough ? 1 : std::size_t(std::min(std::max(n.length / f, 0.0), 65536.0)) + 2;
    std::vector<MidiFxNote> out;
    out.reserve(expected);
    for (const MidiFxNote& n : notes) {
        if (n.passThrough) {
            out.push_back(n);
            continue;
        }
        const double s = n.start, e = n.start + n.length;
        const double first = std::floor((s - f / 4.0) / f);
        // Begins a little before the note; the test against s - f / 4 below skips grid points that
        // are too early.
        std::int64_t j = first < 2.0 ? 0 : std::int64_t(first) - 1;
        int copies = 0;
        while (copies < 65536) {
            const double u = double(j) * f + ((j & 1) ? f * swing : 0.0);
            if (u >= e - 1e-9) {
                // A note that no grid point falls into is kept as it was. At rate 1 this happens
                // to one from 2.3 to 2.7.
                if (copies == 0)
                    out.push_back(n);
                break;
            }
            ++j;
            if (u < s - f / 4.0)
                continue;
            MidiFxNote copy = n;
            copy.start = u;
            copy.length = std::max(std::min(f * gate, e - u), kMinLength);
            out.push_back(copy);
            ++copies;
        }
    }
    notes.swap(out);
}

std::vector<MidiFxNote> processChain(const std::vector<MidiFxNote>& notes, const Chain& chain,
                                     const MidiFxContext& context)
{
    std::vector<MidiFxNote> out = notes;
    const auto active = [](const Effect& e) { return e.on && e.kind != 0; };
    // With no active effect the notes come back just as given, without the final sort.
    if (std::none_of(chain.begin(), chain.end(), active))
        return out;
    for (int position = 0; position < chain.size(); ++position) {
        if (!active(chain[position]))
            continue;
        // The effect functions depend on this step for finite, rounded settings within range. The
        // stored chain itself is not changed.
        const Effect e = normalizeParams(chain[position]);
        switch (e.kind) {
        case 1: transpose(out, e); break;
        case 2: scaleFilter(out, e, context); break;
        // The place in the chain goes into the hash, so two random effects of the same kind in one
        // chain do not repeat each other's choices.
        case 3: velocity(out, e, context, position); break;
        case 4: chord(out, e); break;
        case 5: noteLength(out, e, context); break;
        case 6: randomize(out, e, context, position); break;
        case 7: arpeggiate(out, e, context, position); break;
        case 8: noteRepeat(out, e); break;
        default: break;
        }
    }
    const auto byStart = [](const MidiFxNote& a, const MidiFxNote& b) { return a.start < b.start; };
    if (std::is_sorted(out.begin(), out.end(), byStart))
        return out;
    // Stable by start: the keys with their places sort, then the notes follow.
    std::vector<std::pair<double, std::uint32_t>> keys(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        keys[i] = {out[i].start, std::uint32_t(i)};
    std::sort(keys.begin(), keys.end());
    std::vector<MidiFxNote> sorted;
    sorted.reserve(out.size());
    for (const auto& k : keys)
        sorted.push_back(out[k.second]);
    return sorted;
}

} // namespace midifx

namespace midifx {

std::uint32_t fnv1a32(const QByteArray& bytes)
{
    std::uint32_t h = 2166136261u;
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits where char
        // is signed, so a key hashes alike on every platform.
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

Context patternRunContext(const QString& patternKey, double patternSteps, int numerator, int denominator,
                          int keyRoot, int keyScale)
{
    Context c;
    // Denominators below 2 count as 1, which also avoids dividing by zero. A 6/8 bar has 6 * 16 /
    // 8 = 12 steps with 2 per beat, and a 3/4 bar also has 12, with 4 per beat.
    const int d = denominator < 2 ? 1 : denominator;
    c.stepsPerBar = double(numerator) * 16.0 / double(d);
    c.stepsPerBeat = 16.0 / double(d);
    // At least one step, because the effects read a length of 0 as having no pattern end.
    c.patternSteps = std::max(patternSteps, 1.0);
    // The seed depends on the pattern key alone, so a pattern keeps its random results from one
    // run to the next.
    c.seed = fnv1a32(patternKey.toUtf8());
    // Wraps negative roots too: -1 becomes 11.
    c.keyRoot = ((keyRoot % 12) + 12) % 12;
    c.keyMask = scaleMaskForNumber(keyScale);
    return c;
}

MidiFxContext renderContext(const Context& context)
{
    MidiFxContext c;
    c.timingA = context.stepsPerBar;
    c.timingB = context.stepsPerBeat;
    c.lengthSteps = context.patternSteps;
    c.seed = context.seed;
    c.keyRoot = context.keyRoot;
    c.keyMask = int(context.keyMask & 0xFFFu);
    return c;
}

} // namespace midifx

std::vector<midifx::Note> runMidiFxChain(const midifx::Chain& chain, const std::vector<midifx::Note>& notes,
                                         const midifx::Context& context)
{
    using namespace midifx;
    std::vector<MidiFxNote> in;
    in.reserve(notes.size());
    for (const Note& n : notes)
        in.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.slide, n.index});
    const std::vector<MidiFxNote> played = processChain(in, chain, renderContext(context));
    std::vector<Note> out;
    out.reserve(played.size());
    for (const MidiFxNote& n : played)
        out.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.source});
    return out;
}
