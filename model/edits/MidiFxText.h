#pragma once
// The one-line text form of a MIDI effect chain ("transpose semitones=7; arp
// mode=updown rate=1/16"), the chain given by MORVELLAN_MIDI_FX, and the note
// and controller lists that articulation key switches are typed in.

#include "model/edits/MidiFxChain.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace midifx {

/** The chain as text: "; " between effects, settings at their defaults left out. */
QByteArray chainToText(const Chain& chain);

/** Parses the text form. On success replaces `out` and returns true; on failure
    leaves `out` alone and, when `error` is given, sets the first error's text. */
bool parseChain(const QByteArray& text, Chain& out, QString* error = nullptr);

/** The chain of MORVELLAN_MIDI_FX, read and parsed at the first call (a text that
    does not parse is logged once and gives an empty chain). [[ any_thread ]] */
const Chain& environmentChain();

} // namespace midifx

/** The note names ("C4, E4, G4"), each number held to 0..127. */
QString noteNamesText(const QList<int>& notes);

/** Notes as numbers or names ("C4 E4, G4;60"); true for a valid list of at most four. */
bool parseNoteList(const QString& text, QList<int>& out);

/** Controller messages ("CC 32 = 1, 64:127"); true for a valid list of at most four. */
bool parseControllerList(const QString& text, QList<std::pair<int, int>>& out);
