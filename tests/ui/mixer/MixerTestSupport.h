#pragma once
// Slots the mixer tests build their chains from.

#include "ui/mixer/MixerStripState.h"

#include <QList>

#include <memory>

namespace mixertest {

// A rack slot whose numbered chains hold the given inserts.
inline MixerInsert rackOf(const QList<QList<MixerInsert>>& chains, bool bypassed = false)
{
    MixerInsert slot;
    slot.name = QStringLiteral("Effect Rack");
    slot.bypassed = bypassed;
    slot.rack = std::make_shared<MixerRack>();
    for (int i = 0; i < chains.size(); ++i) {
        MixerRackChain c = makeRackChain(i + 1);
        c.inserts = chains[i];
        slot.rack->chains.append(c);
    }
    return slot;
}

} // namespace mixertest
