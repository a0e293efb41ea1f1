/*
 * Runs each tool as a child process that writes raw 32-bit floats into a temporary folder, then
 * reads them back into a vector. A failed run also gives an empty vector, so callers need to check
 * for that before using the samples. For notes, a MIDI file is built in memory first and rendered
 * through the sound font. referencePitch measures a single channel, so the interleaved stereo from
 * fluidNotes has to be split before it goes there.
 */
#pragma once
// Test signals made at test time by sox and fluidsynth; empty when the tool is missing.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tunertest {

// Takes the bytes as floats in the machine's own order and drops an incomplete one at the end: 10
// bytes give 2 floats.
inline std::vector<float> readFloats(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<float> v(std::size_t(bytes.size()) / 4);
    std::memcpy(v.data(), bytes.constData(), v.size() * 4);
    return v;
}

inline bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start, crashes, returns non-zero or takes over 60 seconds counts as
    // failed.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** Mono float samples of a sine at half scale. */
inline std::vector<float> soxSine(double frequency, double rate, double seconds)
{
    if (QStandardPaths::findExecutable("sox").isEmpty())
        return {};
    // The folder is deleted when dir goes out of scope, by which time readFloats has copied the
    // samples.
    QTemporaryDir dir;
    const QString out = dir.filePath("sine.raw");
    // sox applies format options to the file named after them, so they stand before out. Raw
    // output has no header for readFloats to skip.
    if (!run("sox", { "-n", "-r", QString::number(rate), "-c", "1", "-b", "32", "-e", "floating-point", "-t", "raw", out,
                      "synth", QString::number(seconds), "sine", QString::number(frequency, 'f', 4), "vol", "0.5" }))
        return {};
    return readFloats(out);
}

/** Mono float samples of sox's pink noise. */
inline std::vector<float> soxPink(double rate, double seconds)
{
    if (QStandardPaths::findExecutable("sox").isEmpty())
        return {};
    QTemporaryDir dir;
    const QString out = dir.filePath("pink.raw");
    if (!run("sox", { "-n", "-r", QString::number(rate), "-c", "1", "-b", "32", "-e", "floating-point", "-t", "raw", out,
                      "synth", QString::number(seconds), "pinknoise", "vol", "0.3" }))
        return {};
    return readFloats(out);
}

inline const char* soundFont()
{
    return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

struct MidiNote {
    int program;
    int note;
};

/** Interleaved stereo at rate of General MIDI notes, note i held for 0.8 s from
    second i, each on its own channel, rendered by one fluidsynth run. */
inline std::vector<float> fluidNotes(const std::vector<MidiNote>& notes, double rate)
{
    if (QStandardPaths::findExecutable("fluidsynth").isEmpty() || !QFile::exists(soundFont()))
        return {};
    // Appends a MIDI variable-length number: seven bits a byte, highest group first, with the top
    // bit set on all but the last byte. 192 becomes 81 40 and 768 becomes 86 00 in hex.
    auto vlq = [](QByteArray& b, std::uint32_t n) {
        QByteArray t;
        t.prepend(char(n & 0x7f));
        while (n >>= 7)
            t.prepend(char((n & 0x7f) | 0x80));
        b += t;
    };
    auto event = [](std::initializer_list<int> bytes) {
        QByteArray b;
        for (int v : bytes)
            b += char(v);
        return b;
    };
    QByteArray track;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Channel index 9 is percussion in General MIDI, so that note goes to 15. Channels repeat
        // from note 15 on, which works because each note sends its own program first and ends
        // before the next begins.
        const int ch = int(i % 16 == 9 ? 15 : i % 16);
        // Counted from the end of the previous note: 768 ticks held and 192 of gap put the starts
        // one second apart.
        vlq(track, i == 0 ? 0 : 192); // 960 ticks a second at 120 bpm and 480 a beat
        track += event({ 0xC0 | ch, notes[i].program });
        vlq(track, 0);
        track += event({ 0x90 | ch, notes[i].note, 100 });
        vlq(track, 768);
        track += event({ 0x80 | ch, notes[i].note, 0 });
    }
    vlq(track, 0);
    // The end-of-track event, which the MIDI file format requires.
    track += event({ 0xff, 0x2f, 0x00 });
    auto be32 = [](std::uint32_t v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    // A header of 6 bytes: format 0, one track, and 0x01e0 = 480 ticks a beat. The track sets no
    // tempo, so the MIDI default of 120 bpm applies.
    const QByteArray midi = QByteArray("MThd") + be32(6) + event({ 0, 0, 0, 1, 0x01, 0xe0 }) + QByteArray("MTrk")
        + be32(std::uint32_t(track.size())) + track;
    QTemporaryDir dir;
    QFile m(dir.filePath("notes.mid"));
    if (!m.open(QIODevice::WriteOnly))
        return {};
    m.write(midi);
    // Closing flushes the file before fluidsynth opens it.
    m.close();
    const QString out = dir.filePath("notes.raw");
    // -R 0 and -C 0 turn reverb and chorus off, and -F renders to a file instead of an audio
    // device.
    if (!run("fluidsynth", { "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", QString::number(rate), "-O", "float",
                             "-T", "raw", "-F", out, soundFont(), m.fileName() }))
        return {};
    return readFloats(out);
}

/** The pitch of a held note measured independently: the fundamental's peak
    near nominal on a long Hann-windowed DFT, to 0.1 cent. */
inline double referencePitch(const std::vector<float>& x, double rate, double nominal)
{
    // At least two samples are needed, since the window divides by n - 1.
    const std::size_t n = x.size();
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1)));
    double bestMag = -1.0, bestF = nominal;
    for (int k = 1; k <= 1; ++k) {
        for (int c = -400; c <= 400; ++c) {
            // c counts tenths of a cent, 12000 to the octave, so the search covers 40 cents either
            // side: about 429.95 to 450.28 Hz for 440.
            const double f = k * nominal * std::pow(2.0, c / 12000.0);
            const double step = 2.0 * M_PI * f / rate;
            double re = 0.0, im = 0.0, cr = 1.0, ci = 0.0;
            const double sr = std::cos(step), si = -std::sin(step);
            for (std::size_t i = 0; i < n; ++i) {
                re += w[i] * cr;
                im += w[i] * ci;
                // Turns the phasor by one sample's angle, which saves a sine and cosine per
                // sample. t holds the new real part because the next line still needs the old one.
                const double t = cr * sr - ci * si;
                ci = cr * si + ci * sr;
                cr = t;
            }
            const double mag = re * re + im * im;
            if (mag > bestMag) {
                bestMag = mag;
                bestF = f / k;
            }
        }
    }
    return bestF;
}

} // namespace tunertest
