#pragma once
// The loop chopper of the step sequencer's drops: a loop cut at its detected
// hits into slice files named by each hit's drum class. [[ gui_thread ]]

#include <QString>

#include <vector>

namespace audiotools {

struct ChoppedSlice {
    QString path;      // the written slice file
    QString name;      // "Kick", "Snare", ..., "Slice"; repeats numbered "Kick 2"
    int drumClass = 7; // DrumClass, 7 unclassified
};

struct ChopResult {
    enum class Outcome { Chopped, OneLane, Unreadable, Unwritable };
    Outcome outcome = Outcome::Unreadable;
    std::vector<ChoppedSlice> slices; // Chopped: one per hit, in time order
    QString message;                  // the report for the user
};

/** Cuts the audio file at its detected hits and writes each hit to a file of its own
    in `folder` (a file already holding the same frames is reused). Two hits or more are
    "Chopped %1 into %2 lane%3"; fewer leave the file whole ("Added %1 as one lane (no
    chop points found)"); "Could not read %1" and "Could not write slices of %1" on
    failures (%1 the file name). */
ChopResult chopLoop(const QString& path, const QString& folder);

} // namespace audiotools
