#pragma once

// An instrument's articulation map and its JSON object (stored in plug-in
// records and in ".mvartic" files).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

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
    /** Appends an articulation named `name` under a fresh id (its sign from the name). */
    Item& addItem(const QString& name);
    /** The articulation of `id`; else the default one; else the first; null when empty. */
    const Item* find(int32_t id) const;
    bool operator==(const Map&) const = default;
};

} // namespace artic

QJsonObject articulationMapToJson(const artic::Map& map);
artic::Map articulationMapFromJson(const QJsonObject& o);

// ".mvartic" files: one map as an indented JSON object, members sorted by key.

/** Reads a map file into `map` (a map without a name takes the file's base name).
    True only when the file held an object with at least one articulation. */
bool readArticulationMapFile(const QString& path, artic::Map& map);
/** Writes `map` to `path` (the folder must exist) through a temporary file; false on failure. */
bool writeArticulationMapFile(const QString& path, const artic::Map& map);
/** The My Maps folder: Documents + "/Morvellan/Articulation Maps" (not created here). */
QString articulationMapsFolder();
/** The "*.mvartic" files of My Maps, hidden ones too, sorted by file name, as absolute paths. */
QStringList listSavedArticulationMaps();
/** The file name a map is saved under: its trimmed name with \ / : * ? " < > | as blanks,
    "Articulations" when that is empty, and ".mvartic". */
QString articulationMapFileName(const QString& mapName);
/** Copies the first saved map named `instrumentName` (case ignored) that has
    articulations into `map`; false, and `map` unchanged, when none does. */
bool findSavedArticulationMap(const QString& instrumentName, artic::Map& map);
