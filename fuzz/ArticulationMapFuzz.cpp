// libFuzzer target for articulation map files: the JSON read into a map, and
// the map written and read again gives the same JSON.
#include "model/ArticulationMap.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const artic::Map map = articulationMapFromJson(doc.object());
    const QJsonObject written = articulationMapToJson(map);
    if (articulationMapToJson(articulationMapFromJson(written)) != written)
        std::abort();
    return 0;
}
