#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

struct RackChainState {
    QString name;
    double gain = 1.0;
    double pan = 0.0;
    bool mute = false;
    bool solo = false;

    static RackChainState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const RackChainState&) const = default;
};

// An effect rack in one insert slot; its effects are plug-in records that name
// the rack's channel and slot with their rackChain and rackSlot.
struct RackState {
    int32_t mixerChannel = -1;
    int32_t slotIndex = -1;
    QString name;
    int32_t mode = 0; // 0 Parallel, 1 Bands, 2 Mid / Side, 3 Left / Right
    double mix = 1.0;
    bool bypassed = false;
    QList<RackChainState> chains;

    static RackState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const RackState&) const = default;
};

} // namespace morvellan
