#pragma once
// The song sketch: a short text that draws which track rows hold clips, where
// each clip starts and ends within the song, and whether it is a pattern clip.
// Stored with the recent-projects entry ("thumb") and drawn by the start screen.

#include "model/ProjectState.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

struct SketchClip {
    int32_t track = 0;
    double start = 0.0;
    double length = 0.0;
    bool pattern = false;
};

struct SketchEntry {
    int32_t row = 0;
    float start = 0.0f;
    float end = 0.0f;
    bool pattern = false;
};

/** Rows from the distinct tracks (squeezed into eight above eight), at most about
    80 clips by start, fractions of the song's end; empty clips are dropped. */
QList<SketchEntry> songSketchLayout(QList<SketchClip> clips);

/** "1|rows|row,start,end,pattern;..." with thousandths; empty for no entries. */
QString encodeSongSketch(const QList<SketchEntry>& entries);

/** The sketch of the project's root clips ("pattern" kind exactly marks a pattern clip). */
QString buildSongSketch(const ProjectState& project);

} // namespace morvellan
