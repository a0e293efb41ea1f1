#pragma once
// Tempo, key and loop hints read from a sound's name ("Pad_Am_90bpm",
// "Drum Loop 128"). [[ any_thread ]]

#include <QString>

namespace userlib {

struct NameHints
{
    int bpm = 0;     // 60..200; 0 when none
    QString key;     // "A minor", "F# major"; empty when none
    bool isLoop = false;
};

NameHints readNameHints(const QString& name);

} // namespace userlib
