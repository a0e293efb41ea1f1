#pragma once
// Reading a Standard MIDI File (format 0, 1 or 2) into one flat result: notes
// of every track and channel on one timeline, controller moves (pitch bend as
// -1), tempo changes and time signatures, in units of the caller's choosing
// (unitsPerQuarter to a quarter note). Pure function of the bytes; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace midifile {

struct Note {
    int note = 60;
    int velocity = 100;
    double start = 0.0;             // units
    double length = 1.0 / 256.0;    // units, never below 1/256
};

struct Controller {
    int controller = 0; // 0..127, -1 = pitch bend
    int position = 0;   // whole units, rounded half up
    int value = 0;      // 0..127; pitch bend 0..16383 (8192 = centre)
};

struct Tempo {
    int position = 0; // whole units
    double bpm = 120.0;
};

struct TimeSignature {
    double position = 0.0; // units
    int numerator = 4;
    int denominator = 4;
};

struct Result {
    bool ok = false;
    QList<Note> notes;             // in the order the notes ended
    QList<Controller> controllers; // by (controller, position)
    QList<Tempo> tempos;           // by position
    int numerator = 4;             // the first valid signature in file order, 4/4 without one
    int denominator = 4;
    bool hasTimeSignature = false;
    QList<TimeSignature> timeSignatures; // by position
};

/** The whole file at path read with unitsPerQuarter units to a quarter note. */
Result read(const QString& path, double unitsPerQuarter);
/** The same from the file's bytes. */
Result parse(const QByteArray& bytes, double unitsPerQuarter);

} // namespace midifile
