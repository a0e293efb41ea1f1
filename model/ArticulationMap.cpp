/*
 * Keeps articulation maps within their limits, converts them to and from JSON, and stores and
 * finds them as files in the user's documents folder. Reading runs from file to JSON object to
 * `Map` and ends in `normalize`, which repairs ids and ranges; writing puts out the map as it
 * stands. Ids tie the parts together: `find` looks them up, `defaultId` names one of them and
 * `nextId` keeps new ones apart from old ones. Looking for a map by instrument name reads the
 * saved files in turn until one fits.
 */
#include "model/ArticulationMap.h"

#include "model/ArticulationNames.h"
#include "model/JsonFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace artic {

namespace {
constexpr int kMaxItems = 64;
constexpr int kMaxKeys = 4;
constexpr int kMaxCc = 4;

int32_t clampMidi(int32_t v)
{
    return std::clamp(v, 0, 127);
}
} // namespace

// Ids are settled in two passes: the first keeps the first holder of each positive id, the second
// numbers the rest upwards from the largest. Ids 3, 3, 0 become 3, 4, 5, and `nextId` is then at
// least 6.
void Map::normalize()
{
    if (items.size() > kMaxItems)
        items.resize(kMaxItems);
    QSet<int32_t> used;
    int32_t largest = 0;
    for (Item& item : items) {
        if (item.id > 0 && !used.contains(item.id)) {
            used.insert(item.id);
            largest = std::max(largest, item.id);
        } else {
            // Zero marks the item for the second pass. Numbering it here could take an id that a
            // later item holds: with 5, 5, 6 the second item would get 6.
            item.id = 0;
        }
    }
    for (Item& item : items) {
        // Once the largest int32 is in use there is no higher id to give, so the item keeps 0 and
        // no overflow occurs.
        if (item.id == 0 && largest < std::numeric_limits<int32_t>::max()) {
            item.id = ++largest;
            used.insert(item.id);
        }
    }
    // `nextId` is raised but not lowered here, so ids of removed items stay unused: with a largest
    // id of 4, a `nextId` of 10 remains 10.
    if (largest < std::numeric_limits<int32_t>::max())
        nextId = std::max(nextId, largest + 1);
    else
        nextId = largest;
    for (Item& item : items) {
        if (item.keys.size() > kMaxKeys)
            item.keys.resize(kMaxKeys);
        for (int32_t& k : item.keys)
            k = clampMidi(k);
        if (item.cc.size() > kMaxCc)
            item.cc.resize(kMaxCc);
        for (auto& [controller, value] : item.cc) {
            controller = clampMidi(controller);
            value = clampMidi(value);
        }
        item.keyVelocity = std::clamp(item.keyVelocity, 1, 127);
        // The NaN test is needed because `std::clamp` hands a NaN back unchanged.
        item.earlyMs = std::isnan(item.earlyMs) ? 0.0 : std::clamp(item.earlyMs, 0.0, 500.0);
        if (item.sign < 0 || item.sign > 12)
            item.sign = 0;
        // Keeping 24 bits also holds the written colour to six hex digits.
        item.colour &= 0xFFFFFFu;
    }
    // `used` also holds the ids given out above, so a default may name a renumbered item; one that
    // names no item falls back to 0, meaning none.
    if (defaultId < 1 || !used.contains(defaultId))
        defaultId = 0;
}

Item& Map::addItem(const QString& name)
{
    int32_t highest = 0;
    for (const Item& item : items)
        highest = std::max(highest, item.id);
    Item item;
    // The items are checked as well as `nextId`, since a map that was not normalised may hold
    // higher ids: with `nextId` 3 and an item 7, the new id is 8.
    item.id = std::max({nextId, 1, highest < std::numeric_limits<int32_t>::max() ? highest + 1 : highest});
    item.name = name;
    item.sign = classifyName(name.toUtf8());
    if (item.id < std::numeric_limits<int32_t>::max())
        nextId = item.id + 1;
    items.append(std::move(item));
    // The reference points into `items`, so a later append or removal can invalidate it.
    return items.last();
}

const Item* Map::find(int32_t id) const
{
    if (items.isEmpty())
        return nullptr;
    const auto byId = [this](int32_t wanted) -> const Item* {
        for (const Item& item : items)
            if (item.id == wanted)
                return &item;
        return nullptr;
    };
    // Ids of 0 or below skip the search, so an item left without an id is not matched by accident.
    if (id > 0)
        if (const Item* item = byId(id))
            return item;
    if (defaultId > 0)
        if (const Item* item = byId(defaultId))
            return item;
    // With items 1 and 2 and no default, asking for 9 gives item 1. The pointer is good only until
    // `items` changes.
    return &items.first();
}

} // namespace artic

using namespace morvellan;

namespace {

// An unreadable entry counts as 0 instead of being dropped, so the other keys keep their
// positions.
int32_t intOrZero(const QJsonValue& v)
{
    int32_t r = 0;
    return valueToInt32(v, &r) ? r : 0;
}

} // namespace

QJsonObject articulationMapToJson(const artic::Map& map)
{
    QJsonObject o;
    o.insert("name"_L1, map.name);
    if (map.defaultId > 0)
        o.insert("default"_L1, map.defaultId);
    // Written even at its default, so that ids freed by removed items stay unused after loading.
    o.insert("nextId"_L1, map.nextId);
    QJsonArray items;
    for (const artic::Item& item : map.items) {
        QJsonObject io;
        io.insert("id"_L1, item.id);
        io.insert("name"_L1, item.name);
        if (item.sign != 0)
            io.insert("sign"_L1, item.sign);
        // The value is padded with zeros, so 0x00FF80 gives "#00ff80".
        if (item.colour != 0)
            io.insert(QStringLiteral("colour"),
                      QStringLiteral("#%1").arg(item.colour, 6, 16, QLatin1Char('0')));
        if (!item.keys.isEmpty()) {
            QJsonArray keys;
            for (int32_t k : item.keys)
                keys.append(k);
            io.insert("keys"_L1, keys);
        }
        // The 100 here must match the fallback in `articulationMapFromJson`, or an omitted
        // velocity would change on loading.
        if (item.keyVelocity != 100)
            io.insert("keyVelocity"_L1, item.keyVelocity);
        if (!item.cc.isEmpty()) {
            QJsonArray cc;
            for (const auto& [controller, value] : item.cc)
                cc.append(QJsonArray{controller, value});
            io.insert("cc"_L1, cc);
        }
        if (item.earlyMs > 0.0)
            io.insert("earlyMs"_L1, item.earlyMs);
        items.append(io);
    }
    o.insert("items"_L1, items);
    return o;
}

artic::Map articulationMapFromJson(const QJsonObject& o)
{
    artic::Map map;
    map.name = jsonString(o, "name"_L1);
    map.defaultId = jsonInt(o, "default"_L1, 0);
    map.nextId = jsonInt(o, "nextId"_L1, 1);
    const QJsonArray items = jsonArray(o, "items"_L1);
    for (const QJsonValue v : items) {
        const QJsonObject io = v.toObject();
        artic::Item item;
        item.id = jsonInt(io, "id"_L1, 0);
        item.name = jsonString(io, "name"_L1);
        item.sign = jsonInt(io, "sign"_L1, 0);
        const QString colour = jsonString(io, "colour"_L1);
        // Text without the leading "#" or with digits that are not hexadecimal leaves the item
        // without a colour.
        if (colour.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint c = QStringView(colour).mid(1).toUInt(&ok, 16);
            item.colour = ok ? c : 0;
        }
        for (const QJsonValue k : jsonArray(io, "keys"_L1))
            item.keys.append(intOrZero(k));
        for (const QJsonValue c : jsonArray(io, "cc"_L1)) {
            const QJsonArray pair = c.toArray();
            // A controller entry needs both numbers, so a shorter one is skipped; elements after
            // the second are ignored.
            if (!c.isArray() || pair.size() < 2)
                continue;
            item.cc.append({intOrZero(pair.at(0)), intOrZero(pair.at(1))});
        }
        item.keyVelocity = jsonInt(io, "keyVelocity"_L1, 100);
        item.earlyMs = jsonDouble(io, "earlyMs"_L1, 0.0);
        map.items.append(std::move(item));
        if (map.items.size() >= 64)
            break; // normalising keeps only the first 64
    }
    // This must come after the loop, because duplicate ids and an unknown default show only once
    // the items are all in.
    map.normalize();
    return map;
}

namespace {

// Reads and parses a map file: false when it cannot be read or is not an object.
bool readMapObject(const QString& path, artic::Map& map)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    // `map` is first touched here, so a file that fails to open or parse leaves it as it was.
    map = articulationMapFromJson(doc.object());
    // Only the last suffix is cut: "Strings.v2.mvartic" gives "Strings.v2".
    if (map.name.isEmpty())
        map.name = QFileInfo(path).completeBaseName();
    return true;
}

} // namespace

bool readArticulationMapFile(const QString& path, artic::Map& map)
{
    // A file with an object but no articulations gives false, yet `map` has been overwritten by
    // then.
    return readMapObject(path, map) && !map.items.isEmpty();
}

bool writeArticulationMapFile(const QString& path, const artic::Map& map)
{
    QSaveFile file(path);
    // Unbuffered: a short write shows at once instead of passing a commit it spoiled.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = QJsonDocument(articulationMapToJson(map)).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        // Without a commit the temporary file is discarded, and a map already stored at `path`
        // stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString articulationMapsFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Morvellan/Articulation Maps"));
}

QStringList listSavedArticulationMaps()
{
    const QDir folder(articulationMapsFolder());
    QStringList paths;
    if (!folder.exists())
        return paths;
    // A name starting with "." is hidden on this system but still a saved map.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.mvartic")},
                                                     QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    for (const QFileInfo& info : files)
        paths.append(info.absoluteFilePath());
    return paths;
}

QString articulationMapFileName(const QString& mapName)
{
    // Trimming comes before the replacement, and each forbidden character becomes one blank, so
    // "Strings: Solo" keeps two blanks in the middle.
    QString name = mapName.trimmed();
    for (QChar& c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char(' ');
    if (name.isEmpty())
        name = QStringLiteral("Articulations");
    return name + QStringLiteral(".mvartic");
}

bool findSavedArticulationMap(const QString& instrumentName, artic::Map& map)
{
    for (const QString& path : listSavedArticulationMaps()) {
        // Reading into a separate candidate leaves the caller's map alone until a name matches.
        // Files come in name order, so of two maps with the same name the one in the earlier file
        // wins.
        artic::Map candidate;
        if (!readMapObject(path, candidate) || candidate.items.isEmpty())
            continue;
        if (candidate.name.compare(instrumentName, Qt::CaseInsensitive) == 0) {
            map = std::move(candidate);
            return true;
        }
    }
    return false;
}
