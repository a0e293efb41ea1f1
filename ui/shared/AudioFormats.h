#pragma once
// The format pieces the audio loader writes itself: the AIFF/AIFC reader,
// FLAC under a ".wav" name, Ogg stream extraction, the 16-bit storage gain.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

struct AiffResult {
    std::vector<float> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    bool ok = false;
    QByteArray error; // empty on success
};

/** Reads a whole AIFF or AIFC file. Never throws; bad data gives ok false and one text. [[ any_thread ]] */
AiffResult readAiffFile(const QString& path);

namespace audio {

/** True when lowerPath ends in ".wav" and the file starts with "fLaC". [[ any_thread ]] */
bool isFlacInWav(const QString& path, const QString& lowerPath);

/** The Ogg stream of an Ogg file, or of a WAV whose data chunk carries Vorbis; empty when none. */
QByteArray extractOggStream(const QString& path);

/** Only the pages of the first logical stream of bytes [start, start + length); the range untouched
    when nothing was dropped or the pages are not Ogg. */
QByteArray firstOggStream(const QByteArray& bytes, qsizetype start, qsizetype length);

/** Decodes Vorbis bytes from memory into interleaved floats, at most cap values. [[ any_thread ]] */
bool decodeVorbisBytes(const QByteArray& ogg, std::vector<float>& out, int& channels, int& rate, std::size_t cap);

/** Ogg Vorbis carried in a WAV data chunk, or a bare Ogg stream. True when samples came out. */
bool decodeVorbisInWav(const QString& path, std::vector<float>& out, int& channels, int& rate, std::size_t cap);

/** The largest absolute value times factor (at most 64) when it exceeds 1, else 1. */
float headroomGain(const float* values, std::size_t count, float factor);

/** WavPack (correction file, two channels at most, normalised floats). True when samples came out. */
bool decodeWavPack(const QString& path, std::vector<float>& out, int& channels, int& rate, std::size_t cap);

} // namespace audio
