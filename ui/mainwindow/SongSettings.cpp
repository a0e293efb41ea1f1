/*
 * Supplies the lookups and conversions behind a song's settings: scales, time signature, tempo,
 * tool numbers and an estimate of the key. Nothing here keeps changing state or reports an error;
 * unusable input gets a fallback such as an empty name, a zero or the caller's own value. Scale
 * numbers are positions in one table, and the key estimate tests its profile against the masks of
 * that same table.
 */
#include "ui/mainwindow/SongSettings.h"

#include "ui/timeline/TimelineView.h"

#include <QStringList>

#include <cmath>

namespace songsettings {

namespace {

struct ScaleRow {
    const char* name;
    unsigned mask;
};

// Bit k of a mask stands for the note k semitones above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9
// and 11, the major scale. The order is fixed, since keyForProfile picks Major and Natural Minor
// as numbers 1 and 2.
constexpr ScaleRow kScales[13] = {
    { "Chromatic (off)", 0xFFF }, { "Major", 0xAB5 },           { "Natural Minor", 0x5AD },
    { "Harmonic Minor", 0x9AD },  { "Melodic Minor", 0xAAD },   { "Dorian", 0x6AD },
    { "Phrygian", 0x5AB },        { "Lydian", 0xAD5 },          { "Mixolydian", 0x6B5 },
    { "Locrian", 0x56B },         { "Major Pentatonic", 0x295 }, { "Minor Pentatonic", 0x4A9 },
    { "Blues", 0x4E9 },
};

} // namespace

QString scaleName(int scale)
{
    return scale >= 0 && scale < 13 ? QString::fromLatin1(kScales[scale].name) : QString();
}

unsigned scaleMask(int scale)
{
    return scale >= 0 && scale < 13 ? kScales[scale].mask : 0xFFFu;
}

const std::array<const char*, 12>& pitchClassNames()
{
    static const std::array<const char*, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

bool validTimeSignature(int numerator, int denominator)
{
    if (numerator < 1 || numerator > 32)
        return false;
    for (int d : { 1, 2, 4, 8, 16, 32 })
        if (denominator == d)
            return true;
    return false;
}

std::pair<int, int> parseTimeSignature(const QString& text)
{
    // Keeping empty parts makes "4/" split in two and come back as { 4, 0 }, which
    // validTimeSignature refuses.
    const QStringList parts = text.trimmed().split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return { 0, 0 };
    bool ok = false;
    const int n = parts[0].trimmed().toInt(&ok, 10);
    const int nn = ok ? n : 0;
    const int d = parts[1].trimmed().toInt(&ok, 10);
    return { nn, ok ? d : 0 };
}

double clampProjectTempo(double bpm)
{
    // NaN compares false with both limits and would pass through the clamp unchanged.
    if (std::isnan(bpm))
        return 20.0;
    return std::max(std::min(bpm, 999.0), 20.0);
}

DivisionContext metreContext(int numerator, int denominator)
{
    DivisionContext c;
    // Lengths are in quarter notes: 6/8 gives a bar of 6 * 4.0 / 8 = 3 and a beat of 0.5.
    const int d = std::max(1, denominator);
    c.barBeats = std::max(1, numerator) * 4.0 / d;
    c.beatBeats = 4.0 / d;
    return c;
}

double divisionBeats(int kind, const DivisionContext& c)
{
    return timeline::divisionBeats(kind, c.barBeats, c.beatBeats, c.stepsPerBar, c.fixedBeats, c.minimumPixels,
                                   c.pixelsPerBeat);
}

int timelineToolFromName(const QString& name, int unchanged)
{
    static const char* const names[] = { "SELECT", "SLIP", "STRETCH", "CUT", "DRAW", "ERASE", "MUTE" };
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(names[i]))
            return i;
    return unchanged;
}

int rollToolFromName(const QString& name)
{
    if (name == QLatin1String("SELECT"))
        return 1;
    if (name == QLatin1String("ERASE"))
        return 2;
    if (name == QLatin1String("MUTE"))
        return 3;
    return 0;
}

KeyFit keyForProfile(const std::array<double, 13>& profile)
{
    KeyFit best;
    const double total = profile[12];
    // The negated test also turns away a NaN total.
    if (!(total >= 2.0))
        return best;
    for (int scale : { 1, 2 })
        for (int root = 0; root < 12; ++root) {
            double inside = 0.0;
            for (int k = 0; k < 12; ++k)
                if (scaleMask(scale) & (1u << k))
                    inside += profile[std::size_t((root + k) % 12)];
            const double fit = inside / total;
            // A tie keeps the earlier candidate; the small margin stops rounding in the sums from
            // deciding.
            if (!best.found || fit > best.fit + 1e-12) {
                best = { true, root, scale, fit };
            }
        }
    return best;
}

} // namespace songsettings
