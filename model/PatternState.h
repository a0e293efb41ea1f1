/*
 * Holds the data of a pattern: its notes, step lanes, controller events and settings, with
 * conversion to and from JSON. A PatternState owns its notes by value, while each note points to
 * an expression that its copies share. Copying a pattern is therefore cheap, and equality still
 * looks at the contents throughout.
 */
#pragma once

#include "model/StepLanes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace mpe {

struct ExprPoint {
    float t = 0.0f; // steps from the note start
    float v = 0.0f;
    bool operator==(const ExprPoint&) const = default;
};

// Per-note expression: pitch ("p", semitones -96..96), pressure ("z", 0..1)
// and slide ("y", 0..1). Immutable once made.
struct NoteExpression {
    // The index is the lane: 0 pitch, 1 pressure, 2 slide. The JSON reader and writer rely on this
    // order.
    std::array<QList<ExprPoint>, 3> lanes;
    bool operator==(const NoteExpression&) const = default;
};

using ExpressionPtr = std::shared_ptr<const NoteExpression>;

} // namespace mpe

namespace morvellan {

// The initial values double as the meaning of keys missing from a stored note, so they must match
// the defaults in readPatternNotes and writePatternNotes.
struct Note {
    int32_t note = 60;
    int32_t velocity = 100;
    double startStep = 0.0;
    double lengthSteps = 1.0;
    int32_t id = 0; // editor identity, never stored
    int32_t pluginId = 0;
    bool mute = false;
    int32_t ratchet = 1;
    float probability = 1.0f;
    double sampleStart = 0.0;
    bool slide = false;
    bool fullSample = false;
    int32_t artic = 0;
    // Null means no expression. Copied notes share the object, so a change is made by building a
    // new one and replacing the pointer.
    mpe::ExpressionPtr expression;

    // Compares the expression by content.
    bool operator==(const Note& o) const;
};

struct PatternState {
    QString id;
    QString name;
    QString samplePath;
    int32_t pluginId = 0;
    bool patternLengthLocked = false;
    int32_t patternSteps = 0;
    double patternBeats = 0.0;
    double durationSeconds = 1.0;
    bool sampleOneShot = false;
    int32_t samplePitchCents = 0;
    float sampleLevel = 1.0f;
    QString instrumentGroup;
    QList<int32_t> mutedNoteLanes;
    QList<int32_t> soloedNoteLanes;
    QString color;
    QList<Note> midiNotes;
    QList<PatternStepLane> stepLanes;
    QList<MidiCcPoint> midiEvents;

    static PatternState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // Compares notes through Note::operator==, so editor ids count here too.
    bool operator==(const PatternState&) const = default;
};

void readPatternNotes(const QJsonArray& a, QList<Note>& out);
QJsonArray writePatternNotes(const QList<Note>& notes);
mpe::ExpressionPtr readNoteExpression(const QJsonObject& expr);
QJsonObject writeNoteExpression(const mpe::NoteExpression& expr);
// Null when all three lanes are empty.
mpe::ExpressionPtr makeNoteExpression(QList<mpe::ExprPoint> pitch, QList<mpe::ExprPoint> pressure,
                                      QList<mpe::ExprPoint> slide);

} // namespace morvellan
