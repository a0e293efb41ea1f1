/*
 * Converts single values between the forms that different project formats use, and looks up
 * attributes of a parsed XML node. The functions keep no state; bad input is answered with a
 * clamp, a fallback, an empty string or null.
 */
#include "interchange/common/ValueHelpers.h"

#include <algorithm>
#include <cmath>

namespace flp {

float volumeToGain(std::uint32_t volume)
{
    struct Knot {
        double volume;
        double gain;
    };
    static constexpr Knot knots[] = {{1000, 0.0374}, {2500, 0.1084}, {5000, 0.2816},
                                     {7500, 0.5582}, {10000, 1.0},   {12800, 1.8148}};
    const double v = volume;
    if (volume == 0)
        return 0.0f;
    // Below the first knot the gain falls in a straight line to 0, where decibels would have no
    // finite value.
    if (v < knots[0].volume)
        return float(v * knots[0].gain / knots[0].volume);
    auto db = [](double g) { return 20.0 * std::log10(g); };
    // Past the top knot the decibels go on rising linearly: 15600 gives twice the 5.18 dB of
    // 12800, a gain of about 3.29.
    if (v > knots[5].volume)
        return float(std::pow(10.0, db(knots[5].gain) * (1.0 + (v - 12800.0) / 2800.0) / 20.0));
    std::size_t hi = 0;
    while (knots[hi].volume < v)
        ++hi;
    // Reached only at exactly 1000, which has no lower knot to interpolate from.
    if (hi == 0)
        return float(knots[0].gain);
    const Knot& a = knots[hi - 1];
    const Knot& b = knots[hi];
    // Interpolates in decibels, not in gain: 8750 lies halfway between 7500 and 10000, so -5.06 dB
    // and 0 dB give -2.53 dB, a gain of about 0.747.
    const double d = db(a.gain) + (db(b.gain) - db(a.gain)) * (v - a.volume) / (b.volume - a.volume);
    return float(std::pow(10.0, d / 20.0));
}

} // namespace flp

namespace interchange {

std::int32_t colorToBgr(const QString& text, std::int32_t fallback)
{
    const QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (hex.size() != 6)
        return fallback;
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    // Swaps the red and blue bytes and leaves green in place: "#112233" becomes 0x332211.
    return std::int32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void centsToTranspose(double cents, std::array<float, 6>& values)
{
    const double c = std::clamp(cents, -2400.0, 2400.0);
    const double hundreds = c / 100.0;
    // Rounds to the nearest semitone, with halves going towards zero, so the remainder stays
    // within about 50 cents: 150 gives 1 and +50, 151 gives 2 and -49.
    const double semitones = (hundreds < 0 ? -1.0 : 1.0) * std::trunc(std::fabs(hundreds) + 0.5 - 1e-9);
    values = {float(semitones), float(c - semitones * 100.0), 0.0f, 0.0f, 100.0f, 0.0f};
}

} // namespace interchange

namespace detail {

const QString* Node::attributeOf(std::string_view name) const
{
    const QLatin1StringView wanted(name.data(), qsizetype(name.size()));
    for (const auto& a : attributes)
        if (a.first == wanted)
            return &a.second;
    return nullptr;
}

QString Node::attribute(const char* name) const
{
    // An absent attribute and an empty one look alike here; attributeOf tells them apart.
    const QString* v = attributeOf(name);
    return v ? *v : QString();
}

} // namespace detail

QString fourCcText(std::uint32_t code)
{
    QString out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint32_t b = (code >> shift) & 0xFF;
        // For example, 0x41420043 becomes "AB?C".
        out.append(b >= 0x20 && b <= 0x7E ? QChar(char16_t(b)) : QLatin1Char('?'));
    }
    return out;
}
