#pragma once
// The window's audition of pattern notes for the piano roll: the roll's
// RollAudition with the window's engine and sampler steps in its hooks, the
// keys it lights in the window's key activity table, and that table shown on
// the roll's keyboard and grid. GUI thread.

#include <cstdint>

class MainWindow;
class RollAudition;
namespace morvellan { struct ClipData; }

namespace rollaudition {

/** The window's audition road, made with its hooks on first use. */
RollAudition& of(MainWindow& w);
/** Hands the road to the roll: its auditions, its preview and the keyboard's key table. */
void wire(MainWindow& w);
/** Plays a note of a clip: its instrument, else its sample or the last picked one; lights the key. */
void auditionPatternNote(MainWindow& w, const morvellan::ClipData* clip, int note, int velocity);
/** Nothing for a negative note; else stops held notes and auditions. */
void auditionRollNote(MainWindow& w, const morvellan::ClipData* clip, int note, int velocity);
/** Marks a key as sounding; the previous key goes dark. */
void lightRollKey(MainWindow& w, int note, std::int32_t instrumentId, int velocity);
/** Each frame: the keys of the window's key activity table (lit, fading, played) into the road's table. */
void follow(MainWindow& w);

} // namespace rollaudition
