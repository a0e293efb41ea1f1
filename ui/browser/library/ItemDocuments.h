#pragma once
// The documents of items saved to the user library: a pattern with its
// instrument, inserts and automation ("morvellan.pattern"), one automation
// curve ("morvellan.automation") and the effect chain beside a saved WAV
// ("morvellan.audiofx"). What they need of plug-in instances comes through
// `PluginFacts`. [[ gui_thread ]]

#include "model/AutomationState.h"
#include "model/PatternInfo.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace libdocs {

inline constexpr int kSchema = 29;

/** What the engine knows of an instance; unset parts give nothing. */
struct PluginFacts
{
    std::function<QString(std::int32_t)> modulePath;
    std::function<QString(std::int32_t)> inHouseUid;  // in-house ids only
    std::function<QString(std::int32_t)> clapId;
    std::function<QByteArray(std::int32_t)> state;
};

/** The reference object of an instance; no keys at all when its module path is unknown. */
QJsonObject describePlugin(std::int32_t id, const PluginFacts& facts);

/** The inserts (id, label) described in slot order, the empty ones left out;
    `keptIds` gets the ids of those written, at the same positions. */
QJsonArray describeInserts(const QList<QPair<std::int32_t, QString>>& inserts, const PluginFacts& facts,
                           QList<std::int32_t>* keptIds = nullptr);

/** A pattern document. `lanes` are the timeline's lanes with live plug-in ids
    in pluginRefId; a plug-in lane of the instrument becomes 1, of the i-th kept
    insert 2 + i, other lanes of the pattern 0, the rest is left out. */
QJsonObject patternDocument(const QString& patternId, const morvellan::PatternInfo& entry, bool notesOnly,
                            const QList<QPair<std::int32_t, QString>>& inserts,
                            const QList<morvellan::AutomationLaneState>& lanes, const PluginFacts& facts);

/** A curve document of the lane (its clips as given), named `name`, pluginRefId 0. */
QJsonObject curveDocument(morvellan::AutomationLaneState lane, const QString& name);

/** The effect chain document; empty when no insert could be described. */
QJsonObject audioFxDocument(const QList<QPair<std::int32_t, QString>>& inserts, const PluginFacts& facts);

/** Writes indented JSON through a save file (all or nothing). */
bool writeDocument(const QString& path, const QJsonObject& document);

/** A float WAV at `path` and its ".mvfx" beside it: without a chain any old
    ".mvfx" goes; a chain that cannot be written removes the WAV again and fails. */
bool writeAudioWithChain(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels,
                         int rate, const QJsonObject& chain);

} // namespace libdocs
