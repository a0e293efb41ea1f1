/*
 * Describes automation twice: as saved state with JSON conversion, and as the live form the
 * program edits. In both, a lane owns its clips and a clip owns its points by value, so copying a
 * lane copies the whole tree. The saved lane keeps its target in flat fields and its colour as
 * text, while the live lane groups the target in a struct and holds a QColor. A field added to one
 * form needs a counterpart in the other to survive a conversion between them.
 */
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

struct AutomationPointState {
    double t = 0.0;
    double v = 0.0;
    double c = 0.0;  // tension -1..1
    int32_t s = 0;   // 0 curve, 1 hold, 2 Bezier
    // These start at 0, but reading a shape 2 point without handles gives 1/3 and 2/3.
    double y1 = 0.0; // Bezier handles -8..8, shape 2 only
    double y2 = 0.0;

    static AutomationPointState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const AutomationPointState&) const = default;
};

struct AutomationClipState {
    QString name;
    double startSeconds = 0.0;
    double durationSeconds = 0.0;
    int32_t sourceClipUid = 0;
    // Kept in the order of the JSON array; reading does not sort them by time.
    QList<AutomationPointState> points;

    static AutomationClipState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const AutomationClipState&) const = default;
};

struct AutomationLaneState {
    int32_t laneId = 0;
    QString name;
    int32_t parentTrack = -1;
    bool expanded = true;
    bool muted = false;
    int32_t targetKind = 0;
    int32_t curveType = 0;
    int32_t trackIndex = -1;
    int32_t clipUid = 0;
    QString patternId;
    int32_t pluginRefId = 0;
    uint32_t paramId = 0;
    int32_t paramIndex = -1;
    double minValue = 0.0;
    double maxValue = 1.0;
    double defaultValue = 0.0;
    QString colorHex;
    QList<AutomationClipState> clips;

    static AutomationLaneState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const AutomationLaneState&) const = default;
};

} // namespace morvellan

// Live automation as the main window keeps it.
namespace Automation {

// The fixed 32-bit base type matches Target::kind, which stores these values as a plain integer.
enum TargetKind : int32_t {
    TrackVolume = 0,
    TrackPan = 1,
    PluginParam = 2,
    ClipGain = 3,
    ClipPitch = 4,
    TrackMute = 5,
    TrackSolo = 6,
    ClipPan = 7,
    PatternVelocity = 8,
    PatternMute = 9,
    Tempo = 10,
    TrackWidth = 11,
    MasterVolume = 12,
};

// Lies far below -1, the default track index, so the two cannot be confused.
constexpr int32_t kGlobalTrackIndex = -1000;

struct Target {
    int32_t kind = 0;
    int32_t trackIndex = -1;
    int32_t pluginId = 0;
    uint32_t paramId = 0; // plug-in parameter ids use the full unsigned range
    int32_t paramIndex = -1;
    int32_t clipUid = 0;
    QString patternId;
    QString paramName;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    bool operator==(const Target&) const = default;
};

// Holds the same values as AutomationPointState without its range limits. Changing s to 2 needs
// handles too: left at 0, a rise from 0 to 1 has reached 0.125 at half time, not 0.5.
struct Point {
    double t = 0.0;
    double v = 0.0;
    double c = 0.0;
    int32_t s = 0;
    double y1 = 0.0;
    double y2 = 0.0;
    bool operator==(const Point&) const = default;
};

struct Clip {
    QString name;
    double startSeconds = 0.0;
    double durationSeconds = 0.0;
    // Must be sorted by time, because the curve lookup uses a binary search.
    QList<Point> points;
    int32_t sourceClipUid = 0;
};

struct Lane {
    int32_t laneId = 0;
    Target target;
    QString name;
    int32_t parentTrack = -1;
    bool expanded = true;
    bool muted = false;
    // 1 holds each value until the next point, whatever the point's own shape says.
    int32_t curveType = 0;
    QList<Clip> clips;
    QColor color;
};

} // namespace Automation

struct AutomationChoice {
    QString label;
    Automation::Target target;
    QString ownerName;
};
