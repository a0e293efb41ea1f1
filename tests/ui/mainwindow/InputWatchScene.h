// The busy input watch scene the tests and the bench share: 64 simulated
// channels, a loud one at index 9, four armed tracks, two with a set input.
#pragma once

#include "ui/mainwindow/MainWindow.h"

#include <array>

namespace testsupport {

inline void armFourOnSixtyFourInputs(MainWindow& w)
{
    std::array<float, 64> peaks {};
    for (int c = 0; c < 64; ++c)
        peaks[c] = 0.001f * float(c % 7);
    peaks[9] = 0.4f;
    w.setSimulatedInputs(true, 64, peaks.data());
    for (int t : { 0, 1, 2, 3 })
        w.setTrackArmed(t, true);
    w.setTrackInput(1, 1011, false);
    w.setTrackInput(2, 12, false);
}

} // namespace testsupport
