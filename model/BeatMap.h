#pragma once
// Source seconds of an audio clip -> beats, over the clip's warp markers
// (source seconds, beat), kept ordered by source time. Pure, allocation-free,
// [[ any_thread ]].

#include <cstddef>
#include <iterator>

struct BeatMap {
    /** Beats at source time x: the straight line through the neighbouring pair of
        markers, extrapolated past either end; 120 BPM (x times 2) with fewer than
        two markers, and the first marker's beat when the pair's times do not increase.
        `markers` is any random-access list of morvellan::WarpMarker or of
        (seconds, beat) pairs. */
    template <class Markers>
    static double beatsAt(const Markers& markers, double x)
    {
        const std::size_t n = std::size(markers);
        if (n < 2)
            return x * 2.0;
        std::size_t i = 0;
        if (x >= seconds(markers[n - 1])) {
            i = n - 2;
        } else {
            while (i + 2 < n && x >= seconds(markers[i + 1]))
                ++i;
        }
        const double s0 = seconds(markers[i]), s1 = seconds(markers[i + 1]);
        const double b0 = beat(markers[i]), b1 = beat(markers[i + 1]);
        if (!(s1 > s0))
            return b0;
        return b0 + (x - s0) * (b1 - b0) / (s1 - s0);
    }

    /** Source seconds at a beat position, the inverse of beatsAt: beats / 2 with
        fewer than two markers, and the first marker's time when a pair has no beat extent. */
    template <class Markers>
    static double secondsAt(const Markers& markers, double b)
    {
        const std::size_t n = std::size(markers);
        if (n < 2)
            return b * 0.5;
        std::size_t i = 0;
        if (b >= beat(markers[n - 1])) {
            i = n - 2;
        } else {
            while (i + 2 < n && b >= beat(markers[i + 1]))
                ++i;
        }
        const double s0 = seconds(markers[i]), s1 = seconds(markers[i + 1]);
        const double b0 = beat(markers[i]), b1 = beat(markers[i + 1]);
        if (!(b1 > b0))
            return s0;
        return s0 + (b - b0) * (s1 - s0) / (b1 - b0);
    }

private:
    template <class M>
    static double seconds(const M& m)
    {
        if constexpr (requires { m.sourceSeconds; })
            return m.sourceSeconds;
        else
            return m.first;
    }
    template <class M>
    static double beat(const M& m)
    {
        if constexpr (requires { m.beat; })
            return m.beat;
        else
            return m.second;
    }
};
