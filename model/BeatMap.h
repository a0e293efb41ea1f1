#pragma once
// Source seconds of an audio clip -> beats, over the clip's warp markers
// (source seconds, beat), kept ordered by source time. Pure, [[ any_thread ]].

#include <cstddef>
#include <iterator>
#include <utility>

struct BeatMap {
    /** Beats at source time x: a straight line through the neighbouring pair of
        markers, extrapolated past either end; 120 BPM (x times 2) with fewer than
        two markers. `markers` is any contiguous list of (seconds, beat) pairs. */
    template <class Markers>
    static double beatsAt(const Markers& markers, double x)
    {
        return beatsAt(std::data(markers), std::size_t(std::size(markers)), x);
    }

    static double beatsAt(const std::pair<double, double>* markers, std::size_t count, double x);
};
