/*
 * Binds live MIDI input to the engine, ages port messages, lights piano keys and maps the computer
 * keyboard to notes. State starts out with the callables from engineCalls(), so a test can swap
 * one without touching the live path. The key-light functions share the single KeyGlowModel and
 * move its counter only when a key really changes. The typing functions read one static table of
 * semitone offsets above a base note.
 */
#include "ui/mainwindow/transport/LiveMidi.h"

#include "engine/transport/TransportControl.h"
#include "engine/devices/MidiIo.h"
#include "engine/instances/PluginId.h"
#include "engine/pads/PadSampler.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/sources/SampleVoices.h"
#include "model/AudioFile.h"
#include "ui/mainwindow/transport/KeyGlowModel.h"

#include <algorithm>
#include <array>

namespace livemidi {

EngineCalls engineCalls()
{
    EngineCalls c;
    c.popInput = [](midiio::InputEvent* e) { return midiio::popInputEvent(e); };
    c.noteOn = [](std::int32_t id, int note, int velocity) { return engine::noteOnLive(id, note, velocity); };
    c.noteOff = [](std::int32_t id, int note) { return engine::noteOffLive(id, note); };
    c.samplerNoteOn = [](int note, int velocity, double intoSeconds, bool sequenced, int channel) {
        return engine::queueLiveNoteOn(note, velocity, 0, 0, intoSeconds, sequenced, channel);
    };
    c.samplerNoteOff = [](int note) { return engine::queueLiveNoteOff(note, 0, 0); };
    c.controlChange = [](std::int32_t id, int controller, int value) {
        return engine::sendControlChange(id, controller, value);
    };
    c.pitchBend = [](std::int32_t id, int value) { engine::sendPitchBend(id, value); };
    c.padForNote = [](int note) { return engine::padForNote(note); };
    c.resetPadVoices = [] { engine::resetPadVoices(); };
    c.setPadsTakeInput = [](bool on) { midiio::setPadsTakeInput(on); };
    c.isPluginLoaded = [](std::int32_t id) {
        std::array<engine::PluginId, 512> ids {};
        // The count is clamped to the buffer before the search, so a negative or oversized result
        // cannot take the iterators outside the 512 slots.
        const int n = engine::collectLiveInstanceIds(ids.data(), int(ids.size()));
        return std::find(ids.begin(), ids.begin() + std::clamp(n, 0, int(ids.size())), id)
            != ids.begin() + std::clamp(n, 0, int(ids.size()));
    };
    c.setSamplerSample = [](const AudioFile& file) {
        return engine::setKeyboardSample(file, file.channels, file.sampleRate, 60);
    };
    c.sequencerHoldsNote = [](std::int32_t id, int note) {
        return engine::isPlaying() && engine::isNoteSounding(id, note);
    };
    return c;
}

// The lowest offset seen on a port marks its least delayed message, and later ones are measured
// against it. With now 10.000 and timeMs 4000 the offset is 6.000. A message at 10.030 stamped
// 4010 has offset 6.020, so 6.000 stays and its age is 0.020 s.
double PortClocks::ageOf(int port, double now, std::uint32_t timeMs)
{
    const double m = timeMs / 1000.0;
    const double offset = now - m;
    auto it = offsets.find(port);
    if (it == offsets.end())
        it = offsets.emplace(port, offset).first;
    else if (offset < it->second)
        it->second = offset;
    double h = std::min(now, m + it->second);
    // A port clock that jumps back would make each later message look very old. Past half a second
    // the offset is rebased on this message, whose age becomes 0.
    if (now - h > 0.5) {
        it->second = offset;
        h = now;
    }
    return now - h;
}

// The bit is OR-ed in, so live input and the preview note can hold the same key independently. The
// peak only rises here, and a repeat that changes nothing leaves the counter alone.
void lightKey(int note, int velocity, int bit)
{
    if (note < 0 || note > 127)
        return;
    KeyGlowModel& model = KeyGlowModel::instance();
    KeyGlowModel::Key& k = model.keys[std::size_t(note)];
    const KeyGlowModel::Key before = k;
    k.flags |= bit;
    k.glow = 1.0f;
    k.peak = std::max(k.peak, std::clamp(velocity, 1, 127));
    if (k.flags != before.flags || k.glow != before.glow || k.peak != before.peak)
        ++model.changeCounter;
}

// Clears just the caller's bit. Glow and peak stay as they are, and the key remains lit for
// another holder.
void unlightKey(int note, int bit)
{
    if (note < 0 || note > 127)
        return;
    KeyGlowModel& model = KeyGlowModel::instance();
    KeyGlowModel::Key& k = model.keys[std::size_t(note)];
    if (k.flags & bit) {
        k.flags &= ~bit;
        ++model.changeCounter;
    }
}

int keyLightFlags(int note)
{
    if (note < 0 || note > 127)
        return 0;
    return KeyGlowModel::instance().keys[std::size_t(note)].flags;
}

const QList<TypingKey>& typingKeys()
{
    static const QList<TypingKey> rows = {
        { 0x1E, Qt::Key_A, TypingKey::Note, 0 },         { 0x1F, Qt::Key_S, TypingKey::Note, 2 },
        { 0x20, Qt::Key_D, TypingKey::Note, 4 },         { 0x21, Qt::Key_F, TypingKey::Note, 5 },
        { 0x22, Qt::Key_G, TypingKey::Note, 7 },         { 0x23, Qt::Key_H, TypingKey::Note, 9 },
        { 0x24, Qt::Key_J, TypingKey::Note, 11 },        { 0x25, Qt::Key_K, TypingKey::Note, 12 },
        { 0x26, Qt::Key_L, TypingKey::Note, 14 },        { 0x27, Qt::Key_Semicolon, TypingKey::Note, 16 },
        { 0x28, Qt::Key_Apostrophe, TypingKey::Note, 17 },
        { 0x11, Qt::Key_W, TypingKey::Note, 1 },         { 0x12, Qt::Key_E, TypingKey::Note, 3 },
        { 0x14, Qt::Key_T, TypingKey::Note, 6 },         { 0x15, Qt::Key_Y, TypingKey::Note, 8 },
        { 0x16, Qt::Key_U, TypingKey::Note, 10 },        { 0x18, Qt::Key_O, TypingKey::Note, 13 },
        { 0x19, Qt::Key_P, TypingKey::Note, 15 },
        { 0x2C, Qt::Key_Z, TypingKey::OctaveDown, 0 },   { 0x2D, Qt::Key_X, TypingKey::OctaveUp, 0 },
        { 0x2E, Qt::Key_C, TypingKey::VelocityDown, 0 }, { 0x2F, Qt::Key_V, TypingKey::VelocityUp, 0 },
    };
    return rows;
}

// The scan code goes first because it names a physical position, whatever the keyboard layout; an
// unmatched one falls through to the Qt key. Adding 65536 keeps the two kinds of id apart: A is
// 65566 by scan code and 65 by Qt key. On no match keyId is left untouched.
const TypingKey* findTypingKey(int scanByte, int qtKey, int* keyId)
{
    const QList<TypingKey>& rows = typingKeys();
    if (scanByte != 0)
        for (const TypingKey& row : rows)
            if (row.scanCode == scanByte) {
                if (keyId)
                    *keyId = scanByte + 65536;
                return &row;
            }
    for (const TypingKey& row : rows)
        if (row.qtKey == qtKey) {
            if (keyId)
                *keyId = qtKey;
            return &row;
        }
    return nullptr;
}

namespace {
QString noteName(int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitch = std::max(note, 0);
    // Note 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so C4.
    return QString::fromLatin1(names[pitch % 12]) + QString::number(pitch / 12 - 1);
}
} // namespace

QString typingRangeText(int base)
{
    // 17 is the highest note offset in the typing table, so the text spans exactly the playable
    // keys.
    return noteName(base) + QLatin1Char('-') + noteName(base + 17);
}

int nextTypingVelocity(int velocity, bool up)
{
    if (up)
        return std::min(velocity + 20, 127);
    // Undoes the shortened last step up: 100, 120, 127 going up returns as 120, 100.
    if (velocity == 127)
        return 120;
    return std::max(velocity - 20, 1);
}

} // namespace livemidi
