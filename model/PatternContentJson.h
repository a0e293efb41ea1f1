#pragma once
// The pattern content a pattern and a pattern clip both store: sample options,
// instrument group, muted and soloed note lanes, notes, step lanes and CC events.

#include "model/JsonFields.h"
#include "model/PatternState.h"
#include "model/StepLanes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace morvellan::patterncontent {

template <typename S>
void read(const QJsonObject& o, S& s)
{
    using namespace Qt::Literals::StringLiterals;
    s.sampleOneShot = jsonBool(o, "sampleOneShot"_L1, false);
    s.samplePitchCents = jsonInt(o, "samplePitchCents"_L1, 0);
    s.sampleLevel = narrowToFloat(jsonDouble(o, "sampleLevel"_L1, 1.0));
    s.instrumentGroup = jsonString(o, "instrumentGroup"_L1);
    s.mutedNoteLanes = noteLanesFromJson(jsonArray(o, "mutedNoteLanes"_L1));
    s.soloedNoteLanes = noteLanesFromJson(jsonArray(o, "soloedNoteLanes"_L1));
    readPatternNotes(jsonArray(o, "midiNotes"_L1), s.midiNotes);
    readStepLanes(jsonArray(o, "stepLanes"_L1), s.stepLanes);
    readMidiCcPoints(jsonArray(o, "midiEvents"_L1), s.midiEvents);
}

// Notes and step lanes are always written; the rest only where not the default.
template <typename S>
void write(QJsonObject& o, const S& s)
{
    using namespace Qt::Literals::StringLiterals;
    if (s.sampleOneShot)
        o.insert("sampleOneShot"_L1, true);
    if (s.samplePitchCents != 0)
        o.insert("samplePitchCents"_L1, s.samplePitchCents);
    if (s.sampleLevel != 1.0f)
        o.insert("sampleLevel"_L1, double(s.sampleLevel));
    if (!s.instrumentGroup.isEmpty())
        o.insert("instrumentGroup"_L1, s.instrumentGroup);
    if (!s.mutedNoteLanes.isEmpty())
        o.insert("mutedNoteLanes"_L1, noteLanesToJson(s.mutedNoteLanes));
    if (!s.soloedNoteLanes.isEmpty())
        o.insert("soloedNoteLanes"_L1, noteLanesToJson(s.soloedNoteLanes));
    o.insert("midiNotes"_L1, writePatternNotes(s.midiNotes));
    o.insert("stepLanes"_L1, writeStepLanes(s.stepLanes));
    if (!s.midiEvents.isEmpty())
        o.insert("midiEvents"_L1, writeMidiCcPoints(s.midiEvents));
}

} // namespace morvellan::patterncontent
