#pragma once
// The VX-3 sampled keyboard's catalogue, where its sample content (and the stock
// strings' content) lies on this machine, and its state "MVX3": u32 2, u32 30,
// 30 floats, u32 catalogue index, u32 path length n, n bytes of UTF-8 path.

#include "interchange/stock/StandIn.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace standin {

inline constexpr int kVx3InstrumentCount = 38;
inline constexpr int kVx3ParamCount = 30;

struct Vx3Instrument {
    char name[52];
    char sampleMap[160]; // inside the content folder, forward slashes
    char library[80];
    char author[80];
    char licence[48];
    char webAddress[160];
    std::uint32_t overrideIndex[8];
    float overrideValue[8];
    std::uint32_t overrideCount;
};

/** The 38 instruments in catalogue order. */
const Vx3Instrument* vx3Instruments();

/** The full native path of a content file of the stock instrument `id`, or empty.
    `pluginPath` is the instrument's module path (VX-3 also looks beside it). */
QString locateVx3Content(const Host& host, const QString& id, const QString& fileName,
                         const QString& pluginPath);

/** The state of the named instrument, or empty when the name is unknown or its
    sample map is not found. */
QByteArray vx3State(const Host& host, const QString& name, const QString& pluginPath);

} // namespace standin
