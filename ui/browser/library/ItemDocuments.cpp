/*
 * Turns patterns, automation curves and effect chains into JSON documents and writes them to disk.
 * Live plugins are described through the callbacks in PluginFacts, and a plugin without a module
 * path is left out. Live ids mean nothing once stored, so patternDocument replaces them with
 * positions inside the document. Files are written to the side and then put in place, and audio
 * with a chain is kept as a pair.
 */
#include "ui/browser/library/ItemDocuments.h"

#include "engine/instances/PluginId.h"
#include "interchange/media/WavIo.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace libdocs {

namespace {

constexpr int kPluginLaneKind = 2;

QJsonObject stamped(const char* kind)
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QString::fromLatin1(kind));
    o.insert(QStringLiteral("schema"), kSchema);
    return o;
}

} // namespace

QJsonObject describePlugin(std::int32_t id, const PluginFacts& facts)
{
    QJsonObject o;
    // Each callback may be unset. Without a path the object stays empty, which callers take as the
    // sign to skip this plugin.
    const QString path = facts.modulePath ? facts.modulePath(id) : QString();
    if (path.isEmpty())
        return o;
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("name"), QFileInfo(path).completeBaseName());
    if (engine::isInHousePluginId(id))
        o.insert(QStringLiteral("stockUid"), facts.inHouseUid ? facts.inHouseUid(id) : QString());
    const QString clap = facts.clapId ? facts.clapId(id) : QString();
    // The limit counts UTF-8 bytes, not characters. A longer id is left out and the rest of the
    // record stays.
    if (!clap.isEmpty() && clap.toUtf8().size() <= 255)
        o.insert(QStringLiteral("clapPluginId"), clap);
    const QByteArray state = facts.state ? facts.state(id) : QByteArray();
    // JSON strings cannot carry raw bytes, so the state travels as Base64.
    if (!state.isEmpty())
        o.insert(QStringLiteral("state"), QString::fromLatin1(state.toBase64()));
    return o;
}

QJsonArray describeInserts(const QList<QPair<std::int32_t, QString>>& inserts, const PluginFacts& facts,
                           QList<std::int32_t>* keptIds)
{
    QJsonArray out;
    for (const auto& [id, label] : inserts) {
        QJsonObject ref = describePlugin(id, facts);
        if (ref.isEmpty())
            continue;
        ref.insert(QStringLiteral("label"), label);
        out.append(ref);
        // Ids are noted in the order of the output, so position n here is entry n of the array
        // even when plugins were skipped. The renumbering of lanes relies on this.
        if (keptIds)
            keptIds->append(id);
    }
    return out;
}

QJsonObject patternDocument(const QString& patternId, const morvellan::PatternInfo& entry, bool notesOnly,
                            const QList<QPair<std::int32_t, QString>>& inserts,
                            const QList<morvellan::AutomationLaneState>& lanes, const PluginFacts& facts)
{
    // Only the content and the length travel; the rest stays as in a new record.
    morvellan::PatternState record;
    record.id = patternId;
    record.name = entry.name;
    record.samplePath = entry.samplePath;
    record.patternSteps = entry.steps;
    record.patternBeats = entry.beats;
    record.durationSeconds = entry.durationSeconds;
    record.midiNotes = QList<morvellan::Note>(entry.notes.begin(), entry.notes.end());
    record.stepLanes = QList<morvellan::PatternStepLane>(entry.stepLanes.begin(), entry.stepLanes.end());
    record.midiEvents = QList<morvellan::MidiCcPoint>(entry.controllerPoints.begin(), entry.controllerPoints.end());
    QJsonObject doc = record.toJson();
    const QJsonObject head = stamped("morvellan.pattern");
    // Goes in after the record's own fields, so the kind and schema given here win over fields of
    // the same name.
    for (auto it = head.begin(); it != head.end(); ++it)
        doc.insert(it.key(), it.value());
    if (notesOnly)
        return doc;

    QList<std::int32_t> kept;
    // Inserts are described just when the instrument was; otherwise the list of kept ids stays
    // empty and no lane can point to an insert.
    if (entry.pluginId >= 1) {
        const QJsonObject instrument = describePlugin(entry.pluginId, facts);
        if (!instrument.isEmpty()) {
            doc.insert(QStringLiteral("instrument"), instrument);
            const QJsonArray described = describeInserts(inserts, facts, &kept);
            if (!described.isEmpty())
                doc.insert(QStringLiteral("inserts"), described);
        }
    }
    QJsonArray automation;
    // Each lane is a copy, so the new numbers do not reach the caller's lanes.
    for (morvellan::AutomationLaneState lane : lanes) {
        if (lane.targetKind == kPluginLaneKind) {
            const std::int32_t live = lane.pluginRefId;
            // The instrument becomes 1 and the kept inserts count from 2. With instrument 7 and
            // inserts 12 and 15, a lane on 15 is found at position 1 and gets 3. A lane on any
            // other plugin is dropped.
            if (live > 0 && live == entry.pluginId)
                lane.pluginRefId = 1;
            else if (const qsizetype at = kept.indexOf(live); at >= 0)
                lane.pluginRefId = 2 + std::int32_t(at);
            else
                continue;
        } else if (lane.patternId == patternId) {
            // A lane of the pattern itself needs no plugin, so its reference is cleared; lanes of
            // other patterns are dropped.
            lane.pluginRefId = 0;
        } else {
            continue;
        }
        automation.append(lane.toJson());
    }
    if (!automation.isEmpty())
        doc.insert(QStringLiteral("automation"), automation);
    return doc;
}

QJsonObject curveDocument(morvellan::AutomationLaneState lane, const QString& name)
{
    lane.name = name;
    // The curve is stored without its plugin, so the live id is cleared in this copy.
    lane.pluginRefId = 0;
    QJsonObject doc = stamped("morvellan.automation");
    doc.insert(QStringLiteral("lane"), lane.toJson());
    return doc;
}

QJsonObject audioFxDocument(const QList<QPair<std::int32_t, QString>>& inserts, const PluginFacts& facts)
{
    const QJsonArray described = describeInserts(inserts, facts);
    // An empty object means that no plugin could be described; writeAudioWithChain takes an empty
    // chain as none.
    if (described.isEmpty())
        return {};
    QJsonObject doc = stamped("morvellan.audiofx");
    doc.insert(QStringLiteral("inserts"), described);
    return doc;
}

bool writeDocument(const QString& path, const QJsonObject& document)
{
    // Bytes go to a temporary file that replaces the target at commit, so a failed write leaves an
    // earlier document as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeAudioWithChain(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels,
                         int rate, const QJsonObject& chain)
{
    if (!wavio::writeWav(path, samples, frames, channels, rate))
        return false;
    // The chain lies beside the audio under its full name: "Kick.wav" gets "Kick.wav.mvfx".
    const QString side = path + QStringLiteral(".mvfx");
    if (chain.isEmpty()) {
        // A chain left from an earlier file of this name would otherwise be taken for part of the
        // new audio.
        QFile::remove(side);
        return true;
    }
    if (writeDocument(side, chain))
        return true;
    // Audio without its chain would sound different from what was saved, so both go and the caller
    // sees one failure.
    QFile::remove(path);
    return false;
}

} // namespace libdocs
