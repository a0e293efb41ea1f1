#pragma once
// Peak levels of an audio file, one per equal slice, for the small waveforms
// of library rows. WAV and WavPack files are sampled at each slice start;
// FLAC files of up to 30 s at 48 kHz are decoded whole. [[ any_thread ]]

#include <QList>
#include <QString>

/** `count` levels in 0..1 for a WAV, FLAC or WavPack file; empty otherwise. */
QList<float> peaksForFile(const QString& path, int count);

/** `count` levels of a WavPack file, `framesPerSlice` frames read at each slice
    start (0 where a read failed); empty when the file does not open. */
QList<float> wavPackPeaks(const QString& path, int count, int framesPerSlice);
