/*
 * Reads and writes the clip edits that are stored as compact JSON arrays: warp markers, level
 * ranges and pitch edits. Readers take the owning object and look up their own key, while writers
 * return just the value, which the caller has to insert under that same key. Values are identified
 * by position, so a new one may only be added at the end. Each list is normalised once after it
 * has been filled.
 */
#include "model/ClipEdits.h"

#include "model/JsonFields.h"
#include "model/edits/ClipLevels.h"
#include "model/edits/PitchEdits.h"

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

ClipWarp ClipWarp::fromJson(const QJsonObject& owner)
{
    ClipWarp w;
    const QJsonValue value = owner.value("warp"_L1);
    // Without the key the clip keeps a default warp; a value of another type goes on as an empty
    // object.
    if (value.isUndefined())
        return w;
    const QJsonObject o = value.toObject();
    w.on = jsonBool(o, "on"_L1, false);
    const QJsonArray markers = jsonArray(o, "markers"_L1);
    for (const QJsonValue m : markers) {
        if (!m.isArray())
            continue;
        const QJsonArray pair = m.toArray();
        // A marker needs both its source time and its beat; further elements are ignored.
        if (pair.size() < 2)
            continue;
        w.markers.append({numberOr(pair.at(0), 0.0), numberOr(pair.at(1), 0.0)});
    }
    w.normalize();
    return w;
}

QJsonObject ClipWarp::toJson() const
{
    QJsonArray a;
    for (const WarpMarker& m : markers)
        a.append(QJsonArray{m.sourceSeconds, m.beat});
    QJsonObject o;
    o.insert("on"_L1, on);
    o.insert("markers"_L1, a);
    return o;
}

QList<cliplevel::Level> readClipLevels(const QJsonObject& owner)
{
    QList<cliplevel::Level> out;
    const QJsonArray a = jsonArray(owner, "levels"_L1);
    for (const QJsonValue e : a) {
        if (!e.isArray())
            continue;
        const QJsonArray l = e.toArray();
        if (l.size() < 3)
            continue;
        cliplevel::Level level;
        level.start = numberOr(l.at(0), 0.0);
        level.end = numberOr(l.at(1), 0.0);
        level.gain = numberOr(l.at(2), 0.0);
        // The fades are optional, each on its own: [1, 2, -3, 0.1] gives a fade-in of 0.1 and a
        // fade-out of 0.005.
        level.fadeIn = l.size() > 3 ? numberOr(l.at(3), 0.005) : 0.005;
        level.fadeOut = l.size() > 4 ? numberOr(l.at(4), 0.005) : 0.005;
        out.append(level);
    }
    cliplevel::normaliseLevels(out);
    return out;
}

QJsonArray writeClipLevels(const QList<cliplevel::Level>& levels)
{
    QJsonArray a;
    // All five values are written, because a fade of 0 left out would come back as 0.005.
    for (const cliplevel::Level& l : levels)
        a.append(QJsonArray{l.start, l.end, l.gain, l.fadeIn, l.fadeOut});
    return a;
}

QList<pitchedit::Edit> readPitchEdits(const QJsonObject& owner)
{
    QList<pitchedit::Edit> out;
    const QJsonArray a = jsonArray(owner, "pitchEdits"_L1);
    for (const QJsonValue e : a) {
        if (!e.isArray())
            continue;
        const QJsonArray p = e.toArray();
        if (p.size() < 3)
            continue;
        pitchedit::Edit edit;
        edit.start = numberOr(p.at(0), 0.0);
        edit.end = numberOr(p.at(1), 0.0);
        edit.shift = numberOr(p.at(2), 0.0);
        // Three-element entries are valid and mean no steadying or tuning, matching the short form
        // of the writer.
        edit.steady = p.size() > 3 ? numberOr(p.at(3), 0.0) : 0.0;
        edit.tune = p.size() > 4 ? numberOr(p.at(4), 0.0) : 0.0;
        out.append(edit);
    }
    pitchedit::normaliseEdits(out);
    return out;
}

QJsonArray writePitchEdits(const QList<pitchedit::Edit>& edits)
{
    QJsonArray a;
    for (const pitchedit::Edit& e : edits) {
        // Both values can be dropped since the reader restores them as 0. If just one is set, both
        // are written, because tune is found by its place after steady.
        if (e.steady == 0.0 && e.tune == 0.0)
            a.append(QJsonArray{e.start, e.end, e.shift});
        else
            a.append(QJsonArray{e.start, e.end, e.shift, e.steady, e.tune});
    }
    return a;
}

} // namespace morvellan
