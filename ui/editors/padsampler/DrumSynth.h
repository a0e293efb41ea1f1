#pragma once
// The drum voice synthesiser behind the built-in drum machine kits: 16 pads,
// each one of 15 drum models or a sample player, shaped by level, pan, tune,
// decay, tone, snap, drive, filter and choke, played by up to 40 voices and
// mixed in blocks of at most 128 frames (voices in pieces of at most 64).
// Single precision throughout; one renderer per thread. [[ any_thread ]]

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum DrumSound : std::int32_t {
    Kick = 0, Eight08, Snare, Clap, Rim, ClosedHat, OpenHat, Crash, Ride, Tom, Conga, Cowbell, Clave, Shaker, Perc,
    Sample
};

struct DrumSoundInfo {
    const char* name;
    float shortestMs, longestMs, loudness, saturation;
};
/** The 16 sounds; values outside 0..15 take the nearest end. */
const DrumSoundInfo& drumSoundTable(int sound);

struct DrumPadSound {
    std::int32_t sound = Kick;
    float level = 0.0f; // dB
    float pan = 0.0f;
    float tune = 0.0f;  // semitones
    float decay = 0.5f;
    float tone = 0.5f;
    float snap = 0.3f;
    float drive = 0.0f;
    float filter = 0.0f; // <0 low-pass, >0 high-pass
    std::int32_t choke = 0;
};

struct DrumSample {
    std::vector<float> samples; // mono
    double sampleRate = 48000.0;
    float peak = 1e-6f;
};

float softClip(float x);

struct Svf {
    float k = 0, a1 = 0, a2 = 0, a3 = 0;
};
Svf svfCoefficients(float cutoff, float q, double rate);

struct DrumVoice {
    bool active = false, fading = false;
    int pad = -1;
    int choke = 0;
    int kind = 0;
    std::uint32_t order = 0;
    double rate = 48000.0, inv = 1.0 / 48000.0;
    float gain = 1.0f;
    std::int64_t count = 0, limit = 0;
    float fade = 1.0f, fadeStep = 0.0f;
    std::uint32_t noise = 0x9E3779B9u;
    float ph1 = 0, ph2 = 0, f1 = 0, f2 = 0;
    std::array<float, 6> phases {}, incs {};
    float P = 0, depth = 0, Pc = 0;
    float A = 0, Ac = 0, E2 = 0, E2c = 0, E3 = 0, E3c = 0;
    float M1 = 0, M2 = 0, M3 = 0;
    float ramp = 1, rampStep = 1;
    std::int64_t burstSpacing = 0, nextBurst = 0;
    int bursts = 0;
    Svf F1, F2, F3;
    const DrumSample* sample = nullptr;
    double readPos = 0, step = 0;
    float normaliser = 1, outFactor = 1, toneValue = 0;
    bool bandAttack = false;
    float s1[4] {}, s2[4] {}; // F1, F2, F3, pad filter

    void start(int pad, const DrumPadSound& sound, float gain, double rate, std::uint32_t seed, std::uint32_t order,
               const DrumSample* sample);
    /** Renders n samples of the kind into out and applies the pad's mixing state. */
    void render(float* out, int n, bool drive, float driveGain, int filterMode, const Svf& padFilter);

private:
    float noiseSample();
    float generate(std::int64_t at);
};

class DrumKitRenderer {
public:
    DrumKitRenderer();
    double sampleRate = 48000.0;
    std::array<DrumPadSound, 16> pads;
    std::array<std::shared_ptr<const DrumSample>, 16> samples;
    float velocitySensitivity = 0.75f;

    void noteOn(int pad);
    /** Overwrites frames of left and right (either may be null). */
    void renderKit(float* left, float* right, int frames);
    bool anyActive() const;
    const std::array<DrumVoice, 40>& voiceStates() const { return voices; }

private:
    std::array<DrumVoice, 40> voices;
    std::uint32_t random = 0x2545F491u;
    std::uint32_t noteCounter = 0;
};
