/*
 * Turns raw parameter values into the short texts and colours an editor shows.
 * formatParameterValue picks a printf format by parameter index and returns upper-case units;
 * displayValueText calls it and then rewrites the units and the letter case. A unit added to the
 * first therefore needs an entry in the second, or it keeps its capitals. No function changes
 * shared state, and the lookup tables are constant.
 */
#include "mvp/poly/editor/ValueTexts.h"

#include "mvp/poly/PolyEngine.h"
#include "mvp/poly/PolyParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mpoly {

QString formatNumber(const char* format, double value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

QString formatSeconds(double t)
{
    return t < 1.0 ? formatNumber("%.0f MS", t * 1000.0) : formatNumber("%.2f S", t);
}

double highPassReadoutHz(float value)
{
    // The curve comes from the engine instead of being repeated here, so the readout follows the
    // engine's own mapping.
    return PolyEngine::highPassHz(value);
}

namespace {

QString choice(int index, float value)
{
    const auto names = choiceNames(index);
    // Rounds to the nearest entry and clamps, so an out-of-range value shows the first or last
    // name. The list must not be empty, because std::clamp needs an upper bound that is not below
    // the lower one.
    const int n = std::clamp(int(roundHalfAway(value)), 0, int(names.size()) - 1);
    return QString::fromLatin1(names[std::size_t(n)]);
}

} // namespace

QString formatParameterValue(int index, float value)
{
    const double v = value;
    // Stepped parameters print the rounded n, continuous ones the raw v.
    const double n = roundHalfAway(value);
    switch (index) {
    case Osc1Range: case Osc2Range: case PwmSource: case FilterModel: case FilterMode:
    case LfoWave: case VoiceMode: case ArpMode: case ArpRate:
        return choice(index, value);
    // The plus is added for positive steps only, so zero reads "0 ST"; negative values bring their
    // own minus sign.
    case Osc2Interval: return formatNumber(n > 0 ? "+%.0f ST" : "%.0f ST", n);
    case Osc2Fine: case Tune: return formatNumber("%+.0f CT", v);
    case PolyModEnv: case FilterEnv: return formatNumber("%+.0f%%", v * 100.0);
    case Cutoff: {
        // Ten octaves upward from 20 Hz: 0.5 gives 20 * 2^5 = "640 HZ", and 1.0 gives 20480, shown
        // as "20.5 KHZ".
        const double f = 20.0 * std::exp2(10.0 * std::clamp(v, 0.0, 1.0));
        return f < 1000.0 ? formatNumber("%.0f HZ", f) : formatNumber("%.1f KHZ", f / 1000.0);
    }
    case HighPass: {
        const double f = highPassReadoutHz(value);
        return f <= 0 ? QStringLiteral("OFF") : formatNumber("%.0f HZ", f);
    }
    case Env1Attack: case Env1Decay: case Env1Release:
    case Env2Attack: case Env2Decay: case Env2Release: case LfoDelay:
        // Without this cut-off a tiny time such as 0.0004 would print as "0 MS".
        return v <= 0.0005 ? QStringLiteral("OFF") : formatSeconds(v);
    case LfoRate: return formatNumber(v < 10.0 ? "%.2f HZ" : "%.1f HZ", v);
    case Voices: return formatNumber("%.0f", n);
    case UnisonDetune: return formatNumber("%.0f CT", v * 50.0);
    // The square gives short times more of the travel: 0.5 reads "500 MS" and 1.0 reads "2.00 S".
    case Glide: return v <= 0.001 ? QStringLiteral("OFF") : formatSeconds(2.0 * v * v);
    case BendRange: return formatNumber("%.0f ST", n);
    case ArpRange: return formatNumber(n == 1 ? "%.0f OCT" : "%.0f OCTS", n);
    case Volume: return formatNumber("%+.1f DB", v);
    default: break;
    }
    // Stepped parameters without a case above are treated as switches. The index is checked before
    // the table lookup, and whatever remains prints as a plain percentage number, 0.5 as "50".
    if (index >= 0 && index < kParamCount && parameterTable()[std::size_t(index)].stepped)
        return n != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
    return formatNumber("%.0f", v * 100.0);
}

QString displayValueText(int index, float value)
{
    QString t = formatParameterValue(index, value);
    // " OCTS" must stay before " OCT"; in the other order "2 OCTS" would become "2 octaveS".
    static const std::pair<const char*, const char*> kUnits[] = {
        { " KHZ", " kHz" }, { " HZ", " Hz" }, { " MS", " ms" }, { " DB", " dB" },
        { " ST", " st" },   { " CT", " ct" }, { " OCTS", " octaves" }, { " OCT", " octave" },
    };
    for (const auto& [from, to] : kUnits)
        t.replace(QLatin1String(from), QLatin1String(to));
    // Seconds are handled as a suffix, not in the table, because replacing " S" everywhere would
    // also hit any later word that starts with S.
    if (t.endsWith(QLatin1String(" S")))
        t = t.left(t.size() - 2) + QLatin1String(" s");
    if (t == QLatin1String("OFF"))
        t = QStringLiteral("Off");
    // Sentence case is for all-capital words such as "MANUAL". Texts that start with a digit or
    // sign, or already hold lower-case letters, stay as they are.
    if (t.size() >= 2 && t == t.toUpper() && t.at(0).isLetter())
        t = t.left(1) + t.mid(1).toLower();
    return t;
}

QString waveformWords(const std::array<float, 73>& values, int saw, int pulse, int triangle)
{
    // The three indices must lie in 0..72, as the array access has no range check. The words
    // appear in this fixed order whatever the indices are.
    QStringList words;
    if (values[std::size_t(saw)] >= 0.5f)
        words << QStringLiteral("Saw");
    if (values[std::size_t(pulse)] >= 0.5f)
        words << QStringLiteral("Pulse");
    if (values[std::size_t(triangle)] >= 0.5f)
        words << QStringLiteral("Triangle");
    return words.isEmpty() ? QStringLiteral("Silent") : words.join(QStringLiteral(" + "));
}

QString noteName(int note)
{
    static const char* kNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    note = std::clamp(note, 0, 127);
    // Note 61 gives 61 % 12 = 1 and 61 / 12 - 1 = 4, so "C#4". The clamped ends are "C-1" and
    // "G9".
    return QString::fromLatin1(kNames[note % 12]) + QString::number(note / 12 - 1);
}

QColor categoryColour(const QString& category)
{
    // The language makes the initialisation of a local static thread-safe, and the table is
    // constant afterwards, so callers on several threads can share it.
    static const std::pair<const char*, QColor> kColours[] = {
        { "Pads", QColor(240, 166, 204) },   { "Strings", QColor(244, 185, 165) }, { "Brass", QColor(238, 207, 164) },
        { "Bass", QColor(255, 140, 110) },   { "Leads", QColor(255, 116, 178) },   { "Keys", QColor(234, 222, 187) },
        { "Plucks", QColor(150, 226, 210) }, { "Arps", QColor(104, 210, 240) },    { "Effects", QColor(186, 158, 255) },
        { "My sounds", QColor(140, 230, 160) },
    };
    for (const auto& [name, colour] : kColours)
        if (category == QLatin1String(name))
            return colour;
    return QColor(158, 148, 166);
}

QColor mixColour(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Alpha is mixed like the colour components, so fading from transparent to opaque at t = 0.25
    // gives an alpha of 0.25.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace mpoly
