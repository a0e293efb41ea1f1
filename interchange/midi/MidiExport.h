#pragma once
// Writing a song as a Standard MIDI File: format 1, 960 ticks per quarter,
// a tempo track first, then one track per song track, every channel event
// with its own status byte. Positions are in steps, four to a quarter note.

#include "interchange/midi/MidiFile.h"

#include <QList>
#include <QString>

namespace midiexport {

struct TempoChange {
    double position = 0.0; // steps
    double bpm = 120.0;
};

struct Controller {
    int controller = 0; // 0..127, -1 = pitch bend
    double position = 0.0;
    int value = 0;
};

struct Track {
    QString name;
    int channel = 0;
    QList<midifile::Note> notes;
    QList<Controller> controllers;
};

struct Song {
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    QList<TempoChange> tempoChanges;
    QList<midifile::TimeSignature> timeSignatures;
    QList<Track> tracks;
};

/** The file's bytes, or empty when the song has no tracks. */
QByteArray midiFileBytes(const Song& song);

} // namespace midiexport

/** Writes song to path; on failure false with the message in error when given. */
bool writeMidiFile(const QString& path, const midiexport::Song& song, QString* error);
