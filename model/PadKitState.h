/*
 * Holds the plain, comparable data of a pad kit, a layout choice and a list of pads, with
 * conversions to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

struct PadState {
    int32_t padIndex = 0;
    QString name;
    QString filePath;
    int64_t sliceStart = 0; // sample frames
    int64_t sliceEnd = 0;
    QString accentHex;
    double gainLinear = 1.0;
    double pan = 0.0;
    double pitchSemitones = 0.0;
    double attackMs = 0.0;
    double releaseMs = 8.0;
    double velocityAmount = 1.0;
    double startOffsetPct = 0.0;
    int32_t chokeGroup = 0;
    int32_t midiNote = 36;
    int32_t playMode = 0; // 0 one-shot, 1 gate
    bool muted = false;
    bool reversed = false;
    int32_t drumClass = -1;
    int32_t outputChannel = -1;

    static PadState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // Compares every member, so a new field takes part without further code, unlike in the JSON
    // conversions. Doubles must match exactly.
    bool operator==(const PadState&) const = default;
};

struct PadKitState {
    int32_t layoutOverride = 0; // 0 auto, 8, 16
    // Each pad carries its own padIndex; nothing here ties it to the position in this list.
    QList<PadState> pads;

    static PadKitState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const PadKitState&) const = default;
};

} // namespace morvellan
