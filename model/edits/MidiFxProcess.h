#pragma once
// The processing of a MIDI effect chain: a flat list of note events goes in,
// each enabled effect rewrites the whole list in chain order, and the result
// comes back sorted by start (stable). Pure functions without state: random
// choices come from a hash of the context's seed and the event, so the same
// input always gives the same output. Any thread.

#include "model/edits/MidiFxChain.h"

#include <cstdint>
#include <vector>

namespace midifx {

/** One event; positions and lengths in sixteenth-note steps. `source` and
    `slide` ride along on every copy an effect makes. */
struct MidiFxNote {
    double start = 0.0;
    double length = 1.0;
    std::int32_t pitch = 60;
    std::int32_t velocity = 100;
    bool passThrough = false; // handed on unchanged by every effect
    bool slide = false;
    std::int32_t source = -1;
};

using MidiFxEffect = Effect;

struct MidiFxContext {
    double timingA = 16.0;
    double timingB = 4.0;
    double lengthSteps = 0.0; // owner's length; 0 or less when unknown
    std::uint32_t seed = 0;
    int keyRoot = 0;  // song key, 0..11
    int keyMask = 0;  // 12 bits; 0 = no song key
};

inline constexpr double kMinLength = 1.0 / 256.0;

/** One row of the rate table: name and length numerator / denominator in steps. */
struct RateRow {
    const char* name;
    int numerator;
    int denominator;
};
/** The 17 rates, "1/1" (16 steps) to "1/64" (1/4 step). */
const std::vector<RateRow>& rateTable();
/** The length of a rate index (rounded, held to 0..16). */
double rateSteps(double index);

/** A copy whose slots are held to the kind's table (see Effect::normalise). */
Effect normalizeParams(const Effect& effect);

std::uint64_t hash(std::uint64_t seed, std::uint64_t position, std::int64_t a, std::int64_t b, std::uint64_t salt);
/** A hash value as a double in [0, 1). */
double unit(std::uint64_t value);

/** The pitch moved into the scale (mode 0 nearest, ties down; 1 up; 2 down), or -1 in mode 3 for a pitch outside. */
int snapToScale(int pitch, int root, int mask, int mode);

/** The chord one note becomes: the pitch itself (level 1), then each voice's
    interval from it not yet in the chord (with its level), then the inversion
    (n > 0 raises the lowest n times by 12, n < 0 lowers the highest). Pitches
    may lie outside 0..127. */
void buildChord(const Effect& effect, int pitch, std::vector<int>& pitches, std::vector<float>& levels);

struct ChordPitch {
    int pitch;
    double factor;
};
/** buildChord as pairs. */
std::vector<ChordPitch> chordPitches(const Effect& effect, int playedPitch);

struct ArpStep {
    int held; // index into the held notes
    int octave;
};
/** The sequence the arpeggiator walks over the held notes. */
std::vector<ArpStep> arpOrder(const std::vector<MidiFxNote>& held, int order, int octaves);

// The per-kind processors; `effect` is normalized, `position` is its place in the chain.
void transpose(std::vector<MidiFxNote>& notes, const Effect& effect);
void velocity(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position);
void noteLength(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context);
void scaleFilter(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context);
void chord(std::vector<MidiFxNote>& notes, const Effect& effect);
void randomize(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position);
void arpeggiate(std::vector<MidiFxNote>& notes, const Effect& effect, const MidiFxContext& context, int position);
void noteRepeat(std::vector<MidiFxNote>& notes, const Effect& effect);

/** Runs every enabled effect of a known kind in chain order, then sorts by
    start; without one, the input comes back as it is (not sorted). */
std::vector<MidiFxNote> processChain(const std::vector<MidiFxNote>& notes, const Chain& chain,
                                     const MidiFxContext& context);

/** One note handed through a chain; a slide note passes every effect unchanged,
    `index` (the written note it came from, -1 for none) rides on every copy. */
struct Note {
    double start = 0.0;  // steps
    double length = 1.0; // steps, at least 1/256
    std::int32_t pitch = 60;
    std::int32_t velocity = 100;
    bool slide = false;
    std::int32_t index = -1;
};

/** What a run knows of its surroundings. */
struct Context {
    double stepsPerBar = 16.0;
    double stepsPerBeat = 4.0;
    double patternSteps = 0.0; // 0 when not known (a live key)
    std::uint32_t seed = 0;
    std::int32_t keyRoot = 0;
    std::uint32_t keyMask = 0; // 0 = no song key
};

/** 32-bit FNV-1a of the bytes: the seed of a pattern's random effects. */
std::uint32_t fnv1a32(const QByteArray& bytes);

/** A pattern clip's run: steps per bar and beat from the metre (a denominator below 2
    counts as 1), the pattern's steps (at least 1), the song key (scale number 0 = none)
    and a seed from the pattern key's UTF-8 bytes. */
Context patternRunContext(const QString& patternKey, double patternSteps, int numerator, int denominator,
                          int keyRoot, int keyScale);

/** The same context in the form processChain takes. */
MidiFxContext renderContext(const Context& context);

} // namespace midifx

/** The notes an instrument hears after its chain: processChain under the note
    tools' own record types. [[ any_thread ]] */
std::vector<midifx::Note> runMidiFxChain(const midifx::Chain& chain, const std::vector<midifx::Note>& notes,
                                         const midifx::Context& context);
