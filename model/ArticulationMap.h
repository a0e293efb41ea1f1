#pragma once

// An instrument's articulation map and its JSON object (stored in plug-in
// records and in ".mvartic" files).

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

namespace artic {

struct Item {
    int32_t id = 0;
    QString name;
    int32_t sign = 0;    // 0 none, 1..12
    uint32_t colour = 0; // 0xRRGGBB, 0 = none
    QList<int32_t> keys;
    int32_t keyVelocity = 100;
    QList<std::pair<int32_t, int32_t>> cc; // (controller, value)
    double earlyMs = 0.0;
    bool operator==(const Item&) const = default;
};

struct Map {
    QString name;
    int32_t defaultId = 0; // key "default"
    int32_t nextId = 1;
    QList<Item> items;

    // At most 64 items with unique positive ids, values clamped to range.
    void normalize();
    bool operator==(const Map&) const = default;
};

} // namespace artic

QJsonObject articulationMapToJson(const artic::Map& map);
artic::Map articulationMapFromJson(const QJsonObject& o);
