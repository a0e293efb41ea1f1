#include "model/TrackState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

namespace morvellan {

TrackState TrackState::fromJson(const QJsonObject& o)
{
    TrackState t;
    t.trackId = jsonInt(o, QStringLiteral("trackId"), 0);
    t.trackName = jsonString(o, QStringLiteral("trackName"));
    t.mixerName = jsonString(o, QStringLiteral("mixerName"));
    t.trackColorHex = jsonString(o, QStringLiteral("trackColorHex"));
    t.isMuted = jsonBool(o, QStringLiteral("isMuted"), false);
    t.isSoloed = jsonBool(o, QStringLiteral("isSoloed"), false);
    t.isArmed = jsonBool(o, QStringLiteral("isArmed"), false);
    t.volumeLevel = jsonDouble(o, QStringLiteral("volumeLevel"), 1.0);
    t.panLevel = jsonDouble(o, QStringLiteral("panLevel"), 0.0);
    t.widthLevel = jsonDouble(o, QStringLiteral("widthLevel"), 1.0);
    t.inputChoice = jsonInt(o, QStringLiteral("inputChoice"), 0);
    t.trackKind = jsonInt(o, QStringLiteral("trackKind"), 0);
    t.parentTrack = jsonInt(o, QStringLiteral("parentTrack"), -1);
    t.collapsed = jsonBool(o, QStringLiteral("collapsed"), false);
    t.sortKey = jsonInt(o, QStringLiteral("sortKey"), -1);
    for (const QJsonValue v : jsonArray(o, QStringLiteral("vcaMembers"))) {
        int32_t m = -1;
        t.vcaMembers.append(valueToInt32(v, &m) ? m : -1);
    }
    for (const QJsonValue v : jsonArray(o, QStringLiteral("sends"))) {
        const QJsonObject so = v.toObject();
        SendState s;
        s.dest = jsonInt(so, QStringLiteral("dest"), -1);
        if (s.dest < 0)
            continue;
        s.level = jsonDouble(so, QStringLiteral("level"), 1.0);
        s.preFader = jsonBool(so, QStringLiteral("preFader"), false);
        t.sends.append(s);
    }
    t.mainOutput = jsonBool(o, QStringLiteral("mainOutput"), true);
    for (const QJsonValue v : jsonArray(o, QStringLiteral("compSegments"))) {
        const QJsonObject co = v.toObject();
        CompSegmentState c;
        c.start = jsonDouble(co, QStringLiteral("start"), 0.0);
        c.end = jsonDouble(co, QStringLiteral("end"), 0.0);
        c.take = jsonInt(co, QStringLiteral("take"), -1);
        t.compSegments.append(c);
    }
    const QJsonArray clips = jsonArray(o, QStringLiteral("clips"));
    t.clips.reserve(clips.size());
    for (const QJsonValue v : clips)
        t.clips.append(ClipState::fromJson(v.toObject()));
    return t;
}

QJsonObject TrackState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("trackId"), trackId);
    o.insert(QStringLiteral("trackName"), trackName);
    if (!mixerName.isEmpty())
        o.insert(QStringLiteral("mixerName"), mixerName);
    o.insert(QStringLiteral("trackColorHex"), trackColorHex);
    o.insert(QStringLiteral("isMuted"), isMuted);
    o.insert(QStringLiteral("isSoloed"), isSoloed);
    o.insert(QStringLiteral("isArmed"), isArmed);
    o.insert(QStringLiteral("volumeLevel"), volumeLevel);
    o.insert(QStringLiteral("panLevel"), panLevel);
    if (!(std::fabs(widthLevel - 1.0) <= 1e-6))
        o.insert(QStringLiteral("widthLevel"), widthLevel);
    if (inputChoice != 0)
        o.insert(QStringLiteral("inputChoice"), inputChoice);
    o.insert(QStringLiteral("trackKind"), trackKind);
    o.insert(QStringLiteral("parentTrack"), parentTrack);
    o.insert(QStringLiteral("collapsed"), collapsed);
    o.insert(QStringLiteral("sortKey"), sortKey);
    if (!vcaMembers.isEmpty()) {
        QJsonArray a;
        for (int32_t m : vcaMembers)
            a.append(m);
        o.insert(QStringLiteral("vcaMembers"), a);
    }
    if (!sends.isEmpty()) {
        QJsonArray a;
        for (const SendState& s : sends) {
            QJsonObject so;
            so.insert(QStringLiteral("dest"), s.dest);
            so.insert(QStringLiteral("level"), s.level);
            if (s.preFader)
                so.insert(QStringLiteral("preFader"), true);
            a.append(so);
        }
        o.insert(QStringLiteral("sends"), a);
    }
    if (!mainOutput)
        o.insert(QStringLiteral("mainOutput"), false);
    if (!compSegments.isEmpty()) {
        QJsonArray a;
        for (const CompSegmentState& c : compSegments) {
            QJsonObject co;
            co.insert(QStringLiteral("start"), c.start);
            co.insert(QStringLiteral("end"), c.end);
            co.insert(QStringLiteral("take"), c.take);
            a.append(co);
        }
        o.insert(QStringLiteral("compSegments"), a);
    }
    QJsonArray a;
    for (const ClipState& c : clips)
        a.append(c.toJson());
    o.insert(QStringLiteral("clips"), a);
    return o;
}

} // namespace morvellan
