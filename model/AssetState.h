/*
 * Holds one asset-bin entry as plain values, with its remembered audio edit nested inside. Both
 * types convert to and from a JSON object and compare member by member, so two states can be
 * checked for a difference without writing them out.
 */
#pragma once

#include "model/ClipEdits.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

// The remembered audio edit of an asset-bin entry (key "audioEdit").
struct AssetEditState {
    // The other fields still take part in operator== when this is false.
    bool present = false; // the entry has an audio edit at all
    double gainDb = 0.0;
    double pitchSemitones = 0.0;
    double timeStretchRatio = 1.0;
    int32_t stretchMode = 0;
    ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    double trimStartSeconds = 0.0;
    double sourceWindowSeconds = 0.0;
    double durationSeconds = 0.0;
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    int32_t fadeInCurve = 0;
    int32_t fadeOutCurve = 0;
    double fadeInBend = 0.0;
    double fadeOutBend = 0.0;
    bool reversed = false;
    bool phaseInverted = false;
    bool normalized = false;

    static AssetEditState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // Doubles compare exactly, so a difference in the last bit makes two states unequal.
    bool operator==(const AssetEditState&) const = default;
};

// One entry of the asset bin.
struct AssetState {
    QString path;
    QString name;
    double trimStartSeconds = 0.0;
    double sourceWindowSeconds = 0.0;
    double timeStretchRatio = 1.0;
    int32_t stretchMode = 0;
    ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    double pitchSemitones = 0.0;
    // Trim, stretch, warp and pitch exist here and in the entry itself; setting one side leaves
    // the other unchanged.
    AssetEditState audioEdit;
    QString groupId;

    static AssetState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const AssetState&) const = default;
};

} // namespace morvellan
