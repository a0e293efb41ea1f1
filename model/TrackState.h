/*
 * Records for a track, its sends and its comp segments, held as plain values that can be compared
 * and, through TrackState, stored as JSON.
 */
#pragma once

#include "model/ClipState.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

struct SendState {
    int32_t dest = -1; // receiving mixer strip
    double level = 1.0;
    bool preFader = false;
    bool operator==(const SendState&) const = default;
};

struct CompSegmentState {
    double start = 0.0;
    double end = 0.0;
    int32_t take = -1;
    bool operator==(const CompSegmentState&) const = default;
};

// The defaults here are repeated as fallbacks in fromJson, and toJson omits some fields that hold
// them, so change all three together.
struct TrackState {
    int32_t trackId = 0;
    QString trackName;
    QString mixerName;
    QString trackColorHex;
    bool isMuted = false;
    bool isSoloed = false;
    bool isArmed = false;
    double volumeLevel = 1.0;
    double panLevel = 0.0;
    double widthLevel = 1.0;
    int32_t inputChoice = 0;
    QList<ClipState> clips;
    int32_t trackKind = 0; // 0 track, 1 folder, 2 VCA, 3 take lane
    int32_t parentTrack = -1;
    bool collapsed = false;
    int32_t sortKey = -1;
    // Loading puts -1 where an entry could not be read.
    QList<int32_t> vcaMembers;
    QList<CompSegmentState> compSegments;
    QList<SendState> sends;
    bool mainOutput = true;

    static TrackState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // A new field joins this comparison by itself but must be added to fromJson and toJson by
    // hand.
    bool operator==(const TrackState&) const = default;
};

} // namespace morvellan
