#pragma once
// The tempo and metre map that the audio side reads.
//
// Built on the GUI side under the engine control mutex, published by one
// atomic pointer exchange and never changed afterwards. A replaced map goes
// to the retire list, so a block that loaded the pointer can read it to its
// end. A static default (120 BPM, 4/4) is published until the first build and
// is never freed.

#include "model/MeterMap.h"
#include "model/TempoMap.h"

namespace engine {

struct TempoMeterMap {
    TempoMap tempo;  // base tempo and tempo segments
    MeterMap meter;  // metre segments, at least one
};

/** The published map; never null. Load it once per use. [[ any_thread ]] */
const TempoMeterMap* publishedTempoMap();

/** Builds a new map from the base tempo, the base metre and the stored tempo
    and metre changes, publishes it and retires the old one. The caller holds
    the engine control mutex. [[ gui_thread ]] */
void publishTempoMap();

/** The stored tempo and metre changes (caller holds the engine control mutex). */
void storeTempoChanges(const TempoSegment* points, int count);
void storeMeterChanges(const MeterChange* points, int count);

} // namespace engine
