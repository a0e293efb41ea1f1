#pragma once
// WAV files of pad sounds: the writer (16-bit, or 32-bit float when the peak
// is above 1) and the names of generated slice files. A slice file is never
// rewritten with other audio: a name already holding another sound gets the
// next " (n)" name, so clips made from an earlier file keep their sound.

#include <QString>

#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

/** Writes interleaved frames; true when every frame was written. A rate below 1 writes 44100. */
bool writePadWav(const QString& path, const float* samples, std::int64_t frames, int channels, int sampleRate);

/** "%1_pad%2" base of a pad's slice file: the name without characters outside [A-Za-z0-9 _-], or fallback. */
QString padSliceBaseName(const QString& padName, int padIndex, const QString& fallback);

/** Writes the frames to folder/base.wav, or to the first "base (n).wav" that is free or already holds
    exactly these frames; returns the path, empty on failure. */
QString writeUniquePadWav(const QString& folder, const QString& base, const float* samples, std::int64_t frames,
                          int channels, int sampleRate);

using SliceRanges = std::vector<std::pair<std::int64_t, std::int64_t>>;

/** Writes range i (from 1, skipped ones counted) of the source to "%1/%2_slice%3.wav" with two digits;
    message is "Exported %1 slices to %2", or "Could not read %1" when the source cannot be decoded.
    Returns the number of files written. */
int exportSlicesToFolder(const QString& sourcePath, const SliceRanges& ranges, const QString& folder, QString& message);

/** The ranges as slice files of their own in the scratch folder "Slices" (never rewriting another
    sound), in range order with their lengths in seconds, for the main window to place as project
    clips; empty ranges are skipped. Empty when the source cannot be decoded. */
std::vector<std::pair<QString, double>> sliceFilesForTimeline(const QString& sourcePath, const SliceRanges& ranges);
