#pragma once

// The transport display's bar, beat and sixteenth of a time in seconds under
// a timeline's tempo and metre maps. [[ gui_thread ]]

#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "ui/topbar/AudioLCDDisplay.h"

/** Without maps: bar 1, beat 1, sixteenth 1. Beat and sixteenth are clamped
    into their bar, so a time before the first bar still counts from 1. */
AudioLCDDisplay::BarPosition barPositionAt(const TempoMap* tempo, const MeterMap* metre, double seconds);
