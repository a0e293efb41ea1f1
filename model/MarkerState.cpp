#include "model/MarkerState.h"

#include "model/JsonFields.h"

#include <algorithm>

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
    m.id = jsonInt(o, QStringLiteral("id"), 0);
    const double beats = jsonDouble(o, QStringLiteral("beats"), 0.0);
    m.beats = beats > 0.0 ? beats : 0.0;
    m.name = jsonString(o, QStringLiteral("name"));
    m.color = jsonString(o, QStringLiteral("color"));
    const double tempo = jsonDouble(o, QStringLiteral("tempo"), 0.0);
    m.tempo = tempo > 0.0 ? std::clamp(tempo, 20.0, 999.0) : 0.0;
    m.tempoShape = std::clamp(jsonInt(o, QStringLiteral("tempoShape"), 0), 0, 3);
    m.tempoBend = clampNaNTo(jsonDouble(o, QStringLiteral("tempoBend"), 0.0), -1.0, 1.0, 0.0);
    m.sigNum = jsonInt(o, QStringLiteral("sigNum"), 0);
    m.sigDen = jsonInt(o, QStringLiteral("sigDen"), 0);
    if (m.sigNum < 1 || m.sigNum > 32 || !validDenominator(m.sigDen)) {
        m.sigNum = 0;
        m.sigDen = 0;
    }
    m.group = std::clamp(jsonInt(o, QStringLiteral("group"), 0), 0, 1);
    return m;
}

QJsonObject MarkerState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("beats"), beats);
    o.insert(QStringLiteral("name"), name);
    if (!color.isEmpty())
        o.insert(QStringLiteral("color"), color);
    if (tempo > 0.0) {
        o.insert(QStringLiteral("tempo"), tempo);
        if (tempoShape != 0)
            o.insert(QStringLiteral("tempoShape"), tempoShape);
        if (tempoBend != 0.0)
            o.insert(QStringLiteral("tempoBend"), tempoBend);
    }
    if (sigNum > 0 && sigDen > 0) {
        o.insert(QStringLiteral("sigNum"), sigNum);
        o.insert(QStringLiteral("sigDen"), sigDen);
    }
    if (group > 0)
        o.insert(QStringLiteral("group"), group);
    return o;
}

} // namespace morvellan

namespace markers {

const QList<QColor>& paletteColors()
{
    // Thread-safe one-time construction.
    static const QList<QColor> colours = [] {
        QList<QColor> list;
        list.reserve(48);
        for (int i = 0; i < 48; ++i)
            list.append(QColor::fromHsvF(float(i) / 48.0f, 0.66f, (i % 2 == 0) ? 0.88f : 0.8f, 1.0f));
        return list;
    }();
    return colours;
}

} // namespace markers
