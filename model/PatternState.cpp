#include "model/PatternState.h"

#include "model/JsonFields.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

bool Note::operator==(const Note& o) const
{
    const bool sameExpr = expression == o.expression
        || (expression && o.expression && *expression == *o.expression);
    return sameExpr && note == o.note && velocity == o.velocity && startStep == o.startStep
        && lengthSteps == o.lengthSteps && id == o.id && pluginId == o.pluginId && mute == o.mute
        && ratchet == o.ratchet && probability == o.probability && sampleStart == o.sampleStart
        && slide == o.slide && fullSample == o.fullSample && artic == o.artic;
}

mpe::ExpressionPtr makeNoteExpression(QList<mpe::ExprPoint> pitch, QList<mpe::ExprPoint> pressure,
                                      QList<mpe::ExprPoint> slide)
{
    if (pitch.isEmpty() && pressure.isEmpty() && slide.isEmpty())
        return nullptr;
    auto e = std::make_shared<mpe::NoteExpression>();
    e->lanes[0] = std::move(pitch);
    e->lanes[1] = std::move(pressure);
    e->lanes[2] = std::move(slide);
    return e;
}

namespace {

const QString kLaneKeys[3] = {QStringLiteral("p"), QStringLiteral("z"), QStringLiteral("y")};

QList<mpe::ExprPoint> readLane(const QJsonObject& expr, int lane)
{
    const QJsonArray a = jsonArray(expr, kLaneKeys[lane]);
    const double lo = lane == 0 ? -96.0 : 0.0;
    const double hi = lane == 0 ? 96.0 : 1.0;
    QList<mpe::ExprPoint> points;
    for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
        const double t = numberOr(a.at(i), 0.0);
        const double v = numberOr(a.at(i + 1), 0.0);
        if (!std::isfinite(t) || !std::isfinite(v) || t < 0.0)
            continue;
        points.append({narrowToFloat(t), float(std::clamp(v, lo, hi))});
    }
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
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        Note n;
        n.note = jsonInt(o, QStringLiteral("note"), 60);
        n.velocity = jsonInt(o, QStringLiteral("velocity"), 100);
        n.startStep = jsonDouble(o, QStringLiteral("startStep"), 0.0);
        n.lengthSteps = jsonDouble(o, QStringLiteral("lengthSteps"), 1.0);
        n.pluginId = jsonInt(o, QStringLiteral("pluginId"), 0);
        n.mute = jsonBool(o, QStringLiteral("mute"), false);
        n.ratchet = std::clamp(jsonInt(o, QStringLiteral("ratchet"), 1), 1, 4);
        n.probability = float(clampNaNTo(jsonDouble(o, QStringLiteral("probability"), 1.0), 0.0, 1.0, 0.0));
        const double sampleStart = jsonDouble(o, QStringLiteral("sampleStart"), 0.0);
        n.sampleStart = (std::isnan(sampleStart) || sampleStart < 0.0) ? 0.0 : sampleStart;
        n.slide = jsonBool(o, QStringLiteral("slide"), false);
        n.fullSample = jsonBool(o, QStringLiteral("fullSample"), false);
        n.artic = std::max(jsonInt(o, QStringLiteral("artic"), 0), 0);
        const QJsonValue expr = o.value(QStringLiteral("expr"));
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
        o.insert(QStringLiteral("note"), n.note);
        o.insert(QStringLiteral("velocity"), n.velocity);
        o.insert(QStringLiteral("startStep"), n.startStep);
        o.insert(QStringLiteral("lengthSteps"), n.lengthSteps);
        if (n.pluginId != 0)
            o.insert(QStringLiteral("pluginId"), n.pluginId);
        if (n.mute)
            o.insert(QStringLiteral("mute"), true);
        if (n.ratchet != 1)
            o.insert(QStringLiteral("ratchet"), n.ratchet);
        if (n.probability < 1.0f)
            o.insert(QStringLiteral("probability"), double(n.probability));
        if (n.sampleStart > 0.0)
            o.insert(QStringLiteral("sampleStart"), n.sampleStart);
        if (n.slide)
            o.insert(QStringLiteral("slide"), true);
        if (n.fullSample)
            o.insert(QStringLiteral("fullSample"), true);
        if (n.artic > 0)
            o.insert(QStringLiteral("artic"), n.artic);
        if (n.expression)
            o.insert(QStringLiteral("expr"), writeNoteExpression(*n.expression));
        a.append(o);
    }
    return a;
}

PatternState PatternState::fromJson(const QJsonObject& o)
{
    PatternState p;
    p.id = jsonString(o, QStringLiteral("id"));
    p.name = jsonString(o, QStringLiteral("name"));
    p.samplePath = jsonString(o, QStringLiteral("samplePath"));
    p.pluginId = jsonInt(o, QStringLiteral("pluginId"), 0);
    p.patternLengthLocked = jsonBool(o, QStringLiteral("patternLengthLocked"), false);
    p.patternSteps = jsonInt(o, QStringLiteral("patternSteps"), 0);
    p.patternBeats = jsonDouble(o, QStringLiteral("patternBeats"), 0.0);
    p.durationSeconds = jsonDouble(o, QStringLiteral("durationSeconds"), 1.0);
    p.sampleOneShot = jsonBool(o, QStringLiteral("sampleOneShot"), false);
    p.samplePitchCents = jsonInt(o, QStringLiteral("samplePitchCents"), 0);
    p.sampleLevel = narrowToFloat(jsonDouble(o, QStringLiteral("sampleLevel"), 1.0));
    p.instrumentGroup = jsonString(o, QStringLiteral("instrumentGroup"));
    p.mutedNoteLanes = noteLanesFromJson(jsonArray(o, QStringLiteral("mutedNoteLanes")));
    p.soloedNoteLanes = noteLanesFromJson(jsonArray(o, QStringLiteral("soloedNoteLanes")));
    p.color = jsonString(o, QStringLiteral("color"));
    readPatternNotes(jsonArray(o, QStringLiteral("midiNotes")), p.midiNotes);
    readStepLanes(jsonArray(o, QStringLiteral("stepLanes")), p.stepLanes);
    readMidiCcPoints(jsonArray(o, QStringLiteral("midiEvents")), p.midiEvents);
    return p;
}

QJsonObject PatternState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("samplePath"), samplePath);
    o.insert(QStringLiteral("pluginId"), pluginId);
    o.insert(QStringLiteral("patternLengthLocked"), patternLengthLocked);
    o.insert(QStringLiteral("patternSteps"), patternSteps);
    o.insert(QStringLiteral("patternBeats"), patternBeats);
    o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    if (sampleOneShot)
        o.insert(QStringLiteral("sampleOneShot"), true);
    if (samplePitchCents != 0)
        o.insert(QStringLiteral("samplePitchCents"), samplePitchCents);
    if (sampleLevel != 1.0f)
        o.insert(QStringLiteral("sampleLevel"), double(sampleLevel));
    if (!instrumentGroup.isEmpty())
        o.insert(QStringLiteral("instrumentGroup"), instrumentGroup);
    if (!mutedNoteLanes.isEmpty())
        o.insert(QStringLiteral("mutedNoteLanes"), noteLanesToJson(mutedNoteLanes));
    if (!soloedNoteLanes.isEmpty())
        o.insert(QStringLiteral("soloedNoteLanes"), noteLanesToJson(soloedNoteLanes));
    if (!color.isEmpty())
        o.insert(QStringLiteral("color"), color);
    o.insert(QStringLiteral("midiNotes"), writePatternNotes(midiNotes));
    o.insert(QStringLiteral("stepLanes"), writeStepLanes(stepLanes));
    if (!midiEvents.isEmpty())
        o.insert(QStringLiteral("midiEvents"), writeMidiCcPoints(midiEvents));
    return o;
}

} // namespace morvellan
