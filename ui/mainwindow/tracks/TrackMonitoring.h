#pragma once
// A track's input-monitoring record.

struct TrackMonitoring {
    int mode = 0; // 2 while input monitoring is on, 0 when off
};
