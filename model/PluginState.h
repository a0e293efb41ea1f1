#pragma once

#include "model/ArticulationMap.h"
#include "model/edits/MidiFxChain.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace morvellan {

// One plug-in instance as stored in the project file.
struct PluginState {
    int32_t refId = 0;
    QString path;
    QString role = QStringLiteral("effect"); // "instrument", "effect", "patternEffect", "clipEffect"
    int32_t mixerChannel = -1;
    int32_t slotIndex = -1;
    QString name;
    bool bypassed = false;
    QByteArray stateChunk;
    QString stockUid;
    QString clapPluginId;
    QString auId;
    QString vst3ClassId;
    QString tabAlias;
    bool tabOpen = false;
    int32_t tabOrder = -1;
    bool tabActive = false;
    int32_t transposeSemitones = 0;
    int32_t transposeCents = 0;
    int32_t pitchBendRange = 2;
    bool mpe = false;
    int32_t mpeBendRange = 48;
    bool mainThreadOnly = false;
    bool routeChosen = false;
    int32_t sidechainSource = -1;
    QList<int32_t> outputRoutes;
    double insertMix = 1.0;
    double outputTrim = 1.0;
    int32_t rackChain = -1;
    int32_t rackSlot = -1;
    QList<midifx::Effect> midiFx;
    artic::Map articulations;
    // Never in the project file: set by importers that put the VST3 of a plug-in
    // in place of its VST2 (display name of the VST2; comma-separated class ids
    // of 32 upper-case hex digits that can read the VST2's sound).
    QString handoverName;
    QString handoverClassIds;

    static PluginState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    bool operator==(const PluginState&) const = default;
};

} // namespace morvellan
