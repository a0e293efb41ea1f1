#pragma once
// The window's state for what armed tracks record and what the user hears of
// it: the per-track input choices, the loopback masks of the current device,
// the simulated inputs, the held input levels and the auto route of the input
// watch, and the sets that keep each advice to once per cause. Fixed arrays,
// so a watch tick allocates nothing. [[ gui_thread ]]

#include "ui/mainwindow/tracks/InputChoices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <array>
#include <cstdint>
#include <functional>

struct TrackInputState
{
    static constexpr int kTracks = 128;
    static constexpr int kChannels = 64;

    QHash<int, int> choices;                 // track to input choice code; absent = Auto

    // Loopback masks, bit i for channel i, built for one device generation and channel count.
    std::uint64_t nameMask = 0;
    std::uint64_t learnedMask = 0;
    std::uint64_t maskGeneration = 0;
    int maskChannels = -1;
    std::array<float, kChannels> silentSeconds {};   // own-sound detector: digital silence while quiet
    std::array<bool, kChannels> heardWhileSounding {};

    // Simulated inputs (the headless runner and tests).
    bool simulated = false;
    int simulatedChannels = 0;
    std::array<float, kChannels> simulatedPeaks {};

    // The input watch.
    std::array<float, kChannels> allLevels {};  // held linear peaks of every channel
    std::array<float, kChannels> realLevels {}; // the same, 0 on loopback channels
    recinput::Route autoRoute;
    QElapsedTimer pollClock;
    qint64 lastPollMs = -1;
    std::function<qint64()> clock;           // milliseconds; the poll clock when empty
    QSet<int> wrongInputTold;
    QSet<int> pluginArmed;                   // armed by a plug-in's monitoring request
    QHash<int, int> captureRoutes;           // track to route code while a take records
    int watchers = 0;                        // open dialogs that need live levels
    int listenSetting = -1;                  // cached record/listenButton; -1 not read
    int stateRevision = 0;
    std::array<std::uint64_t, kTracks> chipKeys {}; // what each header's chip was last set from; 0 unset
};
