#pragma once

#include "model/ClipEdits.h"

#include <QList>

#include <array>
#include <vector>

namespace pitchedit {
// Orders, clamps and de-overlaps pitch edits in place.
void normaliseEdits(QList<Edit>& edits);

/** One note's share of an edit: all zero plays it as sung. */
struct NoteEdit {
    double shift = 0.0;  // semitones
    double steady = 0.0; // 0..1
    double tune = 0.0;   // the part of shift that came from tuning
};

/** The key tuning snaps to; mask bit i: pitch class root + i is in the scale (0 = every class). */
struct ScaleKey {
    int root = 0;
    int mask = 0;
};

struct ScaleEntry {
    const char* name;
    int mask;
};

/** The thirteen scales a song key can use, "Chromatic (off)" first. */
const std::array<ScaleEntry, 13>& scaleTable();

/** The nearest scale note to a pitch; halfway between two snaps down. */
int snapToKey(double pitch, const ScaleKey& key);

/** The note pulled toward the key by amount (0..1) with that steadiness; the user's own shift stays. */
NoteEdit tuneNote(double pitch, const NoteEdit& edit, const ScaleKey& key, double amount, double steadiness);

/** The edit holding at least half of a note (the largest overlap, the first on ties), or -1. */
int bestEditFor(const QList<Edit>& edits, double noteStart, double noteEnd);

bool isTrivialEdit(const NoteEdit& edit);
/** Exact equality; a NaN member makes them unequal. */
bool sameNoteEdit(const NoteEdit& a, const NoteEdit& b);

struct TuningTarget {
    double pitch = 0.0;
    NoteEdit edit;        // as shown
    double duration = 0.0;
};

/** Where the notes stand from "As sung" (0) over "In tune" (0.5) to "Straight" (1):
    the duration-weighted median; mixed when the notes spread over more than 0.02. */
double tuningPosition(const std::vector<TuningTarget>& notes, const ScaleKey& key, bool* mixed = nullptr);

} // namespace pitchedit
