#pragma once
// The note grid's list rules that need no widget: quantize with merging,
// chop, note lengths to the next note, folding into one octave, the scale
// masks, the arpeggio rate chosen from the snap and the edge auto-scroll
// speed. Plain functions on a note list; GUI thread by use, no state.

#include "model/PatternState.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

using NoteData = morvellan::Note;

namespace noteops {

inline constexpr double kMinLength = 1.0 / 256.0; // shortest note, in steps
inline constexpr std::uint32_t kStepLanePluginId = 1950000000u;

/** Nearest multiple, halves away from zero. */
double roundToGrid(double value, double grid);

/** One scale of the key highlight. */
struct Scale
{
    const char* name;
    std::uint16_t mask; // bit k: the k-th semitone above the root
};

/** The 13 scales, index 0 "Chromatic (off)". */
const QList<Scale>& scales();
/** The mask of a scale index; 4095 for an index past the table. */
std::uint16_t scaleMask(int index);

/** One entry of the MIDI effects' rate table. */
struct Rate
{
    const char* name;
    double steps;
};
const QList<Rate>& rates();
/** The rate nearest to the snap (1 when not positive); ties keep "1/16" or the earlier entry. */
int arpeggiateRateIndex(double snap);

} // namespace noteops

/** Snaps starts (and lengths) of the selected notes, or all when the selection
    is empty, then merges same-pitch notes that now start together: the earlier
    entry stays, taking the louder note's fields. Merged-away ids go to removedIds. */
bool quantizeNoteList(QList<NoteData>& notes, const QSet<int>& selection, double grid, bool lengthsToo,
                      double largestStart, QList<int>* removedIds, double barPhase);

namespace noteops {

/** Cuts notes longer than chopLength into pieces; pieces are appended with
    ids from newId. False when nothing was cut. */
bool chopNoteList(QList<NoteData>& notes, const QSet<int>& selection, double chopLength, double minPiece,
                  const std::function<int()>& newId);

/** Sets each taking note's length to fraction × the distance to the next
    taking start (at least minimum). False when nothing changed. */
bool fitNoteLengths(QList<NoteData>& notes, const QSet<int>& selection, double fraction, double minimum);

/** Folds the taking notes into the one octave around their middle. */
bool limitToRange(QList<NoteData>& notes, const QSet<int>& selection);

/** The offset a duplicate moves the selection by: its span, rounded up to the snap. */
double duplicateOffset(const QList<NoteData>& selected, double snap);

/** Edge auto-scroll speed in pixels per tick; remembered follows the pointer inside the margins. */
double autoScrollSpeed(double pointer, double& remembered, double rangeStart, double rangeEnd);

/** "C4" for 60, "C-1" for 0. */
QString pitchName(int pitch);

} // namespace noteops
