#include "model/ProjectState.h"

#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace morvellan {

namespace {

QStringList stringsOf(const QJsonArray& a)
{
    QStringList out;
    for (const QJsonValue v : a) {
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

template <typename T>
void readList(const QJsonObject& o, const QString& key, QList<T>& out)
{
    const QJsonArray a = jsonArray(o, key);
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a)
        out.append(T::fromJson(v.toObject()));
}

template <typename T>
QJsonArray writeList(const QList<T>& list)
{
    QJsonArray a;
    for (const T& item : list)
        a.append(item.toJson());
    return a;
}

} // namespace

ProjectMetadata ProjectMetadata::fromJson(const QJsonObject& o)
{
    ProjectMetadata m;
    const QJsonValue name = o.value(QStringLiteral("projectName"));
    m.projectName = name.isUndefined() ? QStringLiteral("Untitled") : (name.isString() ? name.toString() : QString());
    m.tempo = jsonDouble(o, QStringLiteral("tempo"), 120.0);
    m.timeSignatureNumerator = jsonInt(o, QStringLiteral("timeSignatureNumerator"), 4);
    m.timeSignatureDenominator = jsonInt(o, QStringLiteral("timeSignatureDenominator"), 4);
    m.playheadPositionSeconds = jsonDouble(o, QStringLiteral("playheadPositionSeconds"), 0.0);
    m.activeTrackCount = jsonInt(o, QStringLiteral("activeTrackCount"), 0);
    m.masterVolumeLinear = jsonDouble(o, QStringLiteral("masterVolumeLinear"), 1.0);
    m.masterPitchCents = jsonInt(o, QStringLiteral("masterPitchCents"), 0);
    m.punchEnabled = jsonBool(o, QStringLiteral("punchEnabled"), false);
    m.punchInSeconds = jsonDouble(o, QStringLiteral("punchInSeconds"), 0.0);
    m.punchOutSeconds = jsonDouble(o, QStringLiteral("punchOutSeconds"), 0.0);
    m.loopEnabled = jsonBool(o, QStringLiteral("loopEnabled"), false);
    m.loopStartSeconds = jsonDouble(o, QStringLiteral("loopStartSeconds"), 0.0);
    m.loopEndSeconds = jsonDouble(o, QStringLiteral("loopEndSeconds"), 0.0);
    m.coverArt = jsonString(o, QStringLiteral("coverArt")).toLatin1();
    m.scaleRoot = jsonInt(o, QStringLiteral("scaleRoot"), 0);
    m.scaleIndex = jsonInt(o, QStringLiteral("scaleIndex"), 0);
    const QJsonValue rollKey = o.value(QStringLiteral("rollKey"));
    if (rollKey.isObject()) {
        const QJsonObject rk = rollKey.toObject();
        m.hasRollKey = true;
        m.rollKeyRoot = jsonInt(rk, QStringLiteral("root"), 0);
        m.rollKeyScaleIndex = jsonInt(rk, QStringLiteral("scaleIndex"), 0);
    }
    m.projectId = jsonString(o, QStringLiteral("projectId"));
    m.lineage = stringsOf(jsonArray(o, QStringLiteral("lineage")));
    const QJsonValue view = o.value(QStringLiteral("songTempoView"));
    if (view.isObject()) {
        const QJsonObject v = view.toObject();
        m.songTempoTabs = jsonBool(v, QStringLiteral("tabs"), false);
        m.songTempoUnlocked = jsonBool(v, QStringLiteral("unlocked"), false);
        m.songTempoRow = jsonBool(v, QStringLiteral("row"), false);
    }
    const int32_t height = jsonInt(o, QStringLiteral("trackHeight"), 0);
    m.trackHeight = height < 1 ? 0 : height;
    m.patternOrder = stringsOf(jsonArray(o, QStringLiteral("patternOrder")));
    m.schemaVersion = jsonInt(o, QStringLiteral("schemaVersion"), kProjectSchemaVersion);
    return m;
}

QJsonObject ProjectMetadata::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("projectName"), projectName);
    o.insert(QStringLiteral("tempo"), tempo);
    o.insert(QStringLiteral("timeSignatureNumerator"), timeSignatureNumerator);
    o.insert(QStringLiteral("timeSignatureDenominator"), timeSignatureDenominator);
    o.insert(QStringLiteral("playheadPositionSeconds"), playheadPositionSeconds);
    o.insert(QStringLiteral("activeTrackCount"), activeTrackCount);
    o.insert(QStringLiteral("masterVolumeLinear"), masterVolumeLinear);
    o.insert(QStringLiteral("masterPitchCents"), masterPitchCents);
    o.insert(QStringLiteral("punchEnabled"), punchEnabled);
    o.insert(QStringLiteral("punchInSeconds"), punchInSeconds);
    o.insert(QStringLiteral("punchOutSeconds"), punchOutSeconds);
    o.insert(QStringLiteral("loopEnabled"), loopEnabled);
    o.insert(QStringLiteral("loopStartSeconds"), loopStartSeconds);
    o.insert(QStringLiteral("loopEndSeconds"), loopEndSeconds);
    if (!coverArt.isEmpty())
        o.insert(QStringLiteral("coverArt"), QString::fromLatin1(coverArt));
    o.insert(QStringLiteral("scaleRoot"), scaleRoot);
    o.insert(QStringLiteral("scaleIndex"), scaleIndex);
    if (hasRollKey) {
        QJsonObject rk;
        rk.insert(QStringLiteral("root"), rollKeyRoot);
        rk.insert(QStringLiteral("scaleIndex"), rollKeyScaleIndex);
        o.insert(QStringLiteral("rollKey"), rk);
    }
    if (!projectId.isEmpty())
        o.insert(QStringLiteral("projectId"), projectId);
    if (!lineage.isEmpty())
        o.insert(QStringLiteral("lineage"), QJsonArray::fromStringList(lineage));
    if (songTempoTabs || songTempoUnlocked || songTempoRow) {
        QJsonObject v;
        v.insert(QStringLiteral("tabs"), songTempoTabs);
        v.insert(QStringLiteral("unlocked"), songTempoUnlocked);
        v.insert(QStringLiteral("row"), songTempoRow);
        o.insert(QStringLiteral("songTempoView"), v);
    }
    if (trackHeight > 0)
        o.insert(QStringLiteral("trackHeight"), trackHeight);
    if (!patternOrder.isEmpty())
        o.insert(QStringLiteral("patternOrder"), QJsonArray::fromStringList(patternOrder));
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    return o;
}

AssetGroup AssetGroup::fromJson(const QJsonObject& o)
{
    AssetGroup g;
    g.id = jsonString(o, QStringLiteral("id"));
    g.name = jsonString(o, QStringLiteral("name"));
    g.collapsed = jsonBool(o, QStringLiteral("collapsed"), false);
    return g;
}

QJsonObject AssetGroup::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    if (collapsed)
        o.insert(QStringLiteral("collapsed"), true);
    return o;
}

ProjectState ProjectState::fromJson(const QJsonObject& root)
{
    ProjectState s;
    const QJsonValue metadata = root.value(QStringLiteral("metadata"));
    if (metadata.isObject())
        s.metadata = ProjectMetadata::fromJson(metadata.toObject());
    s.padKit = PadKitState::fromJson(jsonObject(root, QStringLiteral("padKit")));
    readList(root, QStringLiteral("tracks"), s.tracks);
    readList(root, QStringLiteral("patterns"), s.patterns);
    readList(root, QStringLiteral("assetBin"), s.assetBin);
    readList(root, QStringLiteral("assetGroups"), s.assetGroups);
    readList(root, QStringLiteral("plugins"), s.plugins);
    readList(root, QStringLiteral("effectRacks"), s.effectRacks);
    readList(root, QStringLiteral("automation"), s.automation);
    readList(root, QStringLiteral("markers"), s.markers);
    readList(root, QStringLiteral("arrangements"), s.arrangements);
    if (s.assetBin.isEmpty()) {
        // Older layout: a plain list of file paths.
        for (const QJsonValue v : jsonArray(root, QStringLiteral("assetBinPaths"))) {
            const QString path = v.isString() ? v.toString() : QString();
            if (path.isEmpty())
                continue;
            AssetState a;
            a.path = path;
            s.assetBin.append(a);
        }
    }
    return s;
}

QJsonObject ProjectState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("metadata"), metadata.toJson());
    o.insert(QStringLiteral("padKit"), padKit.toJson());
    o.insert(QStringLiteral("tracks"), writeList(tracks));
    o.insert(QStringLiteral("patterns"), writeList(patterns));
    o.insert(QStringLiteral("assetBin"), writeList(assetBin));
    if (!assetGroups.isEmpty())
        o.insert(QStringLiteral("assetGroups"), writeList(assetGroups));
    o.insert(QStringLiteral("plugins"), writeList(plugins));
    if (!effectRacks.isEmpty())
        o.insert(QStringLiteral("effectRacks"), writeList(effectRacks));
    o.insert(QStringLiteral("automation"), writeList(automation));
    if (!markers.isEmpty())
        o.insert(QStringLiteral("markers"), writeList(markers));
    if (!arrangements.isEmpty())
        o.insert(QStringLiteral("arrangements"), writeList(arrangements));
    return o;
}

ProjectState readProjectDocument(const QByteArray& bytes, bool* ok)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const bool valid = error.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = valid;
    return valid ? ProjectState::fromJson(doc.object()) : ProjectState();
}

} // namespace morvellan
