#pragma once
// Short facts about audio files (format, rate, depth, channels, length) read
// in the background, the row texts made from them, the user library folder
// and the search for library copies of a file.

#include "ui/browser/library/FactCache.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace audiofileinfo {

struct Info
{
    bool valid = false;
    QString format;        // upper-case suffix
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    double duration = -1.0; // seconds
};

/** Reads a WAV or FLAC file's facts; anything else gives a record that is not valid. [[ any_thread ]] */
Info readFacts(const QString& path);

/** True with the facts filled when known (also when not valid); otherwise starts
    the read and repaints the requester when it is done. [[ gui_thread ]] */
bool peek(const QString& path, Info& facts, QWidget* requester);

} // namespace audiofileinfo

/** The process-wide facts cache (no limit). [[ gui_thread ]] */
BackgroundFactCache<audiofileinfo::Info>& audioFactsCache();

namespace library {

/** The process-wide folder entry counts (8000 kept). [[ gui_thread ]] */
BackgroundFactCache<int>& directoryCountCache();
/** Folders and files in the folder, hidden ones not counted. [[ any_thread ]] */
int countEntries(const QString& folder);

} // namespace library

/** "WAV  |  44.1 kHz  |  16-bit  |  Stereo" with "  |  1:05.250" when asked; empty when not valid. */
QString audioFactsText(const audiofileinfo::Info& facts, bool withDuration);
/** "3.25 s", "12.5 s", "2:05"; empty below 0. */
QString durationText(double seconds);
/** "8 steps", "1 bar", "3 bars"; empty for 0 or less. */
QString patternLengthText(int steps);

/** The user library folder with its four kind folders, created when missing. */
QString userLibraryFolder();
/** The files of the library's "Audio" folder that are copies of the file. */
QStringList libraryCopiesOf(const QString& path);
