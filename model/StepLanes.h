/*
 * Value records for step-sequencer lanes and for controller points on the step grid, with
 * functions that turn lists of both into JSON arrays and back.
 */
#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

// One cell of a step-sequencer lane.
struct LaneStep {
    bool on = false;
    float velocity = 0.78f;
    int32_t ratchet = 1;
    float probability = 1.0f;
    // Compares field by field and floats exactly, so a velocity that is off by one rounding step
    // counts as a change.
    bool operator==(const LaneStep&) const = default;
};

struct PatternStepLane {
    QString assetPath;
    QList<LaneStep> steps;
    float volume = 0.8f;
    float pan = 0.0f;
    bool muted = false;
    bool soloed = false;
    int32_t mixerChannel = -1;
    float pitchCents = 0.0f;
    float flLevel = 0.0f;
    // Includes the steps in order, so two lanes differ as soon as one cell does.
    bool operator==(const PatternStepLane&) const = default;
};

// A controller or pitch-bend point on the step grid.
struct MidiCcPoint {
    int32_t param = 1; // controller 0..127, -1 = pitch bend
    double step = 0.0;
    int32_t value = 0;
    int32_t pluginId = 0;
    bool operator==(const MidiCcPoint&) const = default;
};

void readStepLanes(const QJsonArray& a, QList<PatternStepLane>& out);
QJsonArray writeStepLanes(const QList<PatternStepLane>& lanes);
void readMidiCcPoints(const QJsonArray& a, QList<MidiCcPoint>& out);
QJsonArray writeMidiCcPoints(const QList<MidiCcPoint>& points);

} // namespace morvellan
