/*
 * Turns the bytes of a project document into one ProjectState value, and turns that value back
 * into a JSON object. On the way in, readProjectDocument checks the text and passes the root to
 * ProjectState::fromJson, which hands each section to the fromJson of its record type, lists going
 * through readList. On the way out, toJson mirrors this through writeList. The two directions
 * share no state, only key names, so a key changed on one side must change on the other. Keys left
 * out when writing are those whose absence reads back as the same value.
 */
#include "model/ProjectState.h"

#include "model/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

namespace {

// Entries that are not strings are dropped, not turned into empty strings, so the result can be
// shorter than the array: ["a", 5, "b"] gives "a", "b".
QStringList stringsOf(const QJsonArray& a)
{
    QStringList out;
    for (const QJsonValue v : a) {
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

// Appends to the list without clearing it, so the caller passes a fresh one. An element that is
// not an object becomes an empty object and still yields a record, which keeps the later elements
// at their positions.
template <typename T>
void readList(const QJsonObject& o, QLatin1StringView key, QList<T>& out)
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
    const QJsonValue name = o.value("projectName"_L1);
    // Only a missing key gives "Untitled". A key that is present with another type, null included,
    // gives an empty name.
    m.projectName = name.isUndefined() ? QStringLiteral("Untitled") : (name.isString() ? name.toString() : QString());
    m.tempo = jsonDouble(o, "tempo"_L1, 120.0);
    m.timeSignatureNumerator = jsonInt(o, "timeSignatureNumerator"_L1, 4);
    m.timeSignatureDenominator = jsonInt(o, "timeSignatureDenominator"_L1, 4);
    m.playheadPositionSeconds = jsonDouble(o, "playheadPositionSeconds"_L1, 0.0);
    m.activeTrackCount = jsonInt(o, "activeTrackCount"_L1, 0);
    m.masterVolumeLinear = jsonDouble(o, "masterVolumeLinear"_L1, 1.0);
    m.masterPitchCents = jsonInt(o, "masterPitchCents"_L1, 0);
    m.punchEnabled = jsonBool(o, "punchEnabled"_L1, false);
    m.punchInSeconds = jsonDouble(o, "punchInSeconds"_L1, 0.0);
    m.punchOutSeconds = jsonDouble(o, "punchOutSeconds"_L1, 0.0);
    m.loopEnabled = jsonBool(o, "loopEnabled"_L1, false);
    m.loopStartSeconds = jsonDouble(o, "loopStartSeconds"_L1, 0.0);
    m.loopEndSeconds = jsonDouble(o, "loopEndSeconds"_L1, 0.0);
    m.coverArt = jsonString(o, "coverArt"_L1).toLatin1();
    m.scaleRoot = jsonInt(o, "scaleRoot"_L1, 0);
    m.scaleIndex = jsonInt(o, "scaleIndex"_L1, 0);
    const QJsonValue rollKey = o.value("rollKey"_L1);
    // The presence of the object sets the flag, whatever it holds: an empty "rollKey" gives
    // hasRollKey true with root 0 and scale 0.
    if (rollKey.isObject()) {
        const QJsonObject rk = rollKey.toObject();
        m.hasRollKey = true;
        m.rollKeyRoot = jsonInt(rk, "root"_L1, 0);
        m.rollKeyScaleIndex = jsonInt(rk, "scaleIndex"_L1, 0);
    }
    m.projectId = jsonString(o, "projectId"_L1);
    m.lineage = stringsOf(jsonArray(o, "lineage"_L1));
    const QJsonValue view = o.value("songTempoView"_L1);
    if (view.isObject()) {
        const QJsonObject v = view.toObject();
        m.songTempoTabs = jsonBool(v, "tabs"_L1, false);
        m.songTempoUnlocked = jsonBool(v, "unlocked"_L1, false);
        m.songTempoRow = jsonBool(v, "row"_L1, false);
    }
    const int32_t height = jsonInt(o, "trackHeight"_L1, 0);
    // Zero stands for the default height, so negative values fold into it: -5 becomes 0, while 48
    // stays 48.
    m.trackHeight = height < 1 ? 0 : height;
    m.patternOrder = stringsOf(jsonArray(o, "patternOrder"_L1));
    // A document without a version counts as the current one. A version that is present is kept as
    // read, and toJson writes that same number back instead of raising it to
    // kProjectSchemaVersion.
    m.schemaVersion = jsonInt(o, "schemaVersion"_L1, kProjectSchemaVersion);
    return m;
}

QJsonObject ProjectMetadata::toJson() const
{
    // QJsonObject keeps its keys sorted, so the order of these inserts has no effect on the saved
    // text.
    QJsonObject o;
    o.insert("projectName"_L1, projectName);
    o.insert("tempo"_L1, tempo);
    o.insert("timeSignatureNumerator"_L1, timeSignatureNumerator);
    o.insert("timeSignatureDenominator"_L1, timeSignatureDenominator);
    o.insert("playheadPositionSeconds"_L1, playheadPositionSeconds);
    o.insert("activeTrackCount"_L1, activeTrackCount);
    o.insert("masterVolumeLinear"_L1, masterVolumeLinear);
    o.insert("masterPitchCents"_L1, masterPitchCents);
    o.insert("punchEnabled"_L1, punchEnabled);
    o.insert("punchInSeconds"_L1, punchInSeconds);
    o.insert("punchOutSeconds"_L1, punchOutSeconds);
    o.insert("loopEnabled"_L1, loopEnabled);
    o.insert("loopStartSeconds"_L1, loopStartSeconds);
    o.insert("loopEndSeconds"_L1, loopEndSeconds);
    // Base64 is plain ASCII, so the trip through Latin-1 here and in fromJson loses nothing.
    if (!coverArt.isEmpty())
        o.insert("coverArt"_L1, QString::fromLatin1(coverArt));
    o.insert("scaleRoot"_L1, scaleRoot);
    o.insert("scaleIndex"_L1, scaleIndex);
    // Root 0 with scale 0 is a possible key, so the flag decides whether the object is written,
    // not the numbers.
    if (hasRollKey) {
        QJsonObject rk;
        rk.insert("root"_L1, rollKeyRoot);
        rk.insert("scaleIndex"_L1, rollKeyScaleIndex);
        o.insert("rollKey"_L1, rk);
    }
    if (!projectId.isEmpty())
        o.insert("projectId"_L1, projectId);
    if (!lineage.isEmpty())
        o.insert("lineage"_L1, QJsonArray::fromStringList(lineage));
    // One switch that is on writes all three; with all of them off the object is left out, and
    // reading gives three false values again.
    if (songTempoTabs || songTempoUnlocked || songTempoRow) {
        QJsonObject v;
        v.insert("tabs"_L1, songTempoTabs);
        v.insert("unlocked"_L1, songTempoUnlocked);
        v.insert("row"_L1, songTempoRow);
        o.insert("songTempoView"_L1, v);
    }
    if (trackHeight > 0)
        o.insert("trackHeight"_L1, trackHeight);
    if (!patternOrder.isEmpty())
        o.insert("patternOrder"_L1, QJsonArray::fromStringList(patternOrder));
    o.insert("schemaVersion"_L1, schemaVersion);
    return o;
}

AssetGroup AssetGroup::fromJson(const QJsonObject& o)
{
    AssetGroup g;
    g.id = jsonString(o, "id"_L1);
    g.name = jsonString(o, "name"_L1);
    g.collapsed = jsonBool(o, "collapsed"_L1, false);
    return g;
}

QJsonObject AssetGroup::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("name"_L1, name);
    // Written only when true, because a missing key reads as false.
    if (collapsed)
        o.insert("collapsed"_L1, true);
    return o;
}

ProjectState ProjectState::fromJson(const QJsonObject& root)
{
    ProjectState s;
    const QJsonValue metadata = root.value("metadata"_L1);
    if (metadata.isObject())
        s.metadata = ProjectMetadata::fromJson(metadata.toObject());
    s.padKit = PadKitState::fromJson(jsonObject(root, "padKit"_L1));
    readList(root, "tracks"_L1, s.tracks);
    readList(root, "patterns"_L1, s.patterns);
    readList(root, "assetBin"_L1, s.assetBin);
    readList(root, "assetGroups"_L1, s.assetGroups);
    readList(root, "plugins"_L1, s.plugins);
    readList(root, "effectRacks"_L1, s.effectRacks);
    readList(root, "automation"_L1, s.automation);
    readList(root, "markers"_L1, s.markers);
    readList(root, "arrangements"_L1, s.arrangements);
    // This has to follow the reading of "assetBin", since the older key counts only when that list
    // came out empty. The records made here carry just a path, with the other fields at their
    // defaults. As toJson writes "assetBin" and never "assetBinPaths", saving moves such a project
    // to the newer layout.
    if (s.assetBin.isEmpty()) {
        // Older layout: a plain list of file paths.
        for (const QJsonValue v : jsonArray(root, "assetBinPaths"_L1)) {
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
    o.insert("metadata"_L1, metadata.toJson());
    o.insert("padKit"_L1, padKit.toJson());
    o.insert("tracks"_L1, writeList(tracks));
    o.insert("patterns"_L1, writeList(patterns));
    o.insert("assetBin"_L1, writeList(assetBin));
    // Asset groups, racks, markers and arrangements are left out when empty, which readList reads
    // back as an empty list. The other lists are written even with no elements.
    if (!assetGroups.isEmpty())
        o.insert("assetGroups"_L1, writeList(assetGroups));
    o.insert("plugins"_L1, writeList(plugins));
    if (!effectRacks.isEmpty())
        o.insert("effectRacks"_L1, writeList(effectRacks));
    o.insert("automation"_L1, writeList(automation));
    if (!markers.isEmpty())
        o.insert("markers"_L1, writeList(markers));
    if (!arrangements.isEmpty())
        o.insert("arrangements"_L1, writeList(arrangements));
    return o;
}

// Empty input counts as a parse error, so it gives the default state too. A caller that passes no
// ok pointer cannot tell that state from a project that really holds only defaults.
ProjectState readProjectDocument(const QByteArray& bytes, bool* ok)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The parser also accepts an array as the root, so the object test is needed besides the error
    // code.
    const bool valid = error.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = valid;
    return valid ? ProjectState::fromJson(doc.object()) : ProjectState();
}

} // namespace morvellan
