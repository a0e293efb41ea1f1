#pragma once
// The callback's arrangement clip stages. [[ audio_thread ]]

#include "engine/clips/ArrangementClip.h"

#include <cstdint>

namespace engine {

/** Gain of a level-knot list at a source position (smoothstep between knots;
    1 for an empty list). `cursor` speeds up forward reads and may be null. [[ any_thread ]] */
float levelKnotGain(const ClipLevelKnots& knots, double position, std::size_t* cursor);

/** Block entry: windows, fade lengths and source anchors of every clip;
    returns the latest window end. */
std::uint64_t rtComputeClipWindows(const ClipListSnapshot& list, std::uint64_t songFrame, std::uint32_t frameCount);

/** Sub-block: selects the clips that may sound from songFrame for n frames;
    returns the number selected. */
int rtSelectClips(const ClipListSnapshot& list, std::uint64_t songFrame, std::uint32_t n, std::uint64_t songEndFrame);

/** One frame of every selected clip at songFrame: into the channel inputs at
    index s or, on the direct path, into the frame sums. */
void rtRenderClipsFrame(const ClipListSnapshot& list, int selectedCount, std::uint64_t songFrame,
                        float transportGain, std::uint32_t done, std::uint32_t s, std::uint32_t frameCount,
                        float& sumLeft, float& sumRight);

/** The same for a span of frames clip by clip, when no wrap can fall inside
    it: frame s plays at firstSongFrame + s with transportGains[s]; sums per frame
    come out in the same order as frame by frame. */
void rtRenderClipsSpan(const ClipListSnapshot& list, int selectedCount, std::uint64_t firstSongFrame,
                       const float* transportGains, std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount,
                       float* sumLeft, float* sumRight);

} // namespace engine
