#pragma once
// Global and per-instance tuning. Whole semitones transpose the notes sent to
// an instance; the remaining cents travel as a steady pitch bend scaled by the
// instance's bend range, to which the user's own bend is added. The
// transposition map makes a note-off reach the pitch its note-on used.

#include "engine/instances/PluginId.h"

#include <atomic>
#include <cstdint>

namespace engine {

/** Global tuning in cents, clamped to -1200..1200; re-sends bends and
    refreshes transpositions when the semitone part changed. [[ gui_thread ]] */
void setGlobalTuningCents(std::int32_t cents);
/** The global tuning in cents. [[ any_thread ]] */
std::int32_t globalTuningCents();

void setPluginTuneCents(PluginId id, std::int32_t cents);
void setPluginBendRange(PluginId id, std::int32_t semitones);
std::int32_t pluginTuneCents(PluginId id);
std::int32_t pluginTransposeSemitones(PluginId id);
std::int32_t pluginBendRange(PluginId id);
/** The same without the tuning lock (callers that hold it). */
std::int32_t lookupPluginTuneCents(PluginId id);
std::int32_t lookupPluginBendRange(PluginId id);

/** The tuning bend of id (plus its user bend), 0..16383. */
std::int32_t tuningBendValue(PluginId id);
/** Sends the tuning bend through sendPitchBend; ids <= 0 ignored. */
void sendTuningBend(PluginId id);
/** Re-sends the tuning bend of a freshly loaded instance. */
void retunePlugin(PluginId id);
/** Re-sends the bend of every instance whose tuning is not whole semitones. */
void resendFractionalTuningBends();
/** Silences every instance, raises the sequencer's flush counter. */
void refreshTranspositions();

/** Sounding pitch for a note (no map change). */
int soundingPitch(PluginId id, int pitch);
int soundingPitchOn(std::int32_t key, int pitch, PluginId id);
int soundingPitchOff(std::int32_t key, int pitch, PluginId id);
/** Looks the key up without removing it; computes afresh when absent. */
int soundingPitchPeek(std::int32_t key, int pitch, PluginId id);
inline std::int32_t transpositionKey(PluginId id, int pitch)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(id) << 8) | (static_cast<std::uint32_t>(pitch) & 255u));
}

/** Controller values of one instance. Written by the GUI and sequencer
    threads, read by the audio side without a lock. */
struct ControllerState {
    std::atomic<std::int32_t> id { 0 }; // 0 = free record
    std::atomic<float> volume { 1.0f };
    std::atomic<float> level { 1.0f };          // controller -2, 0..1
    std::atomic<float> levelSmoothed { 1.0f };  // written by the thread processing the instance
    std::atomic<std::int32_t> flags { 0 };
    std::atomic<float> pan { 0.0f };
    std::atomic<float> gainLeft { 1.0f };
    std::atomic<float> gainRight { 1.0f };
    std::atomic<float> expression { 1.0f };
    std::atomic<float> modulation { 1.0f };
    std::atomic<std::int32_t> pitchBend { 8192 };
};
inline constexpr int kControllerStates = 128;

/** Finds or creates the record; null when the table is full. */
ControllerState* controllerStateFor(PluginId id);
/** Finds the record without creating one. [[ any_thread ]] */
ControllerState* findControllerState(PluginId id);
/** Start values and id 0. */
void resetControllerState(PluginId id);
void resetAllControllerStates();
/** The user bend; re-sends the tuning bend. */
void setPluginPitchBend(PluginId id, std::int32_t value);
/** Output gains from controller volume and pan; false without a record. [[ any_thread ]] */
bool controllerOutputGains(PluginId id, float& left, float& right);

// MPE settings (ids 1..199,999).
bool setPluginMpe(PluginId id, bool enabled, std::int32_t bendRange);
bool pluginMpe(PluginId id, std::int32_t* bendRange);
bool isMpeEnabled(PluginId id);
/** Per-note expression: kind 0 pitch (semitones), 1 pressure, 2 timbre. */
bool sendNoteExpression(PluginId id, int pitch, int kind, float value, std::uint64_t dueClock);

/** Test reset of every tuning table. [[ gui_thread ]] */
void resetTuningForTests();

} // namespace engine
