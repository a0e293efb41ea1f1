#pragma once
// The texts and numbers the note editor and the MIDI-effect context are made
// of: note names, a note's place and length, the song key's scale masks and
// the pattern hash. [[ gui_thread ]]

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace noteattrs {

/** "C4" for 60; the number is held to 0..127. */
QString noteName(int note);

/** "1/16 note" ... "whole note" for the lengths that have a name, else "%1 steps long". */
QString lengthText(double steps);

/** "Bar %1, beat %2  ·  %3" for a note starting at a step in a metre. */
QString placeText(double startStep, double lengthSteps, int numerator, int denominator);

/** The 12-bit mask of a scale number (1..12; 0 none; above 12 every note). */
int scaleMask(int scale);

/** 32-bit FNV-1a of the bytes. */
std::uint32_t fnv1a(const QByteArray& bytes);

} // namespace noteattrs
