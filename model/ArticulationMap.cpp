#include "model/ArticulationMap.h"

#include "model/JsonFields.h"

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
            item.id = 0;
        }
    }
    for (Item& item : items) {
        if (item.id == 0 && largest < std::numeric_limits<int32_t>::max()) {
            item.id = ++largest;
            used.insert(item.id);
        }
    }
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
        item.earlyMs = std::isnan(item.earlyMs) ? 0.0 : std::clamp(item.earlyMs, 0.0, 500.0);
        if (item.sign < 0 || item.sign > 12)
            item.sign = 0;
        item.colour &= 0xFFFFFFu;
    }
    if (defaultId < 1 || !used.contains(defaultId))
        defaultId = 0;
}

} // namespace artic

using namespace morvellan;

namespace {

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
    o.insert("nextId"_L1, map.nextId);
    QJsonArray items;
    for (const artic::Item& item : map.items) {
        QJsonObject io;
        io.insert("id"_L1, item.id);
        io.insert("name"_L1, item.name);
        if (item.sign != 0)
            io.insert("sign"_L1, item.sign);
        if (item.colour != 0)
            io.insert(QStringLiteral("colour"),
                      QStringLiteral("#%1").arg(item.colour, 6, 16, QLatin1Char('0')));
        if (!item.keys.isEmpty()) {
            QJsonArray keys;
            for (int32_t k : item.keys)
                keys.append(k);
            io.insert("keys"_L1, keys);
        }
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
        if (colour.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint c = QStringView(colour).mid(1).toUInt(&ok, 16);
            item.colour = ok ? c : 0;
        }
        for (const QJsonValue k : jsonArray(io, "keys"_L1))
            item.keys.append(intOrZero(k));
        for (const QJsonValue c : jsonArray(io, "cc"_L1)) {
            const QJsonArray pair = c.toArray();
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
    map.normalize();
    return map;
}
