#pragma once
// A timeline host that answers each required call with nothing: no track
// added, no plug-in id restored, no pattern or clip notes kept. The undo
// stack is left to the host built on it.

#include "ui/timeline/TimelineHost.h"

struct QuietTimelineHost : TimelineHost {
    void refreshZoomLimits() override {}
    int addTrack() override { return -1; }
    void ensureTrackColorForClip(morvellan::ClipData*) override {}
    void notePatternClip(morvellan::ClipData*) override {}
    void onClipRemoved(morvellan::ClipData*) override {}
    void syncPatternToLibrary(morvellan::ClipData*) override {}
    void setPlayStartSeconds(double) override {}
    int restoredPluginId(int) override { return 0; }
};
