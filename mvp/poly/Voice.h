#pragma once
/*
 * The records the MorvPoly engine computes with: one Voice per sounding note
 * (16 in all) and the slot table that allocates voices in "POLY" mode.
 * Owned by PolyEngine; written only on the audio thread. The editor may read
 * a voice's active flag and note without locks (a reading can be a block old).
 */

#include "mvp/poly/Envelope.h"

#include <cstdint>

namespace mpoly {

inline constexpr int kVoiceCount = 16;

/** A control value as a straight line over the covered part of a period. */
struct ControlRamp {
    float start = 0.f;
    float end = 0.f;
    float at(float b) const { return start + (end - start) * b; }
};

struct Voice {
    bool active = false;           // sounding
    bool gate = false;             // its key counts as held
    std::int32_t slot = -1;        // slot table index in "POLY", else -1
    std::int32_t note = 60;
    float velocity = 1.f;          // 0..1
    float pitch = 60.f;            // note number played now (glides)
    float targetPitch = 60.f;
    float detune = 0.f;            // cents
    float panLeft = 1.f, panRight = 1.f;
    float randOsc1 = 0.f, randOsc2 = 0.f, randCutoff = 0.f, randEnvTime = 0.f; // fixed, -1..1
    float drift = 0.f, driftTarget = 0.f; // cents
    std::uint32_t driftRng = 1;
    double phase1 = 0.0, phase2 = 0.0;
    float osc2Out = 0.f;           // oscillator 2's last naive value
    std::int32_t subCount = 0;
    float subState = 1.f;
    float blep[4] = {};            // band-limiting corrections, two samples ahead
    std::uint32_t noiseRng = 1;
    float noiseState = 0.f;
    float hpState = 0.f;
    float ladder[4] = {};
    float svfIc1 = 0.f, svfIc2 = 0.f;
    Envelope env1, env2, gateEnv;
    float lfoPhase = 0.f, lfoCurrent = 0.f, lfoPrevious = 0.f;
    std::uint32_t lfoRng = 1;
    float age = 0.f;               // seconds since the last trigger
    std::int32_t periodStart = 0;  // part of the period the ramps cover
    std::int32_t periodLength = 32;
    bool rampsFresh = false;       // ramps already made for this period at a start
    ControlRamp inc1, inc2;        // phase increments, cycles per internal sample
    ControlRamp width1, width2;
    ControlRamp filterG;
    ControlRamp amp;
};

struct VoiceSlot {
    bool inUse = false;
    bool released = false;         // its note-off arrived
    bool sustained = false;        // the note-off arrived with the pedal down
    std::int32_t note = -1;
    std::uint64_t order = 0;       // allocation counter, larger is newer
    float level = 0.f;             // amplifier level, refreshed every period
};

struct SlotTable {
    VoiceSlot entries[kVoiceCount];
    std::int32_t capacity = kVoiceCount;
    std::int32_t activeLimit = kVoiceCount;
    std::uint64_t orderCounter = 1;
    bool polySustain = false;

    void clear()
    {
        for (VoiceSlot& s : entries)
            s = VoiceSlot {};
        orderCounter = 1;
        polySustain = false;
    }
};

} // namespace mpoly
