/*
 * Builds, copies and queries the plain records the mixer works on. The factories fill a fresh
 * strip or rack chain, and the walkers go through a list of slots, with insertIdList descending
 * one level into racks because rack chains hold plain effects. None of it calls the engine, so a
 * caller must publish the result itself.
 */
#include "ui/mixer/MixerStripState.h"

QList<std::int32_t> MixerStripState::insertIdList() const
{
    QList<std::int32_t> ids;
    for (const MixerInsert& slot : inserts) {
        if (slot.rack) {
            for (const MixerRackChain& chain : slot.rack->chains)
                for (const MixerInsert& member : chain.inserts)
                    if (member.pluginId > 0)
                        ids.append(member.pluginId);
        } else if (slot.pluginId > 0) {
            ids.append(slot.pluginId);
        }
    }
    return ids;
}

MixerRackChain makeRackChain(int number)
{
    MixerRackChain chain;
    chain.name = QStringLiteral("Chain %1").arg(number);
    return chain;
}

QList<MixerRackChain> newRackChains(int mode)
{
    QList<MixerRackChain> chains { makeRackChain(1), makeRackChain(2) };
    if (mode == 2) {
        chains[0].name = QStringLiteral("Mid");
        chains[1].name = QStringLiteral("Side");
    } else if (mode == 3) {
        chains[0].name = QStringLiteral("Left");
        chains[1].name = QStringLiteral("Right");
    }
    return chains;
}

QList<MixerInsert> copyInsertsDeep(const QList<MixerInsert>& inserts)
{
    // The list copy still shares each rack through its shared_ptr, so rack slots get a new
    // MixerRack below. Its engineRackId is copied too, and restoreStrip resets it for that reason.
    QList<MixerInsert> out = inserts;
    for (MixerInsert& slot : out)
        if (slot.rack)
            slot.rack = std::make_shared<MixerRack>(*slot.rack);
    return out;
}

int usedSlotCount(const QList<MixerInsert>& inserts)
{
    // A rack counts as one slot, however many effects its chains hold.
    int n = 0;
    for (const MixerInsert& slot : inserts)
        n += slot.used() ? 1 : 0;
    return n;
}

MixerStripState makeStripRecord(std::int32_t trackId, const QString& name, std::int32_t instrument,
                                const QList<std::int32_t>& effectIds, float gain, bool master)
{
    MixerStripState s;
    s.trackId = master ? kMasterTrackId : trackId;
    s.isMaster = master;
    s.name = name;
    if (instrument > 0) {
        s.kind = 2;
        s.pluginId = instrument;
    }
    for (const std::int32_t id : effectIds)
        s.inserts.append(MixerInsert { QString(), QString(), id, false, nullptr });
    s.gain = gain;
    return s;
}
