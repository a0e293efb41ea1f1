#pragma once
// The inputs and the identity of one clip render.

#include "model/ClipEdits.h"
#include "ui/editors/cliprender/StretchRenderer.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

namespace clipstretch {

using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

enum Mode : std::int32_t { Tape = 0, Beats = 1, Tones = 2, PitchEdits = 100 };

struct Params {
    Samples audio;                  // the clip's source, interleaved
    std::int32_t channels = 1;      // below 1 counts as 1
    std::int32_t sampleRate = 44100;
    std::int32_t sourceStart = 0;   // first source frame used
    std::int32_t sourceFrames = 0;
    std::int32_t outputFrames = 0;
    FrameMap frameMap;              // relative to the window; < 2 points: straight
    std::int32_t mode = Tape;
    double semitones = 0.0;
    QList<pitchedit::Edit> edits;   // mode 100 only
    std::int32_t focusFrame = -1;   // output frame the preview is placed around
};

struct Key {
    std::uint64_t source = 0;       // address of the shared sample vector
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int32_t sourceStart = 0;
    std::int32_t sourceFrames = 0;
    std::int32_t outputFrames = 0;
    std::int32_t mode = 0;
    double semitones = 0.0;         // floating equality: a NaN never matches
    std::uint64_t frameMapHash = 0;
    std::uint64_t editsHash = 0;    // 0 unless mode 100

    bool operator==(const Key& o) const
    {
        return source == o.source && channels == o.channels && sampleRate == o.sampleRate
            && sourceStart == o.sourceStart && sourceFrames == o.sourceFrames && outputFrames == o.outputFrames
            && mode == o.mode && semitones == o.semitones && frameMapHash == o.frameMapHash
            && editsHash == o.editsHash;
    }
};

/** FNV-1a 64 from 0x14650FB0739D0383 over the bytes. */
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0x14650FB0739D0383ull);
std::uint64_t frameMapHash(const FrameMap& map);
std::uint64_t editsHash(const QList<pitchedit::Edit>& edits);
Key makeKey(const Params& params);

} // namespace clipstretch
