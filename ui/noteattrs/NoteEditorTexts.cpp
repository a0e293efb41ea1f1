/*
 * Turns a note's number, start and length into display text, and a scale number or bytes into an
 * integer, with functions that share no state.
 */
#include "ui/noteattrs/NoteEditorTexts.h"

#include <algorithm>
#include <cmath>

namespace noteattrs {

QString noteName(int note)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = std::clamp(note, 0, 127);
    // Octaves count from -1, so 0 gives C-1, 60 gives C4 and 127 gives G9.
    return QStringLiteral("%1%2").arg(QLatin1String(names[n % 12])).arg(n / 12 - 1);
}

QString lengthText(double steps)
{
    static const struct {
        double steps;
        const char* label;
    } named[] = { { 1, "1/16 note" }, { 2, "1/8 note" }, { 3, "dotted 1/8" }, { 4, "1/4 note" },
                  { 6, "dotted 1/4" }, { 8, "1/2 note" }, { 16, "whole note" } };
    for (const auto& row : named)
        if (std::abs(steps - row.steps) <= 1e-6)
            return QLatin1String(row.label);
    return QStringLiteral("%1 steps long").arg(steps, 0, 'g', 4);
}

QString placeText(double startStep, double lengthSteps, int numerator, int denominator)
{
    // A step is a sixteenth: 6/8 has 12 steps a bar and 2 a beat, so step 14 is bar 2, beat 2. The
    // minimum of 1 keeps the divisors above zero, since a denominator of 64 rounds to 0 steps a
    // beat.
    const double den = std::max(1, denominator);
    const double perBar = std::max(1.0, std::round(numerator * 4.0 / den * 4.0));
    const double perBeat = std::max(1.0, std::round(4.0 / den * 4.0));
    const double start = std::max(0.0, startStep);
    const qint64 bar = qint64(std::floor(start / perBar)) + 1;
    const qint64 beat = qint64(std::floor(std::fmod(start, perBar) / perBeat)) + 1;
    return QStringLiteral("Bar %1, beat %2  \u00b7  %3").arg(bar).arg(beat).arg(lengthText(lengthSteps));
}

int scaleMask(int scale)
{
    static const int masks[13] = { 0, 2741, 1453, 2477, 2733, 1709, 1451, 2773, 1717, 1387, 661, 1193, 1257 };
    if (scale < 0)
        return 0;
    return scale > 12 ? 4095 : masks[scale];
}

std::uint32_t fnv1a(const QByteArray& bytes)
{
    std::uint32_t h = 2166136261u;
    for (char c : bytes) {
        // Without the cast a negative char would be sign-extended and flip the upper 24 bits too,
        // giving another hash where char is signed.
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace noteattrs
