/*
 * Turns patterns and their notes into JSON and back, and decides when two notes are equal.
 * PatternState::fromJson and toJson handle the pattern's plain fields, then pass the same object
 * and state on to the patterncontent functions. Note lists go through readPatternNotes and
 * writePatternNotes, which hand each note's expression to the expression reader and writer.
 * Reading brings several note values into range, and writing leaves out optional note fields that
 * hold their default, so the defaults on both sides must stay the same.
 */
#include "model/PatternState.h"

#include "model/JsonFields.h"
#include "model/PatternContentJson.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

bool Note::operator==(const Note& o) const
{
    // Separately built expressions with the same points must count as equal, so the pointers are
    // compared first (same object, or both null) and the lanes only when both exist. One null and
    // one set pointer are unequal.
    const bool sameExpr = expression == o.expression
        || (expression && o.expression && *expression == *o.expression);
    // The id takes part although it is not written to JSON: a note with id 7 differs from its
    // reloaded copy, whose id is 0.
    return sameExpr && note == o.note && velocity == o.velocity && startStep == o.startStep
        && lengthSteps == o.lengthSteps && id == o.id && pluginId == o.pluginId && mute == o.mute
        && ratchet == o.ratchet && probability == o.probability && sampleStart == o.sampleStart
        && slide == o.slide && fullSample == o.fullSample && artic == o.artic;
}

mpe::ExpressionPtr makeNoteExpression(QList<mpe::ExprPoint> pitch, QList<mpe::ExprPoint> pressure,
                                      QList<mpe::ExprPoint> slide)
{
    // Null is the single form of "no expression", so writePatternNotes can decide by the pointer
    // alone whether to store one.
    if (pitch.isEmpty() && pressure.isEmpty() && slide.isEmpty())
        return nullptr;
    auto e = std::make_shared<mpe::NoteExpression>();
    e->lanes[0] = std::move(pitch);
    e->lanes[1] = std::move(pressure);
    e->lanes[2] = std::move(slide);
    return e;
}

namespace {

// Indexed like NoteExpression::lanes, so a new order here would swap the lanes of stored files.
constexpr QLatin1StringView kLaneKeys[3] = {"p"_L1, "z"_L1, "y"_L1};

QList<mpe::ExprPoint> readLane(const QJsonObject& expr, int lane)
{
    const QJsonArray a = jsonArray(expr, kLaneKeys[lane]);
    const double lo = lane == 0 ? -96.0 : 0.0;
    const double hi = lane == 0 ? 96.0 : 1.0;
    QList<mpe::ExprPoint> points;
    // The array is flat, time then value. A last time without a value is ignored: [0, 2, 1.5]
    // gives one point, at step 0 with value 2.
    for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
        const double t = numberOr(a.at(i), 0.0);
        const double v = numberOr(a.at(i + 1), 0.0);
        // A point with an unusable time or value is dropped whole, while a finite value out of
        // range is kept and clamped below: a pitch of 120 becomes 96.
        if (!std::isfinite(t) || !std::isfinite(v) || t < 0.0)
            continue;
        points.append({narrowToFloat(t), float(std::clamp(v, lo, hi))});
    }
    // Afterwards the times never decrease, whatever the file's order. The sort is stable so that
    // two points at the same time, which form a jump, keep their order.
    std::stable_sort(points.begin(), points.end(),
                     [](const mpe::ExprPoint& x, const mpe::ExprPoint& y) { return x.t < y.t; });
    return points;
}

} // namespace

mpe::ExpressionPtr readNoteExpression(const QJsonObject& expr)
{
    return makeNoteExpression(readLane(expr, 0), readLane(expr, 1), readLane(expr, 2));
}

QJsonObject writeNoteExpression(const mpe::NoteExpression& expr)
{
    QJsonObject o;
    for (int lane = 0; lane < 3; ++lane) {
        // An empty lane gets no key, so an expression with pitch alone is stored as just "p".
        if (expr.lanes[lane].isEmpty())
            continue;
        QJsonArray a;
        for (const mpe::ExprPoint& p : expr.lanes[lane]) {
            a.append(double(p.t));
            a.append(double(p.v));
        }
        o.insert(kLaneKeys[lane], a);
    }
    return o;
}

void readPatternNotes(const QJsonArray& a, QList<Note>& out)
{
    // Notes are added behind those already in the list; a caller that wants only the stored ones
    // must pass an empty list.
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        Note n;
        n.note = jsonInt(o, "note"_L1, 60);
        n.velocity = jsonInt(o, "velocity"_L1, 100);
        n.startStep = jsonDouble(o, "startStep"_L1, 0.0);
        n.lengthSteps = jsonDouble(o, "lengthSteps"_L1, 1.0);
        n.pluginId = jsonInt(o, "pluginId"_L1, 0);
        n.mute = jsonBool(o, "mute"_L1, false);
        // A ratchet outside 1 to 4 is pulled to the nearer end, so 9 loads as 4 and 0 as 1.
        n.ratchet = std::clamp(jsonInt(o, "ratchet"_L1, 1), 1, 4);
        n.probability = float(clampNaNTo(jsonDouble(o, "probability"_L1, 1.0), 0.0, 1.0, 0.0));
        const double sampleStart = jsonDouble(o, "sampleStart"_L1, 0.0);
        // NaN needs its own test because it compares false with 0.0 and would otherwise pass
        // through.
        n.sampleStart = (std::isnan(sampleStart) || sampleStart < 0.0) ? 0.0 : sampleStart;
        n.slide = jsonBool(o, "slide"_L1, false);
        n.fullSample = jsonBool(o, "fullSample"_L1, false);
        n.artic = std::max(jsonInt(o, "artic"_L1, 0), 0);
        // An "expr" that is present but not an object converts to an empty object.
        const QJsonValue expr = o.value("expr"_L1);
        if (!expr.isUndefined())
            n.expression = readNoteExpression(expr.toObject());
        out.append(std::move(n));
    }
}

QJsonArray writePatternNotes(const QList<Note>& notes)
{
    QJsonArray a;
    for (const Note& n : notes) {
        QJsonObject o;
        o.insert("note"_L1, n.note);
        o.insert("velocity"_L1, n.velocity);
        o.insert("startStep"_L1, n.startStep);
        o.insert("lengthSteps"_L1, n.lengthSteps);
        // From here on a key is written only when the value differs from what readPatternNotes
        // assumes for a missing key. Changing a default on one side alone would alter notes that
        // were stored without the key.
        if (n.pluginId != 0)
            o.insert("pluginId"_L1, n.pluginId);
        if (n.mute)
            o.insert("mute"_L1, true);
        if (n.ratchet != 1)
            o.insert("ratchet"_L1, n.ratchet);
        if (n.probability < 1.0f)
            o.insert("probability"_L1, double(n.probability));
        if (n.sampleStart > 0.0)
            o.insert("sampleStart"_L1, n.sampleStart);
        if (n.slide)
            o.insert("slide"_L1, true);
        if (n.fullSample)
            o.insert("fullSample"_L1, true);
        if (n.artic > 0)
            o.insert("artic"_L1, n.artic);
        if (n.expression)
            o.insert("expr"_L1, writeNoteExpression(*n.expression));
        a.append(o);
    }
    return a;
}

PatternState PatternState::fromJson(const QJsonObject& o)
{
    PatternState p;
    p.id = jsonString(o, "id"_L1);
    p.name = jsonString(o, "name"_L1);
    p.samplePath = jsonString(o, "samplePath"_L1);
    p.pluginId = jsonInt(o, "pluginId"_L1, 0);
    p.patternLengthLocked = jsonBool(o, "patternLengthLocked"_L1, false);
    p.patternSteps = jsonInt(o, "patternSteps"_L1, 0);
    p.patternBeats = jsonDouble(o, "patternBeats"_L1, 0.0);
    p.durationSeconds = jsonDouble(o, "durationSeconds"_L1, 1.0);
    p.color = jsonString(o, "color"_L1);
    // Gets the whole object, since the content keys lie beside the ones read above and not in an
    // object of their own.
    patterncontent::read(o, p);
    return p;
}

QJsonObject PatternState::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("name"_L1, name);
    o.insert("samplePath"_L1, samplePath);
    o.insert("pluginId"_L1, pluginId);
    o.insert("patternLengthLocked"_L1, patternLengthLocked);
    o.insert("patternSteps"_L1, patternSteps);
    o.insert("patternBeats"_L1, patternBeats);
    o.insert("durationSeconds"_L1, durationSeconds);
    if (!color.isEmpty())
        o.insert("color"_L1, color);
    // Writes into the same object, where inserting an existing key replaces its value, so content
    // keys must not reuse the names above.
    patterncontent::write(o, *this);
    return o;
}

} // namespace morvellan
