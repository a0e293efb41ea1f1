/*
 * Reads and writes timeline markers as JSON and builds the marker colours. Reading brings each
 * number into its allowed range, so a marker from a damaged file still loads; writing leaves out
 * optional fields at their defaults, which reading then restores. The palette is computed once,
 * and the plain colour list is drawn from it in the same order.
 */
#include "model/MarkerState.h"
#include "model/MarkerPalette.h"

#include "model/JsonFields.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

namespace {

bool validDenominator(int32_t d)
{
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

} // namespace

MarkerState MarkerState::fromJson(const QJsonObject& o)
{
    MarkerState m;
    m.id = jsonInt(o, "id"_L1, 0);
    const double beats = jsonDouble(o, "beats"_L1, 0.0);
    // Written as a positive test so that NaN, like a negative position, becomes 0.
    m.beats = beats > 0.0 ? beats : 0.0;
    m.name = jsonString(o, "name"_L1);
    m.color = jsonString(o, "color"_L1);
    const double tempo = jsonDouble(o, "tempo"_L1, 0.0);
    // Zero or less means no tempo change and must not be clamped up to 20, while a small real
    // tempo such as 5 is.
    m.tempo = tempo > 0.0 ? std::clamp(tempo, 20.0, 999.0) : 0.0;
    m.tempoShape = std::clamp(jsonInt(o, "tempoShape"_L1, 0), 0, 3);
    m.tempoBend = clampNaNTo(jsonDouble(o, "tempoBend"_L1, 0.0), -1.0, 1.0, 0.0);
    m.sigNum = jsonInt(o, "sigNum"_L1, 0);
    m.sigDen = jsonInt(o, "sigDen"_L1, 0);
    // The two stand or fall together: 5/3 becomes 0/0, so hasMeter never sees half a metre.
    if (m.sigNum < 1 || m.sigNum > 32 || !validDenominator(m.sigDen)) {
        m.sigNum = 0;
        m.sigDen = 0;
    }
    m.group = std::clamp(jsonInt(o, "group"_L1, 0), 0, 1);
    return m;
}

QJsonObject MarkerState::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("beats"_L1, beats);
    o.insert("name"_L1, name);
    if (!color.isEmpty())
        o.insert("color"_L1, color);
    // Shape and bend describe the tempo change, so they are written only along with one.
    if (tempo > 0.0) {
        o.insert("tempo"_L1, tempo);
        if (tempoShape != 0)
            o.insert("tempoShape"_L1, tempoShape);
        if (tempoBend != 0.0)
            o.insert("tempoBend"_L1, tempoBend);
    }
    if (sigNum > 0 && sigDen > 0) {
        o.insert("sigNum"_L1, sigNum);
        o.insert("sigDen"_L1, sigDen);
    }
    if (group > 0)
        o.insert("group"_L1, group);
    return o;
}

} // namespace morvellan

namespace markers {

const QList<PaletteEntry>& palette()
{
    static const QList<PaletteEntry> entries = [] {
        QList<PaletteEntry> list;
        list.reserve(48);
        for (int i = 0; i < 48; ++i) {
            // Hues step by 1/48 of the circle, or 7.5 degrees, and neighbours also alternate in
            // brightness.
            const QColor colour = QColor::fromHsvF(float(i) / 48.0f, 0.66f, (i % 2 == 0) ? 0.88f : 0.8f, 1.0f);
            const float hue = std::max(colour.hsvHueF(), 0.0f); // -1 for a colour without hue
            // The companion keeps the hue but is more saturated and much darker: 0.66 becomes
            // about 0.96, at brightness 0.3.
            const float saturation = std::clamp(colour.hsvSaturationF() * 1.15f + 0.2f, 0.0f, 1.0f);
            list.append({ colour, QColor::fromHsvF(hue, saturation, 0.3f, 1.0f) });
        }
        return list;
    }();
    return entries;
}

const QList<QColor>& paletteColors()
{
    static const QList<QColor> colours = [] {
        QList<QColor> list;
        list.reserve(48);
        for (const PaletteEntry& entry : palette())
            list.append(entry.colour);
        return list;
    }();
    return colours;
}

} // namespace markers
