/*
 * Keeps the editable tempo and metre changes and turns them into an immutable map that readers
 * fetch through one atomic pointer. The store functions only replace the lists; readers notice
 * nothing until publishTempoMap builds a new map and exchanges the pointer. The old map then goes
 * to the retire list, because a reader may still be using it.
 */
#include "engine/transport/TempoMeterMap.h"

#include "engine/transport/RetireList.h"
#include "engine/transport/TransportState.h"

#include <atomic>
#include <vector>

namespace engine {
namespace {

const TempoMeterMap& defaultMap()
{
    static const TempoMeterMap map {};
    return map;
}

std::atomic<const TempoMeterMap*>& publishedPointer()
{
    // Readers get a usable map even before the first publish, so the pointer is never null.
    static std::atomic<const TempoMeterMap*> p { &defaultMap() };
    return p;
}

std::vector<TempoSegment>& tempoChanges()
{
    static std::vector<TempoSegment> v;
    return v;
}

std::vector<MeterChange>& meterChanges()
{
    static std::vector<MeterChange> v;
    return v;
}

void destroyMap(const void* object) { delete static_cast<const TempoMeterMap*>(object); }

} // namespace

const TempoMeterMap* publishedTempoMap() { return publishedPointer().load(std::memory_order_acquire); }

// The caller must hold the control mutex, since this reads the change lists and both fills and
// sweeps the retire list.
void publishTempoMap()
{
    const auto& t = transportState();
    auto* map = new TempoMeterMap;
    map->tempo.assign(t.baseTempo.load(), tempoChanges());
    int num = t.timeSignatureNumerator.load();
    int den = t.timeSignatureDenominator.load();
    if (num <= 0)
        num = 4;
    if (den <= 0)
        den = 4;
    map->meter = buildMeterMap(num, den, meterChanges());
    // At least one segment is guaranteed, so song mode lookups in a published map have a metre to
    // use.
    if (map->meter.segments.empty())
        map->meter.segments.push_back(MeterSegment {});
    // The map is complete before the exchange, and readers load the pointer with acquire, so they
    // cannot see a half-built one.
    const TempoMeterMap* old = publishedPointer().exchange(map, std::memory_order_acq_rel);
    // The default map is a static object and must not be deleted, so it is never retired.
    if (old && old != &defaultMap())
        retireSnapshot(old, &destroyMap);
    collectRetired();
}

void storeTempoChanges(const TempoSegment* points, int count)
{
    auto& v = tempoChanges();
    v.clear();
    if (points && count > 0)
        v.assign(points, points + count);
}

void storeMeterChanges(const MeterChange* points, int count)
{
    auto& v = meterChanges();
    v.clear();
    if (points && count > 0)
        v.assign(points, points + count);
}

} // namespace engine
