#pragma once
// Reading a Standard MIDI File (format 0, 1 or 2) into steps: notes of every
// track and channel in one list, controller events (pitch bend as -1), the
// tempo map and the time signatures. Running status is followed; a missing,
// truncated or malformed file gives ok = false. Any thread.

#include <QList>
#include <QString>

namespace midifile {

struct Note {
    int pitch = 60;
    int velocity = 100;
    double start = 0.0;  // steps
    double length = 0.0; // steps
};

struct Controller {
    int controller = 0; // 0..127, -1 = pitch bend
    int step = 0;       // nearest whole step
    int value = 0;      // 0..127; pitch bend 0..16383 (8192 = centre)
};

struct Tempo {
    double position = 0.0; // steps
    double bpm = 120.0;
};

struct Signature {
    double position = 0.0; // steps
    int numerator = 4;
    int denominator = 4;
};

struct Result {
    bool ok = false;
    QList<Note> notes;           // by start, file order for equal starts
    QList<Controller> controllers;
    QList<Tempo> tempos;         // by position; the first is the opening tempo
    int numerator = 4;           // the first time signature, 4/4 without one
    int denominator = 4;
    bool hasSignature = false;
    QList<Signature> signatures; // every time signature, by position
};

/** The file read with stepsPerQuarter steps to a quarter note. */
Result read(const QString& path, int stepsPerQuarter);
/** The same from the file's bytes. */
Result parse(const QByteArray& bytes, int stepsPerQuarter);

} // namespace midifile
