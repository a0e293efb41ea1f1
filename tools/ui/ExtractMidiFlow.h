#pragma once
// Extract MIDI from an audio clip: ask what plays, transcribe on a worker
// behind a progress dialog, then a new track with a fitting instrument and a
// pattern of the notes at the clip's place, as one undo step. [[ gui_thread ]]

#include "tools/audiotomidi/Transcription.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class MainWindow;
namespace a2mui {
class ExtractDialog;
}
namespace morvellan {
struct ClipData;
}

namespace extractmidi {

/** The flow's outside calls; a null member takes the real one. Tests replace them. */
struct Seams {
    /** Runs the dialog; null: exec(). */
    std::function<void(a2mui::ExtractDialog&)> runDialog;
    std::function<a2m::Result(const float* samples, std::int64_t frames, std::int32_t channels, double sampleRate,
                              const a2m::Options& options, const a2m::Progress& progress)>
        transcribe;
    /** Creates an in-house instrument by uid on a channel; null: the engine. */
    std::function<std::int32_t(const char* uid, std::int32_t channel)> createInstrument;
    /** Reads and writes an instance's state; null: the engine. */
    std::function<QByteArray(std::int32_t id)> readState;
    std::function<bool(std::int32_t id, const QByteArray& state)> writeState;
};
Seams& seams();

/** A named voice of the FM instrument: 156 bytes. */
struct FmPreset {
    QString name;
    QByteArray voice;
};
/** The FM instrument's named presets; empty until a table is installed. */
std::vector<FmPreset>& fmPresets();

/** The pitch moved into the 12-bit mask from the root: mode 0 nearest (a tie goes
    down), 1 only up, 2 only down, 3 gives -1 for a pitch outside. */
int snapToScale(int pitch, int root, int mask, int mode);

/** Writes the named preset into an FM instance whose state is a 192-byte or longer
    "MVFM" record; false (nothing changes) otherwise. */
bool selectFmPreset(int pluginId, const char* presetName);

/** Pattern size for notes ending at `lastSixteenth` in N/D: beats and steps, at least one bar. */
struct PatternSize {
    double beats = 0.0;
    int steps = 0;
};
PatternSize patternSizeFor(double lastSixteenth, int numerator, int denominator);

void extractMidiFromClip(MainWindow& window, morvellan::ClipData* clip);

} // namespace extractmidi
