#pragma once
/*
 * Texts and small helpers of MorvPoly's editor: the upper-case readout text of
 * a parameter value and its sentence-case form, note names, waveform words,
 * the high-pass readout curve, category colours and colour mixing.
 * Pure functions; any thread.
 */

#include <QColor>
#include <QString>

#include <array>

namespace mpoly {

/** printf-style formatting of one value (a 48-character buffer). */
QString formatNumber(const char* format, double value);

/** "250 MS" below a second, else "1.50 S". */
QString formatSeconds(double seconds);

/** The readout text of a parameter value, upper case ("640 HZ", "+7 ST", "ON"). */
QString formatParameterValue(int index, float value);

/** The readout text in the browser's case ("640 Hz", "Manual", "Off"). */
QString displayValueText(int index, float value);

/** Frequency shown for a "High Pass" value; 0 means off. */
double highPassReadoutHz(float value);

/** "Saw + Triangle" for the switches that are on, "Silent" when none. */
QString waveformWords(const std::array<float, 73>& values, int saw, int pulse, int triangle);

/** "C2" for note 36 (notes clamped to 0..127). */
QString noteName(int note);

/** The colour of a sound category (exact text), grey for any other. */
QColor categoryColour(const QString& category);

/** a + (b - a) t per component, t clamped to 0..1. */
QColor mixColour(const QColor& a, const QColor& b, double t);

} // namespace mpoly
