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
        return along(markers, x, [](const auto& m) { return seconds(m); }, [](const auto& m) { return beat(m); }, 2.0);
    }

    /** Source seconds at a beat position, the inverse of beatsAt: beats / 2 with
        fewer than two markers, and the first marker's time when a pair has no beat extent. */
    template <class Markers>
    static double secondsAt(const Markers& markers, double b)
    {
        return along(markers, b, [](const auto& m) { return beat(m); }, [](const auto& m) { return seconds(m); }, 0.5);
    }

private:
    /** The value at key x on the straight line through the neighbouring pair of
        markers (ordered by key), extrapolated past either end; x times `slope`
        with fewer than two markers, the pair's first value when its keys do not increase. */
    template <class Markers, class Key, class Value>
    static double along(const Markers& markers, double x, Key key, Value value, double slope)
    {
        const std::size_t n = std::size(markers);
        if (n < 2)
            return x * slope;
        std::size_t i = 0;
        if (x >= key(markers[n - 1])) {
            i = n - 2;
        } else {
            while (i + 2 < n && x >= key(markers[i + 1]))
                ++i;
        }
        const double k0 = key(markers[i]), k1 = key(markers[i + 1]);
        const double v0 = value(markers[i]), v1 = value(markers[i + 1]);
        if (!(k1 > k0))
            return v0;
        return v0 + (x - k0) * (v1 - v0) / (k1 - k0);
    }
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
