/*
 * Holds the lookups and calculations behind the song settings: scales, time signatures, tempo
 * limits, grid divisions, tool names and key detection. Detection enters at keyForProfile, which
 * passes twelve weights to findKeyForProfile; that rates every root in major and minor with the
 * scale masks and profileCorrelation. Results depend on the arguments and constant tables alone,
 * so calls need no particular order.
 */
#include "ui/timeline/SongSettings.h"

#include "ui/timeline/TimelineView.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace songsettings {

namespace {

struct ScaleRow {
    const char* name;
    // Bit n stands for the note n semitones above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11
    // set, the major scale.
    unsigned mask;
};

// The position is the scale number. Key detection addresses Major as 1 and Natural Minor as 2, so
// those rows must keep their places.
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
    // An unknown scale falls back to all twelve notes, whereas scaleName gives an empty text.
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

// Checks the syntax only: "7/8" gives {7, 8}, "x/4" gives {0, 4} and "7/5" passes as {7, 5}. The
// range check is validTimeSignature's, which refuses 0 on either side.
std::pair<int, int> parseTimeSignature(const QString& text)
{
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
    // NaN fails the comparisons in min and max and would come out unchanged, so it is caught
    // first.
    if (std::isnan(bpm))
        return 20.0;
    return std::max(std::min(bpm, 999.0), 20.0);
}

DivisionContext metreContext(int numerator, int denominator)
{
    DivisionContext c;
    const int d = std::max(1, denominator);
    // Lengths are in quarter notes: 6/8 gives a bar of 3.0 and a beat of 0.5. Raising both numbers
    // to at least 1 keeps the division defined.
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

// Numbered differently from timelineToolFromName: ERASE is 2 here and 5 there. Any other name,
// DRAW included, gives 0.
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

// Pearson correlation, from -1 to 1. Subtracting the means makes it compare shapes, whatever the
// overall level of either side.
double profileCorrelation(const std::array<double, 12>& a, const std::array<double, 12>& b)
{
    double ma = 0.0, mb = 0.0;
    for (int k = 0; k < 12; ++k) {
        ma += a[std::size_t(k)];
        mb += b[std::size_t(k)];
    }
    ma /= 12.0;
    mb /= 12.0;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < 12; ++k) {
        const double x = a[std::size_t(k)] - ma, y = b[std::size_t(k)] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    const double d = std::sqrt(aa * bb);
    // A flat profile has no variance to divide by and counts as uncorrelated.
    return d <= 1e-12 ? 0.0 : ab / d;
}

KeyMatch findKeyForProfile(const std::array<double, 12>& weights)
{
    // Probe-tone ratings, tonic first.
    static constexpr std::array<double, 12> majorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                           2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    static constexpr std::array<double, 12> minorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                           2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
    KeyMatch best;
    double total = 0.0;
    for (double w : weights)
        total += w;
    // Written as a negation so that a NaN total is turned away along with zero and negative ones.
    if (!(total > 0.0))
        return best;
    double bestShare = -1.0, bestCorrelation = -2.0;
    for (bool minor : { false, true })
        for (int root = 0; root < 12; ++root) {
            const unsigned mask = scaleMask(minor ? 2 : 1);
            const std::array<double, 12>& profile = minor ? minorProfile : majorProfile;
            std::array<double, 12> rotated {};
            double inside = 0.0;
            for (int k = 0; k < 12; ++k) {
                // Adding 12 corrects the negative remainder C++ gives when k is below root: for
                // root 9 and k 0, -9 becomes 3.
                const int degree = ((k - root) % 12 + 12) % 12;
                rotated[std::size_t(k)] = profile[std::size_t(degree)];
                if (mask & (1u << degree))
                    inside += weights[std::size_t(k)];
            }
            const double share = inside / total;
            const double correlation = profileCorrelation(weights, rotated);
            // The share of weight inside the scale decides first; within 0.005 the correlation
            // does. C major and A minor contain the same notes, so their shares tie and only the
            // correlation separates them.
            if (share > bestShare + 0.005 || (std::abs(share - bestShare) <= 0.005 && correlation > bestCorrelation)) {
                bestShare = share;
                bestCorrelation = correlation;
                best = { true, root, minor, share, correlation };
            }
        }
    return best;
}

KeyFit keyForProfile(const std::array<double, 13>& profile)
{
    KeyFit fit;
    // The last slot is a threshold value, not a pitch weight: below 2.0, or NaN, no key is
    // reported.
    if (!(profile[12] >= 2.0))
        return fit;
    std::array<double, 12> weights {};
    std::copy(profile.begin(), profile.begin() + 12, weights.begin());
    const KeyMatch match = findKeyForProfile(weights);
    if (match.found)
        fit = { true, match.root, match.minor ? 2 : 1, match.share };
    return fit;
}

} // namespace songsettings
