#pragma once
// Live MIDI input as the window plays it: the engine calls the live path makes
// (tests replace single calls), the state of held notes and keys, the port
// clocks of the input drain, the key lights and the typing keyboard's key
// table. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include "model/edits/MidiFxChain.h"
#include "ui/mainwindow/patterns/BendRange.h"
#include "model/edits/MidiFxProcess.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

struct AudioFile;
namespace midiio { struct InputEvent; }

namespace livemidi {

/** At most this many ring messages are routed per drain. */
constexpr int kDrainLimit = 512;
/** The pad sampler's instrument id. */
constexpr std::int32_t kPadSamplerId = 800000;
/** Ids above this are placeholders of plug-ins that did not load. */
constexpr std::int32_t kPlaceholderFloor = 1899999999;

/** Key-light bits: held by live input, held by the preview note. */
constexpr int kLiveLight = 2;
constexpr int kPreviewLight = 4;

/** The calls into the engine and the device layer; every one may throw. */
struct EngineCalls {
    std::function<bool(midiio::InputEvent*)> popInput;
    std::function<bool(std::int32_t id, int note, int velocity)> noteOn;
    std::function<bool(std::int32_t id, int note)> noteOff;
    /** The song sampler's live note-on: note, velocity, seconds into the sample, sequenced, mixer channel (-1). */
    std::function<bool(int note, int velocity, double intoSeconds, bool sequenced, int channel)> samplerNoteOn;
    std::function<bool(int note)> samplerNoteOff;
    std::function<bool(std::int32_t id, int controller, int value)> controlChange;
    std::function<void(std::int32_t id, int value)> pitchBend;
    std::function<int(int note)> padForNote;
    std::function<void()> resetPadVoices;
    std::function<void(bool)> setPadsTakeInput;
    std::function<bool(std::int32_t id)> isPluginLoaded;
    /** Puts the file into the song sampler (root key 60). */
    std::function<bool(const AudioFile&)> setSamplerSample;
    /** The playing song holds the note for the instrument (0: the song sampler). */
    std::function<bool(std::int32_t id, int note)> sequencerHoldsNote;
};

/** The calls bound to the engine and the MIDI input ring. */
EngineCalls engineCalls();

/** Per-port offsets between the drain's clock and the ports' message times. */
struct PortClocks {
    std::map<int, double> offsets;
    /** The message's age in seconds at drain time `now` (seconds); an offset
        only falls, except when the message would be over 0.5 s old. */
    double ageOf(int port, double now, std::uint32_t timeMs);
};

/** Sets or clears a key-light bit; a change moves the shared counter. */
void lightKey(int note, int velocity, int bit);
void unlightKey(int note, int bit);
/** The key's light flags (0 outside 0..127). */
int keyLightFlags(int note);

/** One row of the typing keyboard's table. */
struct TypingKey {
    int scanCode;
    int qtKey;
    enum Action { Note, OctaveDown, OctaveUp, VelocityDown, VelocityUp } action;
    int offset;
};
/** The 22 rows: the home row's notes, the row above's, then Z X C V. */
const QList<TypingKey>& typingKeys();
/** The row of a key (scan-code byte first, then the Qt key) and its key id; null when none. */
const TypingKey* findTypingKey(int scanByte, int qtKey, int* keyId);
/** "C4-F5" for a base of 60. */
QString typingRangeText(int base);
/** The next typing velocity: up adds 20 (at most 127); down from 127 is 120, else 20 less (at least 1). */
int nextTypingVelocity(int velocity, bool up);

struct State {
    EngineCalls calls = engineCalls();
    QHash<int, std::int32_t> heldAuditionNotes;   // note -> instrument (0 the song sampler)
    QHash<int, QList<int>> liveKeyNotes;          // live key -> the notes it produced
    std::function<void(int note)> noteLearnCallback;
    double liveEventAgeSeconds = 0.0;
    PortClocks portClocks;
    QElapsedTimer drainClock;
    bool padsTakeMidi = false;
    int liveKeyCounter = 0;
    QHash<std::int32_t, QList<int>> heldKeySwitches;
    QList<int> lastKeySwitch;
    /** The effect processor run over one live key (the model's unless replaced). */
    std::function<std::vector<midifx::MidiFxNote>(const std::vector<midifx::MidiFxNote>&, const midifx::Chain&,
                                                  const midifx::MidiFxContext&)>
        runChain;

    // Samples.
    QString keyboardSamplePath;                   // the armed keyboard-pitch sample
    QString songSamplerPath;                      // what the song sampler holds
    int previewKey = -1;
    std::int32_t previewInstrument = 0;

    // Plug-ins' own bend ranges set here, by the time (ms since the epoch).
    bendrange::Calls bend = bendrange::engineCalls();
    QHash<std::int32_t, qint64> ownBendRangeChanges;

    // Typing keyboard.
    int typingOctaveBase = 60;
    int typingVelocity = 100;
    QHash<int, int> typingHeldKeys;               // key id -> note

    // Window facts; tests replace them (null: the window finds them itself, or answers "no").
    std::function<std::int32_t()> armedTrackInstrument;
    std::function<std::int32_t()> newPatternInstrumentId;
    std::function<bool()> midiRecordingRunning;
    std::function<void(int status, int data1, int data2)> captureMidiEvent;
    /** The articulation the piano roll chose for the instrument's pattern, 0 when none. */
    std::function<int(std::int32_t pluginId)> liveArticulationFor;
};

} // namespace livemidi
