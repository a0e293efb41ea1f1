#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

// A named timeline point that may also carry a tempo and a metre change.
struct MarkerState {
    int32_t id = 0;
    double beats = 0.0;
    QString name;
    QString color;
    double tempo = 0.0;     // 0 = no tempo change, else 20..999
    int32_t tempoShape = 0; // 0 jump, 1 ramp over beats, 2 bent curve, 3 ramp over time
    double tempoBend = 0.0; // -1..1
    int32_t sigNum = 0;     // 1..32, 0 = no metre change
    int32_t sigDen = 0;     // 1, 2, 4, 8, 16, 32
    int32_t group = 0;      // 0 marker row, 1 song-tempo row

    bool hasTempo() const { return tempo > 0.0; }
    bool hasMeter() const { return sigNum > 0 && sigDen > 0; }

    static MarkerState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const MarkerState&) const = default;
};

} // namespace morvellan

namespace markers {
// The 48 colours of the marker palette, built once and shared.
const QList<QColor>& paletteColors();
} // namespace markers
