#pragma once
// Texts of the editor window's tab menu and pitch knob, and the style sheet of
// the editor windows' menus. [[ gui_thread ]]

#include <QList>
#include <QString>

namespace pluginui {

/** The menus' style sheet, against the current palette and popup style. */
QString pluginMenuStyleSheet();

/** "Pitch +1.50 st   (bend range +/-2, right-click to change)". */
QString pitchKnobText(double semitones, int bendRange);
/** "+1.50 semitones", "-25 cents", "+2 semitones", "0 cents". */
QString pitchEntryText(double semitones);
/** A typed pitch in semitones: cents when marked or beyond 24 unmarked. */
bool parsePitchText(const QString& text, double& semitones);

/** 1, 2, 3, 4, 7, 12, 24 */
const QList<int>& bendRanges();
/** 12, 24, 48, 96 */
const QList<int>& mpeRanges();
/** "+/- 1 semitone", "+/- 2 semitones  (MIDI default)" ... */
QString bendRangeText(int semitones);
/** "+/- 48 semitones  (MPE default)" ... */
QString mpeRangeText(int semitones);

} // namespace pluginui
