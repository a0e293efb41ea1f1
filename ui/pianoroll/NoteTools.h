#pragma once
// The note tools of the piano roll's Tools menu as list rules: flips, glue,
// humanize, strum, slides and folding into a range, plus the chord table, the
// arpeggio orders and the one-effect chains that Make chords, Arpeggiate and
// Snap to scale render. Each rule acts on the selected notes, or on all when
// the selection is empty, and returns whether a note changed. No state.

#include "model/edits/MidiFxChain.h"
#include "ui/pianoroll/NoteListOps.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <cstdint>

namespace notetools {

struct ChordRow
{
    const char* name;
    QList<int> intervals; // semitones above the root
};
/** The 13 chords of "Make chords", "Octave" to "Minor 9th". */
const QList<ChordRow>& chordTable();
/** Inversion entries a chord row offers: its note count, at most 4. */
int inversionCount(const ChordRow& row);
/** "Root position", "1st inversion", "2nd inversion", "3rd inversion". */
QString inversionName(int inversion);

struct ArpOrder
{
    const char* name;
    int value;
};
const QList<ArpOrder>& arpeggioOrders();

/** One Chord effect: the row's intervals as voices from note to note, levels 1, the inversion. */
midifx::Effect chordEffect(const ChordRow& row, int inversion);
/** One Scale effect: key root, the scale's mask, nearest mode, not following the song key. */
midifx::Effect scaleEffect(int root, int scaleIndex);
/** One Arpeggiator effect at its defaults with order, rate index and gate 1. */
midifx::Effect arpeggioEffect(int order, int rateIndex);

bool flipInPitch(QList<NoteData>& notes, const QSet<int>& selection);
bool flipInTime(QList<NoteData>& notes, const QSet<int>& selection);
/** Joins touching or overlapping notes of one pitch into the first; ids of the removed ones go to removedIds. */
bool glue(QList<NoteData>& notes, const QSet<int>& selection, QList<int>* removedIds);

/** The xorshift sequence humanize draws from (13, 17, 5 on 32 bits); r in about -1..1. */
class Xorshift32
{
public:
    explicit Xorshift32(std::uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    double next();

private:
    std::uint32_t m_state;
};
bool humanize(QList<NoteData>& notes, const QSet<int>& selection, double timeRange, double velocityRange,
              std::uint32_t seed, double maxStart);
/** Spreads chords: the k-th note from the lowest moves by k × spread (down: from the highest). */
bool strum(QList<NoteData>& notes, const QSet<int>& selection, bool down, double spread, double maxStart);
/** Sets or clears the slide flag of the selected notes only. */
bool setSlide(QList<NoteData>& notes, const QSet<int>& selection, bool on);
/** Moves pitches by octaves into low..high, then clamps them there. */
bool foldIntoRange(QList<NoteData>& notes, const QSet<int>& selection, int low, int high);

/** The text after the path's last "." is, ignoring case, "mid" or "midi". */
bool isMidiFileName(const QString& path);
/** The same for "wav", "mp3" or "m4a". */
bool isAudioFileName(const QString& path);

} // namespace notetools
