/*
 * Writes a track as a JSON object and reads it back. fromJson gives a default for numbers and
 * flags whose key is absent, and toJson leaves out several fields while they hold that default.
 * The two therefore have to agree: a default changed on one side alone alters the tracks of files
 * that lack the key.
 */
#include "model/TrackState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

TrackState TrackState::fromJson(const QJsonObject& o)
{
    TrackState t;
    t.trackId = jsonInt(o, "trackId"_L1, 0);
    t.trackName = jsonString(o, "trackName"_L1);
    t.mixerName = jsonString(o, "mixerName"_L1);
    t.trackColorHex = jsonString(o, "trackColorHex"_L1);
    t.isMuted = jsonBool(o, "isMuted"_L1, false);
    t.isSoloed = jsonBool(o, "isSoloed"_L1, false);
    t.isArmed = jsonBool(o, "isArmed"_L1, false);
    t.volumeLevel = jsonDouble(o, "volumeLevel"_L1, 1.0);
    t.panLevel = jsonDouble(o, "panLevel"_L1, 0.0);
    t.widthLevel = jsonDouble(o, "widthLevel"_L1, 1.0);
    t.inputChoice = jsonInt(o, "inputChoice"_L1, 0);
    t.trackKind = jsonInt(o, "trackKind"_L1, 0);
    t.parentTrack = jsonInt(o, "parentTrack"_L1, -1);
    t.collapsed = jsonBool(o, "collapsed"_L1, false);
    t.sortKey = jsonInt(o, "sortKey"_L1, -1);
    // An entry that is no valid integer becomes -1 instead of being dropped, so the other members
    // keep their positions.
    for (const QJsonValue v : jsonArray(o, "vcaMembers"_L1)) {
        int32_t m = -1;
        t.vcaMembers.append(valueToInt32(v, &m) ? m : -1);
    }
    for (const QJsonValue v : jsonArray(o, "sends"_L1)) {
        const QJsonObject so = v.toObject();
        SendState s;
        s.dest = jsonInt(so, "dest"_L1, -1);
        // A send needs a receiving strip. An array entry that is not an object turns into an empty
        // one, gets -1 here and is dropped as well; a send held with a negative dest does not
        // survive saving and loading.
        if (s.dest < 0)
            continue;
        s.level = jsonDouble(so, "level"_L1, 1.0);
        s.preFader = jsonBool(so, "preFader"_L1, false);
        t.sends.append(s);
    }
    // True when absent, which matches toJson writing the key only for false.
    t.mainOutput = jsonBool(o, "mainOutput"_L1, true);
    // Unlike sends, these are not filtered: a segment without a take is kept with take -1.
    for (const QJsonValue v : jsonArray(o, "compSegments"_L1)) {
        const QJsonObject co = v.toObject();
        CompSegmentState c;
        c.start = jsonDouble(co, "start"_L1, 0.0);
        c.end = jsonDouble(co, "end"_L1, 0.0);
        c.take = jsonInt(co, "take"_L1, -1);
        t.compSegments.append(c);
    }
    const QJsonArray clips = jsonArray(o, "clips"_L1);
    t.clips.reserve(clips.size());
    for (const QJsonValue v : clips)
        t.clips.append(ClipState::fromJson(v.toObject()));
    return t;
}

QJsonObject TrackState::toJson() const
{
    // QJsonObject orders its keys itself, so the order of the inserts has no effect on the result.
    QJsonObject o;
    o.insert("trackId"_L1, trackId);
    o.insert("trackName"_L1, trackName);
    if (!mixerName.isEmpty())
        o.insert("mixerName"_L1, mixerName);
    o.insert("trackColorHex"_L1, trackColorHex);
    o.insert("isMuted"_L1, isMuted);
    o.insert("isSoloed"_L1, isSoloed);
    o.insert("isArmed"_L1, isArmed);
    o.insert("volumeLevel"_L1, volumeLevel);
    o.insert("panLevel"_L1, panLevel);
    // A width within 1e-6 of 1.0 is left out and reads back as exactly 1.0, so 1.0000005 comes
    // back changed. The negated test makes NaN count as different from the default.
    if (!(std::fabs(widthLevel - 1.0) <= 1e-6))
        o.insert("widthLevel"_L1, widthLevel);
    // 0 is what fromJson assumes for a missing key, so nothing is lost by leaving it out.
    if (inputChoice != 0)
        o.insert("inputChoice"_L1, inputChoice);
    o.insert("trackKind"_L1, trackKind);
    o.insert("parentTrack"_L1, parentTrack);
    o.insert("collapsed"_L1, collapsed);
    o.insert("sortKey"_L1, sortKey);
    if (!vcaMembers.isEmpty()) {
        QJsonArray a;
        for (int32_t m : vcaMembers)
            a.append(m);
        o.insert("vcaMembers"_L1, a);
    }
    if (!sends.isEmpty()) {
        QJsonArray a;
        for (const SendState& s : sends) {
            QJsonObject so;
            so.insert("dest"_L1, s.dest);
            so.insert("level"_L1, s.level);
            // The level is written even at its default, the flag only when set, since a missing
            // flag reads as false.
            if (s.preFader)
                so.insert("preFader"_L1, true);
            a.append(so);
        }
        o.insert("sends"_L1, a);
    }
    if (!mainOutput)
        o.insert("mainOutput"_L1, false);
    if (!compSegments.isEmpty()) {
        QJsonArray a;
        for (const CompSegmentState& c : compSegments) {
            QJsonObject co;
            co.insert("start"_L1, c.start);
            co.insert("end"_L1, c.end);
            co.insert("take"_L1, c.take);
            a.append(co);
        }
        o.insert("compSegments"_L1, a);
    }
    // The clips key is written even for a track without clips, unlike the optional lists above.
    QJsonArray a;
    for (const ClipState& c : clips)
        a.append(c.toJson());
    o.insert("clips"_L1, a);
    return o;
}

} // namespace morvellan
