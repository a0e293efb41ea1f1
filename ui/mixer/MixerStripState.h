#pragma once
// The mixer's records: one per channel (ordinary strips by track index, the
// master with id -1000), the insert slots of a chain and the effect racks a
// slot may hold. Copies of a slot share its rack; copyInsertsDeep gives a
// chain that shares none.

#include "model/TrackState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

struct MixerRack;

/** One insert slot: a plug-in instance or a rack. */
struct MixerInsert {
    QString name;
    QString path;
    std::int32_t pluginId = 0; // 0 or negative: no running instance
    bool bypassed = false;
    std::shared_ptr<MixerRack> rack; // null for a plain effect

    /** Holds an effect: a running instance or a rack. */
    bool used() const { return pluginId > 0 || rack != nullptr; }
};

struct MixerRackChain {
    QString name;
    float gain = 1.0f;
    float pan = 0.0f;
    bool mute = false;
    bool solo = false;
    QList<MixerInsert> inserts; // plain effects only
};

struct MixerRack {
    std::int32_t mode = 0; // 0 parallel, 1 bands, 2 mid/side, 3 left/right
    float mix = 1.0f;
    QList<MixerRackChain> chains;
    std::int32_t engineRackId = -1; // 0..63 once published
};

using SendState = morvellan::SendState;
using MixerSend = morvellan::SendState;

struct MixerStripState {
    std::int32_t trackId = 0; // -1000 for the master
    QString name;
    bool isMaster = false;
    std::int32_t kind = 0; // 0 empty, 1 audio file, 2 instrument
    QString sourceName;
    QString sourcePath; // not empty: the strip owns its instrument
    std::int32_t pluginId = 0;
    bool routeChosen = false;
    float gain = 1.0f;
    float pan = 0.0f;
    float width = 1.0f;
    bool muted = false;
    bool soloed = false;
    QList<MixerInsert> inserts;
    QList<SendState> sends; // at most 8
    bool mainOutput = true;

    /** The plug-in ids of the chain, rack members included, in play order. */
    QList<std::int32_t> insertIdList() const;
};

inline constexpr std::int32_t kMasterTrackId = -1000;
inline constexpr int kMaxTrackStrips = 128;
inline constexpr int kMaxStripEffects = 128;
inline constexpr int kMaxRackChainEffects = 32;
inline constexpr int kMaxRackChains = 8;
inline constexpr int kMaxSends = 8;

/** A chain named "Chain %1", unity gain, centred, no effects. */
MixerRackChain makeRackChain(int number);

/** The chains a new rack of the mode gets: "Mid"/"Side", "Left"/"Right", else chains 1 and 2. */
QList<MixerRackChain> newRackChains(int mode);

/** A copy in which every rack slot holds its own new rack. */
QList<MixerInsert> copyInsertsDeep(const QList<MixerInsert>& inserts);

/** The count of slots holding an effect. */
int usedSlotCount(const QList<MixerInsert>& inserts);

/** A record with an instrument (kind 2 when above 0) and plain effects; master: track id -1000. */
MixerStripState makeStripRecord(std::int32_t trackId, const QString& name, std::int32_t instrument = 0,
                                const QList<std::int32_t>& effectIds = {}, float gain = 1.0f, bool master = false);
