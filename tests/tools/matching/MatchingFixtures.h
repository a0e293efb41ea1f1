#pragma once
// Test notes made on the spot: sox tones and fluidsynth notes, as mono float at 48 kHz.

#include <cstdint>
#include <string>
#include <vector>

namespace matchtest {

constexpr double kRate = 48000.0;

/** Runs a shell command and reads its standard output as raw 32-bit floats. */
std::vector<float> readFloats(const std::string& command);
/** sox -n ... synth: the arguments after the output, e.g. "synth 1 square 110". */
std::vector<float> soxTone(const std::string& effects);
/** One General MIDI note of program on FluidR3_GM, held for seconds, then let ring. */
std::vector<float> fluidNote(int program, int note, double seconds);

} // namespace matchtest
