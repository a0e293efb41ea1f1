#pragma once

// The whole project as one plain value, and its JSON document (".morvellan";
// ".mrv" and ".morvproj" read the same way). Lists are implicitly shared, so
// copies are cheap and may be serialised on another thread.
//
// Every fromJson/toJson of the records is a pure function of its input
// [[ any_thread ]]; a reader never fails on content: wrong types and missing
// keys give defaults, bounded values are clamped as they are read.

#include "model/ArrangementState.h"
#include "model/AssetState.h"
#include "model/AutomationState.h"
#include "model/ClipState.h"
#include "model/MarkerState.h"
#include "model/PadKitState.h"
#include "model/PatternState.h"
#include "model/PluginState.h"
#include "model/RackState.h"
#include "model/TrackState.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace morvellan {

constexpr int32_t kProjectSchemaVersion = 29;
constexpr int kMaxLineage = 64;

struct ProjectMetadata {
    QString projectName = QStringLiteral("Untitled");
    double tempo = 120.0;
    int32_t timeSignatureNumerator = 4;
    int32_t timeSignatureDenominator = 4;
    double playheadPositionSeconds = 0.0;
    int32_t activeTrackCount = 0;
    double masterVolumeLinear = 1.0;
    int32_t masterPitchCents = 0;
    bool punchEnabled = false;
    double punchInSeconds = 0.0;
    double punchOutSeconds = 0.0;
    bool loopEnabled = false;
    double loopStartSeconds = 0.0;
    double loopEndSeconds = 0.0;
    QByteArray coverArt; // Base64 text of a PNG
    int32_t scaleRoot = 0;
    int32_t scaleIndex = 0;
    bool hasRollKey = false;
    int32_t rollKeyRoot = 0;
    int32_t rollKeyScaleIndex = 0;
    QString projectId;
    QStringList lineage;
    bool songTempoTabs = false;
    bool songTempoUnlocked = false;
    bool songTempoRow = false;
    int32_t trackHeight = 0; // 0 = default height
    QStringList patternOrder;
    int32_t schemaVersion = kProjectSchemaVersion;

    static ProjectMetadata fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const ProjectMetadata&) const = default;
};

// A folder of the asset bin.
struct AssetGroup {
    QString id;
    QString name;
    bool collapsed = false;

    static AssetGroup fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const AssetGroup&) const = default;
};

struct ProjectState {
    ProjectMetadata metadata;
    QList<TrackState> tracks;
    QList<AutomationLaneState> automation;
    QList<PluginState> plugins;
    QList<AssetState> assetBin;
    QList<AssetGroup> assetGroups;
    QList<PatternState> patterns;
    PadKitState padKit;
    QList<MarkerState> markers;
    QList<RackState> effectRacks;
    QList<ArrangementState> arrangements;

    static ProjectState fromJson(const QJsonObject& root);
    QJsonObject toJson() const;
    bool operator==(const ProjectState&) const = default;
};

// Parses a project document. *ok is true exactly when the text parsed and its
// root is an object; otherwise the result is a default state. Never throws.
ProjectState readProjectDocument(const QByteArray& bytes, bool* ok = nullptr);

} // namespace morvellan
