/*
 * Makes test notes by running command-line audio tools and collecting their raw float output. A
 * sox tone goes straight through the pipe, while a fluidsynth note takes a detour: a small MIDI
 * file is built in memory, written to a temporary folder, rendered to a wave file and converted by
 * sox. Both routes end in readFloats, and an empty vector means that no audio came back.
 */
#include "MatchingFixtures.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace matchtest {

std::vector<float> readFloats(const std::string& command)
{
    std::vector<float> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    float buffer[4096];
    std::size_t n = 0;
    // fread counts whole floats, so stray bytes at the end of the stream are dropped.
    while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    ::pclose(pipe);
    return out;
}

std::vector<float> soxTone(const std::string& effects)
{
    return readFloats("sox -D -n -r 48000 -c 1 -e floating-point -b 32 -t raw - " + effects + " 2>/dev/null");
}

namespace {

// Appends the highest byte first, as MIDI chunk lengths require.
void put32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A type-0 MIDI file: program change, note on, note off after the hold.
std::string midiFile(int program, int note, double seconds)
{
    const int ticks = static_cast<int>(seconds * 960.0); // 480 per quarter at 120 bpm
    std::string track;
    // The explicit length is needed because the string starts with a zero byte, the delta time.
    track += std::string("\x00\xC0", 2);
    track.push_back(static_cast<char>(program));
    track += std::string("\x00\x90", 2);
    track.push_back(static_cast<char>(note));
    track.push_back(static_cast<char>(100));
    std::string delta;
    std::uint32_t v = static_cast<std::uint32_t>(ticks);
    // Variable-length number, built from its end: seven bits per byte, with the high bit set on
    // all but the last. 480 ticks become 83 60.
    delta.push_back(static_cast<char>(v & 0x7f));
    while ((v >>= 7) != 0)
        delta.insert(delta.begin(), static_cast<char>(0x80 | (v & 0x7f)));
    track += delta;
    track.push_back(static_cast<char>(0x80));
    track.push_back(static_cast<char>(note));
    track.push_back(static_cast<char>(0));
    track += std::string("\x83\x60\xFF\x2F\x00", 5); // one beat later, end of track
    std::string file = "MThd";
    put32(file, 6);
    // Format 0, one track, 0x01E0 = 480 ticks per quarter.
    file += std::string("\x00\x00\x00\x01\x01\xE0", 6);
    file += "MTrk";
    put32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

} // namespace

std::vector<float> fluidNote(int program, int note, double seconds)
{
    QTemporaryDir dir;
    const std::string mid = dir.path().toStdString() + "/note.mid";
    const std::string wav = dir.path().toStdString() + "/note.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fluidsynth opens it.
    std::ofstream(mid, std::ios::binary) << midiFile(program, note, seconds);
    const std::string render = "fluidsynth -ni -q -g 0.8 -r 48000 -R 0 -C 0 -F " + wav
        + " /usr/share/sounds/sf2/FluidR3_GM.sf2 " + mid + " >/dev/null 2>&1";
    if (std::system(render.c_str()) != 0)
        return {};
    return readFloats("sox -D " + wav + " -r 48000 -c 1 -e floating-point -b 32 -t raw - 2>/dev/null");
}

} // namespace matchtest
