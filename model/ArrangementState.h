#pragma once

#include "model/AutomationState.h"
#include "model/MarkerState.h"
#include "model/TrackState.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace morvellan {

// An alternative arrangement; the active one keeps its content in the root lists.
struct ArrangementState {
    QString id;
    QString name;
    bool active = false;
    QList<TrackState> tracks;
    QList<AutomationLaneState> automation;
    QList<MarkerState> markers;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool loopEnabled = false;
    double baseTempo = 0.0; // 0 = not set

    static ArrangementState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const ArrangementState&) const = default;
};

} // namespace morvellan
