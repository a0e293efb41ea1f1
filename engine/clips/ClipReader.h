#pragma once
// Clip audio read from sound files on a reader thread.
//
// Opening a file sizes the clip's sample data at once; the reader thread then
// fills it front to back in chunks and raises the data's ready count after
// each one. Files a render has asked for come first, the one whose ready
// frames run out soonest on the song timeline first of all; the rest are read
// in the background. The callback plays frames that are not read yet as
// silence; an offline render waits for the frames of the block it is about to
// render and asks for the next second ahead, so the reading overlaps the
// rendering.

#include "engine/clips/ArrangementClip.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

struct ClipFile {
    std::shared_ptr<const ClipSampleData> data; // null when the file cannot be read
    int channels = 0;
    int sampleRate = 0;
    std::uint64_t frames = 0;
};

/** Opens a sound file as 16-bit clip data; the reader thread reads it from now on. */
ClipFile openClipFile(const std::string& path);

/** Asks for the frames the published clips need over the next second from
    songFrame and waits until those of [songFrame, songFrame + frames) are
    read, or their files ended or failed. False when cancel was set first.
    Returns at once while no file is being read. [[ render_thread ]] */
bool waitForClipFrames(std::uint64_t songFrame, std::uint32_t frames, const std::atomic<bool>& cancel);

/** Files the reader has not finished yet. [[ any_thread ]] */
int clipFilesReading();

/** While held, the reader starts no new chunk (tests stand in for a slow disk). */
void holdClipReading(bool hold);

} // namespace engine
